// The input state: what the window-message handlers write, what a frame's
// roll-over shows, the clears and the range checks; and SDL events going through
// the window layer into it.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "DU_Vodire/Files/IO/IO_InputMain.h"
#include "DU_Vodire/Files/IO/IO_InputState.h"
#include "DU_Vodire/Win32/Window.h"
#include "drivers/window/window.h"

namespace {

// Checks the two sides of the input state: handlers such as IO_OnKeyDown, IO_OnMouseDown and
// IO_OnChar write to a message side, and the readers see the change once Frame has rolled it over.
// A test therefore sends its input, calls Frame and then reads; edges last for that one frame,
// held states until a release or a clear. Some calls, such as IO_ClearKeyboard and
// IO_SetKeyboardString, show at once without a roll-over. The last test pushes SDL events instead
// and lets Window_PumpMessages and IO_Update carry them in.
struct InputStateTest : ::testing::Test {
  void SetUp() override {
    IO_ResetState();
    Window_ClearTouchPointers();
    Frame();  // the first roll-over starts the message side from the frame side
  }
  void Frame() {
    // Edges of the old frame are cleared before the roll-over brings new ones; the mouse delta
    // comes last because it needs the new frame's position.
    IO_ClearFrameEdges();
    IO_UpdateState();
    IO_UpdateMouseDelta();
  }
  std::string Text() {
    // The string is the caller's to free, so it is copied before the free.
    char* t = IO_GetKeyboardString();
    std::string s = t;
    std::free(t);
    return s;
  }
};

}  // namespace

TEST_F(InputStateTest, PressAndReleaseBetweenFramesBothReachTheFrame) {
  IO_OnKeyDown('A', 0, false);
  IO_OnKeyUp('A', 0);
  Frame();
  EXPECT_TRUE(IO_Key_Pressed('A'));
  EXPECT_TRUE(IO_Key_Released('A'));
  EXPECT_FALSE(IO_Key_Down('A'));
  Frame();
  EXPECT_FALSE(IO_Key_Pressed('A'));
  EXPECT_FALSE(IO_Key_Released('A'));
}

TEST_F(InputStateTest, HeldKeyWithAutoRepeatIsPressedOnce) {
  IO_OnKeyDown('W', 0, false);
  Frame();
  EXPECT_TRUE(IO_Key_Pressed('W'));
  IO_OnKeyDown('W', 0, true);
  IO_OnKeyDown('W', 0, true);
  Frame();
  EXPECT_FALSE(IO_Key_Pressed('W'));
  EXPECT_TRUE(IO_Key_Down('W'));
  EXPECT_EQ(IO_GetKey(), 'W');
}

TEST_F(InputStateTest, CurrentKeyFallsBackToTheStillHeldKey) {
  IO_OnKeyDown('A', 0, false);
  IO_OnKeyDown('B', 0, false);
  // B comes up while A is held: the current key goes back to A, but the last key stays B.
  IO_OnKeyUp('B', 0);
  Frame();
  EXPECT_EQ(IO_GetKey(), 'A');
  EXPECT_EQ(IO_GetLastKey(), 'B');
  IO_OnKeyUp('A', 0);
  Frame();
  EXPECT_EQ(IO_GetKey(), 0);
}

TEST_F(InputStateTest, MouseClickBetweenFramesIsAReleaseOnly) {
  IO_SetMessageMousePosition(40, 50);
  IO_OnMouseDown(1, 40, 50);
  IO_OnMouseUp(1, 40, 50);
  Frame();
  // Unlike a key, a button pressed and released within one frame shows only its release; the last
  // button still records the click.
  EXPECT_FALSE(IO_Button_Pressed(1, 0));
  EXPECT_TRUE(IO_Button_Released(1, 0));
  EXPECT_FALSE(IO_Button_Down(1, 0));
  EXPECT_EQ(IO_GetMouseLastButton(0), 1);
}

TEST_F(InputStateTest, MouseButtonOneIsTheContactOfItsDevice) {
  IO_SetMessageMousePosition(10, 20);
  IO_OnMouseDown(1, 10, 20);
  Frame();
  EXPECT_TRUE(IO_Button_Pressed(1, 0));
  EXPECT_TRUE(IO_Button_Down(1, 0));
  EXPECT_EQ(IO_TouchPointerTable[0].pointerId, 0);
  IO_SetMessageMousePosition(30, 25);
  Frame();
  EXPECT_TRUE(IO_Button_Down(1, 0));
  EXPECT_FALSE(IO_Button_Pressed(1, 0));
  EXPECT_EQ(IO_GetDeviceMouseX(0), 30);
  EXPECT_EQ(g_IOState.frame.mouseDeltaX, 20);
  IO_OnMouseUp(1, 30, 25);
  Frame();
  EXPECT_TRUE(IO_Button_Released(1, 0));
  EXPECT_FALSE(IO_Button_Down(1, 0));
  EXPECT_GE(IO_TouchPointerTable[0].state, 0);
}

TEST_F(InputStateTest, TouchContactsAreDevicesOneToNine) {
  // A touch holds record 0; the mouse then takes device 1 for its button 1.
  IO_TouchPointerTable[0] = {kTouchStateDown, 5, 6, 0, 77};
  IO_OnTouchSlot(0, 5, 6, true);
  Frame();
  EXPECT_TRUE(IO_Button_Pressed(1, 0));
  // Record 0 belongs to contact 77, so the mouse's button 1 lands on record 1 and reads as device
  // 1.
  IO_OnMouseDown(1, 100, 100);
  IO_SetMessageMousePosition(100, 100);
  Frame();
  EXPECT_TRUE(IO_Button_Pressed(1, 1));
  EXPECT_TRUE(IO_Button_Down(1, 0));
  EXPECT_EQ(IO_GetDeviceMouseX(1), 100);
}

TEST_F(InputStateTest, TextEditing) {
  for (char c : std::string("hi")) IO_OnChar(static_cast<uint8_t>(c));
  IO_OnChar(13);  // Enter, Tab and Escape never reach the text
  IO_OnChar(9);
  IO_OnChar(27);
  IO_OnChar(0xE9);
  Frame();
  // 0xE9 is one character but two UTF-8 bytes, C3 A9.
  EXPECT_EQ(Text(), "hi\xC3\xA9");
  EXPECT_EQ(IO_GetLastChar(), 0xE9);
  // Five backspaces against three characters: the two extra ones do nothing on an empty text.
  for (int i = 0; i < 5; ++i) IO_OnChar(8);
  Frame();
  EXPECT_EQ(Text(), "");
  // The 1024th character restarts the text from its last character.
  for (int i = 0; i < 1023; ++i) IO_OnChar('a' + i % 26);
  // 1023 characters stand in the text, the last one 'i' (1022 % 26 is 8); the '!' leaves just
  // "i!".
  IO_OnChar('!');
  Frame();
  EXPECT_EQ(g_IOState.textLength, 2);
  EXPECT_EQ(Text(), std::string(1, static_cast<char>('a' + 1022 % 26)) + "!");
}

TEST_F(InputStateTest, KeyboardStringSetterKeepsTheFirst1024CodePoints) {
  IO_SetKeyboardString(std::string(2000, 'x').c_str());
  EXPECT_EQ(g_IOState.textLength, 1024);
  EXPECT_EQ(Text().size(), 1024u);
  IO_SetKeyboardString(nullptr);
  EXPECT_EQ(Text(), "");
}

TEST_F(InputStateTest, OutOfRangeKeysButtonsAndDevicesReadZeroAndAreIgnored) {
  IO_OnKeyDown(300, 0, false);  // a code above 255 is ignored
  IO_OnKeyDown(-1, 0, false);
  IO_OnMouseDown(6, 0, 0);
  IO_OnMouseUp(0, 0, 0);
  Frame();
  for (int k : {256, -1, 300}) {
    EXPECT_FALSE(IO_Key_Down(k)) << k;
    EXPECT_FALSE(IO_Key_Pressed(k)) << k;
  }
  EXPECT_FALSE(IO_Button_Down(6, 0));
  EXPECT_FALSE(IO_Button_Down(1, 10));
  EXPECT_FALSE(IO_Button_Down(0, 0));
  EXPECT_EQ(IO_GetMouseButton(10), 0);
  EXPECT_EQ(IO_GetDeviceMouseX(-3), 0);
  IO_SetKey(65);
  IO_SetKey(300);
  // 300 is refused, so the 65 set before it stays.
  EXPECT_EQ(IO_GetKey(), 65);
  EXPECT_EQ(IO_GetMappedKey(999), 999);
  IO_SetMappedKey(300, 1);
}

TEST_F(InputStateTest, KeyMapRedirectsKeysAndAMappedCodeAbove255IsDropped) {
  IO_SetMappedKey('A', 'B');
  // Presses of C map to 400, past the last key code, and are lost rather than falling back to C.
  IO_SetMappedKey('C', 400);
  IO_OnKeyDown('A', 0, false);
  IO_OnKeyDown('C', 0, false);
  Frame();
  EXPECT_TRUE(IO_Key_Down('B'));
  EXPECT_FALSE(IO_Key_Down('A'));
  EXPECT_FALSE(IO_Key_Down('C'));
  IO_ResetKeyMap();
  EXPECT_EQ(IO_GetMappedKey('A'), 'A');
}

TEST_F(InputStateTest, ClearsKeepWhatTheyShould) {
  IO_OnKeyDown('Q', 0, false);
  for (char c : std::string("ab")) IO_OnChar(static_cast<uint8_t>(c));
  IO_OnMouseDown(2, 0, 0);
  Frame();
  IO_ClearKeyboard();
  EXPECT_FALSE(IO_Key_Down('Q'));
  EXPECT_EQ(Text(), "ab") << "the keyboard clear keeps the text";
  EXPECT_TRUE(IO_Button_Down(2, 0));
  // A frame follows, so this also shows that nothing pending brings the text or the button back.
  IO_Clear();
  Frame();
  EXPECT_EQ(Text(), "");
  EXPECT_FALSE(IO_Button_Down(2, 0));
  EXPECT_EQ(IO_GetLastKey(), 0);
}

TEST_F(InputStateTest, MouseLockReportsNoMovementWhileItSettles) {
  IO_SetMouseLock(true);
  // The pointer sits 90 pixels off the middle, yet these ten updates report 0.
  for (int i = 0; i < 10; ++i) {
    IO_SetMessageMousePosition(90, 90);
    IO_Update();
    EXPECT_EQ(g_IOState.frame.mouseDeltaX, 0) << i;
  }
  // The delta is taken from the middle, not from the last position: 5 - 0 is 5, where 5 - 90 would
  // be -85.
  IO_SetMessageMousePosition(5, 7);
  IO_Update();
  EXPECT_EQ(g_IOState.frame.mouseDeltaX, 5) << "the null window has no client area: the middle is 0,0";
  EXPECT_EQ(g_IOState.frame.mouseDeltaY, 7);
  IO_SetMouseLock(false);
}

// SDL events through the window driver and the window procedure into the state.
TEST(InputThroughTheWindow, SdlKeyMouseTextAndTouchEventsReachTheFrame) {
  IO_ResetState();
  Window_ClearTouchPointers();
  Window_ResetState();
  ASSERT_TRUE(Window_InitDriver(false));
  Window_Create(320, 240);
  ASSERT_NE(g_Window.mainWindow, 0u);
  wnd::Driver& d = wnd::Get();
  const uint32_t id = SDL_GetWindowID(d.SdlWindow());
  // Messages from creating the window are drained first, so the next frame holds just the events
  // pushed below.
  Window_PumpMessages();
  IO_Update();
  // SDL_PushEvent copies the event, so e can be changed and pushed again.
  auto push = [](SDL_Event e) { SDL_PushEvent(&e); };
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.windowID = id;
  e.key.state = SDL_PRESSED;
  e.key.keysym.scancode = SDL_SCANCODE_SPACE;
  push(e);
  e.type = SDL_KEYUP;
  e.key.state = SDL_RELEASED;
  push(e);
  SDL_Event t{};
  t.type = SDL_TEXTINPUT;
  t.text.windowID = id;
  std::snprintf(t.text.text, sizeof t.text.text, "ok");
  push(t);
  SDL_Event m{};
  m.type = SDL_MOUSEMOTION;
  m.motion.windowID = id;
  m.motion.x = 12;
  m.motion.y = 34;
  push(m);
  SDL_Event b{};
  b.type = SDL_MOUSEBUTTONDOWN;
  b.button.windowID = id;
  b.button.button = SDL_BUTTON_RIGHT;
  b.button.state = SDL_PRESSED;
  push(b);
  SDL_Event f{};
  f.type = SDL_FINGERDOWN;
  f.tfinger.fingerId = 3;
  // Finger positions run from 0 to 1 across the window: 0.5 of 320 is the 160 expected below.
  f.tfinger.x = 0.5f;
  f.tfinger.y = 0.5f;
  push(f);
  Window_PumpMessages();
  IO_Update();
  EXPECT_TRUE(IO_Key_Pressed(0x20));
  EXPECT_TRUE(IO_Key_Released(0x20));
  EXPECT_FALSE(IO_Key_Down(0x20));
  char* text = IO_GetKeyboardString();
  EXPECT_STREQ(text, "ok");
  std::free(text);
  // The finger at the middle of the window does not move the mouse position.
  EXPECT_EQ(g_IOState.frame.mouseX, 12);
  EXPECT_EQ(g_IOState.frame.mouseY, 34);
  EXPECT_TRUE(IO_Button_Down(2, 0));
  EXPECT_FALSE(IO_Button_Pressed(2, 0)) << "while a touch holds device 0 the mouse's edges go nowhere";
  EXPECT_TRUE(IO_Button_Pressed(1, 0)) << "the finger took record 0: device 0";
  EXPECT_EQ(IO_GetDeviceMouseX(0), 160);
  // The window is destroyed while its driver is still set.
  Window_Destroy(g_Window.mainWindow);
  wnd::Set(nullptr);
  Window_ResetState();
}
