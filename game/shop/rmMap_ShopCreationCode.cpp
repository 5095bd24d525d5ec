// The hub room's shop and customisation elements that the hub's own creation
// code does not cover: the discount button's offer place (the fourth, after
// the three buy buttons) and the information cards' slots.
#include "game/link/Kvl.h"

KVL_EVENT(kvl_RoomCC_rmMap_200_Create) { var::partNum = 3; }
KVL_EVENT(kvl_RoomCC_rmMap_201_Create) { var::partNum = 0; }
KVL_EVENT(kvl_RoomCC_rmMap_202_Create) { var::partNum = 1; }
KVL_EVENT(kvl_RoomCC_rmMap_203_Create) { var::partNum = 2; }
