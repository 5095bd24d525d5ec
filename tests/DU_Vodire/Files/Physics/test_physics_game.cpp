// A physics fixture game from the packer's manifest: a physics room (its world
// settings) and objects with physics blocks go through the data file and its
// readers; the game then runs with the real game step, boxes fall, stack and
// come to rest, and the same data run twice gives the same positions.
#include <cmath>

#include "DU_Vodire/Files/Object/Object.h"
#include "DU_Vodire/Files/Object/Object_Data.h"
#include "tests/DU_Vodire/Files/Physics/physics_fixture.h"
#include "tools/gamedata/Manifest.h"

using namespace physicstest;

namespace {

// Writes one manifest into game data, loads it through the object and room readers, and runs the
// resulting physics room in the real game step. Load does this whole path, so a test calls it
// before it looks up an object, an instance or the world. One test compares the loaded values with
// the manifest text, one lets the bodies settle and repeats the run, and one feeds the parser bad
// text without starting a game.
constexpr char kManifest[] =
    "version 15\n"
    "object oGround sprite=5 physics=1 shape=1 density=0 restitution=0.25 friction=0.9 group=-3 "
    "linear-damping=0.5 angular-damping=0.75 awake=0 kinematic=0 sensor=0 vertices=-200,-10,200,-10,200,10,-200,10\n"
    "  event 4 1\n"
    "object oCrate sprite=5 physics=1 shape=1 density=1 restitution=0 friction=0.5 linear-damping=0 angular-damping=0 "
    "vertices=-8,-8,8,-8,8,8,-8,8\n"
    "  event 4 0\n"
    "  event 4 1\n"
    "object oBall sprite=5 physics=1 shape=0 density=2 restitution=0 friction=0.5 vertices=0,0,6,0\n"
    "  event 4 0\n"
    "room rBoxes width=640 height=480 physics=1 gravity=0,20 pix-to-meters=0.05\n"
    "  room-instance 320 400 0 100001\n"
    "  room-instance 320 300 1 100002\n"
    "  room-instance 322 270 1 100003\n"
    "  room-instance 318 240 1 100004\n"
    "  room-instance 200 200 2 100005\n";

class FixtureGame : public PhysicsWorld {
 protected:
  // An ASSERT that fails in here leaves only Load, not the test that called it. The object reader
  // must be installed before LoadGameData, and the ROOM chunk is read afterwards by hand with the
  // manifest's version, 15.
  void Load() {
    zrpack::GameDataWriter w;
    std::string error;
    ASSERT_TRUE(zrpack::ParseManifest(kManifest, "physics", w, &error)) << error;
    m_data = std::make_unique<GameData>();
    m_data->SetImage(w.Build());
    Object_InstallReader(*m_data);
    ASSERT_TRUE(m_data->PrePass() && m_data->LoadGameData()) << m_data->LastError();
    Object_ResolveHierarchy();
    ObjectLists_Build();
    const GameDataChunk* rooms = m_data->KeptChunk(GameData_Tag("ROOM"));
    ASSERT_NE(rooms, nullptr);
    ASSERT_TRUE(Room_ReadChunk(*rooms, 15, &error)) << error;
    Room_ReadOrder({0});
    StartGame();
  }
  // The static ground, 100001, is left out; three floats for each of the four other instances make
  // 12 values.
  std::vector<float> State() {
    std::vector<float> s;
    for (int32_t id = 100002; id <= 100005; ++id) {
      s.push_back(I(id)->m_x);
      s.push_back(I(id)->m_y);
      s.push_back(I(id)->m_angle);
    }
    return s;
  }
};

TEST_F(FixtureGame, ObjectsAndRoomCarryTheirPhysicsThroughTheDataFile) {
  Load();
  // Objects are numbered in manifest order, so oGround is 0, oCrate 1 and oBall 2.
  const CObject* ground = ObjectTable_Find(0);
  ASSERT_NE(ground, nullptr);
  EXPECT_TRUE(ground->usesPhysics);
  EXPECT_EQ(ground->collisionShape, 1);
  EXPECT_FLOAT_EQ(ground->restitution, 0.25f);
  EXPECT_FLOAT_EQ(ground->friction, 0.9f);
  EXPECT_EQ(ground->physicsGroup, -3);
  EXPECT_FLOAT_EQ(ground->linearDamping, 0.5f);
  EXPECT_FLOAT_EQ(ground->angularDamping, 0.75f);
  EXPECT_FALSE(ground->awake);
  EXPECT_EQ(ground->physicsVertices, (std::vector<float>{-200, -10, 200, -10, 200, 10, -200, 10}));
  ASSERT_NE(W(), nullptr);
  EXPECT_FLOAT_EQ(W()->scale, 0.05f);
  EXPECT_FLOAT_EQ(W()->world->GetGravity().y, 20.0f);
  // Each instance's body is made from its object's block.
  const b2Body* g = I(100001)->m_physics->body;
  EXPECT_EQ(g->GetType(), b2_staticBody);
  EXPECT_FLOAT_EQ(g->GetFixtureList()->GetFriction(), 0.9f);
  EXPECT_EQ(g->GetFixtureList()->GetFilterData().groupIndex, -3);
  const b2Body* ball = I(100005)->m_physics->body;
  EXPECT_EQ(ball->GetFixtureList()->GetShape()->GetType(), b2Shape::e_circle);
  // The vertices 0,0,6,0 give a centre and a radius of 6 room units, 0.3 in the world.
  EXPECT_FLOAT_EQ(ball->GetFixtureList()->GetShape()->m_radius, 6 * 0.05f);
  EXPECT_FLOAT_EQ(ball->GetFixtureList()->GetDensity(), 2.0f);
}

TEST_F(FixtureGame, BoxesFallStackAndRestTheSameWayEveryRun) {
  Load();
  Frames(600);
  // The crates stand on the ground (top 390) one on another, 16 units each.
  std::vector<float> ys = {I(100002)->m_y, I(100003)->m_y, I(100004)->m_y};
  // Sorting leaves open which crate ends where. Since y grows downwards, ys[2] is the lowest
  // crate: 390 - 8 = 382, then 16 less for each one above.
  std::sort(ys.begin(), ys.end());
  EXPECT_NEAR(ys[2], 382, 1.0);
  EXPECT_NEAR(ys[1], 366, 1.0);
  EXPECT_NEAR(ys[0], 350, 1.0);
  EXPECT_NEAR(I(100005)->m_y, 384, 1.0);  // the ball on the ground, radius 6
  for (int32_t id = 100002; id <= 100005; ++id) EXPECT_FALSE(I(id)->m_physics->body->IsAwake()) << id;
  const std::vector<float> first = State();
  // The framework calls SetUp before the body and TearDown after it, so this pair in the middle
  // gives the second run a new fixture and leaves one for the final TearDown.
  TearDown();
  SetUp();
  Load();
  Frames(600);
  // Compares the floats exactly, with no tolerance, so the smallest drift between runs fails.
  EXPECT_EQ(State(), first);
}

TEST_F(FixtureGame, ManifestRefusesBadPhysicsAttributes) {
  const std::pair<const char*, const char*> bad[] = {
      {"object oA vertices=1,2,3\n", "physics:1: object vertices come in x,y pairs"},
      {"object oA density=heavy\n", "physics:1: bad number for density: heavy"},
  };
  for (const auto& [text, message] : bad) {
    zrpack::GameDataWriter w;
    std::string error;
    // The name passed here and the line number form the start of the message, "physics:1:".
    EXPECT_FALSE(zrpack::ParseManifest(text, "physics", w, &error));
    EXPECT_EQ(error, message);
  }
}

}  // namespace
