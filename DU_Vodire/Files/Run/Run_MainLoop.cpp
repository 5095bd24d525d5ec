#include "DU_Vodire/Files/Function/Function_TimeSource.h"
#include "DU_Vodire/Files/Object/Object_AsyncEvents.h"
#include "DU_Vodire/Files/Option/GameOptions.h"
#include "DU_Vodire/Files/TimeLine/TimeLine.h"
#include "DU_Vodire/Files/Object/Collision.h"
#include "DU_Vodire/Files/Object/Motion.h"
#include "DU_Vodire/Files/Particle/Particle_Main.h"
#include "DU_Vodire/Files/Run/Run_MainLoop.h"
#include "DU_Vodire/Files/Run/Run_Joystick.h"

#include <algorithm>
#include <cmath>

#include "DU_Vodire/Files/Run/Run_Control.h"
#include "DU_Vodire/Files/Run/Run_Seams.h"
#include "DU_Vodire/Files/Run/GameSave.h"
#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Debug/Profiler.h"
#include "DU_Vodire/Files/IO/Async_Request.h"
#include "DU_Vodire/Files/Object/Object_World.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Platform/GC.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Win32/Clock.h"
#include "DU_Vodire/Win32/CommandLine.h"
#include "DU_Vodire/Win32/Thread.h"
#include "DU_Vodire/Win32/Window.h"

void Run_ResetPacing() {
  const int64_t now = g_RunClock.now();
  g_RunPacing.frameStart = now;
  g_RunPacing.secondStart = now;
  g_RunPacing.lastTick = now;
  g_RunPacing.framesThisSecond = 0;
  g_RunPacing.shownFps = 0;
  g_GameClock.ResetAt(now);
}

RunPacingPlan Run_PlanPacing(const RunPacingInput& in) {
  RunPacingPlan p;
  p.swapInterval = in.swapInterval;
  p.timingMethod = in.timingMethod;
  p.vsyncRequested = in.vsyncRequested;
  p.fps = 60;
  if (in.fixedRate > 0) {
    p.fps = static_cast<int32_t>(in.fixedRate);
    p.fixed = true;
  }
  if (p.fixed && p.fps > 0) {
    const float period = 1000000.0f / static_cast<float>(p.fps);
    float wait = period - static_cast<float>(in.elapsed);
    wait = std::max(wait, 0.0f);
    wait = std::min(wait, 1000000.0f);
    p.wait = static_cast<int64_t>(static_cast<int32_t>(wait));
  }
  if (in.vsyncUnavailable && p.timingMethod == 1) {
    p.timingMethod = 0;
    p.vsyncRequested = false;
  }
  if (in.pacingEnabled && p.timingMethod != 2) {
    if (p.timingMethod == 1 && !in.vblankUnsupported) {
      p.swapInterval = p.vsyncRequested ? 1 : 0;
      if (p.fixed && p.fps > 0) {
        const float ratio = in.refreshRate / static_cast<float>(p.fps);
        const float whole = std::floor(ratio);
        const float n = (ratio - whole) <= 0.5f ? whole : std::ceil(ratio);
        if (std::fabs(ratio - n) < 0.1f && n < 5.0f) {
          p.swapInterval = std::max(p.swapInterval, static_cast<int32_t>(n));
          p.wait = 0;
        }
      }
    }
    p.sleeps = true;
  }
  return p;
}

namespace {
// Ends the profiler's frame and services the debugger link on every way out of a
// pass, also the passes that run no frame.
struct PassEnd {
  ~PassEnd() {
    Profiler::EndFrame();
    if (g_RunServices.debugUpdate != nullptr) g_RunServices.debugUpdate();
  }
};
}  // namespace

int32_t Run_MainLoopStep() {
  RunPacing& rp = g_RunPacing;
  // The texts and values the built-ins were handed in the last pass are done with.
  Nursery_Reset();
  Profiler::StartFrame();
  PassEnd passEnd;
  const int64_t now = g_RunClock.now();
  const int64_t delta = now - rp.lastTick;
  rp.lastTick = now;
  rp.frameStart = std::min(rp.frameStart, now);
  // The global time source and the call-later root run on real time: every pass
  // gives them the time since the last, also a pass that runs no frame.
  TimeSource_TickRoots(delta);
  g_GameClock.TickAt(now);

  RunPacingInput in;
  in.elapsed = rp.lastTick - rp.frameStart;
  in.fixedRate = g_GameClock.GetFixedRate();
  in.timingMethod = rp.timingMethod;
  in.vsyncRequested = rp.vsyncRequested;
  in.vsyncUnavailable = g_RunServices.vsyncUnavailable != nullptr && g_RunServices.vsyncUnavailable();
  in.vblankUnsupported = g_RunServices.vblankTimingUnsupported != nullptr && g_RunServices.vblankTimingUnsupported();
  in.refreshRate = g_RunServices.refreshRate != nullptr ? g_RunServices.refreshRate() : 60.0f;
  in.pacingEnabled = rp.pacingEnabled;
  in.swapInterval = rp.swapInterval;
  const RunPacingPlan plan = Run_PlanPacing(in);
  rp.roomSpeed = plan.fps;
  rp.timingMethod = plan.timingMethod;
  rp.vsyncRequested = plan.vsyncRequested;
  if (plan.swapInterval != rp.swapInterval) {
    rp.swapInterval = plan.swapInterval;
    if (g_RunServices.setSwapInterval != nullptr) g_RunServices.setSwapInterval(rp.swapInterval);
  }
  if (plan.sleeps) {
    // Idle time runs the main-thread jobs, then trims the object pools; the rest is slept.
    ProfileScope sync(kProfilePhase, kPhaseRoomSpeedSync);
    if (g_RunServices.timingMarker != nullptr) g_RunServices.timingMarker(kTimingWait);
    int64_t left = plan.wait;
    // The profiler's own time of the last frame is not the game's: it is taken
    // off the wait, so that profiling does not slow the pace.
    if (g_ProfilerActive) left = std::max<int64_t>(0, left - static_cast<int64_t>(std::min<uint64_t>(g_ProfilerLastOverhead, 1000000)));
    if (g_RunServices.runMainThreadJobs != nullptr) left = g_RunServices.runMainThreadJobs(left);
    if (left > 0) left = Run_RunIdleDeletes(left);
    if (left > 0) g_RunClock.sleep(left);
    if (g_RunServices.timingMarker != nullptr) g_RunServices.timingMarker(kTimingPop);
  }

  if (!g_RunState.running) return 60;

  const int64_t start = g_RunClock.now();
  rp.frameStart = start;
  rp.secondStart = std::min(rp.secondStart, start);
  if (start / 1000000 > rp.secondStart / 1000000) {
    rp.shownFps = rp.framesThisSecond;
    rp.framesThisSecond = 0;
    rp.secondStart = start;
  }
  ++rp.framesThisSecond;

  // A live wallpaper that other windows cover completely runs no frames. The test
  // is made every 60th pass, every 10th while covered.
  if (g_CommandLine.wallpaper) {
    ++rp.wallpaperPasses;
    if (rp.wallpaperPasses % 60 == 0 || (rp.wallpaperOccluded && rp.wallpaperPasses % 10 == 0))
      rp.wallpaperOccluded = g_RunServices.wallpaperCovered != nullptr && g_RunServices.wallpaperCovered();
    if (rp.wallpaperOccluded) return 60;
  }

  // Held to the end of the pass, also when the frame throws.
  struct FrameLock {
    FrameLock() {
      if (g_RunServices.lockFrame != nullptr) g_RunServices.lockFrame();
    }
    ~FrameLock() {
      if (g_RunServices.unlockFrame != nullptr) g_RunServices.unlockFrame();
    }
  } frameLock;
  if (g_RunServices.audioTick != nullptr) g_RunServices.audioTick();
  if (g_RunServices.startFrame != nullptr) {
    ProfileScope p(kProfilePhase, kPhaseStartFrame);
    g_RunServices.startFrame();
  }
  if (g_ProfilerActive) Profiler::BeginStep();
  Run_Frame();
  if (g_ProfilerActive) Profiler::EndStep();
  if (g_RunServices.drawVirtualKeys != nullptr) g_RunServices.drawVirtualKeys();
  if (g_RunServices.endFrame != nullptr) {
    ProfileScope p(kProfilePhase, kPhaseEndFrame);
    g_RunServices.endFrame(g_RunState.roomCode < 0 && g_RunState.presentFlag);
  }
  // The real frame rate: what the frame's own work (without the pacing wait)
  // would allow in a second.
  const int64_t spent = g_RunClock.now() - start;
  rp.realFps = 1000000.0f / static_cast<float>(std::max<int64_t>(spent, 1));
  if (Run_HandleRoomChange()) return 60;
  ++rp.totalFrames;
  return static_cast<int32_t>(g_GameClock.GetFPS());
}

namespace {
// A debug-overlay timing marker over a scope.
struct TimingScope {
  explicit TimingScope(int32_t marker) : on(g_RunServices.timingMarker != nullptr) {
    if (on) g_RunServices.timingMarker(marker);
  }
  ~TimingScope() {
    if (on) g_RunServices.timingMarker(kTimingPop);
  }
  bool on;
};
}  // namespace

void Run_FrameStart() {
  RunPacing& rp = g_RunPacing;
  const int64_t now = g_RunClock.now();
  rp.frameDelta = now - rp.previousFrameStart;
  rp.previousFrameStart = now;
  // A game load queued during the last frame replaces the world before input
  // and the step; an error it raises (another game's save) ends the game as
  // any unhandled error does.
  try {
    Game_ApplyQueuedLoad();
  } catch (const ZRKVLException& e) {
    Exception_Unhandled(e);
  }
}

void Run_InputPhase() {
  if (g_RunServices.ioUpdate != nullptr) {
    TimingScope marker(kTimingInput);
    g_RunServices.ioUpdate();
  }
  PauseEvent_Update();
}

// Destroyed instances leave the room's lists at the end of every step rather
// than just before the draw: a room change pending after the step ends the room,
// whose end removes them all the same, and every step a rollback runs again
// leaves the world as a whole frame would (its saved state holds no destroyed
// instance).
void Run_UpdateOnce() {
  {
    TimingScope marker(kTimingUpdate);
    Run_Update();
  }
  World_RemoveDestroyedInstances();
}

void Run_DrawPhase() {
  if (g_RunState.roomCode != kRoomCodeNone) return;
  // Texture loads are pumped after the step and before the room is drawn, also
  // when nothing is drawn.
  if (g_RunServices.texturesUpdate != nullptr) g_RunServices.texturesUpdate();
  if (g_RunState.presentFlag) {
    TimingScope marker(kTimingDraw);
    if (g_RunServices.drawRoom != nullptr) {
      ProfileScope scope(kProfilePhase, kPhaseDrawRoom);
      g_RunServices.drawRoom();
    } else {
      PerformEvent_Walk(kEventDraw, 0);
    }
    UpdateActiveLists();
  }
  if (g_RunServices.videoUpdate != nullptr) g_RunServices.videoUpdate();
  UpdateActiveLists();
  ++g_RunState.drawnFrames;
}

void Run_GCPhase() {
  if (g_RunState.roomCode != kRoomCodeNone) return;
  TimingScope marker(kTimingCollector);
  if (g_pRunCollectorStep != nullptr) {
    g_pRunCollectorStep();
  } else if (GC_IsEnabled() && !g_CommandLine.gcDisabled) {
    GC_Collect(-1);
  }
}

void Run_Frame() {
  if (void (*hook)() = Run_GetFrameHook(); hook != nullptr) {
    hook();
    return;
  }
  Run_FrameStart();
  Run_InputPhase();
  // The game option "pause while inactive": nothing after the input update runs
  // while the game window is not the active window.
  if (g_GameOptions.pauseWhenInactive && g_pSharedRunnerBlock != nullptr && !g_pSharedRunnerBlock->hasFocus) return;
  Run_UpdateOnce();
  if (g_RunState.roomCode != kRoomCodeNone) return;
  Run_DrawPhase();
  Run_GCPhase();
}

namespace {

// Runs one phase; false when a room change is pending afterwards.
template <class F>
bool Phase(F&& work) {
  work();
  UpdateActiveLists();
  return g_RunState.roomCode == kRoomCodeNone;
}

// Runs one piece of the step under a profiler marker.
template <class F>
void Marked(uint32_t phase, F&& work) {
  ProfileScope scope(kProfilePhase, phase);
  work();
}

void Call(void (*f)()) {
  if (f != nullptr) f();
}

// The sequences' own event of a step phase, just before the instances' events.
void SequenceEvent(int32_t step) {
  if (g_RunServices.sequenceRoomEvent != nullptr) g_RunServices.sequenceRoomEvent(3, step);
}

}  // namespace

void Run_Update() {
  if (!g_RunState.hasCurrentRoom) return;
  World_StepAnimate();
  Call(g_RunServices.roomUpdateLayers);
  SequenceEvent(kStepBegin);
  if (!Phase([] { Marked(kPhaseHandleStep, [] { HandleStep(kStepBegin); }); })) return;
  if (!Phase([] { Call(g_RunServices.networkUpdate); })) return;
  if (!Phase([] { TimeLine_StepAll(); })) return;
  if (!Phase([] { TimeSource_StepAll(g_RunPacing.frameDelta); })) return;
  if (!Phase([] { Marked(kPhaseHandleAlarm, [] { HandleAlarm(); }); })) return;
  if (!Phase([] { Call(g_RunServices.ioDispatchKeyboard); })) return;
  if (!Phase([] { HandleJoystick(); })) return;
  if (!Phase([] { Marked(kPhaseHandleMouse, [] { Call(g_RunServices.ioDispatchMouse); }); })) return;
  Call(g_RunServices.effectsStep);
  Call(g_RunServices.sequenceUpdate);
  SequenceEvent(kStepNormal);
  if (!Phase([] { Marked(kPhaseHandleStep, [] { HandleStep(kStepNormal); }); })) return;
  Call(g_RunServices.sequenceSpriteMessages);
  if (!Phase([] { Marked(kPhaseHandleInstanceMovement, [] { Run_MotionPhase(); }); })) return;
  if (!Phase([] { Marked(kPhaseHandleOther, [] { HandleOther(); }); })) return;
  if (!Phase([] { AsyncEvents_Deliver(); })) return;
  if (!Phase([] { Marked(kPhaseHandleCollision, [] { HandleCollision(); }); })) return;
  SequenceEvent(kStepEnd);
  if (!Phase([] { Marked(kPhaseHandleStep, [] { HandleStep(kStepEnd); }); })) return;
  Phase([] {
    Marked(kPhaseParticleUpdateAll, [] { ParticleSystem_UpdateAll(); });
    if (g_CommandLine.wallpaper) Call(g_RunServices.wallpaperProcess);
  });
}

int64_t Run_RunIdleDeletes(int64_t budget) {
  const int64_t start = g_RunClock.now();
  for (int32_t kind = 0; kind < kObjectKindCount; ++kind) {
    int32_t deleted = 0;
    while (ZRObjectBase* obj = g_ObjectPools[kind]) {
      g_ObjectPools[kind] = obj->m_poolNext;
      delete obj;
      if (++deleted % 8 != 0) continue;
      const int64_t used = g_RunClock.now() - start;
      if (used > budget) {
        if (g_ObjectPools[kind] != nullptr) g_ObjectPools[kind]->m_poolPrev = nullptr;
        return 0;
      }
    }
    if (g_ObjectPools[kind] != nullptr) g_ObjectPools[kind]->m_poolPrev = nullptr;
  }
  const int64_t left = budget - (g_RunClock.now() - start);
  return left > 0 ? left : 0;
}

void Run_MainLoop() {
  while (!g_CommandLine.headless) {
    if (!g_RunState.running) break;
    Run_MainLoopStep();
    Run_ProcessMessages();
    if (g_RunState.quitRequested) break;
  }
}
