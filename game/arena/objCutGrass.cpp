// A heap of cut grass that tops can push about.
#include "game/arena/ArenaCommon.h"

using namespace kvl::arena;

KVL_EVENT(kvl_Object_objCutGrass_Create_0) {
  event_inherited();
  var::weightGrams = 30;
  var::bounciness = 0;
  var::hp = 999999;
  var::drawType = 0;
  var::stunTime = 0;
  var::collidable = 0;
  var::movable = 1;
  var::image_xscale = random_range(2, 3);
  var::image_yscale = var::image_xscale;
}
