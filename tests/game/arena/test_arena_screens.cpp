// The arena on screen (GL on the offscreen driver, or X under xvfb-run): the
// bowl at several slopes and in each colour set, and the obstacles in play.
// SPD_SCREENSHOT_DIR keeps the pictures for a person.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "game/arena/ArenaCommon.h"
#include "tests/game/arena/ArenaFixture.h"

namespace arena_test {
namespace {

class Screens : public ArenaGame {
 protected:
  void SetUp() override {
    HarnessOptions o;
    o.video = true;
    ArenaSetup s;
    s.level = 5;
    Boot(o, s);
    kvl::arena::KeepBowlDrawing(true);
    game_.Call("window_set_size", {1920, 1080});
    game_.Step(1);
    Clear();
  }
  void Keep(const std::string& name) {
    const char* dir = std::getenv("SPD_SCREENSHOT_DIR");
    if (dir != nullptr) { EXPECT_TRUE(game_.Screenshot(std::string(dir) + "/" + name + ".png")); }
  }
  // Sampled pixels that differ from the clear colour in a band of the frame
  // (each read copies the frame back: a coarse grid).
  int Marked(int y0, int y1) {
    const uint32_t background = game_.Pixel(3, 3) & 0xFFFFFF;
    int n = 0;
    for (int y = y0; y < y1; y += 90)
      for (int x = 0; x < game_.FrameWidth(); x += 90)
        if ((game_.Pixel(x, y) & 0xFFFFFF) != background) ++n;
    return n;
  }
  static std::string Bytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The HUD's panels at their parallax goals. They are placed against the
  // display's size and ease toward goals measured against the GUI's, a
  // sixteenth of the gap a frame, so they move by thousandths of a pixel for
  // hundreds of frames; the distance-field texts on them (linearly filtered)
  // show each such move, and no frame would be the one before it.
  void SettleHud() {
    for (CInstance* i : game_.All(Obj("objMENUElementParent"))) {
      const Value gx = game_.Var(i, "xxTar"), gy = game_.Var(i, "yyTar");
      if (gx.IsUndefined() || gy.IsUndefined()) continue;
      Set(i, "xx", gx);
      Set(i, "yy", gy);
    }
  }
  // A new bowl in the colour set and slope given (the room's one replaced).
  void Bowl(double colour, double slope) {
    game_.Call("instance_destroy", {Obj("objArena_Bowl")});
    game_.Call("instance_destroy", {Obj("objArenaChink")});
    game_.Step(1);
    game_.SetGlobal("ArenaCol", colour);
    game_.SetGlobal("ArenaSlope", slope);
    Make("objArena_Bowl", 0, 0, "Bowl");
  }
};

TEST_F(Screens, BowlSlopesAndColourSets) {
  int previous = -1;
  for (double slope : {1.0, 1.5, 2.0, 50.0, 100.0, 200.0}) {
    SCOPED_TRACE(slope);
    Bowl(3, slope);
    game_.Step(2);
    // From 2 on the floor is filled; between 1 and 2 only the rim is drawn.
    const int marked = Marked(0, game_.FrameHeight());
    EXPECT_GT(marked, slope > 1 && slope < 2 ? 4 : 20);
    if (slope == 1.5) { EXPECT_LT(marked, previous); }
    previous = marked;
    Keep("arena_bowl_slope_" + std::to_string(static_cast<int>(slope * 10)));
  }
  uint32_t centres[6] = {};
  for (int colour = 0; colour <= 5; ++colour) {
    SCOPED_TRACE(colour);
    Bowl(colour == 5 ? 9 : colour, 100);  // 9: outside the sets, drawn in set 0
    game_.Step(2);
    centres[colour] = game_.Pixel(game_.FrameWidth() / 2, game_.FrameHeight() / 2 - 60) & 0xFFFFFF;
    Keep("arena_bowl_colour_" + std::to_string(colour == 5 ? 9 : colour));
  }
  for (int a = 0; a < 5; ++a)
    for (int b = a + 1; b < 5; ++b) EXPECT_NE(centres[a], centres[b]) << a << " " << b;
  EXPECT_EQ(centres[5], centres[0]);
}

// The bowl's seams and rings, drawn from their kept points in one call each,
// give the frame the same drawing made call by call gives, byte for byte (the
// draw built-ins stood in for by recorders, which call them one at a time).
TEST_F(Screens, TheBowlDrawnAtOnceIsTheBowlDrawnCallByCall) {
  kvl::arena::KeepBowlDrawing(false);  // from its primitives every frame
  Bowl(2, 100);
  game_.Call("instance_destroy", {Obj("objSpectator")});  // the crowd moves
  game_.Step(120);  // the points are kept, the panels have come in
  SettleHud();
  game_.Step(1);
  const std::string dir = ::testing::TempDir();
  const std::string atOnce = dir + "bowl_at_once.png", again = dir + "bowl_at_once_again.png";
  const std::string byCall = dir + "bowl_call_by_call.png";
  ASSERT_TRUE(game_.Screenshot(atOnce));
  game_.Step(1);
  ASSERT_TRUE(game_.Screenshot(again));
  ASSERT_TRUE(Bytes(atOnce) == Bytes(again)) << "the frame is not still: nothing to compare";
  game_.RecordCalls({"draw_line", "draw_circle", "draw_vertex", "draw_set_colour"});
  game_.ClearCalls();
  game_.Step(1);
  EXPECT_GT(game_.Calls().size(), 4u * 360) << "the drawing did not go call by call";
  ASSERT_TRUE(game_.Screenshot(byCall));
  const bool same = Bytes(byCall) == Bytes(atOnce);
  EXPECT_TRUE(same) << "kept: " << atOnce << " and " << byCall;
  if (same)
    for (const std::string& f : {atOnce, again, byCall}) std::remove(f.c_str());
  kvl::arena::KeepBowlDrawing(true);
}

// The bowl drawn from its kept drawing gives the frame its primitives give, byte
// for byte: in flat and sloped bowls, in each colour set, at three sizes, on the
// frame the drawing is made, the frames after it, after a change of slope and
// after the device is made again.
TEST_F(Screens, TheKeptBowlIsTheBowlDrawnFromItsPrimitives) {
  game_.Call("instance_destroy", {Obj("objSpectator")});  // the crowd moves
  Bowl(2, 100);
  game_.Step(120);  // the panels have come in
  SettleHud();
  const std::string dir = ::testing::TempDir() + "kept_bowl_" + std::to_string(::getpid()) + "_";
  int n = 0;
  auto shot = [&] {
    const std::string file = dir + std::to_string(n++) + ".png";
    EXPECT_TRUE(game_.Screenshot(file));
    std::string bytes = Bytes(file);
    std::remove(file.c_str());
    return bytes;
  };
  const struct {
    double colour, slope, size;
  } rows[] = {{0, 100, 1320}, {1, 1, 1320}, {2, 0.5, 900}, {3, 200, 1320}, {4, 50, 2200}, {2, 2, 900}};
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.colour << " " << r.slope << " " << r.size);
    game_.SetGlobal("ArenaSize", r.size);
    Bowl(r.colour, r.slope);
    kvl::arena::KeepBowlDrawing(false);
    game_.Step(30);
    const std::string live = shot();
    game_.Step(1);
    game_.Step(3);
    ASSERT_TRUE(shot() == live) << "the frame is not still: nothing to compare";
    kvl::arena::KeepBowlDrawing(true);
    const int32_t made = kvl::arena::BowlDrawingsMade();
    game_.Step(1);
    EXPECT_TRUE(shot() == live) << "the frame the drawing is made";
    game_.Step(2);
    EXPECT_TRUE(shot() == live) << "drawn again from the kept drawing";
    EXPECT_EQ(kvl::arena::BowlDrawingsMade(), made + 1);
    // The device made again: the kept vertices go to the new one, and the frame
    // is the one the primitives draw on it.
    GR_D3D_RecreateDevice();
    game_.Step(2);
    const std::string again = shot();
    EXPECT_EQ(kvl::arena::BowlDrawingsMade(), made + 1);
    kvl::arena::KeepBowlDrawing(false);
    game_.Step(2);
    EXPECT_TRUE(shot() == again) << "after the device was made again";
    kvl::arena::KeepBowlDrawing(true);
  }
  // A change of slope makes it again, and the frame is the primitives' one.
  game_.SetGlobal("ArenaSlope", 120);
  kvl::arena::KeepBowlDrawing(false);
  game_.Step(2);
  const std::string live = shot();
  kvl::arena::KeepBowlDrawing(true);
  game_.Step(1);
  const int32_t made = kvl::arena::BowlDrawingsMade();
  game_.SetGlobal("ArenaSlope", 100);
  game_.Step(1);
  game_.SetGlobal("ArenaSlope", 120);
  game_.Step(1);
  EXPECT_EQ(kvl::arena::BowlDrawingsMade(), made + 2);
  EXPECT_TRUE(shot() == live);
  EXPECT_TRUE(game_.ScriptErrors().empty());
}

TEST_F(Screens, ObstaclesInPlay) {
  CInstance* p = MakeTop(700, 1150, true);
  CInstance* o = MakeTop(1250, 1000, false);
  Controller(p, {o});
  for (int i = 0; i < 6; ++i) Make("objArenaBollard", 960 + 360 * std::cos(i * 1.047), 1080 + 360 * std::sin(i * 1.047));
  Make("objArenaCan", 820, 900);
  Make("objArenaCan", 1100, 1250);
  Make("objArenaBomb", 960, 1300);
  Make("objArenaBomb", 1040, 820);
  Make("objArenaFire", 600, 950);
  Make("objArenaFire", 1320, 1200);
  game_.Step(20);
  EXPECT_GT(Marked(200, 900), 20);
  Keep("arena_obstacles_bollards_cans_bombs_fire");

  Clear();
  p = MakeTop(700, 1150, true);
  o = MakeTop(1250, 1000, false);
  Controller(p, {o});
  for (int i = 0; i < 8; ++i) Make("objArenaPopper", 620 + i * 90, 800 + (i % 2) * 60, "Poppers");
  CInstance* popped = Make("objArenaPopper", 960, 1350, "Poppers");
  Set(popped, "hp", 0);
  CInstance* web = Make("objArenaWeb", 1150, 1250);
  Set(web, "image_xscale", 1.5);
  Set(web, "image_yscale", 1.5);
  for (int i = 0; i < 10; ++i) Make("objArenaGrassStack", 500 + i * 90, 1450);
  CInstance* stomp = Make("objGodzilla", 1350, 800);
  Set(stomp, "timer_smash", 3);
  game_.Step(8);
  Make("objPowerUp", 800, 1000);
  Make("objNuke", 1500, 1300);
  game_.Step(12);
  EXPECT_GT(Count("objDebris"), 0);
  EXPECT_GE(Count("objArenaPopperPopped"), 1);
  Keep("arena_obstacles_poppers_webs_grass_stomp_debris");

  // Lawn mowing: the sign, cut grass, clippings flying from a mowed stack.
  Clear();
  game_.SetGlobal("ActivityType", 1);
  game_.SetGlobal("ArenaSlope", 1);
  Make("objLawnExitSign", 960, 1700);
  for (int i = 0; i < 4; ++i) Make("objCutGrass", 700 + i * 150, 1500);
  for (int i = 0; i < 20; ++i) Make("objArenaGrassStack", 520 + (i % 5) * 200, 700 + (i / 5) * 180);
  p = MakeTop(1200, 1000, true);
  Controller(p, {});
  Set(p, "xspeed", -4);
  game_.Step(10);
  EXPECT_EQ(Count("objLawnExitSign"), 1);
  Keep("arena_lawn_mowing");
}

}  // namespace
}  // namespace arena_test
