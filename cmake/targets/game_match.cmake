# Match control and the battle HUD (game/match): their tests in the running game
# and the benchmark of the HUD's GUI pass during a battle. The round trip's
# pictures play a whole battle on the software GL driver: a longer timeout.
if(COMMAND spd_game_tests)
  spd_game_tests(match LABEL match TIMEOUT 600)
endif()
