// The young heap: young plain objects (structs, accessor pairs, native
// properties made while the game runs) are bump-allocated from dense 64 KiB
// blocks instead of being taken from their kind's pool and registered in the
// collector's slot table. A young object costs no slot until it survives its
// first collection; the sweep walks the young objects of each block in the order
// they were made, frees the dead ones where they lie and registers the survivors.
//
// Survivors are promoted in place (registered, not moved): scripts, engine
// records and native frames hold raw object pointers that the collector cannot
// find and rewrite, so an object never changes address. A block whose objects are
// all dead is made empty again (its bump position back to the start); a block
// with survivors is kept until its last object is freed by a later collection.
//
// Every block lies in one address range reserved at first use, so "is this a
// young heap object" is a range test on the pointer, and memory handed back by an
// empty block (above a small reserve) is returned to the system without
// unmapping it: a stale pointer into it reads zeros, never a fault.
//
// Main thread only, like every registration; the GC thread hands young-heap objects
// back through its own returned list (GC_SpliceReturnedLists).
#pragma once

#include <cstddef>
#include <cstdint>

struct ZRObjectBase;

constexpr size_t kYoungBlockSize = 64 * 1024;
constexpr size_t kYoungObjectSize = 128;
// The first object-sized cell of a block holds its header.
constexpr int32_t kYoungObjectsPerBlock = static_cast<int32_t>(kYoungBlockSize / kYoungObjectSize) - 1;

// The object flag of an object given back to its block (freed, awaiting the
// block's reset).
constexpr uint32_t kYoungFreedFlag = 1u << 7;
// The object flag of a young object the sweep found dead (its memory may still
// wait for the GC thread): never young again.
constexpr uint32_t kYoungDeadFlag = 1u << 10;
// Object flag bits 8-9: the young sweeps a young object has survived. A young
// object is registered (promoted in place) when it survives its third, or any
// collection of generation 2 or older (whose compaction promotes generation 0):
// objects that live a few frames die without ever taking a slot.
constexpr int32_t kYoungAgeShift = 8;
constexpr uint32_t kYoungAgeMask = 3u << kYoungAgeShift;
constexpr int32_t kYoungSweepsBeforeRegistration = 3;

// One bit a cell: set when the cell is handed out, cleared when its object
// dies, is registered or is given back. The sweep and the collection's walks
// visit the set bits only, so cells of freed and registered objects cost
// nothing there. A bit may outlive its object's youth (the walks clear it when
// they find the cell no longer young), never the other way round.
constexpr int32_t kYoungBitWords = (kYoungObjectsPerBlock + 63) / 64;

struct YoungBlock {
  YoungBlock* next = nullptr;  // young list (allocation order) or free list
  int32_t top = 0;               // objects handed out (bump position)
  int32_t live = 0;              // objects handed out and not given back
  bool young = false;            // on the young list (it may hold young objects)
  bool committed = false;        // its pages are backed (false after a trim)
  uint64_t youngBits[kYoungBitWords] = {};
};
static_assert(sizeof(YoungBlock) <= kYoungObjectSize, "the block header must fit the first cell");

struct YoungHeapState {
  char* base = nullptr;              // the reserved range
  size_t size = 0;
  size_t used = 0;                   // bytes of the range ever handed out as blocks
  bool reserveFailed = false;
  YoungBlock* current = nullptr;   // the block being bumped (also the young list's tail)
  YoungBlock* youngHead = nullptr; // blocks that may hold young objects, oldest first
  YoungBlock* freeBlocks = nullptr;
  int32_t freeBlockCount = 0;
  int32_t committedFreeCount = 0;    // free blocks whose pages are still backed
  YoungBlock* emptied = nullptr;   // emptied since the last sweep: reset at the next one
  int32_t youngCount = 0;            // young objects: handed out, neither registered nor freed
  int64_t released = 0;              // objects given back since start
  int32_t blockCount = 0;            // blocks in use (young, current or kept for survivors)
  // The young part of generation 0's remembered set (see GC.cpp).
  ZRObjectBase** youngSet = nullptr;
  int32_t youngSetCount = 0;
  int32_t youngSetCapacity = 0;
  // A walk of the list in slices (a young collection's marking steps, GC.cpp):
  // entries [0, walkKept) are walked and kept, [walkKept, walkCursor) are spent
  // places, [walkCursor, count) are still to be walked; appends land past the
  // cursor, so the walk sees them. walkCursor is -1 when no walk is under way.
  int32_t youngSetWalkCursor = -1;
  int32_t youngSetWalkKept = 0;
  // Young objects that had a weak reference entered (the slot-based marks
  // cannot hold them before they have a slot).
  ZRObjectBase** weakTargets = nullptr;
  int32_t weakTargetCount = 0;
  int32_t weakTargetCapacity = 0;
  // Young-heap switch (tests and tools may turn it off; on by default).
  bool enabled = true;
};

extern YoungHeapState g_YoungHeap;

inline bool YoungHeap_Contains(const void* p) {
  return static_cast<size_t>(static_cast<const char*>(p) - g_YoungHeap.base) < g_YoungHeap.size;
}
inline YoungBlock* YoungHeap_BlockOf(const void* p) {
  return reinterpret_cast<YoungBlock*>(reinterpret_cast<uintptr_t>(p) & ~(uintptr_t{kYoungBlockSize} - 1));
}
inline ZRObjectBase* YoungHeap_ObjectAt(YoungBlock* b, int32_t index) {
  return reinterpret_cast<ZRObjectBase*>(reinterpret_cast<char*>(b) + kYoungObjectSize * (1 + static_cast<size_t>(index)));
}
inline int32_t YoungHeap_IndexOf(const void* p) {
  return static_cast<int32_t>((reinterpret_cast<uintptr_t>(p) & (uintptr_t{kYoungBlockSize} - 1)) / kYoungObjectSize) - 1;
}
// The cell's object is no longer young (dead, registered or given back).
inline void YoungHeap_ClearYoungBit(const void* p) {
  const int32_t i = YoungHeap_IndexOf(p);
  YoungHeap_BlockOf(p)->youngBits[i >> 6] &= ~(uint64_t{1} << (i & 63));
}

// Memory for one young object, or null when the young heap cannot give one (the
// caller then makes the object as before). The object is not constructed.
void* YoungHeap_AllocSlow();
inline void* YoungHeap_Alloc() {
  YoungBlock* b = g_YoungHeap.current;
  if (__builtin_expect(b != nullptr && b->top < kYoungObjectsPerBlock, 1)) {
    const int32_t i = b->top;
    void* p = YoungHeap_ObjectAt(b, i);
    b->youngBits[i >> 6] |= uint64_t{1} << (i & 63);
    ++b->top;
    ++b->live;
    ++g_YoungHeap.youngCount;
    return p;
  }
  return YoungHeap_AllocSlow();
}

// An object's memory given back to its block (its members already released, or
// its destructor run: the cell is read and written as plain memory).
void YoungHeap_Release(ZRObjectBase* obj);
// A young object: neither registered nor given back.
bool YoungHeap_IsYoung(const ZRObjectBase* obj);

// After a sweep of the young objects: blocks emptied meanwhile are made ready
// for reuse, and free blocks above a reserve (an eighth of the blocks in use,
// at least 64) give their pages back, at most `maxReleases` of them (each
// release costs the system a few microseconds; a frame's step releases a few).
void YoungHeap_RecycleEmptied(int32_t maxReleases);

// Young set and weak targets (growable arrays in the memory manager).
void YoungHeap_YoungSetAppend(ZRObjectBase* obj);
void YoungHeap_WeakTargetAppend(ZRObjectBase* obj);

// Figures for tests: blocks in use and free, committed pages' bytes.
struct YoungHeapStats {
  int64_t released;
  int32_t young;
  int32_t blocksInUse;
  int32_t freeBlocks;
  int32_t committedFreeBlocks;
};
YoungHeapStats YoungHeap_GetStats();
// Tests: turn the young heap off (objects are registered as they are made) or on.
void YoungHeap_SetEnabled(bool on);
