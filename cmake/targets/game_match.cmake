# Match control and the battle HUD (game/match): their tests in the running game
# and the benchmark of the HUD's GUI pass during a battle. The round trip's
# pictures play a whole battle on the software GL driver: a longer timeout.
if(COMMAND spd_game_tests)
  spd_game_tests(match LABEL match TIMEOUT 600)
endif()

# bench_hud: the battle HUD's GUI pass with every panel, bar and flyer shown, on
# the null GPU, against the same panels' arithmetic and quads in plain C++.
if(TARGET spd_game_harness)
  spd_bench(hud FILES bench/match/bench_hud.cpp DEPS spd_game_harness)
  if(TARGET bench_hud)
    target_sources(bench_hud PRIVATE $<TARGET_OBJECTS:spd_game>)
    add_dependencies(bench_hud game_data)
  endif()
endif()
