// The game's cursor confinement in the running game: the rule the cursor applies
// once a mouse-mode step (scrMouseLockRule) and the three scripts that come with
// the display_mouse_lock library, against the game's own SDL window on the
// offscreen driver. The confinement is read back from SDL (the rectangle SDL
// holds for the window and enforces on a desktop) and through the game's own
// display_mouse_bounds.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drivers/window/window.h"
#include "tests/common/work_folder.h"
#include "tests/game/harness/GameHarness.h"

namespace {

using game_test::GameHarness;
using game_test::HarnessOptions;
using game_test::Value;

class GameMouseLock : public test_common::WorkFolderTest {
 protected:
  void SetUp() override {
    WorkFolderTest::SetUp();
    HarnessOptions o;
    o.saveDir = (work_ / "save").string();
    ASSERT_TRUE(h_.Start(o)) << h_.Error();
    window_ = wnd::Get().SdlWindow();
    ASSERT_NE(window_, nullptr) << "the game has no SDL window";
  }

  void Focus(bool on) { wnd::Get().SendMessage(on ? wnd::WM_SETFOCUS : wnd::WM_KILLFOCUS, 0, 0); }

  // The rule as the cursor runs it, then the window's confinement in SDL
  // (window coordinates; all zero when none).
  SDL_Rect RunRule(const Value& mouseLock) {
    h_.SetGlobal("MouseLock", mouseLock);
    EXPECT_TRUE(h_.Call("scrMouseLockRule").IsUndefined());
    const SDL_Rect* r = SDL_GetWindowMouseRect(window_);
    return r != nullptr ? *r : SDL_Rect{0, 0, 0, 0};
  }

  // [left, top, width, height] of display_mouse_bounds' array.
  static std::vector<double> Elements(GameHarness& h, const Value& array) {
    std::vector<double> out;
    for (int i = 0; i < 4; ++i) out.push_back(h.Call("array_get", {array, i}).Real());
    return out;
  }

  double Window(const char* builtin) { return h_.Call(builtin).Real(); }

  GameHarness h_;
  SDL_Window* window_ = nullptr;
};

TEST_F(GameMouseLock, OnWithTheFocusLocksToTheClientAreaAndFollowsTheWindow) {
  Focus(true);
  const double w = Window("window_get_width"), h = Window("window_get_height");
  SDL_Rect r = RunRule(1);
  EXPECT_EQ(r.x, 0);
  EXPECT_EQ(r.y, 0);
  EXPECT_EQ(r.w, static_cast<int>(w));
  EXPECT_EQ(r.h, static_cast<int>(h));
  const Value bounds = h_.Call("display_mouse_bounds");
  EXPECT_EQ(Elements(h_, bounds), (std::vector<double>{Window("window_get_x"), Window("window_get_y"), w, h}));

  // A smaller window: the next step's rule takes the new client area.
  h_.Call("window_set_size", {320, 200});
  r = RunRule(1);
  EXPECT_EQ(r.w, 320);
  EXPECT_EQ(r.h, 200);
  EXPECT_TRUE(h_.ScriptErrors().empty()) << h_.ScriptErrors().front();
}

TEST_F(GameMouseLock, OffOrWithoutTheFocusTheRuleReleases) {
  struct Case {
    const char* what;
    bool focus;
    Value mouseLock;
    bool locked;
  } cases[] = {
      {"on, focused", true, Value(1), true},
      {"off", true, Value(0), false},
      {"on again", true, Value(1), true},
      {"on, not focused", false, Value(1), false},
      {"focused again", true, Value(1), true},
      // Only 1 within the maths epsilon counts as on.
      {"2", true, Value(2), false},
      {"1 + 0.000009 (within the epsilon)", true, Value(1.000009), true},
      {"1 - 0.000009", true, Value(0.999991), true},
      {"1 + 0.00002", true, Value(1.00002), false},
      {"0.5", true, Value(0.5), false},
      {"true", true, Value::Bool(true), true},
      {"undefined", true, Value(), false},
  };
  for (const Case& c : cases) {
    Focus(c.focus);
    const SDL_Rect r = RunRule(c.mouseLock);
    EXPECT_EQ(r.w > 0, c.locked) << c.what;
  }
  EXPECT_TRUE(h_.ScriptErrors().empty()) << h_.ScriptErrors().front();
}

TEST_F(GameMouseLock, BoundsFillTheArrayGivenOrANewOneAndMakeTheirBufferOnce) {
  Focus(true);
  // No confinement yet: undefined, and a given array stays as it was.
  const Value mine = h_.Call("array_create", {4, -1});
  EXPECT_TRUE(h_.Call("display_mouse_bounds", {mine}).IsUndefined());
  EXPECT_EQ(Elements(h_, mine), (std::vector<double>{-1, -1, -1, -1}));
  const Value buffer = h_.Global("__display_mouse_bounds__buf");
  ASSERT_FALSE(buffer.IsUndefined());

  ASSERT_EQ(h_.Call("display_mouse_lock_auto").Real(), 1.0);
  const Value x = Window("window_get_x"), y = Window("window_get_y");
  const std::vector<double> client = {x.Real(), y.Real(), Window("window_get_width"), Window("window_get_height")};

  // The array passed in comes back, filled, twice.
  for (int i = 0; i < 2; ++i) {
    const Value got = h_.Call("display_mouse_bounds", {mine});
    ASSERT_EQ(got.Kind(), VALUE_ARRAY);
    EXPECT_EQ(got.v.pRefArray, mine.v.pRefArray) << "not the array passed in";
    EXPECT_EQ(Elements(h_, mine), client);
  }
  // Without one (or with undefined), a new array each time.
  const Value first = h_.Call("display_mouse_bounds");
  const Value second = h_.Call("display_mouse_bounds", {Value()});
  ASSERT_EQ(first.Kind(), VALUE_ARRAY);
  ASSERT_EQ(second.Kind(), VALUE_ARRAY);
  EXPECT_NE(first.v.pRefArray, second.v.pRefArray);
  EXPECT_NE(first.v.pRefArray, mine.v.pRefArray);
  EXPECT_EQ(Elements(h_, second), client);
  // One buffer all along.
  EXPECT_EQ(h_.Global("__display_mouse_bounds__buf").Real(), buffer.Real());
  EXPECT_EQ(h_.Call("buffer_exists", {buffer.Real() + 1}).Real(), 0.0);

  // Released: undefined again.
  h_.Call("display_mouse_unlock");
  EXPECT_TRUE(h_.Call("display_mouse_bounds").IsUndefined());
  EXPECT_TRUE(h_.ScriptErrors().empty()) << h_.ScriptErrors().front();
}

TEST_F(GameMouseLock, InitForgetsTheBufferAndNamesTheGameWindowToTheLibrary) {
  Focus(true);
  h_.Call("display_mouse_bounds");
  ASSERT_FALSE(h_.Global("__display_mouse_bounds__buf").IsUndefined());
  EXPECT_TRUE(h_.Call("display_mouse_lock_init").IsUndefined());
  EXPECT_TRUE(h_.Global("__display_mouse_bounds__buf").IsUndefined());

  // The handle is the game's SDL window, which the library confines from now on
  // even without the focus (a release after losing it still finds the window).
  EXPECT_EQ(h_.Call("window_handle").v.ptr, static_cast<void*>(window_));
  Focus(false);
  SDL_SetWindowMouseRect(window_, nullptr);
  ASSERT_EQ(h_.Call("display_mouse_lock_auto").Real(), 1.0);
  EXPECT_NE(SDL_GetWindowMouseRect(window_), nullptr);
  EXPECT_EQ(h_.Call("display_mouse_unlock").Real(), 1.0);
  EXPECT_EQ(SDL_GetWindowMouseRect(window_), nullptr);
  EXPECT_TRUE(h_.ScriptErrors().empty()) << h_.ScriptErrors().front();
}

}  // namespace
