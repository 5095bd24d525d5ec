# The game framework's controller, input mode, rumble, shake and general helpers
# with the progression they start the game through (game/framework,
# game/progression): their tests in the running game (the game test harness) and
# the benchmark of the controller's step.
if(COMMAND spd_game_tests)
  spd_game_tests(framework LABEL framework)
  if(TARGET test_game_framework)
    # The store library beside data.win answers the achievement calls.
    add_dependencies(test_game_framework spindrel_store)
  endif()
endif()

# bench_framework_control: the controller's step per frame against the same
# arithmetic in plain C++, in one run.
if(TARGET spd_game_harness)
  spd_bench(framework_control FILES bench/framework/bench_control.cpp DEPS spd_game_harness)
  if(TARGET bench_framework_control)
    target_sources(bench_framework_control PRIVATE $<TARGET_OBJECTS:spd_game>)
    add_dependencies(bench_framework_control game_data spindrel_store)
  endif()
endif()

# bench_framework_localisation: get_loc and the localised text drawer per call
# against a std::unordered_map lookup and the drawing built-in, in one run.
if(TARGET spd_game_harness)
  spd_bench(framework_localisation FILES bench/framework/bench_localisation.cpp DEPS spd_game_harness)
  if(TARGET bench_framework_localisation)
    target_sources(bench_framework_localisation PRIVATE $<TARGET_OBJECTS:spd_game>)
    add_dependencies(bench_framework_localisation game_data spindrel_store)
  endif()
endif()
