// The display and window built-ins on a real SDL window (the offscreen video
// driver) with the renderer on it: their registration order, sizes and the
// display reset, fullscreen and back, caption, cursor, colour, border, timing
// settings, monitors, the mouse, and bad arguments. The monitor search and
// keeping the window on screen run on the null window driver's desktop.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Function/Function_Platform.h"
#include "DU_Vodire/Files/Function/Function_System.h"
#include "DU_Vodire/Files/Graphics/Graphics_Window.h"
#include "DU_Vodire/Files/Graphics/Graphics_WindowBuiltins.h"
#include "DU_Vodire/Files/Graphics/Graphics_WindowM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_FunctionsM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/TexturesM.h"
#include "DU_Vodire/Files/IO/IO_InputMain.h"
#include "DU_Vodire/Files/IO/IO_InputState.h"
#include "DU_Vodire/Files/Run/Run_Control.h"
#include "DU_Vodire/Files/Run/Run_MainLoop.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Variable/Array.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "DU_Vodire/Win32/Clock.h"
#include "DU_Vodire/Win32/Window.h"
#include "drivers/gpu/gpu.h"
#include "drivers/window/window.h"
#include "tests/DU_Vodire/Files/Graphics_API/DirectX11/renderer_fixture.h"
#include "tests/common/builtin_calls.h"
#include "tests/common/test_values.h"

namespace {

using test_common::Call;
using test_common::Num;
using test_common::Str;
using test_common::Text;

// Initialised before main, ahead of any SDL start-up. The last argument 0 keeps a video driver
// already chosen in the environment.
const int kOffscreen = setenv("SDL_VIDEODRIVER", "offscreen", 0);

// Reads a real or a boolean and frees the value. Any other kind gives -12345, so a built-in
// returning undefined fails the comparison instead of passing as 0.
double N(RValue v) {
  const double d = RValue_Kind(v) == VALUE_REAL || RValue_Kind(v) == VALUE_BOOL ? v.val : -12345;
  RValue_Free(&v);
  return d;
}

// Copies an array's numbers out before freeing it. A value that is not an array fails the
// expectation and gives an empty list, so callers assert the size before indexing.
std::vector<double> Numbers(RValue v) {
  std::vector<double> out;
  EXPECT_EQ(RValue_Kind(v), VALUE_ARRAY);
  if (RefCountedArray* a = RValue_Kind(v) == VALUE_ARRAY ? v.pRefArray : nullptr)
    for (int32_t i = 0; i < a->length; ++i) out.push_back(a->items[i].val);
  RValue_Free(&v);
  return out;
}

// Fills the function table once per process. The display and window family goes in by a single
// call, and the order test relies on its entries lying next to each other.
void RegisterOnce() {
  static const bool done = [] {
    Function_Graphics_RegisterDisplayWindow();
    Platform_RegisterFunctions();  // the GUI size built-ins
    return true;
  }();
  (void)done;
}

// The runner's window on SDL's offscreen driver, made as start-up makes it, with
// the renderer on it.
class WindowBuiltins : public ::testing::Test {
 protected:
  static constexpr int32_t kW = 320, kH = 240;

  // The order matters: globals are cleared first, the start-up settings are filled in before
  // Window_Create uses them, the renderer needs the window, and the display is installed once both
  // exist.
  void SetUp() override {
    (void)kOffscreen;
    RegisterOnce();
    savedError_ = g_pErrorShowOrThrow;
    g_pErrorShowOrThrow = test_common::ThrowScriptError;
    // These globals outlive a test, so a size, countdown or style left by the previous one would
    // otherwise carry into this window.
    Window_ResetState();
    SharedRunnerBlock_ResetToDefaults();
    g_DisplayState = GR_DisplayState{};
    g_WindowStartup = WindowStartup{};
    g_WindowChanges = WindowChanges{};
    g_WindowGeometry = WindowGeometry{};
    // One SDL window driver and one GL device for the whole program: a GL driver
    // unloaded and loaded again leaves its own allocations behind.
    static wnd::Driver* sdl = nullptr;
    // The address check notices when another test has put its own driver in place, as the Monitors
    // tests do with the null one; a new SDL driver is then made.
    if (sdl == nullptr || &wnd::Get() != sdl) {
      auto driver = wnd::MakeSdlDriver();
      ASSERT_TRUE(driver->Init(false)) << driver->LastError();
      sdl = &wnd::Set(std::move(driver));
    }
    rtest::HoldDriverLoaded();
    // The driver outlives each test's window: what the last one left queued (its
    // quit message above all) is not this test's.
    while (wnd::Get().PeekMessage(nullptr)) {
    }
    // SDL takes the GL attributes when a window is created, so they have to be set before
    // Window_Create.
    gpu::PrepareWindowAttributes();
    g_WindowStartup.extraSdlWindowFlags = gpu::WindowFlags();
    // With this option the game starts with its cursor shown, which is why window_get_cursor first
    // answers 0.
    g_WindowStartup.headerOptions = kHeaderShowCursor;
    g_WindowStartup.caption = "Spindrel test";
    Window_Create(kW, kH);
    // A fatal failure in SetUp keeps the test body from running, so the tests can use the window
    // without checking it.
    ASSERT_NE(wnd::Get().SdlWindow(), nullptr);
    ASSERT_TRUE(GR_D3D_Init(wnd::Get().SdlWindow(), kW, kH, 0));
    GR_Window_InstallDisplay();
    GR_Window_SyncGeometry();
  }
  // Goes back in reverse: the renderer ends while its window still exists, the display is
  // unhooked, and then the window is destroyed. The driver stays for the next test.
  void TearDown() override {
    GR_D3D_End();
    Window_SetDisplay(nullptr);
    wnd::Get().DestroyWindow();
    g_WindowChanges = WindowChanges{};
    g_WindowGeometry = WindowGeometry{};
    g_DisplayState = GR_DisplayState{};
    SharedRunnerBlock_ResetToDefaults();
    g_pErrorShowOrThrow = savedError_;
  }
  // Frames of the display-reset countdown until it has run out.
  static void RunDisplayReset() {
    // Limited to 12 steps, so a countdown that never falls fails the expectation below instead of
    // hanging the test.
    for (int i = 0; i < 12 && g_DisplayState.resetCountdown > 0; ++i) GR_D3D_DisplayResetStep();
    EXPECT_EQ(g_DisplayState.resetCountdown, 0);
  }
  // Asks SDL for the size rather than the runner's own records, so the tests can tell when the two
  // differ.
  static std::pair<int, int> SdlClient() {
    int w = 0, h = 0;
    SDL_GetWindowSize(wnd::Get().SdlWindow(), &w, &h);
    return {w, h};
  }

  TErrorShowOrThrow savedError_ = nullptr;
};

// Scripts refer to built-ins by name, but this test also fixes their places: each must sit in the
// slot directly after the one before it, with its registered argument count.
TEST_F(WindowBuiltins, RegisteredInTheFamilyOrderWithTheirCounts) {
  const std::vector<std::pair<const char*, int32_t>> kOrder = {
      {"display_get_width", 0}, {"display_get_height", 0}, {"display_get_frequency", 0},
      {"display_get_orientation", 0}, {"display_reset", 1}, {"display_mouse_get_x", 0},
      {"display_mouse_get_y", 0}, {"display_mouse_set", 2}, {"draw_enable_drawevent", 1},
      {"display_set_windows_alternate_sync", 1}, {"display_set_ui_visibility", 1},
      {"display_set_timing_method", 1}, {"display_get_timing_method", 0}, {"display_set_sleep_margin", 1},
      {"display_get_sleep_margin", 0}, {"window_set_visible", 1}, {"window_get_visible", 0},
      {"window_set_fullscreen", 1}, {"window_get_fullscreen", 0}, {"window_set_showicons", 1},
      {"window_get_showicons", 0}, {"window_set_stayontop", 1}, {"window_get_stayontop", 0},
      {"window_set_sizeable", 1}, {"window_get_sizeable", 0}, {"window_set_showborder", 1},
      {"window_get_showborder", 0}, {"window_set_caption", 1}, {"window_get_caption", 0},
      {"window_set_cursor", 1}, {"window_get_cursor", 0}, {"window_set_color", 1}, {"window_set_colour", 1},
      {"window_get_color", 0}, {"window_get_colour", 0}, {"window_enable_borderless_fullscreen", 1},
      {"window_get_borderless_fullscreen", 0}, {"window_set_min_width", 1}, {"window_set_max_width", 1},
      {"window_set_min_height", 1}, {"window_set_max_height", 1}, {"window_set_position", 2},
      {"window_set_size", 2}, {"window_set_rectangle", 4}, {"window_center", 0}, {"window_default", 0},
      {"window_get_x", 0}, {"window_get_y", 0}, {"window_get_width", 0}, {"window_get_height", 0},
      {"window_get_visible_rects", 4}, {"window_minimise", 0}, {"window_minimize", 0}, {"window_restore", 0},
      {"window_mouse_get_x", 0}, {"window_mouse_get_y", 0}, {"window_mouse_set", 2},
      {"window_mouse_set_locked", 1}, {"window_mouse_get_locked", 0}, {"window_mouse_get_delta_x", 0},
      {"window_mouse_get_delta_y", 0}, {"window_view_mouse_get_x", 1}, {"window_view_mouse_get_y", 1},
      {"window_view_mouse_set", 3}, {"window_views_mouse_get_x", 0}, {"window_views_mouse_get_y", 0},
      {"window_views_mouse_set", 2}};
  // Guards the table itself, so a row dropped from it by mistake does not shorten the check
  // unnoticed.
  ASSERT_EQ(kOrder.size(), 67u);
  int32_t first = -1;
  ASSERT_TRUE(Function_Find("display_get_width", &first));
  for (size_t i = 0; i < kOrder.size(); ++i) {
    // Walks the slots from the first name instead of finding each name, which is what makes a
    // changed order or an extra entry show up.
    const BuiltinFunction* f = Function_Get(first + static_cast<int32_t>(i));
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->name, kOrder[i].first) << i;
    EXPECT_EQ(f->argumentCount, kOrder[i].second) << kOrder[i].first;
  }
  // The second names share one implementation.
  for (auto [a, b] : {std::pair{"window_set_color", "window_set_colour"}, {"window_get_color", "window_get_colour"},
                      {"window_minimise", "window_minimize"}}) {
    // Both names were already met in the loop above, so the results of the searches are not
    // checked again.
    int32_t ia = -1, ib = -1;
    Function_Find(a, &ia);
    Function_Find(b, &ib);
    EXPECT_EQ(Function_Get(ia)->function, Function_Get(ib)->function) << a;
  }
}

TEST_F(WindowBuiltins, SizesOfTheWindowAndTheDisplay) {
  EXPECT_EQ(N(Call("window_get_width", {})), kW);
  EXPECT_EQ(N(Call("window_get_height", {})), kH);
  EXPECT_GT(N(Call("display_get_width", {})), 0);
  EXPECT_GT(N(Call("display_get_height", {})), 0);
  // A frequency of 0 is accepted here, while the sizes above must be greater than 0.
  EXPECT_GE(N(Call("display_get_frequency", {})), 0);
  EXPECT_EQ(N(Call("display_get_orientation", {})), 0);
  EXPECT_EQ(N(Call("window_get_visible", {})), 1);
  // The expected position comes from the driver, so the test does not depend on where the window
  // was placed.
  const wnd::Point o = wnd::Get().ClientOrigin();
  EXPECT_EQ(N(Call("window_get_x", {})), o.x);
  EXPECT_EQ(N(Call("window_get_y", {})), o.y);
}

TEST_F(WindowBuiltins, SetSizeResizesTheWindowAtOnceAndTheFrameAfterTheCountdown) {
  Call("window_set_size", {Num(0), Num(100)});  // nothing for a size of 0
  Call("window_set_size", {Num(100), Num(-5)});
  // One bad dimension refuses the whole call: neither 0 x 100 nor 100 x -5 leaves a pending width,
  // so the valid 100 is not taken alone.
  EXPECT_EQ(g_WindowChanges.pendingWidth, -1);
  EXPECT_EQ(g_DisplayState.resetCountdown, 0);

  Call("window_set_size", {Num(400), Num(300)});
  EXPECT_EQ(g_DisplayState.resetCountdown, kDisplayResetFrames);
  EXPECT_EQ(SdlClient(), std::make_pair(400, 300)) << "the window takes the size at once";
  EXPECT_EQ(GR_D3D_FrameTarget->width, uint32_t(kW)) << "the frame target waits for the reset";
  RunDisplayReset();
  EXPECT_EQ(GR_D3D_FrameTarget->width, 400u);
  EXPECT_EQ(GR_D3D_FrameTarget->height, 300u);
  EXPECT_EQ(N(Call("window_get_width", {})), 400);
  EXPECT_EQ(N(Call("window_get_height", {})), 300);
  // The client size and the remembered windowed size are separate records; in windowed mode both
  // have to follow the reset.
  EXPECT_EQ(GR_Window_GetClientWidth(), 400);
  EXPECT_EQ(GR_Window_GetWindowedWidth(), 400);

  // The same size again starts no reset.
  Call("window_set_size", {Num(400), Num(300)});
  EXPECT_EQ(g_DisplayState.resetCountdown, 0);
  // The window's own report of that size, arriving late, starts no second reset.
  Window_PumpMessages();
  // A step with no countdown running must not find a difference in size and start one.
  GR_D3D_DisplayResetStep();
  EXPECT_EQ(g_DisplayState.resetCountdown, 0);

  // The player drags the window to another size: the frame follows after the countdown.
  SDL_SetWindowSize(wnd::Get().SdlWindow(), 360, 200);
  Window_PumpMessages();
  EXPECT_EQ(g_DisplayState.resetCountdown, kDisplayResetFrames);
  RunDisplayReset();
  EXPECT_EQ(GR_D3D_FrameTarget->width, 360u);
  EXPECT_EQ(GR_D3D_FrameTarget->height, 200u);
  EXPECT_EQ(N(Call("window_get_width", {})), 360);
}

TEST_F(WindowBuiltins, TheGuiSizeFollowsTheWindowUntilSet) {
  // The fixture does not reset the GUI settings, so this test saves them and puts them back
  // itself.
  const GuiSettings saved = g_GuiSettings;
  g_GuiSettings = GuiSettings();
  EXPECT_EQ(N(Call("display_get_gui_width", {})), kW);
  Call("window_set_size", {Num(400), Num(300)});
  RunDisplayReset();
  EXPECT_EQ(N(Call("display_get_gui_width", {})), 400);
  EXPECT_EQ(N(Call("display_get_gui_height", {})), 300);
  // An explicit size takes over from the window's: the GUI is 160 x 90 while the window stays 400
  // x 300.
  Call("display_set_gui_size", {Num(160), Num(90)});
  EXPECT_EQ(N(Call("display_get_gui_width", {})), 160);
  EXPECT_EQ(N(Call("display_get_gui_height", {})), 90);
  g_GuiSettings = saved;
}

TEST_F(WindowBuiltins, FullscreenAndBackKeepsTheWindowedSize) {
  Call("window_set_size", {Num(300), Num(200)});
  RunDisplayReset();
  EXPECT_EQ(N(Call("window_get_fullscreen", {})), 0);
  Call("window_set_fullscreen", {Num(1)});
  // The getter answers with the requested mode before the countdown has run; fullscreenInEffect
  // and SDL's own flag are looked at after it.
  EXPECT_EQ(N(Call("window_get_fullscreen", {})), 1);
  RunDisplayReset();
  EXPECT_TRUE(g_WindowChanges.fullscreenInEffect);
  // SDL's desktop fullscreen value is made of two bits, one of them shared with plain fullscreen.
  // Non-zero means some fullscreen mode, and the zero check further down means neither bit is set.
  EXPECT_NE(SDL_GetWindowFlags(wnd::Get().SdlWindow()) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
  // A size asked for in fullscreen waits for windowed mode.
  Call("window_set_size", {Num(260), Num(180)});
  // The request is held as pending, so leaving fullscreen gives 260 x 180 and not the 300 x 200 in
  // use before.
  EXPECT_EQ(g_WindowChanges.pendingWidth, 260);
  Call("window_set_fullscreen", {Num(0)});
  RunDisplayReset();
  EXPECT_FALSE(g_WindowChanges.fullscreenInEffect);
  EXPECT_EQ(SDL_GetWindowFlags(wnd::Get().SdlWindow()) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
  EXPECT_EQ(N(Call("window_get_width", {})), 260);
  EXPECT_EQ(N(Call("window_get_height", {})), 180);

  // Alt+Enter from the window procedure goes the same way.
  Window_GetDisplay().SetFullscreen(true);
  EXPECT_EQ(N(Call("window_get_fullscreen", {})), 1);
  Window_GetDisplay().SetFullscreen(false);
  EXPECT_EQ(N(Call("window_get_fullscreen", {})), 0);
}

// A display started again without a window (a game restarted off-screen) has
// no swap chain: the back buffer is the frame target of the new size, not the
// swap chain the window had.
TEST_F(WindowBuiltins, ARestartWithoutAWindowForgetsTheSwapChainsSize) {
  Call("window_set_size", {Num(260), Num(180)});
  RunDisplayReset();
  uint32_t w = 0, h = 0;
  GR_D3D_GetBackBufferSize(&w, &h);
  // Fatal, because the 40 x 30 below proves something only if the swap chain really had another
  // size first.
  ASSERT_EQ(std::make_pair(w, h), std::make_pair(260u, 180u));
  GR_D3D_End();
  // The null window gives a renderer without a swap chain. TearDown's GR_D3D_End later closes this
  // second start, not the one from SetUp.
  ASSERT_TRUE(GR_D3D_Init(nullptr, 40, 30, 0));
  GR_D3D_GetBackBufferSize(&w, &h);
  EXPECT_EQ(std::make_pair(w, h), std::make_pair(40u, 30u));
  // Fullscreen and back then restores the off-screen size.
  GR_Window_SetFullscreen(true);
  // The resize is called directly after each change of mode, without running the countdown.
  GR_D3D_ResizeWindow();
  GR_Window_SetFullscreen(false);
  GR_D3D_ResizeWindow();
  GR_D3D_GetClientSize(&w, &h);
  EXPECT_EQ(std::make_pair(w, h), std::make_pair(40u, 30u));
}

TEST_F(WindowBuiltins, CaptionCursorColourAndBorder) {
  EXPECT_EQ(Text(Call("window_get_caption", {})), "Spindrel test");
  EXPECT_EQ(N(Call("window_get_cursor", {})), 0) << "the game shows the cursor";
  // The two escaped bytes are one accented letter in UTF-8; both the getter and SDL's title must
  // give them back unchanged.
  Call("window_set_caption", {Str("Spin \xC3\xA9")});
  EXPECT_EQ(Text(Call("window_get_caption", {})), "Spin \xC3\xA9");
  EXPECT_STREQ(SDL_GetWindowTitle(wnd::Get().SdlWindow()), "Spin \xC3\xA9");

  struct CursorCase {
    int32_t code;
    int32_t shape;  // the cursor slot on screen after the call
    bool shown;
  };
  // Two codes can share a shape: -3 and -20 both show the cross. Code -1 hides the cursor and 0
  // brings back the arrow.
  for (const CursorCase& c : {CursorCase{-3, wnd::kCursorCross, true}, CursorCase{-20, wnd::kCursorCross, true},
                              CursorCase{-1, wnd::kCursorNone, false}, CursorCase{-21, wnd::kCursorHand, true},
                              CursorCase{-15, wnd::kCursorNo, true}, CursorCase{0, wnd::kCursorArrow, true}}) {
    Call("window_set_cursor", {Num(c.code)});
    // The getter returns the code that was set, not the shape, so -20 stays -20 although it looks
    // the same as -3.
    EXPECT_EQ(N(Call("window_get_cursor", {})), c.code);
    EXPECT_EQ(wnd::Get().CursorShape(), c.shape) << c.code;
    EXPECT_EQ(wnd::Get().CursorShown(), c.shown) << c.code;
  }
  // Locked, the cursor hides; unlocked it shows the current code's cursor again.
  Call("window_set_cursor", {Num(-3)});
  Call("window_mouse_set_locked", {Num(1)});
  EXPECT_EQ(N(Call("window_mouse_get_locked", {})), 1);
  EXPECT_FALSE(wnd::Get().CursorShown());
  Call("window_mouse_set_locked", {Num(0)});
  EXPECT_EQ(wnd::Get().CursorShape(), wnd::kCursorCross);
  EXPECT_TRUE(wnd::Get().CursorShown());

  // Just the low 24 bits are kept: 0x7F123456 reads back as 0x123456. Setting by one spelling and
  // reading by the other also shows that they share the value.
  Call("window_set_colour", {Num(static_cast<double>(0x7F123456))});
  EXPECT_EQ(N(Call("window_get_color", {})), 0x123456);

  EXPECT_EQ(N(Call("window_get_showborder", {})), 1);
  Call("window_set_showborder", {Num(0)});
  EXPECT_EQ(N(Call("window_get_showborder", {})), 0);
  // (The offscreen video driver keeps no border flag; the window layer keeps the style.)
  EXPECT_EQ(wnd::Get().Style() & ~wnd::WS_VISIBLE, kWindowStyleBorderless);
  // Changing the border starts the same countdown as a new size does.
  EXPECT_EQ(g_DisplayState.resetCountdown, kDisplayResetFrames);
  Call("window_set_showborder", {Num(1)});
  EXPECT_EQ(wnd::Get().Style() & ~wnd::WS_VISIBLE, g_pSharedRunnerBlock->windowedStyle);
  RunDisplayReset();
  EXPECT_EQ(N(Call("window_get_width", {})), kW) << "a new style keeps the client size";

  EXPECT_EQ(N(Call("window_get_borderless_fullscreen", {})), 0);
  Call("window_enable_borderless_fullscreen", {Num(1)});
  EXPECT_EQ(N(Call("window_get_borderless_fullscreen", {})), 1);
}

TEST_F(WindowBuiltins, TimingSettingsAndDoNothingBuiltins) {
  // Pacing and sleep margin are process-wide and not reset by the fixture, so they are put back
  // below.
  const int32_t savedMethod = g_RunPacing.timingMethod;
  const uint32_t savedMargin = Clock_GetSleepMargin();
  Call("display_set_timing_method", {Num(2)});
  EXPECT_EQ(N(Call("display_get_timing_method", {})), 2);
  Call("display_set_timing_method", {Num(3)});
  EXPECT_EQ(N(Call("display_get_timing_method", {})), 2) << "3 is no method";
  Call("display_set_sleep_margin", {Num(-1)});
  // The margin is an unsigned 32-bit number: -1 wraps to 4294967295 and is read back as that, not
  // as -1.
  EXPECT_EQ(N(Call("display_get_sleep_margin", {})), 4294967295.0);
  g_RunPacing.timingMethod = savedMethod;
  Clock_SetSleepMargin(savedMargin);

  // display_reset asks for a reset at the next frame; one argument is enough.
  Call("display_reset", {Num(0)});
  // A countdown of 1 means the very next step does the reset, unlike a change of size, which waits
  // kDisplayResetFrames.
  EXPECT_EQ(g_DisplayState.resetCountdown, 1);
  Call("display_reset", {Num(0), Num(1)});
  RunDisplayReset();

  Call("draw_enable_drawevent", {Num(0)});
  EXPECT_FALSE(g_RunState.presentFlag);
  Call("draw_enable_drawevent", {Num(1)});
  EXPECT_TRUE(g_RunState.presentFlag);

  for (const char* zero : {"display_set_windows_alternate_sync", "display_set_ui_visibility"})
    EXPECT_EQ(N(Call(zero, {Num(1)})), 0) << zero;
  // Remembered so that the setters below can be shown to leave the window's style alone.
  const uint32_t style = wnd::Get().Style();
  for (const char* name : {"window_set_stayontop", "window_set_showicons", "window_set_sizeable", "window_set_visible"})
    EXPECT_EQ(RValue_Kind(Call(name, {Num(1)})), VALUE_UNDEFINED) << name;
  EXPECT_EQ(wnd::Get().Style(), style);
  // These still answer 0 although the setters have just been called with 1, so no value is stored.
  for (const char* name : {"window_get_stayontop", "window_get_showicons", "window_get_sizeable"})
    EXPECT_EQ(N(Call(name, {})), 0) << name;
  EXPECT_EQ(RValue_Kind(Call("window_default", {})), VALUE_UNDEFINED);
  EXPECT_EQ(RValue_Kind(Call("window_view_mouse_set", {Num(0), Num(1), Num(2)})), VALUE_UNDEFINED);
}

TEST_F(WindowBuiltins, PositionLimitsAndTheMouse) {
  // The position can be read back at once, without running a display reset.
  Call("window_set_position", {Num(40), Num(30)});
  EXPECT_EQ(N(Call("window_get_x", {})), 40);
  EXPECT_EQ(N(Call("window_get_y", {})), 30);
  // The last two arguments are a width and height, not a far corner: the client becomes 200 x 150,
  // where corners would have given 150 x 90.
  Call("window_set_rectangle", {Num(50), Num(60), Num(200), Num(150)});
  EXPECT_EQ(N(Call("window_get_x", {})), 50);
  EXPECT_EQ(SdlClient(), std::make_pair(200, 150));
  RunDisplayReset();
  EXPECT_EQ(N(Call("window_get_width", {})), 200);

  // The limits are checked in the shared block, which is where these setters leave them.
  Call("window_set_min_width", {Num(120)});
  Call("window_set_max_height", {Num(500)});
  EXPECT_EQ(g_pSharedRunnerBlock->minimumWidth, 120);
  EXPECT_EQ(g_pSharedRunnerBlock->maximumHeight, 500);

  // Moving the cursor only while the window is active.
  g_pSharedRunnerBlock->hasFocus = 0;
  const double before = N(Call("display_mouse_get_x", {}));
  Call("display_mouse_set", {Num(before + 7), Num(5)});
  // The target was 7 pixels away, so an unchanged x shows that the move was refused.
  EXPECT_EQ(N(Call("display_mouse_get_x", {})), before);
  g_pSharedRunnerBlock->hasFocus = 1;
  EXPECT_EQ(RValue_Kind(Call("window_mouse_set", {Num(10), Num(12)})), VALUE_UNDEFINED);
  // The delta comes from the input state of the frame, so both sides agree whether or not the
  // cursor has moved.
  EXPECT_EQ(N(Call("window_mouse_get_delta_x", {})), g_IOState.frame.mouseDeltaX);
  // Without a room the views give the raw window position.
  EXPECT_EQ(N(Call("window_views_mouse_get_x", {})), N(Call("window_mouse_get_x", {})));
  // View 3 need not exist: with no room the view number makes no difference.
  EXPECT_EQ(N(Call("window_view_mouse_get_y", {Num(3)})), N(Call("window_mouse_get_y", {})));
}

TEST_F(WindowBuiltins, VisibleRectsGiveEightNumbersForEachMonitor) {
  int32_t primary = 0;
  const std::vector<wnd::Rect> monitors = wnd::Get().Monitors(&primary);
  ASSERT_FALSE(monitors.empty());
  const wnd::Rect& m = monitors[0];
  // The arguments are left, top, right and bottom. The right edge is placed 50 past the monitor's
  // so that the cut can be seen.
  std::vector<double> r = Numbers(Call("window_get_visible_rects", {Num(m.left + 10), Num(m.top + 20),
                                                                    Num(m.right + 50), Num(m.top + 40)}));
  // Each monitor gives eight numbers: the visible part in the first four and the monitor's own
  // rectangle in the next four.
  ASSERT_EQ(r.size(), monitors.size() * 8);
  EXPECT_EQ(r[0], m.left + 10);
  EXPECT_EQ(r[1], m.top + 20);
  EXPECT_EQ(r[2], m.right) << "cut at the monitor's edge";
  EXPECT_EQ(r[3], m.top + 40);
  EXPECT_EQ(r[4], m.left);
  EXPECT_EQ(r[7], m.bottom);
  r = Numbers(Call("window_get_visible_rects", {Num(-90000), Num(-90000), Num(-80000), Num(-80000)}));
  // Monitors the rectangle misses are still listed, so the length is unchanged and the visible
  // part is four zeros.
  ASSERT_EQ(r.size(), monitors.size() * 8);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(r[i], 0) << "off every monitor";
}

// The fixture's error handler throws, so a refused argument ends the call there and can be caught
// as a ScriptError.
TEST_F(WindowBuiltins, BadArgumentsRaiseTheReadersErrors) {
  EXPECT_THROW(Call("window_set_size", {Str("wide"), Num(10)}), test_common::ScriptError);
  EXPECT_THROW(Call("window_set_cursor", {Str("arrow")}), test_common::ScriptError);
  EXPECT_THROW(Call("window_set_fullscreen", {Str("yes")}), test_common::ScriptError);
  // The refused size call also held a valid height of 10; the width still being 320 shows that the
  // call stopped before resizing.
  EXPECT_EQ(N(Call("window_get_width", {})), kW) << "nothing changed";
}

// ---------------------------------------------------------------- monitors on the null desktop

TEST(Monitors, TheLargestOverlapWinsElseTheNearest) {
  // Left of the primary monitor (negative coordinates), the primary, one to the right.
  const MonitorRecord m[3] = {{0, 0, 0, 0, -1280, 0, 0, 1024},
                              {0, 0, 0, 0, 0, 0, 1920, 1080},
                              {0, 0, 0, 0, 1920, 0, 3840, 1080}};
  // A rectangle given as position and size, whether to fall back to the nearest monitor, and the
  // expected index into m, or -1 for none.
  struct Case {
    double x, y, w, h;
    bool nearest;
    int32_t expected;
  };
  // The fourth and fifth rows have the same rectangle and differ in the nearest flag alone: it
  // turns -1 into monitor 2.
  const Case cases[] = {
      {100, 100, 50, 50, false, 1},     // inside the primary
      {1900, 10, 100, 10, false, 2},    // 20 on the primary, 80 on the right one
      {-100, 0, 150, 10, false, 0},     // 100 on the left monitor beat 50 on the primary
      {5000, 0, 10, 10, false, -1},     // off every monitor
      {5000, 0, 10, 10, true, 2},       // the nearest
      {-3000, 2000, 10, 10, true, 0},   // below-left: the left monitor is nearest
  };
  for (const Case& c : cases)
    EXPECT_EQ(GR_Display_FindMonitorForRect(c.x, c.y, c.w, c.h, 3, m, c.nearest), c.expected) << c.x << "," << c.y;
  // With a count of 0 there is no nearest monitor either, so the flag does not help and the answer
  // is -1.
  EXPECT_EQ(GR_Display_FindMonitorForRect(0, 0, 10, 10, 0, m, true), -1);
}

TEST(Monitors, RectsOfAMonitorLeftOfThePrimaryAreNegative) {
  wnd::NullDriverOptions o;
  o.monitors = {{0, 0, 1920, 1080}, {-1280, 0, 0, 1024}};
  // This replaces the driver for the whole program, and the window fixture notices by comparing
  // addresses.
  wnd::Set(wnd::MakeNullDriver(o)).Init(true);
  MonitorRecord* r = nullptr;
  // The rectangle from x = -100 to 100 crosses the border at 0, so it splits into -100 to 0 on the
  // left monitor and 0 to 100 on the primary. Both records are returned.
  ASSERT_EQ(GR_Display_GetMonitorRects(-100, 10, 100, 20, &r), 2);
  EXPECT_EQ(r[1].left, -1280);
  EXPECT_EQ(r[1].right, 0) << "not a large positive number";
  EXPECT_EQ(r[1].visibleLeft, -100);
  EXPECT_EQ(r[1].visibleRight, 0);
  EXPECT_EQ(r[0].visibleLeft, 0);
  EXPECT_EQ(r[0].visibleRight, 100);
  // The records are allocated by the call and belong to the caller, who frees them with the memory
  // manager's macro.
  MM_FREE(r);
  wnd::Set(nullptr);
}

TEST(Monitors, AWindowRightOfItsMonitorIsMovedBack) {
  wnd::NullDriverOptions o;
  o.monitors = {{0, 0, 1920, 1080}};
  wnd::Driver& d = wnd::Set(wnd::MakeNullDriver(o));
  d.Init(true);
  SharedRunnerBlock_ResetToDefaults();
  wnd::WindowDesc desc;
  // Past the right edge of the single monitor, which ends at 1920, so no part of the window can be
  // seen.
  desc.x = 2500;
  desc.y = 100;
  desc.width = 320;
  desc.height = 200;
  // The window is made straight through the driver with a procedure that answers 0 to every
  // message, so none of the runner's own handling runs.
  ASSERT_NE(d.CreateWindow(desc, [](wnd::Handle, uint32_t, uint64_t, int64_t) -> int64_t { return 0; }), 0u);
  // Window_Create was not used, so the client size in the shared block is filled in by hand to
  // match the window.
  g_pSharedRunnerBlock->clientWidth = 320;
  g_pSharedRunnerBlock->clientHeight = 200;
  GR_Window_KeepOnScreen();
  // 1920 - 320 puts the left edge at 1600. The y of 100 already fits on the monitor and is left
  // alone.
  EXPECT_EQ(d.ClientOrigin().x, 1920 - 320) << "its right edge meets the monitor's";
  EXPECT_EQ(d.ClientOrigin().y, 100);
  EXPECT_TRUE(g_WindowChanges.keepPosition);
  // A plain TEST has no fixture to clean up, so the globals touched here are cleared by hand and
  // the null driver is taken out.
  g_WindowChanges = WindowChanges{};
  g_DisplayState = GR_DisplayState{};
  wnd::Set(nullptr);
}

}  // namespace
