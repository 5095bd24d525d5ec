// Locating and reading the game file, "/options.ini" and the ".zrdebug" file
// (RunnerLoadGame).
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "DU_Vodire/Files/Runner/GameData.h"
#include "DU_Vodire/Files/Runner/Options.h"

struct CommandLineSettings;

// What RunnerLoadGame found, kept for the run.
struct RunnerGameFiles {
  std::string gamePath;     // the resolved game file path
  std::string gameFolder;   // up to and including the last separator
  std::string optionsPath;  // "<folder>/options.ini"; empty when the path has no separator
  bool hasOptions = false;  // the options file existed and was loaded
  OptionsIni options;       // stays loaded for the run
  std::string debugPath;    // "<path without extension>.zrdebug"
};

extern RunnerGameFiles g_RunnerGameFiles;

// Platform services RunnerLoadGame uses; tests replace them.
struct RunnerLoadServices {
  // The open-file dialog; nullopt when cancelled (or when there is no dialog).
  std::function<std::optional<std::string>()> openGameFileDialog;
  // The message box of a missing game ("Unable to find game!!: %s").
  std::function<void(const std::string& text)> showMessage;
};

struct RunnerLoadResult {
  bool ok = false;
  int exitCode = 0;  // the code to exit with when !ok (1)
};

// Locates and reads the game file named by settings.gameFile (or asks through the
// dialog), reads "/options.ini" (applied with Options_ReadIni) and the debug
// symbols beside it. On failure the caller exits with result.exitCode.
RunnerLoadResult RunnerLoadGame(GameData& data, CommandLineSettings& settings, RunnerOptions& options,
                                RunnerGameFiles& files, const RunnerLoadServices& services = {});
