# Subsystem 4: the resource family of built-ins (asset lookup, objects, scripts,
# rooms, sprites, textures, fonts, layer effects and asset tags). It reaches every
# asset table, so it sits above the sprite, font, sound, room, layer, room drawing
# and path libraries. The tile-set queries, which the layer family registers in
# its own order, are compiled with the layers (05_rooms.cmake).
spd_library(du_resources LABEL instances
  GLOBS DU_Vodire/Files/Function/Function_Resource*
        DU_Vodire/Files/Function/Function_Tags*
  EXCLUDE DU_Vodire/Files/Function/Function_ResourceTileset.cpp
  DEPS du_corelib du_particles du_roomdraw du_layers du_sprites du_fonts du_sound du_rooms du_instances du_drawing du_renderer du_files du_script
       du_shell du_memory)
spd_tests(resources LABEL instances
  DIRS tests/DU_Vodire/Files/Function/resource
  DEPS du_resources tools_packer SANITIZE asan)
