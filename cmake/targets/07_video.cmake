# Subsystem 7, video playback: the one video player over the media reader
# (drivers/video), its sound through the audio layer's play queues, its events
# through the asynchronous request list; and the video built-ins, whose frames
# reach scripts as a surface.
spd_library(du_video LABEL drawing
  GLOBS DU_Vodire/Files/Graphics/Graphics_Video* DU_Vodire/Files/Function/Function_Video*
  DEPS drivers_video du_sound du_buffers du_drawing du_async du_files du_corelib du_script du_shell du_memory)

# The player and the built-ins over videos written in the test; frames drawn on
# the offscreen driver, sound rendered on the audio library's manual device.
spd_tests(video LABEL drawing
  DIRS tests/DU_Vodire/Files/Graphics/video
  FILES tests/DU_Vodire/ZRAL/audio_fixture.cpp
  DEPS du_video du_platform spd_video_testfile tools_packer PkgConfig::VORBISENC
  SANITIZE asan)

# A video played through the built-ins into a real window; under xvfb-run it saves
# a PNG of the window and fails when the frame's colours are not where they belong.
find_package(PNG REQUIRED)
find_package(X11 REQUIRED)
add_executable(video_screenshot ${SPD_ROOT}/tests/DU_Vodire/Files/Graphics/video/demo/video_screenshot.cpp
  ${SPD_ROOT}/drivers/gpu/demo/x11_capture.cpp)
target_include_directories(video_screenshot PRIVATE ${SPD_ROOT})
target_link_libraries(video_screenshot PRIVATE du_video du_graphics du_platform spd_video_testfile PNG::PNG X11::X11)
set_target_properties(video_screenshot PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
find_program(SPD_XVFB_RUN xvfb-run)
if(SPD_XVFB_RUN AND NOT SPD_SANITIZER_BUILD)
  add_test(NAME video_screenshot.xvfb
    COMMAND ${SPD_XVFB_RUN} -a -s "-screen 0 800x600x24"
            $<TARGET_FILE:video_screenshot> ${CMAKE_BINARY_DIR}/video_screenshot.png)
  set_tests_properties(video_screenshot.xvfb PROPERTIES LABELS "drawing;e2e" TIMEOUT 120
    ENVIRONMENT "SDL_VIDEODRIVER=x11;SDL_AUDIODRIVER=dummy")
endif()

# Decoding and converting a 1280x720 video through the player against plain
# libavcodec and libswscale calls on the same file, same run.
spd_bench(video FILES bench/video/bench_video.cpp DEPS du_video spd_video_testfile)
