// The little-endian field writer and bounded reader of the remote debugger's
// packets. Counts that precede their items are written as placeholders and
// patched once the items are known.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class DebugWriter {
 public:
  void U8(uint8_t v) { m_bytes.push_back(v); }
  void U16(uint16_t v) { Raw(&v, 2); }
  void U32(uint32_t v) { Raw(&v, 4); }
  void S32(int32_t v) { Raw(&v, 4); }
  void U64(uint64_t v) { Raw(&v, 8); }
  void F32(float v) { Raw(&v, 4); }
  void F64(double v) { Raw(&v, 8); }
  // A debugger string: u32 length counting the terminating zero, the text, a zero.
  void String(const char* text) {
    if (text == nullptr) text = "<null>";
    const size_t n = std::strlen(text);
    U32(static_cast<uint32_t>(n + 1));
    Raw(text, n + 1);
  }
  void Raw(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    m_bytes.insert(m_bytes.end(), b, b + n);
  }
  size_t Position() const { return m_bytes.size(); }
  // Writes a u32 placeholder and returns its position.
  size_t Placeholder() {
    const size_t at = m_bytes.size();
    U32(0);
    return at;
  }
  void Patch(size_t at, uint32_t v) { std::memcpy(m_bytes.data() + at, &v, 4); }
  const std::vector<uint8_t>& Bytes() const { return m_bytes; }
  std::vector<uint8_t>& Bytes() { return m_bytes; }
  void Clear() { m_bytes.clear(); }

 private:
  std::vector<uint8_t> m_bytes;
};

// Reads fields from received bytes; every read past the end fails the reader
// for good (and yields zeros), so a short or lying packet is caught once, at the
// end of its handling.
class DebugReader {
 public:
  DebugReader(const uint8_t* bytes, size_t size) : m_bytes(bytes), m_size(size) {}
  bool Ok() const { return m_ok; }
  size_t Left() const { return m_ok ? m_size - m_pos : 0; }
  size_t Position() const { return m_pos; }
  uint32_t U32() { return Get<uint32_t>(); }
  int32_t S32() { return Get<int32_t>(); }
  uint64_t U64() { return Get<uint64_t>(); }
  double F64() { return Get<double>(); }
  uint8_t U8() { return Get<uint8_t>(); }
  const uint8_t* Take(size_t n) {
    if (!m_ok || n > m_size - m_pos) {
      m_ok = false;
      return nullptr;
    }
    const uint8_t* p = m_bytes + m_pos;
    m_pos += n;
    return p;
  }
  // A debugger string; the text stops at its first zero.
  std::string String() {
    const uint32_t n = U32();
    const uint8_t* p = Take(n);
    if (p == nullptr || n == 0) return {};
    size_t len = 0;
    while (len < n && p[len] != 0) ++len;
    return std::string(reinterpret_cast<const char*>(p), len);
  }
  void Fail() { m_ok = false; }

 private:
  template <class T>
  T Get() {
    T v{};
    const uint8_t* p = Take(sizeof(T));
    if (p != nullptr) std::memcpy(&v, p, sizeof(T));
    return v;
  }
  const uint8_t* m_bytes;
  size_t m_size;
  size_t m_pos = 0;
  bool m_ok = true;
};
