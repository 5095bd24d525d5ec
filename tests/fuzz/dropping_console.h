// The console of the fuzz targets: every line is formatted (so that the
// arguments of each log line are exercised) and dropped.
#pragma once

#include <cstdarg>
#include <cstdio>

#include "DU_Vodire/Files/Runner/Console.h"

namespace fuzz_support {

struct DroppingConsole : tagIConsole {
  bool Flush() override { return true; }
  void Output(const char* format, ...) override {
    if (format == nullptr) return;
    char line[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
  }
};

}  // namespace fuzz_support
