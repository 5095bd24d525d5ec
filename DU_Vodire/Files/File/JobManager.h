// The job manager: background work on a small pool of worker threads,
// plus one worker that belongs to the main thread and runs its jobs in the time the
// main loop would otherwise spend waiting for the next frame. Jobs can be tied
// together with task tokens: a job may hold a token while it runs, and a job may wait
// until given tokens have disappeared.
//
// Threads start lazily ("Job Worker Thread", through CThread) and end after 10 s
// without work. Problems with tokens are console lines: a script error cannot be
// raised on a worker thread, and the job must still be queued.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <unordered_map>

class CThread;

using JobFunction = void (*)(void* user);

struct JobRecord {
  int64_t id;
  JobFunction function;
  void* user;
  int32_t taskToken;        // -1 for none
  int32_t* dependencies;    // owned copy, or null
  int32_t dependencyCount;
};

class JobManager;

class JobWorker {
 public:
  // Worker states.
  static constexpr int32_t kNoThread = 0, kBusy = 1, kIdle = 2, kStopping = 3, kFinished = 4;
  // Idle time after which a worker's thread ends (10 s; tests shorten it).
  static constexpr int64_t kIdleStopMicros = 10000000;
  static void SetIdleStopMicros(int64_t micros);
  static int64_t IdleStopMicros();

  JobWorker(JobManager* manager, int32_t index, bool threaded);
  ~JobWorker();
  JobWorker(const JobWorker&) = delete;
  JobWorker& operator=(const JobWorker&) = delete;

  int64_t QueueJob(JobFunction function, void* user, int32_t taskToken, const int32_t* deps, int32_t depCount);
  // One step: runs at most one job, or idles (waiting for a signal on a thread).
  void Tick();
  // Runs the first job that may run; true when one ran or the queue is empty.
  bool RunOneJob();
  // Joins and releases a thread that has finished (state 4 -> 0).
  void ReapFinishedThread();
  // Stops and joins the thread (shutdown); queued jobs stay queued.
  void Shutdown();

  int32_t QueueCount() const { return m_count.load(std::memory_order_acquire); }
  int32_t State() const { return m_state.load(std::memory_order_acquire); }
  int32_t Index() const { return m_index; }
  bool Threaded() const { return m_threaded; }
  bool HasThread() const;

 private:
  static int64_t ThreadMain(void* self);
  void ReapFinishedThreadLocked();
  void StopThread();
  void StartThread();

  JobManager* m_manager;
  bool m_threaded;
  int32_t m_index;
  CThread* m_thread = nullptr;
  std::atomic<bool> m_stop{false};  // the thread's stop flag ("TermMutex")
  // The thread lock and its signal: a waiting worker sleeps on it, a queueing caller
  // holds it while it pushes and signals.
  std::mutex m_threadLock;
  std::condition_variable m_signal;
  bool m_waiting = false;
  // The ring queue under the "JobWorker" lock.
  std::mutex m_lock;
  JobRecord** m_queue = nullptr;
  int32_t m_head = 0;
  int32_t m_tail = 0;
  int32_t m_capacity = 8;
  std::atomic<int32_t> m_count{0};
  std::atomic<int32_t> m_state{kNoThread};
  int64_t m_idleSince = 0;
};

class JobManager {
 public:
  JobManager() = default;
  // Stops and joins every worker thread.
  ~JobManager();
  JobManager(const JobManager&) = delete;
  JobManager& operator=(const JobManager&) = delete;

  // Makes processors - 2 pool workers (at least 1) and the main-thread worker. A
  // processor count below 1 asks the system. Threads are not started here.
  void Init(int32_t processorCount = 0);
  // Queues a job; the job id, or -1 when the function is null or no worker could be
  // chosen. With `mainThread` (or no pool workers) the job goes to the main-thread worker.
  int64_t AddJob(JobFunction function, void* user, int32_t taskToken = -1, const int32_t* deps = nullptr,
                 int32_t depCount = 0, bool mainThread = false);
  int32_t CreateTaskToken();
  void AcquireTaskToken(int32_t token);
  void ReleaseTaskToken(int32_t token);
  bool TokenExists(int32_t token);
  // True when none of the tokens is present any more.
  bool TokensGone(const int32_t* tokens, int32_t count);
  // Runs main-thread jobs until the budget (microseconds) is spent or none is left,
  // reaps one finished pool thread, and returns the budget left (never below 0).
  int64_t RunMainThreadJobs(int64_t budgetMicros);
  // Stops and joins every worker thread.
  void Shutdown();

  int32_t WorkerCount() const { return m_workerCount; }
  JobWorker* Worker(int32_t i) const { return (i >= 0 && i < m_workerCount) ? m_workers[i] : nullptr; }
  JobWorker* MainThreadWorker() const { return m_mainWorker; }

  // The one manager of the run (made at game start); null before.
  static JobManager* Get();
  // Makes and initialises the manager of the run once; later calls return it.
  static JobManager* Start(int32_t processorCount = 0);
  // Shuts down and deletes the manager of the run.
  static void Stop();

 private:
  JobWorker** m_workers = nullptr;
  int32_t m_workerCount = 0;
  JobWorker* m_mainWorker = nullptr;
  std::atomic<int32_t> m_tokenCounter{0};
  std::mutex m_lock;  // "JobManager": the token table
  std::unordered_map<int32_t, int32_t> m_tokens;
  uint32_t m_reapCounter = 0;
};

// The id the next job will take (process-wide, from 0).
int64_t Job_PeekNextId();
