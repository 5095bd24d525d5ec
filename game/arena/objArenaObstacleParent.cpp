// The parent of everything a top can run into: weight, hit points, hit flash,
// bounce and two switches (shoved by tops, giving way to heavier obstacles).
// A top at least as heavy as the obstacle hurts and shoves it; a lighter
// obstacle gives way to a heavier one; spent hit points remove it once its flash
// is over. Its Draw draws the children that keep it, in four styles.
#include <type_traits>

#include "game/arena/ArenaCommon.h"

using namespace kvl::arena;

namespace kvl::arena {
namespace {

// Pushes the running obstacle straight away from `from` by its speed this frame.
void PushAwayFrom(const Value& from, const Value& speed, const Value& dt) {
  const Value fx = var::x.of(from), fy = var::y.of(from);
  var::x += lengthdir_x(speed, point_direction(var::x, var::y, fx, fy) + 180) * dt;
  var::y += lengthdir_y(speed, point_direction(var::x, var::y, fx, fy) + 180) * dt;
}

// The jitter of a flashing obstacle: an even number of at most 12 pixels; none
// while the flash is under one frame (its whole part is 0), drawn without a
// random number then.
Value Jitter(const Value& d) {
  if (d < 1 && d > -1) return 0;
  return clamp(irandom_range(-d, d) * 2, -12, 12);
}

// Whether every value given holds a plain number (kind real).
bool AllReal(std::initializer_list<const Value*> values) {
  for (const Value* v : values)
    if (!detail::IsReal(v->v)) return false;
  return true;
}

// The stack style: the sub-images from 0 below n in steps of sep, each 12
// pixels a step higher and leaning with the slope, jittered while flashing.
// N is Value, or Number where the count, the step, the place and the lean are
// plain numbers: the operations the values would make.
// A flash held as a plain number is compared once for the whole stack under
// either of the runtime's comparison rules: the same comparison of the same
// number gives the same answer at every slice. A flash of another kind (whose
// comparison may raise) or another rule is compared at each slice.
template <class N>
void DrawStack(const N& n, const N& sep, const Value& flash, const N& x, const N& y, const N& leanX, const N& leanY,
               const Value& sprite, const Value& xs, const Value& ys, const Value& angle, const Value& col,
               const Value& alpha) {
  // With plain numbers, the stack is one run of its sprite.
  SpriteExtRun run;
  bool inRun = false;
  if constexpr (std::is_same_v<N, Number>) inRun = run.Begin(sprite, xs, ys, angle, alpha);
  const bool once = detail::IsReal(flash.v) &&
                    (g_pRValueCompare == &RValue_CompareCore || g_pRValueCompare == &RValue_CompareDefault);
  const bool still = once && flash < 1 && flash > -1;
  for (N i = N(0); i < n;) {
    const Value s = still ? Value(0) : Jitter(flash);
    if constexpr (std::is_same_v<N, Number>) {
      const Value px = x - leanX * i + s, py = y - 12 * i - leanY * i + s / 2;
      if (!inRun || !run.Draw(i, px, py, col)) draw_sprite_ext(sprite, i, px, py, xs, ys, angle, col, alpha);
    } else {
      draw_sprite_ext(sprite, i, x - leanX * i + s, y - 12 * i - leanY * i + s / 2, xs, ys, angle, col, alpha);
    }
    if constexpr (std::is_same_v<N, Value>)
      i += sep;  // the compound assignment, whatever the step holds
    else
      i = i + sep;
  }
}

}  // namespace

// The obstacle's reaction to a touching top (`top`), shared with the children
// that run it inside their own collision events.
void ObstacleHitByTop(const Value& top) {
  const Value weight = var::weightGrams;
  const Value topWeight = var::weightGrams.of(top);
  if (!(weight <= topWeight)) return;
  const Value spd = var::currentSpd.of(top);
  if (var::hp > 0 && var::damageFrames <= 0) {
    var::hp -= clamp((topWeight - weight) / 100, 0, 100) * spd;
    var::damageFrames += var::stunTime + round(spd / 2000);
  }
  if (var::movable) {
    const Value speed = round(spd / (weight / 25));
    var::speed = speed;
    const Value tx = var::x.of(top), ty = var::y.of(top);
    var::direction = point_direction(tx, ty, tx + var::xspeed.of(top), ty + var::yspeed.of(top));
    var::image_angle += round(var::spinSpeed.of(top) / weight);
    PushAwayFrom(top, var::speed, Dt());
  }
}

}  // namespace kvl::arena

KVL_EVENT(kvl_Object_objArenaObstacleParent_Create_0) {
  var::weightGrams = 70;
  var::bounciness = 2;
  var::hp = 9999;
  var::drawType = 0;
  var::stunTime = 3;
  var::collidable = 1;
  var::movable = 1;
  var::z = 0;
  var::friction = global::ArenaFriction * var::weightGrams;
  var::slope = global::ArenaSlope;
  var::arenaSize = global::ArenaSize;
  var::damageFrames = 0;
  var::leanX = 0;
  var::leanY = 0;
  var::stackSep = 0.5;
  var::image_xscale = 2;
  var::image_yscale = var::image_xscale;
}

KVL_EVENT(kvl_Object_objArenaObstacleParent_Step_0) {
  Value flash = var::damageFrames;
  if (flash > 0) {
    flash -= Dt();
    var::damageFrames = flash;
  }
  if (var::hp <= 0 && flash <= 0) event_user(0);
  var::friction = global::ArenaFriction * var::weightGrams;
  var::slope = global::ArenaSlope;
  var::arenaSize = global::ArenaSize;
}

KVL_EVENT(kvl_Object_objArenaObstacleParent_Collision_11) { ObstacleHitByTop(OtherOf(other, self)); }

KVL_EVENT(kvl_Object_objArenaObstacleParent_Collision_27) {
  if (!var::collidable) return;
  const Value o = OtherOf(other, self);
  if (!(var::weightGrams <= var::weightGrams.of(o))) return;
  var::speed += var::speed.of(o) - var::speed;
  move_bounce_all(true);
  PushAwayFrom(o, var::speed, Dt());
}

KVL_EVENT(kvl_Object_objArenaObstacleParent_Other_10) { instance_destroy(); }

namespace kvl::arena {
namespace {

// The built-ins the draw reads and writes as its record's fields.
enum DrawField : size_t { kX, kY, kDepth, kHspeed, kVspeed, kXscale, kYscale, kAngle, kAlpha, kDrawFields };
constexpr const VarName* kDrawNames[kDrawFields] = {&var::x,      &var::y,            &var::depth,
                                                    &var::hspeed, &var::vspeed,       &var::image_xscale,
                                                    &var::image_yscale, &var::image_angle, &var::image_alpha};
constexpr uint32_t kDrawWritten = 1u << kDepth;

// An own member's number when it holds a value of kind real.
[[gnu::always_inline]] inline bool RealOf(CInstance* self, const LinkSymbol& s, double* out) {
  const RValue* cell = detail::OwnNumberCell(self, s);
  if (cell == nullptr || cell->kind != VALUE_REAL) return false;
  *out = cell->val;
  return true;
}

// name = n for an own member: in place over a member that holds a number, as
// the assignment writes a number over a number; the assignment otherwise.
[[gnu::always_inline]] inline void SetMember(CInstance* self, const VarName& name, Number n) {
  const Value v(n.d);
  if (RValue* cell = detail::OwnNumberCell(self, *name.symbol)) {
    *cell = v.v;
    return;
  }
  name = v;
}

// The billboard, wall and stack styles (1 to 3), on the draw's place and lean
// as plain numbers (N = Number) or as values, its flash and colour as values.
template <class N>
void DrawOtherStyle(const Value& type, const N& x, const N& y, const N& leanX, const N& leanY, const Value& flash,
                    const Value& col) {
  if (type == 1) {
    const Value s = Jitter(flash);
    Call(kvl_Script_draw_billboard, var::sprite_index, var::image_index, x - leanX + s, y - leanY + s / 2,
         var::image_xscale, var::image_yscale + leanY / 4, col, var::image_alpha);
  } else if (type == 2) {
    Call(kvl_Script_draw_wall, var::sprite_index, var::image_index, 0, var::image_xscale,
         var::image_yscale * UprightFactor(), var::image_angle, 0, 0, 1, var::depth, col, var::image_alpha);
  } else if (type == 3) {
    const Value n = var::image_number, sep = var::stackSep;
    const Value sprite = var::sprite_index, xs = var::image_xscale, ys = var::image_yscale;
    const Value angle = var::image_angle, alpha = var::image_alpha;
    // The sub-image and the place summed as plain numbers when what they read
    // is held as such: the same operations on the same numbers.
    if constexpr (std::is_same_v<N, Number>) {
      if (AllReal({&n, &sep}))
        DrawStack(Number(n.v.val), Number(sep.v.val), flash, x, y, leanX, leanY, sprite, xs, ys, angle, col, alpha);
      else
        DrawStack(n, sep, flash, Value(x), Value(y), Value(leanX), Value(leanY), sprite, xs, ys, angle, col, alpha);
    } else if (AllReal({&n, &sep, &x, &y, std::addressof(leanX), std::addressof(leanY)})) {
      DrawStack(Number(n.v.val), Number(sep.v.val), flash, Number(x.v.val), Number(y.v.val), Number(leanX.v.val),
                Number(leanY.v.val), sprite, xs, ys, angle, col, alpha);
    } else {
      DrawStack(n, sep, flash, x, y, leanX, leanY, sprite, xs, ys, angle, col, alpha);
    }
  }
}

// The draw's lines on plain numbers: the instance's built-ins as its record's
// fields, its flash, the bowl's size, the slope and the style as the numbers
// its members hold and the room's size as plain numbers. Every read comes
// before the first write and none has an effect, so false (nothing done) when
// any of them is held otherwise leaves the whole draw to the lines on values.
// The operations are the ones the values make on the same numbers, the writes
// and the calls the same, in the same order.
bool DrawOnNumbers(CInstance* self) {
  OwnRecord<kDrawFields> record;
  if (!record.Bind(kDrawNames, kDrawWritten)) return false;
  double flashD, sizeD, slopeD, typeD;
  if (!RealOf(self, kvlv_damageFrames, &flashD) || !RealOf(self, kvlv_arenaSize, &sizeD) ||
      !RealOf(self, kvlv_slope, &slopeD) || !RealOf(self, kvlv_drawType, &typeD))
    return false;
  const Value roomWV = global::room_width, roomHV = global::room_height;
  if (!detail::IsReal(roomWV.v) || !detail::IsReal(roomHV.v)) return false;
  const Number x(record.Read(kX)), y(record.Read(kY));
  record.Write(kDepth, (-y).d);
  const Number flash(flashD);
  const Number col(flash <= 0 ? kWhite : kRed);
  SetMember(self, var::col, col);
  const Number roomW(roomWV.v.val), roomH(roomHV.v.val);
  Number leanX(0), leanY(0);
  if (Number(Motion_DistanceToPoint(self, (roomW / 2).d, (roomH / 2).d)) < Number(sizeD) / 2) {
    const Number k = Number(slopeD) / 100 * 48;
    leanX = Number(record.Read(kHspeed)) / 32 + k * (x / roomW - 0.5);
    leanY = Number(record.Read(kVspeed)) / 32 + k * (y / roomH - 0.5);
  }
  SetMember(self, var::leanX, leanX);
  SetMember(self, var::leanY, leanY);
  const Number type(typeD);
  const Value flashV(flash.d), colV(col.d);
  if (type == 0) {
    const Number s = flash < 1 && flash > -1 ? Number(0) : clamp(irandom_range(-flash, flash) * 2, -12, 12);
    draw_sprite_ext(var::sprite_index, var::image_index, x + s, y + s / 2, Number(record.Read(kXscale)),
                    Number(record.Read(kYscale)) - leanY / 8, Number(record.Read(kAngle)) + leanX, col,
                    Number(record.Read(kAlpha)));
  } else {
    DrawOtherStyle(Value(type.d), x, y, leanX, leanY, flashV, colV);
  }
  return true;
}

}  // namespace
}  // namespace kvl::arena

KVL_EVENT(kvl_Object_objArenaObstacleParent_Draw_0) {
  if (DrawOnNumbers(self)) return;
  const Value x = var::x, y = var::y;
  var::depth = -y;
  const Value flash = var::damageFrames;
  const Value col = flash <= 0 ? Value(kWhite) : Value(kRed);
  var::col = col;
  const Value roomW = global::room_width, roomH = global::room_height;
  Value leanX = 0, leanY = 0;
  if (distance_to_point(roomW / 2, roomH / 2) < var::arenaSize / 2) {
    const Value k = var::slope / 100 * 48;
    leanX = var::hspeed / 32 + k * (x / roomW - 0.5);
    leanY = var::vspeed / 32 + k * (y / roomH - 0.5);
  }
  var::leanX = leanX;
  var::leanY = leanY;
  const Value type = var::drawType;
  if (type == 0) {
    const Value s = Jitter(flash);
    draw_sprite_ext(var::sprite_index, var::image_index, x + s, y + s / 2, var::image_xscale,
                    var::image_yscale - leanY / 8, var::image_angle + leanX, col, var::image_alpha);
  } else {
    DrawOtherStyle(type, x, y, leanX, leanY, flash, col);
  }
}
