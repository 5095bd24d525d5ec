// One part of a burst top: an arena obstacle that flies off, slides to a stop,
// is shoved by the tops and pays out a few experience flyers once.
#include "game/battle/BattleCommon.h"

using namespace kvl::battle;

KVL_EVENT(kvl_Object_objBladeBurstPart_Create_0) {
  event_inherited();
  var::weightGrams = 20;
  var::bounciness = 2;
  var::hp = 999999;
  var::drawType = 3;
  var::stunTime = 0;
  var::collidable = 0;
  var::movable = 1;
  var::stackSep = 0.1;
  var::timer_payout = irandom_range(45, 75);
  var::friction = 0.05;
  var::image_xscale = 2;
  var::image_yscale = 2;
  var::image_angle = 0;
}

KVL_EVENT(kvl_Object_objBladeBurstPart_Draw_0) {
  const Value n = var::image_number;
  const Value sep = var::stackSep;
  for (Value i = 0; i < n; i += sep)
    draw_sprite_ext(var::sprite_index, i, var::x, var::y - i * 12, var::image_xscale, var::image_yscale,
                    var::image_angle, c_white, var::image_alpha);
  // Real time: the flyers come even while the battle is frozen.
  var::timer_payout -= global::delta_time / 1000000 * 60;
  if (var::timer_payout <= 0) {
    var::timer_payout = 99999;
    const int32_t flyers = irandom(2).Int() + 1;
    for (int32_t k = 0; k < flyers; ++k) instance_create_layer(var::x, var::y, "HUD", objEXP);
  }
}
