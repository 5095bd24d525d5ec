// Growable text buffer.
#include "DU_Vodire/Platform/TextBuffer.h"

#include <cstdlib>
#include <cstring>

#include "DU_Vodire/Files/Code/Code_Conversions.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Platform/MemoryManager.h"

namespace {

// Buffers stay below 2 GiB, the range of the 32-bit capacity rule.
constexpr uint64_t kMaxCapacity = TEXTBUFFER_MAX_BYTES;

// The new capacity when n more bytes do not fit: (capacity, or n when capacity is
// 0) x 3 / 2 in 32-bit signed arithmetic, raised to (length + n) x 3 / 2 when still
// below length + n. -1 (after reporting the failure) when length + n cannot be held.
inline int32_t GrownCapacity(const TextBuffer* b, uint32_t n) {
  const uint64_t want = static_cast<uint64_t>(b->length) + n;
  if (want > kMaxCapacity) {
    ZRError("Memory allocation failed: Attempting to allocate %llu bytes\n",
            static_cast<unsigned long long>(want * 3 / 2));
    return -1;  // errors suppressed
  }
  uint32_t base = b->capacity ? b->capacity : n;
  int32_t cap = static_cast<int32_t>(base * 3u) / 2;
  int32_t needed = static_cast<int32_t>(want);
  if (cap < needed) cap = static_cast<int32_t>(static_cast<uint32_t>(needed) * 3u) / 2;
  if (cap < needed) cap = needed;  // the 32-bit rule wrapped: take the exact need
  return cap;
}

inline bool NeedsGrowth(const TextBuffer* b, uint32_t n) {
  return static_cast<int64_t>(n) > static_cast<int64_t>(b->capacity) - b->length - 1;
}

}  // namespace

char* TextBuffer_Reserve(TextBuffer* b, uint32_t n) {
  if (NeedsGrowth(b, n)) {
    int32_t cap = GrownCapacity(b, n);
    if (cap < 0) return nullptr;
    char* block = static_cast<char*>(ZRAlloc(static_cast<size_t>(static_cast<uint32_t>(cap))));
    if (!block) return nullptr;  // the buffer keeps its old block and text
    if (b->data) {
      std::memcpy(block, b->data, b->capacity);
      ZRFree(b->data);
    }
    b->data = block;
    b->capacity = static_cast<uint32_t>(cap);
  }
  return b->data + b->length;
}

char* TextBuffer_ReserveRaw(TextBuffer* b, uint32_t n) {
  if (NeedsGrowth(b, n)) {
    int32_t cap = GrownCapacity(b, n);
    if (cap < 0) return nullptr;
    char* block = static_cast<char*>(std::malloc(static_cast<size_t>(static_cast<uint32_t>(cap))));
    if (!block) return nullptr;  // the buffer keeps its old block and text
    if (b->data) {
      std::memcpy(block, b->data, b->capacity);
      std::free(b->data);
    }
    b->data = block;
    b->capacity = static_cast<uint32_t>(cap);
  }
  return b->data + b->length;
}

void TextBuffer_Free(TextBuffer* b) {
  if (b->data) ZRFree(b->data);
  b->data = nullptr;
  b->capacity = 0;
  b->length = 0;
}

void TextBuffer_FreeRaw(TextBuffer* b) {
  std::free(b->data);
  b->data = nullptr;
  b->capacity = 0;
  b->length = 0;
}

void TextBuffer_Append(TextBuffer* b, const char* text) {
  if (!text) return;
  size_t n = std::strlen(text) + 1;
  char* end = TextBuffer_Reserve(b, static_cast<uint32_t>(n));
  if (!end) return;
  std::memcpy(end, text, n);
  b->length += static_cast<uint32_t>(n - 1);
}

void TextBuffer_AppendValue(TextBuffer* b, const RValue* value) {
  constexpr int32_t kFirstBlock = 256;
  // The temporary block goes back whatever happens, errors raised included.
  struct Temporary {
    char* start = static_cast<char*>(ZRAlloc(kFirstBlock));
    ~Temporary() {
      if (start) ZRFree(start);
    }
  } temp;
  if (!temp.start) return;
  temp.start[0] = '\0';
  char* cursor = temp.start;
  int32_t capacity = kFirstBlock;
  RValue_ToString(&cursor, &temp.start, &capacity, value);
  const uint32_t length = static_cast<uint32_t>(cursor - temp.start);
  char* end = TextBuffer_Reserve(b, length + 1);
  if (!end) return;
  std::memcpy(end, temp.start, length);
  end[length] = '\0';
  b->length += length;
}
