// "/options.ini" beside the game file: the keys the runner reads at start-up.
// The text is read by the ini reading rules of the files subsystem
// (DU_Vodire/Files/File/IniText.h, header only: no link dependency).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct CommandLineSettings;

// A parsed ini file: sections in file order, keys in file order; the first
// section or key of a name wins (later duplicates are dropped).
class OptionsIni {
 public:
  struct Section {
    std::string name;
    std::vector<std::pair<std::string, std::string>> keys;
  };
  static OptionsIni FromText(const std::string& text);
  // False when the file cannot be read (then the ini is empty).
  bool LoadFile(const std::string& path);

  const std::vector<Section>& Sections() const { return m_sections; }
  const Section* FindSection(const std::string& name) const;
  // The value, or null when the section or key is absent. Lookups are exact and case-sensitive.
  const std::string* GetValue(const std::string& section, const std::string& key) const;

 private:
  void Parse(const std::string& text);
  std::vector<Section> m_sections;
};

// What /options.ini sets beyond the command-line settings.
struct RunnerOptions {
  // os_lock_orientation (system built-ins); all allowed until the ini says otherwise.
  bool orientLandscape = true;
  bool orientLandscapeFlipped = true;
  bool orientPortrait = true;
  bool orientPortraitFlipped = true;
  // Native libraries to call "PreGraphicsInitialisation" on, in ini order
  // (native library loading): {library file, argument text}.
  std::vector<std::pair<std::string, std::string>> preGraphicsInit;
};

extern RunnerOptions g_RunnerOptions;

// Applies the ini (null: nothing) to the settings. Keys: any section
// "PreGraphicsInitFile"/"PreGraphicsInitArg"; "Windows": "VertexBufferMethod",
// "AlternateSyncMethod", "SleepMargin" (each ignored when the command line set
// it); "DEFAULT": the four orientation keys, "Debug" and "Trace".
void Options_ReadIni(const OptionsIni* ini, CommandLineSettings& settings, RunnerOptions& options);
void Options_ReadWindowsSection(const OptionsIni* ini, CommandLineSettings& settings, RunnerOptions& options);
