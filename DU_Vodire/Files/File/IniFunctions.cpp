// The current ini file. Main thread only.
#include "DU_Vodire/Files/File/IniFunctions.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/File/IniFile.h"
#include "DU_Vodire/Platform/MemoryManager.h"

namespace {

// Owned by this file's functions: made in Ini_Open and Ini_OpenFromString, deleted in
// CloseCurrent, null while no ini is open.
IniFile* s_current = nullptr;

// Writes the current file when changed and destroys it; returns its text.
char* CloseCurrent(bool* failed) {
  IniFile* ini = s_current;
  s_current = nullptr;
  char* text = ini->Write(true);
  // The flag lives in the ini, so it is read after Write has run and before the delete.
  if (failed != nullptr) *failed = ini->LastWriteFailed();
  delete ini;
  return text;
}

IniFile* ForRead() {
  // The result may still be null after the error, so callers test it before use.
  if (s_current == nullptr) ZRError("Trying to read from undefined INI file");
  return s_current;
}

IniFile* ForWrite() {
  if (s_current == nullptr) ZRError("Trying to write to undefined INI file");
  return s_current;
}

IniFile* ForChange() {
  if (s_current == nullptr) ZRError("Trying to change undefined INI file");
  return s_current;
}

}  // namespace

IniFile* Ini_Current() { return s_current; }

void Ini_Open(const char* name) {
  if (name == nullptr || *name == '\0') return;
  // The old file is written before the new one is read, so reopening the same name sees the values
  // just set. The returned text has no taker here and is freed.
  if (s_current != nullptr) MM_FREE(CloseCurrent(nullptr));
  s_current = new IniFile(name, true);
}

void Ini_OpenFromString(const char* text) {
  if (s_current != nullptr) MM_FREE(CloseCurrent(nullptr));
  IniFile* ini = new IniFile();
  ini->OpenFromString(text != nullptr ? text : "");
  s_current = ini;
}

char* Ini_Close(bool* writeFailed) {
  if (writeFailed != nullptr) *writeFailed = false;
  if (s_current == nullptr) {
    // Allocated even for one byte, so the caller can free this result like a real text.
    char* empty = static_cast<char*>(MM_ALLOC(1));
    empty[0] = '\0';
    return empty;
  }
  return CloseCurrent(writeFailed);
}

const char* Ini_ReadString(const char* section, const char* key) {
  IniFile* ini = ForRead();
  // The text still belongs to the ini: copy it before the next write, delete or close.
  return ini != nullptr ? ini->GetValue(section, key) : nullptr;
}

double Ini_ReadReal(const char* section, const char* key, double defaultValue) {
  IniFile* ini = ForRead();
  if (ini == nullptr) return defaultValue;
  const char* v = ini->GetValue(section, key);
  // The default covers a missing key only: "12abc" reads as 12 and "abc" as 0.
  return v != nullptr ? std::atof(v) : defaultValue;
}

bool Ini_KeyExists(const char* section, const char* key) {
  IniFile* ini = ForRead();
  return ini != nullptr && ini->GetValue(section, key) != nullptr;
}

bool Ini_SectionExists(const char* section) {
  IniFile* ini = ForRead();
  return ini != nullptr && ini->FindSection(section) != nullptr;
}

void Ini_WriteString(const char* section, const char* key, const char* text) {
  IniFile* ini = ForWrite();
  // This changes memory only; the disk is reached on closing, or at once through the flush
  // command.
  if (ini != nullptr) ini->SetValue(section, key, text);
}

void Ini_WriteReal(const char* section, const char* key, double value) {
  IniFile* ini = ForWrite();
  if (ini == nullptr) return;
  // Six decimals are kept, so 0.1 is stored as "0.100000" and 0.0000001 as "0.000000". snprintf
  // cuts a longer text instead of overrunning the buffer.
  char text[256];
  std::snprintf(text, sizeof text, "%f", value);
  ini->SetValue(section, key, text);
}

void Ini_KeyDelete(const char* section, const char* key) {
  IniFile* ini = ForChange();
  if (ini != nullptr) ini->DeleteKey(section, key);
}

void Ini_SectionDelete(const char* section) {
  IniFile* ini = ForChange();
  if (ini != nullptr) ini->DeleteSection(section);
}

void Direct_ini_open(const char* name) { Ini_Open(name); }
double Direct_ini_read_real(const char* section, const char* key, double defaultValue) {
  return Ini_ReadReal(section, key, defaultValue);
}
void Direct_ini_write_real(const char* section, const char* key, double value) {
  Ini_WriteReal(section, key, value);
}
