// Buffer object and typed access.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "DU_Vodire/Files/Buffer/Buffer.h"
#include "DU_Vodire/Files/Buffer/BufferTestSupport.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Platform/MemoryManager.h"

using buffer_test::Val;

TEST(BufferAlignment, EffectiveAlignmentRoundsUpModulo512) {
  EXPECT_EQ(Buffer_EffectiveAlignment(0), 1);
  EXPECT_EQ(Buffer_EffectiveAlignment(1), 1);
  EXPECT_EQ(Buffer_EffectiveAlignment(3), 4);
  EXPECT_EQ(Buffer_EffectiveAlignment(100), 128);
  EXPECT_EQ(Buffer_EffectiveAlignment(511), 512);
  EXPECT_EQ(Buffer_EffectiveAlignment(1000), 512);
  EXPECT_EQ(Buffer_EffectiveAlignment(512), 1);
  EXPECT_EQ(Buffer_EffectiveAlignment(1024), 1);
  Buffer_Standard b(16, eBuffer_Fixed, 100);
  EXPECT_EQ(b.m_Alignment, 128);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(b.m_pData) % 128, 0u);
}

TEST(BufferTypes, SizeOfType) {
  const int sizes[] = {0, 1, 1, 2, 2, 4, 4, 2, 4, 8, 1, 0, 8, 0, 0};
  for (int t = 0; t <= 14; ++t) EXPECT_EQ(Buffer_SizeOfType(t), sizes[t]) << t;
  EXPECT_EQ(Buffer_SizeOfType(-1), 0);
}

TEST(BufferHalf, KnownValues) {
  EXPECT_EQ(Buffer_FloatToHalf(65504.0), 0x7BFF);
  EXPECT_EQ(Buffer_FloatToHalf(65520.0), 0x7C00);
  EXPECT_EQ(Buffer_FloatToHalf(1.0), 0x3C00);
  EXPECT_EQ(Buffer_FloatToHalf(-2.0), 0xC000);
  EXPECT_EQ(Buffer_FloatToHalf(0.0), 0x0000);
  EXPECT_EQ(Buffer_FloatToHalf(-0.0), 0x8000);
  EXPECT_EQ(Buffer_FloatToHalf(std::numeric_limits<double>::infinity()), 0x7C00);
  EXPECT_EQ(Buffer_FloatToHalf(-std::numeric_limits<double>::infinity()), 0xFC00);
  EXPECT_EQ(Buffer_FloatToHalf(std::numeric_limits<double>::quiet_NaN()) & 0x7FFF, 0x7E00);
  EXPECT_EQ(Buffer_FloatToHalf(std::ldexp(1.0, -14)), 0x0400);  // smallest normal
  EXPECT_EQ(Buffer_FloatToHalf(std::ldexp(1.0, -24)), 0x0001);  // smallest subnormal
  EXPECT_EQ(Buffer_FloatToHalf(std::ldexp(1.0, -30)), 0x0000);  // too small
  EXPECT_FLOAT_EQ(Buffer_HalfToFloat(0x3C00), 1.0f);
  EXPECT_FLOAT_EQ(Buffer_HalfToFloat(0x7BFF), 65504.0f);
  EXPECT_FLOAT_EQ(Buffer_HalfToFloat(0x0001), std::ldexp(1.0f, -24));
  EXPECT_TRUE(std::isinf(Buffer_HalfToFloat(0x7C00)));
  EXPECT_TRUE(std::isnan(Buffer_HalfToFloat(0x7E00)));
  // Every finite half survives a round trip through float.
  for (uint32_t h = 0; h < 0x10000; ++h) {
    if ((h & 0x7C00) == 0x7C00) continue;
    EXPECT_EQ(Buffer_FloatToHalf(Buffer_HalfToFloat(static_cast<uint16_t>(h))), h) << std::hex << h;
  }
}

TEST(BufferWrite, AlignmentPadsBetweenValues) {
  Buffer_Standard b(16, eBuffer_Fixed, 4);
  Val one(1.0), big(-7.0);
  EXPECT_EQ(b.Write(eBuffer_U8, one.p()), 0);
  EXPECT_EQ(b.Write(eBuffer_S32, big.p()), 0);
  EXPECT_EQ(b.m_Position, 8);
  int32_t s;
  std::memcpy(&s, b.m_pData + 4, 4);
  EXPECT_EQ(s, -7);
  EXPECT_EQ(b.m_UsedSize, 8);
}

TEST(BufferWrite, GrowBufferDoublesFromFour) {
  Buffer_Standard b(0, eBuffer_Grow, 1);
  Val text("hello");
  EXPECT_EQ(b.Write(eBuffer_String, text.p()), 0);
  EXPECT_EQ(b.m_Size, 8);
  EXPECT_EQ(b.m_Position, 6);
  EXPECT_STREQ(reinterpret_cast<char*>(b.m_pData), "hello");

  Buffer_Standard c(0, eBuffer_Grow, 1);
  Val byte(9.0);
  EXPECT_EQ(c.Write(eBuffer_U8, byte.p()), 0);
  EXPECT_EQ(c.m_Size, 4);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(c.Write(eBuffer_U8, byte.p()), 0);
  EXPECT_EQ(c.m_Size, 4);
  EXPECT_EQ(c.Write(eBuffer_U8, byte.p()), 0);
  EXPECT_EQ(c.m_Size, 8);
}

TEST(BufferWrite, FixedBufferRefusesWhatDoesNotFit) {
  Buffer_Standard b(3, eBuffer_Fixed, 1);
  Val v(1.0);
  EXPECT_EQ(b.Write(eBuffer_U32, v.p()), BUFFER_ERR_NOROOM);
  EXPECT_EQ(b.m_Position, 0);
  EXPECT_EQ(b.Write(eBuffer_U16, v.p()), 0);
  EXPECT_EQ(b.Write(eBuffer_U8, v.p()), 0);
  EXPECT_EQ(b.Write(eBuffer_U8, v.p()), BUFFER_ERR_NOROOM);
  EXPECT_EQ(b.Write(0, v.p()), BUFFER_ERR_NOROOM);  // position at the end comes first
  Buffer_Standard c(8, eBuffer_Fixed, 1);
  EXPECT_EQ(c.Write(0, v.p()), BUFFER_ERR_TYPE);
  EXPECT_EQ(c.Write(14, v.p()), BUFFER_ERR_TYPE);
}

TEST(BufferWrite, WrapBufferCarriesAlignmentAcrossLaps) {
  Buffer_Standard b(10, eBuffer_Wrap, 4);
  EXPECT_EQ(b.Seek(0, 8), 8);
  Val v(static_cast<double>(0x04030201));
  EXPECT_EQ(b.Write(eBuffer_U32, v.p()), 0);
  EXPECT_EQ(b.m_pData[8], 1);
  EXPECT_EQ(b.m_pData[9], 2);
  EXPECT_EQ(b.m_pData[0], 3);
  EXPECT_EQ(b.m_pData[1], 4);
  EXPECT_EQ(b.m_Position, 2);
  EXPECT_EQ(b.m_WrapOffset, 2);
  EXPECT_EQ(b.m_UsedSize, 2);
  // Stream offset 12 is aligned: the next value goes to position 2.
  EXPECT_EQ(b.Write(eBuffer_U32, v.p()), 0);
  EXPECT_EQ(b.m_pData[2], 1);
  EXPECT_EQ(b.m_Position, 6);
}

TEST(BufferRead, KindsOfTheValuesRead) {
  Buffer_Standard b(32, eBuffer_Fixed, 1);
  Val v(200.0);
  b.Write(eBuffer_U32, v.p());
  b.Write(eBuffer_U8, v.p());
  b.Seek(0, 0);
  Val out;
  EXPECT_EQ(b.Read(eBuffer_U32, out.p()), 0);
  EXPECT_EQ(out.Kind(), VALUE_INT64);
  EXPECT_EQ(out.v.v64, 200);
  EXPECT_EQ(b.Read(eBuffer_U8, out.p()), 0);
  EXPECT_EQ(out.Kind(), VALUE_INT32);
  EXPECT_EQ(out.v.v32, 200);

  Buffer_Fast f(4, eBuffer_Fast, 1);
  EXPECT_EQ(f.Write(eBuffer_U8, v.p()), 0);
  f.Seek(0, 0);
  EXPECT_EQ(f.Read(eBuffer_U8, out.p()), 0);
  EXPECT_EQ(out.Kind(), VALUE_REAL);
  EXPECT_EQ(out.Real(), 200.0);
}

TEST(BufferRead, PastTheEndGivesMinusThree) {
  Buffer_Standard b(4, eBuffer_Fixed, 1);
  Val out;
  b.Seek(0, 2);
  EXPECT_EQ(b.Read(eBuffer_U32, out.p()), BUFFER_ERR_TYPE);
  EXPECT_EQ(out.Kind(), VALUE_REAL);
  EXPECT_EQ(out.Real(), -3.0);
  b.Seek(2, 0);
  EXPECT_EQ(b.Read(eBuffer_U8, out.p()), BUFFER_ERR_TYPE);
  EXPECT_EQ(out.Real(), -3.0);
  b.Seek(0, 1000);
  EXPECT_EQ(b.Read(eBuffer_String, out.p()), BUFFER_ERR_TYPE);
  EXPECT_EQ(out.Real(), -3.0);
  // An unknown type inside the buffer gives 0.
  b.Seek(0, 0);
  EXPECT_EQ(b.Read(99, out.p()), BUFFER_ERR_TYPE);
  EXPECT_EQ(out.Real(), 0.0);
  // A grow buffer reads past its end the same way.
  Buffer_Standard g(2, eBuffer_Grow, 1);
  EXPECT_EQ(g.Read(eBuffer_F64, out.p()), BUFFER_ERR_TYPE);
  EXPECT_EQ(out.Real(), -3.0);
}

TEST(BufferRead, TextWithoutTerminator) {
  Buffer_Standard b(8, eBuffer_Fixed, 1);
  Val abc("abc"), de("de");
  b.Write(eBuffer_Text, abc.p());
  EXPECT_EQ(b.m_Position, 3);
  b.Write(eBuffer_String, de.p());
  b.Seek(0, 0);
  Val out;
  EXPECT_EQ(b.Read(eBuffer_Text, out.p()), 0);
  EXPECT_EQ(out.Str(), "abcde");
  EXPECT_EQ(b.m_Position, 6);
  // A text that runs to the end of the buffer ends there.
  Buffer_Standard c(3, eBuffer_Fixed, 1);
  c.Write(eBuffer_Text, abc.p());
  c.Seek(0, 0);
  EXPECT_EQ(c.Read(eBuffer_String, out.p()), 0);
  EXPECT_EQ(out.Str(), "abc");
  EXPECT_EQ(c.m_Position, 4);
}

TEST(BufferSeek, Bases) {
  Buffer_Standard b(10, eBuffer_Fixed, 1);
  EXPECT_EQ(b.Seek(2, 3), 7);
  EXPECT_EQ(b.Seek(0, -5), 0);
  EXPECT_EQ(b.Seek(0, 50), 50);
  EXPECT_EQ(b.Seek(1, -100), 0);
  EXPECT_EQ(b.Seek(2, -4), 10);
  EXPECT_EQ(b.Seek(2, 400), 0);
  EXPECT_EQ(b.Seek(7, 3), 0);
  Buffer_Standard w(10, eBuffer_Wrap, 1);
  w.Seek(0, 4);
  EXPECT_EQ(w.Seek(1, -7), 7);
  EXPECT_EQ(w.Seek(1, 25), 2);
  EXPECT_EQ(w.Seek(1, -2000000000), 2);
}

TEST(BufferPeekPoke, NoMovementNoGrowth) {
  Buffer_Standard b(4, eBuffer_Grow, 1);
  Val v(0x1234), out(55.0);
  b.Poke(3, eBuffer_U16, v.p());  // does not fit: nothing
  EXPECT_EQ(b.m_Size, 4);
  EXPECT_EQ(b.m_UsedSize, 0);
  b.Poke(2, eBuffer_U16, v.p());
  EXPECT_EQ(b.m_UsedSize, 4);
  EXPECT_EQ(b.m_Position, 0);
  b.Peek(2, eBuffer_U16, out.p());
  EXPECT_EQ(out.v.v32, 0x1234);
  Val keep(55.0);
  b.Peek(3, eBuffer_U16, keep.p());
  EXPECT_EQ(keep.Real(), 55.0);
  b.Peek(-1, eBuffer_U8, keep.p());
  EXPECT_EQ(keep.Real(), 55.0);
  b.Poke(-1, eBuffer_U8, v.p());
  b.Poke(4, eBuffer_U8, v.p());
  EXPECT_EQ(b.m_Size, 4);
  // Wrap buffers run round.
  Buffer_Standard w(4, eBuffer_Wrap, 1);
  Val x(static_cast<double>(0x04030201));
  w.Poke(6, eBuffer_U32, x.p());
  EXPECT_EQ(w.m_pData[2], 1);
  EXPECT_EQ(w.m_pData[3], 2);
  EXPECT_EQ(w.m_pData[0], 3);
  EXPECT_EQ(w.m_pData[1], 4);
  w.Peek(2, eBuffer_U32, out.p());
  EXPECT_EQ(out.v.v64, 0x04030201);
  w.Peek(2, eBuffer_String, out.p());
  EXPECT_EQ(out.Kind(), VALUE_STRING);
}

TEST(BufferTyped, RoundTripEveryType) {
  Buffer_Standard b(0, eBuffer_Grow, 1);
  Val u8(255.0), s8(-128.0), u16(65535.0), s16(-32768.0), u32(4294967295.0), s32(-2147483648.0), f16(0.5),
      f32(1.25), f64(-123456.789), bl(1.0), str("text"), u64 = Val::Int64(-5), txt("tx");
  Val* vals[] = {&u8, &s8, &u16, &s16, &u32, &s32, &f16, &f32, &f64, &bl, &str, &u64, &txt};
  for (int t = 1; t <= 13; ++t) ASSERT_EQ(b.Write(t, vals[t - 1]->p()), 0) << t;
  b.Seek(0, 0);
  Val out;
  b.Read(1, out.p());
  EXPECT_EQ(out.v.v32, 255);
  b.Read(2, out.p());
  EXPECT_EQ(out.v.v32, -128);
  b.Read(3, out.p());
  EXPECT_EQ(out.v.v32, 65535);
  b.Read(4, out.p());
  EXPECT_EQ(out.v.v32, -32768);
  b.Read(5, out.p());
  EXPECT_EQ(out.v.v64, 4294967295LL);
  b.Read(6, out.p());
  EXPECT_EQ(out.v.v32, INT32_MIN);
  b.Read(7, out.p());
  EXPECT_EQ(out.Real(), 0.5);
  b.Read(8, out.p());
  EXPECT_EQ(out.Real(), 1.25);
  b.Read(9, out.p());
  EXPECT_EQ(out.Real(), -123456.789);
  b.Read(10, out.p());
  EXPECT_EQ(out.Kind(), VALUE_INT32);
  EXPECT_EQ(out.v.v32, 1);
  b.Read(11, out.p());
  EXPECT_EQ(out.Str(), "text");
  b.Read(12, out.p());
  EXPECT_EQ(out.v.v64, -5);
  b.Read(13, out.p());
  EXPECT_EQ(out.Str(), "tx");
}

TEST(BufferTyped, StringHelpers) {
  Buffer_Standard b(0, eBuffer_Grow, 1);
  EXPECT_EQ(b.WriteString("one"), 0);
  EXPECT_EQ(b.WriteString(nullptr), 0);
  EXPECT_EQ(b.m_Position, 6);
  EXPECT_EQ(b.m_pData[4], 4);
  EXPECT_EQ(b.m_Scratch.kind & KIND_MASK, VALUE_UNDEFINED);
  b.Seek(0, 0);
  char* s = b.ReadString();
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s, "one");
  MemoryManager::Free(s);
  s = b.ReadString();
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s, "\x04");
  MemoryManager::Free(s);
  s = b.ReadString();  // the zero bytes after the texts read as an empty text
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s, "");
  MemoryManager::Free(s);
  b.Seek(2, 0);
  EXPECT_EQ(b.ReadString(), nullptr);  // past the end
}

TEST(BufferFast, BytesOnly) {
  Buffer_Fast f(2, eBuffer_Fast, 8);
  Val v(300.0), out;
  EXPECT_EQ(f.Write(eBuffer_U16, v.p()), BUFFER_ERR_UNSUPPORTED);
  EXPECT_EQ(f.Write(eBuffer_U8, v.p()), 0);
  EXPECT_EQ(f.m_pData[0], 300 & 0xFF);
  EXPECT_EQ(f.m_UsedSize, 1);
  EXPECT_EQ(f.Write(eBuffer_U8, v.p()), 0);
  EXPECT_EQ(f.Write(eBuffer_U8, v.p()), BUFFER_ERR_NOROOM);
  EXPECT_EQ(f.Read(eBuffer_U8, out.p()), BUFFER_ERR_NOROOM);
  EXPECT_EQ(f.Read(eBuffer_S8, out.p()), BUFFER_ERR_UNSUPPORTED);
  f.Peek(1, eBuffer_U8, out.p());
  EXPECT_EQ(out.Real(), 44.0);
  f.Peek(5, eBuffer_U8, out.p());
  EXPECT_EQ(out.Real(), 0.0);
  f.Poke(1, eBuffer_U8, Val(7.0).p());
  EXPECT_EQ(f.m_pData[1], 7);
}

TEST(BufferArray, WriteArrayGrowsOnlyGrowBuffers) {
  uint8_t bytes[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  Buffer_Standard g(4, eBuffer_Grow, 1);
  EXPECT_EQ(g.WriteArray(eBuffer_U8, bytes, 10), 0);
  EXPECT_EQ(g.m_Size, 10);
  EXPECT_EQ(g.m_Position, 10);
  EXPECT_EQ(g.WriteArray(eBuffer_U16, bytes, 2), BUFFER_ERR_UNSUPPORTED);
  Buffer_Standard w(4, eBuffer_Wrap, 1);
  EXPECT_EQ(w.WriteArray(eBuffer_U8, bytes, 5), BUFFER_ERR_NOROOM);
}

TEST(BufferResize, KeepsContentsAndClampsPosition) {
  Buffer_Standard b(8, eBuffer_Fixed, 1);
  for (int i = 0; i < 8; ++i) b.Write(eBuffer_U8, Val(i + 1.0).p());
  EXPECT_EQ(b.Resize(4), 4);
  EXPECT_EQ(b.m_Position, 0);
  EXPECT_EQ(b.m_pData[3], 4);
  EXPECT_EQ(b.Resize(6), 4);
  EXPECT_EQ(b.m_pData[4], 0);
  EXPECT_EQ(b.Resize(-3), 0);
  EXPECT_EQ(b.m_Size, 0);
}

TEST(BufferTyped, WrongKindsRaiseTheReadersErrors) {
  Buffer_Standard b(8, eBuffer_Fixed, 1);
  Val undef;
  EXPECT_THROW(b.Write(eBuffer_S32, undef.p()), ZRKVLException);
  // A numeric string is converted like an argument.
  Val num("42");
  EXPECT_EQ(b.Write(eBuffer_U8, num.p()), 0);
  EXPECT_EQ(b.m_pData[0], 42);
}

// Random sequences of typed writes read back exactly, in every kind of buffer.
TEST(BufferTyped, RandomRoundTrips) {
  std::mt19937 rng(1234);
  for (int round = 0; round < 200; ++round) {
    int kind = static_cast<int>(rng() % 3);  // fixed, grow, wrap (large enough not to wrap)
    int align = 1 << (rng() % 4);
    Buffer_Standard b(kind == 1 ? 0 : 4096, kind, align);
    std::vector<std::pair<int, double>> written;
    for (int i = 0; i < 50; ++i) {
      int t = 1 + static_cast<int>(rng() % 10);
      double v;
      switch (t) {
        case 1: v = rng() % 256; break;
        case 2: v = static_cast<int>(rng() % 256) - 128; break;
        case 3: v = rng() % 65536; break;
        case 4: v = static_cast<int>(rng() % 65536) - 32768; break;
        case 5: v = rng(); break;
        case 6: v = static_cast<int32_t>(rng()); break;
        case 7: v = Buffer_HalfToFloat(Buffer_FloatToHalf(static_cast<int>(rng() % 1000) / 8.0)); break;
        case 8: v = static_cast<float>(static_cast<int>(rng() % 100000) / 16.0); break;
        case 10: v = rng() % 2; break;
        default: v = static_cast<double>(rng()) / 3.0; break;
      }
      ASSERT_EQ(b.Write(t, Val(v).p()), 0);
      written.emplace_back(t, v);
    }
    b.Seek(0, 0);
    for (auto& [t, v] : written) {
      Val out;
      ASSERT_EQ(b.Read(t, out.p()), 0);
      double got = out.Kind() == VALUE_INT32 ? out.v.v32 : out.Kind() == VALUE_INT64 ? out.v.v64 : out.Real();
      ASSERT_EQ(got, v) << "type " << t;
    }
  }
}

// The widening against the plain IEEE 754 description, bit for bit, for every half.
TEST(BufferHalf, WideningMatchesTheReferenceForEveryValue) {
  for (uint32_t h = 0; h < 0x10000; ++h) {
    uint32_t sign = (h & 0x8000u) << 16, e = (h >> 10) & 0x1Fu, m = h & 0x3FFu, u;
    if (e == 0 && m == 0) {
      u = sign;
    } else if (e == 0) {
      int shift = 0;
      while ((m & 0x400u) == 0) {
        m <<= 1;
        ++shift;
      }
      u = sign | (static_cast<uint32_t>(113 - shift) << 23) | ((m & 0x3FFu) << 13);
    } else if (e == 31) {
      u = sign | 0x7F800000u | (m << 13);
    } else {
      u = sign | ((e + 112) << 23) | (m << 13);
    }
    float f = Buffer_HalfToFloat(static_cast<uint16_t>(h));
    uint32_t got;
    std::memcpy(&got, &f, 4);
    ASSERT_EQ(got, u) << std::hex << h;
  }
}
