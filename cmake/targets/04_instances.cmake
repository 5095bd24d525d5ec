# Subsystem 4: objects, events and their dispatch, instances and their life
# cycle, the live rooms (the instance side of rooms: Room_Live*, Room_Upkeep*)
# and the game step, with the getters and setters of the built-in variables that
# read the room, its views and the instance record (BuiltinVars_Global.cpp,
# BuiltinVars_Instance.cpp; start-up installs them); and the instances' own
# subsystems: game options, paths and path following, time lines, time sources,
# languages and asset tags, motion grids (their tests: 04_paths.cmake). The
# run-time room copies (Room_Copy.cpp) are built on its CRoom::Assign, and the
# room's start on its layers (Room_LiveLayers.cpp) makes the particle systems of
# the room's particle elements, so both build here. The interpreter's with-blocks
# and variable reads look instances up through the world index this library
# fills (Files/Code/Code_World.cpp, in du_core).

# The chunk readers over the file image (the *_Data files of those subsystems)
# depend on the file view alone; they sit in a small library of their own that
# the shell links, so every reader of the game data (the tools' round trips
# included) can reach them.
set(SPD_WORLDDATA_GLOBS)
foreach(d Option Path TimeLine Language Tags)
  list(APPEND SPD_WORLDDATA_GLOBS DU_Vodire/Files/${d}/*_Data.cpp DU_Vodire/Files/${d}/*_Data.h)
endforeach()
file(GLOB SPD_WORLDDATA_EXCLUDE RELATIVE ${SPD_ROOT} CONFIGURE_DEPENDS
  ${SPD_ROOT}/DU_Vodire/Files/Option/*_Data.* ${SPD_ROOT}/DU_Vodire/Files/Path/*_Data.*
  ${SPD_ROOT}/DU_Vodire/Files/TimeLine/*_Data.* ${SPD_ROOT}/DU_Vodire/Files/Language/*_Data.*
  ${SPD_ROOT}/DU_Vodire/Files/Tags/*_Data.*)
spd_library(du_worlddata LABEL instances
  GLOBS ${SPD_WORLDDATA_GLOBS})
target_link_libraries(du_program PUBLIC du_worlddata)

spd_library(du_instances LABEL instances
  DIRS DU_Vodire/Files/Object
       DU_Vodire/Files/Option DU_Vodire/Files/Path DU_Vodire/Files/TimeLine DU_Vodire/Files/Language
       DU_Vodire/Files/Tags DU_Vodire/Files/Motion
  FILES DU_Vodire/Files/Run/Run_Requests.cpp DU_Vodire/Files/Room/Room_Copy.cpp ${SPD_WORLD_BUILTINVARS}
  GLOBS DU_Vodire/Files/Function/Function_Game*
        DU_Vodire/Files/Function/Function_Time*
        DU_Vodire/Files/Function/Function_Path*
        DU_Vodire/Files/Function/Function_MotionPlanning*
        DU_Vodire/Files/Room/Room_Live*.cpp
        DU_Vodire/Files/Room/Room_Upkeep*.cpp
  EXCLUDE DU_Vodire/Files/Function/Function_GameSave.cpp ${SPD_WORLDDATA_EXCLUDE}
  DEPS du_worlddata du_rooms du_async du_renderer du_files du_memory du_script du_shell)
# The world fixture of the tests and benchmarks starts games and changes rooms
# through run control (the program's top).
spd_tests(instances LABEL instances
  DIRS tests/DU_Vodire/Files/Object
  DEPS du_program du_instances tools_packer SANITIZE asan)
# Run control's tests run on fixture rooms written with the writer.
if(TARGET test_shell)
  target_link_libraries(test_shell PRIVATE tools_packer)
endif()

# The step phase against a Lua 5.4 loop, and the change into a room of 5,000 instances.
pkg_check_modules(SPD_INSTANCES_LUA IMPORTED_TARGET lua5.4)
if(TARGET PkgConfig::SPD_INSTANCES_LUA)
  spd_bench(instances FILES bench/instances/bench_instances.cpp
    DEPS du_program du_instances tools_packer PkgConfig::SPD_INSTANCES_LUA)
endif()

# The collision list built-ins collect into ds_lists.
target_link_libraries(du_instances PUBLIC du_ds)
