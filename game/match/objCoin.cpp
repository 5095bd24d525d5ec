// objCoin: a coin bursting up the screen from where money was earned, falling
// back, then homing on a point beside the money counter; pure decoration (the
// creator credits the money). objEXP shares its events but the launch speed and
// the sound.
#include "game/match/HudCommon.h"

namespace kvl::hud {
namespace {

// A room point as a GUI point under view camera 0, computed in place (a flyer
// converts its position every GUI frame).
void RoomToGui(const Value& px, const Value& py, Value& gx, Value& gy) {
  const Value cam = global::view_camera[0];
  const Value w = camera_get_view_width(cam), h = camera_get_view_height(cam);
  const Value dx = px - (camera_get_view_x(cam) + w / 2), dy = py - (camera_get_view_y(cam) + h / 2);
  const Value a = -camera_get_view_angle(cam);
  const Value c = dcos(a), s = dsin(a);
  gx = (dx * c - dy * s + w * 0.5) * (display_get_gui_width() / w);
  gy = (dx * s + dy * c + h * 0.5) * (display_get_gui_height() / h);
}

}  // namespace

void MoneyFlyerCreate(double minSpeed, double maxSpeed) {
  var::depth = -9999;
  var::maxSpeed = random_range(minSpeed, maxSpeed);
  var::speed = var::maxSpeed;
  var::image_xscale = 2;
  var::image_yscale = 2;
  var::tarScale = 5;
  var::turning = 0;
  const Value angle = camera_get_view_angle(global::view_camera[0]);
  // Up the screen under the turned view is room direction 90 - angle; 30 degrees either side.
  var::direction = ((-angle) % 360) + irandom_range(60, 120);
  // Until the first step aims it, the flyer heads where it was launched.
  var::tarDir = var::direction;
  var::image_alpha = 0.5;
  var::timer_destroy = 0;
}

void MoneyFlyerStep() {
  if (var::turning == 0) {
    var::image_alpha += 0.25;
    var::speed -= 5;
    if (var::speed <= -var::maxSpeed / 1.6) {
      var::turning = 1;
      var::speed = 0;
    }
  }
  FlyerScale();
  // The target: the money counter's GUI place taken as an offset from the view's
  // centre, turned into the room, shifted left by the view's width / 2.4. A room
  // without a counter keeps the last aim instead of failing on the missing panel.
  if (instance_exists(objHUD_Funds).Truth()) {
    const Value funds = instance_find(objHUD_Funds, 0);
    const Value cam = global::view_camera[0];
    const Value w = camera_get_view_width(cam), h = camera_get_view_height(cam);
    const Value a = camera_get_view_angle(cam);
    const Value c = dcos(a), s = dsin(a);
    const Value ox = var::x.of(funds), oy = var::y.of(funds);
    const Value px = ox * c - oy * s + camera_get_view_x(cam) + w / 2;
    const Value py = ox * s + oy * c + camera_get_view_y(cam) + h / 2;
    var::tarDir = point_direction(var::x, var::y, px - w / 2.4, py);
  }
  if (var::turning == 1) {
    var::speed += 4;
    var::tarScale = 2;
    var::direction = lerp(var::direction, var::tarDir, 0.1);
  }
  FlyerLife();
}

void MoneyFlyerDrawGui() {
  Value gx, gy;
  RoomToGui(var::x, var::y, gx, gy);
  draw_sprite_ext(var::sprite_index, var::image_index, gx, gy, var::image_xscale, var::image_yscale, var::image_angle,
                  kWhite, var::image_alpha);
}

}  // namespace kvl::hud

using namespace kvl::hud;

KVL_EVENT(kvl_Object_objCoin_Create_0) {
  MoneyFlyerCreate(50, 90);
  // A burst of coins: the first sound at full volume, every overlapping one softer.
  const Value k = audio_is_playing(sndCoin).Truth() ? Value(1.8) : Value(1);
  audio_play_sound(sndCoin, 1, false, global::Volume_SFX / k, 0, 1, 1);
}

KVL_EVENT(kvl_Object_objCoin_Step_0) { MoneyFlyerStep(); }

KVL_EVENT(kvl_Object_objCoin_Other_7) { FlyerHoldLastFrame(); }

KVL_EVENT(kvl_Object_objCoin_Draw_0) {}

KVL_EVENT(kvl_Object_objCoin_Draw_64) { MoneyFlyerDrawGui(); }
