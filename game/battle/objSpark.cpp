// A spark: flies at a random speed, curls and shrinks away. A slow one turns
// sharply and dies at once, a fast one flies straight for up to ten steps.
#include "game/battle/BattleCommon.h"

using namespace kvl::battle;

KVL_EVENT(kvl_Object_objSpark_Create_0) {
  var::speed = random_range(10, 100);
  var::image_angle = Value(var::direction);
}

KVL_EVENT(kvl_Object_objSpark_Step_0) {
  var::image_xscale -= 10 / var::speed;
  var::image_yscale = Value(var::image_xscale);
  if (var::image_xscale <= 0) instance_destroy();
  var::image_angle = Value(var::direction);
  var::direction += (100 - var::speed) / 2;
}
