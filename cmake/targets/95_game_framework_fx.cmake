# The game's blur layer effects run in the test's process on the offscreen driver
# (the game's link table bound, the effects' shaders from game/assets).
spd_tests(game_blur LABEL framework DIRS tests/game/framework/blur
  DEPS ${SPD_GAME_RUNNER_LIBS} du_roomdraw tools_packer PNG::PNG)
if(TARGET test_game_blur)
  target_sources(test_game_blur PRIVATE $<TARGET_OBJECTS:spd_game>)
  target_compile_definitions(test_game_blur PRIVATE SPD_GAME_ASSETS="${SPD_ROOT}/game/assets")
endif()

# The blur effects on a 1920x1080 target against the same passes in plain OpenGL.
find_package(OpenGL REQUIRED)
spd_bench(blur FILES bench/blur/bench_blur.cpp DEPS ${SPD_GAME_RUNNER_LIBS} du_roomdraw tools_packer OpenGL::OpenGL)
if(TARGET bench_blur)
  target_sources(bench_blur PRIVATE $<TARGET_OBJECTS:spd_game>)
  target_compile_definitions(bench_blur PRIVATE SPD_GAME_ASSETS="${SPD_ROOT}/game/assets")
endif()

# Both effects side by side on a scene of bars, saved as a PNG for a person to
# look at: `xvfb-run -a` with SDL's X11 driver.
find_program(SPD_XVFB_RUN xvfb-run)
if(SPD_XVFB_RUN AND TARGET test_game_blur AND NOT SPD_SANITIZER_BUILD)
  add_test(NAME game_blur_screenshot.xvfb
    COMMAND ${SPD_XVFB_RUN} -a -s "-screen 0 800x600x24"
            $<TARGET_FILE:test_game_blur> --gtest_filter=BlurEffects.ScreenshotForAPerson)
  set_tests_properties(game_blur_screenshot.xvfb PROPERTIES LABELS "framework;e2e" TIMEOUT 120
    ENVIRONMENT "SDL_VIDEODRIVER=x11;SDL_AUDIODRIVER=dummy;SPD_BLUR_SCREENSHOT=${CMAKE_BINARY_DIR}/game_blur_screenshot.png")
endif()

# The pause-blur layer of the main menu in the real game (the game test harness).
if(NOT SPD_SANITIZER_BUILD AND TARGET spd_game_harness)
  spd_tests(game_blur_room LABEL framework EXTRA_LABELS e2e DIRS tests/game/framework/blur_room
    DEPS spd_game_harness PNG::PNG TIMEOUT 300)
  if(TARGET test_game_blur_room)
    target_sources(test_game_blur_room PRIVATE $<TARGET_OBJECTS:spd_game>)
    target_compile_definitions(test_game_blur_room PRIVATE SPD_GAME_DIR="${SPD_GAME_DIR}")
    add_dependencies(test_game_blur_room game_data)
  endif()
endif()
