# Subsystem 3, platform services: native extension libraries, the dialogs and
# message built-ins, the high-score table, the system, URL, clipboard, digest and
# platform built-ins with the other platforms' stubs, and the live wallpaper.
spd_library(du_platform LABEL platform
  DIRS DU_Vodire/Files/Extension DU_Vodire/wallpaper
  GLOBS DU_Vodire/Files/Function/Function_Platform*
        DU_Vodire/Files/Function/Function_Dialog*
        DU_Vodire/Files/Function/Function_System*
  DEPS du_input du_async du_instances du_fonts du_renderer du_files du_corelib du_script du_shell du_video drivers_dialog
       ${CMAKE_DL_LIBS})

# A native library for the extension tests: one export of each calling form, an
# initialiser that receives the runner interface and a callbacks hand-over.
add_library(spd_platform_testext SHARED ${SPD_ROOT}/tests/DU_Vodire/platform_lib/testext.cpp)
set_target_properties(spd_platform_testext PROPERTIES OUTPUT_NAME testext
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/platform_testext)

spd_tests(platform LABEL platform
  DIRS tests/DU_Vodire/Files/Extension tests/DU_Vodire/platform tests/DU_Vodire/wallpaper
  DEPS du_platform du_drawing tools_packer SANITIZE asan)
if(TARGET test_platform)
  add_dependencies(test_platform spd_platform_testext)
  target_compile_definitions(test_platform PRIVATE SPD_TESTEXT_DIR="$<TARGET_FILE_DIR:spd_platform_testext>")
endif()

# libFuzzer targets of the high-score file reader and of the live wallpaper's
# companion messages (configured with -DSPD_FUZZ=ON and clang).
if(SPD_FUZZ)
  set(_spd_platform_fuzz_flags -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
      -fno-omit-frame-pointer)
  add_executable(fuzz_highscore ${SPD_ROOT}/tests/fuzz/fuzz_highscore.cpp
                 ${SPD_ROOT}/DU_Vodire/Files/Function/Function_Platform_HighScore.cpp)
  target_include_directories(fuzz_highscore PRIVATE ${SPD_ROOT})
  target_compile_options(fuzz_highscore PRIVATE ${_spd_platform_fuzz_flags})
  target_link_options(fuzz_highscore PRIVATE ${_spd_platform_fuzz_flags})
  target_link_libraries(fuzz_highscore PRIVATE du_platform Threads::Threads)
  set_target_properties(fuzz_highscore PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  # The wallpaper's own file is compiled with the sanitizers; the game around it
  # is a room with one listening instance, written with the writer library.
  add_executable(fuzz_wallpaper ${SPD_ROOT}/tests/fuzz/fuzz_wallpaper.cpp
                 ${SPD_ROOT}/DU_Vodire/wallpaper/Wallpaper.cpp)
  target_include_directories(fuzz_wallpaper PRIVATE ${SPD_ROOT})
  target_compile_options(fuzz_wallpaper PRIVATE ${_spd_platform_fuzz_flags})
  target_link_options(fuzz_wallpaper PRIVATE ${_spd_platform_fuzz_flags})
  target_link_libraries(fuzz_wallpaper PRIVATE du_program du_platform du_instances du_corelib tools_packer Threads::Threads)
  set_target_properties(fuzz_wallpaper PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  function(_spd_platform_add_fuzz_target)
    if(TARGET spd_fuzz_targets)
      add_dependencies(spd_fuzz_targets fuzz_highscore fuzz_wallpaper)
    endif()
  endfunction()
  cmake_language(DEFER DIRECTORY ${SPD_ROOT} CALL _spd_platform_add_fuzz_target)
endif()

# A native extension call from script values against a plain call of the same function.
spd_bench(platform FILES bench/platform/bench_extension.cpp DEPS du_platform)
if(TARGET bench_platform)
  add_dependencies(bench_platform spd_platform_testext)
  target_compile_definitions(bench_platform PRIVATE SPD_TESTEXT_PATH="$<TARGET_FILE:spd_platform_testext>")
endif()
