// The lawn-mowing visit's sign: a heavy obstacle drawn upright; it is there only
// during that visit.
#include "game/arena/ArenaCommon.h"

using namespace kvl::arena;

KVL_EVENT(kvl_Object_objLawnExitSign_Create_0) {
  event_inherited();
  var::weightGrams = 99;
  var::bounciness = 1;
  var::hp = 99999;
  var::drawType = 2;
  var::stunTime = 3;
  var::collidable = 0;
  var::movable = 1;
  if (global::ActivityType != 1) instance_destroy();
  DropShadow();
}
