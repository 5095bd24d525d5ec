// The font table (see Font_Main.h).
#include "DU_Vodire/Files/Font/Font_Main.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>

#include "DU_Vodire/Files/Font/Font_Class.h"
#include "DU_Vodire/Files/Font/Font_Data.h"
#include "DU_Vodire/Files/Font/Font_Effects.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "DU_Vodire/Files/Runner/GameData.h"
#include "DU_Vodire/Files/Sprite/Sprite_Class.h"
#include "DU_Vodire/Files/Support/UTF8.h"

namespace {

// Keeps the font table as two parallel vectors, owned font objects and their names, which are
// changed together so that one index means the same slot in both. Loading a chunk sizes both
// vectors to its record count and fills the slots whose records are present. Fonts made later go
// through Append or Replace, which take ownership of a freshly built font and delete it when it is
// not valid. Lookups rest on Font_Get, whose null stands both for an index outside the table and
// for an empty slot.
std::vector<CFontKV*> s_fonts;
std::vector<std::string> s_names;  // parallel to s_fonts; "" for empty slots

// Empty slots hold null, which delete ignores. Any pointer got earlier from Font_Get dangles after
// this.
void Empty() {
  for (CFontKV* f : s_fonts) delete f;
  s_fonts.clear();
  s_names.clear();
}

}  // namespace

int32_t Font_Count() { return static_cast<int32_t>(s_fonts.size()); }

int32_t Font_CountLoaded() {
  int32_t n = 0;
  for (CFontKV* f : s_fonts) n += f != nullptr;
  return n;
}

bool Font_Exists(int32_t index) { return Font_Get(index) != nullptr; }

CFontKV* Font_Get(int32_t index) {
  if (index < 0 || index >= Font_Count()) return nullptr;
  return s_fonts[static_cast<size_t>(index)];
}

// The text belongs to the table: the pointer lasts only until the slot is renamed or the vector of
// names changes.
const char* Font_GetName(int32_t index) {
  if (Font_Get(index) == nullptr) return "<undefined>";
  return s_names[static_cast<size_t>(index)].c_str();
}

int32_t Font_FindByName(const char* name) {
  if (name == nullptr) return -1;
  // The first match wins when two slots share a name. The null test keeps a search for "" from
  // finding a deleted slot.
  for (int32_t i = 0; i < Font_Count(); ++i)
    if (s_fonts[static_cast<size_t>(i)] != nullptr && s_names[static_cast<size_t>(i)] == name) return i;
  return -1;
}

void Font_CollectIds(std::vector<int32_t>* out) {
  for (int32_t i = 0; i < Font_Count(); ++i)
    if (s_fonts[static_cast<size_t>(i)] != nullptr) out->push_back(i);
}

void Font_Init() {
  Font_FreeTypeStart();
  g_Font_SDFShadersStale = true;
  Empty();
}

void Font_Shutdown() {
  for (CFontKV* f : s_fonts)
    if (f != nullptr) f->FreeTexture();
  Empty();
  // FreeType is stopped only once the table's fonts are deleted, then started again so that it is
  // running when this returns.
  Font_FreeTypeStop();
  Font_FreeTypeStart();
}

bool Font_LoadChunk(const GameDataChunk& chunk, uint32_t version, std::string* error) {
  // The table is emptied before anything is read, so a chunk that fails to read cannot leave old
  // fonts behind.
  Font_Init();
  std::vector<FontChunkRecord> records;
  if (!FontData_ReadChunk(chunk, version, &records, error)) return false;
  s_fonts.assign(records.size(), nullptr);
  s_names.assign(records.size(), std::string());
  for (size_t i = 0; i < records.size(); ++i) {
    // An absent record still takes up its index. Records present, absent, present give fonts at 0
    // and 2, a Font_Count of 3 and a Font_CountLoaded of 2.
    if (!records[i].present) continue;
    CFontKV* f = new CFontKV();
    f->LoadFromChunk(records[i], chunk.file);
    s_fonts[i] = f;
    s_names[i] = records[i].name;
  }
  return true;
}

void Font_InstallReader() {
  g_GameData.SetChunkReader(GameData_Tag("FONT"), [](const GameDataChunk& chunk) {
    std::string error;
    // The version is asked for when the chunk is read, not when the reader is installed. The
    // message goes through "%s" so that a percent sign in it is not taken as a format.
    if (!Font_LoadChunk(chunk, g_GameData.Version(), &error)) return g_GameData.Fail("%s", error.c_str());
    return true;
  });
}

namespace {

// The index is the count before the push, so a table of 5 slots gives the new font index 5 and the
// name "__newfont5". A font that is not valid uses up no index.
int32_t Append(CFontKV* f) {
  if (!f->valid) {
    delete f;
    return -1;
  }
  const int32_t index = Font_Count();
  s_fonts.push_back(f);
  char name[32];
  std::snprintf(name, sizeof name, "__newfont%d", index);
  s_names.emplace_back(name);
  return index;
}

// The caller has already checked the index. When the new font is not valid, the old one stays in
// its slot.
bool Replace(int32_t index, CFontKV* f) {
  if (!f->valid) {
    delete f;
    return false;
  }
  CFontKV*& slot = s_fonts[static_cast<size_t>(index)];
  if (slot != nullptr) {
    // Pending drawing goes out while the old font still exists, since it may depend on it.
    GR_D3D_FlushBatch();
    delete slot;
  }
  slot = f;
  // The name of the slot stays; one emptied by font_delete has none left to keep
  // and takes the name an added font of that index would have.
  if (s_names[static_cast<size_t>(index)].empty()) {
    char name[32];
    std::snprintf(name, sizeof name, "__newfont%d", index);
    s_names[static_cast<size_t>(index)] = name;
  }
  return true;
}

// The map of the characters first, first + 1, ... one for each frame of the sprite.
std::string CountingMap(int32_t sprite, int32_t first) {
  const CSprite* s = Sprite_Get(sprite);
  std::string map;
  if (s == nullptr || first < 0) return map;
  const int32_t frames = std::min(s->frameCount, 0x10000);
  for (int32_t i = 0; i < frames; ++i) {
    // Four bytes hold the longest UTF-8 sequence of a character. With first 65 and three frames
    // the map becomes "ABC".
    char bytes[4];
    char* at = bytes;
    UTF8_AddChar(&at, static_cast<uint32_t>(first + i));
    map.append(bytes, static_cast<size_t>(at - bytes));
  }
  return map;
}

}  // namespace

int32_t Font_AddSprite(int32_t sprite, int32_t first, bool proportional, int32_t separation) {
  // The temporary map lives until the whole call has returned, so its c_str() stays valid
  // throughout. A missing sprite gives an empty map and then -1 from Font_AddSpriteExt.
  return Font_AddSpriteExt(sprite, CountingMap(sprite, first).c_str(), proportional, separation);
}

int32_t Font_AddSpriteExt(int32_t sprite, const char* map, bool proportional, int32_t separation) {
  if (!Sprite_Exists(sprite)) return -1;
  return Append(new CFontKV(sprite, map, proportional, separation));
}

bool Font_ReplaceSprite(int32_t index, int32_t sprite, int32_t first, bool proportional, int32_t separation) {
  return Font_ReplaceSpriteExt(index, sprite, CountingMap(sprite, first).c_str(), proportional, separation);
}

bool Font_ReplaceSpriteExt(int32_t index, int32_t sprite, const char* map, bool proportional, int32_t separation) {
  // An empty slot inside the table is accepted, so a deleted font's index can be filled again.
  if (index < 0 || index >= Font_Count() || !Sprite_Exists(sprite)) return false;
  return Replace(index, new CFontKV(sprite, map, proportional, separation));
}

int32_t Font_AddFromFile(const char* path, float size, bool bold, bool italic, int32_t first, int32_t last) {
  // Started here too, so that building a font from a file does not depend on an earlier Font_Init.
  Font_FreeTypeStart();
  return Append(new CFontKV(path, size, bold ? 1 : 0, italic ? 1 : 0, first, last));
}

bool Font_Delete(int32_t index) {
  if (Font_Get(index) == nullptr) return false;
  delete s_fonts[static_cast<size_t>(index)];
  s_fonts[static_cast<size_t>(index)] = nullptr;
  // The cleared name is what tells Replace to give the slot a fresh one.
  s_names[static_cast<size_t>(index)].clear();
  return true;
}
