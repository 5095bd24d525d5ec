# Subsystem 4: the resource family of built-ins (asset lookup, objects, scripts,
# rooms, sprites, textures, fonts, tile sets, layer effects and asset tags). It
# reaches every asset table, so it sits above the sprite, font, sound, room and
# path libraries; the layer family links it for the tile-set queries.
spd_library(du_resources LABEL instances
  GLOBS DU_Vodire/Files/Function/Function_Resource*
        DU_Vodire/Files/Function/Function_Tags*
  DEPS du_roomdraw du_layers du_sprites du_fonts du_sound du_rooms du_instances du_paths du_drawing du_renderer du_files du_script
       du_shell du_memory)
spd_tests(resources LABEL instances
  DIRS tests/DU_Vodire/Files/Function/resource
  DEPS du_resources tools_packer SANITIZE asan)
# The layer family registers the tile-set queries of this library.
target_link_libraries(du_layers PUBLIC du_resources)
set_property(TARGET du_resources PROPERTY LINK_INTERFACE_MULTIPLICITY 4)
