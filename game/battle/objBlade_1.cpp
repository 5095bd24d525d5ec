// A stand-alone steerable top: it chases the cursor with the runner's own
// motion, brakes on one button, boosts on another, leaves a trail and draws
// itself as a leaning stack of its sprite's frames. No code makes one; a room
// may place it.
#include "game/framework/PlayerPad.h"
#include "game/battle/BattleCommon.h"

using namespace kvl::battle;

namespace kvl::battle {
namespace {
constexpr double kPadFace1 = 32769, kPadFace2 = 32770;

// The cursor's place, or the last target point (the top's own place at first)
// when there is no cursor.
void CursorTarget() {
  if (Exists(objMouse)) {
    var::tx = var::x.of(objMouse);
    var::ty = var::y.of(objMouse);
  } else if (!var::tx.exists()) {
    var::tx = Value(var::x);
    var::ty = Value(var::y);
  }
}
Value Held(int button, double pad) {
  return mouse_check_button(button).Truth() || gamepad_button_check(PlayerPad(), pad).Truth() ? Value(1) : Value(0);
}
}  // namespace
}  // namespace kvl::battle

KVL_EVENT(kvl_Object_objBlade_1_Create_0) {
  var::topSpeed = 20;
  var::handling = 5;
  var::accel = 5;
  var::deccel = 5;
  var::boostStrength = 50;
  var::grip = 0.1;
  var::slope = 0.1;
  var::direction = point_direction(var::x, var::y, global::room_width / 2, global::room_height / 2);
  var::speed = 0;
  var::boost = 0;
  var::turnSpeed = 0;
  var::tarSpeed = 0;
  var::minTarDist = var::sprite_width / 3;
  var::lineWidth = 2;
}

KVL_EVENT(kvl_Object_objBlade_1_Step_0) {
  const Value f = Dt();
  CursorTarget();
  var::breaking = Held(1, kPadFace1);
  var::boosting = Held(2, kPadFace2);
  const Value heading = point_direction(var::x, var::y, var::tx, var::ty);
  // The turn rate eases by a quarter of the gap each step, whatever the frame time.
  const Value diff = angle_difference(heading, var::direction);
  var::turnSpeed += (diff / 360 * var::handling * 10 - var::turnSpeed) / 4;
  const Value dist = distance_to_point(var::tx, var::ty);
  if (var::breaking == 0 && dist >= var::minTarDist) {
    var::tarSpeed = clamp(dist / 4 - var::minTarDist, 0, var::topSpeed) * f;
    if (var::speed > var::topSpeed + var::deccel) var::speed -= var::deccel * f;
    if (var::speed <= var::tarSpeed) var::speed += clamp(var::accel / 20, var::grip * 1.1, 10) * f;
  }
  if (var::breaking != 0) {
    var::tarSpeed = 0;
    var::speed -= var::deccel / 10 * f;
  }
  var::direction += var::turnSpeed * f;
  if (var::boosting == 0) var::boost -= f;
  if (var::boost <= 0) var::boost = 0;
  if (var::boosting == 1 && var::boost == 0) {
    var::boost = Value(var::boostStrength);
    var::speed += var::boost * f;
    var::direction = point_direction(var::x, var::y, var::tx, var::ty);
  }
  if (var::speed > 0) var::speed -= var::grip * f;
  if (var::speed > 0) instance_create_depth(var::x, var::y, var::depth + var::sprite_height, objBladeTrail);
  // The clamped speed itself, not an increment, takes the frame factor.
  var::speed = clamp(var::speed, var::slope, 100) * f;
}

KVL_EVENT(kvl_Object_objBlade_1_Draw_0) {
  var::depth = -var::y;
  var::image_xscale = 2;
  var::image_yscale = 2;
  if (var::speed <= var::topSpeed)
    draw_line_width_color(var::x, var::y, var::tx, var::ty, var::lineWidth, c_silver, c_white);
  var::image_angle += 1 + var::speed / 2 + 10 * var::breaking;
  var::leanX = (var::x / global::room_width - 0.5) * var::slope * 16;
  var::leanY = (var::y / global::room_height - 0.5) * var::slope * 16;
  const int32_t layers = Value(var::image_number).Int();
  for (int32_t i = 0; i < layers; ++i)
    draw_sprite_ext(var::sprite_index, i, var::x - var::leanX * i, var::y - 8 * i - var::leanY * i, var::image_xscale,
                    var::image_yscale, var::image_angle, c_white, var::image_alpha);
}
