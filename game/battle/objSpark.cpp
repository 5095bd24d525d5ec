// A spark: flies at a random speed, curls and shrinks away. A slow one turns
// sharply and dies at once, a fast one flies straight for up to ten steps.
#include "game/battle/BattleCommon.h"

using namespace kvl::battle;

KVL_EVENT(kvl_Object_objSpark_Create_0) {
  var::speed = random_range(10, 100);
  var::image_angle = Value(var::direction);
}

KVL_EVENT(kvl_Object_objSpark_Step_0) {
  // Nothing here changes the speed; the scale is read back as it was stored.
  const Value speed = var::speed;
  var::image_xscale -= 10 / speed;
  const Value scale = var::image_xscale;
  var::image_yscale = scale;
  if (scale <= 0) instance_destroy();
  const Value direction = var::direction;
  var::image_angle = direction;
  var::direction = direction + (100 - speed) / 2;
}
