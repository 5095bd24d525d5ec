// UTF-8 walking, encoding, counting and comparison by code point.
//
// Nothing here validates: the lead byte alone decides how many bytes a
// character takes (below 0x80 one; 11110xxx four; any other byte of 0x80 or more
// three when bit 5 is set, else two), and every continuation byte gives its low
// six bits whatever its top bits are. Surrogates and code points above 0x10FFFF
// pass through. No walk ever steps past the terminating zero byte: a character
// cut short by the terminator ends at the terminator.
#pragma once

#include <cstddef>
#include <cstdint>

// The byte count the lead byte announces (1 to 4). The terminator counts as 1.
inline int UTF8_LeadLength(uint8_t lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xF8) == 0xF0) return 4;
  return (lead & 0x20) ? 3 : 2;
}

// The byte count of the character at p, cut at the terminator (0 at the terminator).
inline int UTF8_CharBytes(const char* p) {
  const uint8_t lead = static_cast<uint8_t>(*p);
  if (lead == 0) return 0;
  const int n = UTF8_LeadLength(lead);
  int i = 1;
  while (i < n && p[i] != '\0') ++i;
  return i;
}

// Decodes the character at *p and moves *p past it (never past the terminator;
// at the terminator gives 0 and does not move).
uint32_t UTF8_GetChar(const char** p);
inline uint32_t UTF8_GetChar(char** p) { return UTF8_GetChar(const_cast<const char**>(p)); }
// Decodes the character at p without moving.
uint32_t UTF8_PeekChar(const char* p);
// Writes the code point's one to four bytes at *p and moves *p past them; no terminator.
void UTF8_AddChar(char** p, uint32_t codePoint);
// The number of bytes UTF8_AddChar writes for a code point.
inline int UTF8_EncodedLength(uint32_t cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }
// The number of characters: bytes whose top two bits are not 10 (null gives 0).
int32_t UTF8_Length(const char* text);
// The plain byte-by-byte count of UTF8_Length (reference for tests and short texts).
int32_t UTF8_LengthSimple(const char* text);
// Code point comparison of at most n characters (at least one): a's code point
// minus b's of the last pair compared; 0 when all compared pairs were equal.
int32_t UTF8_StrNCmp(const char* a, const char* b, int32_t n);
// Comparison ignoring case (simple lower-case mapping below U+10000): 0 when equal.
int32_t UTF8_StrICmp(const char* a, const char* b);
// The last character whose code point is c1 or c2 (ASCII), null when none.
const char* UTF8_StrRChr2(const char* text, char c1, char c2);
// Skips n characters from p, stopping at the terminator; *skipped receives the
// number actually skipped when not null.
const char* UTF8_Skip(const char* p, int64_t n, int64_t* skipped = nullptr);
// The start of the character before p (over continuation bytes 10xxxxxx), never
// before start.
const char* UTF8_Prev(const char* start, const char* p);

// Case mapping of one code point under the UTF-8 character-type locale; code
// points of U+10000 and above are returned unchanged.
uint32_t UTF8_ToLower(uint32_t cp);
uint32_t UTF8_ToUpper(uint32_t cp);

// True when the character at p is white space for the trim built-ins: U+0009 to
// U+000D, U+0020, U+0085, U+00A0, U+1680, U+180E, U+2000 to U+200D, U+2028,
// U+2029, U+202F, U+205F, U+2060, U+3000 and U+FEFF.
bool UTF8_IsWhitespace(const char* p);
bool UTF8_IsWhitespaceCode(uint32_t cp);

// Fast character count for searches: true when the walk by lead bytes from
// text reaches pos exactly and every byte of [text, pos] is where a well-formed
// walk expects it (so the character starts are exactly the bytes that are not
// continuation bytes); *count is then the number of characters before pos.
// False means "ask the walk". The range must hold no zero byte. end, when
// given, is how far the text may be read (its terminator): the last chunk is
// then read whole.
bool UTF8_CountStarts(const char* text, const char* pos, int64_t* count, const char* end = nullptr);

// The character count before pos when the walk by lead bytes from text reaches
// pos exactly and every byte of [text, pos] is where a well-formed walk expects
// it; false means "ask the walk". The range must hold no zero byte; after (at
// least 1) is how many bytes from pos on may be read.
bool UTF8_CountBefore(const char* text, const char* pos, size_t after, int64_t* count);
