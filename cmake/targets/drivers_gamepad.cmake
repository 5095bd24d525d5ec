# drivers/gamepad: game controllers through SDL2's joystick and game-controller
# API (real back end) and a null back end.
if(NOT TARGET PkgConfig::SDL2)
  pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
endif()

spd_library(drivers_gamepad LABEL drivers
  DIRS drivers/gamepad
  DEPS PkgConfig::SDL2)

# SDL virtual joysticks stand in for hardware.
spd_tests(gamepad LABEL drivers
  DIRS tests/drivers/gamepad
  DEPS drivers_gamepad PkgConfig::SDL2
  SANITIZE asan)
