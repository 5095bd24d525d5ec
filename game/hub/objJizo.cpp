// objJizo: a roadside statue; a billboard that also draws in front of scenery
// standing up to 50 pixels lower on the screen.
#include "game/hub/HubCommon.h"

using namespace kvl::hub;

KVL_EVENT(kvl_Object_objJizo_Step_1) {
  event_inherited();
  var::depth -= 50;
}
