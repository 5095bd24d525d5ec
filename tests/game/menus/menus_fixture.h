// The menu tests' fixture: the real game under the test harness with a window of
// the GUI's size (1920x1080), so that window pixels, room pixels and GUI pixels
// are the same and a mouse move lands on the button drawn there.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/game/harness/GameHarness.h"

namespace menus_test {

using game_test::GameHarness;
using game_test::HarnessOptions;
using game_test::RecordedCall;
using game_test::Value;

inline Value Text(const char* text) { return Value(text); }

enum Room {
  rmBoot = 0,
  rmSplash1 = 1,
  rmSplash2 = 2,
  rmSplash3 = 3,
  rmMainMenu = 4,
  rmIntroCutscene = 5,
  rmMap = 6,
  rmSettings = 8,
  rmRunEnd = 9,
  rmPauseMenu = 10,
  rmModifiers = 11,
  rmEnding = 12,
  rmEndingCutscene = 13,
  rmLanguage = 14,
  rmCredits = 15,
};

// Virtual keys and SDL controller buttons the menus answer to.
constexpr int kVkEscape = 27;
constexpr int kPadA = 0;      // SDL_CONTROLLER_BUTTON_A
constexpr int kPadB = 1;      // SDL_CONTROLLER_BUTTON_B
constexpr int kPadStart = 6;  // SDL_CONTROLLER_BUTTON_START
constexpr int kAxisLeftX = 0;
constexpr int kAxisLeftY = 1;

class MenusTest : public ::testing::Test {
 protected:
  void SetUp() override { Boot(Options()); }
  void TearDown() override {
    EXPECT_TRUE(h_.ScriptErrors().empty()) << h_.ScriptErrors().front();
    h_.Stop();
  }
  virtual HarnessOptions Options() const { return {}; }

  void Boot(const HarnessOptions& o) {
    ASSERT_TRUE(h_.Start(o)) << h_.Error();
    h_.Call("window_set_size", {1920, 1080});
    h_.Step(1);
  }

  // Goes to `room` (through room_goto, as the buttons do) and waits for it.
  void Enter(int room) {
    if (h_.Room() != room) {
      h_.Call("room_goto", {room});
      ASSERT_TRUE(h_.RunUntilRoom(room, 10)) << "room " << room;
    }
  }

  // The mouse at a GUI point (window pixels are GUI pixels here), in mouse mode.
  void Point(double x, double y) {
    h_.SetVar(h_.Find("objInputController"), "usingController", Value::Bool(false));
    h_.MouseMove(static_cast<int>(x), static_cast<int>(y));
  }
  // A left click (press, then release the next frame) at the GUI point.
  void Click(double x, double y) {
    Point(x, y);
    h_.Step(2);
    h_.MouseButton(1, true);
    h_.Step(1);
    h_.MouseButton(1, false);
    h_.Step(1);
  }
  // The button's drawn centre: its place minus its parallax offset.
  double DrawnX(CInstance* b) { return h_.VarReal(b, "x") - h_.VarReal(b, "xx"); }
  double DrawnY(CInstance* b) { return h_.VarReal(b, "y") - h_.VarReal(b, "yy"); }
  // Moves the mouse onto the button until the cursor has settled on it.
  void Hover(CInstance* b) {
    for (int i = 0; i < 6; ++i) {
      Point(DrawnX(b), DrawnY(b));
      h_.Step(2);
    }
  }
  // The cursor driven by pad 0's left stick onto the button (the pad mode of
  // the cursor: a velocity with friction, slower over a button).
  bool StickTo(CInstance* b) {
    h_.SetVar(h_.Find("objInputController"), "usingController", Value::Bool(true));
    for (int i = 0; i < 400; ++i) {
      CInstance* cursor = h_.Find("objGUIMouseClone");
      const double dx = DrawnX(b) - h_.VarReal(cursor, "x"), dy = DrawnY(b) - h_.VarReal(cursor, "y");
      if (dx * dx + dy * dy < 900 && h_.VarReal(b, "hover") == 1) {
        h_.PadAxis(kAxisLeftX, 0);
        h_.PadAxis(kAxisLeftY, 0);
        h_.Step(4);
        return h_.VarReal(b, "hover") == 1;
      }
      if (std::getenv("SPD_MENUS_TRACE_STICK") != nullptr)
        std::printf("stick %d: cursor %.1f,%.1f to %.1f,%.1f hover %g\n", i, h_.VarReal(cursor, "x"),
                    h_.VarReal(cursor, "y"), DrawnX(b), DrawnY(b), h_.VarReal(b, "hover"));
      // Full deflection far off, a steady push (past the dead zone) near.
      auto axis = [](double d) { return d > 150 ? 1.0 : d < -150 ? -1.0 : d > 4 ? 0.35 : d < -4 ? -0.35 : 0.0; };
      h_.PadAxis(kAxisLeftX, axis(dx));
      h_.PadAxis(kAxisLeftY, axis(dy));
      h_.Step(1);
    }
    return false;
  }
  // Face button 1 of pad 0 pressed and released.
  void PadConfirm() {
    h_.Pad(kPadA, true);
    h_.Step(1);
    h_.Pad(kPadA, false);
    h_.Step(1);
  }
  void ClickButton(const char* object, int n = 0) {
    CInstance* b = h_.Find(object, n);
    ASSERT_NE(b, nullptr) << object;
    Hover(b);
    ASSERT_EQ(h_.VarReal(b, "hover"), 1) << object << " not under the cursor";
    h_.MouseButton(1, true);
    h_.Step(1);
    h_.MouseButton(1, false);
    h_.Step(1);
  }

  std::vector<const RecordedCall*> CallsOf(const std::string& name) const {
    std::vector<const RecordedCall*> out;
    for (const RecordedCall& c : h_.Calls())
      if (c.name == name) out.push_back(&c);
    return out;
  }

  // Screenshots for a person: kept in SPD_SCREENSHOT_DIR when it is set.
  void Keep(const std::string& name) {
    const char* dir = std::getenv("SPD_SCREENSHOT_DIR");
    if (dir != nullptr) { EXPECT_TRUE(h_.Screenshot(std::string(dir) + "/" + name + ".png")); }
  }

  GameHarness h_;
};

}  // namespace menus_test
