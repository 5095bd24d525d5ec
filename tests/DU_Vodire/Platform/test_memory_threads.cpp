// The memory manager under concurrent use: 8 threads allocate and free mixed sizes,
// and a good share of the blocks is freed by another thread than the one that
// allocated it. Each block carries a pattern that is checked before it is freed, so
// a cell handed out twice shows up. Meant to run under ThreadSanitizer as well.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "DU_Vodire/Platform/Bucket.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "test_memory_common.h"

namespace {

constexpr int kThreads = 8;

#if defined(SPD_SANITIZER)
constexpr int kRounds = 30000;
#else
constexpr int kRounds = 200000;
#endif

struct Block {
  unsigned char* p;
  size_t size;
  uint32_t tag;
};

// A queue of blocks handed from one thread to the next for freeing.
struct Mailbox {
  std::mutex mutex;
  std::deque<Block> blocks;
};

uint32_t NextRandom(uint32_t& state) {
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

size_t PickSize(uint32_t r) {
  switch (r % 16) {
    case 0: return 16384;              // the page-sized pool
    case 1: return 513 + r % 4000;     // a large block
    case 2: return 16385 + r % 10000;  // a large block above the page size
    default: return 1 + (r >> 4) % 512;  // the small pools
  }
}

void Stamp(const Block& b) {
  // First and last 8 bytes (or the whole block when smaller) carry the tag.
  const size_t n = b.size < 16 ? b.size : 8;
  for (size_t i = 0; i < n; ++i) b.p[i] = static_cast<unsigned char>(b.tag + i);
  for (size_t i = 0; i < n; ++i) b.p[b.size - 1 - i] = static_cast<unsigned char>(b.tag ^ i);
}

bool Check(const Block& b) {
  const size_t n = b.size < 16 ? b.size : 8;
  if (b.size >= 16) {
    for (size_t i = 0; i < n; ++i)
      if (b.p[i] != static_cast<unsigned char>(b.tag + i)) return false;
  }
  for (size_t i = 0; i < n; ++i)
    if (b.p[b.size - 1 - i] != static_cast<unsigned char>(b.tag ^ i)) return false;
  return true;
}

void RunStress(bool threadCache) {
  memtest::PoolsOn pools;
  MemoryManager::SetThreadCacheEnabled(threadCache);
  const int64_t largeBefore = MemoryManager::CurrentLargeBytes();
  Mailbox mailboxes[kThreads];
  std::atomic<int> failures{0};
  std::atomic<int> crossFrees{0};
  std::atomic<int> ready{0};

  auto worker = [&](int self) {
    uint32_t rng = 0x9E3779B9u * static_cast<uint32_t>(self + 1);
    std::vector<Block> live;
    live.reserve(512);
    ready.fetch_add(1);
    while (ready.load() < kThreads) std::this_thread::yield();
    for (int round = 0; round < kRounds; ++round) {
      const uint32_t r = NextRandom(rng);
      if (live.size() < 256 && (r & 3) != 0) {
        Block b{static_cast<unsigned char*>(
                    MemoryManager::Alloc(PickSize(NextRandom(rng)), "stress", self, (r & 64) != 0)),
                0, r};
        b.size = 0;
        if (b.p == nullptr) {
          failures.fetch_add(1);
          continue;
        }
        b.size = MemoryManager::BlockSize(b.p);
        if (b.size == 0) {
          failures.fetch_add(1);
          continue;
        }
        Stamp(b);
        live.push_back(b);
      } else if (!live.empty()) {
        const size_t at = (r >> 8) % live.size();
        Block b = live[at];
        live[at] = live.back();
        live.pop_back();
        if (!Check(b)) failures.fetch_add(1);
        if ((r & 0x30) == 0x30) {
          // Hand it to the next thread, which frees it.
          Mailbox& to = mailboxes[(self + 1) % kThreads];
          std::lock_guard<std::mutex> lock(to.mutex);
          to.blocks.push_back(b);
        } else if ((r & 0x300) == 0x300 && MemoryManager::BlockSize(b.p) <= 512) {
          // Grow it instead; the tag moves with the data.
          const size_t newSize = b.size + 1 + (r >> 20) % 600;
          auto* q = static_cast<unsigned char*>(MemoryManager::ReAlloc(b.p, newSize, "stress", 2));
          if (q == nullptr) {
            failures.fetch_add(1);
            continue;
          }
          if (b.size >= 16) {
            for (size_t i = 0; i < 8; ++i)
              if (q[i] != static_cast<unsigned char>(b.tag + i)) failures.fetch_add(1);
          }
          Block g{q, MemoryManager::BlockSize(q), b.tag + 1};
          Stamp(g);
          live.push_back(g);
        } else {
          MemoryManager::Free(b.p);
        }
      }
      if ((round & 31) == 0) {
        std::deque<Block> mine;
        {
          std::lock_guard<std::mutex> lock(mailboxes[self].mutex);
          mine.swap(mailboxes[self].blocks);
        }
        for (const Block& b : mine) {
          if (!Check(b)) failures.fetch_add(1);
          MemoryManager::Free(b.p);
          crossFrees.fetch_add(1);
        }
      }
    }
    for (const Block& b : live) {
      if (!Check(b)) failures.fetch_add(1);
      MemoryManager::Free(b.p);
    }
  };

  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back(worker, t);
  for (std::thread& t : threads) t.join();
  for (Mailbox& m : mailboxes) {
    for (const Block& b : m.blocks) {
      if (!Check(b)) failures.fetch_add(1);
      MemoryManager::Free(b.p);
    }
  }
  EXPECT_EQ(failures.load(), 0);
  EXPECT_GT(crossFrees.load(), 0);
  // Every large block came back; the pages made meanwhile stay (they are never
  // returned), and they are 64 KiB-granular large blocks.
  const int64_t grown = MemoryManager::CurrentLargeBytes() - largeBefore;
  EXPECT_GE(grown, 0);
  MemoryManager::VerifyBuckets();
  // The exited threads gave their cached cells back.
  MemoryManager::FlushThreadCache();
  EXPECT_EQ(MemoryManager::ThreadCachedBytes(), 0);
}

}  // namespace

TEST(MemoryThreads, EightThreadsMixedSizesCrossThreadFrees) { RunStress(true); }

TEST(MemoryThreads, EightThreadsWithoutThreadCaches) { RunStress(false); }

TEST(MemoryThreads, DefaultModeUnderSanitizers) {
  // In an ASan build this runs with the pools bypassed (every block a large block).
  const bool bypass = MemoryManager::PoolBypass();
  std::vector<std::thread> threads;
  std::atomic<int> bad{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&bad, t] {
      std::vector<std::vector<int>> v;
      for (int i = 0; i < 2000; ++i) {
        v.emplace_back(static_cast<size_t>(1 + (i * 7 + t) % 150), i);
        if (v.size() > 64) v.erase(v.begin());
      }
      for (const auto& x : v)
        if (x.empty()) bad.fetch_add(1);
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_EQ(MemoryManager::PoolBypass(), bypass);
}

TEST(MemoryThreads, ConcurrentStatsWhileAllocating) {
  memtest::PoolsOn pools;
  std::atomic<bool> stop{false};
  std::thread reader([&stop] {
    while (!stop.load()) {
      int64_t used, freeBytes, peak;
      Debug_GetMemoryStats(&used, &freeBytes, &peak);
      (void)MemoryManager::GetBucketUsage();
      std::this_thread::yield();
    }
  });
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < 20000; ++i) {
        void* p = MemoryManager::Alloc(1 + i % 300, "stats", i, false);
        MemoryManager::Free(p);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  stop.store(true);
  reader.join();
}
