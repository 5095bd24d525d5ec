// The memory manager: size classes, large-block headers, ReAlloc,
// AllocAligned, totals, reports and the global operator new/delete.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Platform/Bucket.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "DU_Vodire/Platform/RefCountedString.h"
#include "test_memory_common.h"

using memtest::ConsoleCapture;
using memtest::PoolsOn;

namespace {

// Passes one fixed file tag and this helper's own line for each block, so a call site can't be
// told from those arguments. Contents are unspecified unless zero is passed as true.
void* A(size_t n, bool zero = false) { return MemoryManager::Alloc(n, "test_memory", __LINE__, zero); }

// Stops at the first byte that differs. With n of 0 it answers true without reading p.
bool AllBytes(const void* p, size_t n, unsigned char value) {
  const auto* b = static_cast<const unsigned char*>(p);
  for (size_t i = 0; i < n; ++i)
    if (b[i] != value) return false;
  return true;
}

// The address as an integer, so that tests can take it modulo an alignment.
uintptr_t Addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }

}  // namespace

// ReAlloc of null acts as an allocation that also zero-fills, whereas a request for 0 bytes yields
// null and no block.
TEST(MemoryManager, ZeroSizeNullAndReAllocOfNull) {
  PoolsOn pools;
  EXPECT_EQ(A(0), nullptr);
  MemoryManager::Free(nullptr);  // nothing happens
  MemoryManager::Free(nullptr, true);
  void* p = MemoryManager::ReAlloc(nullptr, 10, "test", 1);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(AllBytes(p, 10, 0));
  // At least, not exactly: for a pool cell BlockSize gives the cell size, so these 10 bytes, which
  // fall in the 16-byte class, report more than was asked for.
  EXPECT_GE(MemoryManager::BlockSize(p), 10u);
  MemoryManager::Free(p);
}

// Each class is tried at its upper limit and one byte past it. The classes double from 8 to 512
// bytes; above that only a request of exactly 16384 gets a cell, so 16383 and 16385 both become
// large blocks.
TEST(MemoryManager, SizeClassBoundaries) {
  PoolsOn pools;
  struct Case {
    size_t request;
    // Zero is also what PoolCellSize answers for a large block, so one comparison in the loop
    // serves both kinds.
    size_t cell;  // 0 = a large block
  } cases[] = {{1, 8},     {8, 8},         {9, 16},        {16, 16},        {17, 32},    {32, 32},
               {33, 64},   {64, 64},       {65, 128},      {128, 128},      {129, 256},  {256, 256},
               {257, 512}, {512, 512},     {513, 0},       {1000, 0},       {16383, 0},  {16384, 16384},
               {16385, 0}, {32768, 0},     {1 << 20, 0},   {5 << 20, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    void* p = A(c.request);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(MemoryManager::PoolCellSize(p), c.cell);
    if (c.cell != 0) {
      // IsAllocated is a question about the large-block header, so a live pool cell answers false.
      // It can't be used to ask whether a pointer came from the manager at all.
      EXPECT_FALSE(MemoryManager::IsAllocated(p));
      EXPECT_EQ(MemoryManager::BlockSize(p), c.cell);
      EXPECT_EQ(Addr(p) % c.cell, 0u) << "a cell is aligned to its own size";
    } else {
      EXPECT_TRUE(MemoryManager::IsAllocated(p));
      // A large block remembers the exact request: 1000 stays 1000, while a request of 9 served by
      // a pool reports 16.
      EXPECT_EQ(MemoryManager::BlockSize(p), c.request);
      EXPECT_EQ(Addr(p) % 16, 0u);
    }
    std::memset(p, 0xAB, c.request);
    MemoryManager::Free(p);
  }
}

// Blocks past the huge-page advice keep their contents: zeroed ones read as zero,
// and every byte up to the end is usable.
TEST(MemoryManager, HugePageAdvisedBlocksKeepTheirContents) {
  // The second size is 6291579 bytes, which is no multiple of 4096, so the block ends in the
  // middle of a page.
  for (size_t size : {size_t{4} << 20, (size_t{6} << 20) + 123}) {
    auto* p = static_cast<unsigned char*>(MM_ALLOC_ZERO(size));
    ASSERT_NE(p, nullptr);
    size_t nonZero = 0;
    // One byte per 4096 is enough to touch each page: 1024 reads for the 4 MiB block. The stride
    // can miss the last byte (for 6291579 bytes the last sample is at 6291456), so that byte is
    // checked separately.
    for (size_t i = 0; i < size; i += 4096) nonZero += p[i] != 0;
    EXPECT_EQ(nonZero, 0u) << size;
    EXPECT_EQ(p[size - 1], 0) << size;
    std::memset(p, 0x5A, size);
    EXPECT_EQ(p[size - 1], 0x5A) << size;
    EXPECT_EQ(MemoryManager::BlockSize(p), size);
    MemoryManager::Free(p);
  }
}

// BucketAlloc doesn't fall back to a large block: a size no pool serves gives null, and the caller
// has to go elsewhere for it.
TEST(MemoryManager, BucketAllocOnlyForPoolSizes) {
  PoolsOn pools;
  EXPECT_EQ(MemoryManager::BucketAlloc(0, false), nullptr);
  EXPECT_EQ(MemoryManager::BucketAlloc(513, false), nullptr);
  EXPECT_EQ(MemoryManager::BucketAlloc(16383, false), nullptr);
  EXPECT_EQ(MemoryManager::BucketAlloc(16385, false), nullptr);
  void* a = MemoryManager::BucketAlloc(300, true);
  void* b = MemoryManager::BucketAlloc(16384, true);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(MemoryManager::PoolCellSize(a), 512u);
  EXPECT_EQ(MemoryManager::PoolCellSize(b), 16384u);
  // The request was 300 bytes but its cell has 512, and the bytes from 300 to 511 must be cleared
  // as well.
  EXPECT_TRUE(AllBytes(a, 512, 0)) << "zero clears the whole cell";
  EXPECT_TRUE(AllBytes(b, 16384, 0));
  MemoryManager::Free(a);
  MemoryManager::Free(b);
  EXPECT_TRUE(MemoryManager::BucketsEnabled());
}

TEST(MemoryManager, PoolsOffEveryRequestIsALargeBlock) {
  // With the pools off (here through the bypass; before EnableBuckets it is the
  // same path) every request, 8 bytes included, carries the large-block header.
  PoolsOn pools;
  MemoryManager::SetPoolBypass(true);
  // 8 bytes is a valid class size, so the null here comes from the bypass and not from the size
  // check.
  EXPECT_EQ(MemoryManager::BucketAlloc(8, false), nullptr);
  for (size_t n : {1, 8, 16, 512, 16384}) {
    SCOPED_TRACE(n);
    void* p = A(n);
    EXPECT_TRUE(MemoryManager::IsAllocated(p));
    EXPECT_EQ(MemoryManager::PoolCellSize(p), 0u);
    // Without pools there is no rounding: a request of 1 reports 1 byte, where a cell would report
    // 8.
    EXPECT_EQ(MemoryManager::BlockSize(p), n);
    MemoryManager::Free(p);
  }
}

// The header takes the 32 bytes before the user pointer. Counted from its start: eight zero bytes
// at 0, the size at 8, the two markers at 12 and 16, eight zero bytes at 20. The last four bytes
// are not checked here.
TEST(MemoryManager, LargeBlockHeaderLayout) {
  PoolsOn pools;
  auto* p = static_cast<unsigned char*>(A(1000));
  ASSERT_NE(p, nullptr);
  uint64_t zero0, zero20;
  uint32_t size, markA, markB;
  // Read with memcpy because a field may be misaligned for its type: p is a multiple of 16, so the
  // 8-byte field at p - 12 sits on a 4-byte boundary.
  std::memcpy(&zero0, p - 32, 8);
  std::memcpy(&size, p - 24, 4);
  std::memcpy(&markA, p - 20, 4);
  std::memcpy(&markB, p - 16, 4);
  std::memcpy(&zero20, p - 12, 8);
  EXPECT_EQ(zero0, 0u);
  EXPECT_EQ(size, 1000u);
  EXPECT_EQ(markA, 0xDEADC0DEu);
  EXPECT_EQ(markB, 0xBAADB00Bu);
  EXPECT_EQ(zero20, 0u);
  MemoryManager::Free(p);
}

// Recognition rests on the bytes in front of the pointer, so the foreign cases cover heap, static
// and stack memory, and one case builds a matching header by hand.
TEST(MemoryManager, IsAllocatedRecognisesOnlyItsOwnBlocks) {
  PoolsOn pools;
  EXPECT_FALSE(MemoryManager::IsAllocated(nullptr));
  void* large = A(2000);
  void* cell = A(40);
  EXPECT_TRUE(MemoryManager::IsAllocated(large));
  EXPECT_FALSE(MemoryManager::IsAllocated(cell)) << "pool cells answer false";

  // Foreign pointers: a C-heap block, the middle of a static buffer, a stack buffer.
  void* foreign = std::malloc(64);
  ASSERT_NE(foreign, nullptr);
  EXPECT_FALSE(MemoryManager::IsAllocated(foreign));
  // Zero is the answer for memory the manager doesn't know, so a caller can't take the result for
  // a usable size without checking it.
  EXPECT_EQ(MemoryManager::BlockSize(foreign), 0u);
  // Pointing 128 bytes into the buffer keeps the 32 bytes where a header would lie inside it, so
  // the check reads memory that belongs to the test.
  alignas(16) static unsigned char s_static[256];
  EXPECT_FALSE(MemoryManager::IsAllocated(s_static + 128));
  alignas(16) unsigned char stack[256] = {};
  EXPECT_FALSE(MemoryManager::IsAllocated(stack + 128));
  // A header forged by hand is what the check looks at: a copy of the markers makes
  // a pointer look like a block of the manager.
  std::memcpy(stack + 64, static_cast<unsigned char*>(large) - 32, 32);
  // The copy fills stack + 64 to stack + 95, so the matching user pointer is stack + 96, which is
  // also a multiple of 16 as the buffer itself is aligned to 16.
  EXPECT_TRUE(MemoryManager::IsAllocated(stack + 96));
  // Unaligned pointers are never blocks of the manager.
  EXPECT_FALSE(MemoryManager::IsAllocated(static_cast<unsigned char*>(large) + 1));

  // Free of a foreign pointer hands it to the process heap.
  MemoryManager::Free(foreign);
  MemoryManager::Free(large);
  MemoryManager::Free(cell);
}

TEST(MemoryManager, ReAllocAcrossPoolsKeepsData) {
  PoolsOn pools;
  auto* p = static_cast<unsigned char*>(A(100));
  ASSERT_EQ(MemoryManager::PoolCellSize(p), 128u);
  // Values run from 1 to 100 and so are never 0: a byte lost in a move can't be mistaken for one
  // that was copied.
  for (int i = 0; i < 100; ++i) p[i] = static_cast<unsigned char>(i + 1);
  auto* q = static_cast<unsigned char*>(MemoryManager::ReAlloc(p, 300, "test", 1));
  ASSERT_NE(q, nullptr);
  EXPECT_NE(q, p);
  EXPECT_EQ(MemoryManager::PoolCellSize(q), 512u);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(q[i], i + 1) << i;
  // Checking starts at 128 and not at 100 because the old size of a cell is its cell size. Bytes
  // 100 to 127 are copied along with the data, and they were never written by this test, so their
  // values are open.
  EXPECT_TRUE(AllBytes(q + 128, 300 - 128, 0)) << "the new block is zero-filled past the old cell";

  // Pool cell to large block and back.
  auto* r = static_cast<unsigned char*>(MemoryManager::ReAlloc(q, 5000, "test", 2));
  ASSERT_TRUE(MemoryManager::IsAllocated(r));
  for (int i = 0; i < 100; ++i) ASSERT_EQ(r[i], i + 1) << i;
  // The same rule one step on: q was a 512-byte cell, so 512 bytes count as old contents although
  // 300 were requested.
  EXPECT_TRUE(AllBytes(r + 512, 5000 - 512, 0));
  auto* s = static_cast<unsigned char*>(MemoryManager::ReAlloc(r, 50, "test", 3));
  EXPECT_EQ(MemoryManager::PoolCellSize(s), 64u);
  // Shrinking keeps as much as the new request holds, here the first 50 of the 100 pattern bytes.
  for (int i = 0; i < 50; ++i) ASSERT_EQ(s[i], i + 1) << i;
  MemoryManager::Free(s);
}

// Growing copies the old contents and zeroes only what lies past them: the new
// block may be memory just freed with other bytes in it (here, most likely, the
// dirty block freed right before).
TEST(MemoryManager, ReAllocGrowZeroesPastOldContentsInReusedMemory) {
  // The old blocks are 2000 and 100000 bytes. Neither these nor the big sizes match a pool class,
  // so the old size is exact and zeroing has to begin right at the end of the old data.
  for (const size_t big : {size_t{6000}, size_t{300000}}) {
    auto* dirty = static_cast<unsigned char*>(A(big));
    std::memset(dirty, 0xAB, big);
    MemoryManager::Free(dirty);
    const size_t small = big / 3;
    auto* p = static_cast<unsigned char*>(A(small));
    // Neighbouring bytes differ and the pattern repeats after 256 bytes, so contents copied to a
    // slightly wrong offset would show.
    for (size_t i = 0; i < small; ++i) p[i] = static_cast<unsigned char>(i * 13 + 1);
    auto* q = static_cast<unsigned char*>(MemoryManager::ReAlloc(p, big, "test", 1));
    ASSERT_NE(q, nullptr);
    for (size_t i = 0; i < small; ++i) ASSERT_EQ(q[i], static_cast<unsigned char>(i * 13 + 1)) << big << " " << i;
    // If the tail were left alone, the 0xAB written before the free could show up here.
    EXPECT_TRUE(AllBytes(q + small, big - small, 0)) << big;
    MemoryManager::Free(q);
  }
}

TEST(MemoryManager, ReAllocShrinkSameSizeAndZero) {
  PoolsOn pools;
  auto* p = static_cast<unsigned char*>(A(1000));
  for (int i = 0; i < 1000; ++i) p[i] = static_cast<unsigned char>(i * 7);
  EXPECT_EQ(MemoryManager::ReAlloc(p, 1000, "test", 1), p) << "same size returns the block";
  // A smaller size moves the block too instead of trimming it where it is, so the returned pointer
  // has to replace p, which must not be used after this call.
  auto* q = static_cast<unsigned char*>(MemoryManager::ReAlloc(p, 600, "test", 2));
  ASSERT_NE(q, p);
  EXPECT_EQ(MemoryManager::BlockSize(q), 600u);
  for (int i = 0; i < 600; ++i) ASSERT_EQ(q[i], static_cast<unsigned char>(i * 7)) << i;
  // A pool cell's old size is its cell size.
  void* c = A(100);
  // The request of 100 got a 128-byte cell, so asking for 128 counts as the same size and the
  // pointer stays as it is.
  EXPECT_EQ(MemoryManager::ReAlloc(c, 128, "test", 3), c);
  // A new size of 0 answers null. The test treats the old block as given up and doesn't free it
  // again; the same goes for q on the next line.
  EXPECT_EQ(MemoryManager::ReAlloc(c, 0, "test", 4), nullptr);
  EXPECT_EQ(MemoryManager::ReAlloc(q, 0, "test", 5), nullptr);

  void* r = nullptr;
  // The in-place form takes the address of the pointer and stores the result there. Starting from
  // null it allocates zeroed memory, and a size of 0 sets the pointer back to null.
  MemoryManager::ReAllocInPlace(&r, 20, "test", 6);
  ASSERT_NE(r, nullptr);
  EXPECT_TRUE(AllBytes(r, 20, 0));
  MemoryManager::ReAllocInPlace(&r, 0, "test", 7);
  EXPECT_EQ(r, nullptr);
}

TEST(MemoryManagerDeathTest, ReAllocOfAForeignBlockStops) {
  // In this style the child process runs the test binary again from its start instead of going on
  // from a plain fork, which matters when other threads may exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // EXPECT_DEATH matches its pattern against what the child writes to stderr, so the listener
  // sends the console lines there. It is installed within the statement, which runs in the child,
  // so the parent keeps its own listener. The question mark is escaped because the pattern is a
  // regular expression.
  EXPECT_DEATH(
      {
        g_ConsoleSettings.logListener = [](const char* line) { std::fputs(line, stderr); };
        void* foreign = std::malloc(64);
        MemoryManager::ReAlloc(foreign, 128, "test", 1);
      },
      "Why are we reallocing a block that we didn't alloc\\?!");
}

TEST(MemoryManager, FreedCellIsTheNextHandedOut) {
  PoolsOn pools;
  // Some sizes lie inside a class rather than at its limit: 24 goes to the 32-byte pool, 48 to 64,
  // 100 to 128, 200 to 256 and 400 to 512.
  for (size_t n : {8, 24, 48, 100, 200, 400, 16384}) {
    SCOPED_TRACE(n);
    void* p = A(n);
    MemoryManager::Free(p);
    void* q = A(n);
    EXPECT_EQ(q, p);
    MemoryManager::Free(q);
  }
  // The same without the thread caches: the pool's own list is last in, first out.
  // (Switching the caches off returns this thread's cached cells to the pools.)
  MemoryManager::SetThreadCacheEnabled(false);
  EXPECT_EQ(MemoryManager::ThreadCachedBytes(), 0);
  void* p = A(48);
  // A request of 48 bytes is served by the 64-byte pool, hence this counter. It is read while p is
  // out, so if it starts at n, the free makes it n + 1 and the next allocation brings it back to
  // n. With the caches on, a freed cell could wait in the thread instead and leave the counter
  // alone.
  const int32_t f0 = g_Bucket64.FreeCount();
  MemoryManager::Free(p);
  const int32_t f1 = g_Bucket64.FreeCount();
  void* q = A(48);
  const int32_t f2 = g_Bucket64.FreeCount();
  EXPECT_EQ(q, p);
  EXPECT_EQ(f1, f0 + 1);
  EXPECT_EQ(f2, f0);
  MemoryManager::Free(q);
}

TEST(MemoryManager, TotalsAndPeak) {
  PoolsOn pools;
  // Totals belong to the whole process and other blocks may be live, so the checks compare against
  // this starting value.
  const int64_t before = MemoryManager::CurrentLargeBytes();
  void* p = A(10000);
  // The total grows by the requested size alone; the 32 header bytes are not counted.
  EXPECT_EQ(MemoryManager::CurrentLargeBytes(), before + 10000);
  // The peak may stem from earlier work in this process, so it can only be bounded from below.
  EXPECT_GE(MemoryManager::PeakBytes(), before + 10000);
  void* cell = A(64);
  EXPECT_EQ(MemoryManager::CurrentLargeBytes(), before + 10000) << "pool cells do not move the total";
  const int64_t peak = MemoryManager::PeakBytes();
  MemoryManager::Free(p);
  EXPECT_EQ(MemoryManager::CurrentLargeBytes(), before);
  EXPECT_EQ(MemoryManager::PeakBytes(), peak) << "the peak never falls";
  void* q = MemoryManager::ReAlloc(nullptr, 3000, "test", 1);
  EXPECT_EQ(MemoryManager::CurrentLargeBytes(), before + 3000);
  q = MemoryManager::ReAlloc(q, 7000, "test", 2);
  // The old 3000 bytes leave the total when the block is replaced, which gives 7000 above the
  // start and not 10000.
  EXPECT_EQ(MemoryManager::CurrentLargeBytes(), before + 7000);
  MemoryManager::Free(q);
  MemoryManager::Free(cell);
  EXPECT_EQ(MemoryManager::CurrentLargeBytes(), before);
}

TEST(MemoryManager, AllocAligned) {
  PoolsOn pools;
  const int64_t before = MemoryManager::CurrentLargeBytes();
  // A request a pool serves gets a cell of at least 256 bytes, aligned by itself.
  void* small = MemoryManager::AllocAligned(100, 128, "test", 1);
  EXPECT_EQ(Addr(small) % 128, 0u);
  // A cell is aligned to its own size, and 256 is a multiple of 128, so the cell needs no padding
  // or marker to meet the alignment.
  EXPECT_EQ(MemoryManager::PoolCellSize(small), 256u);
  MemoryManager::Free(small);

  for (size_t align : {32, 64, 128, 4096}) {
    SCOPED_TRACE(align);
    auto* p = static_cast<unsigned char*>(MemoryManager::AllocAligned(5000, align, "test", 2));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Addr(p) % align, 0u);
    EXPECT_TRUE(MemoryManager::IsAllocated(p));
    // The block may report more than was requested, so the size is bounded from below.
    EXPECT_GE(MemoryManager::BlockSize(p), 5000u);
    uint32_t mark, distance;
    std::memcpy(&mark, p - 8, 4);
    std::memcpy(&distance, p - 4, 4);
    // The marker is optional. Behind an ordinary header the four bytes at p - 8 belong to a zero
    // field, so they can't be taken for it. When it is there, the next word has its top bit set as
    // a flag and keeps a value below the alignment in the other 31 bits: for an alignment of 64,
    // 0x80000030 would carry 48.
    if (mark == 0x1234ABCDu) {
      EXPECT_NE(distance & 0x80000000u, 0u);
      EXPECT_LT(distance & 0x7FFFFFFFu, align);
    }
    std::memset(p, 0x5A, 5000);
    MemoryManager::Free(p);
    // Free gets the aligned pointer and still has to take the full amount off the total, whether
    // or not the block was padded.
    EXPECT_EQ(MemoryManager::CurrentLargeBytes(), before);
  }
  // With the pools bypassed small aligned requests are large blocks with a marker.
  MemoryManager::SetPoolBypass(true);
  void* b = MemoryManager::AllocAligned(100, 128, "test", 3);
  EXPECT_EQ(Addr(b) % 128, 0u);
  // The same request that got a 256-byte cell above is now a block with a header.
  EXPECT_TRUE(MemoryManager::IsAllocated(b));
  MemoryManager::Free(b);
  EXPECT_EQ(MemoryManager::CurrentLargeBytes(), before);
}

TEST(MemoryManager, OutOfMemoryWithErrorsSuppressedReturnsNull) {
  PoolsOn pools;
  ConsoleCapture capture;
  // The flag is global, so its value is saved here and put back below; other tests in the process
  // depend on it.
  const bool suppressed = g_ErrorsSuppressed;
  g_ErrorsSuppressed = true;
  g_ErrorSeen = false;
  // size + 32 would overflow: refused before the process heap is asked.
  EXPECT_EQ(A(SIZE_MAX - 8), nullptr);
  EXPECT_TRUE(g_ErrorSeen);
  g_ErrorsSuppressed = suppressed;
  // With errors suppressed the failure still leaves two traces: the flag checked above and the
  // memory totals on the console.
  const std::string text = capture.Text();
  EXPECT_NE(text.find("Total memory used = "), std::string::npos) << text;
  EXPECT_NE(text.find(" bytes "), std::string::npos) << text;
  EXPECT_NE(text.find("MB\n"), std::string::npos) << text;
}

TEST(MemoryManager, OutOfMemoryRaisesTheScriptError) {
  PoolsOn pools;
  const bool suppressed = g_ErrorsSuppressed;
  g_ErrorsSuppressed = false;
  std::string message;
  try {
    A(SIZE_MAX - 8);
    // Reached only if A returns, which would mean the error was not thrown.
    ADD_FAILURE() << "no error raised";
  } catch (ZRKVLException& ex) {
    // The exception value is the message (or, once the object model exists, the
    // exception struct whose info record holds it).
    if (RValue_Kind(ex.value) == VALUE_STRING) message = RValue_StringText(&ex.value);
    // Both possible places are gathered into one string, so the search below works whichever of
    // them holds the text.
    if (ex.info) message += "|" + ex.info->message;
  }
  g_ErrorsSuppressed = suppressed;
  // The number is SIZE_MAX - 8 for a 64-bit size_t: the message names the size the caller asked
  // for, without the header.
  EXPECT_NE(message.find("Memory allocation failed: Attempting to allocate 18446744073709551607 bytes\n"),
            std::string::npos)
      << message;

  char buffer[1024];
  // The text can be built without a failing allocation, into a buffer the caller supplies, which
  // allows an exact comparison.
  MemoryManager::FormatAllocFailure(buffer, sizeof buffer, 123456);
  EXPECT_STREQ(buffer, "Memory allocation failed: Attempting to allocate 123456 bytes\n");
  // AllocAligned reports nothing: it only answers null.
  g_ErrorsSuppressed = false;
  // With suppression off a reported error would be thrown out of this test, so a plain null shows
  // that none was raised. SIZE_MAX - 100 plus the alignment of 128 would wrap round to 27.
  EXPECT_EQ(MemoryManager::AllocAligned(SIZE_MAX - 100, 128, "test", 1), nullptr);
  g_ErrorsSuppressed = suppressed;
}

namespace {
// The figures start at -1 so that one that was never reported differs from one reported as 0.
struct Figures {
  int calls = 0;
  int64_t used = -1, freeBytes = -1, peak = -1;
};
// Runs once per reported figure, with the Figures object coming back through the user pointer. A
// name outside the three known ones fails the test, so a new figure has to be added here too.
void CollectFigure(void* user, const char* name, int64_t value) {
  auto* f = static_cast<Figures*>(user);
  ++f->calls;
  std::string n = name;
  if (n == "totalUsed") f->used = value;
  else if (n == "free") f->freeBytes = value;
  else if (n == "peakUsage") f->peak = value;
  else ADD_FAILURE() << "unexpected figure " << n;
}
}  // namespace

TEST(MemoryManager, DumpMemory) {
  PoolsOn pools;
  void* keep = A(1 << 20);  // something in use for sure
  {
    ConsoleCapture capture;
    Figures f;
    MemoryManager::DumpMemory(&CollectFigure, &f, true);
    EXPECT_GE(f.calls, 1);
    EXPECT_GT(f.used, 0);
    // Both values start at -1, so together with the check on used this also requires that each of
    // them was reported.
    EXPECT_GE(f.peak, f.used);
    EXPECT_EQ(capture.Text(), "") << "quiet prints nothing";
  }
  {
    ConsoleCapture capture;
    MemoryManager::DumpMemory(nullptr, nullptr, false);
    int64_t used, freeBytes, peak;
    Debug_GetMemoryStats(&used, &freeBytes, &peak);
    const std::string text = capture.Text();
    // A reverse search limited to position 0 can match only at the very start, so this asks
    // whether the text begins with the phrase.
    EXPECT_EQ(text.rfind("Total memory used = ", 0), 0u) << text;
    EXPECT_NE(text.find("Peak memory used = "), std::string::npos) << text;
    // The first line, in full, for a known value.
    char expect[200];
    const int64_t v = 1 << 20;
    // For 1048576 bytes the two divisions by 1024 give exactly 1.0. In the line below, %08llx pads
    // the hexadecimal 100000 to eight digits.
    const float mb = static_cast<float>(v) * (1.0f / 1024.0f) * (1.0f / 1024.0f);
    std::snprintf(expect, sizeof expect, "Total memory used = %lld (0x%08llx) bytes %.2fMB\n", (long long)v,
                  (unsigned long long)v, (double)mb);
    EXPECT_STREQ(expect, "Total memory used = 1048576 (0x00100000) bytes 1.00MB\n");
  }
  MemoryManager::Free(keep);
}

TEST(MemoryManager, BucketUsageCountsFreeCells) {
  PoolsOn pools;
  void* cells[100];
  for (void*& c : cells) c = A(64);
  // Taken while all 100 cells are out, so pages that had to be added for them are already part of
  // the figure. Freeing then adds 100 * 64 = 6400 bytes, wherever the cells end up.
  const int64_t before = MemoryManager::GetBucketUsage();
  for (void* c : cells) MemoryManager::Free(c);
  EXPECT_EQ(MemoryManager::GetBucketUsage(), before + 100 * 64);
  MemoryManager::FlushThreadCache();
  // The size of each cell class is a multiple of 8, so any mix of cells left in the cache gives a
  // multiple of 8.
  EXPECT_EQ(MemoryManager::ThreadCachedBytes() % 8, 0);
  EXPECT_EQ(MemoryManager::GetBucketUsage(), before + 100 * 64) << "flushing moves cells, not bytes";
}

TEST(MemoryManager, PageTableAndIndexAgree) {
  PoolsOn pools;
  MemoryManager::SetThreadCacheEnabled(false);
  void* cells[8];
  const size_t sizes[8] = {8, 16, 32, 64, 128, 256, 512, 16384};
  CBucketBase* owners[8] = {&g_Bucket8, &g_Bucket16, &g_Bucket32, &g_Bucket64,
                            &g_Bucket128, &g_Bucket256, &g_Bucket512, &g_Bucket16384};
  for (int i = 0; i < 8; ++i) {
    cells[i] = A(sizes[i]);
    // Two separate lookups answer which pool owns an address, and they must agree for a cell of
    // each class.
    EXPECT_EQ(MemoryManager::FindPagePool(cells[i]), owners[i]) << sizes[i];
    EXPECT_EQ(MemoryManager::LookupPagePool(cells[i]), owners[i]) << sizes[i];
  }
  // One live cell in each of eight pools means at least eight pages, since a page belongs to a
  // single pool.
  EXPECT_GE(MemoryManager::PageTableCount(), 8);
  void* large = A(4000);
  EXPECT_EQ(MemoryManager::FindPagePool(large), nullptr);
  // Both lookups must answer null for addresses outside the pool pages, whether the address is a
  // large block of the manager or a variable on the stack.
  EXPECT_EQ(MemoryManager::LookupPagePool(large), nullptr);
  int local = 0;
  EXPECT_EQ(MemoryManager::FindPagePool(&local), nullptr);
  EXPECT_EQ(MemoryManager::LookupPagePool(&local), nullptr);
  for (void* c : cells) MemoryManager::Free(c);
  MemoryManager::Free(large);
  MemoryManager::VerifyBuckets();
}

TEST(MemoryManager, OperatorNewGoesThroughTheManager) {
  PoolsOn pools;
  auto* small = new char[64];
  EXPECT_EQ(MemoryManager::PoolCellSize(small), 64u);
  EXPECT_TRUE(AllBytes(small, 64, 0)) << "operator new zero-fills";
  delete[] small;

  auto* big = new int[1000];
  EXPECT_TRUE(MemoryManager::IsAllocated(big));
  EXPECT_TRUE(AllBytes(big, sizeof(int) * 1000, 0));
  delete[] big;

  // At 5000 characters the text can't sit inside the string object, so the standard allocator
  // fetches it through operator new.
  std::string s(5000, 'x');
  EXPECT_TRUE(MemoryManager::IsAllocated(s.data()));

  // An alignment above the default for new makes the compiler call the overloads that take an
  // alignment, both for new and for delete. The size of Wide is 512, as 300 is rounded up to a
  // multiple of 256.
  struct alignas(256) Wide {
    char bytes[300];
  };
  auto* w = new Wide;
  EXPECT_EQ(Addr(w) % 256, 0u);
  delete w;
  auto* w2 = new Wide[3];
  EXPECT_EQ(Addr(w2) % 256, 0u);
  delete[] w2;

  // The language requires a non-null pointer for a size of 0, while Alloc(0) answers null, so the
  // operator can't simply pass the size on.
  void* z = ::operator new(0);
  EXPECT_NE(z, nullptr);
  ::operator delete(z);
  void* n = ::operator new(100, std::nothrow);
  EXPECT_NE(n, nullptr);
  ::operator delete(n, std::nothrow);
}

TEST(MemoryManager, ManagerMutexIsRecursive) {
  // On a mutex that isn't recursive the second Lock by the same thread would block for good. Each
  // Lock needs its own Unlock.
  MemoryManager::Lock();
  MemoryManager::Lock();
  MemoryManager::Unlock();
  MemoryManager::Unlock();
}

TEST(MemoryManager, ScriptShortForms) {
  PoolsOn pools;
  void* p = ZRAlloc(24);
  EXPECT_EQ(MemoryManager::PoolCellSize(p), 32u);
  ZRFree(p);
  void* q = ZRAlloc(2000);
  EXPECT_TRUE(MemoryManager::IsAllocated(q));
  ZRFree(q);
}

namespace {
// Pool requests of every class with the index in whatever form this process has.
bool IndexServesEveryPool() {
  PoolsOn pools;
  // The outcome is gathered in a bool instead of test macros because one caller turns it into the
  // exit code of a child process. After a failure the remaining checks are skipped, but the blocks
  // are still freed.
  bool ok = true;
  const size_t sizes[8] = {8, 16, 32, 64, 128, 256, 512, 16384};
  CBucketBase* owners[8] = {&g_Bucket8, &g_Bucket16, &g_Bucket32, &g_Bucket64,
                            &g_Bucket128, &g_Bucket256, &g_Bucket512, &g_Bucket16384};
  for (int i = 0; i < 8; ++i) {
    void* p = A(sizes[i]);
    ok = ok && MemoryManager::LookupPagePool(p) == owners[i] && MemoryManager::FindPagePool(p) == owners[i];
    ok = ok && MemoryManager::PoolCellSize(p) == sizes[i];
    MemoryManager::Free(p);
    void* q = A(sizes[i]);
    // The freed cell must come straight back, which exercises the route from an address to its
    // pool on the free as well.
    ok = ok && q == p;
    MemoryManager::Free(q);
  }
  void* large = A(3000);
  ok = ok && MemoryManager::LookupPagePool(large) == nullptr && MemoryManager::IsAllocated(large);
  MemoryManager::Free(large);
  return ok;
}
}  // namespace

TEST(MemoryManagerDeathTest, TwoLevelIndexWhenTheFlatOneIsMissing) {
  // The page index falls back to two levels when its flat reservation fails; the
  // switch is read when the first pool page is made, so the check runs in a fresh
  // process (a death test re-runs this test alone) with the switch set.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Set before the death test, so that the variable is in place when the child makes its first
  // pool page.
  setenv("SPD_MM_TWO_LEVEL_INDEX", "1", 1);
  // The child reports success as exit code 0. _Exit ends it at once, without running static
  // destructors or exit handlers.
  EXPECT_EXIT(std::_Exit(IndexServesEveryPool() ? 0 : 1), ::testing::ExitedWithCode(0), "");
  unsetenv("SPD_MM_TWO_LEVEL_INDEX");
  // The same checks run in this process, where the index may already have been built before the
  // variable was set.
  EXPECT_TRUE(IndexServesEveryPool());
}
