// Growable text buffer: {data, capacity, length}; grows to 1.5 times
// the needed size. Value-to-text conversion and error messages write into it.
#pragma once

#include <cstdint>

#include "DU_Vodire/Platform/RValue.h"

struct TextBuffer {
  char* data;
  uint32_t capacity;
  uint32_t length;
};

// Buffers never hold more than this many bytes.
constexpr uint32_t TEXTBUFFER_MAX_BYTES = 0x7FFFFFFFu;

// Makes room for n more bytes and returns data + length. Blocks come from ZRAlloc.
// When the room cannot be had (over TEXTBUFFER_MAX_BYTES, or out of memory) the
// failure is raised as a script error; with errors suppressed the result is null
// and the buffer keeps its old block.
char* TextBuffer_Reserve(TextBuffer* buffer, uint32_t n);
// The same growth rule with blocks from the process heap (debugger link buffers).
char* TextBuffer_ReserveRaw(TextBuffer* buffer, uint32_t n);
// Frees the data (ZRFree) and zeroes the buffer.
void TextBuffer_Free(TextBuffer* buffer);
// Frees the data of a buffer grown with TextBuffer_ReserveRaw and zeroes the buffer.
void TextBuffer_FreeRaw(TextBuffer* buffer);
// Appends a zero-terminated text (null appends nothing); the text stays terminated.
void TextBuffer_Append(TextBuffer* buffer, const char* text);
// Appends the text form of a value (RValue_ToString), built in a temporary block
// that starts at 256 bytes; conversion errors are raised as by RValue_ToString.
void TextBuffer_AppendValue(TextBuffer* buffer, const RValue* value);
// The buffer's text: "" while length is 0 (even when data is null).
inline const char* TextBuffer_Text(const TextBuffer* buffer) {
  return (buffer->length == 0 || !buffer->data) ? "" : buffer->data;
}
