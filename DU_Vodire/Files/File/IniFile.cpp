// Ini files.
#include "DU_Vodire/Files/File/IniFile.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "DU_Vodire/Files/File/LoadSave.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Platform/MemoryManager.h"

namespace {

inline bool IsSkip(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '#' || c == ';'; }

}  // namespace

IniFile::IniFile() = default;

IniFile::IniFile(const char* fileName, bool load) {
  if (fileName != nullptr) {
    m_fileName = fileName;
    m_hasName = true;
  }
  if (!load || fileName == nullptr) return;
  uint32_t size = 0;
  uint8_t* data = LoadSave_SaveFileExists(fileName) ? LoadSave_ReadSaveFile(fileName, &size)
                                                    : LoadSave_ReadBundleFile(fileName, &size);
  if (data == nullptr) return;
  m_text = reinterpret_cast<const char*>(data);
  m_length = static_cast<int32_t>(size);
  Parse();
  MM_FREE(data);
  m_text = nullptr;
}

IniFile::~IniFile() = default;

void IniFile::OpenFromString(const char* text) {
  std::string copy = text != nullptr ? text : "";
  m_text = copy.c_str();
  m_length = static_cast<int32_t>(copy.size());
  Parse();
  m_text = nullptr;
}

void IniFile::SkipBlanks() {
  while (m_pos < m_length && IsSkip(m_text[m_pos])) {
    char c = m_text[m_pos];
    if (c == '#' || c == ';') {
      // A comment runs to the end of its line; the line break goes with it.
      while (m_pos < m_length && m_text[m_pos] != '\r' && m_text[m_pos] != '\n') ++m_pos;
      if (m_pos < m_length && m_text[m_pos] == '\r') ++m_pos;
      if (m_pos < m_length && m_text[m_pos] == '\n') ++m_pos;
      ++m_lineCount;
    } else {
      if (c == '\n') ++m_lineCount;
      ++m_pos;
    }
  }
}

bool IniFile::ParseSection(std::string* name) {
  SkipBlanks();
  while (m_pos < m_length && m_text[m_pos] != '[') ++m_pos;
  if (m_pos >= m_length) return false;
  int32_t start = ++m_pos;
  while (m_pos < m_length && m_text[m_pos] != ']') ++m_pos;
  if (m_pos >= m_length) return false;
  name->assign(m_text + start, static_cast<size_t>(m_pos - start));
  ++m_pos;
  return true;
}

bool IniFile::ParseKey(std::string* name, std::string* value) {
  SkipBlanks();
  if (m_pos >= m_length || m_text[m_pos] == '[') return false;
  int32_t start = m_pos;
  while (m_pos < m_length && m_text[m_pos] != '=') {
    if (m_text[m_pos] == '\n') ++m_lineCount;
    ++m_pos;
  }
  if (m_pos >= m_length) return false;
  int32_t end = m_pos;
  while (end > start && IsSkip(m_text[end - 1])) --end;
  name->assign(m_text + start, static_cast<size_t>(end - start));
  ++m_pos;  // past '='
  int32_t lines = m_lineCount;
  SkipBlanks();
  if (m_lineCount != lines) return false;  // the value would stand on a later line
  value->clear();
  if (m_pos >= m_length) return true;
  char q = m_text[m_pos];
  if (q == '"' || q == '\'') {
    int32_t vs = ++m_pos;
    while (m_pos < m_length && m_text[m_pos] != q && m_text[m_pos] != '\r' && m_text[m_pos] != '\n') ++m_pos;
    value->assign(m_text + vs, static_cast<size_t>(m_pos - vs));
    if (m_pos < m_length && m_text[m_pos] == q) {
      // The rest of the line after the closing quote is passed over.
      while (m_pos < m_length && m_text[m_pos] != '\r' && m_text[m_pos] != '\n') ++m_pos;
    }
    return true;
  }
  int32_t vs = m_pos;
  while (m_pos < m_length) {
    char c = m_text[m_pos];
    if (c == '#' || c == ';' || c == '\r' || c == '\n') break;
    ++m_pos;
  }
  int32_t ve = m_pos;
  while (ve > vs && (m_text[ve - 1] == ' ' || m_text[ve - 1] == '\t')) --ve;
  value->assign(m_text + vs, static_cast<size_t>(ve - vs));
  return true;
}

void IniFile::AddSection(const std::string& name, IniSection** current) {
  int32_t order = m_sectionCounter++;
  auto it = m_sections.find(name);
  if (it != m_sections.end()) {
    *current = nullptr;  // a repeated header: its keys are discarded
    return;
  }
  IniSection& s = m_sections[name];
  s.name = name;
  s.order = static_cast<uint32_t>(order);
  *current = &s;
}

void IniFile::Parse() {
  m_pos = 0;
  m_lineCount = 0;
  if (m_length >= 3 && static_cast<uint8_t>(m_text[0]) == 0xEF && static_cast<uint8_t>(m_text[1]) == 0xBB &&
      static_cast<uint8_t>(m_text[2]) == 0xBF) {
    m_pos = 3;
  }
  std::string sectionName;
  if (!ParseSection(&sectionName)) return;
  IniSection* current = nullptr;
  AddSection(sectionName, &current);
  std::string key, value;
  while (m_pos < m_length) {
    if (ParseKey(&key, &value)) {
      if (current != nullptr && current->keys.find(key) == current->keys.end()) {
        IniKey& k = current->keys[key];
        k.name = key;
        k.value = value;
        k.order = current->keyCounter++;
      }
    } else if (m_pos < m_length && m_text[m_pos] == '[') {
      if (!ParseSection(&sectionName)) break;
      AddSection(sectionName, &current);
    }
  }
}

const IniSection* IniFile::FindSection(const char* section) const {
  if (section == nullptr) return nullptr;
  auto it = m_sections.find(section);
  return it == m_sections.end() ? nullptr : &it->second;
}

const char* IniFile::GetValue(const char* section, const char* key) const {
  const IniSection* s = FindSection(section);
  if (s == nullptr || key == nullptr) return nullptr;
  auto it = s->keys.find(key);
  return it == s->keys.end() ? nullptr : it->second.value.c_str();
}

IniSection* IniFile::EnsureSection(const char* section) {
  auto it = m_sections.find(section);
  if (it != m_sections.end()) return &it->second;
  IniSection& s = m_sections[section];
  s.name = section;
  s.order = static_cast<uint32_t>(m_sectionCounter++);
  return &s;
}

bool IniFile::SetValue(const char* section, const char* key, const char* value) {
  if (section == nullptr || key == nullptr) return false;
  m_modified = 1;
  if (std::strcmp(section, "SYSTEM_COMMAND") == 0) {
    if (std::strcmp(key, "INI_FILE_FLUSH") == 0 && value != nullptr && std::strcmp(value, "NOW") == 0) {
      MM_FREE(Write(true));
    }
    return true;
  }
  IniSection* s = EnsureSection(section);
  auto it = s->keys.find(key);
  if (it != s->keys.end()) {
    it->second.value = value != nullptr ? value : "";
    return true;
  }
  IniKey& k = s->keys[key];
  k.name = key;
  k.value = value != nullptr ? value : "";
  k.order = s->keyCounter++;
  return true;
}

bool IniFile::DeleteKey(const char* section, const char* key) {
  if (section == nullptr || key == nullptr) return false;
  auto it = m_sections.find(section);
  if (it == m_sections.end()) return false;
  if (it->second.keys.erase(key) == 0) return false;
  m_modified = 1;
  return true;
}

bool IniFile::DeleteSection(const char* section) {
  if (section == nullptr) return false;
  if (m_sections.erase(section) == 0) return false;
  m_modified = 1;
  return true;
}

char* IniFile::Write(bool ordered) {
  std::vector<const IniSection*> sections;
  for (const auto& kv : m_sections) sections.push_back(&kv.second);
  if (ordered) {
    std::sort(sections.begin(), sections.end(),
              [](const IniSection* a, const IniSection* b) { return a->order < b->order; });
  }
  std::string text;
  for (const IniSection* s : sections) {
    text += '[';
    text += s->name;
    text += "]\r\n";
    std::vector<const IniKey*> keys;
    for (const auto& kv : s->keys) keys.push_back(&kv.second);
    if (ordered) {
      std::sort(keys.begin(), keys.end(), [](const IniKey* a, const IniKey* b) { return a->order < b->order; });
    }
    for (const IniKey* k : keys) {
      text += k->name;
      text += "=\"";
      text += k->value;
      text += "\"\r\n";
    }
  }
  m_writeFailed = false;
  if (m_modified && m_hasName) {
    if (LoadSave_WriteSaveFile(m_fileName.c_str(), text.data(), static_cast<int32_t>(text.size()))) {
      m_modified = 0;
    } else {
      // Reported, and kept as changed so that a later write tries again.
      m_writeFailed = true;
      g_MainConsole->Output("Error: failed to write ini file %s\n", m_fileName.c_str());
    }
  }
  char* out = static_cast<char*>(MM_ALLOC(text.size() + 1));
  std::memcpy(out, text.c_str(), text.size() + 1);
  return out;
}
