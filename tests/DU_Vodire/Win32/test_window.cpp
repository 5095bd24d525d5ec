// The runner's window on the null window driver: creation (size rules, styles,
// restart, failure), the window procedure's message table, keys, buttons, the
// wheel, touch pointers, display resets, the pause event and the game end path.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "DU_Vodire/Files/Run/Run_Joystick.h"
#include "DU_Vodire/Win32/Platform_Services.h"
#include "drivers/window/window_test_support.h"

using namespace wnd;
using window_test::InputSummary;
using window_test::WindowFixture;

namespace {

// Runs each test against a null driver, with d pointing to the one installed last. A test may call
// Install again with other options; the base SetUp has to run before the first Install.
struct NullWindowTest : WindowFixture {
  Driver* d = nullptr;
  void Install(const NullDriverOptions& o = {}) {
    d = &Set(MakeNullDriver(o));
    d->Init(false);
  }
  void SetUp() override {
    WindowFixture::SetUp();
    Install();
  }
  // Creates the window and forgets what creation reported.
  void Create(int32_t w = 640, int32_t h = 480) {
    Window_Create(w, h);
    // A failed ASSERT leaves only this helper and not the calling test, which goes on after
    // recording the failure.
    ASSERT_NE(g_Window.mainWindow, 0u);
    // Creation writes its icon messages to the release console. Clearing that text and the input
    // state lets a test compare both exactly with what its own steps produced.
    IO_ResetState();
    release.text.clear();
  }
  // Calls the window procedure directly, past the queue. Posted messages take effect only when
  // Window_PumpMessages runs.
  int64_t Proc(uint32_t msg, uint64_t w = 0, int64_t l = 0) { return Window_Proc(g_Window.mainWindow, msg, w, l); }
  // Empties the queue without dispatching anything, so a test can look at the messages themselves.
  std::vector<Message> Drain() {
    std::vector<Message> out;
    Message m;
    while (d->PeekMessage(&m)) out.push_back(m);
    return out;
  }
};

}  // namespace

// ---------------------------------------------------------------------------
// Shared runner block.
TEST(WindowSharedBlock, DefaultsAndLayout) {
  const SharedRunnerBlock& b = kSharedRunnerBlockDefaults;
  EXPECT_EQ(b.clientWidth, 640);
  EXPECT_EQ(b.clientHeight, 480);
  EXPECT_EQ(b.outerWidth, 640);
  EXPECT_EQ(b.outerHeight, 480);
  EXPECT_EQ(b.savedWindowedWidth, -1);
  EXPECT_EQ(b.savedWindowedHeight, -1);
  EXPECT_EQ(b.minimumWidth, -1);
  EXPECT_EQ(b.maximumHeight, -1);
  EXPECT_EQ(b.hasFocus, 1);
  EXPECT_EQ(b.fullscreenWanted, 0);
  EXPECT_EQ(b.windowHandle, 0u);
  // These offsets pin the layout of the block. A field added, removed or resized in front of one
  // of them moves it and fails here, even if the code still compiles.
  EXPECT_EQ(offsetof(SharedRunnerBlock, fullscreenWanted), 65u);
  EXPECT_EQ(offsetof(SharedRunnerBlock, borderlessFullscreen), 67u);
  EXPECT_EQ(offsetof(SharedRunnerBlock, vblankTimingOff), 84u);
  EXPECT_EQ(offsetof(SharedRunnerBlock, minimumWidth), 48u);
}

// ---------------------------------------------------------------------------
// Creation.
TEST_F(NullWindowTest, CreationSizesFollowTheScreen) {
  // Screen 1920 x 1080; frame allowance 2 * 4 + 23 = 31, so 1049 rows are available.
  struct Case {
    const char* name;
    uint32_t options;
    int32_t w, h;
    // The expected client size. With the aspect kept, 3840 x 2160 first becomes 1920 x 1080, which
    // is still taller than 1049 rows, and then 1049 * 1920 / 1080 = 1864 wide, rounded down.
    // Without the aspect each side is cut on its own: 1920 x 1049.
    int32_t wantW, wantH;
  } cases[] = {
      {"fits", kHeaderShowCursor, 800, 600, 800, 600},
      {"too wide, keep aspect", kHeaderKeepAspectRatio, 3840, 1000, 1920, 500},
      {"too wide, no aspect", 0, 3840, 1000, 1920, 1000},
      {"too tall, keep aspect", kHeaderKeepAspectRatio, 1000, 2098, 500, 1049},
      {"too tall, no aspect", 0, 1000, 2098, 1000, 1049},
      {"both, keep aspect", kHeaderKeepAspectRatio, 3840, 2160, 1864, 1049},
      {"both, no aspect", 0, 3840, 2160, 1920, 1049},
      {"borderless has no frame allowance", kHeaderBorderless, 1000, 2000, 1000, 1080},
      {"zero size becomes 1 x 1", 0, 0, 0, 1, 1},
      {"negative size becomes 1 x 1", kHeaderKeepAspectRatio, -5, -7, 1, 1},
  };
  for (const auto& c : cases) {
    // Creation leaves its results in globals and in the driver, so each case needs both of them
    // fresh.
    ResetWindowGlobals();
    Install();
    // The options are read during creation, so they have to be in place before the call.
    g_WindowStartup.headerOptions = c.options;
    Window_Create(c.w, c.h);
    int32_t cw = 0, ch = 0;
    ASSERT_TRUE(d->GetClientSize(&cw, &ch)) << c.name;
    EXPECT_EQ(cw, c.wantW) << c.name;
    EXPECT_EQ(ch, c.wantH) << c.name;
    EXPECT_EQ(g_pSharedRunnerBlock->clientWidth, c.wantW) << c.name;
    EXPECT_EQ(g_pSharedRunnerBlock->clientHeight, c.wantH) << c.name;
    // Only the window is fitted to the screen. The display size keeps the requested number, such
    // as 3840 beside a client width of 1920, or -5 beside a width of 1.
    EXPECT_EQ(g_DisplayState.displayWidth, c.w) << c.name << ": the display size is the header's";
  }
}

TEST_F(NullWindowTest, CreationCentresTheWindowAndRecordsItInTheBlock) {
  g_WindowStartup.headerOptions = kHeaderSizeable | kHeaderShowCursor;
  Window_Create(800, 600);
  const SharedRunnerBlock& b = *g_pSharedRunnerBlock;
  // Sizeable: 8-pixel sizing border and 23-pixel caption.
  EXPECT_EQ(b.outerWidth, 816);
  EXPECT_EQ(b.outerHeight, 639);
  // Centring uses the outer size, frame included: x = 1104 / 2 = 552 and y = 441 / 2 = 220,
  // rounded down.
  EXPECT_EQ(b.windowX, (1920 - 816) / 2);
  EXPECT_EQ(b.windowY, (1080 - 639) / 2);
  // The client area starts one border to the right, 552 + 8 = 560, and a border plus the caption
  // further down, 220 + 31 = 251.
  EXPECT_EQ(d->ClientOrigin(), (Point{b.windowX + 8, b.windowY + 31}));
  EXPECT_EQ(b.windowedStyle, kWindowStyleSizeable);
  EXPECT_EQ(b.currentStyle, kWindowStyleSizeable);
  EXPECT_EQ(b.creationStyle, kWindowStyleSizeable);
  EXPECT_EQ(b.borderlessStyle, kWindowStyleBorderless);
  EXPECT_EQ(b.windowHandle, g_Window.mainWindow);
  EXPECT_EQ(d->Style(), kWindowStyleSizeable);
  EXPECT_EQ(d->Title(), "Made with Korvath");
  EXPECT_EQ(g_Window.classStyle, kClassStyleParentDC);
  EXPECT_FALSE(g_Window.firstSize) << "the size message of creation is used up";
  EXPECT_EQ(g_DisplayState.resetCountdown, 0);
  EXPECT_EQ(InputSummary(), "") << "creation reports nothing to the input state";
  // The exact text also fixes the order: the frame is computed first, then the class is
  // registered, then the window is created.
  EXPECT_EQ(verbose.text, "AdjustWindowRectEx\nRegisterClassEx\nCreateWindowEx\n");
  // No icon file is named: both icons are reported missing.
  EXPECT_EQ(release.text, "Unable to load icon\nUnable to load small icon\n");
}

TEST_F(NullWindowTest, CreationStyles) {
  struct Case {
    uint32_t options;
    // The two styles differ only for a fullscreen start: creationStyle is then the fullscreen one,
    // while currentStyle holds the windowed style, fixed or borderless, that the header options
    // select.
    uint32_t current, creation;
    bool fullscreen;
  } cases[] = {
      {0, kWindowStyleFixed, kWindowStyleFixed, false},
      {kHeaderSizeable, kWindowStyleSizeable, kWindowStyleSizeable, false},
      {kHeaderBorderless, kWindowStyleBorderless, kWindowStyleBorderless, false},
      {kHeaderFullscreen, kWindowStyleFixed, kWindowStyleFullscreen, true},
      {kHeaderFullscreen | kHeaderBorderless, kWindowStyleBorderless, kWindowStyleFullscreen, true},
  };
  for (const auto& c : cases) {
    ResetWindowGlobals();
    Install();
    g_WindowStartup.headerOptions = c.options;
    g_WindowStartup.caption = "My Game";
    Window_Create(1024, 768);
    const SharedRunnerBlock& b = *g_pSharedRunnerBlock;
    EXPECT_EQ(b.currentStyle, c.current) << c.options;
    EXPECT_EQ(b.creationStyle, c.creation) << c.options;
    EXPECT_EQ(b.fullscreenWanted != 0, c.fullscreen) << c.options;
    EXPECT_EQ(d->Fullscreen() == FullscreenMode::Desktop, c.fullscreen) << c.options;
    EXPECT_EQ(d->Title(), "My Game");
    // A fullscreen start stores the requested size as the windowed size, since the window itself
    // then covers the desktop.
    if (c.fullscreen) {
      EXPECT_EQ(g_DisplayState.savedWindowedWidth, 1024);
      EXPECT_EQ(g_DisplayState.savedWindowedHeight, 768);
    }
  }
}

TEST_F(NullWindowTest, CursorFollowsTheHeaderAndTheGameOptions) {
  // The cursor shows only if the header flag and the game option both allow it; either one alone
  // hides it.
  struct Case {
    uint32_t options;
    bool optionShow;
    bool shown;
  } cases[] = {{kHeaderShowCursor, true, true}, {kHeaderShowCursor, false, false}, {0, true, false}};
  for (const auto& c : cases) {
    ResetWindowGlobals();
    Install();
    g_WindowStartup.headerOptions = c.options;
    g_WindowStartup.showCursorOption = c.optionShow;
    Window_Create(640, 480);
    EXPECT_EQ(d->CursorShown(), c.shown);
    EXPECT_EQ(g_Window.currentCursor, c.shown ? kCursorArrow : kCursorNone);
    // The setting is 0 for a visible cursor and -1 for a hidden one, the same -1 that the cursor
    // table holds for both codes without a shape.
    EXPECT_EQ(g_DisplayState.cursorSetting, c.shown ? 0 : -1);
    EXPECT_TRUE(g_Window.cursorTableLoaded);
    EXPECT_EQ(g_Window.cursorTable[kCursorNone], -1);
    EXPECT_EQ(g_Window.cursorTable[kCursorNone2], -1);
  }
}

TEST_F(NullWindowTest, RestartKeepsTheBlockSizeAndPlace) {
  SharedRunnerBlock& b = *g_pSharedRunnerBlock;
  b.clientWidth = 700;
  b.clientHeight = 500;
  b.windowX = 100;
  b.windowY = 50;
  b.creationStyle = kWindowStyleFixed;
  b.currentStyle = kWindowStyleFixed;
  b.windowedStyle = kWindowStyleFixed;
  b.savedWindowedWidth = 321;
  b.savedWindowedHeight = 123;
  // With firstStart off, size, place and styles come from the shared block, so the 1280 x 720
  // passed to Window_Create is ignored in favour of 700 x 500.
  g_WindowStartup.firstStart = false;
  Window_Create(1280, 720);
  int32_t cw = 0, ch = 0;
  ASSERT_TRUE(d->GetClientSize(&cw, &ch));
  EXPECT_EQ(cw, 700);
  EXPECT_EQ(ch, 500);
  // On a restart it is the client area, not the outer frame, that lands on the position stored in
  // the block.
  EXPECT_EQ(d->ClientOrigin(), (Point{100, 50}));
  EXPECT_EQ(b.outerWidth, 716);
  EXPECT_EQ(b.outerHeight, 539);
  // The block's size also replaces the header size and the display size, so later readers see 700
  // x 500 as well.
  EXPECT_EQ(g_WindowStartup.headerWindowWidth, 700);
  EXPECT_EQ(g_DisplayState.displayHeight, 500);
  EXPECT_EQ(g_DisplayState.savedWindowedWidth, 321);
  EXPECT_EQ(g_Window.classStyle, kClassStyleRedraw);
}

TEST_F(NullWindowTest, ReCreatedWindowIgnoresItsOwnFirstSizeMessage) {
  Create();
  // Leaves one button down, and so a capture count of 1, to show that the count doesn't carry over
  // into the new window.
  Proc(WM_LBUTTONDOWN, 0, 0);
  Window_Destroy(g_Window.mainWindow);
  // Takes the messages left by the destroyed window out of the queue before a new one is created.
  EXPECT_TRUE(Window_PumpMessages());
  g_WindowStartup.firstStart = false;
  Window_Create(640, 480);
  ASSERT_NE(g_Window.mainWindow, 0u);
  // The size message sent by creation must use up this flag on a restart too. If it stayed set,
  // the first real resize would be ignored.
  EXPECT_FALSE(g_Window.firstSize);
  EXPECT_EQ(g_DisplayState.resetCountdown, 0);
  EXPECT_EQ(g_Window.captureCount, 0);
}

TEST_F(NullWindowTest, WallpaperWithoutAnyDisplayUsesThePrimaryScreen) {
  NullDriverOptions o;
  // With no monitor in the list, Span has no rectangles to join, so the size comes from the
  // driver's primary screen, 1024 x 768 here.
  o.monitors.clear();
  Install(o);
  g_CommandLine.wallpaper = true;
  g_CommandLine.monitor = MonitorChoice::Span;
  Window_Create(640, 480);
  int32_t cw = 0, ch = 0;
  ASSERT_TRUE(d->GetClientSize(&cw, &ch));
  EXPECT_EQ(cw, 1024);
  EXPECT_EQ(ch, 768);
  EXPECT_TRUE(g_Window.monitors.empty());
}

TEST_F(NullWindowTest, CreationFailureLeavesNoWindow) {
  NullDriverOptions o;
  o.failCreate = true;
  Install(o);
  Window_Create(640, 480);
  EXPECT_EQ(g_Window.mainWindow, 0u);
  // The icons are loaded before the window is created, so their two lines come ahead of the
  // failure line.
  EXPECT_EQ(release.text, "Unable to load icon\nUnable to load small icon\nFailed to create mainwindow\n");
  EXPECT_FALSE(g_Window.cursorTableLoaded) << "nothing after creation runs";
  EXPECT_EQ(g_pSharedRunnerBlock->windowHandle, 0u);
}

TEST_F(NullWindowTest, WallpaperPicksTheMonitorAndRefusesTheDesktopHost) {
  NullDriverOptions o;
  o.monitors = {{0, 0, 1920, 1080}, {1920, -200, 3200, 824}};
  struct Case {
    MonitorChoice choice;
    int32_t index;
    // The area the window has to cover. Index 7 and index -3 name no monitor and fall back to the
    // first. Span is the smallest rectangle around both monitors: top min(0, -200) = -200 and
    // bottom max(1080, 824) = 1080, so it is 3200 x 1280.
    Rect want;
  } cases[] = {
      {MonitorChoice::Main, -1, {0, 0, 1920, 1080}},
      {MonitorChoice::Index, 1, {1920, -200, 3200, 824}},
      {MonitorChoice::Index, 7, {0, 0, 1920, 1080}},
      {MonitorChoice::Index, -3, {0, 0, 1920, 1080}},
      {MonitorChoice::Span, -1, {0, -200, 3200, 1080}},
  };
  for (const auto& c : cases) {
    ResetWindowGlobals();
    Install(o);
    g_CommandLine.wallpaper = true;
    g_CommandLine.monitor = c.choice;
    g_CommandLine.monitorIndex = c.index;
    release.text.clear();
    Window_Create(640, 480);
    int32_t cw = 0, ch = 0;
    ASSERT_TRUE(d->GetClientSize(&cw, &ch));
    EXPECT_EQ(cw, c.want.Width());
    EXPECT_EQ(ch, c.want.Height());
    // The second monitor lies partly above the first, so the client origin can be negative and
    // must not be clamped to 0.
    EXPECT_EQ(d->ClientOrigin(), (Point{c.want.left, c.want.top}));
    EXPECT_EQ(g_Window.monitorOriginX, c.want.left);
    // The monitor's size replaces the 640 x 480 of the request in the header values as well.
    EXPECT_EQ(g_WindowStartup.headerWindowWidth, c.want.Width());
    EXPECT_EQ(g_pSharedRunnerBlock->creationStyle, kWindowStyleFullscreen);
    EXPECT_EQ(g_pSharedRunnerBlock->currentStyle, kWindowStyleBorderless);
    EXPECT_EQ(g_pSharedRunnerBlock->fullscreenWanted, 0) << "the wallpaper is not a fullscreen window";
    // This driver offers no desktop host. Creation reports that and carries on with the window as
    // it is.
    EXPECT_EQ(g_Window.desktopHost, 0u);
    EXPECT_NE(release.text.find("no desktop host"), std::string::npos);
  }
}

// ---------------------------------------------------------------------------
// The message table.
TEST_F(NullWindowTest, FixedResultsOfTheMessageTable) {
  Create();
  // A result of 1 for the erase and cursor messages tells the system that nothing is left to do.
  // 0x10000 has MNC_CLOSE in its high word, which closes the menu without a beep. The wheel gives
  // 1 for a zero turn and 0 for a real one, and an unknown message ends with 0.
  struct Case {
    uint32_t msg;
    uint64_t w;
    int64_t l;
    int64_t result;
  } cases[] = {
      {WM_ERASEBKGND, 0, 0, 1},
      {WM_MENUCHAR, 'x', 0, 0x10000},
      {WM_SETCURSOR, 0, HTCLIENT, 1},
      {WM_SETCURSOR, 0, 2, 0},
      {WM_KEYDOWN, 'A', 1, 0},
      {WM_KEYUP, 'A', 1, 0},
      {WM_SYSKEYUP, 'A', 1, 0},
      {WM_CHAR, 'a', 1, 0},
      {WM_SIZING, 0, 0, 0},
      {WM_EXITSIZEMOVE, 0, 0, 0},
      {WM_MOUSEWHEEL, 0, 0, 1},
      {WM_MOUSEWHEEL, MakeWParam(0, 120), 0, 0},
      {0x7777, 1, 2, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(Proc(c.msg, c.w, c.l), c.result) << std::hex << c.msg;
}

TEST_F(NullWindowTest, KeysAreSplitIntoGenericAndSidedCodes) {
  Create();
  // Ctrl and Alt are reported twice, as the generic code and as the sided one, and the
  // extended-key bit picks the right side: 17 with 162, or 17 with 163. A repeat, marked by the
  // previous-down bit, keeps the key held but isn't a new press.
  struct Case {
    const char* name;
    uint32_t msg;
    uint64_t vk;
    int64_t l;
    std::vector<int> heldBefore;  // keys already down (for the key-up cases)
    const char* want;             // what the input state received
  } cases[] = {
      {"letter", WM_KEYDOWN, 'A', 1, {}, "held 65 | pressed 65"},
      {"letter repeat", WM_KEYDOWN, 'A', 1 | kKeyPrevDown, {}, "held 65"},
      {"left Ctrl", WM_KEYDOWN, VK_CONTROL, 1, {}, "held 17 162 | pressed 17 162"},
      {"right Ctrl", WM_KEYDOWN, VK_CONTROL, 1 | kKeyExtended, {}, "held 17 163 | pressed 17 163"},
      {"left Alt", WM_SYSKEYDOWN, VK_MENU, 1, {}, "held 18 164 | pressed 18 164"},
      {"right Alt", WM_SYSKEYDOWN, VK_MENU, 1 | kKeyExtended, {}, "held 18 165 | pressed 18 165"},
      {"right Alt up", WM_SYSKEYUP, VK_MENU, 1 | kKeyExtended, {18, 165}, "released 18 165"},
      {"left Ctrl up", WM_KEYUP, VK_CONTROL, 1, {17, 162}, "released 17 162"},
      {"Shift is not split", WM_KEYDOWN, VK_SHIFT, 1, {}, "held 16 | pressed 16"},
      {"process key dropped", WM_KEYDOWN, VK_PROCESSKEY, 1, {}, ""},
      {"0xF2 dropped", WM_KEYDOWN, 0xF2, 1, {}, ""},
      {"process key up is delivered", WM_KEYUP, VK_PROCESSKEY, 1, {229}, "released 229"},
      {"other system key", WM_SYSKEYDOWN, 'X', 1 | kKeyAltDown, {}, "held 88 | pressed 88"},
  };
  for (const auto& c : cases) {
    IO_ResetState();
    // Must come after the reset, which would clear the held keys again.
    for (int k : c.heldBefore) g_IOState.msg.keyHeld[k] = 1;
    EXPECT_EQ(Proc(c.msg, c.vk, c.l), 0) << c.name;
    EXPECT_EQ(InputSummary(), c.want) << c.name;
  }
}

TEST_F(NullWindowTest, ModifierMaskComesFromTheKeyState) {
  Create();
  // Shift counts 1, Alt 2 and Ctrl 4, whichever side is down. Left Shift, right Alt and left Ctrl
  // together give 1 + 2 + 4 = 7.
  struct Case {
    std::vector<int> down;
    int mask;
  } cases[] = {
      {{}, 0}, {{VK_LSHIFT}, 1}, {{VK_RSHIFT}, 1}, {{VK_LMENU}, 2}, {{VK_RCONTROL}, 4},
      {{VK_LSHIFT, VK_RMENU, VK_LCONTROL}, 7},
  };
  for (const auto& c : cases) {
    // The key state belongs to the driver and not to the input state, so IO_ResetState wouldn't
    // clear the keys of the previous case.
    d->ClearKeyState();
    for (int k : c.down) d->SetKeyDown(k, true);
    EXPECT_EQ(Window_ModifierMask(), c.mask);
    IO_ResetState();
    Window_KeyDown('K', false);
    Window_KeyUp('K');
    EXPECT_EQ(InputSummary(), "pressed 75 | released 75") << "modifiers never change what a key reports";
  }
}

TEST_F(NullWindowTest, AltEnterTogglesFullscreenOnlyWhenAllowed) {
  Create();
  // Alt+Enter arrives as the keyboard-menu system command with the key in lParam, not as a normal
  // key message.
  auto altEnter = [&] { return Proc(WM_SYSCOMMAND, SC_KEYMENU, VK_RETURN); };
  EXPECT_EQ(altEnter(), 0);
  EXPECT_EQ(g_pSharedRunnerBlock->fullscreenWanted, 1);
  EXPECT_EQ(d->Fullscreen(), FullscreenMode::Desktop);
  // The windowed size is stored on the way into fullscreen, before the window grows, so it is 640
  // and not the screen's width.
  EXPECT_EQ(g_DisplayState.savedWindowedWidth, 640);
  EXPECT_EQ(g_DisplayState.resetCountdown, kDisplayResetFrames);
  EXPECT_EQ(altEnter(), 0);
  EXPECT_EQ(g_pSharedRunnerBlock->fullscreenWanted, 0);
  EXPECT_EQ(d->Fullscreen(), FullscreenMode::Windowed);

  g_WindowStartup.allowFullscreenSwitching = false;
  // With switching forbidden the key is still consumed; it just doesn't change the mode.
  EXPECT_EQ(altEnter(), 0) << "swallowed";
  EXPECT_EQ(g_pSharedRunnerBlock->fullscreenWanted, 0);
  EXPECT_EQ(Proc(WM_SYSCOMMAND, SC_KEYMENU, 'f'), 0);  // other menu keys: default
}

// The runner's message box leaves full screen first and is titled with the
// window's caption, above every other window.
TEST_F(NullWindowTest, TheMessageBoxLeavesFullscreenFirst) {
  // Notes the fullscreen wish at the moment the box would appear, because a check after the call
  // couldn't tell which came first. The flag starts as true, so a box that is never shown doesn't
  // pass as correct.
  struct Recording : MessageBoxes {
    std::vector<MessageBoxRequest> requests;
    bool fullscreenWhenShown = true;
    int32_t Show(const MessageBoxRequest& request) override {
      requests.push_back(request);
      fullscreenWhenShown = g_pSharedRunnerBlock->fullscreenWanted != 0;
      return 0;
    }
  } boxes;
  SetMessageBoxes(&boxes);
  g_WindowStartup.caption = "The game";
  Create();
  Window_GetDisplay().SetFullscreen(true);
  ASSERT_EQ(g_pSharedRunnerBlock->fullscreenWanted, 1);
  ShowMessageBox("INTERNAL ERROR");
  // The recorder is a local object, so it is taken out before the ASSERT below, which could leave
  // the test early with the global still pointing to it.
  SetMessageBoxes(nullptr);
  ASSERT_EQ(boxes.requests.size(), 1u);
  EXPECT_FALSE(boxes.fullscreenWhenShown);
  EXPECT_EQ(d->Fullscreen(), FullscreenMode::Windowed);
  EXPECT_EQ(boxes.requests[0].title, "The game");
  EXPECT_EQ(boxes.requests[0].text, "INTERNAL ERROR");
  EXPECT_TRUE(boxes.requests[0].topmost);
}

TEST_F(NullWindowTest, AltF4StillClosesTheWindow) {
  Create();
  // The ban on fullscreen switching swallows Alt+Enter. It must not swallow Alt+F4 too.
  g_WindowStartup.allowFullscreenSwitching = false;
  EXPECT_EQ(Proc(WM_SYSKEYDOWN, VK_F4, 1 | kKeyAltDown), 0);
  EXPECT_EQ(InputSummary(), "") << "Alt+F4 is not a key report";
  EXPECT_EQ(release.text, "###game_end###254\n");
  // The game end line is written inside the procedure, but the quit request is only a posted
  // message until the pump handles it.
  EXPECT_TRUE(Window_PumpMessages());
  EXPECT_TRUE(g_Window.quitRequested);
}

TEST_F(NullWindowTest, CloseWritesTheGameEndLineAndQuits) {
  Create();
  EXPECT_EQ(Proc(WM_CLOSE), 0);
  EXPECT_EQ(release.text, "###game_end###254\n");
  EXPECT_NE(d->Window(), 0u) << "the window stays until shutdown";
  std::vector<Message> q = Drain();
  // Closing posts exactly one message, a quit with exit code 0, and nothing that destroys the
  // window.
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0], (Message{0, WM_QUIT, 0, 0}));

  // As a thread message too.
  release.text.clear();
  // This message goes through the queue without a window handle, so the pump has to handle it by
  // itself instead of passing it to the window procedure.
  d->PostThreadMessage(WM_CLOSE, 0, 0);
  EXPECT_TRUE(Window_PumpMessages());
  EXPECT_EQ(release.text, "###game_end###254\n");
}

TEST_F(NullWindowTest, DestroyEndsInQuit) {
  Create();
  // Queued ahead of the destruction on purpose: by the time the pump reaches it the window is
  // gone, and the move to 1,2 must not show up in the input state.
  d->PostMessage(g_Window.mainWindow, WM_MOUSEMOVE, 0, MakeLParam(1, 2));
  Window_Destroy(g_Window.mainWindow);
  EXPECT_EQ(g_Window.mainWindow, 0u);
  EXPECT_EQ(d->Window(), 0u);
  EXPECT_TRUE(Window_PumpMessages());
  EXPECT_TRUE(g_Window.quitRequested);
  EXPECT_EQ(InputSummary(), "") << "messages for a destroyed window are dropped";
}

TEST_F(NullWindowTest, ButtonsReachTheInputLayerAndCaptureTheMouse) {
  Create();
  struct Case {
    uint32_t msg;
    uint64_t w;
    const char* want;
    // The count runs on from case to case, so the order of the table matters: five presses raise
    // it from 1 to 5 and the releases bring it back to 0. Releases over the frame, the non-client
    // messages, count too, since a button may be let go there.
    int capture;
  } cases[] = {
      {WM_LBUTTONDOWN, MK_LBUTTON, "buttons +1 =1 | contacts 0", 1},
      {WM_RBUTTONDOWN, MK_RBUTTON, "buttons +2 =2", 2},
      {WM_MBUTTONDOWN, MK_MBUTTON, "buttons +3 =3", 3},
      {WM_XBUTTONDOWN, MakeWParam(0, XBUTTON1), "buttons +4 =4", 4},
      {WM_XBUTTONDOWN, MakeWParam(0, XBUTTON2), "buttons +5 =5", 5},
      {WM_XBUTTONUP, MakeWParam(0, XBUTTON2), "buttons -5", 4},
      {WM_NCXBUTTONUP, MakeWParam(0, XBUTTON1), "buttons -4", 3},
      {WM_NCMBUTTONUP, 0, "buttons -3", 2},
      {WM_RBUTTONUP, 0, "buttons -2", 1},
      {WM_NCLBUTTONUP, 0, "buttons -1", 0},
      {WM_LBUTTONUP, 0, "buttons -1", 0},  // an extra release never goes below 0
  };
  for (const auto& c : cases) {
    IO_ResetState();
    // The coordinates are signed 16-bit values. While the mouse is captured it can be left of or
    // above the client area, as with -4.
    EXPECT_EQ(Proc(c.msg, c.w, MakeLParam(-4, 7)), 0);
    EXPECT_EQ(InputSummary(), c.want) << std::hex << c.msg;
    EXPECT_EQ(g_Window.captureCount, c.capture) << std::hex << c.msg;
    // The driver holds the capture for as long as at least one button is down, not just for the
    // latest one.
    EXPECT_EQ(d->Captured(), c.capture > 0) << std::hex << c.msg;
  }
  Proc(WM_LBUTTONDOWN, 0, 0);
  // lParam names the window that receives the capture. Only a loss to some other window, or to
  // none, sets the count back to 0.
  Proc(WM_CAPTURECHANGED, 0, static_cast<int64_t>(g_Window.mainWindow));
  EXPECT_EQ(g_Window.captureCount, 1) << "capture moving to this window keeps the count";
  Proc(WM_CAPTURECHANGED, 0, 0);
  EXPECT_EQ(g_Window.captureCount, 0);
}

TEST_F(NullWindowTest, WallpaperModeTakesNoCapture) {
  Create();
  g_CommandLine.wallpaper = true;
  Proc(WM_LBUTTONDOWN, 0, MakeLParam(1, 1));
  EXPECT_EQ(g_Window.captureCount, 0);
  EXPECT_FALSE(d->Captured());
  Proc(WM_LBUTTONUP, 0, MakeLParam(1, 1));
  // No reset happens between press and release, so the summary shows just the final state: button
  // 1 released and its contact gone.
  EXPECT_EQ(InputSummary(), "buttons -1") << "down and up both reached the input state";
}

TEST_F(NullWindowTest, WheelMovesAndCharactersReachTheInputLayer) {
  Create();
  // The wheel reports the signed high word divided by 120: -240 gives -2 and 60 gives 0.5,
  // whatever buttons or modifiers the low word holds. A character arrives as a whole code point,
  // 0x1F600 = 128512, and isn't split into two halves.
  struct Case {
    uint32_t msg;
    uint64_t w;
    int64_t l;
    const char* want;
  } cases[] = {
      {WM_MOUSEWHEEL, MakeWParam(0, 120), MakeLParam(5, 6), "wheel up 1"},
      {WM_MOUSEWHEEL, MakeWParam(0, static_cast<uint32_t>(-240)), 0, "wheel down -2"},
      {WM_MOUSEWHEEL, MakeWParam(MK_SHIFT | MK_CONTROL | MK_LBUTTON | MK_RBUTTON | MK_MBUTTON, 60), 0, "wheel up 0.5"},
      {WM_MOUSEWHEEL, 0, 0, ""},
      {WM_MOUSEMOVE, 0, MakeLParam(-20, 30000), "mouse -20,30000"},
      {WM_CHAR, 0x1F600, 1, "chars 128512"},
      {WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0, "devicechange pending"},
  };
  for (const auto& c : cases) {
    IO_ResetState();
    Proc(c.msg, c.w, c.l);
    EXPECT_EQ(InputSummary(), c.want) << std::hex << c.msg;
  }
}

// A device change polls the legacy joysticks before it asks for the pads to be
// enumerated again.
std::vector<bool> g_PadsPendingAtPoll;
// Stores what the pad flag is at the moment of each poll, which is the only way to see the order
// of the two steps from outside.
bool RecordingJoystickRead(int32_t, LegacyJoystickState*) {
  g_PadsPendingAtPoll.push_back(g_IOState.deviceChangePending);
  return false;
}

TEST_F(NullWindowTest, ADeviceChangePollsTheJoysticksBeforeThePads) {
  Create();
  bool (*const saved)(int32_t, LegacyJoystickState*) = g_LegacyJoystickRead;
  g_LegacyJoystickRead = RecordingJoystickRead;
  Joystick_Reset();
  Joystick_SetHandlersPresent(true);
  g_PadsPendingAtPoll.clear();
  Proc(WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
  // Two polls are expected, and both must still see the flag unset; it may be set only afterwards.
  EXPECT_EQ(g_PadsPendingAtPoll, (std::vector<bool>{false, false})) << "joysticks 0 and 1, before the pads";
  EXPECT_TRUE(g_IOState.deviceChangePending);
  // The joystick state and the read function are global, so they are put back for the tests that
  // follow.
  Joystick_SetHandlersPresent(false);
  Joystick_Reset();
  g_LegacyJoystickRead = saved;
}

// ---------------------------------------------------------------------------
// Display resets.
TEST_F(NullWindowTest, SizeChangesStartTheDisplayResetCountdown) {
  // The first size message (creation's) is ignored.
  Window_Create(640, 480);
  EXPECT_FALSE(g_Window.firstSize);
  EXPECT_EQ(g_DisplayState.resetCountdown, 0);
  EXPECT_FALSE(g_DisplayState.sizeChanged);

  // The rectangle in the driver is changed together with the message, as in a real resize, so both
  // sources of the size agree.
  d->SetWindowRect({0, 0, 800, 600});
  Proc(WM_SIZE, SIZE_RESTORED, MakeLParam(800, 600));
  EXPECT_EQ(g_DisplayState.resetCountdown, 10);
  EXPECT_TRUE(g_DisplayState.sizeChanged);
  EXPECT_EQ(g_DisplayState.requestedWidth, 800);
  EXPECT_EQ(g_DisplayState.requestedHeight, 600);

  // Not while a countdown runs.
  g_DisplayState.resetCountdown = 4;
  d->SetWindowRect({0, 0, 900, 700});
  Proc(WM_SIZE, SIZE_RESTORED, MakeLParam(900, 700));
  EXPECT_EQ(g_DisplayState.resetCountdown, 4);
  EXPECT_EQ(g_DisplayState.requestedWidth, 800);

  // Not while the swap chain resizes, nor in fullscreen.
  g_DisplayState.resetCountdown = 0;
  // While the swap chain resizes, the size message is its own echo. Starting a countdown for it
  // would lead to one reset after another.
  g_DisplayState.resizeInProgress = true;
  Proc(WM_SIZE, SIZE_RESTORED, MakeLParam(900, 700));
  EXPECT_EQ(g_DisplayState.resetCountdown, 0);
  g_DisplayState.resizeInProgress = false;
  g_pSharedRunnerBlock->fullscreenWanted = 1;
  Proc(WM_SIZE, SIZE_RESTORED, MakeLParam(900, 700));
  EXPECT_EQ(g_DisplayState.resetCountdown, 0);
  g_pSharedRunnerBlock->fullscreenWanted = 0;

  // Minimising: the client area is empty, so the requested size is -1, -1.
  d->Show(ShowCommand::Minimize);
  Proc(WM_SIZE, SIZE_MINIMIZED, 0);
  EXPECT_EQ(g_DisplayState.resetCountdown, 10);
  EXPECT_EQ(g_DisplayState.requestedWidth, -1);
  EXPECT_EQ(g_DisplayState.requestedHeight, -1);
}

TEST_F(NullWindowTest, DraggingAnEdgeResetsOnceAtTheEnd) {
  Create();
  Proc(WM_SIZING);
  EXPECT_TRUE(g_Window.sizing);
  // The message that ends the drag carries no size, so the final 1000 x 700 has to be read from
  // the driver's window.
  d->SetWindowRect({0, 0, 1000, 700});
  Proc(WM_SIZE, SIZE_RESTORED, MakeLParam(1000, 700));
  EXPECT_EQ(g_DisplayState.resetCountdown, 0) << "nothing while dragging";
  g_DisplayState.resetCountdown = 3;  // even a running countdown restarts
  Proc(WM_EXITSIZEMOVE);
  EXPECT_FALSE(g_Window.sizing);
  EXPECT_EQ(g_DisplayState.resetCountdown, 10);
  EXPECT_EQ(g_DisplayState.requestedWidth, 1000);
  EXPECT_EQ(g_DisplayState.requestedHeight, 700);
  // Without a drag, the end message does nothing; a finished drag never asks for less than 1 x 1.
  g_DisplayState.resetCountdown = 0;
  Proc(WM_EXITSIZEMOVE);
  EXPECT_EQ(g_DisplayState.resetCountdown, 0);
  d->Show(ShowCommand::Minimize);
  // A WM_SIZE with the same empty client area asks for -1 x -1. The end of a resize uses 1 x 1 as
  // its smallest size instead.
  Window_HandleThreadMessage(kWindowMsgResizeFinished, 0, 0);
  EXPECT_EQ(g_DisplayState.requestedWidth, 1);
  EXPECT_EQ(g_DisplayState.requestedHeight, 1);
}

TEST_F(NullWindowTest, ActivationInFullscreenResetsOrMinimises) {
  Create();
  SharedRunnerBlock& b = *g_pSharedRunnerBlock;
  // Fullscreen is wanted, neither as a borderless window nor held by the swap chain. On activation
  // this mismatch is what starts the display reset.
  b.fullscreenWanted = 1;
  b.borderlessFullscreen = 0;
  b.swapChainFullscreen = 0;
  b.hasFocus = 0;
  Proc(WM_NCACTIVATE, 1, 0);
  EXPECT_EQ(b.hasFocus, 1);
  EXPECT_EQ(main.text, "Trying to reset display as we're not in fullscreen\n");
  EXPECT_EQ(g_DisplayState.resetCountdown, 10);

  Proc(WM_ACTIVATE, WA_INACTIVE, 0);
  int32_t w = -1;
  d->GetClientSize(&w, nullptr);
  EXPECT_EQ(w, 0) << "exclusive fullscreen minimises when deactivated";
  // Activating the window again undoes the minimising, so the client width returns from 0 to 640.
  Proc(WM_ACTIVATE, WA_ACTIVE, 0);
  d->GetClientSize(&w, nullptr);
  EXPECT_EQ(w, 640);

  // Borderless fullscreen neither resets nor minimises.
  b.borderlessFullscreen = 1;
  main.text.clear();
  g_DisplayState.resetCountdown = 0;
  Proc(WM_NCACTIVATE, 1, 0);
  Proc(WM_ACTIVATE, WA_INACTIVE, 0);
  EXPECT_EQ(main.text, "");
  EXPECT_EQ(g_DisplayState.resetCountdown, 0);
  d->GetClientSize(&w, nullptr);
  EXPECT_EQ(w, 640);
}

TEST_F(NullWindowTest, ImeCandidateWindowLeavesFullscreen) {
  Create();
  Proc(WM_SYSCOMMAND, SC_KEYMENU, VK_RETURN);
  ASSERT_EQ(g_pSharedRunnerBlock->fullscreenWanted, 1);
  // Any other notification leaves the mode alone; 1 is just a code different from the
  // candidate-window one.
  Proc(WM_IME_NOTIFY, 1, 0);
  EXPECT_EQ(g_pSharedRunnerBlock->fullscreenWanted, 1);
  Proc(WM_IME_NOTIFY, IMN_OPENCANDIDATE, 0);
  EXPECT_EQ(g_pSharedRunnerBlock->fullscreenWanted, 0);
}

TEST_F(NullWindowTest, MinMaxInfoAddsTheBorderToTheBlockLimits) {
  g_WindowStartup.headerOptions = kHeaderSizeable;
  Create();
  SharedRunnerBlock& b = *g_pSharedRunnerBlock;
  MinMaxInfo info{};
  info.maxTrackSize = {5000, 5000};
  // lParam holds the address of the record, which the handler changes in place. Fields without a
  // limit keep what the caller put there.
  Proc(WM_GETMINMAXINFO, 0, reinterpret_cast<int64_t>(&info));
  EXPECT_EQ(info.minTrackSize, (Point{0, 0})) << "no limits set";
  EXPECT_EQ(info.maxTrackSize, (Point{5000, 5000}));
  b.minimumWidth = 200;
  b.minimumHeight = 100;
  b.maximumWidth = 1000;
  b.maximumHeight = 0;  // 0 or less: no limit
  Proc(WM_GETMINMAXINFO, 0, reinterpret_cast<int64_t>(&info));
  // The limits apply to the client area but the record wants outer sizes, so the sizeable frame is
  // added: 200 + 16 = 216 and 100 + 39 = 139. The maximum width becomes 1000 + 16 = 1016, while
  // the unlimited height stays at 5000.
  EXPECT_EQ(info.minTrackSize, (Point{216, 139}));
  EXPECT_EQ(info.maxTrackSize, (Point{1016, 5000}));
  EXPECT_EQ(Proc(WM_GETMINMAXINFO, 0, 0), 0) << "no record: nothing to fill";
}

// ---------------------------------------------------------------------------
// Touch pointers.
TEST_F(NullWindowTest, TouchPointersFillTheTableAndTheFirstTenSlots) {
  Create();
  Point o = d->ClientOrigin();
  // Pointer messages carry screen positions. Adding the client origin here means that the table
  // has to show the plain client values, 10 and 20, once the handler has subtracted it.
  auto at = [&](int x, int y) { return MakeLParam(o.x + x, o.y + y); };
  EXPECT_EQ(Proc(WM_POINTERDOWN, 40, at(10, 20)), 0);
  EXPECT_EQ(IO_TouchPointerTable[0].state, kTouchStateDown);
  EXPECT_EQ(IO_TouchPointerTable[0].pointerId, 40);
  EXPECT_EQ(IO_TouchPointerTable[0].x, 10);
  EXPECT_EQ(IO_TouchPointerTable[0].y, 20);
  EXPECT_EQ(Proc(WM_POINTERUPDATE, 40, at(11, 21)), 0);
  EXPECT_EQ(IO_TouchPointerTable[0].state, kTouchStateMoved);
  EXPECT_EQ(IO_TouchPointerTable[0].x, 11);
  EXPECT_EQ(Proc(WM_POINTERUP, 40, at(12, 22)), 0);
  // Lifting the finger frees the record, with state 0 and id -1, so that a later pointer can use
  // it.
  EXPECT_EQ(IO_TouchPointerTable[0].state, 0);
  EXPECT_EQ(IO_TouchPointerTable[0].pointerId, -1);
  EXPECT_EQ(InputSummary(), "") << "the contact went down and up again";
  // The device keeps the position of the release, 12,22, after the record itself is free.
  EXPECT_EQ(g_IOState.frame.deviceRawX[0], 12);
  EXPECT_EQ(g_IOState.frame.deviceRawY[0], 22);
  // An update without an earlier down has no record, so it must neither create one nor move device
  // 0.
  EXPECT_EQ(Proc(WM_POINTERUPDATE, 99, at(1, 1)), 0) << "an unknown pointer gets the default result";
  EXPECT_EQ(g_IOState.frame.deviceRawX[0], 12);
}

TEST_F(NullWindowTest, EleventhPointerHasNoSlotAndThe129thIsNotTracked) {
  Create();
  for (int i = 0; i < kTouchPointerCount; ++i)
    EXPECT_EQ(Proc(WM_POINTERDOWN, static_cast<uint64_t>(100 + i), 0), 0) << i;
  EXPECT_EQ(InputSummary(), "contacts 0 1 2 3 4 5 6 7 8 9") << "records 0..9 are devices 0..9";
  // Pointers take records in the order they arrive, so record 10 holds id 100 + 10. It is tracked
  // in the table although only the first ten records feed a device.
  EXPECT_EQ(IO_TouchPointerTable[10].pointerId, 110);
  EXPECT_EQ(IO_TouchPointerTable[127].pointerId, 227);
  EXPECT_EQ(Proc(WM_POINTERDOWN, 500, 0), 0);  // default processing
  // A full table refuses the new pointer and doesn't push out an older one.
  for (const auto& t : IO_TouchPointerTable) EXPECT_NE(t.pointerId, 500);
}

TEST_F(NullWindowTest, LosingFocusReleasesActiveTouchRecords) {
  Create();
  Proc(WM_POINTERDOWN, 7, 0);
  Proc(WM_POINTERDOWN, 8, 0);
  // The second pointer is moved as well, so the release is tried on a record that is down and on
  // one that has moved.
  Proc(WM_POINTERUPDATE, 8, 0);
  IO_TouchPointerTable[5] = {static_cast<int32_t>(0x80000001u), 3, 3, 0, 0};  // in use without the release bit
  Proc(WM_KILLFOCUS);
  EXPECT_EQ(g_pSharedRunnerBlock->hasFocus, 0);
  for (int i : {0, 1}) {
    EXPECT_EQ(IO_TouchPointerTable[i].state, 0) << i;
    EXPECT_EQ(IO_TouchPointerTable[i].pointerId, -1) << i;
  }
  // Only records with the release bit are let go when the focus is lost, so this one keeps its
  // state.
  EXPECT_EQ(IO_TouchPointerTable[5].state, static_cast<int32_t>(0x80000001));
  Proc(WM_SETFOCUS);
  EXPECT_EQ(g_pSharedRunnerBlock->hasFocus, 1);
}

// ---------------------------------------------------------------------------
// Activation and the pause event.
TEST_F(NullWindowTest, DeactivationTowardsAnotherApplicationPausesForOneFrame) {
  Create();
  // lParam is the window being activated. A non-zero handle means that the focus stays inside this
  // application, so no pause is due.
  Proc(WM_ACTIVATE, WA_INACTIVE, 12345);  // another window of this application
  PauseEvent_Update();
  EXPECT_FALSE(g_Window.pauseRegistered);
  Proc(WM_ACTIVATE, WA_INACTIVE, 0);
  EXPECT_FALSE(g_Window.pauseRegistered) << "registered by the next frame";
  PauseEvent_Update();
  EXPECT_TRUE(g_Window.pauseRegistered);
  // The event lasts from one update to the next. The fourth update below finds nothing to do, so
  // each of the two lines appears once.
  PauseEvent_Update();
  EXPECT_FALSE(g_Window.pauseRegistered);
  PauseEvent_Update();
  EXPECT_EQ(main.text, "Pause event has been registered for this frame\nPause event has been unregistered\n");
}

TEST_F(NullWindowTest, ApplicationActivationClearsKeyboardAndMouse) {
  Create();
  Proc(WM_KEYDOWN, 'A', 1);
  Proc(WM_RBUTTONDOWN, MK_RBUTTON, 0);
  Proc(WM_CHAR, 'a', 1);
  // Losing the application's focus hides later key-up messages from the window, so keys and
  // buttons are cleared here or they would stay held.
  Proc(WM_ACTIVATEAPP, 0, 0);
  EXPECT_EQ(g_pSharedRunnerBlock->hasFocus, 0);
  EXPECT_EQ(InputSummary(), "chars 97") << "keys and device 0's buttons are cleared, the text stays";
  Proc(WM_ACTIVATEAPP, 1, 0);
  EXPECT_EQ(g_pSharedRunnerBlock->hasFocus, 1);
}

// ---------------------------------------------------------------------------
// Mouse hook, frame timer, bringing to front.
TEST_F(NullWindowTest, MouseHookIsRefusedAndTheHookProcForwardsRelativeToTheMonitor) {
  Create();
  Window_SetMouseHook(true);
  // The null driver refuses the hook, so both flags must end up false even though the request was
  // logged first.
  EXPECT_FALSE(g_Window.hookInstalled);
  EXPECT_FALSE(g_Window.hookMode);
  EXPECT_NE(release.text.find("#######!!!!!####### Hooking Mouse Input\n"), std::string::npos);
  EXPECT_NE(release.text.find("Unable to hook mouse input"), std::string::npos);
  Window_SetMouseHook(false);

  g_Window.monitorOriginX = 100;
  g_Window.monitorOriginY = -50;
  // Code 0 is the hook action that must be handled. The screen position is taken relative to the
  // monitor: 130 - 100 = 30 and -20 - (-50) = 30.
  EXPECT_EQ(Window_MouseHookProc(0, WM_LBUTTONDOWN, 130, -20), 0);
  EXPECT_EQ(Window_MouseHookProc(1, WM_LBUTTONDOWN, 130, -20), 0);  // not an action: passed on only
  EXPECT_EQ(InputSummary(), "buttons +1 =1 | contacts 0");
  EXPECT_EQ(IO_TouchPointerTable[0].x, 30);
  // The variable is static so that the lambda can use it without a capture and still convert to a
  // plain function pointer.
  static bool occluded = true;
  g_WindowWallpaperOccluded = [] { return occluded; };
  Window_MouseHookProc(0, WM_MOUSEMOVE, 1, 1);
  // The callback is global and is removed again, so no later test runs with an occluded wallpaper.
  g_WindowWallpaperOccluded = nullptr;
  EXPECT_EQ(InputSummary(), "buttons +1 =1 | contacts 0") << "nothing while the wallpaper is covered";
}

// The occlusion test: the monitors clipped to the window, less every other
// window; covered when nothing of them is left.
TEST(WindowWallpaper, CoveredWhenNothingOfTheMonitorsInTheWindowIsLeft) {
  using R = wnd::Rect;
  const std::vector<R> two = {{0, 0, 100, 100}, {100, 0, 200, 100}};
  const struct {
    const char* what;
    std::vector<R> monitors;
    R window;
    std::vector<R> others;
    // The expected answer. The hole spans x 90 to 110 and so touches both monitors; only the fifth
    // window closes it. A window off every monitor starts with nothing left to cover and so counts
    // as covered, while a single free row, 99, is enough to count as visible.
    bool covered;
  } cases[] = {
      {"no other window", two, {0, 0, 200, 100}, {}, false},
      {"one window over both monitors", two, {0, 0, 200, 100}, {{-10, -10, 210, 110}}, true},
      {"one monitor covered, the other free", two, {0, 0, 200, 100}, {{0, 0, 100, 100}}, false},
      {"two windows, one on each monitor", two, {0, 0, 200, 100}, {{0, 0, 100, 100}, {100, 0, 200, 100}}, true},
      {"four windows round a hole", two, {0, 0, 200, 100},
       {{0, 0, 200, 40}, {0, 60, 200, 100}, {0, 40, 90, 60}, {110, 40, 200, 60}}, false},
      {"the hole closed as well", two, {0, 0, 200, 100},
       {{0, 0, 200, 40}, {0, 60, 200, 100}, {0, 40, 90, 60}, {110, 40, 200, 60}, {90, 40, 110, 60}}, true},
      {"the window on the first monitor only, covered there", two, {0, 0, 100, 100}, {{0, 0, 100, 100}}, true},
      {"the window off every monitor", two, {300, 0, 400, 100}, {}, true},
      {"an empty window over everything covers nothing", two, {0, 0, 200, 100}, {{0, 0, 0, 0}}, false},
      {"a window one pixel short", two, {0, 0, 200, 100}, {{0, 0, 200, 99}}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(Window_RectsCovered(c.monitors, c.window, c.others), c.covered) << c.what;
}

TEST(WindowFrameTimer, DueTimeIsOneFrameInHundredNanoseconds) {
  // The rate is cut to a whole number before the division: 30.9 becomes 30, and 10,000,000 / 30 =
  // 333333. Rates below 1, not-a-number and infinity all use 1 frame per second. The result is
  // negative because waitable timers read that as a time relative to now.
  struct Case {
    double fps;
    int64_t due;
  } cases[] = {
      {60.0, -166666}, {30.9, -333333}, {1.0, -10000000}, {0.5, -10000000}, {0.0, -10000000}, {-5.0, -10000000},
      {std::numeric_limits<double>::quiet_NaN(), -10000000}, {std::numeric_limits<double>::infinity(), -10000000},
  };
  for (const auto& c : cases) EXPECT_EQ(Window_FrameTimerDueTime(c.fps), c.due) << c.fps;
}

TEST_F(NullWindowTest, FrameTimerRoutineRunsOneStep) {
  static int steps = 0;
  steps = 0;
  // The comma expression counts the call and then returns 60 as the step's result. The counter is
  // static so that the lambda needs no capture.
  g_WindowRunMainLoopStep = [] { return ++steps, 60; };
  Window_FrameTimerRoutine();
  g_WindowRunMainLoopStep = nullptr;
  EXPECT_EQ(steps, 1);
  Window_FrameTimerRoutine();  // without a main loop: nothing
}

TEST_F(NullWindowTest, BringToFrontRestoresAMinimisedWindow) {
  Window_BringToFront();  // no window yet: nothing
  Create();
  d->Show(ShowCommand::Minimize);
  Window_BringToFront();
  int32_t w = 0;
  d->GetClientSize(&w, nullptr);
  EXPECT_EQ(w, 640);
}

TEST_F(NullWindowTest, CaptionAndCursorThroughTheBuiltInDisplay) {
  Create();
  IWindowDisplay& display = Window_GetDisplay();
  display.SetCaption("Score: 10", false);
  EXPECT_EQ(d->Title(), "Score: 10");
  // In fullscreen the unforced title change below is dropped, not kept for later. The forced one
  // goes through, and a null caption becomes an empty title.
  display.SetFullscreen(true);
  display.SetCaption("Score: 20", false);
  EXPECT_EQ(d->Title(), "Score: 10") << "fullscreen keeps the title unless forced";
  display.SetCaption(nullptr, true);
  EXPECT_EQ(d->Title(), "");
  display.SetCursor(kCursorHand);
  EXPECT_EQ(d->CursorShape(), kCursorHand);
  EXPECT_EQ(g_Window.currentCursor, kCursorHand);
  display.SetCursor(kCursorNone);
  EXPECT_FALSE(d->CursorShown());
  EXPECT_EQ(g_DisplayState.cursorSetting, -1);
  display.SetCursor(99);  // not a cursor code: nothing
  EXPECT_EQ(g_Window.currentCursor, kCursorNone);
  // The game option outranks the requested shape: while it is off, even a valid cursor code leaves
  // the cursor hidden.
  g_WindowStartup.showCursorOption = false;
  display.SetCursor(kCursorIBeam);
  EXPECT_FALSE(d->CursorShown());
  // The system asks for the cursor again whenever the mouse moves over the client area. The answer
  // must follow the hidden state and not bring back the last shape.
  Proc(WM_SETCURSOR, 0, HTCLIENT);
  EXPECT_EQ(d->CursorShape(), kCursorNone);
}

TEST_F(NullWindowTest, BadParametersNeverCrash) {
  Create();
  // The values fill or empty the low word, the lower half and the whole parameter, and include the
  // smallest 64-bit number, so they reach the limits of each way a handler may split its
  // parameters.
  const uint64_t words[] = {0, 1, 0xFFFF, 0xFFFFFFFFull, ~0ull};
  const int64_t longs[] = {0, -1, 0x7FFFFFFF, std::numeric_limits<int64_t>::min()};
  for (uint32_t msg = 0; msg < 0x300; ++msg) {
    // The first of these takes lParam as the address of a record to fill in, so an arbitrary
    // number can't be passed to it.
    if (msg == WM_GETMINMAXINFO || msg == WM_CLOSE || msg == WM_DESTROY) continue;  // pointer / ends the run
    if (msg == WM_SYSCOMMAND) continue;  // SC_CLOSE ends the run
    for (uint64_t w : words)
      for (int64_t l : longs) Window_Proc(g_Window.mainWindow, msg, w, l);
  }
  for (uint32_t msg : {kWindowMsgSizeChanged, kWindowMsgResizeFinished, 0xFFFFFFFFu})
    for (uint64_t w : words)
      for (int64_t l : longs) Window_HandleThreadMessage(msg, w, l);
  // No results are compared: the test passes if every call returns. State left by one message
  // stays for the next, so odd combinations are covered too.
  SUCCEED();
}
