// Buffer copies and fills.
#include <gtest/gtest.h>

#include <cstring>

#include "DU_Vodire/Files/Buffer/BufferTestSupport.h"
#include "DU_Vodire/Files/Buffer/Buffer_Copy.h"

using buffer_test::Val;

namespace {
// Each value is its index plus one, so an expected byte tells which source offset it came from: a
// 9 was read from offset 8.
const uint8_t kTen[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
}

TEST(BufferCopyMemory, ClipsIntoFixedAndRunsRoundWrap) {
  Buffer_Standard fixed(8, eBuffer_Fixed, 1);
  // The arguments after the source length are source offset, byte count (-1 for all the rest) and
  // destination offset, then the grow, destination wrap and source wrap switches. The result is
  // the destination offset after the last byte, not a count: from 4 only four bytes fit, which
  // gives 8.
  EXPECT_EQ(IBuffer::CopyMemoryToBuffer(&fixed, kTen, 10, 0, -1, 4, false, false, false), 8);
  EXPECT_EQ(fixed.m_pData[4], 1);
  EXPECT_EQ(fixed.m_pData[7], 4);
  EXPECT_EQ(fixed.m_UsedSize, 8);

  Buffer_Standard wrap(8, eBuffer_Wrap, 1);
  // 4 bytes to the end, then 6 from byte 0: the last two land on bytes 4 and 5 again.
  EXPECT_EQ(IBuffer::CopyMemoryToBuffer(&wrap, kTen, 10, 0, -1, 4, false, true, false), 6);
  EXPECT_EQ(wrap.m_pData[4], 9);
  EXPECT_EQ(wrap.m_pData[5], 10);
  EXPECT_EQ(wrap.m_pData[7], 4);
  EXPECT_EQ(wrap.m_pData[0], 5);
  EXPECT_EQ(wrap.m_pData[3], 8);

  Buffer_Standard grow(2, eBuffer_Grow, 1);
  // Four bytes from source offset 3 (values 4 to 7) go to bytes 5 to 8, so the two-byte buffer
  // grows to exactly 9.
  EXPECT_EQ(IBuffer::CopyMemoryToBuffer(&grow, kTen, 10, 3, 4, 5, true, false, false), 9);
  EXPECT_EQ(grow.m_Size, 9);
  EXPECT_EQ(grow.m_pData[5], 4);

  // An empty source, a destination offset equal to the size of a buffer that neither grows nor
  // wraps, and a null buffer each give -1.
  EXPECT_EQ(IBuffer::CopyMemoryToBuffer(&fixed, kTen, 0, 0, -1, 0, false, false, false), -1);
  EXPECT_EQ(IBuffer::CopyMemoryToBuffer(&fixed, kTen, 10, 0, -1, 8, false, false, false), -1);
  EXPECT_EQ(IBuffer::CopyMemoryToBuffer(nullptr, kTen, 10, 0, -1, 0, false, false, false), -1);
  // Source offsets are clamped into the source; a wrapping source runs round.
  Buffer_Standard small(4, eBuffer_Fixed, 1);
  // Offset 50 becomes 9, the last source byte, so a single 10 is copied.
  EXPECT_EQ(IBuffer::CopyMemoryToBuffer(&small, kTen, 10, 50, -1, 0, false, false, false), 1);
  EXPECT_EQ(small.m_pData[0], 10);
  // With wrapping the result is the final destination offset, modulo the size.
  EXPECT_EQ(IBuffer::CopyMemoryToBuffer(&small, kTen, 10, 8, 4, 0, false, false, true), 0);
  EXPECT_EQ(small.m_pData[0], 9);
  EXPECT_EQ(small.m_pData[2], 1);
}

TEST(BufferCopyMemory, MemoryToMemory) {
  uint8_t dest[6] = {};
  // Bytes 3, 4, 5 go to offsets 4, 5 and 0, and the result is (4 + 3) modulo 6 = 1.
  EXPECT_EQ(IBuffer::CopyMemoryToMemory(dest, 6, kTen, 10, 2, 3, 4, true, false), 1);
  EXPECT_EQ(dest[4], 3);
  EXPECT_EQ(dest[5], 4);
  EXPECT_EQ(dest[0], 5);
  EXPECT_EQ(IBuffer::CopyMemoryToMemory(dest, 0, kTen, 10, 0, 1, 0, false, false), -1);
}

TEST(BufferBytes, WriteBytesGrowsExactly) {
  Buffer_Standard g(10, eBuffer_Grow, 1);
  g.Seek(0, 10);
  // The write starts at the very end of the buffer, and the size becomes 10 + 3 = 13 with no spare
  // room added.
  EXPECT_EQ(g.WriteBytes(kTen, 1, 3), 3);
  EXPECT_EQ(g.m_Size, 13);
  EXPECT_EQ(g.m_Position, 13);
  Buffer_Standard f(4, eBuffer_Fixed, 1);
  f.Seek(0, 2);
  EXPECT_EQ(f.WriteBytes(kTen, 2, 2), 2);
  EXPECT_EQ(f.m_Position, 4);
  // A full fixed buffer takes nothing and returns 0; it does not raise an error.
  EXPECT_EQ(f.WriteBytes(kTen, 1, 1), 0);
  Buffer_Standard w(4, eBuffer_Wrap, 1);
  w.Seek(0, 3);
  // From byte 3 the values 1 to 6 land on bytes 3, 0, 1, 2, 3, 0, so 5 and 6 replace 1 and 2.
  EXPECT_EQ(w.WriteBytes(kTen, 1, 6), 6);
  EXPECT_EQ(w.m_Position, 1);
  EXPECT_EQ(w.m_pData[0], 6);
  uint8_t out[8] = {};
  w.Seek(0, 2);
  EXPECT_EQ(w.ReadBytes(out, 1, 6), 6);
  // Bytes now 6, 3, 4, 5: from byte 2 round twice.
  EXPECT_EQ(out[0], 4);
  EXPECT_EQ(out[2], 6);
  EXPECT_EQ(out[3], 3);
  EXPECT_EQ(out[5], 5);
  EXPECT_EQ(w.m_Position, 0);
  f.Seek(0, 3);
  EXPECT_EQ(f.ReadBytes(out, 1, 6), 1);
  EXPECT_EQ(f.ReadBytes(out, 1, 6), 0);
}

TEST(BufferCopy, NegativeSizeCopiesToTheEndOfTheCapacity) {
  Buffer_Standard src(8, eBuffer_Fixed, 1);
  std::memcpy(src.m_pData, kTen, 8);
  src.m_UsedSize = 3;
  Buffer_Standard dst(0, eBuffer_Grow, 1);
  // The used size of 3 only decides whether there is anything to copy. The length comes from the
  // capacity, so bytes 2 to 7 are taken, five of them past the used part.
  src.Copy(2, -1, &dst, 0);
  EXPECT_EQ(dst.m_Size, 6);
  EXPECT_EQ(dst.m_pData[5], 8);
  // Nothing when no used byte lies at or after the offset.
  Buffer_Standard dst2(0, eBuffer_Grow, 1);
  src.Copy(3, 2, &dst2, 0);
  EXPECT_EQ(dst2.m_Size, 0);
}

TEST(BufferFill, AlignedFillZeroesThePadding) {
  Buffer_Standard b(10, eBuffer_Fixed, 4);
  std::memset(b.m_pData, 0xAA, 10);
  Val v(static_cast<double>(0x0201));
  // The two-byte value is stored low byte first and each one starts on a multiple of 4. The value
  // at byte 8 still fits, although its padding would run past the end.
  b.Fill(0, -1, eBuffer_U16, v.p(), -1, true);
  const uint8_t want[10] = {1, 2, 0, 0, 1, 2, 0, 0, 1, 2};
  EXPECT_EQ(std::memcmp(b.m_pData, want, 10), 0);
  EXPECT_EQ(b.m_Position, 0);
}

TEST(BufferFill, LastPartialValueLeavesBytes) {
  Buffer_Standard b(10, eBuffer_Fixed, 1);
  std::memset(b.m_pData, 0xAA, 10);
  Val v(static_cast<double>(0x04030201));
  // Values fit at bytes 0 and 4; a third would need bytes 8 to 11 of a ten-byte buffer, so none of
  // it is written.
  b.Fill(0, 10, eBuffer_U32, v.p(), -1, true);
  const uint8_t want[10] = {1, 2, 3, 4, 1, 2, 3, 4, 0xAA, 0xAA};
  EXPECT_EQ(std::memcmp(b.m_pData, want, 10), 0);
}

TEST(BufferFill, StridedAndWrapped) {
  Buffer_Standard b(10, eBuffer_Fixed, 1);
  std::memset(b.m_pData, 0xAA, 10);
  Val v(7.0);
  // The range is bytes 1 to 8 and the step is 3, which hits bytes 1, 4 and 7. The bytes between
  // keep their old contents.
  b.Fill(1, 8, eBuffer_U8, v.p(), 3, false);
  const uint8_t want[10] = {0xAA, 7, 0xAA, 0xAA, 7, 0xAA, 0xAA, 7, 0xAA, 0xAA};
  EXPECT_EQ(std::memcmp(b.m_pData, want, 10), 0);
  Buffer_Standard w(4, eBuffer_Wrap, 1);
  Val x(static_cast<double>(0x0201));
  // Two values starting at byte 3 land on bytes 3, 0, 1 and 2, so the first one is split across
  // the end.
  w.Fill(3, 4, eBuffer_U16, x.p(), -1, true);
  const uint8_t wantW[4] = {2, 1, 2, 1};
  EXPECT_EQ(std::memcmp(w.m_pData, wantW, 4), 0);
  // Out-of-range offsets and unknown types do nothing.
  b.Fill(10, 2, eBuffer_U8, v.p(), -1, true);
  b.Fill(-1, 2, eBuffer_U8, v.p(), -1, true);
  b.Fill(0, 2, 14, v.p(), -1, true);
  EXPECT_EQ(std::memcmp(b.m_pData, want, 10), 0);
  // An empty text in aligned mode fills nothing (and ends).
  Val empty("");
  b.Fill(0, -1, eBuffer_Text, empty.p(), -1, true);
}

TEST(BufferCopyStride, PacksElements) {
  Buffer_Standard src(10, eBuffer_Fixed, 1);
  std::memcpy(src.m_pData, kTen, 10);
  Buffer_Standard dst(6, eBuffer_Fixed, 1);
  // Three elements of two bytes are read every 4 bytes, from 0, 4 and 8, and written every 2
  // bytes.
  EXPECT_TRUE(Buffer_CopyStride(&src, 0, 2, 4, 3, &dst, 0, 2));
  const uint8_t want[6] = {1, 2, 5, 6, 9, 10};
  EXPECT_EQ(std::memcmp(dst.m_pData, want, 6), 0);
  EXPECT_EQ(dst.m_UsedSize, 6);
  // A byte outside a non-wrap source ends the copy.
  Buffer_Standard dst2(16, eBuffer_Fixed, 1);
  // The result is still true although only one of the three elements was copied.
  EXPECT_TRUE(Buffer_CopyStride(&src, 6, 2, 4, 3, &dst2, 0, 2));
  EXPECT_EQ(dst2.m_UsedSize, 2);  // the second element starts at byte 10
  // A grow destination is resized to hold the last element.
  Buffer_Standard grow(0, eBuffer_Grow, 1);
  EXPECT_TRUE(Buffer_CopyStride(&src, 0, 1, 1, 3, &grow, 0, 5));
  // The third element starts at 2 * 5 = 10 and is one byte long, hence 11.
  EXPECT_EQ(grow.m_Size, 11);
  EXPECT_EQ(grow.m_pData[10], 3);
  EXPECT_FALSE(Buffer_CopyStride(&src, 0, -1, 1, 1, &grow, 0, 1));
}
