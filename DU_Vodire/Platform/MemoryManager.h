// The runner's allocator: size-class pools for small blocks, guarded large blocks
// for everything else, totals and the out-of-memory report. Every engine
// allocation, the global operator new/delete and the JSON library go through it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace MemoryManager {

void* Alloc(size_t size, const char* file, int line, bool zero);
void Free(void* ptr, bool noStripeLock = false);
void* ReAlloc(void* ptr, size_t size, const char* file, int line);
void ReAllocInPlace(void** ptr, size_t size, const char* file, int line);
void* AllocAligned(size_t size, size_t alignment, const char* file, int line);
bool IsAllocated(const void* ptr);
void EnableBuckets();
bool BucketsEnabled();
// A cell from the size-class pools, or null when the pools are off or the size
// has no pool.
void* BucketAlloc(size_t size, bool zero);
// Sum over every pool of free cells x cell size.
int64_t GetBucketUsage();
void DumpMemory(void (*callback)(void* user, const char* name, int64_t value), void* user, bool quiet);

// The "MemoryManagerMutex": guards the release of string records.
void Lock();
void Unlock();

// Current large-block bytes and the peak (for tests and reports).
int64_t CurrentLargeBytes();
int64_t PeakBytes();

}  // namespace MemoryManager

void Debug_GetMemoryStats(int64_t* used, int64_t* freeBytes, int64_t* peak);

// The script runtime's short forms.
void* ZRAlloc(size_t size);
void ZRFree(void* ptr);

#define MM_ALLOC(size) MemoryManager::Alloc((size), __FILE__, __LINE__, false)
#define MM_ALLOC_ZERO(size) MemoryManager::Alloc((size), __FILE__, __LINE__, true)
#define MM_REALLOC(ptr, size) MemoryManager::ReAlloc((ptr), (size), __FILE__, __LINE__)
#define MM_FREE(ptr) MemoryManager::Free((ptr), false)
