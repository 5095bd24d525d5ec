// The room draw pass: the order of the draw events, views and their ports, the
// application surface, the unbalanced-surface check, the window clears, the GUI
// transform (kept across surface targets, changed at once by the GUI size) and the
// shown virtual keys drawn over the frame.
#include "tests/DU_Vodire/Files/RoomDraw/roomdraw_fixture.h"

#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Function/Function_Platform.h"
#include "DU_Vodire/Files/Graphics/Graphics_Draw.h"
#include "DU_Vodire/Files/Graphics/Graphics_Window.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "DU_Vodire/Files/IO/IO_VirtualKeys.h"

#include "DU_Vodire/Files/Room/Room_Class.h"
#include "DU_Vodire/Files/Room/Room_Layers.h"
#include "DU_Vodire/Win32/Window.h"

namespace {

using rdtest::g_PassTrace;
using worldtest::g_Trace;

class RoomDrawPass : public rdtest::RoomDrawTest {
 protected:
  // One object with every draw event traced, one instance of it in a 64x48 room.
  void OneDrawer() {
    CObject* o = Obj(0, "drawer");
    const std::pair<int, const char*> events[] = {{0, "draw"},       {64, "gui"},      {72, "begin"},
                                                  {73, "end"},       {74, "guibegin"}, {75, "guiend"},
                                                  {76, "predraw"},   {77, "postdraw"}};
    for (const auto& [n, what] : events) On(o, 8, n, what);
    Prepare();
    SetRooms({{"room", 64, 48, false, -1, {Rec(0, 100001)}}});
    StartGame();
    g_Trace.clear();
  }
  // OneDrawer in a black room drawn straight into the window.
  void BlackRoomInTheWindow() {
    OneDrawer();
    g_AppSurface.enabled = false;
    g_RunRoom->m_showColour = true;
    g_RunRoom->m_colour = 0;
  }
};

TEST_F(RoomDrawPass, DrawEventsRunInTheirOrder) {
  OneDrawer();
  DrawRoom();
  // Draw Begin and Draw End of the GUI pass only reach instances of GUI-pass
  // layers: the drawer is on a world layer.
  const std::vector<std::string> world = {"drawer:predraw", "drawer:begin", "drawer:draw", "drawer:end",
                                          "drawer:postdraw", "drawer:guibegin", "drawer:gui", "drawer:guiend"};
  EXPECT_EQ(g_Trace, world);
  const std::vector<std::string> passes = {"event:76", "view:-1",  "event:72", "layers:3", "event:73",
                                           "event:77", "appsurface:" + std::to_string(g_ApplicationSurface),
                                           "event:72", "event:74", "layers:4", "event:64", "event:73",
                                           "event:75"};
  EXPECT_EQ(g_PassTrace, passes);
}

TEST_F(RoomDrawPass, TwoViewsMapTheirPortsOntoTheApplicationSurface) {
  OneDrawer();
  g_RunRoom->m_enableViews = true;
  for (int v = 0; v < 2; ++v) {
    RoomView* view = g_RunRoom->m_views[v];
    view->m_visible = true;
    view->m_portX = 320 * v;
    view->m_portY = 0;
    view->m_portWidth = 320;
    view->m_portHeight = 240;
    view->m_viewWidth = 32;
    view->m_viewHeight = 24;
  }
  g_RoomDraw.drawWidth = g_RoomDraw.rememberedWidth = 1280;
  g_RoomDraw.drawHeight = g_RoomDraw.rememberedHeight = 480;
  g_RoomDraw.appSurfaceInUse = false;
  std::vector<GR_D3D_Viewport> ports;
  static std::vector<GR_D3D_Viewport>* s_ports = &ports;
  g_RoomDrawTrace = [](const char* what, int32_t) {
    if (std::string(what) == "view") s_ports->push_back(GR_D3D_GetViewPort());
  };
  DrawRoom();
  EXPECT_EQ(GR_Surface_GetWidth(g_ApplicationSurface), 1280);
  EXPECT_FLOAT_EQ(g_RoomDraw.portScaleX, 2.0f);
  ASSERT_EQ(ports.size(), 2u);
  EXPECT_EQ(ports[1].x, 640u);
  EXPECT_EQ(ports[1].width, 640u);
  EXPECT_EQ(ports[1].height, 480u);
  EXPECT_EQ(g_Trace.size(), 2u * 3 + 5);  // the world events once per view
}

// The room start sizes the drawing area to the room: its visible ports with views
// on (from the origin, at least 8 x 8), else its size; never past the client size.
TEST_F(RoomDrawPass, TheRoomStartSizesTheDrawingAreaToTheRoom) {
  auto drawing = [] {
    uint32_t w = 0, h = 0;
    GR_D3D_GetDrawingSize(&w, &h);
    return std::make_pair(w, h);
  };
  Obj(0, "thing");
  Prepare();
  SetRooms({{"room", 40, 30, false, -1, {}}});
  ASSERT_EQ(drawing(), std::make_pair(kWidth, kHeight));
  StartGame();
  EXPECT_EQ(drawing(), std::make_pair(40u, 30u)) << "the room's size";

  struct Port {
    bool visible;
    int32_t x, y, w, h;
  };
  struct Case {
    const char* what;
    bool views;
    std::vector<Port> ports;
    int32_t client;
    std::pair<uint32_t, uint32_t> expected;
  };
  const Case cases[] = {
      {"views off: the room", false, {{true, 0, 0, 20, 10}}, 640, {40, 30}},
      {"the union of two ports", true, {{true, 0, 0, 20, 10}, {true, 16, 4, 20, 20}}, 640, {36, 24}},
      {"a hidden port does not count", true, {{true, 2, 2, 10, 10}, {false, 0, 0, 500, 500}}, 640, {12, 12}},
      {"no port shown: 8 x 8", true, {{false, 0, 0, 20, 20}}, 640, {8, 8}},
      {"small ports: at least 8", true, {{true, 0, 0, 5, 30}}, 640, {8, 30}},
      {"capped to the client size", true, {{true, 0, 0, 100, 30}}, 64, {64, 30}},
  };
  SharedRunnerBlock* block = g_pSharedRunnerBlock;
  const int32_t savedClient = block->clientWidth;
  for (const Case& c : cases) {
    g_RunRoom->m_enableViews = c.views;
    for (int32_t v = 0; v < kRoomViewCount; ++v) g_RunRoom->m_views[v]->m_visible = false;
    for (size_t v = 0; v < c.ports.size(); ++v) {
      RoomView* view = g_RunRoom->m_views[v];
      view->m_visible = c.ports[v].visible;
      view->m_portX = c.ports[v].x;
      view->m_portY = c.ports[v].y;
      view->m_portWidth = c.ports[v].w;
      view->m_portHeight = c.ports[v].h;
    }
    block->clientWidth = c.client;
    GR_Window_SizeToRoom();
    EXPECT_EQ(drawing(), c.expected) << c.what;
  }
  block->clientWidth = savedClient;
}

TEST_F(RoomDrawPass, UnbalancedSurfaceStackStopsTheFrameBeforeTheGUI) {
  OneDrawer();
  const int32_t s = GR_Surface_Create(8, 8, -1, 6);
  // Draw sets a target and never resets it.
  worldtest::g_Handlers[0] = [s](CInstance*, CInstance*) { GR_Surface_SetTarget(0, s, -1); };
  std::string error;
  try {
    DrawRoom();
  } catch (const test_common::ScriptError& e) {
    error = e.message;
  }
  EXPECT_EQ(error, "Unbalanced surface stack. You MUST use surface_reset_target() for each set. {1}\n");
  for (const std::string& t : g_Trace) EXPECT_EQ(t.find("gui"), std::string::npos) << t;
}

TEST_F(RoomDrawPass, ApplicationSurfaceOffAndOnKeepsItsSize) {
  OneDrawer();
  g_RoomDraw.drawWidth = 40;
  g_RoomDraw.drawHeight = 30;
  DrawRoom();
  ASSERT_TRUE(GR_Surface_Exists(g_ApplicationSurface));
  EXPECT_EQ(GR_Surface_GetWidth(g_ApplicationSurface), 40);
  g_AppSurface.enabled = false;
  DrawRoom();
  EXPECT_EQ(g_ApplicationSurface, kApplicationSurfaceNone);
  EXPECT_EQ(g_RoomDraw.drawWidth, 64);
  g_AppSurface.enabled = true;
  DrawRoom();
  EXPECT_EQ(GR_Surface_GetWidth(g_ApplicationSurface), 40);
  EXPECT_EQ(GR_Surface_GetHeight(g_ApplicationSurface), 30);
}

TEST_F(RoomDrawPass, NoViewsNoSurfaceDrawsTheRoomColourStraightIntoTheWindow) {
  OneDrawer();
  g_AppSurface.enabled = false;
  g_RunRoom->m_showColour = true;
  g_RunRoom->m_colour = 0x0000FF;  // red
  DrawRoom();
  const auto px = Pixels();
  EXPECT_EQ(At(px, 10, 10), rtest::RGBA(255, 0, 0));
  EXPECT_EQ(At(px, 63, 47), rtest::RGBA(255, 0, 0));
}

TEST_F(RoomDrawPass, KeepAspectLetterboxesTheApplicationSurface) {
  OneDrawer();
  g_RoomDraw.drawWidth = 64;
  g_RoomDraw.drawHeight = 24;  // 8:3 in a 4:3 window: bars above and below
  g_RoomDraw.keepAspect = true;
  g_RoomDraw.windowColour = 0x000000;
  g_RunRoom->m_showColour = true;
  g_RunRoom->m_colour = 0x00FF00;
  g_RunRoom->m_clearDisplayBuffer = true;
  DrawRoom();
  const auto px = Pixels();
  EXPECT_EQ(At(px, 32, 5), rtest::RGBA(0, 0, 0));
  EXPECT_EQ(At(px, 32, 24), rtest::RGBA(0, 255, 0));
  EXPECT_EQ(At(px, 32, 42), rtest::RGBA(0, 0, 0));
}

// The Draw GUI handler of OneDrawer (its second event).
constexpr int32_t kGuiHandler = 1;

// A red square over GUI pixels (4, 4) to (7, 7).
void GuiSquare() {
  GR_Draw_SetColor(0x0000FF);
  GR_Draw_Rectangle(4, 4, 7, 7, false);
}

// Where the square landed in the window: with GUI pixels twice the window's, at
// (8, 8) to (15, 15); drawn in window pixels it would cover (5, 5).
void ExpectSquareAtTwiceTheScale(const std::vector<uint32_t>& px, RoomDrawPass* t) {
  EXPECT_EQ(t->At(px, 12, 12), rtest::RGBA(255, 0, 0));
  EXPECT_EQ(t->At(px, 5, 5), rtest::RGBA(0, 0, 0));
  EXPECT_EQ(t->At(px, 17, 17), rtest::RGBA(0, 0, 0));
}

TEST_F(RoomDrawPass, GUIDrawingAfterASurfaceTargetKeepsTheGUITransform) {
  BlackRoomInTheWindow();
  g_GuiSettings.width = 32;
  g_GuiSettings.height = 24;
  const int32_t s = GR_Surface_Create(8, 8, -1, 6);
  ASSERT_GE(s, 0);
  worldtest::g_Handlers[kGuiHandler] = [s](CInstance*, CInstance*) {
    ASSERT_TRUE(GR_Surface_SetTarget(0, s, -1));
    GR_Draw_ClearAlpha(0xFFFFFF, 1.0f);
    ASSERT_TRUE(GR_Surface_ResetTarget());
    GuiSquare();
  };
  DrawRoom();
  ExpectSquareAtTwiceTheScale(Pixels(), this);
}

TEST_F(RoomDrawPass, GUISizeSetInDrawGUIHoldsAtOnce) {
  BlackRoomInTheWindow();
  Platform_RegisterFunctions();
  worldtest::g_Handlers[kGuiHandler] = [](CInstance*, CInstance*) {
    int32_t id = -1;
    ASSERT_TRUE(Function_Find("display_set_gui_size", &id));
    const char* name;
    TBuiltinFunction fn;
    int32_t argc;
    Function_GetInfo(id, &name, &fn, &argc);
    RValue args[2], result;
    RValue_FromReal(&args[0], 32);
    RValue_FromReal(&args[1], 24);
    RValue_SetUndefined(&result);
    fn(result, nullptr, nullptr, 2, args);
    GuiSquare();
  };
  DrawRoom();
  ExpectSquareAtTwiceTheScale(Pixels(), this);
}

TEST_F(RoomDrawPass, ShownVirtualKeysAreDrawnWhiteOverTheFrame) {
  BlackRoomInTheWindow();
  g_GuiSettings.width = 32;  // GUI pixels twice the window's
  g_GuiSettings.height = 24;
  IO_CreateVirtualKeys();
  const int32_t shown = IO_AddVirtualKey(8, 8, 8, 8, 'A');
  ASSERT_GT(shown, 0);
  g_VirtualKeys[shown - 1].flags |= IO_VKEY_SHOWN;
  ASSERT_GT(IO_AddVirtualKey(20, 2, 4, 4, 'B'), 0);  // in use, not shown
  DrawRoom();
  IO_DrawVirtualKeys();
  const auto px = Pixels();
  IO_FreeVirtualKeys();
  EXPECT_EQ(At(px, 20, 20), rtest::RGBA(255, 255, 255));  // GUI (8, 8) to (16, 16) is window (16, 16) to (32, 32)
  EXPECT_EQ(At(px, 33, 33), rtest::RGBA(0, 0, 0));
  EXPECT_EQ(At(px, 12, 12), rtest::RGBA(0, 0, 0));
  EXPECT_EQ(At(px, 44, 8), rtest::RGBA(0, 0, 0));  // the hidden key
}

// The letterbox and pillarbox bars are whole pixels, halves going to the even one, so
// an odd spare pixel does not put the surface half a pixel off the grid.
TEST_F(RoomDrawPass, TheApplicationSurfaceRectLandsOnWholePixels) {
  struct Case {
    int32_t ww, wh, aw, ah;
    bool keep, inUse;
    float l, t, r, b;
  };
  const Case cases[] = {
      {1001, 600, 400, 300, true, true, 100, 0, 900, 600},   // pillarbox, 100.5 -> 100
      {1003, 600, 400, 300, true, true, 102, 0, 902, 600},   // 101.5 -> 102
      {800, 601, 400, 300, true, true, 0, 0, 800, 600},      // letterbox, 0.5 -> 0
      {800, 603, 400, 300, true, true, 0, 2, 800, 602},      // 1.5 -> 2
      {800, 600, 400, 300, true, true, 0, 0, 800, 600},      // same aspect: no bars
      {1001, 600, 400, 300, false, true, 0, 0, 1001, 600},   // keep-aspect off
      {1001, 600, 400, 300, true, false, 0, 0, 1001, 600},   // no application surface
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.ww) + "x" + std::to_string(c.wh));
    g_RoomDraw.windowWidth = c.ww;
    g_RoomDraw.windowHeight = c.wh;
    g_RoomDraw.drawWidth = c.aw;
    g_RoomDraw.drawHeight = c.ah;
    g_RoomDraw.keepAspect = c.keep;
    g_RoomDraw.appSurfaceInUse = c.inUse;
    float l = -1, t = -1, r = -1, b = -1;
    GR_Window_GetAppSurfaceRect(&l, &t, &r, &b);
    EXPECT_EQ(l, c.l);
    EXPECT_EQ(t, c.t);
    EXPECT_EQ(r, c.r);
    EXPECT_EQ(b, c.b);
  }
}

}  // namespace
