# Cameras and the camera manager, surfaces and the surface target stack: part of
# the drawing library (surfaces are texture pages; surfaces and cameras call each
# other), tested on the offscreen driver.
target_sources(du_drawing PRIVATE
  ${SPD_ROOT}/DU_Vodire/Files/Graphics/Graphics_Support.cpp ${SPD_ROOT}/DU_Vodire/Files/Graphics/Graphics_Support.h
  ${SPD_ROOT}/DU_Vodire/Files/Graphics/Graphics_Surface.cpp ${SPD_ROOT}/DU_Vodire/Files/Graphics/Graphics_Surface.h
  ${SPD_ROOT}/DU_Vodire/Files/Graphics/Graphics_WindowM.cpp ${SPD_ROOT}/DU_Vodire/Files/Graphics/Graphics_WindowM.h
  ${SPD_ROOT}/DU_Vodire/Files/Graphics/Graphics_FrameState.cpp ${SPD_ROOT}/DU_Vodire/Files/Graphics/Graphics_FrameState.h
  ${SPD_ROOT}/DU_Vodire/Files/Graphics/Graphics_VertexBuiltins.cpp ${SPD_ROOT}/DU_Vodire/Files/Graphics/Graphics_VertexBuiltins.h
  ${SPD_ROOT}/DU_Vodire/Files/Graphics/Graphics_CameraBuiltins.cpp ${SPD_ROOT}/DU_Vodire/Files/Graphics/Graphics_CameraBuiltins.h
  ${SPD_ROOT}/DU_Vodire/Files/Graphics/Graphics_ShaderBuiltins.cpp
  ${SPD_ROOT}/DU_Vodire/Files/Graphics/Graphics_Window.cpp ${SPD_ROOT}/DU_Vodire/Files/Graphics/Graphics_Window.h
  ${SPD_ROOT}/DU_Vodire/Files/Graphics/Graphics_WindowBuiltins.cpp
  ${SPD_ROOT}/DU_Vodire/Files/Graphics/Graphics_WindowBuiltins.h)
# The mouse mapping switches the mouse lock of the input state (du_input_core).
target_link_libraries(du_drawing PUBLIC du_input_core)
spd_tests(views LABEL renderer
  FILES tests/DU_Vodire/Files/Graphics/test_camera.cpp tests/DU_Vodire/Files/Graphics/test_surface.cpp
        tests/DU_Vodire/Files/Graphics/test_window_mapping.cpp tests/DU_Vodire/Files/Graphics/test_window_changes.cpp
        tests/DU_Vodire/Files/Graphics/test_window_builtins.cpp tests/DU_Vodire/Files/Graphics/test_vertex_builtins.cpp
  DEPS du_drawing du_platform tools_packer SANITIZE asan)
# Rooms make the template cameras of their views when they are read, and the live
# rooms copy and drop them at room start and end: the room code calls the camera
# manager directly.
target_link_libraries(du_rooms PUBLIC du_drawing)

# The runner's window driven through the display and window built-ins on a real X
# server, read back and saved as a PNG for a person to look at:
# `xvfb-run -a -s "-screen 0 800x600x24" build/<dir>/bin/window_screenshot out.png`.
find_package(PNG REQUIRED)
find_package(X11 REQUIRED)
add_executable(window_screenshot ${SPD_ROOT}/DU_Vodire/Files/Graphics/Graphics_Window_Screenshot.cpp
  ${SPD_ROOT}/drivers/gpu/demo/x11_capture.cpp)
target_include_directories(window_screenshot PRIVATE ${SPD_ROOT})
target_link_libraries(window_screenshot PRIVATE du_drawing PNG::PNG X11::X11)
set_target_properties(window_screenshot PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
find_program(SPD_XVFB_RUN xvfb-run)
if(SPD_XVFB_RUN AND NOT SPD_SANITIZER_BUILD)
  add_test(NAME window_screenshot.xvfb
    COMMAND ${SPD_XVFB_RUN} -a -s "-screen 0 800x600x24"
            $<TARGET_FILE:window_screenshot> ${CMAKE_BINARY_DIR}/window_screenshot.png)
  set_tests_properties(window_screenshot.xvfb PROPERTIES LABELS "renderer;e2e" TIMEOUT 120
    ENVIRONMENT "SDL_VIDEODRIVER=x11;SDL_AUDIODRIVER=dummy")
endif()

# mouse_x and mouse_y read the mouse through the room's views (the mapping here);
# the input library is defined after this file, hence the deferred call.
cmake_language(DEFER DIRECTORY ${SPD_ROOT} CALL target_link_libraries du_input PUBLIC du_drawing)
