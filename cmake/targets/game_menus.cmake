# The game's menus, settings and presentation (game/menus): the element and button
# framework, pages and their buttons, splash, credits and cutscenes under the
# test harness.
if(COMMAND spd_game_tests)
  spd_game_tests(menus LABEL menus)
endif()
# The pages drawn and the input-recorded walks through every page: slower, e2e.
if(COMMAND spd_game_tests)
  spd_game_tests(menus_walk LABEL menus EXTRA_LABELS e2e TIMEOUT 600)
endif()
