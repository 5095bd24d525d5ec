# Subsystem 10, data structures: the map benchmark and the fuzz target of the
# text readers. The structures themselves are du_ds (DU_Vodire/Files/Support/DS_*,
# 10_corelib.cmake), their built-ins part of du_corelib (Function_DS*); their
# protected map files need the buffer layer (Base64, SHA-1, the save area) and
# json-c.

# ds_map against std::unordered_map and Lua 5.4 tables, in the same run.
pkg_check_modules(SPD_DS_LUA IMPORTED_TARGET lua5.4)
if(TARGET PkgConfig::SPD_DS_LUA AND EXISTS ${SPD_ROOT}/bench/ds/bench_ds.cpp)
  spd_bench(ds FILES bench/ds/bench_ds.cpp DEPS du_corelib PkgConfig::SPD_DS_LUA)
endif()

# libFuzzer target of the _read parsers (configured with -DSPD_FUZZ=ON and clang).
# The data-structure sources are compiled into the target with coverage; the
# rest of the runner is linked as it is.
if(SPD_FUZZ AND EXISTS ${SPD_ROOT}/tests/fuzz/fuzz_ds_read.cpp)
  set(_spd_ds_fuzz_flags -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
      -fno-omit-frame-pointer)
  file(GLOB _spd_ds_fuzz_sources CONFIGURE_DEPENDS ${SPD_ROOT}/DU_Vodire/Files/Support/DS_*.cpp)
  list(APPEND _spd_ds_fuzz_sources ${SPD_ROOT}/DU_Vodire/Files/Function/Function_Compare.cpp)
  add_executable(fuzz_ds_read ${SPD_ROOT}/tests/fuzz/fuzz_ds_read.cpp ${_spd_ds_fuzz_sources})
  target_include_directories(fuzz_ds_read PRIVATE ${SPD_ROOT})
  target_compile_options(fuzz_ds_read PRIVATE ${_spd_ds_fuzz_flags})
  target_link_options(fuzz_ds_read PRIVATE ${_spd_ds_fuzz_flags})
  target_link_libraries(fuzz_ds_read PRIVATE du_files du_script du_memory du_shell PkgConfig::SPD_DS_JSONC
                        Threads::Threads)
  set_target_properties(fuzz_ds_read PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  # spd_fuzz_targets is made after this file is read.
  function(_spd_ds_add_fuzz_target)
    if(TARGET spd_fuzz_targets)
      add_dependencies(spd_fuzz_targets fuzz_ds_read)
    endif()
  endfunction()
  cmake_language(DEFER DIRECTORY ${SPD_ROOT} CALL _spd_ds_add_fuzz_target)
endif()
