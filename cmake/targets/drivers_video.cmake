# drivers/video: the media reader on FFmpeg's libraries (real back end) and a null
# back end.
pkg_check_modules(SPD_FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libswscale libswresample libavutil)

spd_library(drivers_video LABEL drivers
  DIRS drivers/video
  DEPS PkgConfig::SPD_FFMPEG)

# Videos made at test time with Debian's encoders, for the reader and player
# tests, the fuzz seeds and the benchmark.
add_library(spd_video_testfile STATIC ${SPD_ROOT}/tests/drivers/video/testfile/video_testfile.cpp
  ${SPD_ROOT}/tests/drivers/video/testfile/video_testfile.h)
target_include_directories(spd_video_testfile PUBLIC ${SPD_ROOT})
target_link_libraries(spd_video_testfile PUBLIC PkgConfig::SPD_FFMPEG)

spd_tests(video_driver LABEL drivers
  DIRS tests/drivers/video
  DEPS drivers_video spd_video_testfile
  SANITIZE asan tsan)
