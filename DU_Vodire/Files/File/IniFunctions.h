// The current ini file of the ini built-ins, with the C-typed forms the
// built-ins and the compiled game scripts call (Direct_ini_open,
// Direct_ini_read_real, Direct_ini_write_real). At most one ini file is open.
#pragma once

class IniFile;

// ini_open: a null or empty name does nothing; otherwise the current file is closed
// (written when changed) and the named one becomes current.
void Ini_Open(const char* name);
// ini_open_from_string: closes the current file; an unnamed ini parsed from the text
// becomes current (never written to disk).
void Ini_OpenFromString(const char* text);
// ini_close: closes the current file and returns its text (memory manager; the caller
// frees it); "" with no current file. `writeFailed` (may be null) tells whether the
// write-back into the save area failed.
char* Ini_Close(bool* writeFailed = nullptr);
IniFile* Ini_Current();
// Reads raise "Trying to read from undefined INI file" with no current file.
// The value text, or null when the section or key is missing (the built-in then
// turns its default into text).
const char* Ini_ReadString(const char* section, const char* key);
// The value through atof (text that is not a number gives 0), or the default.
double Ini_ReadReal(const char* section, const char* key, double defaultValue);
bool Ini_KeyExists(const char* section, const char* key);
bool Ini_SectionExists(const char* section);
// Writes raise "Trying to write to undefined INI file" with no current file.
void Ini_WriteString(const char* section, const char* key, const char* text);
// The number as "%f" text (six decimals, at most 255 characters).
void Ini_WriteReal(const char* section, const char* key, double value);
// Deletions raise "Trying to change undefined INI file" with no current file.
void Ini_KeyDelete(const char* section, const char* key);
void Ini_SectionDelete(const char* section);

void Direct_ini_open(const char* name);
double Direct_ini_read_real(const char* section, const char* key, double defaultValue);
void Direct_ini_write_real(const char* section, const char* key, double value);
