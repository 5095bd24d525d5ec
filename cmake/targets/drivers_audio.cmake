# drivers/audio: sound output and capture on SDL2 (real back end) and a null back end.
if(NOT TARGET PkgConfig::SDL2)
  pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
endif()

spd_library(drivers_audio LABEL drivers
  DIRS drivers/audio
  DEPS PkgConfig::SDL2 ${CMAKE_DL_LIBS})

spd_tests(audio_driver LABEL drivers
  DIRS tests/drivers/audio
  DEPS drivers_audio
  SANITIZE asan tsan)
