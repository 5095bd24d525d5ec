// Break marks for texts written without spaces between words (Japanese and
// Chinese): a zero-width space (U+200B, the mark wrap_by_zwsp breaks at) between
// two characters where a line may end, that is beside every Chinese character,
// kana or full-width sign, except before a closing sign (a full stop, comma,
// closing bracket, small kana, the long-vowel mark), after an opening bracket,
// and between a Chinese character and the hiragana after it (a Japanese word's
// inflected ending or the particle that follows it, as in 操り, stays with it).
// A text that already holds a mark keeps its own marks; a text with no such
// character comes back as it is.
#pragma once

#include <cstdint>
#include <string>

namespace kvl::cjk {

// The characters of the scripts that put no space between words.
inline bool Wide(uint32_t c) {
  return (c >= 0x3000 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF);
}

// Signs a line never starts with.
inline bool NoStart(uint32_t c) {
  switch (c) {
    case 0x3001: case 0x3002: case 0x3005: case 0x300D: case 0x300F: case 0x3011: case 0x3015: case 0x3009:
    case 0x300B: case 0x301C: case 0x309D: case 0x309E: case 0x30FB: case 0x30FC: case 0x30FD: case 0x30FE:
    case 0xFF01: case 0xFF09: case 0xFF0C: case 0xFF0E: case 0xFF1A: case 0xFF1B: case 0xFF1F: case 0xFF5D:
    case 0x2026: case 0x2025: case '!': case '?': case ',': case '.': case ':': case ';': case ')':
      return true;
    // The small kana.
    case 0x3041: case 0x3043: case 0x3045: case 0x3047: case 0x3049: case 0x3063: case 0x3083: case 0x3085:
    case 0x3087: case 0x308E: case 0x30A1: case 0x30A3: case 0x30A5: case 0x30A7: case 0x30A9: case 0x30C3:
    case 0x30E3: case 0x30E5: case 0x30E7: case 0x30EE: case 0x30F5: case 0x30F6:
      return true;
    default:
      return false;
  }
}

// A Chinese character (a kanji) and a hiragana letter.
inline bool Ideograph(uint32_t c) {
  return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF);
}
inline bool Hiragana(uint32_t c) { return c >= 0x3041 && c <= 0x309F; }

// Signs a line never ends with.
inline bool NoEnd(uint32_t c) {
  switch (c) {
    case 0x300C: case 0x300E: case 0x3010: case 0x3014: case 0x3008: case 0x300A: case 0xFF08: case 0xFF5B:
    case '(':
      return true;
    default:
      return false;
  }
}

// One UTF-8 character of `s` from `i` (moved past it); a broken sequence reads
// as its first byte.
inline uint32_t Next(const std::string& s, size_t* i) {
  const auto b = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
  const uint8_t c = b(*i);
  size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
  if (*i + n > s.size()) n = 1;
  for (size_t k = 1; k < n; ++k)
    if ((b(*i + k) & 0xC0) != 0x80) n = 1;
  uint32_t out = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
  for (size_t k = 1; k < n; ++k) out = (out << 6) | (b(*i + k) & 0x3F);
  *i += n;
  return out;
}

inline std::string MarkBreaks(const std::string& text) {
  static const std::string kMark = "\xE2\x80\x8B";
  if (text.find(kMark) != std::string::npos) return text;
  std::string out;
  out.reserve(text.size() * 2);
  uint32_t previous = 0;
  bool any = false;
  for (size_t i = 0; i < text.size();) {
    const size_t at = i;
    const uint32_t c = Next(text, &i);
    if (at > 0 && (Wide(previous) || Wide(c)) && previous != ' ' && c != ' ' && previous != '\n' && c != '\n' &&
        !NoStart(c) && !NoEnd(previous) && !(Ideograph(previous) && Hiragana(c))) {
      out += kMark;
      any = true;
    }
    out.append(text, at, i - at);
    previous = c;
  }
  return any ? out : text;
}

}  // namespace kvl::cjk
