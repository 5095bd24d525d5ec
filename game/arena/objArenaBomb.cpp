// A fixed mine: the first touch costs every top on it 10 spin and sets it off;
// at the next step it explodes (impact, camera shake, a short freeze) and goes.
#include "game/arena/ArenaCommon.h"

using namespace kvl::arena;

KVL_EVENT(kvl_Object_objArenaBomb_Create_0) {
  event_inherited();
  var::weightGrams = 1;
  var::bounciness = 2;
  var::hp = 9999;
  var::drawType = 3;
  var::stunTime = 2;
  var::collidable = 0;
  var::movable = 0;
  var::image_angle = irandom_range(-30, 30);
  var::image_xscale = 2;
  var::image_yscale = 2;
  if (global::ArenaGimmick == 2) {
    var::image_xscale = 3.6;
    var::image_yscale = 3.6;
  }
  var::depth = -var::y;
  if (distance_to_object(objBlade) < 64) {
    var::x += choose(128, -128);
    var::y += choose(128, -128);
  }
  if (distance_to_object(objArenaGrassStack) < 64) {
    // Away from the creator's side; made from outside any instance, it stays.
    const Value creator = OtherOf(other, self);
    if (Alive(creator)) {
      if (var::x.of(creator) < var::x) var::x += 64;
      if (var::x.of(creator) >= var::x) var::x -= 64;
    }
  }
  DropShadow();
}

KVL_EVENT(kvl_Object_objArenaBomb_Collision_11) {
  const Value top = OtherOf(other, self);
  var::spinSpeed.of(top) -= 10;
  instance_create_depth(var::x, var::y, var::depth - 128, objNukeNoDamage);
  var::hp = 0;
  if (var::isPlayer.of(top)) Rumble(0.5, 0.2);
  ObstacleHitByTop(top);
}

KVL_EVENT(kvl_Object_objArenaBomb_Other_10) {
  instance_create_depth(var::x, var::y, var::depth, objImpactEffect);
  // With the screen shake off the shake has already removed itself.
  const Value shake = instance_create_depth(var::x, var::y, 0, objShake_Rotate);
  if (instance_exists(shake)) var::shake.of(shake) = 12;
  FreezeIfIdle(12);
  instance_destroy();
}

KVL_EVENT(kvl_Object_objArenaBomb_Draw_0) { kvl_Object_objArenaObstacleParent_Draw_0(self, other); }
