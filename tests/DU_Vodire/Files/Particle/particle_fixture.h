// A running room with the layer and particle families registered: the layer
// fixture's built-in calls, plus helpers that make types and read particles.
#pragma once

#include <string>
#include <vector>

#include "DU_Vodire/Files/Function/Function_Particle.h"
#include "DU_Vodire/Files/Particle/Particle_Draw.h"
#include "DU_Vodire/Files/Particle/Particle_Main.h"
#include "DU_Vodire/Files/Run/Random.h"
#include "DU_Vodire/Platform/RefCountedString.h"
#include "DU_Vodire/Files/Run/Run_Control.h"
#include "tests/DU_Vodire/Files/Function/layer/layer_fixture.h"
#include "tests/common/script_errors.h"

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

  // Built-in calls as compiled code makes them: the running built-in is named in errors.
  RValue Call(const char* name, std::vector<RValue> args) {
    int32_t id = -1;
    EXPECT_TRUE(Function_Find(name, &id)) << name;
    BuiltinFunction* saved = g_pCurrentFunction;
    g_pCurrentFunction = id >= 0 ? const_cast<BuiltinFunction*>(Function_Get(id)) : nullptr;
    struct Restore {
      BuiltinFunction* saved;
      ~Restore() { g_pCurrentFunction = saved; }
    } restore{saved};
    return Layers::Call(name, std::move(args));
  }
  double N(const char* name, std::vector<RValue> args) {
    RValue r;
    try {
      r = Call(name, std::move(args));
    } catch (const test_common::ScriptError& e) {
      ADD_FAILURE() << name << ": " << e.message;
      return -12345;
    }
    if (RValue_Kind(r) == VALUE_UNDEFINED) return 0;  // no result
    const double d = r.kind == VALUE_REF ? static_cast<double>(static_cast<int32_t>(r.v64 & 0xFFFFFFFF))
                                         : RValue_ToReal(&r);
    RValue_Free(&r);
    return d;
  }
  std::string Error(const char* name, std::vector<RValue> args) {
    return test_common::ErrorOf([&] { return Call(name, std::move(args)); });
  }
};

}  // namespace parttest
