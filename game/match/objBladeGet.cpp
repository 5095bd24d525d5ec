// objBladeGet: a newly obtained part popping up from the middle of the view as
// its sprite stack, falling back, then spinning off toward the top's preview
// panel. The creator sets sprite_index after Create and adds the part itself.
#include "game/match/HudCommon.h"

using namespace kvl::hud;

KVL_EVENT(kvl_Object_objBladeGet_Create_0) {
  var::depth = -9999;
  var::maxSpeed = random_range(50, 90);
  var::speed = var::maxSpeed / 5;
  var::image_xscale = 2.5;
  var::image_yscale = 2.5;
  var::tarScale = 5;
  var::turning = 0;
  const Value angle = camera_get_view_angle(global::view_camera[0]);
  var::direction = ((-angle) % 360) + 90;
  var::tarDir = var::direction;
  var::image_alpha = 0;
  var::timer_destroy = 0;
}

KVL_EVENT(kvl_Object_objBladeGet_Step_0) {
  if (var::turning == 0) {
    var::image_alpha += 0.25;
    var::speed -= 5;
    if (var::speed <= -var::maxSpeed / 1.6) {
      var::turning = 1;
      var::speed = 0;
    }
  }
  FlyerScale();
  // The preview panel's GUI place read as a room point, as the shop has always
  // aimed it; the sum is kept unwrapped. A room without the panel keeps the aim.
  if (instance_exists(objHUD_BladePreview).Truth()) {
    const Value preview = instance_find(objHUD_BladePreview, 0);
    const Value angle = camera_get_view_angle(global::view_camera[0]);
    var::tarDir = point_direction(var::x, var::y, var::x.of(preview), var::y.of(preview)) + ((-angle) % 360) - 180;
  }
  if (var::turning == 1) {
    var::speed += 4;
    var::tarScale = 2;
    var::direction = lerp(var::direction, var::tarDir, 0.015);
    var::image_angle -= 4;
  }
  FlyerLife();
}

// The stack ignores image_index; this only stops the animation counter.
KVL_EVENT(kvl_Object_objBladeGet_Other_7) { FlyerHoldLastFrame(); }

KVL_EVENT(kvl_Object_objBladeGet_Draw_0) {}

KVL_EVENT(kvl_Object_objBladeGet_Draw_64) {
  // The creator may not have named a part yet (it sets the sprite after Create).
  if (var::sprite_index < 0) return;
  const Value cam = global::view_camera[0];
  const Value w = camera_get_view_width(cam), h = camera_get_view_height(cam);
  const Value dx = var::x - (camera_get_view_x(cam) + w / 2), dy = var::y - (camera_get_view_y(cam) + h / 2);
  const Value a = -camera_get_view_angle(cam);
  const Value c = dcos(a), s = dsin(a);
  const Value gx = (dx * c - dy * s + w * 0.5) * (display_get_gui_width() / w);
  const Value gy = (dx * s + dy * c + h * 0.5) * (display_get_gui_height() / h);
  Call(kvl_Script_draw_stack, var::sprite_index, gx, gy, 0, 12, var::image_xscale, var::image_yscale, var::image_angle,
       kWhite, var::image_alpha);
}
