// The job manager.
#include "DU_Vodire/Files/File/JobManager.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Win32/Clock.h"
#include "DU_Vodire/Win32/Thread.h"

namespace {

// Shared by the workers of every manager, so ids go on rising after a Stop and a new Start.
std::atomic<int64_t> s_nextJobId{0};
std::atomic<int64_t> s_idleStopMicros{JobWorker::kIdleStopMicros};
// Guards the s_instance pointer only; the manager has its own locks.
std::mutex s_instanceMutex;
JobManager* s_instance = nullptr;

// Frees the record and its dependency copy. The task token is not released here; RunOneJob does
// that first.
void FreeRecord(JobRecord* r) {
  delete[] r->dependencies;
  delete r;
}

}  // namespace

int64_t Job_PeekNextId() { return s_nextJobId.load(); }

// Zero or a negative time restores the default of 10 s.
void JobWorker::SetIdleStopMicros(int64_t micros) { s_idleStopMicros.store(micros > 0 ? micros : kIdleStopMicros); }
int64_t JobWorker::IdleStopMicros() { return s_idleStopMicros.load(); }

// ---------------------------------------------------------------------------------
// JobWorker

JobWorker::JobWorker(JobManager* manager, int32_t index, bool threaded)
    : m_manager(manager), m_threaded(threaded), m_index(index) {
  m_queue = new JobRecord*[static_cast<size_t>(m_capacity)]();
}

JobWorker::~JobWorker() {
  Shutdown();
  // The thread is joined by now, so the ring can be walked without a lock. Jobs left in it are
  // dropped: their functions are not called and their tokens are not released.
  for (int32_t i = 0, at = m_head; i < m_count.load(); ++i, at = (at + 1) % m_capacity) FreeRecord(m_queue[at]);
  delete[] m_queue;
}

bool JobWorker::HasThread() const { return m_thread != nullptr; }

int64_t JobWorker::QueueJob(JobFunction function, void* user, int32_t taskToken, const int32_t* deps,
                            int32_t depCount) {
  if (function == nullptr) return -1;
  // The id is kept here: once queued, the record belongs to the worker, which may run
  // and free it before this call returns.
  int64_t id = s_nextJobId.fetch_add(1);
  JobRecord* r = new JobRecord{id, function, user, taskToken, nullptr, 0};
  // Taken before the job is visible in the queue; otherwise a fast worker could finish and release
  // the token before it was acquired.
  if (taskToken != -1) m_manager->AcquireTaskToken(taskToken);
  if (deps != nullptr && depCount > 0) {
    r->dependencies = new int32_t[static_cast<size_t>(depCount)];
    std::memcpy(r->dependencies, deps, sizeof(int32_t) * static_cast<size_t>(depCount));
    r->dependencyCount = depCount;
  }
  if (m_threaded) {
    // A thread that is stopping finishes first.
    while (m_state.load(std::memory_order_acquire) == kStopping) std::this_thread::yield();
  }
  // Lock order is thread lock, then queue lock, then the manager's token lock. Keep it in new
  // code, since Tick and RunOneJob nest them the same way.
  std::lock_guard<std::mutex> threadLock(m_threadLock);
  {
    std::lock_guard<std::mutex> lock(m_lock);
    // One slot stays free. With capacity 8, the eighth job finds a count of 7, so the ring grows
    // to 16, the seven records move to slots 0 to 6 in queue order, and the new one goes into slot
    // 7.
    if (m_count.load(std::memory_order_relaxed) >= m_capacity - 1) {
      int32_t newCapacity = m_capacity == 0 ? 2 : m_capacity * 2;
      JobRecord** grown = new JobRecord*[static_cast<size_t>(newCapacity)]();
      int32_t n = m_count.load(std::memory_order_relaxed);
      for (int32_t i = 0; i < n; ++i) grown[i] = m_queue[(m_head + i) % m_capacity];
      delete[] m_queue;
      m_queue = grown;
      m_head = 0;
      m_tail = n;
      m_capacity = newCapacity;
    }
    m_queue[m_tail] = r;
    m_tail = (m_tail + 1) % m_capacity;
    m_count.fetch_add(1, std::memory_order_acq_rel);
  }
  if (m_threaded) {
    // A thread that decided to stop after the check above is let finish, then replaced.
    while (m_state.load(std::memory_order_acquire) == kStopping) std::this_thread::yield();
    int32_t state = m_state.load(std::memory_order_acquire);
    if (state == kFinished) {
      // Reaping sets the state to "no thread", so the second load leads on to StartThread below.
      ReapFinishedThreadLocked();
      state = m_state.load(std::memory_order_acquire);
    }
    if (state == kIdle) {
      // m_waiting changes under the thread lock held here. An idle worker that is not waiting yet
      // sees the new count before it sleeps, and a busy one needs no signal because it looks at
      // the count again after its job.
      if (m_waiting) m_signal.notify_one();
    } else if (state == kNoThread) {
      StartThread();
    }
  }
  return id;
}

void JobWorker::StartThread() {
  if (m_thread != nullptr) {
    g_MainConsole->Output("Job worker thread %d being restarted incorrectly\n", m_index);
    m_stop.store(true, std::memory_order_release);
    m_signal.notify_all();
    m_thread->Join();
    m_thread->Release();
    delete m_thread;
    m_thread = nullptr;
  }
  // Cleared before the thread starts, or a flag left by the previous thread would end ThreadMain's
  // loop at once.
  m_stop.store(false, std::memory_order_release);
  CThread* t = new CThread();
  if (t->Start(&JobWorker::ThreadMain, this, "Job Worker Thread", CTHREAD_PRIORITY_NORMAL)) {
    m_thread = t;
    // The thread may already have run and gone idle; only move on from "no thread".
    int32_t expected = kNoThread;
    m_state.compare_exchange_strong(expected, kBusy, std::memory_order_acq_rel);
  } else {
    // The job waits until a later queueing starts a thread.
    delete t;
  }
}

void JobWorker::ReapFinishedThread() {
  std::lock_guard<std::mutex> threadLock(m_threadLock);
  ReapFinishedThreadLocked();
}

void JobWorker::ReapFinishedThreadLocked() {
  // Tested again under the lock: a queueing caller may have reaped the old thread and started a
  // new one since the state was first read, and that one must not be joined here.
  if (m_state.load(std::memory_order_acquire) != kFinished) return;
  if (m_thread != nullptr) {
    m_thread->Join();
    m_thread->Release();
    delete m_thread;
    m_thread = nullptr;
  }
  m_state.store(kNoThread, std::memory_order_release);
}

int64_t JobWorker::ThreadMain(void* self) {
  JobWorker* w = static_cast<JobWorker*>(self);
  while (!w->m_stop.load(std::memory_order_acquire)) w->Tick();
  // Stored last and without a lock, so a QueueJob call that holds the thread lock while it waits
  // for a stopping thread still gets its answer.
  w->m_state.store(kFinished, std::memory_order_release);
  return 0;
}

// Both callers hold the thread lock, so the flag cannot change between a waiting worker's test and
// its sleep, where the signal would be lost.
void JobWorker::StopThread() {
  m_stop.store(true, std::memory_order_release);
  m_signal.notify_all();
}

void JobWorker::Tick() {
  if (m_count.load(std::memory_order_acquire) == 0) {
    std::unique_lock<std::mutex> threadLock(m_threadLock);
    std::unique_lock<std::mutex> lock(m_lock);
    // A job may have been queued between the first look and taking the locks.
    if (m_count.load(std::memory_order_acquire) != 0) return;
    int64_t now = Clock_NowMicros();
    // The first empty step only marks the worker idle and starts the clock; waiting or stopping is
    // left to later steps.
    if (m_state.load(std::memory_order_acquire) != kIdle) {
      m_state.store(kIdle, std::memory_order_release);
      m_idleSince = now;
      return;
    }
    // The main-thread worker must never sleep here, as that would hold up its caller.
    if (!m_threaded) return;
    int64_t idleStop = IdleStopMicros();
    // With the default, a worker idle since 0 wakes from its wait after about 10,000,000
    // microseconds, and the next step comes here and ends the thread. A job arriving earlier ends
    // the wait and is run instead.
    if (now - m_idleSince >= idleStop) {
      m_state.store(kStopping, std::memory_order_release);
      StopThread();
      return;
    }
    // The wait gives up the thread lock only, and a queueing caller needs the queue lock too.
    // Keeping the thread lock until the wait begins stops a push from slipping in unseen.
    lock.unlock();
    if (m_stop.load(std::memory_order_acquire)) return;
    m_waiting = true;
    m_signal.wait_for(threadLock, std::chrono::microseconds(idleStop), [this] {
      return m_count.load(std::memory_order_acquire) != 0 || m_stop.load(std::memory_order_acquire);
    });
    m_waiting = false;
    return;
  }
  m_state.store(kBusy, std::memory_order_release);
  // Every queued job is waiting for tokens. Releasing a token signals no worker, so the thread
  // looks again after a short sleep instead of spinning.
  if (!RunOneJob() && m_threaded) Clock_SleepMicros(250, false);
}

bool JobWorker::RunOneJob() {
  JobRecord* job = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    int32_t n = m_count.load(std::memory_order_acquire);
    if (n == 0) return true;
    int32_t found = -1;
    // Takes the first job whose tokens are gone, so a blocked job does not hold up those behind
    // it.
    for (int32_t i = 0; i < n; ++i) {
      int32_t at = (m_head + i) % m_capacity;
      JobRecord* r = m_queue[at];
      if (r->dependencyCount == 0 || m_manager->TokensGone(r->dependencies, r->dependencyCount)) {
        found = at;
        break;
      }
    }
    if (found < 0) return false;
    job = m_queue[found];
    // The head record fills the gap and the head moves on. With A, B, C queued and only C free to
    // run, A moves into C's slot and the order becomes B, A: queue order is not kept.
    if (found != m_head) m_queue[found] = m_queue[m_head];
    m_queue[m_head] = nullptr;
    m_head = (m_head + 1) % m_capacity;
    m_count.fetch_sub(1, std::memory_order_acq_rel);
  }
  // Runs with no lock held, so a job may itself queue jobs or use tokens.
  job->function(job->user);
  // Released after the function returns, so jobs waiting for the token start only when this work
  // is done.
  if (job->taskToken != -1) m_manager->ReleaseTaskToken(job->taskToken);
  FreeRecord(job);
  return true;
}

void JobWorker::Shutdown() {
  if (m_thread == nullptr) return;
  {
    // The lock is given up before the join, because the worker may need it to finish its current
    // step. A running job is completed first.
    std::lock_guard<std::mutex> threadLock(m_threadLock);
    StopThread();
  }
  m_thread->Join();
  m_thread->Release();
  delete m_thread;
  m_thread = nullptr;
  m_state.store(kNoThread, std::memory_order_release);
}

// ---------------------------------------------------------------------------------
// JobManager

JobManager::~JobManager() {
  // All threads are joined before any worker is deleted, since a running job may still reach the
  // other workers through AddJob.
  Shutdown();
  for (int32_t i = 0; i < m_workerCount; ++i) delete m_workers[i];
  delete[] m_workers;
  delete m_mainWorker;
}

void JobManager::Init(int32_t processorCount) {
  if (m_mainWorker != nullptr) return;
  if (processorCount < 1) processorCount = Thread_GetProcessorCount();
  // 8 processors give 6 workers and 4 give 2; 3 or fewer give 1.
  int32_t count = processorCount - 2;
  if (count < 2) count = 1;
  m_workers = new JobWorker*[static_cast<size_t>(count)];
  for (int32_t i = 0; i < count; ++i) m_workers[i] = new JobWorker(this, i, true);
  m_workerCount = count;
  m_mainWorker = new JobWorker(this, -1, false);
  m_tokenCounter.store(0);
}

int64_t JobManager::AddJob(JobFunction function, void* user, int32_t taskToken, const int32_t* deps,
                           int32_t depCount, bool mainThread) {
  if (function == nullptr) return -1;
  JobWorker* chosen = nullptr;
  if (m_workerCount == 0 || mainThread) {
    chosen = m_mainWorker;
  } else {
    // Up to 8 workers are all compared; in a larger pool 8 random picks are, possibly with
    // repeats.
    int32_t candidates = m_workerCount < 8 ? m_workerCount : 8;
    int32_t shortest = 0;
    for (int32_t c = 0; c < candidates; ++c) {
      JobWorker* w = m_workerCount <= 8 ? m_workers[c] : m_workers[std::rand() % m_workerCount];
      int32_t q = w->QueueCount();
      // An idle worker with an empty queue is taken at once, since its thread is already there.
      // Otherwise the shortest queue wins, the first on a tie: lengths 2, 0, 0 choose the second.
      // A running job has already left the count. These reads are only a hint, as they may change
      // before QueueJob takes its locks.
      if (w->State() == JobWorker::kIdle && q == 0) {
        chosen = w;
        break;
      }
      if (chosen == nullptr || q < shortest) {
        chosen = w;
        shortest = q;
      }
    }
  }
  if (chosen == nullptr) return -1;
  return chosen->QueueJob(function, user, taskToken, deps, depCount);
}

int32_t JobManager::CreateTaskToken() {
  std::lock_guard<std::mutex> lock(m_lock);
  int32_t token = m_tokenCounter.fetch_add(1);
  // After 2147483647 the counter wraps to a negative number; numbering then restarts with 0, and 1
  // comes next.
  if (token < 0) {
    m_tokenCounter.store(1);
    token = 0;
  }
  // The creator holds the first reference. With two jobs queued on the token the count is 3, and
  // it disappears only after both have run and the creator has released it.
  m_tokens[token] = 1;
  return token;
}

// Token misuse goes to the runner console, not to a script error: tokens are also
// acquired and released on the worker threads, where no script runs to catch one.
void JobManager::AcquireTaskToken(int32_t token) {
  std::lock_guard<std::mutex> lock(m_lock);
  auto it = m_tokens.find(token);
  if (it == m_tokens.end()) {
    g_MainConsole->Output("JobManager::AcquireTaskToken() - token %d doesn't exist\n", token);
    return;
  }
  ++it->second;
}

void JobManager::ReleaseTaskToken(int32_t token) {
  std::lock_guard<std::mutex> lock(m_lock);
  auto it = m_tokens.find(token);
  if (it == m_tokens.end()) {
    g_MainConsole->Output("JobManager::ReleaseTaskToken() - token %d doesn't exist\n", token);
    return;
  }
  if (it->second == 1) {
    m_tokens.erase(it);
  } else if (it->second > 1) {
    --it->second;
  } else {
    g_MainConsole->Output(
        "JobManager::ReleaseTaskToken() - token %d has invalid refcount %d - have you missed an acquire?\n", token,
        it->second - 1);
  }
}

bool JobManager::TokenExists(int32_t token) {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_tokens.count(token) != 0;
}

// A token that was never created counts as gone, so it blocks nothing. One lock covers the whole
// list, so the answer holds for a single moment.
bool JobManager::TokensGone(const int32_t* tokens, int32_t count) {
  std::lock_guard<std::mutex> lock(m_lock);
  for (int32_t i = 0; i < count; ++i) {
    if (m_tokens.count(tokens[i]) != 0) return false;
  }
  return true;
}

int64_t JobManager::RunMainThreadJobs(int64_t budgetMicros) {
  // The deadline is tested between jobs only: a long job can overrun it, and a budget of 0 runs
  // none. If just blocked jobs are left, the loop keeps trying until the deadline.
  int64_t deadline = Clock_NowMicros() + (budgetMicros > 0 ? budgetMicros : 0);
  if (m_mainWorker != nullptr) {
    while (m_mainWorker->QueueCount() != 0 && Clock_NowMicros() < deadline) m_mainWorker->Tick();
  }
  if (m_workerCount > 0) {
    // One worker is looked at per call, in turn, so with 6 workers each comes up every sixth call.
    JobWorker* w = m_workers[m_reapCounter++ % static_cast<uint32_t>(m_workerCount)];
    // Under the worker's thread lock, so a queueing caller never reaps at the same time.
    if (w->State() == JobWorker::kFinished) w->ReapFinishedThread();
  }
  int64_t left = deadline - Clock_NowMicros();
  return left > 0 ? left : 0;
}

void JobManager::Shutdown() {
  for (int32_t i = 0; i < m_workerCount; ++i) m_workers[i]->Shutdown();
}

JobManager* JobManager::Get() {
  std::lock_guard<std::mutex> lock(s_instanceMutex);
  return s_instance;
}

JobManager* JobManager::Start(int32_t processorCount) {
  std::lock_guard<std::mutex> lock(s_instanceMutex);
  if (s_instance == nullptr) {
    s_instance = new JobManager();
    // Done under the lock, so Get never hands out a manager without its workers. The processor
    // count of later calls is ignored.
    s_instance->Init(processorCount);
  }
  return s_instance;
}

void JobManager::Stop() {
  JobManager* m;
  {
    std::lock_guard<std::mutex> lock(s_instanceMutex);
    m = s_instance;
    s_instance = nullptr;
  }
  // Deleted outside the lock: the delete waits for running jobs, and one that calls Get would
  // otherwise wait for this lock forever. Such a job now gets null.
  delete m;
}
