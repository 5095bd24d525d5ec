# Subsystem 4, second half: game options, paths and path following, time lines,
# time sources, languages and asset tags, motion grids. They are the instances
# subsystem's own and build into du_instances (04_instances.cmake); their tests
# and benchmark are here.
spd_tests(paths LABEL instances
  DIRS tests/DU_Vodire/Files/Option tests/DU_Vodire/Files/Path tests/DU_Vodire/Files/TimeLine
       tests/DU_Vodire/Files/Language tests/DU_Vodire/Files/Tags tests/DU_Vodire/Files/Motion
       tests/DU_Vodire/Files/Function/time
  DEPS du_program du_instances du_corelib tools_packer SANITIZE asan)
# mp_grid_path against a plain breadth-first search over the same grid.
spd_bench(mpgrid FILES bench/mpgrid/bench_mpgrid.cpp DEPS du_instances)
