// What an aura does: AuraOnHit when it touches a top other than the one it
// follows, AuraEachStep every step. Amounts marked per step scale with the frame
// time (never with the slow motion), so an aura's effect follows real time.
#include "game/link/Kvl.h"
#include "game/parts/PartsCommon.h"

namespace kvl {
namespace {

using parts::StatMarker;
using parts::TargetInstance;

constexpr int kHitCooldown = 10;  // steps between two hits of one aura

// Exists(target), with an id held as a plain number tested as instance_exists
// tests it, without a call of the built-in.
bool TargetExists(const Value& target) {
  if (target.Kind() == VALUE_REAL) {
    if (target.v.val < 0) return false;
    bool exists;
    if (detail::InstanceExists(static_cast<int32_t>(target.v.val), &exists)) return exists;
  }
  return Exists(target);
}

// NAME.of(target) for a target found once (the instance that the reads and
// writes through the target reach, or, for one that is only read, that the
// reads reach): a member of the instance that holds a plain number is read and
// written in its cell (a copy of it, and a number over a number, as the reads
// and writes through the target do); anything else goes through the target.
struct TargetMember : Assignable<TargetMember> {
  const VarName& name;
  const Value& target;
  CInstance* instance;
  RValue* Cell() const {
    RValue* cell = instance != nullptr ? detail::OwnNumberCell(instance, *name.symbol) : nullptr;
    return cell != nullptr && cell->kind == VALUE_REAL ? cell : nullptr;
  }
  Value get() const {
    if (const RValue* cell = Cell()) return Value(*cell);
    return name.of(target);
  }
  void set(const Value& v) const {
    if (v.Kind() == VALUE_REAL)
      if (RValue* cell = Cell()) {
        *cell = v.v;
        return;
      }
    name.of(target) = v;
  }
  const TargetMember& operator=(const Value& v) const { return set(v), *this; }
};

// Markers of the every-step kinds: one on screen at a time, whoever made it. An
// aura that ran out this step is already gone when its last step acts: its
// own marker has no place to rise from, and none is made. An anchor already
// known to exist (the target the kind acted on) is not looked for again.
void StepMarker(const Value& anchor, int32_t icon, bool exists = false) {
  if (!exists && !TargetExists(anchor)) return;
  if (!instance_exists(objStatChangeParticle).Truth()) StatMarker(anchor, icon);
}

}  // namespace
}  // namespace kvl

// self: the aura; other: the top it touched. A kind that reads the aura's own
// top does nothing once that top is gone (a missing instance cannot be read).
KVL_SCRIPT(kvl_Script_AuraOnHit) {
  const Value kind = var::onHit;
  const Value f = StepFactor();
  const Value target = var::target;
  const Value touched = var::id.of(InstanceId(other));
  if (kind == 1) {  // DamageAura
    if (!Exists(target)) return {};
    var::spinSpeed.of(touched) -= var::level.of(target) / 15 * f;
    var::iFrames = kHitCooldown;
    StatMarker(touched, sprAbility_SpinLoss);
  } else if (kind == 2) {  // AccelHitUpAura
    if (!Exists(target)) return {};
    var::accel.of(target) += 0.25 * f;
    var::iFrames = kHitCooldown;
    StatMarker(target, sprAura_AccelHitUp);
  } else if (kind == 3) {  // OppWeightHitDownAura
    if (!Exists(target)) return {};
    if (Value(var::weightGrams.of(target)) >= 5) var::weightGrams.of(target) -= 5 * f;
    var::iFrames = kHitCooldown;
    StatMarker(target, sprMarker_WeightDown);
  } else if (kind == 4) {  // WeightHitUpAura
    if (!Exists(target)) return {};
    var::weightGrams.of(target) += 5 * f;
    var::iFrames = kHitCooldown;
    StatMarker(target, sprMarker_WeightUp);
  } else if (kind == 5) {  // GhostDamageAura: it passes to the top that touched it
    var::target = touched;
    var::iFrames = kHitCooldown;
  }
  return {};
}

KVL_SCRIPT(kvl_Script_AuraEachStep) {
  const Value kind = var::eachStep;
  if (kind == 0) return {};
  const Value f = StepFactor();
  const Value target = var::target;
  if (kind == 4) {  // AntiPCubeAura
    if (place_meeting(var::x, var::y, objPowerUp).Truth()) instance_destroy(objPowerUp);
    return {};
  }
  if (!TargetExists(target)) return {};
  // The target's variables, the instance found once (the writes below change
  // no instance's life).
  CInstance* const instance = TargetInstance(target);
  const auto of = [&](const VarName& name) { return TargetMember{{}, name, target, instance}; };
  if (kind == 2) {  // BoostSpeed
    of(var::boost_speed) = 50;
  } else if (kind == 3) {  // SlowmoAura: once a step, whatever the frame time
    of(var::spinRate) = 1;
    of(var::xspeed) = of(var::xspeed) / 2;
    of(var::yspeed) = of(var::yspeed) / 2;
  } else if (kind == 5) {  // TimerDamageAura
    const Value control = objFightControl;
    // Read through the object: its first live instance, found once.
    const TargetMember timeMax{{}, var::matchTimeMax, control, detail::FirstOfObject(objFightControl)};
    const TargetMember time{{}, var::matchTime, control, timeMax.instance};
    of(var::spinSpeed) -= (timeMax - time) / 400 * f;
    StepMarker(target, sprAbility_SpinLoss, true);
  } else if (kind == 6) {  // SpinUpOppAura: more the more auras there are
    const Value n = instance_number(objBladeAura);
    of(var::spinSpeed) += n / 150 * f;
    if (n > 0) StepMarker(target, sprAbility_SpinGain, true);
  } else if (kind == 7) {  // GhostDamageAura: drains its top while it lies on it
    if (place_meeting(var::x, var::y, target).Truth()) {
      of(var::spinSpeed) -= 0.05 * f;
      StepMarker(Value(var::id), sprAbility_SpinLoss);
    }
  } else if (kind == 8) {  // PoisonAura
    of(var::spinSpeed) -= 0.0033 * f;
    StepMarker(Value(var::id), sprAbility_SpinLoss);
  } else if (kind == 9) {  // SpinFromPCubeAura: refills the owner once, then ends
    if (place_meeting(var::x, var::y, objPowerUp).Truth()) {
      const Value owner = var::nearestOpp.of(target);
      if (!Exists(owner)) return {};
      var::spinSpeed.of(owner) = Value(var::topSpin.of(owner));
      instance_destroy();
    }
  }
  return {};
}

KVL_SCRIPT(kvl_GlobalScript_scrAuraAbilities) {
  BindGlobalScript(kvlv_AuraOnHit, kvl_Script_AuraOnHit);
  BindGlobalScript(kvlv_AuraEachStep, kvl_Script_AuraEachStep);
  return {};
}
