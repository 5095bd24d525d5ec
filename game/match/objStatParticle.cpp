// objStatParticle: a stat icon released by the level-up pop-up; it grows while
// it rises, bends toward a point above the top of the screen, slows, shrinks
// and goes. It lives in GUI pixels and ignores the freeze.
#include "game/match/HudCommon.h"

using namespace kvl::hud;

KVL_EVENT(kvl_Object_objStatParticle_Create_0) {
  var::image_index = 2;
  var::image_xscale = 0.01;
  var::image_yscale = 0.01;
  var::image_angle = choose(-100, -50, 50, 100);
  var::direction = 90;
  var::speed = random_range(8, 8.75);
}

KVL_EVENT(kvl_Object_objStatParticle_Draw_64) {
  const Value f = global::delta_time / 1000000 * 60;
  if (var::speed >= 0.5)
    var::image_xscale = EaseScaled(var::image_xscale, 1, 16, f);
  else
    var::image_xscale -= 0.05 * f;
  var::image_yscale = var::image_xscale;
  var::image_alpha = var::image_xscale;
  var::speed -= 0.05;
  if (var::speed <= 0) var::speed = 0;
  var::image_angle += clamp((0 - var::image_angle) / 32, -32, 32) * f;
  var::direction += (point_direction(var::x, var::y, 960, -100) - var::direction) / 100 * f;
  if (var::image_xscale <= 0) instance_destroy();
  draw_sprite_ext(var::sprite_index, 2, var::x, var::y, var::image_xscale, var::image_yscale, var::image_angle, kWhite,
                  var::image_alpha);
  if (var::statImg.exists())
    draw_sprite_ext(var::statImg, 1, var::x, var::y, var::image_xscale, var::image_yscale, var::image_angle, kWhite,
                    var::image_alpha);
}

// Drawn in the GUI pass only: its position is in GUI pixels, not the room's.
KVL_EVENT(kvl_Object_objStatParticle_Draw_0) {}
