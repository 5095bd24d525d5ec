// Whole files for tests: writing bytes (the old content replaced) and reading them
// back ("" when the file cannot be read).
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace test_common {

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << bytes;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

}  // namespace test_common
