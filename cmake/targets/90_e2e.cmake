# End-to-end runs: a test copy of the program with a tiny sample game linked into
# it (tests/e2e/sample), and the tests that write its data.win with the writer
# library and start it.
# The libraries of the program (the list 99_spindrel.cmake links).
set(SPD_E2E_LIBS du_resources du_graphics du_sound du_platform du_sprites du_layers du_program du_shell du_zip du_input du_buffers du_misc du_files du_corelib du_renderer du_script du_memory drivers_gpu drivers_window)
if(NOT SPD_SANITIZER_BUILD)
  add_executable(spd_sample_runner ${SPD_ROOT}/DU_Vodire/Win32/main.cpp ${SPD_ROOT}/DU_Vodire/Win32/WinMain_Families.cpp
    ${SPD_ROOT}/tests/e2e/sample/sample_game.cpp)
  target_compile_definitions(spd_sample_runner PRIVATE SPD_VERSION="${PROJECT_VERSION}")
  target_include_directories(spd_sample_runner PRIVATE ${SPD_ROOT})
  target_link_libraries(spd_sample_runner PRIVATE ${SPD_E2E_LIBS} tools_packer)
  set_target_properties(spd_sample_runner PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

  spd_tests(e2e LABEL shell EXTRA_LABELS e2e
    DIRS tests/e2e
    FILES tests/e2e/sample/sample_game.cpp DU_Vodire/Win32/WinMain_Families.cpp
    DEPS ${SPD_E2E_LIBS} tools_packer
    TIMEOUT 120)
  add_dependencies(test_e2e spd_sample_runner Spindrel)
  target_compile_definitions(test_e2e PRIVATE
    SPD_SAMPLE_RUNNER_PATH="$<TARGET_FILE:spd_sample_runner>"
    SPD_PROGRAM_PATH="$<TARGET_FILE:Spindrel>"
    SPD_BUILTIN_TABLES_PATH="${SPD_ROOT}/tests/e2e/builtin_tables.txt")
endif()
