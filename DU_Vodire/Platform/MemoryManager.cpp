#include "DU_Vodire/Platform/MemoryManager.h"

#include <malloc.h>
#include <pthread.h>
#include <sys/mman.h>

#include <atomic>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Platform/Bucket.h"
#include "DU_Vodire/Platform/Mutex.h"

#if defined(SPD_ASAN) || defined(__SANITIZE_ADDRESS__)
#define SPD_MM_BYPASS_DEFAULT true
#else
#define SPD_MM_BYPASS_DEFAULT false
#endif

#if defined(__clang__)
#define SPD_NO_SANITIZE __attribute__((no_sanitize("address", "thread", "undefined"), noinline))
#else
#define SPD_NO_SANITIZE __attribute__((no_sanitize_address, no_sanitize_thread, no_sanitize_undefined, noinline))
#endif

#define SPD_LIKELY(x) __builtin_expect(!!(x), 1)
#define SPD_UNLIKELY(x) __builtin_expect(!!(x), 0)

namespace {

// ---- Constants -------------------------------------------------------------------

constexpr size_t kHeaderSize = 32;
constexpr uint32_t kHeaderMarkA = 0xDEADC0DE;  // header offset 12
constexpr uint32_t kHeaderMarkB = 0xBAADB00B;  // header offset 16
constexpr uint32_t kAlignMark = 0x1234ABCD;    // 8 bytes before an aligned block
constexpr uint32_t kAlignFlag = 0x80000000;    // top bit of the distance word
constexpr size_t kSmallLimit = 512;
constexpr size_t kPageBlockSize = 16384;
constexpr int kClasses = 8;  // 8, 16, 32, 64, 128, 256, 512, 16384
constexpr int kStripes = 32;

// ---- Switches and totals ---------------------------------------------------------

std::atomic<bool> g_bucketsOn{false};
std::atomic<bool> g_bypass{SPD_MM_BYPASS_DEFAULT};
std::atomic<bool> g_poolsActive{false};  // g_bucketsOn && !g_bypass
std::atomic<bool> g_cacheOn{true};
std::atomic<int64_t> g_currentBytes{0};
std::atomic<int64_t> g_peakBytes{0};
SlimLock g_largeLock;

struct alignas(64) PaddedLock {
  SlimLock lock;
};
PaddedLock g_stripes[kStripes];

void UpdatePoolsActive() {
  g_poolsActive.store(g_bucketsOn.load(std::memory_order_relaxed) && !g_bypass.load(std::memory_order_relaxed),
                      std::memory_order_relaxed);
}

void RaisePeak(int64_t value) {
  int64_t peak = g_peakBytes.load(std::memory_order_relaxed);
  while (value > peak && !g_peakBytes.compare_exchange_weak(peak, value, std::memory_order_relaxed)) {
  }
}

inline SlimLock* StripeFor(const void* p) {
  const uintptr_t a = reinterpret_cast<uintptr_t>(p);
  return &g_stripes[(((a >> 8) ^ a) * 7) % kStripes].lock;
}

// ---- The memory manager's pools ----------------------------------------------------

template <class B>
struct PoolThunks {
  static void* Alloc(CBucketBase* b, bool zero) { return static_cast<B*>(b)->Alloc(zero); }
  static int32_t Take(CBucketBase* b, void** head, int32_t max) { return static_cast<B*>(b)->TakeChain(head, max); }
  static void Give(CBucketBase* b, void* head, void* tail, int32_t n) { static_cast<B*>(b)->GiveChain(head, tail, n); }
  static int32_t FreeCount(CBucketBase* b) { return static_cast<B*>(b)->FreeCount(); }
};

struct PoolEntry {
  CBucketBase* pool;
  uint32_t cellSize;
  int32_t cacheMax;    // most free cells a thread keeps
  int32_t cacheBatch;  // cells moved between a thread and the pool at once
  void* (*alloc)(CBucketBase*, bool);
  int32_t (*take)(CBucketBase*, void**, int32_t);
  void (*give)(CBucketBase*, void*, void*, int32_t);
  int32_t (*freeCount)(CBucketBase*);
};

// A thread keeps up to 512 KiB of free cells of one class (at most 4096 cells, and
// 8 page-sized cells), enough that a thread which frees what it allocated keeps
// reusing its own, recently touched cells; beyond that it hands chains of up to 256
// cells to the transfer stacks.
constexpr int32_t kCacheBytes = 512 * 1024;

template <class B>
constexpr PoolEntry MakeEntry(B* pool) {
  const int32_t byBytes = kCacheBytes / static_cast<int32_t>(B::kElementSize);
  const int32_t cacheMax = B::kElementSize > kSmallLimit ? 8 : (byBytes < 4096 ? byBytes : 4096);
  const int32_t batch = cacheMax / 2 < 256 ? cacheMax / 2 : 256;
  return PoolEntry{pool,
                   static_cast<uint32_t>(B::kElementSize),
                   cacheMax,
                   batch,
                   &PoolThunks<B>::Alloc,
                   &PoolThunks<B>::Take,
                   &PoolThunks<B>::Give,
                   &PoolThunks<B>::FreeCount};
}

// Pool ids: 0 none, 1..8 the manager's pools by class, 9..255 other trusted pools.
constexpr PoolEntry kPools[kClasses] = {
    MakeEntry(&g_Bucket8),   MakeEntry(&g_Bucket16),  MakeEntry(&g_Bucket32),  MakeEntry(&g_Bucket64),
    MakeEntry(&g_Bucket128), MakeEntry(&g_Bucket256), MakeEntry(&g_Bucket512), MakeEntry(&g_Bucket16384),
};

std::atomic<CBucketBase*> g_poolById[256];
int g_nextPoolId = kClasses + 1;  // under the page-table lock

inline int SmallClass(size_t size) {  // size 1..512
  return size <= 8 ? 0 : static_cast<int>(std::bit_width(size - 1)) - 3;
}

// ---- Page table ---------------------------------------------------------------------

SlimLock g_pageTableLock;
uintptr_t* g_pageTable = nullptr;  // 2n addresses: first, last of every page, ascending
int32_t g_pageCount = 0;
int32_t g_pageCapacity = 0;  // in pairs

// ---- Granule index --------------------------------------------------------------------
// One byte per 64 KiB granule of the address space: the id of the pool whose page
// covers it (0: none). Written under the page-table lock when a page is entered,
// read without a lock by Free. Fallback form: two levels, whose leaves (32 KiB, C
// heap) are made on demand and never freed.

constexpr unsigned kGranuleShift = 16;
constexpr unsigned kLeafShift = 31;
constexpr uintptr_t kTopEntries = uintptr_t{1} << (48 - kLeafShift);
constexpr uintptr_t kLeafEntries = uintptr_t{1} << (kLeafShift - kGranuleShift);
constinit std::atomic<uint8_t*> g_index[kTopEntries];

// Preferred form of the index: one flat byte array over the whole 47-bit user
// address space (2 GiB of reserved, never-committed address space; only the parts
// that name pool pages are ever written), so that a lookup is one load. Without
// it (the reservation failed) the two-level form above serves.
constexpr unsigned kUserAddressBits = 47;
constexpr size_t kFlatEntries = size_t{1} << (kUserAddressBits - kGranuleShift);
std::atomic<uint8_t*> g_flatIndex{nullptr};
bool g_flatTried = false;  // under the page-table lock

inline int IndexLookup(const void* p) {
  const uintptr_t a = reinterpret_cast<uintptr_t>(p);
  if (uint8_t* flat = g_flatIndex.load(std::memory_order_acquire); SPD_LIKELY(flat != nullptr)) {
    if (SPD_UNLIKELY((a >> kUserAddressBits) != 0)) return 0;
    return std::atomic_ref<uint8_t>(flat[a >> kGranuleShift]).load(std::memory_order_relaxed);
  }
  const uintptr_t top = a >> kLeafShift;
  if (SPD_UNLIKELY(top >= kTopEntries)) return 0;
  uint8_t* leaf = g_index[top].load(std::memory_order_acquire);
  if (leaf == nullptr) return 0;
  return std::atomic_ref<uint8_t>(leaf[(a >> kGranuleShift) & (kLeafEntries - 1)]).load(std::memory_order_relaxed);
}

// Under the page-table lock.
void IndexMark(uintptr_t first, uintptr_t last, uint8_t id) {
  if (!g_flatTried) {
    g_flatTried = true;
    // SPD_MM_TWO_LEVEL_INDEX=1 keeps the two-level form (for its test).
    // (Nothing is in either form yet: this is the first page.)
    const char* twoLevel = std::getenv("SPD_MM_TWO_LEVEL_INDEX");
    void* m = MAP_FAILED;
    if (twoLevel == nullptr || twoLevel[0] != '1')
      m = mmap(nullptr, kFlatEntries, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (m != MAP_FAILED) g_flatIndex.store(static_cast<uint8_t*>(m), std::memory_order_release);
  }
  if (uint8_t* flat = g_flatIndex.load(std::memory_order_relaxed)) {
    if ((last >> kUserAddressBits) != 0) {
      std::fputs("MemoryManager: a pool page lies outside the 47-bit address space\n", stderr);
      std::abort();
    }
    for (uintptr_t g = first >> kGranuleShift; g <= (last >> kGranuleShift); ++g)
      std::atomic_ref<uint8_t>(flat[g]).store(id, std::memory_order_relaxed);
    return;
  }
  for (uintptr_t g = first >> kGranuleShift; g <= (last >> kGranuleShift); ++g) {
    const uintptr_t top = g >> (kLeafShift - kGranuleShift);
    if (top >= kTopEntries) return;
    uint8_t* leaf = g_index[top].load(std::memory_order_acquire);
    if (leaf == nullptr) {
      leaf = static_cast<uint8_t*>(std::calloc(kLeafEntries, 1));
      if (leaf == nullptr) {
        std::fputs("MemoryManager: out of memory for the page index\n", stderr);
        std::abort();
      }
      g_index[top].store(leaf, std::memory_order_release);
    }
    std::atomic_ref<uint8_t>(leaf[g & (kLeafEntries - 1)]).store(id, std::memory_order_relaxed);
  }
}

// Under the page-table lock.
uint8_t PoolId(CBucketBase* owner) {
  for (int c = 0; c < kClasses; ++c)
    if (kPools[c].pool == owner) return static_cast<uint8_t>(c + 1);
  for (int id = kClasses + 1; id < g_nextPoolId; ++id)
    if (g_poolById[id].load(std::memory_order_relaxed) == owner) return static_cast<uint8_t>(id);
  if (g_nextPoolId > 255) {
    std::fputs("MemoryManager: too many pools in the page table\n", stderr);
    std::abort();
  }
  const int id = g_nextPoolId++;
  g_poolById[id].store(owner, std::memory_order_release);
  return static_cast<uint8_t>(id);
}

inline CBucketBase* PoolOfId(int id) {
  return id <= kClasses ? kPools[id - 1].pool : g_poolById[id].load(std::memory_order_acquire);
}

// ---- Thread caches ------------------------------------------------------------------
// Each thread keeps free cells of the manager's eight classes in lists of its own
// (no lock). A list over its limit hands a chain to the class's transfer stack; an
// empty list refills from the transfer stack, else from the pool. A thread's lists
// go back to the pools when the thread ends (a pthread key destructor, which runs
// after the C++ thread-local destructors; anything freed later goes straight to the
// pools). The main thread's lists are simply left at exit.

struct CacheClass {
  void* head = nullptr;  // free cells, chained through their first word
  // Written by the owning thread only (relaxed load and store, no locked
  // instruction); read by memory reports of other threads.
  std::atomic<int32_t> count{0};
  int32_t max = 0;  // the class's cacheMax while the cache is active, else 0
};

struct ThreadCache {
  CacheClass cls[kClasses];
  int32_t state = 0;  // 0 not yet used, 1 active, 2 finished (thread exiting)
  ThreadCache* prev = nullptr;
  ThreadCache* next = nullptr;
};

constinit thread_local ThreadCache t_cache __attribute__((tls_model("initial-exec")));

SlimLock g_cacheRegistryLock;
ThreadCache* g_cacheRegistry = nullptr;
pthread_once_t g_cacheKeyOnce = PTHREAD_ONCE_INIT;
pthread_key_t g_cacheKey;

// Between the thread caches and the pools: per size class, a stack of full chains
// (exactly cacheBatch cells, null-terminated) that threads hand over and take back
// in one step, so that a cache overflow or refill holds a lock for a few
// instructions instead of walking a chain under the pool's lock.
constexpr int kTransferSlots = 32;
struct alignas(64) TransferCache {
  SlimLock lock;
  int32_t chains = 0;
  void* head[kTransferSlots] = {};
  void* tail[kTransferSlots] = {};
};
TransferCache g_transfer[kClasses];

// Keeps a full chain; false when the stack is full (the caller gives it to the pool).
bool TransferPut(int c, void* head, void* tail) {
  TransferCache& t = g_transfer[c];
  SlimLock::Acquire(&t.lock);
  const bool kept = t.chains < kTransferSlots;
  if (kept) {
    t.head[t.chains] = head;
    t.tail[t.chains] = tail;
    ++t.chains;
  }
  SlimLock::Release(&t.lock);
  return kept;
}

void* TransferTake(int c) {
  TransferCache& t = g_transfer[c];
  SlimLock::Acquire(&t.lock);
  void* head = nullptr;
  if (t.chains > 0) head = t.head[--t.chains];
  SlimLock::Release(&t.lock);
  return head;
}

int64_t TransferBytes() {
  int64_t bytes = 0;
  for (int c = 0; c < kClasses; ++c) {
    SlimLock::Acquire(&g_transfer[c].lock);
    bytes += static_cast<int64_t>(g_transfer[c].chains) * kPools[c].cacheBatch * kPools[c].cellSize;
    SlimLock::Release(&g_transfer[c].lock);
  }
  return bytes;
}

inline void SetCount(ThreadCache& tc, int c, int32_t value) { tc.cls[c].count.store(value, std::memory_order_relaxed); }
inline int32_t GetCount(ThreadCache& tc, int c) { return tc.cls[c].count.load(std::memory_order_relaxed); }

void FlushClass(ThreadCache& tc, int c) {
  void* head = tc.cls[c].head;
  if (head == nullptr) return;
  void* tail = head;
  int32_t n = 1;
  while (BucketDetail::Link(tail) != nullptr) {
    tail = BucketDetail::Link(tail);
    ++n;
  }
  tc.cls[c].head = nullptr;
  SetCount(tc, c, 0);
  kPools[c].give(kPools[c].pool, head, tail, n);
}

void FlushAll(ThreadCache& tc) {
  for (int c = 0; c < kClasses; ++c) FlushClass(tc, c);
}

void CacheThreadExit(void* p) {
  auto* tc = static_cast<ThreadCache*>(p);
  tc->state = 2;  // from here on this thread's requests go straight to the pools
  for (int c = 0; c < kClasses; ++c) tc->cls[c].max = 0;
  FlushAll(*tc);
  SlimLock::Acquire(&g_cacheRegistryLock);
  if (tc->prev) tc->prev->next = tc->next;
  else g_cacheRegistry = tc->next;
  if (tc->next) tc->next->prev = tc->prev;
  tc->prev = tc->next = nullptr;
  SlimLock::Release(&g_cacheRegistryLock);
}

void MakeCacheKey() { pthread_key_create(&g_cacheKey, &CacheThreadExit); }

void ActivateCache(ThreadCache& tc) {
  pthread_once(&g_cacheKeyOnce, &MakeCacheKey);
  pthread_setspecific(g_cacheKey, &tc);
  SlimLock::Acquire(&g_cacheRegistryLock);
  tc.prev = nullptr;
  tc.next = g_cacheRegistry;
  if (g_cacheRegistry) g_cacheRegistry->prev = &tc;
  g_cacheRegistry = &tc;
  SlimLock::Release(&g_cacheRegistryLock);
  for (int c = 0; c < kClasses; ++c) tc.cls[c].max = kPools[c].cacheMax;
  tc.state = 1;
}

// The cache of class c is empty: refill it with a chain from the pool and hand out
// its first cell, or take one cell straight from the pool when the cache is not in
// use on this thread.
__attribute__((noinline)) void* CacheRefill(int c) {
  ThreadCache& tc = t_cache;
  if (tc.state == 0) ActivateCache(tc);
  const PoolEntry& e = kPools[c];
  if (tc.state != 1 || !g_cacheOn.load(std::memory_order_relaxed)) return e.alloc(e.pool, false);
  void* chain = TransferTake(c);
  int32_t n = e.cacheBatch;
  if (chain == nullptr) n = e.take(e.pool, &chain, e.cacheBatch);
  if (n == 0) return nullptr;
  tc.cls[c].head = BucketDetail::Link(chain);
  SetCount(tc, c, n - 1);
  return chain;
}

inline void* PoolAlloc(int c, bool zero) {
  ThreadCache& tc = t_cache;
  void* cell = tc.cls[c].head;
  if (SPD_LIKELY(cell != nullptr)) {
    tc.cls[c].head = BucketDetail::Link(cell);
    SetCount(tc, c, GetCount(tc, c) - 1);
  } else {
    cell = CacheRefill(c);
    if (cell == nullptr) return nullptr;
  }
  if (zero) std::memset(cell, 0, kPools[c].cellSize);
  return cell;
}

// The cache of class c is over its limit: the cells after the newest go back to
// the pool as one chain.
__attribute__((noinline)) void CacheOverflow(ThreadCache& tc, int c) {
  const PoolEntry& e = kPools[c];
  void* keep = tc.cls[c].head;
  void* first = BucketDetail::Link(keep);
  void* last = first;
  for (int32_t i = 1; i < e.cacheBatch; ++i) last = BucketDetail::Link(last);
  BucketDetail::Link(keep) = BucketDetail::Link(last);
  BucketDetail::Link(last) = nullptr;
  SetCount(tc, c, GetCount(tc, c) - e.cacheBatch);
  if (!TransferPut(c, first, last)) e.give(e.pool, first, last, e.cacheBatch);
}

// A pool free that does not go into this thread's cache: the thread's first pool
// operation (which starts its cache), caches switched off, an exiting thread, or
// a pool other than the manager's eight.
__attribute__((noinline)) void PoolFreeSlow(int id, void* p, bool noStripeLock) {
  ThreadCache& tc = t_cache;
  if (id <= kClasses && g_cacheOn.load(std::memory_order_relaxed) && tc.state == 0) {
    ActivateCache(tc);
    const int c = id - 1;
    BucketDetail::Link(p) = tc.cls[c].head;
    tc.cls[c].head = p;
    SetCount(tc, c, GetCount(tc, c) + 1);
    return;
  }
  SlimLock* stripe = noStripeLock ? nullptr : StripeFor(p);
  if (stripe) SlimLock::Acquire(stripe);
  PoolOfId(id)->FreeCell(p);
  if (stripe) SlimLock::Release(stripe);
}

// ---- Large blocks ------------------------------------------------------------------------

typedef uint32_t __attribute__((__may_alias__)) AliasU32;

inline void WriteU32(unsigned char* p, uint32_t v) { std::memcpy(p, &v, 4); }
inline void WriteU64(unsigned char* p, uint64_t v) { std::memcpy(p, &v, 8); }

void WriteHeader(unsigned char* block, size_t size) {
  WriteU64(block + 0, 0);
  WriteU32(block + 8, static_cast<uint32_t>(size));
  WriteU32(block + 12, kHeaderMarkA);
  WriteU32(block + 16, kHeaderMarkB);
  WriteU64(block + 20, 0);
  WriteU32(block + 28, static_cast<uint32_t>(static_cast<uint64_t>(size) >> 32));  // high half of the size
}

size_t HeaderSize(const unsigned char* block) {
  uint32_t lo, hi;
  std::memcpy(&lo, block + 8, 4);
  std::memcpy(&hi, block + 28, 4);
  return static_cast<size_t>((static_cast<uint64_t>(hi) << 32) | lo);
}

// The header of a large or aligned block of this manager, or null. Reads up to 32
// bytes in front of a pointer that may not be ours (a foreign block's neighbour),
// hence no sanitizer instrumentation. The words are read in an order that stays
// inside a C-heap chunk header for foreign C-heap pointers: the alignment marker
// (p - 8, p - 4), then p - 16, and p - 20 only when p - 16 matched.
SPD_NO_SANITIZE unsigned char* FindHeader(const void* ptr, uint32_t* distance) {
  const uintptr_t a = reinterpret_cast<uintptr_t>(ptr);
  *distance = 0;
  if ((a & 7) != 0 || a < 4096) return nullptr;  // every block of ours is 8-aligned
  const auto* p = static_cast<const unsigned char*>(ptr);
  const uint32_t mark = *reinterpret_cast<const AliasU32*>(p - 8);
  const uint32_t dist = *reinterpret_cast<const AliasU32*>(p - 4);
  if ((dist & kAlignFlag) != 0 && mark == kAlignMark) {
    const uint32_t d = dist & ~kAlignFlag;
    if (d > a - 4096) return nullptr;
    p -= d;
    *distance = d;
  }
  if (*reinterpret_cast<const AliasU32*>(p - 16) != kHeaderMarkB) return nullptr;
  if (*reinterpret_cast<const AliasU32*>(p - 20) != kHeaderMarkA) return nullptr;
  return const_cast<unsigned char*>(p - kHeaderSize);
}

// Blocks from 4 MiB on are mostly tables read at random (map indexes, grids, big
// arrays): their whole 2 MiB pages are offered to the kernel as huge pages, so that
// a random read costs a cache miss and seldom a page walk on top of it.
constexpr size_t kHugePageBytes = size_t{2} << 20;
constexpr size_t kHugeAdviceFrom = size_t{4} << 20;

void AdviseHugePages(unsigned char* block, size_t bytes) {
  const uintptr_t first = (reinterpret_cast<uintptr_t>(block) + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(kHugePageBytes - 1);
  if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);  // advice: may be refused
}

// The C heap under the large blocks keeps what is freed: blocks below 4 MiB come
// from its arenas rather than from a mapping of their own, and up to 64 MiB free at
// the top of the heap stays with the process. A runner drops and makes blocks of
// the same sizes frame after frame (a collection frees many at once); giving them
// back to the system each time and faulting them in again costs far more than the
// memory kept. (Left alone, the heap maps every block from 128 KiB on until the
// first mapped block is freed, and then still gives back all but twice that.)
struct HeapTuning {
  HeapTuning() {
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
  }
};
[[maybe_unused]] HeapTuning g_heapTuning;

void* AllocLarge(size_t size, bool zero) {
  if (size > SIZE_MAX - kHeaderSize) return nullptr;
  void* raw = zero ? std::calloc(1, size + kHeaderSize) : std::malloc(size + kHeaderSize);
  if (raw == nullptr) return nullptr;
  auto* block = static_cast<unsigned char*>(raw);
  if (SPD_UNLIKELY(size >= kHugeAdviceFrom)) AdviseHugePages(block, size + kHeaderSize);
  WriteHeader(block, size);
  const int64_t now = g_currentBytes.fetch_add(static_cast<int64_t>(size), std::memory_order_relaxed) +
                      static_cast<int64_t>(size);
  RaisePeak(now);
  return block + kHeaderSize;
}

__attribute__((noinline)) void FreeLarge(void* p, bool noStripeLock) {
  SlimLock* stripe = noStripeLock ? nullptr : StripeFor(p);
  if (stripe) SlimLock::Acquire(stripe);
  uint32_t distance;
  if (unsigned char* header = FindHeader(p, &distance)) {
    g_currentBytes.fetch_sub(static_cast<int64_t>(HeaderSize(header)), std::memory_order_relaxed);
    std::free(header);
  } else {
    std::free(p);  // not ours: the process heap's
  }
  if (stripe) SlimLock::Release(stripe);
}

// The allocation core: a pool cell, or a large block.
inline void* AllocBlock(size_t size, bool zero) {
  if (g_poolsActive.load(std::memory_order_relaxed)) {
    // A cell ends the request; a pool without memory leaves it to the large path.
    if (size <= kSmallLimit) {
      if (void* cell = PoolAlloc(SmallClass(size), zero)) return cell;
    } else if (size == kPageBlockSize) {
      if (void* cell = PoolAlloc(kClasses - 1, zero)) return cell;
    }
  }
  return AllocLarge(size, zero);
}

void PrintFigures(int64_t used, int64_t freeBytes, int64_t peak) {
  struct Figure {
    const char* format;
    int64_t value;
  } figures[] = {{"Total memory used = %lld (0x%08llx) bytes %.2fMB\n", used},
                 {"Free memory = %lld (0x%08llx) bytes %.2fMB\n", freeBytes},
                 {"Peak memory used = %lld (0x%08llx) bytes %.2fMB\n", peak}};
  for (const Figure& f : figures) {
    if (f.value == 0) continue;
    const float mb = static_cast<float>(f.value) * (1.0f / 1024.0f) * (1.0f / 1024.0f);
    g_ReleaseConsole->Output(f.format, static_cast<long long>(f.value), static_cast<unsigned long long>(f.value),
                             static_cast<double>(mb));
  }
}

__attribute__((noinline, cold)) void* ReportAllocFailure(size_t size) {
  int64_t used = 0, freeBytes = 0, peak = 0;
  SlimLock::Acquire(&g_largeLock);
  Debug_GetMemoryStats(&used, &freeBytes, &peak);
  SlimLock::Release(&g_largeLock);
  PrintFigures(used, freeBytes, peak);
  char text[1024];
  MemoryManager::FormatAllocFailure(text, sizeof text, size);
  ZRError("%s", text);
  return nullptr;  // errors suppressed: the caller gets null
}

Mutex* ManagerMutex() {
  // Created on first use, never destroyed (strings may be released by static
  // destructors); the critical section itself lives in the C heap.
  alignas(Mutex) static unsigned char storage[sizeof(Mutex)];
  static Mutex* mutex = new (storage) Mutex("MemoryManagerMutex");
  return mutex;
}

}  // namespace

// ---- Interface -----------------------------------------------------------------------------

namespace MemoryManager {

namespace {
__attribute__((noinline)) void* AllocSlow(size_t size, bool zero) {
  if (size == 0) return nullptr;
  void* p = AllocBlock(size, zero);
  if (SPD_UNLIKELY(p == nullptr)) return ReportAllocFailure(size);
  return p;
}
}  // namespace

void* Alloc(size_t size, const char* /*file*/, int /*line*/, bool zero) {
  // The fast path: a cell of 1 to 512 bytes from this thread's cache.
  if (SPD_LIKELY(size - 1 < kSmallLimit) && SPD_LIKELY(g_poolsActive.load(std::memory_order_relaxed))) {
    const int c = SmallClass(size);
    CacheClass& k = t_cache.cls[c];
    if (void* cell = k.head; SPD_LIKELY(cell != nullptr)) {
      k.head = BucketDetail::Link(cell);
      k.count.store(k.count.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
      if (zero) std::memset(cell, 0, kPools[c].cellSize);
      return cell;
    }
  }
  return AllocSlow(size, zero);
}

void Free(void* ptr, bool noStripeLock) {
  if (ptr == nullptr) return;
  const int id = IndexLookup(ptr);
  if (SPD_LIKELY(id != 0)) {
    if (SPD_LIKELY(id <= kClasses)) {
      // The fast path: onto this thread's cache of the cell's class.
      // (A cache that is not active has max 0.)
      ThreadCache& tc = t_cache;
      CacheClass& k = tc.cls[id - 1];
      if (SPD_LIKELY(k.max != 0) && SPD_LIKELY(g_cacheOn.load(std::memory_order_relaxed))) {
        BucketDetail::Link(ptr) = k.head;
        k.head = ptr;
        const int32_t n = k.count.load(std::memory_order_relaxed) + 1;
        k.count.store(n, std::memory_order_relaxed);
        if (SPD_UNLIKELY(n > k.max)) CacheOverflow(tc, id - 1);
        return;
      }
    }
    PoolFreeSlow(id, ptr, noStripeLock);
    return;
  }
  FreeLarge(ptr, noStripeLock);
}

size_t PoolCellSize(const void* ptr) {
  if (ptr == nullptr) return 0;
  const int id = IndexLookup(ptr);
  if (id == 0) return 0;
  if (id <= kClasses) return kPools[id - 1].cellSize;
  return static_cast<size_t>(PoolOfId(id)->ElementSize());
}

size_t BlockSize(const void* ptr) {
  if (ptr == nullptr) return 0;
  if (size_t cell = PoolCellSize(ptr)) return cell;
  uint32_t distance;
  const unsigned char* header = FindHeader(ptr, &distance);
  if (header == nullptr) return 0;
  return HeaderSize(header) - distance;
}

void* ReAlloc(void* ptr, size_t size, const char* file, int line) {
  if (ptr == nullptr) return Alloc(size, file, line, true);
  const size_t oldSize = BlockSize(ptr);
  if (oldSize == 0) {
    g_MainConsole->Output("Why are we reallocing a block that we didn't alloc?!\n");
    std::abort();
  }
  if (size == oldSize) return ptr;
  if (size == 0) {
    Free(ptr, true);
    return nullptr;
  }
  // Only the part past the old contents needs zeroing.
  void* fresh = Alloc(size, file, line, false);
  if (fresh == nullptr) return nullptr;
  std::memcpy(fresh, ptr, oldSize < size ? oldSize : size);
  if (size > oldSize) std::memset(static_cast<unsigned char*>(fresh) + oldSize, 0, size - oldSize);
  Free(ptr, true);
  return fresh;
}

void ReAllocInPlace(void** ptr, size_t size, const char* file, int line) { *ptr = ReAlloc(*ptr, size, file, line); }

void* AllocAligned(size_t size, size_t alignment, const char* /*file*/, int /*line*/) {
  if (alignment < 1) alignment = 1;
  if (size == 0 || size > SIZE_MAX - alignment) return nullptr;
  void* raw = AllocBlock(size + alignment - 1, false);
  if (raw == nullptr) return nullptr;
  const uintptr_t a = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (a + alignment - 1) & ~(static_cast<uintptr_t>(alignment) - 1);
  if (aligned != a) {
    auto* p = reinterpret_cast<unsigned char*>(aligned);
    WriteU32(p - 8, kAlignMark);
    WriteU32(p - 4, static_cast<uint32_t>(aligned - a) | kAlignFlag);
  }
  return reinterpret_cast<void*>(aligned);
}

bool IsAllocated(const void* ptr) {
  if (ptr == nullptr) return false;
  if (IndexLookup(ptr) != 0) return false;  // a pool cell
  SlimLock::Acquire(&g_largeLock);
  uint32_t distance;
  const bool ours = FindHeader(ptr, &distance) != nullptr;
  SlimLock::Release(&g_largeLock);
  return ours;
}

void PreferSmallPages(void* ptr, size_t bytes) {
  if (ptr == nullptr || bytes < kHugeAdviceFrom) return;
  const uintptr_t first = (reinterpret_cast<uintptr_t>(ptr) + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(ptr) + bytes) & ~(kHugePageBytes - 1);
  if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_NOHUGEPAGE);  // advice: may be refused
}

void EnableBuckets() {
  g_bucketsOn.store(true, std::memory_order_relaxed);
  UpdatePoolsActive();
}

bool BucketsEnabled() { return g_bucketsOn.load(std::memory_order_relaxed); }

void* BucketAlloc(size_t size, bool zero) {
  if (!g_poolsActive.load(std::memory_order_relaxed) || size == 0) return nullptr;
  if (size <= kSmallLimit) return PoolAlloc(SmallClass(size), zero);
  if (size == kPageBlockSize) return PoolAlloc(kClasses - 1, zero);
  return nullptr;
}

int64_t ThreadCachedBytes() {
  int64_t bytes = 0;
  SlimLock::Acquire(&g_cacheRegistryLock);
  for (ThreadCache* tc = g_cacheRegistry; tc != nullptr; tc = tc->next)
    for (int c = 0; c < kClasses; ++c)
      bytes += static_cast<int64_t>(tc->cls[c].count.load(std::memory_order_relaxed)) * kPools[c].cellSize;
  SlimLock::Release(&g_cacheRegistryLock);
  return bytes;
}

int64_t GetBucketUsage() {
  int64_t bytes = 0;
  for (const PoolEntry& e : kPools) bytes += static_cast<int64_t>(e.freeCount(e.pool)) * e.cellSize;
  bytes += g_VMStackBucket.FreeBytes();
  return bytes + TransferBytes() + ThreadCachedBytes();
}

void DumpMemory(void (*callback)(void* user, const char* name, int64_t value), void* user, bool quiet) {
  int64_t used = 0, freeBytes = 0, peak = 0;
  SlimLock::Acquire(&g_largeLock);
  Debug_GetMemoryStats(&used, &freeBytes, &peak);
  SlimLock::Release(&g_largeLock);
  if (callback != nullptr) {
    if (used != 0) callback(user, "totalUsed", used);
    if (freeBytes != 0) callback(user, "free", freeBytes);
    if (peak != 0) callback(user, "peakUsage", peak);
  }
  if (!quiet) PrintFigures(used, freeBytes, peak);
}

void Lock() { Mutex::Lock(ManagerMutex()); }
void Unlock() { Mutex::Unlock(ManagerMutex()); }

int64_t CurrentLargeBytes() { return g_currentBytes.load(std::memory_order_relaxed); }
int64_t PeakBytes() { return g_peakBytes.load(std::memory_order_relaxed); }

void SetPoolBypass(bool bypass) {
  g_bypass.store(bypass, std::memory_order_relaxed);
  UpdatePoolsActive();
}
bool PoolBypass() { return g_bypass.load(std::memory_order_relaxed); }

void SetThreadCacheEnabled(bool enabled) {
  g_cacheOn.store(enabled, std::memory_order_relaxed);
  if (!enabled) FlushAll(t_cache);  // other threads' caches drain as they allocate
}
bool ThreadCacheEnabled() { return g_cacheOn.load(std::memory_order_relaxed); }

void FlushThreadCache() { FlushAll(t_cache); }

void VerifyBuckets() {
  for (const PoolEntry& e : kPools) e.pool->VerifyFreeList();
  SlimLock::Acquire(&g_pageTableLock);
  const int last = g_nextPoolId;
  SlimLock::Release(&g_pageTableLock);
  for (int id = kClasses + 1; id < last; ++id)
    if (CBucketBase* b = g_poolById[id].load(std::memory_order_acquire)) b->VerifyFreeList();
}

void FormatAllocFailure(char* buffer, size_t bufferSize, uint64_t bytes) {
  std::snprintf(buffer, bufferSize, "Memory allocation failed: Attempting to allocate %llu bytes\n",
                static_cast<unsigned long long>(bytes));
}

void* AllocPageBlock(size_t bytes) {
  constexpr size_t kGranule = size_t{1} << kGranuleShift;
  if (bytes > SIZE_MAX / 2) return nullptr;
  const size_t rounded = (bytes + kGranule - 1) & ~(kGranule - 1);
  void* raw = AllocLarge(rounded + kGranule - 1, false);
  if (raw == nullptr) return nullptr;
  const uintptr_t a = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (a + kGranule - 1) & ~(kGranule - 1);
  if (aligned != a) {
    auto* p = reinterpret_cast<unsigned char*>(aligned);
    WriteU32(p - 8, kAlignMark);
    WriteU32(p - 4, static_cast<uint32_t>(aligned - a) | kAlignFlag);
  }
  return reinterpret_cast<void*>(aligned);
}

void RegisterPage(void* first, void* last, CBucketBase* owner) {
  const uintptr_t lo = reinterpret_cast<uintptr_t>(first);
  const uintptr_t hi = reinterpret_cast<uintptr_t>(last);
  SlimLock::Acquire(&g_pageTableLock);
  if (g_pageCount == g_pageCapacity) {
    const int32_t capacity = g_pageCapacity == 0 ? 16 : g_pageCapacity + g_pageCapacity / 2;
    void* grown = std::realloc(g_pageTable, sizeof(uintptr_t) * 2 * static_cast<size_t>(capacity));
    if (grown == nullptr) {
      std::fputs("MemoryManager: out of memory for the page table\n", stderr);
      std::abort();
    }
    g_pageTable = static_cast<uintptr_t*>(grown);
    g_pageCapacity = capacity;
  }
  int32_t at = 0;  // pairs before the new one
  while (at < g_pageCount && g_pageTable[2 * at] < lo) ++at;
  std::memmove(g_pageTable + 2 * at + 2, g_pageTable + 2 * at,
               sizeof(uintptr_t) * 2 * static_cast<size_t>(g_pageCount - at));
  g_pageTable[2 * at] = lo;
  g_pageTable[2 * at + 1] = hi;
  ++g_pageCount;
  IndexMark(lo, hi, PoolId(owner));
  SlimLock::Release(&g_pageTableLock);
}

CBucketBase* FindPagePool(const void* ptr) {
  const uintptr_t p = reinterpret_cast<uintptr_t>(ptr);
  CBucketBase* pool = nullptr;
  SlimLock::Acquire(&g_pageTableLock);
  // Lower bound over the 2n addresses: an odd position (or an even one holding p
  // itself, a page's first byte) lies inside a page.
  int32_t lo = 0, hi = 2 * g_pageCount;
  while (lo < hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    if (g_pageTable[mid] < p) lo = mid + 1;
    else hi = mid;
  }
  if (lo < 2 * g_pageCount && ((lo & 1) != 0 || g_pageTable[lo] == p)) {
    const auto* page = reinterpret_cast<void* const*>(g_pageTable[lo & ~1]);
    pool = static_cast<CBucketBase*>(page[1]);
  }
  SlimLock::Release(&g_pageTableLock);
  return pool;
}

CBucketBase* LookupPagePool(const void* ptr) {
  const int id = IndexLookup(ptr);
  return id == 0 ? nullptr : PoolOfId(id);
}

int32_t PageTableCount() {
  SlimLock::Acquire(&g_pageTableLock);
  const int32_t n = g_pageCount;
  SlimLock::Release(&g_pageTableLock);
  return n;
}

}  // namespace MemoryManager

#if defined(SPD_SANITIZER) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Under a sanitizer the C heap is the sanitizer's, which glibc's counters do not see.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
extern "C" size_t __sanitizer_get_free_bytes();
#define SPD_MM_SANITIZER_HEAP 1
#endif

void Debug_GetMemoryStats(int64_t* used, int64_t* freeBytes, int64_t* peak) {
  // The process heap's own counters stand in for the heap walk: bytes in use in the
  // arenas plus the separately mapped chunks, and the arenas' free bytes.
#ifdef SPD_MM_SANITIZER_HEAP
  int64_t inUse = static_cast<int64_t>(__sanitizer_get_current_allocated_bytes());
  int64_t idle = static_cast<int64_t>(__sanitizer_get_free_bytes());
#else
  const struct mallinfo2 info = mallinfo2();
  int64_t inUse = static_cast<int64_t>(info.uordblks) + static_cast<int64_t>(info.hblkhd);
  int64_t idle = static_cast<int64_t>(info.fordblks);
#endif
  const int64_t pooled = MemoryManager::GetBucketUsage() + RValuePool_MemoryUse();
  inUse -= pooled;
  idle += pooled;
  RaisePeak(inUse);
  *used = inUse;
  *freeBytes = idle;
  *peak = g_peakBytes.load(std::memory_order_relaxed);
}

void* ZRAlloc(size_t size) { return MemoryManager::Alloc(size, "DU_Vodire/Files/Code/Code_Main", 1988, false); }
void ZRFree(void* ptr) { MemoryManager::Free(ptr, false); }

