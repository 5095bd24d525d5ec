// objMAP_BuildingBillboard: a building front standing on the map along its
// angle, drawn like a wall (without the shade); never removed by day.
#include "game/hub/HubCommon.h"

using namespace kvl::hub;

KVL_EVENT(kvl_Object_objMAP_BuildingBillboard_Create_0) { var::z = 0; }

KVL_EVENT(kvl_Object_objMAP_BuildingBillboard_Step_1) {
  Call(kvl_Script_set_depth_relative_to_view, global::view_camera[0]);
}

KVL_EVENT(kvl_Object_objMAP_BuildingBillboard_Draw_0) {
  Call(kvl_Script_draw_wall, var::sprite_index, var::image_index, var::z, var::image_xscale, var::image_yscale,
       var::image_angle, 0, 0, AspectFactor(), var::depth, c_white, var::image_alpha);
}
