// The prototype top's opponent: it runs down its spin, is pulled towards the
// first prototype top with a force that grows with its spin, takes a hundred
// times that top's velocity on contact and draws five leaning layers. It works
// per step, without the frame time or the battle's freeze.
#include "game/battle/BattleCommon.h"

using namespace kvl::battle;

namespace kvl::battle {
namespace {
constexpr double kGreen = 65280, kMagenta = 16711935;
}  // namespace
}  // namespace kvl::battle

KVL_EVENT(kvl_Object_object01_Create_0) {
  var::maxSpinSpeed = 50;
  var::spinSpeed = Value(var::maxSpinSpeed);
}

KVL_EVENT(kvl_Object_object01_Step_0) {
  var::depth = -var::y;
  var::image_angle += clamp(var::spinSpeed, 0, 30);
  if (var::spinSpeed > 0) {
    if (var::spinSpeed > 10) var::spinSpeed -= 0.0025;
    if (var::spinSpeed <= 10) var::spinSpeed -= 0.025;
  }
  var::target = objSpindrel;
  // Without a prototype top in the room there is nothing to be pulled to (its
  // position would be read from no instance).
  if (Exists(objSpindrel)) {
    const Value c = var::spinSpeed / 1000;
    const Value k = var::spinSpeed / 10000;
    if (var::y < var::y.of(objSpindrel)) var::vspeed -= c + k * (var::y - var::y.of(objSpindrel));
    if (var::y > var::y.of(objSpindrel)) var::vspeed += c + k * (var::y.of(objSpindrel) - var::y);
    if (var::x < var::x.of(objSpindrel)) var::hspeed += c + k * (var::x.of(objSpindrel) - var::x);
    if (var::x > var::x.of(objSpindrel)) var::hspeed -= c + k * (var::x - var::x.of(objSpindrel));
  }
  var::speed = clamp(var::speed, -12, 12);
  var::friction = 0.2;
  instance_create_depth(var::x, var::y, 0, objBladeTrail);
}

KVL_EVENT(kvl_Object_object01_Collision_52) {
  move_bounce_all(false);
  var::vspeed += var::vspeed.of(InstanceId(other)) * 100;
  var::hspeed += var::hspeed.of(InstanceId(other)) * 100;
}

KVL_EVENT(kvl_Object_object01_Draw_0) {
  var::image_speed = 0;
  var::col0 = c_white;
  var::col1 = kGreen;
  var::col2 = kMagenta;
  var::col3 = kGreen;
  for (int32_t k = 1; k <= 4; ++k)
    draw_sprite_ext(var::sprite_index, k, var::x + 2, var::y + 3, var::image_xscale, var::image_yscale,
                    var::image_angle, 0, var::image_alpha / 6);
  var::yTilt = clamp((var::y - global::room_height / 2) / 25, -4, 4) - 1;
  var::xTilt = clamp((var::x - global::room_width / 2) / 25, -4, 4) - 1;
  const struct {
    int frame;
    double step;
    const VarName& col;
  } layers[] = {{0, 0, var::col0}, {1, 1, var::col1}, {2, 2, var::col2}, {3, 3, var::col3}, {4, 3, var::col2}};
  for (const auto& l : layers)
    draw_sprite_ext(var::sprite_index, l.frame, var::x + l.step * var::xTilt, var::y + l.step * var::yTilt,
                    var::image_xscale, var::image_yscale, var::image_angle, l.col, var::image_alpha);
}
