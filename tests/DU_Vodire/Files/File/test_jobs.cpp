// The job manager: worker pool size, task tokens and dependencies, main-thread jobs
// and the idle life of worker threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "DU_Vodire/Files/File/FilesTestSupport.h"
#include "DU_Vodire/Files/File/JobManager.h"

using files_test::ConsoleCapture;

namespace {

// Waits (without timing anything) until the predicate holds or 20 s have passed.
template <typename Pred>
bool WaitFor(Pred pred) {
  // Each sleep lasts at least 1 ms, so the limit is a minimum and may run longer on a busy
  // machine. The last call after the loop catches a predicate that came true during the final
  // sleep.
  for (int i = 0; i < 20000; ++i) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return pred();
}

// The job gets a bare pointer to the test's counter, so a test has to wait for its jobs before the
// counter goes out of scope.
void Count(void* user) { static_cast<std::atomic<int>*>(user)->fetch_add(1); }

struct Order {
  std::mutex m;
  std::vector<int> seen;
};
struct Step {
  Order* order;
  int id;
};
// Appends under the lock, so seen holds the order in which the jobs ran, whichever threads ran
// them.
void Record(void* user) {
  Step* s = static_cast<Step*>(user);
  std::lock_guard<std::mutex> lock(s->order->m);
  s->order->seen.push_back(s->id);
}

}  // namespace

class Jobs : public ::testing::Test {
 protected:
  // The idle limit is static and shared by all workers. Restoring it here keeps a shortened limit
  // from reaching later tests, even when a test stops early.
  void TearDown() override { JobWorker::SetIdleStopMicros(JobWorker::kIdleStopMicros); }
};

TEST_F(Jobs, PoolSizeFollowsTheProcessors) {
  // The pool is two less than the processor count but at least one: 8 gives 6, while 1, 2 and 3
  // all give 1.
  struct Case {
    int processors, workers;
  } cases[] = {{1, 1}, {2, 1}, {3, 1}, {4, 2}, {8, 6}, {16, 14}};
  for (const Case& c : cases) {
    JobManager m;
    m.Init(c.processors);
    EXPECT_EQ(m.WorkerCount(), c.workers) << c.processors;
    EXPECT_NE(m.MainThreadWorker(), nullptr);
    // The main-thread worker stands outside the pool, whose indexes start at 0.
    EXPECT_EQ(m.MainThreadWorker()->Index(), -1);
    // Init only sets the workers up; threads start when jobs arrive.
    for (int i = 0; i < m.WorkerCount(); ++i) EXPECT_FALSE(m.Worker(i)->HasThread());
  }
}

TEST_F(Jobs, RunOnWorkers) {
  JobManager m;
  m.Init(6);
  std::atomic<int> count{0};
  for (int i = 0; i < 500; ++i) EXPECT_GE(m.AddJob(Count, &count), 0);
  EXPECT_TRUE(WaitFor([&] { return count.load() == 500; }));
  // A job without a function is refused with -1, while accepted jobs get numbers from 0 up,
  // consecutive when one thread queues them.
  EXPECT_EQ(m.AddJob(nullptr, nullptr), -1);
  int64_t a = m.AddJob(Count, &count), b = m.AddJob(Count, &count);
  EXPECT_EQ(b, a + 1);
  EXPECT_TRUE(WaitFor([&] { return count.load() == 502; }));
}

TEST_F(Jobs, TokensTieJobsTogether) {
  JobManager m;
  m.Init(1);  // one pool worker: the queue order is visible
  Order order;
  int32_t token = m.CreateTaskToken();
  EXPECT_TRUE(m.TokenExists(token));
  // The final job waits for the token; it is queued first, so the later jobs run past it.
  Step last{&order, 99};
  // The -1 ties this job to no token of its own; the token is passed as a dependency instead.
  m.AddJob(Record, &last, -1, &token, 1);
  std::vector<Step> steps;
  // The jobs keep pointers into this vector, so it must not reallocate while they are being added.
  steps.reserve(5);
  for (int i = 0; i < 5; ++i) {
    steps.push_back(Step{&order, i});
    m.AddJob(Record, &steps.back(), token);
  }
  // Until this release the token stays alive even if all five jobs have already finished, so job
  // 99 cannot start before the last of them is queued.
  m.ReleaseTaskToken(token);  // the creator's reference
  EXPECT_TRUE(WaitFor([&] {
    std::lock_guard<std::mutex> lock(order.m);
    return order.seen.size() == 6;
  }));
  std::lock_guard<std::mutex> lock(order.m);
  ASSERT_EQ(order.seen.size(), 6u);
  EXPECT_EQ(order.seen.back(), 99);
  EXPECT_FALSE(m.TokenExists(token));
}

TEST_F(Jobs, MissingDependencyTokensDoNotHoldAJob) {
  JobManager m;
  m.Init(3);
  std::atomic<int> count{0};
  // Neither number was ever created. A dependency that does not exist counts as done; otherwise
  // the job would wait forever.
  int32_t gone[2] = {12345, 777};
  m.AddJob(Count, &count, -1, gone, 2);
  EXPECT_TRUE(WaitFor([&] { return count.load() == 1; }));
}

TEST_F(Jobs, TokenMisuseIsReported) {
  ConsoleCapture console;
  JobManager m;
  m.Init(2);
  int32_t t = m.CreateTaskToken();
  m.ReleaseTaskToken(t);
  m.ReleaseTaskToken(t);
  EXPECT_TRUE(console.Contains("JobManager::ReleaseTaskToken() - token " + std::to_string(t) + " doesn't exist\n"))
      << console.All();
  std::atomic<int> count{0};
  m.AddJob(Count, &count, 4242, nullptr, 0, true);  // an unknown task token: reported, still queued
  EXPECT_TRUE(console.Contains("JobManager::AcquireTaskToken() - token 4242 doesn't exist\n"));
  // The job was queued for the main thread, so it has run by the time this call returns and the
  // count needs no waiting.
  m.RunMainThreadJobs(1000000);
  EXPECT_EQ(count.load(), 1);
  int32_t u = m.CreateTaskToken();
  // A released number is not handed out again at once, so a stale token cannot be mistaken for the
  // new one.
  EXPECT_NE(u, t);
}

TEST_F(Jobs, MainThreadJobsUseTheFrameBudget) {
  JobManager m;
  m.Init(4);
  std::atomic<int> count{0};
  for (int i = 0; i < 3; ++i) m.AddJob(Count, &count, -1, nullptr, 0, true);
  // The count is exact because main-thread jobs run only inside RunMainThreadJobs.
  EXPECT_EQ(m.MainThreadWorker()->QueueCount(), 3);
  EXPECT_EQ(m.RunMainThreadJobs(0), 0);  // no spare time: nothing runs this frame
  EXPECT_EQ(count.load(), 0);
  // Returns what is left of the budget after running the jobs, hence a result above 0 and no
  // larger than what was passed in.
  int64_t left = m.RunMainThreadJobs(5000000);
  EXPECT_EQ(count.load(), 3);
  EXPECT_GT(left, 0);
  EXPECT_LE(left, 5000000);
  // With no pool workers everything goes to the main thread.
  EXPECT_EQ(m.MainThreadWorker()->QueueCount(), 0);
}

TEST_F(Jobs, IdleThreadsEndAndRestart) {
  // 50 ms instead of the normal limit, so the thread ends well within the wait. It is set before
  // any job starts a thread.
  JobWorker::SetIdleStopMicros(50000);
  JobManager m;
  // Three processors give one pool worker, so every job below lands on Worker(0).
  m.Init(3);
  std::atomic<int> count{0};
  m.AddJob(Count, &count);
  EXPECT_TRUE(WaitFor([&] { return count.load() == 1; }));
  JobWorker* w = m.Worker(0);
  // A thread ends in two steps: it marks itself kFinished, then RunMainThreadJobs reaps it and the
  // state becomes kNoThread, even with a budget of 0.
  EXPECT_TRUE(WaitFor([&] { return w->State() == JobWorker::kFinished; }));
  m.RunMainThreadJobs(0);  // reaps the finished thread
  EXPECT_EQ(w->State(), JobWorker::kNoThread);
  EXPECT_FALSE(w->HasThread());
  m.AddJob(Count, &count);
  EXPECT_TRUE(WaitFor([&] { return count.load() == 2; }));
  // Waits for kFinished but does not reap, so that the next AddJob meets a finished worker rather
  // than one without a thread.
  EXPECT_TRUE(WaitFor([&] { return w->State() == JobWorker::kFinished; }));
  // Queueing onto a finished worker restarts it directly.
  m.AddJob(Count, &count);
  EXPECT_TRUE(WaitFor([&] { return count.load() == 3; }));
}

TEST_F(Jobs, ManyProducers) {
  JobManager m;
  m.Init(6);
  std::atomic<int> count{0};
  std::vector<std::thread> producers;
  // Four threads queue 250 jobs each at the same time; a total of exactly 1000 shows that none was
  // lost or run twice.
  for (int p = 0; p < 4; ++p) {
    producers.emplace_back([&] {
      for (int i = 0; i < 250; ++i) m.AddJob(Count, &count);
    });
  }
  for (auto& t : producers) t.join();
  EXPECT_TRUE(WaitFor([&] { return count.load() == 1000; }));
}

TEST_F(Jobs, GlobalManager) {
  EXPECT_EQ(JobManager::Get(), nullptr);
  JobManager* m = JobManager::Start(4);
  EXPECT_EQ(JobManager::Get(), m);
  // A second Start returns the running manager instead of making another. The first check in this
  // test also relies on earlier tests having called Stop.
  EXPECT_EQ(JobManager::Start(8), m);
  JobManager::Stop();
  EXPECT_EQ(JobManager::Get(), nullptr);
}
