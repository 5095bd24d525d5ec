// The asynchronous request list: delivery order, states, sub-types, maps and
// buffers freed after delivery, re-entrant posting with its per-step bound, and
// posting from worker threads.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "DU_Vodire/Files/Buffer/Buffer_Table.h"
#include "DU_Vodire/Files/Code/Code_Conversions.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Code/Code_Json.h"
#include "DU_Vodire/Files/Function/Function_Json.h"
#include "DU_Vodire/Files/IO/Async_Request.h"
#include "DU_Vodire/Files/Object/Object_AsyncEvents.h"
#include "DU_Vodire/Files/Support/DS_Manager.h"
#include "DU_Vodire/Platform/Mutex.h"
#include "DU_Vodire/Platform/RefCountedString.h"
#include "tests/DU_Vodire/Files/Object/world_fixture.h"

namespace {

// What reached the instances: the sub-type and the "id" of the map async_load named.
struct Delivered {
  int32_t subType;
  double id;
  bool mapLive;
};
std::vector<Delivered> g_Log;
int g_RepostsLeft = 0;

double MapNumber(int32_t map, const char* key) {
  CDS_Map* m = DS_GetMap(map);
  if (m == nullptr) return -1000;
  RValue k;
  RValue_SetNewString(&k, key);
  const DsMapPair* pair = m->Find(&k);
  RValue_Free(&k);
  return pair != nullptr ? RValue_AsReal(&pair->value) : -1000;
}

void Record(int32_t subType) {
  const int32_t map = Async_CurrentMap();
  g_Log.push_back({subType, MapNumber(map, "id"), DS_GetMap(map) != nullptr});
  if (g_RepostsLeft > 0) {
    --g_RepostsLeft;
    Async_PostMapEvent(DsMap_CreateFromPairsV(1, "id", 99.0, nullptr), 63);
  }
}

// One room with one instance of an object that has every asynchronous Other event
// and a second instance of an object without any.
class AsyncRequests : public worldtest::World {
 protected:
  void SetUp() override {
    World::SetUp();
    g_Log.clear();
    g_RepostsLeft = 0;
    CObject* listener = Obj(0, "oListener");
    for (int32_t n = 60; n <= 80; ++n)
      On(listener, kEventOther, n, Code([n](CInstance*, CInstance*) { Record(n); }));
    Obj(1, "oQuiet");
    Prepare();
    SetRooms({worldtest::RoomTemplate{"r0", 100, 100, false, -1, {Rec(0, 100001), Rec(1, 100002)}}});
    StartGame();
  }
  void TearDown() override {
    Async_FreeAll();
    World::TearDown();
  }
  static int32_t Map(double id) { return DsMap_CreateFromPairsV(1, "id", id, nullptr); }
};

// The debug overlay's deferred calls run at the start of the asynchronous phase,
// before the list is delivered and in the order they were queued, each with one
// argument: 0 without a text, else the value its JSON text gives. Nothing runs
// before the phase, and the queue is empty after it.
std::vector<std::string> g_Calls;
void F_DeferredProbe(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  g_Calls.push_back(std::to_string(argc) + " " + (argc > 0 ? Json_ValueText(&args[0]) : std::string("-")) +
                    " after " + std::to_string(g_Log.size()));
  RValue_FromReal(&result, 0);
}

TEST_F(AsyncRequests, DeferredCallsRunFirstInThePhaseWithTheirArguments) {
  g_Calls.clear();
  Function_Add("deferred_probe", F_DeferredProbe, 1, false);
  int32_t id = -1;
  ASSERT_TRUE(Function_Find("deferred_probe", &id));
  RValue fn;
  RValue_FromReal(&fn, id);
  Async_PostMapEvent(Map(1), 60);
  DeferredCall_Queue(&fn, nullptr);
  DeferredCall_Queue(&fn, strdup("[2,\"three\"]"));
  DeferredCall_Queue(&fn, strdup("4.5"));
  EXPECT_TRUE(g_Calls.empty());
  AsyncEvents_Deliver();
  EXPECT_EQ(g_Calls, (std::vector<std::string>{"1 0 after 0", "1 [2,\"three\"] after 0", "1 4.5 after 0"}));
  ASSERT_EQ(g_Log.size(), 1u);
  g_Calls.clear();
  AsyncEvents_Deliver();
  EXPECT_TRUE(g_Calls.empty());
}

TEST_F(AsyncRequests, CompletedRequestsAreDeliveredInOrderAndFreed) {
  const int32_t a = Map(1), b = Map(2);
  Async_PostMapEvent(a, 60);
  Async_PostMapEvent(b, 72);
  EXPECT_EQ(Async_RequestCount(), 2);
  AsyncEvents_Deliver();
  ASSERT_EQ(g_Log.size(), 2u);
  EXPECT_EQ(g_Log[0].subType, 60);
  EXPECT_EQ(g_Log[0].id, 1);
  EXPECT_EQ(g_Log[1].subType, 72);
  EXPECT_EQ(g_Log[1].id, 2);
  EXPECT_EQ(Async_RequestCount(), 0);
  EXPECT_EQ(DS_GetMap(a), nullptr);
  EXPECT_EQ(DS_GetMap(b), nullptr);
  EXPECT_EQ(Async_CurrentMap(), -1);
}

// A posted event's record holds no map of its own: the map ids scripts see next
// follow the event's map directly, and all are free again after the delivery.
TEST_F(AsyncRequests, PostedEventsTakeNoMapIdsOfTheirOwn) {
  const int32_t a = Map(1);
  Async_PostMapEvent(a, 60);
  const int32_t b = Map(2);
  Async_PostMapEvent(b, 60);
  EXPECT_EQ(b, a + 1);
  const int32_t c = DS_CreateMap();
  EXPECT_EQ(c, a + 2);
  DS_DestroyMap(c);
  AsyncEvents_Deliver();
  ASSERT_EQ(g_Log.size(), 2u);
  EXPECT_EQ(DS_CreateMap(), a);
  DS_DestroyMap(a);
}

TEST_F(AsyncRequests, IgnoredSubTypesAreTakenOffWithoutAnEvent) {
  for (int32_t n : {65, 77, 59, 81}) Async_PostMapEvent(Map(n), n);
  Async_PostMapEvent(Map(80), 80);
  AsyncEvents_Deliver();
  ASSERT_EQ(g_Log.size(), 1u);
  EXPECT_EQ(g_Log[0].subType, 80);
  EXPECT_EQ(Async_RequestCount(), 0);
}

TEST_F(AsyncRequests, BufferIsDeletedAfterDelivery) {
  const int32_t buffer = Buffer_Create(16, 1, 1);
  ASSERT_GE(buffer, 0);
  Async_PostMapBufferEvent(Map(5), buffer, 73);
  AsyncEvents_Deliver();
  ASSERT_EQ(g_Log.size(), 1u);
  EXPECT_EQ(Buffer_Get(buffer), nullptr);
}

TEST_F(AsyncRequests, PendingInactiveAndInProgressRequests) {
  HTTP_REQ_CONTEXT* pending = new HTTP_REQ_CONTEXT("http://x/", 8, nullptr, nullptr, nullptr, true);
  HTTP_REQ_CONTEXT* progress = new HTTP_REQ_CONTEXT(
      "http://y/", 0, [](HTTP_REQ_CONTEXT*, void*, int32_t* map) { return *map = -1, 62; }, nullptr, nullptr, true);
  HTTP_REQ_CONTEXT* idle = Async_PostMapEvent(Map(3), 60);
  {
    Mutex::Lock(Async_Mutex());
    progress->state = kAsyncInProgress;
    progress->received = 10;
    idle->active = false;
    Mutex::Unlock(Async_Mutex());
  }
  EXPECT_EQ(pending->buffer[7], 0xFF);
  for (int step = 0; step < 2; ++step) AsyncEvents_Deliver();
  // One progress event a step for the request in progress; nothing else.
  ASSERT_EQ(g_Log.size(), 2u);
  EXPECT_EQ(g_Log[0].subType, 62);
  EXPECT_EQ(g_Log[0].id, progress->id);
  EXPECT_EQ(Async_RequestCount(), 3);
}

// Records listed at the end stay in order whichever record left the list before
// them (the last one included), and records listed at the head go first.
TEST_F(AsyncRequests, TheEndOfTheListIsKeptAsRecordsComeAndGo) {
  HTTP_REQ_CONTEXT* idle = Async_PostMapEvent(Map(1), 60);
  {
    Mutex::Lock(Async_Mutex());
    idle->active = false;  // stays listed, first
    Mutex::Unlock(Async_Mutex());
  }
  Async_PostMapEvent(Map(2), 60);
  AsyncEvents_Deliver();  // the last record leaves: the end is the idle one again
  ASSERT_EQ(g_Log.size(), 1u);
  Async_PostMapEvent(Map(3), 60);
  Async_PostMapEvent(Map(4), 60);
  HTTP_REQ_CONTEXT* head = new HTTP_REQ_CONTEXT(nullptr, 0, nullptr, nullptr, nullptr, false);
  EXPECT_EQ(Async_Head(), head);
  Async_PostMapEvent(Map(5), 60);
  AsyncEvents_Deliver();
  ASSERT_EQ(g_Log.size(), 4u);
  EXPECT_EQ(g_Log[1].id, 3);
  EXPECT_EQ(g_Log[2].id, 4);
  EXPECT_EQ(g_Log[3].id, 5);
  Async_FreeAll();
  EXPECT_EQ(Async_RequestCount(), 0);
  Async_PostMapEvent(Map(6), 60);  // listed into an emptied list
  EXPECT_EQ(Async_RequestCount(), 1);
}

// A record taken off by its owner leaves the list wherever it stands and is
// deleted through its own destructor; one that is not listed is left alone.
TEST_F(AsyncRequests, ARemovedRequestLeavesTheListAndIsDeleted) {
  struct Counted : HTTP_REQ_CONTEXT {
    explicit Counted(int* gone) : HTTP_REQ_CONTEXT(nullptr, 0, nullptr, nullptr, nullptr, true), m_gone(gone) {}
    ~Counted() override { ++*m_gone; }
    int* m_gone;
  };
  int gone = 0;
  HTTP_REQ_CONTEXT* first = Async_PostMapEvent(Map(1), 60);
  Counted* middle = new Counted(&gone);  // listed at the end
  HTTP_REQ_CONTEXT* last = Async_PostMapEvent(Map(2), 60);
  EXPECT_TRUE(Async_RemoveRequest(middle));
  EXPECT_EQ(gone, 1);
  // The remove deletes through the destructor alone: a caller runs the cleanup of
  // what it gave the request first (the posted events' maps).
  last->cleanup(last);
  EXPECT_TRUE(Async_RemoveRequest(last));
  first->cleanup(first);
  EXPECT_TRUE(Async_RemoveRequest(first));
  EXPECT_EQ(Async_RequestCount(), 0);
  HTTP_REQ_CONTEXT* unlisted = new HTTP_REQ_CONTEXT(HTTP_REQ_CONTEXT::Unlisted{}, nullptr, nullptr, nullptr);
  EXPECT_FALSE(Async_RemoveRequest(unlisted));
  EXPECT_FALSE(Async_RemoveRequest(nullptr));
  delete unlisted;  // still the owner's
  EXPECT_EQ(gone, 1);
  // The end of the list followed the removals: new records are delivered in order.
  Async_PostMapEvent(Map(3), 60);
  Async_PostMapEvent(Map(4), 60);
  AsyncEvents_Deliver();
  ASSERT_EQ(g_Log.size(), 2u);
  EXPECT_EQ(g_Log[0].id, 3);
  EXPECT_EQ(g_Log[1].id, 4);
}

TEST_F(AsyncRequests, EventsPostedDuringDeliveryComeInTheSameStepUpToTheBound) {
  g_RepostsLeft = 3;
  Async_PostMapEvent(Map(1), 60);
  AsyncEvents_Deliver();
  EXPECT_EQ(g_Log.size(), 4u);  // the first and the three it posted in turn

  // A handler that never stops posting: each step ends after a bounded number of
  // deliveries and the rest wait, still listed.
  g_Log.clear();
  g_RepostsLeft = 1 << 30;
  Async_PostMapEvent(Map(1), 60);
  AsyncEvents_Deliver();
  EXPECT_EQ(g_Log.size(), static_cast<size_t>(1 + kAsyncExtraDeliveries));
  EXPECT_GE(Async_RequestCount(), 1);
  EXPECT_EQ(Async_LastDeferredCount(), 1);  // noted: one left for the next step
  g_RepostsLeft = 0;
  AsyncEvents_Deliver();
  EXPECT_EQ(Async_RequestCount(), 0);
  EXPECT_EQ(Async_LastDeferredCount(), 0);
}

TEST_F(AsyncRequests, WorkerThreadsPostWhileTheMainThreadDelivers) {
  constexpr int kThreads = 4, kEach = 200;
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t)
    workers.emplace_back([t] {
      for (int i = 0; i < kEach; ++i) Async_PostMapEvent(Map(t * 1000 + i), 60);
    });
  size_t delivered = 0;
  while (delivered < static_cast<size_t>(kThreads * kEach)) {
    AsyncEvents_Deliver();
    delivered = g_Log.size();
    std::this_thread::yield();
  }
  for (std::thread& w : workers) w.join();
  AsyncEvents_Deliver();
  ASSERT_EQ(g_Log.size(), static_cast<size_t>(kThreads * kEach));
  // Each worker's events arrive in the order it posted them.
  std::vector<double> last(kThreads, -1);
  for (const Delivered& d : g_Log) {
    const int t = static_cast<int>(d.id) / 1000;
    EXPECT_GT(d.id, last[t]);
    last[t] = d.id;
    EXPECT_TRUE(d.mapLive);
  }
}

}  // namespace
