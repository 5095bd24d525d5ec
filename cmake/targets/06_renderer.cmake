# Subsystem 6: the Direct3D 11 renderer, on the device layer of drivers/gpu:
# device, swap chain and presentation, frame hooks and the 2D view, the
# render-state cache and the device state layer, the vertex batch, device
# textures, matrices. It also carries the draw state and primitive drawing of
# subsystem 7 (DU_Vodire/Files/Graphics/Graphics_Draw*), which everything that
# draws through the batch shares.
# The gpu_ state map built-ins make ds_maps (the core library's data structures).
spd_library(du_renderer LABEL renderer
  DIRS DU_Vodire/Files/Graphics_API/DirectX11
  GLOBS DU_Vodire/Files/Graphics/Graphics_Draw*.cpp DU_Vodire/Files/Graphics/Graphics_Draw*.h
  DEPS drivers_gpu du_shell du_script du_ds)
spd_tests(renderer LABEL renderer
  DIRS tests/DU_Vodire/Files/Graphics_API tests/DU_Vodire/Files/Graphics_API/DirectX11
  DEPS du_renderer tools_packer SANITIZE asan)

# A test scene drawn through the renderer into a real window and saved as a PNG,
# for a person to look at: `xvfb-run -a build/<dir>/bin/renderer_screenshot out.png`.
# It fails when the window's pixels differ from the frame target's.
find_package(PNG REQUIRED)
find_package(X11 REQUIRED)
add_executable(renderer_screenshot ${SPD_ROOT}/DU_Vodire/Files/Graphics_API/DirectX11/demo/renderer_screenshot.cpp
  ${SPD_ROOT}/DU_Vodire/Files/Graphics_API/DirectX11/demo/x11_root_capture.cpp ${SPD_ROOT}/drivers/gpu/demo/x11_capture.cpp)
target_include_directories(renderer_screenshot PRIVATE ${SPD_ROOT})
target_link_libraries(renderer_screenshot PRIVATE du_renderer PNG::PNG X11::X11)
set_target_properties(renderer_screenshot PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
find_program(SPD_XVFB_RUN xvfb-run)
if(SPD_XVFB_RUN AND NOT SPD_SANITIZER_BUILD)
  add_test(NAME renderer_screenshot.xvfb
    COMMAND ${SPD_XVFB_RUN} -a -s "-screen 0 800x600x24"
            $<TARGET_FILE:renderer_screenshot> ${CMAKE_BINARY_DIR}/renderer_screenshot.png)
  set_tests_properties(renderer_screenshot.xvfb PROPERTIES LABELS "renderer;e2e" TIMEOUT 120
    ENVIRONMENT "SDL_VIDEODRIVER=x11;SDL_AUDIODRIVER=dummy")
endif()

# 100,000 draw_rectangle calls a frame through the batch against plain OpenGL.
spd_bench(renderer FILES bench/renderer/bench_renderer.cpp DEPS du_renderer OpenGL::OpenGL)

# A script vertex buffer of 1M vertices submitted a frame (and frozen) against plain OpenGL.
spd_bench(vbuffer FILES bench/vbuffer/bench_vbuffer.cpp DEPS du_renderer OpenGL::OpenGL)
