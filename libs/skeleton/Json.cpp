// The skeleton JSON reader (see Json.h): a recursive descent over the bytes with
// an explicit depth bound.
#include "libs/skeleton/Json.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace sk {

// Reads JSON text into a tree of values and answers typed lookups on it. The parser moves one
// pointer through the bytes: the value routine looks at the next character, hands strings, numbers
// and words to their own routines and calls itself for nested values. The first failure returns
// false up through all levels, and its message carries the byte position the pointer had reached.
// Lookups come after a successful parse and give the caller's fallback for a member that is absent
// or of another type.
const JsonValue* JsonValue::Find(std::string_view key) const {
  if (type != kObject) return nullptr;
  // Searching from the back makes the last of equal keys win: {"a":1,"a":2} gives 2 for "a".
  for (size_t i = members.size(); i-- > 0;)
    if (members[i].first == key) return &members[i].second;
  return nullptr;
}

double JsonValue::Num(std::string_view key, double fallback) const {
  const JsonValue* v = Find(key);
  // There is no conversion between types, so a member holding the string "5" gives the fallback.
  return v != nullptr && v->type == kNumber ? v->number : fallback;
}

bool JsonValue::Bool(std::string_view key, bool fallback) const {
  const JsonValue* v = Find(key);
  return v != nullptr && v->type == kBool ? v->boolean : fallback;
}

std::string JsonValue::Str(std::string_view key, std::string_view fallback) const {
  const JsonValue* v = Find(key);
  return v != nullptr && v->type == kString ? v->text : std::string(fallback);
}

namespace {

struct Parser {
  const char* p;
  const char* begin;
  const char* end;
  std::string* error;

  bool Fail(const char* what) {
    if (error != nullptr) {
      char buf[160];
      std::snprintf(buf, sizeof buf, "JSON error at byte %zu: %s", static_cast<size_t>(p - begin), what);
      *error = buf;
    }
    return false;
  }
  void Skip() {
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')) ++p;
  }
  bool Literal(const char* word) {
    // The pointer stops at the first byte that differs, which is the position reported. Characters
    // after the word are left to the caller, so "truex" fails there.
    for (const char* w = word; *w != 0; ++w, ++p)
      if (p >= end || *p != *w) return Fail("unknown word");
    return true;
  }
  // Encodes one code point in one to four bytes: the lead byte carries the length and the top
  // bits, each further byte six bits. U+00E9 becomes C3 A9.
  static void AddUtf8(std::string& s, uint32_t c) {
    if (c < 0x80) {
      s += static_cast<char>(c);
    } else if (c < 0x800) {
      s += static_cast<char>(0xC0 | (c >> 6));
      s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      s += static_cast<char>(0xE0 | (c >> 12));
      s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      s += static_cast<char>(0xF0 | (c >> 18));
      s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  bool Hex4(uint32_t* out) {
    uint32_t v = 0;
    // Reads exactly four hex digits, the highest first, and leaves the pointer behind them. "00e9"
    // gives 0xE9.
    for (int i = 0; i < 4; ++i, ++p) {
      if (p >= end) return Fail("text ends inside an escape");
      const char c = *p;
      v <<= 4;
      if (c >= '0' && c <= '9') v |= static_cast<uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f') v |= static_cast<uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') v |= static_cast<uint32_t>(c - 'A' + 10);
      else return Fail("bad \\u escape");
    }
    *out = v;
    return true;
  }
  bool String(std::string* out) {
    ++p;  // the opening quote
    out->clear();
    while (true) {
      if (p >= end) return Fail("text ends inside a string");
      const char c = *p++;
      if (c == '"') return true;
      // The cast matters where char is signed: bytes from 0x80 up would be negative there and be
      // refused as control characters. They are copied as they are, without a check of their UTF-8
      // form.
      if (static_cast<unsigned char>(c) < 0x20) return Fail("control character in a string");
      if (c != '\\') {
        *out += c;
        continue;
      }
      if (p >= end) return Fail("text ends inside an escape");
      const char e = *p++;
      switch (e) {
        case '"': *out += '"'; break;
        case '\\': *out += '\\'; break;
        case '/': *out += '/'; break;
        case 'b': *out += '\b'; break;
        case 'f': *out += '\f'; break;
        case 'n': *out += '\n'; break;
        case 'r': *out += '\r'; break;
        case 't': *out += '\t'; break;
        case 'u': {
          uint32_t c1 = 0;
          if (!Hex4(&c1)) return false;
          if (c1 >= 0xD800 && c1 < 0xDC00 && end - p >= 6 && p[0] == '\\' && p[1] == 'u') {
            p += 2;
            uint32_t c2 = 0;
            if (!Hex4(&c2)) return false;
            // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            if (c2 >= 0xDC00 && c2 < 0xE000) c1 = 0x10000 + ((c1 - 0xD800) << 10) + (c2 - 0xDC00);
            else c1 = 0xFFFD;
          } else if (c1 >= 0xD800 && c1 < 0xE000) {
            // A surrogate without a partner is no character of its own, so U+FFFD replaces it.
            c1 = 0xFFFD;
          }
          AddUtf8(*out, c1);
          break;
        }
        default: return Fail("unknown escape");
      }
    }
  }
  bool Number(double* out) {
    // The grammar is checked by hand first, because strtod alone would also take forms such as
    // "inf" or hex numbers.
    const char* s = p;
    if (p < end && *p == '-') ++p;
    if (p >= end || *p < '0' || *p > '9') return Fail("bad number");
    while (p < end && *p >= '0' && *p <= '9') ++p;
    if (p < end && *p == '.') {
      ++p;
      if (p >= end || *p < '0' || *p > '9') return Fail("bad number");
      while (p < end && *p >= '0' && *p <= '9') ++p;
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
      ++p;
      if (p < end && (*p == '+' || *p == '-')) ++p;
      if (p >= end || *p < '0' || *p > '9') return Fail("bad number");
      while (p < end && *p >= '0' && *p <= '9') ++p;
    }
    const size_t n = static_cast<size_t>(p - s);
    if (n > 64) return Fail("number too long");
    // strtod needs a terminating zero, which the input need not have after the number. The
    // 64-character limit keeps the copy inside the buffer.
    char buf[72];
    for (size_t i = 0; i < n; ++i) buf[i] = s[i];
    buf[n] = 0;
    *out = std::strtod(buf, nullptr);
    // A well-formed number can still exceed a double, as 1e999 does, and is refused here instead
    // of being stored as infinity.
    if (!std::isfinite(*out)) return Fail("number out of range");
    return true;
  }
  bool Value(JsonValue* v, int depth) {
    // The outermost value has depth 0, so values down to depth 64 are accepted. The bound limits
    // the recursion and with it the stack used.
    if (depth > kJsonMaxDepth) return Fail("nesting too deep");
    Skip();
    if (p >= end) return Fail("value expected");
    switch (*p) {
      case '{': {
        v->type = JsonValue::kObject;
        ++p;
        Skip();
        // The empty object is handled before the loop, since the loop demands a member name. For
        // the same reason a comma before the closing brace is an error.
        if (p < end && *p == '}') {
          ++p;
          return true;
        }
        while (true) {
          Skip();
          if (p >= end || *p != '"') return Fail("member name expected");
          // The member is added first and filled in place. The recursion appends to the child's
          // own vectors, so the reference to this last member stays valid.
          v->members.emplace_back();
          if (!String(&v->members.back().first)) return false;
          Skip();
          if (p >= end || *p != ':') return Fail("':' expected");
          ++p;
          if (!Value(&v->members.back().second, depth + 1)) return false;
          Skip();
          if (p < end && *p == ',') {
            ++p;
            continue;
          }
          if (p < end && *p == '}') {
            ++p;
            return true;
          }
          return Fail("',' or '}' expected");
        }
      }
      case '[': {
        v->type = JsonValue::kArray;
        ++p;
        Skip();
        if (p < end && *p == ']') {
          ++p;
          return true;
        }
        while (true) {
          // The element is built in place too. After a comma a value must follow, so "[1,]" fails
          // with "value expected".
          v->items.emplace_back();
          if (!Value(&v->items.back(), depth + 1)) return false;
          Skip();
          if (p < end && *p == ',') {
            ++p;
            continue;
          }
          if (p < end && *p == ']') {
            ++p;
            return true;
          }
          return Fail("',' or ']' expected");
        }
      }
      case '"': v->type = JsonValue::kString; return String(&v->text);
      case 't': v->type = JsonValue::kBool; v->boolean = true; return Literal("true");
      case 'f': v->type = JsonValue::kBool; v->boolean = false; return Literal("false");
      case 'n': v->type = JsonValue::kNull; return Literal("null");
      default:
        if (*p != '-' && (*p < '0' || *p > '9')) return Fail("value expected");
        v->type = JsonValue::kNumber;
        return Number(&v->number);
    }
  }
};

}  // namespace

bool Json_Parse(const char* text, size_t size, JsonValue* out, std::string* error) {
  *out = JsonValue();
  // Built before the size test so that its Fail can already report a position, here byte 0.
  Parser parser{text, text, text + size, error};
  if (size > kJsonMaxBytes) return parser.Fail("text too large");
  if (!parser.Value(out, 0)) return false;
  parser.Skip();
  // A terminating zero byte (texts handed over as C strings) ends the text too.
  if (parser.p < parser.end && *parser.p != 0) return parser.Fail("text after the value");
  return true;
}

}  // namespace sk
