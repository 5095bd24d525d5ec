// The main loop's pass: frame pacing at the game speed, the frame, the game step
// with its phases in their fixed order, and the collector step.
#pragma once

#include <cstdint>

// The clock and sleep the pacing uses; tests put a fake clock here.
struct RunClock {
  int64_t (*now)();              // microseconds
  void (*sleep)(int64_t micros);  // a precise sleep
};
extern RunClock g_RunClock;
void Run_UseSystemClock();

// Pacing state (microseconds).
struct RunPacing {
  int64_t frameStart = 0;
  int64_t lastTick = 0;
  int64_t frameDelta = 0;
  int64_t previousFrameStart = 0;
  int64_t secondStart = 0;
  int32_t framesThisSecond = 0;
  int32_t shownFps = 0;
  int64_t totalFrames = 0;
  bool pacingEnabled = true;
  int32_t timingMethod = 1;    // 0 sleep, 1 vertical blanks, 2 the renderer waits
  bool vsyncRequested = false;
  int32_t swapInterval = 0;
  int32_t roomSpeed = 60;      // the frames per second published to scripts
  float realFps = 0;           // fps_real: 1 s over the last frame's work (without the wait)
  // Live wallpaper: the passes counted for the occlusion test, and whether the
  // last test found the window covered (no frame runs then).
  int64_t wallpaperPasses = 0;
  bool wallpaperOccluded = false;
};
extern RunPacing g_RunPacing;

// The frame clocks restart (Run_Start).
void Run_ResetPacing();

// What the pacing step decides for one pass.
struct RunPacingInput {
  int64_t elapsed = 0;       // last tick - frame start
  double fixedRate = 0;      // the game clock's fixed rate; <= 0: none
  int32_t timingMethod = 1;
  bool vsyncRequested = false;
  bool vsyncUnavailable = false;
  bool vblankUnsupported = false;
  float refreshRate = 60.0f;
  bool pacingEnabled = true;
  int32_t swapInterval = 0;
};
struct RunPacingPlan {
  int32_t fps = 60;
  bool fixed = false;
  int64_t wait = 0;          // microseconds to spend before the frame (0..1000000)
  bool sleeps = false;       // the pacing branch ran (jobs, idle deletes, sleep)
  int32_t swapInterval = 0;
  int32_t timingMethod = 1;
  bool vsyncRequested = false;
};
RunPacingPlan Run_PlanPacing(const RunPacingInput& in);

// One paced pass; returns the game clock's frames per second, or 60 when the game
// is not running, the live wallpaper is covered or a room change ended it.
int32_t Run_MainLoopStep();
void Run_Frame();
// The parts of a normal frame, in order; a frame hook calls them itself.
// Frame start: frame time bookkeeping, a queued game load, time sources, texture pump.
void Run_FrameStart();
// The input update (devices and their per-frame state, the pause event).
void Run_InputPhase();
// One game step and the removal of the instances destroyed in it.
void Run_UpdateOnce();
// The draw (room draw, video) and the drawn-frame count; nothing while a room
// change is pending.
void Run_DrawPhase();
// One collector step; nothing while a room change is pending.
void Run_GCPhase();
// The frame hook: when set, Run_Frame calls it in place of its own frame (a
// rollback session drives the frame itself). Null restores the normal frame.
void Run_SetFrameHook(void (*hook)());
void (*Run_GetFrameHook())();
// While on, destroying a managed instance is deferred until the confirmed
// rollback frame passes the frame of the request.
void Run_SetFrameHookActive(bool active);
bool Run_FrameHookActive();
void Run_Update();
void UpdateActiveLists();
// Trims the object pools within a time budget (microseconds): walks the pools in
// kind order, deleting pooled objects and reading the clock after every 8
// deletions of a list; what is left when the budget is spent stays pooled.
// Returns the budget left (never negative).
int64_t Run_RunIdleDeletes(int64_t budget);

// The main loop of the program (runs until the game stops or a quit arrives).
void Run_MainLoop();
// ProcessMessages: one drain of the main thread's message queue; a WM_QUIT
// stops the game (running off, quit requested).
void Run_ProcessMessages();

// The per-frame collector step (null: GC_Collect(-1) unless the collector is off).
extern void (*g_pRunCollectorStep)();
