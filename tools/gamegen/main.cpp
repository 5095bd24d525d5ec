// gamegen: builds the game's data.win, its audio-group files and its
// localisation table from game/assets and the game's link table.
//
//   gamegen MANIFEST --out FOLDER [--cache FOLDER] [--expanded FILE] [--asset-table FILE]
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "game/link/GameLink.h"
#include "tools/gamegen/GameGen.h"
#include "tools/gamegen/LinkNames.h"

namespace {
const char kUsage[] =
    "usage: gamegen MANIFEST --out FOLDER [--cache FOLDER] [--expanded FILE] [--asset-table FILE]\n"
    "Builds data.win, audiogroup<N>.dat and language.csv into FOLDER from the game's\n"
    "asset sources and its compiled link table; see tools/gamegen/GameGen.h.\n";
}

// Exit codes: 0 for success or help, 1 when the build is refused, 2 for a wrong command line.
int main(int argc, char** argv) {
  gamegen::Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Advances the loop's own i, so the value is not read again as an argument. Whatever comes
    // next is taken, even if it starts with a dash; a repeated option replaces the earlier value.
    auto value = [&](std::string* to) {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "gamegen: %s needs a value\n", a.c_str());
        std::exit(2);
      }
      *to = argv[++i];
    };
    // Acts as soon as it is reached, so a wrong argument before it still ends with code 2.
    if (a == "-h" || a == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--out") {
      value(&options.outDir);
    } else if (a == "--cache") {
      value(&options.cacheDir);
    } else if (a == "--expanded") {
      value(&options.expandedOut);
    } else if (a == "--asset-table") {
      value(&options.assetTableOut);
    } else if (options.manifest.empty()) {
      options.manifest = a;
    } else {
      std::fprintf(stderr, "gamegen: unexpected argument %s\n%s", a.c_str(), kUsage);
      return 2;
    }
  }
  // Checked after the whole line is read, because options and manifest may come in any order.
  if (options.manifest.empty() || options.outDir.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  // Has to wait until parsing is over, when outDir is final: --out build gives build/cache
  // wherever --out stood.
  if (options.cacheDir.empty()) options.cacheDir = options.outDir + "/cache";
  // A steady clock, so a change of the system time during the build cannot distort the figure;
  // reading the link table is timed too.
  const auto start = std::chrono::steady_clock::now();
  gamegen::Report report;
  std::string error;
  if (!gamegen::Build(options, gamegen::GameLinkNames(), &report, &error)) {
    std::fprintf(stderr, "gamegen: refused to build the game data: %s\n", error.c_str());
    return 1;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("gamegen: wrote %s/data.win (%zu bytes): %zu rooms, %zu objects, %zu sprites (%zu drawn), "
              "%zu sounds (%zu made), %zu fonts, %zu shaders, %zu compiled functions in %.2f s\n",
              options.outDir.c_str(), report.dataBytes, report.rooms, report.objects, report.sprites,
              report.generatedPictures, report.sounds, report.generatedSounds, report.fonts, report.shaders,
              report.code, seconds);
  return 0;
}
