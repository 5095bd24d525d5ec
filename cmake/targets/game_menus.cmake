# The game's menus, settings and presentation (game/menus): the element and button
# framework, pages and their buttons, splash, credits and cutscenes under the
# test harness.
if(COMMAND spd_game_tests)
  spd_game_tests(menus LABEL menus)
endif()
