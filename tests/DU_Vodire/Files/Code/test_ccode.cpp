// Code objects: binding to the compiled-script table, the two calling
// conventions, the code list and table, and the bytecode entries.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "DU_Vodire/Files/Code/Code_CCode.h"
#include "DU_Vodire/Files/Code/Code_Bytecode.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_ObjectSemantics.h"
#include "DU_Vodire/Files/Code/Code_VM.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "DU_Vodire/Win32/CommandLine.h"

namespace {

// Runs code objects against a small table of native functions and checks which function was called
// and with what. Each called function writes its arguments and the global state it sees into one
// shared record, which the tests read after the run. Binding happens when a code object is
// constructed: its index picks the table row, and the row's name decides between the script and
// the event signature. The later tests cover the list of live objects, the growing code table, and
// bytecode read from a hand-built image and run by the interpreter. The fixture must install the
// table before any code object is built.
struct Calls {
  int scriptCalls = 0;
  int eventCalls = 0;
  CInstance* self = nullptr;
  CInstance* other = nullptr;
  int argc = -1;
  // Starts as a non-null address that is never followed, so a null seen after a run proves that
  // the call passed null.
  RValue** args = reinterpret_cast<RValue**>(1);
  int64_t ownerDuringCall = -1;
  // Starts true so that a false reading can only come from the called function.
  bool errorSeenAtStart = true;
};
// A global because the table holds plain function addresses, which cannot carry a test's own
// state. SetUp resets it before each test.
Calls g_calls;

RValue& ScriptFn(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args) {
  ++g_calls.scriptCalls;
  g_calls.self = self;
  g_calls.other = other;
  g_calls.argc = argc;
  g_calls.args = args;
  g_calls.ownerDuringCall = g_CurrentArrayOwner;
  g_calls.errorSeenAtStart = g_ErrorSeen;
  // A recognisable number, so a test can tell whether the native script or something else produced
  // the result.
  RValue_FromReal(&result, 123);
  return result;
}

void EventFn(CInstance* self, CInstance* other) {
  ++g_calls.eventCalls;
  g_calls.self = self;
  g_calls.other = other;
  g_calls.ownerDuringCall = g_CurrentArrayOwner;
  g_calls.errorSeenAtStart = g_ErrorSeen;
}

// Leaves by exception, to check that state changed for the call is restored on that path too.
void ThrowingEventFn(CInstance*, CInstance*) { ZRError("event failed"); }

LinkSymbol g_symbols[6] = {{"a", 100000}, {"b", 100001}, {"c", 100002},
                           {"d", 100003}, {"e", 100004}, {"f", 100005}};
// The row number is the code index used by the tests. Names beginning with kvl_Script or
// kvl_GlobalScript are called with the script signature and the rest as events, so each name must
// match the signature of its function. "kvl_Scrip" is one letter short of the prefix and must
// count as an event.
const CompiledScriptEntry g_table[] = {
    {"kvl_GlobalScript_camera_functions", reinterpret_cast<void*>(ScriptFn), &g_symbols[0]},
    {"kvl_Object_objBlade_Step_0", reinterpret_cast<void*>(EventFn), &g_symbols[1]},
    {"kvl_Script_world_to_camera_space", reinterpret_cast<void*>(ScriptFn), &g_symbols[2]},
    {"kvl_RoomCC_rmArena_Create", reinterpret_cast<void*>(EventFn), &g_symbols[3]},
    {"kvl_Scrip", reinterpret_cast<void*>(EventFn), &g_symbols[4]},
    {"kvl_Object_objThrow_Create_0", reinterpret_cast<void*>(ThrowingEventFn), &g_symbols[5]},
};

class CodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls = Calls{};
    g_CompiledScripts = g_table;
    g_CompiledScriptCount = static_cast<int32_t>(sizeof g_table / sizeof g_table[0]);
  }
  void TearDown() override {
    Code_ClearTable(true);
    g_CompiledScripts = nullptr;
    g_CompiledScriptCount = 0;
    g_GameCodeCount = 0;
    // The bytecode test points this at arrays local to its body, so it must not outlive that test.
    g_CodeGameData = CodeGameData{};
  }
};

// Makes distinct instance addresses, such as 64 for 1 and 128 for 2. They are only recorded and
// compared, so no object has to exist there.
CInstance* Inst(uintptr_t n) { return reinterpret_cast<CInstance*>(n * 64); }

TEST_F(CodeTest, ConstructionBindsNameEntryAndConvention) {
  struct Case {
    uint32_t index;
    const char* name;
    uint32_t isScript;
  } cases[] = {{0, "kvl_GlobalScript_camera_functions", 1},
               {1, "kvl_Object_objBlade_Step_0", 0},
               {2, "kvl_Script_world_to_camera_space", 1},
               {3, "kvl_RoomCC_rmArena_Create", 0},
               {4, "kvl_Scrip", 0}};
  for (const Case& c : cases) {
    CCode code(c.index, 0);
    EXPECT_EQ(code.m_kind, 1u);
    EXPECT_EQ(code.m_index, static_cast<int32_t>(c.index));
    EXPECT_STREQ(code.m_name, c.name);
    EXPECT_EQ(code.m_compiled, &g_table[c.index]);
    EXPECT_EQ(code.m_isScript, c.isScript) << c.name;
    EXPECT_STREQ(code.m_source, "");
    EXPECT_EQ(code.m_bytecode, nullptr);
    EXPECT_EQ(code.m_flags, 0u);
  }
  // The top bit of the index goes into the flags and the rest stays as the index, here 2. The
  // second argument shows up in the kind: 0 gave kind 1 above, and 4 gives 5.
  CCode flagged(0x80000002u, 4);
  EXPECT_EQ(flagged.m_index, 2);
  EXPECT_EQ(flagged.m_kind, 5u);
  EXPECT_EQ(flagged.m_flags, 0x80000000u);
}

TEST_F(CodeTest, GlobalScriptRunsWithScriptSignature) {
  CCode code(0, 0);
  RValue result;
  RValue_SetUndefined(&result);
  // Set on purpose, so the false recorded inside the script proves that the run cleared it.
  g_ErrorSeen = true;
  EXPECT_TRUE(Code_Execute(Inst(1), Inst(2), &code, &result, 0));
  EXPECT_EQ(g_calls.scriptCalls, 1);
  EXPECT_EQ(g_calls.argc, 0);
  EXPECT_EQ(g_calls.args, nullptr);
  EXPECT_EQ(g_calls.self, Inst(1));
  EXPECT_EQ(g_calls.other, Inst(2));
  EXPECT_FALSE(g_calls.errorSeenAtStart);  // reset before every run
  EXPECT_EQ(result.kind, static_cast<uint32_t>(VALUE_REAL));
  EXPECT_EQ(result.val, 123);
  // Without a result value the script still runs.
  EXPECT_TRUE(Code_Execute(Inst(1), Inst(2), &code, nullptr, 0));
  EXPECT_EQ(g_calls.scriptCalls, 2);
}

TEST_F(CodeTest, EventRunsWithSelfAndOtherOnly) {
  CCode code(1, 0);
  RValue result;
  // An event has no result to give, so this 9 must survive both entry points below.
  RValue_FromReal(&result, 9);
  EXPECT_TRUE(Code_ExecuteReporting(Inst(3), Inst(4), &code, &result, 0));
  EXPECT_TRUE(Code_ExecuteOrErrorValue(Inst(3), Inst(4), &code, &result, 0));
  EXPECT_EQ(g_calls.eventCalls, 2);
  EXPECT_EQ(g_calls.scriptCalls, 0);
  EXPECT_EQ(g_calls.self, Inst(3));
  EXPECT_EQ(g_calls.other, Inst(4));
  EXPECT_EQ(result.val, 9);  // untouched
}

TEST_F(CodeTest, ArrayOwnerTokenIsTheCallersSelfForTheCall) {
  g_CurrentArrayOwner = 77;
  CCode event(1, 0);
  Code_Execute(Inst(5), nullptr, &event, nullptr, 0);
  // The token is the address of self taken as an integer, 320 for Inst(5), and it holds only while
  // the call runs.
  EXPECT_EQ(g_calls.ownerDuringCall, static_cast<int64_t>(reinterpret_cast<intptr_t>(Inst(5))));
  EXPECT_EQ(g_CurrentArrayOwner, 77);
  CCode throwing(5, 0);
  EXPECT_THROW(Code_Execute(Inst(6), nullptr, &throwing, nullptr, 0), ZRKVLException);
  EXPECT_EQ(g_CurrentArrayOwner, 77);  // restored on the exception path too
  // The fixture does not restore this token, so the test puts it back itself.
  g_CurrentArrayOwner = 0;
}

TEST_F(CodeTest, NothingRunsWhenExecutionIsOffOrThereIsNoCode) {
  const bool savedExecution = g_CommandLine.codeExecution;
  g_CommandLine.codeExecution = false;
  CCode code(0, 0);
  // Unlike a normal run, a run with execution switched off must leave this flag alone.
  g_ErrorSeen = true;
  EXPECT_TRUE(Code_Execute(Inst(1), Inst(1), &code, nullptr, 0));
  EXPECT_EQ(g_calls.scriptCalls, 0);
  EXPECT_TRUE(g_ErrorSeen);  // nothing at all happens
  g_CommandLine.codeExecution = savedExecution;
  g_ErrorSeen = false;

  // Index 50 lies past the six table rows, so the object is built without a native entry.
  CCode pastTable(50, 0);  // no entry: runs nothing, still true
  EXPECT_EQ(pastTable.m_compiled, nullptr);
  EXPECT_TRUE(Code_Execute(Inst(1), Inst(1), &pastTable, nullptr, 0));
  CCode otherKind(0, 3);  // not code to run
  EXPECT_TRUE(Code_Execute(Inst(1), Inst(1), &otherKind, nullptr, 0));
  EXPECT_TRUE(Code_Execute(Inst(1), Inst(1), nullptr, nullptr, 0));
  EXPECT_EQ(g_calls.scriptCalls + g_calls.eventCalls, 0);
}

TEST_F(CodeTest, CodeListLinksEveryObject) {
  // Counts are compared with this starting value, so code objects that already exist do not
  // disturb the test.
  const int32_t before = g_CodeListCount;
  auto* a = new CCode(0, 0);
  auto* b = new CCode(1, 0);
  auto* c = new CCode(2, 0);
  EXPECT_EQ(g_CodeListCount, before + 3);
  EXPECT_EQ(g_CodeListHead, c);
  // New objects go to the front, so the list reads c, b, a.
  EXPECT_EQ(c->m_next, b);
  delete b;  // from the middle
  EXPECT_EQ(c->m_next, a);
  delete c;
  EXPECT_EQ(g_CodeListHead, a);
  delete a;
  EXPECT_EQ(g_CodeListCount, before);
}

TEST_F(CodeTest, CodeTableGrowthAndNullSlots) {
  g_GameCodeCount = 6;
  // An index of all ones adds an empty slot. It still uses up position 0, which keeps later
  // positions in step.
  EXPECT_EQ(Code_Add(0xFFFFFFFFu, 0), 0);
  EXPECT_EQ(g_CodeTable.capacity, 6);  // the first growth takes the game's code count
  EXPECT_EQ(Code_GetByIndex(0), nullptr);
  // i % 4 keeps the code index within the first rows while the returned position runs on from 1 to
  // 6. The seventh entry no longer fits in 6 slots and triggers the growth.
  for (int32_t i = 1; i <= 6; ++i) EXPECT_EQ(Code_Add(static_cast<uint32_t>(i % 4), 0), i);
  EXPECT_EQ(g_CodeTable.capacity, 9);  // (3 x 6 + 1) / 2
  ASSERT_NE(Code_GetByIndex(2), nullptr);
  EXPECT_EQ(Code_GetByIndex(2)->m_index, 2);
  // Position 7 is within the capacity of 9 but past the seven slots in use, so it must give null
  // as well.
  for (int32_t bad : {-1, 7, 1000}) EXPECT_EQ(Code_GetByIndex(bad), nullptr);
}

TEST_F(CodeTest, EmptyTableWithoutGameCountStillGrows) {
  // With no code count and a capacity of 0, (3 x 0 + 1) / 2 is still 0, so growth needs a minimum
  // of its own.
  EXPECT_EQ(Code_Add(1, 0), 0);
  EXPECT_EQ(Code_Add(1, 0), 1);
  EXPECT_EQ(Code_GetByIndex(1)->m_index, 1);
}

TEST_F(CodeTest, BytecodeEntriesReadFromTheImage) {
  // Image: [0..3] unused, name "gml_Script_x" at 4, code entry at 32 (new format),
  // bytecode at 64, debug block at 96, text at 120.
  std::vector<uint8_t> image(160, 0);
  // 13 bytes include the terminating zero, which ends the name inside the image.
  std::memcpy(&image[4], "gml_Script_x", 13);
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&image[at], &v, 4); };
  auto put16 = [&](size_t at, uint16_t v) { std::memcpy(&image[at], &v, 2); };
  put32(32, 4);                   // name offset
  put32(36, 8);                   // bytecode length
  put16(40, 3);                   // locals
  put16(42, 0x6005);              // argument word: count 5, top bits 3
  // The stored value is 20, and 44 + 20 = 64, where the bytecode starts.
  put32(44, 64 - 44);             // bytecode offset from this field
  put32(48, 1);                   // copied into is-script
  put32(96, 2);                   // debug block: 2 words
  std::memcpy(&image[120], "x = 1;", 7);
  // Code 0 has offset 0, meaning no entry, and code 1 uses the entry at 32. The 20 bytes written
  // for that entry would end at 170 if placed at 150, past the image size of 160.
  const uint32_t offsets[3] = {0, 32, 150};  // 150: entry would run past the image
  const uint32_t texts[3] = {0, 120, 0};
  const uint32_t debug[3] = {0, 96, 0};
  g_CodeGameData = CodeGameData{image.data(), image.size(), offsets, 3, true, texts, debug};

  CCode code(0, 0);
  Code_LoadBytecode(&code, 1);
  EXPECT_STREQ(code.m_name, "gml_Script_x");
  ASSERT_NE(code.m_bytecode, nullptr);
  EXPECT_EQ(code.m_bytecode->m_size, 8u);
  EXPECT_EQ(code.m_bytecode->m_locals, 3u);
  EXPECT_EQ(code.m_bytecode->m_arguments, 0x6005u);
  EXPECT_EQ(code.m_bytecode->m_code, image.data() + 64);
  EXPECT_EQ(code.m_locals, 3u);
  EXPECT_EQ(code.m_argumentCount, 5u);
  EXPECT_EQ(code.m_flags & 7u, 3u);
  EXPECT_EQ(code.m_isScript, 1u);
  EXPECT_STREQ(code.m_source, "x = 1;");
  ASSERT_NE(code.m_debugInfo, nullptr);
  EXPECT_EQ(code.m_debugInfo->m_size, 8u);
  // The block's first word is its length, 2 words or 8 bytes, so the data begins 4 bytes later, at
  // 100.
  EXPECT_EQ(code.m_debugInfo->m_code, image.data() + 100);

  // Three ways to get no bytecode: a zero offset, an entry that runs past the image, and index 9
  // in a table of 3.
  CCode none(0, 0), broken(0, 0), outside(0, 0);
  Code_LoadBytecode(&none, 0);
  Code_LoadBytecode(&broken, 2);
  Code_LoadBytecode(&outside, 9);
  for (CCode* c : {&none, &broken, &outside}) EXPECT_EQ(c->m_bytecode, nullptr);

  // Bytecode runs through the interpreter when there is no native entry:
  // pushi 7, conv.i.v, ret.v gives the number 7.
  static const uint32_t kProgram[] = {0x84020007u, 0x07520000u, 0x9C050000u};
  CCode run(0, 0);
  run.m_name = "gml_Script_run";
  auto* buffer = new VMBuffer;
  // Allocated with the memory manager because the code object takes over the buffer and frees it.
  auto* bytes = static_cast<uint8_t*>(MM_ALLOC(sizeof kProgram));
  std::memcpy(bytes, kProgram, sizeof kProgram);
  buffer->m_code = bytes;
  buffer->m_size = sizeof kProgram;
  run.m_bytecode = buffer;  // freed with the code object, its prepared copy with it
  run.m_isScript = 0;       // the entry's start offset
  // The constructor bound row 0; unless that is cleared, the native script would run and give 123
  // instead of 7.
  run.m_compiled = nullptr;
  run.m_kind = 1;
  RValue result;
  RValue_SetUndefined(&result);
  EXPECT_TRUE(Code_Execute(nullptr, nullptr, &run, &result, 0));
  EXPECT_EQ(RValue_Kind(result), VALUE_REAL);
  EXPECT_EQ(result.val, 7.0);
  // The run leaves one prepared copy of the bytecode in the cache.
  EXPECT_EQ(VMBufferCache_Count(), 1);
}

TEST_F(CodeTest, OldExecOnTheCommandLineStopsEveryRun) {
  CommandLineSettings settings;
  CommandLineTokens tokens;
  // Parses into local settings, so only the one flag under test is copied to the global command
  // line and put back at the end.
  CommandLine_ParseInto("runner -oldexec", settings, tokens);
  ASSERT_FALSE(settings.codeExecution);
  const bool saved = g_CommandLine.codeExecution;
  g_CommandLine.codeExecution = settings.codeExecution;
  CCode code(0, 0);
  RValue result;
  RValue_FromReal(&result, 1);
  EXPECT_TRUE(Code_Execute(Inst(1), Inst(2), &code, &result, 0));
  EXPECT_EQ(g_calls.scriptCalls, 0);
  // The native script would have written 123 here.
  EXPECT_EQ(result.val, 1);
  g_CommandLine.codeExecution = saved;
}

TEST_F(CodeTest, VmInitStartsTheInterpreter) {
  // Saved and restored by hand because this hook is global and the fixture does not cover it.
  void (*savedFindHandler)() = g_pScriptFindHandler;
  // Non-zero values, so the zeros below can only come from VM_Init.
  g_VMBranchCount = 5;
  g_VMReturnCount = 3;
  VM_Init();
  EXPECT_EQ(g_VMBranchCount, 0u);
  EXPECT_EQ(g_VMReturnCount, 0u);
  g_pScriptFindHandler = savedFindHandler;
}

}  // namespace
