# The debug overlay over the running game (tests/game/debug, the game harness):
# its windows, a script view with every control kind, the console and the input
# it holds, with screenshots for a person (SPD_SCREENSHOT_DIR).
if(COMMAND spd_game_tests)
  spd_game_tests(debug LABEL debug EXTRA_LABELS e2e)
endif()
