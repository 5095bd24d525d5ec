// FrameClock, with injected times.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "DU_Vodire/Win32/Clock.h"

// Drives a FrameClock with times passed in by hand, so each delta, running total and rate can be
// worked out exactly. A positive rate makes the clock step by a fixed period and ignore the time
// it is given; a rate of zero or less makes it measure the gap between ticks. Both modes share the
// last tick, last delta and accumulated time, and a tick returns the accumulated time from before
// its own step unless the clock is paused. The last tests use the real clock, the global game
// clock and a second reading thread.
TEST(FrameClockTest, FixedRateSixtyAdvancesBy16666) {
  FrameClock clock;
  EXPECT_EQ(clock.SetFPSAt(60.0, 1000), 0);  // previous last tick
  EXPECT_EQ(clock.GetLastTick(), 1000);
  EXPECT_DOUBLE_EQ(clock.GetFPS(), 60.0);

  EXPECT_EQ(clock.TickAt(999999), 0);  // accumulated before the addition
  EXPECT_EQ(clock.GetLastDelta(), 16666);
  EXPECT_EQ(clock.GetLastTick(), 1000 + 16666);
  EXPECT_EQ(clock.GetAccumulated(), 16666);

  EXPECT_EQ(clock.TickAt(5), 16666);  // the real time does not matter
  EXPECT_EQ(clock.GetLastTick(), 1000 + 2 * 16666);
  EXPECT_EQ(clock.GetAccumulated(), 2 * 16666);
  EXPECT_DOUBLE_EQ(clock.GetFPS(), 60.0);
}

// The period is cut to whole microseconds, but GetFPS returns the rate that was set: 0.5 comes
// back as 0.5. Rates below 1 are valid and give periods longer than a second.
TEST(FrameClockTest, FixedPeriodIsTruncated) {
  FrameClock clock;
  clock.SetFPSAt(144.0, 0);
  clock.TickAt(0);
  EXPECT_EQ(clock.GetLastDelta(), 6944);  // 1000000 / 144 = 6944.44
  clock.SetFPSAt(30.0, 0);
  clock.TickAt(0);
  EXPECT_EQ(clock.GetLastDelta(), 33333);
  clock.SetFPSAt(0.5, 0);
  clock.TickAt(0);
  EXPECT_EQ(clock.GetLastDelta(), 2000000);
  EXPECT_DOUBLE_EQ(clock.GetFPS(), 0.5);
}

TEST(FrameClockTest, MeasuredRateIsThirtyBeforeTheFirstTick) {
  FrameClock clock;
  EXPECT_DOUBLE_EQ(clock.GetFPS(), 30.0);
  clock.SetFPSAt(0.0, 12345);
  EXPECT_EQ(clock.GetLastTick(), 0);  // measured clocks restart from 0
  EXPECT_DOUBLE_EQ(clock.GetFPS(), 30.0);
  clock.SetFPSAt(-1.0, 12345);
  EXPECT_DOUBLE_EQ(clock.GetFPS(), 30.0);
}

// A measured rate is 1000000 divided by the last delta, so 16000 us gives 62.5. The 777 given to
// ResetAt has no effect on a measured clock, which is why the first delta is the full 1000000.
TEST(FrameClockTest, MeasuredRateFollowsTheDelta) {
  FrameClock clock;
  clock.ResetAt(777);
  EXPECT_EQ(clock.TickAt(1000000), 0);
  EXPECT_EQ(clock.GetLastDelta(), 1000000);  // from last tick 0
  EXPECT_DOUBLE_EQ(clock.GetFPS(), 1.0);
  EXPECT_EQ(clock.TickAt(1016000), 1000000);
  EXPECT_EQ(clock.GetLastDelta(), 16000);
  EXPECT_DOUBLE_EQ(clock.GetFPS(), 62.5);
  EXPECT_EQ(clock.GetAccumulated(), 1016000);
  // A zero delta falls back to 30.
  clock.TickAt(1016000);
  EXPECT_DOUBLE_EQ(clock.GetFPS(), 30.0);
}

TEST(FrameClockTest, PausedTickReturnsTheStepAndKeepsTheAccumulatedTime) {
  FrameClock clock;
  clock.SetFPSAt(50.0, 100);
  clock.TickAt(0);
  EXPECT_EQ(clock.GetAccumulated(), 20000);
  clock.SetPaused(true);
  EXPECT_EQ(clock.TickAt(0), 20000);  // the step
  EXPECT_EQ(clock.GetAccumulated(), 20000);
  // The last tick still moves while paused: 100 + 20000 from the first tick, then 20000 more. Only
  // the accumulated time stands still.
  EXPECT_EQ(clock.GetLastTick(), 100 + 40000);
  clock.SetPaused(false);
  EXPECT_EQ(clock.TickAt(0), 20000);  // accumulated before adding
  EXPECT_EQ(clock.GetAccumulated(), 40000);
}

// Unlike a measured clock, a fixed one takes the time given to ResetAt as its new last tick. The
// rate survives the reset, the pause does not.
TEST(FrameClockTest, ResetClearsAndReturnsThePreviousLastTick) {
  FrameClock clock;
  clock.SetFPSAt(60.0, 500);
  clock.TickAt(0);
  clock.SetPaused(true);
  EXPECT_EQ(clock.ResetAt(9000), 500 + 16666);
  EXPECT_EQ(clock.GetAccumulated(), 0);
  EXPECT_EQ(clock.GetLastDelta(), 0);
  EXPECT_EQ(clock.GetLastTick(), 9000);
  EXPECT_FALSE(clock.IsPaused());
  EXPECT_DOUBLE_EQ(clock.GetFPS(), 60.0);
}

TEST(FrameClockTest, RealClockVersions) {
  Clock_Init();
  FrameClock clock;
  const int64_t before = Clock_NowMicros();
  clock.SetFPS(60.0);
  EXPECT_GE(clock.GetLastTick(), before);
  EXPECT_LE(clock.GetLastTick(), Clock_NowMicros());
  clock.Tick();
  EXPECT_EQ(clock.GetLastDelta(), 16666);

  // Going to a measured rate puts the last tick back to 0, so one Tick is needed before its value
  // is a real reading to compare with.
  clock.SetFPS(0.0);
  clock.Tick();
  const int64_t first = clock.GetLastTick();
  EXPECT_GE(first, before);
  clock.Tick();
  EXPECT_GE(clock.GetLastTick(), first);
  EXPECT_EQ(clock.GetLastDelta(), clock.GetLastTick() - first);
  EXPECT_GE(clock.Reset(), first);
}

TEST(FrameClockTest, GameClockRunsAtSixtyAtStart) {
  EXPECT_DOUBLE_EQ(g_GameClock.GetFPS(), 60.0);
  EXPECT_DOUBLE_EQ(g_GameClock.GetFixedRate(), 60.0);
}

TEST(FrameClockTest, ReadersOnOtherThreadsSeeWholeValues) {
  FrameClock clock;
  clock.ResetAt(0);
  std::atomic<bool> stop{false};
  std::atomic<bool> ok{true};
  std::thread reader([&] {
    while (!stop.load(std::memory_order_acquire)) {
      const double fps = clock.GetFPS();
      // Deltas are always 1000 or 2000 after the first tick.
      if (!(fps == 30.0 || fps == 1000.0 || fps == 500.0 || fps == 1000000.0 / 1000.0)) ok.store(false);
      (void)clock.GetAccumulated();
      (void)clock.GetLastTick();
    }
  });
  // Starting at 1000 makes the first delta, counted from last tick 0, one of the two allowed
  // values as well.
  int64_t now = 1000;
  for (int i = 0; i < 20000; ++i) {
    clock.TickAt(now);
    now += (i & 1) ? 1000 : 2000;
  }
  stop.store(true, std::memory_order_release);
  reader.join();
  EXPECT_TRUE(ok.load());
}
