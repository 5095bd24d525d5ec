// The knock-out: two crossed beams where the beaten top stands, tall and narrow
// at first, collapsing into a long flat cross, red for a frame and then dark.
#include "game/battle/BattleCommon.h"

using namespace kvl::battle;

namespace kvl::battle {
namespace {
constexpr double kDark = 3421740;
// The share of the gap an easing closes in one frame: dt / n, never past the
// target. A long hitch (dt above n) would otherwise overshoot, and the height
// would go below 0 and draw the beams mirrored.
Value Ease(const Value& dt, double n) { return min(dt / n, 1); }
}  // namespace
}  // namespace kvl::battle

KVL_EVENT(kvl_Object_objDeathEffect_Create_0) {
  var::image_yscale = 100;
  var::image_xscale = 30;
  var::col = c_red;
  var::timer_colChange = 2;
  var::twist = 30;
  if (instance_exists(objShake_Rotate).Truth()) instance_destroy(objShake_Rotate);
  if (instance_exists(objPowerUp).Truth()) instance_destroy(objPowerUp);
}

KVL_EVENT(kvl_Object_objDeathEffect_Draw_0) {
  const Value dt = Dt();
  var::depth = -1;
  var::image_yscale += (3 - var::image_yscale) * Ease(dt, 4);
  var::image_xscale += (100 - var::image_xscale) * Ease(dt, 8);
  var::timer_colChange -= dt;
  if (var::timer_colChange <= 0) var::col = kDark;
  var::twist += (0 - var::twist) * Ease(dt, 8);
  draw_sprite_ext(sprKnockoutBeam, 0, var::x, var::y, var::image_xscale, var::image_yscale, 25 + var::twist, var::col, 1);
  draw_sprite_ext(sprKnockoutBeam, 0, var::x, var::y, var::image_xscale, var::image_yscale, -65 + var::twist, var::col,
                  1);
}
