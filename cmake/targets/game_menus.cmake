# The game's menus, settings and presentation (game/menus): the element and button
# framework, pages and their buttons, splash, credits and cutscenes under the
# test harness; the input-recorded walks through every page are also e2e.
if(COMMAND spd_game_tests)
  spd_game_tests(menus LABEL menus)
  #spd_game_tests(menus_walk LABEL menus EXTRA_LABELS e2e TIMEOUT 600)
endif()
