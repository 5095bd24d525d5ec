// The background table and its "BGND" reader.
#include "DU_Vodire/Files/Background/Background_Main.h"

#include <cstring>

#include "DU_Vodire/Files/Background/Background_Data.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Runner/GameData.h"
#include "DU_Vodire/Platform/MemoryManager.h"

namespace {

// Owns the loaded backgrounds and looks them up by index or name. Background_ReadChunk fills two
// vectors of equal length, one of objects and one of names, in which an empty slot is null in
// both. Once the chunk is read, Tileset_InitTextures gives the backgrounds their textures, and the
// lookups go through the bounds test of Background_Find or walk the table. Background_DeleteAll
// empties both vectors together.
std::vector<CBackground*> g_backgrounds;
// Runs parallel to g_backgrounds. Each name is a copy made by ZRStrDup and is given back with
// MM_FREE.
std::vector<char*> g_names;

}  // namespace

bool Background_ReadChunk(const GameDataChunk& chunk, std::string* error) {
  std::vector<BackgroundRecord> records;
  // The records go into a local vector first, so a chunk that fails leaves the present table as it
  // was.
  if (!BackgroundData_ReadChunk(chunk, &records, error)) return false;
  Background_DeleteAll();
  g_backgrounds.assign(records.size(), nullptr);
  g_names.assign(records.size(), nullptr);
  for (size_t i = 0; i < records.size(); ++i) {
    if (!records[i].present) continue;
    auto* b = new CBackground();
    // The numbers are copied, but the page entry and frame table still point into the game data
    // image, which must stay loaded as long as the table.
    b->LoadFromRecord(records[i]);
    g_backgrounds[i] = b;
    g_names[i] = ZRStrDup(records[i].name);
  }
  return true;
}

void Background_InstallReader() {
  g_GameData.SetChunkReader(GameData_Tag("BGND"), [](const GameDataChunk& chunk) {
    std::string error;
    // The message goes through "%s" because it may hold percent signs of its own, which would
    // otherwise be read as a format.
    if (!Background_ReadChunk(chunk, &error)) return g_GameData.Fail("%s", error.c_str());
    return true;
  });
}

void Tileset_InitTextures() {
  for (CBackground* b : g_backgrounds) {
    if (b == nullptr) continue;
    // The texture comes first because MakePageEntry copies its index into the entry.
    b->CreateTexture();
    b->MakePageEntry();
  }
}

CBackground* Background_Find(int32_t index) {
  // The sign is tested before the cast, which would turn -1 into a huge index.
  if (index < 0 || static_cast<size_t>(index) >= g_backgrounds.size()) return nullptr;
  return g_backgrounds[static_cast<size_t>(index)];
}

bool Background_Exists(int32_t index) { return Background_Find(index) != nullptr; }

// Empty slots count as well, so this is the bound for indices and not the number of backgrounds
// that exist.
int32_t Background_Count() { return static_cast<int32_t>(g_backgrounds.size()); }

const char* Background_GetName(int32_t index) {
  if (Background_Find(index) == nullptr) return "<undefined>";
  const char* name = g_names[static_cast<size_t>(index)];
  return name != nullptr ? name : "<undefined>";
}

int32_t Background_FindByName(const char* name) {
  if (name == nullptr) return -1;
  for (size_t i = 0; i < g_backgrounds.size(); ++i) {
    // The match is case-sensitive, and of two equal names the lower index wins.
    if (g_backgrounds[i] != nullptr && g_names[i] != nullptr && std::strcmp(g_names[i], name) == 0)
      return static_cast<int32_t>(i);
  }
  return -1;
}

void Background_ListIndices(std::vector<int32_t>* out) {
  // Indices are appended in rising order; what the caller already has in the vector stays.
  for (size_t i = 0; i < g_backgrounds.size(); ++i)
    if (g_backgrounds[i] != nullptr) out->push_back(static_cast<int32_t>(i));
}

intptr_t Background_GetTexture(const CBackground* b) {
  if (b == nullptr) return -1;
  // The result is either an address or a small index in the same integer type, so a caller has to
  // tell the two apart.
  if (b->pageEntry != nullptr) return reinterpret_cast<intptr_t>(b->pageEntry);
  return b->textureIndex;
}

void Background_DeleteAll() {
  for (CBackground*& b : g_backgrounds) {
    delete b;
    b = nullptr;
  }
  for (char*& n : g_names) MM_FREE(n);
  g_backgrounds.clear();
  g_names.clear();
}

void Background_FreeAll() {
  for (CBackground* b : g_backgrounds)
    if (b != nullptr) b->FreeTexture();
  Background_DeleteAll();
}
