# The debug overlay over the running game (tests/game/debug, the game harness):
# its windows, a script view with every control kind, the console and the input
# it holds, with screenshots for a person (SPD_SCREENSHOT_DIR).
if(COMMAND spd_game_tests)
  spd_game_tests(debug LABEL debug EXTRA_LABELS e2e)
endif()

# -profiledump for three seconds of the real program on the game: the report's
# header, columns, phase labels and the markers of the frame's phases.
if(TARGET Spindrel AND NOT SPD_SANITIZER_BUILD)
  add_test(NAME Spindrel.profiledump
    COMMAND bash ${SPD_ROOT}/tests/e2e/debug/profiledump.sh $<TARGET_FILE:Spindrel> ${SPD_GAME_DIR}/data.win)
  set_tests_properties(Spindrel.profiledump PROPERTIES LABELS "debug;e2e" TIMEOUT 90
    ENVIRONMENT "${SPD_TEST_ENV}")
endif()
