// objMAP_Wall_Fence_1: a wall piece that is never shaded.
#include "game/hub/HubCommon.h"

using namespace kvl::hub;

KVL_EVENT(kvl_Object_objMAP_Wall_Fence_1_Create_0) {
  event_inherited();
  var::shadowed = 0;
}
