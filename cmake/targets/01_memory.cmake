# Subsystems 1 and 2, one library: memory, values and garbage collection with
# the interpreter's core (code, scripts, variables and arrays), and the runner's
# base services they use and that use them: the consoles, the clocks and the
# threads (the collector's thread, its pacing and its reports), the command line
# (the interpreter's trace and execution switches) and the hashes (CRC-32 of
# names and buffers).
# The values and the interpreter are one layer: a value's conversions and its
# text call the methods of structs through the interpreter, the value operations
# raise script errors, an array write copies through the array layer, a method
# value names a script. du_memory and du_script are other names of du_core, for
# the link lines that name one side.
# The interpreter looks the world up (with-blocks, variable reads by object or
# instance id) in the world index, Files/Code/Code_World.cpp: the instance id
# table, the object table, the room being run and the deferred object-change and
# activation lists, which the instances and rooms libraries fill. The instance
# record's plain code (Platform/Instance_Record.cpp) builds here too, with its
# destructor, so its type information is emitted here; its life cycle is the
# instances library's (CInstance::Detach).
# json-c: the JSON form of structs; utf8proc: the white-space test of number text.
pkg_check_modules(JSONC REQUIRED IMPORTED_TARGET json-c)
pkg_check_modules(UTF8PROC REQUIRED IMPORTED_TARGET libutf8proc)
set(SPD_BASE_SOURCES DU_Vodire/Files/Runner/Console.cpp DU_Vodire/Win32/Clock.cpp DU_Vodire/Win32/Thread.cpp
    DU_Vodire/Win32/CommandLine.cpp DU_Vodire/Files/Run/Hash.cpp)
# The built-in variables' getters and setters belong with the state they read:
# the room, views, window and instance record are the instances library's
# (04_instances.cmake), the bodies physics' (24_physics.cmake). The state they
# show that lower subsystems publish (arguments, run state, event, game identity:
# BuiltinVars_State.cpp) stays here.
set(SPD_WORLD_BUILTINVARS DU_Vodire/Files/Variable/BuiltinVars_Global.cpp DU_Vodire/Files/Variable/BuiltinVars_Instance.cpp)
set(SPD_PHYSICS_BUILTINVARS DU_Vodire/Files/Variable/BuiltinVars_Physics.cpp)
spd_library(du_core LABEL memory
  DIRS DU_Vodire/Platform DU_Vodire/Files/Code DU_Vodire/Files/Script DU_Vodire/Files/Variable
  FILES ${SPD_BASE_SOURCES}
        DU_Vodire/Files/Debug/Profiler.cpp DU_Vodire/Files/Debug/Debug_CodeInfo.cpp DU_Vodire/Files/Debug/Debug_Messages.cpp
        DU_Vodire/Files/Support/UTF8.cpp
  EXCLUDE ${SPD_WORLD_BUILTINVARS} ${SPD_PHYSICS_BUILTINVARS}
  DEPS PkgConfig::JSONC PkgConfig::UTF8PROC)
add_library(du_memory ALIAS du_core)
add_library(du_script ALIAS du_core)
# The global operator new and delete go into every program that links the memory
# manager (directly or through any library above it), never into a library: the
# drivers and libs/ take them from the program and depend on nothing of the runner.
add_library(du_global_new OBJECT ${SPD_ROOT}/DU_Vodire/Platform/GlobalNew/GlobalNew.cpp)
target_include_directories(du_global_new PRIVATE ${SPD_ROOT})
target_sources(du_core INTERFACE
  "$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:$<TARGET_OBJECTS:du_global_new>>")
# The instance record's tests (test_instance.cpp) take its shape and collision
# code from the instances library.
spd_tests(memory LABEL memory
  DIRS tests/DU_Vodire/Platform
  DEPS du_memory du_instances SANITIZE asan tsan)
# The young heap under the leak checker, in a program linked with the checker's
# runtime whose libraries keep their ordinary flags (as the fuzz targets').
spd_tests(young_heap_leaks LABEL memory
  FILES tests/DU_Vodire/Platform/leakcheck/test_young_heap_leaks.cpp
  DEPS du_script du_instances tools_packer SANITIZE asan)
if(TARGET test_young_heap_leaks AND NOT SPD_SANITIZER_BUILD)
  target_link_options(test_young_heap_leaks PRIVATE -fsanitize=leak)
endif()
