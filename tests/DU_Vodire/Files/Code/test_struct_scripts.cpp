// The specials over the real script table: a constructor script's flag and
// static struct, and new with a script index.
#include "DU_Vodire/Files/Code/Code_CCode.h"
#include "DU_Vodire/Files/Runner/GameData.h"
#include "DU_Vodire/Files/Script/Script_Main.h"
#include "test_struct_common.h"

using namespace structtest;

namespace {

// Reads the struct as it stands now and makes nothing: null means either an unknown script or one
// whose static struct nobody has asked for yet. The last test relies on this to see the struct
// appear.
ZRObjectBase* StaticOf(const char* name) {
  const int32_t index = Script_IndexByName(name);
  CScript* s = index >= 0 ? Script_Get(index) : nullptr;
  return s != nullptr ? s->m_staticStruct : nullptr;
}

// Runs with the new object as self. The arguments exclude the script id given to new, so in the
// call with 30 below, args[0] is 30 and becomes hp.
RValue& EnemyCtor(CInstance* self, CInstance*, RValue& result, int argc, RValue** args) {
  auto* obj = reinterpret_cast<ZRObjectBase*>(self);
  ZRKVL_CheckConstructorCall(obj, StaticOf("kvl_Script_Enemy"));
  if (argc >= 1) ZRObjectBase::AddValue(obj, "hp", args[0], 7);
  return result;
}
RValue& Helper(CInstance*, CInstance*, RValue& result, int, RValue**) { return result; }

// The table rows keep pointers into this array, so it must live as long as they do.
LinkSymbol g_Symbols[2] = {{"a", 100000}, {"b", 100001}};
const CompiledScriptEntry g_Table[] = {
    {"kvl_Script_Enemy", reinterpret_cast<void*>(&EnemyCtor), &g_Symbols[0]},
    {"kvl_Script_helper", reinterpret_cast<void*>(&Helper), &g_Symbols[1]},
};

// codeIndex is the row in g_Table: Enemy is 0 and helper is 1, the same numbers the tests add to
// FUNCTION_SCRIPT_BASE.
GameDataScript Entry(const char* name, uint32_t codeIndex, bool constructor) {
  GameDataScript s;
  s.offset = 16;
  s.name = name;
  s.codeIndex = codeIndex;
  s.constructor = constructor;
  return s;
}

struct StructScriptTest : StructTest {
  void SetUp() override {
    StructTest::SetUp();
    g_CompiledScripts = g_Table;
    g_CompiledScriptCount = 2;
    Script_Init();
    Script_LoadEntries({Entry("kvl_Script_Enemy", 0, true), Entry("kvl_Script_helper", 1, false)});
    // A failure here skips the test body, but TearDown still runs.
    ASSERT_TRUE(Script_Prepare({}));
  }
  void TearDown() override {
    // Scripts go before the base TearDown, which releases the globals and collects the objects.
    Script_Free();
    g_CompiledScripts = nullptr;
    g_CompiledScriptCount = 0;
    StructTest::TearDown();
  }
};

}  // namespace

TEST_F(StructScriptTest, MethodsOfConstructorScriptsCarryTheFlagAndTheStatics) {
  RValue v;
  ZRKVL_MakeMethod(&v, EnemyCtor, nullptr);
  CScriptRef* fn = RValue_FunctionOf(&v);
  ASSERT_NE(fn, nullptr);
  EXPECT_NE(fn->m_flags & OBJECT_FLAG_CONSTRUCTOR, 0u);
  ASSERT_NE(fn->m_staticStruct, nullptr);
  // The same pointer, not an equal copy: the method shares the struct held by its script.
  EXPECT_EQ(fn->m_staticStruct, StaticOf("kvl_Script_Enemy"));
  EXPECT_STREQ(fn->m_staticStruct->m_className, "kvl_Script_Enemy");
  ZRKVL_MakeMethod(&v, Helper, nullptr);
  EXPECT_EQ(RValue_FunctionOf(&v)->m_flags & OBJECT_FLAG_CONSTRUCTOR, 0u);
}

TEST_F(StructScriptTest, NewWithAScriptIndexBuildsThroughTheGlobalConstructor) {
  Value made;
  Call(F_NewKVLObject, &made.v, nullptr, {Num(FUNCTION_SCRIPT_BASE + 0), Num(30)});
  ASSERT_EQ(RValue_Kind(made.v), VALUE_OBJECT);
  EXPECT_EQ(made.v.pObj->m_prototype, StaticOf("kvl_Script_Enemy"));
  ASSERT_NE(made.v.pObj->FindMemberByName("hp"), nullptr);
  EXPECT_EQ(made.v.pObj->FindMemberByName("hp")->val, 30);
  // Construction also leaves the constructor in the global struct, under the script's name without
  // its kvl_Script_ prefix.
  RValue* global = g_GlobalStruct->FindMemberByName("Enemy");
  ASSERT_NE(global, nullptr);
  EXPECT_NE(RValue_FunctionOf(global), nullptr);
  // A script that is not a constructor.
  Value other;
  EXPECT_EQ(ErrorOf([&] { Call(F_NewKVLObject, &other.v, nullptr, {Num(FUNCTION_SCRIPT_BASE + 1)}); }),
            "target function for 'new' must be a constructor");
}

TEST_F(StructScriptTest, StaticStructsByScriptIdComeFromTheScriptOrItsCodeAndAreKept) {
  auto* roomCode = new CCode(7, 0);  // code of no script (a room's creation code)
  auto* later = new CCode(9, 0);
  EXPECT_EQ(ZRKVL_GetStaticStruct(5), nullptr);  // a built-in index
  // Must be null first, or the check after the lookup would not show that the lookup made the
  // struct.
  ASSERT_EQ(StaticOf("kvl_Script_Enemy"), nullptr);
  ZRObjectBase* enemy = ZRKVL_GetStaticStruct(FUNCTION_SCRIPT_BASE + 0);
  ASSERT_NE(enemy, nullptr);
  EXPECT_EQ(enemy, StaticOf("kvl_Script_Enemy"));  // made and stored in the script
  EXPECT_EQ(ZRKVL_GetStaticStruct(FUNCTION_SCRIPT_BASE + 0), enemy);
  ZRObjectBase* room = ZRKVL_GetStaticStruct(FUNCTION_SCRIPT_BASE + 7);
  ASSERT_NE(room, nullptr);
  EXPECT_EQ(room, roomCode->m_staticStruct);
  EXPECT_EQ(ZRKVL_GetStaticStruct(FUNCTION_SCRIPT_BASE + 8), nullptr);  // no such code
  // A miss is kept too, until the game ends.
  later->m_index = 8;
  // Code 8 exists now, since later was renumbered from 9, yet the null remembered from the first
  // lookup is returned.
  EXPECT_EQ(ZRKVL_GetStaticStruct(FUNCTION_SCRIPT_BASE + 8), nullptr);
  // Dropping the remembered answers makes the next lookup search again and find later.
  ZRKVL_ForgetStaticStructs();
  ZRObjectBase* found = ZRKVL_GetStaticStruct(FUNCTION_SCRIPT_BASE + 8);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found, later->m_staticStruct);
  // Forgotten again so that the next test, which uses the same ids, does not get structs of this
  // one.
  ZRKVL_ForgetStaticStructs();
  delete roomCode;
  delete later;
}
