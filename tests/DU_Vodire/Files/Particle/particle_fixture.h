// A running room with the layer and particle families registered: the layer
// fixture's built-in calls, plus helpers that make types and read particles.
#pragma once

#include <string>
#include <vector>

#include "DU_Vodire/Files/Function/Function_Particle.h"
#include "DU_Vodire/Files/Particle/Particle_Draw.h"
#include "DU_Vodire/Files/Particle/Particle_Main.h"
#include "DU_Vodire/Files/Run/Random.h"
#include "DU_Vodire/Files/Run/Run_Control.h"
#include "tests/DU_Vodire/Files/Function/layer/layer_fixture.h"

namespace parttest {

class Particles : public layertest::Layers {
 protected:
  void SetUp() override {
    Layers::SetUp();
    Particle_RegisterFunctions();
    Random_SetSeed(1);
  }
  void TearDown() override {
    Particle_Shutdown();
    ParticleSystemAsset_FreeAll();
    Layers::TearDown();
  }
  // A system made the way part_system_create makes it (in the running room when there is one).
  static int32_t NewSystem() { return ParticleSystem_CreateOnLayer(-1, true); }
  static ParticleEmitter* Emitter(int32_t system, int32_t e) { return ParticleEmitter_Get(system, e); }
  static Particle& P(int32_t system, int32_t e, int32_t k) { return ParticleEmitter_Get(system, e)->particles[k]; }
  static int32_t Count(int32_t system) { return ParticleSystem_CountParticles(system); }
  static double R() { return Random_Real(1.0); }
};

}  // namespace parttest
