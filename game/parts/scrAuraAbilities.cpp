// What an aura does: AuraOnHit when it touches a top other than the one it
// follows, AuraEachStep every step. Amounts marked per step scale with the frame
// time (never with the slow motion), so an aura's effect follows real time.
#include "game/link/Kvl.h"
#include "game/parts/PartsCommon.h"

namespace kvl {
namespace {

using parts::StatMarker;

constexpr int kHitCooldown = 10;  // steps between two hits of one aura

// Markers of the every-step kinds: one on screen at a time, whoever made it. An
// aura that ran out this step is already gone when its last step acts: its
// own marker has no place to rise from, and none is made.
void StepMarker(const Value& anchor, int32_t icon) {
  if (!Exists(anchor)) return;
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
  if (!Exists(target)) return {};
  if (kind == 2) {  // BoostSpeed
    var::boost_speed.of(target) = 50;
  } else if (kind == 3) {  // SlowmoAura: once a step, whatever the frame time
    var::spinRate.of(target) = 1;
    var::xspeed.of(target) = var::xspeed.of(target) / 2;
    var::yspeed.of(target) = var::yspeed.of(target) / 2;
  } else if (kind == 5) {  // TimerDamageAura
    const Value control = objFightControl;
    var::spinSpeed.of(target) -= (var::matchTimeMax.of(control) - var::matchTime.of(control)) / 400 * f;
    StepMarker(target, sprAbility_SpinLoss);
  } else if (kind == 6) {  // SpinUpOppAura: more the more auras there are
    const Value n = instance_number(objBladeAura);
    var::spinSpeed.of(target) += n / 150 * f;
    if (n > 0) StepMarker(target, sprAbility_SpinGain);
  } else if (kind == 7) {  // GhostDamageAura: drains its top while it lies on it
    if (place_meeting(var::x, var::y, target).Truth()) {
      var::spinSpeed.of(target) -= 0.05 * f;
      StepMarker(Value(var::id), sprAbility_SpinLoss);
    }
  } else if (kind == 8) {  // PoisonAura
    var::spinSpeed.of(target) -= 0.0033 * f;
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
