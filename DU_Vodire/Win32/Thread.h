// The runner's thread wrapper and thread helpers: CThread, through
// which the collector, the job workers and other background work start, lock and
// signal; the main-thread marker; sleeping and the processor count.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

// ---------------------------------------------------------------------------
// Main-thread marker
// ---------------------------------------------------------------------------

// The value of the thread-local marker on the main thread; no other thread holds it.
constexpr uint32_t kMainThreadMarker = 0x1337C0DE;

// Writes the marker into the calling thread's thread-local word (`Game_Start`,
// start-up). With `on` false the word is cleared again (restart, tests).
void Thread_MarkMainThread(bool on = true);
// The calling thread's marker word (0 on every thread that was never marked).
uint32_t Thread_GetMarker();
bool Thread_IsMainThread();
// When the calling thread is not the marked main thread, writes
// "THREAD SAFETY ERROR, this code can only be executed on the main thread:\n%s\n"
// with the text to the main console; it never stops the program.
void Thread_RequireMainThread(const char* what);

// ---------------------------------------------------------------------------
// Sleeping and processors
// ---------------------------------------------------------------------------

// Sleeps the calling thread for the given milliseconds (the audio library's sleep).
void Thread_Sleep(uint32_t milliseconds);
// Number of logical processors online (at least 1); the job manager sizes its pool with it.
int Thread_GetProcessorCount();

// ---------------------------------------------------------------------------
// CThread
// ---------------------------------------------------------------------------

// Thread priorities of CThread::Start. Other values leave the priority alone.
// They map to Linux nice values relative to the creating thread's own nice value;
// raising a priority needs CAP_SYS_NICE (or RLIMIT_NICE), and when the system refuses,
// the thread simply runs at the inherited priority.
enum CThreadPriority : int {
  CTHREAD_PRIORITY_BELOW_NORMAL = 0,   // nice + 2
  CTHREAD_PRIORITY_NORMAL = 1,         // the creator's nice value
  CTHREAD_PRIORITY_TIME_CRITICAL = 2,  // nice - 10 (at least -20)
};
constexpr int kCThreadNiceBelowNormal = 2;
constexpr int kCThreadNiceTimeCritical = -10;

// The thread function: takes one pointer (the argument, or the CThread itself when
// the pass-self flag is set) and returns a 64-bit value.
using ThreadFunction = int64_t (*)(void*);

// The lock block of a CThread, made by Start: a recursive mutex, a condition
// variable on the monotonic clock and the holder count (the depth to which the
// current owner holds the mutex).
struct CThreadLockBlock {
  pthread_mutex_t mutex;
  pthread_cond_t cond;
  std::atomic<int32_t> holders;
  int32_t wakeups;  // wake-ups handed out by Signal and not yet taken (under the mutex)
};

class CThread {
 public:
  CThread() = default;
  // Joins a thread that was started and not joined, and frees the lock block.
  ~CThread();
  CThread(const CThread&) = delete;
  CThread& operator=(const CThread&) = delete;

  // Starts `function` on a new thread. `name` (may be null) becomes the thread's
  // name (pthread_setname_np, cut to 15 bytes). `priority`: 0 below normal, 1 normal,
  // 2 time-critical, anything else leaves it; a priority the system refuses is not an
  // error. On failure keeps the error code, clears the running flag and returns
  // false. The lock block exists before the thread runs.
  bool Start(ThreadFunction function, void* argument, const char* name, int priority);
  // Waits for the thread without limit. Nothing happens when it is not started or
  // already joined.
  void Join();
  // Lets go of the thread handle (detaching a thread that was not joined) and frees
  // the lock block. The CThread can be started again afterwards.
  void Release();
  // Enter or leave the lock block's recursive mutex, counting holders. No-ops before
  // Start (there is no lock block).
  void Lock();
  void Unlock();
  // Waits for Signal for up to `micros` microseconds (whole milliseconds, truncated;
  // without limit when negative). Any earlier holds of the lock by the caller are
  // released by the wait and not taken again. Returns 0 when signalled, 1 on time-out,
  // -1 on error (no lock block, or the wait failed).
  int WaitForSignal(int64_t micros);
  // Wakes one waiter when a thread is waiting and clears the waiting flag; a signal
  // with no waiter is lost.
  void Signal();

  // The thread's entry: runs the function with the CThread itself when pass-self is
  // set, else with the argument; clears the running flag; returns the result.
  static int64_t ThreadProc(CThread* thread);

  void SetPassSelf(bool on) { m_passSelf = on ? 1 : 0; }
  bool IsRunning() const { return m_running.load(std::memory_order_acquire) != 0; }
  bool IsStarted() const { return m_hasThread; }
  int32_t GetErrorCode() const { return m_errorCode; }
  bool IsWaiting() const { return m_waiting.load(std::memory_order_acquire) != 0; }
  void* GetArgument() const { return m_argument; }
  // The function's result, valid after Join.
  int64_t GetResult() const { return m_result; }
  // The nice value the thread asked for and whether the system granted it
  // (valid once the thread has begun running its function).
  int GetRequestedNice() const { return m_requestedNice; }
  bool PriorityApplied() const { return m_priorityApplied.load(std::memory_order_acquire); }
  CThreadLockBlock* GetLockBlock() const { return m_lock; }

 private:
  static void* Trampoline(void* self);
  void ApplyPriorityOnThread();

  pthread_t m_handle{};
  bool m_hasThread = false;  // a thread was created and not yet joined or released
  int32_t m_errorCode = 0;
  std::atomic<uint8_t> m_running{0};
  uint8_t m_passSelf = 0;
  void* m_argument = nullptr;
  ThreadFunction m_function = nullptr;
  std::atomic<int32_t> m_waiting{0};
  CThreadLockBlock* m_lock = nullptr;

  int m_priority = -1;
  bool m_changeNice = false;
  int m_requestedNice = 0;
  std::atomic<bool> m_priorityApplied{false};
  char m_name[16] = {};
  int64_t m_result = 0;
};
