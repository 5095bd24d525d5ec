// The frame pacing's wait runs the main-thread jobs first, then trims the object
// pools, then sleeps what is left of the period.
#include <gtest/gtest.h>

#include <vector>

#include "DU_Vodire/Files/Run/Run_Control.h"
#include "DU_Vodire/Files/Run/Run_MainLoop.h"
#include "DU_Vodire/Files/Run/Run_Seams.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Win32/Clock.h"

namespace {

int64_t g_Now = 0;
// A cost above the wait is cut down by FakeJobs, so 20000 uses up exactly the 16666 it is offered.
int64_t g_JobCost = 0;  // what the jobs of one wait cost on the fake clock
std::vector<int64_t> g_JobBudgets;
std::vector<int64_t> g_Sleeps;

int64_t FakeNow() { return g_Now; }
void FakeSleep(int64_t micros) {
  g_Sleeps.push_back(micros);
  g_Now += micros;
}
// Keeps the contract the wait relies on: it is told the microseconds left and returns those it did
// not use, never below zero. With a budget of 16666 and a cost of 6000 the clock moves 6000 and
// 10666 comes back, which is then slept.
int64_t FakeJobs(int64_t budget) {
  g_JobBudgets.push_back(budget);
  const int64_t used = g_JobCost < budget ? g_JobCost : budget;
  g_Now += used;
  return budget - used;
}
void NoCollect() {}

struct JobWaitCase {
  const char* what;
  bool withJobs;        // the program installed the job runner
  int64_t elapsed;      // time passed since the clocks were reset
  int64_t jobCost;
  bool pooledObject;    // one object waits in a pool
  // One entry per expected call, so {0} means the jobs ran with no time left, while {} means no
  // call was made.
  std::vector<int64_t> budgets;
  std::vector<int64_t> sleeps;
  int32_t pooledAfter;
};

class MainThreadJobsInTheWait : public ::testing::TestWithParam<JobWaitCase> {
 protected:
  // The fake clock and g_Now must be in place before the pacing is reset, because elapsed time is
  // counted from that moment. The services are blanked, so no job runner is present until a case
  // installs one.
  void SetUp() override {
    saved_ = g_RunServices;
    g_RunServices = RunServices();
    g_RunClock = {FakeNow, FakeSleep};
    g_pRunCollectorStep = NoCollect;
    g_Now = 1000000;
    g_JobBudgets.clear();
    g_Sleeps.clear();
    g_RunState = RunState();
    g_RunState.running = true;
    g_RunPacing = RunPacing();
    // Method 0 makes the pass sleep out the period, 1000000 / 60 = 16666 microseconds, instead of
    // leaving the wait to a swap interval.
    g_RunPacing.timingMethod = 0;
    g_GameClock.SetFPSAt(60, g_Now);
    Run_ResetPacing();
    ObjectPools_Flush();
  }
  void TearDown() override {
    ObjectPools_Flush();
    g_RunServices = saved_;
    Run_UseSystemClock();
    g_pRunCollectorStep = nullptr;
    g_RunState = RunState();
    g_RunPacing = RunPacing();
    g_GameClock.SetFPS(60);
  }
  RunServices saved_;
};

TEST_P(MainThreadJobsInTheWait, JobsThenPoolsThenSleep) {
  const JobWaitCase& c = GetParam();
  if (c.withJobs) g_RunServices.runMainThreadJobs = FakeJobs;
  g_JobCost = c.jobCost;
  if (c.pooledObject) {
    auto* obj = new ZRObjectBase(0, VALUE_UNSET);
    obj->m_objectKind = OBJECT_KIND_STRUCT;
    // The object becomes the whole list by overwriting its head, which is right just because SetUp
    // flushed the pools. The pool owns it from here: the trim or the flush in TearDown frees it.
    g_ObjectPools[OBJECT_KIND_STRUCT] = obj;
  }
  // Moving the clock after the reset shortens the wait: 5000 leaves 11666 for the jobs, and 40000
  // leaves 0.
  g_Now += c.elapsed;
  Run_MainLoopStep();
  EXPECT_EQ(g_JobBudgets, c.budgets) << c.what;
  EXPECT_EQ(g_Sleeps, c.sleeps) << c.what;
  EXPECT_EQ(ObjectPools_Count(OBJECT_KIND_STRUCT), c.pooledAfter) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MainThreadJobsInTheWait,
    ::testing::Values(
        JobWaitCase{"no job runner: the whole wait is slept", false, 0, 0, false, {}, {16666}, 0},
        JobWaitCase{"jobs take part of the wait, the rest is slept", true, 0, 6000, false, {16666}, {10666}, 0},
        JobWaitCase{"jobs take the whole wait: no sleep, pools kept", true, 0, 20000, true, {16666}, {}, 1},
        JobWaitCase{"jobs first, then the pools, then the sleep", true, 5000, 1000, true, {11666}, {10666}, 0},
        JobWaitCase{"an overrun frame still gives the jobs their turn", true, 40000, 0, true, {0}, {}, 1}),
    [](const ::testing::TestParamInfo<JobWaitCase>& info) { return "Case" + std::to_string(info.index); });

}  // namespace
