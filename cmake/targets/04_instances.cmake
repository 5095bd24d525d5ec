# Subsystem 4: objects, events and their dispatch, instances and their life
# cycle, the live rooms (the instance side of rooms: Room_Live*, Room_Upkeep*)
# and the game step, with the getters and setters of the built-in variables that
# read the room, its views and the instance record (BuiltinVars_Global.cpp,
# BuiltinVars_Instance.cpp; start-up installs them). The room copies of the rooms
# library call its CRoom::Assign, and the interpreter's with-blocks and variable
# reads look instances up in it, so it sits in the link cycle of the core, shell
# and rooms libraries.
spd_library(du_instances LABEL instances
  DIRS DU_Vodire/Files/Object
  FILES DU_Vodire/Files/Run/Run_Requests.cpp ${SPD_WORLD_BUILTINVARS}
  GLOBS DU_Vodire/Files/Function/Function_Game*
        DU_Vodire/Files/Room/Room_Live*.cpp
        DU_Vodire/Files/Room/Room_Upkeep*.cpp
  EXCLUDE DU_Vodire/Files/Function/Function_GameSave.cpp
  DEPS du_memory du_script du_shell du_rooms)
target_link_libraries(du_shell PUBLIC du_instances)
# The main loop's asynchronous phase delivers the request list (du_async, with the
# drawing subsystem's files).
target_link_libraries(du_program PUBLIC du_async)
set_property(TARGET du_instances PROPERTY LINK_INTERFACE_MULTIPLICITY 4)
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
