// Variables by id: the built-in table, the name tables, reads and writes on
// structs, instances and the global object, target ids, the refusal of writes
// off the main thread, and the global block of a game save.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Code/Code_Method.h"
#include "DU_Vodire/Files/Code/Code_VM.h"
#include "DU_Vodire/Files/Object/Object_World.h"
#include "DU_Vodire/Files/Room/Room_Main.h"
#include "DU_Vodire/Files/Variable/Array.h"
#include "DU_Vodire/Files/Variable/Variable.h"
#include "DU_Vodire/Platform/GC.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Platform/ObjectRefs.h"
#include "DU_Vodire/Platform/RefCountedString.h"
#include "tests/common/test_values.h"

namespace {

using test_common::Real;
using test_common::ScriptError;
using test_common::ThrowScriptError;
using test_common::Undefined;

// A byte buffer with the typed reads and writes of the saved form (little-endian);
// reads past the end give 0.
class MemoryBuffer : public ValueBufferIO {
 public:
  // The typed writes copy the value's bytes as they lie in memory, so the little-endian form comes
  // from the machine the test runs on.
  void WriteU32(uint32_t v) override { Put(&v, 4); }
  void WriteS32(int32_t v) override { Put(&v, 4); }
  void WriteF64(double v) override { Put(&v, 8); }
  void WriteU64(uint64_t v) override { Put(&v, 8); }
  void WriteString(const char* text) override {
    // A null text is saved as an empty string: one zero byte, which ReadString takes back as "".
    if (text == nullptr) text = "";
    Put(text, std::strlen(text) + 1);
  }
  int32_t ReadS32() override {
    int32_t v = 0;
    Get(&v, 4);
    return v;
  }
  double ReadF64() override {
    double v = 0;
    Get(&v, 8);
    return v;
  }
  uint64_t ReadU64() override {
    uint64_t v = 0;
    Get(&v, 8);
    return v;
  }
  // Collects bytes up to the terminating zero, or to the end of the buffer if none comes, then
  // steps over the zero. The pointer returned belongs to m_text, so the next ReadString changes
  // what it points to.
  const char* ReadString() override {
    m_text.clear();
    while (m_read < m_bytes.size() && m_bytes[m_read] != 0) m_text.push_back(static_cast<char>(m_bytes[m_read++]));
    if (m_read < m_bytes.size()) ++m_read;
    return m_text.c_str();
  }
  void Rewind() { m_read = 0; }
  std::vector<uint8_t>& Bytes() { return m_bytes; }

 private:
  void Put(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    m_bytes.insert(m_bytes.end(), b, b + n);
  }
  void Get(void* p, size_t n) {
    // The target is cleared first, so a read that does not fit gives 0 and not a partial value.
    // With 3 bytes left, ReadS32 returns 0 and none of the 3 is used.
    std::memset(p, 0, n);
    if (m_read + n <= m_bytes.size()) std::memcpy(p, m_bytes.data() + m_read, n);
    // The position moves on even when nothing was copied. After one short read it lies past the
    // end, so the reads that follow give 0 or "" too, until Rewind.
    m_read += n;
  }
  std::vector<uint8_t> m_bytes;
  size_t m_read = 0;
  std::string m_text;
};

// Built-ins registered by the tests: "x" and "id" as instance built-ins.
bool GetX(CInstance*, int32_t, RValue* result) {
  RValue_FromReal(result, 42);
  result->flags = 0;
  return true;
}
// The last value handed to SetX. Tests set it to 0 before a write, so what it holds afterwards
// tells whether the setter ran.
double g_SetX = 0;
bool SetX(CInstance*, int32_t, RValue* value) {
  g_SetX = value->val;
  return true;
}
bool GetId(CInstance*, int32_t, RValue* result) {
  RValue_FromReal(result, 100001);
  result->flags = 0;
  return true;
}
bool GetRoomSpeed(CInstance*, int32_t, RValue* result) {
  RValue_FromReal(result, 60);
  result->flags = 0;
  return true;
}
// The order of registration fixes the ids the tests rely on: "x" is 0 and "id" is 1. "id" has no
// setter, which makes it the read-only built-in of these tests.
void RegisterInstanceBuiltins() {
  Variable_RegisterBuiltin("x", GetX, SetX);
  Variable_RegisterBuiltin("id", GetId, nullptr);
}
// Takes the next index after the instance built-ins, 2. Being registered by the global hook, it is
// not counted in g_InstanceBuiltinCount.
void RegisterGlobalBuiltins() { Variable_RegisterBuiltin("room_speed", GetRoomSpeed, nullptr); }

std::string g_MessageBox;
int g_MessageBoxCount = 0;
void RecordMessageBox(const char* text) {
  g_MessageBox = text;
  ++g_MessageBoxCount;
}

struct VariableTest : ::testing::Test {
  void SetUp() override {
    saved = g_pErrorShowOrThrow;
    // Script errors become C++ exceptions for the whole test. ErrorOf depends on this hook to see
    // a message.
    g_pErrorShowOrThrow = ThrowScriptError;
    g_ErrorsSuppressed = false;
    GC_ResetForTests();
    GC_SetThreadedSweep(false);
    // Both hooks have to be in place before Variable_InitBuiltins, because the tests expect the
    // table to hold their three entries once the set-up is done.
    g_pRegisterInstanceBuiltins = RegisterInstanceBuiltins;
    g_pRegisterGlobalBuiltins = RegisterGlobalBuiltins;
    Variable_InitBuiltins();
    Variable_InitNameTables(0, 0);
    // Generation 4 applies just while the global objects are made; it goes back to 0 before a test
    // allocates objects of its own.
    GC_SetAllocGeneration(4);
    Object_CreateGlobals(0);
    GC_SetAllocGeneration(0);
    Variable_Global_Init();
    g_VariableGlobalCount = 0;
  }
  void TearDown() override {
    g_pErrorShowOrThrow = saved;
    g_ErrorsSuppressed = false;
    g_pRegisterInstanceBuiltins = nullptr;
    g_pRegisterGlobalBuiltins = nullptr;
    g_pVariableMessageBox = nullptr;
    // The instance world of the target paths.
    delete g_RunRoom;
    // Most tests make no room, and deleting a null pointer does nothing. Clearing the pointer
    // keeps the next test from seeing, or deleting again, the room freed here.
    g_RunRoom = nullptr;
    World_FreeAll();
    Object_FreeAll();
    Variable_BuiltinFree();
    // The globals are let go before the full collection, so that what they referred to no longer
    // counts as in use when it runs.
    GC_ReleaseGlobals();
    GC_CollectAll();
    GC_ResetForTests();
  }
  // Runs fn and returns the text of the script error it raised, or "" if it raised none, so
  // comparing with "" asserts that a call stayed quiet. Code in fn after the failing call does not
  // run, and exceptions of other types pass through.
  static std::string ErrorOf(const std::function<void()>& fn) {
    try {
      fn();
    } catch (const ScriptError& e) {
      return e.message;
    }
    return "";
  }
  static ZRObjectBase* NewStruct() { return ZRObjectBase::AllocPooled(0, VALUE_UNSET, OBJECT_KIND_STRUCT); }
  // The kind is the one difference from NewStruct, and it is enough to send id 0 to GetX and SetX
  // where a struct uses its member map.
  static ZRObjectBase* NewInstance() {
    ZRObjectBase* o = NewStruct();
    o->m_objectKind = OBJECT_KIND_INSTANCE;  // SEAM: instances are plain objects of kind 1 until they exist
    return o;
  }
  TErrorShowOrThrow saved = nullptr;
};

TEST_F(VariableTest, BuiltinTable) {
  EXPECT_EQ(g_InstanceBuiltinCount, 2);
  EXPECT_EQ(g_BuiltinVariableCount, 3);
  EXPECT_EQ(Variable_BuiltinIndex("x"), 0);
  EXPECT_EQ(Variable_BuiltinIndex("room_speed"), 2);
  EXPECT_EQ(Variable_BuiltinIndex("nothing"), -1);
  EXPECT_STREQ(Variable_BuiltinName(1), "id");
  EXPECT_STREQ(Variable_BuiltinName(-1), "<unknown built-in variable>");
  EXPECT_STREQ(Variable_BuiltinName(3), "<unknown built-in variable>");
  EXPECT_TRUE(g_BuiltinVariables[0].settable);
  EXPECT_FALSE(g_BuiltinVariables[1].settable);

  RValue r = Undefined();
  // No instance is needed here: GetRoomSpeed ignores that argument.
  EXPECT_TRUE(Variable_GetBuiltin(nullptr, 2, VARIABLE_NO_INDEX, &r));
  EXPECT_EQ(r.val, 60.0);
  EXPECT_FALSE(Variable_GetBuiltin(nullptr, 10000, VARIABLE_NO_INDEX, &r));
  // r held 60 from the read before, so this shows that a refused id also resets the result and
  // does not leave the old value behind.
  EXPECT_EQ(r.kind, VALUE_UNSET);
  EXPECT_FALSE(Variable_GetBuiltin(nullptr, -1, VARIABLE_NO_INDEX, &r));

  g_pVariableMessageBox = RecordMessageBox;
  g_MessageBoxCount = 0;
  char name[32];
  // Fills the rest of the table, from index 3 to the last one, under distinct names "v3", "v4" and
  // so on. The last free entry must still be taken without a message; the registration after the
  // loop is the first one too many.
  for (int i = g_BuiltinVariableCount; i < VARIABLE_BUILTIN_CAPACITY; ++i) {
    std::snprintf(name, sizeof name, "v%d", i);
    Variable_RegisterBuiltin(name, GetX, nullptr);
  }
  EXPECT_EQ(g_MessageBoxCount, 0);
  Variable_RegisterBuiltin("the501st", GetX, nullptr);
  EXPECT_EQ(g_MessageBoxCount, 1);
  EXPECT_EQ(g_MessageBox, "INTERNAL ERROR: Adding too many variables");
  EXPECT_EQ(g_BuiltinVariableCount, VARIABLE_BUILTIN_CAPACITY);
  EXPECT_EQ(Variable_BuiltinIndex("the501st"), -1);
}

// Readers keep what they found from the table's entries while the count of its
// writes stays: every way of writing an entry moves it, and a write refused
// leaves the count and the table as they were.
TEST_F(VariableTest, EveryWriteOfTheTableMovesItsCount) {
  // Each run does one write and returns true if the call answered as expected, so a refusal is
  // negated. The order matters: the set-up comes first so that "x" and "id" can be found, and the
  // release comes last because it gives up the table the others use.
  const struct {
    const char* write;
    std::function<bool()> run;
    bool moves;
  } cases[] = {
      {"the set-up", [] { return Variable_InitBuiltins(), true; }, true},
      {"a registration", [] { return Variable_RegisterBuiltin("lives", GetX, nullptr), true; }, true},
      {"a binding by name", [] { return Variable_BindBuiltin("id", GetX, SetX); }, true},
      {"a binding of no name", [] { return !Variable_BindBuiltin("nothing", GetX, SetX); }, false},
      {"accessors by id", [] { return Variable_SetBuiltinAccessors(0, GetId, nullptr); }, true},
      {"accessors by an id below the table", [] { return !Variable_SetBuiltinAccessors(-1, GetX, SetX); }, false},
      {"accessors by an id past the table",
       [] { return !Variable_SetBuiltinAccessors(VARIABLE_BUILTIN_CAPACITY, GetX, SetX); }, false},
      {"the release", [] { return Variable_BuiltinFree(), true; }, true},
  };
  for (const auto& c : cases) {
    const uint64_t before = g_BuiltinTableWrites;
    EXPECT_TRUE(c.run()) << c.write;
    // Compares for a change and not for a step of one, since one call may write several entries:
    // the set-up alone registers three.
    EXPECT_EQ(g_BuiltinTableWrites != before, c.moves) << c.write;
  }
}

TEST_F(VariableTest, AccessorsGivenByIdReplaceThoseOfTheEntry) {
  // Giving no setter must also clear settable; the second call below, with a setter, must turn it
  // on again.
  ASSERT_TRUE(Variable_SetBuiltinAccessors(0, GetId, nullptr));
  EXPECT_EQ(g_BuiltinVariables[0].getter, &GetId);
  EXPECT_EQ(g_BuiltinVariables[0].setter, nullptr);
  EXPECT_FALSE(g_BuiltinVariables[0].settable);
  EXPECT_STREQ(Variable_BuiltinName(0), "x") << "the entry keeps its name";
  ASSERT_TRUE(Variable_SetBuiltinAccessors(0, GetX, SetX));
  EXPECT_EQ(g_BuiltinVariables[0].getter, &GetX);
  EXPECT_EQ(g_BuiltinVariables[0].setter, &SetX);
  EXPECT_TRUE(g_BuiltinVariables[0].settable);
  // A copy by value, taken before the refused call, so the comparison below is with the old state
  // of the entry and not with the entry itself.
  const BuiltinVariable id = g_BuiltinVariables[1];
  EXPECT_FALSE(Variable_SetBuiltinAccessors(-1, GetX, SetX));
  EXPECT_EQ(g_BuiltinVariables[1].getter, id.getter) << "nothing else written";
  EXPECT_EQ(g_BuiltinVariables[1].setter, id.setter);
}

TEST_F(VariableTest, NameTables) {
  const int32_t score = Variable_GlobalSlotByName("score");
  EXPECT_GE(score, VARIABLE_SLOT_BASE);  // after the names the global objects use
  EXPECT_EQ(Variable_GlobalSlotByName("score"), score);
  EXPECT_EQ(Variable_GlobalSlotByName("x"), 0);  // a built-in keeps its index
  const int32_t lives = Variable_FindOrAddSlot("lives");
  // Variable_GlobalSlotByName and Variable_FindOrAddSlot hand out ids from the same sequence:
  // "score" took one slot, the built-in "x" took none, so "lives" gets the next.
  EXPECT_EQ(lives, score + 1);
  EXPECT_EQ(Variable_FindOrAddSlot("score"), score);
  EXPECT_EQ(Variable_FindSlot("lives"), lives);
  EXPECT_EQ(Variable_FindSlot("nope"), -1);
  EXPECT_EQ(Variable_FindSlotOrBuiltin("room_speed"), 2);
  EXPECT_EQ(Variable_SlotByNameFor("lives", 1), lives);
  EXPECT_EQ(Variable_SlotByNameFor("lives", 3), -1);
  EXPECT_STREQ(Variable_GetName(score), "score");
  EXPECT_STREQ(Variable_GetName(0), "x");
  EXPECT_STREQ(Variable_GetName(VARIABLE_SLOT_BASE + 50), "<unknown variable>");
  // Gives an existing slot a second name. No new slot is used, and the lookups of other names must
  // stay as they were.
  Variable_SetSlotName("alias", score);
  EXPECT_EQ(Variable_FindSlot("alias"), score);
  // The object base takes its slot ids from here.
  EXPECT_EQ(Variable_FindOrAddSlot("lives"), lives);

  // The legacy table of older game data.
  EXPECT_EQ(Variable_FindOrAddId("a"), VARIABLE_SLOT_BASE);
  EXPECT_EQ(Variable_FindOrAddId("b"), VARIABLE_SLOT_BASE + 1);
  EXPECT_EQ(Variable_FindOrAddId("a"), VARIABLE_SLOT_BASE);
  // With version 14 Variable_GetName looks in the legacy table, where the second id is "b". The
  // version is a global that the fixture does not reset, so it has to be put back to 17 here or
  // later tests would read names from the wrong table.
  g_VariableBytecodeVersion = 14;
  EXPECT_STREQ(Variable_GetName(VARIABLE_SLOT_BASE + 1), "b");
  g_VariableBytecodeVersion = 17;
}

TEST_F(VariableTest, OneIdIsAMemberOnStructsAndABuiltinOnInstances) {
  const int32_t x = Variable_BuiltinIndex("x");
  ZRObjectBase* s = NewStruct();
  RValue five = Real(5);
  EXPECT_TRUE(Variable_SetOnObject(s, x, VARIABLE_NO_INDEX, &five));
  RValue r = Undefined();
  EXPECT_TRUE(Variable_GetFromObject(s, x, VARIABLE_NO_INDEX, &r, false, false));
  EXPECT_EQ(r.val, 5.0);

  ZRObjectBase* inst = NewInstance();
  EXPECT_TRUE(Variable_GetFromObject(inst, x, VARIABLE_NO_INDEX, &r, false, false));
  EXPECT_EQ(r.val, 42.0);
  g_SetX = 0;
  EXPECT_TRUE(Variable_SetOnObject(inst, x, VARIABLE_NO_INDEX, &five));
  EXPECT_EQ(g_SetX, 5.0);
  // The setter took the value, so no member cell may appear beside it. A cell with the same id
  // would be a second, separate value for "x".
  EXPECT_EQ(inst->FindMemberInMap(x), nullptr);

  const int32_t id = Variable_BuiltinIndex("id");
  EXPECT_EQ(ErrorOf([&] { EXPECT_FALSE(Variable_SetOnObject(inst, id, VARIABLE_NO_INDEX, &five)); }),
            "unable to set built in variable id\n");
  EXPECT_EQ(inst->FindMemberInMap(id), nullptr);
  // A global built-in id on an object is an ordinary member.
  const int32_t roomSpeed = Variable_BuiltinIndex("room_speed");
  // "room_speed" has index 2, while the instance hook registered just 0 and 1, so the write goes
  // to the member map although the entry has no setter.
  EXPECT_TRUE(Variable_SetOnObject(inst, roomSpeed, VARIABLE_NO_INDEX, &five));
  ASSERT_NE(inst->FindMemberInMap(roomSpeed), nullptr);
}

TEST_F(VariableTest, ReadsFollowThePrototypeChainAndCreateArraysForWriting) {
  const int32_t hp = Variable_FindOrAddSlot("hp");
  ZRObjectBase* proto = NewStruct();
  ZRObjectBase* s = NewStruct();
  s->SetPrototype(proto);
  RValue ten = Real(10);
  Variable_SetOnObject(proto, hp, VARIABLE_NO_INDEX, &ten);
  RValue r = Undefined();
  EXPECT_TRUE(Variable_GetFromObject(s, hp, VARIABLE_NO_INDEX, &r, false, false));
  EXPECT_EQ(r.val, 10.0);
  EXPECT_EQ(s->FindMemberInMap(hp), nullptr);  // reads never write
  RValue three = Real(3);
  Variable_SetOnObject(s, hp, VARIABLE_NO_INDEX, &three);  // writes land on the object
  // The prototype must still hold 10 after 3 was written to s; otherwise each object sharing this
  // prototype would see the change.
  Variable_GetFromObject(proto, hp, VARIABLE_NO_INDEX, &r, false, false);
  EXPECT_EQ(r.val, 10.0);

  const int32_t missing = Variable_FindOrAddSlot("missing");
  EXPECT_FALSE(Variable_GetFromObject(s, missing, VARIABLE_NO_INDEX, &r, false, false));
  EXPECT_EQ(r.kind, VALUE_UNSET);
  // For writing, a missing member becomes an array and the element pointer comes back.
  RValue element = Undefined();
  // Asking for element 2 of a member that does not exist yet makes an array just long enough to
  // hold it: indexes 0 to 2, length 3. The result is a pointer to the element and not its value.
  EXPECT_TRUE(Variable_GetFromObject(s, missing, 2, &element, true, true));
  ASSERT_EQ(element.kind, VALUE_PTR);
  RValue* cell = s->FindMemberInMap(missing);
  ASSERT_NE(cell, nullptr);
  ASSERT_EQ(RValue_Kind(*cell), VALUE_ARRAY);
  EXPECT_EQ(cell->pRefArray->length, 3);

  // An indexed write through the object.
  RValue seven = Real(7);
  // The member held the number 3. A write at index 4 turns it into an array of length 5, indexes 0
  // to 4.
  Variable_SetOnObject(s, hp, 4, &seven);
  RValue* hpCell = s->FindMemberInMap(hp);
  ASSERT_EQ(RValue_Kind(*hpCell), VALUE_ARRAY);
  EXPECT_EQ(hpCell->pRefArray->length, 5);
  // Index 9 is past the 5 elements. The read returns false and raises nothing; the failure is
  // recorded in g_ArrayError, which is cleared below so that it does not carry over.
  EXPECT_FALSE(Variable_GetFromObject(s, hp, 9, &r, false, false));
  EXPECT_EQ(g_ArrayError.index, 9);
  ArrayError_Clear();
}

// A tiny instance world for the target paths: one instance with id 100007 of
// object 3 "obj_player", in the current room.
ZRObjectBase* g_Instance = nullptr;
// Object 3 is added before the instance that refers to it, and the instance goes into the active
// list of the new room, where the target paths look for it. TearDown frees the room, the instance
// and the object.
void MakeInstanceWorld() {
  Object_AddForTest(3, "obj_player", -1);
  CInstance* player = World_MakeInstance(0, 0, 100007, 3);
  player->SetFlag(INSTANCE_FLAG_ACTIVE, true);
  g_RunRoom = new CRoom();
  World_ListAppend(g_RunRoom->m_active, player);
  // A borrowed pointer. The tests set it to null when they finish, because TearDown frees the
  // instance behind it.
  g_Instance = player;
}

TEST_F(VariableTest, TargetIds) {
  const int32_t score = Variable_FindOrAddSlot("score");
  // -1 is a marker: if it is still there after a call that returned true, the call left the result
  // alone. TARGET_NOONE differs, since it writes undefined.
  RValue r = Real(-1);
  EXPECT_TRUE(Variable_GetByInstanceId(TARGET_NOONE, score, VARIABLE_NO_INDEX, &r, false, false));
  EXPECT_EQ(r.kind, VALUE_UNDEFINED);
  r = Real(-1);
  EXPECT_TRUE(Variable_GetByInstanceId(100007, score, VARIABLE_NO_INDEX, &r, false, false));  // no instances yet
  EXPECT_EQ(r.val, -1.0);
  EXPECT_TRUE(Variable_GetByInstanceId(5, score, VARIABLE_NO_INDEX, &r, false, false));
  EXPECT_EQ(r.val, -1.0);
  // For the same missing target, Variable_GetByInstanceId returned true. This one returns false
  // and sets g_VariableNoInstance, so its caller can tell that nothing was found.
  EXPECT_FALSE(Variable_GetByTargetId(5, score, VARIABLE_NO_INDEX, &r, false, false));
  EXPECT_TRUE(g_VariableNoInstance);
  EXPECT_FALSE(Variable_GetByInstanceId(TARGET_ALL, score, VARIABLE_NO_INDEX, &r, false, false));  // no room
  RValue one = Real(1);
  EXPECT_EQ(ErrorOf([&] { Variable_SetByTargetIdChecked(100007, score, VARIABLE_NO_INDEX, &one); }),
            "Unable to find any instance for object index '100007'");
  EXPECT_EQ(ErrorOf([&] { Variable_SetByTargetIdChecked(5, score, VARIABLE_NO_INDEX, &one); }),
            "Unable to find any instance for object index '5' name '(null)'");

  EXPECT_TRUE(Variable_SetByInstanceId(100007, score, VARIABLE_NO_INDEX, &one));  // missing: nothing, quietly
  EXPECT_FALSE(Variable_SetByInstanceId(TARGET_SELF, score, VARIABLE_NO_INDEX, &one));

  MakeInstanceWorld();
  // The direct write skips built-in setters: the id of "x" becomes a member cell.
  const int32_t x = Variable_BuiltinIndex("x");
  g_SetX = 0;
  EXPECT_TRUE(Variable_SetByInstanceId(100007, x, VARIABLE_NO_INDEX, &one));
  EXPECT_EQ(g_SetX, 0.0);
  ASSERT_NE(g_Instance->FindMemberInMap(x), nullptr);
  EXPECT_EQ(g_Instance->FindMemberInMap(x)->val, 1.0);
  RValue nine = Real(9);
  // 3 is the object index, not an instance id. The write reaches the one instance of that object,
  // and the read through 100007 below finds the 9.
  EXPECT_TRUE(Variable_SetByTargetIdChecked(3, score, VARIABLE_NO_INDEX, &nine));
  EXPECT_TRUE(Variable_GetByInstanceId(100007, score, VARIABLE_NO_INDEX, &r, false, false));
  EXPECT_EQ(r.val, 9.0);
  EXPECT_TRUE(Variable_GetByTargetId(TARGET_ALL, score, VARIABLE_NO_INDEX, &r, false, false));
  RValue target = Real(100007.0);
  EXPECT_TRUE(Variable_GetFromTarget(&target, score, VARIABLE_NO_INDEX, &r, false, false));
  EXPECT_EQ(r.val, 9.0);
  const int32_t other = Variable_FindOrAddSlot("other");
  // The instance exists but lacks the member. Through an object index this raises nothing, while
  // the reads through global and self below do raise an error.
  EXPECT_EQ(ErrorOf([&] { Variable_GetByInstanceId(3, other, 2, &r, false, false); }), "");  // first of object: quiet
  // An element read out of range just before (which reports nothing itself)
  // leaves no mark that changes the failures below.
  ZRObjectBase* holder = NewStruct();
  // Makes score a one-element array on the holder, so index 5 in the next read is out of range.
  Variable_SetOnObject(holder, score, 0, &nine);
  EXPECT_FALSE(Variable_GetFromObject(holder, score, 5, &r, false, false));
  // The message prints the raw numbers: -5 is the global target, and -2147483648 is what
  // VARIABLE_NO_INDEX shows as when no index was given.
  EXPECT_EQ(ErrorOf([&] { Variable_GetByInstanceId(TARGET_GLOBAL, other, VARIABLE_NO_INDEX, &r, false, false); }),
            "Variable Get -5 (" + std::to_string(other) + ", -2147483648)");
  // A failed read through self names the id of the instance the interpreter runs for.
  const std::string selfTail = " (" + std::to_string(other) + ", -2147483648)";
  EXPECT_EQ(ErrorOf([&] { Variable_GetByInstanceId(TARGET_SELF, other, VARIABLE_NO_INDEX, &r, false, false); }),
            "Variable Get -1" + selfTail);
  // Without a running context the message names the raw target, -1. With this one it names the id
  // of self, 100007. The context is a local, so the global pointer has to be restored before the
  // test returns.
  VMContext running;
  running.self = static_cast<CInstance*>(g_Instance);
  VMContext* const savedContext = g_VMCurrentContext;
  g_VMCurrentContext = &running;
  EXPECT_EQ(ErrorOf([&] { Variable_GetByInstanceId(TARGET_SELF, other, VARIABLE_NO_INDEX, &r, false, false); }),
            "Variable Get 100007" + selfTail);
  g_VMCurrentContext = savedContext;
  RValue structTarget;
  structTarget.flags = 0;
  RValue_FromObject(&structTarget, NewStruct());
  EXPECT_NE(ErrorOf([&] { Variable_GetFromTarget(&structTarget, other, VARIABLE_NO_INDEX, &r, false, false); })
                .find("Unable to get variable other from object"),
            std::string::npos);
  EXPECT_TRUE(Variable_SetOnTargetChecked(&structTarget, other, VARIABLE_NO_INDEX, &nine));
  // A read through all that finds no instance names no object the way a read
  // does ("<undefined>"); a write names it "(null)".
  auto* player = static_cast<CInstance*>(g_Instance);
  // The instance stays in the room's active list, but the mark makes a read through all pass over
  // it, which leaves none to read.
  player->SetFlag(INSTANCE_FLAG_DESTROYED, true);
  EXPECT_EQ(ErrorOf([&] { Variable_GetByInstanceId(TARGET_ALL, score, VARIABLE_NO_INDEX, &r, false, false); }),
            "Unable to find any instance for object index '-3' name '<undefined>'");
  player->SetFlag(INSTANCE_FLAG_DESTROYED, false);
  g_Instance = nullptr;
}

// Through its id an instance marked destroyed, or destroyed while rolled back,
// is gone: reads leave the result, writes do nothing, and a checked write is
// quietly refused (no instance at all is an error). A deactivated one is reached.
TEST_F(VariableTest, AnInstanceGoneByItsIdIsNotReadOrWritten) {
  const int32_t score = Variable_FindOrAddSlot("score");
  MakeInstanceWorld();
  auto* player = static_cast<CInstance*>(g_Instance);
  RValue seven = Real(7);
  ASSERT_TRUE(Variable_SetOnObject(player, score, VARIABLE_NO_INDEX, &seven));
  const struct {
    uint32_t flag;
    bool reached;
  } cases[] = {{INSTANCE_FLAG_DESTROYED, false}, {INSTANCE_FLAG_ROLLBACK_DESTROYED, false},
               {INSTANCE_FLAG_DEACTIVATED, true}};
  // Each pass starts with score at 7 and one flag set, and tries the same two reads and two
  // writes. With a gone instance the marker -1 and the stored 7 survive; with the deactivated one
  // the read gives 7 and the write leaves 8.
  for (const auto& c : cases) {
    player->SetFlag(c.flag, true);
    RValue r = Real(-1);
    EXPECT_TRUE(Variable_GetByInstanceId(100007, score, VARIABLE_NO_INDEX, &r, false, false)) << c.flag;
    EXPECT_EQ(r.val, c.reached ? 7.0 : -1.0) << c.flag;
    r = Real(-1);
    EXPECT_EQ(Variable_GetByTargetId(100007, score, VARIABLE_NO_INDEX, &r, false, false), c.reached) << c.flag;
    EXPECT_EQ(g_VariableNoInstance, !c.reached) << c.flag;
    RValue eight = Real(8);
    // Returns true whether or not the instance was reached, so the outcome shows just in the
    // member checked at the end of the pass.
    EXPECT_TRUE(Variable_SetByInstanceId(100007, score, VARIABLE_NO_INDEX, &eight));
    bool written = false;
    EXPECT_EQ(ErrorOf([&] { written = Variable_SetByTargetIdChecked(100007, score, VARIABLE_NO_INDEX, &eight); }), "")
        << c.flag;
    EXPECT_EQ(written, c.reached) << c.flag;
    EXPECT_EQ(player->FindMemberInMap(score)->val, c.reached ? 8.0 : 7.0) << c.flag;
    // Puts back the 7 that a reached case overwrote with 8, so that the next pass starts from the
    // same state.
    ASSERT_TRUE(Variable_SetOnObject(player, score, VARIABLE_NO_INDEX, &seven));
    player->SetFlag(c.flag, false);
  }
  // An element out of range read through an instance value names its object index.
  RValue nine = Real(9);
  // Writing at index 0 turns the number into an array of length 1. Reading index 5 then reports
  // "[5] out of range [1]", and the 3 after the dash is the object index of the instance.
  ASSERT_TRUE(Variable_SetOnObject(player, score, 0, &nine));
  RValue target;
  target.flags = 0;
  RValue_FromObject(&target, player);
  RValue r = Real(-1);
  EXPECT_EQ(ErrorOf([&] { Variable_GetFromTarget(&target, score, 5, &r, false, false); }),
            "Variable Index [5] out of range [1] - 3." + std::to_string(score) + "(" + std::to_string(score) + ",5)");
  g_Instance = nullptr;
}

// Its body does not run in these tests. It is registered so that a built-in function name exists
// for a global to be matched with.
void DummyBuiltin(RValue&, CInstance*, CInstance*, int, RValue*) {}

TEST_F(VariableTest, GlobalsReadAndWrite) {
  const int32_t score = Variable_FindOrAddSlot("score");
  RValue four = Real(4);
  Variable_SetGlobal(score, VARIABLE_NO_INDEX, &four);
  RValue* cell = g_GlobalStruct->FindMemberInMap(score);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->flags, 7u);  // a new global gets property flags 7
  // A value other than the 7 of a new global, so the next write shows whether it keeps the flags
  // or sets them afresh. The cell pointer is used again after that write, which must therefore
  // update the member in place.
  cell->flags = 1;
  RValue five = Real(5);
  Variable_SetGlobal(score, VARIABLE_NO_INDEX, &five);
  EXPECT_EQ(cell->flags, 1u);  // kept across the write
  RValue r = Undefined();
  EXPECT_TRUE(Variable_GetGlobal(score, VARIABLE_NO_INDEX, &r, false, false));
  EXPECT_EQ(r.val, 5.0);
  EXPECT_TRUE(Variable_GetByInstanceId(TARGET_GLOBAL, score, VARIABLE_NO_INDEX, &r, false, false));
  EXPECT_EQ(r.val, 5.0);

  // An unset global named like a built-in function reads as a method value.
  Function_Add("show_debug_message", DummyBuiltin, 1, false);
  int32_t fn = -1;
  ASSERT_TRUE(Function_Find("show_debug_message", &fn));
  const int32_t sdm = Variable_FindOrAddSlot("show_debug_message");
  RValue m = Undefined();
  EXPECT_TRUE(Variable_GetGlobal(sdm, VARIABLE_NO_INDEX, &m, false, false));
  ASSERT_EQ(m.kind, VALUE_OBJECT);
  EXPECT_EQ(Method_GetFunctionIndex(m.pObj), fn);
  // The function table and the method values made for globals outlive this test unless dropped
  // here; a later test could then find "show_debug_message" by name.
  Function_Clear();
  Method_ForgetGlobals();

  // The declaration flags.
  EXPECT_EQ(g_GlobalDeclarationFlagCount, VARIABLE_GLOBAL_FLAG_COUNT);
  EXPECT_FALSE(Variable_IsGlobalDeclared(score));
  // The flags are indexed from the first slot, so a variable id has VARIABLE_SLOT_BASE taken off
  // before it is used as an index.
  g_GlobalDeclarationFlags[score - VARIABLE_SLOT_BASE] = 1;
  EXPECT_TRUE(Variable_IsGlobalDeclared(score));
  EXPECT_FALSE(Variable_IsGlobalDeclared(5));
  // Valid flag indexes run from 0 to VARIABLE_GLOBAL_FLAG_COUNT - 1, so this is the first id past
  // the end and must be answered without reading the array.
  EXPECT_FALSE(Variable_IsGlobalDeclared(VARIABLE_SLOT_BASE + VARIABLE_GLOBAL_FLAG_COUNT));
}

TEST_F(VariableTest, WritesOffTheMainThreadAreRefused) {
  const int32_t score = Variable_FindOrAddSlot("score");
  ZRObjectBase* s = NewStruct();
  RValue one = Real(1);
  // Starts as true, so just a refusal by the worker can make it false.
  bool result = true;
  // The refusal has to be a quiet return: an exception leaving a thread's function ends the whole
  // program. The checks wait until after the join, when the worker no longer touches the shared
  // variables.
  std::thread worker([&] {
    result = Variable_SetOnObject(s, score, VARIABLE_NO_INDEX, &one);
    Variable_SetGlobal(score, VARIABLE_NO_INDEX, &one);
  });
  worker.join();
  EXPECT_FALSE(result);
  EXPECT_EQ(s->FindMemberInMap(score), nullptr);
  EXPECT_EQ(g_GlobalStruct->FindMemberInMap(score), nullptr);
}

// Fills a game's globals: G = 3 (ids 0..2), a named global and two flags.
void FillGlobals(int32_t scoreId) {
  // scoreId must be a slot outside ids 0 to 2, so that the save holds both the counted globals and
  // one found by name.
  g_VariableGlobalCount = 3;
  RValue v = Real(1.5);
  Variable_SetGlobal(0, VARIABLE_NO_INDEX, &v);
  RValue text;
  text.flags = 0;
  RValue_SetNewString(&text, "hello");
  Variable_SetGlobal(1, VARIABLE_NO_INDEX, &text);
  // The local string is released at once. The round trip still reads "hello", so the global must
  // hold a reference of its own.
  RValue_Free(&text);
  RValue e = Real(8);
  Variable_SetGlobal(2, 1, &e);  // an array [0, 8]
  RValue score = Real(77);
  Variable_SetGlobal(scoreId, VARIABLE_NO_INDEX, &score);
  // One flag near the start and one far into the table, so a save that stored just part of the
  // flags would be noticed.
  g_GlobalDeclarationFlags[3] = 1;
  g_GlobalDeclarationFlags[9999] = 1;
}

TEST_F(VariableTest, GlobalSaveBlockRoundTrip) {
  const int32_t score = Variable_FindOrAddSlot("score");
  FillGlobals(score);
  MemoryBuffer buffer;
  Variable_SaveGlobals(&buffer);
  const int32_t members = g_GlobalStruct->m_members->count;

  // Change everything, then load.
  RValue zero = Real(0);
  // Each global becomes the number 0, the string and the array included, so the load has to
  // restore kinds as well as values.
  for (int32_t id : {0, 1, 2, score}) Variable_SetGlobal(id, VARIABLE_NO_INDEX, &zero);
  std::memset(g_GlobalDeclarationFlags, 0, static_cast<size_t>(g_GlobalDeclarationFlagCount));
  buffer.Rewind();
  ASSERT_TRUE(Variable_LoadGlobals(&buffer));
  EXPECT_EQ(g_GlobalStruct->m_members->count, members);
  EXPECT_EQ(g_GlobalStruct->FindMemberInMap(0)->val, 1.5);
  EXPECT_STREQ(RValue_StringText(g_GlobalStruct->FindMemberInMap(1)), "hello");
  const RValue* arr = g_GlobalStruct->FindMemberInMap(2);
  ASSERT_EQ(RValue_Kind(*arr), VALUE_ARRAY);
  ASSERT_EQ(arr->pRefArray->length, 2);
  EXPECT_EQ(arr->pRefArray->items[1].val, 8.0);
  EXPECT_EQ(g_GlobalStruct->FindMemberInMap(score)->val, 77.0);
  EXPECT_EQ(g_GlobalDeclarationFlagCount, VARIABLE_GLOBAL_FLAG_COUNT);
  EXPECT_EQ(g_GlobalDeclarationFlags[3], 1);
  EXPECT_EQ(g_GlobalDeclarationFlags[9999], 1);
  // The neighbour of a set flag stays 0, which would fail if the flags came back shifted by one.
  EXPECT_EQ(g_GlobalDeclarationFlags[4], 0);
  // Saving again gives the same bytes.
  MemoryBuffer again;
  Variable_SaveGlobals(&again);
  // Comparing whole blocks also covers what the checks above do not look at one by one, such as
  // the order of the members.
  EXPECT_EQ(again.Bytes(), buffer.Bytes());
}

TEST_F(VariableTest, GlobalSaveBlockMismatchChangesNothing) {
  const int32_t score = Variable_FindOrAddSlot("score");
  FillGlobals(score);
  MemoryBuffer buffer;
  Variable_SaveGlobals(&buffer);
  // The save holds 77 for score and the running game now holds 5, so a load that replaced a value
  // before refusing would show.
  RValue now = Real(5);
  Variable_SetGlobal(score, VARIABLE_NO_INDEX, &now);

  struct Case {
    const char* name;
    std::function<void()> change;  // makes the running game differ from the save
  } cases[] = {
      {"global count", [] { g_VariableGlobalCount = 4; }},
      {"member count", [] {
         RValue extra = Real(1);
         Variable_SetGlobal(Variable_FindOrAddSlot("added_later"), VARIABLE_NO_INDEX, &extra);
       }},
      {"truncated block", [&] { buffer.Bytes().resize(buffer.Bytes().size() / 2); }},
  };
  for (auto& c : cases) {
    c.change();
    // Counted after the change, so the global added by the "member count" case is part of the
    // expected number.
    const int32_t members = g_GlobalStruct->m_members->count;
    buffer.Rewind();
    bool loaded = true;
    const std::string message = ErrorOf([&] { loaded = Variable_LoadGlobals(&buffer); });
    if (std::string(c.name) != "truncated block") {
      EXPECT_EQ(message, "Save game format has changed") << c.name;
    }
    // A refusal may come as an error or as a false result. When an error is thrown the assignment
    // to loaded does not happen and it stays true, so the message has to be checked with it.
    EXPECT_FALSE(loaded && message.empty()) << c.name;
    // Nothing was replaced.
    EXPECT_EQ(g_GlobalStruct->FindMemberInMap(score)->val, 5.0) << c.name;
    EXPECT_EQ(g_GlobalStruct->FindMemberInMap(0)->val, 1.5) << c.name;
    EXPECT_EQ(g_GlobalStruct->m_members->count, members) << c.name;
    EXPECT_EQ(g_GlobalDeclarationFlags[3], 1) << c.name;
    // Undoes the "global count" case, so that the next case does not fail for that reason.
    g_VariableGlobalCount = 3;
  }
  // With errors suppressed the load still refuses and returns false.
  g_ErrorsSuppressed = true;
  // The save was made with 3 counted globals, so 2 is a mismatch again. This call is not wrapped
  // in ErrorOf: a thrown error would fail the test.
  g_VariableGlobalCount = 2;
  buffer.Rewind();
  EXPECT_FALSE(Variable_LoadGlobals(&buffer));
  EXPECT_EQ(g_GlobalStruct->FindMemberInMap(score)->val, 5.0);
}

}  // namespace
