# Subsystem 8: sprites. The sprite table with the game data's "SPRT" chunk,
# sprite drawing (with nine-slice), collision masks and the sprite side of the
# collision tests, sprites made at run time, and the sprite built-ins. It sits
# above drawing and instances; the instance and collision code call the sprite
# table directly (Sprite_InstanceInfo, Sprite_NineSliceBounds).
spd_library(du_sprites LABEL sprites
  DIRS DU_Vodire/Files/Sprite
  GLOBS DU_Vodire/Files/Function/Function_Sprite*
  DEPS du_drawing du_renderer du_instances du_files du_script du_shell du_memory du_ds libs_skeleton ZLIB::ZLIB)
target_link_libraries(du_instances PUBLIC du_sprites)
spd_tests(sprites LABEL sprites
  DIRS tests/DU_Vodire/Files/Sprite
  DEPS du_sprites tools_packer SANITIZE asan)

# The data-file fuzz target reads the vector sprite data too (its reader compiled in).
function(_spd_sprites_fuzz)
  if(TARGET fuzz_gamedata)
    target_sources(fuzz_gamedata PRIVATE ${SPD_ROOT}/DU_Vodire/Files/Sprite/Sprite_VectorData.cpp)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${SPD_ROOT} CALL _spd_sprites_fuzz)
