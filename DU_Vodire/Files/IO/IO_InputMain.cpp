/*
 * Runs the input step and its setup and shutdown. IO_Update clears the one-frame flags before the
 * new state rolls in, then handles mouse movement, gamepads and virtual keys, and comes to the
 * recorders last, after those have updated. The window-to-GUI transform is shared state that the
 * coordinate helpers read on each call.
 */
#include "DU_Vodire/Files/IO/IO_InputMain.h"

#include <cstring>

#include "DU_Vodire/Files/IO/Async_Request.h"
#include "DU_Vodire/Files/IO/IO_GamepadPlatform.h"
#include "DU_Vodire/Files/IO/IO_InputLegacyJoystick.h"
#include "DU_Vodire/Files/IO/IO_InputState.h"
#include "DU_Vodire/Files/IO/IO_Record.h"
#include "DU_Vodire/Files/IO/IO_VirtualKeys.h"
#include "DU_Vodire/Files/Function/Function_Input.h"
#include "DU_Vodire/Win32/CommandLine.h"
#include "drivers/window/window.h"

IOGuiTransform g_IOWindowToGui;

namespace {
constexpr size_t kRecentEvents = 16;
std::vector<IOPostedEvent> s_recent;
}  // namespace

void IO_PostAsyncMapEvent(int32_t map, int32_t subType) {
  // Keeps the newest 16 events: the seventeenth pushes out the oldest.
  if (s_recent.size() == kRecentEvents) s_recent.erase(s_recent.begin());
  s_recent.push_back({map, subType});
  Async_PostMapEvent(map, subType);
}
const std::vector<IOPostedEvent>& IO_RecentPostedEvents() { return s_recent; }
void IO_ForgetPostedEvents() { s_recent.clear(); }

// m30 is the offset added after scaling: with m00 0.5, m10 0 and m30 10, x 100 gives 60.
float IO_DeviceToRoomX(float x, float y) {
  const IOGuiTransform& m = g_IOWindowToGui;
  return x * m.m00 + y * m.m10 + m.m30;
}
float IO_DeviceToRoomY(float x, float y) {
  const IOGuiTransform& m = g_IOWindowToGui;
  return x * m.m01 + y * m.m11 + m.m31;
}

void IO_Init() {
  for (auto& t : IO_TouchPointerFrameCopy) t = {0, 0, 0, 0, -1};
  IO_Clear();
  IO_ResetKeyMap();
  IO_OpenRawFile();
  IO_CreateVirtualKeys();
  Gamepad_PlatformInit(!g_CommandLine.noDirectInput);
  IO_InstallLegacyJoystick();
}

void IO_ApplyOptions(const void*) {}

void IO_Update() {
  IOFrameState& f = g_IOState.frame;
  // The frame copy of the touch records the virtual keys test.
  IO_CopyTouchPointersForFrame();
  // 1. One-frame flags.
  IO_ClearFrameEdges();
  // 2. A raw playback file replaces the live update.
  if (IO_RawPlaybackActive()) {
    // Played-back frames skip everything below, including gamepads, virtual keys and both
    // recorders.
    IO_RawPlaybackFrame();
    return;
  }
  // 3. The message side rolls over.
  IO_UpdateState();
  // 4. Mouse delta.
  if (g_IOMouseLock.on) {
    int32_t w = 0, h = 0;
    wnd::Driver& d = wnd::Get();
    d.GetClientSize(&w, &h);
    const int32_t hw = w / 2, hh = h / 2;
    // While settling, movement is reported as zero, one count per step.
    if (g_IOMouseLock.settleFrames > 0) {
      --g_IOMouseLock.settleFrames;
      f.mouseDeltaX = f.mouseDeltaY = 0;
    } else {
      // Under the lock, movement is the distance from the client centre: in 800 by 600, a mouse at
      // 410, 290 gives 10, -10.
      f.mouseDeltaX = f.mouseX - hw;
      f.mouseDeltaY = f.mouseY - hh;
    }
    // Recentring the message side keeps this step's offset from being counted again in the next.
    IO_SetMessageMousePosition(hw, hh);
    f.previousMouseX = f.mouseX;
    f.previousMouseY = f.mouseY;
  } else {
    IO_UpdateMouseDelta();
  }
  // 5. Gamepads, then the virtual keys.
  Gamepad_PlatformUpdate();
  IO_VirtualKeysHitTest();
  // 6. The recorder.
  if (g_InputRecorder.recording) IO_RecordFrame();
  else if (g_InputRecorder.playing) IO_PlaybackFrame();
  // 7. The raw record file.
  if (IO_RawRecordActive()) IO_RawRecordFrame();
}

void IO_Shutdown() {
  Gamepad_PlatformShutdown();
  IO_CloseRawFile();
  IO_FreeVirtualKeys();
  IO_ReleaseSimulatedKeys();
}
