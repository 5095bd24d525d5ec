// UTF-8 walking, encoding, counting and comparison.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Support/UTF8.h"

namespace {

TEST(Utf8, DecodeByLeadByte) {
  struct Case {
    const char* text;
    uint32_t cp;
    int bytes;
  } cases[] = {
      {"A", 'A', 1},
      {"\xC3\xA9", 0xE9, 2},                 // é
      {"\xE2\x82\xAC", 0x20AC, 3},           // €
      {"\xF0\x9F\x98\x80", 0x1F600, 4},      // emoji
      {"\x80\x80", 0x00, 2},                 // continuation byte as lead: two bytes
      {"\xA0\x81\x82", (1 << 6) | 2, 3},       // bit 5 set: three bytes
      {"\xF8\x81\x82", (0x8 << 12) | (1 << 6) | 2, 3},  // 0xF8..0xFF: three bytes
      {"\xC3", 0x03, 1},                     // cut short by the terminator
      {"\xE2\x82", (0x2 << 6) | 0x2, 2},
      {"", 0, 0},
  };
  for (const Case& c : cases) {
    const char* p = c.text;
    EXPECT_EQ(UTF8_PeekChar(p), c.cp) << c.text;
    const uint32_t cp = UTF8_GetChar(&p);
    EXPECT_EQ(cp, c.cp);
    EXPECT_EQ(p - c.text, c.bytes) << "bytes of " << c.cp;
    EXPECT_LE(p, c.text + std::strlen(c.text));  // never past the terminator
  }
}

TEST(Utf8, EncodeRoundTrips) {
  const uint32_t cps[] = {0, 0x41, 0x7F, 0x80, 0x7FF, 0x800, 0xFFFF, 0x10000, 0x10FFFF, 0xD800};
  for (uint32_t cp : cps) {
    char buf[8] = {};
    char* p = buf;
    UTF8_AddChar(&p, cp);
    EXPECT_EQ(p - buf, UTF8_EncodedLength(cp));
    const char* q = buf;
    if (cp != 0) {
      EXPECT_EQ(UTF8_GetChar(&q), cp);
    }
  }
  char buf[8] = {};
  char* p = buf;
  UTF8_AddChar(&p, 0x20AC);
  EXPECT_STREQ(buf, "\xE2\x82\xAC");
}

TEST(Utf8, LengthCountsNonContinuationBytes) {
  const char* texts[] = {"", "a", "h\xC3\xA9llo", "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC", "\x80\x80\x80",
                         "0123456789abcdef0123456789abcdef\xF0\x9F\x98\x80xyz\xC3\xA9"};
  for (const char* t : texts) EXPECT_EQ(UTF8_Length(t), UTF8_LengthSimple(t)) << t;
  EXPECT_EQ(UTF8_Length("h\xC3\xA9llo"), 5);
  EXPECT_EQ(UTF8_Length(nullptr), 0);
  // Every alignment and every length around the word size.
  std::string base;
  for (int i = 0; i < 40; ++i) base += (i % 3 == 0) ? "\xC3\xA9" : "x";
  std::vector<char> buf(base.size() + 16);
  for (size_t shift = 0; shift < 8; ++shift) {
    for (size_t len = 0; len <= base.size(); ++len) {
      std::memcpy(buf.data() + shift, base.data(), len);
      buf[shift + len] = '\0';
      ASSERT_EQ(UTF8_Length(buf.data() + shift), UTF8_LengthSimple(buf.data() + shift));
    }
  }
}

TEST(Utf8, Comparisons) {
  EXPECT_EQ(UTF8_StrNCmp("abc", "abd", 2), 0);
  EXPECT_LT(UTF8_StrNCmp("abc", "abd", 3), 0);
  EXPECT_EQ(UTF8_StrNCmp("\xE2\x82\xAC", "a", 1), 0x20AC - 'a');
  EXPECT_EQ(UTF8_StrNCmp("abc", "abc", 100), 0);
  EXPECT_NE(UTF8_StrNCmp("a", "b", 0), 0);  // at least one pair is compared
  EXPECT_EQ(UTF8_StrICmp("HeLLo", "hello"), 0);
  EXPECT_EQ(UTF8_StrICmp("\xC3\x89t\xC3\xA9", "\xC3\xA9T\xC3\x89"), 0);  // Été
  EXPECT_NE(UTF8_StrICmp("abc", "abd"), 0);
  EXPECT_NE(UTF8_StrICmp("abc", "ab"), 0);
  const char* path = "a/b\\c\xE2\x82\xAC/d";
  EXPECT_EQ(UTF8_StrRChr2(path, '/', '\\'), path + 8);
  EXPECT_EQ(UTF8_StrRChr2("abc", '/', '\\'), nullptr);
}

TEST(Utf8, CaseMappingAndWhitespace) {
  EXPECT_EQ(UTF8_ToLower('A'), static_cast<uint32_t>('a'));
  EXPECT_EQ(UTF8_ToUpper(0xE9), 0xC9u);
  EXPECT_EQ(UTF8_ToLower(0x1E9E), 0xDFu);   // capital sharp s: 3 bytes to 2
  EXPECT_EQ(UTF8_ToLower(0x10400), 0x10400u);  // above the BMP: unchanged
  const uint32_t white[] = {9, 10, 13, 32, 0x85, 0xA0, 0x1680, 0x180E, 0x2000, 0x200B, 0x200D,
                            0x2028, 0x2029, 0x202F, 0x205F, 0x2060, 0x3000, 0xFEFF};
  for (uint32_t c : white) EXPECT_TRUE(UTF8_IsWhitespaceCode(c)) << std::hex << c;
  const uint32_t notWhite[] = {0, 'a', 8, 14, 0xAD, 0x200E, 0x1FFF, 0x3001};
  for (uint32_t c : notWhite) EXPECT_FALSE(UTF8_IsWhitespaceCode(c)) << std::hex << c;
  EXPECT_TRUE(UTF8_IsWhitespace("\xE3\x80\x80x"));
}

// The fast count agrees with the walk wherever it answers, and answers for
// well-formed text.
TEST(Utf8, CountStartsAgreesWithTheWalk) {
  uint32_t seed = 99;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  const char* pieces[] = {"a", "bc", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\x80", "\xC3", "\xFF", "0123456789"};
  int answered = 0;
  for (int round = 0; round < 400; ++round) {
    std::string t;
    const bool wellFormed = round % 2 == 0;
    const int n = static_cast<int>(next() % 60);
    for (int i = 0; i < n; ++i) t += pieces[next() % (wellFormed ? 5 : 9)];
    t += "x";
    for (size_t pos = 0; pos < t.size(); ++pos) {
      int64_t fast = -1, chunked = -1;
      const bool a = UTF8_CountStarts(t.c_str(), t.c_str() + pos, &fast);
      const bool b = UTF8_CountStarts(t.c_str(), t.c_str() + pos, &chunked, t.c_str() + t.size());
      ASSERT_EQ(a, b) << round << " " << pos;  // reading whole chunks changes nothing
      if (a) {
        ASSERT_EQ(fast, chunked);
      }
      if (!a) {
        EXPECT_FALSE(wellFormed && (static_cast<uint8_t>(t[pos]) & 0xC0) != 0x80) << round << " " << pos;
        continue;
      }
      ++answered;
      // The walk must land on pos after exactly that many characters.
      int64_t skipped = 0;
      EXPECT_EQ(UTF8_Skip(t.c_str(), fast, &skipped), t.c_str() + pos) << round << " " << pos;
    }
  }
  EXPECT_GT(answered, 1000);
}

// The one-pass search agrees with a plain walk wherever it answers, at every
// alignment, and answers for well-formed text.
TEST(Utf8, SkipAndPrevStopAtTheEnds) {
  const char* t = "a\xC3\xA9" "b";
  int64_t skipped = 0;
  EXPECT_EQ(UTF8_Skip(t, 2, &skipped), t + 3);
  EXPECT_EQ(skipped, 2);
  EXPECT_EQ(UTF8_Skip(t, 10, &skipped), t + 4);
  EXPECT_EQ(skipped, 3);
  EXPECT_EQ(UTF8_Prev(t, t + 3), t + 1);
  EXPECT_EQ(UTF8_Prev(t, t), t);
}

}  // namespace
