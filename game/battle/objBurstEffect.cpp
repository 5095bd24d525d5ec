// The broken base a burst top leaves: an obstacle that never moves and is never
// destroyed, with a shadow of its own.
#include "game/battle/BattleCommon.h"

using namespace kvl::battle;

KVL_EVENT(kvl_Object_objBurstEffect_Create_0) {
  event_inherited();
  var::weightGrams = 1;
  var::bounciness = -2;
  var::hp = int64(Value(9999999999.0));
  var::drawType = 0;
  var::stunTime = 2;
  var::collidable = 0;
  var::movable = 0;
  var::image_angle = random_range(-10, 10);
  const Value shadow = instance_create_layer(var::x, var::y, "Shadows", objShadow_Circle_Blade);
  var::target.of(shadow) = Value(var::id);
  var::image_xscale.of(shadow) = var::image_xscale * 1.2;
  var::image_yscale.of(shadow) = var::image_yscale * 1.2;
}

// Its hit points running out destroys nothing.
KVL_EVENT(kvl_Object_objBurstEffect_Other_10) {}

KVL_EVENT(kvl_Object_objBurstEffect_Draw_0) {
  var::damageFrames = 0;
  event_inherited();
  var::depth = -2;
}
