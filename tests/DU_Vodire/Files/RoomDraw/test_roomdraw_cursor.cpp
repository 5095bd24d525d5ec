// The cursor sprite: drawn last, at the mouse in window pixels (over the GUI and
// whatever scale the application surface was drawn at), one image further each frame.
#include "tests/DU_Vodire/Files/RoomDraw/roomdraw_fixture.h"

#include "DU_Vodire/Files/IO/IO_InputState.h"
#include "DU_Vodire/Files/Room/Room_Class.h"
#include "DU_Vodire/Files/Sprite/Sprite_Class.h"
#include "DU_Vodire/Files/Variable/BuiltinVars.h"
#include "tests/DU_Vodire/Files/Sprite/sprite_fixture.h"

namespace {

using rtest::RGBA;

const uint32_t kBlue = RGBA(0, 0, 255);
const uint32_t kRed = RGBA(255, 0, 0);
const uint32_t kGreen = RGBA(0, 255, 0);

class RoomDrawCursor : public rdtest::RoomDrawTest {
 protected:
  void SetUp() override {
    RoomDrawTest::SetUp();
    Prepare();
    SetRooms({{"room", 64, 48, false, -1, {}}});
    StartGame();
    g_RunRoom->m_showColour = true;
    g_RunRoom->m_colour = 0xFF0000;  // blue
    // A 4x4 cursor of two images (red, then green), its origin one pixel in.
    m_cursor = spritetest::MakeSprite(4, 4, 2, 1, 1, [](int32_t frame, int32_t, int32_t) {
      return frame == 0 ? 0xFF0000FFu : 0xFF00FF00u;
    });
    ASSERT_GE(m_cursor, 0);
  }
  void TearDown() override {
    g_BuiltinRunState.cursorSprite = -1;
    g_IOState.frame.mouseX = g_IOState.frame.mouseY = 0;
    Sprite_FreeAll();
    RoomDrawTest::TearDown();
  }
  // Where the colour lies in the window: '#' for it, '.' for anything else.
  std::string Mask(uint32_t colour, int x0, int y0, int x1, int y1) {
    const auto p = Pixels();
    std::string s;
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) s += At(p, x, y) == colour ? '#' : '.';
      s += '\n';
    }
    return s;
  }
  int32_t m_cursor = -1;
};

// The 4x4 cursor with its origin at (1, 1), the mouse at (20, 30): window pixels
// 19 to 22 across and 29 to 32 down, in the 6x6 window region from (18, 28).
const char* const kCursorAtTheMouse =
    "......\n"
    ".####.\n"
    ".####.\n"
    ".####.\n"
    ".####.\n"
    "......\n";

TEST_F(RoomDrawCursor, DrawnAtTheMouseOneImageAFrame) {
  g_BuiltinRunState.cursorSprite = m_cursor;
  g_IOState.frame.mouseX = 20;
  g_IOState.frame.mouseY = 30;
  struct Frame {
    uint32_t colour;
  } frames[] = {{kRed}, {kGreen}, {kRed}};  // the image wraps around
  for (const Frame& f : frames) {
    DrawRoom();
    EXPECT_EQ(Mask(f.colour, 18, 28, 23, 33), kCursorAtTheMouse);
    const auto p = Pixels();
    EXPECT_EQ(At(p, 18, 28), kBlue);
    EXPECT_EQ(At(p, 40, 10), kBlue);
  }
}

TEST_F(RoomDrawCursor, WindowPixelsWhateverTheSurfaceScale) {
  // A 32x24 application surface drawn at twice its size: the cursor keeps its 4x4
  // window pixels at the mouse's window position.
  g_RoomDraw.drawWidth = 32;
  g_RoomDraw.drawHeight = 24;
  g_BuiltinRunState.cursorSprite = m_cursor;
  g_IOState.frame.mouseX = 20;
  g_IOState.frame.mouseY = 30;
  DrawRoom();
  EXPECT_EQ(Mask(kRed, 18, 28, 23, 33), kCursorAtTheMouse);
}

TEST_F(RoomDrawCursor, NoCursorSpriteDrawsNothing) {
  g_IOState.frame.mouseX = 20;
  g_IOState.frame.mouseY = 30;
  for (int32_t sprite : {-1, 57}) {  // none, and an index that names no sprite
    g_BuiltinRunState.cursorSprite = sprite;
    DrawRoom();
    EXPECT_EQ(Mask(kBlue, 18, 28, 23, 33), "######\n######\n######\n######\n######\n######\n") << sprite;
  }
}

}  // namespace
