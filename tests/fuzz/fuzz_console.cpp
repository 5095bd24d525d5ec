// The runner consoles for the fuzz targets: every line is formatted (so that the
// arguments of each log line are exercised) and dropped.
#include "DU_Vodire/Files/Runner/Console.h"
#include "tests/fuzz/dropping_console.h"

ConsoleSettings g_ConsoleSettings;

namespace {

fuzz_support::DroppingConsole s_main, s_release, s_verbose;

}  // namespace

tagIConsole* g_MainConsole = &s_main;
tagIConsole* g_ReleaseConsole = &s_release;
tagIConsole* g_VerboseConsole = &s_verbose;

void Console_EnableVerbose(bool) {}
