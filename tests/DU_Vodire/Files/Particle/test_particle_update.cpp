// Emission and the per-step update, replayed draw by draw against the runner's
// random generator: after Random_SetSeed the counts, positions and start values
// follow the documented order of draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "DU_Vodire/Files/Graphics/Graphics_Draw.h"
#include "DU_Vodire/Files/Run/Run_MainLoop.h"
#include "tests/DU_Vodire/Files/Particle/particle_fixture.h"

namespace parttest {
namespace {

TEST_F(Particles, CreationDrawsInTheDocumentedOrder) {
  const int32_t s = NewSystem();
  const int32_t t = ParticleType_Create();
  ParticleType_SetSpeed(t, 1, 3, 0, 0);
  ParticleType_SetDirection(t, 10, 50, 0, 0);
  ParticleType_SetOrientation(t, 0, 90, 0, 0, false);
  ParticleType_SetLife(t, 20, 40);
  const uint32_t rgb[6] = {10, 200, 5, 5, 0, 100};  // green's pair is empty: no draw
  ParticleType_SetColourRGB(t, rgb);
  ParticleType_SetSizeX(t, 0.5f, 1.5f, 0, 0);
  ParticleType_SetSizeY(t, 1, 2, 0, 0);
  ParticleType_SetSprite(t, -1, true, false, true);
  ParticleType_SetAlpha3(t, 0.25f, 0.5f, 1);

  Random_SetSeed(42);
  ParticleSystem_AddParticles(s, 5, 6, t, 1);
  const uint32_t after = Random_Next32();

  Random_SetSeed(42);
  const float speed = float(R() * 2 + 1), dir = float(R() * 40 + 10), ang = float(R() * 90);
  const auto life = int32_t(R() * 20 + 20);
  const auto red = int32_t(10 + float(R()) * 190.0f);
  const auto blue = int32_t(float(R()) * 100.0f);
  const float size = float(R());
  const auto frame = int32_t(Random_Int(10000));
  const auto seed = int32_t(Random_Int(100000));
  EXPECT_EQ(Random_Next32(), after) << "the same number of draws";

  ASSERT_EQ(Count(s), 1);
  const Particle& p = P(s, 0, 0);
  EXPECT_FLOAT_EQ(p.x, 5);
  EXPECT_FLOAT_EQ(p.y, 6);
  EXPECT_FLOAT_EQ(p.speed, speed);
  EXPECT_FLOAT_EQ(p.direction, dir);
  EXPECT_FLOAT_EQ(p.angle, ang);
  EXPECT_EQ(p.life, life);
  EXPECT_EQ(p.currentColour, uint32_t(red) | 5u << 8 | uint32_t(blue) << 16);
  EXPECT_FLOAT_EQ(p.sizeX, 0.5f + size);
  EXPECT_FLOAT_EQ(p.sizeY, 1 + size);
  EXPECT_EQ(p.startFrame, frame);
  EXPECT_EQ(p.seed, seed);
  EXPECT_FLOAT_EQ(p.alpha, 0.25f);
}

// A type with fixed ranges: each particle draws its size and its seed only.
int32_t FixedType() {
  const int32_t t = ParticleType_Create();
  ParticleType_SetLife(t, 1000, 1000);
  return t;
}

TEST_F(Particles, BurstCountsFollowTheirDraws) {
  const int32_t s = NewSystem();
  const int32_t e = ParticleEmitter_Create(s);
  const int32_t t = FixedType();
  ParticleEmitter_SetRegion(s, e, 0, 10, 0, 10, 0, 0);
  struct Case {
    float number;
  } cases[] = {{2.5f}, {-4.0f}, {0.3f}};
  for (const Case& c : cases) {
    ParticleSystem_ClearParticles(s);
    Random_SetSeed(7);
    std::vector<int32_t> made;
    for (int burst = 0; burst < 200; ++burst) {
      const int32_t before = Count(s);
      ParticleEmitter_Burst(s, e, t, c.number);
      made.push_back(Count(s) - before);
    }
    Random_SetSeed(7);
    int32_t total = 0;
    for (int burst = 0; burst < 200; ++burst) {
      int32_t expect = 0;
      if (c.number < 0) {
        expect = Random_Int(4) == 0 ? 1 : 0;
      } else {
        const auto whole = int32_t(c.number);
        const float frac = c.number - float(whole);
        expect = whole + (double(frac) >= R() ? 1 : 0);
      }
      for (int32_t k = 0; k < expect * 4; ++k) R();  // a, b, size, seed per particle
      EXPECT_EQ(made[size_t(burst)], expect) << c.number << " burst " << burst;
      total += expect;
    }
    EXPECT_EQ(Count(s), total);
    if (c.number == 2.5f) { EXPECT_GT(total, 450); }  // about half of the bursts add the third
    if (c.number == -4.0f) { EXPECT_LT(total, 90); }
  }
}

TEST_F(Particles, RelativeEmittersScaleWithTheArea) {
  const int32_t s = NewSystem();
  const int32_t e = ParticleEmitter_Create(s);
  const int32_t t = FixedType();
  ParticleEmitter_SetRegion(s, e, 0, 100, 0, 100, 0, 0);
  ParticleEmitter_SetRelative(s, e, true);
  for (int k = 0; k < 20; ++k) {
    const int32_t before = Count(s);
    ParticleEmitter_Burst(s, e, t, 10);
    EXPECT_EQ(Count(s) - before, 3);
  }
}

TEST_F(Particles, PositionsFollowTheRegionDraws) {
  const int32_t s = NewSystem();
  const int32_t e = ParticleEmitter_Create(s);
  const int32_t t = FixedType();
  ParticleEmitter_SetRegion(s, e, 20, 60, 100, 110, 0, 0);
  Random_SetSeed(99);
  ParticleEmitter_Burst(s, e, t, 3);
  Random_SetSeed(99);
  for (int32_t k = 0; k < 3; ++k) {
    const float a = float(R()), b = float(R());
    R();
    Random_Int(100000);
    EXPECT_FLOAT_EQ(P(s, e, k).x, 20 + a * 40) << k;
    EXPECT_FLOAT_EQ(P(s, e, k).y, 100 + b * 10) << k;
  }
  // Every shape and distribution stays inside its figure.
  for (int32_t shape = 0; shape < 4; ++shape) {
    for (int32_t distribution = 0; distribution < 3; ++distribution) {
      ParticleSystem_ClearParticles(s);
      ParticleEmitter_SetRegion(s, e, 0, 100, 0, 50, shape, distribution);
      ParticleEmitter_Burst(s, e, t, 500);
      ASSERT_EQ(Count(s), 500);
      for (int32_t k = 0; k < 500; ++k) {
        const float u = P(s, e, k).x / 100.0f - 0.5f, v = P(s, e, k).y / 50.0f - 0.5f;
        ASSERT_GE(u, -0.5f);
        ASSERT_LE(u, 0.5f);
        if (shape == 1) { ASSERT_LE(u * u + v * v, 0.25f + 1e-5f); }
        if (shape == 2) { ASSERT_LE(std::fabs(u) + std::fabs(v), 0.5f + 1e-5f); }
        if (shape == 3) { ASSERT_NEAR(u, v, 1e-5f); }
      }
    }
  }
}

TEST_F(Particles, MotionSizeColourAndAlphaPerStep) {
  const int32_t s = NewSystem();
  // Speed 1 slowing by 0.5: 0.5, then 0 (not -0.5).
  const int32_t slow = ParticleType_Create();
  ParticleType_SetSpeed(slow, 1, 1, -0.5f, 0);
  ParticleSystem_AddParticles(s, 0, 0, slow, 1);
  ParticleSystem_Update(s);
  EXPECT_FLOAT_EQ(P(s, 0, 0).speed, 0.5f);
  EXPECT_FLOAT_EQ(P(s, 0, 0).x, 0.5f);
  ParticleSystem_Update(s);
  EXPECT_FLOAT_EQ(P(s, 0, 0).speed, 0.0f);
  EXPECT_FLOAT_EQ(P(s, 0, 0).x, 0.5f);
  ParticleSystem_ClearParticles(s);

  // Moving right at 2 with gravity 1 downwards: direction 360 - atan2(1, 2), speed sqrt(5).
  const int32_t fall = ParticleType_Create();
  ParticleType_SetSpeed(fall, 2, 2, 0, 0);
  ParticleType_SetGravity(fall, 1, 270);
  ParticleSystem_AddParticles(s, 0, 0, fall, 1);
  ParticleSystem_Update(s);
  EXPECT_NEAR(P(s, 0, 0).direction, 333.43f, 0.01f);
  EXPECT_NEAR(P(s, 0, 0).speed, std::sqrt(5.0f), 1e-5f);
  EXPECT_NEAR(P(s, 0, 0).x, 2.0f, 1e-4f);
  EXPECT_NEAR(P(s, 0, 0).y, 1.0f, 1e-4f);
  EXPECT_FLOAT_EQ(P(s, 0, 0).xprevious, 0.0f);
  ParticleSystem_ClearParticles(s);

  // Size stops at 0; colour blends over life; alpha through mid-life.
  const int32_t fade = ParticleType_Create();
  ParticleType_SetLife(fade, 10, 10);
  ParticleType_SetSize(fade, 0.25f, 0.25f, -0.1f, 0);
  ParticleType_SetColour2(fade, 0x0000FF, 0xFF0000);
  ParticleType_SetAlpha3(fade, 1, 0.5f, 0);
  ParticleSystem_AddParticles(s, 0, 0, fade, 1);
  for (int k = 0; k < 5; ++k) ParticleSystem_Update(s);
  const Particle& p = P(s, 0, 0);
  EXPECT_EQ(p.age, 5);
  EXPECT_FLOAT_EQ(p.sizeX, 0.0f);
  EXPECT_EQ(p.currentColour, Colour_Merge(0x0000FF, 0xFF0000, 0.5f));
  EXPECT_FLOAT_EQ(p.alpha, 0.5f);
  ParticleSystem_ClearParticles(s);

  // A life of 0 goes at the next update without moving.
  const int32_t none = ParticleType_Create();
  ParticleType_SetLife(none, 0, 0);
  ParticleType_SetSpeed(none, 5, 5, 0, 0);
  ParticleSystem_AddParticles(s, 0, 0, none, 3);
  EXPECT_EQ(Count(s), 3);
  ParticleSystem_Update(s);
  EXPECT_EQ(Count(s), 0);
}

TEST_F(Particles, AGivenColourShowsAfterTheFirstUpdate) {
  const int32_t s = NewSystem();
  const int32_t t = ParticleType_Create();
  ParticleType_SetColour1(t, 0x00FF00);
  ParticleSystem_AddParticlesColour(s, 0, 0, t, 0x123456, 1);
  EXPECT_EQ(P(s, 0, 0).currentColour, 0x00FF00u);
  ParticleSystem_Update(s);
  EXPECT_EQ(P(s, 0, 0).currentColour, 0x123456u);
}

TEST_F(Particles, DeathAndStepSpawns) {
  const int32_t s = NewSystem();
  const int32_t spark = ParticleType_Create();
  ParticleType_SetLife(spark, 50, 50);
  const int32_t shell = ParticleType_Create();
  ParticleType_SetLife(shell, 2, 2);
  ParticleType_SetSpeed(shell, 3, 3, 0, 0);
  ParticleType_SetDeath(shell, 4, spark);
  ParticleType_SetStep(shell, 1, spark);
  ParticleSystem_AddParticles(s, 0, 0, shell, 1);
  ParticleSystem_Update(s);  // one step spawn at (0, 0), then the shell moves to 3
  EXPECT_EQ(Count(s), 2);
  ParticleSystem_Update(s);  // the shell dies at (3, 0): four death spawns
  ASSERT_EQ(Count(s), 5);
  int32_t atDeath = 0;
  for (int32_t k = 0; k < 5; ++k) {
    EXPECT_EQ(P(s, 0, k).type, spark);
    if (P(s, 0, k).x == 3.0f) ++atDeath;
  }
  EXPECT_EQ(atDeath, 4);

  // A negative death number: one spawn with a chance of 1 in 3, replayed draw by draw.
  ParticleSystem_ClearParticles(s);
  const int32_t rare = ParticleType_Create();
  ParticleType_SetLife(rare, 1, 1);
  ParticleType_SetDeath(rare, -3, spark);
  ParticleSystem_AddParticles(s, 0, 0, rare, 300);
  Random_SetSeed(5);
  ParticleSystem_Update(s);
  Random_SetSeed(5);
  int32_t expect = 0;
  for (int k = 0; k < 300; ++k) {
    if (int32_t(R() * 3.0) == 0) {
      ++expect;
      R();  // the spawned particle's size and seed
      Random_Int(100000);
    }
  }
  EXPECT_EQ(Count(s), expect);
  EXPECT_GT(expect, 60);
  EXPECT_LT(expect, 140);

  // A step spawn of the particle's own type is a script error.
  ParticleSystem_ClearParticles(s);
  const int32_t self = ParticleType_Create();
  ParticleType_SetStep(self, 1, self);
  ParticleSystem_AddParticles(s, 0, 0, self, 1);
  try {
    ParticleSystem_Update(s);
    ADD_FAILURE() << "no error";
  } catch (const test_common::ScriptError& e) {
    EXPECT_EQ(e.message, "Error: a particle cannot spawn another of the same type");
  }
  EXPECT_EQ(Count(s), 1);
}

TEST_F(Particles, SpawnChainsThatComeBackAreBounded) {
  const int32_t s = NewSystem();
  // Dies at once and makes two of itself: without a bound one pass never ends.
  const int32_t loop = ParticleType_Create();
  ParticleType_SetLife(loop, 1, 1);
  ParticleType_SetDeath(loop, 2, loop);
  ParticleSystem_AddParticles(s, 0, 0, loop, 1);
  ParticleSystem_Update(s);
  EXPECT_EQ(Count(s), 0);  // every spawn died in the same pass; the pass ended at the bound
  // A steps B and B steps A: each pass adds what the bound allows.
  const int32_t a = ParticleType_Create(), b = ParticleType_Create();
  ParticleType_SetLife(a, 1000, 1000);
  ParticleType_SetLife(b, 1000, 1000);
  ParticleType_SetStep(a, 1, b);
  ParticleType_SetStep(b, 1, a);
  ParticleSystem_AddParticles(s, 0, 0, a, 1);
  ParticleSystem_Update(s);
  EXPECT_LE(Count(s), 1 + kParticleSpawnLimitPerPass);
  EXPECT_GT(Count(s), 1);
}

TEST_F(Particles, EmitterDelayIntervalAndStreams) {
  const int32_t s = NewSystem();
  const int32_t e = ParticleEmitter_Create(s);
  const int32_t t = FixedType();
  ParticleEmitter_SetRegion(s, e, 0, 0, 0, 0, 0, 0);
  ParticleEmitter_Stream(s, e, t, 1);
  ParticleEmitter_SetDelay(s, e, 30, 30, 1);
  ParticleEmitter_SetInterval(s, e, 10, 10, 1);
  std::vector<int32_t> bursts;
  for (int step = 1; step <= 60; ++step) {
    const int32_t before = Count(s);
    ParticleSystem_Update(s);
    if (Count(s) > before) bursts.push_back(step);
  }
  EXPECT_EQ(bursts, (std::vector<int32_t>{30, 40, 50, 60}));
  // An interval of 0 bursts on every update.
  ParticleEmitter_SetInterval(s, e, 0, 0, 1);
  const int32_t before = Count(s);
  for (int step = 0; step < 5; ++step) ParticleSystem_Update(s);
  EXPECT_EQ(Count(s) - before, 5);
  // A delay in seconds counts down by the frame time.
  const int64_t savedDelta = g_RunPacing.frameDelta;
  g_RunPacing.frameDelta = 250000;
  ParticleEmitter_SetDelay(s, e, 1, 1, 0);
  ParticleEmitter_SetInterval(s, e, 100, 100, 1);
  int32_t at = 0;
  for (int step = 1; step <= 8 && at == 0; ++step) {
    const int32_t n = Count(s);
    ParticleSystem_Update(s);
    if (Count(s) > n) at = step;
  }
  g_RunPacing.frameDelta = savedDelta;
  EXPECT_EQ(at, 4);
}

TEST_F(Particles, DisabledAndDestroyedEmitters) {
  const int32_t s = NewSystem();
  const int32_t t = ParticleType_Create();
  ParticleType_SetSpeed(t, 1, 1, 0, 0);
  ParticleType_SetLife(t, 3, 3);
  ParticleSystem_AddParticles(s, 0, 0, t, 2);
  ParticleEmitter_Enable(s, 0, false);
  ParticleSystem_Update(s);
  EXPECT_EQ(P(s, 0, 0).age, 0);  // frozen
  EXPECT_FLOAT_EQ(P(s, 0, 0).x, 0.0f);
  ParticleEmitter_Enable(s, 0, true);
  ParticleEmitter_Destroy(s, 0);
  EXPECT_FALSE(ParticleEmitter_Exists(s, 0));
  EXPECT_EQ(ParticleEmitter_CountCreated(), 0);
  EXPECT_EQ(ParticleEmitter_Create(s), 1);  // slot 0 is dying while its particles live
  ParticleSystem_Update(s);
  EXPECT_EQ(Count(s), 2);  // still updated
  ParticleSystem_Update(s);
  ParticleSystem_Update(s);
  EXPECT_EQ(Count(s), 0);
  EXPECT_EQ(ParticleEmitter_Create(s), 0);  // free again
}

TEST_F(Particles, BadSystemsAndTypesAreReportedAndIgnored) {
  const int32_t s = NewSystem();
  Console();
  ParticleSystem_AddParticles(s + 5, 0, 0, 0, 3);
  EXPECT_NE(Console().find("part_particles_create :: particle system does not exist!"), std::string::npos);
  ParticleSystem_AddParticles(s, 0, 0, 12, 3);
  EXPECT_NE(Console().find("part_particles_create :: particle type does not exist!"), std::string::npos);
  EXPECT_EQ(Count(s), 0);
  ParticleEmitter_Stream(s, 4, 0, 1);
  EXPECT_NE(Console().find("part_emitter_stream :: specified emitter does not exist"), std::string::npos);
  // A destroyed type: its particles age without moving and go at the end of their life.
  const int32_t t = ParticleType_Create();
  ParticleType_SetLife(t, 2, 2);
  ParticleType_SetSpeed(t, 4, 4, 0, 0);
  ParticleSystem_AddParticles(s, 0, 0, t, 1);
  ParticleType_Destroy(t);
  ParticleSystem_Update(s);
  EXPECT_FLOAT_EQ(P(s, 0, 0).x, 0.0f);
  ParticleSystem_Update(s);
  EXPECT_EQ(Count(s), 0);
  for (int32_t bad : {-1, 99}) {
    ParticleSystem_Update(bad);
    ParticleSystem_Destroy(bad);
    EXPECT_EQ(ParticleEmitter_Create(bad), -1);
    EXPECT_EQ(ParticleSystem_CountParticles(bad), 0);
  }
}

}  // namespace
}  // namespace parttest

namespace parttest {
namespace {

// The per-step colour blend gives exactly Colour_Merge's colours.
TEST_F(Particles, ColourOverLifeMatchesTheColourMerge) {
  const int32_t s = NewSystem();
  const int32_t t = ParticleType_Create();
  const uint32_t pairs[][3] = {{0x000000, 0xFFFFFF, 0x808080}, {0x10FF7F, 0x80017E, 0x030201}, {0xFF00FF, 0x00FF00, 0xFFFFFF}};
  for (const auto& c : pairs) {
    for (int32_t life : {3, 7, 97, 255}) {
      ParticleSystem_ClearParticles(s);
      ParticleType_SetColour3(t, c[0], c[1], c[2]);
      ParticleType_SetLife(t, life, life);
      ParticleSystem_AddParticles(s, 0, 0, t, 1);
      for (int32_t age = 1; age < life; ++age) {
        ParticleSystem_Update(s);
        const float f = std::min(2.0f, 2.0f * float(age) / float(life));
        const uint32_t want = f < 1.0f ? Colour_Merge(c[0], c[1], f) : Colour_Merge(c[1], c[2], f - 1.0f);
        ASSERT_EQ(P(s, 0, 0).currentColour, want) << life << " " << age;
      }
    }
  }
}

// Particles born together lie side by side and often share their age, life
// and colours, which the update takes advantage of: mixed here with others of
// different types, lives and alphas, each still gets its own colour and alpha,
// and those that die out of turn leave the survivors in their order.
TEST_F(Particles, ParticlesBornTogetherEachGetTheirOwnLookAndPlace) {
  const int32_t s = NewSystem();
  struct Kind {
    int32_t life;
    uint32_t c[3];
    float a[3];
  };
  const Kind kinds[] = {{10, {0x0000FF, 0xFF0000, 0x00FF00}, {1, 0.5f, 0}},
                        {4, {0x0000FF, 0xFF0000, 0x00FF00}, {0.2f, 1, 0.4f}},  // same colours, other alphas and life
                        {7, {0x102030, 0xF0E0D0, 0x808080}, {1, 0.5f, 0}}};
  int32_t types[3];
  for (int32_t k = 0; k < 3; ++k) {
    types[k] = ParticleType_Create();
    ParticleType_SetLife(types[k], kinds[k].life, kinds[k].life);
    ParticleType_SetColour3(types[k], kinds[k].c[0], kinds[k].c[1], kinds[k].c[2]);
    ParticleType_SetAlpha3(types[k], kinds[k].a[0], kinds[k].a[1], kinds[k].a[2]);
  }
  const int32_t order[] = {0, 0, 0, 1, 1, 2, 2, 2, 0, 0, 1, 2, 0};
  for (int32_t kind : order) ParticleSystem_AddParticles(s, 0, 0, types[kind], 1);
  for (int32_t age = 1; age <= 10; ++age) {
    ParticleSystem_Update(s);
    int32_t at = 0;
    for (int32_t kind : order) {
      const Kind& k = kinds[kind];
      if (age >= k.life) continue;  // gone
      ASSERT_LT(at, Count(s)) << age;
      const Particle& p = P(s, 0, at++);
      ASSERT_EQ(p.type, types[kind]) << age;
      const float f = std::min(2.0f, 2.0f * float(age) / float(k.life));
      const uint32_t colour = f < 1.0f ? Colour_Merge(k.c[0], k.c[1], f) : Colour_Merge(k.c[1], k.c[2], f - 1.0f);
      const float alpha = f < 1.0f ? (1.0f - f) * k.a[0] + f * k.a[1] : (f - 1.0f) * k.a[2] + (2.0f - f) * k.a[1];
      ASSERT_EQ(p.currentColour, colour) << age << " kind " << kind;
      ASSERT_FLOAT_EQ(p.alpha, alpha) << age << " kind " << kind;
    }
    ASSERT_EQ(Count(s), at) << age;
  }
}

}  // namespace
}  // namespace parttest

namespace parttest {
namespace {

// In global space the emitter's region goes through the system's last transform,
// and new particles turn with it.
TEST_F(Particles, GlobalSpaceEmissionFollowsTheTransform) {
  const int32_t s = NewSystem();
  const int32_t e = ParticleEmitter_Create(s);
  const int32_t t = ParticleType_Create();
  ParticleType_SetDirection(t, 10, 10, 0, 0);
  ParticleSystem_SetGlobalSpace(s, true);
  ParticleSystem_SetPosition(s, 5, 7);
  // A quarter turn (row-vector convention) and a move by (100, 50).
  const float m[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 100, 50, 0, 1};
  ParticleSystem_SetMatrix(s, m);
  ParticleEmitter_SetRegion(s, e, 10, 10, 20, 20, 0, 0);
  ParticleEmitter_Burst(s, e, t, 1);
  ASSERT_EQ(Count(s), 1);
  // (10 + 5, 20 + 7) = (15, 27) -> (15*0 + 27*-1 + 100, 15*1 + 27*0 + 50).
  EXPECT_FLOAT_EQ(P(s, e, 0).x, 73.0f);
  EXPECT_FLOAT_EQ(P(s, e, 0).y, 65.0f);
  EXPECT_NEAR(P(s, e, 0).direction, 10.0f + std::atan2(-1.0f, 0.0f) * 57.295776f, 1e-4f);
}

}  // namespace
}  // namespace parttest
