// CRC-32, string hashes and the small utilities.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "DU_Vodire/Files/Run/Hash.h"
#include "DU_Vodire/Platform/MemoryManager.h"

namespace {

// CRC-32 by its definition, bit by bit (no table, no final inversion).
uint32_t BitwiseCrc(const std::string& s) {
  // The register starts with all bits set and is returned as it is, so empty input gives
  // 0xFFFFFFFF.
  uint32_t crc = 0xFFFFFFFFu;
  // The byte must be unsigned: a signed char of 0x80 or more would be sign-extended and disturb
  // the upper 24 bits.
  for (unsigned char byte : s) {
    crc ^= byte;
    for (int k = 0; k < 8; ++k) crc = (crc & 1u) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return crc;
}

// Takes ownership of text: the bytes are copied before the block goes back to MemoryManager. Null
// becomes "<null>", so a test can tell a null result from an empty string.
std::string TakeText(char* text) {
  std::string s = text != nullptr ? text : "<null>";
  if (text != nullptr) MemoryManager::Free(text);
  return s;
}

}  // namespace

TEST(Crc32, KnownValuesWithoutFinalInversion) {
  EXPECT_EQ(CRC32_String("abc"), 0xCADBBE3Du);        // standard CRC-32 0x352441C2, not inverted
  EXPECT_EQ(CRC32_String("123456789"), 0x340BC6D9u);  // standard check value 0xCBF43926, not inverted
  EXPECT_EQ(CRC32_String("a"), 0x174841BCu);
  EXPECT_EQ(CRC32_String("The quick brown fox jumps over the lazy dog"), 0xBEB05CC6u);
  EXPECT_EQ(CRC32_Buffer("abc", 3), 0xCADBBE3Du);
}

TEST(Crc32, MatchesTheBitwiseDefinition) {
  std::string s;
  for (int i = 0; i < 300; ++i) {
    // Since 37 is odd, 256 steps in a row produce every byte value, zero and those above 0x7F
    // included. Each pass checks a prefix one byte longer, from 1 to 300.
    s.push_back(static_cast<char>((i * 37 + 11) & 0xFF));
    ASSERT_EQ(CRC32_Buffer(s.data(), static_cast<int32_t>(s.size())), BitwiseCrc(s)) << "length " << s.size();
  }
}

TEST(Crc32, EmptyInputs) {
  EXPECT_EQ(CRC32_String(nullptr), 0xFFFFFFFFu);
  EXPECT_EQ(CRC32_String(""), 0xFFFFFFFFu);
  EXPECT_EQ(CRC32_Buffer("abc", 0), 0xFFFFFFFFu);
  // A negative length counts as empty, and a null buffer gives the same start value even with a
  // positive length.
  EXPECT_EQ(CRC32_Buffer("abc", -5), 0xFFFFFFFFu);
  EXPECT_EQ(CRC32_Buffer(nullptr, 4), 0xFFFFFFFFu);
}

TEST(Crc32, BufferStopsAtLengthNotAtZeroBytes) {
  const char bytes[] = {'a', 0, 'b'};
  // The length argument keeps the zero byte in the string. CRC32_String stops at that byte and
  // sees only "a", hence the different value below.
  EXPECT_EQ(CRC32_Buffer(bytes, 3), BitwiseCrc(std::string(bytes, 3)));
  EXPECT_NE(CRC32_Buffer(bytes, 3), CRC32_String(bytes));
}

TEST(Crc32, TableBuildsOnceFromManyThreads) {
  std::vector<std::thread> threads;
  // Sized in advance so that each thread writes its own element and the vector never reallocates
  // while they run.
  std::vector<uint32_t> results(8);
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&results, i] {
      CRC32_InitTable();
      results[i] = CRC32_String("abc");
    });
  // All threads must be joined before results is read.
  for (auto& t : threads) t.join();
  for (uint32_t r : results) EXPECT_EQ(r, 0xCADBBE3Du);
}

TEST(Murmur, KnownValues) {
  EXPECT_EQ(HashString("abc"), 0xB3DD93FAu);
  // With no input bytes only the seed and the length reach the final mixing, which maps zero to
  // zero.
  EXPECT_EQ(MurmurHash3_x86_32("", 0, 0), 0u);
  EXPECT_EQ(MurmurHash3_x86_32("", 0, 1), 0x514E28B7u);
  EXPECT_EQ(MurmurHash3_x86_32("", 0, 0xFFFFFFFFu), 0x81F16F39u);
  // 13 bytes make three 4-byte blocks and a one-byte tail, so both paths are used.
  EXPECT_EQ(MurmurHash3_x86_32("Hello, world!", 13, 1234), 0xFAF6CDB3u);
  EXPECT_EQ(HashString("The quick brown fox jumps over the lazy dog"), 0x2E4FF723u);
  EXPECT_EQ(HashString(nullptr), HashString(""));
}

TEST(StringEqualsTest, ComparesByteByByte) {
  EXPECT_TRUE(StringEquals("abc", "abc"));
  EXPECT_FALSE(StringEquals("abc", "abd"));
  EXPECT_FALSE(StringEquals("abc", "ab"));
  EXPECT_FALSE(StringEquals("ab", "abc"));
  EXPECT_TRUE(StringEquals("", ""));
  EXPECT_TRUE(StringEquals(nullptr, nullptr));
  // Null and "" are different here although HashString gives them the same hash, so an equal hash
  // does not imply equal strings.
  EXPECT_FALSE(StringEquals(nullptr, ""));
  EXPECT_FALSE(StringEquals("ABC", "abc"));
}

TEST(NextPowerOfTwoTest, Values) {
  EXPECT_EQ(NextPowerOfTwo(1), 1u);
  EXPECT_EQ(NextPowerOfTwo(5), 8u);
  EXPECT_EQ(NextPowerOfTwo(1024), 1024u);
  EXPECT_EQ(NextPowerOfTwo(1025), 2048u);
  // Zero stays zero and is not raised to 1, so a caller that needs a non-zero size must handle it.
  EXPECT_EQ(NextPowerOfTwo(0), 0u);
  EXPECT_EQ(NextPowerOfTwo(2), 2u);
  EXPECT_EQ(NextPowerOfTwo(3), 4u);
  // The largest power of two that fits in 32 bits is returned unchanged.
  EXPECT_EQ(NextPowerOfTwo(0x80000000u), 0x80000000u);
}

TEST(FilenameGetDirectory, Paths) {
  EXPECT_EQ(TakeText(Filename_GetDirectory("C:\\games\\data.win", false)), "C:\\games");
  EXPECT_EQ(TakeText(Filename_GetDirectory("C:\\games\\data.win", true)), "C:\\games\\");
  EXPECT_EQ(TakeText(Filename_GetDirectory("/home/a/b/file.txt", true)), "/home/a/b/");
  // Both separators count and the last one decides: the cut is at the backslash. Looking for
  // slashes alone would give "a".
  EXPECT_EQ(TakeText(Filename_GetDirectory("a/b\\c", false)), "a/b");
  EXPECT_EQ(TakeText(Filename_GetDirectory("file.txt", true)), "");
  EXPECT_EQ(TakeText(Filename_GetDirectory("file.txt", false)), "");
  // The only separator is the first character, so dropping it leaves nothing, while keeping it
  // gives the root "/".
  EXPECT_EQ(TakeText(Filename_GetDirectory("/file", false)), "");
  EXPECT_EQ(TakeText(Filename_GetDirectory("/file", true)), "/");
  EXPECT_EQ(TakeText(Filename_GetDirectory(nullptr, true)), "");
}

TEST(GetEnvUTF8Test, ReadsOrGivesNull) {
  ::setenv("SPD_RANDOM_TEST_VAR", "h\xC3\xA9llo", 1);
  // The UTF-8 bytes must come back unchanged, in a block that the caller frees.
  EXPECT_EQ(TakeText(GetEnvUTF8("SPD_RANDOM_TEST_VAR")), "h\xC3\xA9llo");
  ::unsetenv("SPD_RANDOM_TEST_VAR");
  EXPECT_EQ(GetEnvUTF8("SPD_RANDOM_TEST_VAR"), nullptr);
  EXPECT_EQ(GetEnvUTF8(nullptr), nullptr);
}

TEST(TextNarrowWideTest, KeepsTheLowByte) {
  EXPECT_EQ(TakeText(Text_NarrowWide(u"C:\\dir\\x.txt")), "C:\\dir\\x.txt");
  const char16_t wide[] = {0x0141, 0x00E9, 0x0041, 0};
  // 0x0141 loses its high byte and becomes 0x41, the same as a real 'A', so narrowing cannot be
  // undone. 0x00E9 becomes the single byte 0xE9, not a UTF-8 pair.
  EXPECT_EQ(TakeText(Text_NarrowWide(wide)), std::string("\x41\xE9\x41"));
  // Null stays null here, whereas Filename_GetDirectory turns it into an empty string.
  EXPECT_EQ(Text_NarrowWide(nullptr), nullptr);
  EXPECT_FALSE(Stub_ReturnFalse());
}
