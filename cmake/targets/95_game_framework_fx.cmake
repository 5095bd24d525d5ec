# The game's blur layer effects run in the test's process on the offscreen driver
# (the game's link table bound, the effects' shaders from game/assets).
spd_tests(game_blur LABEL framework DIRS tests/game/framework
  DEPS ${SPD_GAME_RUNNER_LIBS} du_roomdraw tools_packer PNG::PNG)
if(TARGET test_game_blur)
  target_sources(test_game_blur PRIVATE $<TARGET_OBJECTS:spd_game>)
  target_compile_definitions(test_game_blur PRIVATE SPD_GAME_ASSETS="${SPD_ROOT}/game/assets")
endif()
