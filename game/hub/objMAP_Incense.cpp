// objMAP_Incense: an incense stick, lit in the morning only; each animates at
// its own 90 to 110 % of the sprite's speed, so neighbours drift apart; the
// smoke holds while a menu page is open over the hub.
#include "game/hub/HubCommon.h"

using namespace kvl::hub;

KVL_EVENT(kvl_Object_objMAP_Incense_Create_0) {
  var::z = 0;
  var::spd = random_range(0.9, 1.1);
  var::image_speed = var::spd;
  if (global::Time_Period > 0) instance_destroy();
}

KVL_EVENT(kvl_Object_objMAP_Incense_Step_1) {
  var::image_speed = global::MenuNum > 0 ? Value(0) : Value(var::spd);
  Call(kvl_Script_set_depth_relative_to_view, global::view_camera[0]);
}

KVL_EVENT(kvl_Object_objMAP_Incense_Draw_0) {
  Call(kvl_Script_draw_billboard, var::sprite_index, var::image_index, var::x, var::y, var::image_xscale,
       var::image_yscale, c_white, var::image_alpha);
}
