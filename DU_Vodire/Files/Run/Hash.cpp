// Checksums, string hashes and small shared utilities. See Hash.h.
#include "DU_Vodire/Files/Run/Hash.h"

#include "DU_Vodire/Files/Run/Crc32.h"

#include <cstdlib>
#include <cstring>

#include "DU_Vodire/Platform/MemoryManager.h"

namespace {

// r must be from 1 to 31, as a shift by 32 is undefined.
inline uint32_t Rotl32(uint32_t x, int r) { return (x << r) | (x >> (32 - r)); }

// The bytes need no terminator of their own. The caller owns the result, which is null when the
// allocation fails.
char* NewText(const char* bytes, size_t length) {
  auto* out = static_cast<char*>(MemoryManager::Alloc(length + 1, __FILE__, __LINE__, false));
  if (out == nullptr) return nullptr;
  if (length != 0) std::memcpy(out, bytes, length);
  out[length] = '\0';
  return out;
}

}  // namespace

void CRC32_InitTable() {}  // the tables are made at compile time

uint32_t CRC32_Buffer(const void* bytes, int32_t length) {
  // The signed length is tested before the cast to size_t, which would turn -1 into a huge size.
  if (length < 1 || bytes == nullptr) return 0xFFFFFFFFu;
  return crc32::Update(0xFFFFFFFFu, static_cast<const unsigned char*>(bytes), static_cast<size_t>(length));
}

uint32_t CRC32_String(const char* text) {
  if (text == nullptr) return 0xFFFFFFFFu;
  return crc32::Update(0xFFFFFFFFu, reinterpret_cast<const unsigned char*>(text), std::strlen(text));
}

uint32_t MurmurHash3_x86_32(const void* bytes, uint32_t length, uint32_t seed) {
  const auto* data = static_cast<const unsigned char*>(bytes);
  const uint32_t nblocks = length / 4;
  const uint32_t c1 = 0xCC9E2D51u, c2 = 0x1B873593u;
  uint32_t h1 = seed;
  for (uint32_t i = 0; i < nblocks; ++i) {
    const unsigned char* b = data + i * 4;
    // Building the word from single bytes, lowest first, gives the same hash on any byte order and
    // needs no alignment.
    uint32_t k1 = uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
    k1 *= c1;
    k1 = Rotl32(k1, 15);
    k1 *= c2;
    h1 ^= k1;
    h1 = Rotl32(h1, 13);
    h1 = h1 * 5 + 0xE6546B64u;
  }
  const unsigned char* tail = data + nblocks * 4;
  uint32_t k1 = 0;
  // The 1 to 3 bytes after the last whole block. For 7 bytes, one block is mixed above and case 3
  // gathers bytes 4 to 6; a multiple of 4 skips the switch.
  switch (length & 3u) {
    case 3: k1 ^= uint32_t(tail[2]) << 16; [[fallthrough]];
    case 2: k1 ^= uint32_t(tail[1]) << 8; [[fallthrough]];
    case 1:
      k1 ^= tail[0];
      k1 *= c1;
      k1 = Rotl32(k1, 15);
      k1 *= c2;
      h1 ^= k1;
  }
  // Without the length, a tail of one byte and the same tail with a zero byte added would hash
  // alike.
  h1 ^= length;
  h1 ^= h1 >> 16;
  h1 *= 0x85EBCA6Bu;
  h1 ^= h1 >> 13;
  h1 *= 0xC2B2AE35u;
  h1 ^= h1 >> 16;
  return h1;
}

uint32_t HashString(const char* text) {
  if (text == nullptr) text = "";
  return MurmurHash3_x86_32(text, static_cast<uint32_t>(std::strlen(text)), 0);
}

bool StringEquals(const char* a, const char* b) {
  if (a == b) return true;
  if (a == nullptr || b == nullptr) return false;
  // Testing only a for its end is enough: if b ends first, its terminator differs from *a and
  // stops the loop.
  while (*a != '\0' && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

uint32_t NextPowerOfTwo(uint32_t n) {
  // Subtracting 1 first keeps a power of two as it is: 8 becomes 7 and returns to 8, while 5
  // becomes 4, fills to 7 and gives 8.
  uint32_t v = n - 1;
  v |= v >> 1;
  v |= v >> 2;
  v |= v >> 4;
  v |= v >> 8;
  v |= v >> 16;
  return v + 1;
}

char* Filename_GetDirectory(const char* path, bool keepSeparator) {
  if (path == nullptr) return NewText("", 0);
  const char* last = nullptr;
  // Both separators count, so the last of either kind wins: "a/b\c" gives "a/b", or "a/b\" with
  // the separator kept.
  for (const char* p = path; *p != '\0'; ++p)
    if (*p == '\\' || *p == '/') last = p;
  if (last == nullptr) return NewText("", 0);
  const size_t length = static_cast<size_t>(last - path) + (keepSeparator ? 1 : 0);
  return NewText(path, length);
}

char* GetEnvUTF8(const char* name) {
  if (name == nullptr) return nullptr;
  const char* value = std::getenv(name);
  if (value == nullptr) return nullptr;
  // Copied because the text from getenv belongs to the environment and a later change may
  // overwrite it.
  return NewText(value, std::strlen(value));
}

char* Text_NarrowWide(const char16_t* text) {
  if (text == nullptr) return nullptr;
  size_t length = 0;
  while (text[length] != 0) ++length;
  auto* out = static_cast<char*>(MemoryManager::Alloc(length + 1, __FILE__, __LINE__, false));
  if (out == nullptr) return nullptr;
  // Units above 0xFF lose their high byte, so 0x20AC becomes 0xAC, and a surrogate pair becomes
  // two characters.
  for (size_t i = 0; i < length; ++i) out[i] = static_cast<char>(text[i] & 0xFFu);
  out[length] = '\0';
  return out;
}

bool Stub_ReturnFalse() { return false; }
