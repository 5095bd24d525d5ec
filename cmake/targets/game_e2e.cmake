# The whole game as a player meets it (tests/game/e2e): long runs of random input
# through every room, the save file under kills, and the full path of a player
# by input recording. Slow: label e2e.
if(COMMAND spd_game_tests)
  spd_game_tests(e2e LABEL e2e TIMEOUT 900)
endif()
