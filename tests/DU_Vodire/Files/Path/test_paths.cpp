// Paths: straight and smooth, open and closed, positions along them, the edits,
// the table; following with every end action, End Of Path in the motion phase,
// path_start and path_end, and a scale of 0.
#include <gtest/gtest.h>

#include <cmath>

#include "DU_Vodire/Files/Object/Motion.h"
#include "DU_Vodire/Files/Path/Path.h"
#include "DU_Vodire/Files/Path/Path_Data.h"
#include "DU_Vodire/Platform/Instance.h"
#include "tests/DU_Vodire/Files/Object/world_fixture.h"
#include "tools/gamedata/WorldChunks.h"

using namespace zrpack;

namespace {

CPath Line(std::initializer_list<PathPoint> points, int32_t kind = 0, bool closed = false) {
  CPath p;
  p.SetClosed(closed);
  p.SetKind(kind);
  for (const PathPoint& q : points) p.AddPoint(q.x, q.y, q.speed);
  return p;
}

TEST(Path, StraightOpenAndClosed) {
  CPath open = Line({{0, 0, 100}, {100, 0, 100}, {100, 50, 50}});
  EXPECT_FLOAT_EQ(open.GetLength(), 150);
  EXPECT_EQ(open.Computed().size(), 3u);
  PathPosition p = open.GetPosition(0.5f);  // 75 along: on the first segment... 75 < 100
  EXPECT_FLOAT_EQ(p.x, 75);
  EXPECT_FLOAT_EQ(p.y, 0);
  p = open.GetPosition(0.9f);  // 135: 35 down the second segment, speed 100 -> 50
  EXPECT_FLOAT_EQ(p.x, 100);
  EXPECT_FLOAT_EQ(p.y, 35);
  EXPECT_FLOAT_EQ(p.speed, 100 - 50 * 0.7f);
  EXPECT_FLOAT_EQ(open.GetPosition(2).y, 50);  // clamped to the end
  EXPECT_FLOAT_EQ(open.GetPosition(-1).x, 0);

  CPath closed = Line({{0, 0, 100}, {100, 0, 100}, {100, 50, 100}}, 0, true);
  EXPECT_EQ(closed.Computed().size(), 4u);
  EXPECT_NEAR(closed.GetLength(), 150 + std::sqrt(100.0 * 100 + 50 * 50), 1e-3);
  EXPECT_FLOAT_EQ(closed.GetPosition(1).x, 0);

  CPath empty;
  EXPECT_FLOAT_EQ(empty.GetPosition(0.5f).speed, 100);
  EXPECT_FLOAT_EQ(empty.GetPoint(3).speed, 1);  // the shared default point
}

TEST(Path, SmoothPaths) {
  // An open smooth path of two points is the segment P0-P1.
  CPath two = Line({{0, 0, 100}, {40, 0, 100}}, 1, false);
  ASSERT_EQ(two.Computed().size(), 2u);
  EXPECT_FLOAT_EQ(two.GetLength(), 40);
  // A closed smooth path of one point: two equal points and length 0.
  CPath one = Line({{5, 5, 100}}, 1, true);
  EXPECT_EQ(one.Computed().size(), 2u);
  EXPECT_FLOAT_EQ(one.GetLength(), 0);
  // Points within 4 units of their neighbours' midpoints give only the midpoint M.
  CPath tight = Line({{0, 0, 100}, {4, 0, 100}, {8, 0, 100}}, 1, false);
  ASSERT_EQ(tight.Computed().size(), 3u);
  EXPECT_FLOAT_EQ(tight.Computed()[1].x, 4);
  // A wide curve subdivides: more points, ends kept, length below the control polygon.
  CPath wide = Line({{0, 0, 100}, {100, 0, 100}, {100, 100, 100}}, 1, false);
  EXPECT_GT(wide.Computed().size(), 5u);
  EXPECT_FLOAT_EQ(wide.Computed().front().x, 0);
  EXPECT_FLOAT_EQ(wide.Computed().back().y, 100);
  EXPECT_LT(wide.GetLength(), 200);
  EXPECT_GT(wide.GetLength(), 141);
  // Precision 0: only the segment midpoints.
  wide.SetPrecision(0);
  EXPECT_EQ(wide.Computed().size(), 2u);
  wide.SetPrecision(99);
  EXPECT_EQ(wide.GetPrecision(), 8);
  wide.SetKind(-3);
  EXPECT_EQ(wide.GetKind(), 0);
}

TEST(Path, EditsAboutTheCentre) {
  CPath p = Line({{0, 0, 100}, {10, 0, 100}, {10, 20, 100}});
  p.Mirror();
  EXPECT_FLOAT_EQ(p.GetPoint(0).x, 10);
  p.Flip();
  EXPECT_FLOAT_EQ(p.GetPoint(2).y, 0);
  p.Shift(5, 5);
  EXPECT_FLOAT_EQ(p.GetPoint(0).x, 15);
  p.Scale(2, 1);
  // (15,25), (5,25), (5,5) scaled about x 10: (20,25), (0,25), (0,5).
  EXPECT_FLOAT_EQ(p.GetPoint(0).x, 20);
  EXPECT_FLOAT_EQ(p.GetPoint(1).x, 0);
  p.Reverse();
  EXPECT_FLOAT_EQ(p.GetPoint(0).y, 5);
  CPath r = Line({{0, 0, 100}, {10, 0, 100}});
  r.Rotate(90);  // about (5, 0): (-5, 0) turns to (0, 5)
  EXPECT_NEAR(r.GetPoint(0).x, 5, 1e-4);
  EXPECT_NEAR(r.GetPoint(0).y, 5, 1e-4);
  r.InsertPoint(9, 0, 0, 0);  // out of range: nothing
  EXPECT_EQ(r.GetNumber(), 2);
  r.DeletePoint(0);
  EXPECT_EQ(r.GetNumber(), 1);
  r.Append(&r);
  EXPECT_EQ(r.GetNumber(), 2);
}

TEST(Path, DrawVertices) {
  std::vector<float> v;
  CPath open = Line({{0, 0, 100}, {10, 0, 100}});
  open.BuildDrawVertices(100, 0, false, &v);
  ASSERT_EQ(v.size(), 4u);  // 2.5 rounds to 2: t = 0 and 0.5
  EXPECT_FLOAT_EQ(v[0], 100);
  EXPECT_FLOAT_EQ(v[2], 105);
  CPath closed = Line({{0, 0, 100}, {5, 0, 100}}, 0, true);
  closed.BuildDrawVertices(0, 0, true, &v);
  EXPECT_EQ(v.size(), 6u);
}

TEST(Path, TableKeepsIndicesAndNames) {
  Path_FreeAll();
  EXPECT_EQ(Path_Add(), 0);
  EXPECT_EQ(Path_Add(), 1);
  EXPECT_STREQ(Path_GetName(1), "__newpath1");
  Path_Find(0)->AddPoint(1, 2, 100);
  EXPECT_EQ(Path_Duplicate(0), 2);
  EXPECT_EQ(Path_Find(2)->GetNumber(), 1);
  EXPECT_TRUE(Path_Delete(1));
  EXPECT_FALSE(Path_Delete(1));
  EXPECT_EQ(Path_GetCount(), 3);
  EXPECT_STREQ(Path_GetName(1), "<undefined>");
  EXPECT_TRUE(Path_Assign(1, 0));
  EXPECT_EQ(Path_Find(1)->GetNumber(), 1);
  EXPECT_FALSE(Path_Assign(7, 0));
  EXPECT_EQ(Path_FindByName("__newpath2"), 2);
  EXPECT_EQ(Path_CountExisting(), 3);
  Path_FreeAll();
}

// ---------------------------------------------------------------- following

class PathFollow : public worldtest::World {
 protected:
  void SetUp() override {
    World::SetUp();
    Path_FreeAll();
    m_path = Path_Add();
    Path_Find(m_path)->SetClosed(false);
    Path_Find(m_path)->AddPoint(0, 0, 100);
    Path_Find(m_path)->AddPoint(100, 0, 100);
  }
  void TearDown() override {
    // The test's own instances go before the world's teardown collects.
    for (CInstance* i : m_owned) {
      i->Detach();
      delete i;
    }
    m_owned.clear();
    Path_FreeAll();
    World::TearDown();
  }
  CInstance* Make(float x, float y) {
    auto* i = new CInstance(x, y, 100001 + m_made++, -1, false);
    m_owned.push_back(i);
    return i;
  }
  int32_t m_path = -1;
  int m_made = 0;
  std::vector<CInstance*> m_owned;
};

TEST_F(PathFollow, StartPlacesAndAdvances) {
  CInstance* i = Make(50, 50);
  // Absolute, backwards: placed on the end point, first step reaches 0.98.
  Path_StartInstance(i, m_path, -2, 1, 0, false, 0);
  EXPECT_FLOAT_EQ(i->m_x, 100);
  EXPECT_FALSE(Path_AdvanceInstance(i));
  EXPECT_FLOAT_EQ(i->m_pathState->pathPosition, 0.98f);
  EXPECT_FLOAT_EQ(i->m_x, 98);
  EXPECT_FLOAT_EQ(i->m_speed, 0);
  // Relative at scale 2 turned 90 degrees: moves up the screen.
  CInstance* j = Make(10, 10);
  Path_StartInstance(j, m_path, 4, 2, 90, true, 0);
  Path_AdvanceInstance(j);
  EXPECT_NEAR(j->m_x, 10, 1e-4);
  EXPECT_NEAR(j->m_y, 6, 1e-4);  // 2 along at scale 2 is 4 units, up
  // A missing path or a negative scale ends the path.
  CInstance* k = Make(0, 0);
  Path_StartInstance(k, 77, 1, 1, 0, true, 0);
  EXPECT_EQ(k->m_pathState->pathIndex, -1);
  Path_StartInstance(k, m_path, 1, -1, 0, true, 0);
  EXPECT_EQ(k->m_pathState->pathIndex, -1);
}

TEST_F(PathFollow, EndActions) {
  struct Case {
    int32_t action;
    float speed, start;
    float position, pathSpeed;
    int32_t index;
    float originX;
  };
  const Case cases[] = {
      {0, 3, 0.99f, 1.0f, 3, -1, 0},      // stop at the end
      {0, -3, 0.01f, 0.0f, -3, -1, 0},    // stop at the start going back
      {1, 3, 0.99f, 0.0f, 3, 0, 0},       // restart
      {2, 3, 0.99f, 0.0f, 3, 0, 100},     // continue: the start moves by end - start
      {2, -3, 0.01f, 1.0f, -3, 0, -100},  // continue backwards
      {3, 3, 0.99f, 1.0f, -3, 0, 0},      // reverse
      {7, 3, 0.99f, 1.0f, 3, -1, 0},      // unknown: stop at 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action * 100 + static_cast<int>(c.speed));
    CInstance* i = Make(0, 0);
    Path_StartInstance(i, m_path, c.speed, 1, 0, true, c.action);
    i->m_pathState->pathPosition = c.start;
    EXPECT_TRUE(Path_AdvanceInstance(i));
    EXPECT_FLOAT_EQ(i->m_pathState->pathPosition, c.position);
    EXPECT_FLOAT_EQ(i->m_pathState->pathSpeed, c.pathSpeed);
    EXPECT_EQ(i->m_pathState->pathIndex, c.index < 0 ? -1 : m_path);
    EXPECT_FLOAT_EQ(i->m_pathState->pathOriginX, c.originX);
  }
}

TEST_F(PathFollow, ScaleZeroStaysOnItsStartPoint) {
  CInstance* i = Make(30, 40);
  Path_StartInstance(i, m_path, 5, 0, 0, true, 1);
  for (int s = 0; s < 3; ++s) EXPECT_FALSE(Path_AdvanceInstance(i));
  EXPECT_FLOAT_EQ(i->m_pathState->pathPosition, 0);
  EXPECT_FLOAT_EQ(i->m_x, 30);
  EXPECT_FLOAT_EQ(i->m_y, 40);
  EXPECT_FALSE(std::isnan(i->m_hspeed));
}

TEST_F(PathFollow, DeletedPathStopsTheFollower) {
  CInstance* i = Make(0, 0);
  Path_StartInstance(i, m_path, 5, 1, 0, true, 1);
  Path_AdvanceInstance(i);
  const float x = i->m_x;
  Path_Delete(m_path);
  EXPECT_FALSE(Path_AdvanceInstance(i));
  EXPECT_EQ(i->m_x, x);
  EXPECT_EQ(i->m_pathState->pathIndex, m_path);
}

TEST_F(PathFollow, MotionPhaseFiresEndOfPath) {
  CObject* o = Obj(0, "walker");
  On(o, kEventOther, 8, "end");
  const int32_t start = Code([this](CInstance* self, CInstance*) { Path_StartInstance(self, m_path, 50, 1, 0, true, 1); });
  On(o, kEventCreate, 0, start);
  Prepare();
  SetRooms({{"r0", 200, 200, false, -1, {Rec(0, 100001, 10, 20)}}});
  StartGame();
  Frames(2);  // 0.5, then 1.0 -> restart: End Of Path
  EXPECT_EQ(worldtest::g_Trace, std::vector<std::string>({"walker:end"}));
  Frames(1);
  CRoom* room = World_CurrentRoom();
  ASSERT_NE(room, nullptr);
  CInstance* i = room->m_active.m_first;
  ASSERT_NE(i, nullptr);
  EXPECT_FLOAT_EQ(i->m_x, 60);  // restarted: half way again
  EXPECT_FLOAT_EQ(i->m_y, 20);
}

TEST(PathData, ReadsRecordsAndRefusesBadOnes) {
  std::vector<PathDesc> descs(3);
  descs[0].name = "a";
  descs[0].kind = 1;
  descs[0].closed = true;
  descs[0].precision = 12;  // stored as it is
  descs[0].points = {{1, 2, 100}, {3, 4, 50}};
  descs[1].name.reset();
  descs[2].name = "c";
  GameDataWriter w;
  AddPaths(w, descs);
  GameData data;
  data.SetImage(w.Build());
  ASSERT_TRUE(data.PrePass() && data.LoadGameData());
  const GameDataChunk* c = data.KeptChunk(GameData_Tag("PATH"));
  ASSERT_NE(c, nullptr);
  std::string error;
  ASSERT_TRUE(Path_Load(*c, &error)) << error;
  EXPECT_EQ(Path_GetCount(), 3);
  EXPECT_STREQ(Path_GetName(0), "a");
  EXPECT_FALSE(Path_Exists(1));
  EXPECT_EQ(Path_Find(0)->GetPrecision(), 12);
  EXPECT_EQ(Path_Find(0)->GetKind(), 1);
  EXPECT_FLOAT_EQ(Path_Find(0)->GetPoint(1).speed, 50);
  EXPECT_EQ(Path_Find(2)->GetNumber(), 0);
  Path_FreeAll();

  // A point count running past the file.
  std::vector<uint8_t> bytes = w.Build();
  GameData bad;
  bad.SetImage(bytes);
  ASSERT_TRUE(bad.PrePass() && bad.LoadGameData());
  const GameDataChunk* b = bad.KeptChunk(GameData_Tag("PATH"));
  uint32_t rec = 0;
  ASSERT_TRUE(b->PayloadU32(4, &rec));
  std::vector<uint8_t> broken = bytes;
  const int32_t huge = 0x10000000;
  std::memcpy(broken.data() + rec + 16, &huge, 4);
  GameData bad2;
  bad2.SetImage(broken);
  ASSERT_TRUE(bad2.PrePass() && bad2.LoadGameData());
  std::vector<PathRecord> records;
  EXPECT_FALSE(PathData_ReadChunk(*bad2.KeptChunk(GameData_Tag("PATH")), &records, &error));
  EXPECT_EQ(error.rfind("Error on load", 0), 0u);
}

}  // namespace
