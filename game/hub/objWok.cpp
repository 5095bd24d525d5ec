// objWok: the small model of the arena bowl beside a battle node, one frame of
// the bowl pictures kept for the visit, drawn less tall the taller the view.
#include "game/hub/HubCommon.h"

using namespace kvl::hub;

KVL_EVENT(kvl_Object_objWok_Create_0) {
  event_inherited();
  var::image_xscale = 4;
  var::image_yscale = 4;
  var::image_speed = 0;
  var::image_index = irandom(var::image_number - 1);
}

KVL_EVENT(kvl_Object_objWok_Step_1) {
  event_inherited();
  var::image_xscale = 4;
  const Value camera = global::view_camera[0];
  var::image_yscale = 5.25 - (camera_get_view_height(camera) / camera_get_view_width(camera)) * 1.77 / 2;
}
