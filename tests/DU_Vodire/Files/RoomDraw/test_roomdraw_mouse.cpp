// The pass fills the mouse mapping's view records: a window position maps
// through the letterbox bars, the view's port and its camera into the room, as
// mouse_x and mouse_y read it.
#include "tests/DU_Vodire/Files/RoomDraw/roomdraw_fixture.h"

#include "DU_Vodire/Files/Function/Function_Input.h"
#include "DU_Vodire/Files/Graphics/Graphics_WindowM.h"
#include "DU_Vodire/Files/Variable/BuiltinVars.h"
#include "DU_Vodire/Files/Variable/Variable.h"
#include "DU_Vodire/Files/IO/IO_InputState.h"
#include "DU_Vodire/Files/Room/Room_Class.h"

namespace {

class RoomDrawMouse : public rdtest::RoomDrawTest {
 protected:
  void TearDown() override {
    g_WindowGeometry = WindowGeometry();
    g_IOState.frame.deviceRawX[0] = g_IOState.frame.deviceRawY[0] = 0;
    RoomDrawTest::TearDown();
  }
  static double ReadVariable(const char* name) {
    RValue r;
    RValue_SetUndefined(&r);
    EXPECT_TRUE(Variable_GetBuiltin(nullptr, Variable_BuiltinIndex(name), VARIABLE_NO_INDEX, &r)) << name;
    const double value = RValue_AsReal(&r);
    RValue_Free(&r);
    return value;
  }
  static void MouseAt(int32_t x, int32_t y) {
    g_IOState.frame.deviceRawX[0] = x;
    g_IOState.frame.deviceRawY[0] = y;
  }
};

TEST_F(RoomDrawMouse, TheViewsOfThePassMapTheMouseThroughTheLetterboxBars) {
  Prepare();
  SetRooms({{"room", 640, 480, false, -1, {}}});
  StartGame();
  g_RunRoom->m_enableViews = true;
  RoomView* view = g_RunRoom->m_views[0];
  view->m_visible = true;
  view->m_viewX = 100;
  view->m_viewY = 50;
  view->m_viewWidth = 64;
  view->m_viewHeight = 24;
  view->m_portX = view->m_portY = 0;
  view->m_portWidth = 64;
  view->m_portHeight = 24;
  view->m_cameraId = g_CM.CreateCameraForView(view)->GetID();
  g_RoomDraw.drawWidth = 64;
  g_RoomDraw.drawHeight = 24;  // 8:3 in the 4:3 window: bars of 12 above and below
  g_RoomDraw.keepAspect = true;
  DrawRoom();
  EXPECT_EQ(GR_View_ActiveMappingCount(), 1);
  int32_t ox = -1, oy = -1;
  GR_Window_LetterboxOffsets(&ox, &oy);
  EXPECT_EQ(ox, 0);
  EXPECT_EQ(oy, 12);

  struct Case {
    int32_t wx, wy, rx, ry;
  };
  // Window row 12 is the port's first row; the port's centre is the view's centre.
  for (const Case& c : {Case{32, 24, 132, 62}, Case{0, 12, 100, 50}, Case{63, 35, 163, 73}}) {
    MouseAt(c.wx, c.wy);
    EXPECT_EQ(GR_Window_ViewsMouseGetX(0), c.rx) << c.wx << "," << c.wy;
    EXPECT_EQ(GR_Window_ViewsMouseGetY(0), c.ry) << c.wx << "," << c.wy;
  }
  // mouse_x and mouse_y read the same, once the input library bound them.
  BuiltinVars_Install();
  Variable_InitBuiltins();
  Input_RegisterVariables();
  MouseAt(32, 24);
  EXPECT_EQ(ReadVariable("mouse_x"), 132);
  EXPECT_EQ(ReadVariable("mouse_y"), 62);
  Variable_BuiltinFree();
  EXPECT_EQ(GR_View_FindAtWindowPos(32, 24), 0);
  EXPECT_EQ(GR_View_FindAtWindowPos(32, 4), -1) << "the top bar is outside every port";

  // Views off: the records are cleared and the mouse maps over the room.
  g_RunRoom->m_enableViews = false;
  DrawRoom();
  EXPECT_EQ(GR_View_ActiveMappingCount(), 0);
}

}  // namespace
