# Subsystem 2: script runtime, built into du_core with the values
# (01_memory.cmake); its tests, fuzz target and benchmark.
# The variable and built-in variable tests run on a small world of rooms and
# instances (the instances library's).
spd_tests(script LABEL script
  DIRS tests/DU_Vodire/Files/Code tests/DU_Vodire/Files/Script tests/DU_Vodire/Files/Variable
  DEPS du_script du_instances tools_packer SANITIZE asan)

# libFuzzer target of the interpreter (configured with -DSPD_FUZZ=ON and clang):
# the checks and the interpreter are compiled into the target with coverage; the
# rest of the runner is linked as it is.
if(SPD_FUZZ)
  set(_spd_vm_fuzz_flags -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  file(GLOB _spd_vm_fuzz_sources CONFIGURE_DEPENDS ${SPD_ROOT}/DU_Vodire/Files/Code/Code_VM*.cpp
       ${SPD_ROOT}/DU_Vodire/Files/Code/Code_Bytecode.cpp)
  add_executable(fuzz_bytecode ${SPD_ROOT}/tests/fuzz/fuzz_bytecode.cpp ${_spd_vm_fuzz_sources})
  target_include_directories(fuzz_bytecode PRIVATE ${SPD_ROOT})
  target_compile_options(fuzz_bytecode PRIVATE ${_spd_vm_fuzz_flags})
  target_link_options(fuzz_bytecode PRIVATE ${_spd_vm_fuzz_flags})
  target_link_libraries(fuzz_bytecode PRIVATE du_script du_shell du_memory Threads::Threads)
  set_target_properties(fuzz_bytecode PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  function(_spd_vm_add_fuzz_target)
    if(TARGET spd_fuzz_targets)
      add_dependencies(spd_fuzz_targets fuzz_bytecode)
    endif()
  endfunction()
  cmake_language(DEFER DIRECTORY ${SPD_ROOT} CALL _spd_vm_add_fuzz_target)
endif()

# The interpreter against Lua 5.4's interpreter (same process, same run).
pkg_check_modules(SPD_VM_LUA IMPORTED_TARGET lua5.4)
if(TARGET PkgConfig::SPD_VM_LUA)
  spd_bench(vm FILES bench/vm/bench_vm.cpp DEPS du_script du_shell tools_packer PkgConfig::SPD_VM_LUA)
endif()
