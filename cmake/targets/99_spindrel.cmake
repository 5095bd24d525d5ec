# The program: the runner with the game linked into it.
add_executable(Spindrel ${SPD_ROOT}/DU_Vodire/Win32/main.cpp)
target_compile_definitions(Spindrel PRIVATE SPD_VERSION="${PROJECT_VERSION}")
target_link_libraries(Spindrel PRIVATE du_shell)
set_target_properties(Spindrel PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
if(NOT SPD_SANITIZER_BUILD)
  add_test(NAME Spindrel.banner COMMAND Spindrel -help)
  set_tests_properties(Spindrel.banner PROPERTIES LABELS "shell" PASS_REGULAR_EXPRESSION "Spindrel runner")
endif()
