# Subsystem 5: rooms and layers (room records and the room table, layers and
# their elements, layers from room data). Room_Live* and Room_Upkeep* (the live
# rooms' instance side) belong to the instances subsystem's library.
file(GLOB SPD_ROOM_INSTANCE_SIDE CONFIGURE_DEPENDS RELATIVE ${SPD_ROOT}
  ${SPD_ROOT}/DU_Vodire/Files/Room/Room_Live*.cpp ${SPD_ROOT}/DU_Vodire/Files/Room/Room_Upkeep*.cpp)
spd_library(du_rooms LABEL rooms
  DIRS DU_Vodire/Files/Room
  EXCLUDE ${SPD_ROOM_INSTANCE_SIDE}
  DEPS du_script du_shell du_memory)
spd_tests(rooms LABEL rooms
  DIRS tests/DU_Vodire/Files/Room
  DEPS du_rooms tools_packer SANITIZE asan)
