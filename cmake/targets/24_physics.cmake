# Subsystem 24: physics. A room's Box2D world with the instances' bodies and
# fixtures, fixture definitions, joints, the world's particles (libs/particles)
# and debug drawing, with the physics built-in family. It sits below the rooms
# and instances libraries, which call it directly (a room owns and destroys its
# world, an instance its body; the instances' motion phase runs the world's
# update and takes its contacts, Motion_Physics.cpp).
find_package(box2d CONFIG QUIET)
if(TARGET box2d::box2d)
  set(SPD_BOX2D box2d::box2d)
else()
  set(SPD_BOX2D box2d)
endif()

# Our particle module beside Box2D's world.
spd_library(libs_particles LABEL libs DIRS libs/particles DEPS ${SPD_BOX2D})
spd_tests(fluid_particles LABEL libs
  DIRS tests/libs/particles
  DEPS libs_particles SANITIZE asan)

spd_library(du_physics LABEL physics
  DIRS DU_Vodire/Files/Physics
  FILES ${SPD_PHYSICS_BUILTINVARS}
  GLOBS DU_Vodire/Files/Function/Function_Physics*
  DEPS libs_particles du_sprites du_files du_ds du_drawing du_renderer du_script du_shell du_memory ${SPD_BOX2D})
target_link_libraries(du_rooms PUBLIC du_physics)
target_link_libraries(du_instances PUBLIC du_physics)

spd_tests(physics LABEL physics
  DIRS tests/DU_Vodire/Files/Physics
  DEPS du_program du_physics du_instances du_sprites tools_packer SANITIZE asan)

# The world update against Box2D alone and against LÖVE's love.physics (installed
# by bench/physics/setup.sh), and the particle step against plain C++.
spd_bench(physics FILES bench/physics/bench_physics.cpp DEPS du_program du_physics du_instances tools_packer)
if(TARGET bench_physics)
  target_compile_definitions(bench_physics PRIVATE SPD_LOVE_PHYSICS_DIR="${SPD_ROOT}/bench/physics/love")
endif()

# A physics room drawn by the world's debug drawing into a real window and saved
# as a PNG, for a person to look at:
# `xvfb-run -a build/<dir>/bin/physics_debug_screenshot out.png`.
function(_spd_physics_screenshot)
  if(NOT TARGET du_roomdraw OR SPD_SANITIZER_BUILD)
    return()
  endif()
  find_package(PNG REQUIRED)
  find_package(X11 REQUIRED)
  add_executable(physics_debug_screenshot ${SPD_ROOT}/bench/physics/physics_debug_screenshot.cpp
    ${SPD_ROOT}/drivers/gpu/demo/x11_capture.cpp)
  target_include_directories(physics_debug_screenshot PRIVATE ${SPD_ROOT})
  target_link_libraries(physics_debug_screenshot PRIVATE du_roomdraw du_physics tools_packer X11::X11 PNG::PNG)
  set_target_properties(physics_debug_screenshot PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  find_program(SPD_XVFB_RUN xvfb-run)
  if(SPD_XVFB_RUN)
    add_test(NAME physics_debug_screenshot.xvfb
      COMMAND ${SPD_XVFB_RUN} -a -s "-screen 0 800x600x24"
              $<TARGET_FILE:physics_debug_screenshot> ${CMAKE_BINARY_DIR}/physics_debug_screenshot.png)
    set_tests_properties(physics_debug_screenshot.xvfb PROPERTIES LABELS "physics;e2e" TIMEOUT 120
      ENVIRONMENT "SDL_VIDEODRIVER=x11;SDL_AUDIODRIVER=dummy")
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${SPD_ROOT} CALL _spd_physics_screenshot)

# The physics game run as a real process: a test copy of the program with the
# game of tests/DU_Vodire/Files/Physics/game linked into it.
function(_spd_physics_e2e)
  if(SPD_SANITIZER_BUILD OR NOT DEFINED SPD_E2E_LIBS)
    return()
  endif()
  add_executable(spd_physics_runner ${SPD_ROOT}/DU_Vodire/Win32/main.cpp ${SPD_ROOT}/DU_Vodire/Win32/WinMain_Families.cpp
    ${SPD_ROOT}/tests/DU_Vodire/Files/Physics/game/physics_game.cpp)
  target_compile_definitions(spd_physics_runner PRIVATE SPD_VERSION="${PROJECT_VERSION}")
  target_include_directories(spd_physics_runner PRIVATE ${SPD_ROOT})
  target_link_libraries(spd_physics_runner PRIVATE ${SPD_E2E_LIBS} du_physics tools_packer)
  set_target_properties(spd_physics_runner PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  spd_tests(physics_e2e LABEL physics EXTRA_LABELS e2e
    DIRS tests/DU_Vodire/Files/Physics/e2e
    FILES tests/DU_Vodire/Files/Physics/game/physics_game.cpp
    DEPS du_physics tools_packer
    TIMEOUT 120)
  add_dependencies(test_physics_e2e spd_physics_runner)
  target_compile_definitions(test_physics_e2e PRIVATE SPD_PHYSICS_RUNNER_PATH="$<TARGET_FILE:spd_physics_runner>")
endfunction()
cmake_language(DEFER DIRECTORY ${SPD_ROOT} CALL _spd_physics_e2e)
