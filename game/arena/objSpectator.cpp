// One figure of the crowd: a dark silhouette with a thin white rim, shifted
// against the camera for parallax and stretched upright against the slanted
// view. Near figures only stay from level 5, distant ones from level 2.
#include "game/arena/ArenaCommon.h"

using namespace kvl::arena;

KVL_EVENT(kvl_Object_objSpectator_Create_0) {
  var::target = objCameraArena;
  var::para = 1.25;
  var::ispeed = random_range(0.8, 1.2);
  var::image_index = irandom(var::image_number);
  var::y += irandom_range(-12, 32);
  var::image_xscale = choose(Value(var::image_xscale), -var::image_xscale);
}

KVL_EVENT(kvl_Object_objSpectator_Draw_0) {
  const Value level = global::PlayerLevel;
  const Value para = var::para;
  if (level < 2) instance_destroy();
  if (level <= 4 && para <= 2) instance_destroy();
  var::image_speed = global::FrameTimeMulti < 1 ? Value(3) : Value(var::ispeed);
  const Value x = var::x, y = var::y;
  const Value target = var::target;
  // Without the camera the figure stands unshifted.
  Value shiftX = 0, shiftY = 0;
  if (Alive(target)) {
    shiftX = (var::x.of(target) - x) / para;
    shiftY = (var::y.of(target) - y) / para;
  }
  var::shiftX = shiftX;
  var::shiftY = shiftY;
  const Value hs = UprightFactor();
  const Value sprite = var::sprite_index, frame = var::image_index;
  const Value xs = var::image_xscale, ys = var::image_yscale * hs, angle = var::image_angle, alpha = var::image_alpha;
  draw_sprite_ext(sprite, frame, x - shiftX + 2, y - shiftY - 2, xs, ys, angle, kWhite, alpha);
  draw_sprite_ext(sprite, frame, x - shiftX, y - shiftY, xs, ys, angle, kDarkGrey, alpha);
}
