// The arena room's placed crowd: four figures stand further back (less
// parallax), set after their own Create.
#include "game/arena/ArenaCommon.h"

using namespace kvl::arena;

KVL_EVENT(kvl_RoomCC_rmArena_1_Create) { var::para = 6; }
KVL_EVENT(kvl_RoomCC_rmArena_2_Create) { var::para = 6; }
KVL_EVENT(kvl_RoomCC_rmArena_3_Create) { var::para = 6; }
KVL_EVENT(kvl_RoomCC_rmArena_4_Create) { var::para = 6; }
