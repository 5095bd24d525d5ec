// The pseudo-3D scripts: depth from the turned view and the draw order it gives,
// the free camera, the banded depth key and the light level; billboards, stacks,
// platforms and walls by their recorded sprite draws.
#include <algorithm>
#include <cmath>
#include <map>
#include <random>

#include "tests/game/framework/framework_fixture.h"

namespace framework_test {
namespace {

constexpr double kSprCursor = 0;        // 48 x 48, origin at its centre
constexpr double kK = 1080.0 / 1920.0 * 1.77;  // the height factor on the game's 16:9 view

class Pseudo3D : public FrameworkTest {
 protected:
  void SetUp() override {
    FrameworkTest::SetUp();
    EnterRoom(rmBoot, {});
    SetView(0, 0, 0);
    h_.SetGlobal("FPSTarget", 60);
    h_.SetGlobal("FrameProgress", 0);
    h_.SetGlobal("z", 0);
  }
  void SetView(double x, double y, double angle) {
    h_.Call("camera_set_view_pos", {Camera(), x, y});
    h_.Call("camera_set_view_size", {Camera(), 1920, 1080});
    h_.Call("camera_set_view_angle", {Camera(), angle});
  }
  // An instance of an object with no events of its own.
  CInstance* Thing(double x, double y) { return h_.Create(h_.Object("objBlocker"), x, y, 0); }
  double Depth(CInstance* i) {
    h_.Call("set_depth_relative_to_view", {Camera()}, i);
    return h_.VarReal(i, "depth");
  }
};

TEST_F(Pseudo3D, DepthFollowsTheTurnedScreen) {
  struct Case {
    double angle, x, y, depth;
  } cases[] = {
      {0, 500, 700, -700},      // top-down: -(y - view y)
      {0, 960, 540, -540},      // the view's centre: -h/2
      {180, 500, 700, -380},    // reversed: (y - 540) - 540
      {180, 960, 540, -540},
      {90, 1460, 540, -40},     // a quarter turn orders by x: (x - 960) - 540
      {90, 460, 540, -1040},
  };
  for (const Case& c : cases) {
    SetView(0, 0, c.angle);
    CInstance* i = Thing(c.x, c.y);
    EXPECT_NEAR(Depth(i), c.depth, 1e-3) << "angle " << c.angle << " at " << c.x << "," << c.y;
  }
}

TEST_F(Pseudo3D, FramePacingGate) {
  CInstance* i = Thing(500, 700);
  h_.SetVar(i, "depth", 123);
  struct Case {
    double target, progress;
    bool sets;
  } cases[] = {{60, 0, true}, {60, 59.9, true}, {60, 60, true}, {60, 61, false}, {59.7, 59.5, false}, {59.7, 59, true}};
  for (const Case& c : cases) {
    h_.SetGlobal("FPSTarget", c.target);
    h_.SetGlobal("FrameProgress", c.progress);
    h_.SetVar(i, "depth", 123);
    EXPECT_EQ(Depth(i) != 123, c.sets) << "FPSTarget " << c.target << " FrameProgress " << c.progress;
  }
}

// 200 instances on a view turned by the game's starting angle: whatever stands
// lower on the turned screen has the lower depth, so it is drawn later.
TEST_F(Pseudo3D, DrawOrderOfManyInstances) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> coord(-400, 2400);
  for (double angle : {0.0, 90.0, 339.0}) {
    SetView(0, 0, angle);
    std::vector<std::pair<double, double>> screen;  // (screen y, depth)
    for (int n = 0; n < 200; ++n) {
      const double x = coord(random), y = coord(random);
      CInstance* i = Thing(x, y);
      const double t = -angle * M_PI / 180;
      screen.push_back({(x - 960) * std::sin(t) + (y - 540) * std::cos(t), Depth(i)});
      h_.Call("instance_destroy", {game_test::GameHarness::Id(i)});
    }
    std::sort(screen.begin(), screen.end());
    for (size_t n = 1; n < screen.size(); ++n)
      EXPECT_LE(screen[n].second, screen[n - 1].second) << "angle " << angle;
  }
}

TEST_F(Pseudo3D, FreeCameraEasesAndAccelerates) {
  CInstance* cam = Thing(0, 0);
  h_.SetGlobal("CamWidth", 1920);
  h_.SetGlobal("CamHeight", 1080);
  auto rotate = [&] { h_.Call("scr_camera_rotate_free", {}, cam); };
  // No key held: a tenth of the speed goes each call; a small rest becomes 0.
  struct Ease {
    double from, to;
  } eases[] = {{0.02, 0.018}, {-0.02, -0.018}, {0.0055, 0}, {-0.0055, 0}, {0.0056, 0.00504}, {0, 0}};
  for (const Ease& e : eases) {
    h_.SetVar(cam, "camRotSpeed", e.from);
    h_.SetVar(cam, "camRotAccel", 0.3);
    h_.SetVar(cam, "camHeightOffset", 0);
    rotate();
    EXPECT_NEAR(h_.VarReal(cam, "camRotSpeed"), e.to, 1e-12) << "from " << e.from;
  }
  // The right arrow held from rest: ease, test against 1, then accelerate.
  h_.Key(39, true);
  h_.Key(40, true);
  h_.Step(1);
  h_.SetGlobal("z", 0);
  h_.SetVar(cam, "camRotSpeed", 0);
  h_.SetVar(cam, "camHeightOffset", 0);
  double z = 0;
  for (double speed : {0.3, 0.57, 0.813, 1.0317, 1.22853}) {
    rotate();
    z += h_.VarReal(cam, "camRotSpeed");
    EXPECT_NEAR(h_.VarReal(cam, "camRotSpeed"), speed, 1e-9);
  }
  EXPECT_NEAR(h_.GlobalReal("z"), z, 1e-9);
  EXPECT_NEAR(h_.Call("camera_get_view_angle", {Camera()}).Real(), z, 1e-4);
  EXPECT_EQ(h_.VarReal(cam, "camHeightOffset"), 10);
  EXPECT_EQ(h_.Call("camera_get_view_height", {Camera()}).Real(), 1090);
  // Past 1 the speed only eases: it never exceeds 1 + camRotAccel.
  for (int n = 0; n < 50; ++n) rotate();
  EXPECT_LE(h_.VarReal(cam, "camRotSpeed"), 1.3);
}

TEST_F(Pseudo3D, DepthKeyBands) {
  CInstance* i = Thing(10, 30);
  h_.SetVar(i, "z", 8);
  struct Case {
    double view, zAxis, viewAfter;
  } cases[] = {
      {400, -30, 0},  // no band, no key yet: the top-down key; the angle wraps to 0
      {45, -20, 45},  {90, 10, 90},   {0.5, -30, 0.5}, {359.5, -30, 359.5}, {135, 40, 135},
      {180, 30, 180}, {225, 20, 225}, {270, -10, 270}, {300, -40, 300},
      {-10, -40, 360},  // no band: the last key stays; the angle becomes 360
  };
  for (const Case& c : cases) {
    h_.SetGlobal("z", c.view);
    h_.Call("scr_depth_3d_z", {}, i);
    EXPECT_EQ(h_.VarReal(i, "z_axis"), c.zAxis) << "view " << c.view;
    EXPECT_EQ(h_.VarReal(i, "depth"), c.zAxis - 4) << "view " << c.view;
    EXPECT_EQ(h_.GlobalReal("z"), c.viewAfter) << "view " << c.view;
  }
}

TEST_F(Pseudo3D, LightLevel) {
  CInstance* i = Thing(0, 0);
  for (auto [angle, light] : std::map<double, double>{{90, -0.125}, {270, 0.125}, {0, 0}, {360, 0}, {45, -0.0625}}) {
    h_.SetVar(i, "image_angle", angle);
    h_.Call("set_lightLev", {}, i);
    EXPECT_DOUBLE_EQ(h_.VarReal(i, "lightLev"), light) << "image_angle " << angle;
  }
}

// --- drawing ------------------------------------------------------------------------------

class Pseudo3DDrawing : public Pseudo3D {
 protected:
  void SetUp() override {
    Pseudo3D::SetUp();
    h_.RecordCalls({"draw_sprite_ext", "draw_sprite_pos", "draw_set_colour", "draw_point_colour", "draw_line_colour"});
  }
  // A sprite of ten frames, found by its name (indices move as sprites are added).
  double TenFrames() {
    const double s = h_.Call("asset_get_index", {Text("sprNuke")}).Real();
    EXPECT_EQ(h_.Call("sprite_get_number", {s}).Real(), 10);
    return s;
  }
  std::vector<const RecordedCall*> Draw(const char* script, std::initializer_list<Value> args, CInstance* self) {
    h_.ClearCalls();
    h_.Call(script, args, self);
    return CallsOf(std::string(script) == "draw_wall" ? "draw_sprite_pos" : "draw_sprite_ext");
  }
};

TEST_F(Pseudo3DDrawing, BillboardStandsUpRaisedByItsHeight) {
  CInstance* i = Thing(0, 0);
  struct Case {
    double height, view, x, y, angle;
  } cases[] = {
      {0, 0, 300, 200, 0},
      {100, 0, 300, 200 - 99.5625, 0},
      {100, 90, 300 + 99.5625, 200, -90},
  };
  for (const Case& c : cases) {
    h_.SetVar(i, "z", c.height);
    h_.SetGlobal("z", c.view);
    auto draws = Draw("draw_billboard", {kSprCursor, 0, 300, 200, 2, 3, 255, 0.5}, i);
    ASSERT_EQ(draws.size(), 1u);
    const auto& a = draws[0]->args;
    // Single-precision directions: a remainder under 0.0001 is cut to 0.
    EXPECT_NEAR(a[2].Real(), c.x, 1e-4) << "height " << c.height << " view " << c.view;
    EXPECT_NEAR(a[3].Real(), c.y, 1e-4) << "height " << c.height << " view " << c.view;
    EXPECT_EQ(a[4].Real(), 2);
    EXPECT_DOUBLE_EQ(a[5].Real(), 3 * kK);
    EXPECT_EQ(a[6].Real(), c.angle);
    EXPECT_EQ(a[7].Real(), 255);
    EXPECT_EQ(a[8].Real(), 0.5);
  }
}

TEST_F(Pseudo3DDrawing, StackCopiesPerDensity) {
  CInstance* i = Thing(400, 400);
  h_.SetVar(i, "sprite_index", TenFrames());
  struct Case {
    double density;
    size_t copies;
  } cases[] = {{5, 50}, {1, 10}, {2, 20}, {0.5, 5}, {0, 1}, {-1, 0}, {1e9, 0}};
  for (const Case& c : cases) {
    auto draws = Draw("draw_stack", {kSprCursor, 400, 400, 10, c.density, 1, 1, 0, 16777215, 1}, i);
    EXPECT_EQ(draws.size(), c.copies) << "density " << c.density;
    if (c.density == 5) {
      std::map<int, int> perFrame;
      for (const RecordedCall* d : draws) ++perFrame[static_cast<int>(std::floor(static_cast<float>(d->args[1].Real())))];
      for (int f = 0; f < 10; ++f) EXPECT_EQ(perFrame[f], 5) << "sub-image " << f;
    }
    if (!draws.empty()) {
      // The bottom layer first, lifted by its height; each copy higher.
      EXPECT_EQ(draws[0]->args[2].Real(), 400);
      EXPECT_NEAR(draws[0]->args[3].Real(), 400 - 10 * kK, 1e-3);
      for (size_t n = 1; n < draws.size(); ++n) EXPECT_LT(draws[n]->args[3].Real(), draws[n - 1]->args[3].Real());
    }
  }
  // No frames on the calling instance's own sprite: nothing.
  h_.SetVar(i, "sprite_index", -1);
  EXPECT_TRUE(Draw("draw_stack", {kSprCursor, 400, 400, 10, 1, 1, 1, 0, 16777215, 1}, i).empty());
  EXPECT_TRUE(Draw("draw_platform", {kSprCursor, 400, 400, 4, 1, 1, 0, 16777215, 1}, i).empty());
}

TEST_F(Pseudo3DDrawing, PlatformLayersBySeparation) {
  CInstance* i = Thing(400, 400);
  h_.SetVar(i, "sprite_index", TenFrames());
  auto flat = Draw("draw_platform", {kSprCursor, 400, 400, 0, 1, 1, 0, 16777215, 1}, i);
  ASSERT_EQ(flat.size(), 10u);
  for (const RecordedCall* d : flat) {
    EXPECT_EQ(d->args[2].Real(), 400);
    EXPECT_EQ(d->args[3].Real(), 400);
  }
  auto raised = Draw("draw_platform", {kSprCursor, 400, 400, 4, 1, 1, 0, 16777215, 1}, i);
  ASSERT_EQ(raised.size(), 10u);
  for (size_t n = 0; n < raised.size(); ++n) EXPECT_NEAR(raised[n]->args[3].Real(), 400 - n * kK * 4, 1e-3);
  EXPECT_EQ(h_.VarReal(i, "camYSquash"), 1);
}

TEST_F(Pseudo3DDrawing, WallCorners) {
  CInstance* i = Thing(960, 540);
  auto draws = Draw("draw_wall", {kSprCursor, 0, 0, 1, 1, 0, 0, 0, 1, 0, 255, 0.75}, i);
  ASSERT_EQ(draws.size(), 1u);
  const auto& a = draws[0]->args;
  const double corners[] = {960 - 24, 540 - 48, 960 + 24, 540 - 48, 960 + 24, 540, 960 - 24, 540};
  for (int n = 0; n < 8; ++n) EXPECT_NEAR(a[2 + n].Real(), corners[n], 1e-4) << "corner value " << n;
  EXPECT_EQ(a[10].Real(), 0.75);
  ASSERT_EQ(CallsOf("draw_set_colour").size(), 1u);
  EXPECT_EQ(CallsOf("draw_set_colour")[0]->args[0].Real(), 255);
  EXPECT_EQ(h_.VarReal(i, "largestMeasurment"), 48);
  // A height raises every corner.
  draws = Draw("draw_wall", {kSprCursor, 0, 20, 1, 1, 0, 0, 0, 1, 0, 255, 0.75}, i);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_NEAR(draws[0]->args[3].Real(), 540 - 68, 1e-4);
  EXPECT_NEAR(draws[0]->args[9].Real(), 540 - 20, 1e-4);
  EXPECT_TRUE(CallsOf("draw_line_colour").empty()) << "no outline outside debug mode";
}

TEST_F(Pseudo3DDrawing, FarWallIsCulled) {
  CInstance* i = Thing(100000, 100000);
  EXPECT_TRUE(Draw("draw_wall", {kSprCursor, 0, 0, 1, 1, 0, 0, 0, 1, 0, 255, 1}, i).empty());
  EXPECT_TRUE(CallsOf("draw_set_colour").empty());
  EXPECT_EQ(h_.VarReal(i, "largestMeasurment"), 48);
  EXPECT_EQ(h_.Call("variable_instance_exists", {game_test::GameHarness::Id(i), Text("x1")}).Real(), 0);
}

TEST_F(Pseudo3D, ScriptNamesAreGlobalFunctions) {
  for (const char* name : {"set_depth_relative_to_view", "scr_camera_rotate_free", "scr_depth_3d_z", "set_lightLev",
                           "draw_billboard", "draw_stack", "draw_wall", "draw_platform"})
    EXPECT_GT(h_.Call("is_method", {h_.Global(name)}).Real(), 0.5) << name;
}

}  // namespace
}  // namespace framework_test
