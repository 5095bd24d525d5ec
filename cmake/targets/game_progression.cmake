# Runs, unlocks, episodes and achievements (game/progression, game/save): their
# tests in the running game, with the store library beside data.win so that the
# achievement reports reach its log.
if(COMMAND spd_game_tests)
  spd_game_tests(progression LABEL progression)
  if(TARGET test_game_progression)
    add_dependencies(test_game_progression spindrel_store)
  endif()
endif()
