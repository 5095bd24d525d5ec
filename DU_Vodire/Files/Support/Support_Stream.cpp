// Memory streams and the zlib inflation into a stream.
#include "DU_Vodire/Files/Support/Support_Stream.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Platform/MemoryManager.h"

namespace {

// The largest buffer a stream grows to (the sizes are kept in 32-bit fields elsewhere).
constexpr int64_t kMaxStreamSize = int64_t{1} << 31;

// Gives 0 to 15, or -1 for any other character, the terminator included; ReadHexString relies on
// that -1 to find the end of its text.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

// A size of zero, below zero or above kMaxStreamSize leaves an empty stream with a null buffer;
// the first write then allocates one through Reserve.
TStream::TStream(int64_t size) {
  if (size > 0 && size <= kMaxStreamSize) {
    m_data = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<size_t>(size), __FILE__, __LINE__, true));
    m_size = size;
  }
}

TStream::TStream(void* data, int64_t size, bool external)
    : m_external(external), m_size(size), m_data(static_cast<uint8_t*>(data)) {}

TStream::~TStream() {
  if (!m_external && m_data != nullptr) MemoryManager::Free(m_data);
  m_data = nullptr;
  m_size = 0;
}

// The position is not clamped, so it may land before the start or past the end. Reads there give
// nothing, and Reserve refuses a negative position.
int32_t TStream::Seek(int64_t offset, int32_t origin) {
  switch (origin) {
    case 0: m_position = offset; break;
    case 1: m_position += offset; break;
    case 2: m_position = m_size + offset; break;
    default: break;
  }
  return static_cast<int32_t>(m_position);
}

int64_t TStream::Read(void* buffer, int64_t count) {
  if (buffer == nullptr || count <= 0 || m_position < 0 || m_position >= m_size) return 0;
  const int64_t n = std::min(count, m_size - m_position);
  std::memcpy(buffer, m_data + m_position, static_cast<size_t>(n));
  m_position += n;
  return n;
}

// Clearing the target first is what makes a short read well defined: with only the bytes 34 12
// left, a four-byte integer comes out as 0x1234.
void TStream::ReadValue(void* out, int width) {
  std::memset(out, 0, static_cast<size_t>(width));
  if (m_position < 0 || m_position >= m_size) return;
  const int64_t n = std::min<int64_t>(width, m_size - m_position);
  std::memcpy(out, m_data + m_position, static_cast<size_t>(n));
  m_position += n;
}

int32_t TStream::ReadInteger() {
  int32_t v;
  ReadValue(&v, 4);
  return v;
}

int64_t TStream::ReadInt64() {
  int64_t v;
  ReadValue(&v, 8);
  return v;
}

double TStream::ReadReal() {
  double v;
  ReadValue(&v, 8);
  return v;
}

void TStream::ReadString(char** out) {
  uint32_t count;
  ReadValue(&count, 4);
  if (count == 0) {
    *out = nullptr;
    return;
  }
  // Never allocate more than the stream can still supply.
  const int64_t left = (m_position >= 0 && m_position < m_size) ? m_size - m_position : 0;
  // A count of 10 with 3 bytes left yields a 3-character text and leaves the position at the end.
  // The allocation adds one byte for the terminator.
  const int64_t n = std::min<int64_t>(count, left);
  char* text = static_cast<char*>(MemoryManager::Alloc(static_cast<size_t>(n) + 1, __FILE__, __LINE__, true));
  if (n > 0) std::memcpy(text, m_data + m_position, static_cast<size_t>(n));
  m_position += n;
  *out = text;
}

// After growth m_size is the capacity, not the number of bytes written; the position marks the end
// of the writing. Three 4-byte writes into an empty stream take the size through 4, 8 and 16 while
// the position ends at 12.
bool TStream::Reserve(int64_t count) {
  if (m_position < 0) return false;
  if (m_size - m_position >= count) return true;
  const int64_t want = std::max(m_size * 2, m_position + count);
  if (want > kMaxStreamSize) return false;
  uint8_t* grown;
  // Viewed memory belongs to someone else, so it is copied and never handed to ReAlloc. Clearing
  // m_external below makes the destructor free the new buffer.
  if (m_external) {
    grown = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<size_t>(want), __FILE__, __LINE__, true));
    if (grown != nullptr && m_data != nullptr) std::memcpy(grown, m_data, static_cast<size_t>(m_size));
  } else {
    grown = static_cast<uint8_t*>(MemoryManager::ReAlloc(m_data, static_cast<size_t>(want), __FILE__, __LINE__));
  }
  // The members change only after this check, so a failed growth leaves the buffer, size and
  // position as they were.
  if (grown == nullptr) return false;
  m_data = grown;
  m_size = want;
  m_external = false;
  return true;
}

int64_t TStream::WriteBuffer(const void* bytes, int64_t count) {
  if (bytes == nullptr || count < 1) return 0;
  // A write is all or nothing: without room for the full count, nothing is copied and the position
  // stays.
  if (!Reserve(count)) return 0;
  std::memcpy(m_data + m_position, bytes, static_cast<size_t>(count));
  m_position += count;
  return count;
}

void TStream::WriteInteger(int32_t value) { WriteBuffer(&value, 4); }
void TStream::WriteInt64(int64_t value) { WriteBuffer(&value, 8); }
void TStream::WriteReal(double value) { WriteBuffer(&value, 8); }

// Null and empty text are both written as a bare count of 0, which ReadString returns as null.
void TStream::WriteString(const char* text) {
  const uint32_t count = text != nullptr ? static_cast<uint32_t>(std::strlen(text)) : 0;
  // The count grows the buffer as an integer does, then the bytes as a buffer
  // does; when the bytes find no room the count is taken back, so that the two
  // go in together or not at all.
  const int64_t at = m_position;
  if (WriteBuffer(&count, 4) != 4) return;
  if (count > 0 && WriteBuffer(text, count) != count) m_position = at;
}

void TStream::WriteHexString(char** out) {
  if (m_position <= 0) {
    *out = nullptr;
    return;
  }
  static const char kDigits[] = "0123456789ABCDEF";
  // The position can have been moved past the buffer by Seek, so the smaller of the two bounds the
  // loop.
  const int64_t n = std::min(m_position, m_size);
  char* text = static_cast<char*>(MemoryManager::Alloc(static_cast<size_t>(n) * 2 + 1, __FILE__, __LINE__, false));
  for (int64_t i = 0; i < n; ++i) {
    text[2 * i] = kDigits[m_data[i] >> 4];
    text[2 * i + 1] = kDigits[m_data[i] & 15];
  }
  text[2 * n] = '\0';
  *out = text;
}

// Null or empty text keeps the old contents, but text that starts with a non-hexadecimal pair
// empties the stream. "41424" gives the two bytes 41 42 and drops the odd digit.
void TStream::ReadHexString(const char* text) {
  if (text == nullptr || text[0] == '\0') return;
  // The second digit is looked at only when the first is valid, so the scan cannot step over the
  // terminator.
  int64_t pairs = 0;
  while (HexDigit(text[2 * pairs]) >= 0 && HexDigit(text[2 * pairs + 1]) >= 0) ++pairs;
  if (pairs > kMaxStreamSize) return;
  uint8_t* data = nullptr;
  if (pairs > 0) {
    data = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<size_t>(pairs), __FILE__, __LINE__, false));
    for (int64_t i = 0; i < pairs; ++i)
      data[i] = static_cast<uint8_t>(HexDigit(text[2 * i]) << 4 | HexDigit(text[2 * i + 1]));
  }
  // The old buffer goes only after the text has been fully converted.
  if (!m_external && m_data != nullptr) MemoryManager::Free(m_data);
  m_external = false;
  m_data = data;
  m_size = pairs;
  m_position = 0;
}

// ---------------------------------------------------------------- inflation

namespace {

// Widening before the multiplication keeps the product from wrapping at 32 bits.
voidpf ZAlloc(voidpf, uInt items, uInt size) {
  return MemoryManager::Alloc(static_cast<size_t>(items) * size, __FILE__, __LINE__, true);
}
void ZFree(voidpf, voidpf block) { MemoryManager::Free(block); }

constexpr int kInflateChunk = 16384;

// Inflates the rest of `in` (from its position) onto `out`; Z_OK on a complete stream.
int Inflate(TStream* in, TStream* out) {
  // Zeroed because inflateInit looks at next_in, avail_in and opaque as well as the two
  // allocators.
  z_stream z{};
  z.zalloc = ZAlloc;
  z.zfree = ZFree;
  int ret = inflateInit(&z);
  if (ret != Z_OK) return ret;
  uint8_t input[kInflateChunk];
  uint8_t output[kInflateChunk];
  ret = Z_OK;
  while (ret != Z_STREAM_END) {
    const int64_t got = in->Read(input, kInflateChunk);
    if (got <= 0) break;
    z.next_in = input;
    z.avail_in = static_cast<uInt>(got);
    // A full output buffer may mean that more is pending, so inflate runs again on the same input:
    // 40000 bytes come out as 16384, 16384 and 7232. If nothing was pending, the extra call
    // returns Z_BUF_ERROR, which is not fatal here, and the outer loop fetches more input.
    do {
      z.next_out = output;
      z.avail_out = kInflateChunk;
      ret = inflate(&z, Z_NO_FLUSH);
      if (ret == Z_NEED_DICT) ret = Z_DATA_ERROR;
      if (ret == Z_DATA_ERROR || ret == Z_MEM_ERROR || ret == Z_STREAM_ERROR) {
        inflateEnd(&z);
        return ret;
      }
      const int64_t produced = kInflateChunk - z.avail_out;
      // Covers a stream that cannot grow further. The caller compares only with Z_OK, so -1 counts
      // as a failure like the zlib codes.
      if (produced > 0 && out->WriteBuffer(output, produced) != produced) {
        inflateEnd(&z);
        return -1;
      }
    } while (z.avail_out == 0 && ret != Z_STREAM_END);
  }
  inflateEnd(&z);
  // Input that runs out before the end marker, or is empty, ends the loop early and is reported as
  // damaged.
  return ret == Z_STREAM_END ? Z_OK : Z_DATA_ERROR;
}

}  // namespace

TStream* ZDecompressStream(TStream* source) {
  if (source == nullptr) return nullptr;
  const uint32_t length = static_cast<uint32_t>(source->ReadInteger());
  TStream* input;
  if (length != 0) {
    // A length that runs past the data is refused rather than read short.
    const int64_t pos = source->GetPosition();
    if (pos < 0 || pos > source->GetSize() || int64_t{length} > source->GetSize() - pos) return nullptr;
    // This view borrows the source's memory without copying, so it must be deleted before the
    // source goes away. The source moves past the block whether or not inflation succeeds.
    input = new TStream(source->GetData() + pos, length, true);
    source->Seek(length, 1);
  } else {
    // The copy starts at offset 0, wherever the length was read. ReadInteger also returns 0 at the
    // end of the source, so that case comes here too.
    source->Seek(0, 0);
    input = new TStream(source->GetSize());
    if (source->GetSize() > 0) source->Read(input->GetData(), source->GetSize());
    source->Seek(0, 2);
  }
  g_MainConsole->Output("ZDecompressStream %d\n", static_cast<int>(length));
  TStream* result = new TStream(int64_t{0});
  if (Inflate(input, result) != Z_OK) {
    delete input;
    delete result;
    return nullptr;
  }
  g_MainConsole->Output("Done ZDecompressStream\n");
  delete input;
  // Inflate leaves the position after the last byte written; rewinding lets the caller, who owns
  // the result, read from the start.
  result->Seek(0, 0);
  return result;
}
