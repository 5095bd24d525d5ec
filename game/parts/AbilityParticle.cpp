// A burst of a part's ability icon: sixteen particles in a ring from the calling
// top, faster the higher the part's slot (attack rings fly furthest).
#include "game/link/Kvl.h"

namespace kvl {
namespace {
constexpr int kParticlesPerBurst = 16;
constexpr double kRingStep = 22.5;  // degrees between two particles of a burst
}  // namespace
}  // namespace kvl

KVL_SCRIPT(kvl_Script_AbilityParticle) {
  var::partSpd = 8 + 8 * (args[1] + 1);
  const Value speed = var::partSpd;
  for (int i = 0; i < kParticlesPerBurst; ++i) {
    const Value particle = instance_create_depth(var::x, var::y, var::depth, objAbilityPart1);
    var::direction.of(particle) = i * kRingStep;
    var::speed.of(particle) = speed;
    var::partSpd.of(particle) = speed;
    var::sprite_index.of(particle) = args[0];
  }
  return {};
}

KVL_SCRIPT(kvl_GlobalScript_AbilityParticle) {
  BindGlobalScript(kvlv_AbilityParticle, kvl_Script_AbilityParticle);
  return {};
}
