// The launcher arm holding a top before the launch: it turns towards its
// steering point during the countdown and slides off the screen, growing, once
// the match runs. Purely visual.
#include "game/arena/ArenaCommon.h"

using namespace kvl::arena;

namespace kvl::arena {
namespace {

// The match controller's variable, or undefined while the controller (or the
// variable) is not there yet.
Value ControlVar(const char* name, const VarName& v) {
  if (!instance_exists(objFightControl).Truth()) return {};
  const Value control = instance_find(objFightControl, 0);
  if (!variable_instance_exists(control, name).Truth()) return {};
  return v.of(control);
}

}  // namespace
}  // namespace kvl::arena

KVL_EVENT(kvl_Object_objArm_Create_0) {
  var::xscaleTar = Value(var::image_xscale);
  var::tarAng = 0;
  var::realAng = 0;
  var::maxAng = 80;
  var::minAng = -80;
  const Value half = global::room_width / 2;
  const bool bowl = instance_exists(objArena_Bowl).Truth();
  // An arm placed before the controller has named the tops stays where the room
  // put it (and points from there).
  if (var::x < half) {
    var::target = instance_exists(objAiAutobattle).Truth() ? objAiAutobattle : objMouse;
    const Value player = ControlVar("player", var::player);
    if (Alive(player)) var::x = var::x.of(player);
    if (bowl) var::y = var::y.of(objArena_Bowl);
    var::angAdd = 0;
  }
  if (var::x > half) {
    if (global::ActivityType == 1) {
      instance_destroy();
    } else {
      var::target = objAiPlayer;
      const Value comp = ControlVar("comp", var::comp);
      if (comp.IsArray() && comp.Length() > 0 && Alive(comp[0])) var::x = var::x.of(comp[0]);
      if (bowl) var::y = var::y.of(objArena_Bowl);
      var::angAdd = 180;
      var::sprite_index = choose(sprArmRight0, sprArmRight1, sprArmRight2, sprArmRight3);
    }
  }
  var::drawOffX = Value(var::x);
  var::drawOffY = Value(var::y);
  var::drawOffXTar = 0;
  var::drawOffYTar = 0;
}

KVL_EVENT(kvl_Object_objArm_Step_0) {
  const Value target = var::target;
  // A target without an instance (no AI marker yet) leaves the pointing as it is.
  const bool aim = var::target.exists() && Alive(target);
  if (aim) var::tarAng = point_direction(var::x, var::y, var::x.of(target), var::y.of(target)) + var::angAdd;
  Value ang = var::realAng;
  ang += angle_difference(var::tarAng, ang) / 12;
  ang = clamp(ang, var::minAng, var::maxAng);
  var::realAng = ang;
  Value xs = lerp(var::image_xscale, var::xscaleTar, 0.2);
  var::image_xscale = xs;
  const Value k = UprightFactor();
  var::image_yscale = xs * clamp(k / abs(ang / 90), 1, 1.25);
  var::image_angle = ang;
  // Without a countdown (no controller yet) the match counts as running.
  Value countdown = ControlVar("timer_startMatch", var::timer_startMatch);
  if (countdown.IsUndefined()) countdown = 0;
  if (countdown > 0 && aim) {
    var::drawOffXTar = (var::x.of(target) - global::room_width / 2) / 12;
    var::drawOffYTar = (var::y.of(target) - global::room_height / 2) / 12;
    var::drawOffX += (var::drawOffXTar - var::drawOffX) / 4;
    var::drawOffY += (var::drawOffYTar - var::drawOffY) / 4;
  }
  if (global::Inactive) return;
  if (countdown <= 0) {
    const Value dt = Dt();
    var::drawOffX = 0;
    var::drawOffY = 0;
    const Value half = global::room_width / 2;
    if (var::x < half) {
      var::x -= 32 * dt;
      var::xscaleTar += 0.03 * dt;
    }
    if (var::x > half) {
      var::x += 32 * dt;
      var::xscaleTar -= 0.03 * dt;
    }
    if (var::image_xscale >= 4) instance_destroy();
    if (var::image_xscale <= -4) instance_destroy();
  }
}

KVL_EVENT(kvl_Object_objArm_Draw_0) {
  draw_sprite_ext(var::sprite_index, 0, var::x - var::drawOffX, var::y - var::drawOffY, var::image_xscale,
                  var::image_yscale, var::image_angle, kWhite, var::image_alpha);
}
