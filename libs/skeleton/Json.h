// A small JSON reader for skeleton files. Input comes from outside (game data,
// files a game loads at run time), so the reader bounds everything it builds:
// nesting depth, text size and element counts, and reports the first fault with
// its byte position instead of guessing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sk {

struct JsonMember;

struct JsonValue {
  enum Type : uint8_t { kNull, kBool, kNumber, kString, kArray, kObject };
  Type type = kNull;
  bool boolean = false;
  double number = 0;
  std::string text;
  std::vector<JsonValue> items;                            // array elements
  std::vector<JsonMember> members;  // object members in file order

  // Member lookup (the last of equal keys wins); null when absent or not an object.
  const JsonValue* Find(std::string_view key) const;
  double Num(std::string_view key, double fallback) const;
  bool Bool(std::string_view key, bool fallback) const;
  // The member's text, or fallback when it is absent or not a string.
  std::string Str(std::string_view key, std::string_view fallback) const;
  bool IsArray() const { return type == kArray; }
  bool IsObject() const { return type == kObject; }
};

struct JsonMember {
  std::string first;
  JsonValue second;
};

constexpr int kJsonMaxDepth = 64;
constexpr size_t kJsonMaxBytes = 64u << 20;

// Parses the whole text (trailing white space allowed). False with *error
// ("JSON error at byte N: ...") for anything that is not one JSON value.
bool Json_Parse(const char* text, size_t size, JsonValue* out, std::string* error);

}  // namespace sk
