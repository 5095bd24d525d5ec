// Texture pages and page entries. Every image the game draws lives on a texture
// page: the game data's TXTR chunk gives one page per entry, and images made at run
// time (sprites added from files, font sheets, surfaces) get pages of their own. A
// TexturePage is the engine's handle on one device Texture with what drawing needs
// without touching the device; a TexturePageEntry (22 bytes, used in place in the
// loaded game data) is one image as a rectangle on a page with the trimming the
// packer applied. This module owns the page table, the page creators, the page
// lookup with its fallback borrowing, the quad-drawing family every sprite,
// surface, font and tile drawing ends in, and the named entries of the EMBI chunk.
//
// Main thread only. Page ids are indices of the table; an id that names no valid
// page gives null from the lookups and false from the draws.
#pragma once

#include <cstdint>

class CBitmap32;
class GameData;
struct GameDataTextureChunks;
struct Texture;

struct TexturePage {
  Texture* texture = nullptr;  // null while not loaded; the fallback's while borrowed
  uint16_t width = 0, height = 0;
  float inverseWidth = 1.0f, inverseHeight = 1.0f;
  uint16_t textureWidth = 0, textureHeight = 0;
  int32_t mipLevels = 0;
  int32_t fileIndex = -1;   // TXTR entry number; -1 for pages made at run time
  int32_t indexInGroup = 0;
  int32_t groupIndex = -1;
  int32_t loadFailed = 0;   // -1 once a load failed
  uint8_t valid = 0;
  uint8_t borrowed = 0;
  uint8_t internal = 0;     // in a group whose name starts with "__ZR__"
};

#pragma pack(push, 1)
struct TexturePageEntry {
  int16_t sourceX, sourceY, sourceWidth, sourceHeight;
  int16_t targetX, targetY, targetWidth, targetHeight;
  int16_t boundingWidth, boundingHeight;
  int16_t page;  // the page id once the TXTR chunk is read
};
#pragma pack(pop)
static_assert(sizeof(TexturePageEntry) == 22);

struct EmbeddedTPE {
  const char* name = nullptr;
  TexturePageEntry* entry = nullptr;
};

// --- the page table ----------------------------------------------------------------

int32_t GR_Texture_PageCount();
int32_t GR_Texture_AllocPage();
int32_t GR_Texture_CreateFromTXTR(const uint8_t* data, uint32_t byteSize, bool scalable);
int32_t GR_Texture_CreateFromMemory(int32_t width, int32_t height, const void* data, uint32_t byteSize, uint32_t format);
int32_t GR_Texture_CreateFromBitmap32(const CBitmap32* bitmap);
int32_t GR_Texture_CreateFromImage(const uint8_t* data, uint32_t byteSize);
int32_t GR_Texture_CreateEmpty(int32_t width, int32_t height, bool renderTarget, uint32_t format);
void GR_Texture_Free(int32_t page);
void GR_Texture_FreeAll();
void GR_Texture_ClearTable();

TexturePage* GR_Texture_Lookup(int32_t page);
// The page to draw with (loading it when the load manager asks), or a page that
// borrows the fallback texture while it loads, or null.
TexturePage* GR_Texture_Get(int32_t page, bool reportQueuedAsReady, bool force, bool synchronous, bool wholeGroup);
// The page of a sprite's first image (its first frame's entry, or its first page
// when it has no entries), -1 for no such sprite: the borrowing above takes the
// load manager's fallback sprite through it. The sprites fill it in.
extern int32_t (*g_pSpriteFirstPage)(int32_t sprite);
Texture* GR_Texture_GetHandle(int32_t page);
// Whether the page can be drawn; queues its load when needed. Without a load manager
// a page is ready when it has its own texture.
bool GR_Texture_RequestLoad(int32_t page, bool reportQueuedAsReady, bool force, bool synchronous, bool wholeGroup);
// Ready: valid and with its own texture.
bool GR_Texture_IsReady(const TexturePage* page);

// --- the game data ---------------------------------------------------------------

// The TXTR entries become pages (TXTR_PageIndex gives the page of each entry) and
// the page field of every TPAG entry is rewritten from entry number to page id;
// an entry naming no TXTR entry is left as it is, with "what!!!!" on the main
// console, and the load goes on. The EMBI records become the embedded entries.
bool TXTR_Load(GameData& data, const GameDataTextureChunks& chunks);
int32_t TXTR_PageIndex(int32_t entry);
int32_t TXTR_EntryCount();
// Makes the game data's TXTR, TPAG and EMBI readers fill `chunks` and, after the
// load, TXTR_Load run from the data's after-chunks hook chain.
void GR_Texture_RegisterChunkReaders(GameData& data, GameDataTextureChunks* chunks);

bool EmbeddedTPE_Load(GameData& data, const GameDataTextureChunks& chunks);
EmbeddedTPE* EmbeddedTPE_Find(const char* name, bool substring);
int32_t EmbeddedTPE_Count();
void GR_Texture_FindFallback();
TexturePageEntry* GR_Texture_FallbackEntry();

// A script texture value: a page id up to the page count, above it an entry
// pointer. The page id it names, or -1.
int32_t GR_Texture_PageOfValue(int64_t value);
// The eight texture values scripts read for a page entry: left, top, right and
// bottom on its page (0..1), the trimmed image's x and y offset, and the kept
// share of its width and height. False, `out` untouched, while the page is missing.
bool GR_Texture_EntryUvs(const TexturePageEntry* entry, double out[8]);

// --- drawing ---------------------------------------------------------------------

bool GR_Texture_Draw(int32_t page, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                     float angle, uint32_t colour, float alpha);
bool GR_Texture_DrawTPE(TexturePageEntry* entry, float xOrigin, float yOrigin, float x, float y, float xScale,
                        float yScale, float angle, uint32_t colour, float alpha);
// What GR_Texture_DrawTPE does on a device that draws nothing, where the place,
// scale and angle change nothing: the entry's quad room taken, the colour noted.
// Sprite draws call it directly when GR_D3D_DrawsNothing().
bool GR_Texture_ReserveTPE(TexturePageEntry* entry, uint32_t colour, float alpha);
bool GR_Texture_DrawPart(int32_t page, float left, float top, float width, float height, float x, float y,
                         float xScale, float yScale, float angle, uint32_t colour, float alpha);
bool GR_Texture_DrawTPEPart(TexturePageEntry* entry, float left, float top, float width, float height, float x,
                            float y, float xScale, float yScale, float angle, uint32_t colour, float alpha);
bool GR_Texture_DrawGeneral(int32_t page, float left, float top, float width, float height, float x, float y,
                            float xScale, float yScale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                            uint32_t c4, float alpha);
bool GR_Texture_DrawTPEGeneral(TexturePageEntry* entry, float left, float top, float width, float height, float x,
                               float y, float xScale, float yScale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                               uint32_t c4, float alpha);
// The whole page repeated over the rectangle (left, top, width, height) along the
// tiled directions; false when a tile would be under a pixel.
bool GR_Texture_DrawTiled(int32_t page, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                          bool tileHorizontally, bool tileVertically, float left, float top, float width, float height,
                          uint32_t colour, float alpha);
// An entry repeated over the current view along the tiled directions.
bool GR_Texture_DrawTPETiled(TexturePageEntry* entry, float xOrigin, float yOrigin, float x, float y, float xScale,
                             float yScale, bool tileHorizontally, bool tileVertically, uint32_t colour, float alpha);
bool GR_Texture_DrawTPEPos(TexturePageEntry* entry, float x1, float y1, float x2, float y2, float x3, float y3,
                           float x4, float y4, uint32_t colour, float alpha);
bool GR_Texture_DrawSimple(int32_t page, float x, float y);
bool GR_Texture_DrawTPESimple(TexturePageEntry* entry, float x, float y);
// Six vertices (two triangles) with the given corners (top-left, top-right,
// bottom-right, bottom-left), texture rectangle and corner colours.
void GR_Texture_WriteQuad(Texture* texture, const float corners[8], float u0, float v0, float u1, float v1,
                          const uint32_t colours[4]);

// Installs the page lookup of draw_primitive_begin_texture.
void GR_Texture_InstallPrimitiveResolver();
