// Number parsing shared by the manifest line readers of the chunk writers. A bad
// value throws ManifestLineError; each reader turns it into its error text.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace zrpack {

struct ManifestLineError {
  std::string what;
};

// A whole decimal or 0x hexadecimal integer.
inline int64_t ManifestLine_Int(const std::string& s, const char* what) {
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(s.c_str(), &end, 0);
  if (s.empty() || errno != 0 || *end != '\0') throw ManifestLineError{std::string("bad number for ") + what + ": " + s};
  return v;
}

// A whole floating-point number.
inline float ManifestLine_Float(const std::string& s, const char* what) {
  char* end = nullptr;
  const float v = std::strtof(s.c_str(), &end);
  if (s.empty() || *end != '\0') throw ManifestLineError{std::string("bad number for ") + what + ": " + s};
  return v;
}

}  // namespace zrpack
