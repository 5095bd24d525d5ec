# drivers/mouselock: confining the system cursor to a screen rectangle (SDL back
# end and a null back end), and the game's display_mouse_lock library made of it.
if(NOT TARGET PkgConfig::SDL2)
  pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
endif()

spd_library(drivers_mouselock LABEL drivers
  DIRS drivers/mouselock
  DEPS PkgConfig::SDL2)
# Linked into the game's loadable library below, so built position-independent;
# the rest is built as the program's own code, so its calls and reads of globals stay direct.
set_target_properties(drivers_mouselock PROPERTIES POSITION_INDEPENDENT_CODE ON)

# The library the runner loads from the game's folder: it goes beside data.win
# and is built with the game's data. Only the plain C exports are visible; the
# layer linked into it stays private, so it cannot clash with the runner's names.
add_library(display_mouse_lock MODULE ${SPD_ROOT}/drivers/mouselock/module/display_mouse_lock.cpp)
target_include_directories(display_mouse_lock PRIVATE ${SPD_ROOT})
target_link_libraries(display_mouse_lock PRIVATE drivers_mouselock)
target_link_options(display_mouse_lock PRIVATE -Wl,--exclude-libs,ALL)
set_target_properties(display_mouse_lock PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/game)
if(TARGET game_data)
  add_dependencies(game_data display_mouse_lock)
endif()

# The layer on a real SDL window (offscreen driver), and the library's exports
# loaded as the runner loads them.
spd_tests(mouselock LABEL drivers
  DIRS tests/drivers/mouselock
  DEPS drivers_mouselock PkgConfig::SDL2 ${CMAKE_DL_LIBS}
  SANITIZE asan)
if(TARGET test_mouselock)
  add_dependencies(test_mouselock display_mouse_lock)
  target_compile_definitions(test_mouselock PRIVATE SPD_MOUSELOCK_LIBRARY="$<TARGET_FILE:display_mouse_lock>")
endif()

# A real X pointer kept inside the rectangle and let go again (Xvfb, XTest motion).
find_package(X11 COMPONENTS Xtst)
find_program(SPD_XVFB_RUN xvfb-run)
if(SPD_XVFB_RUN AND TARGET X11::Xtst AND NOT SPD_SANITIZER_BUILD)
  add_executable(mouselock_xvfb ${SPD_ROOT}/tests/drivers/mouselock/xvfb/mouselock_xvfb.cpp)
  target_link_libraries(mouselock_xvfb PRIVATE PkgConfig::SDL2 X11::X11 X11::Xtst ${CMAKE_DL_LIBS})
  set_target_properties(mouselock_xvfb PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  add_dependencies(mouselock_xvfb display_mouse_lock)
  add_test(NAME mouselock_confinement.xvfb
    COMMAND ${SPD_XVFB_RUN} -a -s "-screen 0 800x600x24"
            $<TARGET_FILE:mouselock_xvfb> $<TARGET_FILE:display_mouse_lock>)
  set_tests_properties(mouselock_confinement.xvfb PROPERTIES LABELS "drivers;e2e" TIMEOUT 60
    ENVIRONMENT "SDL_VIDEODRIVER=x11;SDL_AUDIODRIVER=dummy")
endif()

# The game's side: the confinement rule and the library's scripts in the running
# game (the game test harness).
if(COMMAND spd_game_tests)
  spd_game_tests(mouselock LABEL framework DEPS PkgConfig::SDL2)
  if(TARGET test_game_mouselock)
    add_dependencies(test_game_mouselock display_mouse_lock)
  endif()
endif()
