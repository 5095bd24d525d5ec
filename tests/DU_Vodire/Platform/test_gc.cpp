// The collector: reachability (cycles collected, reachable kept), dispose
// methods, remembered sets across generations, incremental marking with stores
// and creations during the mark, the per-frame policy, the threaded sweep's
// hand-over, and stores refused off the main thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <optional>
#include <random>
#include <thread>
#include <tuple>
#include <vector>

#include "DU_Vodire/Files/Variable/Array.h"
#include "DU_Vodire/Platform/GC.h"
#include "DU_Vodire/Platform/GCInternal.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Platform/ObjectRefs.h"
#include "DU_Vodire/Platform/RefCountedString.h"
#include "DU_Vodire/Platform/YoungHeap.h"
#include "test_object_common.h"

namespace {

using objtest::RecordingConsole;

void CountDispose(RValue& result, CInstance* self, CInstance*, int, RValue*);

constexpr int32_t kSlotA = 150001;
constexpr int32_t kSlotB = 150002;
constexpr int32_t kSlotC = 150003;

bool SlotTableConsistent();

// Objects made while it exists take their slots at once (the young heap is off).
struct YoungHeapOff {
  YoungHeapOff() { YoungHeap_SetEnabled(false); }
  ~YoungHeapOff() { YoungHeap_SetEnabled(true); }
  YoungHeapOff(const YoungHeapOff&) = delete;
  YoungHeapOff& operator=(const YoungHeapOff&) = delete;
};

// Objects an earlier test of this process left registered (the object tests run
// without the collector, so theirs lie in no generation's range): the collector
// keeps such objects where they are and never walks them, so the checks of its
// own records leave them out.
std::vector<const ZRObjectBase*> g_LeftByEarlierTests;

bool LeftByAnEarlierTest(const ZRObjectBase* o) {
  return std::find(g_LeftByEarlierTests.begin(), g_LeftByEarlierTests.end(), o) != g_LeftByEarlierTests.end();
}

struct GCTest : ::testing::Test {
  void SetUp() override {
    g_LeftByEarlierTests.clear();
    for (int32_t slot = 0; slot < g_GCSlotTable.capacity; ++slot)
      if (g_GCSlotTable.objects[slot] != nullptr) g_LeftByEarlierTests.push_back(g_GCSlotTable.objects[slot]);
    // An object test before this one may have left the struct and method
    // prototypes cached, made with the collector off and so in no generation:
    // the globals made below would hold them with no record. Make them afresh.
    Object_ReleaseGlobals();
    GC_ResetForTests();
    GC_SetThreadedSweep(false);
    // The game data load: the global objects live in the oldest generation.
    GC_SetAllocGeneration(4);
    Object_CreateGlobals(0);
    Struct_GetPrototype();
    Method_GetPrototype();
    GC_SetAllocGeneration(0);
    ASSERT_NE(g_GlobalStruct, nullptr);
    g_ObjectGC.gameRunning = true;
  }
  void TearDown() override {
    GC_StopThread();
    g_ObjectGC.gameRunning = false;
    // Everything the test made goes: the globals are dropped and collected.
    GC_ReleaseGlobals();
    GC_SetThreadedSweep(false);
    GC_CollectAll();
    GC_ResetForTests();
    // The object tests drive the object layer without the collector: objects
    // are registered as they are made, as before the collector first starts.
    g_ObjectGC.collectorOn = false;
  }

  static ZRObjectBase* NewStruct() { return ZRObjectBase::AllocPooled(0, VALUE_UNSET, OBJECT_KIND_STRUCT); }
  // The store of an object into a member, as compiled code makes it.
  static void Store(ZRObjectBase* container, int32_t slot, ZRObjectBase* value) {
    RValue* cell = container->GetOrAddSlot(slot);
    RValue v;
    v.flags = 0;
    if (value != nullptr) {
      RValue_FromObject(&v, value);
    } else {
      RValue_SetUndefined(&v);
    }
    GC_PushContainer(container);
    RValue_AssignValue(cell, &v);
    GC_PopContainers(1);
  }
  // A chain of structs held from the global struct through member kSlotA, each
  // made before `garbage` structs that nothing holds.
  static std::vector<ZRObjectBase*> MakeChain(int count, int garbage) {
    std::vector<ZRObjectBase*> chain;
    ZRObjectBase* previous = g_GlobalStruct;
    for (int i = 0; i < count; ++i) {
      ZRObjectBase* o = NewStruct();
      Store(previous, kSlotA, o);
      previous = o;
      chain.push_back(o);
      for (int j = 0; j < garbage; ++j) NewStruct();
    }
    return chain;
  }
  // Containers made in an older generation (as the game's global tables are),
  // each held by a member of the global struct; allocation goes on in
  // generation 0.
  static std::vector<ZRObjectBase*> OldHolders(int count, int32_t generation) {
    GC_SetAllocGeneration(generation);
    std::vector<ZRObjectBase*> holders;
    for (int i = 0; i < count; ++i) {
      holders.push_back(NewStruct());
      Store(g_GlobalStruct, 160000 + i, holders.back());
    }
    GC_SetAllocGeneration(0);
    return holders;
  }
  // The next automatic collection takes generations 0 to 2 (the hint of a
  // dropped object of generation 1).
  static void NextCollectionTakesGenerationTwo() {
    GC_SetAllocGeneration(1);
    ZRObjectBase* dropped = NewStruct();
    GC_SetAllocGeneration(0);
    GC_NoteDroppedReference(dropped);
  }
  // Plain structs go back to their pool or their young-heap block when freed,
  // so their fields stay readable.
  static bool Alive(const ZRObjectBase* o) { return GC_ObjectIsLive(o); }
  // Runs automatic steps until a collection finished (bounded).
  static int StepsUntilCollected() {
    for (int i = 1; i <= 2000000; ++i) {
      GC_Collect(-1);
      if (GC_GetStats().collectedThisFrame) return i;
    }
    return -1;
  }
  // Structs whose memory went back for reuse: to the struct pool, or to their
  // block of the young heap.
  static int64_t ReturnedStructs() { return ObjectPools_Count(OBJECT_KIND_STRUCT) + YoungHeap_GetStats().released; }
  static bool Remembered(int32_t generation, const ZRObjectBase* o) {
    return GC_InRememberedSet(generation, o);
  }
};

// A young struct too big for the sweep to free in passing (more members than a
// small map holds): an incremental sweep hands it to the GC thread.
ZRObjectBase* NewHandedOverStruct() {
  ZRObjectBase* o = GCTest::NewStruct();
  for (int32_t m = 0; m < 8; ++m) ZRObjectBase::SetSlotReal(o, kSlotA + m, m, 0);
  return o;
}

TEST_F(GCTest, CyclesAreCollectedAndReachableObjectsKept) {
  // Garbage an earlier test in the process left for a later collection is
  // collected first, so that the count below is of this test's objects only.
  GC_CollectAll();
  ZRObjectBase* a = NewStruct();
  ZRObjectBase* b = NewStruct();
  Store(g_GlobalStruct, kSlotA, a);
  Store(a, kSlotA, b);
  Store(b, kSlotA, a);  // a reachable cycle
  ZRObjectBase* c = NewStruct();
  ZRObjectBase* d = NewStruct();
  Store(c, kSlotA, d);
  Store(d, kSlotA, c);  // an unreachable cycle
  ZRObjectBase* lone = NewStruct();
  RValue arr;
  RValue_SetUndefined(&arr);
  RValue one;
  RValue_FromReal(&one, 1);
  one.flags = 0;
  RValue_Assign(&arr, &one, nullptr, 3);  // an array nobody keeps
  const int32_t liveBefore = GC_GetStats().liveObjects;

  GC_CollectAll();
  EXPECT_TRUE(Alive(a));
  EXPECT_TRUE(Alive(b));
  EXPECT_FALSE(Alive(c));
  EXPECT_FALSE(Alive(d));
  EXPECT_FALSE(Alive(lone));
  EXPECT_EQ(GC_GetStats().liveObjects, liveBefore - 4);
  EXPECT_TRUE(Alive(g_GlobalStruct));
  EXPECT_TRUE(Alive(Struct_GetPrototype()));

  // Dropping the only reference makes the reachable cycle garbage too.
  Store(g_GlobalStruct, kSlotA, nullptr);
  GC_CollectAll();
  EXPECT_FALSE(Alive(a));
  EXPECT_FALSE(Alive(b));
}

TEST_F(GCTest, AutomaticCollectionOffAndOneShotRequest) {
  ZRObjectBase* garbage = NewStruct();
  GC_Enable(false);
  GC_Collect(-1);
  EXPECT_TRUE(Alive(garbage));
  EXPECT_EQ(GC_GetStats().collectionCounter, 0);
  GC_Collect(4);  // nothing either without automatic collection
  EXPECT_TRUE(Alive(garbage));

  GC_RequestCollection();  // the next step is full: done within the call
  GC_Collect(-1);
  EXPECT_FALSE(Alive(garbage));
  EXPECT_TRUE(GC_GetStats().collectedThisFrame);
  ZRObjectBase* more = NewStruct();
  GC_Collect(-1);  // the request was used up
  EXPECT_TRUE(Alive(more));
  GC_Enable(true);
}

TEST_F(GCTest, CheapYoungCollectionKeepsTargetZero) {
  for (int i = 0; i < 50; ++i) NewStruct();
  GC_Collect(-1);
  GCStats s = GC_GetStats();
  ASSERT_TRUE(s.collectedThisFrame);
  EXPECT_EQ(s.lastCollected, 0);
  EXPECT_EQ(s.targetGeneration, 0);
  EXPECT_EQ(s.collectionCounter, 1);
  EXPECT_EQ(s.collectedLast, 50);
}

void CountDispose(RValue& result, CInstance* self, CInstance*, int, RValue*);
int g_DisposeCalls = 0;
ZRObjectBase* g_DisposeSelf = nullptr;
bool g_Resurrect = false;

void CountDispose(RValue& result, CInstance* self, CInstance*, int, RValue*) {
  ++g_DisposeCalls;
  g_DisposeSelf = reinterpret_cast<ZRObjectBase*>(self);
  if (g_Resurrect) GCTest::Store(g_GlobalStruct, kSlotB, g_DisposeSelf);
  RValue_SetUndefined(&result);
}

ZRObjectBase* StructWithDispose() {
  ZRObjectBase* s = GCTest::NewStruct();
  CScriptRef* method = Method_New(CountDispose, nullptr, nullptr);
  GCTest::Store(s, g_ObjectGC.disposeSlot, method);
  return s;
}

TEST_F(GCTest, DisposeMethodRunsOnceAndTheStructIsFreedLater) {
  g_DisposeCalls = 0;
  g_Resurrect = false;
  ASSERT_GE(g_ObjectGC.disposeSlot, 100000);
  ZRObjectBase* s = StructWithDispose();
  GC_Collect(4);
  EXPECT_EQ(g_DisposeCalls, 1);
  EXPECT_EQ(g_DisposeSelf, s);
  EXPECT_TRUE(Alive(s));  // a collection that ran dispose methods frees nothing
  EXPECT_EQ(GC_GetStats().state, GC_STATE_IDLE);
  GC_Collect(4);
  EXPECT_EQ(g_DisposeCalls, 1);  // never twice
  EXPECT_FALSE(Alive(s));
}

TEST_F(GCTest, DisposeMethodThatStoresTheStructKeepsItAlive) {
  g_DisposeCalls = 0;
  g_Resurrect = true;
  ZRObjectBase* s = StructWithDispose();
  GC_Collect(4);
  EXPECT_EQ(g_DisposeCalls, 1);
  GC_Collect(4);
  GC_Collect(4);
  EXPECT_TRUE(Alive(s));
  EXPECT_EQ(g_DisposeCalls, 1);
  g_Resurrect = false;
  // Marking cleared its flag: once unreachable again, its dispose runs again.
  Store(g_GlobalStruct, kSlotB, nullptr);
  GC_Collect(4);
  EXPECT_EQ(g_DisposeCalls, 2);
  GC_Collect(4);
  EXPECT_FALSE(Alive(s));
}

// Stores into the same old container skip its set look-ups; whatever takes it
// out of a set, or replaces the sets, must make the next store enter it again.
TEST_F(GCTest, StoresEnterTheContainerAgainAfterItsSetsChanged) {
  GC_SetAllocGeneration(3);
  ZRObjectBase* container = NewStruct();
  GC_SetAllocGeneration(0);
  Store(g_GlobalStruct, kSlotA, container);
  const auto inBetween = [&] { return Remembered(1, container) && Remembered(2, container); };
  Store(container, kSlotA, NewStruct());
  ASSERT_TRUE(inBetween());
  Store(container, kSlotB, NewStruct());
  EXPECT_TRUE(inBetween());

  GC_RemoveFromRememberedSets(container);
  ASSERT_FALSE(Remembered(1, container));
  ZRObjectBase* a = NewStruct();
  Store(container, kSlotA, a);
  EXPECT_TRUE(inBetween());
  EXPECT_TRUE(Remembered(0, a));

  GCGeneration_RemoveObject(&g_GCGenerations[2], container);
  Store(container, kSlotB, NewStruct());
  EXPECT_TRUE(inBetween());

  // A collection of generation 3 shifts the sets: generation 1 takes what
  // generation 0 held, so the container is no longer in it. (The removal above
  // also took it out of its own generation's set: the global struct's store
  // puts it back.)
  Store(g_GlobalStruct, kSlotA, container);
  GC_Collect(3);
  ASSERT_TRUE(Alive(container));
  ASSERT_FALSE(Remembered(1, container));
  ZRObjectBase* b = NewStruct();
  Store(container, kSlotC, b);
  EXPECT_TRUE(inBetween());
  GC_Collect(0);
  GC_Collect(1);
  EXPECT_TRUE(Alive(b));
  EXPECT_TRUE(Alive(a));
}

// The sweep frees slots in table order: a run of them is kept as one free range,
// and every slot of it is handed out once.
TEST_F(GCTest, FreedSlotsInARowAreHandedOutOnceEach) {
  const YoungHeapOff youngHeapOff;  // objects take their slots when they are made
  std::vector<ZRObjectBase*> dead;
  for (int i = 0; i < 300; ++i) dead.push_back(NewStruct());
  GC_CollectAll();
  EXPECT_LE(g_GCSlotTable.freeRangeLength, 4);
  std::vector<int32_t> slots;
  for (int i = 0; i < 600; ++i) slots.push_back(NewStruct()->m_gcSlot);
  std::sort(slots.begin(), slots.end());
  EXPECT_EQ(std::adjacent_find(slots.begin(), slots.end()), slots.end());
  EXPECT_GE(slots.front(), 0);
  EXPECT_TRUE(SlotTableConsistent());
  // Freed in any order (deleted objects give their slots back), slots are
  // still handed out once.
  for (int32_t i = 0; i < 600; i += 2) delete g_GCSlotTable.objects[slots[i]];
  for (int32_t i = 1; i < 600; i += 2) delete g_GCSlotTable.objects[slots[i]];
  slots.clear();
  for (int i = 0; i < 600; ++i) slots.push_back(NewStruct()->m_gcSlot);
  std::sort(slots.begin(), slots.end());
  EXPECT_EQ(std::adjacent_find(slots.begin(), slots.end()), slots.end());
  EXPECT_TRUE(SlotTableConsistent());
}

// A young collection starts from every entry of the remembered set, read from a
// table that is mostly empty once most entries have left it: each entry left is
// kept with what it holds, and nothing else.
TEST_F(GCTest, YoungCollectionMarksFromEveryEntryOfASparseRememberedSet) {
  constexpr int kCount = 700;
  std::vector<ZRObjectBase*> young, child;
  for (int i = 0; i < kCount; ++i) {
    young.push_back(NewStruct());
    child.push_back(NewStruct());
    Store(young.back(), kSlotA, child.back());  // same generation: no entry
    GC_WriteBarrier(g_GlobalStruct, young.back());
  }
  for (int i = 0; i < kCount; ++i)
    if (i % 7 != 0) GC_RemoveFromRememberedSets(young[i]);
  const ObjectSet* set = GCGeneration_RememberedSet(&g_GCGenerations[0]);
  ASSERT_GT(set->capacity, 8 * set->count);
  GC_Collect(0);
  for (int i = 0; i < kCount; ++i) {
    const bool kept = i % 7 == 0;
    EXPECT_EQ(Alive(young[i]), kept) << i;
    EXPECT_EQ(Alive(child[i]), kept) << i;
    if (kept) {
      EXPECT_TRUE(Remembered(0, young[i])) << i;
    }
  }
  EXPECT_TRUE(SlotTableConsistent());
}

TEST_F(GCTest, RememberedSetsKeepYoungObjectsOfOldContainers) {
  // The container is an old struct of the test's own: the global struct's
  // prototype may be one an earlier test of the process made young, which
  // already put the global struct into the sets between.
  GC_SetAllocGeneration(4);
  ZRObjectBase* holder = NewStruct();
  GC_SetAllocGeneration(2);
  ZRObjectBase* old = NewStruct();
  GC_SetAllocGeneration(0);
  Store(g_GlobalStruct, kSlotB, holder);
  Store(holder, kSlotA, old);
  EXPECT_TRUE(Remembered(2, old));     // stored object: its own generation
  EXPECT_TRUE(Remembered(3, holder));  // container: the generations between
  EXPECT_FALSE(Remembered(2, holder));

  ZRObjectBase* young = NewStruct();
  ZRObjectBase* child = NewStruct();
  Store(old, kSlotA, young);
  Store(young, kSlotA, child);  // same generation: no entry
  EXPECT_TRUE(Remembered(0, young));
  EXPECT_TRUE(Remembered(1, old));
  EXPECT_FALSE(Remembered(0, child));
  EXPECT_NE(young->m_flags & OBJECT_FLAG_REMEMBERED, 0u);

  ZRObjectBase* garbage = NewStruct();
  GC_Collect(0);
  EXPECT_TRUE(Alive(young));
  EXPECT_TRUE(Alive(child));
  EXPECT_FALSE(Alive(garbage));
  GC_Collect(1);
  EXPECT_TRUE(Alive(young));
  EXPECT_TRUE(Alive(child));

  // A collection of generation 2 promotes generation 0 and shifts its set; the
  // count by generation holds every live object and moves the young ones up.
  int32_t before[5], after[5];
  GC_CountByGeneration(before);
  GC_Collect(2);
  GC_CountByGeneration(after);
  EXPECT_GE(before[0], 2) << "the two young objects";
  EXPECT_EQ(before[0] + before[1] + before[2] + before[3] + before[4], GC_GetStats().liveObjects)
      << before[0] << " " << before[1] << " " << before[2] << " " << before[3] << " " << before[4];
  EXPECT_EQ(after[0] + after[1] + after[2] + after[3] + after[4], GC_GetStats().liveObjects)
      << after[0] << " " << after[1] << " " << after[2] << " " << after[3] << " " << after[4];
  EXPECT_GE(after[1], 2);
  EXPECT_GE(after[2], 1);
  EXPECT_GE(after[4], 1);
  EXPECT_TRUE(Alive(young));
  EXPECT_EQ(young->m_generation, 1);
  EXPECT_EQ(child->m_generation, 1);
  EXPECT_TRUE(Remembered(1, young));
  EXPECT_FALSE(Remembered(0, young));
  EXPECT_TRUE(Alive(old));
  EXPECT_EQ(old->m_generation, 2);

  // Dropped by its container, the young object dies in the full collection and
  // leaves every remembered set.
  Store(old, kSlotA, nullptr);
  GC_CollectAll();
  EXPECT_FALSE(Alive(young));
  EXPECT_FALSE(Alive(child));
  for (int g = 0; g < kGCGenerationCount; ++g) EXPECT_FALSE(Remembered(g, young)) << g;
  EXPECT_TRUE(Alive(old));
}

// Young objects stored into two old containers in turns, a few stores into
// one before the other, as loops filling them do: each object joins the young
// set once however often it is stored (past the set's first capacities too),
// each container enters the sets strictly between its generation and 0, and
// the set's entries are what keeps the objects through a young collection.
TEST_F(GCTest, YoungObjectsStoredIntoOldContainersInTurnsAreEachRememberedOnce) {
  GC_SetAllocGeneration(2);
  ZRObjectBase* a = NewStruct();
  GC_SetAllocGeneration(4);
  ZRObjectBase* b = NewStruct();
  GC_SetAllocGeneration(0);
  Store(g_GlobalStruct, kSlotA, a);
  Store(g_GlobalStruct, kSlotB, b);
  const int32_t entriesBefore = g_YoungHeap.youngSetCount;
  constexpr int32_t kCount = 600;
  std::vector<ZRObjectBase*> young;
  for (int32_t i = 0; i < kCount; ++i) {
    ZRObjectBase* o = NewStruct();
    young.push_back(o);
    ZRObjectBase* container = (i / 3) % 2 == 0 ? a : b;
    Store(container, kSlotC + i, o);
    Store(container, kSlotC + kCount + i, o);  // the same object again
  }
  EXPECT_EQ(g_YoungHeap.youngSetCount - entriesBefore, kCount);
  EXPECT_TRUE(Remembered(1, a));
  for (int32_t g = 1; g <= 3; ++g) EXPECT_TRUE(Remembered(g, b)) << g;
  for (ZRObjectBase* o : young) ASSERT_TRUE(Remembered(0, o));
  GC_Collect(0);
  for (ZRObjectBase* o : young) ASSERT_TRUE(Alive(o));
}

// The same stores of new objects into two old containers in turns, with and
// without the young heap (registered objects keep their records in the hashed
// set) and while a collection is marking: every object is recorded, the heap
// check finds nothing amiss, and the collection in progress and the next one
// keep them all.
struct StoresIntoOldContainers : GCTest, ::testing::WithParamInterface<std::tuple<bool, bool>> {};

TEST_P(StoresIntoOldContainers, RecordEveryObjectInEachCollectorState) {
  const auto [young, whileMarking] = GetParam();
  std::optional<YoungHeapOff> youngHeapOff;
  if (!young) youngHeapOff.emplace();
  std::vector<ZRObjectBase*> chain;
  if (whileMarking) {
    chain = MakeChain(20000, 0);
    GC_SetTargetFrameTime(0);
    GC_Collect(-1);
    GC_SetTargetFrameTime(100);
    ASSERT_EQ(GC_GetStats().state, GC_STATE_MARKING);
  }
  GC_SetAllocGeneration(2);
  ZRObjectBase* a = NewStruct();
  GC_SetAllocGeneration(4);
  ZRObjectBase* b = NewStruct();
  GC_SetAllocGeneration(0);
  Store(g_GlobalStruct, kSlotB, a);
  Store(g_GlobalStruct, kSlotC, b);
  std::vector<ZRObjectBase*> stored;
  for (int32_t i = 0; i < 300; ++i) {
    ZRObjectBase* o = NewStruct();
    stored.push_back(o);
    ZRObjectBase* container = (i / 3) % 2 == 0 ? a : b;
    Store(container, kSlotC + 1 + i, o);
  }
  EXPECT_EQ(GC_GetStats().state, whileMarking ? GC_STATE_MARKING : GC_STATE_IDLE);
  EXPECT_TRUE(Remembered(1, a));
  for (int32_t g = 1; g <= 3; ++g) EXPECT_TRUE(Remembered(g, b)) << g;
  for (ZRObjectBase* o : stored) ASSERT_TRUE(Remembered(0, o));
  EXPECT_EQ(GC_CheckHeapForTests(), "");
  for (int round = 0; round < 2; ++round) {
    ASSERT_GT(StepsUntilCollected(), 0);
    for (ZRObjectBase* o : stored) ASSERT_TRUE(Alive(o)) << "collection " << round;
    EXPECT_EQ(GC_CheckHeapForTests(), "");
  }
}

INSTANTIATE_TEST_SUITE_P(YoungHeapAndState, StoresIntoOldContainers,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool()));

TEST_F(GCTest, DroppedReferenceRaisesTheNextTarget) {
  GC_SetAllocGeneration(2);
  ZRObjectBase* old = NewStruct();
  GC_SetAllocGeneration(0);
  Store(g_GlobalStruct, kSlotA, old);
  Store(g_GlobalStruct, kSlotA, nullptr);  // undefined over an object of generation 2
  GC_Collect(-1);
  const GCStats s = GC_GetStats();
  EXPECT_EQ(s.lastCollected, 3);  // min(hint + 1, 3)
  EXPECT_FALSE(Alive(old));
}

// Builds a long chain of young structs hanging off the global struct, so that
// marking it takes many steps with a zero time target.
std::vector<ZRObjectBase*> BuildChain(int n) {
  std::vector<ZRObjectBase*> chain;
  ZRObjectBase* previous = g_GlobalStruct;
  for (int i = 0; i < n; ++i) {
    ZRObjectBase* o = GCTest::NewStruct();
    GCTest::Store(previous, kSlotA, o);
    chain.push_back(o);
    previous = o;
  }
  return chain;
}

TEST_F(GCTest, IncrementalMarkingKeepsObjectsMadeAndStoredDuringTheMark) {
  const std::vector<ZRObjectBase*> chain = BuildChain(100000);
  ZRObjectBase* garbage = NewStruct();
  GC_SetTargetFrameTime(0);
  GC_Collect(-1);
  GCStats s = GC_GetStats();
  ASSERT_EQ(s.state, GC_STATE_MARKING) << "marking 100000 objects within one microsecond";
  ASSERT_TRUE(GC_InCollection(chain.back()));

  // A new object lies outside the collection (a slot outside the collected
  // range, or a young object made after the collection began).
  ZRObjectBase* fresh = NewStruct();
  EXPECT_FALSE(GC_InCollection(fresh));
  EXPECT_TRUE(fresh->m_gcSlot < s.collectLow || fresh->m_gcSlot >= s.collectHigh);
  Store(chain.back(), kSlotB, fresh);
  // A young object moved from an unmarked place into the old global struct.
  ZRObjectBase* moved = NewStruct();
  ZRObjectBase* movedChild = NewStruct();
  Store(moved, kSlotA, movedChild);
  Store(g_GlobalStruct, kSlotB, moved);

  const int steps = StepsUntilCollected();
  ASSERT_GT(steps, 0);
  EXPECT_TRUE(Alive(fresh));
  EXPECT_TRUE(Alive(moved));
  EXPECT_TRUE(Alive(movedChild));
  EXPECT_TRUE(Alive(chain.front()));
  EXPECT_TRUE(Alive(chain.back()));
  EXPECT_FALSE(Alive(garbage));
  GC_SetTargetFrameTime(100);
}

// Every table entry names its own slot and the live count matches.
bool SlotTableConsistent() {
  int32_t used = 0;
  for (int32_t slot = 0; slot < g_GCSlotTable.capacity; ++slot) {
    ZRObjectBase* o = g_GCSlotTable.objects[slot];
    if (o == nullptr) continue;
    ++used;
    if (o->m_gcSlot != slot) return false;
  }
  return used == g_GCSlotTable.used;
}

TEST_F(GCTest, CompactionRunsInSlicesAndKeepsNewObjectsOutOfItsRange) {
  const YoungHeapOff youngHeapOff;  // a generation of registered objects, sparse in the slot table
  // A sparse young generation: one live object in four.
  const std::vector<ZRObjectBase*> live = MakeChain(20000, 3);
  GC_SetTargetFrameTime(0);
  // Besides the clock, a bound on each slice's work: the compaction of 20,000
  // survivors can otherwise fit in the time left over by the sweep's last slice.
  GC_SetSliceLimitForTests(64);
  bool sawCompaction = false;
  ZRObjectBase* fresh = nullptr;
  ZRObjectBase* loose = nullptr;  // made in a later slice, held by nothing
  for (int step = 0; step < 100000 && !GC_GetStats().collectedThisFrame; ++step) {
    GC_Collect(-1);
    const GCStats s = GC_GetStats();
    if (s.state == GC_STATE_COMPACTING && fresh == nullptr) {
      sawCompaction = true;
      ASSERT_LT(s.collectLow, s.collectHigh);
      fresh = NewStruct();
      EXPECT_TRUE(fresh->m_gcSlot < s.collectLow || fresh->m_gcSlot >= s.collectHigh);
      Store(live.back(), kSlotA, fresh);
    } else if (s.state == GC_STATE_COMPACTING && loose == nullptr) {
      loose = NewStruct();
      EXPECT_TRUE(loose->m_gcSlot < s.collectLow || loose->m_gcSlot >= s.collectHigh);
    }
  }
  GC_SetSliceLimitForTests(0);
  GC_SetTargetFrameTime(100);
  ASSERT_TRUE(GC_GetStats().collectedThisFrame);
  EXPECT_TRUE(sawCompaction);
  ASSERT_NE(fresh, nullptr);
  ASSERT_NE(loose, nullptr);
  EXPECT_TRUE(Alive(fresh));
  EXPECT_TRUE(Alive(loose));
  for (ZRObjectBase* o : live) ASSERT_TRUE(Alive(o));
  EXPECT_TRUE(SlotTableConsistent());
  // The survivors were packed down: the live chain fills the low end densely,
  // and the objects made during the pass follow it (the next young collection
  // does not reach up over the emptied stretch to where they were made).
  int32_t highest = 0;
  for (ZRObjectBase* o : live) highest = std::max(highest, o->m_gcSlot);
  const int32_t packed = 20000 + 16 + static_cast<int32_t>(g_LeftByEarlierTests.size());
  EXPECT_LT(highest, packed);
  EXPECT_LT(fresh->m_gcSlot, packed + 2);
  EXPECT_LT(loose->m_gcSlot, packed + 2);
  EXPECT_EQ(fresh->m_generation, 0);
  EXPECT_EQ(GC_CheckHeapForTests(), "");
  // They are still generation 0's: the next young collection, whose range ends
  // with them, keeps the one held and frees the other.
  GC_SetTargetFrameTime(0);
  GC_Collect(-1);
  GC_SetTargetFrameTime(100);
  ASSERT_EQ(GC_GetStats().state, GC_STATE_MARKING);
  EXPECT_LE(GC_GetStats().collectHigh, packed + 2);
  ASSERT_GT(StepsUntilCollected(), 0);
  EXPECT_TRUE(Alive(fresh));
  EXPECT_FALSE(Alive(loose));
  EXPECT_TRUE(SlotTableConsistent());
  EXPECT_EQ(GC_CheckHeapForTests(), "");
  // A full request meanwhile finishes a compaction first.
  GC_CollectAll();
  EXPECT_TRUE(SlotTableConsistent());
  EXPECT_TRUE(Alive(fresh));
}

// A collection of generation 2 promotes generation 0 as its compaction reaches
// each object, after the remembered sets were shifted for the promotion. A new
// object stored into a container the pass has not reached yet is filed under
// the generation the container is about to have: the young collections after
// it keep the new object (before, the store was read as one between two
// objects of generation 0 and left no record, and the next young collection
// freed the new object while the container still held it).
struct StoresWhileCompacting : GCTest, ::testing::WithParamInterface<bool> {};

TEST_P(StoresWhileCompacting, AreRememberedForTheGenerationsThePassLeaves) {
  const bool youngNewObject = GetParam();
  std::vector<ZRObjectBase*> live;
  ZRObjectBase* fresh = nullptr;
  {
    const YoungHeapOff youngHeapOff;  // a long range of registered survivors
    live = MakeChain(20000, 0);
    NextCollectionTakesGenerationTwo();
    GC_SetTargetFrameTime(0);
    GC_SetSliceLimitForTests(64);
    ZRObjectBase* container = live.back();  // the highest slot: the pass reaches it last
    for (int step = 0; step < 100000 && !GC_GetStats().collectedThisFrame; ++step) {
      GC_Collect(-1);
      if (GC_GetStats().state != GC_STATE_COMPACTING || fresh != nullptr) continue;
      ASSERT_EQ(container->m_generation, 0);  // not reached yet
      YoungHeap_SetEnabled(youngNewObject);
      fresh = NewStruct();
      YoungHeap_SetEnabled(false);
      Store(container, kSlotB, fresh);
    }
    GC_SetSliceLimitForTests(0);
    GC_SetTargetFrameTime(100);
    ASSERT_TRUE(GC_GetStats().collectedThisFrame);
    EXPECT_EQ(GC_GetStats().lastCollected, 2);
    ASSERT_NE(fresh, nullptr);
    ASSERT_EQ(container->m_generation, 1);
    EXPECT_EQ(fresh->m_generation, 0);
    EXPECT_EQ(YoungHeap_Contains(fresh), youngNewObject);
    EXPECT_TRUE(Remembered(0, fresh));
  }
  // Young collections, and one of generation 1 that promotes nothing.
  for (int32_t generation : {0, 0, 1, 0}) {
    GC_Collect(generation);
    ASSERT_TRUE(Alive(fresh)) << "after a collection of generation " << generation;
    ASSERT_EQ(RValue_ObjectOf(live.back()->GetOrAddSlot(kSlotB)), fresh);
  }
  EXPECT_TRUE(SlotTableConsistent());
}

INSTANTIATE_TEST_SUITE_P(NewObjects, StoresWhileCompacting, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("Young") : std::string("Registered");
                         });

TEST_F(GCTest, FullRequestAbandonsAnIncrementalMark) {
  BuildChain(50000);
  ZRObjectBase* garbage = NewStruct();
  GC_SetTargetFrameTime(0);
  GC_Collect(-1);
  ASSERT_EQ(GC_GetStats().state, GC_STATE_MARKING);
  GC_CollectAll();
  EXPECT_EQ(GC_GetStats().state, GC_STATE_IDLE);
  EXPECT_FALSE(Alive(garbage));
  EXPECT_EQ(GC_GetStats().collectHigh, 0);
  GC_SetTargetFrameTime(100);
}

TEST_F(GCTest, ThreadedSweepHandsDeadObjectsToTheGCThread) {
  GC_SetThreadedSweep(true);
  GC_StartThread();
  ASSERT_TRUE(GC_ThreadRunning());
  RValue keep;
  RValue_InitUnset(&keep);
  keep.flags = 0;
  RValue_SetNewString(&keep, "shared text");
  std::vector<ZRObjectBase*> dead;
  std::vector<CWeakRef*> refs;
  for (int i = 0; i < 200; ++i) {
    ZRObjectBase* o = NewStruct();
    RValue* cell = o->GetOrAddSlot(kSlotA);
    RValue_Copy(cell, &keep);  // a string member: released on the main thread
    // An array holding the string, made while the struct is the current container.
    GC_PushContainer(o);
    RValue_Assign(o->GetOrAddSlot(kSlotB), &keep, nullptr, 1);
    GC_PopContainers(1);
    // A method (deleted on the GC thread) and a live weak reference to the struct.
    Store(o, kSlotC, Method_New(CountDispose, nullptr, nullptr));
    CWeakRef* ref = WeakRef_Create(o);
    GC_AddGlobalObject(ref);
    refs.push_back(ref);
    dead.push_back(o);
  }
  EXPECT_EQ(keep.pRefString->refCount, 401);
  const int64_t pooledBefore = ReturnedStructs();

  const int32_t requests = GC_GetStats().requestCounter;
  ASSERT_GT(StepsUntilCollected(), 0);
  GCStats s = GC_GetStats();
  EXPECT_EQ(s.requestCounter, requests + 1);
  for (ZRObjectBase* o : dead) EXPECT_EQ(o->m_gcSlot, -1);
  for (CWeakRef* ref : refs) EXPECT_EQ(ref->m_target, nullptr);  // cleared on the main thread by the sweep
  GC_WaitForThread();
  EXPECT_EQ(GC_GetStats().doneCounter, requests + 1);
  // Until the main thread processes the lists, the strings keep their counts.
  EXPECT_EQ(keep.pRefString->refCount, 401);
  GC_ProcessFreedLists();
  EXPECT_EQ(keep.pRefString->refCount, 1);
  EXPECT_GE(ReturnedStructs(), pooledBefore + 200);
  // The array holders wait for the next batch, after their elements were released.
  EXPECT_EQ(g_GCHandOver.batch.holderCount, 200);

  ASSERT_GT(StepsUntilCollected(), 0);  // nothing new dies: the holders alone make a batch
  EXPECT_EQ(GC_GetStats().requestCounter, requests + 2);
  GC_WaitForThread();
  GC_ProcessFreedLists();
  EXPECT_EQ(g_GCHandOver.batch.holderCount, 0);
  ASSERT_GT(StepsUntilCollected(), 0);  // an empty collection publishes nothing
  EXPECT_EQ(GC_GetStats().requestCounter, requests + 2);
  EXPECT_EQ(GC_GetStats().collectionTime, 0u);
  RValue_Free(&keep);
}

// Registered plain structs promoted past generation 0 that die: an incremental
// sweep frees them where it finds them, as it frees young ones, so the next
// collection has no batch of the GC thread to wait for.
TEST_F(GCTest, DeadPlainStructsOfOlderGenerationsAreFreedByTheSweepWithoutAHandOver) {
  std::vector<ZRObjectBase*> chain;
  {
    YoungHeapOff off;
    for (int i = 0; i < 50; ++i) {
      ZRObjectBase* o = NewStruct();
      ZRObjectBase::SetSlotReal(o, kSlotB, i, 0);
      if (!chain.empty()) Store(chain.back(), kSlotA, o);
      chain.push_back(o);
    }
  }
  Store(g_GlobalStruct, kSlotA, chain.front());
  GC_Collect(2);
  GC_Collect(2);
  for (ZRObjectBase* o : chain) ASSERT_GE(o->m_generation, 1);
  ObjectPools_Flush();
  GC_SetThreadedSweep(true);  // no thread: a batch handed over would wait
  const int64_t returnedBefore = ReturnedStructs();
  const int32_t requests = GC_GetStats().requestCounter;
  Store(g_GlobalStruct, kSlotA, nullptr);
  ASSERT_GT(StepsUntilCollected(), 0);
  for (ZRObjectBase* o : chain) EXPECT_FALSE(Alive(o));
  EXPECT_EQ(ReturnedStructs() - returnedBefore, 50);
  EXPECT_EQ(GC_PendingObjectCount(), 0);
  EXPECT_EQ(GC_GetStats().requestCounter, requests);
  EXPECT_TRUE(SlotTableConsistent());
}

TEST_F(GCTest, FullCollectionFreesWithinTheCallEvenWithTheThreadedSweep) {
  GC_SetThreadedSweep(true);
  GC_StartThread();
  std::vector<ZRObjectBase*> dead;
  for (int i = 0; i < 100; ++i) dead.push_back(NewStruct());
  const int32_t requests = GC_GetStats().requestCounter;
  GC_CollectAll();
  for (ZRObjectBase* o : dead) EXPECT_FALSE(Alive(o));
  EXPECT_EQ(GC_PendingObjectCount(), 0);
  EXPECT_EQ(GC_GetStats().requestCounter, requests);
}

TEST_F(GCTest, YoungPlainObjectsAreFreedByTheSweepWithoutAHandOver) {
  GC_SetThreadedSweep(true);  // no thread: whatever is handed over waits for GC_WaitForThread
  RValue text;
  RValue_InitUnset(&text);
  text.flags = 0;
  RValue_SetNewString(&text, "member text");
  ObjectPools_Flush();
  const int64_t returnedBefore = ReturnedStructs();
  std::vector<ZRObjectBase*> plain;
  std::vector<CWeakRef*> refs;
  for (int i = 0; i < 10; ++i) {
    ZRObjectBase* o = NewStruct();
    RValue_Copy(o->GetOrAddSlot(kSlotA), &text);
    ZRObjectBase::SetSlotReal(o, kSlotB, i, 0);
    Store(o, kSlotC, NewStruct());  // a dead child: freed in passing as well
    CWeakRef* ref = WeakRef_Create(o);
    GC_AddGlobalObject(ref);
    refs.push_back(ref);
    plain.push_back(o);
  }
  // Dead objects that still go to the GC thread: a struct holding an array
  // (and the array's holder) and one with more members than a small map holds.
  ZRObjectBase* withArray = NewStruct();
  GC_PushContainer(withArray);
  RValue_Assign(withArray->GetOrAddSlot(kSlotA), &text, nullptr, 0);
  GC_PopContainers(1);
  ZRObjectBase* bulky = NewHandedOverStruct();
  ZRObjectBase* live = NewStruct();
  Store(g_GlobalStruct, kSlotA, live);
  EXPECT_EQ(text.pRefString->refCount, 12);

  const int32_t requests = GC_GetStats().requestCounter;
  ASSERT_GT(StepsUntilCollected(), 0);
  // The plain structs and their children are back in the pool at once, their
  // strings released and their weak references cleared; nothing else waits.
  for (ZRObjectBase* o : plain) EXPECT_EQ(o->m_gcSlot, -1);
  for (CWeakRef* ref : refs) EXPECT_EQ(ref->m_target, nullptr);
  EXPECT_EQ(ReturnedStructs() - returnedBefore, 20);
  EXPECT_EQ(text.pRefString->refCount, 2);  // ours and the array's element
  EXPECT_EQ(GC_PendingObjectCount(), 3);     // withArray, its holder, bulky
  EXPECT_EQ(GC_GetStats().requestCounter, requests + 1);
  EXPECT_EQ(withArray->m_gcSlot, -1);
  EXPECT_EQ(bulky->m_gcSlot, -1);
  EXPECT_TRUE(Alive(live));
  GC_WaitForThread();
  GC_ProcessFreedLists();
  EXPECT_EQ(GC_PendingObjectCount(), 0);
  EXPECT_EQ(ReturnedStructs() - returnedBefore, 22);
  EXPECT_EQ(text.pRefString->refCount, 1);
  // A struct made now reuses a pooled one, clean.
  ZRObjectBase* reused = NewStruct();
  EXPECT_EQ(reused->MemberCount(), 0);
  EXPECT_EQ(reused->m_weakRefCount, 0u);
  EXPECT_TRUE(SlotTableConsistent());
  RValue_Free(&text);
}

// Frames of a running game with the GC thread on: the sweep frees young plain
// structs itself while the thread frees the bigger ones of the previous batch.
// (Run under ThreadSanitizer as well.)
TEST_F(GCTest, SweepFreesAndTheGCThreadShareNothing) {
  GC_SetThreadedSweep(true);
  GC_StartThread();
  RValue text;
  RValue_InitUnset(&text);
  text.flags = 0;
  RValue_SetNewString(&text, "frame text");
  for (int frame = 0; frame < 60; ++frame) {
    for (int i = 0; i < 200; ++i) {
      ZRObjectBase* o = NewStruct();
      RValue_Copy(o->GetOrAddSlot(kSlotA), &text);
      if (i % 10 == 0) {
        ZRObjectBase* bulky = NewHandedOverStruct();
        RValue_Copy(bulky->GetOrAddSlot(kSlotB), &text);
        Store(o, kSlotB, bulky);
      }
      if (i % 50 == 0) Store(g_GlobalStruct, kSlotC + frame % 4, o);  // replaces an older survivor
    }
    GC_Collect(-1);
  }
  GC_CollectAll();
  EXPECT_TRUE(GC_ThreadIdle());
  EXPECT_EQ(GC_PendingObjectCount(), 0);
  EXPECT_TRUE(SlotTableConsistent());
  // What is left holds the text: the four survivors in the global struct and
  // the bulky structs some of them hold.
  int32_t holders = 1;
  for (int32_t m = 0; m < 4; ++m) {
    const RValue* cell = g_GlobalStruct->FindMemberInMap(kSlotC + m);
    ASSERT_NE(cell, nullptr);
    ZRObjectBase* o = cell->pObj;
    ASSERT_TRUE(Alive(o));
    ++holders;
    if (const RValue* b = o->FindMemberInMap(kSlotB); b != nullptr && RValue_Kind(*b) == VALUE_OBJECT) ++holders;
  }
  EXPECT_EQ(text.pRefString->refCount, holders);
  RValue_Free(&text);
}

TEST_F(GCTest, WithoutTheThreadABatchIsFreedByTheMainThread) {
  GC_SetThreadedSweep(true);
  for (int i = 0; i < 10; ++i) NewHandedOverStruct();
  ASSERT_GT(StepsUntilCollected(), 0);
  EXPECT_EQ(GC_PendingObjectCount(), 10);
  GC_WaitForThread();  // no thread: done here
  GC_ProcessFreedLists();
  EXPECT_EQ(GC_PendingObjectCount(), 0);
  EXPECT_TRUE(GC_ThreadIdle());
}

// With the threaded sweep on and no GC thread to take a batch, the next
// collection frees the batch on the main thread and goes on: it does not wait
// for a thread that is not there, and the garbage of later frames is freed too.
TEST_F(GCTest, WithoutTheThreadLaterCollectionsStillFinishAndFree) {
  GC_SetThreadedSweep(true);
  ASSERT_FALSE(GC_ThreadRunning());
  for (int i = 0; i < 10; ++i) NewHandedOverStruct();
  ASSERT_GT(StepsUntilCollected(), 0);
  ASSERT_EQ(GC_PendingObjectCount(), 10);
  const int64_t freedBefore = GC_GetStats().totalObjectsFreed;
  for (int round = 0; round < 3; ++round) {
    std::vector<ZRObjectBase*> dead;
    for (int i = 0; i < 10; ++i) dead.push_back(NewHandedOverStruct());
    ASSERT_GT(StepsUntilCollected(), 0) << "round " << round;
    for (ZRObjectBase* o : dead) EXPECT_FALSE(Alive(o)) << "round " << round;
  }
  // The first batch and the next two were released; the last one waits.
  EXPECT_EQ(GC_PendingObjectCount(), 10);
  EXPECT_GE(GC_GetStats().totalObjectsFreed, freedBefore + 30);
}

TEST_F(GCTest, StoresOffTheMainThreadAreRefused) {
  RecordingConsole console;
  ZRObjectBase* young = NewStruct();
  std::thread worker([&] { GC_WriteBarrier(g_GlobalStruct, young); });
  worker.join();
  EXPECT_FALSE(Remembered(0, young));
  EXPECT_NE(console.Text().find("THREAD SAFETY ERROR"), std::string::npos);
  EXPECT_NE(console.Text().find("You are copying a struct/array"), std::string::npos);
  std::thread collector([&] { GC_Collect(4); });
  collector.join();
  EXPECT_TRUE(Alive(young));  // refused as well
  GC_WriteBarrier(g_GlobalStruct, young);  // the same store on the main thread
  EXPECT_TRUE(Remembered(0, young));
}

// The sweep of an incremental collection runs in slices (made small and
// deterministic here by the slice limit): runs steps until the sweep is in
// progress; false when the collection ended first.
bool StepUntilSweeping() {
  for (int i = 0; i < 100000; ++i) {
    GC_Collect(-1);
    const GCStats s = GC_GetStats();
    if (s.state == GC_STATE_SWEEPING) return true;
    if (s.collectedThisFrame) return false;
  }
  return false;
}

// A young generation of live structs (a chain off the global struct) with dead
// ones between them, all in one slot range.
// n live structs chained from the global struct and n dead ones; the dead ones
// are plain (freed by the sweep itself) unless handedOver.
std::vector<ZRObjectBase*> LiveAndDead(int n, std::vector<ZRObjectBase*>* dead, bool handedOver = false) {
  std::vector<ZRObjectBase*> live;
  ZRObjectBase* previous = g_GlobalStruct;
  for (int i = 0; i < n; ++i) {
    ZRObjectBase* o = GCTest::NewStruct();
    GCTest::Store(previous, kSlotA, o);
    previous = o;
    live.push_back(o);
    dead->push_back(handedOver ? NewHandedOverStruct() : GCTest::NewStruct());
  }
  return live;
}

int CountAlive(const std::vector<ZRObjectBase*>& objects) {
  int n = 0;
  for (ZRObjectBase* o : objects) n += GCTest::Alive(o) ? 1 : 0;
  return n;
}

// A step budget set by the test (its slice limit, with the marking target at
// 0) against a heap of tens of thousands of objects: every phase of the
// collection, marking, sweep and compaction, is spread over many steps, and no
// step does more than a bounded count of each phase's work, whatever the
// clock says. The work is counted: objects marked, freed and moved each step.
struct StepsOfALargeHeap : GCTest, ::testing::WithParamInterface<bool> {};

TEST_P(StepsOfALargeHeap, DoABoundedShareOfEachPhase) {
  std::optional<YoungHeapOff> youngHeapOff;
  if (!GetParam()) youngHeapOff.emplace();  // registered objects: their sweep walks the slot table, and compaction follows
  constexpr int kLive = 20000;
  constexpr int kGarbagePerLive = 3;
  const std::vector<ZRObjectBase*> live = MakeChain(kLive, kGarbagePerLive);
  constexpr int32_t kLimit = 2;  // bitset words, remembered-set entries or moved objects a slice
  GC_SetTargetFrameTime(0);
  GC_SetSliceLimitForTests(kLimit);
  // What a step may do at most: its marking budget (the entries marked before
  // the step looks at its budget again) and a slice's worth of the rest, with
  // room for the granularity of each walk.
  constexpr int64_t kMostFreed = 64 * kLimit + 128;
  constexpr int64_t kMostMoved = 64;
  int64_t mostMarked = 0, mostFreed = 0, mostMoved = 0;
  int steps = 0, markingSteps = 0, sweepingSteps = 0, compactingSteps = 0;
  std::vector<int32_t> slots(live.size());
  for (size_t i = 0; i < live.size(); ++i) slots[i] = live[i]->m_gcSlot;
  GCStats before = GC_GetStats();
  while (!GC_GetStats().collectedThisFrame) {
    ASSERT_LT(++steps, 1000000);
    GC_Collect(-1);
    const GCStats after = GC_GetStats();
    const int64_t marked = before.state == GC_STATE_MARKING || before.state == GC_STATE_IDLE
                               ? int64_t{after.touched} - (before.state == GC_STATE_MARKING ? before.touched : 0)
                               : 0;
    const int64_t freed = after.totalObjectsFreed - before.totalObjectsFreed;
    int64_t moved = 0;
    for (size_t i = 0; i < live.size(); ++i) {
      if (live[i]->m_gcSlot != slots[i]) ++moved;
      slots[i] = live[i]->m_gcSlot;
    }
    if (marked > after.markBudget + 256) {
      ADD_FAILURE() << "step " << steps << " marked " << marked << " objects with a budget of " << after.markBudget;
      break;
    }
    mostMarked = std::max(mostMarked, marked);
    mostFreed = std::max(mostFreed, freed);
    mostMoved = std::max(mostMoved, moved);
    markingSteps += after.state == GC_STATE_MARKING ? 1 : 0;
    sweepingSteps += after.state == GC_STATE_SWEEPING ? 1 : 0;
    compactingSteps += after.state == GC_STATE_COMPACTING ? 1 : 0;
    before = after;
  }
  GC_SetSliceLimitForTests(0);
  GC_SetTargetFrameTime(100);
  EXPECT_LE(mostFreed, kMostFreed);
  EXPECT_LE(mostMoved, kMostMoved);
  EXPECT_LT(mostMarked, kLive / 2);
  EXPECT_GT(markingSteps, 1);
  EXPECT_GT(sweepingSteps, kLive * kGarbagePerLive / kMostFreed / 2);
  if (!GetParam()) {
    EXPECT_GT(compactingSteps, kLive / kMostMoved);
  }
  // And all of it was done: every dead object is freed, every live one kept.
  EXPECT_GE(GC_GetStats().collectedLast, kLive * kGarbagePerLive);
  EXPECT_EQ(CountAlive(live), kLive);
  EXPECT_TRUE(SlotTableConsistent());
}

INSTANTIATE_TEST_SUITE_P(YoungHeapOnAndOff, StepsOfALargeHeap, ::testing::Bool());

// The slot table and the tables beside it grow in place: a registration that
// needs a bigger table (here, while a collection holds most of the table)
// never copies the entries of the millions of slots it may already have.
TEST_F(GCTest, TheSlotTableGrowsInPlace) {
  const YoungHeapOff youngHeapOff;
  std::vector<ZRObjectBase*> made;
  for (int i = 0; i < 5000; ++i) made.push_back(NewStruct());
  ZRObjectBase** const entries = g_GCSlotTable.objects;
  const int32_t capacity = g_GCSlotTable.capacity;
  while (g_GCSlotTable.capacity == capacity) made.push_back(NewStruct());
  EXPECT_EQ(g_GCSlotTable.objects, entries);
  for (ZRObjectBase* o : made) ASSERT_EQ(g_GCSlotTable.objects[o->m_gcSlot], o);
  EXPECT_TRUE(SlotTableConsistent());
}

TEST_F(GCTest, SlicedSweepKeepsObjectsMadeAndStoredWhileItRuns) {
  std::vector<ZRObjectBase*> dead;
  const std::vector<ZRObjectBase*> live = LiveAndDead(2000, &dead);
  ZRObjectBase* dropped = NewStruct();
  Store(g_GlobalStruct, kSlotC, dropped);
  GC_SetSliceLimitForTests(2);  // 64 slots a step
  ASSERT_TRUE(StepUntilSweeping());
  GCStats s = GC_GetStats();
  // The sweep has freed some of the dead and not reached the others yet.
  const int deadLeft = CountAlive(dead);
  EXPECT_GT(deadLeft, 0);
  EXPECT_LT(deadLeft, 2000);

  // Made while the sweep runs: outside the range being swept, and kept.
  ZRObjectBase* fresh = NewStruct();
  EXPECT_FALSE(GC_InCollection(fresh));
  EXPECT_TRUE(fresh->m_gcSlot < s.collectLow || fresh->m_gcSlot >= s.collectHigh);
  ZRObjectBase* freshChild = NewStruct();
  Store(fresh, kSlotA, freshChild);
  Store(live.back(), kSlotB, fresh);
  // A live object stored into another place, and one the game drops now: it
  // was marked, so this collection keeps it and a later one frees it.
  ZRObjectBase* moved = live[live.size() / 2];
  Store(g_GlobalStruct, kSlotB, moved);
  Store(g_GlobalStruct, kSlotC, nullptr);

  int sweepingSteps = 1;
  while (GC_GetStats().state == GC_STATE_SWEEPING) {
    GC_Collect(-1);
    ++sweepingSteps;
    ASSERT_LT(sweepingSteps, 100000);
  }
  EXPECT_GT(sweepingSteps, 2);
  while (!GC_GetStats().collectedThisFrame) GC_Collect(-1);  // a compaction may follow
  GC_SetSliceLimitForTests(0);
  EXPECT_TRUE(Alive(fresh));
  EXPECT_TRUE(Alive(freshChild));
  EXPECT_TRUE(Alive(moved));
  EXPECT_TRUE(Alive(dropped));
  EXPECT_EQ(CountAlive(live), 2000);
  // (Plain structs go back to their pool: the two made meanwhile may reuse dead ones.)
  for (ZRObjectBase* o : dead) ASSERT_TRUE(!Alive(o) || o == fresh || o == freshChild);
  EXPECT_GE(GC_GetStats().collectedLast, 2000);
  EXPECT_TRUE(SlotTableConsistent());
  ASSERT_GT(StepsUntilCollected(), 0);
  EXPECT_FALSE(Alive(dropped));
  EXPECT_TRUE(Alive(fresh));
  EXPECT_EQ(CountAlive(live), 2000);
}

TEST_F(GCTest, WeakReferencesToObjectsOfASlicedSweepReadUndefinedFromItsStart) {
  std::vector<ZRObjectBase*> dead;
  const std::vector<ZRObjectBase*> live = LiveAndDead(1000, &dead);
  // Live weak references to every dead struct and to a live one.
  std::vector<CWeakRef*> refs;
  for (ZRObjectBase* o : dead) {
    refs.push_back(WeakRef_Create(o));
    GC_AddGlobalObject(refs.back());
  }
  CWeakRef* kept = WeakRef_Create(live.back());
  GC_AddGlobalObject(kept);
  GC_SetSliceLimitForTests(1);
  ASSERT_TRUE(StepUntilSweeping());
  // The sweep has not reached every dead struct, yet every weak reference to one
  // already reads undefined: the game cannot get a dead struct back.
  int notReached = -1;
  for (size_t i = 0; i < dead.size(); ++i)
    if (Alive(dead[i])) notReached = static_cast<int>(i);
  ASSERT_GE(notReached, 0);
  for (CWeakRef* ref : refs) ASSERT_EQ(ref->m_target, nullptr);
  EXPECT_EQ(kept->m_target, live.back());
  RValue read;
  RValue_InitUnset(&read);
  WeakRef_GetRef(read, reinterpret_cast<CInstance*>(refs[static_cast<size_t>(notReached)]), nullptr, 0, nullptr);
  EXPECT_EQ(RValue_Kind(read), VALUE_UNDEFINED);
  WeakRef_GetRef(read, reinterpret_cast<CInstance*>(kept), nullptr, 0, nullptr);
  EXPECT_EQ(RValue_Kind(read), VALUE_OBJECT);
  RValue_Free(&read);
  // A weak reference made now to a live object holds.
  CWeakRef* made = WeakRef_Create(live.front());
  GC_AddGlobalObject(made);
  while (!GC_GetStats().collectedThisFrame) GC_Collect(-1);
  GC_SetSliceLimitForTests(0);
  EXPECT_EQ(CountAlive(dead), 0);
  for (CWeakRef* ref : refs) ASSERT_TRUE(Alive(ref));
  EXPECT_EQ(kept->m_target, live.back());
  EXPECT_EQ(made->m_target, live.front());
  EXPECT_TRUE(SlotTableConsistent());
}

TEST_F(GCTest, DisposeRunsOnceWhenTheSweepRunsInSlices) {
  g_DisposeCalls = 0;
  g_Resurrect = false;
  std::vector<ZRObjectBase*> dead;
  LiveAndDead(500, &dead);
  ZRObjectBase* s = StructWithDispose();
  GC_SetSliceLimitForTests(1);
  // The collection that finds the struct dead runs its dispose method and frees
  // nothing; the next one sweeps in slices and frees it without a second call.
  for (int i = 0; i < 100000 && g_DisposeCalls == 0; ++i) GC_Collect(-1);
  EXPECT_EQ(g_DisposeCalls, 1);
  EXPECT_TRUE(Alive(s));
  EXPECT_EQ(CountAlive(dead), 500);
  ASSERT_TRUE(StepUntilSweeping());
  while (!GC_GetStats().collectedThisFrame) GC_Collect(-1);
  EXPECT_EQ(g_DisposeCalls, 1);
  EXPECT_FALSE(Alive(s));
  EXPECT_EQ(CountAlive(dead), 0);
  ASSERT_GT(StepsUntilCollected(), 0);
  EXPECT_EQ(g_DisposeCalls, 1);
  GC_SetSliceLimitForTests(0);
}

TEST_F(GCTest, SlicedSweepHandsItsObjectsOverAsOneBatchThroughTheCounters) {
  GC_SetThreadedSweep(true);  // no thread: the batch waits for GC_WaitForThread
  std::vector<ZRObjectBase*> dead;
  LiveAndDead(1000, &dead, true);
  GC_SetSliceLimitForTests(1);
  const int32_t requests = GC_GetStats().requestCounter;
  const int32_t done = GC_GetStats().doneCounter;
  ASSERT_TRUE(StepUntilSweeping());
  GC_Collect(-1);
  ASSERT_EQ(GC_GetStats().state, GC_STATE_SWEEPING);
  // While the sweep runs nothing is published: the list only grows.
  const int32_t pending = GC_PendingObjectCount();
  EXPECT_GT(pending, 0);
  EXPECT_LT(pending, 1000);
  EXPECT_EQ(GC_GetStats().requestCounter, requests);
  int swept = 0;
  for (ZRObjectBase* o : dead) swept += Alive(o) ? 0 : 1;
  EXPECT_EQ(swept, pending);
  // Processing the freed lists meanwhile (nothing published) keeps the list.
  GC_ProcessFreedLists();
  EXPECT_EQ(GC_PendingObjectCount(), pending);
  while (GC_GetStats().state == GC_STATE_SWEEPING) {
    GC_Collect(-1);
    const GCStats s = GC_GetStats();
    ASSERT_EQ(s.requestCounter, s.state == GC_STATE_SWEEPING ? requests : requests + 1);
  }
  // One batch of every dead object, published by the request counter.
  EXPECT_EQ(GC_GetStats().requestCounter, requests + 1);
  EXPECT_EQ(GC_GetStats().doneCounter, done);
  EXPECT_EQ(GC_PendingObjectCount(), 1000);
  EXPECT_FALSE(GC_ThreadIdle());
  GC_WaitForThread();
  EXPECT_EQ(GC_GetStats().doneCounter, done + 1);
  GC_ProcessFreedLists();
  EXPECT_EQ(GC_PendingObjectCount(), 0);
  while (GC_GetStats().state != GC_STATE_IDLE) GC_Collect(-1);
  GC_SetSliceLimitForTests(0);
  EXPECT_TRUE(SlotTableConsistent());
}

TEST_F(GCTest, FullCollectionFinishesASweepInProgress) {
  GC_SetThreadedSweep(true);
  GC_StartThread();
  std::vector<ZRObjectBase*> dead;
  const std::vector<ZRObjectBase*> live = LiveAndDead(1000, &dead, true);
  GC_SetSliceLimitForTests(1);
  ASSERT_TRUE(StepUntilSweeping());
  const int32_t requests = GC_GetStats().requestCounter;
  GC_CollectAll();
  GC_SetSliceLimitForTests(0);
  EXPECT_EQ(GC_GetStats().state, GC_STATE_IDLE);
  // The sweep's batch went to the thread and came back; nothing is left over.
  EXPECT_EQ(GC_GetStats().requestCounter, requests + 1);
  EXPECT_EQ(GC_GetStats().doneCounter, requests + 1);
  EXPECT_EQ(GC_PendingObjectCount(), 0);
  EXPECT_EQ(CountAlive(dead), 0);
  EXPECT_EQ(CountAlive(live), 1000);
  EXPECT_TRUE(SlotTableConsistent());
}

TEST_F(GCTest, RememberedSetShiftPouredInSlicesKeepsEveryEntry) {
  // Old containers (generation 3) holding young structs of generations 0 and 1.
  const std::vector<ZRObjectBase*> holders = OldHolders(8, 3);
  GC_SetAllocGeneration(1);
  std::vector<ZRObjectBase*> ones;
  for (int i = 0; i < 300; ++i) {
    ones.push_back(NewStruct());
    Store(holders[static_cast<size_t>(i) % holders.size()], 170000 + i, ones.back());
  }
  GC_SetAllocGeneration(0);
  std::vector<ZRObjectBase*> zeros;
  for (int i = 0; i < 300; ++i) {
    zeros.push_back(NewStruct());
    Store(holders[static_cast<size_t>(i) % holders.size()], 180000 + i, zeros.back());
  }
  for (ZRObjectBase* o : zeros) ASSERT_TRUE(Remembered(0, o));
  for (ZRObjectBase* o : ones) ASSERT_TRUE(Remembered(1, o));
  // An incremental collection of generation 3 (the dropped-reference hint asks
  // for it): the union of sets 1 and 2 is poured a few entries a step while the
  // compaction state lasts, and a store meanwhile enters the fresh set 0.
  GC_SetSliceLimitForTests(7);
  GC_NoteDroppedReference(holders.front());
  int compactingSteps = 0;
  ZRObjectBase* during = nullptr;
  for (int i = 0; i < 100000 && !GC_GetStats().collectedThisFrame; ++i) {
    GC_Collect(-1);
    if (GC_GetStats().state == GC_STATE_COMPACTING) {
      ++compactingSteps;
      if (during == nullptr) {
        during = NewStruct();
        Store(holders.back(), kSlotA, during);
      }
    }
  }
  GC_SetSliceLimitForTests(0);
  ASSERT_TRUE(GC_GetStats().collectedThisFrame);
  EXPECT_EQ(GC_GetStats().lastCollected, 3);
  EXPECT_GT(compactingSteps, 10);  // 600 entries, 7 a step
  ASSERT_NE(during, nullptr);
  EXPECT_TRUE(Alive(during));
  EXPECT_TRUE(Remembered(0, during));
  for (ZRObjectBase* o : zeros) {
    ASSERT_TRUE(Alive(o));
    ASSERT_EQ(o->m_generation, 1);
    ASSERT_TRUE(Remembered(1, o));
    ASSERT_FALSE(Remembered(0, o));
  }
  for (ZRObjectBase* o : ones) {
    ASSERT_TRUE(Alive(o));
    ASSERT_EQ(o->m_generation, 2);
    ASSERT_TRUE(Remembered(2, o));
    ASSERT_FALSE(Remembered(1, o));
  }
  EXPECT_TRUE(SlotTableConsistent());
}

// Every registered object lies within the slot range its generation's record
// holds: a collection of that generation looks at no slot outside the ranges.
bool RecordsCoverEveryObject() {
  for (int32_t slot = 0; slot < g_GCSlotTable.capacity; ++slot) {
    const ZRObjectBase* o = g_GCSlotTable.objects[slot];
    if (o == nullptr || LeftByAnEarlierTest(o)) continue;
    const GCGeneration& gen = g_GCGenerations[std::clamp(o->m_generation, 0, kGCGenerationCount - 1)];
    if (slot < gen.lowSlot || slot > gen.highSlot) return false;
  }
  return true;
}

TEST_F(GCTest, FullCollectionFreesGarbageMadeAfterEarlierCollectionsInEveryPhase) {
  // The baseline after a full collection: what earlier tests of the process left
  // for one to free is not counted.
  GC_CollectAll();
  const int32_t baseline = GC_GetStats().liveObjects;
  std::vector<ZRObjectBase*> dead;
  const std::vector<ZRObjectBase*> live = LiveAndDead(1500, &dead);
  auto garbage = [](int n) {
    for (int i = 0; i < n; ++i) {
      ZRObjectBase* a = NewStruct();
      Store(a, kSlotA, NewStruct());  // a pair nobody else holds
    }
  };
  // A full collection first, as a teardown before the next test's objects.
  GC_CollectAll();
  EXPECT_EQ(GC_GetStats().liveObjects, baseline + 1500);
  EXPECT_TRUE(RecordsCoverEveryObject());

  // Incremental collections of each generation, with garbage made in every state
  // they pass through (marking, sweep, compaction) and between them.
  GC_SetTargetFrameTime(0);
  GC_SetSliceLimitForTests(1);
  bool seen[5] = {};
  for (int32_t generation = 0; generation <= 2; ++generation) {
    garbage(300);
    // The next automatic collection is of this generation.
    for (int guard = 0; guard < 3 && GC_GetStats().targetGeneration != generation; ++guard) {
      GC_Collect(generation);
      garbage(50);
    }
    int steps = 0;
    do {
      GC_Collect(-1);
      const int32_t state = GC_GetStats().state;
      if (state >= 0 && state < 5) seen[state] = true;
      garbage(20);
      ASSERT_LT(++steps, 200000);
    } while (!GC_GetStats().collectedThisFrame);
    EXPECT_TRUE(RecordsCoverEveryObject()) << "after a collection of generation " << generation;
  }
  GC_SetSliceLimitForTests(0);
  GC_SetTargetFrameTime(100);
  EXPECT_TRUE(seen[GC_STATE_MARKING] || seen[GC_STATE_SWEEPING]);

  garbage(300);
  GC_CollectAll();
  EXPECT_TRUE(RecordsCoverEveryObject());
  EXPECT_EQ(CountAlive(live), 1500);
  EXPECT_EQ(GC_GetStats().liveObjects, baseline + 1500);
  EXPECT_TRUE(SlotTableConsistent());
}

// A collection clears only the mark bits of its own slot range: the marks an
// earlier collection of another range left behind must keep nothing alive.
// The object that was marked sits at either end of the range of young objects.
TEST_F(GCTest, MarksOfAnEarlierCollectionKeepNothingAliveInALaterOne) {
  struct Case {
    int32_t first;   // collected while the object is reachable
    int32_t second;  // collected after it was dropped
    bool madeFirst;  // the object is made before the others (else after them)
  };
  const Case cases[] = {{0, 0, true}, {0, 0, false}, {1, 0, true}, {1, 0, false}, {0, 1, false},
                        {2, 0, true}, {2, 0, false}, {4, 0, false}, {0, 4, true}, {4, 4, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "first " << c.first << ", second " << c.second << ", made first " << c.madeFirst);
    ZRObjectBase* holder = NewStruct();
    ZRObjectBase* victim = c.madeFirst ? NewStruct() : nullptr;
    for (int32_t i = 0; i < 100; ++i) Store(holder, kSlotA + i, NewStruct());
    if (victim == nullptr) victim = NewStruct();
    // Held by a young object: no remembered set keeps it once it is dropped.
    Store(holder, kSlotC, victim);
    Store(g_GlobalStruct, kSlotB, holder);
    GC_Collect(c.first);
    ASSERT_TRUE(Alive(victim));

    Store(holder, kSlotC, nullptr);
    const bool collected = victim->m_generation <= c.second;
    GC_Collect(c.second);
    EXPECT_EQ(Alive(victim), !collected);
    EXPECT_TRUE(Alive(holder));

    Store(g_GlobalStruct, kSlotB, nullptr);
    GC_CollectAll();
    EXPECT_FALSE(Alive(victim));
    EXPECT_FALSE(Alive(holder));
    EXPECT_TRUE(SlotTableConsistent());
  }
}

TEST(GCThreadTiming, DeadlineAndSleep) {
  struct Case {
    double fps;
    int64_t cycle;
    bool waiting;
    int64_t offset;
  } cases[] = {
      {60, 5000, false, 16666},   // idle: the full frame period
      {60, 5000, true, 5000},     // a batch waiting: the cycle length
      {10, 90000, false, 40000},  // capped
      {1.5, 1000, false, 40000},  // below 2 counts as 1 a second
      {0, 1000, false, 40000},
  };
  for (const auto& c : cases) EXPECT_EQ(GC_ThreadDeadlineOffset(c.fps, c.cycle, c.waiting), c.offset) << c.fps;
  EXPECT_EQ(GC_ThreadNextSleep(12345, 10000, true), 0);
  EXPECT_EQ(GC_ThreadNextSleep(0, 10000, false), 200);    // 0.02 of the way
  EXPECT_EQ(GC_ThreadNextSleep(9000, 10000, false), 7000);  // above 0.7 x time left
  EXPECT_EQ(GC_ThreadNextSleep(100, -500, false), 0);     // never below 0
  // Idle, the sleep settles at about 70 % of the time left.
  int64_t sleep = 0;
  for (int i = 0; i < 1000; ++i) sleep = GC_ThreadNextSleep(sleep, 16666, false);
  EXPECT_NEAR(static_cast<double>(sleep), 0.7 * 16666, 400);
}

}  // namespace

namespace {

// A collection of every generation after a peak cuts the slot table down, and
// what lived through it stays reachable, marked and collected as before. An
// object registered outside every generation's slot range (as objects made
// before the collector started are) sits above the packed ones: the table is
// then kept long enough to hold it.
TEST_F(GCTest, FullCollectionCutsDownTheSlotTableAfterAPeak) {
  for (const bool outlier : {false, true}) {
    SCOPED_TRACE(testing::Message() << "object outside the generations: " << outlier);
    GC_CollectAll();
    ZRObjectBase* keeper = NewStruct();
    Store(g_GlobalStruct, kSlotA, keeper);
    ZRObjectBase* survivor = NewStruct();
    Store(keeper, kSlotB, survivor);
    CWeakRef* weak = WeakRef_Create(survivor);
    Store(keeper, kSlotC, weak);
    ZRObjectBase* doomedTarget = NewStruct();
    CWeakRef* weakToDead = WeakRef_Create(doomedTarget);
    Store(keeper, kSlotC + 1, weakToDead);
    // The peak: a chain of 60,000 structs hanging off the keeper.
    ZRObjectBase* previous = keeper;
    for (int32_t i = 0; i < 60000; ++i) {
      ZRObjectBase* o = NewStruct();
      Store(previous, kSlotA, o);
      previous = o;
    }
    ZRObjectBase* stray = nullptr;
    if (outlier) {
      g_ObjectGC.collectorOn = false;  // registered, but in no generation's range
      stray = NewStruct();
      g_ObjectGC.collectorOn = true;
      Store(keeper, kSlotC + 2, stray);
    }
    GC_Collect(2);
    const int32_t peak = g_GCSlotTable.capacity;
    ASSERT_GE(peak, 60000);

    Store(keeper, kSlotA, nullptr);
    GC_CollectAll();
    EXPECT_TRUE(SlotTableConsistent());
    EXPECT_TRUE(Alive(keeper));
    EXPECT_TRUE(Alive(survivor));
    EXPECT_EQ(weak->m_target, survivor);
    EXPECT_EQ(weakToDead->m_target, nullptr);
    if (outlier) {
      EXPECT_TRUE(Alive(stray));
      EXPECT_GT(g_GCSlotTable.capacity, stray->m_gcSlot);
    } else {
      EXPECT_LE(g_GCSlotTable.capacity, peak / 2);
    }

    // The cut table takes new objects, marks them and frees the dead ones.
    std::vector<ZRObjectBase*> kept;
    for (int32_t i = 0; i < 3000; ++i) {
      ZRObjectBase* o = NewStruct();
      if (i % 3 == 0) {
        Store(keeper, kSlotA + 10 + (i / 3) % 500, o);
        kept.push_back(o);
      }
    }
    GC_Collect(0);
    GC_CollectAll();
    EXPECT_TRUE(SlotTableConsistent());
    int32_t alive = 0;
    for (ZRObjectBase* o : kept) alive += Alive(o) ? 1 : 0;
    EXPECT_EQ(alive, 500);  // the last one stored into each of the 500 members
    EXPECT_TRUE(Alive(survivor));
    EXPECT_EQ(weak->m_target, survivor);

    for (int32_t m = 0; m < 500; ++m) Store(keeper, kSlotA + 10 + m, nullptr);
    if (stray != nullptr) {
      Store(keeper, kSlotC + 2, nullptr);
      delete stray;  // never in a collected range: given back by hand
    }
    Store(g_GlobalStruct, kSlotA, nullptr);
    GC_CollectAll();
    EXPECT_FALSE(Alive(keeper));
    EXPECT_TRUE(SlotTableConsistent());
  }
}

// Frames of a game whose live set is held by old arrays: each frame replaces
// some elements with new structs (each with a child and members), drops others
// young, and runs the frame's step with the GC thread on, marking and sweeping
// in slices. Every element stays alive through the young sweeps, registrations
// and promotions, and every dropped object is freed.
TEST_F(GCTest, ObjectsHeldByOldArraysSurviveEveryKindOfCollection) {
  GC_SetThreadedSweep(true);
  GC_StartThread();
  constexpr int32_t kArrays = 8;
  constexpr int32_t kLength = 400;
  std::vector<RValue*> arrays;
  for (int32_t a = 0; a < kArrays; ++a) {
    RValue* cell = g_GlobalStruct->GetOrAddSlot(kSlotA + 100 + a);
    for (int32_t i = kLength - 1; i >= 0; --i) {
      RValue v;
      v.flags = 0;
      RValue_FromObject(&v, NewStruct());
      GC_PushContainer(g_GlobalStruct);
      Array_SetElement(cell, &v, nullptr, i);
      GC_PopContainers(1);
    }
    arrays.push_back(cell);
  }
  GC_CollectAll();
  GC_Collect(2);
  GC_SetTargetFrameTime(10);
  GC_SetSliceLimitForTests(2);
  auto element = [&](int32_t a, int32_t i) { return arrays[a]->pRefArray->items[i].pObj; };
  std::vector<ZRObjectBase*> dropped;
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  for (int frame = 0; frame < 400; ++frame) {
    for (int k = 0; k < 40; ++k) {
      const int32_t a = static_cast<int32_t>(next() >> 8) % kArrays;
      const int32_t i = static_cast<int32_t>(next() >> 8) % kLength;
      ZRObjectBase* o = NewStruct();
      ZRObjectBase::SetSlotReal(o, kSlotB, frame, 0);
      Store(o, kSlotA, NewStruct());
      RValue v;
      v.flags = 0;
      RValue_FromObject(&v, o);
      GC_PushContainer(g_GlobalStruct);
      Array_SetElement(arrays[a], &v, nullptr, i);
      GC_PopContainers(1);
      ZRObjectBase* young = NewStruct();
      Store(young, kSlotA, NewStruct());
      if (frame >= 300) dropped.push_back(young);
    }
    GC_Collect(-1);
    while (!GC_ThreadIdle()) std::this_thread::yield();
    if (frame % 25 == 24) {
      for (int32_t a = 0; a < kArrays; ++a) {
        for (int32_t i = 0; i < kLength; ++i) {
          ZRObjectBase* o = element(a, i);
          ASSERT_TRUE(Alive(o)) << "frame " << frame << ", array " << a << ", element " << i;
          const RValue* child = o->FindMemberInMap(kSlotA);
          if (child != nullptr) {
            ASSERT_TRUE(Alive(child->pObj)) << "frame " << frame;
          }
        }
      }
    }
  }
  GC_SetSliceLimitForTests(0);
  GC_SetTargetFrameTime(100);
  GC_CollectAll();
  for (int32_t a = 0; a < kArrays; ++a)
    for (int32_t i = 0; i < kLength; ++i) ASSERT_TRUE(Alive(element(a, i)));
  EXPECT_EQ(CountAlive(dropped), 0);
  EXPECT_TRUE(SlotTableConsistent());
  for (int32_t a = 0; a < kArrays; ++a) Store(g_GlobalStruct, kSlotA + 100 + a, nullptr);
}

// ------------------------------------------------------------------ young heap

// A young object takes no slot while it survives its first young sweeps: it is
// registered in place (same address) when it survives the third, and counted
// among the live objects throughout; a young object that dies gives its memory
// back to its block without ever having had a slot.
TEST_F(GCTest, YoungObjectsTakeASlotOnlyAfterSurvivingThreeYoungSweeps) {
  const int32_t liveBefore = GC_GetStats().liveObjects;
  const int64_t releasedBefore = YoungHeap_GetStats().released;
  ZRObjectBase* kept = NewStruct();
  ZRObjectBase* child = NewStruct();
  Store(kept, kSlotA, child);
  Store(g_GlobalStruct, kSlotA, kept);
  ZRObjectBase* garbage = NewStruct();
  EXPECT_EQ(kept->m_gcSlot, -1);
  EXPECT_EQ(GC_GetStats().liveObjects, liveBefore + 3);
  for (int sweep = 1; sweep <= 3; ++sweep) {
    SCOPED_TRACE(sweep);
    GC_Collect(0);
    EXPECT_TRUE(Alive(kept));
    EXPECT_TRUE(Alive(child));
    EXPECT_FALSE(Alive(garbage));
    EXPECT_EQ(kept->m_gcSlot >= 0, sweep == 3);
    EXPECT_EQ(child->m_gcSlot >= 0, sweep == 3);
    EXPECT_EQ(GC_GetStats().liveObjects, liveBefore + 2);
  }
  EXPECT_EQ(g_GCSlotTable.objects[kept->m_gcSlot], kept);
  EXPECT_EQ(YoungHeap_GetStats().released - releasedBefore, 1);
  EXPECT_TRUE(SlotTableConsistent());
  // Registered, it is collected as any registered object is.
  Store(g_GlobalStruct, kSlotA, nullptr);
  GC_CollectAll();
  EXPECT_FALSE(Alive(kept));
  EXPECT_FALSE(Alive(child));
  EXPECT_EQ(YoungHeap_GetStats().released - releasedBefore, 3);
}

// A young object an old container holds is in generation 0's remembered set:
// a young collection keeps it even when the container has since dropped it (as
// for a registered young object), and a collection of generation 2 registers
// it, promotes it and moves it into generation 1's set with the others.
TEST_F(GCTest, RememberedYoungObjectsFollowTheirSetThroughAShift) {
  ZRObjectBase* young = NewStruct();
  ZRObjectBase* dropped = NewStruct();
  Store(g_GlobalStruct, kSlotA, young);
  Store(g_GlobalStruct, kSlotB, dropped);
  Store(g_GlobalStruct, kSlotB, nullptr);
  EXPECT_TRUE(Remembered(0, young));
  EXPECT_TRUE(Remembered(0, dropped));
  GC_Collect(0);
  EXPECT_TRUE(Alive(dropped));  // a young collection takes the set as it is
  EXPECT_EQ(young->m_gcSlot, -1);
  GC_Collect(2);
  EXPECT_FALSE(Alive(dropped));
  ASSERT_TRUE(Alive(young));
  EXPECT_GE(young->m_gcSlot, 0);
  EXPECT_EQ(young->m_generation, 1);
  EXPECT_FALSE(Remembered(0, young));
  EXPECT_TRUE(Remembered(1, young));
  GC_Collect(0);
  GC_Collect(1);
  EXPECT_TRUE(Alive(young));
  EXPECT_TRUE(SlotTableConsistent());
}

// Blocks whose young objects all died are used again, the block being filled
// restarting from its front; after a large drop only a small reserve of free
// blocks keeps its pages. An object deleted outside the collector gives its
// memory back as well and is passed over by the sweep.
TEST_F(GCTest, YoungHeapBlocksAreReusedAndAfterALargeDropGiveTheirPagesBack) {
  GC_CollectAll();
  const YoungHeapStats start = YoungHeap_GetStats();
  for (int round = 0; round < 5; ++round) {
    for (int i = 0; i < 3 * kYoungObjectsPerBlock; ++i) NewStruct();
    GC_Collect(0);
  }
  EXPECT_LE(YoungHeap_GetStats().blocksInUse, start.blocksInUse + 4);
  ZRObjectBase* first = NewStruct();
  GC_Collect(0);
  ZRObjectBase* again = NewStruct();
  EXPECT_EQ(again, first);  // the block in use started again from its front

  // A drop of 200,000 objects.
  std::vector<ZRObjectBase*> many;
  for (int i = 0; i < 200000; ++i) many.push_back(NewStruct());
  ZRObjectBase* deleted = many[7];
  delete deleted;
  const int32_t liveWithMany = GC_GetStats().liveObjects;
  GC_CollectAll();
  EXPECT_LE(GC_GetStats().liveObjects, liveWithMany - 199999);
  const YoungHeapStats after = YoungHeap_GetStats();
  EXPECT_GE(after.freeBlocks, 200000 / kYoungObjectsPerBlock - 8);
  EXPECT_LE(after.committedFreeBlocks, 64);
  // The blocks are handed out again.
  for (int i = 0; i < 100000; ++i) NewStruct();
  EXPECT_LE(YoungHeap_GetStats().blocksInUse, after.blocksInUse + 100000 / kYoungObjectsPerBlock + 2);
  GC_CollectAll();
}

// A young collection walks the young set in slices between its marking steps,
// compacting the list in place, while the program runs between the slices. What
// happens there: a store of young objects into an old container (one made
// before the collection, one since, each with a child only it holds), entries
// leaving the set behind and ahead of the walk's place, a full collection
// giving the walk up. After it each object the old container holds is in the
// list once (none twice, none lost, none of those that left), and it and its
// child live through the young collections that follow, whose only root for
// them is their entry.
enum class BetweenSlices { Store, LeaveTheSet, FullCollection };
struct YoungSetWalkCase {
  const char* name;
  BetweenSlices what;
};

void PrintTo(const YoungSetWalkCase& c, std::ostream* os) { *os << c.name; }

struct YoungSetWalk : GCTest, ::testing::WithParamInterface<YoungSetWalkCase> {
  // Entries of the young list that name `o` while it is flagged as a member.
  static int32_t EntriesOf(const ZRObjectBase* o) {
    int32_t entries = 0;
    for (int32_t i = 0; i < g_YoungHeap.youngSetCount; ++i)
      if (g_YoungHeap.youngSet[i] == o && (o->m_flags & OBJECT_FLAG_YOUNG_SET) != 0) ++entries;
    return entries;
  }
  // The container's member no longer holds its object (a number over it:
  // undefined would raise the next collection's target).
  static void Drop(ZRObjectBase* container, int32_t slot) { ZRObjectBase::SetSlotReal(container, slot, 0, 0); }
};

TEST_P(YoungSetWalk, EachHeldObjectStaysInTheListOnceAndLives) {
  const BetweenSlices what = GetParam().what;
  GC_SetAllocGeneration(4);
  ZRObjectBase* holder = NewStruct();
  GC_SetAllocGeneration(0);
  Store(g_GlobalStruct, kSlotA, holder);
  struct Held {
    ZRObjectBase* object;
    ZRObjectBase* child;  // held by the object only (or null)
    int32_t slot;         // the holder's member
  };
  std::vector<Held> held, gone;
  constexpr int32_t kCount = 2000;
  for (int32_t i = 0; i < kCount; ++i) {
    Held h{NewStruct(), nullptr, kSlotC + i};
    Store(holder, h.slot, h.object);
    if (i % 2 == 0) {  // (an entry with something to trace is queued, a leaf marked in place)
      h.child = NewStruct();
      Store(h.object, kSlotA, h.child);
    }
    if (i % 3 == 0) {  // left the set before the collection: a spent entry
      GC_RemoveFromRememberedSets(h.object);
      Drop(holder, h.slot);
      gone.push_back(h);
    } else {
      held.push_back(h);
    }
  }
  Held waiting{NewStruct(), NewStruct(), kSlotC + kCount};
  Store(waiting.object, kSlotA, waiting.child);

  constexpr int32_t kSlice = 64;
  GC_SetTargetFrameTime(0);
  GC_SetSliceLimitForTests(kSlice);
  GC_Collect(-1);
  // (the steps before the walk's first slice mark what the queue holds)
  for (int step = 0; step < 100000 && GC_GetStats().state == GC_STATE_MARKING && g_YoungHeap.youngSetWalkCursor == 0;
       ++step)
    GC_Collect(-1);
  ASSERT_EQ(GC_GetStats().state, GC_STATE_MARKING);
  const int32_t cursor = g_YoungHeap.youngSetWalkCursor;
  ASSERT_GT(cursor, 0);
  ASSERT_LT(cursor + kSlice, g_YoungHeap.youngSetCount);
  switch (what) {
    case BetweenSlices::Store: {
      Held fresh{NewStruct(), NewStruct(), kSlotC + kCount + 1};
      Store(fresh.object, kSlotA, fresh.child);
      for (const Held& h : {waiting, fresh}) {
        Store(holder, h.slot, h.object);
        held.push_back(h);
      }
      break;
    }
    case BetweenSlices::LeaveTheSet:
      // The first held object has been walked, the last one not yet.
      for (const Held h : {held.front(), held.back()}) {
        GC_RemoveFromRememberedSets(h.object);
        Drop(holder, h.slot);
        gone.push_back(h);
      }
      held.erase(held.end() - 1);
      held.erase(held.begin());
      break;
    case BetweenSlices::FullCollection:
      GC_CollectAll();
      break;
  }
  EXPECT_GT(StepsUntilCollected(), 0);
  GC_SetSliceLimitForTests(0);
  GC_SetTargetFrameTime(100);

  for (const Held& h : held) {
    SCOPED_TRACE(h.slot);
    ASSERT_TRUE(Alive(h.object));
    if (h.child != nullptr) {
      ASSERT_TRUE(Alive(h.child));
    }
    // (a full collection registers and promotes them: they move to a hashed set)
    if (what == BetweenSlices::FullCollection) {
      ASSERT_LE(EntriesOf(h.object), 1);
    } else {
      ASSERT_EQ(EntriesOf(h.object), 1);
    }
    ASSERT_TRUE(Remembered(h.object->m_generation, h.object));
  }
  for (const Held& h : gone) ASSERT_EQ(EntriesOf(h.object), 0) << h.slot;
  for (int i = 0; i < 3; ++i) {
    GC_Collect(0);
    for (const Held& h : held) {
      ASSERT_TRUE(Alive(h.object)) << i << " " << h.slot;
      if (h.child != nullptr) {
        ASSERT_TRUE(Alive(h.child)) << i << " " << h.slot;
      }
    }
  }
  EXPECT_TRUE(SlotTableConsistent());
}

INSTANTIATE_TEST_SUITE_P(BetweenSlices, YoungSetWalk,
                         ::testing::Values(YoungSetWalkCase{"Store", BetweenSlices::Store},
                                           YoungSetWalkCase{"LeaveTheSet", BetweenSlices::LeaveTheSet},
                                           YoungSetWalkCase{"FullCollection", BetweenSlices::FullCollection}),
                         [](const ::testing::TestParamInfo<YoungSetWalkCase>& info) { return std::string(info.param.name); });


// Stores between the steps of collections of every generation, in the slices a
// small step budget makes (the marking target at 0 and a slice limit): new and
// held young objects go into old containers and into each other, members are
// dropped, and now and then an old object is dropped so that the next automatic
// collection takes generation 2 or 3, whose remembered-set shift and promotion
// run over many steps while the stores go on. After every step the heap check
// finds no freed object reachable and no store between generations unrecorded.
struct StoresBetweenSlices : GCTest, ::testing::WithParamInterface<int32_t> {};

TEST_P(StoresBetweenSlices, LoseNoObjectAndNoRecord) {
  const int32_t sliceLimit = GetParam();
  std::mt19937 rng(7u + static_cast<uint32_t>(sliceLimit));
  auto pick = [&rng](size_t n) { return static_cast<size_t>(std::uniform_int_distribution<size_t>(0, n - 1)(rng)); };
  const std::vector<ZRObjectBase*> old = OldHolders(6, 4);
  constexpr int32_t kMembers = 400;  // members of each old container
  constexpr int32_t kChildSlot = 190000;
  // What the old containers hold (a young object or nothing), as the test last stored it.
  std::vector<ZRObjectBase*> held(old.size() * kMembers, nullptr);
  auto storeOld = [&](size_t at, ZRObjectBase* o) {
    if (o == nullptr) {
      ZRObjectBase::SetSlotReal(old[at / kMembers], kChildSlot + static_cast<int32_t>(at % kMembers), 0, 0);
    } else {
      Store(old[at / kMembers], kChildSlot + static_cast<int32_t>(at % kMembers), o);
    }
    held[at] = o;
  };
  for (size_t at = 0; at < held.size(); at += 2) storeOld(at, NewStruct());

  GC_SetTargetFrameTime(0);
  GC_SetSliceLimitForTests(sliceLimit);
  int shifts = 0;
  bool compacting = false;  // the collection in progress has compacted in a step of its own
  for (int step = 0; step < 6000; ++step) {
    for (int op = 0; op < 12; ++op) {
      const size_t at = pick(held.size());
      switch (pick(6)) {
        case 0:
        case 1:  // a new object into an old container
          storeOld(at, NewStruct());
          break;
        case 2: {  // a held object moves to another member (and may leave its first)
          ZRObjectBase* o = held[at];
          if (o == nullptr) break;
          storeOld(pick(held.size()), o);
          if (pick(2) == 0) storeOld(at, nullptr);
          break;
        }
        case 3:  // a held object takes a new child (and drops the one it had)
          if (ZRObjectBase* o = held[at]) Store(o, kSlotA, NewStruct());
          break;
        case 4:  // a member dropped
          storeOld(at, nullptr);
          break;
        default:  // garbage
          Store(NewStruct(), kSlotA, NewStruct());
          break;
      }
    }
    // Now and then an old object is dropped: the next collection takes
    // generations 0 to 3 (or 2, by the hint of a younger one).
    if (step % 500 == 250) GC_NoteDroppedReference(old[pick(old.size())]);
    if (step % 500 == 0) {
      for (ZRObjectBase* o : held) {
        if (o != nullptr && o->m_generation >= 1) {
          GC_NoteDroppedReference(o);
          break;
        }
      }
    }
    GC_Collect(-1);
    const GCStats s = GC_GetStats();
    compacting = compacting || s.state == GC_STATE_COMPACTING;
    if (s.collectedThisFrame) {
      if (compacting && s.lastCollected >= 2) ++shifts;
      compacting = false;
    }
    const std::string fault = GC_CheckHeapForTests();
    ASSERT_EQ(fault, "") << "step " << step << ", state " << s.state;
  }
  GC_SetSliceLimitForTests(0);
  GC_SetTargetFrameTime(100);
  for (size_t at = 0; at < held.size(); ++at) {
    if (held[at] == nullptr) continue;
    ASSERT_TRUE(Alive(held[at])) << at;
    ASSERT_EQ(RValue_ObjectOf(old[at / kMembers]->GetOrAddSlot(kChildSlot + static_cast<int32_t>(at % kMembers))), held[at]);
  }
  EXPECT_GT(shifts, 4);
}

INSTANTIATE_TEST_SUITE_P(SliceLimits, StoresBetweenSlices, ::testing::Values(17, 64));

// A collection of generation 2 or older promotes the objects of generation 0
// it keeps (a young object is registered first): a new object stored into one
// of them while the collection runs is younger than its holder once the
// collection ends. Whatever state the store meets (marking, sweeping,
// compacting) and whether the holder is still young or registered, the store is
// recorded for the generation its holder is about to have: the young
// collections after it keep the new object, and the heap check finds every
// store between generations recorded.
struct StoresIntoObjectsTheCollectionPromotes
    : GCTest,
      ::testing::WithParamInterface<std::tuple<int32_t, bool>> {};

TEST_P(StoresIntoObjectsTheCollectionPromotes, AreRecordedForTheirHoldersNextGeneration) {
  const auto [when, registered] = GetParam();
  const std::vector<ZRObjectBase*> chain = MakeChain(3000, 1);
  if (registered) {
    for (int i = 0; i < kYoungSweepsBeforeRegistration; ++i) GC_Collect(0);
  }
  ZRObjectBase* holder = chain[chain.size() / 2];
  ASSERT_EQ(holder->m_gcSlot >= 0, registered);
  ASSERT_EQ(holder->m_generation, 0);
  NextCollectionTakesGenerationTwo();
  GC_SetTargetFrameTime(0);
  GC_SetSliceLimitForTests(2);
  ZRObjectBase* fresh = nullptr;
  ZRObjectBase* freshChild = nullptr;
  for (int step = 0; step < 200000; ++step) {
    GC_Collect(-1);
    if (GC_GetStats().collectedThisFrame) break;
    if (fresh != nullptr || GC_GetStats().state != when) continue;
    fresh = NewStruct();
    freshChild = NewStruct();
    Store(fresh, kSlotA, freshChild);
    Store(holder, kSlotB, fresh);
  }
  GC_SetSliceLimitForTests(0);
  GC_SetTargetFrameTime(100);
  ASSERT_TRUE(GC_GetStats().collectedThisFrame);
  ASSERT_EQ(GC_GetStats().lastCollected, 2);
  ASSERT_NE(fresh, nullptr) << "no step ended in state " << when;
  EXPECT_EQ(holder->m_generation, 1);
  EXPECT_EQ(GC_CheckHeapForTests(), "");
  for (int32_t generation : {0, 0, 0, 1, 0}) {
    GC_Collect(generation);
    ASSERT_TRUE(Alive(fresh)) << "after a collection of generation " << generation;
    ASSERT_TRUE(Alive(freshChild)) << "after a collection of generation " << generation;
    ASSERT_EQ(RValue_ObjectOf(holder->GetOrAddSlot(kSlotB)), fresh);
  }
  EXPECT_EQ(GC_CheckHeapForTests(), "");
  EXPECT_TRUE(SlotTableConsistent());
}

std::string StateAndHolderName(const ::testing::TestParamInfo<std::tuple<int32_t, bool>>& info) {
  const char* const states[] = {"Idle", "Marking", "Disposed", "Compacting", "Sweeping"};
  return std::string(states[std::get<0>(info.param)]) + (std::get<1>(info.param) ? "Registered" : "Young");
}

INSTANTIATE_TEST_SUITE_P(
    States, StoresIntoObjectsTheCollectionPromotes,
    ::testing::Combine(::testing::Values(GC_STATE_MARKING, GC_STATE_SWEEPING, GC_STATE_COMPACTING), ::testing::Bool()),
    StateAndHolderName);

// A collection of generation 2 or older moves the young set's registered
// members to generation 1's set a slice at a time. Between the slices the game
// stores members that are still waiting into another old container (and drops
// them from the first) and stores new objects into them: after the collection
// every member is in generation 1 and its set, and the collections of
// generations 0 and 1 that follow keep them and what they hold.
TEST_F(GCTest, YoungSetMembersMoveInSlicesAndKeepTheStoresMadeMeanwhile) {
  const std::vector<ZRObjectBase*> holders = OldHolders(2, 4);
  ZRObjectBase* const first = holders[0];
  ZRObjectBase* const second = holders[1];
  constexpr int32_t kCount = 3000;
  std::vector<ZRObjectBase*> members;
  for (int32_t i = 0; i < kCount; ++i) {
    members.push_back(NewStruct());
    Store(first, kSlotC + i, members.back());
  }
  for (int i = 0; i < kYoungSweepsBeforeRegistration; ++i) GC_Collect(0);
  auto waiting = [&] {  // registered members still flagged in the young set
    int32_t n = 0;
    for (ZRObjectBase* o : members) n += (o->m_flags & OBJECT_FLAG_YOUNG_SET) != 0 && o->m_gcSlot >= 0 ? 1 : 0;
    return n;
  };
  ASSERT_EQ(waiting(), kCount);
  NextCollectionTakesGenerationTwo();
  GC_SetTargetFrameTime(0);
  GC_SetSliceLimitForTests(16);
  struct Moved {
    ZRObjectBase* object;
    ZRObjectBase* child;
    int32_t slot;  // second's member
  };
  std::vector<Moved> moved;
  int movingSteps = 0;
  int32_t mostInAStep = 0;
  int32_t before = waiting();
  for (int step = 0; step < 200000; ++step) {
    GC_Collect(-1);
    const int32_t left = waiting();
    mostInAStep = std::max(mostInAStep, before - left);
    before = left;
    if (GC_GetStats().collectedThisFrame) break;
    if (GC_GetStats().state != GC_STATE_COMPACTING || left == 0 || left == kCount) continue;
    ++movingSteps;
    for (ZRObjectBase* o : members) {
      if ((o->m_flags & OBJECT_FLAG_YOUNG_SET) == 0 || moved.size() >= 64) continue;
      const int32_t index = static_cast<int32_t>(std::find(members.begin(), members.end(), o) - members.begin());
      Moved m{o, NewStruct(), kSlotC + static_cast<int32_t>(moved.size())};
      Store(second, m.slot, o);
      ZRObjectBase::SetSlotReal(first, kSlotC + index, 0, 0);
      Store(o, kSlotA, m.child);
      moved.push_back(m);
      break;
    }
  }
  GC_SetSliceLimitForTests(0);
  GC_SetTargetFrameTime(100);
  ASSERT_TRUE(GC_GetStats().collectedThisFrame);
  ASSERT_EQ(GC_GetStats().lastCollected, 2);
  EXPECT_GT(movingSteps, kCount / 16 / 2);
  EXPECT_LE(mostInAStep, 16);  // a slice's worth a step
  EXPECT_EQ(waiting(), 0);
  ASSERT_FALSE(moved.empty());
  EXPECT_EQ(GC_CheckHeapForTests(), "");
  for (ZRObjectBase* o : members) {
    ASSERT_EQ(o->m_generation, 1);
    ASSERT_TRUE(Remembered(1, o));
  }
  for (int32_t generation : {0, 1, 0}) {
    GC_Collect(generation);
    for (const Moved& m : moved) {
      ASSERT_TRUE(Alive(m.object)) << "after a collection of generation " << generation;
      ASSERT_TRUE(Alive(m.child)) << "after a collection of generation " << generation;
      ASSERT_EQ(RValue_ObjectOf(second->GetOrAddSlot(m.slot)), m.object);
    }
  }
  EXPECT_EQ(GC_CheckHeapForTests(), "");
  EXPECT_TRUE(SlotTableConsistent());
}

}  // namespace
