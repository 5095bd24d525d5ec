// The "LANG" chunk: a table of texts per language, read over the file image with
// every offset and count checked ("Error on load" on bad data). The texts stay in
// the image. Depends on nothing but the file view (the fuzz target compiles it).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Runner/GameDataView.h"

struct LanguageRecord {
  const char* name = nullptr;
  const char* region = nullptr;
  std::vector<const char*> texts;  // one per key; null for an offset of 0
};

struct LanguageTable {
  int32_t languageCount = 0, entryCount = 0;
  std::vector<const char*> keys;
  std::vector<LanguageRecord> languages;
  int32_t state = -1;  // 0 loaded, -1 no languages or no entries
};

bool LanguageData_ReadChunk(const GameDataChunk& chunk, LanguageTable* out, std::string* error);
