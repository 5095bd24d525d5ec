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

# Not under ThreadSanitizer: the decoders' own threads hand frames over through
# atomics inside libavcodec, which it cannot see (the reader itself runs on one
# thread).
spd_tests(video_driver LABEL drivers
  DIRS tests/drivers/video
  DEPS drivers_video spd_video_testfile
  SANITIZE asan)

# libFuzzer target of the media reader (configured with -DSPD_FUZZ=ON and clang):
# the driver compiled with coverage into it; FFmpeg's libraries as Debian built them.
if(SPD_FUZZ)
  set(_spd_video_fuzz_flags -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
      -fno-omit-frame-pointer)
  file(GLOB _spd_video_fuzz_sources CONFIGURE_DEPENDS ${SPD_ROOT}/drivers/video/*.cpp)
  add_executable(fuzz_video ${SPD_ROOT}/tests/fuzz/fuzz_video.cpp ${_spd_video_fuzz_sources})
  target_include_directories(fuzz_video PRIVATE ${SPD_ROOT})
  target_compile_options(fuzz_video PRIVATE ${_spd_video_fuzz_flags})
  target_link_options(fuzz_video PRIVATE ${_spd_video_fuzz_flags})
  target_link_libraries(fuzz_video PRIVATE spd_video_testfile PkgConfig::SPD_FFMPEG Threads::Threads)
  set_target_properties(fuzz_video PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  function(_spd_video_add_fuzz_target)
    if(TARGET spd_fuzz_targets)
      add_dependencies(spd_fuzz_targets fuzz_video)
    endif()
  endfunction()
  cmake_language(DEFER DIRECTORY ${SPD_ROOT} CALL _spd_video_add_fuzz_target)
endif()
