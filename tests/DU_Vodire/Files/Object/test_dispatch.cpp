// Objects and dispatch: inherited handlers, collision events reaching child
// objects, the per-event lists, the nesting limit, the pending-room gate and the
// with-iterator's states.
#include <cstdint>
#include <functional>
#include <vector>

#include "DU_Vodire/Files/Variable/BuiltinVars.h"
#include "DU_Vodire/Platform/RValue.h"
#include "tests/DU_Vodire/Files/Object/world_fixture.h"

using namespace worldtest;

namespace {

TEST_F(World, ChildInheritsParentHandlerAndEventObjectIsTheParent) {
  CObject* parent = Obj(0, "oParent");
  Obj(1, "oChild", 0);
  CObject* own = Obj(2, "oOwn", 0);
  On(parent, kEventStep, 0, Code([](CInstance* self, CInstance*) {
       g_Trace.push_back(NameOf(self) + ":parent step, event_object " + std::to_string(g_BuiltinEventState.object));
     }));
  On(own, kEventStep, 0, "own step");
  Prepare();
  EXPECT_EQ(ObjectTable_Find(1)->FindEvent(kEventStep, 0)->owner, 0);
  // An alarm handler without code puts the object on the alarm list; a Step
  // handler without code does not.
  On(Obj(3, "oNoCode"), kEventStep, 2, -1);
  On(ObjectTable_Find(3), kEventAlarm, 4, -1);
  Prepare();
  EXPECT_EQ(ObjectLists_Get(kEventStep, 0).objects, (std::vector<int32_t>{0, 1, 2}));
  EXPECT_TRUE(ObjectLists_Get(kEventStep, 2).objects.empty());
  EXPECT_EQ(ObjectLists_Get(kEventAlarm, 4).objects, (std::vector<int32_t>{3}));

  SetRooms({RoomTemplate{"r0", 100, 100, false, -1, {Rec(1, 100001), Rec(2, 100002)}}});
  StartGame();
  HandleStep(kStepNormal);
  EXPECT_EQ(g_Trace, (std::vector<std::string>{"oChild:parent step, event_object 0", "oOwn:own step"}));
  EXPECT_STREQ(Object_GetName(7), "<undefined>");
  EXPECT_EQ(Object_FindByName("oOwn"), 2);
  EXPECT_EQ(Object_FindByName("oNone"), -1);
}

TEST_F(World, CollisionEventsReachChildObjectsNearestHandlerWins) {
  // A collides with B; B has children C and D, C has child E. A's own (4, C)
  // handler reaches E; F is a child of A without collision events of its own.
  CObject* a = Obj(0, "A");
  Obj(1, "B");
  Obj(2, "C", 1);
  Obj(3, "D", 1);
  Obj(4, "E", 2);
  Obj(5, "F", 0);
  On(a, kEventCollision, 1, "hit B");
  On(a, kEventCollision, 2, "hit C");
  Prepare();
  const CEvent* b = a->FindEvent(kEventCollision, 1);
  const CEvent* c = a->FindEvent(kEventCollision, 2);
  EXPECT_NE(b, c);
  EXPECT_EQ(a->FindEvent(kEventCollision, 3), b);
  EXPECT_EQ(a->FindEvent(kEventCollision, 4), c);
  const CObject* f = ObjectTable_Find(5);
  for (int32_t other = 1; other <= 4; ++other)
    EXPECT_EQ(f->FindEvent(kEventCollision, other), a->FindEvent(kEventCollision, other)) << other;
  EXPECT_TRUE(f->IsDescendantOf(0));
  EXPECT_FALSE(f->IsDescendantOf(5));
}

TEST_F(World, HandlerLookupFindsWhatTheEventTableHolds) {
  // Enough handlers for the lookup's table to grow and its probes to run into
  // each other: every (type, subtype) asked for gives the map's handler, or none.
  CObject* parent = Obj(0, "oParent");
  CObject* child = Obj(1, "oChild", 0);
  for (int32_t s = 0; s < 40; ++s) On(parent, kEventOther, s * 3, -1);
  for (int32_t s = 0; s < 12; ++s) On(child, kEventAlarm, s, -1);
  On(child, kEventDraw, 64, -1);
  On(child, kEventOther, 9, -1);  // replaces the inherited one
  Prepare();
  for (const CObject* o : {parent, child}) {
    for (int32_t type = 0; type < kEventTypeCount; ++type) {
      for (int32_t subtype = 0; subtype < kEventSubtypeCount; ++subtype) {
        const auto it = o->events.find(Event_Key(type, subtype));
        const CEvent* want = it != o->events.end() ? it->second : nullptr;
        ASSERT_EQ(o->FindEvent(type, subtype), want) << o->name << " " << type << "," << subtype;
      }
    }
  }
  EXPECT_EQ(child->FindEvent(kEventOther, 9)->owner, 1);
  EXPECT_EQ(child->FindEvent(kEventOther, 12)->owner, 0);
  EXPECT_EQ(child->FindEvent(kEventOther, 10), nullptr);
  EXPECT_EQ(parent->FindEvent(kEventAlarm, 0), nullptr);
  EXPECT_EQ(child->FindEvent(-1, -1), nullptr);
  // A handler added after the hierarchy was resolved replaces the one found.
  const CEvent* before = child->FindEvent(kEventDraw, 64);
  On(child, kEventDraw, 64, -1);
  EXPECT_NE(child->FindEvent(kEventDraw, 64), before);
  EXPECT_EQ(child->FindEvent(kEventDraw, 64), child->events.at(Event_Key(kEventDraw, 64)));
}

TEST_F(World, NestingStopsAtThirtyTwoWithTheRecursionError) {
  CObject* o = Obj(0, "oDeep");
  int depth = 0, deepest = 0;
  std::string error;
  On(o, kEventOther, kOtherUser0, Code([&](CInstance* self, CInstance*) {
       ++depth;
       deepest = std::max(deepest, depth);
       try {
         PerformEvent(self, self, 0, kEventOther, kOtherUser0);
       } catch (const test_common::ScriptError& e) {
         if (error.empty()) error = e.message;
       }
       --depth;
     }));
  Prepare();
  SetRooms({RoomTemplate{"r0", 100, 100, false, -1, {Rec(0, 100001)}}});
  StartGame();
  PerformEvent(Instance_Find(100001), Instance_Find(100001), 0, kEventOther, kOtherUser0);
  EXPECT_EQ(deepest, 32);
  EXPECT_EQ(error, "PerformEvent recursion depth failure - check for infinite loops, check objects for parenting");
  EXPECT_EQ(g_EventDepth, 0);
}

// Each handler of a step walk starts with its own call state (the array owner
// its instance, argument_relative false) and the event of its object, whatever
// the handler before it left behind and with an object of no instance between;
// the walk leaves what it found.
TEST_F(World, EveryHandlerOfAWalkStartsAfreshAndTheWalkPutsBackWhatItFound) {
  struct Seen {
    int32_t id;
    bool ownerIsSelf, relative;
    int32_t eventObject, eventObjectVariable;
  };
  std::vector<Seen> seen;
  const int32_t code = Code([&](CInstance* self, CInstance*) {
    seen.push_back({self->m_id, g_CurrentArrayOwner == static_cast<int64_t>(reinterpret_cast<intptr_t>(self)),
                    g_BuiltinArguments.relative, g_RunCurrentEvent.objectIndex, g_BuiltinEventState.object});
    g_BuiltinArguments.relative = true;  // what a handler may leave behind
    g_CurrentArrayOwner = 1;
  });
  for (int32_t k = 0; k < 3; ++k) On(Obj(k, ("o" + std::to_string(k)).c_str()), kEventStep, kStepNormal, code);
  Prepare();
  SetRooms({RoomTemplate{"r0", 100, 100, false, -1, {Rec(0, 100001), Rec(0, 100002), Rec(2, 100003)}}});
  StartGame();
  const RunCurrentEvent before = g_RunCurrentEvent;
  const int32_t eventObjectBefore = g_BuiltinEventState.object;
  const bool relativeBefore = g_BuiltinArguments.relative;
  const int64_t ownerBefore = g_CurrentArrayOwner;
  g_BuiltinArguments.relative = true;
  g_CurrentArrayOwner = 777;
  PerformEvent_Walk(kEventStep, kStepNormal);
  ASSERT_EQ(seen.size(), 3u);
  const int32_t objects[] = {0, 0, 2};
  for (size_t k = 0; k < seen.size(); ++k) {
    EXPECT_EQ(seen[k].id, 100001 + static_cast<int32_t>(k));
    EXPECT_TRUE(seen[k].ownerIsSelf) << seen[k].id;
    EXPECT_FALSE(seen[k].relative) << seen[k].id;
    EXPECT_EQ(seen[k].eventObject, objects[k]) << seen[k].id;
    EXPECT_EQ(seen[k].eventObjectVariable, objects[k]) << seen[k].id;
  }
  EXPECT_TRUE(g_BuiltinArguments.relative);
  EXPECT_EQ(g_CurrentArrayOwner, 777);
  EXPECT_EQ(g_RunCurrentEvent.objectIndex, before.objectIndex);
  EXPECT_EQ(g_RunCurrentEvent.type, before.type);
  EXPECT_EQ(g_BuiltinEventState.object, eventObjectBefore);
  g_BuiltinArguments.relative = relativeBefore;
  g_CurrentArrayOwner = ownerBefore;
}

// A step walk passes over the objects without an instance in the room by what
// it keeps beside the object table; as instances come and go (made, destroyed
// and removed, changed into another object, every list cleared) it runs the
// handler of every instance there is and of no other.
TEST_F(World, StepWalkFollowsTheObjectsInstancesAsTheyComeAndGo) {
  for (int32_t k = 0; k < 4; ++k) {
    CObject* o = Obj(k, ("o" + std::to_string(k)).c_str());
    On(o, kEventStep, kStepNormal, "step");
  }
  Prepare();
  SetRooms({RoomTemplate{"r0", 100, 100, false, -1, {Rec(0, 100001), Rec(2, 100002)}}});
  StartGame();
  CInstance* made = nullptr;
  struct Case {
    const char* what;
    std::function<void()> act;
    std::vector<std::string> walked;
  };
  const Case cases[] = {
      {"at the start", [] {}, {"o0:step", "o2:step"}},
      {"o2 destroyed, not yet removed",
       [] { Instance_Destroy(Instance_Find(100002), true); },
       {"o0:step"}},
      {"o2 removed", [] { World_RemoveDestroyedInstances(); }, {"o0:step"}},
      {"o3 made", [&] { made = Instance_CreateDepth(3, 5, 5, 0, nullptr); }, {"o0:step", "o3:step"}},
      {"o2 made again", [] { Instance_CreateDepth(2, 5, 5, 0, nullptr); }, {"o0:step", "o2:step", "o3:step"}},
      {"o3's instance changed into o1", [&] { Instance_Change(made, 1, false); },
       {"o0:step", "o2:step", "o1:step"}},
      {"the lists brought up to date", [] { World_UpdateActiveLists(); }, {"o0:step", "o1:step", "o2:step"}},
      {"o1's instance destroyed and removed",
       [&] {
         Instance_Destroy(made, true);
         World_RemoveDestroyedInstances();
       },
       {"o0:step", "o2:step"}},
      {"every list cleared", [] { Object_ClearAllInstanceLists(); }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.act();
    g_Trace.clear();
    PerformEvent_Walk(kEventStep, kStepNormal);
    EXPECT_EQ(g_Trace, c.walked);
  }
}

TEST_F(World, PendingRoomChangeGate) {
  CObject* o = Obj(0, "oGate");
  for (int32_t type : {kEventStep, kEventDestroy, kEventCleanUp, kEventAlarm})
    On(o, type, 0, "type " + std::to_string(type));
  Prepare();
  SetRooms({RoomTemplate{"r0", 100, 100, false, -1, {Rec(0, 100001)}},
                          RoomTemplate{"r1", 100, 100, true, -1, {Rec(0, 100002)}}});
  StartGame();
  CInstance* i = Instance_Find(100001);
  struct Case {
    bool persistentInstance;
    int32_t type;
    bool runs;
  };
  const Case cases[] = {{false, kEventStep, false}, {false, kEventDestroy, false}, {false, kEventCleanUp, true},
                        {true, kEventStep, false},  {true, kEventDestroy, true},   {true, kEventAlarm, true}};
  for (const Case& c : cases) {
    g_Trace.clear();
    i->SetFlag(INSTANCE_FLAG_PERSISTENT, c.persistentInstance);
    g_RunState.roomCode = 1;
    PerformEvent(i, i, 0, c.type, 0);
    g_RunState.roomCode = kRoomCodeNone;
    EXPECT_EQ(g_Trace.size(), c.runs ? 1u : 0u) << c.type << " persistent " << c.persistentInstance;
  }
  // In a persistent room the allowed types run for every instance.
  i->SetFlag(INSTANCE_FLAG_PERSISTENT, false);
  Room_Switch(1);
  g_Trace.clear();
  g_RunState.roomCode = 0;
  PerformEvent(Instance_Find(100002), Instance_Find(100002), 0, kEventDestroy, 0);
  PerformEvent(Instance_Find(100002), Instance_Find(100002), 0, kEventStep, 0);
  g_RunState.roomCode = kRoomCodeNone;
  EXPECT_EQ(g_Trace, (std::vector<std::string>{"oGate:type 1"}));
}

// An instance's own events at its creation and destruction, which the instances
// subsystem hands to the event routine with their handler already found, pass
// the same pending-room gate.
TEST_F(World, CreationAndDestructionEventsPassThePendingRoomGate) {
  CObject* plain = Obj(0, "oPlain");
  CObject* kept = Obj(1, "oKept");
  kept->flags |= OBJECT_FLAG_PERSISTENT;
  for (CObject* o : {plain, kept})
    for (int32_t type : {kEventPreCreate, kEventCreate, kEventDestroy, kEventCleanUp})
      On(o, type, 0, "type " + std::to_string(type));
  Prepare();
  SetRooms({RoomTemplate{"r0", 100, 100, false, -1, {}}});
  StartGame();
  struct Case {
    int32_t object;
    bool pending;
    std::vector<std::string> created, destroyed;
  };
  const Case cases[] = {
      {0, false, {"oPlain:type 14", "oPlain:type 0"}, {"oPlain:type 1", "oPlain:type 12"}},
      {0, true, {}, {"oPlain:type 12"}},
      {1, true, {"oKept:type 14", "oKept:type 0"}, {"oKept:type 1", "oKept:type 12"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.object) + (c.pending ? " pending" : ""));
    g_RunState.roomCode = c.pending ? 0 : kRoomCodeNone;
    g_Trace.clear();
    CInstance* i = Instance_CreateDepth(c.object, 10, 10, 0, nullptr);
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(g_Trace, c.created);
    g_Trace.clear();
    Instance_Destroy(i, true);
    EXPECT_EQ(g_Trace, c.destroyed);
    g_RunState.roomCode = kRoomCodeNone;
  }
}

TEST_F(World, DispatchOnANonInstanceIsAnError) {
  Prepare();
  SetRooms({RoomTemplate{"r0", 100, 100, false, -1, {}}});
  StartGame();
  RValue s;
  Struct_New(&s);
  EXPECT_THROW(PerformEvent(reinterpret_cast<CInstance*>(s.pObj), nullptr, 0, kEventStep, 0), test_common::ScriptError);
}

// A room of 100001 (A), 100002 (B), 100003 (BChild, a child of B) and 100004 (B).
class FamilyRoom : public World {
 protected:
  void StartFamilyRoom() {
    Obj(0, "A");
    Obj(1, "B");
    Obj(2, "BChild", 1);
    Prepare();
    SetRooms(
        {RoomTemplate{"r0", 100, 100, false, -1, {Rec(0, 100001), Rec(1, 100002), Rec(2, 100003), Rec(1, 100004)}}});
    StartGame();
  }
};

TEST_F(FamilyRoom, WithIteratorVisitsFamilyChangedAndDeactivatedInstances) {
  StartFamilyRoom();
  auto visit = [](int32_t target, bool deactivated) {
    std::vector<int32_t> ids;
    ObjectWithIterator it;
    it.Init(target, Instance_Find(100001), Instance_Find(100002), deactivated);
    for (ZRObjectBase* o = it.Get(); o != nullptr; it.Next(), o = it.Get())
      ids.push_back(Instance_Of(o) != nullptr ? Instance_Of(o)->m_id : -5);
    return ids;
  };
  EXPECT_EQ(visit(1, false), (std::vector<int32_t>{100002, 100003, 100004}));
  EXPECT_EQ(visit(-1, false), (std::vector<int32_t>{100001}));
  EXPECT_EQ(visit(-2, false), (std::vector<int32_t>{100002}));
  EXPECT_EQ(visit(-3, false), (std::vector<int32_t>{100001, 100002, 100003, 100004}));
  EXPECT_EQ(visit(-4, false), (std::vector<int32_t>{}));
  EXPECT_EQ(visit(100003, false), (std::vector<int32_t>{100003}));
  // A changed into B this step: still on A's lists, found through the changed list.
  Instance_Change(Instance_Find(100001), 1, false);
  EXPECT_EQ(visit(1, false), (std::vector<int32_t>{100002, 100003, 100004, 100001}));
  EXPECT_EQ(Instance_Number(1), 4);
  EXPECT_EQ(Instance_Number(0), 0);
  UpdateActiveLists();
  EXPECT_EQ(visit(1, false), (std::vector<int32_t>{100002, 100003, 100004, 100001}));
  EXPECT_EQ(visit(0, false), (std::vector<int32_t>{}));
  // Deactivated: pending in the activation list, then in the room's deactivated list.
  Instance_Deactivate(Instance_Find(100004));
  EXPECT_FALSE(Instance_IsLive(Instance_Find(100004)));
  EXPECT_EQ(Instance_Number(1), 3);
  UpdateActiveLists();
  EXPECT_EQ(visit(-3, false), (std::vector<int32_t>{100001, 100002, 100003}));
  EXPECT_EQ(World_CurrentRoom()->m_deactivated.m_count, 1);
  EXPECT_EQ(visit(2, true), (std::vector<int32_t>{100003}));
  Instance_ActivateObject(nullptr, nullptr, 1);
  UpdateActiveLists();
  EXPECT_EQ(World_CurrentRoom()->m_deactivated.m_count, 0);
  EXPECT_EQ(Instance_Number(-3), 4);
}

// World_ForEachOfTarget and Instance_Exists walk an object's family list in line
// and look at the lists after it only when they hold anything: at each stage
// they give what the iterator gives, filtered to live instances, for every kind
// of target.
TEST_F(FamilyRoom, ObjectTargetWalksGiveTheIteratorsLiveInstances) {
  StartFamilyRoom();
  auto live = [](int32_t target) {
    std::vector<int32_t> ids;
    ObjectWithIterator it;
    it.Init(target, nullptr, nullptr, false);
    for (ZRObjectBase* o = it.Get(); o != nullptr; it.Next(), o = it.Get())
      if (CInstance* i = Instance_Of(o); i != nullptr && Instance_IsLive(i)) ids.push_back(i->m_id);
    return ids;
  };
  auto walked = [](int32_t target, bool firstOnly) {
    struct Walk {
      std::vector<int32_t> ids;
      bool firstOnly;
    } w{{}, firstOnly};
    const int32_t n = World_ForEachOfTarget(
        target,
        [](ZRObjectBase* o, void* c) {
          auto* walk = static_cast<Walk*>(c);
          walk->ids.push_back(static_cast<CInstance*>(o)->m_id);
          return !walk->firstOnly;
        },
        &w);
    EXPECT_EQ(n, static_cast<int32_t>(w.ids.size()));
    return w.ids;
  };
  auto destroy = [](int32_t id) { Instance_Destroy(Instance_Find(id), false); };
  struct Stage {
    const char* what;
    std::function<void()> change;
    std::vector<int32_t> ofB;  // the live instances object 1 names then, each once
  };
  const Stage stages[] = {
      {"start", [] {}, {100002, 100003, 100004}},
      {"A changed into B", [] { Instance_Change(Instance_Find(100001), 1, false); }, {100002, 100003, 100004, 100001}},
      {"B's family list all destroyed", [&] { destroy(100002), destroy(100003), destroy(100004); }, {100001}},
      {"the changed one deactivated", [] { Instance_Deactivate(Instance_Find(100001)); }, {}},
      {"lists brought up to date", [] { UpdateActiveLists(); }, {}},
      // Met once, on its family list, while its activation is pending.
      {"activated again", [] { Instance_Activate(Instance_Find(100001)); }, {100001}},
      {"and its activation applied", [] { UpdateActiveLists(); }, {100001}},
  };
  for (const Stage& stage : stages) {
    SCOPED_TRACE(stage.what);
    stage.change();
    EXPECT_EQ(live(1), stage.ofB);
    EXPECT_EQ(Instance_Number(1), static_cast<int32_t>(stage.ofB.size()));
    for (int32_t target : {0, 1, 2, 3, -3, -4, 100001, 100003, 100009}) {
      SCOPED_TRACE(target);
      const std::vector<int32_t> expected = live(target);
      EXPECT_EQ(walked(target, false), expected);
      EXPECT_EQ(walked(target, true),
                expected.empty() ? std::vector<int32_t>{} : std::vector<int32_t>{expected.front()});
      EXPECT_EQ(Instance_Exists(nullptr, nullptr, target), !expected.empty());
    }
  }
}

}  // namespace
