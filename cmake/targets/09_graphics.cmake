# Subsystem 7: the graphics built-in family (DU_Vodire/Files/Function/Function_Graphics*):
# its one ordered registration over the draw, text, sprite, surface, texture and
# screenshot built-ins, its direct forms and value helpers. It sits above every
# module whose built-ins it registers.
spd_library(du_graphics LABEL drawing
  GLOBS DU_Vodire/Files/Function/Function_Graphics*
  DEPS du_roomdraw du_fonts du_sprites du_instances du_drawing du_renderer du_rooms du_script du_shell du_memory)
spd_tests(graphics LABEL drawing
  DIRS tests/DU_Vodire/Files/Function/graphics
  DEPS du_graphics tools_packer SANITIZE asan)

# The built-ins called by name into a real window; under xvfb-run it saves a PNG of
# the window and fails when screen_save_part's PNG differs from it.
find_package(PNG REQUIRED)
find_package(X11 REQUIRED)
add_executable(graphics_screenshot ${SPD_ROOT}/DU_Vodire/Files/Function/demo/graphics_screenshot.cpp
  ${SPD_ROOT}/drivers/gpu/demo/x11_capture.cpp)
target_include_directories(graphics_screenshot PRIVATE ${SPD_ROOT})
target_link_libraries(graphics_screenshot PRIVATE du_graphics PNG::PNG X11::X11)
set_target_properties(graphics_screenshot PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
find_program(SPD_XVFB_RUN xvfb-run)
if(SPD_XVFB_RUN AND NOT SPD_SANITIZER_BUILD)
  add_test(NAME graphics_screenshot.xvfb
    COMMAND ${SPD_XVFB_RUN} -a -s "-screen 0 800x600x24"
            $<TARGET_FILE:graphics_screenshot> ${CMAKE_BINARY_DIR}/graphics_screenshot.png)
  set_tests_properties(graphics_screenshot.xvfb PROPERTIES LABELS "drawing;e2e" TIMEOUT 120
    ENVIRONMENT "SDL_VIDEODRIVER=x11;SDL_AUDIODRIVER=dummy")
endif()
