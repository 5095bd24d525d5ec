// The input subsystem's life cycle and per-frame update.
#pragma once

#include <cstdint>
#include <vector>

// Start-up: the touch-record frame copy and the input state cleared, the key map
// identity, the raw record or playback file opened when the command line asked
// for one, the virtual-key table created.
void IO_Init();
// The game's options ini hands over nothing for input.
void IO_ApplyOptions(const void* options);
// Once a frame before the game step: one-frame flags cleared, the message side
// rolled over (or one raw playback frame read), the mouse delta, the gamepad poll,
// the virtual keys, then the recorder and the raw record file.
void IO_Update();
// Game end: gamepads, raw file, virtual keys and the keys keyboard_key_press left down.
void IO_Shutdown();

// The window mouse lock (g_IOMouseLock, IO_SetMouseLock) is the input state's
// (IO_InputState.h): the display layer switches it, the update applies it.

// The window-to-GUI transform of the GUI pass (row vectors: gx = x*m00 + y*m10 + m30,
// gy = x*m01 + y*m11 + m31); identity until the renderer sets it.
struct IOGuiTransform {
  float m00 = 1, m01 = 0, m10 = 0, m11 = 1, m30 = 0, m31 = 0;
};
extern IOGuiTransform g_IOWindowToGui;
float IO_DeviceToRoomX(float x, float y);
float IO_DeviceToRoomY(float x, float y);

// Asynchronous events of the input subsystem (gamepad connections, the end of a
// replay): a ds_map and its event sub-type, put on the asynchronous request list.
void IO_PostAsyncMapEvent(int32_t map, int32_t subType);
// The latest events posted (at most 16, oldest first) for the debug overlay and
// tests; a map is valid until its event has been delivered.
struct IOPostedEvent {
  int32_t map;
  int32_t subType;
};
const std::vector<IOPostedEvent>& IO_RecentPostedEvents();
void IO_ForgetPostedEvents();
