# Subsystem 9, particles. The core (types, systems and emitters, emission and the
# update, the game data's particle-system assets) sits between the rooms and the
# instances libraries: room start and end, layer elements and the deferred depth
# list call it directly. Drawing (with the built-in shape images)
# and the particle built-ins sit above sprites and drawing; the room draw calls
# the drawing for particle-system elements.
spd_library(du_particles LABEL particles
  DIRS DU_Vodire/Files/Particle
  EXCLUDE DU_Vodire/Files/Particle/Particle_Draw.cpp DU_Vodire/Files/Particle/Particle_Shapes.cpp
          DU_Vodire/Files/Particle/Particle_Screenshot.cpp
  DEPS du_rooms du_renderer du_script du_shell du_memory)
target_link_libraries(du_instances PUBLIC du_particles)

spd_library(du_particles_draw LABEL particles
  FILES DU_Vodire/Files/Particle/Particle_Draw.cpp DU_Vodire/Files/Particle/Particle_Shapes.cpp
  GLOBS DU_Vodire/Files/Function/Function_Particle*
  DEPS du_particles du_layers du_sprites du_drawing du_renderer du_script du_shell du_memory)

spd_tests(particles LABEL particles
  DIRS tests/DU_Vodire/Files/Particle
  DEPS du_particles_draw du_roomdraw tools_packer SANITIZE asan)

# 100,000 live particles updated and drawn a frame against LÖVE 11.4's
# ParticleSystem (bench/particles/setup.sh installs love).
find_package(OpenGL REQUIRED)
spd_bench(particles FILES bench/particles/bench_particles.cpp DEPS du_particles_draw tools_packer OpenGL::OpenGL)

# The 14 shapes and a burst drawn into a real window and saved as a PNG, for a
# person to look at: `xvfb-run -a build/<dir>/bin/particles_screenshot out.png`.
find_package(PNG REQUIRED)
find_package(X11 REQUIRED)
add_executable(particles_screenshot ${SPD_ROOT}/DU_Vodire/Files/Particle/Particle_Screenshot.cpp
  ${SPD_ROOT}/drivers/gpu/demo/x11_capture.cpp)
target_include_directories(particles_screenshot PRIVATE ${SPD_ROOT})
target_link_libraries(particles_screenshot PRIVATE du_particles_draw du_roomdraw tools_packer X11::X11 PNG::PNG)
set_target_properties(particles_screenshot PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
find_program(SPD_XVFB_RUN xvfb-run)
if(SPD_XVFB_RUN AND NOT SPD_SANITIZER_BUILD)
  add_test(NAME particles_screenshot.xvfb
    COMMAND ${SPD_XVFB_RUN} -a -s "-screen 0 800x600x24"
            $<TARGET_FILE:particles_screenshot> ${CMAKE_BINARY_DIR}/particles_screenshot.png)
  set_tests_properties(particles_screenshot.xvfb PROPERTIES LABELS "particles;e2e" TIMEOUT 120
    ENVIRONMENT "SDL_VIDEODRIVER=x11;SDL_AUDIODRIVER=dummy")
endif()

# The data-file fuzz target reads the PSEM and PSYS chunks too.
function(_spd_particles_fuzz)
  if(TARGET fuzz_gamedata)
    target_sources(fuzz_gamedata PRIVATE ${SPD_ROOT}/DU_Vodire/Files/Particle/Particle_Data.cpp)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${SPD_ROOT} CALL _spd_particles_fuzz)
if(TARGET bench_particles)
  target_compile_definitions(bench_particles PRIVATE SPD_BENCH_PARTICLES_DIR="${SPD_ROOT}/bench/particles")
endif()
