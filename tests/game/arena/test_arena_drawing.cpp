// The obstacle drawing: depth by height, the red flash, the lean on the slope
// and with the motion, the jitter, and the four styles (sprite, wall, stack, and
// the grass stack's own layers over none).
#include <algorithm>

#include "tests/game/arena/ArenaFixture.h"

namespace arena_test {
namespace {

class Drawing : public ArenaGame {
 protected:
  void SetUp() override {
    ArenaGame::SetUp();
    Clear();
    game_.RecordCalls({"draw_sprite_ext", "draw_sprite_pos"});
    game_.ClearCalls();
  }
  std::vector<const game_test::RecordedCall*> Calls(const char* name) {
    std::vector<const game_test::RecordedCall*> out;
    for (const auto& c : game_.Calls())
      if (c.name == name) out.push_back(&c);
    return out;
  }
};

// A stack draws every sub-image twice, half a step apart, 12 pixels a step
// higher; at the room centre there is no lean.
TEST_F(Drawing, StackStyle) {
  CInstance* b = Make("objArenaBollard", kCentreX, kCentreY);
  game_.ClearCalls();
  kvl_Object_objArenaObstacleParent_Draw_0(b, b);
  const auto draws = Calls("draw_sprite_ext");
  ASSERT_EQ(draws.size(), 12u) << "6 sub-images at a step of 0.5";
  EXPECT_DOUBLE_EQ(draws.back()->args[1].Real(), 5.5);
  EXPECT_DOUBLE_EQ(draws.back()->args[3].Real(), kCentreY - 66);
  for (const auto* d : draws) EXPECT_DOUBLE_EQ(d->args[7].Real(), 16777215);
  EXPECT_DOUBLE_EQ(Get(b, "depth"), -kCentreY);
  EXPECT_DOUBLE_EQ(Get(b, "col"), 16777215);

  // Flashing: red, and each slice trembles by an even number up to 12 pixels.
  Set(b, "damageFrames", 5);
  game_.ClearCalls();
  kvl_Object_objArenaObstacleParent_Draw_0(b, b);
  bool moved = false;
  for (const auto* d : Calls("draw_sprite_ext")) {
    EXPECT_DOUBLE_EQ(d->args[7].Real(), 255);
    const double s = d->args[2].Real() - kCentreX;
    EXPECT_LE(std::fabs(s), 12);
    EXPECT_EQ(std::fmod(s, 2), 0);
    if (s != 0) moved = true;
  }
  EXPECT_TRUE(moved);
  // Under one frame of flash: red, but still.
  Set(b, "damageFrames", 0.5);
  game_.ClearCalls();
  kvl_Object_objArenaObstacleParent_Draw_0(b, b);
  for (const auto* d : Calls("draw_sprite_ext")) EXPECT_DOUBLE_EQ(d->args[2].Real(), kCentreX);
}

// Inside the bowl an obstacle leans outwards by its distance from the centre
// and along its motion; outside the bowl it does not lean at all.
TEST_F(Drawing, LeanOnTheSlopeAndWithTheMotion) {
  const struct {
    double x, y, hspeed, vspeed, leanX, leanY;
  } rows[] = {
      {1400, 1500, 0, 0, 48 * (1400.0 / 1920 - 0.5), 48 * (1500.0 / 2160 - 0.5)},
      {kCentreX, kCentreY, 6.4, -3.2, 0.2, -0.1},
      {1800, 300, 6.4, 0, 0, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.x << " " << r.y);
    CInstance* w = Make("objArenaWeb", r.x, r.y);
    Set(w, "hspeed", r.hspeed);
    Set(w, "vspeed", r.vspeed);
    game_.ClearCalls();
    kvl_Object_objArenaWeb_Draw_0(w, w);
    EXPECT_NEAR(Get(w, "leanX"), r.leanX, 1e-6);
    EXPECT_NEAR(Get(w, "leanY"), r.leanY, 1e-6);
    const auto draws = Calls("draw_sprite_ext");
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_NEAR(draws[0]->args[5].Real(), Get(w, "image_yscale") - r.leanY / 8, 1e-6);
    EXPECT_NEAR(draws[0]->args[6].Real(), Get(w, "image_angle") + r.leanX, 1e-4);
    EXPECT_DOUBLE_EQ(Get(w, "depth"), 200 - r.y) << "a web lies behind what stands at its height";
    game_.Call("instance_destroy", {Id(w)});
  }
}

// A wall-style obstacle is drawn upright and never tinted; a fire then lies
// 100 behind its height.
TEST_F(Drawing, WallStyle) {
  CInstance* f = Make("objArenaFire", kCentreX, kCentreY);
  Set(f, "damageFrames", 4);
  game_.ClearCalls();
  kvl_Object_objArenaFire_Draw_0(f, f);
  EXPECT_EQ(Calls("draw_sprite_ext").size(), 0u);
  EXPECT_EQ(Calls("draw_sprite_pos").size(), 1u);
  EXPECT_DOUBLE_EQ(Get(f, "depth"), 100 - kCentreY);
  EXPECT_DOUBLE_EQ(Get(f, "col"), 255);
}

// The grass stack: the base's drawing draws nothing (style 99) but sets depth,
// colour and lean; its own layers follow its hit points, two per 5.
TEST_F(Drawing, GrassLayersFollowTheHitPoints) {
  const struct {
    double hp;
    size_t draws;
  } rows[] = {{30, 12}, {35, 14}, {12, 4}, {2, 0}};
  CInstance* g = Make("objArenaGrassStack", 700, 700);
  for (const auto& r : rows) {
    SCOPED_TRACE(r.hp);
    Set(g, "hp", r.hp);
    game_.ClearCalls();
    kvl_Object_objArenaGrassStack_Draw_0(g, g);
    EXPECT_EQ(Calls("draw_sprite_ext").size(), r.draws);
    EXPECT_DOUBLE_EQ(Get(g, "depth"), -700);
  }
  Set(g, "drawType", 99);
  Set(g, "hp", 0);
  Set(g, "damageFrames", 2);
  game_.ClearCalls();
  kvl_Object_objArenaObstacleParent_Draw_0(g, g);
  EXPECT_EQ(game_.Calls().size(), 0u);
  EXPECT_DOUBLE_EQ(Get(g, "col"), 255);
}

// Cracks face across the line to the bowl's bottom and fade towards it; the
// crowd's figures shift against the camera by their parallax.
TEST_F(Drawing, CracksAndCrowd) {
  CInstance* c = Make("objArenaChink", kCentreX + 600, kCentreY + 100, "arena");
  Set(c, "alpa", 1);
  Set(c, "col", 123);
  game_.ClearCalls();
  kvl_Object_objArenaChink_Draw_0(c, c);
  EXPECT_NEAR(Get(c, "image_angle"), 180 + 90, 1e-3);
  EXPECT_NEAR(Get(c, "image_alpha"), 1, 1e-9) << "0.0025 per pixel from its box, at most 1";
  ASSERT_EQ(Calls("draw_sprite_ext").size(), 1u);
  EXPECT_DOUBLE_EQ(Calls("draw_sprite_ext")[0]->args[7].Real(), 123);

  game_.SetGlobal("PlayerLevel", 9);
  CInstance* cam = game_.Find("objCameraArena");
  Set(cam, "x", 1000);
  Set(cam, "y", 1000);
  CInstance* f = Make("objSpectator", 500, 500, "Crowd");
  Set(f, "para", 2.5);
  Set(f, "y", 500);
  game_.ClearCalls();
  kvl_Object_objSpectator_Draw_0(f, f);
  EXPECT_DOUBLE_EQ(Get(f, "shiftX"), 200);
  EXPECT_DOUBLE_EQ(Get(f, "shiftY"), 200);
  const auto draws = Calls("draw_sprite_ext");
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_DOUBLE_EQ(draws[0]->args[2].Real(), 302);
  EXPECT_DOUBLE_EQ(draws[0]->args[3].Real(), 298);
  EXPECT_DOUBLE_EQ(draws[0]->args[7].Real(), 16777215);
  EXPECT_DOUBLE_EQ(draws[1]->args[2].Real(), 300);
  EXPECT_DOUBLE_EQ(draws[1]->args[7].Real(), 3421740);
  EXPECT_NEAR(draws[1]->args[5].Real() / Get(f, "image_yscale"), 2160.0 / 1920 * 1.77, 1e-6);
}

}  // namespace
}  // namespace arena_test
