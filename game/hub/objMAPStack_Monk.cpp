// objMAPStack_Monk: the monk's figure, a stack four times its sprite's size that
// keeps the turn it got at creation; the monk node creates it.
#include "game/hub/HubCommon.h"

using namespace kvl::hub;

KVL_EVENT(kvl_Object_objMAPStack_Monk_Create_0) {
  var::z = 0;
  var::image_xscale = 4;
  var::image_yscale = 4;
  var::image_angle = irandom(360);
}
