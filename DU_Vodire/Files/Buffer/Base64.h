// The one base64 codec of the runner: standard alphabet
// "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/", '=' padding,
// no line breaks. Used by the buffer encoding, the secured
// data-structure files, the extension options and the WebSocket handshake.
#pragma once

#include <cstdint>

// Writes the base64 text of `length` bytes and a terminating zero into `output`.
// When the encoded length (without the terminator) exceeds `capacity`, raises the
// script error "base64_encode:: error too small a buffer passed in to base64_encode,
// encoded size %d, buffer size %d\n"; no byte is written outside the buffer.
void Base64_EncodeInto(const void* bytes, int32_t length, char* output, int32_t capacity);
// The number of bytes the text decodes to: three for each complete group of four
// characters before the last group, plus one for each valid character after the
// first in the last group (stopping at '=', an invalid character or the end).
int32_t Base64_DecodedLength(const char* text);
// Decodes groups of four alphabet characters into three bytes, stopping at '=' or
// the first character outside the alphabet; a short last group gives 1 or 2 bytes.
// Output stops at the last byte of the buffer (capacity - 1); with `terminate` a zero
// follows the decoded bytes when it fits. Returns the number of bytes decoded.
int32_t Base64_DecodeInto(const char* text, int32_t capacity, void* output, bool terminate);
// The length of the text Base64_EncodeInto writes for `length` bytes (no terminator).
int32_t Base64_EncodedLength(int32_t length);
