// The runner's time base: a microsecond clock over CLOCK_MONOTONIC,
// a sleep that can wait precisely while pumping window messages, and the frame
// clocks that give the game its rate and frame time.
#pragma once

#include <atomic>
#include <cstdint>

// ---------------------------------------------------------------------------
// Microsecond clock
// ---------------------------------------------------------------------------

// Reads the counter's frequency and origin. The counter is CLOCK_MONOTONIC in
// nanoseconds (frequency 1000000000); when it cannot be read, frequency := 0 and the
// origin is the millisecond tick count x 1000. Calling it again moves the origin.
// Clock_NowMicros initialises the clock on first use when nobody called this yet.
void Clock_Init();

// Microseconds since the origin; safe on every thread. Never goes backwards
// (CLOCK_MONOTONIC).
int64_t Clock_NowMicros();

// The raw counter reading taken by Clock_Init (the origin's copy): nanoseconds of
// CLOCK_MONOTONIC, or tick count x 1000 without a counter. The built-in `randomize`
// adds it to Clock_NowMicros when it makes its seed.
int64_t Clock_GetOriginCopy();
// The counter frequency in counts per second (0 = no counter).
int64_t Clock_GetFrequency();

// ---------------------------------------------------------------------------
// Sleeping
// ---------------------------------------------------------------------------

// Sleep margin of the frame pacing in milliseconds: 10 at start; set by
// "-sleepmargin", "/options.ini", the options chunk, `display_set_sleep_margin` and
// the scheduler resolution. Stored atomically: sleeping threads read it while the
// main thread may change it. A "negative" margin is kept in its unsigned form.
uint32_t Clock_GetSleepMargin();
void Clock_SetSleepMargin(uint32_t milliseconds);

// The time zone of the calendar: false local time (the start), true UTC. The date
// built-ins set it (date_set_timezone) and break dates down in it; current_year ..
// current_second read the clock in it.
bool Clock_DateIsUtc();
void Clock_SetDateUtc(bool utc);

// The message pump the precise sleep calls while it spins (`ProcessMessages`).
// The window layer installs it; null (the start value) pumps nothing. The
// pump is called from whichever thread sleeps, so it must return at once off the
// main thread, as ProcessMessages does.
using Clock_MessagePump = void (*)();
void Clock_SetMessagePump(Clock_MessagePump pump);
Clock_MessagePump Clock_GetMessagePump();

// What a sleep of t microseconds does (for tests and diagnostics).
struct Clock_SleepPlan {
  int64_t micros;    // the sleep after the cap (0 = nothing happens; at most 3000000)
  int64_t timerMs;   // precise: whole milliseconds given to the scheduler first (>= 0)
                     // not precise: unused (0); the whole sleep goes to the scheduler
  bool precise;
};
constexpr int64_t kClockMaxSleepMicros = 3000000;
Clock_SleepPlan Clock_PlanSleep(int64_t micros, bool precise, uint32_t sleepMarginMs);

// Sleeps t microseconds (capped at 3 seconds; nothing for t <= 0). Precise: the
// scheduler gets (t - margin x 1000) / 1000 whole milliseconds, then the thread spins
// (pumping messages and yielding) until t has passed since the start or the clock
// went backwards. Not precise: one sleep of t microseconds.
void Clock_SleepMicros(int64_t micros, bool precise);
// The same; the name the frame pacing and the collector thread call.
void Clock_Sleep(int64_t micros, bool precise);

// ---------------------------------------------------------------------------
// Frame clocks
// ---------------------------------------------------------------------------

// A frame clock: {accumulated microseconds, last tick, paused, fixed rate (<= 0 =
// measured), last delta}. Read from several threads (audio, time sources), written
// on the main thread; every field is atomic so a reader always sees whole values.
struct FrameClock {
  std::atomic<int64_t> m_accumulated{0};
  std::atomic<int64_t> m_lastTick{0};
  std::atomic<bool> m_paused{false};
  std::atomic<double> m_fixedRate{0.0};
  std::atomic<int64_t> m_lastDelta{0};

  constexpr FrameClock() = default;
  // A clock whose fixed rate is set without reading the clock (usable for globals).
  explicit constexpr FrameClock(double fixedRate) : m_fixedRate(fixedRate) {}
  FrameClock(const FrameClock&) = delete;
  FrameClock& operator=(const FrameClock&) = delete;

  // The fixed rate when > 0; else 1000000 / last delta when the delta is >= 1; else 30.
  double GetFPS() const;
  // accumulated := 0; last tick := now with a fixed rate, else 0; last delta := 0;
  // paused := false. Returns the previous last tick.
  int64_t Reset();
  int64_t ResetAt(int64_t nowMicros);
  // fixed rate := rate, then as Reset.
  int64_t SetFPS(double rate);
  int64_t SetFPSAt(double rate, int64_t nowMicros);
  // Fixed rate: new tick := last tick + trunc(1000000 / rate); measured: new tick :=
  // now. last delta := new - last; unless paused, accumulated += last delta; last
  // tick := new. Returns the accumulated time before the addition, or the step when
  // paused.
  int64_t Tick();
  int64_t TickAt(int64_t nowMicros);

  void SetPaused(bool paused) { m_paused.store(paused, std::memory_order_relaxed); }
  bool IsPaused() const { return m_paused.load(std::memory_order_relaxed); }
  int64_t GetAccumulated() const { return m_accumulated.load(std::memory_order_relaxed); }
  int64_t GetLastTick() const { return m_lastTick.load(std::memory_order_relaxed); }
  int64_t GetLastDelta() const { return m_lastDelta.load(std::memory_order_relaxed); }
  double GetFixedRate() const { return m_fixedRate.load(std::memory_order_relaxed); }
};

// The runner's one game clock: its fixed rate is the game speed (60 at start);
// frame pacing, animation, sequences, particles and time sources read it.
extern FrameClock g_GameClock;
