// The language table.
#include "DU_Vodire/Files/Language/Language.h"

LanguageTable g_LanguageManager;

// Reads into a local table first, so a failed load leaves the current one untouched.
bool Language_Load(const GameDataChunk& chunk, std::string* error) {
  LanguageTable t;
  if (!LanguageData_ReadChunk(chunk, &t, error)) return false;
  g_LanguageManager = std::move(t);
  return true;
}
