# Subsystem 8: sprites. The sprite table with the game data's "SPRT" chunk,
# sprite drawing (with nine-slice), collision masks and the sprite side of the
# collision tests, sprites made at run time, and the sprite built-ins. It sits
# above drawing and below instances: the instance and collision code call the
# sprite table directly (Sprite_InstanceInfo, Sprite_NineSliceBounds), and the
# skeletons' animation events go through the event routine of the runner's base.
spd_library(du_sprites LABEL sprites
  DIRS DU_Vodire/Files/Sprite
  GLOBS DU_Vodire/Files/Function/Function_Sprite*
  DEPS du_drawing du_renderer du_files du_script du_shell du_memory du_ds libs_skeleton ZLIB::ZLIB)
target_link_libraries(du_instances PUBLIC du_sprites)
spd_tests(sprites LABEL sprites
  DIRS tests/DU_Vodire/Files/Sprite
  DEPS du_sprites du_instances tools_packer SANITIZE asan)

# The data-file fuzz targets compile the vector sprite reader with the sprite
# record reader (tools.cmake); the vector readers have a target of their own too.
function(_spd_sprites_fuzz)
  if(TARGET spd_fuzz_targets)
    add_dependencies(spd_fuzz_targets fuzz_vector_sprite)
  endif()
endfunction()
# libFuzzer target of the vector sprite data readers alone.
if(SPD_FUZZ)
  set(_spd_vector_fuzz_flags -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_executable(fuzz_vector_sprite ${SPD_ROOT}/tests/fuzz/fuzz_vector_sprite.cpp
                 ${SPD_ROOT}/DU_Vodire/Files/Sprite/Sprite_VectorData.cpp)
  target_include_directories(fuzz_vector_sprite PRIVATE ${SPD_ROOT})
  target_compile_options(fuzz_vector_sprite PRIVATE ${_spd_vector_fuzz_flags})
  target_link_options(fuzz_vector_sprite PRIVATE ${_spd_vector_fuzz_flags})
  set_target_properties(fuzz_vector_sprite PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endif()
cmake_language(DEFER DIRECTORY ${SPD_ROOT} CALL _spd_sprites_fuzz)
