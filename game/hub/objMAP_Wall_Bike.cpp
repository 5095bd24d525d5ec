// objMAP_Wall_Bike: a parked bike, one frame of its sprite kept for the visit; never shaded.
#include "game/hub/HubCommon.h"

using namespace kvl::hub;

KVL_EVENT(kvl_Object_objMAP_Wall_Bike_Create_0) {
  event_inherited();
  var::shadowed = 0;
  var::image_index = irandom(var::image_number - 1);
  var::image_speed = 0;
}
