// Recording the store calls in the log file (SPD_STORE_LOG).
#include "drivers/store/store.h"

#include <cstdio>
#include <cstdlib>

namespace store {

namespace {

constexpr size_t kShownBytes = 200;

}  // namespace

std::string CallLine(const char* function, const char* argument) {
  std::string line = "store: ";
  line += function != nullptr ? function : "?";
  if (argument != nullptr) {
    line += " \"";
    size_t n = 0;
    for (; argument[n] != 0 && n < kShownBytes; ++n) {
      const unsigned char c = static_cast<unsigned char>(argument[n]);
      line += c < 0x20 || c == 0x7F || c == '"' || c == '\\' ? '?' : static_cast<char>(c);
    }
    line += argument[n] != 0 ? "...\"" : "\"";
  }
  line += " (no store platform)";
  return line;
}

double Record(const char* function, const char* argument) {
  // Only the log file: the player's console is no place for calls a store
  // that is not there never answers.
  const std::string line = CallLine(function, argument);
  if (const char* path = std::getenv("SPD_STORE_LOG"); path != nullptr && *path != 0) {
    // Opened for each call: a game's handful of calls, and nothing is held open at exit.
    if (std::FILE* f = std::fopen(path, "a")) {
      std::fprintf(f, "%s\n", line.c_str());
      std::fclose(f);
    }
  }
  return 0.0;
}

}  // namespace store
