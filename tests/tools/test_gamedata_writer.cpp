// The game data writer: exact bytes of small files, and descriptions it refuses.
#include <gtest/gtest.h>

#include <cstring>

#include "tools/gamedata/GameDataWriter.h"

using namespace zrpack;

namespace {

struct Expect {
  std::vector<uint8_t> b;
  void u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void tag(const char* t) { b.insert(b.end(), t, t + 4); }
  void text(const char* t, size_t n) { b.insert(b.end(), t, t + n); }
};

uint32_t Word(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

}  // namespace

TEST(GameDataWriter, MinimalFileIsByteExact) {
  GameDataWriter w;
  HeaderDesc& h = w.Header();
  h.lastInstanceId = 7;
  h.secondIdCounter = 8;
  h.gameId = 9;
  h.windowWidth = 640;
  h.windowHeight = 480;
  h.optionFlags = 1;
  h.inputValue = 0x0000000500000006ll;
  h.gameSpeed = 30.0f;
  std::vector<uint8_t> got = w.Build();

  Expect e;
  e.tag("FORM");
  e.u32(8 + 176 + 8 + 4);
  e.tag("GEN8");
  e.u32(176);
  e.u32(15 << 8);  // word 0: version 15
  e.u32(0);        // 1
  e.u32(0);        // 2 configuration name: none
  e.u32(7);
  e.u32(8);
  e.u32(9);        // 3-5
  for (int i = 6; i <= 10; ++i) e.u32(0);  // 6-9 reserved, 10 project name: none
  for (int i = 11; i <= 14; ++i) e.u32(0);
  e.u32(640);
  e.u32(480);
  e.u32(1);        // 15-17
  for (int i = 18; i <= 27; ++i) e.u32(0);  // 18-24 reserved, 25 display name, 26-27
  e.u32(6);
  e.u32(5);        // 28-29
  e.u32(0);
  e.u32(0);        // 30, 31
  e.u32(0);        // 32: no rooms
  for (int i = 0; i < 10; ++i) e.u32(0);  // five reserved 64-bit words
  e.u32(0x41F00000u);  // 30.0f
  e.tag("STRG");
  e.u32(4);
  e.u32(0);
  ASSERT_EQ(got.size(), e.b.size());
  EXPECT_EQ(got, e.b);
}

TEST(GameDataWriter, StringsAreLengthPrefixedAndTextsPointPastTheLength) {
  GameDataWriter w;
  w.OmitHeader();
  w.AddString("ab");
  w.AddFeature("ab");   // the same text: shared
  w.AddFeature("xyz");  // a new text: appended to the table
  std::vector<uint8_t> got = w.Build();

  Expect e;
  e.tag("FORM");
  e.u32(0);  // patched below
  e.tag("FEAT");
  e.u32(12);
  e.u32(2);
  const uint32_t strgPayload = 8 + 8 + 12 + 8;
  // STRG: count 2, two offsets, {2,"ab\0",pad} at +12, {3,"xyz\0"} at +20
  e.u32(strgPayload + 12 + 4);
  e.u32(strgPayload + 20 + 4);
  e.tag("STRG");
  e.u32(28);
  e.u32(2);
  e.u32(strgPayload + 12);
  e.u32(strgPayload + 20);
  e.u32(2);
  e.text("ab\0\0", 4);
  e.u32(3);
  e.text("xyz\0", 4);
  uint32_t size = static_cast<uint32_t>(e.b.size() - 8);
  std::memcpy(e.b.data() + 4, &size, 4);
  EXPECT_EQ(got, e.b);
}

TEST(GameDataWriter, HeaderLengthPerVersion) {
  // Words in the header chunk: room order word + 1 + N (+ 11 from version 14).
  struct Case {
    uint8_t v;
    uint32_t words;
  } cases[] = {{0, 12}, {7, 12}, {8, 26}, {9, 26}, {10, 27}, {11, 29}, {12, 31}, {13, 32}, {14, 44}, {15, 44}, {16, 44}};
  for (const Case& c : cases) {
    GameDataWriter w;
    w.SetVersion(c.v);
    w.Header().roomOrder = {4, 5};
    ChunkBuffer out(Tag("GEN8"));
    w.BuildHeader(out);
    EXPECT_EQ(out.Size(), (c.words + 2) * 4) << "version " << int(c.v);
  }
}

TEST(GameDataWriter, ChunkOrderCanBeChosen) {
  GameDataWriter w;
  w.AddGlobalScript(1);
  w.SetChunkOrder({Tag("STRG"), Tag("GLOB")});
  std::vector<uint8_t> b = w.Build();
  EXPECT_EQ(Word(b, 8), Tag("STRG"));
  EXPECT_EQ(Word(b, 8 + 8 + 4), Tag("GLOB"));
  EXPECT_EQ(Word(b, 8 + 8 + 4 + 8 + 8), Tag("GEN8"));
  EXPECT_EQ(Word(b, 4), b.size() - 8);
}

TEST(GameDataWriter, RefusesWhatTheFileCannotHold) {
  {
    GameDataWriter w;
    w.AddFeature(std::string("a\0b", 3));
    EXPECT_THROW(w.Build(), WriterError);
  }
  {
    GameDataWriter w;  // occurrence in a code entry that does not exist
    w.AddVariable({"x", 0, 0, {{3, 0}}});
    EXPECT_THROW(w.Build(), WriterError);
  }
  {
    GameDataWriter w;  // occurrence past the end of the bytecode
    CodeDesc c;
    c.bytecode.assign(8, 0);
    w.AddCode(c);
    w.AddVariable({"x", 0, 0, {{0, 4}}});
    EXPECT_THROW(w.Build(), WriterError);
  }
  {
    GameDataWriter w;  // chain not in file order
    CodeDesc c;
    c.bytecode.assign(16, 0);
    w.AddCode(c);
    w.AddFunction({"f", {{0, 8}, {0, 0}}});
    EXPECT_THROW(w.Build(), WriterError);
  }
}

TEST(GameDataWriter, Base64) {
  EXPECT_EQ(Base64Encode(""), "");
  EXPECT_EQ(Base64Encode("f"), "Zg==");
  EXPECT_EQ(Base64Encode("fo"), "Zm8=");
  EXPECT_EQ(Base64Encode("foo"), "Zm9v");
  EXPECT_EQ(Base64Encode("True"), "VHJ1ZQ==");
}
