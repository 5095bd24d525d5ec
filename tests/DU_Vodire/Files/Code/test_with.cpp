// With-blocks: the passes and their order for every kind of target, self and
// other inside and after the block, the refusal of targets of the wrong kind,
// the with list, and the with iteration behind "@@GetInstance@@".
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_With.h"
#include "DU_Vodire/Files/Code/Code_World.h"
#include "DU_Vodire/Files/Object/Object.h"
#include "DU_Vodire/Files/Object/Object_World.h"
#include "DU_Vodire/Files/Room/Room_Main.h"
#include "DU_Vodire/Files/Run/Run_MainLoop.h"
#include "DU_Vodire/Platform/Instance.h"
#include "DU_Vodire/Platform/ObjectRefs.h"
#include "DU_Vodire/Platform/RefCountedString.h"
#include "tests/common/test_values.h"

namespace {

// Objects 0 (top), 1 (child of 0), 2 (top) of the object table and a room.
// Instances by name: a obj 0, b obj 1, c obj 2 (all in the room), d obj 0
// deactivated, e obj 1 waiting for activation, f obj 0 waiting for
// deactivation, g obj 2 waiting for activation, x obj 0 marked destroyed.
class WithWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    Object_AddForTest(0, "obj_top", -1);
    Object_AddForTest(1, "obj_child", 0);
    Object_AddForTest(2, "obj_other", -1);
    Object_ResolveHierarchy();
    g_RunRoom = &room;
    for (const char* name : {"a", "b", "c", "d", "e", "f", "g", "x"}) {
      const int32_t object = std::string("adfx").find(name[0]) != std::string::npos ? 0
                             : std::string("be").find(name[0]) != std::string::npos ? 1
                                                                                      : 2;
      CInstance* inst = World_MakeInstance(0, 0, 100000 + static_cast<int32_t>(byName.size()) + 1, object);
      inst->SetFlag(INSTANCE_FLAG_ACTIVE, true);
      World_ListAppend(room.m_active, inst);
      byName[name] = inst;
      names[inst] = name;
    }
    // d, e and g deactivated (moved to the room's deactivated list), then e and
    // g activated again and f deactivated: those three wait in the activation list.
    for (const char* name : {"d", "e", "g"}) Instance_Deactivate(I(name));
    UpdateActiveLists();
    Instance_Activate(I("e"));
    Instance_Activate(I("g"));
    Instance_Deactivate(I("f"));
    I("x")->SetFlag(INSTANCE_FLAG_DESTROYED, true);
    self = new CInstance(0, 0, 100100, 2, false);
    other = new CInstance(0, 0, 100101, 2, false);
    names[self] = "self";
    names[other] = "other";
  }
  void TearDown() override {
    WithList_Clear();
    self->Detach();
    delete self;
    other->Detach();
    delete other;
    g_RunRoom = &room;
    World_FreeAll();
    g_RunRoom = nullptr;
    Object_FreeAll();
  }

  CInstance* I(const char* name) { return byName[name]; }
  std::string NameOf(CInstance* inst) {
    auto it = names.find(inst);
    return it == names.end() ? "?" : it->second;
  }

  struct Run {
    int32_t count;
    std::string visits;  // self of each pass
    bool otherIsOuterSelf;
    bool restored;
  };
  // Runs a with-block the way compiled code does.
  Run RunWith(const RValue& target) {
    CInstance* s = self;
    CInstance* o = other;
    WithBlockState state;
    Run run{0, "", true, false};
    run.count = ZRKVL_WithBegin(&state, &s, &o, &target);
    if (run.count > 0) {
      do {
        if (!run.visits.empty()) run.visits += ",";
        run.visits += NameOf(s);
        run.otherIsOuterSelf = run.otherIsOuterSelf && o == self;
      } while (ZRKVL_WithNext(&state, &s, &o));
    }
    ZRKVL_WithEnd(&state, &s, &o);
    run.restored = s == self && o == other && state.list == nullptr;
    return run;
  }

  CRoom room;
  CRoom emptyRoom;
  std::map<std::string, CInstance*> byName;
  std::map<CInstance*, std::string> names;
  CInstance* self = nullptr;
  CInstance* other = nullptr;
};

using test_common::Real;
RValue Kind(uint32_t kind, int64_t payload) {
  RValue v;
  v.v64 = payload;
  v.flags = 0;
  v.kind = kind;
  return v;
}

TEST_F(WithWorld, VisitOrderForEveryDesignator) {
  struct Case {
    const char* what;
    RValue target;
    int32_t count;
    const char* visits;
  } cases[] = {
      {"self", Real(-1), 1, "self"},
      {"other", Real(-2), 1, "other"},
      {"all: last of the room first, inactive ones left out", Real(-3), 3, "c,b,a"},
      {"noone", Real(-4), -1, ""},
      {"global", Real(-5), -1, ""},
      {"-6 is self", Real(-6), 1, "self"},
      {"-7 runs nothing", Real(-7), -1, ""},
      {"other negative", Real(-8), 0, ""},
      {"-9 is refused", Real(-9), 0, ""},
      {"undefined", Kind(VALUE_UNDEFINED, 0), -1, ""},
      {"object with a child; one waits for activation, one for deactivation", Real(0), 3, "e,b,a"},
      {"child object and its pending instance", Real(1), 2, "e,b"},
      {"object 2 with a pending instance", Real(2), 2, "g,c"},
      {"object without record", Real(50), 0, ""},
      {"instance id", Real(100003), 1, "c"},
      {"deactivated instance id", Real(100004), 0, ""},
      {"destroyed instance id", Real(100008), 0, ""},
      {"unknown instance id", Real(100999), 0, ""},
      {"int32 object index", Kind(VALUE_INT32, 1), 2, "e,b"},
      {"int64 instance id", Kind(VALUE_INT64, 100001), 1, "a"},
      {"bool true is object 1", Kind(VALUE_BOOL, 0x3FF0000000000000ll), 2, "e,b"},
      {"instance reference", Kind(VALUE_REF, static_cast<int64_t>((0x4000001ull << 32) | 100002u)), 1, "b"},
  };
  for (const Case& c : cases) {
    const Run run = RunWith(c.target);
    EXPECT_EQ(run.count, c.count) << c.what;
    EXPECT_EQ(run.visits, c.visits) << c.what;
    EXPECT_TRUE(run.otherIsOuterSelf) << c.what;
    EXPECT_TRUE(run.restored) << c.what;
  }
  EXPECT_EQ(WithList_Count(), 0);
}

// The instance a value names: an id, or an object's first live instance, which
// an instance of its family waiting on a deferred list replaces; none found is
// the script error (numbers, int64, bools and object or instance references
// alike; other references and kinds name nothing and raise nothing).
TEST_F(WithWorld, ValuesNameTheirInstance) {
  const TErrorShowOrThrow saved = g_pErrorShowOrThrow;
  g_pErrorShowOrThrow = test_common::ThrowScriptError;
  const auto named = [&](const RValue& v) {
    try {
      ZRObjectBase* o = RValue_ToInstance(&v);
      return o == nullptr ? std::string("null") : NameOf(static_cast<CInstance*>(o));
    } catch (const test_common::ScriptError& e) {
      return e.message;
    }
  };
  const auto ref = [](uint32_t type, int32_t index) {
    RValue v = test_common::Undefined();
    v.v64 = (static_cast<int64_t>(type) << 32) | static_cast<uint32_t>(index);
    v.kind = VALUE_REF;
    return v;
  };
  RValue text;
  RValue_SetNewString(&text, "100001");
  const struct {
    RValue value;
    const char* expected;
  } cases[] = {
      {test_common::Real(100003), "c"},
      {test_common::I64(100001), "a"},
      {ref(REF_TYPE_INSTANCE, 100002), "b"},
      {test_common::Real(0), "e"},  // a, then e (a child) waiting for activation
      {test_common::I32(2), "g"},
      {ref(REF_TYPE_OBJECT, 1), "e"},
      {test_common::Bool(true), "e"},  // object 1
      {test_common::Real(5), "Unable to find any instance for object index '5' name '(null)'"},
      {test_common::Real(100999), "Unable to find any instance for object index '100999' name '(null)'"},
      {test_common::Real(-4), "Unable to find any instance for object index '-4' name '(null)'"},
      {ref(REF_TYPE_SCRIPT, 100001), "null"},
      {text, "null"},
      {test_common::Undefined(), "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(named(c.value), c.expected) << RValue_KindName(&c.value);
  // An object whose instances are all gone.
  for (const char* name : {"c", "g"}) I(name)->SetFlag(INSTANCE_FLAG_DESTROYED, true);
  EXPECT_EQ(named(test_common::Real(2)), "Unable to find any instance for object index '2' name 'obj_other'");
  RValue_Free(&text);
  g_pErrorShowOrThrow = saved;
}

TEST_F(WithWorld, StringTargetIsParsed) {
  RValue target;
  RValue_SetNewString(&target, "100002");
  target.flags = 0;
  const Run run = RunWith(target);
  RValue_Free(&target);
  EXPECT_EQ(run.count, 1);
  EXPECT_EQ(run.visits, "b");
}

TEST_F(WithWorld, InstanceInTwoListsIsVisitedOnce) {
  // b sits in object 0's list (through its parent) and waits for activation too:
  // the later append moves it to the end of the collection.
  Instance_Deactivate(I("b"));
  Instance_Activate(I("b"));
  const Run run = RunWith(Real(0));
  EXPECT_EQ(run.count, 3);
  EXPECT_EQ(run.visits, "b,e,a");
}

// The walks over an object's instances (the built-ins' iterator, the with
// iteration, instance_number and the walk of a target) meet each instance once,
// whether it waits for reactivation (e, g) or has changed into another object
// of the family and waits for its lists to follow (a into object 1).
TEST_F(WithWorld, InstancesWaitingOnTheDeferredListsAreMetOnce) {
  const auto iteratorWalk = [&](int32_t target) {
    std::string seen;
    ObjectWithIterator it;
    it.Init(target, self, other, false);
    for (ZRObjectBase* o = it.Get(); o != nullptr; it.Next(), o = it.Get())
      if (CInstance* i = Instance_Of(o); i != nullptr && Instance_IsLive(i)) seen += NameOf(i);
    return seen;
  };
  const auto withWalk = [&](int32_t target) {
    std::string seen;
    WithIterator it;
    it.Init(target, self, other, 0);
    for (ZRObjectBase* o = it.Get(); o != nullptr; it.Next(), o = it.Get())
      seen += NameOf(reinterpret_cast<CInstance*>(o));
    return seen;
  };
  const auto forEachCount = [](int32_t target) {
    return World_ForEachOfTarget(target, [](ZRObjectBase*, void*) { return true; }, nullptr);
  };
  struct Case {
    const char* what;
    bool changeA;  // a changed into object 1 beforehand
    int32_t target;
    const char* live;      // what the built-ins' iterator meets, live instances only
    const char* withSeen;  // what the with iteration meets (deactivated ones included)
  } cases[] = {
      {"reactivation pending of a child's instance", false, 0, "abe", "abdef"},
      {"the child alone", false, 1, "be", "be"},
      {"reactivation pending of an own instance", false, 2, "cg", "cg"},
      {"changed within the family", true, 0, "abe", "abdef"},
      {"changed into the child", true, 1, "bea", "be"},
      {"changed away", true, 2, "cg", "cg"},
  };
  bool changed = false;
  for (const Case& c : cases) {
    if (c.changeA && !changed) {
      Instance_Change(I("a"), 1, false);
      changed = true;
    }
    EXPECT_EQ(iteratorWalk(c.target), c.live) << c.what;
    EXPECT_EQ(Instance_Number(c.target), static_cast<int32_t>(std::string(c.live).size())) << c.what;
    EXPECT_EQ(forEachCount(c.target), static_cast<int32_t>(std::string(c.live).size())) << c.what;
    EXPECT_EQ(withWalk(c.target), c.withSeen) << c.what;
  }
}

TEST_F(WithWorld, WithNothingPendingAnObjectsActiveInstancesRunOnceNewestFirst) {
  // Once the activation changes are through, the blocks over objects read the
  // family lists alone; a list holding an instance twice (as a looping parent
  // chain leaves it) still runs it once, at the place of its last entry.
  UpdateActiveLists();
  ASSERT_TRUE(World_ActivationList().empty());
  struct Case {
    int32_t object;
    int32_t count;
    const char* visits;
  } cases[] = {{0, 3, "e,b,a"}, {1, 2, "e,b"}, {2, 2, "g,c"}, {50, 0, ""}};
  for (const Case& c : cases) {
    const Run run = RunWith(Real(c.object));
    EXPECT_EQ(run.count, c.count) << c.object;
    EXPECT_EQ(run.visits, c.visits) << c.object;
    EXPECT_TRUE(run.otherIsOuterSelf) << c.object;
    EXPECT_TRUE(run.restored) << c.object;
  }
  ObjectInstanceList& family = ObjectTable_Find(2)->familyInstances;
  family.Append(I("c"));  // c, g, c
  const Run twice = RunWith(Real(2));
  family.Remove(I("c"));
  EXPECT_EQ(twice.count, 2);
  EXPECT_EQ(twice.visits, "c,g");
  EXPECT_EQ(WithList_Count(), 0);
  for (const char* name : {"a", "b", "c", "e", "g"}) EXPECT_EQ(I(name)->m_withLink.list, nullptr) << name;
}

TEST_F(WithWorld, EmptyRoomRunsNothing) {
  g_RunRoom = &emptyRoom;
  const Run run = RunWith(Real(-3));
  EXPECT_EQ(run.count, 0);
  EXPECT_TRUE(run.restored);
}

TEST_F(WithWorld, StructTargetRunsOnceWithOuterSelfAsOther) {
  RValue s;
  Struct_New(&s);
  CInstance* slotSelf = self;
  CInstance* slotOther = other;
  WithBlockState state;
  ASSERT_EQ(ZRKVL_WithBegin(&state, &slotSelf, &slotOther, &s), 1);
  EXPECT_EQ(reinterpret_cast<ZRObjectBase*>(slotSelf), s.pObj);
  EXPECT_EQ(slotOther, self);
  EXPECT_FALSE(ZRKVL_WithNext(&state, &slotSelf, &slotOther));
  EXPECT_FALSE(ZRKVL_WithNext(&state, &slotSelf, &slotOther));  // stays ended
  ZRKVL_WithEnd(&state, &slotSelf, &slotOther);
  EXPECT_EQ(slotSelf, self);
  EXPECT_EQ(slotOther, other);
  // A struct value without an object has nothing to run on.
  const Run none = RunWith(Kind(VALUE_OBJECT, 0));
  EXPECT_EQ(none.count, 0);
}

TEST_F(WithWorld, TargetsOfTheWrongKindAreRefused) {
  const uint32_t kinds[] = {VALUE_ARRAY, VALUE_PTR, VALUE_VEC3, VALUE_VEC4, VALUE_VEC44,
                            VALUE_ACCESSOR, VALUE_NULL, VALUE_ITERATOR, VALUE_UNSET};
  for (uint32_t kind : kinds) {
    const RValue target = Kind(kind, 0);
    std::string message;
    try {
      RunWith(target);
    } catch (const ZRKVLException& e) {
      message = e.info ? e.info->message : RValue_StringText(&e.value);
    }
    EXPECT_EQ(message, "invalid with reference") << "kind " << kind;
  }
  // With errors suppressed the block runs zero times.
  ScopedErrorSuppression quiet;
  const Run run = RunWith(Kind(VALUE_ARRAY, 0));
  EXPECT_EQ(run.count, 0);
  EXPECT_TRUE(run.restored);
  EXPECT_TRUE(quiet.ErrorSeen());
}

TEST_F(WithWorld, TheListIsASnapshot) {
  CInstance* s = self;
  CInstance* o = other;
  WithBlockState state;
  const RValue all = Real(-3);
  ASSERT_EQ(ZRKVL_WithBegin(&state, &s, &o, &all), 3);
  // Changes to the room during the block do not change the planned passes.
  g_RunRoom = &emptyRoom;
  std::string visits = NameOf(s);
  while (ZRKVL_WithNext(&state, &s, &o)) visits += "," + NameOf(s);
  ZRKVL_WithEnd(&state, &s, &o);
  EXPECT_EQ(visits, "c,b,a");
}

TEST_F(WithWorld, WithListAppendMovesToTheEnd) {
  EXPECT_FALSE(WithList_AppendChecked(I("a")));
  EXPECT_FALSE(WithList_AppendChecked(I("b")));
  EXPECT_TRUE(WithList_AppendChecked(I("a")));
  EXPECT_EQ(WithList_Count(), 2);
  // A deleted instance leaves the list.
  CInstance* temp = new CInstance(0, 0, 100500, 0, false);
  WithList_Append(temp);
  EXPECT_EQ(WithList_Count(), 3);
  temp->Detach();
  delete temp;
  EXPECT_EQ(WithList_Count(), 2);
  WithList_Clear();
  EXPECT_EQ(WithList_Count(), 0);
}

TEST_F(WithWorld, FirstInstanceOfATarget) {
  struct Case {
    const char* what;
    RValue target;
    const char* first;  // null: none
  } cases[] = {
      {"self", Real(-1), "self"},
      {"other", Real(-2), "other"},
      {"all: first of the room", Real(-3), "a"},
      {"object 1", Real(1), "b"},
      {"object 0 skips nothing active", Real(0), "a"},
      {"instance id", Real(100003), "c"},
      {"destroyed instance id", Real(100008), nullptr},
      {"noone", Real(-4), nullptr},
      {"object without instances", Real(50), nullptr},
  };
  for (const Case& c : cases) {
    ZRObjectBase* first = With_FirstInstance(self, other, &c.target);
    if (c.first == nullptr)
      EXPECT_EQ(first, nullptr) << c.what;
    else
      EXPECT_EQ(NameOf(reinterpret_cast<CInstance*>(first)), c.first) << c.what;
  }
  // Destroyed instances at the head of a list are passed over.
  World_ListRemove(room.m_active, I("x"));
  I("x")->m_roomNext = room.m_active.m_first;
  room.m_active.m_first->m_roomPrev = I("x");
  room.m_active.m_first = I("x");
  ++room.m_active.m_count;
  const RValue all = Real(-3);
  EXPECT_EQ(NameOf(reinterpret_cast<CInstance*>(With_FirstInstance(self, other, &all))), "a");
  RValue s;
  Struct_New(&s);
  EXPECT_EQ(With_FirstInstance(self, other, &s), s.pObj);
}

}  // namespace
