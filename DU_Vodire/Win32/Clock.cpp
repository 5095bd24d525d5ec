// The runner's time base. See Clock.h.
#include "DU_Vodire/Win32/Clock.h"

#include <sched.h>
#include <time.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <mutex>

namespace {

constexpr int64_t kCounterFrequency = 1000000000;  // CLOCK_MONOTONIC counts nanoseconds

// The microsecond clock: {frequency (0 = no counter), origin, copy of the origin}.
// Atomics so that every thread may read the clock while a start-up re-initialises it.
std::atomic<int64_t> g_frequency{0};
// The unit follows g_frequency: nanoseconds when the counter is in use, microseconds when the
// frequency is 0 and the tick count stands in.
std::atomic<int64_t> g_origin{0};
std::atomic<int64_t> g_originCopy{0};
std::atomic<bool> g_clockReady{false};
// Lets many threads make the first reading at once while only one of them initialises. A direct
// call of Clock_Init does not pass through it and may run again.
std::once_flag g_clockOnce;

// Milliseconds a precise sleep keeps back from the system timer and spends yielding instead.
std::atomic<uint32_t> g_sleepMargin{10};
std::atomic<Clock_MessagePump> g_messagePump{nullptr};

// The counter: nanoseconds of CLOCK_MONOTONIC; false when it cannot be read.
bool ReadCounter(int64_t* out) {
  timespec ts;
  if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return false;
  *out = static_cast<int64_t>(ts.tv_sec) * kCounterFrequency + ts.tv_nsec;
  return true;
}

// The stand-in for GetTickCount64: milliseconds of the steady clock.
int64_t TickCountMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void EnsureClock() {
  // Pairs with the release store at the end of Clock_Init: a thread that sees the flag set also
  // sees the frequency and origin stored before it.
  if (g_clockReady.load(std::memory_order_acquire)) return;
  std::call_once(g_clockOnce, [] {
    // A direct Clock_Init may have finished since the first test. Initialising again would move
    // the origin under threads already using it.
    if (!g_clockReady.load(std::memory_order_acquire)) Clock_Init();
  });
}

// Sleeps on CLOCK_MONOTONIC until `micros` microseconds from now (the per-thread
// waitable timer of the Windows runner; nothing is shared between threads here).
void SchedulerSleepMicros(int64_t micros) {
  if (micros <= 0) return;
  timespec deadline;
  if (clock_gettime(CLOCK_MONOTONIC, &deadline) != 0) {
    // Without a readable clock there is no deadline to aim at, so the sleep is relative. nanosleep
    // writes the time left back into rel, so an interrupted sleep goes on with the remainder.
    timespec rel{static_cast<time_t>(micros / 1000000), static_cast<long>((micros % 1000000) * 1000)};
    while (nanosleep(&rel, &rel) != 0 && errno == EINTR) {
    }
    return;
  }
  // Nanoseconds past a full second are carried over. From 700000000 ns, a sleep of 1500000
  // microseconds gives 1200000000, so the seconds rise by 2 and 200000000 ns remain. A tv_nsec of
  // a full second or more would be refused.
  int64_t ns = deadline.tv_nsec + (micros % 1000000) * 1000;
  deadline.tv_sec += static_cast<time_t>(micros / 1000000 + ns / 1000000000);
  deadline.tv_nsec = static_cast<long>(ns % 1000000000);
  // The deadline is absolute, so starting again after a signal does not lengthen the sleep.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

}  // namespace

// Each call takes a new origin, so Clock_NowMicros starts again near zero.
void Clock_Init() {
  int64_t counter = 0;
  if (!ReadCounter(&counter)) {
    g_frequency.store(0, std::memory_order_relaxed);
    // Scaled to microseconds because the fallback in Clock_NowMicros subtracts the origin from a
    // microsecond value.
    counter = TickCountMs() * 1000;
  } else {
    g_frequency.store(kCounterFrequency, std::memory_order_relaxed);
  }
  g_origin.store(counter, std::memory_order_relaxed);
  g_originCopy.store(counter, std::memory_order_relaxed);
  g_clockReady.store(true, std::memory_order_release);
}

int64_t Clock_NowMicros() {
  EnsureClock();
  const int64_t frequency = g_frequency.load(std::memory_order_relaxed);
  const int64_t origin = g_origin.load(std::memory_order_relaxed);
  int64_t counter = 0;
  if (frequency == 0 || !ReadCounter(&counter)) return TickCountMs() * 1000 - origin;
  // A nanosecond counter (always, on this platform): the same quotient without the
  // 128-bit division the general form calls out to.
  if (frequency == kCounterFrequency) return (counter - origin) / 1000;
  // (counter - origin) x 1000000 / frequency, in 128 bits so that it never overflows.
  return static_cast<int64_t>(static_cast<__int128>(counter - origin) * 1000000 / frequency);
}

// The raw starting reading in the unit of the origin, not a time since start.
int64_t Clock_GetOriginCopy() {
  EnsureClock();
  return g_originCopy.load(std::memory_order_relaxed);
}

// A result of 0 means that the counter could not be read and time advances in steps of a
// millisecond.
int64_t Clock_GetFrequency() {
  EnsureClock();
  return g_frequency.load(std::memory_order_relaxed);
}

namespace {
bool g_DateUtc = false;
}  // namespace

bool Clock_DateIsUtc() { return g_DateUtc; }
void Clock_SetDateUtc(bool utc) { g_DateUtc = utc; }

uint32_t Clock_GetSleepMargin() { return g_sleepMargin.load(std::memory_order_relaxed); }
void Clock_SetSleepMargin(uint32_t milliseconds) {
  g_sleepMargin.store(milliseconds, std::memory_order_relaxed);
}

// The release store pairs with the acquire loads, so a thread that calls the pump sees whatever
// was set up before it was installed. Null removes the pump.
void Clock_SetMessagePump(Clock_MessagePump pump) {
  g_messagePump.store(pump, std::memory_order_release);
}
Clock_MessagePump Clock_GetMessagePump() { return g_messagePump.load(std::memory_order_acquire); }

// Pure arithmetic that reads no clock. A precise sleep of 16667 microseconds with a margin of 10
// leaves 6667, so timerMs is 6 and the rest is yielded away. At 8000 microseconds nothing is left
// for the timer and timerMs stays 0.
Clock_SleepPlan Clock_PlanSleep(int64_t micros, bool precise, uint32_t sleepMarginMs) {
  Clock_SleepPlan plan{0, 0, precise};
  if (micros <= 0) return plan;
  plan.micros = micros > kClockMaxSleepMicros ? kClockMaxSleepMicros : micros;
  if (precise) {
    // The margin is widened before the multiplication, as a large one times 1000 would wrap in 32
    // bits.
    const int64_t rest = plan.micros - static_cast<int64_t>(sleepMarginMs) * 1000;
    if (rest > 0) plan.timerMs = rest / 1000;  // whole milliseconds, truncated
  }
  return plan;
}

void Clock_SleepMicros(int64_t micros, bool precise) {
  const Clock_SleepPlan plan = Clock_PlanSleep(micros, precise, Clock_GetSleepMargin());
  if (plan.micros <= 0) return;
  // The plain sleep leaves the whole time to the system and never runs the message pump.
  if (!precise) {
    SchedulerSleepMicros(plan.micros);
    return;
  }
  // Taken before the timer part, so that any oversleeping there shortens the yielding loop instead
  // of adding to the total.
  const int64_t start = Clock_NowMicros();
  if (plan.timerMs > 0) SchedulerSleepMicros(plan.timerMs * 1000);
  for (;;) {
    // The pump runs at least once in a precise sleep, even when the timer part used up the time.
    // It is loaded on each turn, so a change applies during the wait.
    if (Clock_MessagePump pump = g_messagePump.load(std::memory_order_acquire)) pump();
    const int64_t now = Clock_NowMicros();
    // Time before the start means the clock was initialised again during the wait. The old target
    // could then be far away, so the wait ends.
    if (now < start || now >= start + plan.micros) break;
    sched_yield();
  }
}

void Clock_Sleep(int64_t micros, bool precise) { Clock_SleepMicros(micros, precise); }

// ---------------------------------------------------------------------------
// FrameClock
// ---------------------------------------------------------------------------

namespace {

// trunc(1000000 / rate) for a rate > 0, kept inside the 64-bit range.
int64_t FramePeriodMicros(double rate) {
  // A rate of 60 gives 16666 microseconds; the fraction is dropped.
  const double period = std::trunc(1000000.0 / rate);
  // Written as a negation so that NaN is caught along with periods too large to convert. A quarter
  // of the maximum leaves room to add the period to a tick.
  if (!(period < 9.2e18)) return INT64_MAX / 4;
  return static_cast<int64_t>(period);
}

}  // namespace

FrameClock g_GameClock{60.0};

// A fixed rate wins. Otherwise the last delta decides, so 20000 microseconds give 50, and 30 is
// the answer while no positive delta has been measured, as after a reset.
double FrameClock::GetFPS() const {
  const double rate = m_fixedRate.load(std::memory_order_relaxed);
  if (rate > 0.0) return rate;
  const int64_t delta = m_lastDelta.load(std::memory_order_relaxed);
  if (delta >= 1) return 1000000.0 / static_cast<double>(delta);
  return 30.0;
}

int64_t FrameClock::Reset() { return ResetAt(Clock_NowMicros()); }

// Also ends a pause, and returns the last tick from before the reset.
int64_t FrameClock::ResetAt(int64_t nowMicros) {
  m_accumulated.exchange(0, std::memory_order_relaxed);
  const bool fixed = m_fixedRate.load(std::memory_order_relaxed) > 0.0;
  // A fixed-rate clock starts from the present because TickAt adds whole periods to this value. A
  // measured clock starts from 0, so its first delta is nowMicros in full.
  const int64_t previous = m_lastTick.exchange(fixed ? nowMicros : 0, std::memory_order_relaxed);
  m_lastDelta.exchange(0, std::memory_order_relaxed);
  m_paused.store(false, std::memory_order_relaxed);
  return previous;
}

int64_t FrameClock::SetFPS(double rate) { return SetFPSAt(rate, Clock_NowMicros()); }

// The rate is stored first because ResetAt reads it to choose the starting tick. A rate of 0 or
// less selects measured time.
int64_t FrameClock::SetFPSAt(double rate, int64_t nowMicros) {
  m_fixedRate.exchange(rate, std::memory_order_relaxed);
  return ResetAt(nowMicros);
}

int64_t FrameClock::Tick() { return TickAt(Clock_NowMicros()); }

int64_t FrameClock::TickAt(int64_t nowMicros) {
  const double rate = m_fixedRate.load(std::memory_order_relaxed);
  const int64_t last = m_lastTick.load(std::memory_order_relaxed);
  // With a fixed rate the time passed in is ignored: at 60 each tick moves on by exactly 16666
  // microseconds, however late the call comes.
  const int64_t tick = rate > 0.0 ? last + FramePeriodMicros(rate) : nowMicros;
  const int64_t delta = tick - last;
  m_lastDelta.exchange(delta, std::memory_order_relaxed);
  int64_t result = delta;
  // fetch_add returns the total from before this tick, so after a reset three ticks of 16666
  // return 0, 16666 and 33332. While paused the total stands still and the delta is returned.
  if (!m_paused.load(std::memory_order_relaxed))
    result = m_accumulated.fetch_add(delta, std::memory_order_relaxed);
  // The tick moves on during a pause too, so the paused time is not added in one lump afterwards.
  m_lastTick.exchange(tick, std::memory_order_relaxed);
  return result;
}
