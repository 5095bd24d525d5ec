# drivers/window: the window layer on SDL2 (real back end) and a null back end.
if(NOT TARGET PkgConfig::SDL2)
  pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
endif()

spd_library(drivers_window LABEL drivers
  DIRS drivers/window
  DEPS PkgConfig::SDL2)

# The layer itself, and the runner's window procedure driven by SDL events.
spd_tests(window LABEL drivers
  DIRS tests/drivers/window
  DEPS drivers_window du_shell PkgConfig::SDL2
  SANITIZE asan)
