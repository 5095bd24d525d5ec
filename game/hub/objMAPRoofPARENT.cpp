// objMAPRoofPARENT: a roof, a pile of slices drawn one layer per slice, raised
// by its height (its own scaled width when the room code gives none); gone from
// day 4 on when its room code sets cullTrigger0 to 1.
#include "game/hub/HubCommon.h"

using namespace kvl::hub;

KVL_EVENT(kvl_Object_objMAPRoofPARENT_Create_0) {
  if (!var::z.exists()) var::z = var::sprite_width;
}

KVL_EVENT(kvl_Object_objMAPRoofPARENT_Step_1) {
  const Value day = global::Time_Day;
  Call(kvl_Script_set_depth_relative_to_view, global::view_camera[0]);
  if (CullFlagSet() && day >= 4) instance_destroy();
}

KVL_EVENT(kvl_Object_objMAPRoofPARENT_Draw_0) {
  Call(kvl_Script_draw_stack, var::sprite_index, var::x, var::y, var::z, 1, var::image_xscale, var::image_yscale,
       var::image_angle, c_white, var::image_alpha);
}
