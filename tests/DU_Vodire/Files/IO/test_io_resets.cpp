// The resets of the input state: virtual key slots (first free, one freed, all
// freed) and the mouse state of one button or of one device.
#include <gtest/gtest.h>

#include "DU_Vodire/Files/IO/IO_InputMain.h"
#include "DU_Vodire/Files/IO/IO_InputState.h"
#include "DU_Vodire/Files/IO/IO_VirtualKeys.h"
#include "DU_Vodire/Win32/Window.h"

namespace {

struct InputResets : ::testing::Test {
  void SetUp() override {
    IO_ResetState();
    Window_ClearTouchPointers();
    Frame();  // the first roll-over starts the message side from the frame side
    IO_FreeVirtualKeys();
    IO_CreateVirtualKeys();
  }
  static void Frame() {
    IO_ClearFrameEdges();
    IO_UpdateState();
  }
  void TearDown() override {
    IO_FreeVirtualKeys();
    IO_ResetState();
  }
};

TEST_F(InputResets, VirtualKeySlotsAreReusedLowestFirst) {
  EXPECT_EQ(IO_AddVirtualKey(0, 0, 4, 4, 'A'), 1);
  EXPECT_EQ(IO_AddVirtualKey(0, 0, 4, 4, 'B'), 2);
  EXPECT_EQ(IO_AddVirtualKey(0, 0, 4, 4, 'C'), 3);
  g_VirtualKeys[2].flags |= IO_VKEY_SHOWN;  // shown keys are taken too
  IO_VirtualKey_Delete(1);
  EXPECT_EQ(g_VirtualKeys[1].key, 'B');  // a freed slot keeps its key until reused
  EXPECT_EQ(IO_VirtualKey_FindFree(), &g_VirtualKeys[1]);
  EXPECT_EQ(IO_AddVirtualKey(0, 0, 4, 4, 'D'), 2);
  for (int32_t outside : {-1, IO_VIRTUAL_KEY_COUNT}) IO_VirtualKey_Delete(outside);  // nothing
  EXPECT_EQ(g_VirtualKeys[0].flags, IO_VKEY_IN_USE);
  IO_VirtualKey_DeleteAll();
  EXPECT_EQ(IO_AddVirtualKey(0, 0, 4, 4, 'E'), 1);
}

TEST_F(InputResets, AFullTableHasNoFreeSlot) {
  for (int32_t i = 0; i < IO_VIRTUAL_KEY_COUNT; ++i) ASSERT_EQ(IO_AddVirtualKey(0, 0, 1, 1, 'K'), i + 1);
  EXPECT_EQ(IO_VirtualKey_FindFree(), nullptr);
  EXPECT_EQ(IO_AddVirtualKey(0, 0, 1, 1, 'K'), -1);
  IO_FreeVirtualKeys();
  EXPECT_EQ(IO_VirtualKey_FindFree(), nullptr);
}

TEST_F(InputResets, ClearingAButtonAndADevice) {
  IO_OnMouseDown(3, 5, 5);
  Frame();
  ASSERT_TRUE(IO_Button_Down(3, 0));
  for (auto [button, device] : {std::pair{0, 0}, {6, 0}, {3, -1}, {3, 10}}) IO_Button_Clear(button, device);
  EXPECT_TRUE(IO_Button_Down(3, 0));  // out of range: nothing
  IO_Button_Clear(3, 0);
  EXPECT_FALSE(IO_Button_Down(3, 0));
  Frame();
  EXPECT_FALSE(IO_Button_Down(3, 0));  // the pending set was cleared too
  EXPECT_EQ(IO_GetMouseButton(0), 3);   // the current button stays until it comes up
  IO_ClearMouse(1);                     // another device: device 0 untouched
  EXPECT_EQ(IO_GetMouseButton(0), 3);
  IO_ClearMouse(0);
  EXPECT_EQ(IO_GetMouseButton(0), 0);
  EXPECT_EQ(g_IOState.msg.contactDown[0], 0u);
  IO_ClearMouse(-1);
  IO_ClearMouse(10);
}

}  // namespace
