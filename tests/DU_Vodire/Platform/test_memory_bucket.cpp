// Size-class pools: pages, cells, the free list, trusted and untrusted
// pools, and the member-cell and interpreter-stack pools.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "DU_Vodire/Platform/Bucket.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "test_memory_common.h"

namespace {

// Pools of the tests' own, fresh for every test (so that the tests also pass when
// repeated in one process). Pools are never destroyed (their pages stay in the
// page table), so each one is kept in a global list.
CBucketBase* s_kept[200];
// Counts the listed pools and stops at 200; later ones are still created and returned, just not
// listed.
int s_keptCount = 0;

using VerifyPool = CBucket<32, 65536, 1>;

// Creates a pool that is never deleted, so the reference stays valid after the test ends. A new
// pool has no pages or cells yet, which is what lets the tests expect exact counts.
template <class B>
B& FreshPool() {
  B* pool = new B;
  if (s_keptCount < 200) s_kept[s_keptCount++] = pool;
  return *pool;
}

uintptr_t Addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }
// A page begins with two pointers: the next page of the same pool, then the pool that owns it.
void* NextPage(void* page) { return *static_cast<void**>(page); }
void* PageOwner(void* page) { return static_cast<void**>(page)[1]; }

}  // namespace

// A page yields one cell fewer than its size divided by the cell size. For 8-byte cells in 131072
// bytes that is 16384 - 1 = 16383, and for 16384-byte cells in 262144 bytes it is 16 - 1 = 15.
TEST(CBucket, CellsPerPageTable) {
  EXPECT_EQ(CBucket8::kCellsPerPage, 16383);
  EXPECT_EQ(CBucket16::kCellsPerPage, 16383);
  EXPECT_EQ(CBucket32::kCellsPerPage, 8191);
  EXPECT_EQ(CBucket64::kCellsPerPage, 8191);
  EXPECT_EQ(CBucket128::kCellsPerPage, 4095);
  EXPECT_EQ(CBucket256::kCellsPerPage, 4095);
  EXPECT_EQ(CBucket512::kCellsPerPage, 4095);
  EXPECT_EQ(CBucket16384::kCellsPerPage, 15);
  EXPECT_EQ(CBucketRValue::kCellsPerPage, 65535);
  EXPECT_EQ(CBucketVMStack::kCellsPerPage, 31);
  EXPECT_FALSE(CBucketRValue::kTrusted);
  EXPECT_FALSE(CBucketVMStack::kTrusted);
  EXPECT_TRUE(CBucket512::kTrusted);
  EXPECT_EQ(g_Bucket512.ElementSize(), 512);
  EXPECT_EQ(g_VMStackBucket.ElementSize(), 32768);
}

TEST(CBucket, FirstAllocationMakesOnePageAndHandsOutTheHighestCell) {
  auto& pool = FreshPool<CBucket<8, 131072, 1>>();
  ASSERT_EQ(pool.PageCount(), 0);
  void* cell = pool.Alloc(false);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(pool.PageCount(), 1);
  // The page brings 16383 cells and one of them has just been handed out.
  EXPECT_EQ(pool.FreeCount(), 16382);
  EXPECT_EQ(pool.InUseCount(), 1);
  void* page = pool.m_pages;
  EXPECT_EQ(NextPage(page), nullptr);
  EXPECT_EQ(PageOwner(page), static_cast<CBucketBase*>(&pool));
  // The first cell lies past the 16-byte page header, rounded to the cell size: for a page at an
  // address divisible by 8 that is page + 24. Counting from 0, the last of the 16383 cells has
  // index 16382.
  const uintptr_t first = (Addr(page) + 16 + 8) & ~uintptr_t{7};
  EXPECT_EQ(Addr(cell), first + 16382 * 8) << "the highest address comes first";
  // The cell after it on the free list is the next lower one.
  EXPECT_EQ(Addr(pool.m_freeList), first + 16381 * 8);
  // The page is entered in the page table.
  EXPECT_EQ(MemoryManager::FindPagePool(cell), static_cast<CBucketBase*>(&pool));
  EXPECT_EQ(MemoryManager::PoolCellSize(cell), 8u);
  // Given back to the pool directly, which works without a lookup because the test knows the
  // owner.
  pool.FreeCell(cell);
}

TEST(CBucket, NewPageAfterAPageWorthOfCells) {
  auto& pool = FreshPool<CBucket<64, 524288, 1>>();
  std::vector<void*> cells;
  const int32_t pagesBefore = pool.PageCount();
  ASSERT_EQ(pagesBefore, 0);
  // pool is a reference, and a reference type has no members to name, so the reference is stripped
  // before the constant is read.
  constexpr int kCells = std::remove_reference_t<decltype(pool)>::kCellsPerPage;
  for (int i = 0; i < kCells; ++i) cells.push_back(pool.Alloc(false));
  EXPECT_EQ(pool.PageCount(), 1);
  EXPECT_EQ(pool.FreeCount(), 0);
  void* firstPage = pool.m_pages;
  cells.push_back(pool.Alloc(false));
  EXPECT_EQ(pool.PageCount(), 2);
  EXPECT_NE(pool.m_pages, firstPage) << "the new page heads the list";
  EXPECT_EQ(NextPage(pool.m_pages), firstPage);
  // 8191 cells from the full first page and one from the second are out, which leaves 8190 free.
  EXPECT_EQ(pool.InUseCount(), 8192);
  EXPECT_EQ(pool.FreeCount(), 8190);
  // Every cell distinct, aligned to 64, inside a page.
  std::vector<void*> sorted = cells;
  std::sort(sorted.begin(), sorted.end());
  // After sorting, a cell handed out twice would stand next to its copy.
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
  for (void* c : cells) {
    ASSERT_EQ(Addr(c) % 64, 0u);
    ASSERT_TRUE(pool.Owns(c));
  }
  // A fresh cell holds the fill byte after its link word.
  const auto* bytes = static_cast<const unsigned char*>(cells.back());
  for (int i = 8; i < 64; ++i) ASSERT_EQ(bytes[i], 0x78) << i;
  for (void* c : cells) ASSERT_TRUE(pool.FreeCell(c));
  EXPECT_EQ(pool.InUseCount(), 0);
  // Emptied pages stay with the pool, so all 16382 cells of both pages are on the free list.
  EXPECT_EQ(pool.FreeCount(), 2 * 8191);
}

TEST(CBucket, LastInFirstOutAndZeroFill) {
  auto& pool = FreshPool<CBucket<64, 524288, 1>>();
  void* a = pool.Alloc(false);
  // Dirties the whole cell so that the zero check below can't pass on memory that happened to be
  // clean.
  std::memset(a, 0xEE, 64);
  ASSERT_TRUE(pool.FreeCell(a));
  void* b = pool.Alloc(true);
  EXPECT_EQ(b, a);
  const auto* bytes = static_cast<const unsigned char*>(b);
  // Starts at 0 and not at 8: the first word held the free-list link while the cell was free, and
  // it must be cleared too.
  for (int i = 0; i < 64; ++i) ASSERT_EQ(bytes[i], 0) << i;
  pool.FreeCell(b);
}

TEST(CBucket, PageSizedPoolHandsOutAlignedCells) {
  auto& pool = FreshPool<CBucket<16384, 262144, 1>>();
  std::vector<void*> cells;
  for (int i = 0; i < 15; ++i) {
    void* c = pool.Alloc(false);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(Addr(c) % 16384, 0u);
    cells.push_back(c);
  }
  EXPECT_EQ(pool.PageCount(), 1);
  EXPECT_EQ(pool.FreeCount(), 0);
  void* next = pool.Alloc(false);
  EXPECT_EQ(pool.PageCount(), 2);
  // The 16th request finds the 15 cells of the first page used up, so a second page is made and 14
  // of its cells remain.
  EXPECT_EQ(pool.FreeCount(), 14);
  cells.push_back(next);
  for (void* c : cells) pool.FreeCell(c);
}

TEST(CBucket, UntrustedPoolRefusesForeignCells) {
  auto& pool = FreshPool<CBucket<16, 1048576, 0>>();
  void* cell = pool.Alloc(false);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(Addr(cell) % 16, 0u);
  const int32_t freeCount = pool.FreeCount();
  const int32_t inUse = pool.InUseCount();
  alignas(16) unsigned char outside[64];
  // The address is a multiple of 16, so it can't be refused for its alignment, just for lying
  // outside the pages of the pool.
  EXPECT_FALSE(pool.FreeCell(outside + 16));
  void* heapCell = MemoryManager::Alloc(16, "test", 1, false);
  EXPECT_FALSE(pool.FreeCell(heapCell));
  // A refused cell must change neither counter, otherwise the two would drift away from the real
  // lists.
  EXPECT_EQ(pool.FreeCount(), freeCount);
  EXPECT_EQ(pool.InUseCount(), inUse);
  EXPECT_TRUE(pool.FreeCell(cell));
  EXPECT_EQ(pool.FreeCount(), freeCount + 1);
  EXPECT_EQ(pool.InUseCount(), inUse - 1);
  // Untrusted pages are not in the page table.
  EXPECT_EQ(MemoryManager::FindPagePool(cell), nullptr);
  EXPECT_EQ(MemoryManager::PoolCellSize(cell), 0u);
  MemoryManager::Free(heapCell);
}

TEST(CBucket, ManagerFreeReturnsCellsOfARegisteredPool) {
  auto& pool = FreshPool<CBucket<8, 131072, 1>>();
  void* cell = pool.Alloc(false);
  const int32_t freeCount = pool.FreeCount();
  // The manager finds the owner by the page of the cell. The count of this pool rises at once, so
  // the cell went straight to its list.
  MemoryManager::Free(cell);
  EXPECT_EQ(pool.FreeCount(), freeCount + 1);
  EXPECT_EQ(pool.Alloc(false), cell);
  pool.FreeCell(cell);
}

TEST(CBucket, VerifyFreeListVisitsEveryFreeCell) {
  auto& pool = FreshPool<CBucket<32, 65536, 1>>();
  void* cell = pool.Alloc(false);
  // The visit counter is global and keeps growing, so the test looks at the difference.
  const int64_t before = g_BucketVisitedCells.load();
  pool.VerifyFreeList();
  EXPECT_EQ(g_BucketVisitedCells.load() - before, pool.FreeCount());
  pool.FreeCell(cell);
  EXPECT_EQ(g_BucketErrorCode.load(), 0);
}

TEST(CBucketDeathTest, VerifyFreeListStopsOnACellOutsideThePages) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The foreign cell is linked in front of the old head, so the walk meets it first. The earlier
  // allocation makes a page, which gives the pool a real free list to link to. The pool type has
  // an alias because the commas in its template arguments would split the macro's arguments.
  EXPECT_DEATH(
      {
        alignas(32) static unsigned char outside[64];
        auto& pool = FreshPool<VerifyPool>();
        (void)pool.Alloc(false);
        *reinterpret_cast<void**>(outside) = pool.m_freeList;
        pool.m_freeList = outside;
        pool.VerifyFreeList();
      },
      "outside every page");
}

TEST(RValuePool, FastFreeListInFrontOfTheBucket) {
  void* a = RValuePool_Alloc();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(Addr(a) % 16, 0u);
  EXPECT_TRUE(g_RValueBucket.Owns(a));
  const int64_t use = RValuePool_MemoryUse();
  const int32_t fast = RValuePool_FastFreeCount();
  RValuePool_Free(a);
  EXPECT_EQ(RValuePool_FastFreeCount(), fast + 1);
  // This figure rises by one 16-byte cell when a cell is released.
  EXPECT_EQ(RValuePool_MemoryUse(), use + 16);
  EXPECT_EQ(RValuePool_Alloc(), a) << "the fast list is taken first";
  EXPECT_EQ(RValuePool_FastFreeCount(), fast);

  // A released chain (the collector's batch) joins in front of the fast list.
  void* b = RValuePool_Alloc();
  void* c = RValuePool_Alloc();
  const int32_t fastBefore = RValuePool_FastFreeCount();
  *static_cast<void**>(b) = c;
  // The caller links the chain through the first word of each cell and passes its first cell, last
  // cell and length. The cells then come out in chain order, b before c.
  RValuePool_LinkFreeList(b, c, 2);
  EXPECT_EQ(RValuePool_FastFreeCount(), fastBefore + 2);
  EXPECT_EQ(RValuePool_Alloc(), b);
  EXPECT_EQ(RValuePool_Alloc(), c);
  RValuePool_Free(a);
  RValuePool_Free(b);
  RValuePool_Free(c);
  EXPECT_GT(MemoryManager::GetBucketUsage() + RValuePool_MemoryUse(), 0);
}

TEST(VMStack, PooledStacksAndGrownBlocks) {
  void* s = VMStack_Alloc();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(Addr(s) % 32768, 0u);
  EXPECT_TRUE(g_VMStackBucket.Owns(s));
  // Read while s is out, so the same value must be back once s has been allocated again; the last
  // check on this counter relies on that.
  const int32_t freeCount = g_VMStackBucket.FreeCount();
  VMStack_Free(s);
  EXPECT_EQ(g_VMStackBucket.FreeCount(), freeCount + 1);
  EXPECT_EQ(VMStack_Alloc(), s);

  // A grown stack is an ordinary memory-manager block.
  const int64_t before = MemoryManager::CurrentLargeBytes();
  // 49152 bytes match no pool class, so this is a large block and the total moves by its full
  // size.
  void* grown = MemoryManager::Alloc(32768 + 16384, "VM_Exec", 3609, true);
  EXPECT_EQ(MemoryManager::CurrentLargeBytes(), before + 32768 + 16384);
  // VMStack_Free takes both kinds: a pooled stack returns to its bucket, while this block goes
  // back to the manager and leaves the bucket's count as it was.
  VMStack_Free(grown);
  EXPECT_EQ(MemoryManager::CurrentLargeBytes(), before);
  EXPECT_EQ(g_VMStackBucket.FreeCount(), freeCount);
  VMStack_Free(s);
}
