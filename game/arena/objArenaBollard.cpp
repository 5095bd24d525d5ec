// A heavy post that lighter tops rebound from and heavier ones shove aside.
#include "game/arena/ArenaCommon.h"

using namespace kvl::arena;

KVL_EVENT(kvl_Object_objArenaBollard_Create_0) {
  event_inherited();
  var::weightGrams = 85;
  var::bounciness = 1;
  var::hp = 99999;
  var::drawType = 3;
  var::stunTime = 3;
  var::collidable = 1;
  var::movable = 1;
  var::image_angle = 10;
  var::image_xscale = 1;
  var::image_yscale = 1;
  DropShadow();
}
