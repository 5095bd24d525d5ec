// The SDL back end on SDL's offscreen video driver: window creation, SDL events
// turned into messages, default message handling, clipboard and message boxes.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "drivers/window/window.h"

using namespace wnd;

namespace {

// Holds what the window procedure received, which is separate from what PeekMessage hands out: a
// drained message appears here only after it is dispatched. It is a global because the procedure
// is a plain function with no pointer to the fixture.
std::vector<Message> g_sent;
// Records first and calls the default handler second, so messages the default handler sends in
// turn come back through here and land after the one that caused them. The Alt+F4 test depends on
// that order.
int64_t RecordingProc(Handle window, uint32_t message, uint64_t wParam, int64_t lParam) {
  if (message != WM_GETMINMAXINFO) g_sent.push_back({window, message, wParam, lParam});  // asked on every pump
  return Get().DefWindowProc(window, message, wParam, lParam);
}

// Gives each test a fresh driver with one open window and an empty record. The driver is handed to
// Set, so d is only a borrowed pointer and must not be used after TearDown.
struct SdlDriverTest : ::testing::Test {
  Driver* d = nullptr;
  Handle h = 0;
  void SetUp() override {
    g_sent.clear();
    auto drv = MakeSdlDriver();
    // A fatal failure here makes gtest skip the test body but still run TearDown, so no test runs
    // with d left null.
    ASSERT_TRUE(drv->Init(false)) << drv->LastError();
    // Must come before CreateWindow: creation already calls RecordingProc, and that reaches the
    // driver through Get().
    d = &Set(std::move(drv));
    WindowDesc desc;
    desc.title = "window test";
    // The finger test scales its 0..1 coordinates by this 320 by 200 client size, so its expected
    // points change if these numbers do.
    desc.x = 40, desc.y = 30, desc.width = 320, desc.height = 200;
    desc.style = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME;
    h = d->CreateWindow(desc, RecordingProc);
    ASSERT_NE(h, 0u) << d->LastError();
    Drain();  // whatever the video driver reports about the new window
    // Cleared after the drain, not before, so that anything the procedure received during creation
    // or pumping is gone too. Tests that check exact counts in g_sent start from zero.
    g_sent.clear();
  }
  void TearDown() override { Set(nullptr); }

  // Takes messages until PeekMessage reports an empty queue, without dispatching them. Tests can
  // therefore inspect what the driver produced before default handling reacts to it.
  std::vector<Message> Drain() {
    std::vector<Message> out;
    Message m;
    while (d->PeekMessage(&m)) out.push_back(m);
    return out;
  }
  // SDL_PushEvent returns 1 when the event was queued, 0 when a filter dropped it and a negative
  // value on error, so only 1 passes. The assertion leaves just this helper; the calling test goes
  // on.
  void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
  // Fills in the scan code and modifiers but not keysym.sym, so the expected virtual keys have to
  // come from those two alone. NumLock is on by default; the keypad arrow case passes 0 to turn it
  // off.
  SDL_Event Key(bool down, SDL_Scancode sc, uint16_t mod = KMOD_NUM, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = static_cast<uint32_t>(h);
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.scancode = sc;
    e.key.keysym.mod = mod;
    return e;
  }
  // For the size events a and b are the new width and height; the other events used here leave
  // them at 0.
  SDL_Event WindowEvent(SDL_WindowEventID id, int a = 0, int b = 0) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = static_cast<uint32_t>(h);
    e.window.event = id;
    e.window.data1 = a;
    e.window.data2 = b;
    return e;
  }
  // The which argument names the mouse the event came from. Passing SDL_TOUCH_MOUSEID marks a
  // click that SDL made up from a touch.
  SDL_Event Button(bool down, uint8_t button, int x, int y, uint32_t which = 0) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = static_cast<uint32_t>(h);
    e.button.which = which;
    e.button.button = button;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    return e;
  }
};

// The handle stays 0 because ExpectMessages compares the received handles with its own h argument
// and never reads this one.
Message M(uint32_t msg, uint64_t w, int64_t l) { return {0, msg, w, l}; }

// Compares message numbers and parameters (the handle is checked separately).
void ExpectMessages(std::vector<Message> got, const std::vector<Message>& want, Handle h, const char* what) {
  for (auto& m : got) {
    EXPECT_EQ(m.window, h) << what;
    // The list was passed by value, so clearing the handle leaves the caller's messages untouched.
    m.window = 0;
  }
  // Has to be fatal: the loop below indexes both lists by the length of got and would run past a
  // shorter want.
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].message, want[i].message) << what << " #" << i;
    EXPECT_EQ(got[i].wParam, want[i].wParam) << what << " #" << i;
    EXPECT_EQ(got[i].lParam, want[i].lParam) << what << " #" << i;
  }
}

}  // namespace

TEST_F(SdlDriverTest, CreationGivesTitleSizeAndOneSizeMessage) {
  // SetUp cleared the record; make a second window to see creation itself.
  WindowDesc desc;
  desc.title = "second";
  desc.width = 300, desc.height = 150;
  // The driver keeps one window at a time, so this call destroys the fixture's window and h no
  // longer names a live one. That is why the record begins with WM_DESTROY.
  Handle h2 = d->CreateWindow(desc, RecordingProc);
  ASSERT_NE(h2, 0u);
  EXPECT_EQ(d->Title(), "second");
  int32_t w = 0, hh = 0;
  ASSERT_TRUE(d->GetClientSize(&w, &hh));
  EXPECT_EQ(w, 300);
  EXPECT_EQ(hh, 150);
  ASSERT_FALSE(g_sent.empty());
  EXPECT_EQ(g_sent.front().message, WM_DESTROY);  // the first window went away
  EXPECT_EQ(g_sent.back().message, WM_SIZE);
  EXPECT_EQ(g_sent.back().lParam, MakeLParam(300, 150));
  EXPECT_NE(d->SdlWindow(), nullptr);
}

TEST_F(SdlDriverTest, KeyEventsBecomeKeyMessagesWithVirtualKeys) {
  // The repeat count, the low part of every expected lParam. The scan code is SDL's own number
  // shifted up 16 bits: SDL_SCANCODE_A is 4, so a plain press of A gives 1 | 4 << 16 = 0x40001.
  const int64_t one = 1;
  auto sc = [](SDL_Scancode s) { return static_cast<int64_t>(s) << 16; };
  // The cases share one window and many keys are never released, yet F10 expects no kKeyAltDown
  // after left Alt went down. The Alt bit must therefore follow the modifiers of each event, not
  // keys remembered from earlier ones. For the same reason the right Alt release, sent with
  // modifiers 0, has no kKeyAltDown.
  struct Case {
    const char* name;
    std::vector<SDL_Event> events;
    std::vector<Message> want;
  } cases[] = {
      {"letter down and up",
       {Key(true, SDL_SCANCODE_A), Key(false, SDL_SCANCODE_A)},
       {M(WM_KEYDOWN, 'A', one | sc(SDL_SCANCODE_A)),
        M(WM_KEYUP, 'A', one | sc(SDL_SCANCODE_A) | kKeyPrevDown | kKeyTransitionUp)}},
      {"auto-repeat sets the previous-state bit",
       {Key(true, SDL_SCANCODE_D, KMOD_NUM, true)},
       {M(WM_KEYDOWN, 'D', one | sc(SDL_SCANCODE_D) | kKeyPrevDown)}},
      {"right Ctrl is extended",
       {Key(true, SDL_SCANCODE_RCTRL, KMOD_RCTRL)},
       {M(WM_KEYDOWN, VK_CONTROL, one | sc(SDL_SCANCODE_RCTRL) | kKeyExtended)}},
      {"left Alt is a system key",
       {Key(true, SDL_SCANCODE_LALT, KMOD_LALT)},
       {M(WM_SYSKEYDOWN, VK_MENU, one | sc(SDL_SCANCODE_LALT) | kKeyAltDown)}},
      {"right Alt is a system key with the extended bit",
       {Key(true, SDL_SCANCODE_RALT, KMOD_RALT), Key(false, SDL_SCANCODE_RALT, 0)},
       {M(WM_SYSKEYDOWN, VK_MENU, one | sc(SDL_SCANCODE_RALT) | kKeyExtended | kKeyAltDown),
        M(WM_SYSKEYUP, VK_MENU, one | sc(SDL_SCANCODE_RALT) | kKeyExtended | kKeyPrevDown | kKeyTransitionUp)}},
      {"Alt+Enter adds the system character",
       {Key(true, SDL_SCANCODE_RETURN, KMOD_LALT)},
       {M(WM_SYSKEYDOWN, VK_RETURN, one | sc(SDL_SCANCODE_RETURN) | kKeyAltDown),
        M(WM_SYSCHAR, VK_RETURN, one | sc(SDL_SCANCODE_RETURN) | kKeyAltDown)}},
      {"F10 is a system key",
       {Key(true, SDL_SCANCODE_F10)},
       {M(WM_SYSKEYDOWN, VK_F10, one | sc(SDL_SCANCODE_F10))}},
      {"AltGr (Ctrl+Alt) is not a system key",
       {Key(true, SDL_SCANCODE_Q, KMOD_LCTRL | KMOD_RALT)},
       {M(WM_KEYDOWN, 'Q', one | sc(SDL_SCANCODE_Q))}},
      {"Ctrl+letter types its control code",
       {Key(true, SDL_SCANCODE_C, KMOD_LCTRL)},
       {M(WM_KEYDOWN, 'C', one | sc(SDL_SCANCODE_C)), M(WM_CHAR, 3, one | sc(SDL_SCANCODE_C))}},
      {"Backspace, Tab, Enter and Escape type control characters",
       {Key(true, SDL_SCANCODE_BACKSPACE), Key(true, SDL_SCANCODE_TAB), Key(true, SDL_SCANCODE_KP_ENTER),
        Key(true, SDL_SCANCODE_ESCAPE)},
       {M(WM_KEYDOWN, VK_BACK, one | sc(SDL_SCANCODE_BACKSPACE)), M(WM_CHAR, 8, one | sc(SDL_SCANCODE_BACKSPACE)),
        M(WM_KEYDOWN, VK_TAB, one | sc(SDL_SCANCODE_TAB)), M(WM_CHAR, 9, one | sc(SDL_SCANCODE_TAB)),
        M(WM_KEYDOWN, VK_RETURN, one | sc(SDL_SCANCODE_KP_ENTER) | kKeyExtended),
        M(WM_CHAR, 13, one | sc(SDL_SCANCODE_KP_ENTER) | kKeyExtended),
        M(WM_KEYDOWN, VK_ESCAPE, one | sc(SDL_SCANCODE_ESCAPE)), M(WM_CHAR, 27, one | sc(SDL_SCANCODE_ESCAPE))}},
      {"keypad 8 without NumLock is the up arrow",
       {Key(true, SDL_SCANCODE_KP_8, 0)},
       {M(WM_KEYDOWN, VK_UP, one | sc(SDL_SCANCODE_KP_8))}},
      {"a key without a virtual key sends nothing", {Key(true, SDL_SCANCODE_POWER)}, {}},
  };
  for (const auto& c : cases) {
    // All events of a case are queued before the drain, so the comparison also covers the order of
    // messages across events, such as each key message coming right before its character.
    for (const auto& e : c.events) Push(e);
    ExpectMessages(Drain(), c.want, h, c.name);
  }
}

TEST_F(SdlDriverTest, KeyStateFollowsTheMessagesHandedOut) {
  Push(Key(true, SDL_SCANCODE_RSHIFT, KMOD_RSHIFT));
  Push(Key(true, SDL_SCANCODE_LCTRL, KMOD_LCTRL));
  // The key state changes when PeekMessage hands a message out, not when SDL queues the event, so
  // the checks need this drain first.
  Drain();
  // The plain VK_SHIFT is down when either side is, while the left and right codes tell the sides
  // apart.
  EXPECT_TRUE(d->KeyDown(VK_SHIFT));
  EXPECT_TRUE(d->KeyDown(VK_RSHIFT));
  EXPECT_FALSE(d->KeyDown(VK_LSHIFT));
  EXPECT_TRUE(d->KeyDown(VK_CONTROL));
  EXPECT_TRUE(d->KeyDown(VK_LCONTROL));
  Push(Key(false, SDL_SCANCODE_RSHIFT, KMOD_LCTRL));
  Drain();
  EXPECT_FALSE(d->KeyDown(VK_SHIFT));
  EXPECT_TRUE(d->KeyDown(VK_CONTROL));
  // These are the first values outside 0..255 on each side; they must answer false instead of
  // being used as an index.
  EXPECT_FALSE(d->KeyDown(-1));
  EXPECT_FALSE(d->KeyDown(256));
}

TEST_F(SdlDriverTest, TextInputBecomesOneCharacterPerCodePoint) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  e.text.windowID = static_cast<uint32_t>(h);
  // Holds UTF-8 sequences of one, two, three and four bytes and then a stray 0xFF. C3 A9 decodes
  // to 3 << 6 | 0x29 = 0xE9. The four-byte sequence must arrive as the single value 0x1F600, not
  // as a surrogate pair, and the invalid byte becomes 0xFFFD. The lParam is just the repeat count,
  // as text has no scan code.
  std::strcpy(e.text.text, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xFF");
  Push(e);
  ExpectMessages(Drain(),
                 {M(WM_CHAR, 'a', 1), M(WM_CHAR, 0xE9, 1), M(WM_CHAR, 0x20AC, 1), M(WM_CHAR, 0x1F600, 1),
                  M(WM_CHAR, 0xFFFD, 1)},
                 h, "text");
}

TEST_F(SdlDriverTest, MouseButtonsOneToFiveAndMoves) {
  // The wParam lists the buttons held after each event. Pressing right while left is down gives
  // both bits, releasing right leaves MK_LBUTTON, and releasing left leaves 0.
  Push(Button(true, SDL_BUTTON_LEFT, 10, 20));
  Push(Button(true, SDL_BUTTON_RIGHT, 11, 21));
  Push(Button(false, SDL_BUTTON_RIGHT, 11, 21));
  Push(Button(false, SDL_BUTTON_LEFT, 10, 20));
  Push(Button(true, SDL_BUTTON_MIDDLE, 1, 2));
  Push(Button(false, SDL_BUTTON_MIDDLE, 1, 2));
  Push(Button(true, SDL_BUTTON_X1, 3, 4));
  Push(Button(false, SDL_BUTTON_X1, 3, 4));
  Push(Button(true, SDL_BUTTON_X2, 5, 6));
  Push(Button(false, SDL_BUTTON_X2, 5, 6));
  Push(Button(true, 6, 5, 6));                    // a sixth button: nothing
  Push(Button(true, 1, 7, 8, SDL_TOUCH_MOUSEID));  // made from a touch: nothing
  SDL_Event move{};
  move.type = SDL_MOUSEMOTION;
  move.motion.windowID = static_cast<uint32_t>(h);
  // A negative position, as when the pointer is left of the client area, must keep its sign when
  // packed. The expected wParam of 0 also shows that the two ignored presses above left no button
  // marked as held.
  move.motion.x = -3;
  move.motion.y = 40;
  Push(move);
  ExpectMessages(Drain(),
                 {M(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(10, 20)),
                  M(WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON, MakeLParam(11, 21)),
                  M(WM_RBUTTONUP, MK_LBUTTON, MakeLParam(11, 21)),
                  M(WM_LBUTTONUP, 0, MakeLParam(10, 20)),
                  M(WM_MBUTTONDOWN, MK_MBUTTON, MakeLParam(1, 2)),
                  M(WM_MBUTTONUP, 0, MakeLParam(1, 2)),
                  M(WM_XBUTTONDOWN, MakeWParam(MK_XBUTTON1, XBUTTON1), MakeLParam(3, 4)),
                  M(WM_XBUTTONUP, MakeWParam(0, XBUTTON1), MakeLParam(3, 4)),
                  M(WM_XBUTTONDOWN, MakeWParam(MK_XBUTTON2, XBUTTON2), MakeLParam(5, 6)),
                  M(WM_XBUTTONUP, MakeWParam(0, XBUTTON2), MakeLParam(5, 6)),
                  M(WM_MOUSEMOVE, 0, MakeLParam(-3, 40))},
                 h, "buttons");
}

TEST_F(SdlDriverTest, WheelNotchesAreMultiplesOf120AtScreenPositions) {
  // SDL reports the wheel position relative to the window while the message carries screen
  // coordinates, so the expected point is this origin plus (5, 6).
  Point o = d->ClientOrigin();
  auto wheel = [&](int y, float precise, bool flipped) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = static_cast<uint32_t>(h);
    e.wheel.y = y;
    e.wheel.preciseY = precise;
    e.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
    e.wheel.mouseX = 5;
    e.wheel.mouseY = 6;
    return e;
  };
  Push(wheel(1, 1.0f, false));
  Push(wheel(-2, -2.0f, false));
  Push(wheel(1, 1.0f, true));
  // The whole-notch field is 0 here, so the result can only come from preciseY: 0.5 * 120 = 60. A
  // flipped direction negates the value, which turns the +1 above into -120.
  Push(wheel(0, 0.5f, false));  // half a notch (smooth scrolling)
  Push(wheel(0, 0.0f, false));  // horizontal only: no vertical message
  // 1000 * 120 = 120000 does not fit a signed 16-bit delta; without the clamp to 32767 it would
  // wrap to an unrelated value.
  Push(wheel(1000, 1000.0f, false));  // beyond the 16-bit delta: clamped
  int64_t at = MakeLParam(o.x + 5, o.y + 6);
  ExpectMessages(Drain(),
                 {M(WM_MOUSEWHEEL, MakeWParam(0, 120), at), M(WM_MOUSEWHEEL, MakeWParam(0, static_cast<uint32_t>(-240)), at),
                  M(WM_MOUSEWHEEL, MakeWParam(0, static_cast<uint32_t>(-120)), at),
                  M(WM_MOUSEWHEEL, MakeWParam(0, 60), at), M(WM_MOUSEWHEEL, MakeWParam(0, 32767), at)},
                 h, "wheel");
}

TEST_F(SdlDriverTest, FingersBecomePointerMessagesWithStableIds) {
  Point o = d->ClientOrigin();
  // Finger positions are fractions of the window: (0.5, 0.25) in a 320 by 200 client area is (160,
  // 50), to which the screen origin is added.
  auto finger = [&](uint32_t type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = 1;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
  };
  Push(finger(SDL_FINGERDOWN, 77, 0.5f, 0.25f));
  Push(finger(SDL_FINGERDOWN, 78, 0.0f, 1.0f));
  Push(finger(SDL_FINGERMOTION, 77, 0.25f, 0.5f));
  Push(finger(SDL_FINGERUP, 77, 0.25f, 0.5f));
  Push(finger(SDL_FINGERMOTION, 99, 0.1f, 0.1f));  // never went down: nothing
  // NaN becomes 0 and 7.0 becomes 1.0, which gives the point (0, 200).
  Push(finger(SDL_FINGERDOWN, 79, NAN, 7.0f));     // bad coordinates are clamped
  std::vector<Message> got = Drain();
  // Fatal because the lines below index up to got[4].
  ASSERT_EQ(got.size(), 5u);
  // The exact pointer ids are not fixed, so they are read from the two down messages; later
  // messages of the same finger must then repeat them.
  uint32_t a = LoWord(got[0].wParam), b = LoWord(got[1].wParam);
  EXPECT_GE(a, 2u);
  EXPECT_NE(a, b);
  ExpectMessages(got,
                 {M(WM_POINTERDOWN, a, MakeLParam(o.x + 160, o.y + 50)),
                  M(WM_POINTERDOWN, b, MakeLParam(o.x + 0, o.y + 200)),
                  M(WM_POINTERUPDATE, a, MakeLParam(o.x + 80, o.y + 100)),
                  M(WM_POINTERUP, a, MakeLParam(o.x + 80, o.y + 100)),
                  M(WM_POINTERDOWN, LoWord(got[4].wParam), MakeLParam(o.x + 0, o.y + 200))},
                 h, "fingers");
  // Finger 78 is still down, so the new finger may not share its id. Finger 77 has been lifted, so
  // reuse of its id is allowed and not checked.
  EXPECT_NE(LoWord(got[4].wParam), b);
}

TEST_F(SdlDriverTest, WindowEventsBecomeActivationSizeAndCloseMessages) {
  // The order of the cases matters, since the driver remembers the last size: the repeated 400 by
  // 300 sends nothing only because the case before it set that size.
  struct Case {
    const char* name;
    SDL_Event event;
    std::vector<Message> want;
  } cases[] = {
      {"focus gained", WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED),
       {M(WM_ACTIVATEAPP, 1, 0), M(WM_NCACTIVATE, 1, 0), M(WM_ACTIVATE, WA_ACTIVE, 0), M(WM_SETFOCUS, 0, 0)}},
      {"focus lost", WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST),
       {M(WM_NCACTIVATE, 0, 0), M(WM_ACTIVATE, WA_INACTIVE, 0), M(WM_ACTIVATEAPP, 0, 0), M(WM_KILLFOCUS, 0, 0)}},
      {"size changed", WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 400, 300),
       {M(WM_SIZE, SIZE_RESTORED, MakeLParam(400, 300))}},
      {"same size again", WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 400, 300), {}},
      {"resized by the user", WindowEvent(SDL_WINDOWEVENT_RESIZED, 500, 350),
       {M(WM_SIZING, 0, 0), M(WM_SIZE, SIZE_RESTORED, MakeLParam(500, 350)), M(WM_EXITSIZEMOVE, 0, 0)}},
      {"minimised", WindowEvent(SDL_WINDOWEVENT_MINIMIZED), {M(WM_SIZE, SIZE_MINIMIZED, 0)}},
      {"close", WindowEvent(SDL_WINDOWEVENT_CLOSE), {M(WM_CLOSE, 0, 0)}},
  };
  for (const auto& c : cases) {
    Push(c.event);
    ExpectMessages(Drain(), c.want, h, c.name);
  }
  // SDL_QUIT carries no window id but still has to reach the window as WM_CLOSE. The window exists
  // at this point because the earlier WM_CLOSE was only drained, never dispatched.
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  Push(quit);
  ExpectMessages(Drain(), {M(WM_CLOSE, 0, 0)}, h, "quit request");
}

TEST_F(SdlDriverTest, DefaultHandlingTurnsAltF4IntoCloseAndDestroy) {
  Push(Key(true, SDL_SCANCODE_F4, KMOD_LALT));
  std::vector<Message> got = Drain();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].message, WM_SYSKEYDOWN);
  // One dispatch sets off the whole chain: the default handler turns the key into a system
  // command, that into a close, and the close into destruction, each recorded on its way in.
  d->DispatchMessage(got[0]);
  std::vector<uint32_t> seq;
  for (const auto& m : g_sent) seq.push_back(m.message);
  EXPECT_EQ(seq, (std::vector<uint32_t>{WM_SYSKEYDOWN, WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY}));
  EXPECT_EQ(d->Window(), 0u);
  int32_t w = 0;
  // Without a window the call reports failure, and the null height pointer must do no harm.
  EXPECT_FALSE(d->GetClientSize(&w, nullptr));
}

TEST_F(SdlDriverTest, DefaultHandlingTurnsAltEnterIntoKeyMenu) {
  Push(Key(true, SDL_SCANCODE_RETURN, KMOD_LALT));
  // Drain finishes before the first dispatch, so the record holds the key, its system character
  // and then the command. The command coming third shows that the character causes it, not the key
  // press.
  for (const auto& m : Drain()) d->DispatchMessage(m);
  ASSERT_EQ(g_sent.size(), 3u);
  EXPECT_EQ(g_sent[2].message, WM_SYSCOMMAND);
  EXPECT_EQ(g_sent[2].wParam, SC_KEYMENU);
  EXPECT_EQ(g_sent[2].lParam, VK_RETURN);
}

TEST_F(SdlDriverTest, PostedThreadMessagesKeepTheirOrder) {
  // Messages posted to the thread carry handle 0, and WM_QUIT brings the exit code in wParam.
  // Neither may overtake the other in the queue.
  d->PostThreadMessage(WM_CLOSE, 1, 2);
  d->PostQuitMessage(3);
  std::vector<Message> got = Drain();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], (Message{0, WM_CLOSE, 1, 2}));
  EXPECT_EQ(got[1], (Message{0, WM_QUIT, 3, 0}));
  EXPECT_EQ(d->DispatchMessage(got[0]), 0);  // thread messages have no procedure
  EXPECT_EQ(g_sent.size(), 0u);
}

TEST_F(SdlDriverTest, StylesFullscreenCursorAndCapture) {
  // (The offscreen video driver keeps no border state of its own.)
  d->SetStyle(0x80080000u);
  EXPECT_EQ(d->Style(), 0x80080000u);
  d->SetStyle(0x00CF0000u);
  EXPECT_EQ(d->Style(), 0x00CF0000u);
  d->SetFullscreen(FullscreenMode::Desktop);
  EXPECT_EQ(d->Fullscreen(), FullscreenMode::Desktop);
  d->SetFullscreen(FullscreenMode::Windowed);
  EXPECT_EQ(d->Fullscreen(), FullscreenMode::Windowed);
  // Runs two steps past each end of the valid range to cover unknown cursor codes.
  for (int code = -2; code < kCursorCount + 2; ++code) d->SetCursorShape(code);  // never crashes
  d->SetCursorShape(kCursorHand);
  EXPECT_EQ(d->CursorShape(), kCursorHand);
  d->SetCapture(true);
  EXPECT_TRUE(d->Captured());
  d->SetCapture(false);
  EXPECT_FALSE(d->Captured());
  d->SetTitle("caption \xC3\xA9");
  EXPECT_EQ(d->Title(), "caption \xC3\xA9");
}

TEST_F(SdlDriverTest, ClipboardRoundTrip) {
  // The euro sign takes three UTF-8 bytes, so the round trip also covers text beyond ASCII.
  ASSERT_TRUE(d->SetClipboardText("copied \xE2\x82\xAC"));
  EXPECT_TRUE(d->HasClipboardText());
  std::string text;
  ASSERT_TRUE(d->GetClipboardText(&text));
  EXPECT_EQ(text, "copied \xE2\x82\xAC");
}

TEST(WindowSdlDriver, HeadlessStartsOnAnInvisibleVideoDriver) {
  auto drv = MakeSdlDriver();
  ASSERT_TRUE(drv->Init(true)) << drv->LastError();
  // SDL returns null here when no video driver is running, so the fatal check on Init has to come
  // first.
  std::string name = SDL_GetCurrentVideoDriver();
  EXPECT_TRUE(name == "offscreen" || name == "dummy") << name;
  EXPECT_TRUE(drv->Headless());
  EXPECT_GT(drv->PrimaryScreen().Width(), 0);
  // Starts at a value no monitor can have, so that reading 0 afterwards proves Monitors filled it
  // in.
  int32_t primary = -1;
  EXPECT_FALSE(drv->Monitors(&primary).empty());
  EXPECT_EQ(primary, 0);
  // This driver was never handed to Set, so the test shuts it down itself.
  drv->Shutdown();
}

TEST(WindowSdlDriver, CallsWithoutInitOrWindowFailCleanly) {
  // Init is deliberately not called, so everything below runs without video or a window. The calls
  // that return nothing are only expected to come back.
  auto drv = MakeSdlDriver();
  WindowDesc desc;
  EXPECT_EQ(drv->CreateWindow(desc, nullptr), 0u);
  EXPECT_FALSE(drv->LastError().empty());
  int32_t w = 7;
  EXPECT_FALSE(drv->GetClientSize(&w, nullptr));
  EXPECT_EQ(drv->GetWindowRect(), Rect{});
  drv->SetTitle("x");
  drv->Show(ShowCommand::Minimize);
  drv->SetFullscreen(FullscreenMode::Desktop);
  EXPECT_EQ(drv->SendMessage(WM_CLOSE, 0, 0), 0);
  EXPECT_FALSE(drv->SetClipboardText("x"));
  Message m;
  EXPECT_FALSE(drv->PeekMessage(&m));
}

namespace {
// Stands in for real message boxes: it keeps a copy of each request and returns the preset answer
// without looking at the buttons.
struct ScriptedBoxes : MessageBoxes {
  std::vector<MessageBoxRequest> seen;
  int32_t answer = 0;
  int32_t Show(const MessageBoxRequest& r) override {
    seen.push_back(r);
    return answer;
  }
};
}  // namespace

TEST(WindowMessageBoxes, ReplaceableAndDefaultButtonWithoutAPerson) {
  ScriptedBoxes boxes;
  boxes.answer = 7;
  // Installs a pointer to a local object, so it must be replaced before this test returns. Passing
  // nullptr below does that and brings back the SDL boxes.
  SetMessageBoxes(&boxes);
  MessageBoxRequest r;
  r.title = "t";
  r.text = "x";
  EXPECT_EQ(GetMessageBoxes().Show(r), 7);
  ASSERT_EQ(boxes.seen.size(), 1u);
  SetMessageBoxes(nullptr);
  EXPECT_EQ(&GetMessageBoxes(), &SdlMessageBoxes());

  // A request without buttons answers 1. Otherwise the button flagged as default wins wherever it
  // stands, and with no flag the first one does.
  EXPECT_EQ(DefaultButton(r), 1);
  r.buttons = {{3, "Yes"}, {4, "No", true}};
  EXPECT_EQ(DefaultButton(r), 4);
  r.buttons = {{5, "Abort"}, {6, "Retry"}};
  EXPECT_EQ(DefaultButton(r), 5);

  // A headless run answers with the default button and shows nothing.
  auto drv = MakeSdlDriver();
  ASSERT_TRUE(drv->Init(true));
  // SdlMessageBoxes() gets no driver argument, so the headless one has to be installed before
  // Show. The request still holds Abort and Retry with neither flagged, hence the answer 5.
  Set(std::move(drv));
  EXPECT_EQ(SdlMessageBoxes().Show(r), 5);
  Set(nullptr);
}
