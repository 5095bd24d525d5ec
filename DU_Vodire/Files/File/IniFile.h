// Ini files: one ini file in memory, ordered sections each with ordered
// keys and text values. The game keeps its whole save file as an ini file of
// numbers, so the reading and writing rules decide whether a save survives a round
// trip. Malformed text is passed over by the rules; parsing never fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

struct IniKey {
  std::string name;
  std::string value;
  uint32_t order;
};

struct IniSection {
  std::string name;
  uint32_t keyCounter = 0;
  uint32_t order = 0;
  // Ordered by name (bytes compared, the shorter first): lookups only.
  std::map<std::string, IniKey> keys;
};

class IniFile {
 public:
  // Copies the name; with `load` reads the file (save area first, then the bundle
  // area) and parses it. A missing file gives an empty ini.
  IniFile(const char* fileName, bool load);
  // No name, no text, no sections (IniFile::IniFile_Empty).
  IniFile();
  ~IniFile();
  IniFile(const IniFile&) = delete;
  IniFile& operator=(const IniFile&) = delete;

  // Copies the text and parses it (a null text parses as empty).
  void OpenFromString(const char* text);
  // The value (owned by the ini, valid until it changes), or null when absent.
  const char* GetValue(const char* section, const char* key) const;
  const IniSection* FindSection(const char* section) const;
  // True; false when section or key is null. Section "SYSTEM_COMMAND" with key
  // "INI_FILE_FLUSH" and value "NOW" writes the file at once and stores nothing.
  bool SetValue(const char* section, const char* key, const char* value);
  bool DeleteKey(const char* section, const char* key);
  bool DeleteSection(const char* section);
  // The text of the whole ini (memory manager; the caller frees it). When changed
  // and named, it is also written into the save area; a failed write keeps the ini
  // marked as changed, writes "Error: failed to write ini file %s\n" on the console
  // and is reported by LastWriteFailed.
  char* Write(bool ordered = true);
  bool LastWriteFailed() const { return m_writeFailed; }

  const char* FileName() const { return m_fileName.empty() && !m_hasName ? nullptr : m_fileName.c_str(); }
  bool Modified() const { return m_modified != 0; }
  int32_t LineCount() const { return m_lineCount; }
  const std::map<std::string, IniSection>& Sections() const { return m_sections; }

 private:
  void Parse(const char* text, size_t length);
  void AddSection(const std::string& name, IniSection** current);
  IniSection* EnsureSection(const char* section);

  std::string m_fileName;
  bool m_hasName = false;
  int32_t m_lineCount = 0;
  uint8_t m_modified = 0;
  int32_t m_sectionCounter = 0;
  bool m_writeFailed = false;
  std::map<std::string, IniSection> m_sections;
};
