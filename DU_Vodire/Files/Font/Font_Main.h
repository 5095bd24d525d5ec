// The font table: every font of the game by index -- the game data's "FONT"
// chunk first, in chunk order, then the fonts scripts add at run time -- with the
// resource name of each slot. Slots are never compacted: a deleted font leaves an
// empty slot and new fonts always go at the end. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CFontKV;
struct GameDataChunk;

int32_t Font_Count();
int32_t Font_CountLoaded();
bool Font_Exists(int32_t index);
CFontKV* Font_Get(int32_t index);
const char* Font_GetName(int32_t index);  // "<undefined>" for no font
int32_t Font_FindByName(const char* name);
void Font_CollectIds(std::vector<int32_t>* out);

// Starts FreeType (once) and empties the table.
void Font_Init();
// Frees every font's run-time page, empties the table and starts FreeType afresh.
void Font_Shutdown();
// Reads the chunk for data version `version` into the table (emptied first).
// False with *error ("Error on load...") when the chunk is damaged; the table is
// then left empty.
bool Font_LoadChunk(const GameDataChunk& chunk, uint32_t version, std::string* error);
// Makes the game data's FONT chunk fill the table.
void Font_InstallReader();

int32_t Font_AddFromFile(const char* path, float size, bool bold, bool italic, int32_t first, int32_t last);
bool Font_Delete(int32_t index);

// Fonts made from a sprite's frames (font_add_sprite and kin). The built-ins check
// that the sprite and the font exist first ("Trying to create font from
// non-existing sprite.", "Trying to replace non-existing font.", "Trying to replace
// font from non-existing sprite."); these only answer -1 or false.
//
// The characters first, first + 1, ... one a frame.
int32_t Font_AddSprite(int32_t sprite, int32_t first, bool proportional, int32_t separation);
// The characters of the UTF-8 map, one a frame, in order.
int32_t Font_AddSpriteExt(int32_t sprite, const char* map, bool proportional, int32_t separation);
// The font of slot `index` replaced by a sprite font; the slot keeps its name.
// False for an index outside the table or a font that cannot be made.
bool Font_ReplaceSprite(int32_t index, int32_t sprite, int32_t first, bool proportional, int32_t separation);
bool Font_ReplaceSpriteExt(int32_t index, int32_t sprite, const char* map, bool proportional, int32_t separation);
