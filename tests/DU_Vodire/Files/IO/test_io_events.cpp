// Keyboard, mouse and gesture events fired at instances in their objects'
// order, on a small world made in code.
#include <memory>

#include "DU_Vodire/Files/Graphics/Graphics_Support.h"
#include "DU_Vodire/Files/Graphics/Graphics_Surface.h"
#include "DU_Vodire/Files/Graphics/Graphics_WindowM.h"
#include "DU_Vodire/Files/IO/IO_Gesture.h"
#include "DU_Vodire/Files/IO/IO_InputEvents.h"
#include "DU_Vodire/Files/IO/IO_InputMain.h"
#include "DU_Vodire/Files/IO/IO_InputState.h"
#include "DU_Vodire/Files/Support/DS_Manager.h"
#include "DU_Vodire/Win32/Window.h"
#include "tests/DU_Vodire/Files/Object/collision_fixture.h"
#include "tests/DU_Vodire/Files/Object/world_fixture.h"

using namespace worldtest;

namespace {

struct InputEvents : World {
  void SetUp() override {
    World::SetUp();
    IO_ResetState();
    Window_ClearTouchPointers();
    IO_UpdateState();
    Gesture_Shutdown();
  }
  void TearDown() override {
    Gesture_Shutdown();
    g_GestureInstances = GestureInstances{};
    World::TearDown();
  }
  void Frame() {
    IO_ClearFrameEdges();
    IO_UpdateState();
  }
  static void Box(int32_t id, float l, float t, float r, float b) {
    CInstance* i = Instance_Find(id);
    ASSERT_NE(i, nullptr);
    i->m_bboxLeft = l, i->m_bboxTop = t, i->m_bboxRight = r, i->m_bboxBottom = b;
  }
};

// Gestures over instances with sprite masks, in a room seen through views.
struct GestureEvents : InputEvents {
  void SetUp() override {
    InputEvents::SetUp();
    sprites = std::make_unique<collisiontest::SpriteTable>();
    g_CM.Reset();
    savedSurface = g_ApplicationSurface;
    savedWidth = g_ApplicationWidth;
    savedHeight = g_ApplicationHeight;
    g_ApplicationSurface = 4242;  // the cached size answers for the application surface
    g_ApplicationWidth = 200;
    g_ApplicationHeight = 200;
    g_WindowGeometry = WindowGeometry();
    g_WindowGeometry.clientWidth = g_WindowGeometry.backWidth = 200;
    g_WindowGeometry.clientHeight = g_WindowGeometry.backHeight = 200;
    for (int32_t i = 0; i < kViewPortMappings; ++i) GR_View_ClearMapping(i);
    savedGui = g_IOWindowToGui;
  }
  void TearDown() override {
    Gesture_FixDpi(0, 0);
    g_IOWindowToGui = savedGui;
    for (int32_t i = 0; i < kViewPortMappings; ++i) GR_View_ClearMapping(i);
    g_ApplicationSurface = savedSurface;
    g_ApplicationWidth = savedWidth;
    g_ApplicationHeight = savedHeight;
    g_WindowGeometry = WindowGeometry();
    g_CM.Reset();
    InputEvents::TearDown();
    sprites.reset();
  }
  static void Shape(int32_t id, int32_t sprite, bool gui = false) {
    CInstance* i = Instance_Find(id);
    ASSERT_NE(i, nullptr);
    i->m_spriteIndex = sprite;
    i->SetFlag(INSTANCE_FLAG_GUI_SPACE, gui);
    Collision_ComputeBoundingBox(i, false);
  }
  // View 0 shows room rectangle (vx, vy, vw, vh) turned by `angle` on the whole window.
  static void View(float vx, float vy, float vw, float vh, float angle) {
    CCamera* c = g_CM.CreateCamera();
    c->viewX = vx, c->viewY = vy, c->viewWidth = vw, c->viewHeight = vh;
    c->SetViewAngle(angle);
    c->RebuildView();
    if (g_RunRoom->m_views[0] == nullptr) g_RunRoom->m_views[0] = new RoomView();
    g_RunRoom->m_views[0]->m_visible = true;
    GR_View_RecordMapping(0, 0, 0, 200, 200, vx, vy, vw, vh, angle, -1, c->GetID());
  }
  static void RoomPoint(int32_t wx, int32_t wy, float* x, float* y) {
    int32_t rx = 0, ry = 0;
    GR_View_WindowToRoom(0, wx, wy, &rx, &ry);
    *x = static_cast<float>(rx);
    *y = static_cast<float>(ry);
  }
  static double Value(const char* key) {
    CDS_Map* m = DS_GetMap(g_BuiltinEventState.eventData);
    RValue k;
    RValue_FromReal(&k, 0);
    RValue_SetStringCopy(&k, key);
    DsMapPair* p = m != nullptr ? m->Find(&k) : nullptr;
    RValue_Free(&k);
    return p != nullptr ? p->value.val : -999;
  }
  void Press(int32_t x, int32_t y) {
    IO_SetMessageMousePosition(x, y);
    IO_OnMouseDown(1, x, y);
    Frame();
    Gesture_Update(now += 16000);
  }
  void Move(int32_t x, int32_t y) {
    IO_SetMessageMousePosition(x, y);
    Frame();
    Gesture_Update(now += 16000);
  }
  void Release(int32_t x, int32_t y) {
    IO_SetMessageMousePosition(x, y);
    IO_OnMouseUp(1, x, y);
    Frame();
    Gesture_Update(now += 16000);
  }
  std::unique_ptr<collisiontest::SpriteTable> sprites;
  int32_t savedSurface = 0, savedWidth = 0, savedHeight = 0;
  IOGuiTransform savedGui;
  int64_t now = 1000000;
};

TEST_F(InputEvents, KeyEventsFireInKeyThenObjectOrder) {
  CObject* a = Obj(0, "oA");
  CObject* b = Obj(1, "oB");
  On(a, kEventKeyboard, 'A', "hold A");
  On(a, kEventKeyPress, 'A', "press A");
  On(a, kEventKeyRelease, 'A', "release A");
  On(b, kEventKeyboard, 'A', "hold A");
  On(b, kEventKeyboard, 'B', "hold B");
  On(b, kEventKeyboard, 0, "no key");
  On(b, kEventKeyboard, 1, "any key");
  On(b, kEventKeyPress, 0, "no press");
  On(b, kEventKeyRelease, 0, "no release");
  On(a, kEventKeyboard, 7, "key 7");
  Prepare();
  SetRooms({RoomTemplate{"r0", 100, 100, false, -1, {Rec(1, 100002), Rec(0, 100001)}}});
  StartGame();

  // A pressed and released between two frames, B held: all three events of A.
  IO_OnKeyDown('B', 0, false);
  IO_OnKeyDown('A', 0, false);
  IO_OnKeyUp('A', 0);
  IO_OnKeyDown(7, 0, false);
  Frame();
  g_Trace.clear();
  IO_DispatchKeyboardEvents();
  EXPECT_EQ(g_Trace, (std::vector<std::string>{"oA:hold A", "oB:hold A", "oA:press A", "oA:release A", "oB:hold B",
                                               "oB:any key"}))
      << "keys 0..7 fire nothing by code; a release this frame means no 'no release'";
  // Nothing happening fires the no-key events.
  IO_OnKeyUp('B', 0);
  IO_OnKeyUp(7, 0);
  Frame();
  Frame();
  g_Trace.clear();
  IO_DispatchKeyboardEvents();
  EXPECT_EQ(g_Trace, (std::vector<std::string>{"oB:no key", "oB:no press", "oB:no release"}));
}

TEST_F(InputEvents, InstancesMadeDuringADispatchWaitForTheNextOne) {
  CObject* a = Obj(0, "oA");
  On(a, kEventKeyboard, 'K', Code([](CInstance*, CInstance*) {
       g_Trace.push_back("made");
       Instance_Create(0, 0, 0, 0);
     }));
  Prepare();
  SetRooms({RoomTemplate{"r0", 100, 100, false, -1, {Rec(0, 100001)}}});
  StartGame();
  IO_OnKeyDown('K', 0, false);
  Frame();
  g_Trace.clear();
  IO_DispatchKeyboardEvents();
  EXPECT_EQ(g_Trace, (std::vector<std::string>{"made"}));
  Frame();
  g_Trace.clear();
  IO_DispatchKeyboardEvents();
  EXPECT_EQ(g_Trace.size(), 2u);
}

TEST_F(GestureEvents, MouseEventsUnderTheCursorGlobalOnesAndEnterLeave) {
  CObject* btn = Obj(0, "oBtn");
  On(btn, kEventMouse, 4, "left pressed");
  On(btn, kEventMouse, 0, "left held");
  On(btn, kEventMouse, 3, "no button");
  On(btn, kEventMouse, 7, "left released");
  On(btn, kEventMouse, 53, "global left pressed");
  On(btn, kEventMouse, 10, "enter");
  On(btn, kEventMouse, 11, "leave");
  On(btn, kEventMouse, 60, "wheel up");
  Prepare();
  // The room is half the window's size, with no views.
  SetRooms({RoomTemplate{"r0", 100, 100, false, -1, {Rec(0, 100001, 5, 5), Rec(0, 100002, 55, 55)}}});
  StartGame();
  Shape(100001, collisiontest::kSprRect16);
  Shape(100002, collisiontest::kSprRect16);

  IO_SetMessageMousePosition(10, 10);
  IO_OnMouseDown(1, 10, 10);
  Frame();
  g_Trace.clear();
  IO_DispatchMouseEvents();
  EXPECT_EQ(g_Trace, (std::vector<std::string>{"oBtn:left pressed", "oBtn:global left pressed", "oBtn:global left pressed",
                                               "oBtn:left held", "oBtn:enter", "oBtn:leave"}))
      << "the first test fires leave at the instance the mouse is not over";
  IO_OnMouseUp(1, 10, 10);
  IO_OnWheelUp(0, 0, 0);
  Frame();
  g_Trace.clear();
  IO_DispatchMouseEvents();
  EXPECT_EQ(g_Trace, (std::vector<std::string>{"oBtn:no button", "oBtn:left released", "oBtn:wheel up",
                                               "oBtn:wheel up"}));
  IO_SetMessageMousePosition(110, 110);
  Frame();
  g_Trace.clear();
  IO_DispatchMouseEvents();
  EXPECT_EQ(g_Trace, (std::vector<std::string>{"oBtn:no button", "oBtn:enter", "oBtn:leave"}));
}

// Through a turned view: an instance is under the mouse by its mask at the room
// point, or, on a GUI-space layer, at the GUI point.
TEST_F(GestureEvents, MouseEventsInATurnedViewTestMasksAtTheRoomAndGuiPoints) {
  CObject* btn = Obj(0, "oBtn");
  On(btn, kEventMouse, 4, Code([](CInstance* self, CInstance*) { g_Trace.push_back("pressed " + std::to_string(self->m_id)); }));
  Prepare();
  SetRooms({RoomTemplate{"r0", 1000, 1000, false, -1, {Rec(0, 100001), Rec(0, 100002), Rec(0, 100003), Rec(0, 100004)}}});
  StartGame();
  View(300, 200, 100, 100, 30);
  g_IOWindowToGui = IOGuiTransform{0.5f, 0, 0, 0.5f, 0, 0};
  float px = 0, py = 0;
  RoomPoint(60, 140, &px, &py);
  const float at[4][2] = {{px, py}, {px + 7, py + 7}, {60, 140}, {30, 70}};
  for (int32_t k = 0; k < 4; ++k) Instance_Find(100001 + k)->m_x = at[k][0], Instance_Find(100001 + k)->m_y = at[k][1];
  Shape(100001, collisiontest::kSprEllipse);
  Shape(100002, collisiontest::kSprEllipse);
  Shape(100003, collisiontest::kSprRect16);
  Shape(100004, collisiontest::kSprRect16, /*gui=*/true);
  IO_SetMessageMousePosition(60, 140);
  IO_OnMouseDown(1, 60, 140);
  Frame();
  g_Trace.clear();
  IO_DispatchMouseEvents();
  EXPECT_EQ(g_Trace, (std::vector<std::string>{"pressed 100001", "pressed 100004"}));
}

TEST_F(GestureEvents, TapReachesTheInstanceUnderTheTouchWithItsMap) {
  CObject* o = Obj(0, "oTouch");
  On(o, kEventGesture, GESTURE_TAP, Code([](CInstance* self, CInstance*) {
       g_Trace.push_back("tap " + std::to_string(self->m_id) + " count " + std::to_string(static_cast<int>(Value("tapcount"))));
     }));
  On(o, kEventGesture, 64 + GESTURE_TAP, "global tap");
  Prepare();
  // The room is half the window's size, with no views.
  SetRooms({RoomTemplate{"r0", 100, 100, false, -1, {Rec(0, 100001, 5, 5), Rec(0, 100002, 55, 55)}}});
  StartGame();
  Shape(100001, collisiontest::kSprRect16);
  Shape(100002, collisiontest::kSprRect16);
  IO_InstallGestureInstances();

  Press(8, 8);
  g_Trace.clear();
  Release(8, 8);
  EXPECT_EQ(g_Trace, (std::vector<std::string>{"tap 100001 count 1", "oTouch:global tap", "oTouch:global tap"}));
  EXPECT_EQ(g_BuiltinEventState.eventData, -1);
}

// Through a moved, scaled and turned view: the maps' room positions, targets by
// their masks at the room point, GUI-layer targets at the GUI point.
TEST_F(GestureEvents, TapInATurnedViewHitsByMaskAtTheRoomAndGuiPoints) {
  CObject* o = Obj(0, "oTouch");
  On(o, kEventGesture, GESTURE_TAP, Code([](CInstance* self, CInstance*) {
       g_Trace.push_back("tap " + std::to_string(self->m_id));
       g_Trace.push_back("pos " + std::to_string(static_cast<int>(Value("posX"))) + "," +
                         std::to_string(static_cast<int>(Value("posY"))) + " raw " +
                         std::to_string(static_cast<int>(Value("rawposX"))) + " gui " +
                         std::to_string(static_cast<int>(Value("guiposX"))) + "," +
                         std::to_string(static_cast<int>(Value("guiposY"))));
     }));
  Prepare();
  SetRooms({RoomTemplate{"r0", 1000, 1000, false, -1, {Rec(0, 100001), Rec(0, 100002), Rec(0, 100003), Rec(0, 100004)}}});
  StartGame();
  View(300, 200, 100, 100, 30);
  g_IOWindowToGui = IOGuiTransform{0.5f, 0, 0, 0.5f, 0, 0};
  float px = 0, py = 0;
  RoomPoint(60, 140, &px, &py);
  ASSERT_TRUE(px > 250 && px < 450 && py > 150 && py < 350) << px << "," << py;
  auto place = [](int32_t id, float x, float y) {
    CInstance* i = Instance_Find(id);
    i->m_x = x, i->m_y = y;
  };
  place(100001, px, py);          // a disc centred on the room point
  place(100002, px + 7, py + 7);  // a disc whose box, not its pixels, holds the point
  place(100003, 60, 140);         // in the room at the window point
  place(100004, 30, 70);          // on a GUI layer at the GUI point
  Shape(100001, collisiontest::kSprEllipse);
  Shape(100002, collisiontest::kSprEllipse);
  Shape(100003, collisiontest::kSprRect16);
  Shape(100004, collisiontest::kSprRect16, /*gui=*/true);
  IO_InstallGestureInstances();

  Press(60, 140);
  g_Trace.clear();
  Release(60, 140);
  const std::string pos = "pos " + std::to_string(static_cast<int>(px)) + "," + std::to_string(static_cast<int>(py)) +
                          " raw 60 gui 30,70";
  EXPECT_EQ(g_Trace, (std::vector<std::string>{"tap 100001", pos, "tap 100004", pos}));
}

// Distances at twice the usual DPI, drag positions through the view, and a flick
// whose instances also take the drag end.
TEST_F(GestureEvents, DragAndFlickInATurnedViewAtTheScreensDpi) {
  CObject* o = Obj(0, "oDrag");
  auto log = [](const char* what) {
    return [what](CInstance* self, CInstance*) {
      g_Trace.push_back(std::string(what) + " " + std::to_string(self->m_id) + " pos " +
                        std::to_string(static_cast<int>(Value("posX"))) + "," +
                        std::to_string(static_cast<int>(Value("posY"))) + " diff " +
                        std::to_string(static_cast<int>(Value("diffX"))) + "," +
                        std::to_string(static_cast<int>(Value("diffY"))) + " start " +
                        std::to_string(static_cast<int>(Value("viewstartposX"))) + "," +
                        std::to_string(static_cast<int>(Value("viewstartposY"))));
    };
  };
  On(o, kEventGesture, GESTURE_DRAG_START, Code(log("start")));
  On(o, kEventGesture, GESTURE_DRAGGING, Code(log("drag")));
  On(o, kEventGesture, GESTURE_DRAG_END, Code(log("end")));
  CObject* f = Obj(1, "oFlick");
  On(f, kEventGesture, GESTURE_DRAG_END, Code(log("end")));
  On(f, kEventGesture, GESTURE_FLICK, Code(log("flick")));
  Prepare();
  SetRooms({RoomTemplate{"r0", 1000, 1000, false, -1, {Rec(0, 100001), Rec(1, 100002)}}});
  StartGame();
  View(300, 200, 100, 100, 30);
  Gesture_FixDpi(192, 192);
  float sx = 0, sy = 0, ax = 0, ay = 0, bx = 0, by = 0, ex = 0, ey = 0;
  RoomPoint(60, 140, &sx, &sy);
  RoomPoint(75, 140, &ax, &ay);
  RoomPoint(100, 140, &bx, &by);
  RoomPoint(140, 140, &ex, &ey);
  Instance_Find(100001)->m_x = sx, Instance_Find(100001)->m_y = sy;
  Instance_Find(100002)->m_x = ex, Instance_Find(100002)->m_y = ey;
  Shape(100001, collisiontest::kSprRect16);
  Shape(100002, collisiontest::kSprRect16);
  IO_InstallGestureInstances();
  auto text = [](const char* what, int32_t id, float x, float y, float dx, float dy, float s0, float s1) {
    return std::string(what) + " " + std::to_string(id) + " pos " + std::to_string(static_cast<int>(x)) + "," +
           std::to_string(static_cast<int>(y)) + " diff " + std::to_string(static_cast<int>(dx)) + "," +
           std::to_string(static_cast<int>(dy)) + " start " + std::to_string(static_cast<int>(s0)) + "," +
           std::to_string(static_cast<int>(s1));
  };

  Press(60, 140);
  g_Trace.clear();
  // 15 pixels are 0.078 inch at 192 DPI: below the drag distance.
  Move(75, 140);
  EXPECT_TRUE(g_Trace.empty());
  EXPECT_FLOAT_EQ(Gesture_DpiX(), 192.0f);
  // 25 more are 0.13 inch: a drag from the start point.
  Move(100, 140);
  EXPECT_EQ(g_Trace, (std::vector<std::string>{text("start", 100001, sx, sy, 0, 0, sx, sy)}));
  g_Trace.clear();
  Move(140, 140);
  // Released where the last step left it: the last step's movement is the flick.
  Release(140, 140);
  EXPECT_EQ(g_Trace, (std::vector<std::string>{text("drag", 100001, ex, ey, ex - bx, ey - by, sx, sy),
                                               text("end", 100001, ex, ey, ex - bx, ey - by, sx, sy),
                                               text("end", 100002, ex, ey, ex - bx, ey - by, sx, sy),
                                               text("flick", 100002, ex, ey, ex - bx, ey - by, sx, sy)}));
}

// Two views side by side: a pinch begun over the left one reports its fingers'
// room positions through that view, even where a finger has moved over the other.
TEST_F(GestureEvents, APinchReportsPositionsThroughTheViewUnderItsMidpoint) {
  CObject* o = Obj(0, "oPinch");
  On(o, kEventGesture, GESTURE_PINCH_OUT, Code([](CInstance*, CInstance*) {
       g_Trace.push_back("out " + std::to_string(static_cast<int>(Value("posX2"))) + " mid " +
                         std::to_string(static_cast<int>(Value("midpointX"))));
     }));
  Prepare();
  SetRooms({RoomTemplate{"r0", 1000, 1000, false, -1, {Rec(0, 100001)}}});
  StartGame();
  auto view = [](int32_t index, float portX, float roomX) {
    CCamera* c = g_CM.CreateCamera();
    c->viewX = roomX, c->viewY = 0, c->viewWidth = 100, c->viewHeight = 200;
    c->RebuildView();
    if (g_RunRoom->m_views[index] == nullptr) g_RunRoom->m_views[index] = new RoomView();
    g_RunRoom->m_views[index]->m_visible = true;
    GR_View_RecordMapping(index, portX, 0, 100, 200, roomX, 0, 100, 200, 0, -1, c->GetID());
  };
  view(0, 0, 0);
  view(1, 100, 500);
  int32_t through0 = 0, through1 = 0, y = 0;
  GR_View_WindowToRoom(0, 132, 100, &through0, &y);
  GR_View_WindowToRoom(1, 132, 100, &through1, &y);
  ASSERT_NE(through0, through1);
  // Under the midpoint where the pinch is found (63, 100: the fingers at 30 and 96).
  Instance_Find(100001)->m_x = 60, Instance_Find(100001)->m_y = 100;
  Shape(100001, collisiontest::kSprRect16);
  IO_InstallGestureInstances();
  auto touch = [](int d, int x, int ty, bool down) {
    TouchSlot& t = IO_TouchPointerTable[d];
    t = down ? TouchSlot{kTouchStateDown, x, ty, 0, 100 + d} : TouchSlot{0, x, ty, 0, -1};
    IO_OnTouchSlot(d, x, ty, down);
  };
  auto step = [&] {
    Frame();
    Gesture_Update(now += 16000);
  };
  touch(1, 40, 100, true);
  touch(2, 60, 100, true);
  step();
  for (int i = 1; i <= 4; ++i) {
    touch(1, 40 - 5 * i, 100, true);
    touch(2, 60 + 18 * i, 100, true);  // over the right view from the third step
    step();
  }
  ASSERT_FALSE(g_Trace.empty());
  EXPECT_EQ(g_Trace.back(), "out " + std::to_string(through0) + " mid 63");
  touch(1, 20, 100, false);
  touch(2, 132, 100, false);
  step();
}

}  // namespace
