# Subsystem 26: rollback multiplayer. The session with its two local backends
# (one player, and the sync test that simulates every frame twice), the ring of
# saved frames with their checksums, the rollback state (managed instances and
# script values) with its reader and diff, the per-frame input packing, the
# rollback frame installed through the run loop's frame hook, and the rollback
# built-ins. It sits above the instances, rooms, sequences (curves in states)
# and input libraries; the program's family registration calls it.
spd_library(du_rollback LABEL rollback
  DIRS DU_Vodire/multiplayer DU_Vodire/multiplayer/lib
  GLOBS DU_Vodire/Files/Function/Function_Rollback*
  DEPS du_program du_instances du_rooms du_layers du_sequences du_sprites du_input du_corelib du_buffers du_script du_shell du_memory)
# The program's built-in families (WinMain_Families) register the rollback
# family and its variables: every program that links the platform family links it.
target_link_libraries(du_platform PUBLIC du_rollback)

spd_tests(rollback LABEL rollback
  DIRS tests/DU_Vodire/multiplayer
  DEPS du_rollback du_instances du_layers du_sequences du_corelib tools_packer SANITIZE asan)

spd_bench(rollback FILES bench/rollback/bench_rollback.cpp DEPS du_rollback du_instances tools_packer)

# libFuzzer target of the state reader (configured with -DSPD_FUZZ=ON and clang).
if(SPD_FUZZ)
  set(_spd_rollback_fuzz_flags -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
      -fno-omit-frame-pointer)
  add_executable(fuzz_rollback_state ${SPD_ROOT}/tests/fuzz/fuzz_rollback_state.cpp
    ${SPD_ROOT}/DU_Vodire/multiplayer/rollback_deserialize.cpp ${SPD_ROOT}/DU_Vodire/multiplayer/rollback_instances.cpp
    ${SPD_ROOT}/DU_Vodire/multiplayer/rollback_serialize.cpp)
  target_include_directories(fuzz_rollback_state PRIVATE ${SPD_ROOT})
  target_compile_options(fuzz_rollback_state PRIVATE ${_spd_rollback_fuzz_flags})
  target_link_options(fuzz_rollback_state PRIVATE ${_spd_rollback_fuzz_flags})
  target_link_libraries(fuzz_rollback_state PRIVATE du_rollback du_instances du_layers du_sequences du_corelib
                        du_script du_shell du_memory tools_packer Threads::Threads)
  set_target_properties(fuzz_rollback_state PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  function(_spd_rollback_add_fuzz_target)
    if(TARGET spd_fuzz_targets)
      add_dependencies(spd_fuzz_targets fuzz_rollback_state)
    endif()
  endfunction()
  cmake_language(DEFER DIRECTORY ${SPD_ROOT} CALL _spd_rollback_add_fuzz_target)
endif()
