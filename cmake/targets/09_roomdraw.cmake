# Subsystem 9, the room draw: the frame's pass over views, layers and draw events,
# the application surface and the GUI pass, text drawing. It sits on top of the
# layers, instances and drawing libraries; tilemaps are drawn by the layers
# library's tile drawing, which the draw_tilemap and draw_tile built-ins share.
spd_library(du_roomdraw LABEL roomdraw
  DIRS DU_Vodire/Files/Shader
  GLOBS DU_Vodire/Files/Graphics/Graphics_RoomDraw*
  EXCLUDE DU_Vodire/Files/Graphics/Graphics_RoomDraw_Program.cpp DU_Vodire/Files/Graphics/Graphics_RoomDraw_Screenshot.cpp
  DEPS PkgConfig::SPD_DS_JSONC du_platform du_fonts du_particles_draw du_sprites du_layers du_instances du_drawing du_rooms du_input_core du_script du_shell du_memory)
spd_tests(roomdraw LABEL roomdraw
  DIRS tests/DU_Vodire/Files/RoomDraw
  DEPS du_roomdraw tools_packer SANITIZE asan)

# The programs draw their frames with the pass: the service file goes into each of
# them (the programs are defined after this file, hence the deferred call).
function(_spd_roomdraw_programs)
  foreach(p Spindrel spd_sample_runner)
    if(TARGET ${p})
      target_sources(${p} PRIVATE ${SPD_ROOT}/DU_Vodire/Files/Graphics/Graphics_RoomDraw_Program.cpp)
      target_link_libraries(${p} PRIVATE du_roomdraw)
    endif()
  endforeach()
  # The end-to-end tests compile the families' installer, which installs the FEDS reader.
  if(TARGET test_e2e)
    target_link_libraries(test_e2e PRIVATE du_roomdraw)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${SPD_ROOT} CALL _spd_roomdraw_programs)

# The room draw against LÖVE on the same scene (bench/roomdraw/setup.sh installs love).
find_package(OpenGL REQUIRED)
spd_bench(roomdraw FILES bench/roomdraw/bench_roomdraw.cpp DEPS du_roomdraw tools_packer OpenGL::OpenGL)
if(TARGET bench_roomdraw)
  target_compile_definitions(bench_roomdraw PRIVATE SPD_BENCH_ROOMDRAW_DIR="${SPD_ROOT}/bench/roomdraw")
endif()

# A fixture room drawn by the pass into a real window and saved as a PNG, for a
# person to look at: `xvfb-run -a build/<dir>/bin/roomdraw_screenshot out.png`.
# It fails when the letterbox bars are missing.
find_package(PNG REQUIRED)
find_package(X11 REQUIRED)
add_executable(roomdraw_screenshot ${SPD_ROOT}/DU_Vodire/Files/Graphics/Graphics_RoomDraw_Screenshot.cpp
  ${SPD_ROOT}/drivers/gpu/demo/x11_capture.cpp)
target_include_directories(roomdraw_screenshot PRIVATE ${SPD_ROOT})
target_link_libraries(roomdraw_screenshot PRIVATE du_roomdraw tools_packer X11::X11 PNG::PNG)
set_target_properties(roomdraw_screenshot PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
find_program(SPD_XVFB_RUN xvfb-run)
if(SPD_XVFB_RUN AND NOT SPD_SANITIZER_BUILD)
  add_test(NAME roomdraw_screenshot.xvfb
    COMMAND ${SPD_XVFB_RUN} -a -s "-screen 0 800x600x24"
            $<TARGET_FILE:roomdraw_screenshot> ${CMAKE_BINARY_DIR}/roomdraw_screenshot.png)
  set_tests_properties(roomdraw_screenshot.xvfb PROPERTIES LABELS "roomdraw;e2e" TIMEOUT 120
    ENVIRONMENT "SDL_VIDEODRIVER=x11;SDL_AUDIODRIVER=dummy")
endif()

# The data-file fuzz target reads the FEDS chunk too (its reader compiled in).
function(_spd_roomdraw_fuzz)
  if(TARGET fuzz_gamedata)
    target_sources(fuzz_gamedata PRIVATE ${SPD_ROOT}/DU_Vodire/Files/Shader/EffectsDefinitions.cpp)
    target_link_libraries(fuzz_gamedata PRIVATE PkgConfig::SPD_DS_JSONC)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${SPD_ROOT} CALL _spd_roomdraw_fuzz)
