// The game family's instance and room built-ins, called as scripts call them:
// creation at a depth and on a layer (with a preset struct), copies, region
// activation, instance_find / instance_number / instance_id_get and the
// registration order.
#include <functional>

#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Function/Function_GameSave.h"
#include "DU_Vodire/Files/Function/Function_GameDirect.h"
#include "DU_Vodire/Files/Object/Object_World.h"
#include "DU_Vodire/Files/Room/Room_Layers.h"
#include "DU_Vodire/Files/Run/Run_Seams.h"
#include "DU_Vodire/Files/Variable/Variable.h"
#include "DU_Vodire/Platform/RefCountedString.h"
#include "tests/DU_Vodire/Files/Object/world_fixture.h"

using namespace worldtest;
using test_common::Real;

namespace {

class Builtins : public World {
 protected:
  void SetUp() override {
    World::SetUp();
    Function_Clear();
    Function_Game_Register();
  }
  void TearDown() override {
    Function_Clear();
    World::TearDown();
  }
  // Calls a built-in by name with self; the result is returned (release it).
  RValue Call(const char* name, std::vector<RValue> args, CInstance* self = nullptr) {
    int32_t id = -1;
    EXPECT_TRUE(Function_Find(name, &id)) << name;
    const BuiltinFunction* f = Function_Get(id);
    RValue result;
    RValue_SetUndefined(&result);
    struct Release {
      std::vector<RValue>& values;
      ~Release() {
        for (RValue& a : values) RValue_Free(&a);
      }
    } release{args};
    f->function(result, self, self, static_cast<int>(args.size()), args.data());
    return result;
  }
  static int32_t RefId(const RValue& v) {
    return v.kind == VALUE_REF ? static_cast<int32_t>(v.v64 & 0xFFFFFFFF) : static_cast<int32_t>(v.val);
  }
  static double Number(RValue v) {
    const double d = RValue_ToReal(&v);
    RValue_Free(&v);
    return d;
  }
  static RValue Text(const char* text) {
    RValue v;
    RValue_SetUndefined(&v);  // the copy releases what the value held first
    RValue_SetStringCopy(&v, text);
    return v;
  }
};

TEST_F(Builtins, RegisteredInTheFamilyOrder) {
  const char* order[] = {"instance_find", "instance_exists", "instance_number", "instance_create_depth",
                         "instance_create_layer", "instance_copy", "instance_change", "instance_destroy",
                         "instance_id_get", "instance_deactivate_all", "instance_deactivate_object",
                         "instance_deactivate_region", "instance_activate_all", "instance_activate_object",
                         "instance_activate_region", "room_goto", "room_goto_previous", "room_goto_next",
                         "room_previous", "room_next", "room_restart", "game_end", "game_restart", "game_change", "sleep"};
  int32_t previous = -1;
  for (const char* name : order) {
    int32_t id = -1;
    ASSERT_TRUE(Function_Find(name, &id)) << name;
    EXPECT_GT(id, previous) << name;
    previous = id;
  }
}

TEST_F(Builtins, GameChangePassesTheWorkingDirectoryAndParametersToTheProgram) {
  static std::vector<std::string> seen;
  seen.clear();
  const auto saved = g_RunServices.gameChange;
  g_RunServices.gameChange = [](const char* program, const char* parameters, const char* folder) {
    seen = {program, parameters, folder};
  };
  RValue r = Call("game_change", {Text("/levels/two"), Text("-game \"two.win\" -debug")});
  RValue_Free(&r);
  g_RunServices.gameChange = saved;
  EXPECT_EQ(seen, (std::vector<std::string>{"", "-game \"two.win\" -debug", "/levels/two"}));
}

TEST_F(Builtins, CreateOnALayerByIdOrNameAndWithAPresetStruct) {
  CObject* o = Obj(0, "oMade");
  On(o, kEventCreate, 0, Code([](CInstance* self, CInstance*) {
       RValue v;
       RValue_SetUndefined(&v);
       const int32_t slot = Variable_FindOrAddSlot("speedup");
       Variable_GetFromObject(self, slot, VARIABLE_NO_INDEX, &v, false, false);
       const bool set = RValue_Kind(v) == VALUE_REAL;
       g_Trace.push_back("create sees speedup " + (set ? std::to_string(static_cast<int>(v.val)) : "none"));
       RValue_Free(&v);
     }));
  Prepare();
  SetRooms({RoomTemplate{"r0", 100, 100, false, -1, {}}});
  StartGame();
  CLayer* layer = Layer_Create(World_CurrentRoom(), 50, "Things");
  ASSERT_NE(layer, nullptr);

  RValue byName = Call("instance_create_layer", {Real(3), Real(4), Text("Things"), Real(0)});
  CInstance* made = Instance_Find(RefId(byName));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->m_depth, 50.0f);
  EXPECT_EQ(made->m_layer, layer->m_id);
  // A layer id that does not exist gives -4 without an error; a name raises one.
  RValue noLayer = Call("instance_create_layer", {Real(0), Real(0), Real(999999), Real(0)});
  EXPECT_EQ(RefId(noLayer), -4);
  EXPECT_THROW(Call("instance_create_layer", {Real(0), Real(0), Text("Missing"), Real(0)}), test_common::ScriptError);
  EXPECT_THROW(Call("instance_create_depth", {Real(0), Real(0), Real(0), Real(7)}), test_common::ScriptError);

  // The preset struct's members are on the instance before its Create event.
  RValue preset;
  Struct_New(&preset);
  RValue two = Real(2);
  Variable_SetOnObject(preset.pObj, Variable_FindOrAddSlot("speedup"), VARIABLE_NO_INDEX, &two);
  g_Trace.clear();
  RValue presetArg;
  RValue_FromObject(&presetArg, preset.pObj);
  RValue withStruct = Call("instance_create_depth", {Real(0), Real(0), Real(-10), Real(0), presetArg});
  EXPECT_EQ(g_Trace, (std::vector<std::string>{"create sees speedup 2"}));
  EXPECT_EQ(Instance_Find(RefId(withStruct))->m_depth, -10.0f);
  EXPECT_THROW(Call("instance_create_depth", {Real(0), Real(0), Real(0), Real(0), Real(5)}), test_common::ScriptError);
}

// A managed instance keeps its object while rollback locks managed objects.
TEST_F(Builtins, AManagedInstanceIsNotChangedUnderTheLock) {
  Obj(0, "oA")->flags |= OBJECT_FLAG_MANAGED;
  Obj(1, "oB");
  Prepare();
  SetRooms({RoomTemplate{"r0", 100, 100, false, -1, {Rec(0, 100001)}}});
  StartGame();
  CInstance* i = Instance_Find(100001);
  ASSERT_TRUE(i != nullptr && i->HasFlag(INSTANCE_FLAG_MANAGED));
  g_ManagedChangeLock.depth = 1;
  g_ManagedChangeLock.reason = "Managed object can't be changed during the draw event";
  std::string error;
  try {
    Call("instance_change", {Real(1), Real(0)}, i);
  } catch (const test_common::ScriptError& e) {
    error = e.message;
  }
  g_ManagedChangeLock = ManagedChangeLock();
  EXPECT_EQ(error, "Unable to change managed object: Managed object can't be changed during the draw event");
  EXPECT_EQ(i->m_objectIndex, 0);
  RValue r = Call("instance_change", {Real(1), Real(0)}, i);
  RValue_Free(&r);
  EXPECT_EQ(i->m_objectIndex, 1);
}

TEST_F(Builtins, CopyFindNumberAndIds) {
  CObject* a = Obj(0, "oA");
  Obj(1, "oB", 0);
  On(a, kEventCreate, 0, "create");
  Prepare();
  SetRooms({RoomTemplate{"r0", 100, 100, false, -1, {Rec(0, 100001, 5, 6), Rec(1, 100002), Rec(1, 100003)}}});
  StartGame();
  g_Trace.clear();
  CInstance* source = Instance_Find(100001);
  source->SetAlarm(2, 9);
  RValue copy = Call("instance_copy", {Real(1)}, source);
  CInstance* c = Instance_Find(RefId(copy));
  ASSERT_NE(c, nullptr);
  EXPECT_NE(c->m_id, source->m_id);
  EXPECT_EQ(c->m_x, 5.0f);
  EXPECT_EQ(c->GetAlarm(2), 9);
  EXPECT_EQ(g_Trace, (std::vector<std::string>{"oA:create"}));
  EXPECT_THROW(Call("instance_copy", {Real(0)}, nullptr), test_common::ScriptError);

  // Object 0 counts its child's instances; instance_find skips a destroyed first one.
  EXPECT_EQ(Number(Call("instance_number", {Real(0)})), 4);
  Instance_Destroy(source, false);
  EXPECT_EQ(RefId(Call("instance_find", {Real(0), Real(0)})), 100002);
  EXPECT_EQ(RefId(Call("instance_find", {Real(1), Real(5)})), -4);
  // The n-th live instance of an object's family, of an id and of every instance.
  const struct {
    int32_t target, n, found;
  } finds[] = {{0, 0, 100002}, {0, 1, 100003}, {0, 2, c->m_id}, {0, 3, -4},        {0, -1, -4},
               {1, 1, 100003}, {100002, 0, 100002}, {100002, 1, -4}, {100001, 0, -4}, {-3, 0, 100002}};
  for (const auto& f : finds)
    EXPECT_EQ(RefId(Call("instance_find", {Real(f.target), Real(f.n)})), f.found) << f.target << " " << f.n;
  // instance_id_get counts every instance of the active list.
  EXPECT_EQ(RefId(Call("instance_id_get", {Real(0)})), 100001);
  EXPECT_EQ(RefId(Call("instance_id_get", {Real(9)})), -4);
}

// instance_find and instance_number walk an object's family list in line and
// take the deferred lists after it only when they hold anything: whatever waits
// there, they give what the with-iteration meets, in its order.
TEST_F(Builtins, FindAndNumberFollowTheWithIterationWhateverWaits) {
  Obj(0, "oTop");
  Obj(1, "oChild", 0);
  Obj(2, "oOther");
  Prepare();
  SetRooms({RoomTemplate{"r0", 100, 100, false, -1,
                         {Rec(0, 100001), Rec(1, 100002), Rec(1, 100003), Rec(2, 100004), Rec(0, 100005)}}});
  StartGame();
  struct Step {
    const char* what;
    std::function<void()> run;
    int32_t numbers[3];  // instance_number of objects 0, 1 and 2 afterwards
  } steps[] = {
      {"nothing waits", [] {}, {4, 2, 1}},
      {"a deactivation applied", [] { Instance_Deactivate(Instance_Find(100005)); UpdateActiveLists(); }, {3, 2, 1}},
      {"a reactivation waits", [] { Instance_Activate(Instance_Find(100005)); }, {4, 2, 1}},
      {"a change of object waits", [] { Instance_Change(Instance_Find(100002), 2, false); }, {3, 1, 2}},
      {"the first is destroyed", [] { Instance_Destroy(Instance_Find(100001), false); }, {2, 1, 2}},
      {"all applied", [] { UpdateActiveLists(); }, {2, 1, 2}},
  };
  for (const Step& step : steps) {
    step.run();
    for (int32_t target : {0, 1, 2}) {
      std::vector<int32_t> walk;
      ObjectWithIterator it;
      it.Init(target, nullptr, nullptr, false);
      for (ZRObjectBase* o = it.Get(); o != nullptr; it.Next(), o = it.Get())
        if (CInstance* i = Instance_Of(o); i != nullptr && Instance_IsLive(i)) walk.push_back(i->m_id);
      for (size_t k = 0; k <= walk.size(); ++k)
        EXPECT_EQ(RefId(Call("instance_find", {Real(target), Real(static_cast<double>(k))})),
                  k < walk.size() ? walk[k] : -4)
            << step.what << ", object " << target << ", n " << k;
      EXPECT_EQ(Number(Call("instance_number", {Real(target)})), step.numbers[target]) << step.what << ", object " << target;
    }
  }
}

TEST_F(Builtins, DirectEntriesOfCompiledScripts) {
  CObject* a = Obj(0, "oA");
  Obj(1, "oB");
  On(a, kEventDestroy, 0, "destroy");
  Prepare();
  SetRooms({RoomTemplate{"r0", 100, 100, false, -1, {Rec(0, 100001), Rec(0, 100002), Rec(1, 100003)}},
            RoomTemplate{"r1", 100, 100, false, -1, {}}});
  StartGame();
  g_Trace.clear();
  CInstance* first = Instance_Find(100001);
  CInstance* other = Instance_Find(100003);
  EXPECT_EQ(Direct_instance_exists(first, other, 0), 2);
  EXPECT_EQ(Direct_instance_exists(first, other, -1), 1);
  EXPECT_EQ(Direct_instance_exists(nullptr, other, -1), 0);
  EXPECT_EQ(Direct_instance_exists(first, other, 100003), 1);
  // The target as an int32 and the flag as a bool: a string "0" flag means no events.
  RValue args[2];
  RValue_FromReal(&args[0], 100002.0);
  RValue_SetStringCopy(&args[1], "0");
  Direct_instance_destroy(first, other, 2, args);
  RValue_Free(&args[1]);
  EXPECT_TRUE(g_Trace.empty());
  EXPECT_EQ(Direct_instance_exists(first, other, 0), 1);
  Direct_instance_destroy(first, other, 0, nullptr);  // self, with its events
  EXPECT_EQ(g_Trace, (std::vector<std::string>{"oA:destroy"}));
  EXPECT_EQ(Direct_instance_exists(first, other, -1), 0);
  Direct_room_goto_next();
  EXPECT_EQ(g_RunState.roomCode, 1);
}

TEST_F(Builtins, RegionActivationByPositionAndDeactivateAllNotMe) {
  Obj(0, "oR");
  Prepare();
  SetRooms({RoomTemplate{"r0", 100, 100, false, -1,
                         {Rec(0, 100001, 10, 10), Rec(0, 100002, 50, 50), Rec(0, 100003, 90, 90)}}});
  StartGame();
  CInstance* me = Instance_Find(100001);
  Call("instance_deactivate_all", {Real(1)}, me);
  UpdateActiveLists();
  EXPECT_EQ(World_CurrentRoom()->m_active.m_count, 1);
  EXPECT_EQ(World_CurrentRoom()->m_deactivated.m_count, 2);
  // Edges inclusive: (50, 50) lies on the region's corner.
  Call("instance_activate_region", {Real(0), Real(0), Real(50), Real(50), Real(1)});
  UpdateActiveLists();
  EXPECT_TRUE(Instance_IsLive(Instance_Find(100002)));
  EXPECT_FALSE(Instance_IsLive(Instance_Find(100003)));
  // Outside-region activation takes the rest.
  Call("instance_activate_region", {Real(0), Real(0), Real(60), Real(60), Real(0)});
  UpdateActiveLists();
  EXPECT_EQ(World_CurrentRoom()->m_deactivated.m_count, 0);
  EXPECT_EQ(Number(Call("instance_number", {Real(-3)})), 3);
}

// Everything brought back and put away again in one step, before the lists are
// brought up to date: the region, and deactivating all, judge the instances
// brought back too, though they still lie on the deactivated list.
TEST_F(Builtins, DeactivationJudgesInstancesActivatedInTheSameStep) {
  Obj(0, "oR");
  Prepare();
  SetRooms({RoomTemplate{"r0", 100, 100, false, -1,
                         {Rec(0, 100001, 10, 10), Rec(0, 100002, 50, 50), Rec(0, 100003, 90, 90)}}});
  StartGame();
  Call("instance_deactivate_all", {Real(0)});
  UpdateActiveLists();
  ASSERT_EQ(World_CurrentRoom()->m_deactivated.m_count, 3);
  Call("instance_activate_all", {});
  Call("instance_deactivate_region", {Real(0), Real(0), Real(60), Real(60), Real(0), Real(0)});  // outside
  UpdateActiveLists();
  EXPECT_TRUE(Instance_IsLive(Instance_Find(100001)));
  EXPECT_TRUE(Instance_IsLive(Instance_Find(100002)));
  EXPECT_FALSE(Instance_IsLive(Instance_Find(100003)));
  EXPECT_EQ(World_CurrentRoom()->m_active.m_count, 2);
  // So does deactivating all.
  Call("instance_activate_all", {});
  Call("instance_deactivate_all", {Real(0)});
  UpdateActiveLists();
  EXPECT_EQ(World_CurrentRoom()->m_active.m_count, 0);
  // Not me brings self back, though it was deactivated before.
  CInstance* far = Instance_Find(100003);
  Call("instance_deactivate_all", {Real(1)}, far);
  UpdateActiveLists();
  EXPECT_EQ(World_CurrentRoom()->m_active.m_count, 1);
  EXPECT_TRUE(Instance_IsLive(far));
}

// Deactivating everything and bringing one object back in the same step, before
// the lists are brought up to date, leaves that object active.
TEST_F(Builtins, ActivationInTheStepOfDeactivation) {
  Obj(0, "oKeep");
  Obj(1, "oOther");
  Prepare();
  SetRooms({RoomTemplate{"r0", 100, 100, false, -1, {Rec(0, 100001), Rec(1, 100002), Rec(1, 100003)}}});
  StartGame();
  CInstance* other = Instance_Find(100002);
  struct Case {
    const char* activate;
    RValue arg;
    int32_t activeAfter;
  };
  for (const Case& c : {Case{"instance_activate_object", Real(0), 1}, Case{"instance_activate_object", Real(1), 2},
                        Case{"instance_activate_object", Real(-3), 3}, Case{"instance_activate_all", Real(0), 3}}) {
    SCOPED_TRACE(std::string(c.activate) + " " + std::to_string(c.arg.val));
    Call("instance_deactivate_all", {Real(0)}, other);
    if (std::string(c.activate) == "instance_activate_all")
      Call(c.activate, {}, other);
    else
      Call(c.activate, {c.arg}, other);
    UpdateActiveLists();
    EXPECT_EQ(World_CurrentRoom()->m_active.m_count, c.activeAfter);
    Call("instance_activate_all", {});
    UpdateActiveLists();
    ASSERT_EQ(World_CurrentRoom()->m_active.m_count, 3);
  }
}

}  // namespace
