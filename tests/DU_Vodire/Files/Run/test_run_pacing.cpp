// Frame pacing: the wait and swap interval of one pass, and the main-loop pass on
// a fake clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Files/Function/Function_TimeSource.h"
#include "DU_Vodire/Files/Run/Run_Control.h"
#include "DU_Vodire/Files/Run/Run_MainLoop.h"
#include "DU_Vodire/Files/Run/Run_Seams.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Win32/Clock.h"
#include "DU_Vodire/Win32/CommandLine.h"

namespace {

struct PacingCase {
  const char* what;
  double rate;
  int64_t elapsed;
  int32_t method;
  bool vsync;
  bool vsyncUnavailable;
  bool vblankUnsupported;
  float refresh;
  bool pacing;
  // expected
  int32_t fps;
  int64_t wait;
  int32_t swap;
  int32_t methodAfter;
  bool sleeps;
};

TEST(RunPacing, PlanTable) {
  const PacingCase cases[] = {
      {"60 on 60 Hz with vsync: the present paces", 60, 0, 1, true, false, false, 60, true, 60, 0, 1, 1, true},
      {"60 on 60 Hz without vsync: one refresh per frame", 60, 0, 1, false, false, false, 60, true, 60, 0, 1, 1, true},
      {"30 on 60 Hz: two refreshes per frame", 30, 0, 1, false, false, false, 60, true, 30, 0, 2, 1, true},
      {"45 on 60 Hz: ratio 1.33, the runner sleeps", 45, 0, 1, false, false, false, 60, true, 45, 22222, 0, 1, true},
      {"12 on 60 Hz: five refreshes is too many", 12, 0, 1, false, false, false, 60, true, 12, 83333, 0, 1, true},
      {"sleep timing: the rest of the period", 60, 5000, 0, false, false, false, 60, true, 60, 11666, 0, 0, true},
      {"an overrun frame waits nothing", 60, 40000, 0, false, false, false, 60, true, 60, 0, 0, 0, true},
      {"one frame a second waits at most a second", 1, 0, 0, false, false, false, 60, true, 1, 1000000, 0, 0, true},
      {"no fixed rate: 60 and no wait", 0, 0, 0, false, false, false, 60, true, 60, 0, 0, 0, true},
      {"vsync unavailable: back to sleeping", 60, 1000, 1, true, true, false, 60, true, 60, 15666, 0, 0, true},
      {"vblank timing unsupported: sleeps", 60, 1000, 1, false, false, true, 60, true, 60, 15666, 0, 1, true},
      {"the renderer waits itself", 60, 0, 2, false, false, false, 60, true, 60, 16666, 0, 2, false},
      {"pacing off (mouse-hook mode)", 60, 0, 0, false, false, false, 60, false, 60, 16666, 0, 0, false},
  };
  for (const PacingCase& c : cases) {
    RunPacingInput in;
    in.fixedRate = c.rate;
    in.elapsed = c.elapsed;
    in.timingMethod = c.method;
    in.vsyncRequested = c.vsync;
    in.vsyncUnavailable = c.vsyncUnavailable;
    in.vblankUnsupported = c.vblankUnsupported;
    in.refreshRate = c.refresh;
    in.pacingEnabled = c.pacing;
    const RunPacingPlan p = Run_PlanPacing(in);
    EXPECT_EQ(p.fps, c.fps) << c.what;
    EXPECT_EQ(p.wait, c.wait) << c.what;
    EXPECT_EQ(p.swapInterval, c.swap) << c.what;
    EXPECT_EQ(p.timingMethod, c.methodAfter) << c.what;
    EXPECT_EQ(p.sleeps, c.sleeps) << c.what;
    EXPECT_LE(p.wait, 1000000) << c.what;
    EXPECT_GE(p.wait, 0) << c.what;
  }
}

// --- the pass on a fake clock --------------------------------------------------------------

int64_t g_Now = 0;
std::vector<int64_t> g_Sleeps;
int64_t g_FrameCost = 0;  // what each frame costs on the fake clock
int g_Frames = 0;

int64_t FakeNow() { return g_Now; }
void FakeSleep(int64_t micros) {
  g_Sleeps.push_back(micros);
  g_Now += micros;
}
void FakeStartFrame() {
  ++g_Frames;
  g_Now += g_FrameCost;
}
void NoCollect() {}

class MainLoopStep : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = g_RunServices;
    g_RunServices = RunServices();
    g_RunServices.startFrame = FakeStartFrame;
    g_RunClock = {FakeNow, FakeSleep};
    g_pRunCollectorStep = NoCollect;
    g_Now = 1000000;
    g_Sleeps.clear();
    g_Frames = 0;
    g_FrameCost = 0;
    g_RunState = RunState();
    g_RunState.running = true;
    g_RunPacing = RunPacing();
    g_RunPacing.timingMethod = 0;
    g_GameClock.SetFPSAt(60, g_Now);
    Run_ResetPacing();
  }
  void TearDown() override {
    g_RunServices = saved_;
    Run_UseSystemClock();
    g_pRunCollectorStep = nullptr;
    g_RunState = RunState();
    g_RunPacing = RunPacing();
    g_GameClock.SetFPS(60);
  }
  RunServices saved_;
};

TEST_F(MainLoopStep, SleepsTheRestOfEachFramePeriod) {
  g_Now += 5000;  // 5 ms passed since the clocks were reset
  EXPECT_EQ(Run_MainLoopStep(), 60);
  g_FrameCost = 3000;
  g_Now += 2000;
  Run_MainLoopStep();
  ASSERT_EQ(g_Sleeps.size(), 2u);
  EXPECT_EQ(g_Sleeps[0], 11666);
  // The second frame began after the first sleep; 2 ms passed since then.
  EXPECT_EQ(g_Sleeps[1], 14666);
  EXPECT_EQ(g_Frames, 2);
  EXPECT_EQ(g_RunPacing.totalFrames, 2);
}

// The scratch blocks of one pass (texts handed to built-ins as other values)
// are given back at the start of the next: a long run does not gather them.
TEST_F(MainLoopStep, EachPassEmptiesTheArgumentNursery) {
  for (int i = 0; i < 64; ++i) ASSERT_NE(Nursery_Alloc(4096), nullptr);
  ASSERT_GT(Nursery_GetStats().overflowBlocks, 0);
  Run_MainLoopStep();
  const NurseryStats s = Nursery_GetStats();
  EXPECT_EQ(s.overflowBlocks, 0);
  EXPECT_EQ(s.remaining, s.baseSize);
  EXPECT_GE(s.baseSize, s.capacity);
}

TEST_F(MainLoopStep, AFrameThatOverranItsPeriodDoesNotSleep) {
  Run_MainLoopStep();
  g_Sleeps.clear();
  g_Now += 40000;
  Run_MainLoopStep();
  EXPECT_TRUE(g_Sleeps.empty());
}

TEST_F(MainLoopStep, NotRunningOnlyWaits) {
  g_RunState.running = false;
  EXPECT_EQ(Run_MainLoopStep(), 60);
  EXPECT_EQ(g_Frames, 0);
  EXPECT_EQ(g_Sleeps.size(), 1u);
}

TEST_F(MainLoopStep, GameEndStopsTheLoopAfterTheFrame) {
  g_RunState.roomCode = kRoomCodeEnd;
  EXPECT_EQ(Run_MainLoopStep(), 60);
  EXPECT_FALSE(g_RunState.running);
  EXPECT_EQ(g_Frames, 1);
  EXPECT_EQ(g_RunPacing.totalFrames, 0);
}

// The frame lock brackets the audio tick, the frame, its end and the room change,
// and is let go before the pacing wait of the next pass; also when the game ends.
TEST_F(MainLoopStep, TheFrameLockIsHeldFromTheAudioTickToTheRoomChange) {
  static std::vector<std::string> seen;
  static int held = 0;
  seen.clear();
  held = 0;
  g_RunServices.lockFrame = [] { ++held, seen.push_back("lock"); };
  g_RunServices.unlockFrame = [] { --held, seen.push_back("unlock"); };
  g_RunServices.audioTick = [] { seen.push_back(held ? "audio held" : "audio"); };
  g_RunServices.startFrame = [] { seen.push_back(held ? "frame held" : "frame"); };
  g_RunServices.endFrame = [](bool) { seen.push_back(held ? "end held" : "end"); };
  g_RunClock = {FakeNow, [](int64_t micros) {
                  seen.push_back(held ? "wait held" : "wait");
                  g_Now += micros;
                }};
  Run_MainLoopStep();
  Run_MainLoopStep();
  const std::vector<std::string> two = {"wait", "lock", "audio held", "frame held", "end held", "unlock",
                                        "wait", "lock", "audio held", "frame held", "end held", "unlock"};
  EXPECT_EQ(seen, two);
  seen.clear();
  g_RunState.roomCode = kRoomCodeEnd;
  EXPECT_EQ(Run_MainLoopStep(), 60);
  EXPECT_EQ(held, 0);
  EXPECT_EQ(seen.back(), "unlock");
}

// The global time source and the call-later root take the real time between
// passes: from the reset on, also over passes that run no frame, so that over
// any run they have seen exactly the time the clock moved.
TEST_F(MainLoopStep, TheRealTimeSourcesTakeTheTimeBetweenPasses) {
  TimeSource_Shutdown();
  TimeSource_Init();
  const int64_t start = g_Now;
  auto pending = [](uint32_t root) { return TimeSource_Root(root)->m_pending; };
  g_RunState.running = false;
  g_Now += 5000;
  Run_MainLoopStep();  // waits the rest of its period, runs no frame
  EXPECT_EQ(pending(ts::kGlobalId), 5000);
  EXPECT_EQ(pending(ts::kCallLaterId), 5000);
  g_RunState.running = true;
  g_FrameCost = 3000;
  for (int i = 0; i < 3; ++i) Run_MainLoopStep();
  // The time of the last pass's sleep and frame comes with the next pass.
  Run_MainLoopStep();
  const int64_t last = g_Now - g_RunPacing.lastTick;
  EXPECT_EQ(pending(ts::kGlobalId), g_Now - start - last);
  EXPECT_EQ(pending(ts::kCallLaterId), g_Now - start - last);
  EXPECT_EQ(pending(ts::kGameId), 0);  // the game source goes by the step
  TimeSource_Shutdown();
}

// A live wallpaper asks whether it is covered every 60th pass, every 10th while
// it is; no frame runs while it is covered, and the pass reports 60.
TEST_F(MainLoopStep, ACoveredWallpaperRunsNoFramesAndIsAskedAgainEveryTenthPass) {
  static int asked = 0;
  static bool covered = false;
  asked = 0;
  covered = true;
  g_CommandLine.wallpaper = true;
  g_RunServices.wallpaperCovered = [] { return ++asked, covered; };
  g_GameClock.SetFPSAt(30, g_Now);
  for (int i = 0; i < 59; ++i) Run_MainLoopStep();
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(g_Frames, 59);
  EXPECT_EQ(Run_MainLoopStep(), 60);  // the 60th pass: covered
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(g_Frames, 59);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(Run_MainLoopStep(), 60);
  EXPECT_EQ(asked, 3);
  EXPECT_EQ(g_Frames, 59);
  covered = false;
  for (int i = 0; i < 10; ++i) Run_MainLoopStep();  // the 10th finds it free and runs again
  EXPECT_EQ(asked, 4);
  EXPECT_EQ(g_Frames, 60);
  for (int i = 0; i < 29; ++i) Run_MainLoopStep();  // free: asked again at pass 120 only
  EXPECT_EQ(asked, 4);
  Run_MainLoopStep();
  EXPECT_EQ(asked, 5);
  EXPECT_EQ(g_Frames, 90);
  g_CommandLine.wallpaper = false;
}

TEST_F(MainLoopStep, FramesPerSecondShownAfterEachWholeSecond) {
  for (int i = 0; i < 61; ++i) Run_MainLoopStep();
  EXPECT_EQ(g_RunPacing.shownFps, 60);
}

// --- trimming the object pools in idle time -----------------------------------------------

int64_t g_TickPerRead = 0;
int64_t g_Reads = 0;
int64_t TickingNow() {
  ++g_Reads;
  g_Now += g_TickPerRead;
  return g_Now;
}

class IdleDeletes : public ::testing::Test {
 protected:
  void SetUp() override {
    ObjectPools_Flush();
    g_RunClock = {TickingNow, FakeSleep};
    g_Now = 0;
    g_Reads = 0;
  }
  void TearDown() override {
    ObjectPools_Flush();
    Run_UseSystemClock();
  }
  static void Fill(int32_t kind, int n) {
    for (int i = 0; i < n; ++i) {
      auto* obj = new ZRObjectBase(0, VALUE_UNSET);
      obj->m_objectKind = kind;
      obj->m_poolNext = g_ObjectPools[kind];
      if (obj->m_poolNext != nullptr) obj->m_poolNext->m_poolPrev = obj;
      g_ObjectPools[kind] = obj;
    }
  }
};

TEST_F(IdleDeletes, EmptiesEveryPoolWithinTheBudget) {
  Fill(OBJECT_KIND_STRUCT, 20);
  Fill(OBJECT_KIND_FUNCTION, 5);
  g_TickPerRead = 0;
  EXPECT_EQ(Run_RunIdleDeletes(5000), 5000);
  EXPECT_EQ(ObjectPools_Count(OBJECT_KIND_STRUCT), 0);
  EXPECT_EQ(ObjectPools_Count(OBJECT_KIND_FUNCTION), 0);
  // The clock is read at the start, after each 8 deletions of a list, and at the end.
  EXPECT_EQ(g_Reads, 1 + 2 + 1);
}

TEST_F(IdleDeletes, StopsInBatchesOfEightWhenTheBudgetIsSpent) {
  Fill(OBJECT_KIND_STRUCT, 30);
  Fill(OBJECT_KIND_FUNCTION, 4);
  g_TickPerRead = 1000;
  EXPECT_EQ(Run_RunIdleDeletes(1500), 0);
  // 8 deleted (1000 used), 16 deleted (2000 used: over): the rest stays pooled.
  EXPECT_EQ(ObjectPools_Count(OBJECT_KIND_STRUCT), 14);
  EXPECT_EQ(ObjectPools_Count(OBJECT_KIND_FUNCTION), 4);
  EXPECT_EQ(g_ObjectPools[OBJECT_KIND_STRUCT]->m_poolPrev, nullptr);
}

TEST_F(MainLoopStep, IdleTimeTrimsThePoolsBeforeSleeping) {
  ObjectPools_Flush();
  auto* obj = new ZRObjectBase(0, VALUE_UNSET);
  obj->m_objectKind = OBJECT_KIND_STRUCT;
  g_ObjectPools[OBJECT_KIND_STRUCT] = obj;
  Run_MainLoopStep();
  EXPECT_EQ(ObjectPools_Count(OBJECT_KIND_STRUCT), 0);
  ASSERT_EQ(g_Sleeps.size(), 1u);
  EXPECT_EQ(g_Sleeps[0], 16666);
}

}  // namespace
