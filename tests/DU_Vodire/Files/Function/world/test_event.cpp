// Events and alarms run by hand on a small world: user events, inherited
// handlers along the parent chain, events of other objects, and alarms.
#include <string>
#include <vector>

#include "DU_Vodire/Files/Function/Function_CoreLib_Util.h"
#include "DU_Vodire/Files/Function/Function_Event.h"
#include "DU_Vodire/Files/IO/Async_Request.h"
#include "DU_Vodire/Files/Object/Object_AsyncEvents.h"
#include "DU_Vodire/Files/Support/DS_Manager.h"
#include "DU_Vodire/Files/Object/Object_Dispatch.h"
#include "tests/DU_Vodire/Files/Object/world_fixture.h"

namespace {

// Builds a small game world for each test, runs it by hand and compares what the event handlers
// recorded. Handlers write to worldtest::g_Trace or to static members of the fixture, and the
// tests read these after StartGame, Frames or AsyncEvents_Deliver. Some handlers reach the
// built-ins by name through Find and CallBuiltin, others through the Direct_ functions, so both
// routes meet the same parent chain. Both fixtures add objects and handlers first, then call
// Prepare and SetRooms, and the game starts last.
TBuiltinFunction Find(const char* name) {
  for (size_t i = 0; i < g_EventEntryCount; ++i)
    if (std::string(g_EventEntries[i].name) == name) return g_EventEntries[i].function;
  ADD_FAILURE() << "no built-in " << name;
  return nullptr;
}

// self also serves as other. A result that is not a real number comes back as -1000, so it cannot
// pass for an alarm's 5 or -1.
double CallBuiltin(const char* name, CInstance* self, std::vector<double> numbers) {
  std::vector<RValue> args;
  for (double d : numbers) {
    RValue v;
    RValue_FromReal(&v, d);
    v.flags = 0;
    args.push_back(v);
  }
  RValue result;
  RValue_SetUndefined(&result);
  Find(name)(result, self, self, static_cast<int>(args.size()), args.empty() ? nullptr : args.data());
  const double out = RValue_Kind(result) == VALUE_REAL ? result.val : -1000;
  RValue_Free(&result);
  return out;
}

// User event n is sub-event 10 + n of kOther: event_user with 3 runs the handler added under 13.
constexpr int32_t kCreate = 0, kOther = 7, kStep = 3;

// oBase (0) <- oChild (1); oLone (2) has no parent.
class Events : public worldtest::World {
 protected:
  void SetUp() override {
    World::SetUp();
    CObject* base = Obj(0, "oBase");
    CObject* child = Obj(1, "oChild", 0);
    CObject* lone = Obj(2, "oLone");
    On(base, kCreate, 0, "base create");
    On(base, kOther, 13, "base user 3");
    On(base, kOther, 11, "base user 1");
    // Records its own line before calling the parent's handler, so the trace must show child
    // first, then base.
    On(child, kCreate, 0, Code([](CInstance* self, CInstance* other) {
         worldtest::g_Trace.push_back("oChild:child create");
         Direct_event_inherited(self, other);
       }));
    On(child, kOther, 13, Code([](CInstance* self, CInstance*) {
         worldtest::g_Trace.push_back("oChild:child user 3");
         CallBuiltin("event_inherited", self, {});
       }));
    On(child, kStep, 0, Code([](CInstance* self, CInstance*) {
         // Stops the handler once the trace is past 40 lines, so a step that ran far too often
         // could not fill it without end.
         if (worldtest::g_Trace.size() > 40) return;
         CallBuiltin("event_user", self, {3});
         Direct_event_user(self, self, 1);  // inherited from oBase
         CallBuiltin("event_perform_object", self, {2, kOther, 10});  // oLone's user event 0 on this instance
         CallBuiltin("alarm_set", self, {0, 5});
         // Index 12 is set just like alarm 0 but must read back -1, not 5.
         CallBuiltin("alarm_set", self, {12, 5});
         g_Alarm0 = CallBuiltin("alarm_get", self, {0});
         g_Alarm12 = CallBuiltin("alarm_get", self, {12});
       }));
    On(lone, kCreate, 0, Code([](CInstance* self, CInstance* other) {
         worldtest::g_Trace.push_back("oLone:lone create");
         Direct_event_inherited(self, other);  // no parent: nothing runs, nothing is raised
       }));
    On(lone, kOther, 10, "lone user 0");
    Prepare();
    SetRooms({worldtest::RoomTemplate{"r0", 100, 100, false, -1, {Rec(1, 100001), Rec(2, 100002)}}});
  }
  // Static, as the handlers are lambdas without captures and cannot reach the fixture object.
  static inline double g_Alarm0 = 0, g_Alarm12 = 0;
};

TEST_F(Events, InheritedAndUserEventsFollowTheParentChain) {
  StartGame();
  std::vector<std::string> created(worldtest::g_Trace.begin(), worldtest::g_Trace.end());
  EXPECT_EQ(created, (std::vector<std::string>{"oChild:child create", "oChild:base create", "oLone:lone create"}));
  worldtest::g_Trace.clear();
  Frames(1);
  // The part before the colon is the object of the running instance, the rest names the handler:
  // "oChild:lone user 0" is oLone's handler run on the oChild instance.
  EXPECT_EQ(worldtest::g_Trace, (std::vector<std::string>{"oChild:child user 3", "oChild:base user 3",
                                                          "oChild:base user 1", "oChild:lone user 0"}));
  EXPECT_EQ(g_Alarm0, 5);
  EXPECT_EQ(g_Alarm12, -1);
}

// event_perform_async: the map reaches the instances' asynchronous event of the
// sub-type in the next asynchronous phase and is freed after it; a map the game
// never delivers goes with the request.
class PerformAsync : public worldtest::World {
 protected:
  void SetUp() override {
    World::SetUp();
    CObject* listener = Obj(0, "oListener");
    On(listener, kOther, 72, Code([](CInstance*, CInstance*) {
         g_Seen.push_back(Async_CurrentMap());
         // Looks the map up during the event, because it is gone by the time the test can check.
         g_SeenLive.push_back(DS_GetMap(Async_CurrentMap()) != nullptr);
       }));
    Prepare();
    SetRooms({worldtest::RoomTemplate{"r0", 100, 100, false, -1, {Rec(0, 100001)}}});
    StartGame();
    g_Seen.clear();
    g_SeenLive.clear();
  }
  void TearDown() override {
    Async_FreeAll();
    World::TearDown();
  }
  static inline std::vector<int32_t> g_Seen;
  static inline std::vector<bool> g_SeenLive;
};

TEST_F(PerformAsync, TheMapIsDeliveredToTheSubTypeAndFreed) {
  const int32_t map = DsMap_CreateFromPairsV(1, "id", 5.0, nullptr);
  CallBuiltin("event_perform_async", nullptr, {72, static_cast<double>(map)});
  EXPECT_TRUE(g_Seen.empty());  // nothing runs before the asynchronous phase
  AsyncEvents_Deliver();
  EXPECT_EQ(g_Seen, (std::vector<int32_t>{map}));
  EXPECT_EQ(g_SeenLive, (std::vector<bool>{true}));
  EXPECT_EQ(DS_GetMap(map), nullptr);
  // Outside a delivery there is no current map, and the answer is -1.
  EXPECT_EQ(Async_CurrentMap(), -1);
}

TEST_F(PerformAsync, AnUndeliveredMapIsFreedWithItsRequest) {
  const int32_t map = DsMap_CreateFromPairsV(1, "id", 6.0, nullptr);
  CallBuiltin("event_perform_async", nullptr, {72, static_cast<double>(map)});
  // One request is waiting with the map; freeing the requests frees the map without running the
  // listener.
  EXPECT_EQ(Async_RequestCount(), 1);
  Async_FreeAll();
  EXPECT_EQ(DS_GetMap(map), nullptr);
  EXPECT_TRUE(g_Seen.empty());
}

}  // namespace
