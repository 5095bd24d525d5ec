// Base64 codec.
#include "DU_Vodire/Files/Buffer/Base64.h"

#include <cstring>

#include "DU_Vodire/Files/Code/Code_Error.h"

namespace {

// Converts bytes to base64 text and back, taking 24 bits at a time as three bytes or four
// characters. The encoder looks characters up in this table, and the decoder inverts it by ranges
// in Value, so both must agree on the order. The two length functions let a caller size a buffer
// before calling the matching Into function, which checks the capacity it is given.
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// -1 for characters outside the alphabet (and for '=').
int Value(unsigned char c) {
  // Each range maps to its place in kAlphabet: 'b' gives 1 + 26 = 27 and '0' gives 52.
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

int32_t Base64_EncodedLength(int32_t length) {
  if (length <= 0) return 0;
  // Each started group of three bytes costs four characters: 4 bytes give (4 + 2) / 3 = 2 groups,
  // so 8 characters.
  return static_cast<int32_t>((static_cast<int64_t>(length) + 2) / 3 * 4);
}

void Base64_EncodeInto(const void* bytes, int32_t length, char* output, int32_t capacity) {
  if (length < 0) length = 0;
  int32_t encoded = Base64_EncodedLength(length);
  // The capacity is compared without the terminator, so a buffer of exactly the encoded size is
  // accepted and gets no closing zero.
  if (output == nullptr || encoded > capacity) {
    ZRError("base64_encode:: error too small a buffer passed in to base64_encode, encoded size %d, buffer size %d\n",
            encoded, capacity);
    return;
  }
  const unsigned char* in = static_cast<const unsigned char*>(bytes);
  char* out = output;
  int32_t i = 0;
  for (; i + 3 <= length; i += 3) {
    // Three bytes are packed high to low and cut into four 6-bit values: "Man" is 0x4D616E, which
    // gives 19, 22, 5, 46 and so "TWFu".
    uint32_t v = (static_cast<uint32_t>(in[i]) << 16) | (static_cast<uint32_t>(in[i + 1]) << 8) | in[i + 2];
    *out++ = kAlphabet[(v >> 18) & 63];
    *out++ = kAlphabet[(v >> 12) & 63];
    *out++ = kAlphabet[(v >> 6) & 63];
    *out++ = kAlphabet[v & 63];
  }
  int32_t rest = length - i;
  if (rest > 0) {
    // Missing bytes count as zero bits and '=' fills the group: a lone "M" gives 19 and 16, so
    // "TQ==".
    uint32_t v = static_cast<uint32_t>(in[i]) << 16;
    if (rest == 2) v |= static_cast<uint32_t>(in[i + 1]) << 8;
    *out++ = kAlphabet[(v >> 18) & 63];
    *out++ = kAlphabet[(v >> 12) & 63];
    *out++ = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    *out++ = '=';
  }
  // The terminator goes in when there is room for it.
  if (out - output < capacity) *out = '\0';
}

int32_t Base64_DecodedLength(const char* text) {
  if (text == nullptr) return 0;
  size_t n = std::strlen(text);
  if (n == 0) return 0;
  // Finds the start of the last group, which holds 1 to 4 characters: lengths 5 to 8 all give 4.
  size_t lastStart = (n + 3) / 4 * 4 - 4;
  int64_t total = static_cast<int64_t>(lastStart) / 4 * 3;
  int valid = 0;
  for (size_t i = lastStart; i < n && i < lastStart + 4; ++i) {
    if (Value(static_cast<unsigned char>(text[i])) < 0) break;
    ++valid;
  }
  // Two valid characters carry one byte and three carry two, while a single one holds only 6 bits
  // and adds nothing. "TWFuTQ==" gives 3 + 1 = 4.
  if (valid > 1) total += valid - 1;
  return total > INT32_MAX ? INT32_MAX : static_cast<int32_t>(total);
}

int32_t Base64_DecodeInto(const char* text, int32_t capacity, void* output, bool terminate) {
  if (text == nullptr || output == nullptr || capacity <= 0) return 0;
  unsigned char* out = static_cast<unsigned char*>(output);
  int32_t limit = capacity - 1;  // output stops at the last byte of the buffer
  if (!terminate) limit = capacity;
  int32_t o = 0;
  uint32_t acc = 0;
  int count = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
    int v = Value(*p);
    // Spaces and line breaks are outside the alphabet too, so they end the decoding just as '='
    // does.
    if (v < 0) break;
    acc = (acc << 6) | static_cast<uint32_t>(v);
    if (++count == 4) {
      unsigned char b[3] = {static_cast<unsigned char>(acc >> 16), static_cast<unsigned char>(acc >> 8),
                            static_cast<unsigned char>(acc)};
      // A full buffer stops the writing but not the loop, so the result is the number of bytes
      // stored.
      for (int k = 0; k < 3 && o < limit; ++k) out[o++] = b[k];
      acc = 0;
      count = 0;
    }
  }
  // A short last group is completed with zeros: 2 characters give 1 byte, 3 give 2.
  if (count >= 2) {
    // The shift moves a short group to the top of the 24 bits: "TQ" gives 0x4D0, shifted by 12 to
    // 0x4D0000, whose first byte is "M".
    acc <<= 6 * (4 - count);
    unsigned char b[2] = {static_cast<unsigned char>(acc >> 16), static_cast<unsigned char>(acc >> 8)};
    for (int k = 0; k < count - 1 && o < limit; ++k) out[o++] = b[k];
  }
  if (terminate && o < capacity) out[o] = 0;
  return o;
}
