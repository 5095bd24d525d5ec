// MD5 (RFC 1321) and SHA-1 (FIPS 180-1).
#include "DU_Vodire/Files/Buffer/Digest.h"

#include <cstdio>
#include <cstring>

namespace {

// n has to stay between 1 and 31, since a shift by 32 is undefined. The rotations used here run
// from 1 to 30.
inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// ---- MD5 ----

const uint32_t kMD5K[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
const int kMD5S[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 5, 9,  14, 20, 5, 9,
                       14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                       4, 11, 16, 23, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

// Folds one 64-byte block into the state. The block is read byte by byte, so MD5_Update may pass a
// pointer of any alignment straight into the caller's input.
void MD5_Transform(uint32_t state[4], const uint8_t block[64]) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i) {
    // Words are little-endian: the bytes 01 02 03 04 give 0x04030201.
    x[i] = static_cast<uint32_t>(block[i * 4]) | (static_cast<uint32_t>(block[i * 4 + 1]) << 8) |
           (static_cast<uint32_t>(block[i * 4 + 2]) << 16) | (static_cast<uint32_t>(block[i * 4 + 3]) << 24);
  }
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (int i = 0; i < 64; ++i) {
    uint32_t f;
    int g;
    if (i < 16) {
      f = (b & c) | (~b & d);
      g = i;
    } else if (i < 32) {
      f = (d & b) | (~d & c);
      // Each round visits the sixteen words in another order. Here step 16 reads word (81 & 15) =
      // 1 and step 17 reads word (86 & 15) = 6.
      g = (5 * i + 1) & 15;
    } else if (i < 48) {
      f = b ^ c ^ d;
      g = (3 * i + 5) & 15;
    } else {
      f = c ^ (b | ~d);
      g = (7 * i) & 15;
    }
    uint32_t t = d;
    d = c;
    c = b;
    // The sum needs the old a and the f taken from the old b, so a is replaced last, from the d
    // saved in t.
    b = b + Rotl(a + f + kMD5K[i] + x[g], kMD5S[i]);
    a = t;
  }
  // The result is added to the previous state, not stored over it, which chains the blocks
  // together.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

// ---- SHA-1 ----

void SHA1_ProcessBlock(SHA1Context* ctx) {
  const uint32_t K[4] = {0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC, 0xCA62C1D6};
  uint32_t w[80];
  for (int t = 0; t < 16; ++t) {
    // Big-endian, the reverse of MD5: the bytes 01 02 03 04 give 0x01020304.
    w[t] = (static_cast<uint32_t>(ctx->block[t * 4]) << 24) | (static_cast<uint32_t>(ctx->block[t * 4 + 1]) << 16) |
           (static_cast<uint32_t>(ctx->block[t * 4 + 2]) << 8) | static_cast<uint32_t>(ctx->block[t * 4 + 3]);
  }
  for (int t = 16; t < 80; ++t) w[t] = Rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
  uint32_t a = ctx->hash[0], b = ctx->hash[1], c = ctx->hash[2], d = ctx->hash[3], e = ctx->hash[4];
  for (int t = 0; t < 80; ++t) {
    uint32_t f;
    if (t < 20)
      f = (b & c) | (~b & d);
    else if (t < 40)
      f = b ^ c ^ d;
    else if (t < 60)
      f = (b & c) | (b & d) | (c & d);
    else
      f = b ^ c ^ d;
    uint32_t temp = Rotl(a, 5) + f + e + w[t] + K[t / 20];
    e = d;
    d = c;
    c = Rotl(b, 30);
    b = a;
    a = temp;
  }
  ctx->hash[0] += a;
  ctx->hash[1] += b;
  ctx->hash[2] += c;
  ctx->hash[3] += d;
  ctx->hash[4] += e;
  // The next input byte starts a new block. SHA1_Result relies on this too when its padding runs
  // over into a second block.
  ctx->blockIndex = 0;
}

}  // namespace

void MD5_Init(MD5Context* ctx) {
  std::memset(ctx, 0, sizeof *ctx);
  ctx->state[0] = 0x67452301;
  ctx->state[1] = 0xefcdab89;
  ctx->state[2] = 0x98badcfe;
  ctx->state[3] = 0x10325476;
}

void MD5_Update(MD5Context* ctx, const void* bytes, uint32_t length) {
  if (length == 0 || bytes == nullptr) return;
  const uint8_t* in = static_cast<const uint8_t*>(bytes);
  // Bytes already waiting in the block, read before the count grows: after 100 bytes the count is
  // 800 bits and the index is 100 & 63 = 36.
  uint32_t index = (ctx->bitCount[0] >> 3) & 63;
  uint32_t add = length << 3;
  ctx->bitCount[0] += add;
  // An unsigned sum smaller than what was added has wrapped, so a carry goes to the high word. The
  // three bits that length << 3 pushes out are added separately as length >> 29.
  if (ctx->bitCount[0] < add) ctx->bitCount[1]++;
  ctx->bitCount[1] += length >> 29;
  uint32_t room = 64 - index;
  uint32_t i = 0;
  // The waiting block is completed first, then whole blocks are hashed directly from the input.
  // With index 36 and length 200, 28 bytes fill the block, two blocks follow from offsets 28 and
  // 92, and the last 44 bytes are kept.
  if (length >= room) {
    std::memcpy(ctx->block + index, in, room);
    MD5_Transform(ctx->state, ctx->block);
    for (i = room; i + 63 < length; i += 64) MD5_Transform(ctx->state, in + i);
    index = 0;
  }
  std::memcpy(ctx->block + index, in + i, length - i);
}

// Call it once per MD5_Init: the padding goes through MD5_Update and changes the state.
void MD5_Final(MD5Context* ctx) {
  // The message length is saved first, because the padding below adds to bitCount.
  uint8_t bits[8];
  for (int i = 0; i < 4; ++i) {
    bits[i] = static_cast<uint8_t>(ctx->bitCount[0] >> (8 * i));
    bits[i + 4] = static_cast<uint8_t>(ctx->bitCount[1] >> (8 * i));
  }
  uint32_t index = (ctx->bitCount[0] >> 3) & 63;
  // Pads to byte 56 of a block, leaving 8 bytes for the length. Index 55 needs 1 byte and index 56
  // needs 64, the largest case, which kPadding just holds.
  uint32_t padLen = index < 56 ? 56 - index : 120 - index;
  static const uint8_t kPadding[64] = {0x80};
  MD5_Update(ctx, kPadding, padLen);
  MD5_Update(ctx, bits, 8);
  for (int i = 0; i < 4; ++i) {
    for (int k = 0; k < 4; ++k) ctx->digest[i * 4 + k] = static_cast<uint8_t>(ctx->state[i] >> (8 * k));
  }
}

void SHA1_Reset(SHA1Context* ctx) {
  ctx->lengthLow = 0;
  ctx->lengthHigh = 0;
  ctx->blockIndex = 0;
  ctx->hash[0] = 0x67452301;
  ctx->hash[1] = 0xEFCDAB89;
  ctx->hash[2] = 0x98BADCFE;
  ctx->hash[3] = 0x10325476;
  ctx->hash[4] = 0xC3D2E1F0;
  ctx->computed = 0;
  ctx->corrupted = 0;
}

void SHA1_Input(SHA1Context* ctx, const void* bytes, uint32_t length) {
  if (length == 0) return;
  // Input after the digest is finished spoils the context: SHA1_Result then gives 0 until
  // SHA1_Reset. Input of length 0 returns earlier and does no harm.
  if (ctx->computed || ctx->corrupted) {
    ctx->corrupted = 1;
    return;
  }
  const uint8_t* in = static_cast<const uint8_t*>(bytes);
  while (length-- && !ctx->corrupted) {
    ctx->block[ctx->blockIndex++] = *in++;
    ctx->lengthLow += 8;
    // The low word grows in steps of 8 and so wraps exactly to 0, after 2^29 bytes. A wrap of the
    // high word as well means the length no longer fits 64 bits.
    if (ctx->lengthLow == 0) {
      ctx->lengthHigh++;
      if (ctx->lengthHigh == 0) ctx->corrupted = 1;
    }
    if (ctx->blockIndex == 64) SHA1_ProcessBlock(ctx);
  }
}

// A repeated call returns 1 and leaves the finished hash words as they are.
int SHA1_Result(SHA1Context* ctx) {
  if (ctx->corrupted) return 0;
  if (ctx->computed) return 1;
  // Pad: 0x80, zeros up to byte 56 (an extra block when fewer than 8 bytes remain),
  // then the 64-bit big-endian length in bits.
  if (ctx->blockIndex > 55) {
    ctx->block[ctx->blockIndex++] = 0x80;
    while (ctx->blockIndex < 64) ctx->block[ctx->blockIndex++] = 0;
    SHA1_ProcessBlock(ctx);
    while (ctx->blockIndex < 56) ctx->block[ctx->blockIndex++] = 0;
  } else {
    ctx->block[ctx->blockIndex++] = 0x80;
    while (ctx->blockIndex < 56) ctx->block[ctx->blockIndex++] = 0;
  }
  for (int i = 0; i < 4; ++i) {
    ctx->block[56 + i] = static_cast<uint8_t>(ctx->lengthHigh >> (24 - 8 * i));
    ctx->block[60 + i] = static_cast<uint8_t>(ctx->lengthLow >> (24 - 8 * i));
  }
  SHA1_ProcessBlock(ctx);
  // Clears the message remainder and its length; the hash words stay, as they are the digest.
  std::memset(ctx->block, 0, sizeof ctx->block);
  ctx->lengthLow = 0;
  ctx->lengthHigh = 0;
  ctx->computed = 1;
  return 1;
}

void MD5_ToHex(const MD5Context* ctx, char out[33]) {
  // Size 3 is two digits and a zero; each following write covers the zero of the one before.
  for (int i = 0; i < 16; ++i) std::snprintf(out + i * 2, 3, "%02x", ctx->digest[i]);
  out[32] = '\0';
}

void SHA1_ToHex(const SHA1Context* ctx, char out[41]) {
  for (int i = 0; i < 5; ++i) std::snprintf(out + i * 8, 9, "%08x", ctx->hash[i]);
  out[40] = '\0';
}
