// A light can that tops of its weight or more shove around (the barrier ability
// makes them 99 g right after this Create).
#include "game/arena/ArenaCommon.h"

using namespace kvl::arena;

KVL_EVENT(kvl_Object_objArenaCan_Create_0) {
  event_inherited();
  var::weightGrams = 30;
  var::bounciness = 2;
  var::hp = 99999;
  var::drawType = 3;
  var::stunTime = 3;
  var::collidable = 1;
  var::movable = 1;
  var::image_angle = random(360);
  var::image_xscale = 2;
  var::image_yscale = 2;
  DropShadow();
}
