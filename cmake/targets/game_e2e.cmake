# The whole game as a player meets it (tests/game/e2e): long runs of random input
# through every room, the save file under kills, and the full path of a player
# by input recording. Slow: label e2e. The thread sanitizer build runs them too,
# with the collector's thread freeing what the frames' sweeps hand it.
if(COMMAND spd_game_tests)
  spd_game_tests(e2e LABEL e2e TIMEOUT 1500 SANITIZE tsan)
  if(TARGET test_game_e2e)
    # The program itself is started by one test.
    target_compile_definitions(test_game_e2e PRIVATE SPD_PROGRAM_PATH="$<TARGET_FILE:Spindrel>")
    add_dependencies(test_game_e2e Spindrel)
  endif()
endif()

# bench_e2e: whole frames of the main menu, the hub, the shop and a battle on the offscreen
# driver at two sizes against the runner's empty frame (and LÖVE's, when
# installed), and the start-up from launch to the main menu.
if(TARGET spd_game_harness)
  spd_bench(e2e FILES bench/e2e/bench_e2e.cpp DEPS spd_game_harness ARGS --benchmark_filter=1280x720)
  if(TARGET bench_e2e)
    target_sources(bench_e2e PRIVATE $<TARGET_OBJECTS:spd_game>)
    target_include_directories(bench_e2e PRIVATE ${SPD_ROOT})
    target_compile_definitions(bench_e2e PRIVATE SPD_GAME_DIR="${SPD_GAME_DIR}"
      SPD_PROGRAM_PATH="$<TARGET_FILE:Spindrel>" SPD_BENCH_E2E_DIR="${SPD_ROOT}/bench/e2e")
    add_dependencies(bench_e2e game_data Spindrel)
  endif()
endif()
