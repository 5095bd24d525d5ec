// Bad game data files made from good ones: truncated, resized, with offsets and
// counts pointing outside the file. Every one must give a clear error and a
// failure result, never a crash or a read past the end (the suite also runs
// under AddressSanitizer).
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "DU_Vodire/Files/Runner/GameData.h"
#include "tools/gamedata/GameDataWriter.h"

using namespace zrpack;

namespace {

// A file with every chunk start-up reads.
std::vector<uint8_t> FullFixture(uint8_t version = 15) {
  // The version chooses the record form: 15 gives the new code, variable and function records, 14
  // the old ones. The tests that patch fixed offsets rely on the default of 15.
  GameDataWriter w;
  w.SetVersion(version);
  w.Header().projectName = "Spindrel";
  w.Header().displayName = "Spindrel";
  w.Header().roomOrder = {0, 1};
  CodeDesc c;
  c.name = "kvl_Script_a";
  // Twenty-four bytes are enough for the occurrences added below. The last one starts at byte 16
  // and its two-word instruction ends at 24, so every link lies inside the bytecode.
  c.bytecode.assign(24, 0);
  w.AddCode(c);
  w.SetVariableCounts(1, 2, 3);
  w.AddVariable({"v", 0, 100000, {{0, 0}, {0, 8}}});
  w.AddFunction({"f", {{0, 8}, {0, 16}}});
  w.AddScript({true, "a", 0, false});
  w.AddGlobalScript(0);
  w.AddGameEndScript(0);
  w.AddFeature("Steam");
  ExtensionPackageDesc p;
  p.name = "ext";
  ExtensionFileDesc f;
  f.fileName = "ext.dll";
  f.functions.push_back({"ext_fn", 1, 12, 2, "ext_fn", {2, 2}});
  p.files.push_back(f);
  p.options.push_back({true, "o", Base64Encode("1"), 1});
  w.AddExtension(p);
  w.AddChunk(Tag("OPTN")).U32(2);
  return w.Build();
}

// Copies through memcpy because the offset need not be aligned. There is no bounds check, so the
// caller must keep at + 4 within the buffer.
void SetWord(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }
uint32_t GetWord(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// Offset of the payload of the first chunk with `tag`.
size_t PayloadOf(const std::vector<uint8_t>& b, const char (&tag)[5]) {
  // Skips the container's own tag and size. A chunk is then a tag word, a size word and the
  // payload, so a chunk at offset 8 has its size at 12 and its payload at 16.
  size_t pos = 8;
  while (pos + 8 <= b.size()) {
    if (GetWord(b, pos) == Tag(tag)) return pos + 8;
    pos += 8 + GetWord(b, pos + 4);
  }
  ADD_FAILURE() << "no chunk " << tag;
  // ADD_FAILURE does not stop the test. The caller goes on with offset 0, but the test is already
  // marked as failed.
  return 0;
}

bool LoadBoth(GameData& d, std::vector<uint8_t> bytes) {
  // Selects bytecode mode, in which the code table is kept and old-format bytecode is rewritten,
  // so damaged files also go through that path.
  d.SetNativeScripts(false);
  d.SetImage(std::move(bytes));
  // The second walk runs only when the pre-pass succeeds, so after a pre-pass failure LastError
  // still holds the pre-pass message.
  return d.PrePass() && d.LoadGameData();
}

}  // namespace

// The basis for the tests below: if the undamaged fixture did not load, their expected failures
// would prove nothing about the damage.
TEST(GameDataBadInput, FixtureLoads) {
  for (uint8_t v : {14, 15}) {
    GameData d;
    EXPECT_TRUE(LoadBoth(d, FullFixture(v))) << d.LastError();
  }
}

TEST(GameDataBadInput, WrongContainerSize) {
  std::vector<uint8_t> b = FullFixture();
  SetWord(b, 4, GetWord(b, 4) + 1);
  GameData d;
  d.SetImage(b);
  EXPECT_FALSE(d.PrePass());
  // The right container size is the file size minus the 8-byte header, so one more than that is
  // b.size() - 7. For a file of 1000 bytes the message names 1000 and 993.
  const std::string expected = "Error attempting to load wad file with unexpected size " + std::to_string(b.size()) +
                               " szFORM " + std::to_string(b.size() - 7) + "\n";
  EXPECT_EQ(d.LastError(), expected);
  EXPECT_TRUE(d.Chunks().empty());  // no chunk is read
  EXPECT_FALSE(d.LoadGameData());
}

TEST(GameDataBadInput, EveryTruncationFailsCleanly) {
  const std::vector<uint8_t> full = FullFixture();
  // Lengths 0 to 8 hold no chunk at all. For them the test only asks that loading returns, and it
  // makes no claim about the result.
  for (size_t len = 0; len < full.size(); ++len) {
    std::vector<uint8_t> b(full.begin(), full.begin() + len);
    // Without this the container size check would refuse every cut file, and the chunk walk and
    // the record readers would never see the cut. Below 8 bytes there is no complete size word to
    // patch.
    if (len >= 8) SetWord(b, 4, static_cast<uint32_t>(len - 8));  // a consistent container size
    GameData d;
    bool ok = LoadBoth(d, b);
    if (len > 8) {
      // The last chunk is cut (or its header is): the walk refuses the file.
      EXPECT_FALSE(ok) << "length " << len;
      EXPECT_FALSE(d.LastError().empty()) << "length " << len;
    }
  }
}

TEST(GameDataBadInput, ChunkSizePastTheEnd) {
  std::vector<uint8_t> b = FullFixture();
  // The value is 2147483632 in decimal, as the message below prints it. It is still positive as a
  // signed number, so a mere test for negative sizes would not catch it.
  SetWord(b, 12, 0x7FFFFFF0);  // the first chunk's size
  GameData d;
  d.SetImage(b);
  EXPECT_FALSE(d.PrePass());
  EXPECT_NE(d.LastError().find("chunk GEN8 at offset 8 has size 2147483632, past the end of the file"), std::string::npos)
      << d.LastError();
}

TEST(GameDataBadInput, OffsetsAndCountsOutsideTheFile) {
  const std::vector<uint8_t> good = FullFixture();
  const uint32_t huge = static_cast<uint32_t>(good.size()) + 100;
  // Each row damages one word. In the plain list chunks word 0 is the count and byte 4 the first
  // slot. A count of 0x40000000 times 4 bytes is 2^32, which wraps to 0 in 32 bits, so a size
  // check done by 32-bit multiplication would let it through. VARI has three count words first, so
  // its first record starts at 12 and that record's first occurrence is at 28.
  struct Case {
    // An array, not a pointer, because PayloadOf takes a reference to exactly five chars: four for
    // the tag and the terminator.
    const char tag[5];
    size_t at;       // payload-relative word to corrupt
    uint32_t value;
    const char* expect;  // part of the error text
  } cases[] = {
      {"STRG", 0, 0x40000000, "string count"},
      {"STRG", 4, huge, "string 0 at offset"},
      {"CODE", 0, 0x40000000, "code count"},
      {"CODE", 4, huge, "code entry 0 at offset"},
      {"SCPT", 0, 0x40000000, "script count"},
      {"SCPT", 4, huge, "script 0 at offset"},
      {"GLOB", 0, 5, "code count 5"},
      {"KVEN", 0, 0xFFFFFFFF, "code count"},
      {"FEAT", 0, 2, "feature count"},
      {"FEAT", 4, huge, "feature flag"},
      {"FEAT", 4, 0, "has no text"},
      {"FUNC", 0, 0x40000000, "function count"},
      {"FUNC", 4, huge, "a function name"},
      {"FUNC", 12, huge, "first occurrence of function f"},
      {"VARI", 12, huge, "a variable name"},
      {"VARI", 28, huge, "first occurrence of variable v"},
      {"EXTN", 0, 0x40000000, "package count"},
      {"EXTN", 4, huge, "a package record"},
      {"GEN8", 32 * 4, 0x40000000, "too short for its room order"},
      {"GEN8", 10 * 4, huge, "the project name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tag) + " +" + std::to_string(c.at));
    // A fresh copy per row keeps the damage to a single word, so the error text can be tied to
    // that word.
    std::vector<uint8_t> b = good;
    SetWord(b, PayloadOf(b, c.tag) + c.at, c.value);
    GameData d;
    EXPECT_FALSE(LoadBoth(d, b));
    EXPECT_NE(d.LastError().find(c.expect), std::string::npos) << d.LastError();
  }
}

TEST(GameDataBadInput, CodeBytecodeOutsideTheFile) {
  std::vector<uint8_t> b = FullFixture();
  const size_t code = PayloadOf(b, "CODE");
  // The payload starts with the count, so byte 4 is the slot of entry 0, and it holds a file
  // offset rather than one relative to the chunk.
  const uint32_t entry = GetWord(b, code + 4);
  SetWord(b, entry + 4, 0x10000000);  // bytecode length
  GameData d;
  EXPECT_FALSE(LoadBoth(d, b));
  EXPECT_NE(d.LastError().find("bytecode of code entry 0"), std::string::npos) << d.LastError();
  // The fixture builds the same bytes each time, so the entry offset found above is still valid
  // here. The same GameData takes a second image and must fail on that one too.
  b = FullFixture();
  SetWord(b, entry + 12, 0x80000000);  // relative offset far before the file
  EXPECT_FALSE(LoadBoth(d, b));
}

TEST(GameDataBadInput, ExtensionListsOutsideTheFile) {
  const std::vector<uint8_t> good = FullFixture();
  // Follows file offsets down one level at a time: package slot, file list, file record, function
  // record. Lists begin with their count, so the first slot is 4 bytes in. A file record has its
  // function count at 16 and the first function slot at 20.
  const size_t extn = PayloadOf(good, "EXTN");
  const uint32_t pkg = GetWord(good, extn + 4);
  const uint32_t fileList = GetWord(good, pkg + 16);
  const uint32_t fileRec = GetWord(good, fileList + 4);
  const uint32_t fnRec = GetWord(good, fileRec + 20);
  // Here the offsets are absolute. 0x3FFFFFFF slots take 0xFFFFFFFC bytes, which still fits in 32
  // bits but wraps once a start offset is added. Likewise 0xFFFFFFF0 plus a field offset of 16
  // wraps to 0, so the checks have to hold without such sums.
  struct Case {
    uint32_t at, value;
    const char* expect;
  } cases[] = {
      {pkg + 16, 0, "lacks its file or option list"},
      {pkg + 20, 0xFFFFFFF0, "an option list"},
      {fileList, 0x3FFFFFFF, "a file list"},
      {fileList + 4, 0xFFFFFFF0, "a file record"},
      {fileRec + 16, 0x3FFFFFFF, "a function list"},
      {fileRec + 20, 0, "a function record"},
      {fnRec + 20, 0x3FFFFFFF, "an argument list"},
      {fnRec + 16, 0xFFFFFFF0, "an external function name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expect);
    std::vector<uint8_t> b = good;
    SetWord(b, c.at, c.value);
    GameData d;
    d.SetImage(b);
    // Extension records are already read in the pre-pass, so it must refuse them by itself.
    EXPECT_FALSE(d.PrePass());
    EXPECT_NE(d.LastError().find(c.expect), std::string::npos) << d.LastError();
  }
}

TEST(GameDataBadInput, SharedExtensionListsCannotBlowUp) {
  // 1000 package slots naming one package, whose 1000 file slots name one file,
  // whose 1000 function slots name one function: a million records from a file of
  // a few kilobytes. Refused by the record budget, quickly.
  GameDataWriter w;
  ChunkBuffer& e = w.AddChunk(Tag("EXTN"));
  const int n = 1000;
  e.U32(n);
  std::vector<uint32_t> pkgSlots;
  // The slots come before the record they point to, so they are reserved now and patched once its
  // position is known. Each of the three slot lists takes 4000 bytes.
  for (int i = 0; i < n; ++i) pkgSlots.push_back(e.Reserve());
  const Mark pkg = e.Here();
  for (uint32_t s : pkgSlots) e.PatchRef(s, pkg);
  // Fills the package fields before byte 16, where the file list offset belongs; the option list
  // offset follows at 20.
  e.Zeros(16);
  const uint32_t fileListSlot = e.Reserve(), optionListSlot = e.Reserve();
  e.PatchRef(fileListSlot, e.Here());
  e.U32(n);
  std::vector<uint32_t> fileSlots;
  for (int i = 0; i < n; ++i) fileSlots.push_back(e.Reserve());
  e.PatchRef(optionListSlot, e.Here());
  // An empty option list still has to exist. A package whose list offset is 0 is refused with
  // another message, and the record budget would not be reached.
  e.U32(0);
  const Mark file = e.Here();
  for (uint32_t s : fileSlots) e.PatchRef(s, file);
  // Three zero words, then one more field, put the function count at byte 16 of the file record,
  // where the reader expects it.
  e.Zeros(12);
  e.U32(1);
  e.U32(n);
  std::vector<uint32_t> fnSlots;
  for (int i = 0; i < n; ++i) fnSlots.push_back(e.Reserve());
  const Mark fn = e.Here();
  for (uint32_t s : fnSlots) e.PatchRef(s, fn);
  // One whole function record of six words. The last one, at byte 20, is the argument count, so
  // the record has no arguments.
  e.Zeros(24);
  GameData d;
  d.SetImage(w.Build());
  EXPECT_FALSE(d.PrePass());
  EXPECT_NE(d.LastError().find("more entries than the file can"), std::string::npos) << d.LastError();
}

TEST(GameDataBadInput, OccurrenceChainsLeavingTheFileAreRefused) {
  std::vector<uint8_t> b = FullFixture();
  GameData d;
  ASSERT_TRUE(LoadBoth(d, b));
  // Gives the file offset of the first occurrence. The link sits in the word after it, with the
  // distance to the next occurrence in the low 27 bits. 0x07FFFFF0 fits in those bits and means a
  // jump of 134217712 bytes, far past the end of this small file.
  const GameDataVariable v = d.Variables().variables[0];
  // Point the first link far away.
  SetWord(b, v.firstOccurrence + 4, 0x07FFFFF0);
  GameData e;
  ASSERT_TRUE(LoadBoth(e, b));  // the chain is followed by linking, not by the load
  std::vector<uint32_t> occ;
  EXPECT_FALSE(e.VariableOccurrences(e.Variables().variables[0], &occ));
}

TEST(GameDataBadInput, RandomCorruptionNeverCrashes) {
  const std::vector<uint8_t> good = FullFixture();
  // The fixed seed makes a failing round repeatable with the same standard library. The
  // distributions may give other numbers with another one.
  std::mt19937 rng(12345);
  // Starts at 8 to leave the container tag and size alone. Damage there could end a round at the
  // size check before any chunk is read.
  std::uniform_int_distribution<size_t> pos(8, good.size() - 1);
  std::uniform_int_distribution<int> byte(0, 255);
  int failures = 0;
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> b = good;
    // One to four bytes per round; round 5, for example, changes 1 + 5 % 4 = 2. A random byte can
    // equal the old one or land in a plain value, so a round may still load.
    const int flips = 1 + round % 4;
    for (int i = 0; i < flips; ++i) b[pos(rng)] = static_cast<uint8_t>(byte(rng));
    GameData d;
    if (!LoadBoth(d, b)) {
      ++failures;
      EXPECT_FALSE(d.LastError().empty());
    }
    std::vector<uint32_t> occ;
    // Runs after failed loads too: whatever tables such a load leaves behind must still be
    // possible to walk without leaving the image. The results are ignored on purpose.
    for (const auto& v : d.Variables().variables) d.VariableOccurrences(v, &occ);
    for (const auto& f : d.Functions().functions) d.FunctionOccurrences(f, &occ);
  }
  EXPECT_GT(failures, 0);
}
