# Match control and the battle HUD (game/match): their tests in the running game
# and the benchmark of the HUD's GUI pass during a battle.
if(COMMAND spd_game_tests)
  spd_game_tests(match LABEL match)
endif()
