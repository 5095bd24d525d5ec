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

# bench_battle: a battle frame on the offscreen driver and on the null GPU, and
# the tops' and markers' steps against the same motion in plain C++, in one run.
if(TARGET spd_game_harness)
  spd_bench(battle FILES bench/battle/bench_battle.cpp DEPS spd_game_harness)
  if(TARGET bench_battle)
    target_sources(bench_battle PRIVATE $<TARGET_OBJECTS:spd_game>)
    add_dependencies(bench_battle game_data)
  endif()
endif()
