// objMAPBillboardParent: flat cut-out scenery that stands upright on the turning
// hub, sorted by how far down the turned view it stands; a piece whose room
// code sets cullTrigger0 to 1 is gone from day 4 on.
#include "game/hub/HubCommon.h"

using namespace kvl::hub;

KVL_EVENT(kvl_Object_objMAPBillboardParent_Create_0) { var::z = 0; }

KVL_EVENT(kvl_Object_objMAPBillboardParent_Step_1) {
  Call(kvl_Script_set_depth_relative_to_view, global::view_camera[0]);
  if (CullFlagSet() && global::Time_Day >= 4) instance_destroy();
}

KVL_EVENT(kvl_Object_objMAPBillboardParent_Draw_0) {
  Call(kvl_Script_draw_billboard, var::sprite_index, var::image_index, var::x, var::y, var::image_xscale,
       var::image_yscale, c_white, var::image_alpha);
}
