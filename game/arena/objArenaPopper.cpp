// A bubble-like popper a top bursts by running into it; a burst popper leaves a
// popped one behind, which grows back into a popper of the same look.
#include "game/arena/ArenaCommon.h"

using namespace kvl::arena;

KVL_EVENT(kvl_Object_objArenaPopper_Create_0) {
  event_inherited();
  var::weightGrams = 1;
  var::bounciness = 2;
  var::hp = 1;
  var::drawType = 2;
  // Added to the flash on a damaging hit; the parent's Step bursts the popper only once that flash
  // has run out. A hit at speed 2000 adds 2 + 1 = 3.
  var::stunTime = 2;
  var::collidable = 0;
  var::movable = 0;
  var::image_angle = irandom_range(-7, 7);
  var::depth = -var::y;
  var::image_speed = 0;
  var::image_index = choose(0, 0, 0, 1, 1, 2);
  var::image_xscale = choose(1, 1, 1, 1, 1.5);
  if (var::image_index == 2) var::image_xscale = 3;
  var::image_yscale = var::image_xscale;
  Call(kvl_Script_set_depth_relative_to_view, global::view_camera[0]);
  // Removal here does not run Other_10, so no popped remains are left to regrow.
  if (place_meeting(var::x, var::y, objBlocker).Truth()) instance_destroy();
}

KVL_EVENT(kvl_Object_objArenaPopper_Collision_11) {
  if (global::Inactive) return;
  ObstacleHitByTop(OtherOf(other, self));
  // Tested after the damage: a touch that spends the single hit point gives no rumble, while a top
  // of weight 1 deals 0 and does.
  if (var::hp > 0) Rumble(0.3, 0.1);
}

KVL_EVENT(kvl_Object_objArenaPopper_Other_10) {
  instance_create_depth(var::x, var::y, var::depth, objImpactEffect);
  const Value popped = instance_create_layer(var::x, var::y, "Poppers", objArenaPopperPopped);
  // The popped one's Create sets no scale or image, and it later hands these back over the regrown
  // popper's random roll.
  var::image_xscale.of(popped) = Value(var::image_xscale);
  var::image_yscale.of(popped) = Value(var::image_yscale);
  var::image_index.of(popped) = Value(var::image_index);
  instance_destroy();
}

KVL_EVENT(kvl_Object_objArenaPopper_Draw_0) {
  draw_sprite_ext(sprShadowRound, 0, var::x, var::y, var::image_xscale / 4.5, var::image_yscale / 4.5, 0,
                  global::ShadowCol1, 0.32);
  // Drawn after the shadow so the popper covers it.
  kvl_Object_objArenaObstacleParent_Draw_0(self, other);
}
