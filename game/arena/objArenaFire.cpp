// A fixed patch of fire: drains the spin of a top standing in it and burns
// itself out while it does.
#include "game/arena/ArenaCommon.h"

using namespace kvl::arena;

KVL_EVENT(kvl_Object_objArenaFire_Create_0) {
  event_inherited();
  var::weightGrams = 1;
  var::bounciness = -2;
  var::hpMax = irandom_range(240, 960);
  var::hp = var::hpMax;
  var::drawType = 2;
  var::stunTime = 0;
  var::collidable = 0;
  var::movable = 0;
  var::image_angle = 0;
  var::image_xscale = 2;
  var::image_yscale = 2;
  var::image_speed = random_range(0.8, 1);
  var::image_index = irandom(var::image_number - 1);
}

KVL_EVENT(kvl_Object_objArenaFire_Collision_11) {
  if (global::Inactive) return;
  const Value top = OtherOf(other, self);
  ObstacleHitByTop(top);
  if (var::hp > 0) {
    const Value burn = Dt() * global::FrameTimeMulti;
    var::hp -= 0.5 * burn;
    var::spinSpeed.of(top) -= 0.2 * burn;
  }
}

KVL_EVENT(kvl_Object_objArenaFire_Other_10) {
  FreezeIfIdle(6);
  instance_destroy();
}

KVL_EVENT(kvl_Object_objArenaFire_Draw_0) {
  kvl_Object_objArenaObstacleParent_Draw_0(self, other);
  var::depth = 100 - var::y;
}
