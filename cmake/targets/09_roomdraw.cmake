# Subsystem 9, the room draw: the frame's pass over views, layers and draw events,
# the application surface and the GUI pass, tilemap and text drawing. It sits on
# top of the layers, instances and drawing libraries.
spd_library(du_roomdraw LABEL roomdraw
  GLOBS DU_Vodire/Files/Graphics/Graphics_RoomDraw*
  EXCLUDE DU_Vodire/Files/Graphics/Graphics_RoomDraw_Program.cpp
  DEPS du_sprites du_layers du_instances du_drawing du_rooms du_input_core du_script du_shell du_memory)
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
endfunction()
cmake_language(DEFER DIRECTORY ${SPD_ROOT} CALL _spd_roomdraw_programs)

# The room draw against LÖVE on the same scene (bench/roomdraw/setup.sh installs love).
find_package(OpenGL REQUIRED)
spd_bench(roomdraw FILES bench/roomdraw/bench_roomdraw.cpp DEPS du_roomdraw tools_packer OpenGL::OpenGL)
