# bench_framework_cursor: the cursor, its GUI twin, the camera conversions and the
# pseudo-3D depth per frame in the running game, against the same arithmetic in
# plain C++ in one run (their tests are in tests/game/framework, test_game_framework).
if(TARGET spd_game_harness)
  spd_bench(framework_cursor FILES bench/framework/bench_cursor.cpp DEPS spd_game_harness)
  if(TARGET bench_framework_cursor)
    target_sources(bench_framework_cursor PRIVATE $<TARGET_OBJECTS:spd_game>)
    add_dependencies(bench_framework_cursor game_data)
  endif()
endif()
