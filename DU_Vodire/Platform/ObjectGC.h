// What the collectable objects share with the collector: the slot table that
// numbers every registered object, the five generation records, the release
// batch the collector thread fills, the per-kind returned lists, and the few
// words of collector state that the objects read while they are made, marked
// and freed. The collector's own algorithms (mark-and-sweep, policy, the
// collector thread) build on these records.
#pragma once

#include <cstdint>

#include "DU_Vodire/Platform/GC.h"
#include "DU_Vodire/Platform/ObjectMaps.h"
#include "DU_Vodire/Platform/RValue.h"

struct ZRObjectBase;
struct GCArrayThing;

constexpr int kObjectKindCount = 30;
constexpr int kGCGenerationCount = 5;

// ---------------------------------------------------------------- main thread

// Objects are made, registered and written to from the runner's main thread
// (the thread that started the program); every allocation and every store of
// an object asks. Each thread works its answer out once (-1: not yet; a
// constant start needs no guard on reads). Initial-exec: the libraries are
// built position-independent, and the general model's lookup call (which the
// linker relaxes away in the programs) still made the compiler save and
// restore registers around every read on the allocation path. No shared
// library that is loaded at run time links this one.
extern __thread int8_t t_ObjectGCMainThread __attribute__((tls_model("initial-exec")));
// Works the calling thread's answer out (the first ask on a thread).
bool ObjectGC_WorkOutMainThread();
// True on the runner's main thread; a thread that already knows it is the
// main thread reads its answer without a call.
inline bool ObjectGC_IsMainThread() {
  if (__builtin_expect(t_ObjectGCMainThread > 0, 1)) return true;
  return ObjectGC_WorkOutMainThread();
}

// ---------------------------------------------------------------- slot table

// The most slots the table grows to (more objects than memory holds: each
// takes 64 bytes and more). The tables indexed by slot reserve room for it.
constexpr int32_t kGCMaxSlots = int32_t{1} << 28;

struct GCSlotTable {
  ZRObjectBase** objects = nullptr;
  int32_t capacity = 0;
  int32_t used = 0;
  int32_t hint = 0;
  int32_t* freeRanges = nullptr;   // pairs {first, last}
  int32_t freeRangeLength = 0;     // in 32-bit words (two per range)
  int32_t freeRangeCapacity = 0;   // in 32-bit words
};

extern GCSlotTable g_GCSlotTable;
// Slot range [low, high) of the collection in progress; no new object gets a slot in it.
extern int32_t g_GCCollectLow;
extern int32_t g_GCCollectHigh;

int32_t GC_RegisterObject(GCSlotTable* table, ZRObjectBase* obj);
// Gives an object's slot back (entry cleared, one-slot range pushed, hint lowered)
// and sets the object's slot to -1. Nothing for an object without a slot.
void GC_ReleaseSlot(GCSlotTable* table, ZRObjectBase* obj);
// Pushes a one-slot free range (the table's range stack grows when full).
void GCSlotTable_PushFree(GCSlotTable* table, int32_t slot);
// Gives back a slot whose entry is known to hold a registered object (the
// sweep): entry cleared, the slot added to the free ranges, hint lowered.
inline void GCSlotTable_ReleaseSlot(GCSlotTable* t, int32_t slot) {
  t->objects[slot] = nullptr;
  // A slot right after the last range freed (the sweep frees in slot order)
  // lengthens that range instead of adding one.
  const int32_t length = t->freeRangeLength;
  if (length >= 2 && t->freeRanges[length - 1] == slot - 1 && t->freeRanges[length - 2] <= slot - 1)
    t->freeRanges[length - 1] = slot;
  else
    GCSlotTable_PushFree(t, slot);
  --t->used;
  if (slot < t->hint) t->hint = slot;
}
// Frees the table's arrays (end of the run, tests).
void GCSlotTable_Clear(GCSlotTable* table);
// Cuts the table down to `capacity` entries when every slot from there up is
// empty (the caller has checked): entries, free ranges and the range stack
// follow, in place. False (nothing changed) for a capacity that is no cut.
bool GCSlotTable_Shrink(GCSlotTable* table, int32_t capacity);
// Makes room for `words` 32-bit words in the range stack.
void GCSlotTable_ReserveRanges(GCSlotTable* table, int32_t words);

// ---------------------------------------------------------------- generations

struct GCGeneration {
  ObjectSet* rememberedSet = nullptr;
  ZRObjectBase** roots = nullptr;
  int32_t rootCount = 0;
  int32_t rootCapacity = 0;
  int32_t number = 0;
  int32_t lowSlot = 0x7FFFFFFF;
  int32_t highSlot = -1;
  int32_t lastCollection = -1;
  int32_t refTouched = 0;
  int32_t refCollected = 0;
  int32_t lastTouched = 0;
  int32_t lastCollected = 0;
  float refShare = 4096.0f;
  int32_t refMaxAge = 0;
  int32_t maxAge = 0;
  int32_t refGeneration = 0;
  int64_t traversalMicros = 0;

  GCGeneration();
  GCGeneration(const GCGeneration&) = delete;
  GCGeneration& operator=(const GCGeneration&) = delete;
};

extern GCGeneration g_GCGenerations[kGCGenerationCount];

// The remembered set (initial capacity 16), made on first use.
ObjectSet* GCGeneration_RememberedSet(GCGeneration* gen);
// Frees the set and the root list (end of the program).
void GCGeneration_Destroy(GCGeneration* gen);
// Widens the generation's slot range to take the slot in.
inline void GCGeneration_AddSlot(GCGeneration* gen, int32_t slot) {
  if (slot < 0) return;
  if (slot < gen->lowSlot) gen->lowSlot = slot;
  if (slot > gen->highSlot) gen->highSlot = slot;
}
// Removes an object from the generation's remembered set (nothing for null).
void GCGeneration_RemoveObject(GCGeneration* gen, ZRObjectBase* obj);
// The write barrier remembers the container it last entered into the sets; code
// that takes entries out of a remembered set or replaces a set calls this first.
void GC_ForgetBarrierMemo();
// Collector restart: remembered set emptied and re-created, slot range cleared,
// counters and timing zeroed, reference share 4096.
void GCGeneration_Reset(GCGeneration* gen);
void GCGeneration_ClearRoots(GCGeneration* gen);

// ---------------------------------------------------------------- release batch

// Filled by the collector thread while it frees objects; completed on the main thread.
struct GCReleaseBatch {
  RValue* cellHead = nullptr;   // member cells released on the collector thread,
  RValue* cellTail = nullptr;   // chained through their first word
  RValue** deferredValues = nullptr;  // string and array values to release on the main thread
  uint8_t* deferredFlags = nullptr;   // 1 = the value is a pool cell to give back afterwards
  int32_t deferredCapacity = 0;
  int32_t deferredCount = 0;
  GCArrayThing** holders = nullptr;   // array holders to delete at the next batch
  int32_t holderCapacity = 0;
  int32_t holderCount = 0;
};

void PointerFlagList_Add(GCReleaseBatch* batch, RValue* value, uint8_t flag);
void GCReleaseBatch_AddCell(GCReleaseBatch* batch, RValue* cell);
void GCReleaseBatch_AddHolder(GCReleaseBatch* batch, GCArrayThing* holder);
// Main thread: releases the deferred values (last first), gives pool cells and the
// batch's cell list back to the member-cell pool, splices the returned lists into
// the pools and empties the batch. Holders stay listed for the collector thread.
void GCReleaseBatch_Complete(GCReleaseBatch* batch);
// Deletes the listed holders (collector thread, start of the next batch).
void GCReleaseBatch_DeleteHolders(GCReleaseBatch* batch);
void GCReleaseBatch_Destroy(GCReleaseBatch* batch);

// Per-kind lists of objects freed on the collector thread, chained through the
// pool links; spliced into the pools on the main thread.
struct GCReturnedList {
  ZRObjectBase* head = nullptr;
  ZRObjectBase* tail = nullptr;
};
extern GCReturnedList g_GCReturned[kObjectKindCount];
// Young-heap objects freed on the collector thread: given back to their blocks
// on the main thread.
extern GCReturnedList g_GCReturnedYoung;
void GC_SpliceReturnedLists();

// ---------------------------------------------------------------- collector state

struct ObjectGCState {
  uint32_t epoch = 1;               // current mark epoch
  int32_t allocGeneration = 0;      // generation of new objects
  bool collectorOn = false;         // objects take generations and slot ranges
  int32_t oldestGeneration = 4;     // oldest generation the current marking accepts
  bool markRegardless = false;      // one-shot: the next mark ignores the generation
  uint32_t markedCount = 0;         // objects marked
  int32_t disposeSlot = -1;         // slot id of "@@Dispose@@", -1 until looked up
  bool gameRunning = false;         // between the start and the end of the game
  // Queues an object for marking with the object that holds it; null queues nothing.
  void (*pushForMark)(ZRObjectBase* obj, ZRObjectBase* container) = nullptr;
};

extern ObjectGCState g_ObjectGC;

// Hands a freshly constructed object to the collector: slot, generation, epoch.
void ObjectGC_Register(ZRObjectBase* obj);
// The store of an object into another object.
inline void ObjectGC_Barrier(ZRObjectBase* container, ZRObjectBase* stored) {
  if (container != nullptr && stored != nullptr) GC_WriteBarrier(container, stored);
}
// Queues what a value references (struct, accessor, or an array's holder).
void MarkValueRoot(const RValue* v);
void ObjectGC_MarkValue(const RValue* v, ZRObjectBase* container);
// The two plain forwards the collector uses.
void ObjectGC_PreFree(ZRObjectBase* obj);
RValue* ObjectGC_GetDisposeMethod(ZRObjectBase* obj);
