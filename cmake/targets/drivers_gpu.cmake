# drivers/gpu: the Direct3D-11-shaped device layer on SDL2 + OpenGL 3.3 core, with
# a null back end. GL entry points are loaded through SDL_GL_GetProcAddress; the GL
# headers come from OpenGL::OpenGL.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
find_package(OpenGL REQUIRED COMPONENTS OpenGL EGL)
find_package(PNG REQUIRED)

spd_library(drivers_gpu LABEL drivers
  DIRS drivers/gpu
  DEPS PkgConfig::SDL2 OpenGL::OpenGL)

# Rendering tests run on SDL's offscreen driver (EGL + llvmpipe), set by SPD_TEST_ENV.
# Under ASan too (the render thread reads objects the calling thread releases); the
# leak check is off there: SDL, Mesa and LLVM keep memory of their own to the end.
spd_tests(drivers_gpu LABEL drivers
  DIRS tests/drivers/gpu
  DEPS drivers_gpu PNG::PNG
  SANITIZE asan
  ENV ASAN_OPTIONS=detect_leaks=0)

# A test scene drawn into a real window and saved as a PNG, for a person to look
# at: `xvfb-run -a build/<dir>/bin/gpu_screenshot /tmp/gpu_screenshot.png`.
add_executable(gpu_screenshot ${SPD_ROOT}/drivers/gpu/demo/gpu_screenshot.cpp ${SPD_ROOT}/drivers/gpu/demo/x11_capture.cpp)
find_package(X11 REQUIRED)
target_link_libraries(gpu_screenshot PRIVATE drivers_gpu PNG::PNG X11::X11)
set_target_properties(gpu_screenshot PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
find_program(SPD_XVFB_RUN xvfb-run)
if(SPD_XVFB_RUN AND NOT SPD_SANITIZER_BUILD)
  add_test(NAME gpu_screenshot.xvfb
    COMMAND ${SPD_XVFB_RUN} -a -s "-screen 0 800x600x24"
            $<TARGET_FILE:gpu_screenshot> ${CMAKE_BINARY_DIR}/gpu_screenshot.png)
  set_tests_properties(gpu_screenshot.xvfb PROPERTIES LABELS "drivers;e2e" TIMEOUT 120
    ENVIRONMENT "SDL_VIDEODRIVER=x11;SDL_AUDIODRIVER=dummy")
endif()

spd_bench(gpu FILES bench/gpu/bench_gpu.cpp DEPS drivers_gpu OpenGL::OpenGL)
