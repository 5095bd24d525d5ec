// Keyboard, mouse and gesture events fired at instances in their objects'
// order, on a small world made in code.
#include "DU_Vodire/Files/IO/IO_Gesture.h"
#include "DU_Vodire/Files/IO/IO_InputEvents.h"
#include "DU_Vodire/Files/IO/IO_InputState.h"
#include "DU_Vodire/Files/Support/DS_Manager.h"
#include "DU_Vodire/Win32/Window.h"
#include "tests/DU_Vodire/Files/Object/world_fixture.h"

using namespace worldtest;

namespace {

struct InputEvents : World {
  void SetUp() override {
    World::SetUp();
    IO_ResetState();
    Window_ClearTouchPointers();
    IO_UpdateState();
    IO_ResetMouseOver();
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

TEST_F(InputEvents, MouseEventsUnderTheCursorGlobalOnesAndEnterLeave) {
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
  SetRooms({RoomTemplate{"r0", 100, 100, false, -1, {Rec(0, 100001), Rec(0, 100002)}}});
  StartGame();
  Box(100001, 0, 0, 10, 10);
  Box(100002, 50, 50, 60, 60);

  IO_SetMessageMousePosition(5, 5);
  IO_OnMouseDown(1, 5, 5);
  Frame();
  g_Trace.clear();
  IO_DispatchMouseEvents();
  EXPECT_EQ(g_Trace, (std::vector<std::string>{"oBtn:left pressed", "oBtn:global left pressed", "oBtn:global left pressed",
                                               "oBtn:left held", "oBtn:enter", "oBtn:leave"}))
      << "the first test fires leave at the instance the mouse is not over";
  IO_OnMouseUp(1, 5, 5);
  IO_OnWheelUp(0, 0, 0);
  Frame();
  g_Trace.clear();
  IO_DispatchMouseEvents();
  EXPECT_EQ(g_Trace, (std::vector<std::string>{"oBtn:no button", "oBtn:left released", "oBtn:wheel up",
                                               "oBtn:wheel up"}));
  IO_SetMessageMousePosition(55, 55);
  Frame();
  g_Trace.clear();
  IO_DispatchMouseEvents();
  EXPECT_EQ(g_Trace, (std::vector<std::string>{"oBtn:no button", "oBtn:enter", "oBtn:leave"}));
}

TEST_F(InputEvents, GestureTapReachesTheInstanceUnderTheTouchWithItsMap) {
  CObject* o = Obj(0, "oTouch");
  On(o, kEventGesture, GESTURE_TAP, Code([](CInstance* self, CInstance*) {
       CDS_Map* m = DS_GetMap(g_BuiltinEventState.eventData);
       RValue k;
       RValue_FromReal(&k, 0);
       RValue_SetStringCopy(&k, "tapcount");
       DsMapPair* p = m != nullptr ? m->Find(&k) : nullptr;
       RValue_Free(&k);
       g_Trace.push_back("tap " + std::to_string(self->m_id) + " count " +
                         std::to_string(p != nullptr ? static_cast<int>(p->value.val) : -1));
     }));
  On(o, kEventGesture, 64 + GESTURE_TAP, "global tap");
  Prepare();
  SetRooms({RoomTemplate{"r0", 100, 100, false, -1, {Rec(0, 100001), Rec(0, 100002)}}});
  StartGame();
  Box(100001, 0, 0, 10, 10);
  Box(100002, 50, 50, 60, 60);
  IO_InstallGestureInstances();

  int64_t now = 1000000;
  IO_SetMessageMousePosition(4, 4);
  IO_OnMouseDown(1, 4, 4);
  Frame();
  Gesture_Update(now);
  IO_OnMouseUp(1, 4, 4);
  Frame();
  g_Trace.clear();
  Gesture_Update(now += 16000);
  EXPECT_EQ(g_Trace, (std::vector<std::string>{"tap 100001 count 1", "oTouch:global tap", "oTouch:global tap"}));
  EXPECT_EQ(g_BuiltinEventState.eventData, -1);
}

}  // namespace
