// A loose chip on the arena floor: it slides to a stop and is knocked about and
// spun by any top that runs into it. It never breaks.
#include "game/arena/ArenaCommon.h"

using namespace kvl::arena;

KVL_EVENT(kvl_Object_objDebris_Create_0) {
  event_inherited();
  var::weightGrams = 1;
  var::bounciness = 2;
  var::hp = 999999;
  var::drawType = 0;
  var::stunTime = 0;
  var::collidable = 0;
  var::movable = 1;
  var::sprite_index = choose(sprDebris2, sprDebris0, sprDebris1);
  var::image_xscale = random_range(0.5, 1);
  var::image_yscale = random_range(0.5, 1);
  var::depth = -var::y;
}

KVL_EVENT(kvl_Object_objDebris_Collision_11) {
  const Value top = OtherOf(other, self);
  const Value weight = var::weightGrams;
  if (!(weight <= var::weightGrams.of(top)) || !var::movable) return;
  const Value tx = var::x.of(top), ty = var::y.of(top);
  const Value speed = round(var::currentSpd.of(top) / (weight / 25)) / 20;
  var::speed = speed;
  var::direction = point_direction(tx, ty, tx + var::xspeed.of(top), ty + var::yspeed.of(top));
  var::image_angle += round(var::spinSpeed.of(top) / weight);
  const Value dt = global::delta_time / 1000000 * 60;
  var::x += lengthdir_x(speed, point_direction(var::x, var::y, tx, ty) + 180) * dt;
  var::y += lengthdir_y(speed, point_direction(var::x, var::y, tx, ty) + 180) * dt;
}
