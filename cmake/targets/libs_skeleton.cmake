# libs/skeleton: our skeletal animation runtime (JSON and atlas readers, posing,
# animation state with mixing and events, bounds and clipping). It depends on
# nothing of the runner; the sprite subsystem builds skeleton sprites on it.
spd_library(libs_skeleton LABEL libs DIRS libs/skeleton)
spd_tests(skeleton_lib LABEL libs
  DIRS tests/libs/skeleton
  DEPS libs_skeleton tools_packer SANITIZE asan)

# 200 skeletons of 30 bones with a weighted mesh, animated and drawn every frame,
# against plain C++ doing the same transforms.
spd_bench(skeleton FILES bench/skeleton/bench_skeleton.cpp DEPS du_sprites tools_packer OpenGL::OpenGL)

# libFuzzer target of the atlas and skeleton JSON readers (and what uses their
# data): the runtime's sources compiled with coverage.
if(SPD_FUZZ)
  # This file is read before tools.cmake sets SPD_FUZZ_FLAGS: the same flags here.
  set(_spd_skeleton_fuzz_flags -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
      -fno-omit-frame-pointer)
  file(GLOB _spd_skeleton_srcs ${SPD_ROOT}/libs/skeleton/*.cpp)
  add_executable(fuzz_skeleton ${SPD_ROOT}/tests/fuzz/fuzz_skeleton.cpp ${_spd_skeleton_srcs})
  target_include_directories(fuzz_skeleton PRIVATE ${SPD_ROOT})
  target_compile_options(fuzz_skeleton PRIVATE ${_spd_skeleton_fuzz_flags})
  target_link_options(fuzz_skeleton PRIVATE ${_spd_skeleton_fuzz_flags})
  set_target_properties(fuzz_skeleton PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  function(_spd_skeleton_add_fuzz_target)
    if(TARGET spd_fuzz_targets)
      add_dependencies(spd_fuzz_targets fuzz_skeleton)
    endif()
  endfunction()
  cmake_language(DEFER DIRECTORY ${SPD_ROOT} CALL _spd_skeleton_add_fuzz_target)
endif()
