// A grass stack a top mows down by driving through it: it slows the top a
// little, throws clippings while it is mowed and pays a small random reward to
// the player when it is cut.
#include "game/arena/ArenaCommon.h"

using namespace kvl::arena;

namespace kvl::arena {
namespace {
// SpawnedGrass outside the lawn-mowing visit: no count of stacks is kept then.
constexpr double kNoGrassCount = 99999;
}  // namespace
}  // namespace kvl::arena

KVL_EVENT(kvl_Object_objArenaGrassStack_Create_0) {
  event_inherited();
  var::weightGrams = 1;
  var::bounciness = 2;
  var::hp = irandom_range(30, 35);
  var::drawType = 99;
  var::stunTime = 2;
  var::collidable = 0;
  var::movable = 0;
  var::image_angle = random(360);
  var::image_xscale = 3;
  var::image_yscale = 3;
  Call(kvl_Script_set_depth_relative_to_view, global::view_camera[0]);
  if (distance_to_object(objBlade) < 64) {
    instance_destroy();
    // The visit's count is of the stacks that stayed: a stack removed here can
    // never be cut, and counting it would put the cut-all award out of reach.
    if (global::SpawnedGrass < kNoGrassCount) global::SpawnedGrass -= 1;
  }
  if (distance_to_object(objArenaGrassStack) < 64) {
    const Value creator = OtherOf(other, self);
    if (Alive(creator)) {
      if (var::x.of(creator) < var::x) var::x += 64;
      if (var::x.of(creator) >= var::x) var::x -= 64;
    }
  }
}

KVL_EVENT(kvl_Object_objArenaGrassStack_Collision_11) {
  if (global::Inactive) return;
  const Value top = OtherOf(other, self);
  ObstacleHitByTop(top);
  if (var::hp > 0) {
    const Value dt = Dt();
    var::spinSpeed.of(top) -= 0.025 * dt;
    const int32_t n = floor(3 * dt).Int();
    const Value depth = var::depth - 9999;
    for (int32_t i = 0; i < n; ++i) {
      const Value cx = var::x + irandom_range(-64, 64);
      const Value cy = var::y + irandom_range(-96, 96);
      const Value clip = instance_create_depth(cx, cy, depth, objGrassClipping);
      var::direction.of(clip) = irandom_range(85, 95);
    }
    Rumble(0.3, 0.1);
  }
}

KVL_EVENT(kvl_Object_objArenaGrassStack_Other_10) {
  const Value roll = irandom(4);
  // The match controller adds up what the cut grass paid, for the lawn job's result.
  const Value control = instance_find(objFightControl, 0);
  bool tally = false;
  if (Exists(control)) with(control, [&] { tally = var::lawnFunds.exists(); });
  if (roll == 0) {
    const Value amount = clamp(round(global::PlayerLevel / 4), 1, 999);
    for (int32_t i = 0; i < amount.Int(); ++i) instance_create_layer(var::x, var::y, "HUD", objEXP);
    global::AddToEXP += amount;
    if (tally) var::lawnEXP.of(control) += amount;
  }
  if (roll == 1) {
    instance_create_layer(var::x, var::y, "HUD", objCoin);
    global::AddToFunds += 1;
    if (tally) var::lawnFunds.of(control) += 1;
  }
  instance_create_depth(var::x, var::y, var::depth, objImpactEffect);
  global::CutGrass += 1;
  if (global::CutGrass >= global::SpawnedGrass) Call(kvl_Script_scrCompleteAchievement, "GrassWinner");
  instance_destroy();
}

KVL_EVENT(kvl_Object_objArenaGrassStack_Draw_0) {
  kvl_Object_objArenaObstacleParent_Draw_0(self, other);
  const Value x = var::x, y = var::y, leanX = var::leanX, leanY = var::leanY;
  const Value sprite = var::sprite_index, xs = var::image_xscale, ys = var::image_yscale;
  const Value angle = var::image_angle, col = var::col, alpha = var::image_alpha, sep = var::stackSep;
  const Value layers = round(var::hp / 5);
  for (Value i = 0; i < layers; i += sep)
    draw_sprite_ext(sprite, i, x - leanX * i, y - 12 * i - leanY * i, xs, ys, angle, col, alpha);
}
