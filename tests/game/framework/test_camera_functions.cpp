// Conversions between room, turned view and GUI: the numbers of a plain view,
// a quarter turn, the GUI stretch and the round trip.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "tests/game/framework/framework_fixture.h"

namespace framework_test {
namespace {

class CameraFunctions : public FrameworkTest {
 protected:
  // View 0 placed at (x, y), w x h, turned by angle; the GUI layer gw x gh.
  void SetView(double x, double y, double w, double hgt, double angle, double gw, double gh) {
    const Value cam = Camera();
    h_.Call("camera_set_view_pos", {cam, x, y});
    h_.Call("camera_set_view_size", {cam, w, hgt});
    h_.Call("camera_set_view_angle", {cam, angle});
    h_.Call("display_set_gui_size", {gw, gh});
  }
  struct Point {
    double x, y;
  };
  Point Convert(const char* script, double px, double py) {
    const Value p = h_.Call(script, {px, py, Camera()});
    return {Member(p, "x"), Member(p, "y")};
  }
};

TEST_F(CameraFunctions, PlainViewMapsOntoCameraAndGui) {
  EnterRoom(rmBoot);
  SetView(0, 0, 320, 180, 0, 1280, 720);
  struct Case {
    double wx, wy, cx, cy, gx, gy;
  } cases[] = {
      {160, 90, 0, 0, 640, 360},
      {0, 0, -160, -90, 0, 0},
      {320, 180, 160, 90, 1280, 720},
      {40, 135, -120, 45, 160, 540},
  };
  for (const Case& c : cases) {
    const Point cam = Convert("world_to_camera_space", c.wx, c.wy);
    const Point gui = Convert("world_to_gui_space", c.wx, c.wy);
    EXPECT_DOUBLE_EQ(cam.x, c.cx) << c.wx << "," << c.wy;
    EXPECT_DOUBLE_EQ(cam.y, c.cy) << c.wx << "," << c.wy;
    EXPECT_DOUBLE_EQ(gui.x, c.gx) << c.wx << "," << c.wy;
    EXPECT_DOUBLE_EQ(gui.y, c.gy) << c.wx << "," << c.wy;
  }
}

TEST_F(CameraFunctions, QuarterTurnTurnsTheOffset) {
  EnterRoom(rmBoot);
  SetView(100, 50, 320, 180, 90, 1280, 720);
  const double cx = 260, cy = 140;
  const Point world = Convert("camera_to_world_space", 10, 0);
  EXPECT_NEAR(world.x, cx, 1e-9);
  EXPECT_NEAR(world.y, cy + 10, 1e-9);
  const Point cam = Convert("world_to_camera_space", cx + 10, cy);
  EXPECT_NEAR(cam.x, 0, 1e-9);
  EXPECT_NEAR(cam.y, -10, 1e-9);
}

TEST_F(CameraFunctions, CameraToWorldUndoesWorldToCamera) {
  EnterRoom(rmBoot);
  for (double angle : {0.0, 33.0, 90.0, 217.5, -45.0, 339.0}) {
    SetView(37, -12, 640, 360, angle, 1920, 1080);
    for (const Point p : {Point{0, 0}, Point{357.5, -80.25}, Point{-1200, 4000}}) {
      const Point cam = Convert("world_to_camera_space", p.x, p.y);
      const Point back = Convert("camera_to_world_space", cam.x, cam.y);
      EXPECT_NEAR(back.x, p.x, 1e-9) << "angle " << angle;
      EXPECT_NEAR(back.y, p.y, 1e-9) << "angle " << angle;
    }
  }
}

// A point and a camera held as plain numbers are converted on the numbers; the
// same point or camera held as int64 takes the values' lines. Both give the
// very same bits, turned or not, on any GUI size.
TEST_F(CameraFunctions, GuiConversionOfPlainNumbersIsTheValuesConversion) {
  EnterRoom(rmBoot);
  struct View {
    double x, y, w, h, angle, gw, gh;
  } views[] = {
      {0, 0, 320, 180, 0, 1280, 720},
      {37, -12, 640, 360, 33, 1920, 1080},
      {100.5, 50.25, 1600, 900, 217.5, 1000, 1000},
      {-20, 8, 1366, 768, -45, 1920, 1080},
  };
  const double points[][2] = {{0, 0}, {357, -80}, {-1200, 4000}, {10, 10}};
  auto bits = [](double d) {
    uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    return u;
  };
  for (const View& v : views) {
    SetView(v.x, v.y, v.w, v.h, v.angle, v.gw, v.gh);
    for (const auto& p : points) {
      SCOPED_TRACE(testing::Message() << "angle " << v.angle << " point " << p[0] << "," << p[1]);
      const Value plain = h_.Call("world_to_gui_space", {p[0], p[1], Camera()});
      const Value pointAsInt64 = h_.Call(
          "world_to_gui_space", {h_.Call("int64", {p[0]}), h_.Call("int64", {p[1]}), Camera()});
      const Value cameraAsInt64 = h_.Call("world_to_gui_space", {p[0], p[1], h_.Call("int64", {Camera()})});
      for (const Value* other : {&pointAsInt64, &cameraAsInt64}) {
        EXPECT_EQ(bits(Member(*other, "x")), bits(Member(plain, "x")));
        EXPECT_EQ(bits(Member(*other, "y")), bits(Member(plain, "y")));
      }
    }
  }
}

TEST_F(CameraFunctions, GuiStretchesEachAxisApart) {
  EnterRoom(rmBoot);
  // A square GUI over a 16:9 view: x squeezed, y stretched.
  SetView(0, 0, 1600, 900, 0, 1000, 1000);
  const Point gui = Convert("world_to_gui_space", 400, 450);
  EXPECT_DOUBLE_EQ(gui.x, 250);
  EXPECT_DOUBLE_EQ(gui.y, 500);
}

TEST_F(CameraFunctions, EachCallMakesANewViewPoint) {
  EnterRoom(rmBoot);
  SetView(0, 0, 320, 180, 0, 1280, 720);
  const Value a = h_.Call("world_to_gui_space", {10, 10, Camera()});
  const Value b = h_.Call("world_to_gui_space", {10, 10, Camera()});
  EXPECT_EQ(a.Describe(), "struct");
  h_.Call("variable_struct_set", {a, Text("x"), 99});
  EXPECT_EQ(Member(b, "x"), 40);
  // The script file's names are global functions too.
  EXPECT_TRUE(h_.Call("is_method", {h_.Global("world_to_camera_space")}).Real() > 0.5);
  EXPECT_TRUE(h_.Call("is_method", {h_.Global("camera_to_world_space")}).Real() > 0.5);
  EXPECT_TRUE(h_.Call("is_method", {h_.Global("world_to_gui_space")}).Real() > 0.5);
}

}  // namespace
}  // namespace framework_test
