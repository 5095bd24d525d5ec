# The program: the runner with the game linked into it. The game's compiled
# scripts (game/, the object library spd_game of 95_game.cmake) define
# Script_GetLinkTable; the game's data is built beside it (build/.../game).
# The built-in families (core library, data structures, files and buffers, the
# renderer's matrices) are reached through WinMain_Families.
set(SPD_RUNNER_LIBS du_resources du_graphics du_fonts du_sound du_platform du_sprites du_layers du_program du_shell du_zip du_input du_buffers du_misc du_files du_corelib du_renderer du_script du_memory drivers_gpu drivers_window)

# WinMain_Families.cpp is compiled into each program, never into du_shell: it needs
# the libraries of the families, which the shell's own tests do not link.
add_executable(Spindrel ${SPD_ROOT}/DU_Vodire/Win32/main.cpp ${SPD_ROOT}/DU_Vodire/Win32/WinMain_Families.cpp
  $<TARGET_OBJECTS:spd_game>)
add_dependencies(Spindrel game_data)
target_compile_definitions(Spindrel PRIVATE SPD_VERSION="${PROJECT_VERSION}")
target_link_libraries(Spindrel PRIVATE ${SPD_RUNNER_LIBS})
set_target_properties(Spindrel PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
if(NOT SPD_SANITIZER_BUILD)
  add_test(NAME Spindrel.banner COMMAND Spindrel -help)
  set_tests_properties(Spindrel.banner PROPERTIES LABELS "shell" PASS_REGULAR_EXPRESSION "Spindrel runner")
  # Without a data.win beside it and without -game, the program stops with a clear message.
  add_test(NAME Spindrel.no_game COMMAND Spindrel -headless)
  set_tests_properties(Spindrel.no_game PROPERTIES LABELS "shell;e2e" WILL_FAIL TRUE
    ENVIRONMENT "${SPD_TEST_ENV}")
  add_test(NAME Spindrel.no_game_message COMMAND Spindrel -headless)
  set_tests_properties(Spindrel.no_game_message PROPERTIES LABELS "shell;e2e"
    PASS_REGULAR_EXPRESSION "No game to run: there is no data.win beside the program"
    ENVIRONMENT "${SPD_TEST_ENV}")
endif()
