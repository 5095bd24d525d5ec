// The particle system beside a Box2D world: its bookkeeping (indices, marked
// particles removed at the next step, contiguous groups, joins, the maximum
// count), the neighbour search against a brute-force one, and its dynamics
// loosely: a column falls, spreads and rests on a static box; a rigid group
// keeps its shape.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <utility>

#include "libs/particles/FluidParticles.h"

namespace {

using fluid::ParticleDef;
using fluid::ParticleGroupDef;
using fluid::ParticleSystem;

// Exercises the particle system through its public arrays, either alone with a null world or
// beside the Box2D world that ParticleWorld sets up. Particles are known by index, and indices
// shift when Step removes marked particles or a join reorders groups, so the tests follow them by
// userData tag or by a group's firstIndex and count. FindContacts can be called without a step,
// which lets the search tests compare pairs directly. The dynamic tests create particles or
// groups, run a fixed number of 1/60 s steps and check positions and speeds within tolerances. y
// grows downwards, as gravity there is +10.
ParticleDef At(float x, float y, intptr_t tag = 0) {
  ParticleDef d;
  d.position.Set(x, y);
  d.userData = tag;
  return d;
}

TEST(FluidParticles, DestroyedParticlesGoAtTheNextStepAndLaterOnesMoveDown) {
  ParticleSystem s(nullptr);
  // The tag equals the index at creation, so it still tells which particle is which after the
  // indices have moved.
  for (int k = 0; k < 5; ++k) EXPECT_EQ(s.CreateParticle(At(static_cast<float>(k) * 10, 0, k)), k);
  s.DestroyParticle(1);
  s.DestroyParticle(3);
  s.DestroyParticle(99);  // out of range: nothing
  EXPECT_EQ(s.Count(), 5);  // still there, marked
  EXPECT_NE(s.Flags()[1] & fluid::kZombieParticle, 0u);
  // Marked particles leave here. Survivors close up in their old order: tags 0, 2, 4 now sit at
  // indices 0, 1, 2.
  s.Step(1.0f / 60, b2Vec2(0, 0));
  ASSERT_EQ(s.Count(), 3);
  EXPECT_EQ(s.UserData()[0], 0);
  EXPECT_EQ(s.UserData()[1], 2);
  EXPECT_EQ(s.UserData()[2], 4);
}

TEST(FluidParticles, MaximumCountRefusesMoreParticles) {
  ParticleSystem s(nullptr);
  s.GetSettings().maxCount = 2;
  EXPECT_EQ(s.CreateParticle(At(0, 0)), 0);
  EXPECT_EQ(s.CreateParticle(At(5, 0)), 1);
  // A full system reports -1 instead of an index, so callers must check the result before using
  // it.
  EXPECT_EQ(s.CreateParticle(At(9, 0)), -1);
}

TEST(FluidParticles, GroupsFillTheirShapeContiguouslyAndJoin) {
  ParticleSystem s(nullptr);
  s.GetSettings().radius = 0.5f;  // stride 0.75
  // Takes index 0, so the group has to start at 1 and a wrong offset would show.
  s.CreateParticle(At(100, 100));
  b2PolygonShape box;
  box.SetAsBox(1.5f, 0.75f);
  ParticleGroupDef def;
  def.shape = &box;
  def.position.Set(10, 10);
  def.userData = 7;
  fluid::ParticleGroup* a = s.CreateGroup(def);
  // Grid points on the box's edges count: -1.5 to 1.5 across, -0.75 to 0.75 down.
  EXPECT_EQ(a->firstIndex, 1);
  // Width 3 / 0.75 gives 5 columns and height 1.5 / 0.75 gives 3 rows, 15 in all.
  EXPECT_EQ(a->count, 15);
  for (int32_t i = a->firstIndex; i < a->firstIndex + a->count; ++i) {
    EXPECT_EQ(s.Groups()[i], a);
    EXPECT_EQ(s.UserData()[i], 7);
    // The shape is placed at the group's position: the left edge is at 10 - 1.5 = 8.5, less a
    // little for float error.
    EXPECT_GE(s.Positions()[i].x, 8.5f - 1e-4f);
  }
  // Gets index 16, between the two groups, so the join has something to move out of the way.
  s.CreateParticle(At(200, 200));
  b2CircleShape disc;
  disc.m_radius = 0.8f;
  def.shape = &disc;
  def.userData = 9;
  fluid::ParticleGroup* b = s.CreateGroup(def);
  EXPECT_EQ(b->firstIndex, 17);
  // Read before the join, since the particles of b belong to a afterwards; b isn't used again.
  const int32_t bCount = b->count;
  EXPECT_GT(bCount, 0);
  s.JoinGroups(a, b);
  EXPECT_EQ(a->firstIndex, 1);
  EXPECT_EQ(a->count, 15 + bCount);
  // The joined group must be one unbroken run from 1. The loose particle that stood at 16 ends up
  // just behind it.
  for (int32_t i = 1; i < 1 + a->count; ++i) EXPECT_EQ(s.Groups()[i], a) << i;
  EXPECT_EQ(s.Groups()[1 + a->count], nullptr);  // the single particle made between them
  EXPECT_EQ(s.Count(), 17 + bCount);
}

TEST(FluidParticles, NeighbourSearchFindsEveryPairOnce) {
  // A fixed seed gives the same cloud on each run with a given library, so a failure can be
  // repeated.
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> pos(-5, 5);
  ParticleSystem s(nullptr);
  s.GetSettings().radius = 0.3f;
  for (int k = 0; k < 600; ++k) s.CreateParticle(At(pos(rng), pos(rng)));
  s.FindContacts();
  std::set<std::pair<int, int>> grid;
  for (const fluid::Contact& c : s.Contacts()) {
    // Puts the smaller index first, so a pair listed once as (3, 7) and once as (7, 3) makes the
    // second insert fail.
    const auto key = std::minmax(c.a, c.b);
    EXPECT_TRUE(grid.insert(key).second) << "twice: " << c.a << "," << c.b;
  }
  // The reference result: every pair i < j closer than one diameter. The test is strict, so
  // particles exactly a diameter apart don't count. Comparing the two sets catches missing and
  // surplus pairs alike.
  std::set<std::pair<int, int>> brute;
  const float d = s.Diameter();
  for (int i = 0; i < s.Count(); ++i)
    for (int j = i + 1; j < s.Count(); ++j)
      if (b2DistanceSquared(s.Positions()[i], s.Positions()[j]) < d * d) brute.insert({i, j});
  EXPECT_EQ(grid, brute);
}

// A crowded cloud is searched through a dense grid of cells, particles spread
// far apart by sorting their cells; both list the pairs in the same order (the
// order fixes the sums of a step), so one particle far away changes nothing.
// The clouds sit across the origin and in negative cells, and some particles
// share a cell with several others.
TEST(FluidParticles, NeighbourPairsComeInTheSameOrderFromTheGridAndFromSorting) {
  for (const float radius : {0.3f, 0.05f}) {
    std::mt19937 rng(11);
    // The range scales with the radius, so both runs are equally crowded while the coordinates
    // differ: -12 to 7.5 for radius 0.3, -2 to 1.25 for 0.05.
    std::uniform_real_distribution<float> pos(-40 * radius, 25 * radius);
    ParticleSystem dense(nullptr), spread(nullptr);
    dense.GetSettings().radius = spread.GetSettings().radius = radius;
    for (int k = 0; k < 800; ++k) {
      const float x = pos(rng), y = pos(rng);
      // Both systems get the same particles in the same order, so equal indices mean equal
      // particles in the comparison below.
      dense.CreateParticle(At(x, y));
      spread.CreateParticle(At(x, y));
      if (k % 50 == 0) {  // a few exactly on top of each other
        dense.CreateParticle(At(x, y));
        spread.CreateParticle(At(x, y));
      }
    }
    // Added last, so it doesn't shift the other indices, and it is too far off to touch anything.
    spread.CreateParticle(At(1.0e4f * radius, -3.0e4f * radius));  // its cell box is far too big for a grid
    dense.FindContacts();
    spread.FindContacts();
    // Keeps the comparison from passing on an empty or nearly empty list.
    ASSERT_GT(dense.Contacts().size(), 500u);
    ASSERT_EQ(dense.Contacts().size(), spread.Contacts().size()) << radius;
    for (size_t k = 0; k < dense.Contacts().size(); ++k) {
      const fluid::Contact &a = dense.Contacts()[k], &b = spread.Contacts()[k];
      // Exact equality is intended, for weights and normals too. It also rejects a NaN, which is
      // unequal to itself, so particles lying on the same spot must yield ordinary numbers.
      ASSERT_TRUE(a.a == b.a && a.b == b.b && a.weight == b.weight && a.normal.x == b.normal.x &&
                  a.normal.y == b.normal.y)
          << "pair " << k << ": " << a.a << "," << a.b << " against " << b.a << "," << b.b;
    }
    // And the pairs are exactly the close ones.
    std::set<std::pair<int, int>> found, brute;
    for (const fluid::Contact& c : dense.Contacts()) found.insert(std::minmax(c.a, c.b));
    const float d = dense.Diameter();
    for (int i = 0; i < dense.Count(); ++i)
      for (int j = i + 1; j < dense.Count(); ++j)
        if (b2DistanceSquared(dense.Positions()[i], dense.Positions()[j]) < d * d) brute.insert({i, j});
    EXPECT_EQ(found, brute);
  }
}

class ParticleWorld : public ::testing::Test {
 protected:
  ParticleWorld() : world(b2Vec2(0, 10)), system(&world) {
    b2BodyDef bd;
    bd.position.Set(0, 10);
    b2Body* ground = world.CreateBody(&bd);
    b2PolygonShape box;
    box.SetAsBox(10, 0.5f);  // top face at y = 9.5
    ground->CreateFixture(&box, 0.0f);
    system.GetSettings().radius = 0.1f;
  }
  // Bodies move first, then the particles meet them at their new places. Gravity is passed in on
  // each step, so a test that changes the world's gravity changes it for the particles too. 60
  // steps make one second.
  void Run(int steps) {
    for (int k = 0; k < steps; ++k) {
      world.Step(1.0f / 60, 8, 3);
      system.Step(1.0f / 60, world.GetGravity());
    }
  }
  // Must stay declared before system, which is built with its address and is destroyed first.
  b2World world;
  ParticleSystem system;
};

TEST_F(ParticleWorld, ColumnFallsSpreadsAndRestsOnTheBox) {
  b2PolygonShape column;
  column.SetAsBox(0.3f, 1.5f);
  ParticleGroupDef def;
  def.shape = &column;
  // The column reaches from y = 3.5 to 6.5, so its foot is 3 m above the box.
  def.position.Set(0, 5);
  system.CreateGroup(def);
  const int32_t n = system.Count();
  ASSERT_GT(n, 50);
  // 400 steps are about 6.7 s. Free fall over 3 m takes under 0.8 s, so the rest is time to spread
  // and settle.
  Run(400);
  float minX = 1e9f, maxX = -1e9f, speed = 0;
  for (int32_t i = 0; i < n; ++i) {
    const b2Vec2 p = system.Positions()[i];
    EXPECT_LE(p.y, 9.5f + 0.01f) << i;  // never through the box
    EXPECT_GT(p.y, 8.0f) << i;           // fell all the way down
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    speed = std::max(speed, system.Velocities()[i].Length());
  }
  EXPECT_GT(maxX - minX, 1.2f);  // spread well beyond the column's 0.6
  EXPECT_LT(speed, 1.0f);         // and came nearly to rest
}

TEST_F(ParticleWorld, RigidGroupMovesAsOne) {
  world.SetGravity(b2Vec2(0, 0));
  b2PolygonShape square;
  square.SetAsBox(0.5f, 0.5f);
  ParticleGroupDef def;
  def.shape = &square;
  def.groupFlags = fluid::kRigidGroup;
  def.position.Set(0, 2);
  def.linearVelocity.Set(1, 0);
  def.angularVelocity = 1.0f;
  fluid::ParticleGroup* g = system.CreateGroup(def);
  const b2Vec2 first = system.Positions()[g->firstIndex];
  const b2Vec2 last = system.Positions()[g->firstIndex + g->count - 1];
  // A distance doesn't change when the group turns or travels, so it isolates a change of shape.
  const float span = (last - first).Length();
  Run(60);
  const b2Vec2 c = system.GroupCentre(g);
  EXPECT_NEAR(c.x, 1.0f, 0.1f);  // one second at 1 m/s
  EXPECT_NEAR((system.Positions()[g->firstIndex + g->count - 1] - system.Positions()[g->firstIndex]).Length(), span,
              0.02f * span);
  // The spin must last through the whole second, neither damped nor sped up by more than 5 %.
  EXPECT_NEAR(system.GroupAngularVelocity(g), 1.0f, 0.05f);
}

TEST_F(ParticleWorld, PowderPushesCloseNeighboursApartAndTensileParticlesPullTogether) {
  world.SetGravity(b2Vec2(0, 0));
  const float d = system.Diameter();
  struct Case {
    const char* what;
    uint32_t flags;
    // Starting distance, less than a diameter so that the two particles touch from the first step.
    float from;
    int sign;  // +1 apart, -1 together, 0 stays
  } cases[] = {
      {"water", fluid::kWaterParticle, 0.3f * d, 0},
      {"powder", fluid::kPowderParticle, 0.3f * d, 1},
      {"tensile", fluid::kTensileParticle, 0.6f * d, -1},
  };
  for (const Case& c : cases) {
    ParticleSystem s(&world);
    // d was taken from the fixture's system, so this one needs the same radius for the distances
    // to fit.
    s.GetSettings().radius = system.GetSettings().radius;
    ParticleDef a = At(0, 2), b = At(c.from, 2);
    a.flags = b.flags = c.flags;
    s.CreateParticle(a);
    s.CreateParticle(b);
    for (int k = 0; k < 5; ++k) s.Step(1.0f / 60, b2Vec2(0, 0));
    const float now = b2Distance(s.Positions()[0], s.Positions()[1]);
    // Signed so that movement in the expected direction is positive. With a diameter of 0.2 the
    // tensile pair starts at 0.12 and must end below 0.11, the powder pair starts at 0.06 and must
    // end above 0.07.
    const float moved = c.sign == 0 ? std::fabs(now - c.from) : static_cast<float>(c.sign) * (now - c.from);
    if (c.sign == 0) {
      EXPECT_LT(moved, 0.01f * d) << c.what;
    } else {
      EXPECT_GT(moved, 0.05f * d) << c.what;
    }
  }
}

TEST_F(ParticleWorld, SpringAndElasticGroupsComeBackToTheirShape) {
  world.SetGravity(b2Vec2(0, 0));
  b2PolygonShape square;
  square.SetAsBox(0.3f, 0.3f);
  struct Case {
    const char* what;
    uint32_t flags;
    bool returns;
  } cases[] = {{"water", fluid::kWaterParticle, false},
               {"spring", fluid::kSpringParticle, true},
               {"elastic", fluid::kElasticParticle, true}};
  for (const Case& c : cases) {
    ParticleSystem s(&world);
    s.GetSettings().radius = 0.1f;
    ParticleGroupDef def;
    def.shape = &square;
    def.flags = c.flags;
    def.position.Set(0, 2);
    fluid::ParticleGroup* g = s.CreateGroup(def);
    ASSERT_GT(g->count, 8);
    // Springs exist only for the spring flag and triads only for the elastic one, and both are
    // made with the group, before any step.
    EXPECT_EQ(!s.Pairs().empty(), c.flags == fluid::kSpringParticle) << c.what;
    EXPECT_EQ(!s.Triads().empty(), c.flags == fluid::kElasticParticle) << c.what;
    // One corner particle pulled away and let go.
    const int32_t corner = g->firstIndex;
    // Measured from the next particle, so a drift of the whole group doesn't count as a lost
    // shape.
    const b2Vec2 rest = s.Positions()[corner] - s.Positions()[corner + 1];
    // Moves the corner by about 0.085. Within a second it must be back to less than 0.03 off,
    // while water, with nothing to pull it back, stays more than 0.05 off.
    s.Positions()[corner] += b2Vec2(-0.06f, -0.06f);
    for (int k = 0; k < 60; ++k) s.Step(1.0f / 60, b2Vec2(0, 0));
    const float off = (s.Positions()[corner] - s.Positions()[corner + 1] - rest).Length();
    if (c.returns) {
      EXPECT_LT(off, 0.03f) << c.what;
    } else {
      EXPECT_GT(off, 0.05f) << c.what;
    }
  }
}

TEST_F(ParticleWorld, SpringsFollowTheirParticlesWhenIndicesShift) {
  world.SetGravity(b2Vec2(0, 0));
  system.CreateParticle(At(5, 5));  // goes, moving the group down by one
  b2PolygonShape square;
  square.SetAsBox(0.2f, 0.2f);
  ParticleGroupDef def;
  def.shape = &square;
  def.flags = fluid::kSpringParticle;
  fluid::ParticleGroup* g = system.CreateGroup(def);
  // A copy, because the step below rewrites the list.
  const std::vector<fluid::Pair> before = system.Pairs();
  ASSERT_FALSE(before.empty());
  system.DestroyParticle(0);
  // Removal waits for the step, so firstIndex is still 1 here although particle 0 is already
  // marked.
  system.DestroyParticle(g->firstIndex);  // and one of the group with its springs
  system.Step(1.0f / 60, b2Vec2(0, 0));
  size_t kept = 0;
  for (const fluid::Pair& p : before) kept += p.a != 1 && p.b != 1 ? 1 : 0;
  ASSERT_EQ(system.Pairs().size(), kept);
  // j moves on only for springs that survive, which requires them to keep their order. Two lower
  // indices are gone, so a spring (2, 3) becomes (0, 1).
  for (size_t k = 0, j = 0; k < before.size(); ++k) {
    if (before[k].a == 1 || before[k].b == 1) continue;
    EXPECT_EQ(system.Pairs()[j].a, before[k].a - 2);
    EXPECT_EQ(system.Pairs()[j].b, before[k].b - 2);
    ++j;
  }
}

TEST_F(ParticleWorld, ColourMixingParticlesMixOnlyWithEachOther) {
  world.SetGravity(b2Vec2(0, 0));
  const float d = system.Diameter();
  ParticleDef a = At(0, 2), b = At(0.5f * d, 2), c = At(-0.5f * d, 2);
  a.flags = b.flags = fluid::kColourMixingParticle;
  a.colour = {200, 0, 100, 255};
  b.colour = {0, 200, 100, 55};
  c.colour = {0, 0, 0, 0};  // a neighbour that does not mix
  system.CreateParticle(a);
  system.CreateParticle(b);
  system.CreateParticle(c);
  system.Step(1.0f / 60, b2Vec2(0, 0));
  const fluid::Colour x = system.Colours()[0], y = system.Colours()[1], z = system.Colours()[2];
  // In one step each of the two moves a quarter of the difference towards the other: red 200 and 0
  // become 150 and 50, alpha 255 and 55 become 205 and 105. The sum is kept, and c, which touches
  // a, neither gives nor takes.
  EXPECT_EQ(x.r, 150);
  EXPECT_EQ(y.r, 50);
  EXPECT_EQ(x.g, 50);
  EXPECT_EQ(y.g, 150);
  EXPECT_EQ(x.b, 100);
  EXPECT_EQ(x.a, 205);
  EXPECT_EQ(y.a, 105);
  EXPECT_EQ(z.r, 0);
  EXPECT_EQ(z.a, 0);
}

TEST_F(ParticleWorld, ASolidGroupEjectsAParticleFromInsideIt) {
  world.SetGravity(b2Vec2(0, 0));
  b2PolygonShape square;
  square.SetAsBox(0.5f, 0.5f);
  float speeds[2] = {0, 0};
  for (int solid = 0; solid < 2; ++solid) {
    ParticleSystem s(&world);
    s.GetSettings().radius = 0.1f;
    ParticleGroupDef def;
    def.shape = &square;
    def.groupFlags = solid != 0 ? fluid::kSolidGroup : 0;
    def.position.Set(0, 2);
    fluid::ParticleGroup* g = s.CreateGroup(def);
    float deepest = 0;
    // Depths are read straight after creation, before any step. Without the solid flag they are
    // all zero.
    for (int32_t i = g->firstIndex; i < g->firstIndex + g->count; ++i) deepest = std::max(deepest, s.Depth(i));
    if (solid != 0) {
      EXPECT_GT(deepest, 0.3f) << "the middle of a 1 m square lies deep inside it";
    } else {
      EXPECT_EQ(deepest, 0.0f);
    }
    // Not part of the group but inside its square, 0.13 from the right edge, overlapping the
    // particles there. The run without the flag gives the speed from ordinary pressure, which the
    // solid group must more than double.
    const int32_t lone = s.CreateParticle(At(0.37f, 2.03f));
    s.Step(1.0f / 60, b2Vec2(0, 0));
    speeds[solid] = s.Velocities()[lone].Length();
  }
  EXPECT_GT(speeds[1], 2 * speeds[0]) << speeds[0] << " " << speeds[1];
}

TEST_F(ParticleWorld, ParticlesPushTheDynamicBodiesTheyHit) {
  world.SetGravity(b2Vec2(0, 0));
  b2BodyDef bd;
  bd.type = b2_dynamicBody;
  bd.position.Set(2, 2);
  b2Body* box = world.CreateBody(&bd);
  b2PolygonShape shape;
  shape.SetAsBox(0.5f, 0.5f);
  box->CreateFixture(&shape, 1.0f);
  for (int i = 0; i < 20; ++i) {
    // The stream spans y = 1.6 to 2.36, within the box's left face at x = 1.5. At 6 m/s the gap of
    // 0.3 is crossed in about 3 of the 10 steps.
    ParticleDef p = At(1.2f, 1.6f + 0.04f * static_cast<float>(i));
    p.velocity.Set(6, 0);
    system.CreateParticle(p);
  }
  Run(10);
  // Gravity is off and the box starts at rest, so any speed to the right comes from the particles.
  EXPECT_GT(box->GetLinearVelocity().x, 0.01f);
}

}  // namespace
