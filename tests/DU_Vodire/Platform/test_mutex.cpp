// Mutexes and slim locks.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "DU_Vodire/Platform/Mutex.h"

// The main thread holds the mutex twice, so the other thread may enter only after the second
// unlock. If the first unlock let go completely, entered would turn true during the second pause.
TEST(Mutex, RecursiveLockOnOneThread) {
  Mutex m("TestMutex");
  ASSERT_NE(m.m_cs, nullptr);
  EXPECT_TRUE(Mutex::Lock(&m));
  EXPECT_TRUE(Mutex::Lock(&m)) << "a second lock by the owner does not block";
  std::atomic<bool> entered{false};
  std::thread other([&] {
    Mutex::Lock(&m);
    entered.store(true);
    Mutex::Unlock(&m);
  });
  // Gives the other thread time to reach its Lock call, so that it is really waiting when the
  // first unlock happens.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  Mutex::Unlock(&m);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(entered.load()) << "still held once";
  Mutex::Unlock(&m);
  other.join();
  EXPECT_TRUE(entered.load());
}

// An unlock by a thread that does not hold the mutex changes nothing: the holder
// keeps it (its other thread still waits) and its own unlocks still balance.
TEST(Mutex, UnlockByAnotherThreadChangesNothing) {
  Mutex m("Held");
  Mutex::Lock(&m);
  // Joined at once, so both stray unlocks are over before the waiter starts. Had even one of them
  // counted against the single lock, the waiter would get in during the pause.
  std::thread([&] {
    Mutex::Unlock(&m);
    Mutex::Unlock(&m);
  }).join();
  std::atomic<bool> entered{false};
  std::thread other([&] {
    Mutex::Lock(&m);
    entered.store(true);
    Mutex::Unlock(&m);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(entered.load()) << "still held by its owner";
  Mutex::Unlock(&m);
  other.join();
  EXPECT_TRUE(entered.load());
  Mutex::Unlock(&m);  // not held: nothing happens
  // The surplus unlock must leave no negative count behind: a lock and unlock pair still works.
  EXPECT_TRUE(Mutex::Lock(&m));
  Mutex::Unlock(&m);
}

// Follows m_cs through its life: made by the constructor, kept by Init, cleared by Destroy and
// made again by Lock.
TEST(Mutex, InitLockDestroy) {
  Mutex m;
  void* cs = m.m_cs;
  ASSERT_NE(cs, nullptr);
  Mutex::Init(&m, "Again");
  EXPECT_EQ(m.m_cs, cs) << "Init keeps an existing critical section";
  Mutex::Destroy(&m);
  EXPECT_EQ(m.m_cs, nullptr);
  // A mutex without a critical section makes one on first lock.
  EXPECT_TRUE(m.Lock());
  EXPECT_NE(m.m_cs, nullptr);
  m.Unlock();
  Mutex::InitCopy(&m, "Copy");
  Mutex::Destroy(&m);
  Mutex::Destroy(&m);  // twice is harmless
}

TEST(Mutex, GuardsACounterAcrossThreads) {
  Mutex m("Counter");
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        Mutex::Lock(&m);
        Mutex::Lock(&m);
        ++counter;
        Mutex::Unlock(&m);
        Mutex::Unlock(&m);
      }
    });
  }
  for (auto& t : threads) t.join();
  // 4 threads times 20000 rounds; a lost update of the plain long would give less.
  EXPECT_EQ(counter, 80000);
}

TEST(SlimLock, ZeroedLockWorksWithoutInit) {
  // The bytes are used in place as a SlimLock with no constructor run, so the array itself must
  // provide the alignment.
  alignas(8) unsigned char storage[sizeof(SlimLock)];
  std::memset(storage, 0, sizeof storage);
  auto* lock = reinterpret_cast<SlimLock*>(storage);
  SlimLock::Acquire(lock);
  // m_word is nonzero while the lock is held and zero again once it is free.
  EXPECT_NE(lock->m_word, 0u);
  EXPECT_FALSE(SlimLock::TryAcquire(lock)) << "exclusive";
  SlimLock::Release(lock);
  EXPECT_EQ(lock->m_word, 0u);
  EXPECT_TRUE(SlimLock::TryAcquire(lock));
  SlimLock::Release(lock);
  SlimLock::Init(lock);
  EXPECT_EQ(lock->m_word, 0u);
  EXPECT_EQ(sizeof(SlimLock), 8u);
}

TEST(SlimLock, MutualExclusionUnderContention) {
  SlimLock lock;
  long counter = 0;  // plain: the lock is what protects it
  constexpr int kThreads = 8;
  constexpr int kIterations = 50000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kIterations; ++i) {
        // Released at the end of each loop turn, so the threads compete for every single
        // increment.
        SlimLockGuard guard(&lock);
        ++counter;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, long{kThreads} * kIterations);
  EXPECT_EQ(lock.m_word, 0u);
}

TEST(SlimLock, SleepingWaiterIsWoken) {
  SlimLock lock;
  SlimLock::Acquire(&lock);
  std::atomic<int> stage{0};
  std::thread waiter([&] {
    stage.store(1);
    SlimLock::Acquire(&lock);  // spins, then sleeps on the futex
    stage.store(2);
    SlimLock::Release(&lock);
  });
  while (stage.load() < 1) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Still 1 after the pause: the waiter has started but does not have the lock. Only the release
  // below lets it store 2.
  EXPECT_EQ(stage.load(), 1);
  SlimLock::Release(&lock);
  waiter.join();
  EXPECT_EQ(stage.load(), 2);
  EXPECT_EQ(lock.m_word, 0u);
}
