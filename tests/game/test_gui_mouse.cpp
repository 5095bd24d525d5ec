// The mouse in GUI coordinates follows the transform the GUI pass draws with:
// after display_set_gui_size the window's pixels map onto the new GUI size.
#include <gtest/gtest.h>

#include "tests/common/work_folder.h"
#include "tests/game/harness/GameHarness.h"

namespace {

using game_test::GameHarness;
using game_test::HarnessOptions;
using game_test::Value;

class GuiMouse : public test_common::WorkFolderTest {};

TEST_F(GuiMouse, DeviceMouseToGuiScalesTheWindowOntoTheGuiSize) {
  GameHarness h;
  HarnessOptions o;
  o.saveDir = (work_ / "save").string();
  ASSERT_TRUE(h.Start(o)) << h.Error();
  h.Call("window_set_size", {Value(1280), Value(720)});
  h.Step(2);
  h.Call("display_set_gui_size", {Value(1920), Value(1080)});
  h.MouseMove(640, 360);
  h.Step(1);
  EXPECT_DOUBLE_EQ(h.Call("device_mouse_x_to_gui", {Value(0)}).Real(), 960);
  EXPECT_DOUBLE_EQ(h.Call("device_mouse_y_to_gui", {Value(0)}).Real(), 540);
  h.MouseMove(1280, 0);
  h.Step(1);
  EXPECT_DOUBLE_EQ(h.Call("device_mouse_x_to_gui", {Value(0)}).Real(), 1920);
  EXPECT_DOUBLE_EQ(h.Call("device_mouse_y_to_gui", {Value(0)}).Real(), 0);
}

}  // namespace
