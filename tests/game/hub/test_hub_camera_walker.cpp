// The hub camera (its first values, the turning zones of the cursor, the pad's
// shoulders and triggers, the menu gate, settling on a whole degree) and the
// walker (its pace, facing, trail, and staying put under a menu page).
#include <cmath>
#include <utility>

#include "tests/game/hub/HubFixture.h"

namespace hub_test {
namespace {

class HubCamera : public HubGame {
 protected:
  // A hub seen straight (angle 0) through a 1920 x 1080 window, so that a window
  // pixel is a view offset: p.x = wx - 960.
  void EnterStraight() {
    Enter({});
    game_.Call("window_set_size", {1920, 1080});
    game_.Step(2);
    camera_ = Find("objCamera_Map");
    ASSERT_NE(camera_, nullptr);
  }
  void ResetTurn() {
    game_.SetVar(camera_, "camRotSpeed", 0);
    game_.SetGlobal("z", 0);
    game_.Call("camera_set_view_angle", {game_.Call("view_get_camera", {0}), 0});
  }
  CInstance* camera_ = nullptr;
};

TEST_F(HubCamera, CreateSetsTheViewAndItsLimits) {
  EnterStraight();
  const struct {
    const char* name;
    double value;
  } expected[] = {{"depth", -9999}, {"followObject", 165}, {"cameraTarWidth", 1920}, {"cameraTarHeight", 2688},
                  {"cameraMinHeight", 1792}, {"cameraMaxHeight", 4032}, {"camWidth", 1920}, {"camRotSpeedMax", 1},
                  {"decelRate", 12}, {"camHeightOffset", 0}};
  for (const auto& e : expected) EXPECT_DOUBLE_EQ(Var(camera_, e.name), e.value) << e.name;
  // Object 165, the one the camera follows, is the square's middle.
  EXPECT_EQ(game_.Object("objMapCentre"), 165);
  const Value cam = game_.Call("view_get_camera", {0});
  EXPECT_DOUBLE_EQ(game_.Call("camera_get_view_width", {cam}).Real(), 1920);
  const double h = game_.Call("camera_get_view_height", {cam}).Real();
  EXPECT_GE(h, 1792);
  EXPECT_LE(h, 4032);
}

TEST_F(HubCamera, CursorZonesTurnTheView) {
  EnterStraight();
  // Window points: p.x = wx - 960; the upper band ends H / 5 below the centre.
  const struct {
    int wx, wy;
    double anti, clockwise;
  } cases[] = {
      {260, 300, 1, 0},    // 700 left, upper band: turns z upwards
      {1660, 300, 0, 1},   // 700 right, upper band
      {1660, 900, 0, 0},   // 700 right, lower band: the zone there begins at 914
      {1900, 900, 0, 1},   // 940 right, lower band
      {960, 400, 0, 0},    // the middle: no turn
      {100, 1000, 1, 0},   // far left, lower band
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.wx << "," << c.wy);
    ResetTurn();
    game_.MouseMove(c.wx, c.wy);
    game_.Step(1);
    EXPECT_DOUBLE_EQ(Var(camera_, "rotAClockW"), c.anti);
    EXPECT_DOUBLE_EQ(Var(camera_, "rotClockW"), c.clockwise);
    const double speed = Var(camera_, "camRotSpeed");
    if (c.anti + c.clockwise > 0) {
      // The target speed is proportional to the distance from the centre; the
      // speed eases a 24th of the way to it.
      const double target = std::clamp(-(c.wx - 960) / 960.0, -1.0, 1.0);
      EXPECT_NEAR(Var(camera_, "camRotSpeedClamp"), target, 0.02);
      EXPECT_NEAR(speed, target / 24, 0.002);
    } else {
      EXPECT_DOUBLE_EQ(speed, 0);
    }
  }
}

TEST_F(HubCamera, MenuStopsTheCameraAndTheAngleSettles) {
  EnterStraight();
  game_.MouseMove(200, 300);
  game_.Step(20);
  EXPECT_GT(game_.GlobalReal("z"), 0.5);
  game_.SetGlobal("MenuNum", 1);
  game_.Step(1);
  const double frozen = game_.GlobalReal("z");
  EXPECT_DOUBLE_EQ(Var(camera_, "camRotSpeed"), 0);
  game_.Step(10);
  EXPECT_DOUBLE_EQ(game_.GlobalReal("z"), frozen);
  // Back on the map with the cursor in the middle: the speed dies and z settles
  // on the nearest whole degree, a tenth of the way a step.
  game_.SetGlobal("MenuNum", 0);
  game_.MouseMove(960, 500);
  game_.Step(200);
  const double z = game_.GlobalReal("z");
  EXPECT_NEAR(z, std::round(z), 1e-4);
  EXPECT_DOUBLE_EQ(Var(camera_, "camRotSpeed"), 0);
}

TEST_F(HubCamera, PadShouldersTurnAndFixTheHeight) {
  EnterStraight();
  game_.SetVar(Find("objInputController"), "usingController", Value::Bool(true));
  ResetTurn();
  game_.Pad(9 /* left shoulder */, true);
  game_.Step(1);
  game_.SetVar(Find("objInputController"), "usingController", Value::Bool(true));
  game_.Step(1);
  EXPECT_DOUBLE_EQ(Var(camera_, "rotClockW"), 1);
  EXPECT_GT(Var(camera_, "camRotSpeed"), 0);
  EXPECT_DOUBLE_EQ(Var(camera_, "camHeight"), 1792 + (4032 - 1792) / 1.25);
}

// The camera keeps the square's middle at the view's centre: while the walker
// crosses the square towards a resting cursor, the view does not move and the
// node under the cursor stays under it, so a player's click lands.
TEST_F(HubCamera, TheViewStandsStillWhileTheWalkerCrossesTheSquare) {
  EnterStraight();
  CInstance* centre = Find("objMapCentre");
  CInstance* walker = Find("objMapPlayer");
  ASSERT_NE(centre, nullptr);
  ASSERT_NE(walker, nullptr);
  const Value cam = game_.Call("view_get_camera", {0});
  auto viewMiddle = [&] {
    return std::pair{game_.Call("camera_get_view_x", {cam}).Real() + game_.Call("camera_get_view_width", {cam}).Real() / 2,
                     game_.Call("camera_get_view_y", {cam}).Real() + game_.Call("camera_get_view_height", {cam}).Real() / 2};
  };
  // A near node's place on the screen, and the cursor put on it.
  CInstance* node = nullptr;
  for (CInstance* n : game_.All(game_.Object("objMAPNodeParent")))
    if (game_.Var(n, "object_index").Real() != game_.Object("objMAP_FloorFunds") && Var(n, "y") > Var(centre, "y") + 300)
      node = n;
  ASSERT_NE(node, nullptr);
  auto onScreen = [&] {
    const Value p = game_.Call("world_to_gui_space", {Var(node, "x"), Var(node, "y"), cam});
    return std::pair{game_.Call("variable_struct_get", {p, Value("x")}).Real(),
                     game_.Call("variable_struct_get", {p, Value("y")}).Real()};
  };
  ResetTurn();
  game_.MouseMove(960, 540);
  game_.Step(30);
  const auto [nx, ny] = onScreen();
  ASSERT_GT(nx, 400);
  ASSERT_LT(nx, 1520);
  game_.MouseMove(static_cast<int>(nx), static_cast<int>(ny));
  const double wx = Var(walker, "x"), wy = Var(walker, "y");
  for (int f = 0; f < 120; ++f) {
    game_.Step(1);
    const auto [vx, vy] = viewMiddle();
    ASSERT_NEAR(vx, Var(centre, "x"), 1) << "frame " << f;
    ASSERT_NEAR(vy, Var(centre, "y"), 1) << "frame " << f;
  }
  // The walker went for the node; the node is still under the cursor and lit.
  EXPECT_GT(std::hypot(Var(walker, "x") - wx, Var(walker, "y") - wy), 200);
  const auto [ax, ay] = onScreen();
  EXPECT_NEAR(ax, nx, 2);
  EXPECT_NEAR(ay, ny, 20);  // the view's height follows the cursor's, slowly
  EXPECT_EQ(Var(node, "hover"), 1);
}

class HubWalker : public HubCamera {};

TEST_F(HubWalker, PaceFacingAndTrail) {
  EnterStraight();
  CInstance* walker = Find("objMapPlayer");
  ASSERT_NE(walker, nullptr);
  // The cursor right of the centre mirrors the walker; left of it, not.
  game_.MouseMove(1200, 560);
  game_.Step(2);
  EXPECT_DOUBLE_EQ(Var(walker, "image_xscale"), -5);
  game_.MouseMove(700, 560);
  game_.Step(2);
  EXPECT_DOUBLE_EQ(Var(walker, "image_xscale"), 5);

  // The pace: a pixel a frame per 8 of distance in quarter steps, capped at 12,
  // plus the camera's turning speed.
  for (int wx : {980, 1000, 1100, 1400}) {
    SCOPED_TRACE(wx);
    ResetTurn();
    game_.MouseMove(wx, 560);
    const double x0 = Var(walker, "x"), y0 = Var(walker, "y");
    const int trails = game_.Count("objBladeTrail");
    game_.Step(1);
    CInstance* mouse = Find("objMouse");
    const double mx = Var(mouse, "x"), my = Var(mouse, "y");
    const double x1 = Var(walker, "x"), y1 = Var(walker, "y");
    game_.SetVar(walker, "x", x0);
    game_.SetVar(walker, "y", y0);
    const double d = game_.Call("distance_to_point", {mx, my}, walker).Real();
    game_.SetVar(walker, "x", x1);
    game_.SetVar(walker, "y", y1);
    double pace = std::clamp(d / 8, 0.0, 12.0);
    pace = game_.Call("round_to_increment", {pace, 0.25}).Real() + std::fabs(Var(camera_, "camRotSpeed"));
    EXPECT_NEAR(Var(walker, "spd"), pace, 1e-6);
    EXPECT_EQ(game_.Count("objBladeTrail") > trails, pace >= 1);
  }

  // A menu open: the walker stays where it is, but it turns to the cursor's
  // side, plays its steps with the cursor's pace and lays a trail segment each
  // frame at the same place.
  const double facing = Var(walker, "image_xscale");
  game_.SetGlobal("MenuNum", 3);
  game_.MouseMove(facing > 0 ? 1400 : 400, 560);
  game_.Step(1);
  const double x = Var(walker, "x"), y = Var(walker, "y");
  const int trails = game_.Count("objBladeTrail");
  game_.Step(3);
  EXPECT_DOUBLE_EQ(Var(walker, "x"), x);
  EXPECT_DOUBLE_EQ(Var(walker, "y"), y);
  EXPECT_DOUBLE_EQ(Var(walker, "image_xscale"), -facing);
  EXPECT_GT(Var(walker, "spd"), 1);
  EXPECT_DOUBLE_EQ(Var(walker, "image_speed"), 1);
  EXPECT_GE(game_.Count("objBladeTrail"), trails + 3);
  // Closed again: it walks, animates and leaves its trail.
  game_.SetGlobal("MenuNum", 0);
  game_.Step(2);
  EXPECT_NE(Var(walker, "x"), x);
  EXPECT_GT(Var(walker, "image_speed"), 0.05);
  EXPECT_GT(game_.Count("objBladeTrail"), 0);
}

}  // namespace
}  // namespace hub_test

namespace hub_test {
namespace {

// The view stops turning soon after the cursor leaves the turning zone: held
// at the left edge until the view turns at full speed, then brought back to
// the middle, the speed dies by a twelfth a step and is cut at 0.04, some 37
// steps and 10 degrees. Below 50 frames a second the camera takes no larger
// steps, so at 30 a second the same steps take twice as long on the clock.
TEST_F(HubCamera, TheViewStopsSoonAfterTheCursorLeavesTheEdge) {
  const struct {
    int frameMultiple;
    double seconds;
  } cases[] = {{1, 0.7}, {2, 1.1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << 60 / c.frameMultiple << " frames a second");
    HarnessOptions o;
    o.frameMultiple = c.frameMultiple;
    game_.Stop();
    Boot(o);
    EnterStraight();
    ResetTurn();
    game_.MouseMove(5, 300);
    game_.Step(240 / c.frameMultiple);
    EXPECT_GT(Var(camera_, "camRotSpeed"), 0.9);
    const double z0 = game_.GlobalReal("z");
    game_.MouseMove(960, 300);
    int f = 0;
    while (f < 600 && Var(camera_, "camRotSpeed") != 0) {
      game_.Step(1);
      ++f;
    }
    EXPECT_LE(f * c.frameMultiple / 60.0, c.seconds) << f << " frames";
    EXPECT_LT(game_.GlobalReal("z") - z0, 12);
  }
}

}  // namespace
}  // namespace hub_test
