// The cursor on screen (GL on the offscreen driver): drawn last in the GUI pass
// at the mouse, the battle cursor in the start-up rooms, the part pictures
// trailing it in a menu room. SPD_SCREENSHOT_DIR keeps the pictures for a person.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "tests/game/framework/framework_fixture.h"

namespace framework_test {
namespace {

class CursorScreens : public FrameworkTest {
 protected:
  HarnessOptions Options() const override {
    HarnessOptions o;
    o.video = true;
    return o;
  }
  // The window pixels that differ from `background` in a box around (x, y).
  int Marked(int x, int y, int half, uint32_t background) {
    int n = 0;
    for (int py = y - half; py <= y + half; ++py)
      for (int px = x - half; px <= x + half; ++px)
        if ((h_.Pixel(px, py) & 0xFFFFFF) != (background & 0xFFFFFF)) ++n;
    return n;
  }
  void Keep(const char* name) {
    const char* dir = std::getenv("SPD_SCREENSHOT_DIR");
    if (dir != nullptr) { EXPECT_TRUE(h_.Screenshot(std::string(dir) + "/" + name + ".png")); }
  }
  // A pixel of the room's background: inside the picture, below the bar above it
  // (the 16:9 picture keeps its shape in the offscreen window).
  uint32_t Background() {
    const int top = std::max(0, (h_.FrameHeight() - h_.FrameWidth() * 9 / 16) / 2);
    return h_.Pixel(10, top + 10);
  }
  // The cursor at window pixel (x, y) in mouse mode, one frame drawn.
  void Show(int room, int x, int y) {
    EnterRoom(room);
    SetUsingController(false);
    h_.MouseMove(x, y);
    h_.Step(3);
  }
};

// Window pixels: the mouse goes through the room and the GUI layer and back to
// the window, so the cursor is drawn where the mouse is.
TEST_F(CursorScreens, BattleCursorInTheStartUpRooms) {
  struct Case {
    int room;
    const char* name;
  } cases[] = {{rmBoot, "cursor_boot"}, {rmSplash1, "cursor_splash1"}};
  for (const Case& c : cases) {
    Show(c.room, 700, 400);
    const uint32_t background = Background();
    EXPECT_EQ(h_.VarReal(Mouse(), "sprite_index"), 206) << c.name;
    // The target, centred on the cursor; nothing far from it.
    EXPECT_GT(Marked(700, 400, 12, background), 100) << c.name;
    EXPECT_EQ(Marked(400, 400, 12, background), 0) << c.name;
    Keep(c.name);
  }
}

TEST_F(CursorScreens, TopPictureBesideTheCursorInAMenuRoom) {
  Show(rmCredits, 500, 300);
  h_.Step(10);  // the trailing picture has caught up
  const uint32_t background = Background();
  EXPECT_EQ(h_.VarReal(Mouse(), "sprite_index"), 0);
  EXPECT_GT(Marked(505, 308, 5, background), 20) << "the arrow, its tip on the mouse";
  EXPECT_GT(Marked(524, 332, 8, background), 100) << "the parts, down and right of it";
  EXPECT_EQ(Marked(470, 270, 8, background), 0);
  Keep("cursor_menu");
}

}  // namespace
}  // namespace framework_test
