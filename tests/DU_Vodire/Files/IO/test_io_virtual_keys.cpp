// Virtual keys: contacts on their rectangles act as keys or mouse buttons; the
// table goes through game saves; and the keyboard and mouse built-ins.
#include <gtest/gtest.h>

#include <vector>

#include "DU_Vodire/Files/Buffer/Buffer.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Function/Function_Input.h"
#include "DU_Vodire/Files/IO/IO_InputMain.h"
#include "DU_Vodire/Files/IO/IO_InputState.h"
#include "DU_Vodire/Files/IO/IO_VirtualKeys.h"
#include "DU_Vodire/Win32/Window.h"

namespace {

// Feeds touch, key and mouse input into the IO state and reads back what keys, buttons and the
// script built-ins report. Input is first placed in shared global state, then one Frame call turns
// it into pressed, held and released states, so the number of Frame calls between an input and a
// check matters. SetUp empties that state and the virtual key table, which makes the first key
// added slot 0 with handle 1. InputBuiltins adds the function table on top, and Call reaches the
// built-ins through it by name.
struct VirtualKeyTest : ::testing::Test {
  void SetUp() override {
    IO_ResetState();
    Window_ClearTouchPointers();
    IO_UpdateState();
    IO_FreeVirtualKeys();
    IO_CreateVirtualKeys();
  }
  void TearDown() override { IO_FreeVirtualKeys(); }
  void Contact(int d, int x, int y, bool down) {
    // A lifted contact keeps its position but gets state 0 and -1 in the last field; while down
    // that field is 50 + d, so contacts 0 and 1 stay distinct as 50 and 51.
    IO_TouchPointerTable[d] = down ? TouchSlot{kTouchStateDown, x, y, 0, 50 + d} : TouchSlot{0, x, y, 0, -1};
  }
  void Frame() { IO_Update(); }
};

}  // namespace

TEST_F(VirtualKeyTest, ATouchOnAKeyPressesHoldsAndReleasesIt) {
  const int handle = IO_AddVirtualKey(10, 10, 20, 20, 'Z');
  ASSERT_EQ(handle, 1);
  Contact(0, 15, 15, true);
  Contact(1, 16, 16, true);  // two contacts on one key are one hit
  Frame();
  EXPECT_TRUE(IO_Key_Pressed('Z'));
  EXPECT_TRUE(IO_Key_Down('Z'));
  Frame();
  EXPECT_FALSE(IO_Key_Pressed('Z'));
  EXPECT_TRUE(IO_Key_Down('Z'));
  // Contact 0 stays down but moves off the rectangle while contact 1 lifts there. The key is
  // released because no contact is left on it, even though one is still down.
  Contact(0, 100, 100, true);
  Contact(1, 100, 100, false);
  Frame();
  EXPECT_TRUE(IO_Key_Released('Z'));
  EXPECT_FALSE(IO_Key_Down('Z'));
}

TEST_F(VirtualKeyTest, MouseButtonKeysHiddenKeysAndSlotsPast31) {
  IO_AddVirtualKey(0, 0, 10, 10, 0);
  // Button keys are made by writing the table entry directly; the key code passed above is 0, so
  // this entry acts as mouse button 2 alone.
  g_VirtualKeys[0].button = 2;
  g_VirtualKeys[0].flags &= static_cast<uint16_t>(~IO_VKEY_SHOWN);  // hidden keys still react
  // Slots 1 to 39 are filled behind the button key. Clearing the flags of 1 to 31 leaves eight
  // live keys, 32 to 39, under the contact at (105, 105).
  for (int i = 1; i < 40; ++i) IO_AddVirtualKey(100, 100, 10, 10, 'Q');
  for (int i = 1; i < 32; ++i) g_VirtualKeys[i].flags = 0;  // only slots 32.. cover (100, 100)
  Contact(0, 5, 5, true);
  Contact(1, 105, 105, true);
  Frame();
  EXPECT_TRUE(IO_Button_Pressed(2, 0));
  EXPECT_FALSE(IO_Button_Down(2, 0)) << "pressed, not held, in the first frame";
  EXPECT_FALSE(IO_Key_Down('Q')) << "slots 32 and up never register";
  Frame();
  EXPECT_TRUE(IO_Button_Down(2, 0));
  EXPECT_FALSE(IO_Button_Pressed(2, 0));
}

TEST_F(VirtualKeyTest, TheTableGoesThroughASave) {
  IO_AddVirtualKey(1, 2, 3, 4, 'K');
  g_VirtualKeys[0].flags |= IO_VKEY_SHOWN;
  IBuffer save(16, eBuffer_Grow, 1);
  IO_SaveVirtualKeys(&save);
  // The table is emptied before loading, so the values checked below can only come from the
  // buffer. The seek is needed because saving leaves the position behind the written data.
  IO_FreeVirtualKeys();
  save.Seek(0, 0);
  ASSERT_TRUE(IO_LoadVirtualKeys(&save));
  EXPECT_EQ(g_VirtualKeys[0].key, 'K');
  // The right edge is stored rather than the width: 1 + 3 = 4.
  EXPECT_EQ(g_VirtualKeys[0].right, 4);
  EXPECT_EQ(g_VirtualKeys[0].flags, IO_VKEY_IN_USE | IO_VKEY_SHOWN);
  float quads[8];
  // Going from 100 x 100 to 200 x 200 doubles each edge: left 1 becomes 2, and bottom 2 + 4 = 6
  // becomes 12. The array holds two keys of four floats, and one key is in use.
  EXPECT_EQ(IO_VirtualKeyQuads(quads, 2, 100, 100, 200, 200, 0, 0), 1);
  EXPECT_EQ(quads[0], 2.0f);
  EXPECT_EQ(quads[3], 12.0f);

  // Not starting with 853, or cut: the load fails.
  IBuffer bad(16, eBuffer_Grow, 1);
  RValue v;
  RValue_FromReal(&v, 852);
  bad.Write(eBuffer_S32, &v);
  bad.Seek(0, 0);
  EXPECT_FALSE(IO_LoadVirtualKeys(&bad));
  IBuffer cut(16, eBuffer_Grow, 1);
  RValue_FromReal(&v, 853);
  cut.Write(eBuffer_S32, &v);
  RValue_FromReal(&v, 5);
  cut.Write(eBuffer_S32, &v);
  cut.Seek(0, 0);
  EXPECT_FALSE(IO_LoadVirtualKeys(&cut));
}

// ---- the keyboard and mouse built-ins ----

namespace {

// Turns each double into a real RValue and calls the function registered under the name, which
// must be in the function table by then. The result starts as -7, so a built-in that never writes
// it cannot pass for one that answered 0 or 1.
RValue Call(const char* name, std::vector<double> args) {
  int32_t id = -1;
  EXPECT_TRUE(Function_Find(name, &id)) << name;
  const char* n = nullptr;
  TBuiltinFunction fn = nullptr;
  int32_t argc = 0;
  Function_GetInfo(id, &n, &fn, &argc);
  std::vector<RValue> a(args.size());
  for (size_t i = 0; i < args.size(); ++i) RValue_FromReal(&a[i], args[i]);
  RValue r;
  RValue_FromReal(&r, -7);
  fn(r, nullptr, nullptr, static_cast<int>(a.size()), a.data());
  return r;
}

struct InputBuiltins : VirtualKeyTest {
  void SetUp() override {
    VirtualKeyTest::SetUp();
    Function_Clear();
    Input_RegisterFunctions();
  }
  void TearDown() override {
    Function_Clear();
    VirtualKeyTest::TearDown();
  }
};

}  // namespace

TEST_F(InputBuiltins, KeyboardAndMouseChecks) {
  EXPECT_EQ(Input_FunctionName(0), std::string("keyboard_check"));
  EXPECT_EQ(Call("keyboard_check", {0}).val, 1) << "no key held";
  EXPECT_EQ(Call("keyboard_check_pressed", {0}).val, 1);
  IO_OnKeyDown('A', 0, false);
  IO_OnMouseDown(3, 0, 0);
  Frame();
  // Codes 0 and 1 are not keys here: 1 asks for any key and 0 for no key, so with 'A' held they
  // give 1 and 0. For the mouse, -1 means any button and 0 none. Codes out of range, such as 256,
  // -5 and button 6, give 0.
  struct {
    const char* name;
    double arg;
    double want;
  } cases[] = {
      {"keyboard_check", 'A', 1}, {"keyboard_check", 1, 1},     {"keyboard_check", 0, 0},
      {"keyboard_check", 256, 0}, {"keyboard_check", -5, 0},    {"keyboard_check_pressed", 'A', 1},
      {"keyboard_check_released", 'A', 0}, {"mouse_check_button", -1, 1}, {"mouse_check_button", 0, 0},
      {"mouse_check_button", 3, 1}, {"mouse_check_button", 6, 0}, {"mouse_check_button_pressed", 3, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(Call(c.name, {c.arg}).val, c.want) << c.name << " " << c.arg;
  EXPECT_EQ(Call("device_mouse_check_button", {0, 3}).val, 1);
  EXPECT_EQ(Call("device_mouse_check_button", {12, 3}).val, 0);
  Call("keyboard_set_map", {'B', 'A'});
  EXPECT_EQ(Call("keyboard_get_map", {'B'}).val, 'A');
  Call("keyboard_unset_map", {});
  // Without a mapping a code comes back as itself, and so does 300.
  EXPECT_EQ(Call("keyboard_get_map", {'B'}).val, 'B');
  EXPECT_EQ(Call("keyboard_get_map", {300}).val, 300);
  Call("keyboard_key_press", {255});  // out of range: nothing
  Call("keyboard_key_press", {0});
}

// A tap whose press and release both come between two frames: the key is
// pressed and released in that frame (and neither in the next), never held; a
// click is a release only, so buttons that act on the release still see it.
TEST_F(InputBuiltins, TapWithinOneFrame) {
  IO_OnKeyDown(27, 0, false);
  IO_OnKeyUp(27, 0);
  IO_OnMouseDown(1, 5, 5);
  IO_OnMouseUp(1, 5, 5);
  Frame();
  // want holds after the first frame and wantNext after the second. Code 0, no key pressed, is the
  // one that goes from 0 to 1, once the tap is over.
  struct {
    const char* name;
    double arg, want, wantNext;
  } cases[] = {
      {"keyboard_check_pressed", 27, 1, 0},     {"keyboard_check_released", 27, 1, 0},
      {"keyboard_check", 27, 0, 0},             {"keyboard_check_pressed", 1, 1, 0},
      {"keyboard_check_pressed", 0, 0, 1},      {"mouse_check_button_pressed", 1, 0, 0},
      {"mouse_check_button_released", 1, 1, 0}, {"mouse_check_button", 1, 0, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(Call(c.name, {c.arg}).val, c.want) << c.name << " " << c.arg;
  Frame();
  for (const auto& c : cases)
    EXPECT_EQ(Call(c.name, {c.arg}).val, c.wantNext) << c.name << " " << c.arg << ", next frame";
}

TEST_F(InputBuiltins, VirtualKeyBuiltinsCheckTheirHandles) {
  EXPECT_EQ(Call("virtual_key_add", {0, 0, 10, 10, 'V'}).val, 1);
  Call("virtual_key_show", {1});
  EXPECT_TRUE(g_VirtualKeys[0].flags & IO_VKEY_SHOWN);
  Call("virtual_key_hide", {1});
  EXPECT_FALSE(g_VirtualKeys[0].flags & IO_VKEY_SHOWN);
  Call("virtual_key_delete", {1});
  // Deleting clears the whole flags word, the in-use bit included, not just the shown bit.
  EXPECT_EQ(g_VirtualKeys[0].flags, 0);
}

TEST_F(InputBuiltins, DeviceMousePositionsInTheRoomAndOnTheGui) {
  // No Frame call follows: the position of a touch slot can be read at once.
  IO_OnTouchSlot(3, 41, 27, true);
  // No room: the room position is the window position.
  EXPECT_EQ(Call("device_mouse_x", {3}).val, 41);
  EXPECT_EQ(Call("device_mouse_y", {3}).val, 27);
  EXPECT_EQ(Call("device_mouse_x", {12}).val, 0);
  const IOGuiTransform saved = g_IOWindowToGui;
  // The first four numbers scale and the last two shift: x is 0.5 * 41 + 3 = 23.5 and y is 0.25 *
  // 27 - 1 = 5.75. The transform is global, so the saved one has to be put back for later tests.
  g_IOWindowToGui = IOGuiTransform{0.5f, 0, 0, 0.25f, 3, -1};
  EXPECT_EQ(Call("device_mouse_x_to_gui", {3}).val, 23);  // 20.5 + 3, rounded down
  EXPECT_EQ(Call("device_mouse_y_to_gui", {3}).val, 5);   // 6.75 - 1, rounded down
  // A device out of range gives undefined here, while device_mouse_x gives 0.
  EXPECT_EQ(Call("device_mouse_x_to_gui", {10}).kind, VALUE_UNDEFINED);
  EXPECT_EQ(Call("device_mouse_y_to_gui", {-1}).kind, VALUE_UNDEFINED);
  g_IOWindowToGui = saved;
}
