// Line information of bytecode and the bytecode listing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Debug/Debug_CodeInfo.h"

namespace {

std::vector<uint8_t> Table(std::initializer_list<std::pair<int32_t, int32_t>> pairs) {
  std::vector<uint8_t> bytes;
  for (auto [o, p] : pairs) {
    const VMLinePair pair{o, p};
    const size_t at = bytes.size();
    bytes.resize(at + sizeof pair);
    std::memcpy(bytes.data() + at, &pair, sizeof pair);
  }
  return bytes;
}

TEST(CodeLineInfo, FindsTheLastPairNotBeyondTheOffset) {
  const std::vector<uint8_t> t = Table({{4, 10}, {12, 20}, {40, 30}});
  struct Case {
    int32_t offset;
    int32_t position;  // -1: no pair
  } cases[] = {{0, -1}, {3, -1}, {4, 10}, {11, 10}, {12, 20}, {39, 20}, {40, 30}, {1000, 30}};
  for (const Case& c : cases) {
    const VMLinePair* p = VM_FindLineInfo(t.data(), t.size(), c.offset);
    if (c.position < 0)
      EXPECT_EQ(p, nullptr) << c.offset;
    else if (p != nullptr)
      EXPECT_EQ(p->position, c.position) << c.offset;
    else
      ADD_FAILURE() << "no pair at " << c.offset;
  }
  EXPECT_EQ(VM_FindLineInfo(nullptr, 0, 5), nullptr);
  EXPECT_EQ(VM_FindLineInfo(t.data(), 7, 5), nullptr);  // no whole pair
}

TEST(CodeLineInfo, MapsPositionsToLinesWithAndWithoutDirectives) {
  static const char kPlain[] = "a = 1;\nb = 2;\n\nc = 3;";
  // A line of one tab, the directive, a file name and 40, then two lines.
  static const char kDirective[] = "x = 0;\n\t#line gen.txt 40\ny = 1;\nz = 2;";
  struct Case {
    const char* text;
    int32_t position;
    int32_t line;
    const char* file;
  } cases[] = {
      // A line feed belongs to the line after it; the text's end is outside it.
      {kPlain, 0, 1, ""},  {kPlain, 5, 1, ""},  {kPlain, 6, 2, ""},  {kPlain, 7, 2, ""}, {kPlain, 13, 3, ""},
      {kPlain, 14, 4, ""}, {kPlain, 20, 4, ""}, {kPlain, 21, -1, ""},
      {kDirective, 3, 1, ""}, {kDirective, 8, 40, "gen.txt"}, {kDirective, 20, 40, "gen.txt"},
      {kDirective, 26, 41, "gen.txt"}, {kDirective, 33, 42, "gen.txt"},
  };
  for (const Case& c : cases) {
    VMLinePair pair{0, c.position};
    std::string file;
    EXPECT_EQ(VM_MapLineDirective(&pair, c.text, &file), c.line) << c.text << " @" << c.position;
    EXPECT_EQ(file, c.file) << c.position;
  }
  EXPECT_EQ(VM_MapLineDirective(nullptr, kPlain), -1);
  EXPECT_STREQ(VM_GetSourceLine(nullptr, kPlain), "<unknown source line>");
}

TEST(CodeLineInfo, SourceLineOfAPositionCountsCodePoints) {
  // Two-byte characters before the line: positions count characters, not bytes.
  static const char kText[] = "\xc3\xa9\xc3\xa9\nsecond line\nthird";
  struct Case {
    int32_t position;
    const char* line;
  } cases[] = {{0, "\xc3\xa9\xc3\xa9"}, {3, "second line"}, {14, "second line"}, {15, "third"}, {99, "third"}};
  for (const Case& c : cases) {
    VMLinePair pair{0, c.position};
    EXPECT_STREQ(VM_GetSourceLine(&pair, kText), c.line) << c.position;
  }
  // A line longer than the buffer is cut at 255 bytes.
  const std::string longLine(400, 'q');
  VMLinePair pair{0, 3};
  EXPECT_EQ(std::strlen(VM_GetSourceLine(&pair, longLine.c_str())), 255u);
}

std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> out(words.size() * 4);
  size_t i = 0;
  for (uint32_t w : words) std::memcpy(out.data() + 4 * i++, &w, 4);
  return out;
}

// The listing line without its address column.
std::string ListOne(const std::vector<uint8_t>& code, uint32_t offset, uint32_t* next = nullptr) {
  std::string out;
  const uint32_t n = VM_ListInstruction(code.data(), static_cast<uint32_t>(code.size()), offset, out);
  if (next != nullptr) *next = n;
  return out.substr(out.find(']') + 2);
}

TEST(BytecodeListing, ListsNamesSuffixesOperandsAndBranchTargets) {
  struct Case {
    std::vector<uint8_t> code;
    uint32_t offset;
    const char* line;
  } cases[] = {
      // push.i 7: the 16-bit data
      {Words({0x84020007u}), 0, "00000000 : 07000284                 push.i.i  7\n"},
      // push.b with an inline boolean operand: true or false alone
      {Words({0xC3040000u, 1}), 0, "00000000 : 000004c301000000         push.b.b  true\n"},
      {Words({0xC3040000u, 0}), 0, "00000000 : 000004c300000000         push.b.b  false\n"},
      // add: both type suffixes, type 1 (low nibble) first
      {Words({0x0C020000u}), 0, "00000000 : 0000020c                 add.i.d   \n"},
      // a branch at offset 16 whose field encodes -4 words lands at 0
      {Words({0, 0, 0, 0, 0xB6000000u | 0x7FFFFCu}), 16, "00000010 : fcff7fb6                 b         0x00000000\n"},
      // break sub-codes by their data
      {Words({0xFF0FFFFFu}), 0, "00000000 : ffff0fff                 chkindex  \n"},
      {Words({0xFF0F0000u}), 0, "00000000 : 00000fff                 break     \n"},
      // push.e: the immediate type carries its value in the 16-bit data
      {Words({0xC00FFFFEu}), 0, "00000000 : feff0fc0                 push.e    -2\n"},
      // an unknown opcode
      {Words({0x01000000u}), 0, "00000000 : 00000001                 unknown.d.d\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(ListOne(c.code, c.offset), c.line);
}

TEST(BytecodeListing, InstructionCutShortEndsTheListing) {
  // push.d announces an 8-byte operand but only 4 bytes follow.
  const std::vector<uint8_t> code = Words({0xC0000000u, 0x12345678u});
  uint32_t next = 0;
  const std::string line = ListOne(code, 0, &next);
  EXPECT_EQ(next, code.size());
  EXPECT_NE(line.find("push.d"), std::string::npos);
  const std::string all = VM_ListCode(code.data(), static_cast<uint32_t>(code.size()));
  EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 1);
  // A block of a whole and a broken word lists the first and stops.
  std::vector<uint8_t> odd = Words({0x84020001u});
  odd.push_back(0xAA);
  EXPECT_EQ(VM_ListCode(odd.data(), static_cast<uint32_t>(odd.size())).find("push.i.i  1\n") != std::string::npos, true);
}

TEST(BytecodeListing, NamesOfOpcodesAndSuffixes) {
  struct Case {
    uint32_t op, data;
    const char* name;
  } cases[] = {{5, 0, "popv"}, {153, 0, "call"}, {217, 0, "call"}, {194, 0, "push.g"}, {255, 0xFFF5, "pushref"},
               {255, 0xFFFE, "pushaf"}, {255, 0x1234, "break"}, {100, 0, "unknown"}};
  for (const Case& c : cases) EXPECT_STREQ(VM_OpcodeName(c.op, c.data), c.name);
  EXPECT_STREQ(VM_TypeSuffix(7), ".ds");
  EXPECT_STREQ(VM_TypeSuffix(12), "");
  EXPECT_STREQ(VM_TypeSuffix(15), ".e");
}

}  // namespace
