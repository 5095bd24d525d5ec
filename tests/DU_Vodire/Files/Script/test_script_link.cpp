// Linking the compiled scripts: the binding order and the ids it gives, the
// refusal of names that do not resolve, and the names of compiled functions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Runner/GameData.h"
#include "DU_Vodire/Files/Script/Script_Link.h"
#include "DU_Vodire/Files/Script/Script_Main.h"
#include "DU_Vodire/Files/Variable/Variable.h"

namespace {

void Builtin(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_SetUndefined(&result); }
bool GetVisible(CInstance*, int32_t, RValue* result) {
  RValue_FromReal(result, 1);
  return true;
}
RValue& ScriptFn(CInstance*, CInstance*, RValue& result, int, RValue**) { return result; }
void EventFn(CInstance*, CInstance*) {}

// A small game's table, rebuilt for every test (the ids are written into it).
struct Game {
  LinkSymbol score{"score", -1}, lives{"lives", -1}, scoreAgain{"score", -1}, visible{"visible", -1},
      notBuiltin{"no_such_builtin", -1}, livesAsBuiltin{"lives", -1};
  std::vector<LinkSymbol*> variables{&score, &lives, &scoreAgain, &visible, &notBuiltin, &livesAsBuiltin, nullptr};
  LinkSymbol camera{"camera_get_view_x", -1}, both{"kvl_Script_helper", -1};
  std::vector<LinkSymbol*> functions{&camera, &both, nullptr};
  LinkSymbol sHelper{"kvl_Script_helper", 100000}, sGlobal{"kvl_GlobalScript_init", 100001},
      sStep{"kvl_Object_oBlade_Step_0", 100002}, sOrphan{"kvl_Script_orphan", 100003};
  std::vector<CompiledScriptEntry> compiled{
      {"kvl_Script_helper", reinterpret_cast<void*>(&ScriptFn), &sHelper},
      {"kvl_GlobalScript_init", reinterpret_cast<void*>(&EventFn), &sGlobal},
      {"kvl_Object_oBlade_Step_0", reinterpret_cast<void*>(&EventFn), &sStep},
      {"kvl_Script_orphan", reinterpret_cast<void*>(&ScriptFn), &sOrphan},
  };
  uint32_t ownCount = 3;
  void (*bound)() = nullptr;

  void Fill(ScriptLinkTable* t) {
    *t = ScriptLinkTable();
    t->magic = kScriptLinkMagic;
    t->ownVariableCount = ownCount;
    t->variableTableSize = ownCount;
    t->compiledFunctionCount = static_cast<uint32_t>(compiled.size());
    t->variables = variables.data();
    t->functions = functions.data();
    t->compiledScripts = compiled.data();
    t->bound = bound;
  }
};

Game* g_Game = nullptr;
bool Provide(ScriptLinkTable* t) {
  g_Game->Fill(t);
  return false;
}

class ScriptLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_Game = &game_;
    ScriptLink_SetProvider(Provide);
    Function_Clear();
    Function_Add("camera_get_view_x", Builtin, 1, false);  // index 0
    Function_Add("kvl_Script_helper", Builtin, 0, false);  // index 1, shadowed by the script
    Variable_InitBuiltins();
    Variable_RegisterBuiltin("visible", GetVisible, nullptr);
    Script_Init();
    // The game data's scripts: index 0 names the compiled helper.
    std::vector<GameDataScript> scripts(1);
    scripts[0].offset = 8;
    scripts[0].name = "kvl_Script_helper";
    scripts[0].codeIndex = 0;
    Script_LoadEntries(scripts);
  }
  void TearDown() override {
    Script_Free();
    ScriptLink_Free();
    ScriptLink_SetProvider(nullptr);
    Function_Clear();
    Variable_InitBuiltins();
    g_Game = nullptr;
  }

  bool Link(std::string* error) {
    if (!ScriptLink_Load(error)) return false;
    ScriptLink_BindVariablesBeforeChunks();
    return ScriptLink_BindAfterChunks(error);
  }

  Game game_;
};

TEST_F(ScriptLinkTest, BindsVariablesFunctionsAndScriptsInTableOrder) {
  std::string error;
  ASSERT_TRUE(Link(&error)) << error;
  // Own variables: slots in list order; a repeated name shares its slot.
  EXPECT_EQ(game_.score.id, VARIABLE_SLOT_BASE + 0);
  EXPECT_EQ(game_.lives.id, VARIABLE_SLOT_BASE + 1);
  EXPECT_EQ(game_.scoreAgain.id, game_.score.id);
  // A built-in variable name gets the built-in's index, below the slot ids; a
  // name of that list that is no built-in is found in, or else added to, the
  // legacy name table, which holds the own names at their slots.
  EXPECT_EQ(game_.visible.id, Variable_BuiltinIndex("visible"));
  EXPECT_LT(game_.visible.id, VARIABLE_SLOT_BASE);
  EXPECT_EQ(game_.notBuiltin.id, VARIABLE_SLOT_BASE + 3);  // after the table's 3 entries
  EXPECT_EQ(game_.livesAsBuiltin.id, game_.lives.id);
  const int32_t savedVersion = g_VariableBytecodeVersion;
  g_VariableBytecodeVersion = 14;
  EXPECT_STREQ(Variable_GetName(game_.score.id), "score");
  EXPECT_STREQ(Variable_GetName(game_.lives.id), "lives");
  EXPECT_STREQ(Variable_GetName(game_.notBuiltin.id), "no_such_builtin");
  g_VariableBytecodeVersion = savedVersion;
  EXPECT_STREQ(Variable_GetName(game_.lives.id), "lives");
  EXPECT_EQ(Variable_FindSlot("lives"), game_.lives.id);
  // Functions: a built-in by table index; a name that is a script as well resolves to the script.
  EXPECT_EQ(game_.camera.id, 0);
  EXPECT_EQ(game_.both.id, FUNCTION_SCRIPT_BASE + 0);
  // Compiled entries: a script of the game data takes its id; the others keep 100000 + position.
  EXPECT_EQ(game_.sHelper.id, FUNCTION_SCRIPT_BASE + 0);
  EXPECT_EQ(game_.sGlobal.id, FUNCTION_SCRIPT_BASE + 1);
  EXPECT_EQ(game_.sStep.id, FUNCTION_SCRIPT_BASE + 2);
  EXPECT_EQ(game_.sOrphan.id, FUNCTION_SCRIPT_BASE + 3);
  // The code objects see the table; its length is the game's code count.
  EXPECT_EQ(g_CompiledScripts, game_.compiled.data());
  EXPECT_EQ(g_CompiledScriptCount, 4);
  EXPECT_EQ(g_GameCodeCount, 4);
}

struct Refusal {
  const char* name;
  void (*spoil)(Game& g);
  const char* message;
};

class ScriptLinkRefusal : public ScriptLinkTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(ScriptLinkRefusal, StopsWithAClearMessageAndNoUnboundId) {
  GetParam().spoil(game_);
  std::string error;
  EXPECT_FALSE(Link(&error));
  EXPECT_NE(error.find(GetParam().message), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptLinkRefusal,
    ::testing::Values(
        Refusal{"UnknownFunction", [](Game& g) { g.camera.name = "camera_get_view_z"; },
                "Error on load\nUnable to find function camera_get_view_z\n"},
        Refusal{"EntryWithoutSymbol", [](Game& g) { g.compiled[2].symbol = nullptr; },
                "Compiled function kvl_Object_oBlade_Step_0 has no link symbol"},
        Refusal{"EntryWithoutCode", [](Game& g) { g.compiled[1].function = nullptr; },
                "Compiled function kvl_GlobalScript_init has no code"},
        Refusal{"OwnCountPastTheList", [](Game& g) { g.ownCount = 9; }, "fewer variables than its own variable count"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// The game's hook runs once the binding has succeeded, every id already bound;
// a binding that fails never calls it.
int g_BoundCalls = 0;
int32_t g_CameraIdWhenBound = -1;
TEST_F(ScriptLinkTest, TheBoundHookRunsOnceEveryIdIsBound) {
  g_BoundCalls = 0;
  g_CameraIdWhenBound = -1;
  game_.bound = [] {
    ++g_BoundCalls;
    g_CameraIdWhenBound = g_Game->camera.id;
  };
  std::string error;
  ASSERT_TRUE(Link(&error)) << error;
  EXPECT_EQ(g_BoundCalls, 1);
  EXPECT_EQ(g_CameraIdWhenBound, 0);
  ScriptLink_Free();
  game_.camera.name = "camera_get_view_z";
  EXPECT_FALSE(Link(&error));
  EXPECT_EQ(g_BoundCalls, 1);
}

TEST_F(ScriptLinkTest, UnknownFunctionKeepsTheSymbolUnbound) {
  game_.camera.name = "camera_get_view_z";
  std::string error;
  ASSERT_FALSE(Link(&error));
  EXPECT_EQ(game_.camera.id, -1);
}

TEST_F(ScriptLinkTest, ProgramWithoutCompiledScriptsIsRefused) {
  ScriptLink_SetProvider(nullptr);
  std::string error;
  EXPECT_FALSE(ScriptLink_Load(&error));
  EXPECT_NE(error.find("no compiled scripts"), std::string::npos);
  EXPECT_EQ(g_CompiledScripts, nullptr);
}

TEST_F(ScriptLinkTest, FunctionListOfTheGameDataMustResolve) {
  std::string error;
  ASSERT_TRUE(Link(&error)) << error;
  GameData data;  // no "FUNC" chunk read: nothing to check
  EXPECT_TRUE(FUNC_Load(data, &error));
}

struct EventNameCase {
  const char* name;
  bool ok;
  const char* object;
  int32_t type;
  int32_t number;
};

TEST(ScriptLinkNames, ObjectEventNamesAreSplitFromTheEnd) {
  const EventNameCase cases[] = {
      {"kvl_Object_oBlade_Step_0", true, "oBlade", 3, 0},
      {"kvl_Object_obj_spin_top_Step_2", true, "obj_spin_top", 3, 2},
      {"kvl_Object_oHub_Other_10", true, "oHub", 7, 10},
      {"kvl_Object_oHub_PreCreate_0", true, "oHub", 14, 0},
      {"kvl_Object_oHub_Create_0", true, "oHub", 0, 0},
      {"kvl_Object_oHub_Wobble_0", false, "", 0, 0},
      {"kvl_Object_oHub_Step_x", false, "", 0, 0},
      {"kvl_Object_Step_0", false, "", 0, 0},
      {"kvl_Script_Step_0", false, "", 0, 0},
      {nullptr, false, "", 0, 0},
  };
  for (const EventNameCase& c : cases) {
    std::string object;
    int32_t type = -9, number = -9;
    EXPECT_EQ(ScriptLink_ParseObjectEvent(c.name, &object, &type, &number), c.ok) << (c.name ? c.name : "null");
    if (!c.ok) continue;
    EXPECT_EQ(object, c.object) << c.name;
    EXPECT_EQ(type, c.type) << c.name;
    EXPECT_EQ(number, c.number) << c.name;
  }
  std::string room;
  EXPECT_TRUE(ScriptLink_ParseRoomCreation("kvl_RoomCC_rm_hub_Create", &room));
  EXPECT_EQ(room, "rm_hub");
  EXPECT_FALSE(ScriptLink_ParseRoomCreation("kvl_RoomCC_rm_hub", &room));
  EXPECT_FALSE(ScriptLink_ParseRoomCreation("kvl_RoomCC__Create", &room));
}

// "kvl_RoomCC_<room>_<n>_Create": the creation code of a placed instance; a room
// whose whole name is "<room>_<n>" keeps the name as its own creation code.
TEST(ScriptLinkNames, InstanceCreationCodeNamesGiveTheRoomAndTheNumber) {
  struct Case {
    const char* name;
    bool ok;
    const char* room;
    int32_t number;
  } cases[] = {{"kvl_RoomCC_rmMap_0_Create", true, "rmMap", 0},
               {"kvl_RoomCC_rm_hub_196_Create", true, "rm_hub", 196},
               {"kvl_RoomCC_rmMap_Create", false, "", 0},
               {"kvl_RoomCC_rmMap_x1_Create", false, "", 0},
               {"kvl_RoomCC__3_Create", false, "", 0},
               {"kvl_RoomCC_rmMap_12345678901_Create", false, "", 0},
               {"kvl_Object_rmMap_0_Create", false, "", 0}};
  for (const Case& c : cases) {
    std::string room;
    int32_t number = -1;
    EXPECT_EQ(ScriptLink_ParseInstanceCreation(c.name, &room, &number), c.ok) << c.name;
    if (!c.ok) continue;
    EXPECT_EQ(room, c.room) << c.name;
    EXPECT_EQ(number, c.number) << c.name;
  }
  const std::vector<ScriptLinkRoom> rooms = {{"rmMap", {}}, {"rmMap_2", {}}};
  std::string room;
  int32_t number = -1;
  EXPECT_TRUE(ScriptLink_IsInstanceCreation("kvl_RoomCC_rmMap_1_Create", rooms, &room, &number));
  EXPECT_EQ(number, 1);
  EXPECT_FALSE(ScriptLink_IsInstanceCreation("kvl_RoomCC_rmMap_2_Create", rooms, &room, &number));
}

// Every compiled instance creation code must be the code of a placed instance of
// its room; other names and a program without a table pass.
TEST_F(ScriptLinkTest, InstanceCreationCodeIsBoundToThePlacedInstanceThatRefersToIt) {
  game_.compiled.push_back({"kvl_RoomCC_rmArena_2_Create", reinterpret_cast<void*>(&EventFn), &game_.sStep});
  game_.compiled.push_back({"kvl_RoomCC_rmArena_Create", reinterpret_cast<void*>(&EventFn), &game_.sStep});
  std::string error;
  EXPECT_TRUE(ScriptLink_BindInstanceCreationCode({}, &error)) << "no table yet";
  ASSERT_TRUE(Link(&error)) << error;
  EXPECT_TRUE(ScriptLink_BindInstanceCreationCode({{"rmArena", {-1, 1, 4}}, {"rmOther", {}}}, &error)) << error;
  struct Case {
    const char* what;
    std::vector<ScriptLinkRoom> rooms;
  } refused[] = {{"no instance refers to it", {{"rmArena", {-1, 1}}}},
                 {"an instance of another room refers to it", {{"rmArena", {}}, {"rmOther", {4}}}},
                 {"the room is missing", {{"rmHub", {4}}}}};
  for (const Case& c : refused) {
    error.clear();
    EXPECT_FALSE(ScriptLink_BindInstanceCreationCode(c.rooms, &error)) << c.what;
    EXPECT_EQ(error, "Error on load\nUnable to find the placed instance of kvl_RoomCC_rmArena_2_Create\n") << c.what;
  }
  // A room called rmArena_2: the name is that room's creation code.
  EXPECT_TRUE(ScriptLink_BindInstanceCreationCode({{"rmArena", {}}, {"rmArena_2", {}}}, &error)) << error;
}

}  // namespace
