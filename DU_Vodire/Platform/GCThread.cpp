// The "GC Thread": frees the objects that an incremental sweep handed over while
// the next frame runs. It shares no lock with the main thread: the request and
// done counters order everything.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <semaphore>
#include <thread>

#include "DU_Vodire/Platform/GC.h"
#include "DU_Vodire/Platform/GCInternal.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "DU_Vodire/Platform/Mutex.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Win32/Clock.h"
#include "DU_Vodire/Win32/Thread.h"

GCHandOver g_GCHandOver;

namespace {

constexpr int64_t kDeadlineCap = 40000;

// The thread's sleep is cut short as soon as a batch is published or the
// thread is stopped: the main thread posts the wake semaphore when it finds the
// thread asleep. (Both sides write their own flag first and then read the
// other's, sequentially consistent, so that one of them always sees the other.)
struct GCThreadRecord {
  CThread* thread = nullptr;
  Mutex* termMutex = nullptr;
  std::atomic<bool> stop{false};
  std::atomic<bool> sleeping{false};
  std::counting_semaphore<8> wake{0};
};
GCThreadRecord g_GCThread;

inline bool BatchWaiting() {
  return g_GCHandOver.done.load(std::memory_order_acquire) < g_GCHandOver.request.load(std::memory_order_acquire);
}

// Sleeps for the given time, or until a batch arrives or the thread is stopped.
void SleepUnlessWoken(int64_t micros) {
  GCThreadRecord& t = g_GCThread;
  if (micros <= 0) return;
  const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(micros);
  while (t.wake.try_acquire()) {
  }  // a post left from an earlier sleep
  for (;;) {
    t.sleeping.store(true, std::memory_order_seq_cst);
    if (t.stop.load(std::memory_order_seq_cst) || BatchWaiting()) break;
    if (!t.wake.try_acquire_until(until)) break;  // the time is up
  }
  t.sleeping.store(false, std::memory_order_seq_cst);
}

// Main thread: wakes the thread when it sleeps.
void WakeThread() {
  GCThreadRecord& t = g_GCThread;
  if (t.sleeping.exchange(false, std::memory_order_seq_cst)) t.wake.release();
}

int64_t GC_ThreadMain(void* /*argument*/) {
  bool firstCycle = true;
  bool firstSleep = true;
  int64_t previousStart = 0;
  int64_t sleep = 0;
  while (!g_GCThread.stop.load(std::memory_order_acquire)) {
    const int64_t start = Clock_NowMicros();
    const bool waiting = BatchWaiting();
    bool hasDeadline = false;
    int64_t deadline = 0;
    if (!firstCycle) {
      const double fps = g_GCHandOver.frameRate.load(std::memory_order_relaxed);
      const int64_t cycle = start - previousStart;
      deadline = start + GC_ThreadDeadlineOffset(fps, cycle, waiting);
      hasDeadline = true;
    }
    firstCycle = false;
    previousStart = start;
    if (waiting) GC_ThreadProcessBatch();
    if (hasDeadline) {
      const int64_t now = Clock_NowMicros();
      if (waiting) g_GCHandOver.collectionTime.store(static_cast<uint32_t>(now - start), std::memory_order_relaxed);
      sleep = GC_ThreadNextSleep(sleep, deadline - now, firstSleep);
      firstSleep = false;
      SleepUnlessWoken(sleep);
    }
  }
  return 0;
}

}  // namespace

int64_t GC_ThreadDeadlineOffset(double fps, int64_t cycleLength, bool batchWaiting) {
  int64_t rate = static_cast<int64_t>(fps);
  if (!(fps > 1.0) || rate < 1) rate = 1;
  const int64_t period = 1000000 / rate;
  const int64_t cycle = batchWaiting ? cycleLength : period;
  return std::min({cycle, period, kDeadlineCap});
}

int64_t GC_ThreadNextSleep(int64_t previousSleep, int64_t timeLeft, bool first) {
  if (first) return 0;
  double sleep;
  if (static_cast<double>(previousSleep) > 0.7 * static_cast<double>(timeLeft)) {
    sleep = 0.7 * static_cast<double>(timeLeft);
  } else {
    sleep = static_cast<double>(previousSleep) + 0.02 * static_cast<double>(timeLeft - previousSleep);
  }
  return sleep < 0.0 ? 0 : static_cast<int64_t>(sleep);
}

void GCHandOver_Append(ZRObjectBase* object) {
  GCHandOver& h = g_GCHandOver;
  if (h.count >= h.capacity) {
    const int32_t capacity = h.capacity != 0 ? h.capacity * 2 : 1;
    auto* grown = static_cast<ZRObjectBase**>(MM_REALLOC(h.objects, sizeof(ZRObjectBase*) * static_cast<size_t>(capacity)));
    if (grown == nullptr) {
      // No room to hand it over: free it now.
      object->ReleaseOnGCThread(true, nullptr);
      return;
    }
    h.objects = grown;
    h.capacity = capacity;
  }
  h.objects[h.count++] = object;
}

void GCHandOver_Publish() {
  GCHandOver& h = g_GCHandOver;
  h.published = h.count;
  h.request.fetch_add(1, std::memory_order_seq_cst);  // last: the batch is now the thread's
  WakeThread();
}

int32_t GC_PendingObjectCount() { return g_GCHandOver.count; }

bool GC_ThreadIdle() { return !BatchWaiting(); }

bool GC_ThreadRunning() { return g_GCThread.thread != nullptr && !g_GCThread.stop.load(std::memory_order_acquire); }

void GC_ThreadProcessBatch() {
  GCHandOver& h = g_GCHandOver;
  if (!BatchWaiting()) return;
  GCReleaseBatch_DeleteHolders(&h.batch);
  const int32_t count = h.published;
  for (int32_t i = 0; i < count; ++i) {
    ZRObjectBase* object = h.objects[i];
    if (object != nullptr) object->ReleaseOnGCThread(true, &h.batch);
  }
  h.done.fetch_add(1, std::memory_order_release);
}

void GC_WaitForThread() {
  while (BatchWaiting()) {
    if (!GC_ThreadRunning()) {
      // Nobody else will free it: the caller does (the thread is not running, so
      // nothing is shared).
      GC_ThreadProcessBatch();
      continue;
    }
    std::this_thread::yield();
  }
}

void GC_ProcessFreedLists() {
  GCHandOver& h = g_GCHandOver;
  if (BatchWaiting()) return;  // the batch is still the thread's
  GCReleaseBatch_Complete(&h.batch);
  // Objects appended after the last publication (a sweep running in slices) stay
  // listed for the next batch.
  const int32_t rest = h.count - h.published;
  if (rest > 0 && h.published > 0)
    std::memmove(h.objects, h.objects + h.published, sizeof(ZRObjectBase*) * static_cast<size_t>(rest));
  h.count = rest > 0 ? rest : 0;
  h.published = 0;
}

void GC_StartThread() {
  if (g_GCThread.thread != nullptr) return;
  g_GCThread.stop.store(false, std::memory_order_release);
  g_GCThread.termMutex = new Mutex("TermMutex");
  g_GCThread.thread = new CThread();
  if (!g_GCThread.thread->Start(GC_ThreadMain, nullptr, "GC Thread", CTHREAD_PRIORITY_NORMAL)) {
    delete g_GCThread.thread;
    g_GCThread.thread = nullptr;
    delete g_GCThread.termMutex;
    g_GCThread.termMutex = nullptr;
  }
}

void GC_StopThread() {
  if (g_GCThread.thread == nullptr) return;
  g_GCThread.stop.store(true, std::memory_order_seq_cst);
  WakeThread();
  g_GCThread.thread->Join();
  delete g_GCThread.thread;
  g_GCThread.thread = nullptr;
  delete g_GCThread.termMutex;
  g_GCThread.termMutex = nullptr;
  // A batch published after the thread's last look is finished here.
  GC_WaitForThread();
}
