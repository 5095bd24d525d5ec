// Memory streams: values, strings, hexadecimal text, growth and inflation.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Support/Support_Stream.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "tests/common/recording_console.h"

namespace {

// WriteHexString hands back text that the caller frees through MemoryManager, or null when there
// is nothing to write. The round trip test goes on writing after this call, so it also relies on
// the stream position being left alone.
std::string Hex(TStream& s) {
  char* text = nullptr;
  s.WriteHexString(&text);
  std::string out = text ? text : "(null)";
  if (text) MemoryManager::Free(text);
  return out;
}

TEST(Stream, ValuesRoundTripLittleEndian) {
  TStream s;
  s.WriteInteger(1);
  EXPECT_EQ(Hex(s), "01000000");
  s.WriteInt64(-2);
  s.WriteReal(2.5);
  s.WriteString("abc");
  s.WriteString(nullptr);
  s.Seek(0, 0);
  EXPECT_EQ(s.ReadInteger(), 1);
  EXPECT_EQ(s.ReadInt64(), -2);
  EXPECT_EQ(s.ReadReal(), 2.5);
  char* text = nullptr;
  s.ReadString(&text);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "abc");
  MemoryManager::Free(text);
  // text still holds the freed pointer here, so the null expected next also proves that ReadString
  // overwrites its out parameter for a null string.
  s.ReadString(&text);
  EXPECT_EQ(text, nullptr);
}

TEST(Stream, GrowsByDoublingFromZero) {
  TStream s;
  std::vector<int64_t> sizes;
  for (int i = 0; i < 5; ++i) {
    s.WriteInteger(i);
    sizes.push_back(s.GetSize());
  }
  // The writes need 4, 8, 12, 16 and 20 bytes. The third doubles 8 to 16, the fourth fits exactly
  // and the fifth doubles 16 to 32.
  EXPECT_EQ(sizes, (std::vector<int64_t>{4, 8, 16, 16, 32}));
  // A string grows the buffer for its count as an integer does, then for its
  // bytes as a buffer does.
  struct Case {
    const char* text;
    int64_t size;
  } strings[] = {{"abc", 8}, {"", 4}, {"abcdefghijklm", 17}, {"abcdefghijklmnopqrstu", 25}};
  // After the 4 byte count, "abc" needs 7 bytes and doubling gives 8; 13 characters need 17, more
  // than the doubled 8, so the size becomes exactly 17.
  for (const Case& c : strings) {
    TStream t;
    t.WriteString(c.text);
    EXPECT_EQ(t.GetSize(), c.size) << c.text;
    EXPECT_EQ(t.GetPosition(), 4 + static_cast<int64_t>(std::strlen(c.text))) << c.text;
  }
}

TEST(Stream, SeekAndReadsAtTheEnd) {
  TStream s(10);
  // Origin 2 counts from the end: 10 - 4 = 6.
  EXPECT_EQ(s.Seek(-4, 2), 6);
  EXPECT_EQ(s.Seek(1, 7), 6);  // unknown origin: unchanged
  s.Seek(0, 2);
  EXPECT_EQ(s.ReadInteger(), 0);
  EXPECT_EQ(s.GetPosition(), 10);
  // A value cut by the end reads the bytes that are there and stops at the end.
  s.Seek(8, 0);
  // Only two of the eight bytes exist. The result is 0 because a stream created with a size starts
  // zeroed.
  EXPECT_EQ(s.ReadInt64(), 0);
  EXPECT_EQ(s.GetPosition(), 10);
}

TEST(Stream, StringCountLargerThanTheDataReadsWhatIsThere) {
  TStream s;
  s.WriteInteger(1000000);
  s.WriteBuffer("xy", 2);
  // The view ends at the write position, 6, not at GetSize, because growth leaves spare bytes that
  // would otherwise count as string data.
  TStream view(s.GetData(), s.GetPosition(), true);
  char* text = nullptr;
  view.ReadString(&text);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "xy");
  MemoryManager::Free(text);
}

TEST(Stream, HexTextIn) {
  struct Case {
    const char* text;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"0aFfz1", {0x0A, 0xFF}},
      {"00112", {0x00, 0x11}},  // a lone last digit is ignored
      {"zz", {}},
  };
  // Parsing stops at the first character that is not a hex digit, so "0aFfz1" gives two bytes and
  // its final 1 is never reached.
  for (const Case& c : cases) {
    TStream s;
    s.ReadHexString(c.text);
    EXPECT_EQ(s.GetSize(), static_cast<int64_t>(c.bytes.size())) << c.text;
    EXPECT_EQ(s.GetPosition(), 0);
    for (size_t i = 0; i < c.bytes.size(); ++i) EXPECT_EQ(s.GetData()[i], c.bytes[i]) << c.text;
  }
  TStream empty;
  empty.ReadHexString("");
  EXPECT_EQ(Hex(empty), "(null)");
}

TEST(Stream, InflatesALengthPrefixedZlibStream) {
  test_common::RecordingConsole console;
  std::string plain(50000, 'q');
  for (size_t i = 0; i < plain.size(); i += 7) plain[i] = static_cast<char>('a' + i % 26);
  uLongf packedSize = compressBound(plain.size());
  std::vector<uint8_t> packed(packedSize);
  // compress replaces the bound in packedSize with the real length, which then serves as the
  // prefix.
  ASSERT_EQ(compress(packed.data(), &packedSize, reinterpret_cast<const Bytef*>(plain.data()), plain.size()), Z_OK);
  TStream source;
  source.WriteInteger(static_cast<int32_t>(packedSize));
  source.WriteBuffer(packed.data(), static_cast<int64_t>(packedSize));
  source.Seek(0, 0);
  // The source must stand at the prefix. The result is a new stream that the caller deletes, and
  // the source ends just past the packed bytes.
  TStream* out = ZDecompressStream(&source);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->GetPosition(), 0);
  EXPECT_EQ(std::memcmp(out->GetData(), plain.data(), plain.size()), 0);
  EXPECT_EQ(source.GetPosition(), 4 + static_cast<int64_t>(packedSize));
  delete out;
  EXPECT_NE(console.Text().find("ZDecompressStream"), std::string::npos);
}

TEST(Stream, DamagedCutOrOverlongZlibStreamsAreRefused) {
  test_common::RecordingConsole console;
  const char plain[] = "hello hello hello hello";
  uLongf packedSize = 64;
  uint8_t packed[64];
  ASSERT_EQ(compress(packed, &packedSize, reinterpret_cast<const Bytef*>(plain), sizeof plain), Z_OK);
  struct Case {
    const char* name;
    uint32_t length;
    uint32_t bytes;
    bool damage;
  } cases[] = {
      {"cut", static_cast<uint32_t>(packedSize) - 4, static_cast<uint32_t>(packedSize) - 4, false},
      {"damaged", static_cast<uint32_t>(packedSize), static_cast<uint32_t>(packedSize), true},
      {"length past the data", 100000, static_cast<uint32_t>(packedSize), false},
  };
  // "cut" loses the four byte checksum that ends a zlib stream, with a prefix that agrees;
  // "damaged" flips the first byte after the two byte zlib header.
  for (const Case& c : cases) {
    TStream source;
    source.WriteInteger(static_cast<int32_t>(c.length));
    std::vector<uint8_t> body(packed, packed + c.bytes);
    if (c.damage) body[2] ^= 0xFF;
    source.WriteBuffer(body.data(), static_cast<int64_t>(body.size()));
    TStream exact(source.GetData(), source.GetPosition(), true);
    EXPECT_EQ(ZDecompressStream(&exact), nullptr) << c.name;
  }
}

}  // namespace
