// The prototype top: fixed stats, steers at whatever its target names, loses
// spin at a fixed rate, rebounds off another of its kind just ahead, bounces off
// object01 with a shake and an impact flash, and draws five leaning slices. It
// works per step, without the frame time or the battle's freeze.
#include "game/battle/BattleCommon.h"

using namespace kvl::battle;

namespace kvl::battle {
namespace {
constexpr double kGrey = 8421504, kOrange = 4235519, kCyan = 16776960;

bool IsNul(const Value& v) { return v.IsString() && v.Text() == "nul"; }

// An object held in one of the effect variables; nothing while it is not set.
bool EffectObject(const VarName& v, Value& out) {
  if (!v.exists()) return false;
  out = v;
  return out.IsNumber() && out.Real() >= 0;
}
}  // namespace
}  // namespace kvl::battle

KVL_EVENT(kvl_Object_objSpindrel_Create_0) {
  var::maxSpinSpeed = 50;
  var::maxGrip = 50;
  var::weight = 25;
  var::spinSpeed = Value(var::maxSpinSpeed);
  var::hspeedTar = 0;
  var::vspeedTar = 0;
  var::xTar = Value(var::x);
  var::yTar = Value(var::y);
  var::z = 0;
  var::zShadow = 0;
  var::zTar = 0;
  var::zShadowTar = 0;
  var::hspeedRamp = 0;
  var::vspeedRamp = 0;
  var::grip = Value(var::maxGrip);
  var::speedBoost = 0;
  var::colSpeed = "nul";
  var::colDirection = "nul";
}

// Another prototype top one step ahead: the speed and direction for a rebound.
// In a begin step the event's other instance is the top itself, so the direction
// is its own.
KVL_EVENT(kvl_Object_objSpindrel_Step_1) {
  if (instance_place(var::x + var::hspeed, var::y + var::vspeed, objSpindrel) == noone) return;
  if (IsNul(var::colSpeed)) var::colSpeed = Value(var::speed);
  if (IsNul(var::colDirection)) var::colDirection = (var::direction + var::direction) / 2;
}

KVL_EVENT(kvl_Object_objSpindrel_Step_0) {
  var::depth = -var::y - var::z;
  var::image_angle += clamp(var::spinSpeed * 2, 0, 50) + var::speed;
  // Nothing gives the prototype a target: without one it keeps its last point.
  if (var::target.exists() && Exists(var::target)) {
    const Value t = var::target;
    var::xTar = var::x.of(t);
    var::yTar = var::y.of(t);
  }
  if (var::zTar > 0) var::zTar -= var::weight / 4;
  if (var::zShadowTar > 0) var::zShadowTar -= var::weight / 4;
  var::z += round((var::zTar - var::z) / (var::weight / 10));
  var::zShadow += round((var::zShadowTar - var::zShadow) / (var::weight / 10));
  if (var::spinSpeed > 0) var::spinSpeed -= (var::weight + var::grip) / 10000;
  if (var::spinSpeed < 0) var::spinSpeed = 0;

  const Value d = (100 - var::spinSpeed) * (var::weight / 8);
  const Value boost = var::speedBoost;
  if (var::xTar > var::x + 8 && var::hspeedTar < 50 + boost)
    var::hspeedTar += (var::xTar - var::x) / d + boost + var::hspeedRamp;
  if (var::xTar < var::x - 8 && var::hspeedTar > -50 - boost)
    var::hspeedTar += (var::xTar - var::x) / d - boost + var::hspeedRamp;
  if (var::yTar > var::y + 8 && var::vspeedTar < 50 + boost)
    var::vspeedTar += (var::yTar - var::y) / d + boost + var::vspeedRamp;
  if (var::yTar < var::y - 8 && var::vspeedTar > -50 - boost)
    var::vspeedTar += (var::yTar - var::y) / d - boost + var::vspeedRamp;
  var::hspeed += (var::hspeedTar - var::hspeed) / 2;
  var::vspeed += (var::vspeedTar - var::vspeed) / 2;

  var::topSpeed = var::spinSpeed + var::speedBoost;
  var::speed = clamp(var::speed, -var::topSpeed, var::topSpeed);
  if (var::spinSpeed <= 0) var::speed = 0;
  if (var::grip <= 0) var::grip = 0;
  var::friction = var::grip / 50;

  if (!IsNul(var::colSpeed) && !IsNul(var::colDirection)) {
    var::speedBoost = var::speedBoost / 2;
    const Value away = var::colDirection - 180;
    var::hspeed = lengthdir_x(var::colSpeed, away);
    var::vspeed = lengthdir_y(var::colSpeed, away);
    var::vspeedTar = lengthdir_y(var::colSpeed, away);
    var::hspeedTar = lengthdir_x(var::colSpeed, away);
    var::colSpeed = "nul";
    var::colDirection = "nul";
  }
  if (var::speed > 0) instance_create_depth(var::x, var::y, 0, objBladeTrail);
}

KVL_EVENT(kvl_Object_objSpindrel_Collision_53) {
  var::speedBoost = var::speedBoost / 2;
  move_bounce_all(false);
  var::vspeed += -(var::vspeed.of(InstanceId(other)) * 100);
  var::hspeed += -(var::hspeed.of(InstanceId(other)) * 100);
  // The shake and the flash objects are given from outside; unset, none is made.
  Value shake, flash;
  if (EffectObject(var::objShake1, shake) && !instance_exists(shake).Truth())
    instance_create_depth(var::x, var::y, 0, shake);
  if (EffectObject(var::objSPFX_impactFlash, flash) && instance_number(flash) < 2) {
    const Value xs = var::x.of(objSpindrel), ys = var::y.of(objSpindrel);
    const Value xo = var::x.of(object01), yo = var::y.of(object01);
    var::betweenX = xs + (xo - xs) / 2;
    var::betweenY = ys + (yo - ys) / 2;
    instance_create_depth(var::betweenX, var::betweenY, -999, flash);
  }
}

KVL_EVENT(kvl_Object_objSpindrel_Draw_0) {
  var::image_speed = 0;
  const bool camera = var::target.exists() && Value(var::target) == objCameraArena;
  var::col0 = camera ? kGrey : c_white;
  var::col1 = camera ? kGrey : kOrange;
  var::col2 = camera ? kGrey : kCyan;
  var::col3 = camera ? kGrey : kOrange;
  draw_sprite_ext(var::sprite_index, 3, var::x, var::y - var::zShadow, var::image_xscale, var::image_yscale,
                  var::image_angle, 0, var::image_alpha / 6);
  var::xTilt = var::hspeed * 1.2;
  var::yTilt = var::vspeed * 1.25 - 64;
  const struct {
    int frame;
    double f;
    const VarName& col;
  } slices[] = {{0, 0, var::col0}, {1, 0.25, var::col1}, {2, 0.5, var::col2}, {3, 0.75, var::col3}, {4, 0.85, var::col2}};
  for (const auto& s : slices)
    draw_sprite_ext(var::sprite_index, s.frame, var::x + var::xTilt * s.f, var::y + var::yTilt * s.f - var::z,
                    var::image_xscale, var::image_yscale, var::image_angle, s.col, var::image_alpha);
}
