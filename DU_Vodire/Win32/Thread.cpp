// The runner's thread wrapper and thread helpers. See Thread.h.
#include "DU_Vodire/Win32/Thread.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Platform/MemoryManager.h"

// ---------------------------------------------------------------------------
// Main-thread marker
// ---------------------------------------------------------------------------

namespace {
// Each thread has its own copy, starting at 0, so Thread_MarkMainThread must be called on the
// thread it is to mark.
thread_local uint32_t t_threadMarker = 0;

// The kernel's thread id, which getpriority and setpriority need; a pthread_t would not do.
pid_t CurrentTid() { return static_cast<pid_t>(syscall(SYS_gettid)); }
}  // namespace

void Thread_MarkMainThread(bool on) { t_threadMarker = on ? kMainThreadMarker : 0; }

uint32_t Thread_GetMarker() { return t_threadMarker; }

bool Thread_IsMainThread() { return t_threadMarker == kMainThreadMarker; }

// Only logs: the caller carries on even on the wrong thread, and before the console exists nothing
// is printed.
void Thread_RequireMainThread(const char* what) {
  if (t_threadMarker == kMainThreadMarker) return;
  if (g_MainConsole == nullptr) return;
  g_MainConsole->Output("THREAD SAFETY ERROR, this code can only be executed on the main thread:\n%s\n",
                        what != nullptr ? what : "");
}

// ---------------------------------------------------------------------------
// Sleeping and processors
// ---------------------------------------------------------------------------

void Thread_Sleep(uint32_t milliseconds) {
  // Splits into seconds and nanoseconds, as tv_nsec must stay below one second: 1500 ms is 1 s and
  // 500000000 ns.
  timespec rel{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  // An interrupted nanosleep stores the time left in rel, so the loop sleeps just the remainder.
  while (nanosleep(&rel, &rel) != 0 && errno == EINTR) {
  }
}

int Thread_GetProcessorCount() {
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf gives -1 on failure; callers still get at least 1.
  return n > 0 ? static_cast<int>(n) : 1;
}

// ---------------------------------------------------------------------------
// CThread
// ---------------------------------------------------------------------------

namespace {

CThreadLockBlock* CreateLockBlock() {
  void* mem = MemoryManager::Alloc(sizeof(CThreadLockBlock), __FILE__, __LINE__, true);
  if (mem == nullptr) return nullptr;
  auto* block = static_cast<CThreadLockBlock*>(mem);
  pthread_mutexattr_t mattr;
  pthread_mutexattr_init(&mattr);
  // Recursive because the owner may nest Lock, and WaitForSignal locks on top of what its caller
  // holds.
  pthread_mutexattr_settype(&mattr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&block->mutex, &mattr);
  pthread_mutexattr_destroy(&mattr);
  pthread_condattr_t cattr;
  pthread_condattr_init(&cattr);
  // Must match the clock WaitForSignal builds its deadline from; it also keeps changes of the
  // system time from stretching or cutting a wait.
  pthread_condattr_setclock(&cattr, CLOCK_MONOTONIC);
  pthread_cond_init(&block->cond, &cattr);
  pthread_condattr_destroy(&cattr);
  // The block is raw memory, so the atomic has to be constructed in place; DestroyLockBlock ends
  // it by hand for the same reason.
  new (&block->holders) std::atomic<int32_t>(0);
  block->wakeups = 0;
  return block;
}

void DestroyLockBlock(CThreadLockBlock* block) {
  if (block == nullptr) return;
  pthread_cond_destroy(&block->cond);
  pthread_mutex_destroy(&block->mutex);
  block->holders.~atomic();
  MemoryManager::Free(block);
}

int ClampNice(int nice) { return nice < -20 ? -20 : (nice > 19 ? 19 : nice); }

}  // namespace

CThread::~CThread() {
  // The thread may still use the lock block, so it has to finish before the block goes.
  if (m_hasThread) Join();
  DestroyLockBlock(m_lock);
  m_lock = nullptr;
}

// Join or Release an earlier thread first, since its handle is overwritten here.
bool CThread::Start(ThreadFunction function, void* argument, const char* name, int priority) {
  m_function = function;
  m_argument = argument;
  m_result = 0;
  m_priority = priority;
  m_priorityApplied.store(false, std::memory_order_relaxed);
  std::memset(m_name, 0, sizeof m_name);
  if (name != nullptr) std::strncpy(m_name, name, sizeof m_name - 1);

  // A new thread inherits the creator's nice value; the priorities are relative to it.
  errno = 0;
  int base = getpriority(PRIO_PROCESS, static_cast<id_t>(CurrentTid()));
  if (base == -1 && errno != 0) base = 0;
  m_changeNice = true;
  switch (priority) {
    case CTHREAD_PRIORITY_BELOW_NORMAL: m_requestedNice = ClampNice(base + kCThreadNiceBelowNormal); break;
    case CTHREAD_PRIORITY_NORMAL: m_requestedNice = base; break;
    case CTHREAD_PRIORITY_TIME_CRITICAL: m_requestedNice = ClampNice(base + kCThreadNiceTimeCritical); break;
    default:
      m_requestedNice = base;
      m_changeNice = false;
      break;
  }

  // The lock block is made before the thread runs, so the thread may lock at once.
  if (m_lock == nullptr) m_lock = CreateLockBlock();

  // Set before the thread exists: a short function could finish and store 0 first, and a later
  // store of 1 would then stick.
  m_running.store(1, std::memory_order_release);
  const int rc = pthread_create(&m_handle, nullptr, &CThread::Trampoline, this);
  if (rc != 0) {
    // pthread_create returns its error code instead of setting errno.
    m_errorCode = rc;
    m_running.store(0, std::memory_order_release);
    m_hasThread = false;
    return false;
  }
  m_errorCode = 0;
  m_hasThread = true;
  return true;
}

void* CThread::Trampoline(void* self) {
  auto* thread = static_cast<CThread*>(self);
  if (thread->m_name[0] != '\0') pthread_setname_np(pthread_self(), thread->m_name);
  thread->ApplyPriorityOnThread();
  // ThreadProc clears m_running before the result is stored here, so m_result is dependable only
  // after Join, not as soon as the thread stops showing as running.
  thread->m_result = ThreadProc(thread);
  return nullptr;
}

void CThread::ApplyPriorityOnThread() {
  bool applied = true;
  if (m_changeNice) {
    // Linux keeps a nice value per thread: PRIO_PROCESS with the thread id sets this
    // thread's alone. A refused raise (EACCES/EPERM) leaves the inherited value.
    applied = setpriority(PRIO_PROCESS, static_cast<id_t>(CurrentTid()), m_requestedNice) == 0;
  }
  m_priorityApplied.store(applied, std::memory_order_release);
}

int64_t CThread::ThreadProc(CThread* thread) {
  void* arg = thread->m_passSelf ? static_cast<void*>(thread) : thread->m_argument;
  const int64_t result = thread->m_function != nullptr ? thread->m_function(arg) : 0;
  thread->m_running.store(0, std::memory_order_release);
  return result;
}

void CThread::Join() {
  if (!m_hasThread) return;
  pthread_join(m_handle, nullptr);
  m_hasThread = false;
}

void CThread::Release() {
  if (m_hasThread) {
    pthread_detach(m_handle);
    m_hasThread = false;
  }
  DestroyLockBlock(m_lock);
  m_lock = nullptr;
}

void CThread::Lock() {
  if (m_lock == nullptr) return;
  pthread_mutex_lock(&m_lock->mutex);
  // The count changes only while the mutex is held, here after locking and in Unlock before
  // unlocking, so relaxed order is enough.
  m_lock->holders.fetch_add(1, std::memory_order_relaxed);
}

void CThread::Unlock() {
  if (m_lock == nullptr) return;
  m_lock->holders.fetch_sub(1, std::memory_order_relaxed);
  pthread_mutex_unlock(&m_lock->mutex);
}

// Returns 0 when signalled, 1 on timeout and -1 on an error or without a lock block; negative
// micros waits without limit. On return the caller holds none of its earlier locks, so it must
// lock again before touching guarded data.
int CThread::WaitForSignal(int64_t micros) {
  CThreadLockBlock* block = m_lock;
  if (block == nullptr) return -1;
  Lock();
  // Release the caller's earlier holds: only this one level remains for the wait.
  while (block->holders.load(std::memory_order_relaxed) > 1) Unlock();

  m_waiting.store(1, std::memory_order_release);
  // The wait gives up the last level; the count always equals the owner's depth.
  block->holders.store(0, std::memory_order_relaxed);
  int rc = 0;
  if (micros < 0) {
    while (block->wakeups == 0 && rc == 0) rc = pthread_cond_wait(&block->cond, &block->mutex);
  } else {
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    // Less than 1000 microseconds becomes 0 ms, a deadline that has already come.
    const int64_t ms = micros / 1000;  // whole milliseconds, as the Windows wait takes them
    int64_t ns = deadline.tv_nsec + (ms % 1000) * 1000000;
    // Carries full seconds over: 2500 ms added to a tv_nsec of 700000000 gives ns = 1200000000, so
    // 3 seconds are added and 200000000 ns remain.
    deadline.tv_sec += static_cast<time_t>(ms / 1000 + ns / 1000000000);
    deadline.tv_nsec = static_cast<long>(ns % 1000000000);
    while (block->wakeups == 0 && rc == 0) rc = pthread_cond_timedwait(&block->cond, &block->mutex, &deadline);
  }
  block->holders.store(1, std::memory_order_relaxed);

  int result;
  // Checked before rc, so a signal that arrives together with the timeout still counts. The wait
  // loops test wakeups as well, which filters out spurious wake-ups.
  if (block->wakeups > 0) {
    --block->wakeups;
    result = 0;
  } else {
    result = rc == ETIMEDOUT ? 1 : -1;
  }
  m_waiting.store(0, std::memory_order_release);
  Unlock();
  return result;
}

void CThread::Signal() {
  CThreadLockBlock* block = m_lock;
  if (block == nullptr) return;
  Lock();
  // A signal with nobody waiting is dropped, not saved for the next wait. Clearing m_waiting makes
  // a second Signal before the waiter wakes do nothing, so one wait leaves no surplus wakeup
  // behind.
  if (m_waiting.load(std::memory_order_acquire) != 0) {
    ++block->wakeups;
    pthread_cond_signal(&block->cond);
    m_waiting.store(0, std::memory_order_release);
  }
  Unlock();
}
