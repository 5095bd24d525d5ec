// objMAP_NPCParent: a battle node's opponent, a person standing upright towards
// the camera who wanders around the spot where the node stood: every 1 to 3
// seconds a new point within 128 pixels, a sixteenth of the way a frame. While a
// menu page is open over the hub they stand where they are, in the frame they show.
#include "game/hub/HubCommon.h"

using namespace kvl::hub;

KVL_EVENT(kvl_Object_objMAP_NPCParent_Create_0) {
  var::anchX = var::x;
  var::anchY = var::y;
  var::xTar = var::x;
  var::yTar = var::y;
  var::spd = 0;
  var::timer_move = 0;
  var::z = 0;
  var::speed = 0;
  var::image_xscale = 5;
  var::image_yscale = 5;
  var::sprite_index = choose(sprOpponent0, sprOpponent1, sprOpponent2, sprOpponent3, sprOpponent4);
}

KVL_EVENT(kvl_Object_objMAP_NPCParent_Step_0) {
  if (global::MenuNum > 0) {
    var::speed = 0;
    var::image_speed = 0;
    return;
  }
  const Value frames = StepFactor();
  Value timer = var::timer_move - frames;
  if (timer <= 0) {
    timer = irandom_range(60, 180);
    var::xTar = var::anchX + irandom_range(-128, 128);
    var::yTar = var::anchY + irandom_range(-128, 128);
  }
  var::timer_move = timer;
  const Value xTar = var::xTar, yTar = var::yTar;
  const Value spd = clamp(distance_to_point(xTar, yTar) / 16, 0, 6 * frames);
  var::spd = spd;
  move_towards_point(xTar, yTar, spd);
  var::image_speed = clamp(spd, 0, 2);
  if (var::image_speed < 0.05) var::image_index = 0;
}

KVL_EVENT(kvl_Object_objMAP_NPCParent_Step_1) {
  Call(kvl_Script_set_depth_relative_to_view, global::view_camera[0]);
}

KVL_EVENT(kvl_Object_objMAP_NPCParent_Draw_0) {
  Call(kvl_Script_draw_billboard, var::sprite_index, var::image_index, var::x, var::y, var::image_xscale,
       var::image_yscale, c_white, var::image_alpha);
}
