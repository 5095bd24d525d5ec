// The runner consoles for the fuzz targets: every line is formatted (so that the
// arguments of each log line are exercised) and dropped.
#include <cstdarg>
#include <cstdio>

#include "DU_Vodire/Files/Runner/Console.h"

ConsoleSettings g_ConsoleSettings;

namespace {

struct FormattingConsole : tagIConsole {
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

FormattingConsole s_main, s_release, s_verbose;

}  // namespace

tagIConsole* g_MainConsole = &s_main;
tagIConsole* g_ReleaseConsole = &s_release;
tagIConsole* g_VerboseConsole = &s_verbose;

void Console_EnableVerbose(bool) {}
