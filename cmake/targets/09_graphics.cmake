# Subsystem 7: the graphics built-in family (DU_Vodire/Files/Function/Function_Graphics*):
# its one ordered registration over the draw, text, sprite, surface, texture and
# screenshot built-ins, its direct forms and value helpers. It sits above every
# module whose built-ins it registers.
spd_library(du_graphics LABEL drawing
  GLOBS DU_Vodire/Files/Function/Function_Graphics*
  DEPS du_roomdraw du_fonts du_sprites du_paths du_drawing du_renderer du_rooms du_script du_shell du_memory)
spd_tests(graphics LABEL drawing
  DIRS tests/DU_Vodire/Files/Function/graphics
  DEPS du_graphics tools_packer SANITIZE asan)
