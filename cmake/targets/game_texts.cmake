# Every screen of the game in every language at two window sizes, with the texts
# it draws checked against their boxes, the screen and each other, and against
# the pixels behind them: slow, e2e.
if(COMMAND spd_game_tests)
  spd_game_tests(texts LABEL e2e EXTRA_LABELS game TIMEOUT 900)
endif()
