// objMAPStackPARENT: a stacked object (a barrel, a crate, a lamp) drawn five
// layers per slice and sorted in front by its height; gone from day 4 on when
// its room code sets cullTrigger0 to 1.
#include "game/hub/HubCommon.h"

using namespace kvl::hub;

KVL_EVENT(kvl_Object_objMAPStackPARENT_Create_0) { var::z = 0; }

KVL_EVENT(kvl_Object_objMAPStackPARENT_Step_1) {
  const Value day = global::Time_Day;
  Call(kvl_Script_set_depth_relative_to_view, global::view_camera[0]);
  var::depth -= var::z * var::image_yscale;
  if (CullFlagSet() && day >= 4) instance_destroy();
}

KVL_EVENT(kvl_Object_objMAPStackPARENT_Draw_0) {
  Call(kvl_Script_draw_stack, var::sprite_index, var::x, var::y, var::z, 5, var::image_xscale, var::image_yscale,
       var::image_angle, c_white, var::image_alpha);
}
