// The battle top: its creation from three parts and the set-up globals, its step
// (motion on the bowl, spin, contacts, bursts, obstacles, power-ups, shields),
// the broken-value reports, its ability start, its pseudo-3D drawing and the
// player's screen frames.
#include <bit>

#include "game/battle/BattleCommon.h"

namespace kvl::battle {
namespace {

constexpr double kSpawnGrace = 121;     // steps without contacts after creation
constexpr double kKick = 30;            // sideways kick of a contact between tops
constexpr double kShieldKick = 10;      // a third of it off a shield
constexpr double kRestitution = 1.0025; // the bounce gives back a little more than it takes
constexpr double kBigScale = 2.66;      // BigBlades multiplies, SmallBlades divides the scale

// A stat triple from the three parts' bonuses, summed in part order.
Value PartSum(const Value& base, const LinkSymbol& field) {
  Value sum = base;
  const Value parts = var::bladePart;
  for (int32_t i = 0; i < 3; ++i) sum += parts[i][field];
  return sum;
}

Value TopSpeedOf(const Value& spin, const Value& balance, const Value& weight) {
  return clamp(((spin + balance) / 2 - weight / 2) * 2, 35, 100);
}

// The share of full spin left. A top whose full spin is 0 has none left (the
// step would otherwise divide by it and carry an infinity into its speed cap).
Value SpinShare() {
  const Value full = var::topSpin;
  if (full == 0) return 0;
  return var::spinSpeed / full;
}

// b = balance / 10; a balance of 0 counts as 1, so the spin decay and the wobble
// never divide by zero.
Value BalanceFactor() { return NeverZero(var::balance) / 10; }

// The impulse and the sideways kick of a contact between `self` and `o`, along
// the normal from self to o. The impulse is applied whatever the sign of vn:
// tops already moving apart are pulled back towards each other by it. That, and
// each top handling a contact from its own side (so a contact both tops see in
// one frame is handled twice), is the game's feel: the tops grind and chatter
// against each other instead of parting cleanly. Keep it.
void Bounce(const Value& o, const Value& kick) {
  const Value dx = var::x.of(o) - var::x;
  const Value dy = var::y.of(o) - var::y;
  const Value dist = max(point_distance(var::x, var::y, var::x.of(o), var::y.of(o)), 1);
  const Value nx = dx / dist;
  const Value ny = dy / dist;
  const Value dvx = var::xspeed - var::xspeed.of(o);
  const Value dvy = var::yspeed - var::yspeed.of(o);
  const Value vn = dvx * nx + dvy * ny;
  const Value j = -kRestitution * vn;
  var::xspeed += j * nx;
  var::yspeed += j * ny;
  var::xspeed.of(o) -= j * nx;
  var::yspeed.of(o) -= j * ny;
  var::xspeed += -ny * kick;
  var::yspeed += nx * kick;
  var::xspeed.of(o) += ny * kick;
  var::yspeed.of(o) += -nx * kick;
}

void Debris(const Value& x, const Value& y, const Value& depth, const Value& speed) {
  const Value d = instance_create_depth(x, y, depth, objDebris);
  const Value dir = irandom(360);
  var::direction.of(d) = dir;
  var::speed.of(d) = speed;
}

// The burst: the broken base, the three parts flying off, eight pieces of debris.
void BurstSequence() {
  instance_create_depth(var::x, var::y, 0, objBurstEffect);
  const Value parts = var::bladePart;
  for (int32_t i = 0; i < 3; ++i) {
    const Value ox = choose(-64, 64);
    const Value oy = choose(-64, 64);
    const Value p = instance_create_depth(var::x + ox, var::y + oy, var::depth + 1000, objBladeBurstPart);
    var::sprite_index.of(p) = parts[i][var::sprite];
    const Value dir = irandom(360);
    var::direction.of(p) = dir;
    const Value spd = random_range(5, 8);
    var::speed.of(p) = spd;
    var::image_xscale.of(p) = Value(var::image_xscale);
    var::image_yscale.of(p) = Value(var::image_yscale);
  }
  PlaySfx(sndBurst, 5);
  global::FrameTimeMulti = 0;
  var::bursted = 2;
  var::spinSpeed = 0;
  for (int32_t i = 0; i < 8; ++i) {
    const Value ox = choose(-64, 64);
    const Value oy = choose(-64, 64);
    const Value spd = random_range(2, 8);
    const Value d = instance_create_depth(var::x + ox, var::y + oy, var::depth + 1000, objDebris);
    const Value dir = irandom(360);
    var::direction.of(d) = dir;
    var::speed.of(d) = spd;
  }
}

// The nearest other top that has not burst and whose spin is not below 0;
// noone when none is left. The tops are few: a walk over them replaces the
// ordered circle query of the whole room and makes no list.
Value NearestOpponent() {
  Value best = noone;
  Value bestDist = -1;
  const int32_t n = instance_number(objBlade).Int();
  CInstance* self = Self();
  for (int32_t i = 0; i < n; ++i) {
    const Value t = instance_find(objBlade, i);
    // A top found live is read on its record: its place as the fields the
    // reads through its id give, its burst and spin as the numbers its members
    // hold (an id is the top's own exactly when it names this very instance).
    // Anything held otherwise is read through the id.
    CInstance* top = HeldInstance(t);
    double sx, sy, ox, oy;
    const RValue* bursted = top != nullptr ? detail::OwnNumberCell(top, kvlv_bursted) : nullptr;
    const RValue* spin = top != nullptr ? detail::OwnNumberCell(top, kvlv_spinSpeed) : nullptr;
    if (bursted != nullptr && spin != nullptr && detail::OwnFieldRead(self, kvlv_x, &sx) &&
        detail::OwnFieldRead(self, kvlv_y, &sy) && detail::OwnFieldRead(top, kvlv_x, &ox) &&
        detail::OwnFieldRead(top, kvlv_y, &oy)) {
      if (top == self) continue;
      const Value d = point_distance(Value(sx), Value(sy), Value(ox), Value(oy));
      if (bestDist >= 0 && d >= bestDist) continue;
      if (Value(*bursted) < 1 && Value(*spin) >= 0) {
        best = t;
        bestDist = d;
      }
      continue;
    }
    if (var::id.of(t) == Value(var::id)) continue;
    const Value d = point_distance(Value(var::x), Value(var::y), Value(var::x.of(t)), Value(var::y.of(t)));
    if (bestDist >= 0 && d >= bestDist) continue;
    if (var::bursted.of(t) < 1 && var::spinSpeed.of(t) >= 0) {
      best = t;
      bestDist = d;
    }
  }
  return best;
}

void Rumble(const Value& strength, const Value& seconds) { Call(kvl_Script_scrControllerRumble, strength, seconds); }

// Contact with the other top: sound, flash, hint, bounce and kick, the burst
// rule, spin damage, rumble, debris, the hit pause, the damage flash, impact and
// sparks.
void Contact(const Value& o) {
  if (var::spinSpeed > 0) {
    if (Ftm() < 1) {
      PlaySfx(sndClashSlowmo, 1);
    } else {
      const Value s = choose(sndClash1, sndClash2, sndClash3, sndClash4, sndClash5, sndClash6, sndClash7, sndClash8);
      PlaySfx(s, 1);
    }
  }
  const Value midX = var::x + (var::x.of(o) - var::x) / 2;
  const Value midY = var::y + (var::y.of(o) - var::y) / 2;
  if (var::alive.of(o) == 1) {
    if (Ftm() < 1 && !instance_exists(objImpactDirFlash).Truth()) {
      const Value f = instance_create_depth(midX, midY, var::depth + 999, objImpactDirFlash);
      var::timer_destroy.of(f) = 10;
    }
    global::FrameTimeMulti = 1.2;
  }
  // The hint waits for the next battle once this one is decided: shown over the
  // result it would hide it, and the end pause would take the player back to the
  // hub behind the veil.
  const Value control = instance_find(objFightControl, 0);
  const bool decided = Exists(control) && VariableExists(control, var::matchOver) && var::matchOver.of(control) == 1;
  if (global::Tutorial == 3 && !decided) {
    const Value hint = instance_create_layer(display_get_gui_width() / 2, display_get_gui_height() / 3.75, "HUD",
                                             objHUD_TutorialText);
    var::text0.of(hint) = Call(kvl_Script_get_loc, "tut3");
  }
  Bounce(o, kKick);

  const Value myPower = var::currentSpd + var::weightGrams;
  const Value itsPower = var::currentSpd.of(o) + var::weightGrams.of(o);
  if (var::alive == 1 && round(var::spinSpeed) <= round(var::topSpin / 4) &&
      round(var::spinSpeed.of(o)) >= round(var::topSpin.of(o) / 2) &&
      round(var::currentSpd.of(o)) >= round(var::currentSpd / 2))
    var::bursted = 1;

  const bool bothAlive = var::alive == 1 && var::alive.of(o) == 1;
  const bool playerInvolved = var::isPlayer == 1 || var::isPlayer.of(o) == 1;
  bool rumbled = false;
  if (bothAlive && var::damageFrames <= 6) {
    if (round(var::spinSpeed) != 0) var::spinSpeed -= itsPower / 50;
    if (round(var::spinSpeed.of(o)) != 0) var::spinSpeed.of(o) -= myPower / 50;
    var::shake = clamp(round((itsPower + myPower) / 40), 0, 15);
    if (instance_exists(objFightControl).Truth()) var::shake.of(objFightControl) = Value(var::shake);
    if (playerInvolved) {
      const Value r = clamp((myPower + itsPower - 140) / 45, 0.1, 1);
      Rumble(r, 0.1 + r * 0.15);
      rumbled = true;
    }
  }
  if (!rumbled && playerInvolved) Rumble(0.15, 0.15);
  if (var::currentSpd.of(o) <= var::currentSpd / 2) {
    const Value n = irandom_range(2, 4);
    for (int32_t i = 0; i < n.Int(); ++i) Debris(var::x, var::y, var::depth + 1000, var::currentSpd / 1.25);
  }
  if (var::alive == 1 && var::alive.of(o) == 1) {
    if (round(var::damageFrames) <= 0 && round(var::damageFrames.of(o)) <= 0 && global::Inactive <= 0) {
      global::Inactive = 5;
      if (var::shake >= 5) {
        var::bigPauseHit = choose(9, 18, 18);
        global::Inactive = Value(var::bigPauseHit);
      }
    }
    if (myPower <= itsPower) var::damageFrames = clamp(itsPower - myPower, 15, 30);
    if (myPower >= itsPower) var::damageFrames.of(o) = clamp(myPower - itsPower, 15, 60);
    if (!instance_exists(objImpactEffect).Truth()) {
      const Value fx = instance_create_depth(midX, midY, var::depth - 999, objImpactEffect);
      const Value s = clamp(var::currentSpd / var::topSpeed * 3.5, 2.5, 999);
      var::image_xscale.of(fx) = s;
      var::image_yscale.of(fx) = s;
      const Value shake = var::shake;
      const int32_t sparks = floor(clamp(shake * shake * shake / 3, 0, 25)).Int();
      for (int32_t i = 0; i < sparks; ++i) {
        const Value s2 = instance_create_depth(midX, midY, var::depth - 999, objSpark);
        const Value dir = point_direction(var::x, var::y, var::x + var::xspeed, var::y + var::yspeed);
        const Value back = random_range(160, 200);
        const Value fore = random_range(-20, 20);
        var::direction.of(s2) = choose(dir - back, dir - fore);
      }
    }
    var::shake = 0;
  }
}

// A heavier obstacle the top is about to run into mirrors its velocity.
void ObstacleBounce(const Value& dt) {
  const Value ob = instance_place(var::x + var::xspeed / 1.9 * dt * Ftm(), var::y + var::yspeed / 1.9 * dt * Ftm(),
                                  objArenaObstacleParent);
  if (!Exists(ob)) return;
  // An obstacle whose weight and bounce are not set yet (its base has not given
  // them) is passed over rather than read.
  if (!VariableExists(ob, var::weightGrams) || !VariableExists(ob, var::bounciness)) return;
  if (!(var::weightGrams < var::weightGrams.of(ob))) return;
  const Value angle = point_direction(var::x.of(ob), var::y.of(ob), var::x, var::y);
  const Value nx = lengthdir_x(1, angle);
  const Value ny = lengthdir_y(1, angle);
  const Value d = var::xspeed * nx + var::yspeed * ny;
  var::xspeed -= 2 * d * nx;
  var::yspeed -= 2 * d * ny;
  var::xspeed *= var::bounciness.of(ob);
  var::yspeed *= var::bounciness.of(ob);
  if (var::alive == 1) {
    const Value midX = var::x + (var::x.of(ob) - var::x) / 2;
    const Value midY = var::y + (var::y.of(ob) - var::y) / 2;
    const Value n = irandom_range(24, 32);
    for (int32_t i = 0; i < n.Int(); ++i) {
      const Value s = instance_create_depth(midX, midY, var::depth - 999, objSpark);
      const Value out = point_direction(var::x.of(s), var::y.of(s), var::x, var::y) + 90;
      const Value in = point_direction(var::x, var::y, var::x.of(s), var::y.of(s)) + 90;
      var::direction.of(s) = choose(out, in);
    }
    Rumble(0.25, 0.15);
  }
}

void PowerUpPickup(const Value& dt) {
  const Value p = instance_place(var::x + var::xspeed * dt * Ftm(), var::y + var::yspeed * dt * Ftm(), objPowerUp);
  if (!Exists(p) || !(var::iFrames.of(p) <= 0)) return;
  event_user(0);
  instance_destroy(p);
  if (instance_exists(objAchievementController).Truth())
    with(objAchievementController, [&] { Call(kvl_Script_objAchievementController_CollectCube); });
}

// Whether any aura carries a shield: without one the look-ahead query, a precise
// test against every aura's mask, cannot find one. Each aura is asked as
// itself, the question variable_instance_exists asks of it by name.
bool AnyShield() {
  bool any = false;
  with(objBladeAura, [&] { any = any || var::shield.exists(); });
  return any;
}

void ShieldPush(const Value& dt) {
  if (!AnyShield()) return;
  const Value a = instance_place(var::x + var::xspeed * dt * Ftm(), var::y + var::yspeed * dt * Ftm(), objBladeAura);
  if (!Exists(a)) return;
  const Value owner = var::target.of(a);
  if (owner == Value(var::id)) return;
  if (!VariableExists(a, var::shield)) return;
  if (!Exists(owner)) return;  // a shield whose top is gone pushes nothing
  const Value angle = point_direction(var::x, var::y, var::x.of(owner), var::y.of(owner)) + 180;
  var::x += lengthdir_x(8, angle);
  var::y += lengthdir_y(8, angle);
  Bounce(owner, kShieldKick);
}

void ReportNaN(const char* when) {
  const struct {
    const VarName& v;
    const char* name;
  } checks[] = {{var::x, "x"}, {var::y, "y"}, {var::image_xscale, "xscale"}, {var::image_yscale, "yscale"},
                {var::image_angle, "angle"}};
  for (const auto& c : checks) {
    // is_nan of a plain number is whether it is one; anything else asks it.
    const Value v = c.v;
    const bool nan = detail::IsReal(v.v) ? __builtin_isnan(v.v.val) : is_nan(v).Truth();
    if (nan) show_debug_message(std::string(when) + " NaN: " + c.name);
  }
}

// Whether an object has an instance, as instance_exists(object) finds it.
bool SomeOf(int32_t object) {
  CInstance* first = nullptr;
  if (detail::ObjectExistsAsLinked(object, &first)) return first != nullptr;
  return instance_exists(object).Truth();
}

// Whether every value given holds a plain number (kind real).
bool AllReal(std::initializer_list<const Value*> values) {
  for (const Value* v : values)
    if (!detail::IsReal(v->v)) return false;
  return true;
}

// The slice heights of the stack as its loop sums and compares them: h from 0
// in steps of 0.1 while h < 3, the part each falls in (h < 1, h < 2) and
// whether it tops its part (h is 0.9, 1.9 or 2.9). Those are the same sums and
// comparisons at every draw, so they are worked out once and kept with the
// comparison rule and the epsilon they were made under. Only the two rules that
// Number compares by in line are kept; under any other the loop compares.
struct SliceHeights {
  static constexpr int32_t kMost = 40;
  RValueCompareFn rule = nullptr;
  uint64_t epsilon = 0;
  int32_t count = -1;  // -1: not worked out for this rule and epsilon
  double h[kMost];
  uint8_t part[kMost];
  bool top[kMost];
};
SliceHeights g_sliceHeights;

const SliceHeights* HeightsNow() {
  if (g_pRValueCompare != &RValue_CompareCore && g_pRValueCompare != &RValue_CompareDefault) return nullptr;
  SliceHeights& k = g_sliceHeights;
  const uint64_t epsilon = std::bit_cast<uint64_t>(g_MathEpsilon);
  if (k.count >= 0 && k.rule == g_pRValueCompare && k.epsilon == epsilon) return &k;
  k.count = -1;
  int32_t n = 0;
  for (Number h = Number(0); h < 3; h = h + 0.1) {
    if (n == SliceHeights::kMost) return nullptr;  // an epsilon that stops the loop nowhere near 3
    k.h[n] = h.d;
    k.top[n] = h == 0.9 || h == 1.9 || h == 2.9;
    k.part[n] = h < 1 ? 0 : (h < 2 ? 1 : 2);
    ++n;
  }
  k.rule = g_pRValueCompare;
  k.epsilon = epsilon;
  k.count = n;
  return &k;
}

// The stack's 30 slices, ten of each part, each part's sprite read at its first
// slice; the last slice's colour. N is Value, or Number where the top's damage,
// place and lean are plain numbers: the slice position, the jitter and the
// place are then summed as numbers, the operations the values would make, at
// the heights kept (HeightsNow) where they are.
//
// Hurt, each slice is drawn in its own colours and its red silhouette (fog on)
// over it at kHurtVeil of the top's alpha: thirty flat silhouettes, each shaken
// aside on its own, drew the stack as one red blot with no outline, no part and
// no edge of the top left to see. The veil keeps the red and the shiver and lets
// the top's outline and parts show through.
constexpr double kHurtVeil = 0.6;

template <class N>
Value DrawSlices(const Value& parts, const N& damage, bool damaged, bool silhouette, bool inactive, const N& x,
                 const N& y, const N& leanX, const N& leanY, const Value& index, const Value& xscale,
                 const Value& yscale, const Value& angle, const Value& alpha) {
  const N lowest = -damage;
  // With plain numbers, the jitter's bounds are read once for the stack.
  [[maybe_unused]] const auto bounds = [&] {
    if constexpr (std::is_same_v<N, Number>)
      return IntRange(lowest, damage);
    else
      return 0;
  }();
  Value sprite[3];
  bool spriteRead[3] = {false, false, false};
  // With plain numbers, the slices of a part are one run of its sprite, and
  // their veils another.
  SpriteExtRun run[3], veil[3];
  bool runs[3] = {false, false, false}, veils[3] = {false, false, false};
  const Value veilAlpha = silhouette ? alpha * kHurtVeil : Value(0);
  N j = N(0);
  N col = N(c_silver);
  bool first = true;
  const SliceHeights* kept = nullptr;
  if constexpr (std::is_same_v<N, Number>) kept = HeightsNow();
  N h = N(0);
  for (int32_t i = 0;; ++i) {
    bool top;
    int32_t part;
    if (kept != nullptr) {
      if (i == kept->count) break;
      h = N(kept->h[i]);
      top = kept->top[i];
      part = kept->part[i];
    } else {
      if (!(h < 3)) break;
      top = h == 0.9 || h == 1.9 || h == 2.9;
      part = h < 1 ? 0 : (h < 2 ? 1 : 2);
    }
    if (!inactive) {
      if constexpr (std::is_same_v<N, Number>)
        j = clamp(bounds.Draw() * 2, -12, 12);
      else
        j = clamp(irandom_range(lowest, damage) * 2, -12, 12);
    }
    col = N(c_silver);
    if (top) col = N(c_white);
    // The slice's own colour, under the veil when it has one.
    const N own = col;
    if (damaged) col = N(c_red);
    if (!spriteRead[part]) {
      sprite[part] = parts[part][var::sprite];
      spriteRead[part] = true;
      if constexpr (std::is_same_v<N, Number>) {
        runs[part] = run[part].Begin(sprite[part], xscale, yscale, angle, alpha);
        if (silhouette) veils[part] = veil[part].Begin(sprite[part], xscale, yscale, angle, veilAlpha);
      }
    }
    if constexpr (std::is_same_v<N, Number>) {
      const N px = x - leanX * h + j, py = y - 15 * h - leanY * h + j / 2;
      if (silhouette) {
        if (!runs[part] || !run[part].Draw(index, px, py, own))
          draw_sprite_ext(sprite[part], index, px, py, xscale, yscale, angle, own, alpha);
        gpu_set_fog(1, c_red, 0, 0);
        if (!veils[part] || !veil[part].Draw(index, px, py, col))
          draw_sprite_ext(sprite[part], index, px, py, xscale, yscale, angle, col, veilAlpha);
        gpu_set_fog(0, c_white, 0, 0);
      } else if (!runs[part] || !run[part].Draw(index, px, py, col)) {
        draw_sprite_ext(sprite[part], index, px, py, xscale, yscale, angle, col, alpha);
      }
    } else {
      const Value px = x - leanX * h + j, py = y - 15 * h - leanY * h + j / 2;
      if (silhouette) {
        draw_sprite_ext(sprite[part], index, px, py, xscale, yscale, angle, own, alpha);
        gpu_set_fog(1, c_red, 0, 0);
        draw_sprite_ext(sprite[part], index, px, py, xscale, yscale, angle, col, veilAlpha);
        gpu_set_fog(0, c_white, 0, 0);
      } else {
        draw_sprite_ext(sprite[part], index, px, py, xscale, yscale, angle, col, alpha);
      }
    }
    // Fog off after the slice. Undamaged, nothing turns it on again between
    // slices, so once after the first slice leaves the same state as after each.
    if (!damaged && first) gpu_set_fog(0, c_white, 0, 0);
    first = false;
    if (kept == nullptr) h = h + 0.1;
  }
  return Value(col);
}

}  // namespace
}  // namespace kvl::battle

using namespace kvl::battle;

KVL_EVENT(kvl_Object_objBlade_Create_0) {
  // Without the presets the match controller gives, the top is the player's.
  if (!var::target.exists()) var::target = objMouse;
  if (!var::isPlayer.exists()) var::isPlayer = 1;

  Value parts = MakeArray(3);
  for (int32_t i = 0; i < 3; ++i) parts.SetAt(i, global::ActivePart[i]);
  var::bladePart = parts;

  const bool mainMenu = global::room == rmMainMenu;
  if (mainMenu) {
    var::target = objMouse;
    var::isPlayer = 1;
    global::ArenaSlope = 1;
    global::ArenaSize = global::room_width * 2;
    parts.SetAt(0, global::SpinTip_18);
    parts.SetAt(1, Call(kvl_Script_GetRandomItemWithAllAttributes, Array({int64(4)})));
    parts.SetAt(2, Call(kvl_Script_GetRandomItemWithAllAttributes, Array({int64(3)})));
    var::accel = PartSum(global::STATBase_accel, kvlv_add_accel);
    var::topSpin = PartSum(global::STATBase_topSpin, kvlv_add_topSpin);
    var::balance = PartSum(global::STATBase_balance, kvlv_add_balance);
    var::weightGrams = PartSum(global::STATBase_weightGrams, kvlv_add_weightGrams);
    var::topSpeed = TopSpeedOf(var::topSpin, var::balance, var::weightGrams);
  }
  const Value target = var::target;
  if (!mainMenu && (target == objMouse || target == objAiAutobattle)) {
    var::level = global::PlayerLevel;
    var::topSpeed = TopSpeedOf(global::STAT_topSpin, global::STAT_balance, global::STAT_weightGrams);
    var::accel = global::STAT_accel;
    var::topSpin = global::STAT_topSpin;
    var::balance = global::STAT_balance;
    var::weightGrams = global::STAT_weightGrams;
  }
  if (target == objAiPlayer) {
    var::target = instance_nearest(var::x, var::y, objAiPlayer);
    for (int32_t i = 0; i < 3; ++i) parts.SetAt(i, global::Opp_bladePart[i]);
    var::level = global::Opp_Level;
    var::topSpeed = TopSpeedOf(global::Opp_topSpin, global::Opp_balance, global::Opp_weightGrams);
    var::accel = global::Opp_accel;
    var::topSpin = global::Opp_topSpin;
    var::balance = global::Opp_balance;
    var::weightGrams = global::Opp_weightGrams;
    if (global::Time_Day <= 1) var::topSpin = var::topSpin / 2;
    var::spinSpeed = Value(var::topSpin);
  }
  var::spinSpeed = Value(var::topSpin);

  var::currentSpd = 1;
  var::maxMoveSpeed = 100;
  for (const VarName* v : {&var::xspeed, &var::yspeed, &var::realDirection, &var::leanX, &var::leanY, &var::wobble,
                           &var::wx, &var::wy, &var::wTar, &var::wDir, &var::damageFrames, &var::bigPauseHit,
                           &var::timer_abilityGlow, &var::abilityGlowScale, &var::bursted, &var::shake,
                           &var::spinRate, &var::collideWithOpp, &var::reactivateAbilities, &var::boost_speed})
    *v = 0;
  var::timer_wobble = 20;
  var::alive = 1;
  var::timer_spawnIFrames = kSpawnGrace;
  var::launched = 1;

  var::image_xscale = 0.1;
  var::image_yscale = 0.1;
  var::image_xscaleTar = 2;
  var::image_yscaleTar = 2;
  if (global::Unlock[5] == 1) {
    var::image_xscaleTar *= kBigScale;
    var::image_yscaleTar *= kBigScale;
  }
  if (global::Unlock[6] == 1) {
    var::image_xscaleTar /= kBigScale;
    var::image_yscaleTar /= kBigScale;
  }
  if (global::Unlock[20] == 1 && var::isPlayer == 1) var::spinSpeed /= 2;

  if (mainMenu) {
    var::collideWithOpp = 1;
    var::timer_spawnIFrames = 0;
    var::image_xscale = Value(var::image_xscaleTar);
    var::image_yscale = Value(var::image_yscaleTar);
  }
  if (global::Tutorial == 0) {
    var::image_xscale = Value(var::image_xscaleTar);
    var::image_yscale = Value(var::image_yscaleTar);
  }

  const Value shadow = instance_create_layer(var::x, var::y, "Shadows", objShadow_Circle_Blade);
  var::target.of(shadow) = Value(var::id);

  var::friction = global::ArenaFriction;
  var::slope = global::ArenaSlope;
  var::arenaSize = global::ArenaSize;
  var::outBoundsDecel = global::ArenaBoundaryDecel;
  var::arenaCentX = global::room_width / 2;
  var::arenaCentY = global::room_height / 2;
}

KVL_EVENT(kvl_Object_objBlade_Step_0) {
  const Value dt = Dt();
  // Spawn protection.
  if (var::timer_spawnIFrames > 0) {
    var::timer_spawnIFrames -= dt;
    var::collideWithOpp = 0;
  } else if (!place_meeting(var::x, var::y, objBlade).Truth()) {
    var::collideWithOpp = 1;
  }
  // Target point. A target that is gone (its marker destroyed, no cursor in the
  // room) leaves the last point, or the top's own place, as the goal.
  const Value target = var::target;
  if (Exists(target)) {
    var::tx = var::x.of(target);
    var::ty = var::y.of(target);
  } else if (!var::tx.exists()) {
    var::tx = Value(var::x);
    var::ty = Value(var::y);
  }
  if (global::ActivityType == 1 && var::isPlayer == 0) instance_destroy();
  var::friction = global::ArenaFriction;
  var::slope = global::ArenaSlope;
  var::arenaSize = global::ArenaSize;
  var::outBoundsDecel = global::ArenaBoundaryDecel;
  var::arenaCentX = global::room_width / 2;
  var::arenaCentY = global::room_height / 2;
  if (Value(global::Inactive).Truth()) return;

  // Speeds and factors.
  // The pure built-ins below take the variables read as values: their direct
  // forms then compute them in line (a variable place goes through the table).
  // Up to the rim's drain nothing but pure built-ins and the wobble's random
  // number runs, and nothing else writes the top or the battle's time factor:
  // each member is read once into a local, which follows every assignment made
  // to it (a compound one made on the local as on the member), and the member
  // is written where the line writes it. An own member holding a number reads
  // back what was written, so every later line sees the same value.
  const Value x = var::x, y = var::y;
  const Value tx = var::tx, ty = var::ty;
  const Value topSpeed = var::topSpeed;
  Value boost = var::boost_speed;
  const Value tarSpd = clamp(point_distance(x, y, tx, ty) / 150 * topSpeed, 0, topSpeed + boost);
  var::tarSpd = tarSpd;
  Value xspeed = var::xspeed, yspeed = var::yspeed;
  const Value currentSpd = point_distance(x, y, x + xspeed, y + yspeed);
  var::currentSpd = currentSpd;
  const Value cap = clamp((topSpeed + boost) / 100 * SpinShare() * 314, 0, 35);
  var::maxMoveSpeed = cap;
  const Value realDirection = point_direction(x, y, x + xspeed, y + yspeed);
  var::realDirection = realDirection;
  const Value b = BalanceFactor();
  const Value a = clamp((var::accel + boost - var::weightGrams / 2.5) / 600, 0.01, 100);
  Value spin = var::spinSpeed;
  const Value alive = clamp(round(spin), 0, 1);
  var::alive = alive;
  const Value topSpin = var::topSpin;
  const Value wobble = NeverZero(topSpin) / NeverZero(spin) * 200 / (NeverZero(currentSpd) / 1.5);
  var::wobble = wobble;
  const Value ftm = Ftm();

  // Spin decay.
  spin += (-0.005 / b) * dt * ftm;
  var::spinSpeed = spin;
  if (spin < 0) var::spinSpeed = spin = 0;
  if (spin > topSpin) var::spinSpeed = spin = topSpin;
  var::spinRate = spin * 2 * dt * ftm;
  if (ftm <= 0.95) var::spinRate = spin / 10 * dt * ftm;

  // Boost decay: real time, not battle time.
  boost += (0 - boost) / 8 * dt;
  var::boost_speed = boost;

  // Wobble.
  Value timer = var::timer_wobble;
  timer -= dt * ftm;
  var::timer_wobble = timer;
  if (timer <= 0) {
    var::timer_wobble = 1 + wobble / 30;
    var::wDir = irandom(360);
    var::wTar = wobble / b;
  }
  const Value wTar = var::wTar, wDir = var::wDir;
  Value wx = var::wx, wy = var::wy;
  wx += (lengthdir_x(wTar, wDir) - wx) / 2;
  var::wx = wx;
  wy += (lengthdir_y(wTar, wDir) - wy) / 2;
  var::wy = wy;

  // Steering: the blend is not limited to 1, a fast-accelerating top overshoots.
  const Value aim = point_direction(x, y, tx + wx, ty + wy);
  const Value turn = angle_difference(aim, realDirection) % 360;
  const Value vx = lengthdir_x(tarSpd, realDirection + turn);
  const Value vy = lengthdir_y(tarSpd, realDirection + turn);
  var::xspeed = xspeed = clamp(lerp(xspeed, vx, a * dt * ftm), -cap, cap);
  var::yspeed = yspeed = clamp(lerp(yspeed, vy, a * dt * ftm), -cap, cap);

  // The bowl pulls towards its centre, the more the further out.
  const Value centreX = var::arenaCentX, centreY = var::arenaCentY;
  const Value slope = var::slope, arenaSize = var::arenaSize;
  const Value pull = clamp(slope * (point_distance(x, y, centreX, centreY) / arenaSize) / 5, 0, slope / 33);
  const Value toCentre = point_direction(x, y, centreX, centreY);
  xspeed += lengthdir_x(pull, toCentre) * dt * ftm;
  var::xspeed = xspeed;
  yspeed += lengthdir_y(pull, toCentre) * dt * ftm;
  var::yspeed = yspeed;

  // The rim drains spin.
  if (alive == 1 && distance_to_point(centreX, centreY) > arenaSize / 2.1 && spin > 0) {
    var::damageFrames = 10;
    spin -= var::outBoundsDecel * dt * ftm;
    var::spinSpeed = spin;
    var::spinSpeed = spin = clamp(spin, 0, 99999);
    if (var::isPlayer == 0 && spin == 0) Call(kvl_Script_scrCompleteAchievement, "KnockOutOpponent");
  }

  // Burst, stomp, nearest opponent, contact.
  if (var::bursted == 1) BurstSequence();
  if (var::bursted > 0) var::spinSpeed = 0;
  // Without a stomp in the room nothing can meet one: the query is left out.
  if (SomeOf(objGodzilla) && place_meeting(var::x, var::y, objGodzilla).Truth() &&
      var::stomped.of(objGodzilla) == 1 && var::bursted == 0)
    var::bursted = 1;
  var::nearestOpp = NearestOpponent();
  if (var::bursted > 0) var::collideWithOpp = 0;
  if (var::collideWithOpp == 1 && Exists(var::nearestOpp)) {
    const Value nx = var::x + var::xspeed * dt * Ftm();
    const Value ny = var::y + var::yspeed * dt * Ftm();
    const Value o = instance_place(nx, ny, var::nearestOpp);
    if (Exists(o) && var::id.of(o) != Value(var::id) && var::collideWithOpp.of(o) == 1) Contact(o);
  }

  // Obstacles, power-ups, shields.
  ObstacleBounce(dt);
  PowerUpPickup(dt);
  ShieldPush(dt);

  if (var::damageFrames > 0) var::damageFrames -= dt * Ftm();
  if (var::alive == 1) instance_create_depth(var::x, var::y, var::depth + var::sprite_height, objBladeTrail);
  if (var::alive == 1) {
    var::x += var::xspeed * dt * Ftm();
    var::y += var::yspeed * dt * Ftm();
  }
}

KVL_EVENT(kvl_Object_objBlade_Step_2) { ReportNaN("STEP"); }

KVL_EVENT(kvl_Object_objBlade_Other_4) { ReportNaN("CREATE"); }

// User event 0: a power-up was collected; the parts' abilities start.
KVL_EVENT(kvl_Object_objBlade_Other_10) {
  Call(kvl_Script_scrActivateAbilities);
  Call(kvl_Script_scrReactivateAbilities);
  var::timer_abilityGlow = 180;
  var::abilityGlowScale = 0;
  global::FrameTimeMulti = 0;
  const Value s = choose(sndAbilityStart1, sndAbilityStart2, sndAbilityStart3, sndAbilityStart4);
  PlaySfx(s, 5);
}

KVL_EVENT(kvl_Object_objBlade_Draw_0) {
  const Value dt = Dt();
  const Value ftm = Ftm();
  const Value control = instance_find(objFightControl, 0);
  if (Exists(control) && VariableExists(control, var::timer_startMatch))
    var::launched = var::timer_startMatch.of(control) <= 1 ? 1 : 0;
  var::depth = -var::y;
  const bool inactive = Value(global::Inactive).Truth();
  if (!inactive && var::collideWithOpp == 1) {
    var::image_xscale += (var::image_xscaleTar - var::image_xscale) / 8;
    var::image_yscale += (var::image_yscaleTar - var::image_yscale) / 8;
  }

  // The player's steering aid: a line to the cursor, or an arrow with a gamepad.
  const Value target = var::target;
  if (target == objMouse && Exists(target)) {
    const Value input = instance_find(objInputController, 0);
    const Value pad = Exists(input) ? Value(var::usingController.of(input)) : Value(0);
    if (pad == 0) {
      draw_line_width_color(var::x, var::y, var::x.of(target), var::y.of(target), 8, c_white, c_white);
    } else if (pad.Truth() && global::room != rmMainMenu) {
      var::pDir = point_direction(var::x, var::y, var::x.of(target), var::y.of(target));
      var::px = lengthdir_x(var::currentSpd * 6, var::pDir);
      var::py = lengthdir_y(var::currentSpd * 6, var::pDir);
      var::pScaleX = clamp(var::currentSpd / 30, 1, 2);
      var::pScaleY = clamp(var::currentSpd / 30, 1, 1.6);
      draw_sprite_ext(sprAimArrow, 0, var::x + var::px, var::y + var::py, var::image_xscale / 2.6 * var::pScaleX,
                      var::image_yscale / 2.6 / var::pScaleY, var::pDir, c_white, 1);
    }
  }

  const bool alive = Value(var::alive).Truth();
  // The spin rate read as a value: clamp's direct form takes it in line.
  if (alive) var::image_angle -= clamp(Value(var::spinRate), 4 + var::currentSpd / 20, 40);

  // The room's size (read only for a top in play) and the slope read once:
  // nothing between the reads writes them (never_zero is pure).
  Value roomW, roomH;
  if (alive) roomW = global::room_width, roomH = global::room_height;
  if (alive && distance_to_point(roomW / 2, roomH / 2) < var::arenaSize / 2) {
    const Value slope = var::slope;
    var::leanX = (var::x / roomW - 0.5) * slope + NeverZero(-var::xspeed) / 2;
    var::leanY = (var::y / roomH - 0.5) * slope + NeverZero(-var::yspeed) / 2;
  } else if (alive) {
    var::leanX = 0;
    var::leanY = 0;
  } else {
    var::leanX += ((var::arenaCentX - var::x) / 75 - var::leanX) / 12 * dt * ftm;
    var::leanY += (-24 - var::leanY) / 4 * dt * ftm;
  }

  // The stack: 30 slices, ten of each part, 1.5 pixels apart. The slice
  // position is summed in steps of 0.1 and compared as scripts compare, so the
  // loop ends after 2.9 and the part boundaries fall at 1 and 2.
  if (var::launched == 1 && var::bursted == 0) {
    const Value parts = var::bladePart;
    const Value damage = var::damageFrames;
    const bool damaged = damage > 0;
    // Nothing in the loop writes the top's place, lean or image: read once.
    const Value x = var::x, y = var::y, leanX = var::leanX, leanY = var::leanY;
    const Value index = var::image_index, xscale = var::image_xscale, yscale = var::image_yscale;
    const Value angle = var::image_angle, alpha = var::image_alpha;
    // Damaged, the fog's switch is round(damage - 1): on, each slice gets its
    // red veil (DrawSlices); off (from 1.5 frames left down to 0.5), every slice
    // is only tinted red. The switch is set once before the first slice and
    // turned off once after the last.
    const bool silhouette = damaged && round(damage - 1) != 0;
    if (damaged && !silhouette) gpu_set_fog(0, c_red, 0, 0);
    // The slices' sums as plain numbers when what they read is held as such:
    // the same operations on the same numbers, so the same draws.
    const Value col = AllReal({&damage, &x, &y, &leanX, &leanY})
                          ? DrawSlices(parts, Number(damage.v.val), damaged, silhouette, inactive, Number(x.v.val),
                                       Number(y.v.val), Number(leanX.v.val), Number(leanY.v.val), index, xscale,
                                       yscale, angle, alpha)
                          : DrawSlices(parts, damage, damaged, silhouette, inactive, x, y, leanX, leanY, index,
                                       xscale, yscale, angle, alpha);
    if (damaged) gpu_set_fog(0, c_white, 0, 0);
    var::col = col;  // the last slice's colour, as each slice left it
  }

  if (alive && var::timer_abilityGlow > 0) {
    var::timer_abilityGlow -= dt * ftm;
    var::abilityGlowScale += (1 - var::abilityGlowScale) / 6 * dt * ftm;
    draw_sprite_ext(sprAbilityGlow, 0, var::x + var::xspeed - var::leanX, var::y + var::yspeed - var::leanY - 32,
                    var::abilityGlowScale * 1.8,
                    var::abilityGlowScale * 6 * (0.5 + var::timer_abilityGlow / 180) + var::leanY / 10, var::leanX,
                    c_white, var::timer_abilityGlow / 100);
  }

  if (alive && var::currentSpd >= var::maxMoveSpeed / 3.5) {
    const int32_t n = round(var::spinSpeed / 5).Int();
    // A spark's creation leaves the top as it was.
    const Value x = var::x, y = var::y, back = var::realDirection + 180;
    for (int32_t i = 0; i < n; ++i) {
      const Value s = instance_create_depth(x, y, 0, objSpark);
      const Value spread = random_range(-20, 20);
      CInstance* spark = HeldInstance(s);
      SetOn(spark, s, var::direction, back + spread);
      SetOn(spark, s, var::image_xscale, 0.75);
      SetOn(spark, s, var::image_yscale, 0.75);
      SetBuiltinOn(spark, s, var::sprite_index, sprSpeedSpark);
    }
  }
  if (global::room == rmMainMenu) var::spinSpeed = Value(var::topSpin);
}

// The player's screen frames: red while hurt, a faint white after an ability start.
KVL_EVENT(kvl_Object_objBlade_Draw_64) {
  if (var::isPlayer != 1) return;
  if (round(var::damageFrames) > 0)
    draw_sprite_stretched_ext(sprScreenFrame, 0, 0, 0, 1920, 1080, c_red, clamp(var::damageFrames / 15 / 2, 0.5, 1));
  if (round(var::timer_abilityGlow) > 0)
    draw_sprite_stretched_ext(sprScreenFrame, 0, 0, 0, 1920, 1080, c_white, var::timer_abilityGlow / 100 / 16);
}
