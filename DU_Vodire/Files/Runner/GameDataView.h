// Bounds-checked reading of the game data file image. Every chunk
// reader goes through these helpers: an offset, a count or a text that does not
// lie wholly inside the file makes the read fail instead of reading past the end.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

// Four-character chunk tag as the 32-bit little-endian word the file stores.
constexpr uint32_t GameData_Tag(const char (&s)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) |
         static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[3])) << 24;
}

// A chunk reader's failure: formats the message into *error (when given) and
// returns false, so a reader can write `return GameData_Fail(error, ...);`.
inline bool GameData_Fail(std::string* error, const char* format, ...) __attribute__((format(printf, 2, 3)));
inline bool GameData_Fail(std::string* error, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (error != nullptr) *error = text;
  return false;
}

// The tag as zero-terminated text (for log lines).
struct GameDataTagText {
  explicit GameDataTagText(uint32_t tag) {
    for (int i = 0; i < 4; ++i) text[i] = static_cast<char>((tag >> (8 * i)) & 0xFF);
    text[4] = '\0';
  }
  const char* c_str() const { return text; }
  char text[5];
};

// A read-only window on the whole file image: offsets are absolute file offsets.
class GameDataView {
 public:
  GameDataView() = default;
  GameDataView(const uint8_t* base, uint64_t size) : m_base(base), m_size(size) {}

  const uint8_t* Base() const { return m_base; }
  uint64_t Size() const { return m_size; }

  // True when [offset, offset + length) lies inside the file.
  bool Contains(uint64_t offset, uint64_t length) const {
    return offset <= m_size && length <= m_size - offset;
  }
  bool U8(uint64_t offset, uint8_t* out) const { return Read(offset, out); }
  bool U16(uint64_t offset, uint16_t* out) const { return Read(offset, out); }
  bool U32(uint64_t offset, uint32_t* out) const { return Read(offset, out); }
  bool I32(uint64_t offset, int32_t* out) const { return Read(offset, out); }
  bool U64(uint64_t offset, uint64_t* out) const { return Read(offset, out); }
  bool F32(uint64_t offset, float* out) const { return Read(offset, out); }

  // A zero-terminated text starting at `offset`: true when the offset lies inside
  // the file and a terminating zero follows before the end of the file.
  bool Text(uint64_t offset, const char** out, uint32_t* length = nullptr) const {
    if (offset >= m_size) return false;
    const void* nul = std::memchr(m_base + offset, 0, static_cast<size_t>(m_size - offset));
    if (nul == nullptr) return false;
    *out = reinterpret_cast<const char*>(m_base + offset);
    if (length) *length = static_cast<uint32_t>(static_cast<const uint8_t*>(nul) - (m_base + offset));
    return true;
  }
  // A list of `count` u32 words at `offset` lies inside the file.
  bool ContainsWords(uint64_t offset, uint64_t count) const {
    return count <= m_size / 4 && Contains(offset, count * 4);
  }

 private:
  template <typename T>
  bool Read(uint64_t offset, T* out) const {
    if (!Contains(offset, sizeof(T))) return false;
    std::memcpy(out, m_base + offset, sizeof(T));  // the file is little-endian, as is x86-64
    return true;
  }
  const uint8_t* m_base = nullptr;
  uint64_t m_size = 0;
};

// One chunk as handed to a chunk reader: its payload inside the whole file.
struct GameDataChunk {
  uint32_t tag = 0;
  uint32_t offset = 0;  // file offset of the payload (the tag lies 8 bytes before)
  uint32_t size = 0;    // payload size
  const uint8_t* payload = nullptr;
  GameDataView file;    // the whole file image: the base of every offset in the payload

  // Offsets relative to the payload, checked against the payload's end.
  bool PayloadU32(uint32_t at, uint32_t* out) const {
    if (at > size || size - at < 4) return false;
    return file.U32(uint64_t{offset} + at, out);
  }
};
