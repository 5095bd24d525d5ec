# Every object of the game's data met in ordinary play (tests/game/objects_reached):
# a long run by the hub's new player and the screens around it, with the objects
# never made listed against the reasons why. Slow: label e2e.
if(COMMAND spd_game_tests)
  spd_game_tests(objects_reached LABEL e2e TIMEOUT 600)
endif()
