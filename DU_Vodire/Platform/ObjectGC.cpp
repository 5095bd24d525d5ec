/*
 * Numbers every registered object with a slot in one growing table and keeps the records the
 * collector works from. A registration takes a slot from the stack of free ranges, else scans the
 * table, else grows it, and stays out of the slot range under collection; a release clears the
 * entry and puts the slot back on the stack. The null entry decides whether a slot is free, while
 * the ranges and the hint only speed up the search. Objects freed during a collection gather in
 * returned lists and a release batch, which GCReleaseBatch_Complete empties into the pools.
 */
#include "DU_Vodire/Platform/ObjectGC.h"

#include <algorithm>
#include <cstring>

#include <unistd.h>

#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Platform/GCTables.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Platform/ObjectRefs.h"

GCSlotTable g_GCSlotTable;
// Equal bounds mean that no slots are held back: InCollection is then false for every slot and
// Register works out a reserve of 0.
int32_t g_GCCollectLow = 0;
int32_t g_GCCollectHigh = 0;
GCGeneration g_GCGenerations[kGCGenerationCount];
GCReturnedList g_GCReturned[kObjectKindCount];
GCReturnedList g_GCReturnedYoung;
ObjectGCState g_ObjectGC;

__thread int8_t t_ObjectGCMainThread __attribute__((tls_model("initial-exec"))) = -1;

bool ObjectGC_WorkOutMainThread() {
  // The main thread is the one the process started with: its thread id is the
  // process id (no start-up order to rely on, static initialisers included).
  if (__builtin_expect(t_ObjectGCMainThread < 0, 0)) t_ObjectGCMainThread = gettid() == getpid() ? 1 : 0;
  return t_ObjectGCMainThread != 0;
}

namespace {

constexpr int32_t kInitialSlotCapacity = 1024;

void ReportThreadViolation() {
  if (g_MainConsole == nullptr) return;
  g_MainConsole->Output("THREAD SAFETY ERROR, this code can only be executed on the main thread:\n%s\n",
                        "You are allocating a struct/array on a thread - this can also be caused by putting an "
                        "object/array into a data structure (i.e. a ds_map) on a thread");
}

// The slot table's arrays grow in place (GCTables.h): entries and range words
// for the largest table.
constexpr int64_t kMaxSlots = kGCMaxSlots;
// One range of two words per slot: 2^28 slots give 2^29 words, which still fits the 32-bit
// lengths.
constexpr int64_t kMaxRangeWords = kMaxSlots * 2;

bool ReserveRanges(GCSlotTable* t, int32_t words) {
  if (words <= t->freeRangeCapacity) return true;
  auto* ranges = static_cast<int32_t*>(
      GCTable_Grow(t->freeRanges, sizeof(int32_t) * static_cast<size_t>(words), sizeof(int32_t) * static_cast<size_t>(kMaxRangeWords), false));
  if (ranges == nullptr) return false;
  t->freeRanges = ranges;
  t->freeRangeCapacity = words;
  return true;
}

// Pushes a {first, last} pair on top of the stack, so the newest range is used first. A full stack
// doubles, with room for at least 64 words more than it holds: an empty one goes to 64 words, one
// of 2048 to 4096. False means the range was not recorded.
bool PushRange(GCSlotTable* t, int32_t first, int32_t last) {
  if (t->freeRangeLength + 2 > t->freeRangeCapacity &&
      !ReserveRanges(t, static_cast<int32_t>(std::min<int64_t>(
                            std::max<int64_t>(int64_t{t->freeRangeCapacity} * 2, t->freeRangeLength + 64), kMaxRangeWords))))
    return false;
  t->freeRanges[t->freeRangeLength++] = first;
  t->freeRanges[t->freeRangeLength++] = last;
  return true;
}

bool Grow(GCSlotTable* t, int32_t reserved) {
  const int32_t oldCapacity = t->capacity;
  // Half as much again, counting the reserved slots as needed room: 1024 slots with 100 reserved
  // become 1686. An empty table with no reserve works out 0 here and starts at 1024. At the slot
  // limit nothing is gained and the growth fails.
  int64_t capacity = (static_cast<int64_t>(oldCapacity) + reserved) * 3 / 2;
  if (capacity <= oldCapacity) capacity = std::max<int64_t>(oldCapacity + 1, kInitialSlotCapacity);
  if (capacity > kMaxSlots) capacity = kMaxSlots;
  if (capacity <= oldCapacity) return false;
  // (The new entries read as null: the table grows in place.)
  auto* objects = static_cast<ZRObjectBase**>(GCTable_Grow(
      t->objects, sizeof(ZRObjectBase*) * static_cast<size_t>(capacity), sizeof(ZRObjectBase*) * static_cast<size_t>(kMaxSlots), true));
  if (objects == nullptr) return false;
  // Stored at once because the old pointer may no longer hold. The capacity follows only when the
  // range stack has grown too, so a failure there leaves a working table of the old size.
  t->objects = objects;
  // The range stack can hold one range per slot (two 32-bit words each).
  if (!ReserveRanges(t, static_cast<int32_t>(std::min<int64_t>(capacity * 2, kMaxRangeWords)))) return false;
  t->capacity = static_cast<int32_t>(capacity);
  // The new slots go on as one range: growing from 1024 to 1536 pushes {1024, 1535}, and the next
  // registration tries slot 1024 first.
  return PushRange(t, oldCapacity, t->capacity - 1);
}

// Half-open: with bounds 20 and 50, slots 20 to 49 are inside and 50 is outside.
inline bool InCollection(int32_t slot) { return slot >= g_GCCollectLow && slot < g_GCCollectHigh; }

int32_t ChooseSlot(GCSlotTable* t, int32_t reserved) {
  const int32_t low = g_GCCollectLow;
  const int32_t high = g_GCCollectHigh;
  // Free ranges first.
  while (t->freeRangeLength >= 2) {
    // A reference into the stack, so moving it forward shortens the stored range itself.
    int32_t& first = t->freeRanges[t->freeRangeLength - 2];
    const int32_t last = t->freeRanges[t->freeRangeLength - 1];
    // The slots of the range that lie in the collection are passed over at once
    // (slot by slot, each would be given up in turn).
    if (first >= low && first < high) {
      // With a collection over 20 to 49, a range {20, 40} is dropped whole and {20, 60} becomes
      // {50, 60}. Dropped slots are not lost: their entries stay null, so the scans below can find
      // them once the collection bounds have moved.
      if (last < high) {
        t->freeRangeLength -= 2;
        continue;
      }
      first = high;
    }
    int32_t chosen = -1;
    // A range can list a slot that is already taken, since the scans below hand out slots without
    // touching the stack. The entry is therefore checked, and a taken slot is simply stepped over.
    if (first >= 0 && first < t->capacity && !InCollection(first) && t->objects[first] == nullptr) chosen = first;
    if (first + 1 > last)
      t->freeRangeLength -= 2;
    else
      first += 1;
    if (chosen >= 0) return chosen;
  }
  // Then the table itself: below the collection range, above it (wrapping), and
  // between its top and the hint.
  const int32_t capacity = t->capacity;
  // A table without entries gives hint 0; none of the loops then runs and the result is -1, which
  // makes the caller grow the table.
  const int32_t hint = std::clamp(t->hint, 0, std::max(capacity - 1, 0));
  for (int32_t i = hint, end = std::min(capacity, low); i < end; ++i)
    if (t->objects[i] == nullptr && !InCollection(i)) return i;
  const int32_t start = std::max(high, hint);
  // With a collection on, high minus reserved is low, so the count covers start to the end and
  // then 0 to low - 1. Capacity 100, bounds 20 and 50, hint 60: start is 60 and the count 60,
  // which visits 60 to 99 and then 0 to 19. The last loop adds 50 to 59.
  const int64_t count = static_cast<int64_t>(capacity) - start - reserved + high;
  for (int64_t n = 0; n < count && capacity > 0; ++n) {
    const int32_t i = static_cast<int32_t>((start + n) % capacity);
    if (t->objects[i] == nullptr && !InCollection(i)) return i;
  }
  for (int32_t i = std::max(high, 0), end = std::min(capacity, hint); i < end; ++i)
    if (t->objects[i] == nullptr && !InCollection(i)) return i;
  return -1;
}

}  // namespace

// ---------------------------------------------------------------- slot table

namespace {

// The common case of a registration: the first slot of the last free range is
// empty and outside the collection (what ChooseSlot would take first). -1 when
// it does not apply.
inline int32_t TakeFirstFreeSlot(GCSlotTable* t, ZRObjectBase* obj, int32_t reserved) {
  // The whole collection range counts as taken, even where it has empty slots. With 1024 slots and
  // 100 reserved, the fast path ends at 924 used and RegisterSlow grows the table.
  if (__builtin_expect(t->used < t->capacity - reserved && t->freeRangeLength >= 2, 1)) {
    int32_t* const range = t->freeRanges + t->freeRangeLength - 2;
    const int32_t first = range[0];
    if (first >= 0 && first < t->capacity && !InCollection(first) && t->objects[first] == nullptr) {
      if (first + 1 > range[1])
        t->freeRangeLength -= 2;
      else
        range[0] = first + 1;
      t->objects[first] = obj;
      ++t->used;
      t->hint = first;
      return first;
    }
  }
  return -1;
}

// Returns -1, with the table's entries and count unchanged for this object, when no slot is found
// and the table cannot grow.
[[gnu::noinline]] int32_t RegisterSlow(GCSlotTable* t, ZRObjectBase* obj, int32_t reserved) {
  if (t->used >= t->capacity - reserved) Grow(t, reserved);
  int32_t slot = ChooseSlot(t, reserved);
  if (slot < 0) {
    // Every slot outside the collection range is taken: grow and try again.
    if (!Grow(t, reserved)) return -1;
    slot = ChooseSlot(t, reserved);
    if (slot < 0) return -1;
  }
  t->objects[slot] = obj;
  ++t->used;
  t->hint = slot;
  return slot;
}

inline int32_t Register(GCSlotTable* t, ZRObjectBase* obj) {
  // The report does not end the registration: the object still gets its slot.
  if (!ObjectGC_IsMainThread()) ReportThreadViolation();
  const int32_t reserved = g_GCCollectHigh > g_GCCollectLow ? g_GCCollectHigh - g_GCCollectLow : 0;
  const int32_t slot = TakeFirstFreeSlot(t, obj, reserved);
  return __builtin_expect(slot >= 0, 1) ? slot : RegisterSlow(t, obj, reserved);
}

}  // namespace

int32_t GC_RegisterObject(GCSlotTable* t, ZRObjectBase* obj) { return Register(t, obj); }

// The object's number is cleared before the table is looked at, so a second call returns at once.
// The entry must still hold this object; a number that no longer matches cannot empty another
// object's slot.
void GC_ReleaseSlot(GCSlotTable* t, ZRObjectBase* obj) {
  const int32_t slot = obj->m_gcSlot;
  if (slot < 0) return;
  obj->m_gcSlot = -1;
  if (t->objects == nullptr || slot >= t->capacity || t->objects[slot] != obj) return;
  GCSlotTable_ReleaseSlot(t, slot);
}

// If the range stack cannot grow, the slot is missing from it but its entry is null, so the scans
// in ChooseSlot still reach it.
void GCSlotTable_PushFree(GCSlotTable* t, int32_t slot) { PushRange(t, slot, slot); }

// Objects still in the table lose their number first, so that a later GC_ReleaseSlot on one of
// them does nothing.
void GCSlotTable_Clear(GCSlotTable* t) {
  for (int32_t i = 0; i < t->capacity; ++i)
    if (t->objects[i] != nullptr) t->objects[i]->m_gcSlot = -1;
  GCTable_Free(t->objects);
  GCTable_Free(t->freeRanges);
  *t = GCSlotTable{};
}

bool GCSlotTable_Shrink(GCSlotTable* t, int32_t capacity) {
  if (capacity <= 0 || capacity >= t->capacity) return false;
  // Ranges past the new end go; one that crosses it ends there (in place: the
  // kept ranges never move up).
  int32_t length = 0;
  for (int32_t i = 0; i + 1 < t->freeRangeLength; i += 2) {
    const int32_t first = t->freeRanges[i];
    // Cutting to 100 slots turns a range {40, 120} into {40, 99} and drops {100, 130}. Nothing
    // here looks at the entries being cut off, so an object still up there would lose its entry
    // while keeping its number.
    const int32_t last = std::min(t->freeRanges[i + 1], capacity - 1);
    if (first >= capacity || first > last) continue;
    t->freeRanges[length++] = first;
    t->freeRanges[length++] = last;
  }
  t->freeRangeLength = length;
  // The range stack keeps room for one range per slot (as Grow leaves it).
  const int32_t words = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(capacity) * 2, kMaxRangeWords));
  GCTable_Trim(t->objects, sizeof(ZRObjectBase*) * static_cast<size_t>(capacity));
  GCTable_Trim(t->freeRanges, sizeof(int32_t) * static_cast<size_t>(std::max(words, length)));
  t->capacity = capacity;
  // The kept ranges may need more than two words per slot, so the larger figure is used for both
  // the trim and the capacity.
  t->freeRangeCapacity = std::max(words, length);
  if (t->hint >= capacity) t->hint = 0;
  return true;
}

void GCSlotTable_ReserveRanges(GCSlotTable* t, int32_t words) { ReserveRanges(t, words); }

// The slot comes first because the generation's slot range is widened with it. When no slot could
// be had, it is -1 and GCGeneration_AddSlot ignores it. With the collector off, the object still
// gets a generation and an epoch, but no range is widened.
void ObjectGC_Register(ZRObjectBase* obj) {
  obj->m_gcSlot = Register(&g_GCSlotTable, obj);
  obj->m_generation = g_ObjectGC.allocGeneration;
  obj->m_creationEpoch = g_ObjectGC.epoch;
  if (g_ObjectGC.collectorOn && obj->m_generation >= 0 && obj->m_generation < kGCGenerationCount)
    GCGeneration_AddSlot(&g_GCGenerations[obj->m_generation], obj->m_gcSlot);
}

// ---------------------------------------------------------------- generations

namespace {
// Set before any constructor runs, as a constant start value, although it stands below
// g_GCGenerations. Array elements are built in order, so each record's number equals its index,
// which the tests for generation 0 rely on.
int32_t g_NextGenerationNumber = 0;
}

// The records are plain globals: their sets are made on first use and released
// by GCGeneration_Destroy, so that nothing runs before or after the memory
// manager exists.
GCGeneration::GCGeneration() : number(g_NextGenerationNumber++) {}

ObjectSet* GCGeneration_RememberedSet(GCGeneration* gen) {
  if (gen->rememberedSet == nullptr) gen->rememberedSet = ObjectSet_Create(16);
  return gen->rememberedSet;
}

// Frees the set and the root buffer only; counters and slot range keep their values. A later
// GCGeneration_RememberedSet would make a new set.
void GCGeneration_Destroy(GCGeneration* gen) {
  GC_ForgetBarrierMemo();
  ObjectSet_Destroy(gen->rememberedSet);
  gen->rememberedSet = nullptr;
  if (gen->roots != nullptr) MM_FREE(gen->roots);
  gen->roots = nullptr;
  gen->rootCount = gen->rootCapacity = 0;
}

void GCGeneration_RemoveObject(GCGeneration* gen, ZRObjectBase* obj) {
  if (obj == nullptr) return;
  // The young part of generation 0's set is the object's flag (its entry
  // leaves the list when the list is next walked).
  if (gen->number == 0) obj->m_flags &= ~OBJECT_FLAG_YOUNG_SET;
  // A generation that never made a set has nothing to remove, and none is made just for this.
  if (gen->rememberedSet == nullptr) return;
  GC_ForgetBarrierMemo();
  ObjectSet_Remove(gen->rememberedSet, obj);
}

void GCGeneration_Reset(GCGeneration* gen) {
  GC_ForgetBarrierMemo();
  if (gen->number == 0) {
    YoungHeapState& n = g_YoungHeap;
    // The flags must go while the count still tells which entries are valid; zeroing the count
    // first would leave cells flagged as members of an empty list.
    for (int32_t i = 0; i < n.youngSetCount; ++i) YoungCell_ClearFlags(n.youngSet[i], OBJECT_FLAG_YOUNG_SET);
    n.youngSetCount = 0;
    n.youngSetWalkCursor = -1;
    n.youngSetWalkKept = 0;
  }
  ObjectSet_Destroy(gen->rememberedSet);
  gen->rememberedSet = ObjectSet_Create(16);
  gen->rootCount = 0;
  // An inverted range stands for empty: the first slot added is both below the low end and above
  // the high end, so it sets both.
  gen->lowSlot = 0x7FFFFFFF;
  gen->highSlot = -1;
  gen->lastCollection = -1;
  gen->refTouched = gen->refCollected = 0;
  gen->lastTouched = gen->lastCollected = 0;
  gen->refMaxAge = gen->maxAge = 0;
  gen->traversalMicros = 0;
  gen->refShare = 4096.0f;
}

// The buffer and its capacity stay for the next filling.
void GCGeneration_ClearRoots(GCGeneration* gen) { gen->rootCount = 0; }

// ---------------------------------------------------------------- release batch

void PointerFlagList_Add(GCReleaseBatch* b, RValue* value, uint8_t flag) {
  if (b->deferredCount >= b->deferredCapacity) {
    const int32_t capacity = b->deferredCapacity != 0 ? b->deferredCapacity * 2 : 1;
    auto* values = static_cast<RValue**>(MM_REALLOC(b->deferredValues, sizeof(RValue*) * static_cast<size_t>(capacity)));
    if (values == nullptr) return;
    b->deferredValues = values;
    auto* flags = static_cast<uint8_t*>(MM_REALLOC(b->deferredFlags, static_cast<size_t>(capacity)));
    if (flags == nullptr) return;
    b->deferredFlags = flags;
    b->deferredCapacity = capacity;
  }
  b->deferredValues[b->deferredCount] = value;
  b->deferredFlags[b->deferredCount] = flag;
  ++b->deferredCount;
}

// Appends at the tail. The link overwrites the cell's first word, so the value in it must have
// been dealt with before the call.
void GCReleaseBatch_AddCell(GCReleaseBatch* b, RValue* cell) {
  *reinterpret_cast<RValue**>(cell) = nullptr;
  if (b->cellTail == nullptr) {
    b->cellHead = cell;
  } else {
    *reinterpret_cast<RValue**>(b->cellTail) = cell;
  }
  b->cellTail = cell;
}

void GCReleaseBatch_AddHolder(GCReleaseBatch* b, GCArrayThing* holder) {
  if (b->holderCount >= b->holderCapacity) {
    const int32_t capacity = b->holderCapacity != 0 ? b->holderCapacity * 2 : 1;
    auto* holders = static_cast<GCArrayThing**>(
        MM_REALLOC(b->holders, sizeof(GCArrayThing*) * static_cast<size_t>(capacity)));
    if (holders == nullptr) return;
    b->holders = holders;
    b->holderCapacity = capacity;
  }
  b->holders[b->holderCount++] = holder;
}

void GC_SpliceReturnedLists() {
  for (ZRObjectBase* o = g_GCReturnedYoung.head; o != nullptr;) {
    // Read before the release, since the link is cleared and the object is handed back to the
    // young heap.
    ZRObjectBase* const next = o->m_poolNext;
    o->m_poolNext = nullptr;
    YoungHeap_Release(o);
    o = next;
  }
  g_GCReturnedYoung.head = g_GCReturnedYoung.tail = nullptr;
  for (int32_t kind = 0; kind < kObjectKindCount; ++kind) {
    GCReturnedList& list = g_GCReturned[kind];
    if (list.head == nullptr) continue;
    // Joins a whole list in one step whatever its length: returned A, B and pool C, D become A, B,
    // C, D.
    list.tail->m_poolNext = g_ObjectPools[kind];  // (pools are linked forwards only)
    g_ObjectPools[kind] = list.head;
    list.head = list.tail = nullptr;
  }
}

void GCReleaseBatch_Complete(GCReleaseBatch* b) {
  GC_SpliceReturnedLists();
  for (int32_t i = b->deferredCount - 1; i >= 0; --i) {
    RValue* v = b->deferredValues[i];
    if (v == nullptr) continue;
    const uint32_t kind = RValue_Kind(*v);
    if (kind == VALUE_ARRAY) {
      // An array only has its count lowered here; the array itself is not freed, even at zero.
      if (g_ArrayCopyOnWrite && v->pRefArray != nullptr) --v->pRefArray->refCount;
    } else if (kind == VALUE_STRING) {
      RValue_FreeCounted(v);
    } else if (g_MainConsole != nullptr) {
      g_MainConsole->Output("Invalid rval found in decref list\n");
    }
    // The value is made unset before its cell may join the chain, because the chain link then
    // takes over the first word.
    v->v64 = 0;
    v->flags = 0;
    v->kind = VALUE_UNSET;
    if (b->deferredFlags[i] == 1) GCReleaseBatch_AddCell(b, v);
  }
  if (b->cellHead != nullptr) {
    int32_t count = 0;
    // Counted only now, when the chain holds both the cells added earlier and those the loop above
    // has just appended.
    for (RValue* c = b->cellHead; c != nullptr; c = *reinterpret_cast<RValue**>(c)) ++count;
    ObjectCell_FreeChain(b->cellHead, b->cellTail, count);
  }
  b->cellHead = b->cellTail = nullptr;
  // Only the count is reset; the arrays keep their capacity for the next batch.
  b->deferredCount = 0;
}

void GCReleaseBatch_DeleteHolders(GCReleaseBatch* b) {
  for (int32_t i = b->holderCount - 1; i >= 0; --i) {
    GCArrayThing* h = b->holders[i];
    if (h == nullptr) {
      if (g_MainConsole != nullptr) g_MainConsole->Output("NULL array found in free list\n");
      continue;
    }
    if (h->m_array == nullptr && g_MainConsole != nullptr) g_MainConsole->Output("Array in free list is malformed\n");
    delete h;
  }
  b->holderCount = 0;
}

// Frees the bookkeeping arrays alone. Values, cells and holders still listed are not released by
// this, so GCReleaseBatch_Complete and GCReleaseBatch_DeleteHolders have to run first.
void GCReleaseBatch_Destroy(GCReleaseBatch* b) {
  if (b->deferredValues != nullptr) MM_FREE(b->deferredValues);
  if (b->deferredFlags != nullptr) MM_FREE(b->deferredFlags);
  if (b->holders != nullptr) MM_FREE(b->holders);
  *b = GCReleaseBatch{};
}
