# Subsystem 12: input devices.
#
# du_input_core is the keyboard, mouse and touch state with the window-message
# handlers; the window procedure (du_shell) calls into it directly, so it depends
# on nothing above the window layer. du_input holds the rest: the per-frame
# update, recording and playback, virtual keys, gestures, gamepads and the
# built-ins. The IO folder is shared with the asynchronous request list, so both
# libraries take their files by pattern.
spd_library(du_input_core LABEL input
  GLOBS DU_Vodire/Files/IO/IO_InputState*
  DEPS drivers_window)
target_link_libraries(du_shell PUBLIC du_input_core)

spd_library(du_input LABEL input
  GLOBS DU_Vodire/Files/IO/IO_Input*
        DU_Vodire/Files/IO/IO_Record*
        DU_Vodire/Files/IO/IO_Virtual*
        DU_Vodire/Files/IO/IO_Gesture*
        DU_Vodire/Files/IO/IO_Gamepad*
        DU_Vodire/Files/Function/Function_Input*
  EXCLUDE DU_Vodire/Files/IO/IO_InputState.cpp DU_Vodire/Files/IO/IO_InputState.h
  DEPS du_input_core du_instances du_async du_shell du_files du_script drivers_gamepad)

# The IO test folder is shared with the asynchronous request list's tests.
file(GLOB _spd_input_tests CONFIGURE_DEPENDS RELATIVE ${SPD_ROOT}
  ${SPD_ROOT}/tests/DU_Vodire/Files/IO/test_io_*.cpp ${SPD_ROOT}/tests/DU_Vodire/Files/IO/input_*.h)
spd_tests(input LABEL input
  FILES ${_spd_input_tests}
  DEPS du_program du_input tools_packer
  SANITIZE asan)

# libFuzzer targets (configured with -DSPD_FUZZ=ON and clang): the recorder's
# playback reader and the controller-mapping parser.
if(SPD_FUZZ)
  set(_spd_input_fuzz_flags -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
      -fno-omit-frame-pointer)
  file(GLOB _spd_input_fuzz_sources CONFIGURE_DEPENDS
    ${SPD_ROOT}/DU_Vodire/Files/IO/IO_Record*.cpp ${SPD_ROOT}/DU_Vodire/Files/IO/IO_Gamepad.cpp)
  foreach(t input_playback gamepad_mapping)
    add_executable(fuzz_${t} ${SPD_ROOT}/tests/fuzz/fuzz_${t}.cpp ${_spd_input_fuzz_sources})
    target_include_directories(fuzz_${t} PRIVATE ${SPD_ROOT})
    target_compile_options(fuzz_${t} PRIVATE ${_spd_input_fuzz_flags})
    target_link_options(fuzz_${t} PRIVATE ${_spd_input_fuzz_flags})
    target_link_libraries(fuzz_${t} PRIVATE du_input du_async du_files du_corelib du_script du_shell du_memory
                          ZLIB::ZLIB Threads::Threads)
    set_target_properties(fuzz_${t} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  endforeach()
  function(_spd_input_add_fuzz_targets)
    if(TARGET spd_fuzz_targets)
      add_dependencies(spd_fuzz_targets fuzz_input_playback fuzz_gamepad_mapping)
    endif()
  endfunction()
  cmake_language(DEFER DIRECTORY ${SPD_ROOT} CALL _spd_input_add_fuzz_targets)
endif()

spd_bench(input FILES bench/input/bench_input.cpp DEPS du_input)
