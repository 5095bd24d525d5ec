// UTF-8 walking, encoding, counting and comparison.
#include "DU_Vodire/Files/Support/UTF8.h"

#include <clocale>
#include <cstring>
#include <cwctype>
#include <locale.h>
#include <wctype.h>

uint32_t UTF8_PeekChar(const char* p) {
  const uint8_t lead = static_cast<uint8_t>(p[0]);
  if (lead < 0x80) return lead;
  int n;
  uint32_t cp;
  if ((lead & 0xF8) == 0xF0) {
    n = 4;
    cp = lead & 0x07;
  } else if (lead & 0x20) {
    n = 3;
    cp = lead & 0x0F;
  } else {
    n = 2;
    cp = lead & 0x1F;
  }
  for (int i = 1; i < n; ++i) {
    const uint8_t c = static_cast<uint8_t>(p[i]);
    if (c == 0) break;  // cut short by the terminator
    cp = (cp << 6) | (c & 0x3F);
  }
  return cp;
}

uint32_t UTF8_GetChar(const char** p) {
  const char* s = *p;
  const uint32_t cp = UTF8_PeekChar(s);
  *p = s + UTF8_CharBytes(s);
  return cp;
}

void UTF8_AddChar(char** p, uint32_t cp) {
  auto* o = reinterpret_cast<uint8_t*>(*p);
  if (cp < 0x80) {
    *o++ = static_cast<uint8_t>(cp);
  } else if (cp < 0x800) {
    *o++ = static_cast<uint8_t>(0xC0 | (cp >> 6));
    *o++ = static_cast<uint8_t>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *o++ = static_cast<uint8_t>(0xE0 | (cp >> 12));
    *o++ = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
    *o++ = static_cast<uint8_t>(0x80 | (cp & 0x3F));
  } else {
    *o++ = static_cast<uint8_t>(0xF0 | ((cp >> 18) & 7));
    *o++ = static_cast<uint8_t>(0x80 | ((cp >> 12) & 0x3F));
    *o++ = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
    *o++ = static_cast<uint8_t>(0x80 | (cp & 0x3F));
  }
  *p = reinterpret_cast<char*>(o);
}

int32_t UTF8_LengthSimple(const char* text) {
  if (text == nullptr) return 0;
  int32_t n = 0;
  for (const auto* p = reinterpret_cast<const uint8_t*>(text); *p; ++p) n += (*p & 0xC0) != 0x80;
  return n;
}

// Reads whole aligned words, which may extend past the terminator but never past
// the aligned word (so never into another page); the address sanitizer does not
// know that, hence the attribute.
__attribute__((no_sanitize("address"))) int32_t UTF8_Length(const char* text) {
  using AliasedWord = uint64_t __attribute__((may_alias));
  if (text == nullptr) return 0;
  const auto* p = reinterpret_cast<const uint8_t*>(text);
  int64_t bytes = 0, continuation = 0;
  // Byte by byte up to an 8-byte boundary.
  while ((reinterpret_cast<uintptr_t>(p) & 7) != 0) {
    if (*p == 0) return static_cast<int32_t>(bytes - continuation);
    continuation += (*p & 0xC0) == 0x80;
    ++bytes;
    ++p;
  }
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHighs = 0x8080808080808080ull;
  for (;;) {
    const uint64_t w = *reinterpret_cast<const AliasedWord*>(p);
    if (((w - kOnes) & ~w & kHighs) != 0) break;  // a zero byte in this word
    // Continuation bytes: bit 7 set and bit 6 clear; one bit per byte at bit 0.
    const uint64_t cont = ((w & ~(w << 1)) & kHighs) >> 7;
    continuation += static_cast<int64_t>((cont * kOnes) >> 56);
    bytes += 8;
    p += 8;
  }
  while (*p) {
    continuation += (*p & 0xC0) == 0x80;
    ++bytes;
    ++p;
  }
  return static_cast<int32_t>(bytes - continuation);
}

namespace {

locale_t Utf8Locale() {
  static locale_t loc = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (l == static_cast<locale_t>(0)) l = newlocale(LC_CTYPE_MASK, "en_US.UTF-8", static_cast<locale_t>(0));
    return l;
  }();
  return loc;
}

}  // namespace

uint32_t UTF8_ToLower(uint32_t cp) {
  if (cp >= 0x10000) return cp;
  if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
  locale_t loc = Utf8Locale();
  if (loc == static_cast<locale_t>(0)) return cp;
  if (!iswupper_l(static_cast<wint_t>(cp), loc)) return cp;
  return static_cast<uint32_t>(towlower_l(static_cast<wint_t>(cp), loc));
}

uint32_t UTF8_ToUpper(uint32_t cp) {
  if (cp >= 0x10000) return cp;
  if (cp < 0x80) return (cp >= 'a' && cp <= 'z') ? cp - 32 : cp;
  locale_t loc = Utf8Locale();
  if (loc == static_cast<locale_t>(0)) return cp;
  if (!iswlower_l(static_cast<wint_t>(cp), loc)) return cp;
  return static_cast<uint32_t>(towupper_l(static_cast<wint_t>(cp), loc));
}

int32_t UTF8_StrNCmp(const char* a, const char* b, int32_t n) {
  int32_t compared = 0;
  for (;;) {
    const uint32_t ca = UTF8_GetChar(&a);
    const uint32_t cb = UTF8_GetChar(&b);
    ++compared;
    if (ca != cb) return static_cast<int32_t>(ca - cb);
    if (ca == 0 || compared >= n) return 0;
  }
}

int32_t UTF8_StrICmp(const char* a, const char* b) {
  for (;;) {
    const uint32_t ca = UTF8_ToLower(UTF8_GetChar(&a));
    const uint32_t cb = UTF8_ToLower(UTF8_GetChar(&b));
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) return 0;
  }
}

const char* UTF8_StrRChr2(const char* text, char c1, char c2) {
  const char* found = nullptr;
  const char* p = text;
  while (*p) {
    const char* here = p;
    const uint32_t cp = UTF8_GetChar(&p);
    if (cp == static_cast<uint8_t>(c1) || cp == static_cast<uint8_t>(c2)) found = here;
  }
  return found;
}

const char* UTF8_Skip(const char* p, int64_t n, int64_t* skipped) {
  int64_t i = 0;
  while (i < n && *p) {
    p += UTF8_CharBytes(p);
    ++i;
  }
  if (skipped) *skipped = i;
  return p;
}

const char* UTF8_Prev(const char* start, const char* p) {
  if (p <= start) return start;
  --p;
  while (p > start && (static_cast<uint8_t>(*p) & 0xC0) == 0x80) --p;
  return p;
}

bool UTF8_IsWhitespaceCode(uint32_t c) {
  if (c >= 0x09 && c <= 0x0D) return true;
  if (c < 0x80) return c == 0x20;
  switch (c) {
    case 0x85: case 0xA0: case 0x1680: case 0x180E: case 0x2028: case 0x2029: case 0x202F:
    case 0x205F: case 0x2060: case 0x3000: case 0xFEFF:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200D;
  }
}

bool UTF8_IsWhitespace(const char* p) { return UTF8_IsWhitespaceCode(UTF8_PeekChar(p)); }

namespace {

// Byte classes of the lead-byte rule.
inline void Classes(uint8_t b, uint32_t* cont, uint32_t* l2, uint32_t* l3, uint32_t* l4) {
  *cont = (b & 0xC0) == 0x80;
  *l2 = (b & 0xE0) == 0xC0;
  *l3 = (b & 0xF0) == 0xE0 || b >= 0xF8;
  *l4 = (b & 0xF8) == 0xF0;
}

// Bits set in a 16-bit mask (without relying on a popcount instruction).
inline int Popcount16(uint32_t x) {
  x = x - ((x >> 1) & 0x5555u);
  x = (x & 0x3333u) + ((x >> 2) & 0x3333u);
  x = (x + (x >> 4)) & 0x0F0Fu;
  return static_cast<int>((x + (x >> 8)) & 0x1Fu);
}

}  // namespace

#if defined(__SSE2__)
#include <emmintrin.h>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#endif

bool UTF8_CountStarts(const char* text, const char* pos, int64_t* count, const char* end) {
  const auto* p = reinterpret_cast<const uint8_t*>(text);
  const auto* limit = reinterpret_cast<const uint8_t*>(pos) + 1;  // pos itself is checked too
  uint32_t carry = 0;  // continuation bytes announced into the next chunk (bits 0..2)
  int64_t starts = 0;
#if defined(__SSE2__)
  const __m128i kC0 = _mm_set1_epi8(static_cast<char>(0xC0));
  const __m128i kE0 = _mm_set1_epi8(static_cast<char>(0xE0));
  const __m128i kF0 = _mm_set1_epi8(static_cast<char>(0xF0));
  const __m128i kF8 = _mm_set1_epi8(static_cast<char>(0xF8));
  const __m128i k80 = _mm_set1_epi8(static_cast<char>(0x80));
  const auto* readable = end != nullptr ? reinterpret_cast<const uint8_t*>(end) : limit;
  while (limit > p && readable - p >= 16) {
    // The last chunk may reach past limit (never past the readable end): only
    // the bytes before limit are looked at.
    const uint32_t keep = limit - p >= 16 ? 0xFFFFu : ((1u << (limit - p)) - 1u);
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const uint32_t cont = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v, kC0), k80))) & keep;
    const uint32_t ascii = (static_cast<uint32_t>(_mm_movemask_epi8(v)) ^ 0xFFFFu) & keep;
    if (ascii == keep && carry == 0) {
      starts += Popcount16(keep);
      p += 16;
      continue;
    }
    const uint32_t l2 = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v, kE0), kC0)));
    const uint32_t l3 = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v, kF0), kE0))) |
                        static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v, kF8), kF8)));
    const uint32_t l4 = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v, kF8), kF0)));
    const uint32_t spans = ((l2 | l3 | l4) << 1) | ((l3 | l4) << 2) | (l4 << 3);
    const uint32_t expected = (spans | carry) & keep;
    if (expected != cont) return false;
    carry = spans >> 16;
    starts += Popcount16(~cont & keep);
    p += 16;
  }
  if (p > limit) p = limit;
#endif
  for (; p < limit; ++p) {
    uint32_t cont, l2, l3, l4;
    Classes(*p, &cont, &l2, &l3, &l4);
    if ((carry & 1u) != cont) return false;
    carry = (carry >> 1) | (l2 | l3 | l4) | ((l3 | l4) << 1) | (l4 << 2);
    starts += cont ^ 1u;
  }
  // pos itself was counted when it is a character start; it must be one.
  const uint8_t at = static_cast<uint8_t>(*pos);
  if ((at & 0xC0) == 0x80) return false;
  *count = starts - 1;
  return true;
}

namespace {

// The walk by lead bytes for short ranges: false when a lead byte is a
// continuation byte, an announced byte is not one, or the walk passes pos.
inline bool WalkCount(const uint8_t* t, const uint8_t* pos, int64_t* count) {
  const uint8_t* q = t;
  int64_t n = 0;
  while (q < pos) {
    const uint8_t b = *q;
    if (b < 0x80) {
      ++q;
      ++n;
      continue;
    }
    if ((b & 0xC0) == 0x80) return false;
    const int len = UTF8_LeadLength(b);
    for (int i = 1; i < len; ++i) {
      if (q + i >= pos || (q[i] & 0xC0) != 0x80) return false;
    }
    q += len;
    ++n;
  }
  *count = n;
  return true;
}

#if defined(__SSE2__)
// Bytes that must be continuation bytes, from the bytes one, two and three
// before: leads of two or more bytes are 0xC0 and above, of three or more 0xE0
// and above (0xF8 to 0xFF count as three), of four 0xF0 to 0xF7.
inline __m128i Need16(__m128i b1, __m128i b2, __m128i b3) {
  const __m128i kC0 = _mm_set1_epi8(static_cast<char>(0xC0));
  const __m128i kE0 = _mm_set1_epi8(static_cast<char>(0xE0));
  const __m128i kF0 = _mm_set1_epi8(static_cast<char>(0xF0));
  const __m128i kF8 = _mm_set1_epi8(static_cast<char>(0xF8));
  return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(_mm_and_si128(b1, kC0), kC0),
                                   _mm_cmpeq_epi8(_mm_and_si128(b2, kE0), kE0)),
                      _mm_cmpeq_epi8(_mm_and_si128(b3, kF8), kF0));
}
// Continuation bytes 0x80 to 0xBF are the signed bytes below -64.
inline __m128i Cont16(__m128i v) { return _mm_cmpgt_epi8(_mm_set1_epi8(-64), v); }
inline __m128i Load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

#if defined(__x86_64__)
// Whole 32-byte chunks from *p (at least three bytes after the start) while
// they end before limit; *bad collects misplaced bytes, the result is the
// number of continuation bytes seen.
__attribute__((target("avx2"))) int64_t Chunks32(const uint8_t** p, const uint8_t* limit, bool* bad) {
  const __m256i kC0 = _mm256_set1_epi8(static_cast<char>(0xC0));
  const __m256i kE0 = _mm256_set1_epi8(static_cast<char>(0xE0));
  const __m256i kF0 = _mm256_set1_epi8(static_cast<char>(0xF0));
  const __m256i kF8 = _mm256_set1_epi8(static_cast<char>(0xF8));
  const __m256i kM64 = _mm256_set1_epi8(-64);
  const __m256i zero = _mm256_setzero_si256();
  const uint8_t* q = *p;
  __m256i wrong = zero;
  __m256i acc = zero;
  __m256i sums = zero;
  while (limit - q >= 32) {
    for (int rounds = 0; rounds < 255 && limit - q >= 32; ++rounds, q += 32) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
      const __m256i b1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q - 1));
      const __m256i b2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q - 2));
      const __m256i b3 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q - 3));
      const __m256i c = _mm256_cmpgt_epi8(kM64, v);
      const __m256i need = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(_mm256_and_si256(b1, kC0), kC0),
                                                           _mm256_cmpeq_epi8(_mm256_and_si256(b2, kE0), kE0)),
                                           _mm256_cmpeq_epi8(_mm256_and_si256(b3, kF8), kF0));
      wrong = _mm256_or_si256(wrong, _mm256_xor_si256(c, need));
      acc = _mm256_sub_epi8(acc, c);
    }
    sums = _mm256_add_epi64(sums, _mm256_sad_epu8(acc, zero));
    acc = zero;
  }
  *p = q;
  if (!_mm256_testz_si256(wrong, wrong)) *bad = true;
  alignas(32) int64_t lanes[4];
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), sums);
  return lanes[0] + lanes[1] + lanes[2] + lanes[3];
}

// The same over 64-byte chunks with the 512-bit instructions.
__attribute__((target("avx512f,avx512bw,popcnt"))) int64_t Chunks64(const uint8_t** p, const uint8_t* limit, bool* bad) {
  const __m512i kC0 = _mm512_set1_epi8(static_cast<char>(0xC0));
  const __m512i kE0 = _mm512_set1_epi8(static_cast<char>(0xE0));
  const __m512i kF0 = _mm512_set1_epi8(static_cast<char>(0xF0));
  const __m512i kF8 = _mm512_set1_epi8(static_cast<char>(0xF8));
  const __m512i kM64 = _mm512_set1_epi8(-64);
  const uint8_t* q = *p;
  uint64_t wrong = 0;
  int64_t conts = 0;
  for (; limit - q >= 64; q += 64) {
    const __m512i v = _mm512_loadu_si512(q);
    const __mmask64 c = _mm512_cmplt_epi8_mask(v, kM64);
    const __mmask64 need = _mm512_cmpge_epu8_mask(_mm512_loadu_si512(q - 1), kC0) |
                           _mm512_cmpge_epu8_mask(_mm512_loadu_si512(q - 2), kE0) |
                           _mm512_cmpeq_epi8_mask(_mm512_and_si512(_mm512_loadu_si512(q - 3), kF8), kF0);
    wrong |= c ^ need;
    conts += __builtin_popcountll(c);
  }
  *p = q;
  if (wrong != 0) *bad = true;
  return conts;
}

bool HasAvx512() {
  static const bool has = __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("popcnt");
  return has;
}

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif
#endif

}  // namespace

bool UTF8_CountBefore(const char* text, const char* pos, size_t after, int64_t* count) {
  (void)after;
  const auto* t = reinterpret_cast<const uint8_t*>(text);
  const auto* at = reinterpret_cast<const uint8_t*>(pos);
  const auto* limit = at + 1;  // pos itself is checked too
  if ((*at & 0xC0) == 0x80) return false;  // not a character start (well-formed or not)
#if defined(__SSE2__)
  if (limit - t >= 19) {
    // The first chunk: nothing before text announces anything.
    const __m128i v0 = Load16(t);
    const __m128i c0 = Cont16(v0);
    __m128i bad = _mm_xor_si128(c0, Need16(_mm_slli_si128(v0, 1), _mm_slli_si128(v0, 2), _mm_slli_si128(v0, 3)));
    __m128i first = _mm_sub_epi8(_mm_setzero_si128(), c0);  // continuation bytes per lane
    int64_t conts = 0;
    const uint8_t* p = t + 16;
#if defined(__x86_64__)
    if (limit - p >= 128 && HasAvx512()) {
      bool wrong = false;
      conts += Chunks64(&p, limit, &wrong);
      if (wrong) return false;
    }
    if (limit - p >= 64 && HasAvx2()) {
      bool wrong = false;
      conts += Chunks32(&p, limit, &wrong);
      if (wrong) return false;
    }
#endif
    while (limit - p >= 16) {
      __m128i acc = _mm_setzero_si128();  // continuation bytes per lane, at most 255 rounds
      for (int rounds = 0; rounds < 255 && limit - p >= 16; ++rounds, p += 16) {
        const __m128i c = Cont16(Load16(p));
        bad = _mm_or_si128(bad, _mm_xor_si128(c, Need16(Load16(p - 1), Load16(p - 2), Load16(p - 3))));
        acc = _mm_sub_epi8(acc, c);
      }
      const __m128i s = _mm_sad_epu8(acc, _mm_setzero_si128());
      conts += _mm_cvtsi128_si64(s) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(s, s));
    }
    if (p < limit) {
      // The last bytes: the chunk that ends at limit, only its new bytes.
      const uint8_t* q = limit - 16;
      const __m128i keep = _mm_cmpgt_epi8(_mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                                          _mm_set1_epi8(static_cast<char>(p - q - 1)));
      const __m128i c = _mm_and_si128(Cont16(Load16(q)), keep);
      const __m128i need = _mm_and_si128(Need16(Load16(q - 1), Load16(q - 2), Load16(q - 3)), keep);
      bad = _mm_or_si128(bad, _mm_xor_si128(c, need));
      first = _mm_sub_epi8(first, c);
    }
    if (_mm_movemask_epi8(bad) != 0) return false;
    {
      const __m128i s = _mm_sad_epu8(first, _mm_setzero_si128());
      conts += _mm_cvtsi128_si64(s) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(s, s));
    }
    // pos itself is a character start (checked above); it is not counted.
    *count = (at - t) - conts;
    return true;
  }
#endif
  return WalkCount(t, at, count);
}
