// The CRC-32 update behind CRC32_Buffer and CRC32_String (Hash.h), in line for
// callers that hash on a hot path (the map's key hash): reflected polynomial
// 0xEDB88320, eight bytes a step with tables made at compile time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace crc32 {

// entries[0] is the byte-wise table, entries[k][b] the CRC of byte b followed by
// k zero bytes.
struct Tables {
  uint32_t entries[8][256];
};

constexpr Tables MakeTables() {
  Tables t{};
  for (uint32_t k = 0; k < 256; ++k) {
    uint32_t c = k;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1u) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    t.entries[0][k] = c;
  }
  for (uint32_t k = 0; k < 256; ++k)
    for (int s = 1; s < 8; ++s) t.entries[s][k] = (t.entries[s - 1][k] >> 8) ^ t.entries[0][t.entries[s - 1][k] & 0xFFu];
  return t;
}

inline constexpr Tables kTables = MakeTables();

// The CRC after eight more bytes, given as a little-endian word.
inline uint32_t Step8(uint32_t crc, uint64_t word) {
  const Tables& t = kTables;
  const uint32_t lo = static_cast<uint32_t>(word) ^ crc;
  const uint32_t hi = static_cast<uint32_t>(word >> 32);
  return t.entries[7][lo & 0xFFu] ^ t.entries[6][(lo >> 8) & 0xFFu] ^ t.entries[5][(lo >> 16) & 0xFFu] ^
         t.entries[4][lo >> 24] ^ t.entries[3][hi & 0xFFu] ^ t.entries[2][(hi >> 8) & 0xFFu] ^
         t.entries[1][(hi >> 16) & 0xFFu] ^ t.entries[0][hi >> 24];
}

// The CRC after n more bytes: eight a step, then byte by byte.
inline uint32_t Update(uint32_t crc, const unsigned char* p, size_t n) {
  for (; n >= 8; n -= 8, p += 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    crc = Step8(crc, w);
  }
  for (; n > 0; --n, ++p) crc = (crc >> 8) ^ kTables.entries[0][(crc ^ *p) & 0xFFu];
  return crc;
}

}  // namespace crc32
