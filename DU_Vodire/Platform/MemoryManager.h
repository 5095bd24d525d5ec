// The runner's allocator: size-class pools for small blocks, guarded
// large blocks for everything else, totals and the out-of-memory report. Every
// engine allocation and the global operator new/delete go through it.
//
// Blocks of 1 to 512 bytes and of exactly 16384 bytes come from the size-class
// pools (Bucket.h) once EnableBuckets has run; every other block is taken from the
// C heap (malloc) with a 32-byte guarded header in front of it.
//
// Implementation notes (where this differs from the classic design, and why):
// - Pool cells go through a per-thread cache of free cells, one list per size class
//   (up to 512 KiB or 4096 cells a class, 8 cells of 16384 bytes), so that a pool
//   request or free usually takes no lock at all. A cache over its limit hands a
//   chain of cells to a per-class transfer stack, from which an empty cache refills
//   before it asks the pool; both moves hold a lock for a few instructions. A freed
//   cell is still the next cell of its size handed out on the same thread (LIFO).
//   A thread gives its cached cells back to the pools when it ends. Cells in caches
//   and transfer stacks are in use for the pools' counts and free for
//   GetBucketUsage and the memory reports.
// - Free finds a cell's pool through an index of 64 KiB granules kept beside the
//   page table (pool pages are 64 KiB-aligned blocks, so a granule belongs to one
//   page at most): one byte load from a flat table over the 47-bit address space
//   (reserved, never committed except where pool pages are named), or two loads
//   when that reservation fails. The page table itself (sorted address pairs,
//   binary search under its lock) is kept and answers FindPagePool.
// - The stripe locks are taken only on the paths that still lock: large-block and
//   foreign frees, and pool frees that bypass the thread cache.
// - Large blocks of 4 MiB and more are advised as huge pages (madvise), which the
//   kernel applies where transparent huge pages are set to "madvise" or "always":
//   big tables read at random then take far fewer page walks.
// - The C heap under the large blocks is set (mallopt, at start-up) to serve blocks
//   below 4 MiB from its arenas and to keep up to 64 MiB free at its top, so that
//   blocks freed by a collection are made again without new page faults; ReAlloc
//   zeroes only the part of a grown block past the old contents.
// - The totals are atomics (no lock around the C heap); the large-block lock only
//   keeps DumpMemory, IsAllocated and the out-of-memory report consistent. The
//   locks are embedded globals (a zeroed SlimLock is valid), not created on first use.
// - Under AddressSanitizer (SPD_ASAN) the manager passes every request to the large
//   path by default (SetPoolBypass), so that ASan sees each block on its own and
//   catches overflows and use after free; the pools themselves still work and
//   tests switch the bypass off. Large-block headers of foreign pointers are read
//   without sanitizer instrumentation (they may lie in a neighbour's memory).
// - Debug_GetMemoryStats reads glibc's counters (mallinfo2) in place of a heap walk,
//   or the sanitizer allocator's counters in sanitizer builds.
// - operator new of 0 bytes allocates 1 byte (C++ needs a unique pointer), and a
//   failed operator new throws std::bad_alloc when the failure report returned.
// - The JSON library (json-c, the Debian package) offers no allocation hooks: its
//   blocks come from the C heap and go back there (Free hands pointers it does not
//   recognise to the C heap), so the manager's totals leave them out.
// - A large block's header keeps the high half of its size in the word after the
//   markers (offset 28), so that blocks of 4 GiB and more report their true size.
#pragma once

#include <cstddef>
#include <cstdint>

class CBucketBase;

namespace MemoryManager {

void* Alloc(size_t size, const char* file, int line, bool zero);
void Free(void* ptr, bool noStripeLock = false);
void* ReAlloc(void* ptr, size_t size, const char* file, int line);
void ReAllocInPlace(void** ptr, size_t size, const char* file, int line);
void* AllocAligned(size_t size, size_t alignment, const char* file, int line);
bool IsAllocated(const void* ptr);
// Takes back the huge-page advice of a large block (from 4 MiB on) for a block
// filled a part at a time within a frame's budget: the first touch of a small
// page costs about a microsecond, that of a huge page the zeroing of 2 MiB and,
// on a fragmented machine, a compaction of memory that can take milliseconds.
void PreferSmallPages(void* ptr, size_t bytes);
void EnableBuckets();
bool BucketsEnabled();
// A cell from the size-class pools, or null when the pools are off or the size
// has no pool.
void* BucketAlloc(size_t size, bool zero);
// Sum over every pool of free cells x cell size (cells held in the threads' caches
// count as free).
int64_t GetBucketUsage();
void DumpMemory(void (*callback)(void* user, const char* name, int64_t value), void* user, bool quiet);

// The "MemoryManagerMutex", a recursive lock. String records used to be released
// under it; their count is now changed atomically (RefCountedString_Release), so
// no hot path takes it.
void Lock();
void Unlock();

// Current large-block bytes and the peak (for tests and reports).
int64_t CurrentLargeBytes();
int64_t PeakBytes();

// ---- Additions of this implementation ----------------------------------------

// The usable size of a block of this manager: the cell size of a pool cell, the
// requested size of a large block (less the alignment distance for an aligned
// block); 0 for null and for pointers the manager did not hand out.
size_t BlockSize(const void* ptr);
// The cell size when ptr lies in a page of a pool entered in the page table, else 0.
size_t PoolCellSize(const void* ptr);

// Under SPD_ASAN the pools are bypassed by default (every request is a large
// block); elsewhere they are not. Either way the switch only changes where new
// requests go: Free and ReAlloc recognise both kinds of block at any time.
void SetPoolBypass(bool bypass);
bool PoolBypass();
// The per-thread cell caches (on by default). Off, pool requests and frees take the
// pool's lock each time, as in the classic pool design; switching them off returns the calling
// thread's cached cells to the pools at once (other threads use theirs up).
void SetThreadCacheEnabled(bool enabled);
bool ThreadCacheEnabled();
// Returns the calling thread's cached cells to their pools.
void FlushThreadCache();
// Bytes of free cells held in the caches of every thread.
int64_t ThreadCachedBytes();
// Runs VerifyFreeList on every pool of the page table.
void VerifyBuckets();

// The text of the out-of-memory report: "Memory allocation failed: Attempting to
// allocate %llu bytes\n".
void FormatAllocFailure(char* buffer, size_t bufferSize, uint64_t bytes);

// ---- For the pools (Bucket.cpp) and tests ----------------------------------------

// A pool page: a large block (counted in the totals, never freed) whose returned
// address is 64 KiB-aligned and whose 64 KiB granules hold nothing else.
void* AllocPageBlock(size_t bytes);
// Enters a pool page {first byte, last byte} in the page table; the page's second
// word names its pool.
void RegisterPage(void* first, void* last, CBucketBase* owner);
// The page table's answer (binary search under its lock): the pool whose page holds
// ptr, or null.
CBucketBase* FindPagePool(const void* ptr);
// The granule index's answer (no lock): the same pool, or null.
CBucketBase* LookupPagePool(const void* ptr);
int32_t PageTableCount();

}  // namespace MemoryManager

void Debug_GetMemoryStats(int64_t* used, int64_t* freeBytes, int64_t* peak);

// The script runtime's short forms.
void* ZRAlloc(size_t size);
void ZRFree(void* ptr);

#define MM_ALLOC(size) MemoryManager::Alloc((size), __FILE__, __LINE__, false)
#define MM_ALLOC_ZERO(size) MemoryManager::Alloc((size), __FILE__, __LINE__, true)
#define MM_REALLOC(ptr, size) MemoryManager::ReAlloc((ptr), (size), __FILE__, __LINE__)
#define MM_FREE(ptr) MemoryManager::Free((ptr), false)
