// The checks of code records before they run, the prepared dispatch arrays and
// the buffer cache, and the load of a damaged record.
#include "tests/DU_Vodire/Files/Code/vm_test_util.h"

#include <cstring>

namespace vmtest {
namespace {

std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> out;
  for (uint32_t w : words)
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(w >> (8 * i)));
  return out;
}

std::vector<uint8_t> Assembled(const std::string& body) {
  zrbc::Program p;
  std::string error;
  EXPECT_TRUE(zrbc::Assemble(".code c\n" + body, &p, &error)) << error;
  return p.codes.empty() ? std::vector<uint8_t>() : p.codes[0].bytes;
}

// The same with the names of built-ins linked.
std::vector<uint8_t> Linked(const std::string& body) {
  zrbc::Program p;
  std::string error;
  EXPECT_TRUE(zrbc::Assemble(".code c\n" + body, &p, &error)) << error;
  EXPECT_TRUE(zrbc::Link(
      p, [](const std::string&) { return 100000; },
      [](const std::string& name) {
        int32_t id = -1;
        return Function_Find(name.c_str(), &id) ? id : -1;
      },
      &error))
      << error;
  return p.codes.empty() ? std::vector<uint8_t>() : p.codes[0].bytes;
}

struct RefusalCase {
  const char* what;
  std::vector<uint8_t> code;
  const char* message;  // the start of the reason
};

TEST_F(VMTest, DamagedCodeRecordsAreRefusedWithTheReason) {
  BytecodeEnvironment env = Bytecode_CurrentEnvironment();
  env.stringCount = 1;
  const RefusalCase cases[] = {
      {"unknown opcode", Words({0x01000000}), "unknown instruction 01000000 at offset 0"},
      {"operand past the end", Words({0xC0000000, 0}), "operand of instruction c0000000 runs past the end"},
      {"length not a multiple of 4", {0x84, 0, 2, 0x84, 1}, "code length 5 is not a multiple of 4"},
      {"jump past the end", Words({0xB6000005}), "jump to 20, which is not the start of an instruction"},
      {"jump before the start", Words({0xB67FFFFF}), "jump to -4, which is not the start of an instruction"},
      {"jump into an operand", Assembled("push.d 1\nb 4\n"), "jump to"},
      {"pop of an empty stack", Assembled("popz.v\n"), "operand stack underflow at offset 0"},
      {"int read as a variable", Assembled("pushi 1\npopz.v\n"), "operand stack holds type 2 where type 5 is needed"},
      {"paths meet with two stacks", Assembled("push.b 1\nbf skip\npushi 1\nskip:\nexit\n"),
       "operand stack differs between the paths that meet"},
      {"string index outside the table", Assembled("push.s \"a\"\npush.s \"b\"\n"),
       "string index 1 outside the string table of 1 entries"},
      {"built-in outside the table", Assembled("call #99999 0\n"), "call of built-in 99999 outside the table"},
      {"negative function id", Assembled("call #-5 0\n"), "call of function id -5"},
      {"operator without its pair", Assembled("pushi 1\npush.s \"a\"\nsub.s.i\n"),
       "operator 0d260000 does not take these types"},
      {"unknown break", Assembled("break.4660\n"), "Unhandled break instruction 00001234"},
      {"popenv without pushenv", Assembled("x:\npopenv x\n"), "operand stack underflow"},
      {"comparison kind 0", Words({0x15220000}), "comparison kind 0"},
      {"dup too wide", Assembled("pushi 1\ndup.i 200\n"), "dup of 201 entries"},
      {"move of another width", Assembled("pushi 1\npushi 2\npop.e.i 2 0\n"), "unsupported move form"},
      {"move dropping a value", Assembled("pushv unset\npushi 1\npushi 2\npop.e.i 1 4\n"),
       "move form drops an entry of type 5"},
      {"move ending inside an entry", Assembled("push.d 1\npushi 1\npushi 2\npop.e.i 1 3\n"),
       "move form stops inside an entry"},
      {"move below the frame", Assembled("pushi 1\npushi 2\npop.e.i 1 3\n"), "operand stack underflow"},
      // The exchange carries the constants with the entries: the -9 that
      // reaches the top needs the target value below it.
      {"exchanged target", Assembled("pushi -9\npushi 1\npop.e.i 1 0\npushenv done\nbody:\npopenv body\ndone:\n"),
       "operand stack holds type 2 where type 5 is needed"},
      {"try offsets not constants", Linked("pushv unset\npushv unset\ncall @@try_hook@@ 2\n"),
       "try block offsets must be constants"},
  };
  for (const RefusalCase& c : cases) {
    std::string why;
    EXPECT_FALSE(Bytecode_Check(c.code.data(), static_cast<uint32_t>(c.code.size()), {0}, env, nullptr, &why))
        << c.what;
    EXPECT_EQ(why.rfind(c.message, 0), 0u) << c.what << ": " << why;
  }
}

TEST_F(VMTest, DeepStacksAreRefused) {
  std::string body;
  for (int i = 0; i < 1100; ++i) body += "pushv unset\n";
  const std::vector<uint8_t> code = Assembled(body);
  std::string why;
  EXPECT_FALSE(Bytecode_Check(code.data(), static_cast<uint32_t>(code.size()), {0}, Bytecode_CurrentEnvironment(),
                              nullptr, &why));
  EXPECT_EQ(why.rfind("operand stack deeper than 16384 bytes", 0), 0u) << why;
}

TEST_F(VMTest, ALoadWithADamagedRecordStopsWithAnErrorOnLoad) {
  std::string why;
  EXPECT_FALSE(Load(".code good\npushi 1\nconv.i.v\nret.v\n.code bad\nb 3\n", &why));
  EXPECT_EQ(why.rfind("Error on load\nThe bytecode of code 1 (bad) is damaged: jump to 12", 0), 0u) << why;
}

TEST_F(VMTest, PreparedArraysHoldOneHandlerPerInstructionAndAnIndexMap) {
  // Three instructions, the second with an 8-byte operand.
  auto* buffer = new VMBuffer;
  std::vector<uint8_t> code = Assembled("pushi 1\npush.d 2\nexit\n");
  uint8_t* block = static_cast<uint8_t*>(MM_ALLOC(code.size()));
  std::memcpy(block, code.data(), code.size());
  buffer->m_code = block;
  buffer->m_size = static_cast<uint32_t>(code.size());
  std::string why;
  ASSERT_TRUE(VMBuffer_Prepare(buffer, 0, &why)) << why;
  VMPrepared* p = VMBuffer_Prepared(buffer);
  ASSERT_EQ(p->instructionCount, 3u);
  EXPECT_NE(p->handlers[2], nullptr);
  EXPECT_EQ(p->handlers[3], nullptr);
  // The position past the end has the number after the last instruction.
  const uint32_t expected[] = {0, 1, 0xFFFFFFFFu, 0xFFFFFFFFu, 2, 3};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(p->indexMap[i], expected[i]) << i;

  // A second buffer over the same block shares the arrays; destroying it frees nothing.
  auto* second = new VMBuffer;
  second->m_code = block;
  second->m_size = buffer->m_size;
  ASSERT_TRUE(VMBuffer_Prepare(second, 0, &why));
  EXPECT_EQ(VMBuffer_Prepared(second), p);
  const int32_t count = VMBufferCache_Count();
  second->m_code = nullptr;  // the block belongs to the first buffer
  VMBuffer_Uncache(second);
  delete second;
  EXPECT_EQ(VMBufferCache_Count(), count);
  delete buffer;  // frees the arrays, the block and the cache entry
  EXPECT_EQ(VMBufferCache_Count(), count - 1);
}

// Loops that the branch budget stops, each in a block of its own (a read past
// the code is a sanitizer report): the run ends where the budget ran out, with
// the error raised or, while errors are suppressed, quietly. One loop per way a
// branch is counted: a plain jump, a conditional one, a comparison with its
// branch, and a local compared with a constant and branched on.
TEST_F(VMTest, ALoopStoppedByTheBranchBudgetEndsTheRun) {
  const std::vector<std::pair<const char*, std::string>> loops = {
      {"jump", "top:\nb top\n"},
      {"conditional jump", "top:\npush.i 5\nbt top\n"},
      {"comparison", "top:\npushi 0\nconv.i.v\npush.i 5\nconv.i.v\ncmp.lt.v.v\nbt top\n"},
      {"local and constant",
       "pushi 0\nconv.i.v\npop.v.v local.i\ntop:\npushl i\npush.i 5\nconv.i.v\ncmp.lt.v.v\nbt top\n"},
  };
  const uint64_t savedLimit = g_VMBranchLimit;
  g_VMBranchLimit = 100;
  for (const auto& [what, body] : loops) {
    for (const bool suppressed : {true, false}) {
      const std::vector<uint8_t> bytes = Linked(body);
      CCode code(0, 0);
      code.m_name = "loop";
      auto* buffer = new VMBuffer;
      auto* block = static_cast<uint8_t*>(MM_ALLOC(bytes.size()));
      std::memcpy(block, bytes.data(), bytes.size());
      buffer->m_code = block;
      buffer->m_size = static_cast<uint32_t>(bytes.size());
      code.m_bytecode = buffer;
      code.m_locals = 1;
      g_VMBranchCount = 0;
      g_ErrorsSuppressed = suppressed;
      Value r;
      const std::string error = ErrorOf([&] {
        VM_ExecCode(&code, reinterpret_cast<CInstance*>(g_GlobalStruct), reinterpret_cast<CInstance*>(g_GlobalStruct),
                    &r.v, nullptr, 0, nullptr);
      });
      g_ErrorsSuppressed = false;
      g_ErrorSeen = false;
      EXPECT_EQ(error, suppressed ? "" : "branch budget of 100 used up") << what;
      EXPECT_EQ(g_VMBranchCount, 4096u) << what;  // stopped at the first check
      EXPECT_EQ(RValue_Kind(r.v), VALUE_UNDEFINED) << what;
    }
  }
  g_VMBranchLimit = savedLimit;
  g_VMBranchCount = 0;
}

TEST_F(VMTest, TheCacheGrowsOnTheSixthBlock) {
  std::vector<VMBuffer*> buffers;
  VMBufferCache_Free();
  const std::vector<uint8_t> code = Assembled("exit\n");
  for (int i = 0; i < 6; ++i) {
    auto* b = new VMBuffer;
    uint8_t* block = static_cast<uint8_t*>(MM_ALLOC(code.size()));
    std::memcpy(block, code.data(), code.size());
    b->m_code = block;
    b->m_size = static_cast<uint32_t>(code.size());
    std::string why;
    ASSERT_TRUE(VMBuffer_Prepare(b, 0, &why));
    buffers.push_back(b);
    EXPECT_EQ(VMBufferCache_Capacity(), i < 5 ? 8 : 16) << i;
  }
  for (VMBuffer* b : buffers) delete b;
  EXPECT_EQ(VMBufferCache_Count(), 0);
}

TEST_F(VMTest, CallsByConstantIdGetTheDirectHandlers) {
  const BytecodeEnvironment env = Bytecode_CurrentEnvironment();
  const uint32_t call = 0xD9020000;  // call.i with no arguments
  auto handler = [&](int32_t id) {
    uint8_t operand[4];
    std::memcpy(operand, &id, 4);
    return VM_HandlerFor(call, operand, env);
  };
  EXPECT_EQ(handler(42), handler(7));
  EXPECT_NE(handler(42), handler(100005));
  EXPECT_NE(handler(499999), handler(100005));
  EXPECT_NE(handler(499999), handler(42));
}

TEST_F(VMTest, AWithBlockTakesATargetValueOnlyWhereTheChecksSawIt) {
  // The target -9 computed at run time: the checks could not know that a value
  // lies below it, so the block refuses it instead of reading the stack.
  ASSERT_TRUE(Load(R"(
.code computed
  call @@This@@ 0
  pushi -10
  pushi 1
  add.i.i
  pushenv skip
body:
  popenv body
skip:
  popz.v
  exit
.code constant
  call @@This@@ 0
  pushi -9
  pushenv skip
body:
  pushi 7
  conv.i.v
  pop.v.v self.seen
  popenv body
skip:
  exit
)"));
  Value r;
  EXPECT_EQ(RunError("computed", &r.v), "invalid with reference");
  ZRObjectBase* self = NewObject();
  Value c;
  Run("constant", &c.v, {}, self);
  ASSERT_NE(self->FindMemberByName("seen"), nullptr);
  EXPECT_EQ(RValue_AsReal(self->FindMemberByName("seen")), 7.0);
}

}  // namespace
}  // namespace vmtest
