# The battle tops, their AI and effect objects (game/battle): their tests in the
# running game (fixtures, the AI's acts, determinism, the seed sweep).
if(COMMAND spd_game_tests)
  spd_game_tests(battle LABEL battle)
endif()
