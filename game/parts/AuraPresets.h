// The auras that abilities put on a top or on its opponent.
#pragma once

#include "game/link/Kvl.h"

namespace kvl::parts {

// One preset: who the aura follows, its scales, lag, look, life and kinds. A
// range whose two ends differ is drawn with random_range when the value is set;
// equal ends are the value itself.
struct AuraPreset {
  const char* name;
  bool onOpponent;
  double xscaleLo, xscaleHi;  // factor of the activating top's image_xscale
  double xscaleAdd;           // plus random(xscaleAdd) when above 0
  double yscale;              // factor of its image_yscale; below 0: yscale = xscale
  double moveLerpLo, moveLerpHi;
  bool moveLerpFromScale;     // moveLerp = the aura's own xscale times the range
  int32_t sprite;
  double tarAlpha;
  double rotStepLo, rotStepHi;
  double timerDestroy;
  int onHit;
  int eachStep;
  bool shield;
};

enum AuraPresetId {
  kAuraDamage,
  kAuraSlowmo,
  kAuraTarget,
  kAuraBoostSpeed,
  kAuraAntiPCube,
  kAuraShield,
  kAuraAccelHitUp,
  kAuraOppWeightHitDown,
  kAuraWeightHitUp,
  kAuraTimerDamage,
  kAuraSpinUpOpp,
  kAuraGhostDamage,
  kAuraPoison,
  kAuraSpinFromPCube,
  kAuraDoubleTargetOpp,
  kAuraDoubleTargetOwn,
  kAuraPresetCount
};

const AuraPreset& GetAuraPreset(int id);

// Creates the aura of a preset for the running top (self) on the layer
// "Instances" at the top's position and returns it.
Value CreateAura(int id);

}  // namespace kvl::parts
