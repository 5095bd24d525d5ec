// Program entry of the Spindrel runner.
#include <cstdio>
#include <cstring>

namespace {
const char kBanner[] = "Spindrel runner " SPD_VERSION "\n";
const char kUsage[] =
    "usage: Spindrel [options]\n"
    "  -game <file>        run another game data file instead of data.win beside the program\n"
    "  -headless           run without a visible window\n"
    "  -output <file>      append the release log to <file>\n"
    "  -debugoutput <file> append the main and verbose logs to <file>\n"
    "  -noaudio            run without sound\n"
    "  -inawindow          run in a window instead of full screen\n";
}  // namespace

int main(int argc, char** argv) {
  std::fputs(kBanner, stdout);
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-help") == 0 || std::strcmp(argv[i], "--help") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
  }
  std::fputs(kUsage, stdout);
  return 0;
}
