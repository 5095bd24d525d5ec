// The bytecode assembler: instruction encodings, its errors, its records in a
// game data file (through the manifest), and a game whose code is bytecode run
// end to end by the program.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "DU_Vodire/Files/Runner/GameData.h"
#include "tools/bytecode/Assembler.h"
#include "tools/gamedata/GameDataWriter.h"
#include "tools/gamedata/Manifest.h"

namespace fs = std::filesystem;

namespace {

// Tests the assembler at three depths: the words it emits and the errors it gives, the records
// that reach a GameData through the manifest, and whole games run as a separate process. The
// encoding tests call Assemble directly and compare words through WordsOf. The game tests hand
// assembly text to RunGame, which packs it into a data file, starts the program on it and returns
// the exit code and log for the test to search. Each test that writes files works in its own
// temporary folder.
std::vector<uint32_t> WordsOf(const std::vector<uint8_t>& b) {
  std::vector<uint32_t> out;
  // Joins bytes low first, so FE FF 02 84 becomes 0x8402FFFE. Writing the bound as i + 3 < size
  // drops an incomplete last word and avoids the unsigned wrap that size - 3 would give on an
  // empty vector.
  for (size_t i = 0; i + 3 < b.size(); i += 4)
    out.push_back(uint32_t{b[i]} | uint32_t{b[i + 1]} << 8 | uint32_t{b[i + 2]} << 16 | uint32_t{b[i + 3]} << 24);
  return out;
}

struct EncodingCase {
  const char* text;
  // The instruction word comes first, then its operand. An eight-byte operand has its low word
  // first: push.d 1.5 ends in 0x00000000, 0x3FF80000.
  std::vector<uint32_t> words;
};

TEST(BytecodeAssembler, EncodesEveryInstructionForm) {
  // The top byte is the opcode and the next one holds the types, the first suffix in its low four
  // bits: conv.i.v has i = 2 and v = 5, which gives 0x52. Small operands sit in the low 16 bits,
  // so pushi -2 ends in FFFE, while push.i 70000 needs a second word. Branches use 23 bits, so bf
  // -1 is 0xB8000000 with 0x7FFFFF below it.
  const EncodingCase cases[] = {
      {"pushi -2", {0x8402FFFE}},
      {"push.e 5", {0xC00F0005}},
      {"push.i 70000", {0xC0020000, 70000}},
      {"push.d 1.5", {0xC0000000, 0x00000000, 0x3FF80000}},
      {"push.l 3", {0xC0030000, 3, 0}},
      {"push.b 1", {0xC0040000, 1}},
      {"push.v self.#100004", {0xC005FFFF, 0xA0000000u | 100004}},
      {"push.v global.#100001[]", {0xC005FFFB, 0x20000000u | 100001}},
      {"push.v local.#100002[w]", {0xC005FFF9, 0x30000000u | 100002}},
      {"push.v inst:7.#100003", {0xC0050007, 0xE0000000u | 100003}},
      {"push.v stack.#100003", {0xC0050000, 0x80000000u | 100003}},
      {"pushv valuekey", {0x8005FFF6}},
      {"pushl #100005", {0xC105FFF9, 0xA0000000u | 100005}},
      {"pushg #100005", {0xC205FFFB, 0xA0000000u | 100005}},
      {"pushbi #12", {0xC305FFFA, 0xA0000000u | 12}},
      {"pop.v.i self.#100001", {0x4525FFFF, 0xA0000000u | 100001}},
      {"popv.v.v value", {0x0555FFF7}},
      {"pop.e.v 4 0", {0x055F0004}},
      {"popz.s", {0x9E060000}},
      {"dup.v 1", {0x86050001}},
      {"dupswap.i 1 2", {0x86021001 | 0x8000}},
      {"conv.i.v", {0x07520000}},
      {"add.i.d", {0x0C020000 | (2u << 16)}},
      {"shr.i.i clear", {0x14228000}},
      {"cmp.ge.v.v", {0x15550500}},
      {"neg.d", {0x11000000}},
      {"b 2", {0xB6000002}},
      {"bf -1", {0xB87FFFFF}},
      {"call #42 3", {0xD9020003, 42}},
      {"callv 2", {0x99050002}},
      {"ret.v", {0x9C050000}},
      {"exit", {0x9D000000}},
      {"popenv.exit", {0xBBF00000}},
      {"pushref 0x05000007", {0xFF02FFF5, 0x05000007}},
      {"chkindex", {0xFF08FFFF}},
      {"pushac", {0xFF08FFFC}},
  };
  for (const EncodingCase& c : cases) {
    zrbc::Program p;
    std::string error;
    // The .code line has to come first, as an instruction outside a code entry is an error. ASSERT
    // stops the test before codes[0] is read from a program that failed to assemble.
    ASSERT_TRUE(zrbc::Assemble(std::string(".code c\n") + c.text + "\n", &p, &error)) << c.text << ": " << error;
    EXPECT_EQ(WordsOf(p.codes[0].bytes), c.words) << c.text;
  }
}

TEST(BytecodeAssembler, LabelsJumpsAndTryOffsets) {
  zrbc::Program p;
  std::string error;
  // The words are pushi 0, b end 1, b top 2 and exit 3. @end is a byte offset, 3 * 4 = 0x0C, while
  // branches count words from their own position: b end is 3 - 1 = 2 and b top is 0 - 2 = -2, or
  // 0x7FFFFE in 23 bits.
  ASSERT_TRUE(zrbc::Assemble(".code c\ntop:\npushi @end\nb end\nb top\nend:\nexit\n", &p, &error)) << error;
  EXPECT_EQ(WordsOf(p.codes[0].bytes), (std::vector<uint32_t>{0x8402000C, 0xB6000002, 0xB67FFFFE, 0x9D000000}));
}

TEST(BytecodeAssembler, ErrorsNameTheLine) {
  const std::pair<const char*, const char*> cases[] = {
      {"pushi 1", "line 1: instruction before .code"},
      {".code c\nfrobnicate", "line 2: unknown instruction frobnicate"},
      {".code c\nb nowhere", "line 2: unknown label nowhere"},
      {".code c\npush.v self", "line 2: variable reference without scope: self"},
      {".code c\npush.s \"open", "line 2: unterminated string"},
      {".code c\npushi 70000", "line 2: immediate out of range: 70000"},
      {".code c\nx:\nx:", "line 3: label defined twice: x"},
  };
  for (const auto& [text, message] : cases) {
    zrbc::Program p;
    std::string error;
    EXPECT_FALSE(zrbc::Assemble(text, &p, &error)) << text;
    // The whole message is compared, so rewording an error in the assembler breaks this test.
    // Lines count from 1, and a repeated label is reported at its second definition.
    EXPECT_EQ(error, message) << text;
  }
}

TEST(BytecodeAssembler, TheManifestWritesRecordsThatTheReaderFinds) {
  // The process id keeps test runs going on at the same time out of each other's folders.
  const fs::path folder = fs::temp_directory_path() / ("spd_bytecode_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  {
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before the manifest is parsed.
    std::ofstream(folder / "game.asm") << ".code scr_one args=2 locals=1\n.script one\n  push.s \"hi\"\n"
                                          "  conv.s.v\n  pop.v.v global.greeting\n  call one 0\n  popz.v\n  exit\n"
                                          ".code kvl_GlobalScript_g\n.global\n  push.v global.greeting\n  ret.v\n";
  }
  zrpack::GameDataWriter w;
  std::string error;
  // The manifest text is passed directly and no file of that name is written; the path supplies
  // the folder in which game.asm is found.
  ASSERT_TRUE(zrpack::ParseManifest("version 15\nbytecode game.asm\n", (folder / "game.manifest").string(), w, &error))
      << error;
  GameData d;
  d.SetNativeScripts(false);
  d.SetImage(w.Build());
  ASSERT_TRUE(d.PrePass()) << d.LastError();
  ASSERT_TRUE(d.LoadGameData()) << d.LastError();
  ASSERT_EQ(d.Code().size(), 2u);
  EXPECT_STREQ(d.Code()[0].name, "scr_one");
  EXPECT_EQ(d.Code()[0].locals, 1);
  EXPECT_EQ(d.Code()[0].argumentWord, 2);
  ASSERT_EQ(d.Scripts().size(), 1u);
  EXPECT_STREQ(d.Scripts()[0].name, "one");
  // The value is an index into Code(), where the entry marked .global is second. It can't index
  // Scripts(), which has just one entry.
  EXPECT_EQ(d.GlobalScripts(), std::vector<uint32_t>{1});
  ASSERT_EQ(d.Variables().variables.size(), 1u);
  EXPECT_STREQ(d.Variables().variables[0].name, "greeting");
  std::vector<uint32_t> occurrences;
  ASSERT_TRUE(d.VariableOccurrences(d.Variables().variables[0], &occurrences));
  // One variable record covers both uses: the pop in scr_one and the push in the global script.
  EXPECT_EQ(occurrences.size(), 2u);
  ASSERT_EQ(d.Functions().functions.size(), 1u);
  EXPECT_STREQ(d.Functions().functions[0].name, "one");
  ASSERT_FALSE(d.Strings().empty());  // the program's strings come first
  EXPECT_STREQ(d.Strings()[0].text, "hi");
  fs::remove_all(folder);
}

#ifdef SPD_PROGRAM_PATH
struct ProcessRun {
  // Stays -1 when the command did not end by a normal exit.
  int exitCode = -1;
  std::string output;
};

ProcessRun RunGame(const fs::path& folder, const std::string& asmText) {
  {
    std::ofstream(folder / "game.asm") << asmText;
  }
  zrpack::GameDataWriter w;
  std::string error;
  // EXPECT is used since gtest's ASSERT macros return without a value, which a function returning
  // ProcessRun does not allow.
  EXPECT_TRUE(zrpack::ParseManifest("version 15\nproject \"Bytecode\"\nbytecode game.asm\n",
                                    (folder / "game.manifest").string(), w, &error))
      << error;
  w.WriteFile((folder / "data.win").string());
  // The SDL drivers let the game run with no display or sound device, and timeout ends a game that
  // hangs after 60 seconds. Standard error joins standard output in run.log, so the tests can look
  // for errors and printed text in one place.
  const std::string cmd = "cd '" + folder.string() + "' && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy timeout 60 '" +
                          SPD_PROGRAM_PATH + "' -headless -game '" + (folder / "data.win").string() + "' > run.log 2>&1";
  ProcessRun r;
  const int status = std::system(cmd.c_str());
  // std::system returns a wait status, from which the exit code has to be extracted.
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(folder / "run.log");
  std::stringstream ss;
  ss << in.rdbuf();
  r.output = ss.str();
  return r;
}

// Returns its argument when it is below 2, otherwise fib(n - 1) + fib(n - 2). Constants are pushed
// as integers and converted to v because the compare and the arithmetic take two v operands. bf
// jumps to recurse when the compare is false.
const char kFib[] = R"(
.code fib args=1
.script fib
  push.v argscope.#0
  pushi 2
  conv.i.v
  cmp.lt.v.v
  bf recurse
  push.v argscope.#0
  ret.v
recurse:
  push.v argscope.#0
  pushi 1
  conv.i.v
  sub.v.v
  call fib 1
  push.v argscope.#0
  pushi 2
  conv.i.v
  sub.v.v
  call fib 1
  add.v.v
  ret.v
)";

TEST(BytecodeGame, AGameWhoseCodeIsBytecodeRunsInTheProgram) {
  const fs::path folder = fs::temp_directory_path() / ("spd_bytecode_game_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  // The first global script builds one string and prints it, then calls game_end. The second
  // exists only to show that no further global script starts after that.
  const ProcessRun r = RunGame(folder, std::string(kFib) + R"(
.code kvl_GlobalScript_main
.global
  push.s "bytecode: fib(15) = "
  pushi 15
  conv.i.v
  call fib 1
  conv.v.s
  add.s.s
  push.s "\n"
  add.s.s
  conv.s.v
  call $PRINT 1
  popz.v
  call game_end 0
  popz.v
  exit
.code kvl_GlobalScript_never
.global
  push.s "a global script after game_end ran\n"
  conv.s.v
  call $PRINT 1
  popz.v
  exit
)");
  EXPECT_EQ(r.exitCode, 0) << r.output;
  // fib(15) is 610, counting from fib(0) = 0 and fib(1) = 1.
  EXPECT_NE(r.output.find("bytecode: fib(15) = 610"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("after game_end ran"), std::string::npos) << r.output;
  fs::remove_all(folder);
}

TEST(BytecodeGame, AnUncaughtErrorInBytecodeEndsTheGameWithItsStack) {
  const fs::path folder = fs::temp_directory_path() / ("spd_bytecode_error_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const ProcessRun r = RunGame(folder, R"(
.code scr_divide
.script divide
  pushi 1
  pushi 0
  div.i.i
  conv.i.v
  ret.v
.code kvl_GlobalScript_main
.global
  call divide 0
  popz.v
  exit
)");
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_NE(r.output.find("DoDiv :: Divide by zero"), std::string::npos) << r.output;
  const size_t inner = r.output.find("scr_divide");
  ASSERT_NE(inner, std::string::npos) << r.output;
  // Searching from the position of scr_divide checks the order as well: the entry that failed is
  // listed before its caller. The stack gives the code entry's name, scr_divide, though the call
  // used the script name, divide.
  EXPECT_NE(r.output.find("kvl_GlobalScript_main", inner), std::string::npos) << r.output;
  fs::remove_all(folder);
}

TEST(BytecodeGame, ADamagedCodeRecordStopsTheLoad) {
  const fs::path folder = fs::temp_directory_path() / ("spd_bytecode_damaged_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  // popz.v takes a value from an empty stack. The assembler accepts this, so the text packs
  // normally and the refusal comes from the program, which names the entry by index and name.
  const ProcessRun r = RunGame(folder, ".code kvl_GlobalScript_main\n.global\n  popz.v\n  exit\n");
  EXPECT_NE(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("The bytecode of code 0 (kvl_GlobalScript_main) is damaged: operand stack underflow"),
            std::string::npos)
      << r.output;
  fs::remove_all(folder);
}
#endif

}  // namespace
