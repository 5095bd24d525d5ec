// objMAP_Wall_Neon1_2: a wall piece that is never shaded.
#include "game/hub/HubCommon.h"

using namespace kvl::hub;

KVL_EVENT(kvl_Object_objMAP_Wall_Neon1_2_Create_0) {
  event_inherited();
  var::shadowed = 0;
}
