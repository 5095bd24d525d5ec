#include "DU_Vodire/Platform/YoungHeap.h"

#include <sys/mman.h>

#include <algorithm>
#include <new>

#include "DU_Vodire/Platform/MemoryManager.h"
#include "DU_Vodire/Platform/ObjectBase.h"

// The leak checker's root regions, when the process runs one. Looked up as weak
// symbols rather than by this file's compile flags: the fuzz targets link the
// checker's runtime into programs whose libraries are built without sanitizer
// flags, and the young blocks must be scanned there all the same.
extern "C" void __lsan_register_root_region(const void* p, size_t size) __attribute__((weak));

YoungHeapState g_YoungHeap;

namespace {

// The reserved range: 2 GiB of address space (about 16 million objects), pages
// backed only when a block is first used.
constexpr size_t kReserveBytes = size_t{2} << 30;
// Free blocks kept backed for reuse (at least; an eighth of the blocks in use
// when that is more); the pages of the rest go back to the system at the end of
// sweeps (a game that dropped a million objects keeps about 4 MiB of them).
constexpr int32_t kBackedFreeBlocks = 64;
constexpr size_t kPage = 4096;
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

// A block whose pages are not backed (new, or given back) has them all backed at
// once: one call instead of a fault a page (two where a cell is read before it
// is first written). Older systems refuse the advice; the faults then do it.
void Populate(YoungBlock* b) { madvise(b, kYoungBlockSize, MADV_POPULATE_WRITE); }

bool Reserve() {
  YoungHeapState& n = g_YoungHeap;
  if (n.base != nullptr) return true;
  if (n.reserveFailed) return false;
  // One block more than needed, so that the range can start on a block boundary.
  const size_t bytes = kReserveBytes + kYoungBlockSize;
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) {
    n.reserveFailed = true;
    return false;
  }
  const uintptr_t start = (reinterpret_cast<uintptr_t>(p) + kYoungBlockSize - 1) & ~(uintptr_t{kYoungBlockSize} - 1);
  n.base = reinterpret_cast<char*>(start);
  n.size = kReserveBytes;
  return true;
}

YoungBlock* TakeBlock() {
  YoungHeapState& n = g_YoungHeap;
  YoungBlock* b = n.freeBlocks;
  if (b != nullptr) {
    n.freeBlocks = b->next;
    --n.freeBlockCount;
    if (b->committed)
      --n.committedFreeCount;
    else
      Populate(b);
  } else {
    if (!Reserve() || n.used + kYoungBlockSize > n.size) return nullptr;
    Populate(reinterpret_cast<YoungBlock*>(n.base + n.used));
    b = new (n.base + n.used) YoungBlock();
    n.used += kYoungBlockSize;
    // The leak checker does not look into mappings of its own accord: the
    // member maps and strings of young objects are reachable from here.
    if (&__lsan_register_root_region != nullptr) __lsan_register_root_region(b, kYoungBlockSize);
  }
  *b = YoungBlock{};
  b->committed = true;
  ++n.blockCount;
  return b;
}

void PutFreeBlock(YoungBlock* b) {
  YoungHeapState& n = g_YoungHeap;
  const bool committed = b->committed;
  *b = YoungBlock{};
  b->committed = committed;
  b->next = n.freeBlocks;
  n.freeBlocks = b;
  ++n.freeBlockCount;
  if (committed) ++n.committedFreeCount;
  --n.blockCount;
}

template <typename T>
bool Append(T**& items, int32_t& count, int32_t& capacity, T* item) {
  if (count >= capacity) {
    const int32_t grown = capacity != 0 ? capacity * 2 : 256;
    auto* p = static_cast<T**>(MM_REALLOC(items, sizeof(T*) * static_cast<size_t>(grown)));
    if (p == nullptr) return false;
    items = p;
    capacity = grown;
  }
  items[count++] = item;
  return true;
}

}  // namespace

void* YoungHeap_AllocSlow() {
  YoungHeapState& n = g_YoungHeap;
  if (!n.enabled) return nullptr;
  YoungBlock* b = TakeBlock();
  if (b == nullptr) return nullptr;
  b->young = true;
  if (n.current != nullptr) {
    n.current->next = b;
  } else {
    n.youngHead = b;
  }
  n.current = b;
  return YoungHeap_Alloc();
}

void YoungHeap_Release(ZRObjectBase* obj) {
  ++g_YoungHeap.released;
  YoungCell_SetSlot(obj, -1);
  YoungCell_SetFlags(obj, (YoungCell_Flags(obj) & ~OBJECT_FLAG_YOUNG_SET) | kYoungFreedFlag);
  YoungHeap_ClearYoungBit(obj);
  YoungBlock* b = YoungHeap_BlockOf(obj);
  if (--b->live == 0 && !b->young) {
    b->next = g_YoungHeap.emptied;
    g_YoungHeap.emptied = b;
  }
}

bool YoungHeap_IsYoung(const ZRObjectBase* obj) {
  if (!YoungHeap_Contains(obj) || YoungCell_Slot(obj) != -1 ||
      (YoungCell_Flags(obj) & (kYoungFreedFlag | kYoungDeadFlag)) != 0)
    return false;
  const YoungBlock* b = YoungHeap_BlockOf(obj);
  return b->young && YoungHeap_IndexOf(obj) < b->top;
}

void YoungHeap_RecycleEmptied(int32_t maxReleases) {
  YoungHeapState& n = g_YoungHeap;
  while (YoungBlock* b = n.emptied) {
    n.emptied = b->next;
    PutFreeBlock(b);
  }
  // The block being bumped starts again from the front once every object in it
  // is dead: the next young objects land in memory that is still in the cache.
  if (YoungBlock* c = n.current; c != nullptr && c->live == 0 && c->top > 0) {
    c->top = 0;
    for (uint64_t& w : c->youngBits) w = 0;
  }
  const int32_t reserve = std::max(kBackedFreeBlocks, n.blockCount / 8);
  if (n.committedFreeCount <= reserve) return;
  int32_t kept = 0;
  int32_t released = 0;
  for (YoungBlock* b = n.freeBlocks; b != nullptr && n.committedFreeCount > reserve && released < maxReleases;
       b = b->next) {
    if (!b->committed || ++kept <= reserve) continue;
    ++released;
    // The emptied small maps its dead objects kept go first; the header's
    // page stays (it links the free list).
    for (int32_t i = 0; i < kYoungObjectsPerBlock; ++i) {
      void* cell = YoungHeap_ObjectAt(b, i);
      if ((YoungCell_Flags(cell) & kYoungFreedFlag) == 0) continue;
      if (MemberMap* map = YoungCell_Members(cell)) {
        MemberMap_Destroy(map);
        YoungCell_ClearMembers(cell);
      }
    }
    madvise(reinterpret_cast<char*>(b) + kPage, kYoungBlockSize - kPage, MADV_DONTNEED);
    b->committed = false;
    --n.committedFreeCount;
  }
}

void YoungHeap_YoungSetAppend(ZRObjectBase* obj) {
  YoungHeapState& n = g_YoungHeap;
  Append(n.youngSet, n.youngSetCount, n.youngSetCapacity, obj);
}

void YoungHeap_WeakTargetAppend(ZRObjectBase* obj) {
  YoungHeapState& n = g_YoungHeap;
  Append(n.weakTargets, n.weakTargetCount, n.weakTargetCapacity, obj);
}

YoungHeapStats YoungHeap_GetStats() {
  const YoungHeapState& n = g_YoungHeap;
  YoungHeapStats s{};
  s.released = n.released;
  s.young = n.youngCount;
  s.blocksInUse = n.blockCount;
  s.freeBlocks = n.freeBlockCount;
  s.committedFreeBlocks = n.committedFreeCount;
  return s;
}

void YoungHeap_SetEnabled(bool on) { g_YoungHeap.enabled = on; }
