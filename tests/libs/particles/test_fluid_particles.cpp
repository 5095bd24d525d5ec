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

ParticleDef At(float x, float y, intptr_t tag = 0) {
  ParticleDef d;
  d.position.Set(x, y);
  d.userData = tag;
  return d;
}

TEST(FluidParticles, DestroyedParticlesGoAtTheNextStepAndLaterOnesMoveDown) {
  ParticleSystem s(nullptr);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(s.CreateParticle(At(static_cast<float>(k) * 10, 0, k)), k);
  s.DestroyParticle(1);
  s.DestroyParticle(3);
  s.DestroyParticle(99);  // out of range: nothing
  EXPECT_EQ(s.Count(), 5);  // still there, marked
  EXPECT_NE(s.Flags()[1] & fluid::kZombieParticle, 0u);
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
  EXPECT_EQ(s.CreateParticle(At(9, 0)), -1);
}

TEST(FluidParticles, GroupsFillTheirShapeContiguouslyAndJoin) {
  ParticleSystem s(nullptr);
  s.GetSettings().radius = 0.5f;  // stride 0.75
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
  EXPECT_EQ(a->count, 15);
  for (int32_t i = a->firstIndex; i < a->firstIndex + a->count; ++i) {
    EXPECT_EQ(s.Groups()[i], a);
    EXPECT_EQ(s.UserData()[i], 7);
    EXPECT_GE(s.Positions()[i].x, 8.5f - 1e-4f);
  }
  s.CreateParticle(At(200, 200));
  b2CircleShape disc;
  disc.m_radius = 0.8f;
  def.shape = &disc;
  def.userData = 9;
  fluid::ParticleGroup* b = s.CreateGroup(def);
  EXPECT_EQ(b->firstIndex, 17);
  const int32_t bCount = b->count;
  EXPECT_GT(bCount, 0);
  s.JoinGroups(a, b);
  EXPECT_EQ(a->firstIndex, 1);
  EXPECT_EQ(a->count, 15 + bCount);
  for (int32_t i = 1; i < 1 + a->count; ++i) EXPECT_EQ(s.Groups()[i], a) << i;
  EXPECT_EQ(s.Groups()[1 + a->count], nullptr);  // the single particle made between them
  EXPECT_EQ(s.Count(), 17 + bCount);
}

TEST(FluidParticles, NeighbourSearchFindsEveryPairOnce) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> pos(-5, 5);
  ParticleSystem s(nullptr);
  s.GetSettings().radius = 0.3f;
  for (int k = 0; k < 600; ++k) s.CreateParticle(At(pos(rng), pos(rng)));
  s.FindContacts();
  std::set<std::pair<int, int>> grid;
  for (const fluid::Contact& c : s.Contacts()) {
    const auto key = std::minmax(c.a, c.b);
    EXPECT_TRUE(grid.insert(key).second) << "twice: " << c.a << "," << c.b;
  }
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
    std::uniform_real_distribution<float> pos(-40 * radius, 25 * radius);
    ParticleSystem dense(nullptr), spread(nullptr);
    dense.GetSettings().radius = spread.GetSettings().radius = radius;
    for (int k = 0; k < 800; ++k) {
      const float x = pos(rng), y = pos(rng);
      dense.CreateParticle(At(x, y));
      spread.CreateParticle(At(x, y));
      if (k % 50 == 0) {  // a few exactly on top of each other
        dense.CreateParticle(At(x, y));
        spread.CreateParticle(At(x, y));
      }
    }
    spread.CreateParticle(At(1.0e4f * radius, -3.0e4f * radius));  // its cell box is far too big for a grid
    dense.FindContacts();
    spread.FindContacts();
    ASSERT_GT(dense.Contacts().size(), 500u);
    ASSERT_EQ(dense.Contacts().size(), spread.Contacts().size()) << radius;
    for (size_t k = 0; k < dense.Contacts().size(); ++k) {
      const fluid::Contact &a = dense.Contacts()[k], &b = spread.Contacts()[k];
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
  void Run(int steps) {
    for (int k = 0; k < steps; ++k) {
      world.Step(1.0f / 60, 8, 3);
      system.Step(1.0f / 60, world.GetGravity());
    }
  }
  b2World world;
  ParticleSystem system;
};

TEST_F(ParticleWorld, ColumnFallsSpreadsAndRestsOnTheBox) {
  b2PolygonShape column;
  column.SetAsBox(0.3f, 1.5f);
  ParticleGroupDef def;
  def.shape = &column;
  def.position.Set(0, 5);
  system.CreateGroup(def);
  const int32_t n = system.Count();
  ASSERT_GT(n, 50);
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
  const float span = (last - first).Length();
  Run(60);
  const b2Vec2 c = system.GroupCentre(g);
  EXPECT_NEAR(c.x, 1.0f, 0.1f);  // one second at 1 m/s
  EXPECT_NEAR((system.Positions()[g->firstIndex + g->count - 1] - system.Positions()[g->firstIndex]).Length(), span,
              0.02f * span);
  EXPECT_NEAR(system.GroupAngularVelocity(g), 1.0f, 0.05f);
}

}  // namespace
