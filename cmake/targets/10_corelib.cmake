# Subsystem 10: the core built-in library (comparison, maths and random numbers,
# strings and UTF-8, arrays, types and the method built-ins over the method values
# of the interpreter; data structures land beside them).
# The Function and Support folders are shared with other subsystems, so the
# library takes its files by pattern.
# The data structures and the one comparison of script values sit below the
# built-in families: the asynchronous request list, the instances' collision
# lists and the CSV reader build ds_maps, ds_lists and ds_grids, and the families
# (event_perform_async among them) sit on those.
pkg_check_modules(SPD_DS_JSONC REQUIRED IMPORTED_TARGET json-c)
spd_library(du_ds LABEL corelib
  GLOBS DU_Vodire/Files/Function/Function_Compare*
        DU_Vodire/Files/Support/DS_*
        DU_Vodire/Files/File/Csv*
  DEPS du_files du_script du_memory du_shell PkgConfig::SPD_DS_JSONC)

spd_library(du_corelib LABEL corelib
  GLOBS DU_Vodire/Files/Function/Function_Math*
        DU_Vodire/Files/Function/Function_String*
        DU_Vodire/Files/Function/Function_Array*
        DU_Vodire/Files/Function/Function_Type*
        DU_Vodire/Files/Function/Function_CoreLib*
        DU_Vodire/Files/Function/Function_DS*
        DU_Vodire/Files/Function/Function_Date*
        DU_Vodire/Files/Function/Function_Json*
        DU_Vodire/Files/Function/Function_Variable*
        DU_Vodire/Files/Function/Function_Event*
        DU_Vodire/Files/Function/Function_Debug*
        DU_Vodire/Files/Function/Function_Flex*
  DEPS du_ds du_async du_instances libs_flex du_script du_memory du_shell)
# GIF writing (giflib) takes its frames from surfaces and the external functions
# are defined in the extension loader's table, so both sit above the drawing and
# platform libraries, with the registration of the miscellaneous family they are
# part of.
find_package(GIF REQUIRED)
spd_library(du_misc LABEL corelib
  GLOBS DU_Vodire/Files/Function/Function_Misc*
        DU_Vodire/Files/Function/Function_Gif*
        DU_Vodire/Files/Function/Function_External*
  DEPS du_corelib du_platform du_drawing du_files du_script du_memory GIF::GIF)

# The native library the external-call tests define functions from (beside the
# tests, as libspd_testext.so).
add_library(spd_testext SHARED ${SPD_ROOT}/tests/DU_Vodire/Files/Function/extlib/spd_testext.c)
set_target_properties(spd_testext PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

spd_tests(corelib LABEL corelib
  DIRS tests/DU_Vodire/Files/Function tests/DU_Vodire/Files/Support
  DEPS du_misc du_corelib SANITIZE asan)
if(TARGET test_corelib)
  add_dependencies(test_corelib spd_testext)
endif()
# The event built-ins run on a small world made with the instances subsystem's fixture.
spd_tests(corelib_world LABEL corelib
  DIRS tests/DU_Vodire/Files/Function/world
  DEPS du_program du_corelib du_instances tools_packer SANITIZE asan)

# Core library against Lua 5.4 (same process, same run).
pkg_check_modules(LUA54 IMPORTED_TARGET lua5.4)
if(TARGET PkgConfig::LUA54 AND EXISTS ${SPD_ROOT}/bench/corelib/bench_corelib.cpp)
  spd_bench(corelib FILES bench/corelib/bench_corelib.cpp DEPS du_corelib PkgConfig::LUA54)
endif()

# json_stringify and json_parse against json-c alone on the same document.
spd_bench(json FILES bench/json/bench_json.cpp DEPS du_corelib)

# libFuzzer target of the JSON readers (configured with -DSPD_FUZZ=ON and clang):
# the JSON conversion is compiled into the target with coverage, the rest of the
# core library is linked as it is.
if(SPD_FUZZ)
  set(_spd_json_fuzz_flags -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
      -fno-omit-frame-pointer)
  add_executable(fuzz_json ${SPD_ROOT}/tests/fuzz/fuzz_json.cpp
                 ${SPD_ROOT}/DU_Vodire/Files/Function/Function_Json.cpp)
  target_include_directories(fuzz_json PRIVATE ${SPD_ROOT})
  target_compile_options(fuzz_json PRIVATE ${_spd_json_fuzz_flags})
  target_link_options(fuzz_json PRIVATE ${_spd_json_fuzz_flags})
  target_link_libraries(fuzz_json PRIVATE du_corelib Threads::Threads)
  set_target_properties(fuzz_json PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  function(_spd_json_add_fuzz_target)
    if(TARGET spd_fuzz_targets)
      add_dependencies(spd_fuzz_targets fuzz_json)
    endif()
  endfunction()
  cmake_language(DEFER DIRECTORY ${SPD_ROOT} CALL _spd_json_add_fuzz_target)
endif()
