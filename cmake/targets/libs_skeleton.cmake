# libs/skeleton: our skeletal animation runtime (JSON and atlas readers, posing,
# animation state with mixing and events, bounds and clipping). It depends on
# nothing of the runner; the sprite subsystem builds skeleton sprites on it.
spd_library(libs_skeleton LABEL libs DIRS libs/skeleton)
spd_tests(skeleton_lib LABEL libs
  DIRS tests/libs/skeleton
  DEPS libs_skeleton tools_packer SANITIZE asan)
