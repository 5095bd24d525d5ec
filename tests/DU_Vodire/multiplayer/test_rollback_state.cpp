// The rollback state over a running room: value graphs (shared, cyclic,
// self-referencing structs, methods with a bound self, references in and out of
// the state, curves) written and read back; loads with and without an id list;
// deferred destruction; refusals of values that cannot be stored and of cut or
// damaged states, which change nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Function/Function_Type.h"
#include "DU_Vodire/Files/Sequence/SequenceObjects.h"
#include "DU_Vodire/Files/Variable/Array.h"
#include "tests/DU_Vodire/multiplayer/rollback_fixture.h"

using namespace rollbacktest;

namespace {

// Serves as the target of the bound method in Decorate. The tests read back its index and its
// bound self and never need a result from a call.
void F_Probe(RValue& r, CInstance*, CInstance*, int, RValue*) { RValue_SetUndefined(&r); }

// Registers the probe on first use and hands out the same index afterwards. The index is read as
// the last builtin slot straight after Function_Add, so nothing may register another function
// between those two lines. Without the static, each call would add another entry, and the index
// stored in a method would no longer match the one a later check asks for.
int32_t ProbeIndex() {
  static int32_t index = -1;
  if (index < 0) {
    Function_Add("rollback_test_probe", F_Probe, 0, false);
    index = g_BuiltinCount - 1;
  }
  return index;
}

// Builds one channel with two points: k = 0 gives position 0, value 3 and bezierOutY 0.25; k = 1
// gives 1, 2 and 0.5. These are exact in single precision, so the tests can compare them with
// plain equality after a load.
CAnimCurve* MakeCurve() {
  auto* curve = new CAnimCurve();
  curve->name = std::string("bounce");
  auto* channel = new CAnimCurveChannel();
  channel->name = std::string("y");
  channel->type = 2;
  channel->iterations = 8;
  std::vector<CCurvePoint*> points;
  for (int k = 0; k < 2; ++k) {
    auto* p = new CCurvePoint();
    p->posx = k * 1.0f;
    p->value = 3.0f - k;
    p->bezierOutY = 0.25f * (k + 1);
    points.push_back(p);
  }
  channel->SetPoints(points);
  curve->SetChannels({channel});
  return curve;
}

// Works on the room that Build makes: ships 100001 and 100002 and shot 100003 are managed and go
// into the state, while HUD 100004 is unmanaged and stays out of it. Tests name instances by these
// ids, so a change to the creation order in the fixture breaks them.
class RollbackState : public RollbackWorld {
 protected:
  CInstance* Ship(int32_t id = 100001) { return Instance_Find(id); }

  // Ship 100001 holds every kind of graph the format keeps.
  void Decorate() {
    CInstance* a = Ship();
    // This struct is reachable by three routes: left, right and element 2 of the list. A writer
    // that copied it for each route would still give equal values, so the tests compare pointers
    // as well as hp.
    ZRObjectBase* shared = NewStruct();
    SetNum(shared, "hp", 5);
    ZRObjectBase::AddObject(a, "left", shared, kMember);
    ZRObjectBase::AddObject(a, "right", shared, kMember);
    // Two cycles meet here: loop points at itself, and loop.inner.back leads to loop again. A
    // writer or reader that followed members without remembering visited objects would not finish.
    ZRObjectBase* loop = NewStruct();
    ZRObjectBase::AddObject(loop, "self", loop, kMember);
    ZRObjectBase* inner = NewStruct();
    ZRObjectBase::AddObject(inner, "back", loop, kMember);
    ZRObjectBase::AddObject(loop, "inner", inner, kMember);
    ZRObjectBase::AddObject(a, "loop", loop, kMember);
    ZRObjectBase::AddObject(a, "me", a, kMember);
    // The method is bound to the ship that also owns it, so the bound self must resolve to the
    // instance being read, just as the member "me" must.
    ZRObjectBase* method = Method_NewForIndex(ProbeIndex(), a);
    ASSERT_NE(method, nullptr);
    ZRObjectBase::AddObject(a, "call", method, kMember);
    // A reference packs its type into the upper 32 bits and the instance id into the lower 32.
    // Peer names a saved instance and hud names the unmanaged one, so after a load the first keeps
    // its target and the second becomes undefined.
    ZRObjectBase::AddRef(a, "peer", (static_cast<int64_t>(REF_TYPE_INSTANCE) << 32) | 100002, kMember);
    ZRObjectBase::AddRef(a, "hud", (static_cast<int64_t>(REF_TYPE_INSTANCE) << 32) | 100004, kMember);
    ZRObjectBase::AddString(a, "name", "viper", kMember);
    // An asset reference (a sprite): kept whole, not mapped as an instance.
    ZRObjectBase::AddRef(a, "sprite", (static_cast<int64_t>(REF_TYPE_OBJECT + 1) << 32) | 7, kMember);
    // Bit 40 lies outside the low 32 bits, so a format that narrowed the integer would bring back
    // 0.
    ZRObjectBase::AddInt64(a, "big", 1ll << 40, kMember);
    ZRObjectBase::AddBool(a, "alive", true, kMember);
    RefCountedArray* list = Array_NewWithLength(3);
    RValue_FromReal(&list->items[0], 1.5);
    RValue_SetStringCopy(&list->items[1], "two");
    RValue_FromObject(&list->items[2], shared);
    RValue arr;
    RValue_SetArray(&arr, list);
    // One array goes under two names, so a load has to give both members the same array record.
    // The local value is released only after both members have been added.
    ZRObjectBase::AddValue(a, "list", &arr, kMember);
    ZRObjectBase::AddValue(a, "alias", &arr, kMember);
    RValue_Free(&arr);
    ZRObjectBase::AddObject(a, "curve", MakeCurve(), kMember);
    a->m_alarms[0] = 7;
    a->m_hspeed = 2.5f;
    a->PathState(true)->pathSpeed = 4.0f;
  }
};

TEST_F(RollbackState, ValueGraphsComeBackWithTheirSharingAndTheSameBytes) {
  Build();
  Decorate();
  Ship()->m_mouseOver = 5;  // the cursor has just come inside
  std::vector<int32_t> ids;
  const std::vector<uint8_t> block = SaveBlock(&ids);
  EXPECT_EQ(ids, (std::vector<int32_t>{100001, 100002, 100003})) << "the unmanaged HUD is not saved";
  // The text is taken after the save and before any change, so it describes exactly the frame held
  // in the block.
  const std::string before = RoomText();

  // The game moves on, then the frame is loaded back.
  CInstance* a = Ship();
  // The changes touch different kinds of storage: a value inside a shared struct, plain instance
  // fields and a string member. Each has to be put back by the load.
  SetNum(Member(a, "left")->pObj, "hp", 1);
  a->m_x = 99;
  a->m_alarms[0] = -1;
  a->m_mouseOver = 10;
  ZRObjectBase::AddString(a, "name", "changed", kMember);
  std::string error;
  ASSERT_TRUE(LoadBlock(block, &ids, &error)) << error;
  // The HUD is not part of the state: the reference to it came back undefined.
  std::string expected = before;
  // The text "hud=ref100004" is 13 characters long, and this is the one place where the loaded
  // room may differ from the saved one. Everything else in the room text must match exactly.
  expected.replace(expected.find("hud=ref100004"), 13, "hud=undefined");
  EXPECT_EQ(RoomText(), expected);
  // The instance and its structs are looked up again after the load instead of going through
  // pointers taken before it.
  a = Ship();
  ZRObjectBase* left = Member(a, "left")->pObj;
  EXPECT_EQ(left, Member(a, "right")->pObj) << "a shared struct is one struct again";
  EXPECT_EQ(Num(left, "hp"), 5);
  ZRObjectBase* loop = Member(a, "loop")->pObj;
  EXPECT_EQ(Member(loop, "self")->pObj, loop);
  EXPECT_EQ(Member(Member(loop, "inner")->pObj, "back")->pObj, loop);
  EXPECT_EQ(Member(a, "me")->pObj, a);
  auto* method = RValue_FunctionOf(Member(a, "call"));
  ASSERT_NE(method, nullptr);
  EXPECT_EQ(Method_GetFunctionIndex(method), ProbeIndex());
  EXPECT_EQ(method->m_boundSelf.pObj, a) << "the bound self is the instance read";
  EXPECT_EQ(RValue_Kind(*Member(a, "peer")), VALUE_REF);
  // The mask keeps the low 32 bits, which hold the id. Ship 100002 still exists and is in the id
  // list, so its id is unchanged.
  EXPECT_EQ(Member(a, "peer")->v64 & 0xFFFFFFFF, 100002);
  EXPECT_EQ(RValue_Kind(*Member(a, "hud")), VALUE_UNDEFINED) << "a reference outside the state";
  // The whole 64-bit value is compared, type half included, because a reference that is not to an
  // instance must pass through without any id mapping.
  EXPECT_EQ(static_cast<uint64_t>(Member(a, "sprite")->v64), (static_cast<uint64_t>(REF_TYPE_OBJECT + 1) << 32) | 7);
  RValue* list = Member(a, "list");
  ASSERT_EQ(RValue_Kind(*list), VALUE_ARRAY);
  EXPECT_EQ(list->pRefArray, Member(a, "alias")->pRefArray) << "a shared array is one array record";
  EXPECT_EQ(list->pRefArray->items[2].pObj, left);
  auto* curve = static_cast<CAnimCurve*>(Member(a, "curve")->pObj);
  ASSERT_EQ(curve->m_objectKind, OBJECT_KIND_ANIMCURVE);
  EXPECT_EQ(*curve->name, "bounce");
  ASSERT_EQ(curve->channels.size(), 1u);
  EXPECT_EQ(curve->channels[0]->type, 2);
  ASSERT_EQ(curve->channels[0]->points.size(), 2u);
  EXPECT_EQ(curve->channels[0]->points[1]->value, 2.0f);
  EXPECT_EQ(curve->channels[0]->points[1]->bezierOutY, 0.5f);
  EXPECT_EQ(a->m_pathState->pathSpeed, 4.0f);
  EXPECT_EQ(a->m_mouseOver, 5) << "the mouse-over state goes back with the frame";

  std::vector<int32_t> again;
  // The hud member is now undefined where it was a reference at the first save, yet the bytes
  // agree. A save therefore has to write a reference outside the state in the same way as an
  // undefined value.
  EXPECT_EQ(SaveBlock(&again), block) << "saving the loaded frame gives the same bytes";
}

TEST_F(RollbackState, LoadWithoutAnIdListMakesEveryRecordAnew) {
  Build();
  Decorate();
  std::vector<int32_t> ids;
  const std::vector<uint8_t> block = SaveBlock(&ids);
  // Removes the saved instances first, so the managed ones found after the load can only come from
  // the block.
  World_CurrentRoom()->ClearManagedInstances();
  std::string error;
  ASSERT_TRUE(LoadBlock(block, nullptr, &error)) << error;
  std::vector<int32_t> fresh;
  // Collects the managed instances in room order. The checks below rely on that order following
  // the records: the first is the ship at x 10 and the third is the shot.
  for (CInstance* i = World_CurrentRoom()->m_active.m_first; i != nullptr; i = i->m_roomNext)
    if (i->HasFlag(INSTANCE_FLAG_MANAGED)) {
      fresh.push_back(i->m_id);
      EXPECT_EQ(ids.end(), std::find(ids.begin(), ids.end(), i->m_id)) << "new ids";
    }
  ASSERT_EQ(fresh.size(), 3u);
  CInstance* a = Instance_Find(fresh[0]);
  EXPECT_EQ(a->m_objectIndex, kShip);
  EXPECT_EQ(a->m_x, 10);
  // With new ids in play, the self reference must follow the newly made instance and not the old
  // id.
  EXPECT_EQ(Member(a, "me")->pObj, a);
  EXPECT_EQ(Instance_Find(fresh[2])->m_objectIndex, kShot);
  ASSERT_NE(Instance_Find(100004), nullptr) << "unmanaged instances are left alone";
}

TEST_F(RollbackState, ManagedInstancesMadeOrDestroyedAfterTheFrameAreUndone) {
  CObject* ship = Obj(kShip, "oShip");
  // The handlers are put on the ship object before the room is built. They write to the trace,
  // which is how the test tells a silent removal from one that runs events.
  On(ship, kEventDestroy, 0, "destroy");
  On(ship, kEventCleanUp, 0, "cleanup");
  Build();
  Run_SetFrameHookActive(true);
  Rollback_SetFrame(5);
  // The confirmed frame 0 lies behind the current frame 5, so the destroy below only marks the
  // ship as deferred. The instance stays findable until the confirmed frame moves past its
  // destruction.
  Rollback_SetConfirmedFrame(0);
  // Destroyed at frame 3, before the saved frame 5: gone then already.
  Instance_Destroy(Ship(100002), true);
  ASSERT_TRUE(Ship(100002)->HasFlag(INSTANCE_FLAG_DEFERRED_DESTROY));
  std::vector<int32_t> ids;
  const std::vector<uint8_t> block = SaveBlock(&ids);
  // A ship already marked as deferred is left out of the save, so the list goes from 100001
  // straight to 100003.
  EXPECT_EQ(ids, (std::vector<int32_t>{100001, 100003}));

  Rollback_SetFrame(6);
  // This ship exists only from frame 6 on and is in neither the block nor the id list, so loading
  // frame 5 has to take it away.
  CInstance* late = Instance_Create(5, 5, kShip, 0);
  const int32_t lateId = late->m_id;
  Instance_Destroy(Ship(100001), true);  // deferred at frame 6
  EXPECT_TRUE(Ship(100001)->HasFlag(INSTANCE_FLAG_DEFERRED_DESTROY));
  // Cleared after the creation and the deferred destroy, so the trace checked below holds only the
  // events the load itself runs.
  worldtest::g_Trace.clear();

  Rollback_SetFrame(5);
  std::string error;
  ASSERT_TRUE(LoadBlock(block, &ids, &error)) << error;
  EXPECT_EQ(worldtest::g_Trace, (std::vector<std::string>{"oShip:cleanup"})) << "the late ship: Clean Up, no Destroy";
  EXPECT_TRUE(Instance_Find(lateId)->HasFlag(INSTANCE_FLAG_DESTROYED));
  EXPECT_FALSE(Ship(100001)->HasFlag(INSTANCE_FLAG_DEFERRED_DESTROY)) << "alive again with its old id";
  EXPECT_TRUE(Ship(100002)->HasFlag(INSTANCE_FLAG_DEFERRED_DESTROY)) << "destroyed before the frame: left as it is";

  // Once every player confirmed a later frame the deferred destruction takes place, events included.
  worldtest::g_Trace.clear();
  World_RemoveDestroyedInstances();
  // The confirmed frame is still 0 here, so a removal pass must leave the deferred ship in place.
  // Raising it to 6 lets the next pass run both events and drop the ship.
  EXPECT_NE(Ship(100002), nullptr);
  Rollback_SetConfirmedFrame(6);
  World_RemoveDestroyedInstances();
  EXPECT_EQ(worldtest::g_Trace, (std::vector<std::string>{"oShip:destroy", "oShip:cleanup"}));
  EXPECT_EQ(Ship(100002), nullptr);
}

TEST_F(RollbackState, AnInstanceThatLeftForGoodIsMadeAgainAndReferencesFollowIt) {
  Build();
  ZRObjectBase* holder = NewStruct();
  // The same ship is referred to in two forms: as an object held inside a struct, and below as an
  // id in a reference value. Both must lead to the remade instance.
  ZRObjectBase::AddObject(holder, "target", Ship(100002), kMember);
  ZRObjectBase::AddObject(Ship(), "box", holder, kMember);
  ZRObjectBase::AddRef(Ship(), "peer", (static_cast<int64_t>(REF_TYPE_INSTANCE) << 32) | 100002, kMember);
  std::vector<int32_t> ids;
  const std::vector<uint8_t> block = SaveBlock(&ids);
  // Unlike a deferred destroy, this followed by the removal pass leaves nothing to revive, so the
  // load must create a new instance from the record.
  Instance_DestroyNow(Ship(100002), false);
  World_RemoveDestroyedInstances();
  ASSERT_EQ(Ship(100002), nullptr);
  std::string error;
  ASSERT_TRUE(LoadBlock(block, &ids, &error)) << error;
  CInstance* remade = Instance_Of(Member(Member(Ship(), "box")->pObj, "target")->pObj);
  ASSERT_NE(remade, nullptr);
  EXPECT_NE(remade->m_id, 100002);
  EXPECT_EQ(remade->m_objectIndex, kShip);
  EXPECT_EQ(remade->m_x, 30);
  // The remade ship has a new id, so the stored 100002 must have been translated through the id
  // list and not copied as it was.
  EXPECT_EQ(Member(Ship(), "peer")->v64 & 0xFFFFFFFF, static_cast<uint32_t>(remade->m_id));
}

// SaveInstances is called directly, so its ScriptError arrives here. If nothing is raised, error
// stays empty, the search finds nothing and the check fails for that kind.
TEST_F(RollbackState, ValuesThatCannotBeStoredStopTheSave) {
  Build();
  for (uint32_t kind : {VALUE_VEC3, VALUE_VEC4, VALUE_VEC44, VALUE_ACCESSOR, VALUE_ITERATOR}) {
    RValue* cell = Ship()->GetOrAddMemberByName("odd");
    // The old content is released before the kind is overwritten by hand, and the payload is
    // zeroed so that the cell holds no stray pointer bits under its new kind.
    RValue_Free(cell);
    cell->v64 = 0;
    cell->kind = kind;
    std::string error;
    try {
      std::vector<int32_t> ids;
      rollback::StateWriter out;
      rollback::SaveInstances(out, &ids);
    } catch (const test_common::ScriptError& e) {
      error = e.message;
    }
    EXPECT_NE(error.find("Can't serialize RValue with kind=" + std::to_string(kind) + " ("), std::string::npos)
        << error;
    // Puts the cell back to a plain value, so the RValue_Free at the start of the next round does
    // not meet a hand-made kind.
    RValue_SetUndefined(cell);
  }
}

// A state built by hand: one ship record whose single member is the given value bytes.
std::vector<uint8_t> RecordWith(const std::vector<uint8_t>& value) {
  rollback::StateWriter w;
  w.S32(1);
  w.U32(INSTANCE_FLAG_MANAGED | INSTANCE_FLAG_ACTIVE | INSTANCE_FLAG_VISIBLE);
  w.S32(kShip);
  w.S32(-1);
  for (int k = 0; k < 9; ++k) w.F32(0);
  w.U32(0xFFFFFF);
  w.S32(-1);
  for (int k = 0; k < 18; ++k) w.F32(0);
  w.S32(0);
  for (int k = 0; k < 12; ++k) w.S32(-1);
  w.S32(0);
  w.S16(0);
  w.F32(-1);
  // One member follows: its name, then the caller's bytes unchecked, which lets a test place a
  // malformed value where the loader expects a good one.
  w.S32(1);
  w.Text("v");
  w.Raw(value.data(), value.size());
  return std::vector<uint8_t>(w.Data(), w.Data() + w.Size());
}

// Writes each word as four bytes in the machine's own order, then adds the tail byte by byte. For
// example, one word with the tail 'a', 'b' gives six bytes, with no terminator after the text.
std::vector<uint8_t> Words(std::initializer_list<int32_t> words, std::initializer_list<uint8_t> tail = {}) {
  std::vector<uint8_t> out;
  for (int32_t w : words) {
    uint8_t b[4];
    std::memcpy(b, &w, 4);
    out.insert(out.end(), b, b + 4);
  }
  out.insert(out.end(), tail);
  return out;
}

TEST_F(RollbackState, MalformedValuesAreRefusedWithTheirErrorsBeforeAnythingChanges) {
  Build();
  struct Case {
    const char* what;
    std::vector<uint8_t> value;
    std::string error;
    bool withIds;
  };
  std::vector<uint8_t> weak = Words({VALUE_OBJECT, 0, OBJECT_KIND_WEAKREF});
  weak.insert(weak.end(), {0, 0, 0, 0, 0});
  std::vector<uint8_t> backRef = Words({VALUE_OBJECT, 0, OBJECT_KIND_STRUCT});
  // The byte after the object header says how the object is given. Here 1 announces a back
  // reference, and 9, 0, 0, 0 is its number, 9, which no earlier object in the state has. The next
  // case puts 7 in that byte, a kind the reader does not know.
  backRef.insert(backRef.end(), {1, 9, 0, 0, 0});
  std::vector<uint8_t> badTag = Words({VALUE_OBJECT, 0, OBJECT_KIND_STRUCT});
  badTag.push_back(7);
  // The expected messages are compared in full, so a changed wording fails here. In the array case
  // the last four bytes, FF FF 00 00, read as length 65535, far more than the bytes left, and the
  // length must be refused before elements are read.
  const Case cases[] = {
      {"vec3", Words({VALUE_VEC3}), "Invalid RValue in deserialisation.", false},
      {"kind above 15", Words({16}), "Invalid RValue in deserialisation.", false},
      {"unknown RefID", backRef, "RefID 9 has no object (malformed input?).", false},
      {"reference kind", badTag, "Invalid ReferenceKind 7 (malformed input?).", false},
      {"weak reference body", weak, "No idea how to create OBJECT_KIND=6.", false},
      {"mapping out of range", Words({VALUE_REF, 1}),
       "Instance mapping is enabled but we tried to deserialise an out of range index. 1 is not in [0, 1].", true},
      {"text without end", Words({VALUE_STRING}, {'a', 'b'}), "Rollback state ends inside a text (malformed input?).",
       false},
      {"array longer than the state", Words({VALUE_ARRAY}, {0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0}),
       "Array length 65535 does not fit the rollback state (malformed input?).", false},
  };
  const std::string before = RoomText();
  for (const Case& c : cases) {
    // With an id list, a stored reference is a position in that list. The list holds a single id
    // at position 0, so position 1 in the mapping case has no entry.
    std::vector<int32_t> ids = {100001};
    std::string error;
    EXPECT_FALSE(LoadBlock(RecordWith(c.value), c.withIds ? &ids : nullptr, &error)) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
    // Checked after each case, since the cases share one room and a change left by one would spoil
    // the comparison for those after it.
    EXPECT_EQ(RoomText(), before) << c.what;
  }
  // Without an id list a reference position is the instance id itself.
  ASSERT_TRUE(LoadBlock(RecordWith(Words({VALUE_REF, 100003})), nullptr));
  bool found = false;
  // The loaded instance has a new id that the test does not know, so it is found by its member "v"
  // instead.
  for (CInstance* i = World_CurrentRoom()->m_active.m_first; i != nullptr; i = i->m_roomNext)
    if (RValue* v = Member(i, "v"); v != nullptr && RValue_Kind(*v) == VALUE_REF)
      found = (v->v64 & 0xFFFFFFFF) == 100003;
  EXPECT_TRUE(found);
}

// A whole state block (frame, room, instances, inputs, random state).
class RollbackBlock : public RollbackState {
 protected:
  std::vector<uint8_t> Block(std::vector<uint8_t>* ids) {
    std::vector<uint8_t> block;
    EXPECT_TRUE(Rollback_SaveGameState(&block, ids));
    return block;
  }
};

TEST_F(RollbackBlock, SaveThenLoadRestoresFrameInputsAndRandomState) {
  Build();
  Decorate();
  Rollback_DefaultInputDefinition();
  Rollback_InitInputs(2);
  Rollback_LastSimulatedInputs() = {1, 2, 3, 4};
  Rollback_State().frame = 42;
  Random_SetSeed(77);
  std::vector<uint8_t> ids;
  const std::vector<uint8_t> block = Block(&ids);
  // Four leading bytes and four for each of the three saved instances make 16.
  ASSERT_EQ(ids.size(), 4u + 4u * 3u);
  // This draw comes after the save, so it is the first number the restored generator must give
  // again. The second draw and the changed frame and inputs make sure that a load which restored
  // nothing would be noticed.
  const uint32_t next = Random_Next32();
  Random_Next32();
  Rollback_State().frame = 50;
  Rollback_LastSimulatedInputs() = {9, 9, 9, 9};
  std::string error;
  ASSERT_TRUE(Rollback_LoadGameState(block.data(), static_cast<int32_t>(block.size()), ids.data(),
                                     static_cast<int32_t>(ids.size()), &error))
      << error;
  EXPECT_EQ(Rollback_State().frame, 42);
  EXPECT_EQ(Rollback_GetFrame(), 42);
  EXPECT_EQ(Rollback_LastSimulatedInputs(), (std::vector<uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(Random_Next32(), next);
  std::vector<uint8_t> again;
  // The comparison draw above moved the generator on, and its state is part of the block. Seeding
  // again returns it to where it stood at the first save; without this the bytes would differ.
  Random_SetSeed(77);
  EXPECT_EQ(Block(&again), block);
}

TEST_F(RollbackBlock, CutOrDamagedBlocksAreRefusedWholeAndChangeNothing) {
  Build();
  Decorate();
  std::vector<uint8_t> ids;
  const std::vector<uint8_t> block = Block(&ids);
  const std::string before = RoomText();
  RandomState random;
  Random_GetState(&random);
  int32_t refused = 0;
  // Tries every proper prefix, from the empty block to one that lacks only its last byte. Each
  // must be refused, because a state that ends early must not be applied up to the cut.
  for (size_t cut = 0; cut < block.size(); ++cut) {
    std::vector<uint8_t> part(block.begin(), block.begin() + static_cast<ptrdiff_t>(cut));
    std::string error;
    ASSERT_FALSE(Rollback_LoadGameState(part.data(), static_cast<int32_t>(part.size()), ids.data(),
                                        static_cast<int32_t>(ids.size()), &error))
        << cut;
    ++refused;
  }
  EXPECT_EQ(RoomText(), before);
  RandomState after;
  Random_GetState(&after);
  // The room text does not cover the generator, so its state is compared separately.
  EXPECT_EQ(std::memcmp(&random, &after, sizeof random), 0);
  // Damaged bytes: a refused block changes nothing; an accepted one is a valid state.
  for (size_t at = 12; at < block.size(); at += 3) {
    std::vector<uint8_t> bad = block;
    // The mask is not zero, so the chosen byte always changes; a zero byte, for instance, becomes
    // 0xA5.
    bad[at] ^= 0xA5;
    // Taken afresh on each round, because a damaged block that was accepted earlier may have
    // changed the room.
    const std::string was = RoomText();
    std::string error;
    bool ok = false;
    // All refusals must come back as a false result. A ScriptError at this point would mean that
    // loading had begun before the block was fully checked.
    try {
      ok = Rollback_LoadGameState(bad.data(), static_cast<int32_t>(bad.size()), ids.data(),
                                  static_cast<int32_t>(ids.size()), &error);
    } catch (const test_common::ScriptError& e) {
      ADD_FAILURE() << "byte " << at << " raised after the check: " << e.message;
    }
    if (!ok) {
      EXPECT_EQ(RoomText(), was) << "byte " << at << ": " << error;
    }
  }
  // The id list is checked too.
  std::vector<uint8_t> shortIds(ids.begin(), ids.end() - 1);
  std::string error;
  EXPECT_FALSE(Rollback_LoadGameState(block.data(), static_cast<int32_t>(block.size()), shortIds.data(),
                                      static_cast<int32_t>(shortIds.size()), &error));
  EXPECT_EQ(error, "Rollback instance id list is malformed.");
}

TEST_F(RollbackState, TheReferenceWalkWarnsOncePerReferenceOutsideTheRoom) {
  Build();
  CInstance* a = Ship();
  a->SetFlag(INSTANCE_FLAG_PERSISTENT, true);
  ZRObjectBase* loop = NewStruct();
  ZRObjectBase::AddObject(loop, "self", loop, kMember);
  // No instance has the id 123456, so this is the one reference that should bring a warning. It
  // sits inside a struct that refers to itself, so the walk must reach it and still end.
  ZRObjectBase::AddRef(loop, "gone", (static_cast<int64_t>(REF_TYPE_INSTANCE) << 32) | 123456, kMember);
  ZRObjectBase::AddObject(a, "cycle", loop, kMember);
  ZRObjectBase::AddRef(a, "friend", (static_cast<int64_t>(REF_TYPE_INSTANCE) << 32) | 100002, kMember);
  // It carries the same low half as "gone" but another type, so it must not be looked up as an
  // instance and must stay silent.
  ZRObjectBase::AddRef(a, "sprite", (static_cast<int64_t>(REF_TYPE_OBJECT + 1) << 32) | 123456, kMember);
  test_common::RecordingConsole console;
  rollback::CheckReferences();
  const std::string& text = console.Text();
  EXPECT_NE(text.find("Warning! Object referenced in variable 'gone' does not exist in the current room."),
            std::string::npos)
      << text;
  // Equal first and last positions mean that the word occurs once, since the check above has
  // already shown that it is present. This also rules out warnings for friend and sprite.
  EXPECT_EQ(text.find("Warning!"), text.rfind("Warning!")) << "the cycle is walked once";
}

}  // namespace

namespace {

class RollbackDiff : public RollbackBlock {
 protected:
  // The recording console lives only for this call, so the text returned holds the output of one
  // comparison and nothing from earlier ones.
  std::string DiffOf(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    test_common::RecordingConsole console;
    Rollback_DiffStates(a.data(), static_cast<int32_t>(a.size()), b.data(), static_cast<int32_t>(b.size()));
    return console.Text();
  }
};

TEST_F(RollbackDiff, PrintsOnlyWhatDiffersFieldByFieldAndMemberByMember) {
  Build();
  Decorate();
  std::vector<uint8_t> ids;
  const std::vector<uint8_t> base = Block(&ids);
  // With equal inputs the reported position is the full length of the block: the comparison ran to
  // the end without meeting a difference.
  EXPECT_EQ(DiffOf(base, base), "============= Diff =============\nDiff at byte position " +
                                    std::to_string(base.size()) + "\n=========== End Diff ===========\n");

  CInstance* a = Ship();
  a->m_alarms[4] = 3;
  a->m_y += 1;
  SetNum(Member(a, "left")->pObj, "hp", 6);
  // Below single precision: no difference.
  ZRObjectBase::AddReal(Ship(100002), "tiny", 1.0, kMember);
  ZRObjectBase::AddReal(Ship(100002), "lost", std::nan(""), kMember);
  const std::vector<uint8_t> first = Block(&ids);
  // Near 1.0, neighbouring single-precision values lie about 1e-7 apart, so an added 1e-12
  // disappears in the comparison although the stored doubles differ.
  ZRObjectBase::AddReal(Ship(100002), "tiny", 1.0 + 1e-12, kMember);
  a->m_alarms[4] = 4;
  a->m_y += 1;
  a->m_mouseOver = 9;
  SetNum(Member(a, "left")->pObj, "hp", 7);
  // A NaN on both sides is still shown: it never equals itself.
  ZRObjectBase::AddReal(Ship(100002), "lost", std::nan(""), kMember);
  const std::vector<uint8_t> second = Block(&ids);
  const std::string text = DiffOf(first, second);
  // The number after "Instance" is the position in the state, not the id: ship 100001 is the first
  // record and shows as 0. The values are those at the two saves, 3 then 4 for the alarm.
  EXPECT_NE(text.find("Instance 0 (oShip) diff in timer[]: 3 4\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Instance 0 (oShip) diff in i_y: 21.000000 22.000000\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Instance 0 (oShip) diff in m_nMouseOver: 0 9\n"), std::string::npos) << text;
  // The shared struct is reached first through whichever member comes first in
  // the member map's storage order, and compared once.
  const std::string hp = ".varMap.hp: 6.000000 7.000000\n";
  ASSERT_NE(text.find(hp), std::string::npos) << text;
  // The struct can be reached through left, right and the list, so a walk that did not remember
  // what it had compared would print this line several times.
  EXPECT_EQ(text.find(hp), text.rfind(hp)) << text;
  EXPECT_NE(text.find("Instance 0 (oShip) diff in varMap."), std::string::npos) << text;
  EXPECT_EQ(text.find("tiny"), std::string::npos) << text;
  EXPECT_NE(text.find("diff in varMap.lost: nan nan\n"), std::string::npos) << text;

  // Another number of instances: no instance lines.
  Instance_DestroyNow(Ship(100002), false);
  const std::vector<uint8_t> fewer = Block(&ids);
  const std::string counts = DiffOf(first, fewer);
  EXPECT_NE(counts.find("Diff in number of instances: 3 != 2\n"), std::string::npos) << counts;
  EXPECT_NE(counts.find("Diff in state len: base: "), std::string::npos);
  // The search is for a capital letter and a trailing space, so the "number of instances:" line
  // does not match it.
  EXPECT_EQ(counts.find("Instance "), std::string::npos);
  // A damaged state is refused by the reader, never decoded in part.
  std::vector<uint8_t> cut(first.begin(), first.begin() + 40);
  const std::string refused = DiffOf(first, cut);
  EXPECT_NE(refused.find("(malformed input?)"), std::string::npos) << refused;
  // The closing line is printed even when a state is refused, so the output keeps its frame.
  EXPECT_NE(refused.find("=========== End Diff ==========="), std::string::npos);
}

}  // namespace
