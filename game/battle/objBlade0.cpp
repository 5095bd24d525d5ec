// A second stand-alone top: with `player` 1 it chases the cursor with brake and
// boost, with 0 the cursor's point mirrored through the room centre; only a
// boost turns it. No code makes one; a room may place it.
#include "game/framework/PlayerPad.h"
#include "game/battle/BattleCommon.h"

using namespace kvl::battle;

namespace kvl::battle {
namespace {
constexpr double kPadFace1 = 32769, kPadFace2 = 32770;
}  // namespace
}  // namespace kvl::battle

KVL_EVENT(kvl_Object_objBlade0_Create_0) {
  var::player = 1;
  var::topSpeed = 20;
  var::accel = 5;
  var::deccel = 5;
  var::boostStrength = 50;
  var::grip = 0.1;
  var::slope = 0.1;
  var::handling = 5;
  var::minTarDist = var::sprite_width / 3;
  var::lineWidth = 2;
  var::tarSpeed = 0;
  var::boost = 0;
  var::turnSpeed = 0;
  var::direction = point_direction(var::x, var::y, global::room_width / 2, global::room_height / 2);
  var::speed = 0;
}

KVL_EVENT(kvl_Object_objBlade0_Step_0) {
  const Value dt = Dt();
  // The cursor's place; without a cursor the target point stays where it was.
  const bool cursor = Exists(objMouse);
  if (!var::tx.exists()) {
    var::tx = Value(var::x);
    var::ty = Value(var::y);
  }
  if (var::player == 1) {
    if (cursor) {
      var::tx = var::x.of(objMouse);
      var::ty = var::y.of(objMouse);
    }
    var::breaking = mouse_check_button(1).Truth() || gamepad_button_check(PlayerPad(), kPadFace1).Truth() ? 1 : 0;
    var::boosting = mouse_check_button(2).Truth() || gamepad_button_check(PlayerPad(), kPadFace2).Truth() ? 1 : 0;
  } else if (var::player == 0) {
    if (cursor) {
      var::tx = global::room_width / 2 - (var::x.of(objMouse) - global::room_width / 2);
      var::ty = global::room_height / 2 - (var::y.of(objMouse) - global::room_height / 2);
    }
    var::breaking = 0;
    var::boosting = 0;
  }
  const Value dist = distance_to_point(var::tx, var::ty);
  if (var::breaking == 0 && dist >= var::minTarDist) {
    var::tarSpeed = clamp(dist / 4 - var::minTarDist, 0, var::topSpeed) * dt;
    if (var::speed > var::topSpeed + var::deccel) var::speed -= var::deccel * dt;
    if (var::speed <= var::tarSpeed) var::speed += clamp(var::accel / 20, var::grip * 1.1, 10) * dt;
  }
  if (var::breaking != 0) {
    // No floor: braking long enough runs the top backwards.
    var::tarSpeed = 0;
    var::speed -= var::deccel / 10 * dt;
  }
  if (var::boosting == 0) var::boost -= dt;
  if (var::boost <= 0) var::boost = 0;
  if (var::boosting == 1 && var::boost == 0) {
    var::boost = Value(var::boostStrength);
    var::speed += var::boost * dt;
    var::direction = point_direction(var::x, var::y, var::tx, var::ty);
  }
  // The turn rate is worked out as the stand-alone top works it, but only a
  // boost turns this one: nothing applies the rate to its heading.
  Value aim = point_direction(var::x, var::y, var::tx, var::ty);
  if (var::breaking != 0 && var::slope > 0.1)
    aim = point_direction(var::x, var::y, global::room_width / 2, global::room_height / 2);
  const Value d = angle_difference(aim, var::direction) % 360;
  var::turnSpeed += (d / 360 * var::handling * 10 - var::turnSpeed) / 4;
  if (var::speed > var::grip * dt) var::speed -= var::grip * dt;
  if (var::speed > var::topSpeed / 3)
    instance_create_depth(var::x, var::y, var::depth + var::sprite_height, objBladeTrail);
  var::direction = var::direction % 360;
}

KVL_EVENT(kvl_Object_objBlade0_Draw_0) {
  var::depth = -var::y;
  var::image_xscale = 2;
  var::image_yscale = 2;
  if (var::player == 1 && var::speed <= var::topSpeed)
    draw_line_width_color(var::x, var::y, var::tx, var::ty, var::lineWidth, c_silver, c_white);
  var::image_angle += 1 + var::speed / 2 + var::breaking * 10;
  var::leanX = (var::x / global::room_width - 0.5) * var::slope * 16;
  var::leanY = (var::y / global::room_height - 0.5) * var::slope * 16;
  const int32_t layers = Value(var::image_number).Int();
  for (int32_t i = 0; i < layers; ++i)
    draw_sprite_ext(var::sprite_index, i, var::x - var::leanX * i, var::y - 8 * i - var::leanY * i, var::image_xscale,
                    var::image_yscale, var::image_angle, c_white, var::image_alpha);
}
