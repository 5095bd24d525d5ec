// Mouse mapping: letterbox bars, window to port to room through the views'
// cameras, overlapping views, views drawing into surfaces, and back to ports.
#include "DU_Vodire/Files/Graphics/Graphics_Support.h"
#include "DU_Vodire/Files/Graphics/Graphics_Surface.h"
#include "DU_Vodire/Files/Graphics/Graphics_WindowM.h"
#include "DU_Vodire/Files/IO/IO_InputMain.h"
#include "DU_Vodire/Files/IO/IO_InputState.h"
#include "tests/DU_Vodire/Files/Object/world_fixture.h"

namespace {

// The tests feed window positions to the mapping functions and compare the room or port positions
// that come back. The fixture fixes the application surface, client area and back buffer at
// 1280x720, so positions map one to one until a test changes a size. EnterRoom has to come before
// View, which writes into g_RunRoom. View then records the port and camera rectangle that the
// lookups search. Mappings, cameras and window geometry are global, so they are cleared both
// before and after a test.
class WindowMapping : public worldtest::World {
 protected:
  void SetUp() override {
    World::SetUp();
    g_CM.Reset();
    // These three globals are put back in TearDown, since the values set below describe no surface
    // that was created here.
    saved_[0] = g_ApplicationSurface;
    saved_[1] = g_ApplicationWidth;
    saved_[2] = g_ApplicationHeight;
    g_ApplicationSurface = 4242;  // the cached size answers for the application surface
    g_ApplicationWidth = 1280;
    g_ApplicationHeight = 720;
    g_WindowGeometry = WindowGeometry();
    g_WindowGeometry.clientWidth = g_WindowGeometry.backWidth = 1280;
    g_WindowGeometry.clientHeight = g_WindowGeometry.backHeight = 720;
    for (int32_t i = 0; i < kViewPortMappings; ++i) GR_View_ClearMapping(i);
  }
  void TearDown() override {
    for (int32_t i = 0; i < kViewPortMappings; ++i) GR_View_ClearMapping(i);
    g_ApplicationSurface = saved_[0];
    g_ApplicationWidth = saved_[1];
    g_ApplicationHeight = saved_[2];
    g_WindowGeometry = WindowGeometry();
    g_CM.Reset();
    World::TearDown();
  }
  void EnterRoom(int32_t w, int32_t h) {
    Prepare();
    worldtest::RoomTemplate room;
    room.name = "r";
    room.width = w;
    room.height = h;
    SetRooms({room});
    World_EnterRoom(0);
    ASSERT_NE(g_RunRoom, nullptr);
  }
  // A visible view showing room rectangle (vx, vy, vw, vh) in port (px, py, pw, ph).
  void View(int32_t i, float vx, float vy, float vw, float vh, float px, float py, float pw, float ph,
            int32_t surface = -1) {
    CCamera* c = g_CM.CreateCamera();
    c->viewX = vx;
    c->viewY = vy;
    c->viewWidth = vw;
    c->viewHeight = vh;
    c->RebuildView();
    // A RoomView is made only for an empty slot; one that is already there is reused.
    if (g_RunRoom->m_views[i] == nullptr) g_RunRoom->m_views[i] = new RoomView();
    g_RunRoom->m_views[i]->m_visible = true;
    // The mapping gets the same rectangle as the camera, plus the camera's id, so the two agree on
    // what the view shows.
    GR_View_RecordMapping(i, px, py, pw, ph, vx, vy, vw, vh, 0, surface, c->GetID());
  }
  int32_t saved_[3] = {};
};

TEST_F(WindowMapping, LetterboxOffsets) {
  struct Case {
    int32_t backW, backH;
    bool keep;
    int32_t ox, oy;
  };
  // The 1280x720 picture keeps its shape and is centred. In 1280x1024 it fits at scale 1 and
  // leaves 1024 - 720 = 304 rows, so 152 go above it; in 1600x720 the spare 320 columns give 160
  // on the left. Without keepAspect the picture fills the back buffer and both offsets are 0.
  const Case cases[] = {
      {1280, 1024, true, 0, 152}, {1280, 720, true, 0, 0}, {1600, 720, true, 160, 0}, {1280, 1024, false, 0, 0}};
  for (const Case& c : cases) {
    g_WindowGeometry.backWidth = c.backW;
    g_WindowGeometry.backHeight = c.backH;
    g_WindowGeometry.keepAspect = c.keep;
    int32_t ox = -1, oy = -1;
    GR_Window_LetterboxOffsets(&ox, &oy);
    EXPECT_EQ(ox, c.ox) << c.backW << "x" << c.backH;
    EXPECT_EQ(oy, c.oy) << c.backW << "x" << c.backH;
  }
}

TEST_F(WindowMapping, WindowYBelowTheTopBarIsPortRowZero) {
  EnterRoom(1280, 720);
  g_WindowGeometry.keepAspect = true;
  // Client and back buffer grow together, so the only shift is the 152-row bar.
  g_WindowGeometry.clientHeight = g_WindowGeometry.backHeight = 1024;
  View(0, 0, 0, 1280, 720, 0, 0, 1280, 720);
  int32_t x = -1, y = -1;
  GR_Window_ToRoomPos(640, 152, &x, &y);
  EXPECT_EQ(x, 640);
  EXPECT_EQ(y, 0);
  GR_Window_ToRoomPos(0, 152 + 720, &x, &y);
  // Row 872 is just past the picture, and 872 - 152 = 720 comes back without being clamped to the
  // last row, 719.
  EXPECT_EQ(y, 720);
}

TEST_F(WindowMapping, CamerasScaleAndOverlappingViewsPreferTheHigherOne) {
  EnterRoom(4000, 4000);
  // View 0: room (1000, 500, 640, 360) on the whole window at half scale.
  View(0, 1000, 500, 640, 360, 0, 0, 1280, 720);
  int32_t x = 0, y = 0;
  GR_Window_ToRoomPos(640, 360, &x, &y);
  // The port is twice the size of the room rectangle: 1000 + 640 * 640 / 1280 = 1320, and 500 +
  // 360 * 360 / 720 = 680.
  EXPECT_EQ(x, 1320);
  EXPECT_EQ(y, 680);
  EXPECT_EQ(GR_View_FindAtWindowPos(100, 100), 0);
  // View 1 over the top-left quarter, showing room (0, 0, 640, 360) one to one.
  View(1, 0, 0, 640, 360, 0, 0, 640, 360);
  GR_Window_ToRoomPos(100, 100, &x, &y);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 100);
  EXPECT_EQ(GR_View_FindAtWindowPos(100, 100), 1);
  // This point lies outside view 1's 640x360 port, so the search falls back to view 0.
  EXPECT_EQ(GR_View_FindAtWindowPos(1000, 600), 0);
  // A view drawing into a surface never takes part.
  View(2, 0, 0, 10, 10, 0, 0, 1280, 720, /*surface=*/3);
  // View 2 has the highest index and its port covers the whole window, so it would win here if it
  // were counted.
  EXPECT_EQ(GR_View_FindAtWindowPos(1000, 600), 0);
  // Room to port through view 0 and back.
  GR_View_RoomToPort(0, 1320, 680, &x, &y);
  // The inverse of the first mapping: (1320 - 1000) * 1280 / 640 = 640, and (680 - 500) * 720 /
  // 360 = 360.
  EXPECT_EQ(x, 640);
  EXPECT_EQ(y, 360);
}

TEST_F(WindowMapping, WithoutViewsTheRoomIsStretchedOverTheWindow) {
  EnterRoom(640, 360);
  int32_t x = 0, y = 0;
  // With no view recorded, the full 1280x720 window spans the 640x360 room, so its far corner
  // lands on the room's far corner.
  GR_Window_ToRoomPos(1280, 720, &x, &y);
  EXPECT_EQ(x, 640);
  EXPECT_EQ(y, 360);
  // With no room to map into, the window position is returned unchanged.
  g_RunRoom = nullptr;
  GR_Window_ToRoomPos(7, 9, &x, &y);
  EXPECT_EQ(x, 7);
  EXPECT_EQ(y, 9);
  EXPECT_EQ(GR_View_FindAtWindowPos(7, 9), -1);
}

TEST_F(WindowMapping, MouseThroughTheViewsAndTheLock) {
  EnterRoom(4000, 4000);
  View(0, 1000, 500, 640, 360, 0, 0, 1280, 720);
  // The position is written both as the frame's mouse and as raw device 0, so the two sources
  // agree.
  g_IOState.frame.mouseX = 640;  // device 0
  g_IOState.frame.mouseY = 360;
  g_IOState.frame.deviceRawX[0] = 640;
  g_IOState.frame.deviceRawY[0] = 360;
  EXPECT_EQ(GR_Window_ViewsMouseGetX(0), 1320);
  EXPECT_EQ(GR_Window_ViewsMouseGetY(0), 680);
  EXPECT_EQ(GR_Window_ViewMouseGetX(0), 1320);
  // Device 10 gives a plain 0, not a mapped position: window x 0 through view 0 would be 1000.
  EXPECT_EQ(GR_Window_ViewsMouseGetX(10), 0);
  GR_Window_SetMouseLocked(true);
  EXPECT_TRUE(GR_Window_GetMouseLocked());
  GR_Window_SetMouseLocked(false);
  EXPECT_FALSE(GR_Window_GetMouseLocked());
  // This fixture's own TearDown does not touch g_IOState, so the mouse position is cleared here.
  IO_ResetState();
}

TEST_F(WindowMapping, CursorSlotsAndColour) {
  // Several codes share a slot (0 and -2, -12 and -21, -13 and -18), so the slot does not follow
  // from the code by simple arithmetic. Codes without a slot, such as -20 and 5, give -1.
  const int32_t codes[][2] = {{0, 0}, {-2, 0}, {-1, 1}, {-5, 1}, {-3, 2}, {-12, 10}, {-21, 10},
                              {-13, 11}, {-18, 11}, {-19, 12}, {-22, 14}, {-20, -1}, {5, -1}};
  for (const auto& c : codes) EXPECT_EQ(GR_Window_CursorSlot(c[0]), c[1]) << c[0];
  // The colour is stored with its top byte forced to 0xFF, and the getter strips that byte again
  // so the caller gets back the value it set.
  GR_Window_SetColour(0x123456);
  EXPECT_EQ(g_WindowGeometry.colour, 0xFF123456u);
  EXPECT_EQ(GR_Window_GetColour(), 0x123456);
}

}  // namespace
