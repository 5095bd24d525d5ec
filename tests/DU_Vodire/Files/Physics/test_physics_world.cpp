// The room's physics world in the running step: bodies made with the room's
// instances and lost with them, boxes that fall, stack and rest the same way
// every run, collision events after the step (two per contact, categories from
// the objects' collision events), the update's step arithmetic, paused worlds
// and the contact reads of a running collision event.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>

#include "DU_Vodire/Files/Debug/Profiler.h"
#include "DU_Vodire/Files/Object/Motion.h"
#include "DU_Vodire/Files/Object/Object.h"
#include "DU_Vodire/Files/Object/Object_Dispatch.h"
#include "DU_Vodire/Files/Object/Object_World.h"
#include "DU_Vodire/Files/Path/Path.h"
#include "DU_Vodire/Files/Variable/BuiltinVars.h"
#include "DU_Vodire/Files/Variable/Variable.h"
#include "DU_Vodire/Platform/GC.h"
#include "DU_Vodire/Platform/ObjectRefs.h"
#include "tests/DU_Vodire/Files/Physics/physics_fixture.h"
#include "tests/common/recording_console.h"

using namespace physicstest;

namespace {

class WorldStep : public PhysicsWorld {
 protected:
  // Ground (static, 0) under a column of n dynamic boxes (1), 16 units apart.
  void Pile(int n, float scale = 0.1f) {
    Body(0, "oGround", 1, Box(400, 20), 0.0f);
    CObject* box = Body(1, "oBox", 1, Box(16, 16), 1.0f);
    On(box, kEventCollision, 0, Code([](CInstance*, CInstance*) {}));
    On(box, kEventCollision, 1, Code([](CInstance*, CInstance*) {}));
    Prepare();
    PhysicsRoom room;
    room.scale = scale;
    room.instances.push_back(Rec(0, 100001, 320, 400));
    for (int k = 0; k < n; ++k) room.instances.push_back(Rec(1, 100002 + k, 320 + (k % 2), 300 - 18 * k));
    SetPhysicsRooms({room});
    StartGame();
  }
  static double Read(CInstance* self, const char* name) {
    RValue r;
    RValue_SetUndefined(&r);
    Variable_GetBuiltin(self, Variable_BuiltinIndex(name), ARRAY_INDEX_NONE, &r);
    const double d = RValue_Kind(r) == VALUE_UNDEFINED ? -99999.0 : r.val;
    RValue_Free(&r);
    return d;
  }
  std::vector<float> Positions(int n) {
    std::vector<float> out;
    for (int k = 0; k < n; ++k) {
      out.push_back(I(100002 + k)->m_x);
      out.push_back(I(100002 + k)->m_y);
      out.push_back(I(100002 + k)->m_angle);
    }
    return out;
  }
};

TEST_F(WorldStep, RoomWithPhysicsGetsWorldAndInstancesGetBodies) {
  Pile(2, 0.05f);
  ASSERT_NE(W(), nullptr);
  EXPECT_FLOAT_EQ(W()->scale, 0.05f);
  EXPECT_EQ(W()->updateSpeed, 60);  // the game data's speed (none here: 60)
  EXPECT_FLOAT_EQ(W()->world->GetGravity().y, 10.0f);
  CInstance* ground = I(100001);
  ASSERT_NE(ground->m_physics, nullptr);
  EXPECT_EQ(ground->m_physics->body->GetType(), b2_staticBody);
  EXPECT_EQ(I(100002)->m_physics->body->GetType(), b2_dynamicBody);
  EXPECT_FLOAT_EQ(I(100002)->m_physics->body->GetPosition().x, 320 * 0.05f);
  EXPECT_EQ(W()->world->GetBodyCount(), 3);
  // Destroying an instance takes its body away at the next update.
  Instance_Destroy(I(100003), true);
  Frames(1);
  EXPECT_EQ(W()->world->GetBodyCount(), 2);
}

TEST_F(WorldStep, BoxesFallStackAndComeToRest) {
  constexpr int kBoxes = 5;
  Pile(kBoxes);
  Frames(600);
  // Each box rests on the one below: ground top 390, box k centred at 382 - 16k.
  for (int k = 0; k < kBoxes; ++k) {
    CInstance* b = I(100002 + k);
    EXPECT_NEAR(b->m_y, 382 - 16 * k, 1.0) << k;
    EXPECT_NEAR(b->m_x, 320, 2.0) << k;
    EXPECT_FALSE(b->m_physics->body->IsAwake()) << k;
  }
}

TEST_F(WorldStep, SameSetUpGivesSamePositions) {
  Pile(6);
  Frames(200);
  const std::vector<float> first = Positions(6);
  TearDown();
  SetUp();
  Pile(6);
  Frames(200);
  EXPECT_EQ(Positions(6), first);  // bit for bit
}

// Bodies at rest leave their instances alone, but an instance moved off its
// resting body, and a static body moved under its instance, are put back (or
// follow) at the next update, boxes and all.
TEST_F(WorldStep, AtRestAMovedInstanceIsPutBackAndAMovedStaticBodyFollowed) {
  Pile(1);
  Frames(600);
  CInstance* box = I(100002);
  CInstance* ground = I(100001);
  ASSERT_FALSE(box->m_physics->body->IsAwake());
  const float x = box->m_x, y = box->m_y, angle = box->m_angle;
  const auto centreX = [](CInstance* i) {
    i->ComputeBoundingBox(false);
    return (i->m_bboxLeft + i->m_bboxRight) / 2;
  };
  EXPECT_NEAR(centreX(box), x, 1.0f);
  Frames(5);
  EXPECT_EQ(box->m_x, x);
  EXPECT_EQ(box->m_y, y);
  EXPECT_EQ(box->m_angle, angle);

  box->SetPosition(100, 50);
  box->SetImageAngle(45);
  EXPECT_NEAR(centreX(box), 100, 1.0f);  // the box taken where the script put it
  Frames(1);
  EXPECT_EQ(box->m_x, x);
  EXPECT_EQ(box->m_y, y);
  EXPECT_EQ(box->m_angle, angle);
  EXPECT_NEAR(centreX(box), x, 1.0f);

  const float groundX = ground->m_x;
  EXPECT_NEAR(centreX(ground), groundX, 1.0f);
  b2Body* g = ground->m_physics->body;
  g->SetTransform(g->GetPosition() + b2Vec2(3.0f, 0.0f), 0.0f);  // 30 units at 0.1 a unit
  Frames(1);
  EXPECT_NEAR(ground->m_x, groundX + 30, 0.01f);
  EXPECT_NEAR(centreX(ground), groundX + 30, 1.0f);
}

TEST_F(WorldStep, ContactRaisesTwoEventsAfterTheStepFirstOnFixtureA) {
  Body(0, "oGround", 1, Box(400, 20), 0.0f);
  CObject* box = Body(1, "oBox", 1, Box(16, 16), 1.0f);
  std::vector<std::string> seen;
  bool locked = false;
  const auto note = [&](CInstance* self, CInstance* other) {
    locked = locked || W()->world->IsLocked();
    seen.push_back(NameOf(self) + ">" + NameOf(other) + " points " +
                   std::to_string(W()->GetContactCount(self)));
  };
  On(box, kEventCollision, 0, Code(note));
  CObject* ground = ObjectTable_Find(0);
  On(ground, kEventCollision, 1, Code(note));
  Prepare();
  PhysicsRoom room;
  room.instances = {Rec(0, 100001, 320, 400), Rec(1, 100002, 320, 382)};  // resting on the ground
  SetPhysicsRooms({room});
  StartGame();
  Frames(1);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_FALSE(locked);
  // Box2D orders the pair by proxy; whichever is fixture A runs first.
  std::multiset<std::string> got(seen.begin(), seen.end());
  EXPECT_EQ(got.count("oBox>oGround points 2"), 1u);
  EXPECT_EQ(got.count("oGround>oBox points 2"), 1u);
  // After the events the contact reads are empty.
  float x, y;
  EXPECT_EQ(W()->GetContactCount(I(100002)), 0);
  EXPECT_FALSE(W()->GetContactPoint(I(100002), 0, &x, &y));
}

// The first event of a contact removes the other instance's fixture: the
// second event does not run (its contact names a fixture that is gone) and the
// contact reads after it find nothing.
TEST_F(WorldStep, AFixtureRemovedByTheFirstEventOfAContactStopsTheSecond) {
  Body(0, "oGround", 1, Box(400, 20), 0.0f);
  CObject* box = Body(1, "oBox", 1, Box(16, 16), 1.0f);
  std::vector<std::string> seen;
  const auto removeOther = [&](CInstance* self, CInstance* other) {
    seen.push_back(NameOf(self) + ">" + NameOf(other));
    ASSERT_NE(other->m_physics, nullptr);
    ASSERT_FALSE(other->m_physics->fixtures.empty());
    EXPECT_TRUE(other->m_physics->RemoveFixture(other->m_physics->fixtures.begin()->first));
    EXPECT_EQ(W()->GetContactCount(self), 0);  // the current contact lost a fixture
  };
  On(box, kEventCollision, 0, Code(removeOther));
  On(ObjectTable_Find(0), kEventCollision, 1, Code(removeOther));
  Prepare();
  PhysicsRoom room;
  room.instances = {Rec(0, 100001, 320, 400), Rec(1, 100002, 320, 382)};  // resting on the ground
  SetPhysicsRooms({room});
  StartGame();
  Frames(1);
  EXPECT_EQ(seen.size(), 1u);
  Frames(1);  // nothing touches any more
  EXPECT_EQ(seen.size(), 1u);
}

// An update of several simulation steps reports a resting pair once a step: one
// entry whose manifolds merge, at most 8 (a warning for each one more).
TEST_F(WorldStep, ManifoldsOfOneUpdateMergeIntoOneContactUpToEight) {
  Body(0, "oGround", 1, Box(400, 20), 0.0f);
  CObject* box = Body(1, "oBox", 1, Box(16, 16), 1.0f);
  std::vector<int32_t> points;
  std::vector<std::pair<float, float>> at;
  On(box, kEventCollision, 0, Code([&](CInstance* self, CInstance*) {
       const int32_t n = W()->GetContactCount(self);
       points.push_back(n);
       for (int32_t k = 0; k <= n; ++k) {
         float x = 0, y = 0;
         if (W()->GetContactPoint(self, k, &x, &y)) at.emplace_back(x, y);
       }
     }));
  Prepare();
  PhysicsRoom room;
  room.instances = {Rec(0, 100001, 320, 400), Rec(1, 100002, 320, 382)};
  SetPhysicsRooms({room});
  StartGame();
  W()->updateSpeed = 180;  // three steps an update at game speed 60
  Frames(1);
  ASSERT_EQ(points, std::vector<int32_t>{6});  // two points from each of three steps
  ASSERT_EQ(at.size(), 6u);
  for (const auto& [x, y] : at) EXPECT_NEAR(y, 390, 1.0) << x;  // every merged point on the ground's face
  test_common::RecordingConsole console;
  W()->updateSpeed = 600;  // ten steps: two manifolds too many
  points.clear();
  at.clear();
  Frames(1);
  ASSERT_EQ(points, std::vector<int32_t>{16});
  EXPECT_EQ(at.size(), 16u);
  const std::string& added = console.Text();
  size_t warnings = 0;
  for (size_t p = added.find("Too many manifolds"); p != std::string::npos; p = added.find("Too many manifolds", p + 1))
    ++warnings;
  EXPECT_EQ(warnings, 2u);
}

TEST_F(WorldStep, ContactPointsAndNormalsDuringTheEvent) {
  Body(0, "oGround", 1, Box(400, 20), 0.0f);
  CObject* box = Body(1, "oBox", 1, Box(16, 16), 1.0f);
  float px = 0, py = 0, nx = 0, ny = 0;
  bool beyond = true, ran = false;
  On(box, kEventCollision, 0, Code([&](CInstance* self, CInstance*) {
       ran = true;
       const int32_t n = W()->GetContactCount(self);
       EXPECT_TRUE(W()->GetContactPoint(self, 0, &px, &py));
       EXPECT_TRUE(W()->GetContactNormal(self, 0, &nx, &ny));
       float x, y;
       beyond = W()->GetContactPoint(self, n, &x, &y);
     }));
  Prepare();
  PhysicsRoom room;
  room.instances = {Rec(0, 100001, 320, 400), Rec(1, 100002, 320, 382)};
  SetPhysicsRooms({room});
  StartGame();
  Frames(1);
  ASSERT_TRUE(ran);
  EXPECT_FALSE(beyond);
  EXPECT_NEAR(py, 390, 1.0);  // on the ground's top face, room units
  EXPECT_NEAR(std::fabs(nx) + std::fabs(ny), 1.0, 1e-4);  // a unit vector, unscaled
  EXPECT_NEAR(std::fabs(ny), 1.0, 1e-4);
}

TEST_F(WorldStep, ObjectsWithoutCollisionEventsPassThroughEachOther) {
  Body(0, "oGround", 1, Box(400, 20), 0.0f);
  Body(1, "oGhost", 1, Box(16, 16), 1.0f);  // no collision events: no category, collides with nothing
  Prepare();
  PhysicsRoom room;
  room.instances = {Rec(0, 100001, 320, 400), Rec(1, 100002, 320, 300)};
  SetPhysicsRooms({room});
  StartGame();
  Frames(120);
  EXPECT_GT(I(100002)->m_y, 420);
}

TEST_F(WorldStep, UpdateSpeedSplitsTheGameStep) {
  struct Case {
    int32_t updateSpeed, gameSpeed;
    float fallen;  // metres after one update from rest, v = g t, y = sum of v dt
  };
  // One step of 1/60; steps of 1/90 and 0.5/90; one step of 0.5/30.
  const float g = 10.0f;
  const Case cases[] = {{60, 60, g / 60 / 60}, {90, 60, g / 90 / 90 + g * (1.5f / 90) * (0.5f / 90)},
                        {30, 60, g * (0.5f / 30) * (0.5f / 30)}, {60, 0, 0.0f}};
  for (const Case& c : cases) {
    auto* w = new CPhysicsWorld(1.0f, c.updateSpeed);
    b2BodyDef bd;
    bd.type = b2_dynamicBody;
    b2Body* b = w->world->CreateBody(&bd);
    b2CircleShape s;
    s.m_radius = 0.5f;
    b->CreateFixture(&s, 1.0f);
    Motion_PhysicsUpdate(w, c.gameSpeed, false);
    EXPECT_NEAR(b->GetPosition().y, c.fallen, 1e-6) << c.updateSpeed << "/" << c.gameSpeed;
    Physics_DestroyWorld(w, nullptr);
  }
}

// The whole update is the world's profiler phase: it is recorded even when it
// does nothing (no game speed, a paused world), and a contact's collision
// events run inside it.
TEST_F(WorldStep, TheWholeUpdateIsTheWorldsProfilerPhase) {
  Body(0, "oGround", 1, Box(400, 20), 0.0f);
  CObject* box = Body(1, "oBox", 1, Box(16, 16), 1.0f);
  const auto mark = [](CInstance*, CInstance*) {
    Profiler::Push(kProfilePhase, kPhaseHandleAlarm);
    Profiler::Pop();
  };
  On(box, kEventCollision, 0, Code(mark));
  Prepare();
  PhysicsRoom room;
  room.instances = {Rec(0, 100001, 320, 400), Rec(1, 100002, 320, 382)};  // resting on the ground
  SetPhysicsRooms({room});
  StartGame();

  Profiler::Init(nullptr, 0);
  Profiler::SetEnabled(true);
  Profiler::StartFrame();
  ASSERT_TRUE(g_ProfilerActive);
  Profiler::BeginStep();
  Motion_PhysicsUpdate(W(), 0, false);
  W()->paused = 1;
  Motion_PhysicsUpdate(W(), 60, false);
  W()->paused = 0;
  Motion_PhysicsUpdate(W(), 60, false);
  Profiler::EndStep();
  Profiler::EndFrame();

  const std::vector<ProfileNode>& nodes = Profiler::Nodes();
  int32_t world = -1, event = -1;
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (nodes[i].key == Profiler_Key(kProfilePhase, kPhasePhysicsWorldUpdate)) world = static_cast<int32_t>(i);
    if (nodes[i].key == Profiler_Key(kProfilePhase, kPhaseHandleAlarm)) event = static_cast<int32_t>(i);
  }
  ASSERT_GE(world, 0);
  EXPECT_EQ(nodes[static_cast<size_t>(world)].calls, 3u);
  ASSERT_GE(event, 0) << "the collision event ran";
  bool under = false;
  for (int32_t c = nodes[static_cast<size_t>(world)].firstChild; c >= 0; c = nodes[static_cast<size_t>(c)].nextSibling)
    under = under || c == event;
  EXPECT_TRUE(under) << "the collision event runs inside the world's phase";
  Profiler::Free();
}

TEST_F(WorldStep, PausedWorldNeitherStepsNorWritesBack) {
  Pile(1);
  const float y0 = I(100002)->m_y;
  W()->paused = 1;
  Frames(10);
  EXPECT_EQ(I(100002)->m_y, y0);
  W()->paused = 0;
  Frames(10);
  EXPECT_GT(I(100002)->m_y, y0);
}

// Paths advance before the world steps, paused or not: the instance moves
// along its path, a body that is not dynamic is put where its instance is, and
// End Of Path runs once, in the step that reaches the end.
TEST_F(WorldStep, PathsAdvanceInAPausedWorldAndCarryBodiesThatAreNotDynamic) {
  CObject* mover = Body(0, "oMover", 1, Box(16, 16), 0.0f);
  On(mover, kEventOther, 8, "end");
  Prepare();
  PhysicsRoom room;
  room.instances.push_back(Rec(0, 100001, 100, 100));
  SetPhysicsRooms({room});
  StartGame();
  Path_FreeAll();
  const int32_t path = Path_Add();
  Path_Find(path)->SetClosed(false);
  Path_Find(path)->AddPoint(0, 0, 100);
  Path_Find(path)->AddPoint(40, 0, 100);
  CInstance* i = I(100001);
  ASSERT_EQ(i->m_physics->body->GetType(), b2_staticBody);
  Path_StartInstance(i, path, 10, 1, 0, true, 0);
  W()->paused = 1;
  for (int k = 1; k <= 6; ++k) {
    Frames(1);
    const float x = 100.0f + 10.0f * static_cast<float>(std::min(k, 4));
    EXPECT_FLOAT_EQ(i->m_x, x) << "frame " << k;
    EXPECT_FLOAT_EQ(i->m_physics->body->GetPosition().x, x * W()->scale) << "frame " << k;
    EXPECT_EQ(g_Trace, k < 4 ? std::vector<std::string>{} : std::vector<std::string>{"oMover:end"}) << "frame " << k;
  }
  Path_FreeAll();
}

TEST_F(WorldStep, GravityWakesDynamicBodiesUnlessZero) {
  Pile(1);
  b2Body* b = I(100002)->m_physics->body;
  b->SetAwake(false);
  W()->SetGravity(0, 0);
  EXPECT_FALSE(b->IsAwake());
  W()->SetGravity(0, 5);
  EXPECT_TRUE(b->IsAwake());
}

TEST_F(WorldStep, CategoriesSharedByKindsWithTheSameParentPairs) {
  // Two children of one parent, both colliding with oWall only: one category
  // (the parent's); oOther pairs differently and gets its own.
  Obj(0, "oWall")->usesPhysics = true;  // the pair set is built for games that use physics
  CObject* parent = Obj(1, "oParent");
  Obj(2, "oChildA", 1);
  Obj(3, "oChildB", 1);
  CObject* other = Obj(4, "oOther");
  On(parent, kEventCollision, 0, "hit");
  On(other, kEventCollision, 0, "hit");
  On(other, kEventCollision, 4, "self");
  Prepare();
  SetPhysicsRooms({PhysicsRoom{}});
  StartGame();
  const int32_t a = W()->AssignCollisionCategory(2);
  const int32_t b = W()->AssignCollisionCategory(3);
  const int32_t o = W()->AssignCollisionCategory(4);
  const int32_t wall = W()->AssignCollisionCategory(0);
  EXPECT_EQ(a, b);
  EXPECT_EQ(W()->categories[a].objectIndex, 1);
  EXPECT_NE(o, a);
  EXPECT_EQ(W()->AssignCollisionCategory(5), -1);  // no pairs at all
  // Masks reach both ways: the wall collides with the parent's and oOther's bits.
  EXPECT_EQ(W()->categories[wall].mask, W()->categories[a].bits | W()->categories[o].bits);
  EXPECT_NE(W()->categories[o].mask & W()->categories[o].bits, 0u);  // oOther with itself
}

TEST_F(WorldStep, The33rdCategoryIsRefused) {
  CObject* hub = Obj(0, "oHub");
  hub->usesPhysics = true;
  for (int32_t k = 1; k <= 33; ++k) {
    Obj(k, ("oKind" + std::to_string(k)).c_str());
    On(hub, kEventCollision, k, "hit");
  }
  Prepare();
  SetPhysicsRooms({PhysicsRoom{}});
  StartGame();
  for (int32_t k = 1; k <= 31; ++k) ASSERT_EQ(W()->AssignCollisionCategory(k), k - 1);
  EXPECT_EQ(W()->AssignCollisionCategory(0), 31);
  EXPECT_EQ(test_common::ErrorOf([&] {
              W()->AssignCollisionCategory(32);
              return test_common::Real(0);
            }),
            "Unable to assign a collision category for object oKind32.\nConsider using parenting to reduce collision "
            "overheads where possible.");
}

TEST_F(WorldStep, InstanceMarkedForDestructionGetsNoEventsAndLosesItsBody) {
  Body(0, "oGround", 1, Box(400, 20), 0.0f);
  CObject* box = Body(1, "oBox", 1, Box(16, 16), 1.0f);
  On(box, kEventCollision, 0, "hit");
  Prepare();
  PhysicsRoom room;
  room.instances = {Rec(0, 100001, 320, 400), Rec(1, 100002, 320, 382)};
  SetPhysicsRooms({room});
  StartGame();
  CInstance* b = I(100002);
  b->SetFlag(INSTANCE_FLAG_DESTROYED, true);
  Motion_PhysicsUpdate(W(), 60, false);
  EXPECT_EQ(b->m_physics, nullptr);
  EXPECT_TRUE(g_Trace.empty());
  b->SetFlag(INSTANCE_FLAG_DESTROYED, false);
}

// A live instance held a second time in the keep-alive set (a time source whose
// arguments hold it) keeps its body and its life when that holder lets go; the
// body goes when the instance leaves the world.
TEST_F(WorldStep, AnInstanceASecondHolderLetsGoKeepsItsBodyUntilItIsDestroyed) {
  Pile(2);
  CInstance* box = I(100002);
  ASSERT_NE(box->m_physics, nullptr);
  GC_AddGlobalObject(box);
  GC_RemoveGlobalObject(box);
  GC_CollectAll();
  ASSERT_EQ(I(100002), box);
  EXPECT_NE(box->m_physics, nullptr);
  EXPECT_EQ(W()->world->GetBodyCount(), 3);
  Frames(1);
  ASSERT_NE(box->m_physics, nullptr);
  Instance_Destroy(box, true);
  Frames(1);
  EXPECT_EQ(W()->world->GetBodyCount(), 2);
}

TEST_F(WorldStep, WorldCreateKeepsTheBodiesOfAnExistingWorld) {
  Pile(1);
  CPhysicsWorld* before = W();
  EXPECT_EQ(CallNum(nullptr, "physics_world_create", {N(0.5)}), -12345.0);  // result untouched
  EXPECT_EQ(W(), before);
  EXPECT_FLOAT_EQ(W()->scale, 0.5f);
  EXPECT_EQ(W()->world->GetBodyCount(), 2);
}

TEST_F(WorldStep, PersistentRoomRemakesBodiesOnReturn) {
  Body(0, "oGround", 1, Box(400, 20), 0.0f);
  Prepare();
  PhysicsRoom a, b;
  a.name = "rA";
  b.name = "rB";
  a.instances = {Rec(0, 100001, 320, 400)};
  SetPhysicsRooms({a, b});
  StartGame();
  Room_GetLive(0)->m_persistent = true;
  ASSERT_NE(I(100001)->m_physics, nullptr);
  g_RunState.roomCode = 1;
  Run_HandleRoomChange();
  EXPECT_STREQ(CurrentRoomName(), "rB");
  g_RunState.roomCode = 0;
  Run_HandleRoomChange();
  ASSERT_NE(I(100001), nullptr);
  ASSERT_NE(I(100001)->m_physics, nullptr);
  EXPECT_EQ(W()->world->GetBodyCount(), 1);
}

}  // namespace

namespace {

// Categories above bit 15 (which Box2D's own 16-bit filter could not hold) still
// decide who collides: twenty other kinds take the first slots.
TEST_F(WorldStep, CategoryBitsAbove16StillCollide) {
  CObject* hub = Obj(0, "oHub");
  hub->usesPhysics = true;
  for (int32_t k = 1; k <= 20; ++k) {
    Obj(k, ("oFiller" + std::to_string(k)).c_str());
    On(hub, kEventCollision, k, "hit");
  }
  Body(21, "oGround", 1, Box(400, 20), 0.0f);
  CObject* box = Body(22, "oBox", 1, Box(16, 16), 1.0f);
  On(box, kEventCollision, 21, "landed");
  Prepare();
  SetPhysicsRooms({PhysicsRoom{}});
  StartGame();
  for (int32_t k = 1; k <= 20; ++k) W()->AssignCollisionCategory(k);
  CInstance* ground = Room_GetLive(0)->AddNewInstance(320, 400, 21);
  CInstance* crate = Room_GetLive(0)->AddNewInstance(320, 300, 22);
  ASSERT_NE(crate->m_physics, nullptr);
  EXPECT_GE(crate->m_physics->categorySlot, 16);
  EXPECT_GE(ground->m_physics->categorySlot, 16);
  Frames(120);
  EXPECT_NEAR(crate->m_y, 382, 1.0);
  EXPECT_FALSE(g_Trace.empty());
}

TEST_F(WorldStep, SensorRaisesEventsWhenTouchingBegins) {
  Body(0, "oGround", 1, Box(400, 20), 0.0f);
  CObject* zone = Body(1, "oZone", 1, Box(16, 16), 0.0f);
  zone->isSensor = true;
  CObject* box = Body(2, "oBox", 1, Box(16, 16), 1.0f);
  On(box, kEventCollision, 1, "entered");
  On(box, kEventCollision, 0, Code([](CInstance*, CInstance*) {}));
  Prepare();
  PhysicsRoom room;
  room.instances = {Rec(0, 100001, 320, 400), Rec(1, 100002, 320, 340), Rec(2, 100003, 320, 300)};
  SetPhysicsRooms({room});
  StartGame();
  Frames(120);
  // The box fell through the sensor onto the ground: one event as it entered.
  EXPECT_EQ(g_Trace, (std::vector<std::string>{"oBox:entered"}));
  EXPECT_NEAR(I(100003)->m_y, 382, 1.0);
}

}  // namespace

namespace {

// Every fixture pair that touches during a step keeps one entry on the contact
// stack, whatever reported it: columns of boxes dropped on a slab are reported
// by the step's solve and, pressing on it, again by the impacts solved after it;
// a box across two edges of a chain is reported by two contacts of one pair.
TEST_F(WorldStep, EachFixturePairKeepsOneEntryAStepThroughImpactsAndChainEdges) {
  for (const bool onChain : {false, true}) {
    SCOPED_TRACE(onChain ? "chain" : "slab");
    CPhysicsWorld w(1.0f, 60);
    b2World* world = w.world.get();
    b2BodyDef groundDef;
    b2Body* ground = world->CreateBody(&groundDef);
    b2Fixture* floor = nullptr;
    if (onChain) {
      std::vector<b2Vec2> points;
      for (int i = 0; i <= 40; ++i) points.emplace_back(-10.0f + 0.5f * static_cast<float>(i), 9.5f);
      b2ChainShape chain;
      chain.CreateChain(points.data(), static_cast<int32>(points.size()), b2Vec2(-10.5f, 9.5f), b2Vec2(10.5f, 9.5f));
      floor = ground->CreateFixture(&chain, 0);
    } else {
      b2PolygonShape slab;
      slab.SetAsBox(10, 0.5f, b2Vec2(0, 10), 0);
      floor = ground->CreateFixture(&slab, 0);
    }
    physics_filter::Set(floor, 1, 1);
    b2PolygonShape box;
    box.SetAsBox(0.25f, 0.25f);
    for (int i = 0; i < 120; ++i) {
      b2BodyDef d;
      d.type = b2_dynamicBody;
      d.position.Set(-9.0f + 1.5f * static_cast<float>(i % 12) + 0.1f * static_cast<float>(i / 12 % 2),
                     8.0f - 0.55f * static_cast<float>(i / 12));
      d.linearVelocity.Set(0, 5.0f * static_cast<float>(i % 5));
      physics_filter::Set(world->CreateBody(&d)->CreateFixture(&box, 1.0f), 1, 1);
    }
    int merged = 0;  // entries of more than one manifold
    for (int step = 0; step < 300; ++step) {
      world->Step(1.0f / 60, 10, 10);
      std::set<std::pair<const b2Fixture*, const b2Fixture*>> pairs;
      for (int32_t k = 0; k < w.contacts.count; ++k) {
        const PhysicsContact& e = w.contacts.entries[k];
        ASSERT_TRUE(pairs.insert(std::minmax<const b2Fixture*>(e.fixtureA, e.fixtureB)).second)
            << "step " << step << " entry " << k;
        ASSERT_LE(e.manifoldCount, kPhysicsMaxManifolds);
        if (e.manifoldCount > 1) ++merged;
      }
      while (w.contacts.Pop() != nullptr) {
      }
    }
    EXPECT_GT(merged, 0);
  }
}

// What a collision event reads of its contact is the manifold the world
// reported, step by step, for a pair of two dynamic boxes as for a box on the
// ground: through an update of three steps, after an earlier event has
// disabled a body (which destroys its contacts while their events are still to
// come), and as boxes thrown down hit the ground and each other (impacts solved
// after the step's main solve report their pairs again). The manifolds are
// recorded as the world reports them.
TEST_F(WorldStep, EventsReadTheManifoldsAsReportedThroughStepsAndDestroyedContacts) {
  struct Recorder : b2ContactListener {
    CRunnerContactListener* inner = nullptr;
    std::map<std::pair<const b2Fixture*, const b2Fixture*>, std::vector<b2Manifold>> reported;
    void BeginContact(b2Contact* c) override { inner->BeginContact(c); }
    void EndContact(b2Contact* c) override { inner->EndContact(c); }
    void PreSolve(b2Contact* c, const b2Manifold* old) override { inner->PreSolve(c, old); }
    void PostSolve(b2Contact* c, const b2ContactImpulse* impulse) override {
      reported[std::minmax<const b2Fixture*>(c->GetFixtureA(), c->GetFixtureB())].push_back(*c->GetManifold());
      inner->PostSolve(c, impulse);
    }
  };
  struct Case {
    const char* what;
    int32_t updateSpeed;
    bool disableTop;  // the first event disables the top box's body
    float thrown;     // the boxes' speed down, metres a second, from 100 units up
    int frames;
  };
  const Case cases[] = {{"three steps an update", 180, false, 0, 1},
                        {"an event destroys contacts", 60, true, 0, 1},
                        {"thrown boxes", 60, false, 60, 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    Body(0, "oGround", 1, Box(400, 20), 0.0f);
    CObject* box = Body(1, "oBox", 1, Box(16, 16), 1.0f);
    Recorder recorder;
    int events = 0, boxPairs = 0, compared = 0, reportedAgain = 0;
    bool disabled = false;
    const auto check = [&](CInstance* self, CInstance* other) {
      ++events;
      if (c.disableTop && !disabled) {
        I(100004)->m_physics->body->SetEnabled(false);
        disabled = true;
      }
      if (self->m_objectIndex == 1 && other->m_objectIndex == 1) ++boxPairs;
      const PhysicsContact* e = W()->currentContact;
      ASSERT_NE(e, nullptr);
      const auto& seen = recorder.reported[std::minmax<const b2Fixture*>(e->fixtureA, e->fixtureB)];
      ASSERT_EQ(static_cast<size_t>(e->manifoldCount), seen.size());
      if (e->manifoldCount > c.updateSpeed / 60) ++reportedAgain;
      for (int32_t m = 0; m < e->manifoldCount; ++m) {
        EXPECT_EQ(std::memcmp(&W()->contacts.Manifold(*e, m), &seen[static_cast<size_t>(m)], sizeof(b2Manifold)), 0)
            << "manifold " << m << " of " << NameOf(self) << ">" << NameOf(other);
        ++compared;
      }
      // Every entry still to come reads a copy, or a contact the world still has.
      if (disabled) {
        for (int32_t k = 0; k < W()->contacts.count; ++k) EXPECT_EQ(W()->contacts.entries[k].contact, nullptr) << k;
      }
    };
    On(box, kEventCollision, 0, Code(check));
    On(box, kEventCollision, 1, Code(check));
    Prepare();
    PhysicsRoom room;
    // Three boxes resting on one another on the ground.
    room.instances = {Rec(0, 100001, 320, 400), Rec(1, 100002, 320, 382), Rec(1, 100003, 320, 366),
                      Rec(1, 100004, 320, 350)};
    SetPhysicsRooms({room});
    StartGame();
    W()->updateSpeed = c.updateSpeed;
    if (c.thrown > 0)
      for (int32_t id = 100002; id <= 100004; ++id) {
        b2Body* b = I(id)->m_physics->body;
        b->SetTransform(b->GetPosition() - b2Vec2(0, 100 * W()->scale), 0.3f * static_cast<float>(id - 100002));
        b->SetLinearVelocity(b2Vec2(0, c.thrown));
      }
    recorder.inner = W()->listener.get();
    W()->world->SetContactListener(&recorder);
    for (int f = 0; f < c.frames; ++f) {
      recorder.reported.clear();
      Frames(1);
    }
    W()->world->SetContactListener(W()->listener.get());
    if (c.thrown > 0) {
      EXPECT_GT(reportedAgain, 0);  // some impacts were solved after a step's solve
      EXPECT_GT(boxPairs, 0);
    } else {
      EXPECT_EQ(events, 5);  // three touching pairs, two events each but the ground's (it has no handler)
      EXPECT_EQ(boxPairs, 4);
    }
    EXPECT_GE(compared, events * c.updateSpeed / 60);  // a manifold a step at least
  }
}

// The collision handlers of the physics update: inherited ones run with their
// owner published, and an instance that a handler changes into another object
// gets that object's handlers from then on, the second event of the same
// contact included.
TEST_F(WorldStep, CollisionHandlersFollowTheObjectEachInstanceHasAtEachEvent) {
  Body(0, "oGround", 1, Box(400, 20), 0.0f);
  Obj(1, "oParent");
  CObject* box = Body(2, "oBox", 1, Box(16, 16), 1.0f, 1);
  CObject* crate = Body(3, "oCrate", 1, Box(16, 16), 1.0f);
  (void)box;
  CObject* parent = ObjectTable_Find(1);
  CObject* ground = ObjectTable_Find(0);
  std::vector<std::string> seen;
  const auto note = [&](CInstance* self, CInstance* other) {
    seen.push_back(NameOf(self) + ">" + NameOf(other) + " by " + Object_GetName(g_RunCurrentEvent.objectIndex) +
                   " for " + Object_GetName(g_RunCurrentEvent.number));
  };
  On(parent, kEventCollision, 0, Code([&](CInstance* self, CInstance* other) {
       note(self, other);
       Instance_Change(self, 3, false);
     }));
  On(ground, kEventCollision, 1, Code(note));
  On(ground, kEventCollision, 3, Code(note));
  On(crate, kEventCollision, 0, Code(note));
  Prepare();
  PhysicsRoom room;
  room.instances = {Rec(0, 100001, 320, 400), Rec(2, 100002, 200, 382), Rec(2, 100003, 440, 382)};
  SetPhysicsRooms({room});
  StartGame();
  Frames(1);
  ASSERT_EQ(seen.size(), 4u);
  // Each contact: the box's event comes from its parent and changes it; the
  // ground's, before it, is its handler for the parent (which covers the box),
  // or after it the one for the crate.
  for (size_t k = 0; k < seen.size(); k += 2) {
    const std::string boxEvent = "oBox>oGround by oParent for oGround";
    if (seen[k] == boxEvent) {
      EXPECT_EQ(seen[k + 1], "oGround>oCrate by oGround for oCrate");
    } else {
      EXPECT_EQ(seen[k], "oGround>oBox by oGround for oBox");
      EXPECT_EQ(seen[k + 1], boxEvent);
    }
  }
  seen.clear();
  Frames(1);
  std::multiset<std::string> got(seen.begin(), seen.end());
  EXPECT_EQ(got.count("oCrate>oGround by oCrate for oGround"), 2u);
  EXPECT_EQ(got.count("oGround>oCrate by oGround for oCrate"), 2u);
  EXPECT_EQ(seen.size(), 4u);
}

}  // namespace

// The update keeps its own list of the instances' bodies: as bodies go (their
// instances destroyed) and come (an instance's physics remade), every instance
// still follows its own body, reads where its body was before the last step,
// and the walks take the bodies in the world's own order.
TEST_F(WorldStep, InstancesFollowTheirOwnBodiesAsBodiesComeAndGo) {
  struct Case {
    const char* what;
    std::vector<int32_t> destroyed, remade;
  };
  const Case cases[] = {
      {"the newest body goes", {100007}, {}},
      {"the oldest box goes", {100002}, {}},
      {"two in the middle go", {100004, 100005}, {}},
      {"one is remade", {}, {100003}},
      {"one goes and one is remade", {100006}, {100004}},
      {"all boxes but one go", {100002, 100003, 100005, 100006, 100007}, {}},
  };
  constexpr int kBoxes = 6;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    BuiltinVars_Install();
    Variable_InitBuiltins();
    Pile(kBoxes);
    Frames(2);
    for (int32_t id : c.destroyed) Instance_Destroy(I(id), true);
    for (int32_t id : c.remade) I(id)->RecreatePhysics(World_CurrentRoom());
    for (int frame = 0; frame < 3; ++frame) {
      std::vector<std::pair<CInstance*, b2Vec2>> before;
      for (int k = 0; k < kBoxes; ++k) {
        CInstance* b = I(100002 + k);
        if (b != nullptr && b->m_physics != nullptr && !b->HasFlag(INSTANCE_FLAG_DESTROYED))
          before.emplace_back(b, b->m_physics->body->GetPosition());
      }
      Frames(1);
      ASSERT_EQ(W()->world->GetBodyCount(), static_cast<int32_t>(before.size()) + 1);
      const float s = W()->scale;
      for (const auto& [b, at] : before) {
        SCOPED_TRACE(b->m_id);
        b2Body* body = b->m_physics->body;
        EXPECT_EQ(reinterpret_cast<CInstance*>(body->GetUserData().pointer), b);
        EXPECT_FLOAT_EQ(b->m_x, body->GetPosition().x / s);
        EXPECT_FLOAT_EQ(b->m_y, body->GetPosition().y / s);
        EXPECT_NEAR(Read(b, "phy_position_xprevious"), at.x / s, 1e-3);
        EXPECT_NEAR(Read(b, "phy_position_yprevious"), at.y / s, 1e-3);
      }
      std::vector<const b2Body*> listed;
      for (const b2Body* body = W()->world->GetBodyList(); body != nullptr; body = body->GetNext())
        listed.push_back(body);
      std::vector<const b2Body*> walked;
      for (const CPhysicsWorld::StepBody& e : W()->stepBodies) walked.push_back(e.body);
      EXPECT_EQ(walked, listed);
    }
  }
}
