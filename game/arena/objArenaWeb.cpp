// A sticky web the web ability lays out: a top running into it is braked and
// pulled towards its centre, unless its attack ring carries the web ability.
#include "game/arena/ArenaCommon.h"

using namespace kvl::arena;

namespace kvl::arena {
namespace {
constexpr int kWebTag = 65;
}  // namespace
}  // namespace kvl::arena

KVL_EVENT(kvl_Object_objArenaWeb_Create_0) {
  event_inherited();
  var::weightGrams = 1;
  var::bounciness = -2;
  var::hp = irandom_range(65, 75);
  var::drawType = 0;
  var::stunTime = 2;
  var::collidable = 0;
  var::movable = 0;
  var::image_angle = random(360);
  DropShadow();
}

KVL_EVENT(kvl_Object_objArenaWeb_Collision_11) {
  if (global::Inactive) return;
  const Value top = OtherOf(other, self);
  const Value parts = var::bladePart.of(top);
  if (Call(kvl_Script_ItemHasAttribute, parts[2], kWebTag).Truth()) return;
  ObstacleHitByTop(top);
  if (var::hp > 0) {
    var::xspeed.of(top) = var::xspeed.of(top) / 2;
    var::yspeed.of(top) = var::yspeed.of(top) / 2;
    var::x.of(top) += (var::x - var::x.of(top)) / 64;
    var::y.of(top) += (var::y - var::y.of(top)) / 64;
  }
}

KVL_EVENT(kvl_Object_objArenaWeb_Other_10) {
  FreezeIfIdle(6);
  instance_destroy();
}

KVL_EVENT(kvl_Object_objArenaWeb_Draw_0) {
  kvl_Object_objArenaObstacleParent_Draw_0(self, other);
  var::depth = 200 - var::y;
}
