// CThread, the main-thread marker and the thread helpers.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <thread>

#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Win32/Clock.h"
#include "DU_Vodire/Win32/Thread.h"
#include "tests/common/recording_console.h"

namespace {

// Linux keeps a nice value for each thread, so the query passes the kernel id of the calling
// thread. A test can therefore read a worker's value from inside the worker and its own value from
// outside.
int CurrentNice() {
  errno = 0;
  return getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
}

// Waits (bounded) until the thread sits in WaitForSignal.
bool WaitUntilWaiting(const CThread& t) {
  // The limit is 2,000,000 microseconds, or 2 seconds. A worker that never reaches its wait makes
  // the test fail instead of hanging it.
  const int64_t deadline = Clock_NowMicros() + 2000000;
  while (!t.IsWaiting()) {
    if (Clock_NowMicros() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

int64_t ReturnArgPlusOne(void* arg) { return *static_cast<int64_t*>(arg) + 1; }

// Works only on a thread started with SetPassSelf(true): arg is then the CThread, and the pointer
// given to Start is reached through GetArgument. Without that setting 0x1234 itself would be used
// as an object address.
int64_t ReturnSelfMatches(void* arg) {
  auto* self = static_cast<CThread*>(arg);
  return self->GetArgument() == reinterpret_cast<void*>(0x1234) ? 7 : -7;
}

// The buffer has 32 bytes, more than the 16 that Linux allows for a thread name with its
// terminator, so a shortened name seen here was shortened when it was set and not by the read.
struct NameProbe {
  char name[32] = {};
};
int64_t ReadName(void* arg) {
  auto* probe = static_cast<NameProbe*>(arg);
  pthread_getname_np(pthread_self(), probe->name, sizeof probe->name);
  return 0;
}

// 999 lies outside the nice range of -20 to 19, so a probe whose thread never ran can't match an
// expected value.
struct NiceProbe {
  int nice = 999;
};
int64_t ReadNice(void* arg) {
  static_cast<NiceProbe*>(arg)->nice = CurrentNice();
  return 0;
}

// The wait's own return value becomes the thread's result, so a test can read through GetResult
// whether a signal (0) ended it. With -1 there is no time limit, and only a signal lets the thread
// finish.
int64_t WaitForever(void* arg) {
  auto* self = static_cast<CThread*>(arg);
  return self->WaitForSignal(-1);
}

// The limit is in microseconds: 20000 is 20 ms. With no signal the thread's result is 1.
int64_t WaitBriefly(void* arg) {
  auto* self = static_cast<CThread*>(arg);
  return self->WaitForSignal(20000);
}

// Collects what the main console prints.
using CaptureConsole = test_common::TextConsole;

// Swaps the global console for one that keeps its text. The marker belongs to the thread that runs
// the tests, so TearDown removes it as well; otherwise a later test would start as the main
// thread.
struct MainConsoleCapture : ::testing::Test {
  void SetUp() override {
    saved = g_MainConsole;
    g_MainConsole = &capture;
  }
  void TearDown() override {
    g_MainConsole = saved;
    Thread_MarkMainThread(false);
  }
  tagIConsole* saved = nullptr;
  CaptureConsole capture;
};

}  // namespace

// ---------------------------------------------------------------------------
// Main-thread marker
// ---------------------------------------------------------------------------

TEST_F(MainConsoleCapture, RequireMainThreadIsSilentOnTheMainThread) {
  Thread_MarkMainThread();
  EXPECT_EQ(Thread_GetMarker(), 0x1337C0DEu);
  EXPECT_TRUE(Thread_IsMainThread());
  Thread_RequireMainThread("GC write barrier");
  EXPECT_EQ(capture.text, "");
}

TEST_F(MainConsoleCapture, RequireMainThreadComplainsOffTheMainThread) {
  Thread_MarkMainThread();
  // Both variables start at the opposite of the expected value, so a worker that did nothing is
  // noticed. They can be plain variables because they are read only after join.
  uint32_t workerMarker = 1;
  bool workerIsMain = true;
  std::thread worker([&] {
    workerMarker = Thread_GetMarker();
    workerIsMain = Thread_IsMainThread();
    Thread_RequireMainThread("object registration");
  });
  worker.join();
  EXPECT_EQ(workerMarker, 0u);
  EXPECT_FALSE(workerIsMain);
  EXPECT_EQ(capture.text,
            "THREAD SAFETY ERROR, this code can only be executed on the main thread:\nobject registration\n");
  EXPECT_TRUE(Thread_IsMainThread());  // the main thread keeps its marker
}

TEST_F(MainConsoleCapture, AnUnmarkedThreadIsNotTheMainThread) {
  // Passing false takes the mark away, which leaves this thread in the same state as one that was
  // never marked.
  Thread_MarkMainThread(false);
  EXPECT_FALSE(Thread_IsMainThread());
  Thread_RequireMainThread("x");
  // A null description is printed as an empty line, which is why the expected text ends in two
  // line feeds.
  Thread_RequireMainThread(nullptr);
  EXPECT_EQ(capture.text,
            "THREAD SAFETY ERROR, this code can only be executed on the main thread:\nx\n"
            "THREAD SAFETY ERROR, this code can only be executed on the main thread:\n\n");
}

TEST_F(MainConsoleCapture, CThreadWorkersAreNotTheMainThread) {
  Thread_MarkMainThread();
  CThread t;
  ASSERT_TRUE(t.Start([](void*) -> int64_t {
                        Thread_RequireMainThread("from a CThread");
                        return Thread_IsMainThread() ? 1 : 0;
                      },
                      nullptr, "Worker", 1));
  t.Join();
  // The function returns 1 if its thread counts as the main one. The mark set on the creating
  // thread must not pass to the new thread, so 0 is expected.
  EXPECT_EQ(t.GetResult(), 0);
  EXPECT_NE(capture.text.find("from a CThread"), std::string::npos);
  t.Release();
}

// ---------------------------------------------------------------------------
// Helpers
// ---------------------------------------------------------------------------

TEST(ThreadHelpers, ProcessorCount) {
  const int n = Thread_GetProcessorCount();
  EXPECT_GE(n, 1);
  EXPECT_EQ(n, static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)));
}

TEST(ThreadHelpers, SleepMilliseconds) {
  const int64_t t0 = Clock_NowMicros();
  Thread_Sleep(5);
  // Only the lower bound is checked: 5 ms is 5000 microseconds, and the scheduler may make any
  // sleep longer.
  EXPECT_GE(Clock_NowMicros() - t0, 5000);
  Thread_Sleep(0);
}

// ---------------------------------------------------------------------------
// CThread
// ---------------------------------------------------------------------------

TEST(CThreadTest, StartRunsTheFunctionWithItsArgumentAndJoinWaits) {
  CThread t;
  int64_t value = 41;
  EXPECT_FALSE(t.IsRunning());
  ASSERT_TRUE(t.Start(&ReturnArgPlusOne, &value, "Adder", 1));
  // IsRunning isn't checked at this point because the short function may already have returned.
  // IsStarted holds until Join, however early the function ends.
  EXPECT_TRUE(t.IsStarted());
  // Start creates the lock block and Release removes it. Join leaves it in place, so locking and
  // waiting still work on a joined thread.
  EXPECT_NE(t.GetLockBlock(), nullptr);
  t.Join();
  EXPECT_FALSE(t.IsRunning());
  EXPECT_FALSE(t.IsStarted());
  EXPECT_EQ(t.GetResult(), 42);
  EXPECT_EQ(t.GetErrorCode(), 0);
  t.Join();  // a second join does nothing
  t.Release();
  EXPECT_EQ(t.GetLockBlock(), nullptr);
}

TEST(CThreadTest, ThreadProcReturnsTheResultAndClearsRunning) {
  CThread t;
  int64_t value = 9;
  // After a normal run, call the entry again directly on this thread.
  ASSERT_TRUE(t.Start(&ReturnArgPlusOne, &value, nullptr, -1));
  t.Join();
  // The function and its argument are still stored after Join, so the entry can run once more on
  // the calling thread and gives 9 + 1 = 10.
  EXPECT_EQ(CThread::ThreadProc(&t), 10);
  EXPECT_FALSE(t.IsRunning());
}

TEST(CThreadTest, RunningFlagIsSetWhileTheFunctionRuns) {
  CThread t;
  std::atomic<bool> go{false};
  // The function spins until go is set, so it can't end before the check of the running flag
  // below.
  ASSERT_TRUE(t.Start([](void* arg) -> int64_t {
                        auto* flag = static_cast<std::atomic<bool>*>(arg);
                        while (!flag->load()) std::this_thread::yield();
                        return 0;
                      },
                      &go, "Spinner", 1));
  // Nothing waits between Start and this check, so the flag has to be set by the time Start
  // returns, not when the new thread first gets to run.
  EXPECT_TRUE(t.IsRunning());
  go.store(true);
  t.Join();
  EXPECT_FALSE(t.IsRunning());
}

TEST(CThreadTest, PassSelfHandsTheThreadItselfToTheFunction) {
  CThread t;
  t.SetPassSelf(true);
  ASSERT_TRUE(t.Start(&ReturnSelfMatches, reinterpret_cast<void*>(0x1234), nullptr, 1));
  t.Join();
  EXPECT_EQ(t.GetResult(), 7);
}

TEST(CThreadTest, ThreadGetsTheGivenName) {
  CThread t;
  NameProbe probe;
  ASSERT_TRUE(t.Start(&ReadName, &probe, "GC Thread", 1));
  t.Join();
  EXPECT_STREQ(probe.name, "GC Thread");

  CThread u;
  NameProbe longProbe;
  ASSERT_TRUE(u.Start(&ReadName, &longProbe, "A very long thread name indeed", 1));
  u.Join();
  // Linux refuses thread names of more than 15 bytes, so a long name has to be cut before it is
  // set or the thread would keep its old one.
  EXPECT_STREQ(longProbe.name, "A very long thr");  // cut to 15 bytes
}

TEST(CThreadTest, BelowNormalPriorityLowersTheNiceValue) {
  const int base = CurrentNice();
  CThread t;
  NiceProbe probe;
  ASSERT_TRUE(t.Start(&ReadNice, &probe, "Low", CTHREAD_PRIORITY_BELOW_NORMAL));
  t.Join();
  // A new thread inherits its creator's nice value, so the request is relative to base and stops
  // at 19, the weakest priority Linux has.
  EXPECT_EQ(t.GetRequestedNice(), std::min(19, base + kCThreadNiceBelowNormal));
  EXPECT_TRUE(t.PriorityApplied());  // lowering is always allowed
  EXPECT_EQ(probe.nice, t.GetRequestedNice());
  EXPECT_EQ(CurrentNice(), base);  // the creator is untouched
}

// Raising a priority needs a privilege that the test process may lack. The request is recorded
// either way, and PriorityApplied tells which of the two outcomes to expect.
TEST(CThreadTest, TimeCriticalPriorityIsBestEffort) {
  const int base = CurrentNice();
  CThread t;
  NiceProbe probe;
  ASSERT_TRUE(t.Start(&ReadNice, &probe, "Critical", CTHREAD_PRIORITY_TIME_CRITICAL));
  t.Join();
  EXPECT_EQ(t.GetRequestedNice(), std::max(-20, base + kCThreadNiceTimeCritical));
  // Either the system granted the raise, or the thread runs at the inherited value.
  if (t.PriorityApplied())
    EXPECT_EQ(probe.nice, t.GetRequestedNice());
  else
    EXPECT_EQ(probe.nice, base);
  EXPECT_EQ(CurrentNice(), base);
}

TEST(CThreadTest, OtherPrioritiesLeaveItAlone) {
  const int base = CurrentNice();
  for (int priority : {1, 3, -1}) {
    CThread t;
    NiceProbe probe;
    ASSERT_TRUE(t.Start(&ReadNice, &probe, nullptr, priority));
    t.Join();
    EXPECT_EQ(probe.nice, base) << "priority " << priority;
  }
}

TEST(CThreadTest, SignalWakesAWaiter) {
  CThread t;
  t.SetPassSelf(true);
  ASSERT_TRUE(t.Start(&WaitForever, nullptr, "Waiter", 1));
  // A signal sent before the thread waits is lost, and the wait has no time limit, so without this
  // step Join could block for good.
  ASSERT_TRUE(WaitUntilWaiting(t));
  t.Signal();
  // Checked right after Signal, without waiting for the other thread to wake: the signalling side
  // clears the flag itself.
  EXPECT_FALSE(t.IsWaiting());  // Signal clears the flag
  t.Join();
  EXPECT_EQ(t.GetResult(), 0);
}

TEST(CThreadTest, WaitTimesOutWithoutASignal) {
  CThread t;
  t.SetPassSelf(true);
  const int64_t t0 = Clock_NowMicros();
  ASSERT_TRUE(t.Start(&WaitBriefly, nullptr, "Timeout", 1));
  t.Join();
  EXPECT_EQ(t.GetResult(), 1);
  EXPECT_GE(Clock_NowMicros() - t0, 20000);
  EXPECT_FALSE(t.IsWaiting());
}

TEST(CThreadTest, WaitOnTheCallersOwnThreadTimesOut) {
  CThread t;
  ASSERT_TRUE(t.Start([](void*) -> int64_t { return 0; }, nullptr, nullptr, 1));
  t.Join();
  const int64_t t0 = Clock_NowMicros();
  EXPECT_EQ(t.WaitForSignal(10000), 1);
  EXPECT_GE(Clock_NowMicros() - t0, 10000);
  // Below one millisecond the wait is 0 ms: an immediate time-out.
  EXPECT_EQ(t.WaitForSignal(999), 1);
}

TEST(CThreadTest, ASignalWithoutAWaiterIsLost) {
  CThread t;
  ASSERT_TRUE(t.Start([](void*) -> int64_t { return 0; }, nullptr, nullptr, 1));
  t.Join();
  // Signals aren't stored. Even after two of them, the later wait runs its full 2 ms and reports a
  // time-out.
  t.Signal();
  t.Signal();
  EXPECT_EQ(t.WaitForSignal(2000), 1);
}

TEST(CThreadTest, WaitAndLockBeforeStartFailSafely) {
  CThread t;
  // The lock block doesn't exist before Start, so the wait has nothing to wait on and reports -1
  // instead of the 1 of a time-out. The calls after it have to return without effect.
  EXPECT_EQ(t.WaitForSignal(1000), -1);
  t.Lock();
  t.Unlock();
  t.Signal();
  t.Join();
  t.Release();
}

TEST(CThreadTest, WaitReleasesTheCallersEarlierHolds) {
  CThread t;
  ASSERT_TRUE(t.Start([](void*) -> int64_t { return 0; }, nullptr, nullptr, 1));
  t.Join();
  t.Lock();
  t.Lock();
  t.Lock();
  EXPECT_EQ(t.GetLockBlock()->holders.load(), 3);
  // The wait gives up all three holds, not just the innermost, and doesn't take them back on
  // return: the count goes from 3 to 0.
  EXPECT_EQ(t.WaitForSignal(1000), 1);
  EXPECT_EQ(t.GetLockBlock()->holders.load(), 0);
  // Another thread can take the lock now.
  std::atomic<bool> locked{false};
  std::thread other([&] {
    t.Lock();
    locked.store(true);
    t.Unlock();
  });
  // If the wait had left a hold behind, the other thread would block in Lock and this join would
  // never return.
  other.join();
  EXPECT_TRUE(locked.load());
}

TEST(CThreadTest, LockIsRecursiveAndCountsHolders) {
  CThread t;
  ASSERT_TRUE(t.Start([](void*) -> int64_t { return 0; }, nullptr, nullptr, 1));
  t.Join();
  t.Lock();
  t.Lock();
  EXPECT_EQ(t.GetLockBlock()->holders.load(), 2);
  t.Unlock();
  EXPECT_EQ(t.GetLockBlock()->holders.load(), 1);
  t.Unlock();
  EXPECT_EQ(t.GetLockBlock()->holders.load(), 0);
}

namespace {
struct Shared {
  CThread* thread;
  int64_t counter = 0;  // guarded by the CThread's lock
};
int64_t AddUnderLock(void* arg) {
  auto* s = static_cast<Shared*>(arg);
  for (int i = 0; i < 20000; ++i) {
    s->thread->Lock();
    ++s->counter;
    s->thread->Unlock();
  }
  return 0;
}
}  // namespace

TEST(CThreadTest, LockExcludesOtherThreads) {
  CThread t;
  Shared shared{&t};
  ASSERT_TRUE(t.Start(&AddUnderLock, &shared, "Adder", 1));
  for (int i = 0; i < 20000; ++i) {
    t.Lock();
    ++shared.counter;
    t.Unlock();
  }
  t.Join();
  // Two threads add 20000 each. An increment done without exclusion could overwrite the other
  // thread's, and the sum would fall below 40000.
  EXPECT_EQ(shared.counter, 40000);
}

namespace {
// A collector-style worker: wait for a signal, do a batch, until told to stop.
struct Worker {
  std::atomic<bool> stop{false};
  int batches = 0;  // guarded by the lock
};
// Each round takes the lock, waits, and comes back without it, so the lock is taken again before
// batches changes. The stop flag is tested only at the top of the loop, so the signal that follows
// a stop still produces one batch.
int64_t WorkerLoop(void* arg) {
  auto* self = static_cast<CThread*>(arg);
  auto* w = static_cast<Worker*>(self->GetArgument());
  int64_t timeouts = 0;
  while (!w->stop.load()) {
    self->Lock();
    const int r = self->WaitForSignal(-1);  // releases the lock taken above as well
    if (r != 0) ++timeouts;
    self->Lock();
    ++w->batches;
    self->Unlock();
  }
  return timeouts;
}
}  // namespace

TEST(CThreadTest, RepeatedSignalsDriveAWorkerLoop) {
  CThread t;
  Worker w;
  t.SetPassSelf(true);
  ASSERT_TRUE(t.Start(&WorkerLoop, &w, "Loop", 1));
  for (int i = 0; i < 50; ++i) {
    // Signal clears the waiting flag, so a true result here means that the worker has finished the
    // previous batch and entered a new wait. Without this handshake a signal could be lost and the
    // worker would stay blocked.
    ASSERT_TRUE(WaitUntilWaiting(t)) << "round " << i;
    // The flag must be set before the last signal. Set afterwards, the worker could test it too
    // early and start a wait that nobody ends.
    if (i == 49) w.stop.store(true);
    t.Signal();
  }
  t.Join();
  EXPECT_EQ(t.GetResult(), 0);
  t.Lock();
  EXPECT_EQ(w.batches, 50);
  t.Unlock();
  t.Release();
}

TEST(CThreadTest, ReleaseThenStartAgain) {
  CThread t;
  int64_t v = 1;
  ASSERT_TRUE(t.Start(&ReturnArgPlusOne, &v, nullptr, 1));
  t.Join();
  t.Release();
  EXPECT_EQ(t.GetLockBlock(), nullptr);
  ASSERT_TRUE(t.Start(&ReturnArgPlusOne, &v, nullptr, 1));
  EXPECT_NE(t.GetLockBlock(), nullptr);
  t.Join();
  // The function doesn't write to its argument, so v is still 1 on the second run and the result
  // is 1 + 1.
  EXPECT_EQ(t.GetResult(), 2);
}

TEST(CThreadTest, DestructorJoinsAStartedThread) {
  std::atomic<int> ran{0};
  {
    CThread t;
    // The 2 ms sleep makes it likely that the thread is still at work when t leaves the scope. The
    // flag lives outside that scope, so it can be read once the destructor has joined the thread.
    ASSERT_TRUE(t.Start([](void* arg) -> int64_t {
                          Thread_Sleep(2);
                          static_cast<std::atomic<int>*>(arg)->store(1);
                          return 0;
                        },
                        &ran, nullptr, 1));
  }
  EXPECT_EQ(ran.load(), 1);
}
