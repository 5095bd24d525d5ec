// Instances and live rooms: the order of the creation events, creation and
// destruction during a step, activation, persistent instances and rooms, and
// room_goto / game_end / game_restart across fixture rooms.
#include <cstdint>

#include "DU_Vodire/Files/Code/Code_World.h"
#include "DU_Vodire/Files/Object/Collision.h"
#include "DU_Vodire/Files/Run/Run_Control.h"
#include "DU_Vodire/Files/Room/Room_Layers.h"
#include "DU_Vodire/Files/Run/Run_MainLoop.h"
#include "tests/DU_Vodire/Files/Object/world_fixture.h"
#include "tests/common/recording_console.h"
#include "tools/gamedata/ObjectWriter.h"

using namespace worldtest;

namespace {

// The colliding object pairs are kept when bit 57 of the game data header's
// feature word asks for them (every bit is set in a header without the word);
// the build reports what it kept on the runner's log.
TEST_F(World, TheFeatureWordAsksForTheCollisionPairs) {
  struct Case {
    int64_t feature;
    size_t pairs;
    const char* counts;
  } cases[] = {
      {-1, 1, "for 3 object types obj_col_numb=0 physobjcount=1 resizes 0 final size 1\n"},
      {int64_t{1} << 57, 1, "for 3 object types obj_col_numb=0 physobjcount=1 resizes 0 final size 1\n"},
      {4, 0, "for 3 object types obj_col_numb=0 physobjcount=0 resizes 0 final size 0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.feature);
    zrpack::GameDataWriter w;
    w.Header().inputValue = c.feature;
    zrpack::ObjectDesc hits, target;
    hits.name = "oHits";
    hits.events = {{4, 1, -1}};
    target.name = "oTarget";
    zrpack::WriteObjectChunk(w, {hits, target});
    GameData data;
    data.SetImage(w.Build());
    Object_InstallReader(data);
    ASSERT_TRUE(data.PrePass() && data.LoadGameData()) << data.LastError();
    test_common::RecordingConsole release(&g_ReleaseConsole);
    ObjectLists_Build();
    EXPECT_EQ(ObjectLists_CollisionPairs().size(), c.pairs);
    EXPECT_EQ(release.Text().rfind("CreateColPairs took ", 0), 0u) << release.Text();
    EXPECT_NE(release.Text().find(c.counts), std::string::npos) << release.Text();
    EXPECT_NE(ObjectTable_Find(1)->flags & OBJECT_FLAG_COLLIDES, 0u);
    Object_FreeAll();
  }
}

TEST_F(World, RoomStartRunsCreationInItsFixedOrder) {
  CObject* a = Obj(0, "oA");
  CObject* b = Obj(1, "oB");
  for (CObject* o : {a, b}) {
    On(o, kEventPreCreate, 0, "pre-create");
    On(o, kEventCreate, 0, "create");
    On(o, kEventOther, kOtherGameStart, "game start");
    On(o, kEventOther, kOtherRoomStart, "room start");
  }
  Prepare();
  const int32_t roomCode = Code([](CInstance* self, CInstance*) {
    g_Trace.push_back(NameOf(self) + ":room code, event type " + std::to_string(g_RunCurrentEvent.type));
  });
  SetRooms(
      {RoomTemplate{"r0", 100, 100, false, roomCode,
                    {Rec(0, 100001, 0, 0, Trace("creation code"), Trace("pre-creation code")), Rec(-1, 100002),
                     Rec(1, 100003, 0, 0, Trace("creation code"))}}});
  StartGame();
  EXPECT_EQ(g_Trace, (std::vector<std::string>{
                         "oA:pre-create", "oA:pre-creation code", "oA:create", "oA:creation code",
                         "oB:pre-create", "oB:create", "oB:creation code",
                         "oA:game start", "oB:game start",
                         "struct:room code, event type -2",
                         "oA:room start", "oB:room start"}));
  // A record with object -1 made no instance.
  EXPECT_EQ(Instance_Count(), 2);
  EXPECT_TRUE(Instance_Find(100001)->HasFlag(INSTANCE_FLAG_ACTIVE));
}

TEST_F(World, InstanceDestroyedInItsCreateIsGoneBeforeTheRoomCode) {
  CObject* o = Obj(0, "oShort");
  On(o, kEventCreate, 0, Code([](CInstance* self, CInstance*) { Instance_Destroy(self, true); }));
  On(o, kEventDestroy, 0, "destroy");
  On(o, kEventCleanUp, 0, "clean up");
  Prepare();
  const int32_t roomCode = Code([](CInstance*, CInstance*) {
    g_Trace.push_back("room code sees " + std::to_string(Instance_Count()) + " instances");
  });
  SetRooms({RoomTemplate{"r0", 100, 100, false, roomCode, {Rec(0, 100001)}}});
  StartGame();
  EXPECT_EQ(g_Trace, (std::vector<std::string>{"oShort:destroy", "oShort:clean up", "room code sees 0 instances"}));
}

TEST_F(World, StepCreatesAndDestroysDuringTheStep) {
  CObject* spawner = Obj(0, "oSpawner");
  CObject* child = Obj(1, "oChild");
  On(spawner, kEventStep, kStepBegin, Code([](CInstance*, CInstance*) {
       if (Instance_Number(1) == 0) Instance_Create(5, 5, 1, 0);
     }));
  On(child, kEventStep, kStepBegin, "begin step");
  On(child, kEventStep, kStepNormal, "step");
  On(child, kEventStep, kStepEnd, Code([](CInstance* self, CInstance*) {
       g_Trace.push_back("oChild:end step");
       Instance_Destroy(self, true);
     }));
  On(child, kEventDestroy, 0, "destroy");
  Prepare();
  SetRooms({RoomTemplate{"r0", 100, 100, false, -1, {Rec(0, 100001)}}});
  StartGame();
  Frames(1);
  // Made during Begin Step: no Begin Step that frame, but the Step and End Step.
  EXPECT_EQ(g_Trace, (std::vector<std::string>{"oChild:step", "oChild:end step", "oChild:destroy"}));
  EXPECT_EQ(Instance_Number(1), 0);
  EXPECT_EQ(World_CurrentRoom()->m_active.m_count, 1);
  EXPECT_EQ(World_LastRemovedCount(), 1);
}

TEST_F(World, MoreThan250InstancesDestroyedInOneStep) {
  CObject* o = Obj(0, "oMany");
  int steps = 0;
  On(o, kEventStep, 0, Code([&](CInstance* self, CInstance*) {
       ++steps;
       if (self->m_id % 10 != 0) Instance_Destroy(self, true);
     }));
  Prepare();
  std::vector<zrpack::RoomInstanceDesc> records;
  for (int32_t k = 1; k <= 300; ++k) records.push_back(Rec(0, 100000 + k));
  SetRooms({RoomTemplate{"r0", 100, 100, false, -1, records}});
  StartGame();
  Frames(1);
  EXPECT_EQ(steps, 300);
  EXPECT_EQ(World_LastRemovedCount(), 270);
  EXPECT_EQ(World_CurrentRoom()->m_active.m_count, 30);
  EXPECT_EQ(Instance_Count(), 30);
  EXPECT_EQ(Instance_Find(100001), nullptr);
  EXPECT_NE(Instance_Find(100010), nullptr);
  Frames(1);
  EXPECT_EQ(steps, 330);
}

// A deferred destruction finished by the sweep runs the destroy event, and
// what that event destroys counts toward rebuilding the spatial index, the
// instances it destroys ahead of it in the list as well.
TEST_F(World, WhatADeferredDestructionDestroysCountsTowardTheIndexRebuild) {
  CObject* o = Obj(0, "oMany");
  int32_t from = 0, to = 0;  // the ids the deferred one's destroy event destroys
  On(o, kEventDestroy, 0, Code([&](CInstance* self, CInstance*) {
       if (self->m_id < 100299) return;
       for (int32_t id = from; id <= to; ++id) Instance_Destroy(Instance_Find(id), true);
     }));
  Prepare();
  std::vector<zrpack::RoomInstanceDesc> records;
  for (int32_t k = 1; k <= 300; ++k) records.push_back(Rec(0, 100000 + k));
  SetRooms({RoomTemplate{"r0", 100, 100, false, -1, records}});
  StartGame();
  struct Case {
    int32_t deferred, from, to, left;
    bool rebuilt;
  };
  // 11 gone, then 261 (over 250: the index is built again for the 28 left).
  for (const Case& c : {Case{100300, 100001, 100010, 289, false}, Case{100299, 100011, 100270, 28, true}}) {
    from = c.from;
    to = c.to;
    CInstance* deferred = Instance_Find(c.deferred);
    ASSERT_NE(deferred, nullptr);
    deferred->SetFlag(INSTANCE_FLAG_DEFERRED_DESTROY, true);
    deferred->SetFlag(INSTANCE_FLAG_DEFERRED_DESTROY_EVENT, true);
    Collision_ResetBoxCount();
    World_RemoveDestroyedInstances();
    EXPECT_EQ(World_LastRemovedCount(), c.to - c.from + 2) << c.deferred;
    EXPECT_EQ(World_CurrentRoom()->m_active.m_count, c.left) << c.deferred;
    // The rebuild works out the box of every instance left; removals one by one work out none.
    EXPECT_EQ(Collision_GetStats().boxesComputed, c.rebuilt ? c.left : 0) << c.deferred;
  }
}

// In a rollback session a deferred destruction waits for a confirmed frame past
// the one it was asked for in; the room's end looks ahead and carries out every
// one asked for up to the current frame, with its Destroy event.
TEST_F(World, TheRoomEndCarriesOutTheDeferredDestructionsOfTheCurrentFrame) {
  CObject* o = Obj(0, "oLate");
  std::vector<int32_t> destroyed;
  On(o, kEventDestroy, 0, Code([&](CInstance* self, CInstance*) { destroyed.push_back(self->m_id); }));
  Prepare();
  SetRooms({RoomTemplate{"r0", 100, 100, false, -1, {Rec(0, 100001), Rec(0, 100002)}}});
  StartGame();
  Run_SetFrameHookActive(true);
  Rollback_SetFrame(6);
  Rollback_SetConfirmedFrame(0);
  for (const auto& [id, frame] : {std::pair<int32_t, int64_t>{100001, 6}, {100002, 7}}) {
    CInstance* i = Instance_Find(id);
    ASSERT_NE(i, nullptr);
    i->SetFlag(INSTANCE_FLAG_DEFERRED_DESTROY, true);
    i->SetFlag(INSTANCE_FLAG_DEFERRED_DESTROY_EVENT, true);
    i->m_rollbackDestroyFrame = frame;
  }
  World_RemoveDestroyedInstances();
  EXPECT_TRUE(destroyed.empty()) << "frame 0 confirmed: both wait";
  World_RemoveDestroyedInstances(true);
  EXPECT_EQ(destroyed, (std::vector<int32_t>{100001}));
  EXPECT_EQ(Instance_Find(100001), nullptr);
  ASSERT_NE(Instance_Find(100002), nullptr) << "asked for after the current frame: kept for rollback";
  Rollback_SetFrame(7);
  Room_End(false);
  EXPECT_EQ(destroyed, (std::vector<int32_t>{100001, 100002}));
  Run_SetFrameHookActive(false);
  Rollback_SetFrame(0);
  Rollback_SetConfirmedFrame(-1);
}

// A sweep started from the destroy event of a deferred destruction the sweep
// finishes takes what is destroyed by then; the sweep it came from takes the
// rest, and every instance goes once, the others staying in order.
TEST_F(World, ASweepFromTheEventOfADeferredDestructionLeavesTheOuterSweepTheRest) {
  CObject* o = Obj(0, "oNested");
  On(o, kEventDestroy, 0, Code([&](CInstance* self, CInstance*) {
       if (self->m_id != 100008) return;
       Instance_Destroy(Instance_Find(100002), true);
       World_RemoveDestroyedInstances();
       Instance_Destroy(Instance_Find(100005), true);
     }));
  Prepare();
  std::vector<zrpack::RoomInstanceDesc> records;
  for (int32_t k = 1; k <= 10; ++k) records.push_back(Rec(0, 100000 + k));
  SetRooms({RoomTemplate{"r0", 100, 100, false, -1, records}});
  StartGame();
  Instance_Destroy(Instance_Find(100001), true);
  Instance_Destroy(Instance_Find(100009), true);
  CInstance* deferred = Instance_Find(100008);
  deferred->SetFlag(INSTANCE_FLAG_DEFERRED_DESTROY, true);
  deferred->SetFlag(INSTANCE_FLAG_DEFERRED_DESTROY_EVENT, true);
  World_RemoveDestroyedInstances();
  std::vector<int32_t> left;
  for (CInstance* i = World_CurrentRoom()->m_active.m_first; i != nullptr; i = i->m_roomNext)
    left.push_back(i->m_id - 100000);
  EXPECT_EQ(left, (std::vector<int32_t>{3, 4, 6, 7, 10}));
  EXPECT_EQ(World_CurrentRoom()->m_active.m_count, 5);
  EXPECT_EQ(Instance_Count(), 5);
  for (int32_t id : {1, 2, 5, 8, 9}) EXPECT_EQ(Instance_Find(100000 + id), nullptr) << id;
  // The next sweep finds nothing and gathers as before.
  Instance_Destroy(Instance_Find(100004), true);
  World_RemoveDestroyedInstances();
  EXPECT_EQ(World_LastRemovedCount(), 1);
  EXPECT_EQ(World_CurrentRoom()->m_active.m_count, 4);
}

// The sweep takes every destroyed instance of both lists wherever it lies
// (first, last, side by side, alone in a list) and leaves the rest in order.
TEST_F(World, TheSweepTakesTheDestroyedOfBothListsAndKeepsTheRestInOrder) {
  Obj(0, "oSwept");
  Prepare();
  std::vector<zrpack::RoomInstanceDesc> records;
  for (int32_t k = 1; k <= 10; ++k) records.push_back(Rec(0, 100000 + k));
  SetRooms({RoomTemplate{"r0", 100, 100, false, -1, records}});
  StartGame();
  const auto ids = [](const RoomInstanceList& list) {
    std::vector<int32_t> out;
    for (CInstance* i = list.m_first; i != nullptr; i = i->m_roomNext) out.push_back(i->m_id - 100000);
    return out;
  };
  struct Case {
    std::vector<int32_t> deactivate, destroy;  // ids less 100000
    std::vector<int32_t> active, deactivated;
  };
  const Case cases[] = {
      {{}, {}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {}},
      {{}, {1, 10}, {2, 3, 4, 5, 6, 7, 8, 9}, {}},
      {{5, 6, 7}, {3, 4, 6}, {2, 8, 9}, {5, 7}},
      {{}, {7}, {2, 8, 9}, {5}},
      {{}, {2, 8, 9, 5}, {}, {}},
  };
  for (const Case& c : cases) {
    for (int32_t id : c.deactivate) Instance_Deactivate(Instance_Find(100000 + id));
    UpdateActiveLists();
    for (int32_t id : c.destroy) Instance_Destroy(Instance_Find(100000 + id), false);
    World_RemoveDestroyedInstances();
    const std::string label = "destroying " + std::to_string(c.destroy.size());
    EXPECT_EQ(World_LastRemovedCount(), static_cast<int32_t>(c.destroy.size())) << label;
    EXPECT_EQ(ids(World_CurrentRoom()->m_active), c.active) << label;
    EXPECT_EQ(ids(World_CurrentRoom()->m_deactivated), c.deactivated) << label;
    for (int32_t id : c.destroy) EXPECT_EQ(Instance_Find(100000 + id), nullptr) << id;
  }
}

TEST_F(World, DestroyRunsItsEventsOnceAndCleanUpOnlyWhenAsked) {
  CObject* o = Obj(0, "oD");
  On(o, kEventDestroy, 0, Code([](CInstance* self, CInstance*) {
       g_Trace.push_back("destroy");
       Instance_Destroy(self, true);
     }));
  On(o, kEventCleanUp, 0, "clean up");
  Prepare();
  SetRooms({RoomTemplate{"r0", 100, 100, false, -1, {Rec(0, 100001), Rec(0, 100002), Rec(0, 100003)}}});
  StartGame();
  Instance_Destroy(Instance_Find(100001), true);
  EXPECT_EQ(g_Trace, (std::vector<std::string>{"destroy", "oD:clean up"}));
  g_Trace.clear();
  Instance_DestroyTarget(nullptr, nullptr, 100002, false);
  EXPECT_EQ(g_Trace, (std::vector<std::string>{"oD:clean up"}));
  // A deactivated instance is not destroyed through its object.
  Instance_Deactivate(Instance_Find(100003));
  UpdateActiveLists();
  Instance_DestroyTarget(nullptr, nullptr, 0, true);
  World_RemoveDestroyedInstances();
  EXPECT_NE(Instance_Find(100003), nullptr);
  EXPECT_EQ(Instance_Find(100001), nullptr);
}

// Each of the destroy and clean-up events runs when the instance's object has a
// handler for it, its own or inherited, and is passed over when it has none.
TEST_F(World, DestroyAndCleanUpRunWhereTheObjectHandlesThem) {
  On(Obj(0, "oDestroy"), kEventDestroy, 0, "destroy");
  On(Obj(1, "oCleanUp"), kEventCleanUp, 0, "clean up");
  Obj(2, "oChild", 0);
  Obj(3, "oNone");
  Prepare();
  std::vector<zrpack::RoomInstanceDesc> recs;
  for (int32_t k = 0; k < 8; ++k) recs.push_back(Rec(k % 4, 100001 + k));
  SetRooms({RoomTemplate{"r0", 100, 100, false, -1, recs}});
  StartGame();
  struct Case {
    int32_t id;
    bool runEvents;
    std::vector<std::string> trace;
  };
  const Case cases[] = {
      {100001, true, {"oDestroy:destroy"}}, {100002, true, {"oCleanUp:clean up"}},
      {100003, true, {"oChild:destroy"}},   {100004, true, {}},
      {100005, false, {}},                  {100006, false, {"oCleanUp:clean up"}},
      {100007, false, {}},                  {100008, false, {}},
  };
  for (const Case& c : cases) {
    g_Trace.clear();
    Instance_Destroy(Instance_Find(c.id), c.runEvents);
    EXPECT_EQ(g_Trace, c.trace) << c.id;
  }
}

TEST_F(World, AlarmsCountDownAndFireOnce) {
  CObject* o = Obj(0, "oAlarm");
  On(o, kEventAlarm, 3, "alarm 3");
  Prepare();
  SetRooms({RoomTemplate{"r0", 100, 100, false, -1, {Rec(0, 100001)}}});
  StartGame();
  CInstance* i = Instance_Find(100001);
  i->SetAlarm(3, 2);
  HandleAlarm();
  EXPECT_TRUE(g_Trace.empty());
  HandleAlarm();
  EXPECT_EQ(g_Trace, (std::vector<std::string>{"oAlarm:alarm 3"}));
  HandleAlarm();
  EXPECT_EQ(i->GetAlarm(3), -1);
  EXPECT_EQ(g_Trace.size(), 1u);
}

TEST_F(World, OutsideRoomFiresOnceAndIntersectEveryStep) {
  CObject* o = Obj(0, "oOut");
  On(o, kEventOther, kOtherOutsideRoom, "outside");
  On(o, kEventOther, kOtherIntersectBoundary, "boundary");
  Prepare();
  SetRooms({RoomTemplate{"r0", 100, 100, false, -1, {Rec(0, 100001, -1, 5)}}});
  StartGame();
  HandleOther();
  HandleOther();
  EXPECT_EQ(g_Trace, (std::vector<std::string>{"oOut:outside", "oOut:boundary", "oOut:boundary"}));
}

// Three rooms; oKeeper is persistent, r1 is a persistent room.
class Rooms : public World {
 protected:
  void SetUp() override {
    World::SetUp();
    CObject* local = Obj(0, "oLocal");
    CObject* keeper = Obj(1, "oKeeper");
    keeper->flags |= OBJECT_FLAG_PERSISTENT;
    for (CObject* o : {local, keeper}) {
      On(o, kEventCreate, 0, "create");
      On(o, kEventOther, kOtherRoomStart, Code([](CInstance* self, CInstance*) {
           g_Trace.push_back(NameOf(self) + ":room start in " + CurrentRoomName());
         }));
      On(o, kEventOther, kOtherRoomEnd, "room end");
      On(o, kEventOther, kOtherGameEnd, "game end");
    }
    Prepare();
    SetRooms({RoomTemplate{"r0", 100, 100, false, Trace("r0 code"), {Rec(1, 100001), Rec(0, 100002)}},
                            RoomTemplate{"r1", 100, 100, true, Trace("r1 code"), {Rec(0, 100003)}},
                            RoomTemplate{"r2", 100, 100, false, -1, {Rec(1, 100001), Rec(0, 100004)}}});
    SetOrder({0, 1, 2});
  }
};

TEST_F(Rooms, PersistentInstancesAndRoomsCarryOver) {
  StartGame();
  g_Trace.clear();
  Run_RoomGoto(1);
  EXPECT_FALSE(Run_HandleRoomChange());
  // The carried instance joins the room's list after the room's own instances.
  EXPECT_EQ(g_Trace, (std::vector<std::string>{"oKeeper:room end", "oLocal:room end", "oLocal:create",
                                               "struct:r1 code", "oLocal:room start in r1",
                                               "oKeeper:room start in r1"}));
  EXPECT_EQ(Instance_Find(100002), nullptr);
  g_Trace.clear();
  Run_RoomGoto(2);
  Run_HandleRoomChange();
  // The keeper's id is in r2's records: that record is skipped.
  EXPECT_EQ(g_Trace, (std::vector<std::string>{"oLocal:room end", "oKeeper:room end", "oLocal:create",
                                               "oLocal:room start in r2", "oKeeper:room start in r2"}));
  EXPECT_EQ(Instance_Number(1), 1);
  // r1 kept its instance while away; entering it again runs no Create and no room code.
  g_Trace.clear();
  Run_RoomGoto(1);
  Run_HandleRoomChange();
  EXPECT_EQ(g_Trace, (std::vector<std::string>{"oLocal:room end", "oKeeper:room end", "oLocal:room start in r1",
                                               "oKeeper:room start in r1"}));
  EXPECT_NE(Instance_Find(100003), nullptr);
  EXPECT_EQ(Instance_Find(100004), nullptr);
}

// A persistent instance goes into the next room on the layer of its layer's
// name there, whatever that layer's depth, from a persistent room as from any.
TEST_F(World, APersistentInstanceKeepsTheNameOfItsLayer) {
  CObject* keeper = Obj(0, "oKeeper");
  keeper->flags |= OBJECT_FLAG_PERSISTENT;
  Prepare();
  auto layer = [](const char* name, int32_t id, int32_t depth, std::vector<int32_t> ids) {
    zrpack::RoomLayerDesc l;
    l.name = name;
    l.id = id;
    l.depth = depth;
    l.instanceIds = std::move(ids);
    return l;
  };
  // The keeper starts on r0's "Pieces" at its depth; the next rooms each have
  // another layer at the depth it comes with.
  SetRooms({RoomTemplate{"r0", 100, 100, false, -1, {Rec(0, 100001)}, {layer("Pieces", 1, 100, {100001})}},
            RoomTemplate{"r1", 100, 100, true, -1, {}, {layer("Stage", 1, 100, {}), layer("Pieces", 2, -50, {})}},
            RoomTemplate{"r2", 100, 100, false, -1, {}, {layer("Pieces", 1, 7, {}), layer("Back", 2, -50, {})}}});
  StartGame();
  const struct {
    int32_t room;
    int32_t layerId;
    float depth;
  } visits[] = {{1, 2, -50}, {2, 1, 7}};
  for (const auto& v : visits) {
    SCOPED_TRACE(testing::Message() << "room " << v.room);
    Run_RoomGoto(v.room);
    Run_HandleRoomChange();
    CInstance* i = Instance_Find(100001);
    ASSERT_NE(i, nullptr);
    const CLayer* on = Layer_FindById(g_RunRoom, i->m_layer);
    ASSERT_NE(on, nullptr);
    EXPECT_STREQ(on->m_name, "Pieces");
    EXPECT_EQ(i->m_layer, v.layerId);
    EXPECT_EQ(i->m_depth, v.depth);
  }
}

TEST_F(Rooms, GameRestartAndGameEnd) {
  World_SetGameEndCodes({static_cast<uint32_t>(Trace("end code"))});
  StartGame();
  Run_RoomGoto(2);
  Run_HandleRoomChange();
  g_Trace.clear();
  Run_GameRestart();
  EXPECT_FALSE(Run_HandleRoomChange());
  EXPECT_EQ(g_Trace, (std::vector<std::string>{"oLocal:room end", "oKeeper:room end", "oLocal:game end",
                                               "oKeeper:game end", "oKeeper:create", "oLocal:create",
                                               "struct:r0 code", "oKeeper:room start in r0",
                                               "oLocal:room start in r0"}));
  EXPECT_EQ(Instance_Count(), 2);
  g_Trace.clear();
  Run_GameEnd(true, 3);
  Run_GameEnd(false, 0);
  EXPECT_EQ(g_Trace, (std::vector<std::string>{"struct:end code"}));
  EXPECT_EQ(g_RunExitCode, 3);
  EXPECT_TRUE(Run_HandleRoomChange());
  EXPECT_FALSE(g_RunState.running);
}

TEST_F(Rooms, RoomOrderNavigation) {
  StartGame();
  EXPECT_EQ(Run_RoomNext(0), 1);
  EXPECT_EQ(Run_RoomNext(2), -1);
  EXPECT_EQ(Run_RoomPrevious(0), -1);
  Run_RoomGotoNext();
  EXPECT_EQ(g_RunState.roomCode, 1);
  Run_HandleRoomChange();
  EXPECT_EQ(g_RunRoomIndex, 1);
  // A change asked for while the game is ending is ignored.
  Run_GameEnd(false, 0);
  Run_RoomGoto(2);
  EXPECT_EQ(g_RunState.roomCode, kRoomCodeEnd);
  g_RunState.roomCode = kRoomCodeNone;
  EXPECT_THROW(Run_RoomGoto(9), test_common::ScriptError);
}

// Ids are never reused: a game that keeps making and destroying instances
// leaves a trail of erased slots behind its few live ones. The table keeps its
// size through that churn, and every id still finds its own instance.
TEST(InstanceIds, TheTableKeepsItsSizeThroughCreationAndDestructionChurn) {
  InstanceIdTable table;
  auto fake = [](int32_t id) { return reinterpret_cast<CInstance*>(static_cast<uintptr_t>(id) * 16); };
  const int32_t first = 100000, kept = 40;
  for (int32_t id = first; id < first + 200000; ++id) {
    table.Insert(id, fake(id));
    if (id - first >= kept) table.Erase(id - kept, fake(id - kept));
  }
  EXPECT_EQ(table.Count(), kept);
  EXPECT_LE(table.Capacity(), 1024u);
  for (int32_t id = first + 200000 - kept; id < first + 200000; ++id) EXPECT_EQ(table.Find(id), fake(id)) << id;
  for (int32_t id : {first, first + 1000, first + 200000 - kept - 1}) EXPECT_EQ(table.Find(id), nullptr) << id;
  // Many live ids still make it grow.
  for (int32_t id = 500000; id < 505000; ++id) table.Insert(id, fake(id));
  EXPECT_EQ(table.Count(), kept + 5000);
  EXPECT_GE(table.Capacity(), 8192u);
  for (int32_t id = 500000; id < 505000; ++id) ASSERT_EQ(table.Find(id), fake(id)) << id;
  // An erase with another instance under the id leaves it.
  table.Erase(500000, fake(1));
  EXPECT_EQ(table.Find(500000), fake(500000));
}

}  // namespace
