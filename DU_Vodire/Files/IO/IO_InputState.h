// The per-frame keyboard, mouse, wheel and touch state of the runner.
//
// Two halves: the message side, written by the window procedure's handlers as
// messages arrive, and the frame side, which scripts, events, gestures and the
// recorder read. The frame side changes only in IO_Update (IO_UpdateState rolls
// the message side over into it), so a press and a release that arrive between
// two frames both reach the frame.
//
// Everything runs on the main thread.
#pragma once

#include <cstdint>

#include "DU_Vodire/Win32/Window.h"

constexpr int32_t IO_KEY_COUNT = 256;
constexpr int32_t IO_DEVICE_COUNT = 10;
constexpr int32_t IO_BUTTON_COUNT = 5;
constexpr int32_t IO_TEXT_CAPACITY = 1025;  // 1024 code points and a terminator

struct IOFrameState {
  uint8_t keyHeld[IO_KEY_COUNT];
  uint8_t keyPressed[IO_KEY_COUNT];
  uint8_t keyReleased[IO_KEY_COUNT];
  int32_t currentKey;
  int32_t lastKey;
  int32_t lastChar;
  uint32_t text[IO_TEXT_CAPACITY];
  int32_t mouseButton[IO_DEVICE_COUNT];
  int32_t mouseLastButton[IO_DEVICE_COUNT];
  uint8_t buttonHeld[IO_DEVICE_COUNT * IO_BUTTON_COUNT];  // device * 5 + button - 1
  uint8_t buttonPressed[IO_DEVICE_COUNT * IO_BUTTON_COUNT];
  uint8_t buttonReleased[IO_DEVICE_COUNT * IO_BUTTON_COUNT];
  uint8_t wheelUp[IO_DEVICE_COUNT];
  uint8_t wheelDown[IO_DEVICE_COUNT];
  float wheelAmountX[IO_DEVICE_COUNT];
  float wheelAmountY[IO_DEVICE_COUNT];
  int32_t mouseX, mouseY;              // window client pixels
  int32_t cursorScreenX, cursorScreenY;
  int32_t deviceRawX[IO_DEVICE_COUNT];
  int32_t deviceRawY[IO_DEVICE_COUNT];
  int32_t mouseDeltaX, mouseDeltaY;
  int32_t previousMouseX, previousMouseY;
  uint8_t anyKeyPressed, anyKeyHeld, anyKeyReleased;  // seeded only by a played-back recording
  uint32_t keyMap[IO_KEY_COUNT];
};

struct IOMessageState {
  uint8_t keyHeld[IO_KEY_COUNT];
  uint8_t keyPressed[IO_KEY_COUNT];
  uint8_t keyReleased[IO_KEY_COUNT];
  int32_t currentKey;
  int32_t lastKey;
  int32_t previousKey;
  int32_t lastChar;
  uint32_t text[IO_TEXT_CAPACITY];
  int32_t mouseButton;        // device 0 only
  int32_t mouseLastButton;
  uint8_t buttonHeld[IO_BUTTON_COUNT];
  uint8_t buttonPressed[IO_BUTTON_COUNT];
  uint8_t buttonReleased[IO_BUTTON_COUNT];
  uint8_t wheelUp, wheelDown;
  float wheelAmountX, wheelAmountY;
  int32_t mouseX, mouseY;
  uint32_t contactDown[IO_DEVICE_COUNT];          // bit 0: the device's primary contact is down
  uint32_t previousContactDown[IO_DEVICE_COUNT];
  bool firstUpdate;
};

struct IOState {
  IOFrameState frame;
  IOMessageState msg;
  int32_t textLength;  // code points in the text; one counter for both sides
  bool deviceChangePending;  // a device-change message arrived; the next update rescans the pads
};
extern IOState g_IOState;

// The frame copy of the touch records, made before each pass of the main loop;
// the virtual-key hit test reads and clears it.
extern TouchSlot IO_TouchPointerFrameCopy[kTouchPointerCount];
void IO_CopyTouchPointersForFrame();

// Everything zero, key map identity, first-update flag set (process start, tests).
void IO_ResetState();

// ---- queries (out of range: 0 / false) ----
bool IO_Key_Down(int32_t key);
bool IO_Key_Pressed(int32_t key);
bool IO_Key_Released(int32_t key);
bool IO_Button_Down(int32_t button, int32_t device);
bool IO_Button_Pressed(int32_t button, int32_t device);
bool IO_Button_Released(int32_t button, int32_t device);
bool IO_Wheel_Up(int32_t device);
bool IO_Wheel_Down(int32_t device);
float IO_GetWheelAmountX(int32_t device);
float IO_GetWheelAmountY(int32_t device);
int32_t IO_GetMouseButton(int32_t device);
int32_t IO_GetMouseLastButton(int32_t device);
int32_t IO_GetKey();
int32_t IO_GetLastKey();
int32_t IO_GetLastChar();
// The frame-side text as new UTF-8 text (malloc'd; the caller frees it).
char* IO_GetKeyboardString();
int64_t IO_GetMappedKey(int64_t key);
int32_t IO_GetDeviceMouseX(int32_t device);
int32_t IO_GetDeviceMouseY(int32_t device);

// ---- setters ----
void IO_SetKey(int32_t key);
void IO_SetLastKey(int32_t key);
void IO_SetLastChar(int32_t byte);
void IO_SetKeyboardString(const char* text);
void IO_SetMouseButton(int32_t button, int32_t device);
void IO_SetMouseLastButton(int32_t button, int32_t device);
void IO_SetMappedKey(int32_t key, int32_t value);
void IO_ResetKeyMap();

// ---- clearing ----
void IO_Clear();
void IO_ClearKeyboard();
void IO_ClearKey(int32_t key);
// Held, pressed and released of one button of a device (both sides for device 0)
// and the button's bit in the device's contact-down mask.
void IO_Button_Clear(int32_t button, int32_t device);
// Every button of a device, its mouse button values and wheel flags.
// All mouse state of a device (0..9): buttons, the current and last button, the
// wheel flags and the contact-down word; on device 0 also the pending set.
void IO_ClearMouse(int32_t device);

// ---- window-message handlers ----
void IO_OnKeyDown(int32_t key, int32_t modifiers, bool repeat);
void IO_OnKeyUp(int32_t key, int32_t modifiers);
void IO_OnChar(uint32_t code);
// Sees every character the window delivers (the debug overlay's text fields).
extern void (*g_IOCharHook)(uint32_t code);
void IO_OnMouseDown(int32_t button, int32_t x, int32_t y);
void IO_OnMouseUp(int32_t button, int32_t x, int32_t y);
bool IO_OnWheelUp(int32_t modifiers, int32_t x, int32_t y);
bool IO_OnWheelDown(int32_t modifiers, int32_t x, int32_t y);
void IO_SetMessageMousePosition(int32_t x, int32_t y);
void IO_SetMessageWheelAmounts(float x, float y);
// A pointer record of slots 0..9 changed: the device's raw position and contact bit.
void IO_OnTouchSlot(int32_t slot, int32_t x, int32_t y, bool down);
// A device-change message: the pads are rescanned by the next IO_Update.
void IO_OnDeviceChange();

// ---- the roll-over of the per-frame update ----
// Clears the one-frame flags of the frame side (step 1 of IO_Update).
void IO_ClearFrameEdges();
// Rolls the message side over into the frame side.
void IO_UpdateState();
// Mouse delta from the previous frame (without the window mouse lock).
void IO_UpdateMouseDelta();

// The window mouse lock (the display layer switches it): while on, the delta is
// measured from the middle of the client area, the cursor is put back there each
// frame, and the first `settleFrames` frames after switching report no movement.
struct IOMouseLock {
  bool on = false;
  int32_t settleFrames = 0;
};
extern IOMouseLock g_IOMouseLock;
void IO_SetMouseLock(bool on);
