// The runner's window on the SDL driver (offscreen video): synthetic SDL events go
// through the message queue and the window procedure to the input layer, the
// display reset countdown, the pause event and the game end path.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "drivers/window/window_test_support.h"

using namespace wnd;
using window_test::InputSummary;
using window_test::WindowFixture;

namespace {

// Starts a test with a 640 by 480 window on the SDL driver, an empty input state and empty logs.
// The helpers build SDL events; Push queues them and Pump runs them through to the input layer. d
// points to the driver that Get() returns and is not owned here, and id marks events as meant for
// this window.
struct SdlRunnerWindowTest : WindowFixture {
  Driver* d = nullptr;
  uint32_t id = 0;
  void SetUp() override {
    WindowFixture::SetUp();
    // False asks for the normal driver; the headless test below passes true.
    ASSERT_TRUE(Window_InitDriver(false)) << release.text;
    d = &Get();
    ASSERT_STREQ(d->Name(), "sdl");
    // The startup values must be in place before Window_Create, which makes the window from them.
    g_WindowStartup.headerOptions = kHeaderShowCursor | kHeaderSizeable;
    g_WindowStartup.caption = "Runner window";
    Window_Create(640, 480);
    ASSERT_NE(g_Window.mainWindow, 0u) << release.text;
    id = SDL_GetWindowID(d->SdlWindow());
    // Handles the events that making the window queued. The input state and the logs are cleared
    // after it, so tests can compare them with exact texts.
    Pump();
    IO_ResetState();
    release.text.clear();
    main.text.clear();
  }
  // True means that the message loop is to end, as after a close or the window's destruction;
  // false means carry on.
  bool Pump() { return Window_PumpMessages(); }
  // SDL_PushEvent gives 1 when the event was queued, 0 when a filter dropped it. A failed
  // assertion here leaves Push but not the test that called it.
  void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
  // The modifiers travel in the event itself, so a test can send Alt+Enter without an Alt key
  // event. NumLock is on by default, which makes keypad 4 a digit.
  SDL_Event Key(bool down, SDL_Scancode sc, uint16_t mod = KMOD_NUM) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = id;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = sc;
    e.key.keysym.mod = mod;
    return e;
  }
  SDL_Event Text(const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = id;
    // The event was zeroed and the last byte is left alone, so the text is terminated even when it
    // is cut.
    std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
    return e;
  }
  SDL_Event Button(bool down, uint8_t button, int x, int y) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = id;
    e.button.button = button;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    return e;
  }
  SDL_Event Wheel(int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = id;
    e.wheel.y = y;
    e.wheel.preciseY = static_cast<float>(y);
    return e;
  }
  SDL_Event Motion(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = id;
    e.motion.x = x;
    e.motion.y = y;
    return e;
  }
  // SDL gives touch positions as fractions of the window, 0 to 1, not in pixels. No window id is
  // set.
  SDL_Event Finger(uint32_t type, SDL_FingerID f, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = f;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
  }
  // data1 and data2 stay 0; a caller that needs a size sets them afterwards.
  SDL_Event WindowEvent(SDL_WindowEventID ev) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = id;
    e.window.event = ev;
    return e;
  }
};

}  // namespace

TEST_F(SdlRunnerWindowTest, OpensAtTheGameSizeWithItsCaption) {
  int w = 0, h = 0;
  SDL_GetWindowSize(d->SdlWindow(), &w, &h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  EXPECT_STREQ(SDL_GetWindowTitle(d->SdlWindow()), "Runner window");
  EXPECT_EQ(g_pSharedRunnerBlock->windowHandle, g_Window.mainWindow);
  EXPECT_FALSE(g_Window.firstSize);
  // The size that comes with creation must not count as a change that starts a display reset.
  EXPECT_EQ(g_DisplayState.resetCountdown, 0);
  EXPECT_TRUE(d->CursorShown());
}

TEST_F(SdlRunnerWindowTest, EventsReachTheInputLayer) {
  // Each case starts from an empty input state; the summary shows the message
  // side the window procedure wrote (key numbers are virtual keys).
  struct Case {
    const char* name;
    std::vector<SDL_Event> events;
    // Text from InputSummary: held is what is still down after the pump, pressed and released what
    // changed during it. Left Ctrl gives both 17, the general key, and 162, the left one; right
    // Shift gives just 16. For buttons, -1 is a release, +2 a press and =2 a button still down.
    // The second keypad 4 comes without NumLock and is key 37, which Left already holds, so no new
    // number appears.
    std::string want;
  } cases[] = {
      {"letter", {Key(true, SDL_SCANCODE_A), Key(false, SDL_SCANCODE_A)}, "pressed 65 | released 65"},
      {"digits and function keys", {Key(true, SDL_SCANCODE_7), Key(true, SDL_SCANCODE_F12)},
       "held 55 123 | pressed 55 123"},
      {"left Ctrl then C",
       {Key(true, SDL_SCANCODE_LCTRL, KMOD_LCTRL), Key(true, SDL_SCANCODE_C, KMOD_LCTRL),
        Key(false, SDL_SCANCODE_C, KMOD_LCTRL), Key(false, SDL_SCANCODE_LCTRL, 0)},
       "pressed 17 67 162 | released 17 67 162"},
      {"right Alt", {Key(true, SDL_SCANCODE_RALT, KMOD_RALT)}, "held 18 165 | pressed 18 165"},
      {"right Shift is reported as Shift", {Key(true, SDL_SCANCODE_RSHIFT, KMOD_RSHIFT)}, "held 16 | pressed 16"},
      {"arrows and keypad",
       {Key(true, SDL_SCANCODE_LEFT), Key(true, SDL_SCANCODE_KP_4), Key(true, SDL_SCANCODE_KP_4, 0)},
       "held 37 100 | pressed 37 100"},
      {"backspace", {Key(true, SDL_SCANCODE_BACKSPACE)}, "held 8 | pressed 8"},
      {"text", {Text("h\xC3\xA9\xF0\x9F\x98\x80")}, "chars 104 233 128512"},
      {"buttons",
       {Button(true, SDL_BUTTON_LEFT, 10, 20), Button(false, SDL_BUTTON_LEFT, 11, 21),
        Button(true, SDL_BUTTON_RIGHT, 1, 2), Button(true, SDL_BUTTON_MIDDLE, 1, 2),
        Button(true, SDL_BUTTON_X1, 1, 2), Button(true, SDL_BUTTON_X2, 1, 2)},
       "buttons -1 +2 =2 +3 =3 +4 =4 +5 =5"},
      {"wheel", {Wheel(-3)}, "wheel down -3"},
      {"motion", {Motion(33, 44)}, "mouse 33,44"},
      {"touch down", {Finger(SDL_FINGERDOWN, 5, 0.5f, 0.5f)}, "contacts 0"},
  };
  for (const auto& c : cases) {
    IO_ResetState();
    for (const auto& e : c.events) Push(e);
    // All events of a case go through one pump, and none of them may end the loop.
    EXPECT_FALSE(Pump()) << c.name;
    EXPECT_EQ(InputSummary(), c.want) << c.name;
  }
  // Left from the last case, the touch at 0.5, 0.5: 0.5 * 640 = 320 across and 0.5 * 480 = 240
  // down.
  EXPECT_EQ(IO_TouchPointerTable[0].x, 320);
  EXPECT_EQ(g_IOState.frame.deviceRawY[0], 240);
  // The left button was released, but right, middle, X1 and X2 were not. The count is window
  // state, which IO_ResetState between the cases leaves alone.
  EXPECT_EQ(g_Window.captureCount, 4) << "four buttons are still down";
}

TEST_F(SdlRunnerWindowTest, SizeChangeStartsTheTenFrameDisplayReset) {
  SDL_SetWindowSize(d->SdlWindow(), 800, 500);  // the video driver reports the new size
  Pump();
  EXPECT_TRUE(g_DisplayState.sizeChanged);
  EXPECT_EQ(g_DisplayState.resetCountdown, kDisplayResetFrames);
  EXPECT_EQ(g_DisplayState.requestedWidth, 800);
  EXPECT_EQ(g_DisplayState.requestedHeight, 500);

  // While the countdown runs a second change waits; a finished user resize does not.
  SDL_SetWindowSize(d->SdlWindow(), 700, 400);
  Pump();
  // The countdown from the first change is still running, so the request stays at 800.
  EXPECT_EQ(g_DisplayState.requestedWidth, 800);
  // A value other than the full count, so that a restart of the countdown can be seen.
  g_DisplayState.resetCountdown = 5;
  // Pushed by hand, because SDL sends this event for a resize from outside the program and not for
  // SDL_SetWindowSize. It carries the new width and height in data1 and data2.
  SDL_Event resized = WindowEvent(SDL_WINDOWEVENT_RESIZED);
  resized.window.data1 = 700;
  resized.window.data2 = 400;
  Push(resized);
  Pump();
  EXPECT_EQ(g_DisplayState.resetCountdown, kDisplayResetFrames);
  EXPECT_EQ(g_DisplayState.requestedWidth, 700);
  EXPECT_EQ(g_DisplayState.requestedHeight, 400);
  EXPECT_FALSE(g_Window.sizing);
}

TEST_F(SdlRunnerWindowTest, FocusLossReleasesTouchRecordsAndPausesOneFrame) {
  Push(Finger(SDL_FINGERDOWN, 1, 0.1f, 0.1f));
  Push(Finger(SDL_FINGERDOWN, 2, 0.2f, 0.2f));
  Pump();
  ASSERT_EQ(IO_TouchPointerTable[1].state, kTouchStateDown);
  Push(Key(true, SDL_SCANCODE_A));
  Pump();
  ASSERT_EQ(InputSummary(), "held 65 | pressed 65 | contacts 0 1");
  Push(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
  Pump();
  // Both touch slots must be free again, with state 0 and no pointer id, though no finger-up event
  // was sent.
  for (int i : {0, 1}) {
    EXPECT_EQ(IO_TouchPointerTable[i].state, 0) << i;
    EXPECT_EQ(IO_TouchPointerTable[i].pointerId, -1) << i;
  }
  EXPECT_EQ(g_pSharedRunnerBlock->hasFocus, 0);
  EXPECT_EQ(InputSummary(), "contacts 1") << "keys and device 0 are cleared";
  // The first update after the loss registers the pause event and the next one takes it back, so
  // it lasts one frame.
  PauseEvent_Update();
  EXPECT_TRUE(g_Window.pauseRegistered);
  PauseEvent_Update();
  EXPECT_FALSE(g_Window.pauseRegistered);

  Push(WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
  Pump();
  EXPECT_EQ(g_pSharedRunnerBlock->hasFocus, 1);
  // Getting the focus back must not register a pause of its own.
  PauseEvent_Update();
  EXPECT_FALSE(g_Window.pauseRegistered);
}

TEST_F(SdlRunnerWindowTest, CloseEndsTheGame) {
  Push(WindowEvent(SDL_WINDOWEVENT_CLOSE));
  EXPECT_TRUE(Pump());
  EXPECT_TRUE(g_Window.quitRequested);
  // The log was emptied in SetUp, so this also shows that nothing else was written.
  EXPECT_EQ(release.text, "###game_end###254\n");
  // Closing asks the game to end but leaves the window in place; destroying it is a separate step.
  EXPECT_NE(d->Window(), 0u);
}

// Alt is present just as a modifier on the Enter and F4 events. The first toggle uses Return with
// left Alt, the second keypad Enter with right Alt, so either Enter key and either Alt must work.
TEST_F(SdlRunnerWindowTest, AltF4EndsTheGameAndAltEnterTogglesFullscreen) {
  Push(Key(true, SDL_SCANCODE_RETURN, KMOD_LALT));
  EXPECT_FALSE(Pump());
  EXPECT_EQ(g_pSharedRunnerBlock->fullscreenWanted, 1);
  EXPECT_EQ(d->Fullscreen(), FullscreenMode::Desktop);
  Push(Key(true, SDL_SCANCODE_KP_ENTER, KMOD_RALT));
  EXPECT_FALSE(Pump());
  EXPECT_EQ(g_pSharedRunnerBlock->fullscreenWanted, 0);
  // Both Enter keys are key 13 and neither was released, so one number shows. The toggle does not
  // keep the key from the input layer.
  EXPECT_EQ(InputSummary(), "held 13 | pressed 13") << "Alt was never pressed by itself here, so no Alt key";

  Push(Key(true, SDL_SCANCODE_F4, KMOD_LALT));
  EXPECT_TRUE(Pump());
  EXPECT_EQ(release.text, "###game_end###254\n");
}

TEST_F(SdlRunnerWindowTest, HeadlessDriverStillMakesAWindow) {
  Window_Destroy(g_Window.mainWindow);
  // This pump also uses up the end of the loop, before the next window is made.
  EXPECT_TRUE(Pump()) << "destroying the window ends the loop";
  ASSERT_TRUE(Window_InitDriver(true));
  // Clears what the first window left in the shared window state before the second is created.
  Window_ResetState();
  g_CommandLine.headless = true;
  Window_Create(320, 240);
  ASSERT_NE(g_Window.mainWindow, 0u);
  int w = 0, h = 0;
  // Asks Get() again, since d was taken before the driver was set up anew.
  SDL_GetWindowSize(Get().SdlWindow(), &w, &h);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 240);
}

// The limits are read from the shared block during a pump, so a change has no effect on the window
// until the next one.
TEST_F(SdlRunnerWindowTest, BlockSizeLimitsReachTheWindow) {
  SharedRunnerBlock& b = *g_pSharedRunnerBlock;
  b.minimumWidth = 300;
  b.minimumHeight = 200;
  b.maximumWidth = 1000;
  Pump();
  int minW = 0, minH = 0, maxW = 0, maxH = 0;
  SDL_GetWindowMinimumSize(d->SdlWindow(), &minW, &minH);
  SDL_GetWindowMaximumSize(d->SdlWindow(), &maxW, &maxH);
  // (The offscreen video driver draws no frame, so outer and client sizes agree.)
  EXPECT_EQ(minW, 300);
  EXPECT_EQ(minH, 200);
  EXPECT_EQ(maxW, 1000);
  EXPECT_EQ(maxH, 16384) << "no maximum height";
  // A minimum above the maximum never makes the window unusable.
  b.maximumWidth = 100;
  Pump();
  SDL_GetWindowMinimumSize(d->SdlWindow(), &minW, &minH);
  SDL_GetWindowMaximumSize(d->SdlWindow(), &maxW, &maxH);
  EXPECT_EQ(minW, 300);
  // The minimum wins: the maximum of 100 is raised to 300.
  EXPECT_EQ(maxW, 300);
  b.minimumWidth = b.minimumHeight = b.maximumWidth = -1;
  Pump();
  SDL_GetWindowMinimumSize(d->SdlWindow(), &minW, &minH);
  // -1 takes the limit away. SDL refuses a minimum of 0, so 1 is the smallest that can be set.
  EXPECT_EQ(minW, 1);
}

// The window's icon is an image file beside the program: read for the big and
// the small icon; a missing or unreadable file is reported as a missing icon
// and the window is made all the same.
TEST_F(SdlRunnerWindowTest, IconFileBecomesTheWindowIcon) {
  // The fixture's window was made without an icon file, so it goes first; the pump uses up the end
  // of the loop that its destruction causes.
  Window_Destroy(g_Window.mainWindow);
  Pump();
  const std::string folder = ::testing::TempDir();
  const std::string good = folder + "window_icon_good.bmp", bad = folder + "window_icon_bad.bmp";
  SDL_Surface* image = SDL_CreateRGBSurfaceWithFormat(0, 32, 32, 32, SDL_PIXELFORMAT_ARGB8888);
  ASSERT_NE(image, nullptr) << SDL_GetError();
  SDL_FillRect(image, nullptr, SDL_MapRGBA(image->format, 200, 40, 40, 255));
  ASSERT_EQ(SDL_SaveBMP(image, good.c_str()), 0) << SDL_GetError();
  SDL_FreeSurface(image);
  if (FILE* f = std::fopen(bad.c_str(), "wb")) {
    std::fputs("not an image", f);
    std::fclose(f);
  }
  // The big and the small icon are loaded separately and report separately, so one bad file gives
  // two lines.
  const char* missingLines = "Unable to load icon\nUnable to load small icon\n";
  struct Case {
    const char* name;
    std::string file;
    bool loaded;
  } cases[] = {
      {"no file named", "", false},
      {"file not there", folder + "window_icon_none.bmp", false},
      {"not an image", bad, false},
      {"an image", good, true},
  };
  for (const auto& c : cases) {
    // Starts each case without the previous window, its icons or its end of the loop; the log is
    // emptied for the exact comparison below.
    Window_ResetState();
    release.text.clear();
    g_WindowStartup.iconFile = c.file;
    Window_Create(320, 240);
    ASSERT_NE(g_Window.mainWindow, 0u) << c.name;
    EXPECT_EQ(release.text, c.loaded ? "" : missingLines) << c.name;
    for (void* icon : {g_Window.largeIcon, g_Window.smallIcon}) {
      EXPECT_EQ(icon != nullptr, c.loaded) << c.name;
      if (icon == nullptr) continue;
      // The small icon is 32 pixels wide as well: the image keeps the size it has in the file.
      EXPECT_EQ(static_cast<SDL_Surface*>(icon)->w, 32) << c.name;
    }
    // A second creation (a restart) reads the file again in place of the first icons.
    Window_Destroy(g_Window.mainWindow);
    Pump();
    release.text.clear();
    Window_Create(320, 240);
    EXPECT_EQ(release.text, c.loaded ? "" : missingLines) << c.name << ", again";
    Window_Destroy(g_Window.mainWindow);
    Pump();
    // Destroying the window does not free its icons. These are the ones from the second creation,
    // and in the cases without an image there is nothing to free.
    d->FreeIcon(g_Window.largeIcon);
    d->FreeIcon(g_Window.smallIcon);
  }
  std::remove(good.c_str());
  std::remove(bad.c_str());
  Window_ResetState();
}
