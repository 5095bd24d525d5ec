# Subsystem 5: rooms and layers (room records and the room table, layers and
# their elements, layers from room data). Room_Live*, Room_Upkeep* (the live
# rooms' instance side) and Room_Copy.cpp (run-time copies of templates, made by
# the live rooms' CRoom::Assign) belong to the instances subsystem's library.
file(GLOB SPD_ROOM_INSTANCE_SIDE CONFIGURE_DEPENDS RELATIVE ${SPD_ROOT}
  ${SPD_ROOT}/DU_Vodire/Files/Room/Room_Live*.cpp ${SPD_ROOT}/DU_Vodire/Files/Room/Room_Upkeep*.cpp
  ${SPD_ROOT}/DU_Vodire/Files/Room/Room_Copy.cpp)
spd_library(du_rooms LABEL rooms
  DIRS DU_Vodire/Files/Room
  GLOBS DU_Vodire/Files/Background/Background_Data*
  EXCLUDE ${SPD_ROOM_INSTANCE_SIDE}
  DEPS du_script du_shell du_memory)
# The room table's copies and the room start on the layers are the live rooms'.
spd_tests(rooms LABEL rooms
  DIRS tests/DU_Vodire/Files/Room
  DEPS du_rooms du_instances tools_packer SANITIZE asan)

# What layers hold above the room records: the background (tile set) table with
# its textures, and the layer family of built-ins with the tilemap collisions and
# the tile-set queries it registers. They draw and reach instances, so they sit
# above the drawing and instance libraries.
spd_library(du_layers LABEL rooms
  FILES DU_Vodire/Files/Function/Function_ResourceTileset.cpp
  GLOBS DU_Vodire/Files/Background/Background_Class* DU_Vodire/Files/Background/Background_Main*
        DU_Vodire/Files/Function/Function_Layer*
  DEPS du_rooms du_instances du_sprites du_drawing du_script du_shell du_memory)
spd_tests(layers LABEL rooms
  DIRS tests/DU_Vodire/Files/Background tests/DU_Vodire/Files/Function/layer
  DEPS du_program du_layers tools_packer SANITIZE asan)

# Tilemap collision queries and sprite element built-ins against plain loops.
spd_bench(layers FILES bench/layers/bench_layers.cpp DEPS du_layers tools_packer)
