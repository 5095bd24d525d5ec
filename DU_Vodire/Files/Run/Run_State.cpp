// The run's state that every layer reads or sets: the run state and exit code,
// the run loop's services and pacing, the clock the loop runs on, the rollback
// frame numbers, the frame hook, a restart request and the window's message pump.
// The program's top (start-up, the main loop, run control) drives them; nothing
// here calls above the runner's base.
#include "DU_Vodire/Files/Run/Run_Control.h"
#include "DU_Vodire/Files/Run/Run_MainLoop.h"
#include "DU_Vodire/Files/Run/Run_Seams.h"
#include "DU_Vodire/Win32/Clock.h"
#include "DU_Vodire/Win32/Thread.h"
#include "DU_Vodire/Win32/WinMain.h"
#include "DU_Vodire/Win32/Window.h"

RunState g_RunState;
int32_t g_RunExitCode = 0;

RunServices g_RunServices;
RunPacing g_RunPacing;
void (*g_pRunCollectorStep)() = nullptr;

namespace {
int64_t SystemNow() { return Clock_NowMicros(); }
void SystemSleep(int64_t micros) { Clock_Sleep(micros, true); }

void (*g_FrameHook)() = nullptr;
bool g_FrameHookActive = false;
}  // namespace

RunClock g_RunClock = {SystemNow, SystemSleep};

void Run_UseSystemClock() { g_RunClock = {SystemNow, SystemSleep}; }

bool Run_EndRequested() {
  return g_RunState.roomCode == kRoomCodeEnd || g_RunState.roomCode == kRoomCodeAbort;
}

void Run_GameRestart() { g_RunState.roomCode = kRoomCodeRestart; }

void Run_SetFrameHook(void (*hook)()) { g_FrameHook = hook; }
void (*Run_GetFrameHook())() { return g_FrameHook; }
void Run_SetFrameHookActive(bool active) { g_FrameHookActive = active; }
bool Run_FrameHookActive() { return g_FrameHookActive; }

void Run_ProcessMessages() {
  if (!Thread_IsMainThread()) return;
  if (Window_PumpMessages()) {
    g_RunState.running = false;
    g_RunState.quitRequested = true;
  }
}

void ProcessMessages() { Run_ProcessMessages(); }

namespace {
int64_t g_RollbackFrame = 0;
int64_t g_RollbackConfirmedFrame = -1;
}  // namespace

void Rollback_SetFrame(int64_t frame) { g_RollbackFrame = frame; }
int64_t Rollback_GetFrame() { return g_RollbackFrame; }
void Rollback_SetConfirmedFrame(int64_t frame) { g_RollbackConfirmedFrame = frame; }
int64_t Rollback_GetConfirmedFrame() { return g_RollbackConfirmedFrame; }
