# Game save and load: the whole running state (globals, cameras, live rooms with
# their layers and instances, virtual keys) in one buffer, and the queued load
# the frame applies. It reaches the cameras (drawing) and the virtual keys
# (input) as well as the world, so it sits above them. Its built-ins sit in the
# middle of the game family, so the family's whole registration in its order
# (Function_Game_Register: the world's first members, the save's, the world's
# last) is this library's; the frame (the program's top) applies its load.
spd_library(du_gamesave LABEL instances
  FILES ${SPD_GAMESAVE_SOURCES} DU_Vodire/Files/Function/Function_GameSave.cpp
  DEPS du_instances du_rooms du_drawing du_input du_files du_script du_shell du_memory)
spd_tests(gamesave LABEL instances
  DIRS tests/DU_Vodire/Files/Run/gamesave
  DEPS du_program du_gamesave tools_packer SANITIZE asan)

# libFuzzer target of the save reader (configured with -DSPD_FUZZ=ON and clang).
if(SPD_FUZZ)
  set(_spd_gamesave_fuzz_flags -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
      -fno-omit-frame-pointer)
  # The reader's own files are compiled with the sanitizers (their library copies
  # are then not pulled in).
  add_executable(fuzz_gamesave ${SPD_ROOT}/tests/fuzz/fuzz_gamesave.cpp
    ${SPD_ROOT}/DU_Vodire/Files/Run/GameSave.cpp ${SPD_ROOT}/DU_Vodire/Files/Run/GameSave_Check.cpp
    ${SPD_ROOT}/DU_Vodire/Files/Room/Room_LayerSave.cpp ${SPD_ROOT}/DU_Vodire/Files/Object/InstanceSave.cpp
    ${SPD_ROOT}/DU_Vodire/Files/Variable/Variable_Save.cpp)
  target_include_directories(fuzz_gamesave PRIVATE ${SPD_ROOT})
  target_compile_options(fuzz_gamesave PRIVATE ${_spd_gamesave_fuzz_flags})
  target_link_options(fuzz_gamesave PRIVATE ${_spd_gamesave_fuzz_flags})
  target_link_libraries(fuzz_gamesave PRIVATE du_program du_gamesave du_instances du_drawing du_input du_files du_script
                        du_shell du_memory tools_packer Threads::Threads)
  set_target_properties(fuzz_gamesave PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  # The fuzz script builds spd_fuzz_targets, which is made after this file is read.
  function(_spd_gamesave_add_fuzz_target)
    if(TARGET spd_fuzz_targets)
      add_dependencies(spd_fuzz_targets fuzz_gamesave)
    endif()
  endfunction()
  cmake_language(DEFER DIRECTORY ${SPD_ROOT} CALL _spd_gamesave_add_fuzz_target)
endif()
