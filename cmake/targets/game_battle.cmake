# The battle tops, their AI and effect objects (game/battle): their tests in the
# running game (fixtures, the AI's acts, determinism, the seed sweep).
if(COMMAND spd_game_tests)
  spd_game_tests(battle LABEL battle)
endif()
if(COMMAND spd_game_tests)
  spd_game_tests(battle_sweep LABEL battle EXTRA_LABELS e2e)
  if(TARGET test_game_battle_sweep)
    target_include_directories(test_game_battle_sweep PRIVATE ${SPD_ROOT})
  endif()
endif()
