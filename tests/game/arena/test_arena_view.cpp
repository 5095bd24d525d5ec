// The bowl, the camera, the crowd and the launcher arms: the colour sets and
// the cracks, the camera following two tops, one and none, the crowd by level,
// the arms at the launch, and no surface work per frame.
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "game/arena/ArenaCommon.h"
#include "tests/game/arena/ArenaFixture.h"

namespace arena_test {
namespace {

class View : public ArenaGame {};

// Each colour number picks its set; one outside 0-4 takes set 0 (and the bowl
// still draws); crackAlpha follows the slope by the set's divisor.
TEST_F(View, BowlColourSets) {
  const struct {
    double col, slope;
    double set, base, dark, shade, alpha;
  } rows[] = {
      {0, 100, 0, 13747096, 9269590, -1, 1},   {1, 100, 1, 8356562, 6511768, 3221068, 10},
      {2, 100, 2, 6379348, 3552300, 3421740, 1}, {3, 50, 3, 9093631, 7444693, 8160434, 1},
      {4, 100, 4, 4435711, 3292031, 3221068, 0.5}, {7, 100, 0, 13747096, 9269590, -1, 1},
      {-1, 100, 0, 13747096, 9269590, -1, 1},  {2.5, 100, 0, 13747096, 9269590, -1, 1},
  };
  game_.SetGlobal("ShadowCol1", 1234567);
  for (const auto& r : rows) {
    SCOPED_TRACE(r.col);
    game_.SetGlobal("ArenaCol", r.col);
    game_.SetGlobal("ArenaSlope", r.slope);
    CInstance* bowl = Make("objArena_Bowl", 0, 0, "Bowl");
    EXPECT_DOUBLE_EQ(Get(bowl, "x"), kCentreX);
    EXPECT_DOUBLE_EQ(Get(bowl, "y"), kCentreY);
    EXPECT_DOUBLE_EQ(Get(bowl, "colSetNum"), r.set);
    EXPECT_DOUBLE_EQ(Get(bowl, "colBase"), r.base);
    EXPECT_DOUBLE_EQ(Get(bowl, "colBaseDk"), r.dark);
    EXPECT_DOUBLE_EQ(Get(bowl, "colShade"), r.shade < 0 ? 1234567 : r.shade);
    EXPECT_DOUBLE_EQ(Get(bowl, "crackAlpha"), r.alpha);
    kvl_Object_objArena_Bowl_Draw_0(bowl, bowl);
    game_.Call("instance_destroy", {Id(bowl)});
  }
  game_.Step(2);
  EXPECT_TRUE(game_.ScriptErrors().empty());
}

// The bowl's rings, strips of inner and outer points: every chord of the outer
// edge stays within a quarter pixel of the circle, with far fewer segments than
// the 360 of one a degree (each a pair of thin triangles to draw).
TEST_F(View, BowlRingsStayRoundWithFewerSegments) {
  game_.RecordCalls({"draw_primitive_begin", "draw_vertex", "draw_primitive_end"});
  for (const double size : {640.0, 1280.0, 3840.0}) {
    SCOPED_TRACE(size);
    game_.SetGlobal("ArenaSize", size);
    game_.SetGlobal("ArenaSlope", 100);
    game_.SetGlobal("ArenaCol", 2);
    CInstance* bowl = Make("objArena_Bowl", 0, 0, "Bowl");
    game_.ClearCalls();
    kvl_Object_objArena_Bowl_Draw_0(bowl, bowl);
    std::vector<std::vector<std::pair<double, double>>> strips;
    for (const auto& c : game_.Calls()) {
      if (c.name == "draw_primitive_begin") strips.emplace_back();
      if (c.name == "draw_vertex" && !strips.empty()) strips.back().push_back({c.args[0].Real(), c.args[1].Real()});
    }
    ASSERT_GE(strips.size(), 4u);
    size_t vertices = 0;
    for (const auto& strip : strips) {
      vertices += strip.size();
      ASSERT_GE(strip.size(), 8u);
      ASSERT_EQ(strip.size() % 2, 0u);
      // The outer points of a closed regular polygon: their mean is its centre.
      const size_t n = strip.size() / 2 - 1;  // segments; the last pair closes the ring
      double cx = 0, cy = 0;
      for (size_t i = 0; i < n; ++i) {
        cx += strip[2 * i + 1].first / n;
        cy += strip[2 * i + 1].second / n;
      }
      const double r = std::hypot(strip[1].first - cx, strip[1].second - cy);
      for (size_t i = 0; i < n; ++i) {
        const auto& a = strip[2 * i + 1];
        const auto& b = strip[2 * i + 3];
        EXPECT_NEAR(std::hypot(a.first - cx, a.second - cy), r, 1e-3);
        EXPECT_LE(r - std::hypot((a.first + b.first) / 2 - cx, (a.second + b.second) / 2 - cy), 0.25)
            << "chord " << i << " of " << n << " on a ring of radius " << r;
      }
    }
    if (size <= 1280) { EXPECT_LT(vertices, strips.size() * 722 / 2) << "under half the points of a degree a segment"; }
    game_.Call("instance_destroy", {Id(bowl)});
  }
  EXPECT_TRUE(game_.ScriptErrors().empty());
}

// The bowl keeps its drawing while what its primitives read stays the same, and
// makes it again when any of it changes (compared by value: writing the same
// number again changes nothing), for a new bowl and after a room restart. Drawn
// from the kept drawing, it leaves the draw colour and alpha as its primitives do.
TEST_F(View, TheBowlMakesItsDrawingAgainOnlyWhenWhatItReadsChanges) {
  using kvl::arena::BowlDrawingsMade;
  kvl::arena::KeepBowlDrawing(true);
  game_.SetGlobal("ArenaSize", 1320);
  game_.SetGlobal("ArenaSlope", 100);
  game_.SetGlobal("ArenaCol", 2);
  CInstance* bowl = Make("objArena_Bowl", 0, 0, "Bowl");
  const Value camera = game_.Call("view_get_camera", {0});
  const double viewWidth = game_.Call("camera_get_view_width", {camera}).Real();
  const double viewHeight = game_.Call("camera_get_view_height", {camera}).Real();
  auto draw = [&] { kvl_Object_objArena_Bowl_Draw_0(bowl, bowl); };
  auto madeBy = [&](const std::function<void()>& change) {
    const int32_t before = BowlDrawingsMade();
    change();
    draw();
    draw();
    return BowlDrawingsMade() - before;
  };
  EXPECT_EQ(madeBy([] {}), 1) << "the first draw";
  EXPECT_EQ(madeBy([] {}), 0);
  const struct {
    const char* what;
    std::function<void()> change;
    int32_t made;
  } rows[] = {
      {"slope", [&] { game_.SetGlobal("ArenaSlope", 101); }, 1},
      {"the same slope", [&] { game_.SetGlobal("ArenaSlope", 101); }, 0},
      {"size", [&] { game_.SetGlobal("ArenaSize", 1300); }, 1},
      {"shadow alpha", [&] { game_.SetGlobal("ShadowAlpha", 0.3); }, 1},
      {"base colour", [&] { Set(bowl, "colBase", 255); }, 1},
      {"dark colour", [&] { Set(bowl, "colBaseDk", 1000); }, 1},
      {"shade colour", [&] { Set(bowl, "colShade", 2000); }, 1},
      {"crack alpha", [&] { Set(bowl, "crackAlpha", 0.5); }, 1},
      {"x", [&] { Set(bowl, "x", Get(bowl, "x") + 1); }, 1},
      {"y", [&] { Set(bowl, "y", Get(bowl, "y") - 0.5); }, 1},
      {"flat", [&] { game_.SetGlobal("ArenaSlope", 1); }, 1},
      {"sloped again", [&] { game_.SetGlobal("ArenaSlope", 101); }, 1},
      {"the view too wide for the inner ring",
       [&] { game_.Call("camera_set_view_size", {camera, 1300 * 1.6 + 10, viewHeight}); }, 1},
      {"wider still", [&] { game_.Call("camera_set_view_size", {camera, 1300 * 1.6 + 20, viewHeight}); }, 0},
      {"narrow again", [&] { game_.Call("camera_set_view_size", {camera, viewWidth, viewHeight}); }, 1},
      // The second draw starts in the alpha the first leaves: made again.
      {"the alpha it starts in", [&] { game_.Call("draw_set_alpha", {0.5}); }, 2},
      {"the circle precision", [&] { game_.Call("draw_set_circle_precision", {40}); }, 1},
      {"kept off and on", [&] { kvl::arena::KeepBowlDrawing(true); }, 1},
  };
  for (const auto& r : rows) EXPECT_EQ(madeBy(r.change), r.made) << r.what;
  game_.Call("draw_set_alpha", {1});
  game_.Call("draw_set_circle_precision", {24});

  // What the draw leaves behind, kept or not.
  double left[2][2][2] = {};
  for (const bool keep : {false, true}) {
    kvl::arena::KeepBowlDrawing(keep);
    for (int i = 0; i < 2; ++i) {
      game_.Call("draw_set_colour", {12345});
      game_.Call("draw_set_alpha", {0.25});
      draw();
      left[keep][i][0] = game_.Call("draw_get_colour", {}).Real();
      left[keep][i][1] = game_.Call("draw_get_alpha", {}).Real();
    }
  }
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) EXPECT_EQ(left[1][i][j], left[0][0][j]) << i << " " << j;
  EXPECT_EQ(left[0][0][1], 1);

  // A new bowl, and the room started again, make it again; the room's own bowl
  // keeps its drawing beside the one made here.
  game_.Call("instance_destroy", {Id(bowl)});
  bowl = Make("objArena_Bowl", 0, 0, "Bowl");
  EXPECT_EQ(madeBy([] {}), 1) << "a new bowl";
  game_.Step(2);
  const int32_t before = BowlDrawingsMade();
  game_.Step(3);
  EXPECT_EQ(BowlDrawingsMade(), before) << "the room's draws";
  game_.Call("room_restart", {});
  game_.Step(3);
  EXPECT_GE(BowlDrawingsMade() - before, 1) << "after the room restarted";
  const int32_t restarted = BowlDrawingsMade();
  game_.Step(3);
  EXPECT_EQ(BowlDrawingsMade(), restarted);
  EXPECT_TRUE(game_.ScriptErrors().empty());
}

// 45 to 55 cracks on a bowl, in the lopsided rectangle, carrying the bowl's dark
// colour and crack alpha; none on a flat floor or one within the epsilon of it.
TEST_F(View, BowlCracks) {
  const struct {
    double slope;
    bool cracks;
  } rows[] = {{100, true}, {1, false}, {1.000001, false}, {1.001, true}, {2, true}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.slope);
    game_.Call("instance_destroy", {Obj("objArenaChink")});
    game_.Step(1);
    game_.SetGlobal("ArenaSlope", r.slope);
    game_.SetGlobal("ArenaCol", 2);
    CInstance* bowl = Make("objArena_Bowl", 0, 0, "Bowl");
    const int n = Count("objArenaChink");
    if (!r.cracks) {
      EXPECT_EQ(n, 0);
    } else {
      EXPECT_GE(n, 45);
      EXPECT_LE(n, 55);
      for (CInstance* c : game_.All(Obj("objArenaChink"))) {
        EXPECT_LE(std::fabs(Get(c, "x") - kCentreX), 1280 / 2.75 + 1);
        EXPECT_GE(Get(c, "y"), kCentreY - 1280 / 2.75 - 1);
        EXPECT_LE(Get(c, "y"), kCentreY + 1280 / 4 + 1);
        EXPECT_DOUBLE_EQ(Get(c, "col"), 3552300);
        EXPECT_DOUBLE_EQ(Get(c, "alpa"), r.slope / 100);
        EXPECT_DOUBLE_EQ(Get(c, "image_speed"), 0);
      }
    }
    game_.Call("instance_destroy", {Id(bowl)});
  }
  // A crack at the bowl's bottom is drawn at alpha 0.15.
  game_.SetGlobal("ArenaSlope", 100);
  CInstance* c = Make("objArenaChink", kCentreX, kCentreY + 100, "arena");
  Set(c, "alpa", 1);
  Set(c, "col", 0);
  kvl_Object_objArenaChink_Draw_0(c, c);
  EXPECT_NEAR(Get(c, "image_alpha"), 0.15, 1e-6);
}

// The camera aims an eighth of the way from the centre to each of two tops, to
// the cursor while one or none is left, and stays put when both go at once.
TEST_F(View, CameraFollowsTwoTopsOneAndNone) {
  Clear();
  CInstance* cam = game_.Find("objCameraArena");
  ASSERT_NE(cam, nullptr);
  game_.SetGlobal("CamDiv", 1);
  CInstance* mouse = game_.Find("objMouse");
  auto step = [&] { kvl_Object_objCameraArena_Step_0(cam, cam); };

  // None: the cursor.
  Set(mouse, "x", 1760);
  Set(mouse, "y", 280);
  step();
  EXPECT_DOUBLE_EQ(Get(cam, "tarX"), 1060);
  EXPECT_DOUBLE_EQ(Get(cam, "tarY"), 980);

  CInstance* a = MakeTop(600, 1000, true);
  CInstance* b = MakeTop(1400, 1200, false);
  Controller(a, {b});
  step();
  EXPECT_DOUBLE_EQ(Get(cam, "tarX"), 970);
  EXPECT_DOUBLE_EQ(Get(cam, "tarY"), 1085);
  EXPECT_DOUBLE_EQ(Get(cam, "target"), Id(a));
  EXPECT_DOUBLE_EQ(Get(cam, "target2"), Id(b));

  // One: the first top is the target, but the cursor is followed.
  game_.Call("instance_destroy", {Id(b)});
  game_.Step(1);
  Set(mouse, "x", 1760);
  step();
  EXPECT_DOUBLE_EQ(Get(cam, "target"), Id(a));
  EXPECT_DOUBLE_EQ(Get(cam, "target2"), game_.Object("objControl"));
  EXPECT_DOUBLE_EQ(Get(cam, "tarX"), 1060);

  // Both gone in one step: the camera keeps its place.
  b = MakeTop(1400, 1200, false);
  step();
  const double x = Get(cam, "x");
  game_.Call("instance_destroy", {Obj("objBlade")});
  game_.Step(1);
  const double x1 = Get(cam, "x"), y1 = Get(cam, "y");
  EXPECT_NEAR(x1, x, 10) << "one frame's drift at most";
  step();
  step();
  EXPECT_DOUBLE_EQ(Get(cam, "x"), x1);
  EXPECT_DOUBLE_EQ(Get(cam, "y"), y1);
  EXPECT_TRUE(game_.ScriptErrors().empty());

  // Frozen, the camera stands still; the zoom sizes the view.
  game_.SetGlobal("Inactive", 3);
  Set(cam, "x", 500);
  step();
  EXPECT_DOUBLE_EQ(Get(cam, "x"), 500);
  game_.SetGlobal("Inactive", 0);
  game_.SetGlobal("CamDiv", 1.15);
  step();
  const Value view = game_.Call("view_get_camera", {0});
  EXPECT_NEAR(game_.Call("camera_get_view_width", {view}).Real(), 1920 / 1.15, 1e-3);
  EXPECT_NEAR(game_.Call("camera_get_view_height", {view}).Real(), 2160 / 1.15, 1e-3);
}

// The player's top at 40 or more makes the camera tremble, easing towards half
// its speed; below 40 it does not.
TEST_F(View, CameraShakeFromThePlayersSpeed) {
  Clear();
  CInstance* cam = game_.Find("objCameraArena");
  CInstance* a = MakeTop(600, 1000, true);
  Controller(a, {});
  const struct {
    double speed, target;
  } rows[] = {{39.99, 0}, {40, 20}, {60, 30}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.speed);
    Set(cam, "tarShake", 0);
    Set(a, "currentSpd", r.speed);
    kvl_Object_objCameraArena_Step_0(cam, cam);
    EXPECT_NEAR(Get(cam, "tarShake"), r.target / 64, 1e-9);
    EXPECT_NEAR(std::fabs(Get(cam, "shX")), r.target / 64 * 1.6, 1e-9);
  }
}

// The crowd thins with the player's level: none below 2, the far rows from 2,
// everyone from 5; a figure goes after the frame it decides in.
TEST_F(View, CrowdByLevel) {
  const struct {
    double level;
    int left;
  } rows[] = {{1, 0}, {3, 4}, {4, 4}, {5, 12}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.level);
    ArenaSetup s;
    s.level = r.level;
    Boot({}, s);
    EXPECT_EQ(Count("objSpectator"), 12);
    game_.Step(2);
    EXPECT_EQ(Count("objSpectator"), r.left);
    for (CInstance* f : game_.All(Obj("objSpectator"))) EXPECT_DOUBLE_EQ(Get(f, "para"), r.level < 5 ? 6 : Get(f, "para"));
  }
  // In slow motion every figure animates at 3.
  game_.SetGlobal("FrameTimeMulti", 0.1);
  game_.Step(1);
  for (CInstance* f : game_.All(Obj("objSpectator"))) EXPECT_DOUBLE_EQ(Get(f, "image_speed"), 3);
}

// The arms move onto their tops, point at their steering points and slide off,
// growing, once the match runs; the right one is not there when mowing.
TEST_F(View, ArmsAtTheLaunch) {
  Clear();
  CInstance* p = MakeTop(700, 1100, true);
  CInstance* o = MakeTop(1250, 1050, false);
  Controller(p, {o});
  CInstance* c = game_.Find("objFightControl");
  Set(c, "timer_startMatch", 100);
  game_.SetGlobal("Inactive", 100);
  CInstance* left = Make("objArm", 400, 900);
  CInstance* right = Make("objArm", 1500, 900);
  Set(right, "image_xscale", -1);
  Set(right, "xscaleTar", -1);
  EXPECT_DOUBLE_EQ(Get(left, "x"), 700);
  EXPECT_DOUBLE_EQ(Get(left, "y"), kCentreY);
  EXPECT_DOUBLE_EQ(Get(right, "x"), 1250);
  EXPECT_DOUBLE_EQ(Get(right, "angAdd"), 180);
  const double rs = Get(right, "sprite_index");
  EXPECT_TRUE(rs == kvl::sprArmRight0 || rs == kvl::sprArmRight1 || rs == kvl::sprArmRight2 || rs == kvl::sprArmRight3);
  game_.Step(20);
  EXPECT_GE(Get(left, "realAng"), -80);
  EXPECT_LE(Get(left, "realAng"), 80);
  EXPECT_DOUBLE_EQ(Get(left, "x"), 700) << "no slide during the countdown";
  Set(c, "timer_startMatch", 0);
  game_.SetGlobal("Inactive", 0);
  game_.Step(1);
  EXPECT_NEAR(Get(left, "x"), 700 - 32, 1e-9);
  EXPECT_NEAR(Get(right, "x"), 1250 + 32, 1e-9);
  EXPECT_TRUE(game_.RunUntil([&] { return Count("objArm") == 0; }, 400));

  // Mowing: the right arm removes itself.
  game_.SetGlobal("ActivityType", 1);
  Make("objArm", 1500, 900);
  game_.Step(1);
  EXPECT_EQ(Count("objArm"), 0);
}

// The crowd and the painted shadows draw straight: no frame makes or fills a
// surface for them, however many figures stand.
TEST_F(View, NoSurfaceWorkPerFrame) {
  const std::vector<std::string> surfaces = {"surface_create", "surface_set_target", "draw_surface",
                                             "draw_surface_ext", "surface_free"};
  auto perFrame = [&](double level) {
    ArenaSetup s;
    s.level = level;
    HarnessOptions o;
    o.beforeFirstRoom = [&] { game_.RecordCalls(surfaces); };
    Boot(o, s);
    game_.Step(5);
    game_.ClearCalls();
    game_.Step(20);
    return static_cast<double>(game_.Calls().size()) / 20;
  };
  const double without = perFrame(1);
  const double crowd = perFrame(5);
  EXPECT_EQ(Count("objSpectator"), 12);
  EXPECT_EQ(crowd, without) << "the crowd adds surface work";
  EXPECT_EQ(crowd, 0);
}

// Whatever the crowd and the painted shadows bake into surfaces is baked while
// the room starts, once for each start: after the first frames of the room no
// frame makes, targets, resets or frees a surface, every frame draws the same
// number of surfaces, and a restarted room does the same work again once.
TEST_F(View, BakingHappensOncePerRoomStart) {
  const std::vector<std::string> baking = {"surface_create", "surface_set_target", "surface_reset_target",
                                           "surface_free"};
  const std::vector<std::string> drawing = {"draw_surface", "draw_surface_ext", "draw_surface_part",
                                            "draw_surface_stretched", "draw_surface_general"};
  std::vector<std::string> recorded = baking;
  recorded.insert(recorded.end(), drawing.begin(), drawing.end());
  ArenaSetup s;
  s.level = 5;  // the whole crowd
  HarnessOptions o;
  o.beforeFirstRoom = [&] { game_.RecordCalls(recorded); };
  Boot(o, s);
  ASSERT_EQ(Count("objSpectator"), 12);
  constexpr int kSettle = 3, kFrames = 20;
  auto isBaking = [&](const std::string& n) { return std::find(baking.begin(), baking.end(), n) != baking.end(); };
  // The bake calls up to `settled` and the surface work of each later frame.
  auto startAndFrames = [&](int64_t from) {
    game_.Step(kSettle);
    const int64_t settled = game_.Frame();
    game_.Step(kFrames);
    int64_t bakeCalls = 0;
    std::vector<int64_t> bakesPerFrame(kFrames, 0), drawsPerFrame(kFrames, 0);
    for (const auto& c : game_.Calls()) {
      if (c.frame < from) continue;
      if (c.frame <= settled) {
        bakeCalls += isBaking(c.name) ? 1 : 0;
        continue;
      }
      const int64_t k = c.frame - settled - 1;
      if (k >= kFrames) continue;
      (isBaking(c.name) ? bakesPerFrame : drawsPerFrame)[static_cast<size_t>(k)] += 1;
    }
    for (int k = 0; k < kFrames; ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(bakesPerFrame[static_cast<size_t>(k)], 0) << "surface work in a frame after the room started";
      EXPECT_EQ(drawsPerFrame[static_cast<size_t>(k)], drawsPerFrame[0]) << "surfaces drawn vary from frame to frame";
    }
    return bakeCalls;
  };
  const int64_t first = startAndFrames(0);

  // A restart bakes once more, as much as the first start did.
  const int64_t before = game_.Frame();
  game_.Call("room_restart", {});
  game_.Step(1);
  ASSERT_EQ(game_.Room(), kRmArena);
  if (CInstance* c = game_.Find("objFightControl")) {
    Set(c, "timer_startMatch", 0);
    Set(c, "matchOver", 1);
    Set(c, "timer_endMatch", -99999);
  }
  EXPECT_EQ(Count("objSpectator"), 12);
  EXPECT_EQ(startAndFrames(before), first) << "a room start bakes a different amount";
}

}  // namespace
}  // namespace arena_test
