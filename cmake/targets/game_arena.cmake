# The arena, its obstacles and gimmicks (game/arena): their tests in the running
# game and the benchmark of one arena frame with every obstacle kind.
if(COMMAND spd_game_tests)
  spd_game_tests(arena LABEL arena)
endif()

# bench_arena: an arena frame with every obstacle kind on the null GPU and GL
# offscreen against the empty arena room, and the obstacles' events against the
# same arithmetic in plain C++, in one run.
if(TARGET spd_game_harness)
  spd_bench(arena FILES bench/arena/bench_arena.cpp DEPS spd_game_harness)
  if(TARGET bench_arena)
    target_sources(bench_arena PRIVATE $<TARGET_OBJECTS:spd_game>)
    add_dependencies(bench_arena game_data)
  endif()
endif()
