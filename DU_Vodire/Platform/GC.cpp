// The generational, incremental mark-and-sweep collector, its write barrier and
// the container stack.
#include "DU_Vodire/Platform/GC.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "DU_Vodire/Files/Code/Code_Struct.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Variable/Variable.h"
#include "DU_Vodire/Platform/GCInternal.h"
#include "DU_Vodire/Platform/GCTables.h"
#include "DU_Vodire/Platform/Instance.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "DU_Vodire/Platform/YoungHeap.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Platform/ObjectGC.h"
#include "DU_Vodire/Platform/ObjectRefs.h"
#include "DU_Vodire/Win32/Clock.h"
#include "DU_Vodire/Win32/Thread.h"

GCBarrierStats g_GCBarrierStats = {};
// Work units of marking: entries processed plus objects offered for queuing (each
// offer touches an object). One array entry can offer thousands.
int64_t g_GCMarkWork = 0;
int32_t (*g_GCExtraRoots)(ZRObjectBase** out) = nullptr;

namespace {

// Tuning.
constexpr double kBudgetSmoothing = 0.02;
constexpr double kBudgetFactor = 3.0;
// The clock is read every so many work units rather than queue entries: one
// entry (an array) can offer thousands of objects, which would otherwise run
// long between two reads of the clock.
constexpr int32_t kTimeCheckInterval = 128;
constexpr int32_t kCheapTouched = 200;
constexpr int64_t kCheapMicros = 500;
constexpr double kSurvivorGrowth = 2.0;
constexpr double kShareBound = 4.0;
constexpr double kShareRatio = 0.5;
constexpr float kShareGrowth = 1.1f;
constexpr double kTraversalGrowth = 2.0;
constexpr int32_t kHighestAutoTarget = 3;
constexpr double kSparseRange = 2.0;
constexpr float kShareAfterReset = 4096.0f;
constexpr int32_t kAllGenerations = 5;

struct MarkEntry {
  void* pointer;
  uint8_t isValue;  // 0 object, 1 value, 2 remembered-set root (checked when processed), 3 young-set root
  uint8_t force;
};
constexpr uint8_t kEntryObject = 0;
constexpr uint8_t kEntryValue = 1;
constexpr uint8_t kEntryRemembered = 2;
constexpr uint8_t kEntryYoung = 3;

struct Collector {
  bool initialised = false;
  int32_t state = GC_STATE_IDLE;
  int32_t oldest = 0;           // the oldest generation being collected
  int32_t target = 0;           // for the next collection
  int32_t counter = 0;          // collections counted ("gc_frame")
  int32_t lastCollected = -1;
  int32_t droppedHint = -1;
  bool collectedThisFrame = false;
  // A collection of generation 2 or older is marking or sweeping: its end
  // promotes what it keeps, and the write barrier files the stores of objects
  // made meanwhile for the generations their holders are about to have.
  bool promoting = false;

  // Settings.
  bool autoCollect = true;
  bool requested = false;
  bool headless = false;
  int64_t targetMicros = 100;
  bool threadedSetting = true;
  bool threadedActive = true;

  // Mark bitset.
  uint32_t* bits = nullptr;
  int32_t bitWords = 0;

  // Generation hints, one byte per slot: the generation of the slot's object as
  // the compaction last saw it (0 when not known). Objects only grow older, so a
  // hint above the collected generations lets the sweep pass an old object
  // without touching it. A hint left by an object freed outside the collector
  // can only delay the collection of the slot's next object until the next
  // compaction refreshes it.
  uint8_t* genHint = nullptr;
  int32_t genHintSize = 0;
  // Weak-target marks, one byte per slot beside the hints: 1 when the slot's
  // object has had a weak reference entered in its list (the write barrier sees
  // every entry). A mark left by an object freed outside the collector only costs
  // a look at the slot's next object; an object with weak references always has
  // its slot marked. They let the clearing before a sliced sweep pass over the
  // dead objects without weak references without touching them.
  uint8_t* weakTarget = nullptr;
  int32_t weakTargetCount = 0;  // marks set (an upper bound)

  // Mark queue.
  MarkEntry* queue = nullptr;
  int32_t queueCount = 0;
  int32_t queueCapacity = 0;
  int32_t queueRead = 0;

  // Marking budget.
  double smoothedBudget = 0.0;
  int32_t previousLive = -1;
  int32_t budget = 0;

  // The collection in progress.
  uint32_t markedAtStart = 0;
  int32_t maxAgeFound = 0;
  int32_t touched = 0;

  // Statistics.
  int64_t totalFreed = 0;
  int64_t disposeCalls = 0;
  int64_t stepRoots = 0, stepMark = 0, stepSweep = 0, stepCompact = 0, stepFreedLists = 0;
};

Collector g_GC;


inline int32_t ClampGeneration(int32_t g) { return g < 0 ? 0 : (g >= kGCGenerationCount ? kGCGenerationCount - 1 : g); }

inline bool InCollectedRange(int32_t slot) { return slot >= g_GCCollectLow && slot < g_GCCollectHigh; }

inline bool IsMarked(const ZRObjectBase* o) { return o->m_markEpoch == g_ObjectGC.epoch; }

// An unmarked plain object with nothing to trace (no prototype, members or
// weak references) is marked at once where it is offered, as its queue entry
// would mark it: most young objects are such leaves, and the queue's round
// trip costs more than the mark.
inline bool MarkLeafNow(ZRObjectBase* o) {
  if (o->m_prototype != nullptr || o->m_members != nullptr || o->m_weakRefCount != 0 ||
      o->m_objectKind == OBJECT_KIND_FUNCTION || !ObjectBase_IsPlain(o))
    return false;
  o->m_markEpoch = g_ObjectGC.epoch;
  ++g_ObjectGC.markedCount;
  o->m_flags &= ~OBJECT_FLAG_DISPOSED;
  const int32_t slot = o->m_gcSlot;
  if (slot >= 0 && slot < g_GC.bitWords * 32) g_GC.bits[slot >> 5] |= 1u << (slot & 31);
  return true;
}

inline bool SlotMarked(int32_t slot) {
  const int32_t word = slot >> 5;
  return word < g_GC.bitWords && (g_GC.bits[word] >> (slot & 31)) & 1u;
}

// A registered, live object (remembered sets and root lists may outlive objects
// that were freed outside the collector), or a live young one in the young heap.
inline bool IsRegistered(const ZRObjectBase* o) {
  const int32_t slot = o->m_gcSlot;
  if (slot < 0) return slot == -1 && YoungHeap_IsYoung(o);
  return slot < g_GCSlotTable.capacity && g_GCSlotTable.objects[slot] == o;
}

// Inside the collection in progress: a slot of the collected range, or a young
// object made before the collection began (the young made since then are swept
// by the next one, as new objects get slots outside the range).
inline bool InCollection(const ZRObjectBase* o) {
  const int32_t slot = o->m_gcSlot;
  if (slot >= 0) return InCollectedRange(slot);
  return slot == -1 && o->m_creationEpoch != g_ObjectGC.epoch && YoungHeap_Contains(o);
}

// The young objects a collection covers: those of the young blocks made before
// it began. Blocks are bumped in order and the epoch only grows, so the walk
// ends at the first object made since.
template <typename Fn>
void ForEachYoungOfCollection(Fn&& fn) {
  const uint32_t epoch = g_ObjectGC.epoch;
  for (YoungBlock* b = g_YoungHeap.youngHead; b != nullptr; b = b->next) {
    const int32_t top = b->top;
    for (int32_t w = 0; w < kYoungBitWords && w * 64 < top; ++w) {
      for (uint64_t bits = b->youngBits[w]; bits != 0; bits &= bits - 1) {
        const int32_t i = w * 64 + __builtin_ctzll(bits);
        if (i >= top) break;
        ZRObjectBase* o = YoungHeap_ObjectAt(b, i);
        // (a deleted object's cell is read as plain memory)
        if ((YoungCell_Flags(o) & (kYoungFreedFlag | kYoungDeadFlag)) != 0 || YoungCell_Slot(o) >= 0) continue;
        if (o->m_creationEpoch == epoch) return;
        fn(o);
      }
    }
  }
}

// Objects are touched in table order by the sweep and the compaction: fetching
// them ahead lets the cache misses overlap.
constexpr int32_t kPrefetchDistance = 16;
inline void PrefetchSlot(int32_t slot, int32_t end) {
  if (slot < end) {
    if (ZRObjectBase* p = g_GCSlotTable.objects[slot]) ObjectGC_PrefetchObject(p);
  }
}

// Doubles the queue (false when it cannot grow).
__attribute__((noinline)) bool QueueGrow() {
  Collector& c = g_GC;
  const int32_t capacity = c.queueCapacity != 0 ? c.queueCapacity * 2 : 1;
  auto* grown = static_cast<MarkEntry*>(MM_REALLOC(c.queue, sizeof(MarkEntry) * static_cast<size_t>(capacity)));
  if (grown == nullptr) return false;
  c.queue = grown;
  c.queueCapacity = capacity;
  return true;
}

inline void QueuePushEntry(void* pointer, uint8_t type, bool force) {
  Collector& c = g_GC;
  if (__builtin_expect(c.queueCount >= c.queueCapacity, 0) && !QueueGrow()) return;
  c.queue[c.queueCount++] = MarkEntry{pointer, type, static_cast<uint8_t>(force ? 1 : 0)};
}
inline void QueuePush(void* pointer, bool isValue, bool force) {
  QueuePushEntry(pointer, isValue ? kEntryValue : kEntryObject, force);
}

// What a remembered entry's check reads first (objects have a table pointer:
// the offset is the compiler's to give, and it gives it).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
constexpr uintptr_t kRegistrationOffset = offsetof(ZRObjectBase, m_gcSlot);
#pragma GCC diagnostic pop

// Queues a remembered set's entries in table order. They are marked right
// after: their objects are fetched while the set is read, so that the misses
// overlap instead of stalling the marking. The set's occupancy bitmap leads to
// the members, so a sparse table's empty entries are never read.
void QueueRememberedSet(const ObjectSet* set) {
  Collector& c = g_GC;
  if (set->entries == nullptr || set->count <= 0) return;
  const int64_t need = static_cast<int64_t>(c.queueCount) + set->count;
  while (c.queueCapacity < need && c.queueCapacity < 0x40000000 && QueueGrow()) {
  }
  if (c.queueCapacity < need) {
    set->ForEachMember([](void* key) { QueuePushEntry(key, kEntryRemembered, true); });
    return;
  }
  MarkEntry* const queue = c.queue;
  int32_t count = c.queueCount;
  set->ForEachMember([&](void* key) {
    __builtin_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(key) + kRegistrationOffset), 1);
    queue[count++] = MarkEntry{key, kEntryRemembered, 1};
  });
  c.queueCount = count;
}

// The young part of generation 0's remembered set: a list of young-heap objects,
// each flagged while it belongs. A collection of generation 0 takes its entries
// as roots, walking the list in slices between the marking steps (the whole
// list at the collection's start would cost that frame far more than its
// budget): entries whose flag was cleared (the object died or left the set) are
// dropped, the others are marked or queued, and the list is compacted in place
// as the walk goes. The write barrier appends past the walk's place meanwhile,
// so what it adds is walked too.
constexpr int32_t kYoungSetSlice = 256;  // entries a slice

void BeginYoungSetWalk() {
  YoungHeapState& n = g_YoungHeap;
  n.youngSetWalkCursor = 0;
  n.youngSetWalkKept = 0;
}

// Walks up to `limit` entries; true when the walk has ended (the list is then
// compact). Each entry counts as a unit of marking work.
bool YoungSetWalkSlice(int32_t limit) {
  YoungHeapState& n = g_YoungHeap;
  const int32_t first = n.youngSetWalkCursor;
  if (first < 0) return true;
  int32_t kept = n.youngSetWalkKept;
  // The entries' objects are fetched a few places ahead, so that their misses
  // overlap (as the remembered sets' walk does).
  constexpr int32_t kAhead = 16;
  ZRObjectBase** const set = n.youngSet;
  const int32_t count = n.youngSetCount;
  const int32_t end = count - first > limit ? first + limit : count;
  const uint32_t epoch = g_ObjectGC.epoch;
  for (int32_t i = first; i < std::min(first + kAhead, end); ++i)
    __builtin_prefetch(reinterpret_cast<const char*>(set[i]) + kRegistrationOffset, 1);
  // The collector's words the walk updates are kept in locals (each store into
  // an entry's object would otherwise have them reloaded) and written back
  // after the walk and before an entry is queued.
  const int32_t oldest = g_GC.oldest;
  const int32_t bitCount = g_GC.bitWords * 32;
  uint32_t* const bits = g_GC.bits;
  int32_t maxAge = g_GC.maxAgeFound;
  uint32_t marked = 0;
  for (int32_t i = first; i < end; ++i) {
    if (i + kAhead < count) __builtin_prefetch(reinterpret_cast<const char*>(set[i + kAhead]) + kRegistrationOffset, 1);
    ZRObjectBase* o = set[i];
    const uint32_t flags = YoungCell_Flags(o);
    if ((flags & OBJECT_FLAG_YOUNG_SET) == 0) continue;
    set[kept++] = o;
    // (what the entry's processing notes)
    if (o->m_generation == oldest && static_cast<int32_t>(epoch - o->m_creationEpoch) > maxAge)
      maxAge = static_cast<int32_t>(epoch - o->m_creationEpoch);
    if (o->m_markEpoch == epoch) continue;
    // Entries are plain objects of the young heap (registered in place at
    // most): one with nothing to trace is marked here, as MarkLeafNow would.
    if (o->m_prototype == nullptr && o->m_members == nullptr && o->m_weakRefCount == 0) {
      o->m_markEpoch = epoch;
      ++marked;
      o->m_flags = flags & ~OBJECT_FLAG_DISPOSED;
      const int32_t slot = o->m_gcSlot;
      if (slot >= 0 && slot < bitCount) bits[slot >> 5] |= 1u << (slot & 31);
      continue;
    }
    g_GC.maxAgeFound = maxAge;
    g_ObjectGC.markedCount += marked;
    marked = 0;
    QueuePushEntry(o, kEntryYoung, true);
    maxAge = g_GC.maxAgeFound;
  }
  g_GC.maxAgeFound = maxAge;
  g_ObjectGC.markedCount += marked;
  g_GCMarkWork += end - first;
  if (end >= count) {
    n.youngSetCount = kept;
    n.youngSetWalkCursor = -1;
    n.youngSetWalkKept = 0;
    return true;
  }
  n.youngSetWalkCursor = end;
  n.youngSetWalkKept = kept;
  return false;
}

// A walk given up (its collection abandoned): the entries not yet walked move
// down to the kept ones, so that the list holds each of them once again.
void CloseYoungSetWalk() {
  YoungHeapState& n = g_YoungHeap;
  const int32_t cursor = n.youngSetWalkCursor;
  if (cursor < 0) return;
  const int32_t kept = n.youngSetWalkKept;
  const int32_t rest = std::max(n.youngSetCount - cursor, 0);
  if (rest > 0 && kept < cursor)
    std::memmove(n.youngSet + kept, n.youngSet + cursor, sizeof(ZRObjectBase*) * static_cast<size_t>(rest));
  n.youngSetCount = kept + rest;
  n.youngSetWalkCursor = -1;
  n.youngSetWalkKept = 0;
}

// Entries left unprocessed lose their queued flag; the queue is emptied (and a
// walk of the young set under way is given up).
void QueueClear() {
  CloseYoungSetWalk();
  Collector& c = g_GC;
  for (int32_t i = c.queueRead; i < c.queueCount; ++i) {
    if (c.queue[i].isValue == kEntryObject)
      static_cast<ZRObjectBase*>(c.queue[i].pointer)->m_flags &= ~OBJECT_FLAG_QUEUED;
  }
  c.queueCount = 0;
  c.queueRead = 0;
}

// The hint and weak-target tables follow the slot table's size (as every
// table indexed by slot, they grow in place and their new part reads as zero).
constexpr size_t kMaxSlots = kGCMaxSlots;

void GrowHints() {
  Collector& c = g_GC;
  const int32_t capacity = g_GCSlotTable.capacity;
  if (capacity <= c.genHintSize) return;
  auto* weak = static_cast<uint8_t*>(GCTable_Grow(c.weakTarget, static_cast<size_t>(capacity), kMaxSlots, false));
  if (weak == nullptr) return;
  c.weakTarget = weak;
  auto* grown = static_cast<uint8_t*>(GCTable_Grow(c.genHint, static_cast<size_t>(capacity), kMaxSlots, false));
  if (grown == nullptr) return;
  c.genHint = grown;
  c.genHintSize = capacity;
}

void ResizeBitset(bool clearAll) {
  Collector& c = g_GC;
  const int32_t words = (g_GCSlotTable.capacity + 31) / 32;
  if (words != c.bitWords) {
    const size_t bytes = sizeof(uint32_t) * static_cast<size_t>(std::max(words, 1));
    if (words > c.bitWords) {
      auto* grown = static_cast<uint32_t*>(GCTable_Grow(c.bits, bytes, sizeof(uint32_t) * ((kMaxSlots + 31) / 32), false));
      if (grown == nullptr) return;
      c.bits = grown;
    } else {
      GCTable_Trim(c.bits, bytes);
    }
    c.bitWords = words;
  }
  if (clearAll && c.bits != nullptr) std::memset(c.bits, 0, sizeof(uint32_t) * static_cast<size_t>(c.bitWords));
  GrowHints();
}

// Clears the mark bits of the words that cover slots [low, high). A collection
// reads the bits of its own range only (the sweep, the dispose pass and the
// weak-reference pass all stay within it), so the rest of a table that once held
// far more objects than the young generation does is not cleared every time.
void ClearBitsOfRange(int32_t low, int32_t high) {
  Collector& c = g_GC;
  if (c.bits == nullptr || high <= low) return;
  const int32_t first = std::max(low, 0) >> 5;
  const int32_t end = std::min((high + 31) >> 5, c.bitWords);
  if (end > first) std::memset(c.bits + first, 0, sizeof(uint32_t) * static_cast<size_t>(end - first));
}

inline int32_t HintOf(int32_t slot) { return slot < g_GC.genHintSize ? g_GC.genHint[slot] : 0; }
inline void ClearWeakTarget(int32_t slot) {
  if (slot >= 0 && slot < g_GC.genHintSize && g_GC.weakTarget[slot] != 0) {
    g_GC.weakTarget[slot] = 0;
    --g_GC.weakTargetCount;
  }
}
// The compaction moves an object from one slot down into an empty one.
inline void MoveWeakTarget(int32_t from, int32_t to) {
  if (from < 0 || to < 0 || from >= g_GC.genHintSize || to >= g_GC.genHintSize) return;
  g_GC.weakTargetCount -= g_GC.weakTarget[to];
  g_GC.weakTarget[to] = g_GC.weakTarget[from];
  g_GC.weakTarget[from] = 0;
}
inline void SetHint(int32_t slot, int32_t generation) {
  if (slot >= 0 && slot < g_GC.genHintSize) g_GC.genHint[slot] = static_cast<uint8_t>(ClampGeneration(generation));
}

// A live young-set or remembered-set entry: its age counts when it lies in the
// oldest generation collected, and it is marked with force (whatever its
// generation).
__attribute__((always_inline)) inline void MarkSetEntry(ZRObjectBase* object) {
  if (object->m_generation == g_GC.oldest) {
    const int32_t age = static_cast<int32_t>(g_ObjectGC.epoch - object->m_creationEpoch);
    if (age > g_GC.maxAgeFound) g_GC.maxAgeFound = age;
  }
  if (IsMarked(object) || MarkLeafNow(object)) return;
  g_ObjectGC.markRegardless = true;
  ObjectGC_Mark(object, g_GC.bits, g_GC.bitWords * 32);
  g_ObjectGC.markRegardless = false;
}

void ProcessEntry(const MarkEntry& e) {
  if (e.isValue == kEntryValue) {
    MarkValueRoot(static_cast<const RValue*>(e.pointer));
    return;
  }
  auto* object = static_cast<ZRObjectBase*>(e.pointer);
  if (e.isValue == kEntryYoung) {
    // A young-set entry: its flag says whether it still belongs.
    if ((object->m_flags & OBJECT_FLAG_YOUNG_SET) == 0) return;
    MarkSetEntry(object);
    return;
  }
  if (e.isValue == kEntryRemembered) {
    // A remembered-set entry, queued without being touched when the collection
    // began: a stale one leaves the set, a live one is marked with force.
    if (!IsRegistered(object)) {
      GC_ForgetBarrierMemo();
      ObjectSet_Remove(g_GCGenerations[g_GC.oldest].rememberedSet, object);
      return;
    }
    MarkSetEntry(object);
    return;
  }
  g_ObjectGC.markRegardless = e.force != 0;
  ObjectGC_Mark(object, g_GC.bits, g_GC.bitWords * 32);
  g_ObjectGC.markRegardless = false;
  object->m_flags &= ~OBJECT_FLAG_QUEUED;
}

void EmptyCollectedRange() {
  g_GCCollectLow = 0;
  g_GCCollectHigh = 0;
}

// Step 3 of the per-frame step: shrinks sparse remembered sets.
void ShrinkRememberedSets(int32_t below) {
  for (int32_t g = 0; g < below && g < kGCGenerationCount; ++g) {
    ObjectSet* set = g_GCGenerations[g].rememberedSet;
    if (set == nullptr) continue;
    if (set->capacity > 16 && set->capacity > 16 * set->count) {
      const double want = std::max(16.0, set->count * 1.6666666);
      int32_t capacity = 16;
      while (capacity < want) capacity *= 2;
      ObjectSet_Rehash(set, capacity);
    }
  }
}

void ChooseNextTarget(int32_t t) {
  GCGeneration& gen = g_GCGenerations[t];
  bool escalate = false;
  if (gen.lastTouched <= kCheapTouched && gen.traversalMicros <= kCheapMicros) {
    escalate = false;
  } else {
    const int32_t denominator = gen.refTouched - gen.refCollected;
    if (denominator > 0 && static_cast<double>(gen.lastTouched - gen.lastCollected) / denominator > kSurvivorGrowth) {
      escalate = true;
    } else if (t < 3 && gen.lastTouched > 0) {
      if (gen.refShare == 0.0f) {
        escalate = true;
      } else {
        const float oldShare = gen.refShare;
        gen.refShare *= kShareGrowth;
        const double share = static_cast<double>(gen.lastCollected) / gen.lastTouched;
        if (share < kShareBound && share < kShareRatio * oldShare) escalate = true;
      }
    } else if ((t == 1 || t == 2) && g_GCGenerations[t - 1].traversalMicros > 0 &&
               gen.traversalMicros > kTraversalGrowth * static_cast<double>(g_GCGenerations[t - 1].traversalMicros)) {
      escalate = true;
    }
  }
  if (!escalate) {
    g_GC.target = 0;
    return;
  }
  int32_t next = t + 1;
  if (next >= 4) {
    next = kHighestAutoTarget;
    g_GCGenerations[3].refTouched = g_GCGenerations[3].lastTouched;
  }
  g_GC.target = next;
}

// Step 8: runs the dispose methods of unreachable objects; true when any ran.
bool DisposePass(int32_t n) {
  if (!g_ObjectGC.gameRunning || g_ObjectGC.disposeSlot < 0) return false;
  bool ran = false;
  const int32_t low = std::max(g_GCCollectLow, 0);
  const int32_t high = std::min(g_GCCollectHigh, g_GCSlotTable.capacity);
  // Only the unmarked slots of the range are looked at, word by word of the
  // mark bits (most of a young range is marked). A method run here may grow the
  // slot table or have the barrier mark an object it stores: the entry and its
  // bit are read afresh after each.
  for (int32_t word = low >> 5; word * 32 < high; ++word) {
    const int32_t base = word * 32;
    uint32_t unmarked = ~(word < g_GC.bitWords ? g_GC.bits[word] : 0u);
    if (base < low) unmarked &= ~0u << (low - base);
    if (high - base < 32) unmarked &= (1u << (high - base)) - 1u;
    for (; unmarked != 0; unmarked &= unmarked - 1) {
      const int32_t slot = base + __builtin_ctz(unmarked);
      ZRObjectBase* o = g_GCSlotTable.objects[slot];
      if (o == nullptr || SlotMarked(slot) || HintOf(slot) > n || o->m_generation > n) continue;
      if (o->m_flags & OBJECT_FLAG_DISPOSED) continue;
      RValue* cell = o->GetDisposeMethod();
      if (cell == nullptr || RValue_Kind(*cell) == VALUE_UNSET) continue;
      RValue method = *cell;  // struct and method values are not counted
      o->m_flags |= OBJECT_FLAG_DISPOSED;  // set first: a method that throws never runs twice
      RValue result;
      RValue_SetUndefined(&result);
      if (Method_CallCallback(o, &result, &method, 0, nullptr) == 0) {  // 1: not callable
        ran = true;
        ++g_GC.disposeCalls;
      }
      RValue_Free(&result);
    }
  }
  // The young objects of the collection (plain objects: their dispose method
  // is a member).
  ForEachYoungOfCollection([&](ZRObjectBase* o) {
    if (o->m_members == nullptr || IsMarked(o) || (o->m_flags & OBJECT_FLAG_DISPOSED)) return;
    RValue* cell = o->GetDisposeMethod();
    if (cell == nullptr || RValue_Kind(*cell) == VALUE_UNSET) return;
    RValue method = *cell;
    o->m_flags |= OBJECT_FLAG_DISPOSED;
    RValue result;
    RValue_SetUndefined(&result);
    if (Method_CallCallback(o, &result, &method, 0, nullptr) == 0) {
      ran = true;
      ++g_GC.disposeCalls;
    }
    RValue_Free(&result);
  });
  return ran;
}

// Step 9: the sweep. An incremental sweep runs in slices over several frames;
// its position and figures live here between them.
struct SweepPass {
  int32_t n = 0;
  int32_t low = 0;           // the collected range [low, high) at the sweep's start
  int32_t high = 0;
  int32_t word = 0;          // next bitset word to visit
  int32_t occupiedSeen = 0;  // occupied slots of the range seen so far
  int32_t liveAtStart = 0;   // registered objects when the sweep began
  int32_t collected = 0;
  int32_t rangeWidth = 0;
  int32_t counter = 0;
  bool handOver = false;     // dead objects go to the GC thread (fixed for the whole sweep)
  bool youngDone = false;    // the young objects of the collection are swept
  YoungBlock* youngBlock = nullptr;  // the young sweep's place: block, its predecessor
  YoungBlock* youngPrevious = nullptr;  // on the young list, next object, young
  int32_t youngIndex = 0;               // objects seen in the block so far
  int32_t youngLeft = 0;
  int64_t elapsed = 0;       // time of the collection's steps before the one that ends the sweep
};
SweepPass g_Sweep;

// Test hook: at most this many bitset words per sweep slice and remembered-set
// entries per pour slice (0: the slices end by the clock only).
int32_t g_SliceLimit = 0;

constexpr int32_t kSweepCheckWords = 8;  // bitset words (256 slots) between clock reads
// A sweep slice may run this long past the marking target.
constexpr int64_t kSweepExtraMicros = 250;

void BeginSweep(int32_t n, bool full, int32_t liveAtStart, int32_t counter) {
  SweepPass& s = g_Sweep;
  s.n = n;
  s.low = std::max(g_GCCollectLow, 0);
  s.high = std::min(g_GCCollectHigh, g_GCSlotTable.capacity);
  s.word = s.low >> 5;
  s.occupiedSeen = 0;
  s.liveAtStart = liveAtStart;
  s.collected = 0;
  s.rangeWidth = g_GCCollectHigh - g_GCCollectLow;
  s.counter = counter;
  s.handOver = !full && g_GC.threadedActive;
  s.youngDone = false;
  s.youngBlock = g_YoungHeap.youngHead;
  s.youngPrevious = nullptr;
  s.youngIndex = 0;
  s.youngLeft = 0;
  s.elapsed = 0;
}

// The objects the sweep will free: unmarked, of a collected generation.
inline bool Doomed(const ZRObjectBase* o, int32_t slot, uint32_t bits, int32_t n) {
  return ((bits >> (slot & 31)) & 1u) == 0 && HintOf(slot) <= n && o->m_generation <= n;
}

// Before a sweep that runs in slices: the weak references to every object it
// will free are cleared at once (the game runs between the slices and must not
// get a dead object back from a weak reference). Only slots marked as weak
// targets are looked at.
void ClearWeakReferencesOfTheDead() {
  const SweepPass& s = g_Sweep;
  const int32_t n = s.n;
  YoungHeapState& heap = g_YoungHeap;
  for (int32_t i = 0; i < heap.weakTargetCount; ++i) {
    ZRObjectBase* o = heap.weakTargets[i];
    if (o->m_gcSlot == -1 && o->m_creationEpoch != g_ObjectGC.epoch && !IsMarked(o) && YoungHeap_IsYoung(o) &&
        (o->m_weakRefs != nullptr || o->m_weakRefCount != 0))
      o->ZRObjectBase::PreFree();
  }
  const int32_t high = std::min({s.high, g_GCSlotTable.capacity, g_GC.genHintSize});
  if (g_GC.weakTargetCount <= 0 || high <= s.low) return;
  const uint8_t* marks = g_GC.weakTarget;
  int32_t slot = s.low;
  while (slot < high) {
    if (slot + 8 <= high) {
      uint64_t eight;
      std::memcpy(&eight, marks + slot, sizeof eight);
      if (eight == 0) {
        slot += 8;
        continue;
      }
    }
    if (marks[slot] != 0) {
      ZRObjectBase* o = g_GCSlotTable.objects[slot];
      const uint32_t bits = (slot >> 5) < g_GC.bitWords ? g_GC.bits[slot >> 5] : 0u;
      if (o != nullptr && Doomed(o, slot, bits, n)) {
        // The base pre-free only clears the weak references (the object's own
        // pre-free runs when the sweep reaches it).
        if (o->m_weakRefs != nullptr || o->m_weakRefCount != 0) o->ZRObjectBase::PreFree();
        ClearWeakTarget(slot);
      } else if (o == nullptr) {
        ClearWeakTarget(slot);
      }
    }
    ++slot;
  }
}

void NoteWeakTarget(ZRObjectBase* target);

// A young object that died young: out of the young set, then freed as the sweep
// frees a dead registered object (its memory goes back to its block).
void SweepDeadYoung(ZRObjectBase* o) {
  SweepPass& s = g_Sweep;
  o->m_flags |= kYoungDeadFlag;
  YoungHeap_ClearYoungBit(o);
  if (o->m_flags & OBJECT_FLAG_REMEMBERED) {
    if (o->m_flags & OBJECT_FLAG_YOUNG_SET) {
      o->m_flags &= ~OBJECT_FLAG_YOUNG_SET;
    } else if (ObjectSet* set = g_GCGenerations[0].rememberedSet) {
      GC_ForgetBarrierMemo();
      ObjectSet_Remove(set, o);
    }
    o->m_flags &= ~OBJECT_FLAG_REMEMBERED;
  }
  ++s.collected;
  ++g_GC.totalFreed;
  if (!s.handOver) {
    o->Reclaim(true);
    return;
  }
  if (o->m_weakRefs != nullptr || o->m_weakRefCount != 0) o->ZRObjectBase::PreFree();
  if (o->ReleasableInSweep()) {
    o->ReleaseInSweep();
    return;
  }
  GCHandOver_Append(o);
}

// A young object that survived: promoted in place, it takes a slot of
// generation 0 (outside the range being collected) and stays where it is.
void RegisterSurvivor(ZRObjectBase* o) {
  const int32_t slot = GC_RegisterObject(&g_GCSlotTable, o);
  o->m_gcSlot = slot;
  if (slot < 0) return;
  GCGeneration_AddSlot(&g_GCGenerations[ClampGeneration(o->m_generation)], slot);
  if (o->m_weakRefCount != 0) NoteWeakTarget(o);
}

// The young objects of the collection, block by block in the order they were
// made, until the walk ends (true) or, unless full, the deadline passes. The
// dead are freed where they lie; a survivor stays young for its first sweeps
// and is then registered. A block left with no young object leaves the young
// list (kept while registered objects live in it).
// Objects between clock reads: a read costs about as much as sweeping a few
// dozen objects (more on a virtual machine), and 256 objects take a few
// microseconds. Under a test's slice limit the walk counts in steps of 64, as
// the limit's units are sized for.
constexpr int32_t kYoungCheckInterval = 256;
constexpr int32_t kYoungLimitedCheckInterval = 64;

// The counts a young sweep changes for each object it passes, kept in locals
// (the stores into the objects would otherwise have the compiler reload and
// store each counter per object) and added back where the walk leaves a block,
// returns or calls out. The young map's word under the walk is kept likewise.
struct YoungSweepCounts {
  int32_t died = 0;      // objects freed in place: out of the young count, the block's live count, released, collected
  int32_t promoted = 0;  // survivors registered: out of the young count
  int32_t left = 0;      // survivors still young
  uint64_t cleared = 0;  // bits of the current word to clear
};

inline void FlushYoungSweep(YoungSweepCounts& k, YoungBlock* b, int32_t w) {
  if (k.cleared != 0) {
    b->youngBits[w] &= ~k.cleared;
    k.cleared = 0;
  }
  if (k.died != 0) {
    YoungHeapState& heap = g_YoungHeap;
    SweepPass& s = g_Sweep;
    heap.youngCount -= k.died;
    b->live -= k.died;
    heap.released += k.died;
    s.collected += k.died;
    g_GC.totalFreed += k.died;
    k.died = 0;
  }
  if (k.promoted != 0) {
    g_YoungHeap.youngCount -= k.promoted;
    k.promoted = 0;
  }
  if (k.left != 0) {
    g_Sweep.youngLeft += k.left;
    k.left = 0;
  }
}

bool SweepYoungSlice(bool full, int64_t deadline) {
  SweepPass& s = g_Sweep;
  YoungHeapState& heap = g_YoungHeap;
  const uint32_t epoch = g_ObjectGC.epoch;
  const bool registerAll = s.n >= 2;
  const bool handOver = s.handOver;
  const bool timed = !full;
  const int32_t checkInterval = g_SliceLimit > 0 ? kYoungLimitedCheckInterval : kYoungCheckInterval;
  int32_t untilCheck = checkInterval;
  int32_t visited = 0;
  YoungSweepCounts k;
  while (YoungBlock* b = s.youngBlock) {
    // The young cells of the block, from the sweep's place on: the set bits of
    // its young map (cells of freed and registered objects are never read).
    const int32_t top = b->top;
    int32_t w = s.youngIndex >> 6;
    uint64_t bits = w < kYoungBitWords ? b->youngBits[w] & (~uint64_t{0} << (s.youngIndex & 63)) : 0;
    for (;;) {
      if (bits == 0) {
        FlushYoungSweep(k, b, w);
        while (bits == 0 && ++w < kYoungBitWords && w * 64 < top) bits = b->youngBits[w];
        if (bits == 0) break;
      }
      const int32_t i = w * 64 + __builtin_ctzll(bits);
      if (i >= top) break;
      const uint64_t bit = bits & (~bits + 1);
      bits &= bits - 1;
      if (timed && --untilCheck == 0) {
        untilCheck = checkInterval;
        visited += checkInterval;
        if ((g_SliceLimit > 0 && visited >= g_SliceLimit * 32) || Clock_NowMicros() > deadline) {
          FlushYoungSweep(k, b, w);
          s.youngIndex = i;
          return false;
        }
      }
      ZRObjectBase* o = YoungHeap_ObjectAt(b, i);
      const uint32_t flags = YoungCell_Flags(o);  // (a deleted object's cell is plain memory)
      if ((flags & (kYoungFreedFlag | kYoungDeadFlag)) != 0 || YoungCell_Slot(o) >= 0) {
        k.cleared |= bit;
        continue;
      }
      if (o->m_creationEpoch == epoch) {  // made during this collection: the next one sweeps it
        FlushYoungSweep(k, b, w);
        s.youngIndex = i;
        return true;
      }
      // Cells lie one after another: the one after next is fetched ahead.
      ObjectGC_PrefetchObject(YoungHeap_ObjectAt(b, i + 2));
      if (o->m_markEpoch != epoch) {
        if (handOver && o->m_members == nullptr && o->m_weakRefs == nullptr && o->m_weakRefCount == 0 &&
            ObjectKind_IsPooled(o->m_objectKind) && ((flags & OBJECT_FLAG_REMEMBERED) == 0 || (flags & OBJECT_FLAG_YOUNG_SET) != 0)) {
          // A dead object with nothing to release, in no hashed set: what
          // SweepDeadYoung and the release to its block would do, in place.
          o->m_flags = (flags & ~(OBJECT_FLAG_YOUNG_SET | OBJECT_FLAG_REMEMBERED)) | kYoungDeadFlag | kYoungFreedFlag;
          o->m_prototype = nullptr;
          o->m_gcSlot = -1;
          k.cleared |= bit;
          ++k.died;
          continue;
        }
        FlushYoungSweep(k, b, w);
        --heap.youngCount;
        SweepDeadYoung(o);
        continue;
      }
      const uint32_t age = ((flags & kYoungAgeMask) >> kYoungAgeShift) + 1;
      if (registerAll || age >= kYoungSweepsBeforeRegistration) {
        o->m_flags = flags & ~kYoungAgeMask;
        k.cleared |= bit;
        ++k.promoted;
        FlushYoungSweep(k, b, w);
        RegisterSurvivor(o);
      } else {
        o->m_flags = (flags & ~kYoungAgeMask) | (age << kYoungAgeShift);
        ++k.left;
      }
    }
    FlushYoungSweep(k, b, w < kYoungBitWords ? w : kYoungBitWords - 1);
    YoungBlock* const next = b->next;
    if (s.youngLeft == 0 && b != heap.current) {
      // Nothing young is left in it: off the young list.
      if (s.youngPrevious != nullptr)
        s.youngPrevious->next = next;
      else
        heap.youngHead = next;
      b->next = nullptr;
      b->young = false;
      if (b->live == 0) {
        b->next = heap.emptied;
        heap.emptied = b;
      }
    } else {
      s.youngPrevious = b;
    }
    s.youngBlock = next;
    s.youngIndex = 0;
    s.youngLeft = 0;
  }
  return true;
}

// Free blocks whose pages a frame's step gives back to the system, at most.
constexpr int32_t kYoungReleasesPerStep = 4;
// The most young-heap blocks in use lately, decaying by a sixteenth a sweep. A
// frame's sweep gives back only the pages above it: a game whose young objects
// rise and fall between sweeps would otherwise hand the same pages back and
// fault them in again every cycle, while pages above a lasting drop still go
// back within a few dozen sweeps. A full collection gives back all above the
// young heap's plain reserve and starts the peak again.
int32_t g_YoungPeakBlocks = 0;

// Free blocks a sweep's end may give their pages back.
int32_t YoungReleasesAfterSweep(bool full) {
  const YoungHeapState& n = g_YoungHeap;
  if (full) {
    g_YoungPeakBlocks = 0;
    return 0x7FFFFFFF;
  }
  // Blocks are only freed at a sweep's end: the blocks in use now are the most
  // since the last one.
  g_YoungPeakBlocks = std::max(n.blockCount, g_YoungPeakBlocks - std::max(1, g_YoungPeakBlocks / 16));
  const int32_t backed = n.blockCount + n.committedFreeCount;
  return std::clamp(backed - g_YoungPeakBlocks, 0, kYoungReleasesPerStep);
}

// After the sweep: the weak-target list keeps the young objects still to be
// swept, and blocks emptied meanwhile become free (not before: an object freed
// by this sweep may still be read by one freed after it, through a prototype).
void EndYoungSweep(bool full) {
  YoungHeapState& n = g_YoungHeap;
  int32_t kept = 0;
  for (int32_t i = 0; i < n.weakTargetCount; ++i) {
    ZRObjectBase* o = n.weakTargets[i];
    if (YoungHeap_IsYoung(o)) n.weakTargets[kept++] = o;
  }
  n.weakTargetCount = kept;
  YoungHeap_RecycleEmptied(YoungReleasesAfterSweep(full));
}

// Sweeps until the pass ends (true) or, unless full, the deadline passes.
bool SweepSlice(bool full, int64_t deadline) {
  SweepPass& s = g_Sweep;
  if (!s.youngDone) {
    if (!SweepYoungSlice(full, deadline)) return false;
    s.youngDone = true;
  }
  const int32_t n = s.n;
  const int32_t low = s.low;
  const int32_t high = std::min(s.high, g_GCSlotTable.capacity);
  int32_t words = 0;
  for (; s.word * 32 < high && s.occupiedSeen < s.liveAtStart; ++s.word) {
    if (!full && g_SliceLimit > 0 && words >= g_SliceLimit) return false;
    if (!full && ++words % kSweepCheckWords == 0 && Clock_NowMicros() > deadline) return false;
    const int32_t word = s.word;
    const uint32_t bits = word < g_GC.bitWords ? g_GC.bits[word] : 0u;
    if (bits == 0xFFFFFFFFu) {
      s.occupiedSeen += 32;
      continue;
    }
    const int32_t base = word * 32;
    uint32_t inRange = ~0u;
    if (low > base) inRange &= ~0u << (low - base);
    if (high - base < 32) inRange &= (1u << (high - base)) - 1u;
    // The unmarked slots of the word in order, then a count of the marked ones
    // that still hold an object (a freed one's slot may keep its bit): counted
    // after the frees, the count never runs ahead of the objects seen.
    for (uint32_t unmarked = ~bits & inRange; unmarked != 0; unmarked &= unmarked - 1) {
      const int32_t slot = base + __builtin_ctz(unmarked);
      ZRObjectBase* o = g_GCSlotTable.objects[slot];
      if (o == nullptr) continue;  // (empty stretches cost one load a slot)
      const int32_t ahead = slot + kPrefetchDistance;
      if (ahead < high && !SlotMarked(ahead) && HintOf(ahead) <= n) PrefetchSlot(ahead, high);
      ++s.occupiedSeen;
      if (HintOf(slot) > n || o->m_generation > n) continue;  // (Doomed, with its mark known clear)
      if (o->m_gcSlot != slot && g_MainConsole != nullptr)
        g_MainConsole->Output("Entry in wrong slot - entry = %d, actual = %d\n", o->m_gcSlot, slot);
      if (o->m_flags & OBJECT_FLAG_REMEMBERED) {
        // An object sits only in the sets of its own generation and younger ones
        // (generations 0 to n hold every set it can be in).
        const int32_t own = std::min(ClampGeneration(o->m_generation), n);
        GC_ForgetBarrierMemo();
        int32_t g = 0;
        if (o->m_flags & OBJECT_FLAG_YOUNG_SET) {  // (generation 0's young part: the flag)
          o->m_flags &= ~OBJECT_FLAG_YOUNG_SET;
          g = 1;
        }
        for (; g <= own; ++g)
          if (ObjectSet* set = g_GCGenerations[g].rememberedSet) ObjectSet_Remove(set, o);
        o->m_flags &= ~OBJECT_FLAG_REMEMBERED;
      }
      ++s.collected;
      ++g_GC.totalFreed;
      SetHint(slot, 0);
      ClearWeakTarget(slot);
      if (!s.handOver) {
        // Reclaim gives the slot back through the object's own slot number; a
        // table entry that disagrees is cleared here.
        if (o->m_gcSlot != slot) {
          g_GCSlotTable.objects[slot] = nullptr;
          --g_GCSlotTable.used;
        }
        o->Reclaim(true);
      } else {
        if (!ObjectBase_IsPlain(o))
          o->PreFree();
        else if (o->m_weakRefs != nullptr || o->m_weakRefCount != 0)  // (all the base pre-free would do)
          o->ZRObjectBase::PreFree();
        if (o->m_gcSlot == slot && o->ReleasableInSweep()) {
          // A plain object whose release needs nothing the GC thread would do
          // better (no members beyond a small map of plain values): freed here,
          // of whatever generation. Handing it over would make the next
          // collection wait for the thread, which a loaded machine may not run
          // for many frames while the young objects pile up.
          o->m_gcSlot = -1;
          GCSlotTable_ReleaseSlot(&g_GCSlotTable, slot);
          o->ReleaseInSweep();
          continue;
        }
        if (o->m_gcSlot != slot) {
          g_GCSlotTable.objects[slot] = nullptr;
          --g_GCSlotTable.used;
          o->m_gcSlot = -1;
        } else {
          GC_ReleaseSlot(&g_GCSlotTable, o);
        }
        GCHandOver_Append(o);
      }
    }
    for (uint32_t marked = bits & inRange; marked != 0; marked &= marked - 1)
      if (g_GCSlotTable.objects[base + __builtin_ctz(marked)] != nullptr) ++s.occupiedSeen;
  }
  return true;
}

// Step 11: remembered sets follow the promotion of their generations. The shift
// itself only passes the sets up a generation; what it moves entry by entry runs
// in slices while the compaction runs (after the sweep, nothing but the write
// barrier touches the sets until the collection ends, and the barrier only
// inserts), in this order:
// - large sets are made for the generations that gain entries, cleared a part a
//   slice (zeroing megabytes at once would stall the frame); until one is
//   ready its generation keeps the set it has, which the barrier fills, and
//   which is then poured into the new one;
// - the young set's registered members move to generation 1's set: they are
//   generation 0's, which the compaction promotes. Until an entry is moved, its
//   flag keeps it remembered, as for any young-set member: the barrier files a
//   store of it under generation 1 (BarrierGeneration) and nothing that drops
//   a flag runs before the collection ends;
// - the detached sets are poured into their new generations' sets.
struct PreparedSet {
  ObjectSet* set = nullptr;  // not yet cleared: attached to no generation
  int32_t generation = 0;
  size_t cleared = 0;        // bytes of its table cleared so far
};
struct PendingShift {
  PreparedSet prepared[3];
  int32_t preparedCount = 0;
  ObjectSet* from[4] = {nullptr, nullptr, nullptr, nullptr};  // detached; from[i] is poured into generation into[i]'s set
  int32_t into[4] = {0, 0, 0, 0};
  int32_t count = 0;
  int32_t cursor = 0;                                // next entry of from[0]
  // The young set's entries [0, youngEnd) as the shift began: its registered
  // members move to generation 1's set (where generation 0's set went), walked
  // from youngCursor, the kept ones compacted below youngKept. Entries the
  // barrier appends meanwhile lie past youngEnd and stay.
  bool youngPending = false;
  int32_t youngEnd = 0;
  int32_t youngCursor = 0;
  int32_t youngKept = 0;
};
PendingShift g_Shift;

constexpr int32_t kShiftCheckInterval = 256;  // entries between clock reads
constexpr size_t kClearPart = 64 * 1024;       // bytes of a new set cleared between clock reads

// A set poured into generation `into`'s set (an empty one goes at once). At
// most four are detached: generation n-2's and the three a new set replaces.
void PourLater(ObjectSet* from, int32_t into) {
  PendingShift& p = g_Shift;
  if (from == nullptr) return;
  if (from->count == 0) {
    ObjectSet_Destroy(from);
    return;
  }
  p.from[p.count] = from;
  p.into[p.count++] = into;
}

// Generation g's set will hold about `entries` by the end of the shift: a set
// of that size is made for it unless the one it has already holds that many
// without growing (each doubling on the way would rebuild the table inside a
// store's barrier or a pour slice).
void PrepareSet(int32_t g, int64_t entries) {
  PendingShift& p = g_Shift;
  int64_t capacity = 16;
  while (capacity < 0x40000000 && capacity < 2 * entries) capacity *= 2;
  const ObjectSet* attached = g_GCGenerations[g].rememberedSet;
  if ((attached != nullptr && attached->capacity >= capacity) || p.preparedCount >= 3) return;
  ObjectSet* set = ObjectSet_CreateUncleared(static_cast<int32_t>(capacity));
  if (set->entries == nullptr) {  // (out of memory, reported: the sets grow as they fill)
    ObjectSet_Destroy(set);
    return;
  }
  p.prepared[p.preparedCount++] = PreparedSet{set, g, 0};
}

// Generations n-2 down to 1 take the sets of the generation below them,
// generation 0 a fresh one; generation n-2's set is poured into generation n-1's.
void BeginShift(int32_t n) {
  g_GC.promoting = false;
  if (n < 2) return;
  GC_ForgetBarrierMemo();
  CloseYoungSetWalk();  // (marking has ended: no walk is under way)
  PendingShift& p = g_Shift;
  p = PendingShift{};
  p.youngPending = true;
  p.youngEnd = g_YoungHeap.youngSetCount;
  const auto countOf = [](const ObjectSet* set) -> int64_t { return set != nullptr ? set->count : 0; };
  const int64_t leaving = countOf(g_GCGenerations[0].rememberedSet);
  ObjectSet* young = g_GCGenerations[n - 2].rememberedSet;
  for (int32_t g = n - 2; g >= 1; --g) g_GCGenerations[g].rememberedSet = g_GCGenerations[g - 1].rememberedSet;
  g_GCGenerations[0].rememberedSet = ObjectSet_Create(16);
  // The young set's members that move (at most this many) go to generation 1.
  const int64_t moving = p.youngEnd;
  // Generation 0 fills again to about as many entries as it had before the
  // next shift.
  PrepareSet(0, leaving);
  if (n >= 3) PrepareSet(1, countOf(g_GCGenerations[1].rememberedSet) + moving);
  PrepareSet(n - 1, countOf(young) + countOf(g_GCGenerations[n - 1].rememberedSet) + (n == 2 ? moving : 0));
  PourLater(young, n - 1);
}

// Runs the shift until it is complete (true) or, unless full, the deadline passes.
bool ShiftSlice(bool full, int64_t deadline) {
  PendingShift& p = g_Shift;
  int32_t poured = 0;
  // Every slice moves on by at least one entry: a slice that starts past its
  // deadline (a slow frame) would otherwise stop at the same entry for ever.
  bool moved = false;
  while (p.preparedCount > 0) {
    PreparedSet& prepared = p.prepared[p.preparedCount - 1];
    for (;;) {
      if (!full && moved && ((g_SliceLimit > 0 && poured >= g_SliceLimit) || Clock_NowMicros() > deadline)) return false;
      const bool done = ObjectSet_ClearPart(prepared.set, &prepared.cleared, full ? SIZE_MAX : kClearPart);
      moved = true;
      ++poured;
      if (done) break;
    }
    // Ready: it takes the generation's place, and what the generation had is poured into it.
    GC_ForgetBarrierMemo();
    GCGeneration& gen = g_GCGenerations[prepared.generation];
    ObjectSet* had = gen.rememberedSet;
    gen.rememberedSet = prepared.set;
    --p.preparedCount;
    PourLater(had, prepared.generation);
  }
  if (p.youngPending) {
    YoungHeapState& heap = g_YoungHeap;
    ObjectSet* into = GCGeneration_RememberedSet(&g_GCGenerations[1]);
    for (; p.youngCursor < p.youngEnd; ++p.youngCursor, moved = true) {
      if (!full && g_SliceLimit > 0 && poured >= g_SliceLimit) return false;
      if (!full && moved && (p.youngCursor % kShiftCheckInterval) == kShiftCheckInterval - 1 &&
          Clock_NowMicros() > deadline)
        return false;
      ZRObjectBase* o = heap.youngSet[p.youngCursor];
      if ((YoungCell_Flags(o) & OBJECT_FLAG_YOUNG_SET) == 0) continue;
      if (o->m_gcSlot < 0) {
        heap.youngSet[p.youngKept++] = o;
        continue;
      }
      ++poured;
      o->m_flags &= ~OBJECT_FLAG_YOUNG_SET;
      ObjectSet_Insert(into, o, o);
    }
    // What the barrier appended meanwhile moves down after the kept entries.
    const int32_t appended = heap.youngSetCount - p.youngEnd;
    if (appended > 0 && p.youngKept < p.youngEnd)
      std::memmove(heap.youngSet + p.youngKept, heap.youngSet + p.youngEnd, sizeof(ZRObjectBase*) * static_cast<size_t>(appended));
    heap.youngSetCount = p.youngKept + std::max(appended, 0);
    p.youngPending = false;
  }
  while (p.count > 0) {
    ObjectSet* from = p.from[0];
    ObjectSet* into = GCGeneration_RememberedSet(&g_GCGenerations[p.into[0]]);
    for (; p.cursor < from->capacity; ++p.cursor, moved = true) {
      if (!full && g_SliceLimit > 0 && poured >= g_SliceLimit) return false;
      if (!full && moved && (p.cursor % kShiftCheckInterval) == kShiftCheckInterval - 1 &&
          Clock_NowMicros() > deadline)
        return false;
      void* key = from->entries[p.cursor].key;
      if (key == nullptr) continue;
      ++poured;
      static_cast<ZRObjectBase*>(key)->m_flags |= OBJECT_FLAG_REMEMBERED;  // (every entry carries it already)
      ObjectSet_Insert(into, key, key);
    }
    ObjectSet_Destroy(from);
    for (int32_t i = 1; i < p.count; ++i) {
      p.from[i - 1] = p.from[i];
      p.into[i - 1] = p.into[i];
    }
    p.from[--p.count] = nullptr;
    p.cursor = 0;
  }
  return true;
}

// Step 12: promotion and compaction of the collected generations' slots. The
// pass only moves live objects, so it may run in slices over several frames:
// while it runs, the compacted range stays closed to new objects (they get slots
// outside it) and no new collection starts.
struct Compaction {
  int32_t n = 0;
  int32_t low = 0;
  int32_t high = -1;
  int32_t cursor = 0;  // next slot to visit
  int32_t next = 0;    // every slot below it is occupied by a compacted object
  // Step 13's figures, applied when the pass ends.
  int32_t counter = 0;
  int32_t collected = 0;
  int64_t elapsed = 0;
};
Compaction g_Compaction;

constexpr int32_t kCompactionCheckInterval = 256;  // slots between clock reads
// A compaction slice may run this long past the marking target: the pass touches
// every object of the range once, and a collection cannot start before it ends.
constexpr int64_t kCompactionExtraMicros = 250;

// Resets the slot ranges of generations 0..n and closes [low, high] to new objects.
void BeginCompaction(int32_t n) {
  Compaction& k = g_Compaction;
  k.n = n;
  k.low = 0x7FFFFFFF;
  k.high = -1;
  for (int32_t g = 0; g <= n && g < kGCGenerationCount; ++g) {
    k.low = std::min(k.low, g_GCGenerations[g].lowSlot);
    k.high = std::max(k.high, g_GCGenerations[g].highSlot);
    g_GCGenerations[g].lowSlot = 0x7FFFFFFF;
    g_GCGenerations[g].highSlot = -1;
  }
  k.high = std::min(k.high, g_GCSlotTable.capacity - 1);
  k.cursor = k.low;
  k.next = k.low;
  if (k.high >= k.low) {
    g_GCCollectLow = k.low;
    g_GCCollectHigh = k.high + 1;
  }
}

// The end of a pass that ran in slices: the objects made meanwhile were given
// slots above the closed range, and the next collection of generation 0 would
// reach up to them over the emptied stretch between (a range that grows by
// every sliced pass, with the sweep and the next compaction walking all of it).
// They are moved down after the compacted objects, as far as the emptied
// stretch takes them; they keep their generation (they were not collected).
void PackObjectsMadeDuringPass() {
  Compaction& k = g_Compaction;
  GCSlotTable& t = g_GCSlotTable;
  GCGeneration& young = g_GCGenerations[0];
  const int32_t top = std::min(young.highSlot, t.capacity - 1);
  int32_t slot = k.high + 1;
  bool moved = false;
  for (; slot <= top && k.next <= k.high; ++slot) {
    ZRObjectBase* o = t.objects[slot];
    if (o == nullptr || o->m_generation != 0 || o->m_gcSlot != slot) continue;
    const int32_t at = k.next++;
    t.objects[at] = o;
    t.objects[slot] = nullptr;
    o->m_gcSlot = at;
    MoveWeakTarget(slot, at);
    SetHint(slot, 0);
    SetHint(at, 0);
    GCGeneration_AddSlot(&young, at);
    moved = true;
  }
  // Every object of generation 0 now lies below the stretch's end, unless the
  // stretch filled up first.
  if (moved && slot > top) young.highSlot = k.next - 1;
}

// Runs the pass until it ends (true) or, unless full, the deadline passes.
bool CompactSlice(bool full, int64_t deadline) {
  Compaction& k = g_Compaction;
  GCSlotTable& t = g_GCSlotTable;
  const int32_t n = k.n;
  if (k.high < k.low) return true;
  // As with the shift, every slice moves on by at least one slot.
  bool moved = false;
  int32_t placed = 0;
  for (; k.cursor <= k.high; ++k.cursor, moved = true) {
    if (!full && moved && ((k.cursor - k.low) % kCompactionCheckInterval) == kCompactionCheckInterval - 1 &&
        Clock_NowMicros() > deadline)
      return false;
    const int32_t slot = k.cursor;
    ZRObjectBase* o = t.objects[slot];
    if (o != nullptr && !full && g_SliceLimit > 0 && placed++ >= g_SliceLimit) return false;
    if (o == nullptr) {
      // A run of empty slots is passed in one go, up to the next clock read.
      const int32_t blockEnd =
          std::min(k.high, k.low + ((slot - k.low) / kCompactionCheckInterval) * kCompactionCheckInterval +
                               kCompactionCheckInterval - 2);
      while (k.cursor < blockEnd && t.objects[k.cursor + 1] == nullptr) ++k.cursor;
      continue;
    }
    PrefetchSlot(slot + kPrefetchDistance, k.high + 1);
    if (o->m_generation < n - 1) ++o->m_generation;
    int32_t at = slot;
    if (k.next < slot) {
      t.objects[k.next] = o;
      t.objects[slot] = nullptr;
      o->m_gcSlot = k.next;
      at = k.next;
      SetHint(slot, 0);
      MoveWeakTarget(slot, at);
    }
    SetHint(at, o->m_generation);
    k.next = at + 1;
    GCGeneration_AddSlot(&g_GCGenerations[ClampGeneration(o->m_generation)], at);
  }
  PackObjectsMadeDuringPass();
  // The free list: one range from the first slot after the compacted ones to the end.
  const int32_t next = k.next;
  if (next < t.capacity) {
    if (t.freeRangeCapacity < 2) GCSlotTable_ReserveRanges(&t, 2);
    if (t.freeRangeCapacity >= 2) {
      t.freeRanges[0] = next;
      t.freeRanges[1] = t.capacity - 1;
      t.freeRangeLength = 2;
    }
  } else {
    t.freeRangeLength = 0;
  }
  t.hint = next < t.capacity ? next : 0;
  return true;
}

// Step 13.
void UpdateStatistics(int32_t n, int32_t counter, int64_t elapsed, int32_t collected) {
  GCGeneration& gen = g_GCGenerations[n];
  const int32_t touched = g_GC.touched;
  gen.lastCollected = collected;
  if (gen.lastCollection == -1) {
    gen.refCollected = collected;
    gen.refTouched = touched;
    gen.refGeneration = n;
  } else if (counter - gen.lastCollection > 1) {
    gen.refGeneration = n;
    for (int32_t g = n + 1; g < kGCGenerationCount; ++g) {
      GCGeneration& older = g_GCGenerations[g];
      if (older.lastCollection <= gen.lastCollection) continue;
      older.refTouched = older.lastTouched;
      older.refShare = older.lastTouched > 0 ? static_cast<float>(older.lastCollected) / older.lastTouched
                                             : kShareAfterReset;
      older.refMaxAge = older.maxAge;
      older.refGeneration = g;
    }
  }
  gen.maxAge = g_GC.maxAgeFound;
  gen.lastCollection = counter;
  gen.lastTouched = touched;
  gen.traversalMicros += elapsed;
}

}  // namespace

// ---------------------------------------------------------------- thread check

bool GC_ReportOffMainThread(const char* what) {
  if (ObjectGC_IsMainThread()) return true;
  Thread_RequireMainThread(what);
  return false;
}

// ---------------------------------------------------------------- write barrier

namespace {

// The container the write barrier last entered into the remembered sets of the
// generations between a stored object's and its own: its generation then, and
// the youngest set it went into. Stores into the same container (an array
// filled in a loop) skip the look-ups that would find it present. Every change
// that takes entries out of the sets or replaces them forgets it.
struct BarrierMemo {
  ZRObjectBase* container = nullptr;
  int32_t generation = -1;
  int32_t lowest = kGCGenerationCount;
};
BarrierMemo g_BarrierMemo;

void NoteWeakTarget(ZRObjectBase* target) {
  const int32_t slot = target->m_gcSlot;
  if (slot == -1 && YoungHeap_IsYoung(target)) {
    YoungHeap_WeakTargetAppend(target);
    return;
  }
  if (slot < 0 || slot >= g_GCSlotTable.capacity) return;
  if (slot >= g_GC.genHintSize) GrowHints();
  if (slot >= g_GC.genHintSize || g_GC.weakTarget[slot] != 0) return;
  g_GC.weakTarget[slot] = 1;
  ++g_GC.weakTargetCount;
}

}  // namespace

namespace {

// The generation the barrier files an object under. While a compaction runs in
// slices, the objects of its range it has not reached yet still carry the
// generation they are about to leave, but the remembered sets were already
// shifted for the promotion: such an object counts as one generation older, as
// it will be once the pass reaches it. (Filed under its old generation, a store
// of a new object into a container the pass is about to promote would leave no
// record at all, and the next young collection would free the new object.)
inline int32_t BarrierGeneration(const ZRObjectBase* o) {
  const int32_t g = o->m_generation;
  if (__builtin_expect(g_GC.state != GC_STATE_COMPACTING, 1)) return g;
  const Compaction& k = g_Compaction;
  const int32_t slot = o->m_gcSlot;
  return slot >= k.cursor && slot <= k.high && g < k.n - 1 ? g + 1 : g;
}

// While marking: a stored object of the collection not yet marked is queued
// when its container is done with (marked) or outside the collection.
inline void QueueStoredWhileMarking(ZRObjectBase* container, ZRObjectBase* stored) {
  if (InCollection(stored) && !IsMarked(stored) && stored->m_generation <= g_ObjectGC.oldestGeneration) {
    if (IsMarked(container) || !InCollection(container)) GC_PushForMark(stored, false);
  }
}

// The record of a store into an older container (cg and sg as BarrierGeneration
// files the two): the stored object goes into its generation's remembered set,
// the container into the sets of the generations strictly between.
// Generation 0's young part: a flag and a list entry, no hashing. The object
// leaves it by losing the flag (when it dies, or moves with the set at a
// shift); the list drops such entries when it is next walked.
inline void EnterYoungSet(ZRObjectBase* stored) {
  if ((stored->m_flags & OBJECT_FLAG_YOUNG_SET) == 0) {
    stored->m_flags |= OBJECT_FLAG_YOUNG_SET | OBJECT_FLAG_REMEMBERED;
    YoungHeap_YoungSetAppend(stored);
  }
}

__attribute__((noinline)) void RecordOlderToYounger(ZRObjectBase* container, ZRObjectBase* stored, int32_t cg,
                                                    int32_t sg) {
  if (sg == 0 && YoungHeap_Contains(stored)) {
    EnterYoungSet(stored);
  } else {
    stored->m_flags |= OBJECT_FLAG_REMEMBERED;
    ObjectSet* set = g_GCGenerations[sg].rememberedSet;
    ObjectSet_Insert(set != nullptr ? set : GCGeneration_RememberedSet(&g_GCGenerations[sg]), stored, stored);
  }
  container->m_flags |= OBJECT_FLAG_REMEMBERED;
  BarrierMemo& memo = g_BarrierMemo;
  const bool known = memo.container == container && memo.generation == cg;
  if (known && memo.lowest <= sg + 1) return;  // a store into the same container: already in those sets
  bool entered = true;
  for (int32_t g = sg + 1; g < cg; ++g)
    entered = GCGeneration_RememberedSet(&g_GCGenerations[g])->Insert(container) && entered;
  if (!entered) {
    GC_ForgetBarrierMemo();
    return;
  }
  memo.lowest = known ? std::min(memo.lowest, sg + 1) : sg + 1;
  memo.container = container;
  memo.generation = cg;
}

// A store while a collection of generation 2 or older marks or sweeps, before
// its remembered-set shift. Records made now are shifted with their sets and
// their objects promoted with them (a young object made before the collection
// is registered by the sweep, then promoted), so they come out right, but for
// the young objects made during the collection: the sweep leaves them young
// and nothing promotes them. Such an object's entry in the young set stays
// where it is while its holder grows a generation older (unless the holder was
// made during the collection too) and the holder's records move one set up. So
// the store enters the object into the young set, and a holder already older
// than generation 0 into set 0 as well (set 1 after the shift; the sets above
// come from the ordinary record).
void RecordForPromotion(ZRObjectBase* container, ZRObjectBase* stored, int32_t cg) {
  if (stored->m_gcSlot != -1 || stored->m_creationEpoch != g_ObjectGC.epoch || !YoungHeap_Contains(stored)) return;
  if (cg <= 0 && container->m_gcSlot < 0 && !InCollection(container)) return;
  EnterYoungSet(stored);
  if (cg <= 0) return;
  container->m_flags |= OBJECT_FLAG_REMEMBERED;
  GCGeneration_RememberedSet(&g_GCGenerations[0])->Insert(container);
}

// The barrier's work beyond its common cases: weak-reference entries, stores
// while a collection that promotes runs, and stores while a compaction runs in
// slices.
__attribute__((noinline)) void WriteBarrierSlow(ZRObjectBase* container, ZRObjectBase* stored) {
  // A weak reference entered in its target's list passes here (target, reference).
  if (stored->m_objectKind == OBJECT_KIND_WEAKREF && static_cast<CWeakRef*>(stored)->m_target == container)
    NoteWeakTarget(container);
  if (g_GC.state == GC_STATE_MARKING) QueueStoredWhileMarking(container, stored);
  const int32_t cg = BarrierGeneration(container);
  const int32_t sg = BarrierGeneration(stored);
  if (cg > sg && sg >= 0 && cg < kGCGenerationCount) RecordOlderToYounger(container, stored, cg, sg);
  if (g_GC.promoting && sg == 0) RecordForPromotion(container, stored, cg);
}

}  // namespace

namespace {

// The barrier on the main thread. Outside a sliced compaction and for every
// object but a weak reference, the slow path's work in line: the marking
// check, nothing for a store into an object no older than the stored one, and
// for a young object stored into the container the barrier met last (already
// in the sets between) only its entry in the young set (once); every other
// store between generations is recorded as the slow path records it.
inline void WriteBarrierOnMainThread(ZRObjectBase* container, ZRObjectBase* stored) {
  const int32_t state = g_GC.state;
  if (__builtin_expect(state != GC_STATE_COMPACTING && !g_GC.promoting && stored->m_objectKind != OBJECT_KIND_WEAKREF, 1)) {
    if (state == GC_STATE_MARKING) QueueStoredWhileMarking(container, stored);
    const int32_t cg = container->m_generation;
    const int32_t sg = stored->m_generation;
    if (cg <= sg && sg >= 0) return;
    if (sg < 0 || cg >= kGCGenerationCount) return;  // (what the slow path records nothing for)
    const BarrierMemo& memo = g_BarrierMemo;
    if (sg == 0 && memo.container == container && memo.generation == cg && memo.lowest <= 1 &&
        YoungHeap_Contains(stored)) {
      const uint32_t flags = stored->m_flags;
      if ((flags & OBJECT_FLAG_YOUNG_SET) == 0) {
        YoungHeapState& heap = g_YoungHeap;
        if (__builtin_expect(heap.youngSetCount >= heap.youngSetCapacity, 0)) {
          RecordOlderToYounger(container, stored, cg, sg);
          return;
        }
        stored->m_flags = flags | OBJECT_FLAG_YOUNG_SET | OBJECT_FLAG_REMEMBERED;
        heap.youngSet[heap.youngSetCount++] = stored;
      }
      container->m_flags |= OBJECT_FLAG_REMEMBERED;
      return;
    }
    RecordOlderToYounger(container, stored, cg, sg);
    return;
  }
  WriteBarrierSlow(container, stored);
}

// A barrier whose thread is not known to be the main one: the installed check
// decides (off the main thread the store is reported and not recorded).
__attribute__((noinline)) void WriteBarrierCheckingThread(ZRObjectBase* container, ZRObjectBase* stored) {
  if (!GC_OnMainThread("You are copying a struct/array to another struct/array or a data structure on a thread"))
    return;
  WriteBarrierOnMainThread(container, stored);
}

}  // namespace

void GC_WriteBarrier(ZRObjectBase* container, ZRObjectBase* stored) {
  GCBarrierStats& stats = g_GCBarrierStats;
  ++stats.writeBarrierCalls;
  stats.lastBarrierContainer = container;
  stats.lastBarrierStored = stored;
  if (container == nullptr || stored == nullptr) return;
  // The main thread with its answer known (what ObjectGC_IsMainThread reads
  // first) takes the barrier without a call; every other case asks through
  // the out-of-line path.
  if (__builtin_expect(t_ObjectGCMainThread <= 0, 0)) {
    WriteBarrierCheckingThread(container, stored);
    return;
  }
  WriteBarrierOnMainThread(container, stored);
}

void GC_ForgetBarrierMemo() { g_BarrierMemo = BarrierMemo{}; }

void GC_NoteDroppedReference(ZRObjectBase* object) {
  if (object == nullptr) return;
  ++g_GCBarrierStats.droppedReferenceCalls;
  g_GCBarrierStats.lastDropped = object;
  const int32_t g = object->m_generation;
  if (g >= 0 && g < kGCGenerationCount && g > g_GC.droppedHint) g_GC.droppedHint = g;
}

// ---------------------------------------------------------------- container stack

GCContainerStack g_ContainerStack = {};

void GC_PushContainerGrow(ZRObjectBase* object) {
  GCContainerStack& s = g_ContainerStack;
  if (s.depth >= s.capacity) {
    int32_t capacity = s.capacity ? s.capacity * 2 : 1;
    auto* objects = static_cast<ZRObjectBase**>(
        MM_REALLOC(s.objects, sizeof(ZRObjectBase*) * static_cast<size_t>(capacity)));
    if (!objects) return;
    s.objects = objects;
    s.capacity = capacity;
  }
  s.objects[s.depth++] = object;
}

void GC_ResetBarrierStats() {
  g_GCBarrierStats = {};
  if (g_ContainerStack.objects) MM_FREE(g_ContainerStack.objects);
  g_ContainerStack = {};
}

// ---------------------------------------------------------------- settings

void GC_Enable(bool on) { g_GC.autoCollect = on; }
bool GC_IsEnabled() { return g_GC.autoCollect; }
void GC_RequestCollection() { g_GC.requested = true; }
void GC_SetTargetFrameTime(int64_t micros) { g_GC.targetMicros = micros < 0 ? 0 : micros; }
int64_t GC_GetTargetFrameTime() { return g_GC.targetMicros; }
void GC_SetThreadedSweep(bool on) { g_GC.threadedSetting = on; }
bool GC_GetThreadedSweep() { return g_GC.threadedSetting; }
void GC_SetHeadless(bool on) { g_GC.headless = on; }
int32_t GC_GetAllocGeneration() { return g_ObjectGC.allocGeneration; }
void GC_SetAllocGeneration(int32_t generation) { g_ObjectGC.allocGeneration = ClampGeneration(generation); }

// ---------------------------------------------------------------- marking services

void GC_Init() {
  g_ObjectGC.pushForMark = GC_OfferForMark;
  g_ObjectGC.collectorOn = true;
  if (g_GC.initialised) return;
  g_GC.initialised = true;
  g_ObjectGC.oldestGeneration = kAllGenerations;
  if (g_ObjectGC.disposeSlot < 0) g_ObjectGC.disposeSlot = Variable_FindOrAddSlot("@@Dispose@@");
}

namespace {

// (Without force, the refusals are ObjectGC_OfferRefused's.)
inline void PushForMark(ZRObjectBase* object, bool force) {
  ++g_GCMarkWork;
  if (object == nullptr) return;
  if (object->m_flags & OBJECT_FLAG_QUEUED) return;
  if (IsMarked(object)) return;
  if (!force && object->m_generation > g_ObjectGC.oldestGeneration) return;
  if (MarkLeafNow(object)) return;
  object->m_flags |= OBJECT_FLAG_QUEUED;
  QueuePush(object, false, force);
}

}  // namespace

// The object base's hook: the offer itself, without a second call.
void GC_OfferForMark(ZRObjectBase* object, ZRObjectBase* /*container*/) { PushForMark(object, false); }

void GC_PushForMark(ZRObjectBase* object, bool force) { PushForMark(object, force); }

void GC_PushValueForMark(const RValue* value) {
  if (value != nullptr) QueuePush(const_cast<RValue*>(value), true, false);
}

void RValue_MarkReferenced(const RValue* value, ZRObjectBase* container) { ObjectGC_MarkValue(value, container); }

void GC_RemoveFromRememberedSets(ZRObjectBase* object) {
  if (object == nullptr) return;
  ShiftSlice(true, 0);  // a union still being poured is completed first
  const int32_t own = ClampGeneration(object->m_generation);
  for (int32_t g = 0; g <= own; ++g) GCGeneration_RemoveObject(&g_GCGenerations[g], object);
  object->m_flags &= ~(OBJECT_FLAG_REMEMBERED | OBJECT_FLAG_YOUNG_SET);
}

void GCGeneration_AddRoot(int32_t generation, ZRObjectBase* object, bool force) {
  if (object == nullptr || generation < 0 || generation >= kGCGenerationCount) return;
  if (!force && object->m_generation != generation) return;
  GCGeneration& gen = g_GCGenerations[generation];
  if (gen.rootCount >= gen.rootCapacity) {
    const int32_t capacity = gen.rootCapacity != 0 ? gen.rootCapacity * 2 : 1;
    auto* roots = static_cast<ZRObjectBase**>(MM_REALLOC(gen.roots, sizeof(ZRObjectBase*) * static_cast<size_t>(capacity)));
    if (roots == nullptr) return;
    gen.roots = roots;
    gen.rootCapacity = capacity;
  }
  gen.roots[gen.rootCount++] = object;
}

void GC_RememberGlobalStruct(ZRObjectBase* global) {
  GC_Init();
  if (global == nullptr) return;
  global->m_flags |= OBJECT_FLAG_REMEMBERED;
  ObjectSet* set = GCGeneration_RememberedSet(&g_GCGenerations[kGCGenerationCount - 1]);
  ObjectSet_Insert(set, global, global);
}

// ---------------------------------------------------------------- the worker

namespace {

// A collection of every generation that leaves the slot table mostly empty (a
// peak of millions of objects, a few thousand left) cuts the table down, and
// the mark bits and the per-slot hint tables with it: they are sized by the
// table, and nothing else would ever give their memory back.
constexpr int32_t kShrinkMinimumSlots = 4096;

void ShrinkSlotTable() {
  GCSlotTable& t = g_GCSlotTable;
  if (t.objects == nullptr || t.capacity <= kShrinkMinimumSlots || t.used >= t.capacity / 4) return;
  // One past the highest occupied slot. The compaction has just packed every
  // object of the generations into [low, next); when the objects below low make
  // up the rest of the count, nothing lies above. Otherwise (objects made before
  // the collector started, or during a sliced compaction) the empty top is
  // scanned.
  const Compaction& k = g_Compaction;
  int32_t end = -1;
  if (k.high >= k.low && k.low >= 0 && k.next >= k.low && k.next <= t.capacity) {
    int64_t occupied = k.next - k.low;
    for (int32_t i = 0; i < k.low; ++i) occupied += t.objects[i] != nullptr ? 1 : 0;
    if (occupied == t.used) end = k.next;
  }
  if (end < 0) {
    end = t.capacity;
    while (end > 0 && t.objects[end - 1] == nullptr) --end;
  }
  const int64_t want = std::max<int64_t>(kShrinkMinimumSlots, 2 * static_cast<int64_t>(std::max(end, t.used)));
  if (want > t.capacity / 2) return;
  const auto capacity = static_cast<int32_t>(want);
  Collector& c = g_GC;
  // The table is cut in place; the hint tables follow it.
  if (!GCSlotTable_Shrink(&t, capacity)) return;
  if (c.genHintSize > capacity) {
    // Marks above the new end were left by objects freed outside the collector.
    for (int32_t i = capacity; i < c.genHintSize; ++i) c.weakTargetCount -= c.weakTarget[i];
    if (c.weakTargetCount < 0) c.weakTargetCount = 0;
    GCTable_Trim(c.genHint, static_cast<size_t>(capacity));
    GCTable_Trim(c.weakTarget, static_cast<size_t>(capacity));
    c.genHintSize = capacity;
  }
  ResizeBitset(false);
}

// Step 13 and the end of a collection.
void FinishCollection() {
  Compaction& k = g_Compaction;
  UpdateStatistics(k.n, k.counter, k.elapsed, k.collected);
  g_GC.state = GC_STATE_IDLE;
  EmptyCollectedRange();
  g_GC.collectedThisFrame = true;
  if (k.n == kGCGenerationCount - 1) ShrinkSlotTable();
}

// Steps 10 to 13, once the sweep has ended within the step that began at
// stepStart: the hand-over, the remembered-set shift, and promotion and
// compaction (its first slice until the deadline, unless full).
void EndSweep(bool full, int64_t stepStart, int64_t deadline) {
  Collector& c = g_GC;
  const SweepPass& s = g_Sweep;
  const int32_t n = s.n;
  EndYoungSweep(full);
  // Step 10: hand-over.
  if (s.handOver) {
    if (g_GCHandOver.count > 0 || g_GCHandOver.batch.holderCount > 0) {
      GCHandOver_Publish();
    } else {
      g_GCHandOver.collectionTime.store(0, std::memory_order_relaxed);
    }
  }

  const int64_t compactStart = Clock_NowMicros();
  // Step 11.
  BeginShift(n);

  // Step 12, then 13 when the pass has ended.
  Compaction& k = g_Compaction;
  k.n = n;
  k.counter = s.counter;
  k.collected = s.collected;
  const int32_t survivors = c.touched;
  const bool compact = n >= 2 || (survivors > 0 && static_cast<double>(s.rangeWidth) / survivors > kSparseRange);
  EmptyCollectedRange();
  if (compact) {
    BeginCompaction(n);
    c.state = GC_STATE_COMPACTING;
    const bool done = ShiftSlice(full, deadline) && CompactSlice(full, deadline);
    const int64_t now = Clock_NowMicros();
    c.stepCompact = now - compactStart;
    k.elapsed = s.elapsed + (now - stepStart);
    if (!done) return;
  } else {
    ShiftSlice(true, 0);  // (only a collection of generation 2 or older shifts, and it always compacts)
    const int64_t now = Clock_NowMicros();
    k.elapsed = s.elapsed + (now - stepStart);
    c.stepCompact = now - compactStart;
  }
  FinishCollection();
}

}  // namespace

// How this worker departs from a collection that marks over frames and then
// sweeps, shifts and compacts in one go (all so that no frame's step runs far
// past the time target):
// - The sweep (state 4) and the remembered-set shift with promotion and
//   compaction (state 3) run in slices over the frames, each slice within the
//   time target plus 250 microseconds; while one is under way no collection
//   starts, and the collected range stays closed to new objects until the sweep
//   has ended. An incremental sweep clears the weak references to the objects it
//   will free before its first slice.
// - New plain objects are born in the young heap; a collection of generation 0
//   also walks the young part of generation 0's remembered set, in slices, as a
//   root, and the sweep puts young objects that died young back on their pools
//   itself instead of handing them to the GC thread.
// - The marking budget and the clock reads count units of work (entries
//   processed plus objects offered for queuing) and the clock is read every 128
//   units, not every 32 entries.
// - Only the mark bits of the collected range are cleared when a collection
//   starts: no other bit is read by it.
// - A collection of every generation that leaves the slot table mostly empty
//   cuts the table, the mark bits and the hint tables down.
// The tuning constants, the order of the steps and the statistics that choose
// the next target are as they would be without the slices.
void GC_MarkAndSweep(int32_t n, int32_t counter, bool full) {
  Collector& c = g_GC;
  GC_ForgetBarrierMemo();
  ResizeBitset(false);
  const int64_t stepStart = Clock_NowMicros();
  const int32_t liveAtStart = g_GCSlotTable.used;
  c.stepRoots = c.stepMark = c.stepSweep = c.stepCompact = c.stepFreedLists = 0;

  if (c.state == GC_STATE_COMPACTING) {
    // A compaction left from an earlier frame goes on; nothing else happens.
    const int64_t deadline = stepStart + c.targetMicros + kCompactionExtraMicros;
    const bool done = ShiftSlice(full, deadline) && CompactSlice(full, deadline);
    const int64_t now = Clock_NowMicros();
    c.stepCompact = now - stepStart;
    g_Compaction.elapsed += now - stepStart;
    if (done) FinishCollection();
    return;
  }

  if (c.state == GC_STATE_SWEEPING) {
    // A sweep left from an earlier frame goes on; when it ends, the collection
    // goes on to its hand-over and compaction within the same deadline.
    const int64_t deadline = stepStart + c.targetMicros + kSweepExtraMicros;
    const bool done = SweepSlice(full, deadline);
    const int64_t now = Clock_NowMicros();
    c.stepSweep = now - stepStart;
    if (!done) {
      g_Sweep.elapsed += now - stepStart;
      return;
    }
    EndSweep(full, stepStart, deadline);
    return;
  }

  if (c.state == GC_STATE_IDLE) {
    if (n > 4 || n < 0) return;
    ++g_ObjectGC.epoch;
    c.oldest = n;
    g_GCGenerations[n].traversalMicros = 0;
    int32_t low = 0x7FFFFFFF;
    int32_t high = -1;
    for (int32_t g = 0; g <= n; ++g) {
      low = std::min(low, g_GCGenerations[g].lowSlot);
      high = std::max(high, g_GCGenerations[g].highSlot);
    }
    if (high < low) {
      g_GCCollectLow = 0;
      g_GCCollectHigh = 0;
    } else {
      g_GCCollectLow = low;
      g_GCCollectHigh = high + 1;
    }
    ResizeBitset(false);
    ClearBitsOfRange(g_GCCollectLow, g_GCCollectHigh);
    QueueClear();
    c.state = GC_STATE_MARKING;
    c.promoting = n >= 2;
    c.markedAtStart = g_ObjectGC.markedCount;
    c.touched = 0;
    g_ObjectGC.oldestGeneration = n;
    c.maxAgeFound = 0;
    if (ObjectSet* set = g_GCGenerations[n].rememberedSet) QueueRememberedSet(set);
    // The young part of generation 0's set is a root of a collection of
    // generation 0 only; other collections leave its list as it is.
    if (n == 0) BeginYoungSetWalk();
  } else {
    n = c.oldest;
  }
  const int64_t deadline = stepStart + c.targetMicros;
  const int64_t markStart = Clock_NowMicros();
  c.stepRoots = markStart - stepStart;

  // Step 3: the generation's roots.
  GCGeneration& gen = g_GCGenerations[n];
  GCGeneration_ClearRoots(&gen);
  if (g_GCExtraRoots != nullptr) {
    ZRObjectBase* extra[3] = {};
    const int32_t count = std::min(g_GCExtraRoots(extra), 3);
    for (int32_t i = 0; i < count; ++i) GCGeneration_AddRoot(n, extra[i], true);
  }
  for (int32_t i = 0; i < gen.rootCount; ++i) GC_PushForMark(gen.roots[i], true);

  // Step 4: the marking budget follows the rate of creation.
  const int32_t live = g_GCSlotTable.used + g_YoungHeap.youngCount;
  if (c.previousLive >= 0) {
    const int32_t growth = live > c.previousLive ? live - c.previousLive : 0;
    c.smoothedBudget = (1.0 - kBudgetSmoothing) * c.smoothedBudget + growth * kBudgetFactor * kBudgetSmoothing;
  }
  c.budget = static_cast<int32_t>(c.smoothedBudget);
  c.previousLive = live;

  // Steps 5 and 6: marking.
  // The budget and the clock reads count units of work: entries processed plus
  // objects offered for queuing (each offer touches an object), so that one array
  // of thousands of elements counts as what it costs. Past the budget the clock
  // is read every 128 units (a few microseconds of work, all the step may overrun).
  // The young set's walk goes on in slices whenever the queue is empty, and
  // marking ends with both.
  const int64_t workStart = g_GCMarkWork;
  int64_t nextCheck = 0;
  const YoungHeapState& heap = g_YoungHeap;
  for (;;) {
    bool pause = false;
    if (c.queueRead < c.queueCount) {
      if (c.queueRead + kMarkPrefetchDistance < c.queueCount) {
        const MarkEntry& ahead = c.queue[c.queueRead + kMarkPrefetchDistance];
        if (ahead.isValue != kEntryValue) ObjectGC_PrefetchObject(static_cast<const ZRObjectBase*>(ahead.pointer));
      }
      const MarkEntry entry = c.queue[c.queueRead++];
      ProcessEntry(entry);
      ++g_GCMarkWork;
    } else if (heap.youngSetWalkCursor >= 0) {
      // (tests may hold a step to one slice of a set number of entries)
      const bool limited = !full && g_SliceLimit > 0;
      pause = !YoungSetWalkSlice(limited ? g_SliceLimit : kYoungSetSlice) && limited;
    } else {
      break;
    }
    const bool more = c.queueRead < c.queueCount || heap.youngSetWalkCursor >= 0;
    if (!full && more && (pause || (g_GCMarkWork - workStart >= c.budget && g_GCMarkWork >= nextCheck))) {
      nextCheck = g_GCMarkWork + kTimeCheckInterval;
      const int64_t now = Clock_NowMicros();
      if (pause || now > deadline) {
        gen.traversalMicros += now - stepStart;
        c.touched = static_cast<int32_t>(g_ObjectGC.markedCount - c.markedAtStart);
        c.stepMark = now - markStart;
        return;
      }
    }
  }
  c.queueCount = 0;
  c.queueRead = 0;
  c.touched = static_cast<int32_t>(g_ObjectGC.markedCount - c.markedAtStart);
  const int64_t sweepStart = Clock_NowMicros();
  c.stepMark = sweepStart - markStart;

  // Step 7: the GC thread must be done with its previous batch. With no thread
  // running, nobody else will ever take it: the main thread frees it below
  // (GC_WaitForThread), or the collection would wait for it forever and free
  // nothing again.
  if (c.threadedActive || GC_PendingObjectCount() > 0) {
    if (!full && GC_ThreadRunning() && !GC_ThreadIdle()) {
      gen.traversalMicros += Clock_NowMicros() - stepStart;
      return;
    }
    const int64_t t0 = Clock_NowMicros();
    GC_WaitForThread();
    GC_ProcessFreedLists();
    c.stepFreedLists = Clock_NowMicros() - t0;
  }
  c.threadedActive = c.threadedSetting;
  g_ObjectGC.oldestGeneration = kAllGenerations;

  // Step 8: dispose methods.
  if (DisposePass(n)) {
    c.state = GC_STATE_DISPOSED;
    c.promoting = false;
    EmptyCollectedRange();
    gen.traversalMicros += Clock_NowMicros() - stepStart;
    return;
  }

  // Step 9: sweep. An incremental sweep clears the weak references to the dead
  // objects first and then runs in slices; a full one runs to its end here.
  gen.lastCollected = 0;
  BeginSweep(n, full, liveAtStart, counter);
  if (!full) ClearWeakReferencesOfTheDead();
  c.state = GC_STATE_SWEEPING;
  const int64_t sliceDeadline = deadline + kSweepExtraMicros;
  const bool swept = SweepSlice(full, sliceDeadline);
  const int64_t sweepEnd = Clock_NowMicros();
  c.stepSweep = sweepEnd - sweepStart;
  if (!swept) {
    g_Sweep.elapsed = sweepEnd - stepStart;
    return;
  }
  EndSweep(full, stepStart, deadline + kCompactionExtraMicros);
}

// ---------------------------------------------------------------- the per-frame step

namespace {

// What follows a finished worker call: the generation collected, the next target
// and the collection counter.
void AfterCollection() {
  Collector& c = g_GC;
  const int32_t t = c.oldest;
  c.lastCollected = t;
  if (c.state == GC_STATE_DISPOSED) {
    c.state = GC_STATE_IDLE;
    ++c.counter;
    return;
  }
  ChooseNextTarget(t);
  ++c.counter;
}

// A sweep or a compaction still running is finished within the call.
void FinishPendingWork() {
  if (g_GC.state != GC_STATE_SWEEPING && g_GC.state != GC_STATE_COMPACTING) return;
  GC_MarkAndSweep(g_GC.oldest, g_GC.counter, true);
  AfterCollection();
}

}  // namespace

void GC_Collect(int32_t generation) {
  Collector& c = g_GC;
  c.collectedThisFrame = false;
  if (!c.autoCollect && !c.requested) return;
  if (!GC_OnMainThread("GC_Collect")) return;
  GC_Init();
  g_GCHandOver.frameRate.store(g_GameClock.GetFPS(), std::memory_order_relaxed);
  const bool full = c.requested || generation >= 0;
  // A sweep or compaction under way has freed or moved part of its objects: a
  // full run finishes it first, and only a collection still marking is
  // abandoned.
  if (full) FinishPendingWork();
  if (full && c.state != GC_STATE_IDLE) {
    // An incremental collection in progress is abandoned.
    QueueClear();
    EmptyCollectedRange();
    g_ObjectGC.oldestGeneration = kAllGenerations;
    c.state = GC_STATE_IDLE;
    c.promoting = false;
  }
  c.requested = false;
  if (c.state == GC_STATE_IDLE) {
    if (generation >= 0) {
      c.target = std::min(generation, 4);
    } else {
      if (c.droppedHint >= 0) c.target = std::max(c.target, std::min(c.droppedHint + 1, kHighestAutoTarget));
      c.droppedHint = -1;
    }
    ShrinkRememberedSets(c.target);
  }
  GC_MarkAndSweep(c.target, c.counter, full);
  if (c.state == GC_STATE_MARKING || c.state == GC_STATE_SWEEPING || c.state == GC_STATE_COMPACTING) return;
  AfterCollection();
}

void GC_CollectAll() {
  Collector& c = g_GC;
  if (c.headless) return;
  const bool saved = c.autoCollect;
  c.autoCollect = true;
  GC_Collect(4);
  c.autoCollect = saved;
  if (c.threadedSetting) {
    GC_WaitForThread();
    GC_ProcessFreedLists();
  }
}

void GC_Reset() {
  FinishPendingWork();
  if (g_GC.threadedSetting || GC_PendingObjectCount() > 0) {
    GC_WaitForThread();
    GC_ProcessFreedLists();
  }
  g_GC.target = 0;
  g_GC.counter = 0;
  for (int32_t g = 0; g < kGCGenerationCount; ++g) GCGeneration_Reset(&g_GCGenerations[g]);
}

void GC_ReleaseGlobals() {
  FinishPendingWork();
  if (g_GC.threadedSetting || GC_PendingObjectCount() > 0) {
    GC_WaitForThread();
    GC_ProcessFreedLists();
  }
  if (ZRObjectBase* global = g_GlobalStruct) {
    const int32_t own = ClampGeneration(global->m_generation);
    for (int32_t g = 0; g <= own; ++g) GCGeneration_RemoveObject(&g_GCGenerations[g], global);
  }
  Object_ReleaseGlobals();
}

void GC_CountByGeneration(int32_t counts[5]) {
  for (int32_t g = 0; g < 5; ++g) counts[g] = 0;
  int32_t registered = 0;
  for (int32_t slot = 0; slot < g_GCSlotTable.capacity; ++slot) {
    const ZRObjectBase* o = g_GCSlotTable.objects[slot];
    if (o == nullptr || o->m_generation < 0 || o->m_generation >= 5) continue;
    ++counts[o->m_generation];
    ++registered;
  }
  // The young heap's objects are not in the table yet: they are generation 0's.
  counts[0] += std::max(0, GC_GetStats().liveObjects - registered);
}

GCStats GC_GetStats() {
  GCStats s = {};
  s.state = g_GC.state;
  s.targetGeneration = g_GC.target;
  s.collectionCounter = g_GC.counter;
  s.lastCollected = g_GC.lastCollected;
  s.collectLow = g_GCCollectLow;
  s.collectHigh = g_GCCollectHigh;
  s.liveObjects = g_GCSlotTable.used + g_YoungHeap.youngCount;
  s.touched = g_GC.touched;
  s.collectedLast = g_GC.lastCollected >= 0 ? g_GCGenerations[g_GC.lastCollected].lastCollected : 0;
  s.collectedThisFrame = g_GC.collectedThisFrame;
  s.epoch = g_ObjectGC.epoch;
  s.markBudget = g_GC.budget;
  s.totalObjectsFreed = g_GC.totalFreed;
  s.disposeCalls = g_GC.disposeCalls;
  s.collectionTime = g_GCHandOver.collectionTime.load(std::memory_order_relaxed);
  s.requestCounter = g_GCHandOver.request.load(std::memory_order_acquire);
  s.doneCounter = g_GCHandOver.done.load(std::memory_order_acquire);
  s.stepRootsMicros = g_GC.stepRoots;
  s.stepMarkMicros = g_GC.stepMark;
  s.stepSweepMicros = g_GC.stepSweep;
  s.stepCompactMicros = g_GC.stepCompact;
  s.stepFreedListsMicros = g_GC.stepFreedLists;
  return s;
}

bool GC_InCollection(const ZRObjectBase* object) {
  return object != nullptr && g_GC.state != GC_STATE_IDLE && InCollection(object);
}

bool GC_ObjectIsLive(const ZRObjectBase* object) { return object != nullptr && IsRegistered(object); }

bool GC_InRememberedSet(int32_t generation, const ZRObjectBase* object) {
  if (object == nullptr || generation < 0 || generation >= kGCGenerationCount) return false;
  if (generation == 0 && (object->m_flags & OBJECT_FLAG_YOUNG_SET) != 0) return true;
  const ObjectSet* set = g_GCGenerations[generation].rememberedSet;
  return set != nullptr && ObjectSet_Contains(set, object);
}

void GC_SetSliceLimitForTests(int32_t units) { g_SliceLimit = units < 0 ? 0 : units; }

void GC_ResetForTests() {
  FinishPendingWork();
  GC_WaitForThread();
  GC_ProcessFreedLists();
  // The array holders the last batch left to the next one go now: a batch
  // published only for them would show in the next test's counters.
  GCReleaseBatch_DeleteHolders(&g_GCHandOver.batch);
  QueueClear();
  EmptyCollectedRange();
  Collector& c = g_GC;
  c.state = GC_STATE_IDLE;
  c.promoting = false;
  c.target = 0;
  c.counter = 0;
  c.lastCollected = -1;
  c.droppedHint = -1;
  c.collectedThisFrame = false;
  c.autoCollect = true;
  c.requested = false;
  c.headless = false;
  c.targetMicros = 100;
  c.threadedSetting = true;
  c.threadedActive = true;
  c.smoothedBudget = 0.0;
  c.previousLive = -1;
  c.budget = 0;
  c.touched = 0;
  c.totalFreed = 0;
  c.disposeCalls = 0;
  g_SliceLimit = 0;
  g_YoungPeakBlocks = 0;
  g_ObjectGC.oldestGeneration = kAllGenerations;
  g_ObjectGC.markRegardless = false;
  for (int32_t g = 0; g < kGCGenerationCount; ++g) GCGeneration_Reset(&g_GCGenerations[g]);
  if (c.genHint != nullptr) std::memset(c.genHint, 0, static_cast<size_t>(c.genHintSize));
  c.initialised = false;
  GC_Init();
}

// ---------------------------------------------------------------- heap check (tests)

namespace {

struct HeapCheckEdge {
  ZRObjectBase* holder;
  ZRObjectBase* held;
};
std::vector<HeapCheckEdge>* g_HeapCheckEdges = nullptr;

void CollectEdge(ZRObjectBase* held, ZRObjectBase* holder) { g_HeapCheckEdges->push_back({holder, held}); }

// What the object offers the collector when it is marked, read without marking
// it: its mark, flags and the collector's counters are put back afterwards.
void EdgesOf(ZRObjectBase* o, std::vector<HeapCheckEdge>& out) {
  const uint32_t epoch = o->m_markEpoch, flags = o->m_flags, marked = g_ObjectGC.markedCount;
  const int32_t oldest = g_ObjectGC.oldestGeneration;
  void (*const hook)(ZRObjectBase*, ZRObjectBase*) = g_ObjectGC.pushForMark;
  g_HeapCheckEdges = &out;
  g_ObjectGC.pushForMark = CollectEdge;
  g_ObjectGC.oldestGeneration = kAllGenerations;
  g_ObjectGC.markRegardless = true;
  o->m_markEpoch = 0;
  ObjectGC_Mark(o, nullptr, 0);
  g_ObjectGC.markRegardless = false;
  o->m_markEpoch = epoch;
  o->m_flags = flags;
  g_ObjectGC.markedCount = marked;
  g_ObjectGC.oldestGeneration = oldest;
  g_ObjectGC.pushForMark = hook;
  g_HeapCheckEdges = nullptr;
}

std::string DescribeForCheck(const ZRObjectBase* o) {
  char text[256];
  std::snprintf(text, sizeof text, "%p (kind %d, generation %d, slot %d%s)", static_cast<const void*>(o),
                static_cast<int>(o->m_objectKind), o->m_generation, o->m_gcSlot, YoungHeap_Contains(o) ? ", young" : "");
  std::string s = text;
  if (o->m_objectKind == OBJECT_KIND_INSTANCE) {
    const auto* i = static_cast<const CInstance*>(o);
    s += std::string(" an instance of ") + i->ObjectName() + ", id " + std::to_string(i->m_id);
  }
  return s;
}

std::string HeldThrough(const ZRObjectBase* holder, const ZRObjectBase* held) {
  if (holder->m_prototype == held) return "its prototype";
  if (const MemberMap* map = holder->m_members) {
    for (int32_t i = 0; i < map->capacity; ++i) {
      const MemberMapEntry& e = map->entries[i];
      if (e.hash == 0) continue;
      const bool array = RValue_Kind(*e.cell) == VALUE_ARRAY && e.cell->pRefArray != nullptr &&
                         e.cell->pRefArray->holder == held;
      if (RValue_ObjectOf(e.cell) == held || array) {
        const char* name = Variable_GetName(e.slot);
        return std::string("its member ") + (name != nullptr ? name : "?");
      }
    }
  }
  return "a reference of its own kind";
}

}  // namespace

std::string GC_CheckHeapForTests() {
  const Collector& c = g_GC;
  std::unordered_set<ZRObjectBase*> seen;
  std::vector<ZRObjectBase*> stack;
  std::vector<HeapCheckEdge> edges;
  auto root = [&](ZRObjectBase* o) {
    if (o != nullptr && seen.insert(o).second) stack.push_back(o);
  };
  root(g_KeepAliveContainer);
  root(g_GlobalStruct);
  if (g_GCExtraRoots != nullptr) {
    ZRObjectBase* extra[3] = {};
    const int32_t count = std::min(g_GCExtraRoots(extra), 3);
    for (int32_t i = 0; i < count; ++i) root(extra[i]);
  }
  // The remembered sets' live entries are roots of the collections that take
  // them, dead or not: what they hold must be there when such a collection
  // marks them. (An entry a sweep under way is about to free is passed over:
  // the sweep may have freed what it holds already.)
  auto doomed = [&](const ZRObjectBase* o) {
    return c.state == GC_STATE_SWEEPING && InCollection(o) && !IsMarked(o) && o->m_generation <= c.oldest;
  };
  for (int32_t g = 0; g < kGCGenerationCount; ++g) {
    if (const ObjectSet* set = g_GCGenerations[g].rememberedSet)
      set->ForEachMember([&](void* key) {
        auto* o = static_cast<ZRObjectBase*>(key);
        if (IsRegistered(o) && !doomed(o)) root(o);
      });
  }
  for (int32_t i = 0; i < g_YoungHeap.youngSetCount; ++i) {
    ZRObjectBase* o = g_YoungHeap.youngSet[i];
    if ((YoungCell_Flags(o) & OBJECT_FLAG_YOUNG_SET) != 0 && !doomed(o)) root(o);
  }
  while (!stack.empty()) {
    ZRObjectBase* o = stack.back();
    stack.pop_back();
    edges.clear();
    EdgesOf(o, edges);
    for (const HeapCheckEdge& e : edges) {
      ZRObjectBase* held = e.held;
      if (held == nullptr) continue;
      auto fault = [&](const char* what) {
        return std::string(what) + ": " + DescribeForCheck(o) + " holds " + DescribeForCheck(held) + " through " +
               HeldThrough(o, held) + " (collector state " + std::to_string(c.state) + ", oldest generation " +
               std::to_string(c.oldest) + ")";
      };
      if (!IsRegistered(held)) return fault("a freed object is reachable");
      const int32_t hg = held->m_generation, og = o->m_generation;
      if (c.state == GC_STATE_IDLE && og > hg && hg >= 0 && og < kGCGenerationCount) {
        // The sets a collection of each generation between the two takes as roots.
        bool recorded = GC_InRememberedSet(hg, held);
        for (int32_t g = hg + 1; g < og && recorded; ++g) recorded = GC_InRememberedSet(g, o);
        if (!recorded) return fault("an older object holds a younger one with no remembered-set record");
      }
      if (c.state == GC_STATE_MARKING && InCollection(held) && hg <= c.oldest && !IsMarked(held) &&
          (held->m_flags & OBJECT_FLAG_QUEUED) == 0) {
        const bool youngSetPending =
            (held->m_flags & OBJECT_FLAG_YOUNG_SET) != 0 && g_YoungHeap.youngSetWalkCursor >= 0;
        const bool holderDone = IsMarked(o) && (o->m_flags & OBJECT_FLAG_QUEUED) == 0;
        const bool holderOutside = !InCollection(o) || og > c.oldest;
        const bool rootPending = GC_InRememberedSet(c.oldest, o) || GC_InRememberedSet(c.oldest, held);
        if (!youngSetPending && (holderDone || (holderOutside && !IsMarked(o) && !rootPending)))
          return fault("marking has passed a held object by");
      }
      if (seen.insert(held).second) stack.push_back(held);
    }
  }
  return {};
}
