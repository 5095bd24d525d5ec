// The simple effects: the frame-rate factor, the shared systems, the type pool,
// the per-layer systems and the placement of the many-particle kinds.
#include <gtest/gtest.h>

#include "DU_Vodire/Files/Run/Run_MainLoop.h"
#include "DU_Vodire/Win32/Clock.h"
#include "tests/DU_Vodire/Files/Particle/particle_fixture.h"

namespace parttest {
namespace {

// Runs the effect functions at a chosen frame rate and checks the particles they leave in the
// shared below and above systems and in the per-layer ones. The frame factor depends on two
// globals, the game clock's rate and the measured rate, so the fixture saves both before a test
// and puts them back before the base fixture is torn down. Tests that depend on speed or life set
// the rate first and then create the effect. Random placement is checked by seeding the generator,
// creating the effect, then seeding again and repeating its draws.
class Effects : public Particles {
 protected:
  void SetUp() override {
    Particles::SetUp();
    m_savedFps = g_RunPacing.shownFps;
    m_savedRate = g_GameClock.GetFPS();
  }
  void TearDown() override {
    g_RunPacing.shownFps = m_savedFps;
    g_GameClock.SetFPS(m_savedRate);
    Particles::TearDown();
  }
  static void Rate(double game, int32_t measured) {
    g_GameClock.SetFPS(game);
    g_RunPacing.shownFps = measured;
  }
  int32_t m_savedFps = 0;
  double m_savedRate = 60;
};

TEST_F(Effects, FrameFactor) {
  struct Case {
    double game;
    int32_t measured;
    float f;
  } cases[] = {{60, 60, 0.5f}, {30, 60, 1.0f}, {60, 30, 1.0f}, {120, 110, 0.25f}, {60, 45, 30.0f / 45.0f}};
  for (const Case& c : cases) {
    Rate(c.game, c.measured);
    EXPECT_FLOAT_EQ(Effect_FrameFactor(), c.f) << c.game << " " << c.measured;
  }
}

TEST_F(Effects, ASmallExplosionAtSixtyFramesASecond) {
  EmptyRoom();
  // Gives a factor of 0.5; the speeds and lives expected below hold for that factor only.
  Rate(60, 60);
  N("effect_create_below", {Num(0), Num(100), Num(120), Num(0), Num(0x00FFFF)});
  const int32_t below = g_EffectBelowSystem;
  ASSERT_TRUE(ParticleSystem_Exists(below));
  // One call for the lower system has made the upper one too.
  ASSERT_TRUE(ParticleSystem_Exists(g_EffectAboveSystem));
  EXPECT_FLOAT_EQ(ParticleSystem_Get(below)->depth, 50.0f);
  EXPECT_FLOAT_EQ(ParticleSystem_Get(g_EffectAboveSystem)->depth, -15000.0f);
  // Twenty coloured particles come first and one of smoke last, so index 20 is the smoke.
  ASSERT_EQ(Count(below), 21);
  for (int32_t k = 0; k < 20; ++k) {
    const Particle& p = P(below, 0, k);
    EXPECT_FLOAT_EQ(p.speed, 1.0f);
    EXPECT_GE(p.life, 20);
    EXPECT_LE(p.life, 30);
    EXPECT_EQ(p.colour[0], 0x00FFFFu);
  }
  EXPECT_EQ(P(below, 0, 20).life, 30);
  EXPECT_EQ(P(below, 0, 20).colour[0], 0u);  // black smoke
  // The type's index is read from a particle, so the test need not know where the pool lies in the
  // type table.
  EXPECT_FLOAT_EQ(ParticleType_Get(P(below, 0, 0).type)->speed_incr, -0.05f);
  // Every other size is medium; rain needs a room and ignores the point.
  N("effect_create_above", {Num(6), Num(0), Num(0), Num(3), Num(0xFFFFFF)});
  EXPECT_FLOAT_EQ(ParticleType_Get(P(g_EffectAboveSystem, 0, 0).type)->size_xmax, 0.75f);
  N("effect_create_above", {Num(10), Num(5000), Num(5000), Num(2), Num(0xFFFFFF)});
  // Index 0 is the particle of the previous effect, hence the loop over the rain starts at 1.
  EXPECT_EQ(Count(g_EffectAboveSystem), 1 + 9);
  for (int32_t k = 1; k < 10; ++k) {
    EXPECT_LT(P(g_EffectAboveSystem, 0, k).x, 400 * 1.2f);
    EXPECT_LT(P(g_EffectAboveSystem, 0, k).y, -10.0f);
  }
  // An unknown kind does nothing; effect_clear empties both shared systems.
  N("effect_create_above", {Num(12), Num(0), Num(0), Num(1), Num(0)});
  EXPECT_EQ(Count(g_EffectAboveSystem), 10);
  N("effect_clear", {});
  EXPECT_EQ(Count(g_EffectAboveSystem) + Count(below), 0);
}

TEST_F(Effects, SmokeParticlesFollowTheirDraws) {
  EmptyRoom();
  Rate(30, 30);
  Effect_Init();
  // Seeded after Effect_Init, so that anything drawn while the systems are set up cannot shift the
  // replay.
  Random_SetSeed(11);
  Effect_Create(g_EffectAboveSystem, 4, 200, 100, 0, 0x808080);
  Random_SetSeed(11);
  for (int32_t k = 0; k < 6; ++k) {
    // The first draw moves y and the second x. A first draw of 3 puts the particle at y = 100 - 5
    // + 3 = 98.
    const auto i1 = int32_t(Random_Int(10)), i2 = int32_t(Random_Int(10));
    R();  // the particle's size
    // The seed draw. Its value is not used, but leaving it out would put every later particle out
    // of step.
    Random_Int(100000);
    EXPECT_FLOAT_EQ(P(g_EffectAboveSystem, 0, k).x, 200.0f - 5 + i2) << k;
    EXPECT_FLOAT_EQ(P(g_EffectAboveSystem, 0, k).y, 100.0f - 5 + i1) << k;
  }
}

TEST_F(Effects, DepthAndLayerEffectsShareOneSystemPerLayer) {
  EmptyRoom();
  N("effect_create_depth", {Num(-300), Num(1), Num(10), Num(10), Num(1), Num(0xFF)});
  N("effect_create_depth", {Num(-300), Num(7), Num(20), Num(20), Num(1), Num(0xFF)});
  CLayer* layer = Layer_FindAtDepth(g_RunRoom, -300, true);
  ASSERT_NE(layer, nullptr);
  const int32_t s = Effect_LayerSystem(layer->m_id);
  EXPECT_EQ(ParticleSystem_GetLayer(s), layer->m_id);
  // One particle from each call: the second found the layer and system that the first had made.
  EXPECT_EQ(Count(s), 2);
  EXPECT_EQ(Error("effect_create_layer", {Str("missing"), Num(0), Num(0), Num(0), Num(0), Num(0)}),
            "effect_create_layer invalid argument 1 layer name (missing) does not exist");
  // A pool type destroyed by a script: its setters do nothing and the creation logs.
  ParticleType_DestroyAll();
  N("effect_create_below", {Num(1), Num(0), Num(0), Num(1), Num(0)});  // a new pool
  // Adding particles of a type that does not exist makes none, so a count of 1 shows that the pool
  // was built anew.
  EXPECT_EQ(ParticleSystem_CountParticles(g_EffectBelowSystem), 1);
}

}  // namespace
}  // namespace parttest
