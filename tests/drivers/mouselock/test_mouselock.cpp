// The cursor confinement: the rectangle made from a call's doubles, the SDL back
// end on real windows of SDL's offscreen driver (which keeps the window's mouse
// rectangle as X11 would, but has no pointer to hold: what is checked is the
// rectangle SDL holds for the window, the one the window system enforces), the
// null back end, and the library's exports loaded with dlopen as the runner
// loads them.
#include <SDL.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "drivers/mouselock/mouselock.h"

namespace {

using mouselock::Rect;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

bool Same(const Rect& a, const Rect& b) {
  return a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height;
}

TEST(MouseLockRect, EdgesAreCutTowardsZeroOneByOne) {
  struct Case {
    double x, y, w, h;
    Rect expected;
  } cases[] = {
      {100, 50, 640, 480, {100, 50, 640, 480}},
      // right = trunc(10.6 + 20.6) = 31, not trunc(10.6) + trunc(20.6) = 30
      {10.6, 5.5, 20.6, 10.7, {10, 5, 21, 11}},
      // towards zero on the left of the origin: -10.7 -> -10, -10.7 + 20.9 = 10.2 -> 10
      {-10.7, -3.2, 20.9, 6.1, {-10, -3, 20, 5}},
      {-1920.0, 0.0, 1920.0, 1080.0, {-1920, 0, 1920, 1080}},
  };
  for (const Case& c : cases) {
    Rect r;
    ASSERT_TRUE(mouselock::ScreenRect(c.x, c.y, c.w, c.h, &r)) << c.x << "," << c.y << "," << c.w << "," << c.h;
    EXPECT_TRUE(Same(r, c.expected)) << c.x << "," << c.y << " -> " << r.left << "," << r.top << "," << r.width
                                     << "," << r.height;
  }
}

TEST(MouseLockRect, RefusesWhatCannotBeARectangle) {
  const double refused[][4] = {
      {kNaN, 0, 10, 10}, {0, kInf, 10, 10}, {0, 0, kNaN, 10}, {0, 0, 10, -kInf},
      {0, 0, 0, 10},                     // no width
      {0, 0, 10, 0.5},                   // top and bottom cut to the same row
      {5, 5, -3, 10},                    // right of the left edge
      {3e9, 0, 10, 10},                  // past 32 bits
      {-2147483648.0, 0, 4294967295.0, 10},  // both edges fit, the width does not
  };
  for (const auto& c : refused) {
    Rect r{7, 7, 7, 7};
    EXPECT_FALSE(mouselock::ScreenRect(c[0], c[1], c[2], c[3], &r)) << c[0] << "," << c[1] << "," << c[2] << "," << c[3];
    EXPECT_TRUE(Same(r, Rect{7, 7, 7, 7}));
  }
}

TEST(MouseLockNull, ConfinesNothingReleasesAndReportsNoRectangle) {
  mouselock::Backend& null = mouselock::NullBackend();
  unsigned char buffer[16];
  std::memset(buffer, 0xAB, sizeof buffer);
  EXPECT_EQ(mouselock::Lock(null, 0, 0, 100, 100), 0.0);
  EXPECT_EQ(mouselock::Unlock(null), 1.0);
  EXPECT_EQ(mouselock::BoundsRaw(null, buffer), 0.0);
  for (unsigned char b : buffer) EXPECT_EQ(b, 0xAB) << "written without a rectangle";
  EXPECT_EQ(mouselock::InitRaw(null, nullptr), 1.0);
}

// SDL's video on the offscreen driver (the suite's environment), one window per
// test at a known place on the desktop.
class MouseLockSdl : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    window_ = SDL_CreateWindow("mouselock", 100, 50, 320, 200, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
    SDL_GetWindowPosition(window_, &x_, &y_);
  }
  void TearDown() override {
    mouselock::Unlock(mouselock::SdlBackend());
    mouselock::InitRaw(mouselock::SdlBackend(), nullptr);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  // The window's rectangle in SDL, in window coordinates; all zero when none.
  static SDL_Rect MouseRect(SDL_Window* w) {
    const SDL_Rect* r = SDL_GetWindowMouseRect(w);
    return r != nullptr ? *r : SDL_Rect{0, 0, 0, 0};
  }

  SDL_Window* window_ = nullptr;
  int x_ = 0, y_ = 0;
};

TEST_F(MouseLockSdl, TheActiveBackEndFollowsSdlsVideo) {
  EXPECT_STREQ(mouselock::ActiveBackend().Name(), "sdl");
  SDL_DestroyWindow(window_);
  window_ = nullptr;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  EXPECT_STREQ(mouselock::ActiveBackend().Name(), "null");
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0);
}

TEST_F(MouseLockSdl, LockConfinesToTheScreenRectangleInWindowCoordinatesAndUnlockReleases) {
  mouselock::Backend& sdl = mouselock::SdlBackend();
  // The client area, as the game's rule passes it.
  ASSERT_EQ(mouselock::Lock(sdl, x_, y_, 320, 200), 1.0);
  SDL_Rect r = MouseRect(window_);
  EXPECT_EQ(r.x, 0);
  EXPECT_EQ(r.y, 0);
  EXPECT_EQ(r.w, 320);
  EXPECT_EQ(r.h, 200);

  // A part of it, with fractions cut towards zero edge by edge.
  ASSERT_EQ(mouselock::Lock(sdl, x_ + 10.6, y_ + 5.5, 20.6, 10.7), 1.0);
  r = MouseRect(window_);
  EXPECT_EQ(r.x, 10);
  EXPECT_EQ(r.y, 5);
  EXPECT_EQ(r.w, 21);
  EXPECT_EQ(r.h, 11);

  Rect back;
  ASSERT_TRUE(sdl.Current(&back));
  EXPECT_TRUE(Same(back, Rect{x_ + 10, y_ + 5, 21, 11}));

  EXPECT_EQ(mouselock::Unlock(sdl), 1.0);
  EXPECT_EQ(SDL_GetWindowMouseRect(window_), nullptr);
  EXPECT_FALSE(sdl.Current(&back));
  // A second release of nothing is done as well.
  EXPECT_EQ(mouselock::Unlock(sdl), 1.0);
}

TEST_F(MouseLockSdl, ARefusedRectangleLeavesTheConfinementAsItWas) {
  mouselock::Backend& sdl = mouselock::SdlBackend();
  ASSERT_EQ(mouselock::Lock(sdl, x_, y_, 320, 200), 1.0);
  EXPECT_EQ(mouselock::Lock(sdl, kNaN, y_, 320, 200), 0.0);
  EXPECT_EQ(mouselock::Lock(sdl, x_, y_, 0, 200), 0.0);
  EXPECT_EQ(MouseRect(window_).w, 320);
}

TEST_F(MouseLockSdl, BoundsAreWrittenAsFourLittleEndianInt32) {
  mouselock::Backend& sdl = mouselock::SdlBackend();
  unsigned char buffer[20];
  std::memset(buffer, 0xAB, sizeof buffer);
  EXPECT_EQ(mouselock::BoundsRaw(sdl, buffer), 0.0) << "no rectangle yet";
  EXPECT_EQ(buffer[0], 0xAB);

  ASSERT_EQ(mouselock::Lock(sdl, x_ - 30, y_ + 7, 300, 150), 1.0);  // reaching left of the window
  ASSERT_EQ(mouselock::BoundsRaw(sdl, buffer), 1.0);
  auto at = [&](int offset) {
    const uint32_t u = buffer[offset] | buffer[offset + 1] << 8 | buffer[offset + 2] << 16 |
                       static_cast<uint32_t>(buffer[offset + 3]) << 24;
    return static_cast<int32_t>(u);
  };
  EXPECT_EQ(at(0), x_ - 30);
  EXPECT_EQ(at(4), y_ + 7);
  EXPECT_EQ(at(8), 300);
  EXPECT_EQ(at(12), 150);
  for (int i = 16; i < 20; ++i) EXPECT_EQ(buffer[i], 0xAB) << "written past 16 bytes";
  EXPECT_EQ(mouselock::BoundsRaw(sdl, nullptr), 0.0);
}

TEST_F(MouseLockSdl, TheWindowNamedAtInitialisationIsTheOneConfinedAndAStrangePointerIsIgnored) {
  mouselock::Backend& sdl = mouselock::SdlBackend();
  SDL_Window* second = SDL_CreateWindow("second", 400, 300, 100, 100, SDL_WINDOW_HIDDEN);
  ASSERT_NE(second, nullptr);
  int sx = 0, sy = 0;
  SDL_GetWindowPosition(second, &sx, &sy);

  EXPECT_EQ(mouselock::InitRaw(sdl, second), 1.0);
  ASSERT_EQ(mouselock::Lock(sdl, sx, sy, 100, 100), 1.0);
  EXPECT_EQ(MouseRect(second).w, 100);
  EXPECT_EQ(SDL_GetWindowMouseRect(window_), nullptr);

  // The named window goes: the confinement moves to the window still there.
  SDL_DestroyWindow(second);
  ASSERT_EQ(mouselock::Lock(sdl, x_, y_, 320, 200), 1.0);
  EXPECT_EQ(MouseRect(window_).w, 320);

  // Not a window of SDL's: ignored, never read.
  char notAWindow[4] = {1, 2, 3, 4};
  EXPECT_EQ(mouselock::InitRaw(sdl, notAWindow), 1.0);
  ASSERT_EQ(mouselock::Lock(sdl, x_, y_, 160, 100), 1.0);
  EXPECT_EQ(MouseRect(window_).w, 160);
}

// The library file as the runner sees it: plain C exports of doubles and pointers.
class MouseLockLibrary : public MouseLockSdl {
 protected:
  void SetUp() override {
    MouseLockSdl::SetUp();
    module_ = dlopen(SPD_MOUSELOCK_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module_, nullptr) << dlerror();
    lock_ = reinterpret_cast<double (*)(double, double, double, double)>(dlsym(module_, "display_mouse_lock"));
    unlock_ = reinterpret_cast<double (*)()>(dlsym(module_, "display_mouse_unlock"));
    bounds_ = reinterpret_cast<double (*)(const char*)>(dlsym(module_, "display_mouse_bounds_raw"));
    init_ = reinterpret_cast<double (*)(const char*)>(dlsym(module_, "display_mouse_lock_init_raw"));
    ASSERT_TRUE(lock_ && unlock_ && bounds_ && init_);
  }
  void TearDown() override {
    if (unlock_ != nullptr) unlock_();
    if (module_ != nullptr) dlclose(module_);
    MouseLockSdl::TearDown();
  }

  void* module_ = nullptr;
  double (*lock_)(double, double, double, double) = nullptr;
  double (*unlock_)() = nullptr;
  double (*bounds_)(const char*) = nullptr;
  double (*init_)(const char*) = nullptr;
};

TEST_F(MouseLockLibrary, ExportsConfineReportAndReleaseTheRunnersWindow) {
  EXPECT_EQ(init_(reinterpret_cast<const char*>(window_)), 1.0);
  ASSERT_EQ(lock_(x_ + 0.9, y_ + 0.9, 320, 200), 1.0);
  EXPECT_EQ(MouseRect(window_).w, 320);  // right = trunc(x + 320.9) = x + 320, left x
  int32_t bounds[4] = {};
  ASSERT_EQ(bounds_(reinterpret_cast<const char*>(bounds)), 1.0);
  EXPECT_EQ(bounds[0], x_);
  EXPECT_EQ(bounds[1], y_);
  EXPECT_EQ(bounds[2], 320);
  EXPECT_EQ(bounds[3], 200);
  EXPECT_EQ(unlock_(), 1.0);
  EXPECT_EQ(SDL_GetWindowMouseRect(window_), nullptr);
  EXPECT_EQ(bounds_(reinterpret_cast<const char*>(bounds)), 0.0);
  // The layer inside the library is not visible to the process.
  EXPECT_EQ(dlsym(module_, "_ZN9mouselock10SdlBackendEv"), nullptr);
}

}  // namespace
