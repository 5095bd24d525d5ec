// Ini files.
#include "DU_Vodire/Files/File/IniFile.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "DU_Vodire/Files/File/FileHelpers.h"
#include "DU_Vodire/Files/File/IniText.h"
#include "DU_Vodire/Files/File/LoadSave.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Platform/MemoryManager.h"

// Holds ini text as sections of keys in memory, filled by parsing a file or a string, changed by
// the setters and deleters, and turned back into text by Write. Every section and key gets a
// rising order number when added, which lets Write restore the order of insertion whatever order
// the maps use. Changes reach the save area only through Write, which needs both a file name and
// the modified flag; parsing leaves that flag alone.
IniFile::IniFile() = default;

// A copy in the save area wins over the one in the bundle. If neither can be read the object stays
// empty but keeps its name, so a later Write can create the file.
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
  Parse(reinterpret_cast<const char*>(data), size);
  MM_FREE(data);
}

IniFile::~IniFile() = default;

// Adds to what is already held rather than replacing it, so a section that exists keeps its keys
// and the new text's keys for it are dropped. The file name is left as it was.
void IniFile::OpenFromString(const char* text) {
  std::string copy = text != nullptr ? text : "";
  Parse(copy.c_str(), copy.size());
}

void IniFile::AddSection(const std::string& name, IniSection** current) {
  // A repeated header uses up a number too: headers a, b, a, c starting from 0 leave a, b, c with
  // 0, 1, 3. Only the comparison matters, so gaps do no harm.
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

void IniFile::Parse(const char* text, size_t length) {
  IniSection* current = nullptr;
  m_lineCount = ini_text::Parse(
      text, length, [&](const std::string& name) { AddSection(name, &current); },
      [&](const std::string& key, const std::string& value) {
        // Keys before the first header, or under a repeated one, have no current section and are
        // dropped. Within a section the first of two equal keys wins, unlike SetValue, where the
        // last one does.
        if (current != nullptr && current->keys.find(key) == current->keys.end()) {
          IniKey& k = current->keys[key];
          k.name = key;
          k.value = value;
          k.order = current->keyCounter++;
        }
      });
}

const IniSection* IniFile::FindSection(const char* section) const {
  if (section == nullptr) return nullptr;
  auto it = m_sections.find(section);
  return it == m_sections.end() ? nullptr : &it->second;
}

// The pointer refers to the stored string, so it must be copied if it is to outlast a change to
// that key or its deletion.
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
  // Set before the command check below, so a flush writes the file even when nothing else has
  // changed.
  m_modified = 1;
  // This section name is a command channel and is never stored; other keys or values under it are
  // accepted and ignored.
  if (std::strcmp(section, "SYSTEM_COMMAND") == 0) {
    if (std::strcmp(key, "INI_FILE_FLUSH") == 0 && value != nullptr && std::strcmp(value, "NOW") == 0) {
      // Write returns a new block even when only the saving matters, so it must be freed here.
      MM_FREE(Write(true));
    }
    return true;
  }
  IniSection* s = EnsureSection(section);
  auto it = s->keys.find(key);
  if (it != s->keys.end()) {
    // Only the value changes; the key keeps its order number and so its place in the file.
    it->second.value = value != nullptr ? value : "";
    return true;
  }
  IniKey& k = s->keys[key];
  k.name = key;
  k.value = value != nullptr ? value : "";
  k.order = s->keyCounter++;
  return true;
}

// Removing the last key leaves the section, which Write still puts out as a bare header. A key set
// again later gets a new number and moves to the end.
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
    // Pointers are sorted, not the sections, so the stored data does not move.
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
  // Reset on each call, so the flag tells only about the latest Write, including one that had
  // nothing to save.
  m_writeFailed = false;
  if (m_modified && m_hasName) {
    if (LoadSave_WriteSaveFile(m_fileName.c_str(), text.data(), static_cast<int32_t>(text.size()))) {
      // Cleared only after a successful save, so the next Write skips the disk until something
      // changes. The text is returned in either case.
      m_modified = 0;
    } else {
      // Reported, and kept as changed so that a later write tries again.
      m_writeFailed = true;
      g_MainConsole->Output("Error: failed to write ini file %s\n", m_fileName.c_str());
    }
  }
  return File_NewText(text);
}
