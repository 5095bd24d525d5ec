// The hub room as the game data lays it out: it starts and runs without a
// script error, its placed instances carry their creation code, and pictures of
// it at each period and of each node kind.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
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

namespace hub_test {
namespace {

double Channel(double c) {
  c /= 255;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
double Luminance(uint32_t p) {
  return 0.2126 * Channel(p & 0xFF) + 0.7152 * Channel((p >> 8) & 0xFF) + 0.0722 * Channel((p >> 16) & 0xFF);
}
double Contrast(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

// The night cools the map and darkens it, but not so far that what stands on
// the ground sinks into it: the ground keeps more than half of the morning's
// light, and a node's white ring reads on it at 4:1.
TEST_F(HubGame, TheNightDarkensTheMapWithoutSinkingWhatStandsOnIt) {
  HarnessOptions o;
  o.video = true;
  Boot(o);
  game_.Call("window_set_size", {1920, 1080});
  struct Seen {
    uint32_t ground = 0;
    double ring = 0;
  } seen[2];
  for (int i = 0; i < 2; ++i) {
    Visit v;
    v.period = i == 0 ? 0 : 2;
    v.totalPeriod = 7 + v.period;
    v.before = [](GameHarness& g) { for (int k = 0; k < 99; ++k) g.SetGlobal("RandNum_Day", 3, k); };
    Enter(v);
    // The shop alone, below the view's middle; everything else of the square aside.
    CInstance* shop = Find("objMAP_Shop");
    ASSERT_NE(shop, nullptr);
    for (const char* kind : {"objMAPNodeParent", "objMAP_NPCParent", "objWok"})
      for (CInstance* other : game_.All(game_.Object(kind)))
        if (other != shop) game_.SetVar(other, "x", 100);
    const Value cam = game_.Call("view_get_camera", {0});
    game_.MouseMove(300, 300);
    double gx = 0, gy = 0;
    for (int f = 0; f < 90; ++f) {
      const Value p = game_.Call("camera_to_world_space", {0, 300, cam});
      game_.SetVar(shop, "x", game_.Call("variable_struct_get", {p, Value("x")}).Real());
      game_.SetVar(shop, "y", game_.Call("variable_struct_get", {p, Value("y")}).Real());
      game_.Step(1);
      const Value g = game_.Call("world_to_gui_space", {Var(shop, "x"), Var(shop, "y"), cam});
      gx = game_.Call("variable_struct_get", {g, Value("x")}).Real();
      gy = game_.Call("variable_struct_get", {g, Value("y")}).Real();
    }
    ASSERT_EQ(Var(shop, "active"), 1);
    ASSERT_EQ(Var(shop, "hover"), 0);
    // The ground: the commonest colour of the view's middle band.
    int fw = 0, fh = 0;
    const std::vector<uint32_t> frame = game_.FramePixels(&fw, &fh);
    ASSERT_EQ(fw, 1920);
    ASSERT_EQ(fh, 1080);
    auto pixel = [&](int x, int y) { return x < 0 || y < 0 || x >= fw || y >= fh ? 0u : frame[y * fw + x]; };
    std::map<uint32_t, int> count;
    for (int y = 200; y < 880; y += 8)
      for (int x = 200; x < 1720; x += 8) ++count[pixel(x, y)];
    seen[i].ground = std::max_element(count.begin(), count.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
    // The ring's right side, where it crosses the node's row.
    const double r = Var(shop, "circRad");
    for (int x = static_cast<int>(gx + r - 14); x <= static_cast<int>(gx + r + 14); ++x)
      seen[i].ring = std::max(seen[i].ring, Luminance(pixel(x, static_cast<int>(gy))));
  }
  const double morning = Luminance(seen[0].ground), night = Luminance(seen[1].ground);
  auto blueOverRed = [](uint32_t p) { return ((p >> 16) & 0xFF) / std::max(1.0, double(p & 0xFF)); };
  EXPECT_LT(night, 0.85 * morning) << "the night is darker than the morning";
  EXPECT_GT(blueOverRed(seen[1].ground), blueOverRed(seen[0].ground)) << "and cooler";
  EXPECT_GE(night, 0.5 * morning) << "but the ground keeps half the morning's light";
  EXPECT_GE(Contrast(seen[1].ring, night), 4.0) << "a ring reads on the night's ground";
  EXPECT_GE(Contrast(seen[0].ring, morning), 4.0) << "as it does in the morning";
}

}  // namespace
}  // namespace hub_test
