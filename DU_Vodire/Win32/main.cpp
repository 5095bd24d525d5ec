// Program entry of the Spindrel runner: the banner, the usage, and the runner
// with the game linked into it.
#include <cstdio>
#include <cstring>

#include "DU_Vodire/Win32/WinMain.h"
#include "DU_Vodire/Win32/WinMain_Families.h"
#include "DU_Vodire/Win32/WinMain_Graphics.h"

// Provided by the game linked into the program. Until the game is in, these
// empty ones stand: no compiled scripts, and nothing for the runner's seams.
__attribute__((weak)) bool Script_GetLinkTable(ScriptLinkTable* table) {
  *table = ScriptLinkTable();
  table->magic = kScriptLinkMagic;
  return false;
}
__attribute__((weak)) void Game_InstallRunnerSeams() {}

namespace {
const char kBanner[] = "Spindrel runner " SPD_VERSION "\n";
const char kUsage[] =
    "usage: Spindrel [options]\n"
    "  -game <file>        run another game data file instead of data.win beside the program\n"
    "  -headless           run without a visible window and without the main loop\n"
    "  -output <file>      append the release log to <file>\n"
    "  -debugoutput <file> append the main and verbose logs to <file>\n"
    "  -noaudio            run without sound\n"
    "  -inawindow          run in a window instead of full screen\n";

// The graphics, the built-in families and the file services linked into this
// program; then the game's own seams.
void InstallServices() {
  WinMain_InstallGpuGraphics();
  WinMain_InstallFamilies();
  Game_InstallRunnerSeams();
}
}  // namespace

int main(int argc, char** argv) {
  std::fputs(kBanner, stdout);
  std::fflush(stdout);
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-help") == 0 || std::strcmp(argv[i], "--help") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
  }
  RunnerProgram program;
  program.linkTable = Script_GetLinkTable;
  program.installServices = InstallServices;
  return WinMain_Run(argc, argv, program);
}
