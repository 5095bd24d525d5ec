// The sixteen aura presets of the abilities, in the order the abilities test them.
#include "game/parts/AuraPresets.h"

namespace kvl::parts {
namespace {

constexpr double kCopy = -1;  // yscale takes the aura's xscale

const AuraPreset kPresets[kAuraPresetCount] = {
    // name, opponent, xscale lo/hi, +random, yscale, moveLerp lo/hi, from scale, sprite, alpha, rot lo/hi, life, hit, step, shield
    {"DamageAura", false, 3.8, 3.8, 0, 3.8, 1, 1, false, sprAura_DamageAura, 1, 10, 10, 5, 1, 0, false},
    {"SlowmoAura", true, 2, 2, 0, 2, 1, 1, false, sprAura_SlowmoAura, 1, 4, 4, 3, 0, 3, false},
    {"TargetAura", true, 1.2, 1.8, 0, kCopy, 4, 4, false, sprAura_Target, 1, 0.5, 4, 999, 0, 0, false},
    {"BoostSpeed", false, 2, 2, 0, 2, 2, 2, false, sprAura_BoostSpeed, 0.85, 15, 15, 5, 0, 2, false},
    {"AntiPCubeAura", true, 3, 3, 0, kCopy, 4, 4, false, sprAura_AntiPCubeAura, 1, 0.1, 0.2, 10, 0, 4, false},
    {"ShieldAura", false, 3, 3, 0, kCopy, 2, 2, false, sprAura_ShieldAura, 1, 3, 4, 5, 0, 0, true},
    {"AccelHitUpAura", false, 1.75, 1.75, 0, 1.75, 2, 2, false, sprAura_AccelHitUp, 0.85, 5, 5, 15, 2, 0, false},
    {"OppWeightHitDownAura", true, 1.75, 1.75, 0, 1.75, 2, 2, false, sprAura_OppWeightHitDownAura, 0.85, 5, 5, 15, 3, 0,
     false},
    {"WeightHitUpAura", false, 1.75, 1.75, 0, 1.75, 2, 2, false, sprAura_WeightHitUpAura, 0.85, 5, 5, 15, 4, 0, false},
    {"TimerDamageAura", true, 2.3, 2.3, 0, 2.3, 1, 1, false, sprAura_TimerDamageAura, 1, 2, 2, 7, 0, 5, false},
    {"SpinUpOppAura", false, 2, 2, 0, 2, 1.4, 1.4, false, sprAura_SpinUpOppAura, 0.85, 3, 3, 5, 0, 6, false},
    {"GhostDamageAura", true, 1.35, 1.35, 0.5, kCopy, 2, 4, true, sprAura_GhostDamageAura, 0.8, 2, 2, 999, 5, 7, false},
    {"PoisonAura", true, 3.2, 3.2, 0, kCopy, 3, 3, false, sprAura_PoisonAura, 1, 1, 3, 5, 0, 8, false},
    {"SpinFromPCubeAura", true, 2.9, 2.9, 0, 2.9, 1, 1, false, sprAura_SpinFromPCubeAura, 0.75, 1, 1, 10, 0, 9, false},
    {"DoubleTargetAura", true, 1.1, 1.2, 0, kCopy, 10, 10, false, sprAura_Target, 1, 2.5, 6, 999, 0, 0, false},
    {"DoubleTargetAura", false, 1.1, 1.2, 0, kCopy, 10, 10, false, sprAura_Target, 1, 2.5, 6, 999, 0, 0, false},
};

// A preset's value: the number itself, or a draw between the two ends.
Value Ranged(double lo, double hi) {
  if (lo == hi) return lo;
  return random_range(lo, hi);
}

}  // namespace

const AuraPreset& GetAuraPreset(int id) { return kPresets[id]; }

Value CreateAura(int id) {
  const AuraPreset& p = kPresets[id];
  const Value target = p.onOpponent ? Value(var::nearestOpp) : Value(var::id);
  const Value topXscale = var::image_xscale;
  const Value topYscale = var::image_yscale;
  Value aura = instance_create_layer(var::x, var::y, "Instances", objBladeAura);
  // Set in this order, each random value drawn as its variable is set.
  with(aura, [&] {
    var::target = target;
    Value xs = topXscale * Ranged(p.xscaleLo, p.xscaleHi);
    if (p.xscaleAdd > 0) xs += random(p.xscaleAdd);
    var::xscale = xs;
    var::yscale = p.yscale == kCopy ? Value(var::xscale) : topYscale * p.yscale;
    var::moveLerp = p.moveLerpFromScale ? var::xscale * Ranged(p.moveLerpLo, p.moveLerpHi)
                                        : Ranged(p.moveLerpLo, p.moveLerpHi);
    var::sprite_index = p.sprite;
    var::tarAlpha = p.tarAlpha;
    var::rotStep = Ranged(p.rotStepLo, p.rotStepHi);
    var::timer_destroy = p.timerDestroy;
    var::onHit = p.onHit;
    var::eachStep = p.eachStep;
    if (p.shield) var::shield = 1;
  });
  return aura;
}

}  // namespace kvl::parts
