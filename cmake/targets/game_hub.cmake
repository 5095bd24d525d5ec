# The overworld hub (game/hub): its tests in the running game (camera, walker,
# nodes, offers and builds, service nodes, days and periods, the room's data) and
# the benchmark of a hub frame.
if(COMMAND spd_game_tests)
  spd_game_tests(hub LABEL hub)
endif()

# bench_hub: one hub frame (step and draw of the whole room) against the same
# instances' arithmetic in plain C++, in one run.
if(TARGET spd_game_harness)
  spd_bench(hub FILES bench/hub/bench_hub.cpp DEPS spd_game_harness)
  if(TARGET bench_hub)
    target_sources(bench_hub PRIVATE $<TARGET_OBJECTS:spd_game>)
    add_dependencies(bench_hub game_data)
  endif()
endif()

# A new player's run through the hub, driven by what the screen shows (the
# e2e helpers of tests/game/e2e).
if(COMMAND spd_game_tests)
  spd_game_tests(hub_e2e LABEL hub EXTRA_LABELS e2e TIMEOUT 600)
endif()
