// String built-ins over UTF-8 text.
#include "DU_Vodire/Files/Function/Function_String.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Files/Code/Code_Conversions.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Function/Function_CoreLib_Util.h"
#include "DU_Vodire/Files/Support/UTF8.h"

using namespace corelib;

// Gives every built-in below the one signature that the entry tables at the end need. The
// functions hand their answer back through result; self and other are not used by any of them.
#define BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)

namespace {

// Walks from cur towards target a character at a time, counting; all-ASCII
// words are taken eight bytes at once. Stops at or after target (never past the
// terminator).
inline const char* WalkTo(const char* cur, const char* target, int64_t* count) {
  int64_t n = 0;
  while (cur < target) {
    // The word step is taken only when all eight bytes lie before target, so the load cannot read
    // past it and the fast step cannot jump over it.
    if (cur + 8 <= target) {
      // In the test below, the first term is nonzero when a byte has its top bit set (not ASCII),
      // the second when a byte is zero. Either one sends the walk to the single-character step.
      uint64_t w;
      std::memcpy(&w, cur, 8);
      // Eight ASCII bytes, none of them zero.
      if (((w & 0x8080808080808080ull) | ((w - 0x0101010101010101ull) & ~w & 0x8080808080808080ull)) == 0) {
        cur += 8;
        n += 8;
        continue;
      }
    }
    const uint8_t c = static_cast<uint8_t>(*cur);
    if (c == 0) break;
    // A multi-byte character that spans target carries cur beyond it. String_Pos relies on this:
    // cur != target then means target was not a character start.
    cur += c < 0x80 ? 1 : UTF8_CharBytes(cur);
    ++n;
  }
  *count += n;
  return cur;
}

// The place placeholder texts "{0}", "{1}", ... are kept; grows, never shrinks.
std::vector<std::string>& PlaceholderTexts(int32_t count) {
  // The list is shared by all calls and kept between them. A later call with a larger count may
  // reallocate it, so do not hold references to its elements across calls.
  static std::vector<std::string> texts;
  while (static_cast<int32_t>(texts.size()) < count) texts.push_back(std::string("{").append(std::to_string(texts.size())).append("}"));
  return texts;
}

inline const char* Text(RValue* args, int i) { return TextArg(args, i); }

}  // namespace

// Turns a zero-based start s and a signed count c into a range inside n characters. A negative s
// counts from the end and a negative c runs backwards from first. With n = 5, s = -2 becomes 3; c
// = 10 is then cut to 2 (characters 3, 4), and c = -10 to 4 (characters 3, 2, 1, 0). On false
// there is no range and first and count are not written, though step may be.
bool String_ExtendedRange(double s, double c, double n, int64_t* first, int64_t* count, int* step) {
  if (n <= 0) return false;
  s = s >= 0 ? (s < n - 1 ? s : n - 1) : (s + n > 0 ? s + n : 0);
  // Truncated before the count is limited, so n - s and s + 1 are measured from the whole index:
  // 2.7 counts as 2.
  s = std::trunc(s);
  // A NaN start never gets here, since it fails both comparisons above and becomes 0. A NaN n can,
  // through n - 1.
  if (std::isnan(s)) return false;
  double cnt;
  if (c >= 0) {
    cnt = c < n - s ? c : n - s;
    *step = 1;
  } else {
    cnt = -c < s + 1 ? -c : s + 1;
    *step = -1;
  }
  cnt = std::trunc(cnt);
  // Written as a negation so that a NaN count is refused along with zero. A count such as 0.5 has
  // been truncated to 0 and is refused too.
  if (!(cnt > 0)) return false;
  *first = static_cast<int64_t>(s);
  *count = static_cast<int64_t>(cnt);
  return true;
}

// Makes one pass from left to right and never rescans inserted text, so a text that itself
// contains "{1}" stays as it is. Placeholders numbered count or higher are copied literally:
// "a{0}{1}b{2}" with the two texts "x" and "y" gives "axyb{2}".
std::string String_SubstitutePlaceholders(const char* format, int32_t count, const char* const* texts) {
  std::string out;
  out.reserve(128);
  if (count <= 0) {
    out = format;
    return out;
  }
  const std::vector<std::string>& ph = PlaceholderTexts(count);
  const char* p = format;
  // Start of the literal text not yet copied. It is flushed in one append at each match and once
  // more after the loop.
  const char* run = p;
  while (*p) {
    bool matched = false;
    if (*p == '{') {
      for (int32_t i = 0; i < count; ++i) {
        const std::string& t = ph[static_cast<size_t>(i)];
        // The closing brace is part of the comparison, so "{1}" cannot match the start of "{10}".
        // strncmp stops at the terminator, so a format ending in "{" is not read past its end.
        if (std::strncmp(p, t.c_str(), t.size()) == 0) {
          out.append(run, static_cast<size_t>(p - run));
          out.append(texts[i] ? texts[i] : "");
          p += t.size();
          run = p;
          matched = true;
          break;
        }
      }
    }
    if (matched) continue;
    // Steps over the current character first; without this an unmatched brace would hold the loop
    // in place. The brace stays in the pending run and is copied later.
    p += UTF8_CharBytes(p);
    while (*p && *p != '{') p += UTF8_CharBytes(p);
  }
  out.append(run, static_cast<size_t>(p - run));
  return out;
}

namespace {

// The first occurrence of sub (subLen > 0 bytes, no zero byte) in text as
// bytes, null when none: the first byte by strchr, the rest compared; after
// many false starts the rest of the search goes to strstr.
inline const char* FirstBytes(const char* text, const char* sub, size_t subLen) {
  const char c = sub[0];
  const char* p = text;
  for (int misses = 0; misses < 16; ++misses) {
    p = std::strchr(p, c);
    if (p == nullptr) return nullptr;
    size_t k = 1;
    while (k < subLen && p[k] == sub[k]) ++k;  // stops at the terminator: sub holds no zero
    if (k == subLen) return p;
    // The text ended during a partial match, so fewer than subLen bytes remain from p. Any later
    // start would have fewer still, so the search can end here.
    if (p[k] == '\0') return nullptr;
    ++p;
  }
  // p is one byte past the last false start, so nothing that could match has been skipped.
  return std::strstr(p, sub);
}

}  // namespace

// Returns the position in characters, counted from 1, or 0 when sub is absent or either pointer is
// null. An empty sub is found at 1.
int32_t String_Pos(const char* sub, const char* text) {
  if (sub == nullptr || text == nullptr) return 0;
  if (sub[0] == '\0') return 1;
  const size_t subLen = sub[1] == '\0' ? 1 : std::strlen(sub);
  // The first byte occurrence; when the text before it is well-formed it is
  // the first occurrence at a character start too, or none is.
  const char* first = FirstBytes(text, sub, subLen);
  if (first == nullptr) return 0;
  int64_t before = 0;
  if (UTF8_CountBefore(text, first, subLen, &before)) return static_cast<int32_t>(before + 1);
  // Slower path for when the count above was refused. memmem proposes a byte match, WalkTo moves
  // by characters up to it, and the match counts only if the walk lands exactly on it.
  const size_t len = std::strlen(text);
  if (len < subLen) return 0;
  const char* end = text + len;
  const char* cur = text;  // always a character start
  int64_t index = 0;       // characters before cur
  const char* from = text;
  while (static_cast<size_t>(end - from) >= subLen) {
    const char* cand = static_cast<const char*>(memmem(from, static_cast<size_t>(end - from), sub, subLen));
    if (cand == nullptr) return 0;
    int64_t before = 0;
    // cur == text holds only in the first round, because a walk that does not return always moves
    // cur forward. Only then does a count taken from the start of the text apply.
    if (cur == text && UTF8_CountStarts(text, cand, &before, end)) return static_cast<int32_t>(before + 1);
    // cur and index carry over between rounds, so text already walked is not counted again.
    cur = WalkTo(cur, cand, &index);
    if (cur == cand) return static_cast<int32_t>(index + 1);
    from = cur;  // the candidate was inside a character
  }
  return 0;
}

// Counts matches at character starts and moves on by one character, not by the length of the
// match, so overlaps count: "aa" occurs twice in "aaa". An empty sub matches at each character,
// giving 3 for "abc"; an empty text gives 0.
int32_t String_Count(const char* sub, const char* text) {
  if (sub == nullptr || text == nullptr || *text == '\0') return 0;
  const size_t subLen = std::strlen(sub);
  const char* end = text + std::strlen(text);
  int32_t n = 0;
  for (const char* p = text; *p; p += UTF8_CharBytes(p)) {
    if (static_cast<size_t>(end - p) >= subLen && std::memcmp(p, sub, subLen) == 0) ++n;
  }
  return n;
}

// ---------------------------------------------------------------- text of values

BUILTIN(F_String) {
  // Placeholders are filled only when the first of several arguments is a string. Otherwise
  // args[0] alone is converted and further arguments are ignored.
  if (argc >= 2 && RValue_Kind(args[0]) == VALUE_STRING) {
    const char* format = Text(args, 0);
    const int32_t count = argc - 1;
    std::vector<const char*> texts(static_cast<size_t>(count));
    // Placeholder {i} takes argument i + 1, because args[0] is the format.
    for (int32_t i = 0; i < count; ++i) texts[static_cast<size_t>(i)] = Text(args, i + 1);
    SetString(result, String_SubstitutePlaceholders(format, count, texts.data()));
    return;
  }
  if (argc < 1) {
    SetString(result, "");
    return;
  }
  ValueTextScratch text(256);
  text.Append(&args[0]);
  SetStringBytes(result, text.Text(), text.Length());
}

BUILTIN(F_StringExt) {
  if (argc < 1 || RValue_Kind(args[0]) != VALUE_STRING) {
    ZRError("string_ext :: argument 0 is not a string");
    return;
  }
  if (argc < 2 || RValue_Kind(args[1]) != VALUE_ARRAY) {
    ZRError("string_ext :: argument 1 is not an array");
    return;
  }
  const char* format = Text(args, 0);
  RefCountedArray* arr = args[1].pRefArray;
  // A null array counts as having no texts, which returns the format unchanged.
  const int32_t count = arr != nullptr ? arr->length : 0;
  std::vector<const char*> texts(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) texts[static_cast<size_t>(i)] = ZRGetString(arr->items, i);
  SetString(result, String_SubstitutePlaceholders(format, count, texts.data()));
}

BUILTIN(F_StringFormat) {
  // A string is passed through as it is; the width and decimals are not looked at.
  if (RValue_Kind(args[0]) == VALUE_STRING) {
    SetCopy(result, &args[0]);
    return;
  }
  const double x = ZRGetReal(args, 0);
  int32_t total = ZRGetInt32(args, 1);
  int32_t decimals = ZRGetInt32(args, 2);
  // Negative counts are 0; very large ones are capped so that the text stays bounded.
  total = total < 0 ? 0 : (total > 1000 ? 1000 : total);
  decimals = decimals < 0 ? 0 : (decimals > 1000 ? 1000 : decimals);
  // printf's width covers the whole text, so the decimals and the point are added to total. Total
  // 5 and decimals 2 give "%8.2f", and 3.14159 comes out as "3.14" with four spaces before it.
  const int width = total + decimals + (decimals != 0 ? 1 : 0);
  char pattern[32];
  std::snprintf(pattern, sizeof pattern, "%%%d.%df", width, decimals);
  // The width is only a minimum and a large number prints longer, so the first call measures and
  // the second writes. The extra byte in the second call is for the terminator, which falls on the
  // string's own.
  const int needed = std::snprintf(nullptr, 0, pattern, x);
  std::string out(static_cast<size_t>(needed > 0 ? needed : 0), '\0');
  std::snprintf(out.data(), out.size() + 1, pattern, x);
  SetString(result, out);
}

// ---------------------------------------------------------------- lengths and bytes

BUILTIN(F_StringLength) { SetReal(result, UTF8_Length(Text(args, 0))); }
BUILTIN(F_StringByteLength) { SetReal(result, static_cast<double>(std::strlen(Text(args, 0)))); }

// The position counts from 1 and is clamped to the text: in "abc", position 9 reads the last byte
// (99) and position 0 the first (97). An empty text gives 0.
BUILTIN(F_StringByteAt) {
  const char* t = Text(args, 0);
  const int64_t len = static_cast<int64_t>(std::strlen(t));
  int64_t i = static_cast<int64_t>(ZRGetInt32(args, 1)) - 1;
  if (i > len - 1) i = len - 1;
  if (i < 0) i = 0;
  SetReal(result, len == 0 ? 0.0 : static_cast<double>(static_cast<uint8_t>(t[i])));
}

BUILTIN(F_StringSetByteAt) {
  const char* t = Text(args, 0);
  // Widened before the subtraction, so the smallest 32-bit position does not overflow.
  const int64_t pos = static_cast<int64_t>(ZRGetInt32(args, 1)) - 1;
  const int32_t value = ZRGetInt32(args, 2);
  const size_t len = std::strlen(t);
  std::string copy(t, len);
  if (pos < 0 || pos >= static_cast<int64_t>(len)) {
    ZRError("string_set_byte_at : index beyond end of string");
    SetString(result, copy);
    return;
  }
  // Only the low eight bits are kept: 321 is stored as 65, the letter A.
  copy[static_cast<size_t>(pos)] = static_cast<char>(value & 0xFF);
  SetStringBytes(result, copy.data(), copy.size());
}

// ---------------------------------------------------------------- characters

BUILTIN(F_StringCharAt) {
  const char* t = Text(args, 0);
  const int64_t pos = ZRGetInt32(args, 1);
  // Positions below 1 are treated as 1.
  const int64_t skip = pos - 1 > 0 ? pos - 1 : 0;
  int64_t skipped = 0;
  const char* p = UTF8_Skip(t, skip, &skipped);
  // Fewer characters skipped than asked means the text ended before the position.
  if (skipped < skip) {
    SetString(result, "");
    return;
  }
  SetStringBytes(result, p, static_cast<size_t>(UTF8_CharBytes(p)));
}

BUILTIN(F_StringOrdAt) {
  const char* t = Text(args, 0);
  const int64_t pos = ZRGetInt32(args, 1);
  const int64_t skip = pos - 1 > 0 ? pos - 1 : 0;
  int64_t skipped = 0;
  const char* p = UTF8_Skip(t, skip, &skipped);
  // -1 marks a position beyond the text, which no character code can be mistaken for.
  SetReal(result, skipped < skip ? -1.0 : static_cast<double>(UTF8_PeekChar(p)));
}

BUILTIN(F_StringCopy) {
  const char* t = Text(args, 0);
  const int64_t pos = ZRGetInt32(args, 1);
  int64_t count = ZRGetInt32(args, 2);
  if (count < 0) count = 0;
  const int64_t skip = pos - 1 > 0 ? pos - 1 : 0;
  int64_t skipped = 0;
  const char* p = UTF8_Skip(t, skip, &skipped);
  if (skipped < skip) {
    SetString(result, "");
    return;
  }
  // p and e are both reached by whole characters, so the byte range between them does not split
  // one. For "hello", position 2 and count 3, p is at "e" and the result is "ell".
  const char* e = UTF8_Skip(p, count);
  SetStringBytes(result, p, static_cast<size_t>(e - p));
}

BUILTIN(F_StringDelete) {
  const char* t = Text(args, 0);
  const double pos = ZRGetInt32(args, 1);
  const double count = ZRGetInt32(args, 2);
  const double n = UTF8_Length(t);
  int64_t first, c;
  int step;
  // Positive positions become zero-based; zero and negative ones go through unchanged, so 0 acts
  // like 1 and -1 means the last character. When no range results, the text is returned whole.
  if (!String_ExtendedRange(pos > 0 ? pos - 1 : pos, count, n, &first, &c, &step)) {
    SetString(result, t);
    return;
  }
  // A backward range starts at its highest index, so its low end is worked out here. For "abcdef",
  // position 4 and count -2: first is 3, c is 2, lo is 2, and "cd" is removed, leaving "abef".
  const int64_t lo = step > 0 ? first : first - c + 1;
  const char* a = UTF8_Skip(t, lo);
  const char* b = UTF8_Skip(a, c);
  const size_t head = static_cast<size_t>(a - t);
  const size_t tail = std::strlen(b);
  char* out = SetNewStringBuffer(result, head + tail);
  if (out == nullptr) return;
  std::memcpy(out, t, head);
  std::memcpy(out + head, b, tail);
}

BUILTIN(F_StringInsert) {
  const char* sub = Text(args, 0);
  const char* t = Text(args, 1);
  const int64_t pos = ZRGetInt32(args, 2);
  // Inserts before the character at pos: "c" at position 3 of "abd" gives "abcd". Positions below
  // 1 insert at the front.
  const char* split = UTF8_Skip(t, pos - 1 > 0 ? pos - 1 : 0);
  std::string out;
  out.reserve(std::strlen(t) + std::strlen(sub));
  out.append(t, static_cast<size_t>(split - t));
  out.append(sub);
  out.append(split);
  SetString(result, out);
}

// ---------------------------------------------------------------- searching

BUILTIN(F_StringPos) {
  const char* sub = Text(args, 0);
  const char* t = Text(args, 1);
  SetReal(result, String_Pos(sub, t));
}

BUILTIN(F_StringPosExt) {
  const char* sub = Text(args, 0);
  const char* t = Text(args, 1);
  const int64_t start = ZRGetInt32(args, 2);
  if (start < 0) {
    SetReal(result, 0);
    return;
  }
  // A start of 0 is treated as 1, while a negative start was already answered with 0.
  const int64_t from = start > 1 ? start : 1;
  int64_t skipped = 0;
  const char* p = UTF8_Skip(t, from - 1, &skipped);
  const size_t subLen = std::strlen(sub);
  const size_t rest = std::strlen(p);
  if (rest < subLen) {
    SetReal(result, 0);
    return;
  }
  const int32_t found = String_Pos(sub, p);
  // found counts from p, so the skipped characters are added back. For "an" in "banana" from 3,
  // two are skipped, "nana" has it at 2, and the answer is 4.
  SetReal(result, found == 0 ? 0.0 : static_cast<double>(skipped + found));
}

namespace {

// Backward search from the character at p whose position is index.
int64_t SearchBack(const char* text, const char* end, const char* p, int64_t index, const char* sub, size_t subLen) {
  // p and index must describe the same character on entry, and they step back together. The length
  // check comes first so that memcmp stays within the text. Reaching the first character without a
  // match gives 0.
  for (;;) {
    if (static_cast<size_t>(end - p) >= subLen && std::memcmp(p, sub, subLen) == 0) return index;
    if (p == text) return 0;
    p = UTF8_Prev(text, p);
    --index;
  }
}

}  // namespace

BUILTIN(F_StringLastPos) {
  const char* sub = Text(args, 0);
  const char* t = Text(args, 1);
  const size_t subLen = std::strlen(sub);
  const size_t len = std::strlen(t);
  // An empty text is answered here because it has no last character to step back to, so the answer
  // is 0 even for an empty sub.
  if (len < subLen || len == 0) {
    SetReal(result, 0);
    return;
  }
  const char* end = t + len;
  const char* last = UTF8_Prev(t, end);
  SetReal(result, static_cast<double>(SearchBack(t, end, last, UTF8_Length(t), sub, subLen)));
}

BUILTIN(F_StringLastPosExt) {
  const char* sub = Text(args, 0);
  const char* t = Text(args, 1);
  const int64_t start = ZRGetInt32(args, 2);
  const size_t subLen = std::strlen(sub);
  const size_t len = std::strlen(t);
  if (start < 1 || len < subLen) {
    SetReal(result, 0);
    return;
  }
  int64_t skipped = 0;
  const char* p = UTF8_Skip(t, start - 1, &skipped);
  // start limits where a match may begin, not where it ends. For "ana" in "banana", start 4 finds
  // 4, and start 3 steps back to 2.
  SetReal(result, static_cast<double>(SearchBack(t, t + len, p, skipped + 1, sub, subLen)));
}

BUILTIN(F_StringCount) {
  const char* sub = Text(args, 0);
  const char* t = Text(args, 1);
  SetReal(result, String_Count(sub, t));
}

BUILTIN(F_StringStartsWith) {
  const char* t = Text(args, 0);
  const char* prefix = Text(args, 1);
  const size_t n = std::strlen(prefix);
  // The length is tested first so that memcmp does not read beyond t. An empty prefix is a match.
  SetBool(result, std::strlen(t) >= n && std::memcmp(t, prefix, n) == 0);
}

BUILTIN(F_StringEndsWith) {
  const char* t = Text(args, 0);
  const char* suffix = Text(args, 1);
  const size_t n = std::strlen(suffix);
  const size_t len = std::strlen(t);
  SetBool(result, len >= n && std::memcmp(t + len - n, suffix, n) == 0);
}

// ---------------------------------------------------------------- building

BUILTIN(F_StringRepeat) {
  const char* t = Text(args, 0);
  const int64_t count = ZRGetInt32(args, 1);
  const size_t len = std::strlen(t);
  if (count <= 0 || len == 0) {
    SetString(result, "");
    return;
  }
  // Multiplied in 64 bits so the limit check sees the true size: 65536 bytes repeated 65536 times
  // is 4294967296, which 32 bits would wrap to 0.
  const uint64_t total = static_cast<uint64_t>(len) * static_cast<uint64_t>(count);
  if (total > 0x7FFFFFFEull) {
    ZRError("string_repeat :: the result would be longer than %d bytes", 0x7FFFFFFE);
    return;
  }
  char* out = SetNewStringBuffer(result, static_cast<size_t>(total));
  if (out == nullptr) return;
  for (int64_t i = 0; i < count; ++i) std::memcpy(out + static_cast<size_t>(i) * len, t, len);
}

namespace {

// Rebuilds the text one code point at a time instead of editing in place, since a mapped character
// may need a different number of bytes. Map returns a single code point, so a character cannot
// turn into several.
template <uint32_t (*Map)(uint32_t)>
void MapCase(RValue& result, const char* t) {
  std::string out;
  out.reserve(std::strlen(t) + 8);
  const char* p = t;
  while (*p) {
    // UTF8_GetChar moves p forward; nothing else in the loop does.
    const uint32_t cp = Map(UTF8_GetChar(&p));
    char buf[4];
    char* q = buf;
    UTF8_AddChar(&q, cp);
    out.append(buf, static_cast<size_t>(q - buf));
  }
  SetString(result, out);
}

// Keeps the ASCII characters that pass Test. Multi-byte characters are dropped whole, without
// asking Test, and the output is never longer than the input.
template <int (*Test)(int)>
void Filter(RValue& result, const char* t) {
  std::string out;
  out.reserve(std::strlen(t));
  for (const char* p = t; *p;) {
    const int n = UTF8_CharBytes(p);
    const uint8_t lead = static_cast<uint8_t>(*p);
    if (lead < 0x80 && Test(lead)) out.push_back(static_cast<char>(lead));
    p += n;
  }
  SetString(result, out);
}

// These tests compare ASCII ranges directly, so unlike the <cctype> functions they do not depend
// on the locale.
int IsDigit(int c) { return c >= '0' && c <= '9'; }
int IsAlpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
int IsAlnum(int c) { return IsDigit(c) || IsAlpha(c); }

}  // namespace

BUILTIN(F_StringLower) { MapCase<UTF8_ToLower>(result, Text(args, 0)); }
BUILTIN(F_StringUpper) { MapCase<UTF8_ToUpper>(result, Text(args, 0)); }
BUILTIN(F_StringDigits) { Filter<IsDigit>(result, Text(args, 0)); }
BUILTIN(F_StringLetters) { Filter<IsAlpha>(result, Text(args, 0)); }
BUILTIN(F_StringLettersDigits) { Filter<IsAlnum>(result, Text(args, 0)); }

// Turns # into a carriage return and line feed, and \# into a plain #. For example, a#b\#c becomes
// a, the line break, then b#c.
BUILTIN(F_StringHashToNewline) {
  const char* t = Text(args, 0);
  std::string out;
  out.reserve(std::strlen(t) + 16);
  bool afterBackslash = false;
  for (const char* p = t; *p;) {
    const int n = UTF8_CharBytes(p);
    if (*p == '#') {
      if (afterBackslash) {
        // The backslash was already appended as the last character, so it is overwritten by the #
        // it escapes.
        out.back() = '#';
      } else {
        out.append("\r\n");
      }
      afterBackslash = false;
    } else {
      out.append(p, static_cast<size_t>(n));
      // Looks only at the character just copied, so a backslash followed by anything other than #
      // stays in the text.
      afterBackslash = *p == '\\';
    }
    p += n;
  }
  SetString(result, out);
}

#undef BUILTIN

const CoreLibEntry g_StringConversionEntries[] = {
    CORELIB_ENTRY("string", F_String, -1, 0),
    CORELIB_ENTRY("string_format", F_StringFormat, 3, 3),
};
// Written by hand, so it must change together with the table above.
const size_t g_StringConversionEntryCount = 2;

// Apart from F_StringExt, the functions listed here index args without looking at argc. They
// depend on being called with at least as many arguments as they read, such as three for
// string_copy.
const CoreLibEntry g_StringEntries[] = {
    CORELIB_ENTRY("string_length", F_StringLength, 1, 1),
    CORELIB_ENTRY("string_byte_length", F_StringByteLength, 1, 1),
    CORELIB_ENTRY("string_byte_at", F_StringByteAt, 2, 2),
    CORELIB_ENTRY("string_set_byte_at", F_StringSetByteAt, 3, 3),
    CORELIB_ENTRY("string_char_at", F_StringCharAt, 2, 2),
    CORELIB_ENTRY("string_ord_at", F_StringOrdAt, 2, 2),
    CORELIB_ENTRY("string_copy", F_StringCopy, 3, 3),
    CORELIB_ENTRY("string_delete", F_StringDelete, 3, 3),
    CORELIB_ENTRY("string_insert", F_StringInsert, 3, 3),
    CORELIB_ENTRY("string_pos", F_StringPos, 2, 2),
    CORELIB_ENTRY("string_pos_ext", F_StringPosExt, 3, 3),
    CORELIB_ENTRY("string_last_pos", F_StringLastPos, 2, 2),
    CORELIB_ENTRY("string_last_pos_ext", F_StringLastPosExt, 3, 3),
    CORELIB_ENTRY("string_count", F_StringCount, 2, 2),
    CORELIB_ENTRY("string_starts_with", F_StringStartsWith, 2, 2),
    CORELIB_ENTRY("string_ends_with", F_StringEndsWith, 2, 2),
    CORELIB_ENTRY("string_repeat", F_StringRepeat, 2, 2),
    CORELIB_ENTRY("string_lower", F_StringLower, 1, 1),
    CORELIB_ENTRY("string_upper", F_StringUpper, 1, 1),
    CORELIB_ENTRY("string_digits", F_StringDigits, 1, 1),
    CORELIB_ENTRY("string_letters", F_StringLetters, 1, 1),
    CORELIB_ENTRY("string_lettersdigits", F_StringLettersDigits, 1, 1),
    CORELIB_ENTRY("string_hash_to_newline", F_StringHashToNewline, 1, 1),
    CORELIB_ENTRY("string_ext", F_StringExt, 2, 0),
};
const size_t g_StringEntryCount = sizeof(g_StringEntries) / sizeof(g_StringEntries[0]);
