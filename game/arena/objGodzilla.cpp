// The stomp of the stomp modifier: its shadow grows for two seconds, then it
// lands (shake, debris, crash, rumble) and for a quarter of a second every top
// under it bursts (the top's own check).
#include "game/arena/ArenaCommon.h"

using namespace kvl::arena;

KVL_EVENT(kvl_Object_objGodzilla_Create_0) {
  var::maxTimer = 120;
  var::timer_smash = var::maxTimer;
  var::timer_destroy = 15;
  var::stomped = 0;
  var::image_angle = choose(200, -20);
  var::image_xscale = 0.1;
  var::image_yscale = 0.1;
  var::image_alpha = 0;
  if (instance_exists(objDogPaw).Truth()) instance_destroy(objDogPaw);
  instance_create_depth(var::x, 0, -var::y, objDogPaw);
}

KVL_EVENT(kvl_Object_objGodzilla_Step_0) {
  const Value dt = Dt();
  const Value ftm = global::FrameTimeMulti;
  if (global::Inactive <= 0) var::timer_smash -= dt * ftm;
  const Value smash = var::timer_smash;
  const Value p = 1 - smash / var::maxTimer;
  var::image_xscale = clamp(p, 0.1, 1) * 1.8;
  var::image_yscale = var::image_xscale;
  var::image_alpha = p / 2.5;
  if (smash <= 0 && var::stomped == 0) {
    // With the screen shake off the shake has already removed itself.
    const Value shake = instance_create_depth(var::x, var::y, 0, objShake_Rotate);
    if (instance_exists(shake)) var::shake.of(shake) = 8;
    const Value depth = var::depth + 1000;
    for (int32_t i = 0; i < 32; ++i) {
      const Value ox = choose(-128, 128);
      const Value oy = choose(-128, 128);
      const Value d = instance_create_depth(var::x + ox, var::y + oy, depth, objDebris);
      var::direction.of(d) = irandom(360);
      var::speed.of(d) = random_range(2, 8);
    }
    PlaySfx(sndStomp, global::Volume_SFX, 1);
    Rumble(1, 0.4);
    var::stomped = 1;
  }
  if (var::stomped == 1) {
    var::timer_destroy -= dt * ftm;
    var::image_alpha = 0.9;
    var::image_xscale = 2;
    var::image_yscale = var::image_xscale;
  }
  if (var::timer_destroy <= 0) instance_destroy();
}

KVL_EVENT(kvl_Object_objGodzilla_Draw_0) {
  const Value sprite = var::sprite_index, frame = var::image_index, x = var::x, y = var::y;
  const Value xs = var::image_xscale, ys = var::image_yscale, angle = var::image_angle, alpha = var::image_alpha;
  draw_sprite_ext(sprite, frame, x, y, xs, ys, angle, kDarkGrey, alpha);
  if (var::stomped == 1) draw_sprite_ext(sprite, frame, x, y + 16, xs, ys, angle, kRed, alpha);
}
