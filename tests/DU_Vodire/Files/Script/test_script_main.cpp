// The script table: lookups by name, id and native function, calls by id and the
// global scripts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DU_Vodire/Files/Code/Code_Conversions.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Runner/GameData.h"
#include "DU_Vodire/Files/Script/Script_Main.h"

namespace {

// The native functions are plain function pointers without a context argument, so they report to
// the tests through these globals.
int g_Calls = 0;
int g_LastArgc = -1;
RValue** g_LastArgs = nullptr;
std::vector<int> g_GlobalRuns;
bool g_EndRequested = false;

// Stands behind two entries of g_Table, which lets the tests see which script a shared function
// resolves to.
RValue& Twice(CInstance*, CInstance*, RValue& result, int argc, RValue** args) {
  ++g_Calls;
  g_LastArgc = argc;
  g_LastArgs = args;
  RValue_FromReal(&result, argc > 0 ? 2 * RValue_ToReal(args[0]) : 0);
  return result;
}

// Records its run before raising the flag, so it appears in g_GlobalRuns even though it ends the
// sequence.
void GlobalA(CInstance*, CInstance*) {
  g_GlobalRuns.push_back(0);
  g_EndRequested = true;  // asks for the end of the game
}
void GlobalB(CInstance*, CInstance*) { g_GlobalRuns.push_back(1); }
// The result tells both that the built-in ran and with how many arguments: one argument gives 41.
void Builtin(RValue& result, CInstance*, CInstance*, int argc, RValue*) { RValue_FromReal(&result, 40 + argc); }

LinkSymbol g_Symbols[4] = {{"a", 100000}, {"b", 100001}, {"c", 100002}, {"d", 100003}};
// The position here is the code index that Entry and Script_Prepare use. The casts drop the
// signature: the script entries take a result and arguments, the global ones just two instances,
// and calling through the wrong type is undefined behaviour.
const CompiledScriptEntry g_Table[] = {
    {"kvl_Script_camera_to_world_space", reinterpret_cast<void*>(&Twice), &g_Symbols[0]},
    {"kvl_GlobalScript_a", reinterpret_cast<void*>(&GlobalA), &g_Symbols[1]},
    {"kvl_GlobalScript_b", reinterpret_cast<void*>(&GlobalB), &g_Symbols[2]},
    {"kvl_Script_save_game", reinterpret_cast<void*>(&Twice), &g_Symbols[3]},
};

GameDataScript Entry(const char* name, uint32_t codeIndex) {
  GameDataScript s;
  s.offset = 16;
  s.name = name;
  s.codeIndex = codeIndex;
  return s;
}

class ScriptTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_CompiledScripts = g_Table;
    // Must match the length of g_Table, since the bare pointer carries no size.
    g_CompiledScriptCount = 4;
    g_Calls = 0;
    g_GlobalRuns.clear();
    g_EndRequested = false;
    g_pScriptGameEndRequested = [] { return g_EndRequested; };
    Function_Clear();
    Function_Add("builtin", Builtin, -1, false);
    Script_Init();
    GameDataScript empty;
    // Slot 1 is an empty entry. Slots 0 and 2 have the same name once the prefix is dropped, but
    // different code indexes, so a lookup shows which of them won.
    Script_LoadEntries({Entry("kvl_Script_camera_to_world_space", 0), empty, Entry("camera_to_world_space", 3),
                        Entry("kvl_Script_save_game", 3)});
  }
  void TearDown() override {
    Script_Free();
    Function_Clear();
    g_pScriptGameEndRequested = nullptr;
    g_CompiledScripts = nullptr;
    g_CompiledScriptCount = 0;
  }
};

TEST_F(ScriptTableTest, FindsByNameWithOrWithoutThePrefixAndTheLaterWins) {
  EXPECT_EQ(Script_Find("camera_to_world_space"), FUNCTION_SCRIPT_BASE + 2);
  // The exact stored name is matched here and a plain index returned, whereas Script_Find returns
  // an id with FUNCTION_SCRIPT_BASE added.
  EXPECT_EQ(Script_IndexByName("kvl_Script_camera_to_world_space"), 0);
  EXPECT_EQ(Script_Find("nothing"), -1);
  EXPECT_EQ(Script_Find(nullptr), -1);
  EXPECT_STREQ(Script_GetName(FUNCTION_SCRIPT_BASE + 3), "save_game");
  EXPECT_STREQ(Script_GetName(FUNCTION_SCRIPT_BASE + 1), "<undefined>");
  EXPECT_STREQ(Script_GetName(FUNCTION_SCRIPT_BASE + 99999), "<undefined>");
  EXPECT_EQ(Script_Exists(3), Script_Exists(FUNCTION_SCRIPT_BASE + 3));
  EXPECT_TRUE(Script_Exists(3));
  EXPECT_FALSE(Script_Exists(1));
  std::vector<int32_t> ids;
  Script_GetIds(&ids);
  // The empty slot is listed as well, although Script_Exists denies it; an id from this list need
  // not be callable.
  EXPECT_EQ(ids, (std::vector<int32_t>{100000, 100001, 100002, 100003}));
}

TEST_F(ScriptTableTest, FunctionFindSeesScriptsBeforeBuiltins) {
  int32_t id = -1;
  ASSERT_TRUE(Function_Find("kvl_Script_save_game", &id));
  EXPECT_EQ(id, FUNCTION_SCRIPT_BASE + 3);
  ASSERT_TRUE(Function_Find("builtin", &id));
  EXPECT_EQ(id, 0);
}

TEST_F(ScriptTableTest, FindByFunctionCachesMissesAndHits) {
  ASSERT_TRUE(Script_Prepare({}));
  // Slots 0, 2 and 3 all lead to Twice, and the lowest slot is returned.
  EXPECT_EQ(Script_FindByFunction(reinterpret_cast<void*>(&Twice)), Script_Get(0));
  EXPECT_EQ(Script_FindByFunction(reinterpret_cast<void*>(&Builtin)), nullptr);
  // Asked again so that the second answer comes after a recorded miss, which must stay a miss.
  EXPECT_EQ(Script_FindByFunction(reinterpret_cast<void*>(&Builtin)), nullptr);
}

TEST_F(ScriptTableTest, CallByIdPassesArgumentPointersAndLeavesTheValues) {
  ASSERT_TRUE(Script_Prepare({}));
  RValue args[2];
  RValue_FromReal(&args[0], 21);
  RValue_SetStringCopy(&args[1], "kept");
  RValue result;
  RValue_SetUndefined(&result);
  // The caller passes a flat array, while Twice receives pointers to its elements: 2 * 21 gives
  // 42. The arguments remain the caller's, which is why the string is freed below.
  ASSERT_TRUE(Script_CallById(FUNCTION_SCRIPT_BASE + 3, nullptr, nullptr, 2, &result, args));
  EXPECT_EQ(g_Calls, 1);
  EXPECT_EQ(g_LastArgc, 2);
  EXPECT_EQ(RValue_ToReal(&result), 42.0);
  EXPECT_EQ(RValue_Kind(args[1]), static_cast<uint32_t>(VALUE_STRING));
  RValue_Free(&args[1]);
  // A built-in by index, and ids that name nothing.
  ASSERT_TRUE(Script_CallById(0, nullptr, nullptr, 1, &result, args));
  EXPECT_EQ(RValue_ToReal(&result), 41.0);
  // Three ways to miss: 7 is past the single built-in, slot 1 is empty, and slot 50 is past the
  // four loaded entries.
  EXPECT_FALSE(Script_CallById(7, nullptr, nullptr, 0, &result, nullptr));
  EXPECT_FALSE(Script_CallById(FUNCTION_SCRIPT_BASE + 1, nullptr, nullptr, 0, &result, nullptr));
  EXPECT_FALSE(Script_CallById(FUNCTION_SCRIPT_BASE + 50, nullptr, nullptr, 0, &result, nullptr));
}

TEST_F(ScriptTableTest, GlobalScriptsRunInOrderUntilTheEndIsRequested) {
  // Code indexes 1 and 2 are GlobalA and GlobalB. GlobalA requests the end, so GlobalB is skipped,
  // yet the call still succeeds and the count is 1, not 2.
  ASSERT_TRUE(Script_Prepare({1, 2}));
  EXPECT_EQ(g_GlobalRuns, std::vector<int>{0});
  EXPECT_EQ(Script_GlobalScriptCount(), 1);
  g_EndRequested = false;
  g_pScriptGameEndRequested = nullptr;
  g_GlobalRuns.clear();
  // The list sets the order, not the table: 2 then 1 runs GlobalB first and records 1, 0. Without
  // the hook nothing is asked about the end.
  ASSERT_TRUE(Script_Prepare({2, 1}));
  EXPECT_EQ(g_GlobalRuns, (std::vector<int>{1, 0}));
}

}  // namespace
