// Memory streams: a growable byte buffer with a read/write position. Little-endian
// integers, doubles and length-prefixed strings, raw bytes, hexadecimal text in and
// out, and inflating a zlib stream into a new stream. The data-structure write and
// read built-ins serialise through it; the sprite loader inflates with it.
//
// Every read stays inside the buffer: a value, string count or string cut short by
// the end reads as far as the data goes (the missing bytes are zero) and leaves the
// position at the end.
#pragma once

#include <cstdint>

class TStream {
 public:
  explicit TStream(int64_t size = 0);
  // A view of memory the stream does not own (never freed, never grown in place:
  // a write that needs more room copies it into a buffer of its own).
  TStream(void* data, int64_t size, bool external);
  ~TStream();
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;

  int64_t GetSize() const { return m_size; }
  int64_t GetPosition() const { return m_position; }
  uint8_t* GetData() const { return m_data; }

  // origin 0: from the start, 1: from the position, 2: from the size; others change nothing.
  int32_t Seek(int64_t offset, int32_t origin);

  int64_t Read(void* buffer, int64_t count);
  int32_t ReadInteger();
  int64_t ReadInt64();
  double ReadReal();
  // A new zero-terminated text (memory manager; the caller frees it), or null for a
  // count of 0.
  void ReadString(char** out);

  int64_t WriteBuffer(const void* bytes, int64_t count);
  void WriteInteger(int32_t value);
  void WriteInt64(int64_t value);
  void WriteReal(double value);
  void WriteString(const char* text);

  // The bytes from the start to the position as upper-case hexadecimal text (caller
  // frees it), or null when the position is 0.
  void WriteHexString(char** out);
  // Replaces the contents with the bytes of the leading hexadecimal pairs of the text.
  void ReadHexString(const char* text);

 private:
  // Makes room for `count` more bytes after the position; false when it cannot.
  bool Reserve(int64_t count);
  // Copies min(width, what is left) bytes into `out` (zero-filling the rest).
  void ReadValue(void* out, int width);

  bool m_external = false;
  int64_t m_size = 0;
  int64_t m_position = 0;
  uint8_t* m_data = nullptr;
};

// Inflates the zlib stream at the source's position: a u32 compressed length and
// that many bytes, or with length 0 the whole source. A new stream (position 0) or
// null for a damaged, cut or over-long stream.
TStream* ZDecompressStream(TStream* source);
