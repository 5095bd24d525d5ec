// Buffer encoding, compression and hashing, checked against OpenSSL's
// libcrypto and zlib.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "DU_Vodire/Files/Buffer/Base64.h"
#include "DU_Vodire/Files/Buffer/BufferTestSupport.h"
#include "DU_Vodire/Files/Buffer/Digest.h"
#include "DU_Vodire/Files/File/FilesTestSupport.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Platform/MemoryManager.h"

using buffer_test::Val;

namespace {

// The reference digest in lower-case hex. The digests under test are compared with it as text, so
// both must keep the same letter case and the leading zero of each byte.
std::string EvpHex(const EVP_MD* md, const void* data, size_t n) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(data, n, out, &len, md, nullptr);
  std::string hex;
  char two[3];
  for (unsigned int i = 0; i < len; ++i) {
    std::snprintf(two, sizeof two, "%02x", out[i]);
    hex += two;
  }
  return hex;
}

// The caller owns the result. The used size is set by hand because copying straight into m_pData
// does not update it, and Compress works from the used size.
Buffer_Standard* Filled(const std::string& bytes, int kind = eBuffer_Fixed) {
  auto* b = new Buffer_Standard(static_cast<int32_t>(bytes.size()), kind, 1);
  if (!bytes.empty()) std::memcpy(b->m_pData, bytes.data(), bytes.size());
  b->m_UsedSize = static_cast<int32_t>(bytes.size());
  return b;
}

}  // namespace

TEST(Base64, Codec) {
  char out[16];
  Base64_EncodeInto("ab", 2, out, sizeof out);
  EXPECT_STREQ(out, "YWI=");
  Base64_EncodeInto("abc", 3, out, sizeof out);
  EXPECT_STREQ(out, "YWJj");
  Base64_EncodeInto("a", 1, out, sizeof out);
  EXPECT_STREQ(out, "YQ==");
  // Six bytes need eight characters plus the closing zero, so a four-byte output raises an error
  // instead of being cut short.
  EXPECT_THROW(Base64_EncodeInto("abcdef", 6, out, 4), ZRKVLException);
  EXPECT_EQ(Base64_DecodedLength("YWJj"), 3);
  EXPECT_EQ(Base64_DecodedLength("YWI="), 2);
  EXPECT_EQ(Base64_DecodedLength("YQ=="), 1);
  EXPECT_EQ(Base64_DecodedLength("===="), 0);
  EXPECT_EQ(Base64_DecodedLength(""), 0);
  uint8_t bytes[8] = {};
  EXPECT_EQ(Base64_DecodeInto("YW=Jj", 8, bytes, true), 1);  // stops at '='
  EXPECT_EQ(bytes[0], 'a');
  // The text holds six bytes, but a capacity of 3 leaves room for two of them and the zero.
  EXPECT_EQ(Base64_DecodeInto("YWJjZGVm", 3, bytes, true), 2);  // the last byte is for the zero
  EXPECT_EQ(bytes[2], 0);
}

TEST(Base64, RandomRoundTrips) {
  std::mt19937 rng(7);
  // Lengths 0 to 299 cover all three remainders modulo 3, and so each form of padding. The fixed
  // seed makes a failure repeatable.
  for (int n = 0; n < 300; ++n) {
    std::string data(n, '\0');
    for (char& c : data) c = static_cast<char>(rng());
    std::string text(Base64_EncodedLength(n) + 1, '\0');
    Base64_EncodeInto(data.data(), n, text.data(), static_cast<int32_t>(text.size()));
    ASSERT_EQ(Base64_DecodedLength(text.c_str()), n);
    std::string back(n + 1, '\0');
    // The capacity is n + 1 because the closing zero counts against it; with n the last data byte
    // would be lost.
    ASSERT_EQ(Base64_DecodeInto(text.c_str(), n + 1, back.data(), true), n);
    back.resize(n);
    ASSERT_EQ(back, data);
  }
}

TEST(BufferBase64, EncodeUsesTheUsedBytes) {
  Buffer_Standard b(8, eBuffer_Fixed, 1);
  Val out;
  b.Base64Encode(out.p(), 0, -1);
  // Nothing has been written yet, so the text is empty despite the capacity of 8. After one byte
  // is written, only that byte is encoded.
  EXPECT_EQ(out.Str(), "");
  b.Write(eBuffer_U8, Val(97.0).p());
  b.Base64Encode(out.p(), 0, -1);
  EXPECT_EQ(out.Str(), "YQ==");
}

TEST(BufferBase64, Decode) {
  IBuffer* g = new Buffer_Standard();
  EXPECT_TRUE(g->Base64Decode("YWJj", 0, -1));
  EXPECT_EQ(g->m_Size, 3);
  EXPECT_EQ(std::memcmp(g->m_pData, "abc", 3), 0);
  delete g;
  Buffer_Standard e;
  // Input that decodes to no bytes counts as a failure, whether it is empty, only padding or null.
  EXPECT_FALSE(e.Base64Decode("", 0, -1));
  EXPECT_FALSE(e.Base64Decode("====", 0, -1));
  EXPECT_FALSE(e.Base64Decode(nullptr, 0, -1));
  Buffer_Standard two(2, eBuffer_Fixed, 1);
  // Decoding into a fixed buffer that is too small still succeeds: the third byte is dropped.
  EXPECT_TRUE(two.Base64Decode("YWJj", 0, -1));
  EXPECT_EQ(two.m_pData[0], 'a');
  EXPECT_EQ(two.m_pData[1], 'b');
}

TEST(Digest, MatchesLibcrypto) {
  std::mt19937 rng(99);
  // The lengths sit around the 64-byte block. Padding takes one marker byte and eight length
  // bytes, so 55 is the longest message that ends in its first block and 56 needs a second; 119
  // and 120 are the same edge one block later.
  for (int n : {0, 1, 55, 56, 63, 64, 65, 119, 120, 1000, 4097}) {
    std::string data(n, '\0');
    for (char& c : data) c = static_cast<char>(rng());
    MD5Context m;
    MD5_Init(&m);
    // Feed in uneven pieces.
    for (int i = 0; i < n;) {
      // Pieces of 1 to 70 bytes leave partly filled blocks between calls and sometimes cross a
      // block boundary.
      int k = std::min<int>(n - i, 1 + static_cast<int>(rng() % 70));
      MD5_Update(&m, data.data() + i, static_cast<uint32_t>(k));
      i += k;
    }
    MD5_Final(&m);
    // Room for the 40 digits of a SHA-1 and the zero; the 32 digits of an MD5 fit as well.
    char hex[41];
    MD5_ToHex(&m, hex);
    EXPECT_EQ(hex, EvpHex(EVP_md5(), data.data(), data.size())) << n;
    SHA1Context s;
    SHA1_Reset(&s);
    SHA1_Input(&s, data.data(), static_cast<uint32_t>(n));
    EXPECT_EQ(SHA1_Result(&s), 1);
    SHA1_ToHex(&s, hex);
    EXPECT_EQ(hex, EvpHex(EVP_sha1(), data.data(), data.size())) << n;
  }
  SHA1Context s;
  SHA1_Reset(&s);
  SHA1_Result(&s);
  SHA1_Input(&s, "x", 1);  // input after the result marks the context corrupted
  EXPECT_EQ(SHA1_Result(&s), 0);
}

TEST(BufferDigest, CapacityRange) {
  std::unique_ptr<Buffer_Standard> b(Filled("abc"));
  Val out;
  b->MD5(out.p(), 0, -1);
  EXPECT_EQ(out.Str(), "900150983cd24fb0d6963f7d28e17f72");
  b->SHA1(out.p(), 0, -1);
  EXPECT_EQ(out.Str(), "a9993e364706816aba3e25717850c26c9cd0d89d");
  b->CRC32(out.p(), 0, -1);
  // This is the bitwise complement of what zlib's crc32 returns for the same bytes (891568578), as
  // the final inversion is not applied.
  EXPECT_EQ(out.Real(), 3403398717.0);
  // The whole capacity, never-written zeros included.
  Buffer_Standard z(5, eBuffer_Fixed, 1);
  z.m_pData[0] = 'a';
  z.m_UsedSize = 1;
  z.MD5(out.p(), 0, -1);
  EXPECT_EQ(out.Str(), EvpHex(EVP_md5(), "a\0\0\0\0", 5));
  // Empty range.
  Buffer_Standard e(0, eBuffer_Grow, 1);
  Val keep(1.0);
  e.MD5(keep.p(), 0, -1);
  // MD5 leaves the output value untouched for an empty range, while CRC32 and SHA1 below still
  // store the result for zero bytes.
  EXPECT_EQ(keep.Real(), 1.0);
  e.CRC32(out.p(), 0, -1);
  // With no input the checksum stays at its starting value, all 32 bits set.
  EXPECT_EQ(out.Real(), 4294967295.0);
  e.SHA1(out.p(), 0, -1);
  EXPECT_EQ(out.Str(), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

TEST(BufferDigest, WrapRangeRunsRound) {
  std::unique_ptr<Buffer_Standard> w(Filled("01234567", eBuffer_Wrap));
  Val out;
  w->MD5(out.p(), 6, 4);
  EXPECT_EQ(out.Str(), EvpHex(EVP_md5(), "6701", 4));
  // Offsets are taken modulo the size of 8 in both directions, so -2 here and 14 below mean byte
  // 6, and the four bytes are 6, 7, 0 and 1.
  w->SHA1(out.p(), -2, 4);
  EXPECT_EQ(out.Str(), EvpHex(EVP_sha1(), "6701", 4));
  w->CRC32(out.p(), 14, 4);
  uint32_t want = ~static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>("6701"), 4));
  EXPECT_EQ(out.Real(), static_cast<double>(want));
}

TEST(BufferCompress, RoundTripOfZeros) {
  Buffer_Standard b(10000, eBuffer_Fixed, 1);
  // Compress goes by the used size, so without this line it would return null, as it does for the
  // four-byte buffer at the end of the test.
  b.m_UsedSize = 10000;
  int32_t n = 0;
  uint8_t* packed = b.Compress(0, -1, &n);
  ASSERT_NE(packed, nullptr);
  EXPECT_LT(n, 100);
  // The packed block is handed to this buffer and not freed by the test; the block from Decompress
  // belongs to the caller, who frees it through MemoryManager.
  Buffer_Standard c(packed, n, eBuffer_Fixed, 1, true);
  c.m_UsedSize = n;
  int32_t m = 0;
  uint8_t* unpacked = c.Decompress(&m);
  ASSERT_NE(unpacked, nullptr);
  EXPECT_EQ(m, 10000);
  for (int i = 0; i < m; ++i) ASSERT_EQ(unpacked[i], 0);
  MemoryManager::Free(unpacked);
  Buffer_Standard empty(4, eBuffer_Fixed, 1);
  EXPECT_EQ(empty.Compress(0, -1, &n), nullptr);
  EXPECT_EQ(n, 0);
}

TEST(BufferCompress, LargeRandomRoundTripGrowsTheOutput) {
  std::mt19937 rng(3);
  std::string data(200000, '\0');
  // Only four different byte values occur, so the data packs well and the unpacked result is much
  // larger than its input.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(rng() % 4);
  std::unique_ptr<Buffer_Standard> b(Filled(data));
  int32_t n = 0;
  uint8_t* packed = b->Compress(0, -1, &n);
  ASSERT_NE(packed, nullptr);
  Buffer_Standard c(packed, n, eBuffer_Grow, 1, true);
  c.m_UsedSize = n;
  int32_t m = 0;
  uint8_t* unpacked = c.Decompress(&m);
  ASSERT_EQ(m, static_cast<int32_t>(data.size()));
  EXPECT_EQ(std::memcmp(unpacked, data.data(), data.size()), 0);
  MemoryManager::Free(unpacked);
}

TEST(BufferCompress, BadStreamsFailWithAConsoleLine) {
  files_test::ConsoleCapture console;
  std::unique_ptr<Buffer_Standard> junk(Filled("this is not zlib"));
  // Starting at 5 shows that a failed call sets the length to 0 itself.
  int32_t n = 5;
  EXPECT_EQ(junk->Decompress(&n), nullptr);
  EXPECT_EQ(n, 0);
  // -3 is zlib's Z_DATA_ERROR: the text does not start with a valid header.
  EXPECT_TRUE(console.Contains("inflate failed with error:-3 ")) << console.All();
  // A stream cut short.
  Buffer_Standard z(1000, eBuffer_Fixed, 1);
  z.m_UsedSize = 1000;
  uint8_t* packed = z.Compress(0, -1, &n);
  ASSERT_NE(packed, nullptr);
  // The header is valid here, but half of the stream is absent, so decompression runs out of input
  // before the end marker.
  Buffer_Standard cut(packed, n / 2, eBuffer_Fixed, 1, true);
  cut.m_UsedSize = n / 2;
  EXPECT_EQ(cut.Decompress(&n), nullptr);
  // One line for each of the two failures; the successful Compress adds none.
  EXPECT_EQ(console.Lines().size(), 2u) << console.All();
}
