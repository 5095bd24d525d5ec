// A window of another shape than the picture's (GL on the offscreen driver): the
// picture keeps its 16:9 shape, with bars of the window's colour above and below
// a square window and at the sides of a wide one, and the mouse still lands on
// the room and the GUI where the picture shows it.
#include <cmath>
#include <cstdlib>
#include <string>

#include "tests/game/framework/framework_fixture.h"

namespace framework_test {
namespace {

class Letterbox : public FrameworkTest {
 protected:
  HarnessOptions Options() const override {
    HarnessOptions o;
    o.video = true;
    return o;
  }
  void Keep(const std::string& name) {
    if (const char* dir = std::getenv("SPD_SCREENSHOT_DIR")) {
      EXPECT_TRUE(h_.Screenshot(std::string(dir) + "/" + name + ".png"));
    }
  }
  // Rows from the top (columns from the left, `columns`) that are all the
  // window's colour, the bars'.
  int Bar(int w, int h, bool columns) {
    const int lines = columns ? w : h, across = columns ? h : w;
    auto at = [&](int line, int i) { return h_.Pixel(columns ? line : i, columns ? i : line) & 0xFFFFFF; };
    const uint32_t bar = static_cast<uint32_t>(h_.Call("window_get_colour", {}).Real()) & 0xFFFFFF;
    int n = 0;
    for (; n < lines / 2; ++n) {
      bool plain = true;
      for (int i = 0; i < across && plain; i += 7) plain = at(n, i) == bar;
      if (!plain) break;
    }
    return n;
  }
  int BarRows(int w, int h) { return Bar(w, h, false); }
  int BarColumns(int w, int h) { return Bar(w, h, true); }
  void GoToMainMenu() {
    h_.Call("room_goto", {rmMainMenu});
    ASSERT_TRUE(h_.RunUntilRoom(rmMainMenu, 10));
    h_.Step(2);
    // Made by the first draw at the game's size, whatever the window's shape.
    const Value app = h_.Global("application_surface");
    EXPECT_NEAR(h_.Call("surface_get_width", {app}).Real() / h_.Call("surface_get_height", {app}).Real(), 16.0 / 9, 0.01);
  }
  void Resize(int w, int h) {
    h_.Call("window_set_size", {w, h});
    // The cursor in the middle, clear of the bars it would be drawn over.
    h_.MouseMove(w / 2, h / 2);
    h_.Step(30);
    ASSERT_EQ(h_.Call("window_get_width", {}).Real(), w);
    ASSERT_EQ(h_.Call("window_get_height", {}).Real(), h);
  }
};

TEST_F(Letterbox, ASquareWindowHasBarsAboveAndBelowAWideOneAtTheSides) {
  GoToMainMenu();
  h_.Step(30);
  struct Case {
    int w, h;
    bool barsAbove;
  } cases[] = {{900, 900, true}, {1600, 600, false}, {1280, 720, false}};
  for (const Case& c : cases) {
    Resize(c.w, c.h);
    const std::string label = std::to_string(c.w) + "x" + std::to_string(c.h);
    // The picture is 16:9: its drawn height (or width) from the window's other side.
    const double picH = c.w * 9.0 / 16.0, picW = c.h * 16.0 / 9.0;
    if (c.w == 1280 && c.h == 720) {
      EXPECT_LT(BarRows(c.w, c.h), 4) << label << ": the window has the picture's shape";
      EXPECT_LT(BarColumns(c.w, c.h), 4) << label;
    } else if (c.barsAbove) {
      EXPECT_NEAR(BarRows(c.w, c.h), (c.h - picH) / 2, 3) << label;
      EXPECT_LT(BarColumns(c.w, c.h), 4) << label;
    } else {
      EXPECT_NEAR(BarColumns(c.w, c.h), (c.w - picW) / 2, 3) << label;
      EXPECT_LT(BarRows(c.w, c.h), 4) << label;
    }
    Keep("letterbox_" + label);
  }
}

// The mouse in a square window: its GUI position is taken inside the picture,
// so the middle of the window is the middle of the GUI and the top edge of the
// picture (not of the window) is the GUI's top.
TEST_F(Letterbox, TheMouseMapsThroughTheBars) {
  GoToMainMenu();
  Resize(900, 900);
  const double top = (900 - 900 * 9.0 / 16.0) / 2;
  h_.MouseMove(450, 450);
  h_.Step(2);
  EXPECT_NEAR(h_.Call("device_mouse_x_to_gui", {0}).Real(), h_.Call("display_get_gui_width", {}).Real() / 2, 3);
  EXPECT_NEAR(h_.Call("device_mouse_y_to_gui", {0}).Real(), h_.Call("display_get_gui_height", {}).Real() / 2, 3);
  h_.MouseMove(450, int(std::lround(top)) + 1);
  h_.Step(2);
  EXPECT_NEAR(h_.Call("device_mouse_y_to_gui", {0}).Real(), 0, 4);
}

}  // namespace
}  // namespace framework_test
