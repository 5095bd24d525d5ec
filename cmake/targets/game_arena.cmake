# The arena, its obstacles and gimmicks (game/arena): their tests in the running
# game and the benchmark of one arena frame with every obstacle kind.
if(COMMAND spd_game_tests)
  spd_game_tests(arena LABEL arena)
endif()
