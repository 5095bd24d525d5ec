#include "DU_Vodire/Files/Runner/Options.h"

#include <fstream>
#include <sstream>

#include "DU_Vodire/Win32/CommandLine.h"

RunnerOptions g_RunnerOptions;

namespace {

bool IsSkip(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '#' || c == ';'; }

// The parse position over one text (the ini reading rules).
struct IniCursor {
  const std::string& t;
  size_t pos = 0;
  int lines = 0;

  bool AtEnd() const { return pos >= t.size(); }

  void SkipBlanks() {
    while (!AtEnd() && IsSkip(t[pos])) {
      char c = t[pos];
      if (c == '#' || c == ';') {
        while (!AtEnd() && t[pos] != '\r' && t[pos] != '\n') ++pos;
        if (!AtEnd() && t[pos] == '\r') ++pos;
        if (!AtEnd() && t[pos] == '\n') ++pos;
        ++lines;
        continue;
      }
      if (c == '\n') ++lines;
      ++pos;
    }
  }

  // "[" name "]"; false (position at the end) when there is none.
  bool Section(std::string* name) {
    SkipBlanks();
    size_t open = t.find('[', pos);
    if (open == std::string::npos) {
      pos = t.size();
      return false;
    }
    size_t close = t.find(']', open + 1);
    if (close == std::string::npos) {
      pos = t.size();
      return false;
    }
    *name = t.substr(open + 1, close - open - 1);
    pos = close + 1;
    return true;
  }

  bool Key(std::string* key, std::string* value) {
    SkipBlanks();
    if (AtEnd() || t[pos] == '[') return false;
    size_t eq = t.find('=', pos);
    if (eq == std::string::npos) {
      pos = t.size();
      return false;
    }
    size_t end = eq;
    while (end > pos && IsSkip(t[end - 1])) --end;
    *key = t.substr(pos, end - pos);
    pos = eq + 1;
    int before = lines;
    SkipBlanks();
    if (lines != before) return false;  // no value on this line: the key is discarded
    value->clear();
    if (!AtEnd() && (t[pos] == '"' || t[pos] == '\'')) {
      char q = t[pos++];
      size_t start = pos;
      while (!AtEnd() && t[pos] != q && t[pos] != '\r' && t[pos] != '\n') ++pos;
      *value = t.substr(start, pos - start);
      if (!AtEnd() && t[pos] == q) {
        while (!AtEnd() && t[pos] != '\r' && t[pos] != '\n') ++pos;
      }
      return true;
    }
    size_t start = pos;
    while (!AtEnd() && t[pos] != '#' && t[pos] != ';' && t[pos] != '\r' && t[pos] != '\n') ++pos;
    size_t stop = pos;
    while (stop > start && (t[stop - 1] == ' ' || t[stop - 1] == '\t')) --stop;
    *value = t.substr(start, stop - start);
    return true;
  }
};

// "True" 1, "False" 0, otherwise the integer value.
int32_t BoolOrInt(const std::string& v) {
  if (v == "True") return 1;
  if (v == "False") return 0;
  return CommandLine_ToInt(v);
}

}  // namespace

void OptionsIni::Parse(const std::string& text) {
  m_sections.clear();
  IniCursor cur{text};
  if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
      static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF) {
    cur.pos = 3;
  }
  std::string name;
  if (!cur.Section(&name)) return;
  m_sections.push_back(Section{name, {}});
  Section* current = &m_sections.back();
  std::string key, value;
  while (!cur.AtEnd()) {
    if (cur.Key(&key, &value)) {
      if (current == nullptr) continue;
      bool seen = false;
      for (const auto& kv : current->keys) seen = seen || kv.first == key;
      if (!seen) current->keys.emplace_back(key, value);
      continue;
    }
    if (!cur.AtEnd() && text[cur.pos] == '[') {
      if (!cur.Section(&name)) break;
      if (FindSection(name) != nullptr) {
        current = nullptr;  // keys up to the next header are discarded
      } else {
        m_sections.push_back(Section{name, {}});
        current = &m_sections.back();
      }
    }
  }
}

OptionsIni OptionsIni::FromText(const std::string& text) {
  OptionsIni ini;
  ini.Parse(text);
  return ini;
}

bool OptionsIni::LoadFile(const std::string& path) {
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
    o.preGraphicsInit.emplace_back(*file, arg ? *arg : std::string());
  }
  if (const std::string* v = ini->GetValue("Windows", "VertexBufferMethod"); v && !s.vertexBufferFromCommandLine) {
    int32_t m = CommandLine_ToInt(*v);
    if (m >= 0 && m <= 2) s.vertexBufferMethod = static_cast<VertexBufferMethod>(m);
  }
  if (const std::string* v = ini->GetValue("Windows", "AlternateSyncMethod"); v && !s.alternateSyncFromCommandLine) {
    if (CommandLine_ToInt(*v) != 0) s.alternateSync = true;
  }
  if (const std::string* v = ini->GetValue("Windows", "SleepMargin"); v && !s.sleepMarginFromCommandLine) {
    int32_t ms = CommandLine_ToInt(*v);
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
  if (const std::string* v = ini->GetValue("DEFAULT", "Trace")) s.trace = CommandLine_ToInt(*v) != 0;
}
