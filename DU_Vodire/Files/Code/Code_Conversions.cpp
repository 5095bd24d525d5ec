/*
 * Turns script values into numbers, flags, addresses, hashes and text, and writes them to and
 * reads them from a saved form. The conversions switch on the masked kind of a value; text goes
 * through the shared parsers and structs through JS_ToNumber or their own "toString" method. Text
 * output grows one caller-owned buffer through a cursor, start and capacity triple, while a global
 * nesting depth and a global set of open arrays and structs decide quoting and cut off loops. The
 * saved form is a kind word followed by a payload, so the writer and the reader must agree on the
 * size of each payload.
 */
#include "DU_Vodire/Files/Code/Code_Conversions.h"

#include <locale.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Code/Code_ObjectSemantics.h"
#include "DU_Vodire/Files/Variable/Array.h"
#include "DU_Vodire/Files/Run/Hash.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "DU_Vodire/Platform/ObjectHooks.h"
#include "DU_Vodire/Platform/RefCountedString.h"

// While true, characters left over after a number make String_ParseReal and String_ParseInt64
// return false; String_ParseInt32 demands the whole text whatever this says. The number read so
// far is stored either way.
bool g_StrictNumberText = true;
// Above zero while the text of an array or struct is being built; RValue_ToString then puts
// strings in quotes. NestingScope keeps it balanced, and StructToString sets it to zero around a
// script call.
int32_t g_ToStringDepth = 0;

namespace {

// ---------------------------------------------------------------- helpers

// The "C" locale object every number text is read with.
locale_t CLocale() {
  // Created once on first use and kept for the whole run. With a fixed locale the decimal
  // separator stays a dot, whatever locale the process has set.
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

// strtod also skips leading white space and reads hexadecimal text, so "0X10" with a capital X,
// which the prefix tests of the parsers here do not match, still gives 16 through this call.
double StrtodC(const char* text, char** end) { return strtod_l(text, end, CLocale()); }

// The text of a string value, or null for a null record or text.
const char* StringTextOrNull(const RValue* v) {
  const RefCountedString* rec = v->pRefString;
  return rec != nullptr ? rec->text : nullptr;
}

// For a reference the low half of the payload is its id and the high half its type code (see
// RefCode), so reading through here drops the type.
int32_t Low32(const RValue* v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v->v64))); }

uint32_t RefCode(const RValue* v) { return static_cast<uint32_t>(static_cast<uint64_t>(v->v64) >> 32); }

// The number a struct converts to (JS_ToNumber).
double StructToNumber(const RValue* v) {
  RValue out;
  RValue_InitUnset(&out);
  out.flags = 0;
  const int32_t rc = JS_ToNumber(&out, v, false);
  // NaN stands for a failed conversion and for a result that is not a number. RValue_AsReal passes
  // it on to its caller, while RValue_AsInt64 turns it into 0 through RealToInt64.
  double d = std::numeric_limits<double>::quiet_NaN();
  if (rc == 0) {
    switch (out.kind & KIND_MASK) {
      case VALUE_REAL:
      case VALUE_BOOL: d = out.val; break;
      case VALUE_INT32: d = out.v32; break;
      case VALUE_INT64: d = static_cast<double>(out.v64); break;
      default: break;
    }
  }
  RValue_Free(&out);
  return d;
}

// NaN and the infinities are settled first because casting them to an integer is undefined in C++:
// NaN gives 0 and an infinity gives the nearest end of the int64 range.
int64_t RealToInt64(double d) {
  if (std::isnan(d)) return 0;
  if (std::isinf(d)) return d > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  return Real_TruncInt64(d);
}

// Digit value in a base, -1 when the character is not one.
int DigitValue(char c, int base) {
  int d;
  if (c >= '0' && c <= '9') {
    d = c - '0';
  } else if (c >= 'a' && c <= 'f') {
    d = c - 'a' + 10;
  } else if (c >= 'A' && c <= 'F') {
    d = c - 'A' + 10;
  } else {
    return -1;
  }
  // A character that is a digit only in a larger base ends the number: 'a' is worked out as 10 and
  // refused for base 10, '2' is refused for base 2.
  return d < base ? d : -1;
}

// After a run of '_' the next group must begin with a decimal digit, for
// hexadecimal also an upper-case letter A to F, for binary 0 or 1.
bool GroupStart(char c, int base) {
  if (base == 2) return c == '0' || c == '1';
  if (c >= '0' && c <= '9') return true;
  // Lower-case letters are digits inside a group but cannot open one: "0xFF_AB" reads as 0xFFAB,
  // while "0xFF_ab" stops at the underscore with 0xFF.
  return base == 16 && c >= 'A' && c <= 'F';
}

// Reads digits of a base split into groups by runs of '_'. The value wraps at
// 64 bits. Returns the number of digits read; *end is just past the last one.
int ReadGroupedDigits(const char* p, int base, uint64_t* value, const char** end) {
  uint64_t v = 0;
  int n = 0;
  for (;;) {
    const int d = DigitValue(*p, base);
    if (d >= 0) {
      // The arithmetic is unsigned, so a number too long for 64 bits loses its top bits without
      // undefined behaviour. Callers get no sign of it, since the digit count keeps rising.
      v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
      ++n;
      ++p;
      continue;
    }
    if (*p == '_' && n > 0) {
      // A second pointer looks past the underscores, and p moves only when a valid group follows.
      // "1_000" reads as 1000 with n at 4; "12__" leaves *end on the first underscore, so a
      // whole-text check refuses it. The n > 0 test above refuses a leading underscore.
      const char* q = p;
      while (*q == '_') ++q;
      if (GroupStart(*q, base)) {
        p = q;
        continue;
      }
    }
    break;
  }
  *value = v;
  *end = p;
  return n;
}

bool IsCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The integer parsers: "0x" and "0b" prefixes, else optional white space and sign
// and decimal digits, all with '_' groups. *end is the text itself when nothing
// was read.
uint64_t ReadInteger(const char* text, const char** end, bool* read) {
  uint64_t v = 0;
  // The prefix is tested on the very first characters, before white space and sign are skipped.
  // "-0x10" therefore takes the decimal path, reads the 0 and stops at the 'x'.
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'b')) {
    const int n = ReadGroupedDigits(text + 2, text[1] == 'x' ? 16 : 2, &v, end);
    *read = n > 0;
    // ReadGroupedDigits left *end behind the prefix; moving it back keeps the promise that *end is
    // the text itself when nothing was read.
    if (n == 0) *end = text;
    return v;
  }
  const char* p = text;
  while (IsCSpace(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  const int n = ReadGroupedDigits(p, 10, &v, end);
  *read = n > 0;
  if (n == 0) {
    *end = text;
    return 0;
  }
  // Negation is done on the unsigned value, because the lowest int64 has no positive counterpart:
  // "-9223372036854775808" reads 2^63, which negates to itself and becomes the minimum once cast.
  return negative ? (~v + 1) : v;
}

bool ParseInteger(const char* text, uint64_t* out, bool wholeText) {
  *out = 0;
  if (text == nullptr) return false;
  const char* end = text;
  bool read = false;
  const uint64_t v = ReadInteger(text, &end, &read);
  if (!read) {
    // Text such as "ref 12" is read as 12 by starting again behind the word. This is tried only
    // when no digits were found, and the whole-text rule is handed on unchanged.
    if (std::strncmp(text, "ref ", 4) == 0) return ParseInteger(text + 4, out, wholeText);
    return false;
  }
  *out = v;
  // The value is already stored when this fails: "12abc" leaves 12 in *out and returns false if
  // the whole text is required.
  return !wholeText || *end == '\0';
}

bool EqualsNoCase(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    char x = *a, y = *b;
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  // The loop ends when either text runs out; they are equal only if both did, so "tru" does not
  // match "true". Only the letters A to Z are folded.
  return *a == *b;
}

void IncorrectTypeNumber(const char* prefix, const RValue* v) {
  ZRError("%s argument incorrect type %d", prefix, static_cast<int>(v->kind & KIND_MASK));
}

}  // namespace

// ---------------------------------------------------------------- truncation

// ---------------------------------------------------------------- parsers

bool String_ParseReal(const char* text, double* out) {
  *out = 0.0;
  if (text == nullptr) return false;
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'b')) {
    // The digits are collected as a 64-bit pattern and then taken as signed, so
    // "0xFFFFFFFFFFFFFFFF" becomes -1.0 and not a large positive number.
    uint64_t v = 0;
    const char* end = text;
    const int n = ReadGroupedDigits(text + 2, text[1] == 'x' ? 16 : 2, &v, &end);
    *out = static_cast<double>(static_cast<int64_t>(v));
    return n > 0 && (!g_StrictNumberText || *end == '\0');
  }
  char* end = nullptr;
  const double d = StrtodC(text, &end);
  // strtod leaves end at the text when it finds no number. That is told apart from a number with
  // trailing characters, which is stored below and judged by g_StrictNumberText: "12 " is refused
  // in strict mode, " 12" is not.
  if (end == text) {
    if (std::strncmp(text, "ref ", 4) == 0) return String_ParseReal(text + 4, out);
    return false;
  }
  *out = d;
  return !g_StrictNumberText || *end == '\0';
}

bool String_ParseInt64(const char* text, int64_t* out) {
  uint64_t v = 0;
  const bool ok = ParseInteger(text, &v, g_StrictNumberText);
  *out = static_cast<int64_t>(v);
  return ok;
}

// Parses in 64 bits and keeps the low 32, so a number out of range wraps and still counts as
// success: "4294967297" gives 1.
bool String_ParseInt32(const char* text, int32_t* out) {
  uint64_t v = 0;
  const bool ok = ParseInteger(text, &v, true);
  *out = static_cast<int32_t>(static_cast<uint32_t>(v));
  return ok;
}

bool String_ParseBool(const char* text, bool* out) {
  *out = false;
  if (text == nullptr) return false;
  double d = 0.0;
  // Numbers are tried before the words, with the same 0.5 threshold as RValue_AsBool: "0.5" and
  // "-1" are false, "0.6" is true. Both return true, since the result tells whether the text was
  // understood and not its value.
  if (String_ParseReal(text, &d)) {
    *out = d > 0.5;
    return true;
  }
  if (EqualsNoCase(text, "true")) {
    *out = true;
    return true;
  }
  if (EqualsNoCase(text, "false")) return true;
  return false;
}

// ---------------------------------------------------------------- JS_ToNumber text

namespace {

// One code point of UTF-8 text (invalid bytes read as themselves); *len its size.
uint32_t DecodeUtf8(const unsigned char* p, int* len) {
  const unsigned char c = p[0];
  if (c < 0x80) {
    *len = 1;
    return c;
  }
  int n = 0;
  uint32_t cp = 0;
  if ((c & 0xE0) == 0xC0) {
    n = 2;
    cp = c & 0x1Fu;
  } else if ((c & 0xF0) == 0xE0) {
    n = 3;
    cp = c & 0x0Fu;
  } else if ((c & 0xF8) == 0xF0) {
    n = 4;
    cp = c & 0x07u;
  } else {
    *len = 1;
    return c;
  }
  for (int i = 1; i < n; ++i) {
    // The check also guards the end of the text: the closing zero is not a continuation byte, so a
    // sequence cut short stops here and its first byte is returned alone with length 1.
    if ((p[i] & 0xC0) != 0x80) {
      *len = 1;
      return c;
    }
    cp = (cp << 6) | (p[i] & 0x3Fu);
  }
  *len = n;
  return cp;
}

bool JsWhitespace(uint32_t cp) {
  if (cp == 32 || (cp >= 9 && cp <= 13) || cp == 160 || cp == 0x2028 || cp == 0x2029) return true;
  // Ends the test early for ordinary Latin text; the ranges below hold only code points from 161
  // up.
  if (cp < 161) return false;
  // Space separators (Zs) and format characters (Cf) of the BMP.
  if (cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200F) || cp == 0x202F || cp == 0x205F || cp == 0x3000) return true;
  if ((cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2060 && cp <= 0x2064) || (cp >= 0x2066 && cp <= 0x206F)) return true;
  if (cp == 0x00AD || cp == 0x180E || cp == 0xFEFF || (cp >= 0xFFF9 && cp <= 0xFFFB)) return true;
  // Surrogates (Cs) and private use (Co).
  if ((cp >= 0xD800 && cp <= 0xF8FF) || (cp >= 0xF0000 && cp <= 0x10FFFF)) return true;
  return false;
}

// Stops at the closing zero, so a text of nothing but white space returns a pointer to that zero.
// String_ToNumberJS uses this both for empty input and for its check of what follows the number.
const unsigned char* SkipJsWhitespace(const unsigned char* p) {
  while (*p != 0) {
    int len = 1;
    const uint32_t cp = DecodeUtf8(p, &len);
    if (!JsWhitespace(cp)) break;
    p += len;
  }
  return p;
}

// Sets the kind along with the bits, because the hexadecimal branch of String_ToNumberJS may
// already have made the value an int64 before trailing characters turn it into NaN.
void SetNaNBits(RValue* out) {
  out->v64 = 0x7FFFFFFFFFFFFFFFll;
  out->kind = VALUE_REAL;
}

}  // namespace

// Unlike String_ParseReal, this accepts a capital X in the prefix, takes no '_' groups, ignores
// g_StrictNumberText and reports bad text as a NaN value instead of a false result. Null, empty
// and blank text all give 0.
void String_ToNumberJS(const char* text, bool keepInt64, RValue* out) {
  out->kind = VALUE_REAL;
  out->val = 0.0;
  if (text == nullptr) return;
  const auto* p = SkipJsWhitespace(reinterpret_cast<const unsigned char*>(text));
  if (*p == 0) return;  // empty or only white space: 0
  const unsigned char* end = p;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    const unsigned char* q = p + 2;
    uint64_t v = 0;
    int n = 0;
    for (int d; (d = DigitValue(static_cast<char>(*q), 16)) >= 0; ++q, ++n) v = v * 16u + static_cast<uint64_t>(d);
    if (n == 0) {
      SetNaNBits(out);
      return;
    }
    const auto sv = static_cast<int64_t>(v);
    // A hexadecimal value that fits 32 signed bits becomes a real unless the caller asks to keep
    // int64: "0x10" gives the real 16, while "0xFFFFFFFF" is 4294967295, out of that range, and
    // stays an int64.
    if (!keepInt64 && sv >= -2147483648ll && sv < 2147483648ll) {
      out->kind = VALUE_REAL;
      out->val = static_cast<double>(sv);
    } else {
      out->kind = VALUE_INT64;
      out->v64 = sv;
    }
    end = q;
  } else if (std::strncmp(reinterpret_cast<const char*>(p), "Infinity", 8) == 0) {
    out->val = std::numeric_limits<double>::infinity();
    end = p + 8;
  } else if ((p[0] == '-' || p[0] == '+') && std::strncmp(reinterpret_cast<const char*>(p + 1), "Infinity", 8) == 0) {
    out->val = p[0] == '-' ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    // The sign and the eight letters of "Infinity" make nine characters.
    end = p + 9;
  } else if ((*p >= '0' && *p <= '9') || *p == '.' || *p == '-' || *p == '+') {
    char* e = nullptr;
    const double d = StrtodC(reinterpret_cast<const char*>(p), &e);
    if (reinterpret_cast<const unsigned char*>(e) == p) {
      SetNaNBits(out);
      return;
    }
    out->val = d;
    end = reinterpret_cast<const unsigned char*>(e);
  } else {
    SetNaNBits(out);
    return;
  }
  // White space may follow the number but nothing else: "12 " is 12 and "12px" is NaN. Each branch
  // above that gets this far must have set end.
  if (*SkipJsWhitespace(end) != 0) SetNaNBits(out);
}

// ---------------------------------------------------------------- conversions

bool RValue_AsBool(const RValue* v) {
  switch (v->kind & KIND_MASK) {
    case VALUE_REAL:
    case VALUE_BOOL: return v->val > 0.5;
    case VALUE_STRING: {
      const char* text = StringTextOrNull(v);
      if (text == nullptr) return false;
      bool b = false;
      if (!String_ParseBool(text, &b)) ZRError("unable to convert string \"%s\" to bool", text);
      return b;
    }
    case VALUE_ARRAY: ZRError("bool argument is array"); return false;
    case VALUE_PTR: return v->ptr != nullptr;
    case VALUE_OBJECT: return v->pObj != nullptr;
    case VALUE_UNDEFINED: return false;
    case VALUE_INT32:
    // Only positive numbers are true here, so a reference with id 0 or a negative id is false; its
    // type code plays no part.
    case VALUE_REF: return Low32(v) > 0;
    case VALUE_INT64: return v->v64 > 0;
    case VALUE_UNSET: ZRError("bool argument is unset"); return false;
    default: IncorrectTypeNumber("bool", v); return false;
  }
}

int32_t RValue_AsInt32(const RValue* v) {
  switch (v->kind & KIND_MASK) {
    case VALUE_REAL:
    case VALUE_BOOL: return Real_TruncInt32(v->val);
    case VALUE_STRING: {
      const char* text = StringTextOrNull(v);
      if (text == nullptr) return 0;
      int32_t i = 0;
      if (!String_ParseInt32(text, &i)) ZRError("unable to convert string \"%s\" to integer", text);
      return i;
    }
    case VALUE_ARRAY: ZRError("I32 argument is array"); return 0;
    case VALUE_PTR: return Low32(v);
    case VALUE_OBJECT: return Real_TruncInt32(StructToNumber(v));
    case VALUE_UNDEFINED: ZRError("I32 argument is undefined"); return 0;
    case VALUE_INT32:
    case VALUE_REF:
    // An int64 is cut to its low 32 bits and not clamped: 4294967297 gives 1. References give
    // their id.
    case VALUE_INT64: return Low32(v);
    case VALUE_UNSET: ZRError("I32 argument is unset"); return 0;
    default: IncorrectTypeNumber("I32", v); return 0;
  }
}

int64_t RValue_AsInt64(const RValue* v) {
  switch (v->kind & KIND_MASK) {
    case VALUE_REAL:
    case VALUE_BOOL: return RealToInt64(v->val);
    case VALUE_STRING: {
      const char* text = StringTextOrNull(v);
      if (text == nullptr) return 0;
      int64_t i = 0;
      if (!String_ParseInt64(text, &i)) ZRError("unable to convert string \"%s\" to int64", text);
      return i;
    }
    case VALUE_ARRAY: ZRError("INT64 argument is array"); return 0;
    case VALUE_PTR: return v->v64;
    case VALUE_OBJECT: return RealToInt64(StructToNumber(v));
    case VALUE_UNDEFINED: ZRError("I64 argument is undefined"); return 0;
    case VALUE_INT32:
    // The low half is sign-extended to 64 bits and the type code of a reference is lost, so an id
    // of -1 comes out as -1.
    case VALUE_REF: return Low32(v);
    case VALUE_INT64: return v->v64;
    case VALUE_UNSET: ZRError("I64 argument is unset"); return 0;
    default: IncorrectTypeNumber("I64", v); return 0;
  }
}

intptr_t RValue_AsPtr(const RValue* v) {
  switch (v->kind & KIND_MASK) {
    case VALUE_REAL:
    case VALUE_BOOL: return static_cast<intptr_t>(Real_TruncInt64(v->val));
    case VALUE_STRING: {
      const char* text = StringTextOrNull(v);
      if (text == nullptr) return 0;
      const char* p = text;
      // Text is taken as hexadecimal with or without the prefix, so "10" gives 16. Reading stops
      // quietly at the first other character, and text with no hexadecimal digit gives 0 without
      // an error.
      if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
      uint64_t value = 0;
      for (int d; (d = DigitValue(*p, 16)) >= 0; ++p) value = value * 16u + static_cast<uint64_t>(d);
      return static_cast<intptr_t>(value);
    }
    // The bare address of the array record is returned and no reference is added, so the caller
    // must keep the value alive while it uses the address.
    case VALUE_ARRAY: return reinterpret_cast<intptr_t>(v->pRefArray);
    case VALUE_PTR: return reinterpret_cast<intptr_t>(v->ptr);
    case VALUE_OBJECT: return reinterpret_cast<intptr_t>(v->pObj);
    case VALUE_UNDEFINED: ZRError("PTR argument is undefined"); return 0;
    case VALUE_INT32:
    case VALUE_REF: return Low32(v);
    case VALUE_INT64: return static_cast<intptr_t>(v->v64);
    case VALUE_UNSET: ZRError("PTR argument is unset"); return 0;
    default: IncorrectTypeNumber("PTR", v); return 0;
  }
}

double RValue_AsReal(const RValue* v) {
  switch (v->kind & KIND_MASK) {
    case VALUE_REAL:
    case VALUE_BOOL: return v->val;
    case VALUE_STRING: {
      const char* text = StringTextOrNull(v);
      if (text == nullptr) return 0.0;
      double d = 0.0;
      if (!String_ParseReal(text, &d)) ZRError("unable to convert string \"%s\" to number", text);
      return d;
    }
    case VALUE_OBJECT: return StructToNumber(v);
    case VALUE_INT32:
    case VALUE_REF: return Low32(v);
    // A double holds whole numbers exactly up to 2^53; larger int64 values are rounded.
    case VALUE_INT64: return static_cast<double>(v->v64);
    case VALUE_UNSET: ZRError("REAL argument is unset"); return 0.0;
    // Arrays, raw pointers and undefined end here too, and are reported by kind name.
    default: ZRError("REAL argument incorrect type %s", RValue_KindName(v)); return 0.0;
  }
}

// Strings hash by content, so equal texts in different records agree. Most other kinds give their
// raw payload bits, so the real 1.0 and the int32 1 have different hashes.
int64_t RValue_AsHash(const RValue* v) {
  switch (v->kind & KIND_MASK) {
    case VALUE_STRING: {
      const char* text = StringTextOrNull(v);
      return text == nullptr ? 0 : static_cast<int64_t>(CRC32_String(text));
    }
    case VALUE_UNDEFINED: return 1;
    case VALUE_INT32: return Low32(v);
    case VALUE_UNSET: ZRError("HASH argument is unset"); return v->v64;
    default: return v->v64;
  }
}

uint32_t RValue_AsHash32(const RValue* v) {
  switch (v->kind & KIND_MASK) {
    // The real is truncated first, so 2.25 and 2.75 share the hash 2, unlike in RValue_AsHash,
    // which uses the bits of the real.
    case VALUE_REAL: return static_cast<uint32_t>(Real_TruncInt32(v->val));
    case VALUE_STRING: {
      const char* text = StringTextOrNull(v);
      return text == nullptr ? 0u : CRC32_String(text);
    }
    case VALUE_ARRAY:
      // The hash comes from the address of the items block, not from the elements: equal arrays
      // differ, and an array whose block moves gets a new hash.
      return v->pRefArray == nullptr ? 0u
                                     : static_cast<uint32_t>(reinterpret_cast<uintptr_t>(v->pRefArray->items));
    case VALUE_UNDEFINED: return 1;
    case VALUE_UNSET: ZRError("HASH argument is unset"); return static_cast<uint32_t>(v->v64);
    default: return static_cast<uint32_t>(static_cast<uint64_t>(v->v64));
  }
}

void RValue_AssignCopy(RValue* dst, const RValue* src) {
  // Without this test, assigning a value to itself would release its payload and then copy from
  // what was released.
  if (dst == src) return;
  if (RValue_IsCountedKind(dst->kind & KIND_MASK)) RValue_FreeCounted(dst);
  RValue_Copy(dst, src);
}

// ---------------------------------------------------------------- text

namespace {

// The visited set: a sorted array of object addresses (binary search).
struct VisitedSet {
  const void** items = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;

  // Returns the first position whose address is not below p, or count when there is none. That is
  // both where p would be found and where it has to be inserted. Addresses are compared as
  // integers because the order of unrelated pointers under < is unspecified.
  int32_t LowerBound(const void* p) const {
    int32_t lo = 0, hi = count;
    while (lo < hi) {
      const int32_t mid = (lo + hi) / 2;
      if (reinterpret_cast<uintptr_t>(items[mid]) < reinterpret_cast<uintptr_t>(p)) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    return lo;
  }
  bool Contains(const void* p) const {
    const int32_t i = LowerBound(p);
    return i < count && items[i] == p;
  }
  void Insert(const void* p) {
    if (count >= capacity) {
      // Capacity grows by half from a first block of ten: 10, 15, 22, 33.
      const int32_t cap = capacity == 0 ? 10 : capacity + capacity / 2;
      auto* grown = static_cast<const void**>(MM_ALLOC(sizeof(void*) * static_cast<size_t>(cap)));
      if (items != nullptr) {
        std::memcpy(grown, items, sizeof(void*) * static_cast<size_t>(count));
        MM_FREE(items);
      }
      items = grown;
      capacity = cap;
    }
    // The position is looked up in the current block and the tail is shifted up to keep the order
    // that LowerBound relies on. Duplicates are not filtered, so callers ask Contains first.
    const int32_t i = LowerBound(p);
    std::memmove(items + i + 1, items + i, sizeof(void*) * static_cast<size_t>(count - i));
    items[i] = p;
    ++count;
  }
  void Remove(const void* p) {
    const int32_t i = LowerBound(p);
    if (i >= count || items[i] != p) {
      if (g_MainConsole != nullptr) g_MainConsole->Output("This should not happen\n");
      return;
    }
    std::memmove(items + i, items + i + 1, sizeof(void*) * static_cast<size_t>(count - i - 1));
    --count;
  }
};

// Shared by all nested conversions, also those started from inside a script's "toString", which is
// how a loop through such a method is noticed. It holds only the arrays and structs still being
// printed; its block is kept for reuse when it empties.
VisitedSet g_Visited;

// Depth up on entry, down on exit; the object leaves the visited set on exit
// (also when a called "toString" throws).
struct NestingScope {
  const void* object;
  explicit NestingScope(const void* obj) : object(obj) { ++g_ToStringDepth; }
  ~NestingScope() {
    // A null object means the scope only counts depth. The recursion warnings use that, since the
    // entry they ran into belongs to an outer call that must remove it itself.
    if (object != nullptr) g_Visited.Remove(object);
    --g_ToStringDepth;
  }
};

void AppendText(char** cursor, char** start, int32_t* capacity, const char* text, size_t len) {
  // A buffer passed with a null cursor is written from its beginning.
  if (*start != nullptr && *cursor == nullptr) *cursor = *start;
  const size_t used = *start != nullptr ? static_cast<size_t>(*cursor - *start) : 0;
  // Room for the closing zero is counted on each append, so the buffer is a complete C string
  // after every call.
  const size_t needed = used + len + 1;
  if (*start == nullptr || needed > static_cast<size_t>(*capacity < 0 ? 0 : *capacity)) {
    size_t cap = static_cast<size_t>(*capacity < 0 ? 0 : *capacity) * 2;
    // Capacity doubles, or goes to just above the need if that is more: five characters into an
    // empty buffer need 6 and allocate 7. Growing replaces *start and *cursor, so copies of the
    // old pointers are stale, and text must not point into the old block.
    if (cap < needed + 1) cap = needed + 1;
    char* grown = static_cast<char*>(MM_ALLOC(cap));
    if (*start != nullptr) {
      std::memcpy(grown, *start, used);
      MM_FREE(*start);
    }
    *start = grown;
    *capacity = static_cast<int32_t>(cap);
    *cursor = grown + used;
  }
  std::memcpy(*cursor, text, len);
  *cursor += len;
  **cursor = '\0';
}

void AppendC(char** cursor, char** start, int32_t* capacity, const char* text) {
  AppendText(cursor, start, capacity, text, std::strlen(text));
}

void AppendNumber(char** cursor, char** start, int32_t* capacity, double d) {
  if (std::isnan(d)) {
    AppendC(cursor, start, capacity, "NaN");
    return;
  }
  if (std::isinf(d)) {
    AppendC(cursor, start, capacity, d < 0 ? "-inf" : "inf");
    return;
  }
  const int64_t t = Real_TruncInt64(d);
  // Whole numbers are printed without decimals, so 3.0 gives "3". Negative zero truncates to 0,
  // compares equal and prints "0".
  if (static_cast<double>(t) == d) {
    char text[256];
    const int n = std::snprintf(text, sizeof text, "%lld", static_cast<long long>(t));
    AppendText(cursor, start, capacity, text, static_cast<size_t>(n));
    return;
  }
  char text[512];
  // Other numbers get exactly two decimals, so 3.14159 gives "3.14" and 2.999 gives "3.00". The
  // largest double has 309 digits before the point, so with sign and decimals the text fits in 512
  // characters.
  const auto r = std::to_chars(text, text + sizeof text, d, std::chars_format::fixed, 2);
  AppendText(cursor, start, capacity, text, static_cast<size_t>(r.ptr - text));
}

void AppendQuoted(char** cursor, char** start, int32_t* capacity, const char* text) {
  AppendC(cursor, start, capacity, "\"");
  AppendC(cursor, start, capacity, text);
  AppendC(cursor, start, capacity, "\"");
}

void ArrayToString(char** cursor, char** start, int32_t* capacity, const RValue* value) {
  RefCountedArray* array = value->pRefArray;
  // Only arrays still open further out are in the set, so one array held twice side by side prints
  // twice and just a real loop is cut. A null array gets the same warning text.
  if (array == nullptr || g_Visited.Contains(array)) {
    NestingScope depth(nullptr);
    AppendQuoted(cursor, start, capacity, "Warning: recursive array found");
    return;
  }
  // The insertion comes before the scope is made, because the scope's destructor expects to find
  // the array in the set.
  g_Visited.Insert(array);
  NestingScope scope(array);
  // An array of 1 and "a" prints as [ 1,"a" ], the string in quotes because the scope has raised
  // the depth.
  AppendC(cursor, start, capacity, "[ ");
  for (int32_t i = 0; i < array->length; ++i) {
    if (i > 0) AppendC(cursor, start, capacity, ",");
    RValue element;
    // The element is printed from a copy, since printing can run a script's "toString" that
    // changes this array. The loop also reads length and items afresh on each pass for the same
    // reason.
    RValue_Copy(&element, &array->items[i]);
    struct Release {
      RValue* v;
      ~Release() { RValue_Free(v); }
    } release{&element};
    RValue_ToString(cursor, start, capacity, &element);
  }
  AppendC(cursor, start, capacity, " ]");
}

void StructToString(char** cursor, char** start, int32_t* capacity, const RValue* value) {
  ZRObjectBase* obj = value->pObj;
  if (obj == nullptr) {
    AppendC(cursor, start, capacity, "null");
    return;
  }
  if (g_Visited.Contains(obj)) {
    NestingScope depth(nullptr);
    AppendQuoted(cursor, start, capacity, "Warning: recursive struct found");
    return;
  }
  g_Visited.Insert(obj);
  NestingScope scope(obj);
  RValue method;
  RValue_InitUnset(&method);
  method.flags = 0;
  // A struct without a "toString" member, or with one that cannot be called, adds nothing. The
  // scope still takes the struct out of the visited set on this early return.
  if (!ObjectHooks_GetMember(obj, "toString", &method)) return;
  struct ReleaseMethod {
    RValue* v;
    ~ReleaseMethod() { RValue_Free(v); }
  } releaseMethod{&method};
  if (!ObjectHooks_IsCallable(&method)) return;
  RValue result;
  RValue_SetUndefined(&result);
  struct ReleaseResult {
    RValue* v;
    ~ReleaseResult() { RValue_Free(v); }
  } releaseResult{&result};
  {
    // The method runs at depth zero, so strings it converts itself are not quoted as if they were
    // nested. The destructor restores the depth even when the method throws; the visited set stays
    // as it is and keeps guarding against loops.
    struct DepthZero {
      int32_t saved = g_ToStringDepth;
      DepthZero() { g_ToStringDepth = 0; }
      ~DepthZero() { g_ToStringDepth = saved; }
    } depthZero;
    auto* self = reinterpret_cast<CInstance*>(obj);
    ZRKVL_CallMethod(self, self, &result, 0, &method, nullptr);
  }
  // A result that is not a string is dropped without an error. A string is added without quotes
  // even when the struct sits inside an array.
  if ((result.kind & KIND_MASK) == VALUE_STRING) {
    const char* text = StringTextOrNull(&result);
    if (text != nullptr) AppendC(cursor, start, capacity, text);
  }
}

}  // namespace

int32_t ToString_VisitedCount() { return g_Visited.count; }

void String_AppendToBuffer(char** cursor, char** bufferStart, int32_t* capacity, const char* text) {
  if (text == nullptr) return;
  AppendC(cursor, bufferStart, capacity, text);
}

void RValue_ToString(char** cursor, char** bufferStart, int32_t* capacity, const RValue* value) {
  switch (value->kind & KIND_MASK) {
    case VALUE_REAL: AppendNumber(cursor, bufferStart, capacity, value->val); break;
    case VALUE_STRING: {
      const char* text = StringTextOrNull(value);
      if (text == nullptr) break;
      // A string is quoted only inside an array, so on its own it comes out exactly as stored.
      if (g_ToStringDepth > 0) {
        AppendQuoted(cursor, bufferStart, capacity, text);
      } else {
        AppendC(cursor, bufferStart, capacity, text);
      }
      break;
    }
    case VALUE_ARRAY: ArrayToString(cursor, bufferStart, capacity, value); break;
    case VALUE_PTR: {
      if (value->ptr == nullptr) {
        AppendC(cursor, bufferStart, capacity, "null");
      } else {
        char text[256];
        std::snprintf(text, sizeof text, "%p", value->ptr);
        AppendC(cursor, bufferStart, capacity, text);
      }
      break;
    }
    case VALUE_UNDEFINED: AppendC(cursor, bufferStart, capacity, "undefined"); break;
    case VALUE_OBJECT: StructToString(cursor, bufferStart, capacity, value); break;
    case VALUE_INT32: {
      char text[256];
      std::snprintf(text, sizeof text, "%d", value->v32);
      AppendC(cursor, bufferStart, capacity, text);
      break;
    }
    case VALUE_INT64: {
      char text[256];
      std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value->v64));
      AppendC(cursor, bufferStart, capacity, text);
      break;
    }
    case VALUE_REF: {
      char text[256];
      // For example, a list with id 3 prints as "ref ds_list 3"; a type code not in the table
      // prints as "unknown".
      std::snprintf(text, sizeof text, "ref %s %d", RefType_Name(RefCode(value)), Low32(value));
      AppendC(cursor, bufferStart, capacity, text);
      break;
    }
    case VALUE_BOOL: AppendC(cursor, bufferStart, capacity, value->val == 0.0 ? "0" : "1"); break;
    case VALUE_UNSET: ZRError("STRING argument is unset"); break;
    default: break;  // vec3, vec4, vec44, accessor, null, iterator and unknown kinds: nothing
  }
  // A caller that asked for text gets a buffer, even when nothing was appended.
  if (*bufferStart == nullptr) AppendText(cursor, bufferStart, capacity, "", 0);
}

char* RValue_ToNewText(const RValue* value) {
  char* start = nullptr;
  char* cursor = nullptr;
  int32_t capacity = 0;
  try {
    RValue_ToString(&cursor, &start, &capacity, value);
  } catch (...) {
    // The caller never receives the buffer when a conversion throws, so it is freed here before
    // the exception goes on. On a normal return the caller owns the text and releases it with
    // MM_FREE.
    if (start != nullptr) MM_FREE(start);
    throw;
  }
  return start;
}

ValueTextScratch::ValueTextScratch(int32_t firstBlock)
    : m_capacity(firstBlock), m_start(static_cast<char*>(MM_ALLOC(static_cast<size_t>(firstBlock)))), m_cursor(m_start) {
  // The first block must have at least one byte for this zero. The initialiser of m_cursor reads
  // m_start, so the class has to declare m_start before m_cursor.
  m_start[0] = '\0';
}

ValueTextScratch::~ValueTextScratch() { MM_FREE(m_start); }

// ---------------------------------------------------------------- shortest text

int Double_ShortestDigits(double value, char* digits, size_t size, int* decpt, bool* negative) {
  char text[64];
  // Scientific form without a precision gives the fewest digits that read back as the same double.
  // 1250 becomes "1.25e+03", from which come the digits "125", a decpt of 4 and a result of 3. The
  // value must be finite; Double_FormatShortest sorts out NaN and the infinities beforehand.
  const auto r = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific);
  const char* p = text;
  *negative = false;
  if (*p == '-') {
    *negative = true;
    ++p;
  }
  int n = 0;
  for (; p < r.ptr && *p != 'e'; ++p) {
    if (*p == '.') continue;
    if (static_cast<size_t>(n) + 1 < size) digits[n] = *p;
    ++n;
  }
  int exponent = 0;
  // from_chars accepts a minus but no plus sign, so a plus is stepped over first.
  if (p < r.ptr && *p == 'e') std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), r.ptr, exponent);
  // Trailing zeros are not significant (only "0" itself keeps one).
  while (n > 1 && digits[n - 1] == '0') --n;
  if (size > 0) digits[static_cast<size_t>(n) < size ? n : size - 1] = '\0';
  *decpt = exponent + 1;
  // At most 17 digits are needed for a double, so a buffer of 18 characters holds them with the
  // closing zero.
  return n;
}

int Double_FormatShortest(double value, char* out, size_t size) {
  char text[64];
  int len = 0;
  auto put = [&](char c) {
    if (len < static_cast<int>(sizeof text) - 1) text[len++] = c;
  };
  if (std::isnan(value)) {
    return std::snprintf(out, size, "NaN");
  }
  if (std::isinf(value)) return std::snprintf(out, size, "%s", value < 0 ? "-Infinity" : "Infinity");
  // Negative zero also compares equal here and loses its sign.
  if (value == 0.0) return std::snprintf(out, size, "0");
  char digits[32];
  int decpt = 0;
  bool negative = false;
  const int nd = Double_ShortestDigits(value, digits, sizeof digits, &decpt, &negative);
  if (negative) put('-');
  // decpt is the position of the decimal point relative to the digits. 100000 has one digit and a
  // decpt of 6, not above 1 + 5, and is written out; 1000000 has a decpt of 7 and becomes "1e06".
  // At the small end 0.0001 (decpt -3) stays plain and 0.00001 (decpt -4) becomes "1e-05".
  if (decpt <= -4 || decpt > nd + 5) {
    // d[.ddd]e[-]XX (at least two exponent digits, no plus sign)
    put(digits[0]);
    if (nd > 1) {
      put('.');
      for (int i = 1; i < nd; ++i) put(digits[i]);
    }
    put('e');
    int e = decpt - 1;
    if (e < 0) {
      put('-');
      e = -e;
    }
    char exp[16];
    const int el = std::snprintf(exp, sizeof exp, "%02d", e);
    for (int i = 0; i < el; ++i) put(exp[i]);
  } else if (decpt <= 0) {
    // No zero is written before the point: 0.05 has the digit "5" and a decpt of -1, which adds
    // one zero and gives ".05".
    put('.');
    for (int i = decpt; i < 0; ++i) put('0');
    for (int i = 0; i < nd; ++i) put(digits[i]);
  } else {
    for (int i = 0; i < nd; ++i) {
      put(digits[i]);
      // The point goes in only when digits follow it: "125" with a decpt of 2 gives "12.5". Digits
      // that end before the point are padded below, so "12" with a decpt of 4 gives "1200".
      if (i + 1 == decpt && i + 1 < nd) put('.');
    }
    for (int i = nd; i < decpt; ++i) put('0');
  }
  text[len] = '\0';
  // As with snprintf, the result is the full length of the text, which is size or more when the
  // output was cut.
  return std::snprintf(out, size, "%s", text);
}

// ---------------------------------------------------------------- reference types

const RefTypeInfo g_RefTypeInfo[REF_TYPE_COUNT] = {
    {"instance", 0x4000001},
    {"ds_list", 0x2000001},
    {"ds_map", 0x2000002},
    {"ds_grid", 0x2000004},
    {"ds_queue", 0x2000008},
    {"ds_stack", 0x2000010},
    {"ds_priority", 0x2000020},
    {"object", 0x1000000},
    {"sprite", 0x1000001},
    {"sound", 0x1000002},
    {"room", 0x1000003},
    {"path", 0x1000004},
    {"script", 0x1000005},
    {"font", 0x1000006},
    {"timeline", 0x1000007},
    {"shader", 0x1000008},
    {"sequence", 0x1000009},
    {"animcurve", 0x100000A},
    {"particle_system_resource", 0x100000B},
    {"dbgref", 0x4000002},
    {"particle_system_instance", 0x4000004},
    {"particle_emitter", 0x4000008},
    {"particle_type", 0x4000010},
    {"buffer", 0x8000001},
    {"vertex_buffer", 0x8000002},
    {"vertex_format", 0x8000003},
    {"surface", 0x8000004},
    {"time_source", 0x8000005},
    {"layer", 0x8000006},
    {"flexpanel", 0x8000007},
    {"tilemap", 0x100000C},
    {"tileset", 0x100000D},
};

const char* RefType_Name(uint32_t code) {
  for (const RefTypeInfo& info : g_RefTypeInfo)
    if (info.code == code) return info.name;
  return "unknown";
}

int32_t RefType_FromName(const char* name) {
  if (name == nullptr) return -1;
  for (const RefTypeInfo& info : g_RefTypeInfo)
    if (std::strcmp(info.name, name) == 0) return static_cast<int32_t>(info.code);
  // The codes in the table are all positive as int32, so -1 cannot be mistaken for one.
  return -1;
}

// ---------------------------------------------------------------- saved form

namespace {

// Arrays nested deeper than this (an array that holds itself is nested without
// end) are written as undefined; readers of saves refuse deeper nesting.
constexpr int32_t kMaxSavedArrayDepth = 128;

void SerialiseAt(const RValue* value, ValueBufferIO* buffer, int32_t depth) {
  // The outermost array has depth 0, so 128 nested arrays are written and the next one inside
  // becomes undefined, with no length or elements after it.
  if (value->kind == VALUE_ARRAY && depth >= kMaxSavedArrayDepth) {
    buffer->WriteU32(VALUE_UNDEFINED);
    return;
  }
  buffer->WriteU32(value->kind);
  switch (value->kind) {
    case VALUE_REAL:
    case VALUE_BOOL: buffer->WriteF64(value->val); break;
    case VALUE_STRING: buffer->WriteString(StringTextOrNull(value)); break;
    case VALUE_ARRAY: {
      const RefCountedArray* array = value->pRefArray;
      // A null array is saved as an empty one, so the reader still finds the length it expects.
      const int32_t length = array != nullptr && array->length > 0 ? array->length : 0;
      buffer->WriteS32(length);
      for (int32_t i = 0; i < length; ++i) SerialiseAt(&array->items[i], buffer, depth + 1);
      break;
    }
    case VALUE_PTR:
    case VALUE_INT64:
    // The full 64 bits are written, which for a reference keeps the type code along with the id.
    case VALUE_REF: buffer->WriteU64(static_cast<uint64_t>(value->v64)); break;
    case VALUE_INT32: buffer->WriteS32(value->v32); break;
    // Kinds without a payload here consist of the kind word alone, and the reader likewise
    // consumes nothing more for them. Giving one a payload means changing both sides together.
    default: break;
  }
}

}  // namespace

void RValue_Serialise(const RValue* value, ValueBufferIO* buffer) { SerialiseAt(value, buffer, 0); }

int32_t Buffer_ReadInt32(ValueBufferIO* buffer) { return buffer->ReadS32(); }

bool RValue_DeserialiseCarried(RValue* value, ValueBufferIO* buffer) {
  const auto kind = static_cast<uint32_t>(buffer->ReadS32());
  // The old content is overwritten without being released, so value must not own a string or array
  // on entry.
  value->kind = kind;
  value->flags = 0;
  value->v64 = 0;
  // Kinds whose payload the saved form does not carry (structs, methods,
  // accessors, iterators, vectors, unknown kinds) and raw pointers, whose
  // payload means nothing in another run, come back undefined and reported.
  if (kind >= 16) {
    // An unset value has no payload and counts as carried over, although its kind lies above the
    // limit.
    if (kind == VALUE_UNSET) return true;
    value->kind = VALUE_UNDEFINED;
    return false;
  }
  switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL: value->val = buffer->ReadF64(); break;
    case VALUE_STRING: RValue_SetNewString(value, buffer->ReadString()); break;
    case VALUE_ARRAY: {
      int32_t length = Buffer_ReadInt32(buffer);
      if (length < 0) length = 0;
      RefCountedArray* array = Array_NewWithLength(length);
      // The array is attached before its elements are read, so it already belongs to value if
      // reading one of them throws.
      value->pRefArray = array;
      // The results for the elements are dropped: true for an array does not mean that each
      // element was carried over, and those that were not are undefined.
      for (int32_t i = 0; i < length && i < array->length; ++i) RValue_Deserialise(&array->items[i], buffer);
      break;
    }
    case VALUE_PTR:
      // The eight bytes are read and discarded so that the next value starts at the right place.
      buffer->ReadU64();
      value->kind = VALUE_UNDEFINED;
      return false;
    case VALUE_INT64:
    case VALUE_REF: value->v64 = static_cast<int64_t>(buffer->ReadU64()); break;
    case VALUE_INT32: value->v32 = buffer->ReadS32(); break;
    case VALUE_UNDEFINED:
    case VALUE_NULL: break;
    default: value->kind = VALUE_UNDEFINED; return false;
  }
  return true;
}

void RValue_Deserialise(RValue* value, ValueBufferIO* buffer) { RValue_DeserialiseCarried(value, buffer); }
