// objMapPlayer: the player's figure on the hub. It walks towards the cursor
// around the blockers, faster the further the cursor is and with the camera's
// turning speed added, mirrors itself by the cursor's side of the view, leaves a
// trail while it walks and stands upright towards the turning camera. While a
// menu page is open over the hub it stays where it is, but it still faces the
// cursor, plays its steps and lays its trail at its feet.
#include "game/hub/HubCommon.h"

using namespace kvl::hub;

KVL_EVENT(kvl_Object_objMapPlayer_Create_0) { var::z = 0; }

KVL_EVENT(kvl_Object_objMapPlayer_Step_1) {
  Call(kvl_Script_set_depth_relative_to_view, global::view_camera[0]);
}

KVL_EVENT(kvl_Object_objMapPlayer_Step_0) {
  const Value f = StepFactor();
  if (!instance_exists(objMouse).Truth()) return;
  const Value cx = var::x.of(objMouse), cy = var::y.of(objMouse);
  var::xTar = cx;
  var::yTar = cy;
  const Value d = distance_to_point(cx, cy);
  const Value spin = instance_exists(objCamera_Map).Truth() ? Value(var::camRotSpeed.of(objCamera_Map)) : Value(0);
  const Value spd = (Call(kvl_Script_round_to_increment, clamp(d / 8, 0, 12), 0.25) + abs(spin)) * f;
  var::spd = spd;
  if (global::MenuNum == 0) mp_potential_step_object(cx, cy, spd, objBlocker);

  const Value camera = global::view_camera[0];
  Value px, py;
  ToCameraSpace(cx, cy, camera, px, py);
  if (px > 0) var::image_xscale = -5;
  if (px < 0) var::image_xscale = 5;

  if (spd >= 1) {
    const Value dir = var::direction;
    instance_create_depth(var::x + lengthdir_x(-32, dir), var::y + lengthdir_y(-32, dir),
                          var::depth + var::sprite_height, objBladeTrail);
  }
  var::image_speed = clamp(spd, 0, 1);
  if (var::image_speed < 0.05) var::image_index = 0;
}

KVL_EVENT(kvl_Object_objMapPlayer_Draw_0) {
  Call(kvl_Script_draw_billboard, var::sprite_index, var::image_index, var::x, var::y, var::image_xscale,
       var::image_yscale, c_white, var::image_alpha);
}
