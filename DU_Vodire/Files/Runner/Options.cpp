/*
 * Turns ini text into ordered, duplicate-free sections, then copies the known keys into the
 * command-line settings and the runner options. FromText and LoadFile both end in Parse, which
 * starts from an empty list, and the readers then fetch values by section and key name.
 * Options_ReadIni runs the "Windows" part first and the "DEFAULT" keys after it. An absent key
 * leaves its setting as it was.
 */
#include "DU_Vodire/Files/Runner/Options.h"

#include <fstream>
#include <sstream>

#include "DU_Vodire/Files/File/IniText.h"
#include "DU_Vodire/Win32/CommandLine.h"

RunnerOptions g_RunnerOptions;

namespace {

// "True" 1, "False" 0, otherwise the integer value.
int32_t BoolOrInt(const std::string& v) {
  if (v == "True") return 1;
  if (v == "False") return 0;
  return CommandLine_ToInt(v);
}

}  // namespace

void OptionsIni::Parse(const std::string& text) {
  m_sections.clear();
  Section* current = nullptr;
  ini_text::Parse(
      text.data(), text.size(),
      [&](const std::string& name) {
        if (FindSection(name) != nullptr) {
          current = nullptr;  // keys up to the next header are discarded
        } else {
          m_sections.push_back(Section{name, {}});
          // push_back may move the sections, so the pointer is taken afresh after each push and
          // the previous one is not used again.
          current = &m_sections.back();
        }
      },
      [&](const std::string& key, const std::string& value) {
        // Also drops keys that stand before the first header, since current starts as null.
        if (current == nullptr) return;
        bool seen = false;
        for (const auto& kv : current->keys) seen = seen || kv.first == key;
        if (!seen) current->keys.emplace_back(key, value);
      });
}

OptionsIni OptionsIni::FromText(const std::string& text) {
  OptionsIni ini;
  ini.Parse(text);
  return ini;
}

bool OptionsIni::LoadFile(const std::string& path) {
  // Cleared before the open, so a failed load does not leave the sections of an earlier file.
  m_sections.clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream ss;
  ss << in.rdbuf();
  Parse(ss.str());
  return true;
}

const OptionsIni::Section* OptionsIni::FindSection(const std::string& name) const {
  for (const Section& s : m_sections) {
    if (s.name == name) return &s;
  }
  return nullptr;
}

const std::string* OptionsIni::GetValue(const std::string& section, const std::string& key) const {
  const Section* s = FindSection(section);
  if (s == nullptr) return nullptr;
  for (const auto& kv : s->keys) {
    if (kv.first == key) return &kv.second;
  }
  return nullptr;
}

void Options_ReadWindowsSection(const OptionsIni* ini, CommandLineSettings& s, RunnerOptions& o) {
  if (ini == nullptr) return;
  for (const OptionsIni::Section& sec : ini->Sections()) {
    const std::string* file = ini->GetValue(sec.name, "PreGraphicsInitFile");
    if (file == nullptr) continue;
    const std::string* arg = ini->GetValue(sec.name, "PreGraphicsInitArg");
    // A section with an argument but no file adds nothing; a file without an argument gets empty
    // text.
    o.preGraphicsInit.emplace_back(*file, arg ? *arg : std::string());
  }
  if (const std::string* v = ini->GetValue("Windows", "VertexBufferMethod"); v && !s.vertexBufferFromCommandLine) {
    int32_t m = CommandLine_ToInt(*v);
    // A number outside 0 to 2, such as 3, keeps the method already set.
    if (m >= 0 && m <= 2) s.vertexBufferMethod = static_cast<VertexBufferMethod>(m);
  }
  if (const std::string* v = ini->GetValue("Windows", "AlternateSyncMethod"); v && !s.alternateSyncFromCommandLine) {
    // Can only switch the setting on; a value of 0 changes nothing.
    if (CommandLine_ToInt(*v) != 0) s.alternateSync = true;
  }
  if (const std::string* v = ini->GetValue("Windows", "SleepMargin"); v && !s.sleepMarginFromCommandLine) {
    int32_t ms = CommandLine_ToInt(*v);
    // Negative margins become 0, so -5 is stored as 0 and 4 as 4.
    s.sleepMargin = ms < 0 ? 0 : ms;
  }
}

void Options_ReadIni(const OptionsIni* ini, CommandLineSettings& s, RunnerOptions& o) {
  Options_ReadWindowsSection(ini, s, o);
  if (ini == nullptr) return;
  struct {
    const char* key;
    bool* flag;
  } orient[] = {
      {"OrientLandscape", &o.orientLandscape},
      {"OrientLandscapeFlipped", &o.orientLandscapeFlipped},
      {"OrientPortrait", &o.orientPortrait},
      {"OrientPortraitFlipped", &o.orientPortraitFlipped},
  };
  for (auto& e : orient) {
    if (const std::string* v = ini->GetValue("DEFAULT", e.key)) *e.flag = BoolOrInt(*v) != 0;
  }
  if (const std::string* v = ini->GetValue("DEFAULT", "Debug"); v && CommandLine_ToInt(*v) != 0) {
    // Exactly as "-debug", whatever game file is known.
    s.debugOverlayMask |= kDebugOverlayMaskDebug;
    s.debugOverlaySavedMask |= kDebugOverlayMaskDebug;
    s.physicsAssertions = true;
  }
  // Written both ways, unlike "Debug" above: a present key with value 0 clears the flag.
  if (const std::string* v = ini->GetValue("DEFAULT", "Trace")) s.trace = CommandLine_ToInt(*v) != 0;
}
