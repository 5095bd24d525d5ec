// The hub room as the game data lays it out: it starts and runs without a
// script error, its placed instances carry their creation code, and pictures of
// it at each period and of each node kind.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/game/hub/HubFixture.h"

namespace hub_test {
namespace {

TEST_F(HubGame, RoomRunsAMinuteWithoutErrors) {
  Enter({});
  EXPECT_EQ(game_.Step(600), 600);
  EXPECT_TRUE(game_.ScriptErrors().empty()) << game_.ScriptErrors().front();
  EXPECT_EQ(game_.Count("objCamera_Map"), 1);
  EXPECT_EQ(game_.Count("objMapPlayer"), 1);
}

}  // namespace
}  // namespace hub_test

namespace hub_test {
namespace {

// Pictures of the hub for a person to look at (written where HUB_SHOTS names,
// else only taken): morning, midday and night, each with pixels drawn.
TEST_F(HubGame, PicturesOfEachPeriod) {
  HarnessOptions o;
  o.video = true;
  Boot(o);
  game_.Call("window_set_size", {1920, 1080});
  const char* dir = std::getenv("HUB_SHOTS");
  const char* names[] = {"hub_morning.png", "hub_midday.png", "hub_night.png"};
  for (int period = 0; period < 3; ++period) {
    Visit v;
    v.period = period;
    v.totalPeriod = 7 + period;
    v.before = [&](GameHarness& g) { for (int i = 0; i < 99; ++i) g.SetGlobal("RandNum_Day", 3, i); };
    Enter(v);
    game_.MouseMove(960, 700);
    game_.Step(70);
    const std::string file = dir != nullptr ? std::string(dir) + "/" + names[period]
                                            : (std::filesystem::temp_directory_path() / names[period]).string();
    ASSERT_TRUE(game_.Screenshot(file));
    // The map is drawn: the frame holds many colours.
    std::set<uint32_t> colours;
    for (int y = 40; y < 1080; y += 40)
      for (int x = 40; x < 1920; x += 40) colours.insert(game_.Pixel(x, y));
    EXPECT_GT(colours.size(), 12u);
  }
}

}  // namespace
}  // namespace hub_test

namespace hub_test {
namespace {

// A picture of each node kind hovered, its information box unfolded, for a
// person to look at: written only where HUB_SHOTS names a folder.
TEST_F(HubGame, PicturesOfEachNodeKind) {
  const char* dir = std::getenv("HUB_SHOTS");
  if (dir == nullptr) GTEST_SKIP() << "HUB_SHOTS names no folder for the pictures";
  HarnessOptions o;
  o.video = true;
  Boot(o);
  game_.Call("window_set_size", {1280, 720});
  const char* nodes[] = {"objMAP_BattleDayCounter", "objMAP_BattleLevelCounter", "objMAP_BattleIllegal",
                         "objMAP_BattleCriminal",   "objMAP_BattleFinalBoss",    "objMAP_Shop",
                         "objMAP_Gacha",            "objMAP_BuyLevel",           "objMAP_FloorFunds",
                         "objMAP_Lawnmowing",       "objMAP_Meditation",         "objMAP_Monk"};
  // By day and at night.
  for (int period : {0, 2}) {
    Visit v;
    v.period = period;
    v.day = 5;
    v.funds = 30;
    v.before = [](GameHarness& g) {
      for (int i = 0; i < 99; ++i) g.SetGlobal("RandNum_Day", 3, i);
      g.SetGlobal("Unlock", 1, 28);
      g.SetGlobal("BaseFinalsDay", 5);
      g.SetGlobal("MonkUsed", Value::Bool(false));
    };
    Enter(v);
    game_.MouseMove(640, 470);
    game_.Step(70);
    for (const char* name : nodes) {
      SCOPED_TRACE(name);
      // The illegal battle stands at night only: made here for its picture.
      CInstance* node = Find(name);
      if (node == nullptr) {
        game_.SetGlobal("Time_Period", 2);
        node = game_.Create(game_.Object(name), 0, 0, "Map_Nodes");
        game_.SetGlobal("Time_Period", period);
      }
      // A node of the day alone has no picture at night.
      if (node == nullptr && period == 2) continue;
      ASSERT_NE(node, nullptr);
      // Every other node aside, this one under the cursor.
      for (CInstance* other : game_.All(game_.Object("objMAPNodeParent"))) game_.SetVar(other, "x", 100);
      // Kept under the cursor while the walker and the view settle.
      CInstance* mouse = Find("objMouse");
      for (int i = 0; i < 40; ++i) {
        game_.SetVar(node, "x", Var(mouse, "x"));
        game_.SetVar(node, "y", Var(mouse, "y"));
        game_.Step(1);
      }
      EXPECT_EQ(Var(node, "hover"), 1);
      ASSERT_TRUE(game_.Screenshot(std::string(dir) + "/node_" + name + (period == 2 ? "_night" : "") + ".png"));
    }
  }
}

}  // namespace
}  // namespace hub_test

namespace hub_test {
namespace {

// The square the nodes stand on: a cursor left resting anywhere walks the
// figure only up to the fence, from where the whole ring of nodes is still near;
// the nodes stand apart and no wall,
// roof, stack or tree stands between the fence and the nodes.
TEST_F(HubGame, TheFenceHoldsTheWalkerNearTheNodesAndNothingTallStandsAmongThem) {
  Visit v;
  v.run = 3;
  Enter(v);
  CInstance* walker = Find("objMapPlayer");
  ASSERT_NE(walker, nullptr);
  const double cx = Var(walker, "x"), cy = Var(walker, "y");
  std::vector<CInstance*> nodes;
  for (CInstance* n : game_.All(game_.Object("objMAPNodeParent")))
    if (game_.Var(n, "object_index").Real() != game_.Object("objMAP_FloorFunds")) nodes.push_back(n);
  ASSERT_GE(nodes.size(), 5u);
  double ring = 0;
  for (CInstance* n : nodes) ring = std::max(ring, std::hypot(Var(n, "x") - cx, Var(n, "y") - cy));
  for (auto [mx, my] : {std::pair{20, 20}, {1900, 1060}, {20, 1060}, {1900, 300}}) {
    SCOPED_TRACE(std::to_string(mx) + "," + std::to_string(my));
    game_.MouseMove(mx, my);
    double far = 0;
    for (int f = 0; f < 20 * 60; ++f) {
      game_.Step(1);
      far = std::max(far, std::hypot(Var(walker, "x") - cx, Var(walker, "y") - cy));
    }
    EXPECT_LT(far, ring + 400) << "the walker ran off the square";
    EXPECT_GT(far, ring) << "the walker did not reach the ring";
  }
  // Two nodes stand apart by more than a node's width and a half; the ring is
  // no wider than the view's middle, outside the turning zones at its sides.
  for (size_t a = 0; a < nodes.size(); ++a)
    for (size_t b = a + 1; b < nodes.size(); ++b)
      EXPECT_GT(std::hypot(Var(nodes[a], "x") - Var(nodes[b], "x"), Var(nodes[a], "y") - Var(nodes[b], "y")), 320);
  EXPECT_LT(ring, 1920 / 3.2);
  for (const char* tall : {"objMAPWallPARENT", "objMAPRoofPARENT", "objMAPStackPARENT", "objMAP_Tree"})
    for (CInstance* s : game_.All(game_.Object(tall))) {
      SCOPED_TRACE(tall);
      EXPECT_GT(std::hypot(Var(s, "x") - cx, Var(s, "y") - cy), ring + 400);
    }
}

}  // namespace
}  // namespace hub_test
