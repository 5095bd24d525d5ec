# The top parts, abilities and auras (game/parts): their tests in the running game
# and the benchmark of one battle step of auras and ability particles.
if(COMMAND spd_game_tests)
  spd_game_tests(parts LABEL parts)
endif()

# bench_parts: one battle step of two tops with four auras and 200 ability
# particles against the same arithmetic in plain C++, in one run.
if(TARGET spd_game_harness)
  spd_bench(parts FILES bench/parts/bench_parts.cpp DEPS spd_game_harness)
  if(TARGET bench_parts)
    target_sources(bench_parts PRIVATE $<TARGET_OBJECTS:spd_game>)
    add_dependencies(bench_parts game_data)
  endif()
endif()
