// The microsecond clock and the sleeps.
#include <gtest/gtest.h>

#include <time.h>

#include <atomic>
#include <thread>
#include <vector>

#include "DU_Vodire/Win32/Clock.h"

namespace {

int64_t MonotonicNanos() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

std::atomic<int> g_pumps{0};
void CountingPump() { g_pumps.fetch_add(1, std::memory_order_relaxed); }

struct SleepTest : ::testing::Test {
  void SetUp() override { Clock_Init(); }
  void TearDown() override {
    Clock_SetSleepMargin(10);
    Clock_SetMessagePump(nullptr);
  }
};

}  // namespace

TEST(Clock, CountsMicrosecondsOfTheMonotonicClockSinceTheOrigin) {
  Clock_Init();
  EXPECT_EQ(Clock_GetFrequency(), 1000000000);
  const int64_t origin = Clock_GetOriginCopy();
  for (int i = 0; i < 5; ++i) {
    const int64_t before = MonotonicNanos();
    const int64_t now = Clock_NowMicros();
    const int64_t after = MonotonicNanos();
    EXPECT_GE(now, (before - origin) / 1000);
    EXPECT_LE(now, (after - origin) / 1000);
  }
}

TEST(Clock, StartsNearZeroAfterInit) {
  Clock_Init();
  const int64_t now = Clock_NowMicros();
  EXPECT_GE(now, 0);
  EXPECT_LT(now, 1000000);  // well under a second, even under sanitizers
  // The origin copy is the raw counter reading: nanoseconds of CLOCK_MONOTONIC.
  const int64_t raw = MonotonicNanos();
  EXPECT_LE(Clock_GetOriginCopy(), raw);
  EXPECT_GT(Clock_GetOriginCopy(), raw - 1000000000);
}

TEST(Clock, AdvancesInMicroseconds) {
  Clock_Init();
  const int64_t n0a = MonotonicNanos();
  const int64_t t0 = Clock_NowMicros();
  const int64_t n0b = MonotonicNanos();
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const int64_t n1a = MonotonicNanos();
  const int64_t t1 = Clock_NowMicros();
  const int64_t n1b = MonotonicNanos();
  EXPECT_GE(t1 - t0, 5000);
  // The same interval as on the nanosecond clock, whatever the scheduling between the
  // reads: the unit is the microsecond.
  EXPECT_GE(t1 - t0, (n1a - n0b) / 1000 - 1);
  EXPECT_LE(t1 - t0, (n1b - n0a) / 1000 + 1);
}

TEST(Clock, NeverGoesBackwardsOnAnyThread) {
  std::vector<std::thread> threads;
  std::atomic<bool> ok{true};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&ok] {
      int64_t last = Clock_NowMicros();
      for (int i = 0; i < 20000; ++i) {
        const int64_t now = Clock_NowMicros();
        if (now < last) ok.store(false);
        last = now;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_TRUE(ok.load());
}

TEST(ClockSleepPlan, CapsAtThreeSeconds) {
  const Clock_SleepPlan plan = Clock_PlanSleep(5000000, false, 10);
  EXPECT_EQ(plan.micros, 3000000);
  EXPECT_EQ(Clock_PlanSleep(5000000, true, 10).micros, 3000000);
  EXPECT_EQ(Clock_PlanSleep(5000000, true, 10).timerMs, 2990);
  EXPECT_EQ(Clock_PlanSleep(3000000, false, 10).micros, 3000000);
}

TEST(ClockSleepPlan, NothingForZeroOrLess) {
  EXPECT_EQ(Clock_PlanSleep(0, true, 10).micros, 0);
  EXPECT_EQ(Clock_PlanSleep(-5, false, 10).micros, 0);
  EXPECT_EQ(Clock_PlanSleep(-5, true, 10).timerMs, 0);
}

TEST(ClockSleepPlan, PreciseGivesTheSchedulerAllButTheMargin) {
  // 15000 us with a margin of 10 ms: 5 ms on the timer, the rest spun.
  EXPECT_EQ(Clock_PlanSleep(15000, true, 10).timerMs, 5);
  // With a margin of 20 ms it only spins.
  EXPECT_EQ(Clock_PlanSleep(15000, true, 20).timerMs, 0);
  // Whole milliseconds, truncated.
  EXPECT_EQ(Clock_PlanSleep(15999, true, 10).timerMs, 5);
  EXPECT_EQ(Clock_PlanSleep(10999, true, 10).timerMs, 0);
  EXPECT_EQ(Clock_PlanSleep(16000, true, 0).timerMs, 16);
  // A "negative" margin kept in its unsigned form means spin only.
  EXPECT_EQ(Clock_PlanSleep(15000, true, 0xFFFFFFFFu).timerMs, 0);
  // Not precise: the whole sleep goes to the scheduler.
  EXPECT_EQ(Clock_PlanSleep(15000, false, 10).timerMs, 0);
  EXPECT_EQ(Clock_PlanSleep(15000, false, 10).micros, 15000);
}

TEST_F(SleepTest, SleepMarginStartsAtTen) {
  EXPECT_EQ(Clock_GetSleepMargin(), 10u);
  Clock_SetSleepMargin(3);
  EXPECT_EQ(Clock_GetSleepMargin(), 3u);
}

TEST_F(SleepTest, PreciseSleepWaitsAtLeastTheTime) {
  const int64_t t0 = Clock_NowMicros();
  Clock_SleepMicros(15000, true);
  const int64_t elapsed = Clock_NowMicros() - t0;
  EXPECT_GE(elapsed, 15000);
  // Far from the time, not near it: a loaded machine may hold the thread back for
  // a while, but a sleep taken in the wrong unit (milliseconds) would be 15 s.
  EXPECT_LT(elapsed, 5000000);
}

TEST_F(SleepTest, PreciseSleepPumpsMessagesWhileSpinning) {
  Clock_SetMessagePump(&CountingPump);
  g_pumps.store(0);
  Clock_SetSleepMargin(10);
  const int64_t t0 = Clock_NowMicros();
  Clock_Sleep(4000, true);  // shorter than the margin: spins the whole time
  EXPECT_GE(Clock_NowMicros() - t0, 4000);
  EXPECT_GT(g_pumps.load(), 1);

  // After the timer part the pump still runs at least once.
  g_pumps.store(0);
  Clock_SetSleepMargin(0);
  Clock_SleepMicros(3000, true);
  EXPECT_GE(g_pumps.load(), 1);
}

TEST_F(SleepTest, PlainSleepWaitsWithoutPumping) {
  Clock_SetMessagePump(&CountingPump);
  g_pumps.store(0);
  const int64_t t0 = Clock_NowMicros();
  Clock_SleepMicros(3000, false);
  EXPECT_GE(Clock_NowMicros() - t0, 3000);
  EXPECT_EQ(g_pumps.load(), 0);
}

TEST_F(SleepTest, ZeroAndNegativeReturnAtOnce) {
  Clock_SetMessagePump(&CountingPump);
  g_pumps.store(0);
  const int64_t t0 = Clock_NowMicros();
  Clock_SleepMicros(0, true);
  Clock_SleepMicros(-1000000, true);
  Clock_Sleep(-1, false);
  EXPECT_LT(Clock_NowMicros() - t0, 5000000);  // a negative taken as unsigned would never end
  EXPECT_EQ(g_pumps.load(), 0);
}

TEST_F(SleepTest, ThreadsSleepIndependently) {
  std::vector<std::thread> threads;
  std::atomic<int> done{0};
  const int64_t t0 = Clock_NowMicros();
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&done, i] {
      Clock_SleepMicros(5000 + i * 1000, (i & 1) != 0);
      done.fetch_add(1);
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(done.load(), 4);
  EXPECT_GE(Clock_NowMicros() - t0, 8000);
}
