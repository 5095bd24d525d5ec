# Subsystem 4, second half: game options, paths and path following, time lines,
# time sources, languages and asset tags, motion grids. The chunk readers over the
# file image (the *_Data files) depend on the file view alone; they sit in a small
# library of their own that the shell links, so every reader of the game data
# (the tools' round trips included) can reach them.
set(SPD_WORLDDATA_GLOBS)
foreach(d Option Path TimeLine Language Tags)
  list(APPEND SPD_WORLDDATA_GLOBS DU_Vodire/Files/${d}/*_Data.cpp DU_Vodire/Files/${d}/*_Data.h)
endforeach()
file(GLOB SPD_WORLDDATA_EXCLUDE RELATIVE ${SPD_ROOT} CONFIGURE_DEPENDS
  ${SPD_ROOT}/DU_Vodire/Files/Option/*_Data.* ${SPD_ROOT}/DU_Vodire/Files/Path/*_Data.*
  ${SPD_ROOT}/DU_Vodire/Files/TimeLine/*_Data.* ${SPD_ROOT}/DU_Vodire/Files/Language/*_Data.*
  ${SPD_ROOT}/DU_Vodire/Files/Tags/*_Data.*)
spd_library(du_worlddata LABEL instances
  GLOBS ${SPD_WORLDDATA_GLOBS})
target_link_libraries(du_program PUBLIC du_worlddata)

spd_library(du_paths LABEL instances
  DIRS DU_Vodire/Files/Option DU_Vodire/Files/Path DU_Vodire/Files/TimeLine DU_Vodire/Files/Language
       DU_Vodire/Files/Tags DU_Vodire/Files/Motion
  GLOBS DU_Vodire/Files/Function/Function_Time*
        DU_Vodire/Files/Function/Function_Path*
        DU_Vodire/Files/Function/Function_MotionPlanning*
  EXCLUDE ${SPD_WORLDDATA_EXCLUDE}
  DEPS du_worlddata du_instances du_renderer du_files du_script du_shell du_memory)
target_link_libraries(du_instances PUBLIC du_paths)
set_property(TARGET du_paths PROPERTY LINK_INTERFACE_MULTIPLICITY 4)
spd_tests(paths LABEL instances
  DIRS tests/DU_Vodire/Files/Option tests/DU_Vodire/Files/Path tests/DU_Vodire/Files/TimeLine
       tests/DU_Vodire/Files/Language tests/DU_Vodire/Files/Tags tests/DU_Vodire/Files/Motion
       tests/DU_Vodire/Files/Function/time
  DEPS du_program du_paths du_corelib tools_packer SANITIZE asan)
# mp_grid_path against a plain breadth-first search over the same grid.
spd_bench(mpgrid FILES bench/mpgrid/bench_mpgrid.cpp DEPS du_paths du_instances)
