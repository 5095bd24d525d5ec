// Texture pages: the page table, creation and freeing, lookup with fallback
// borrowing, the game data's pages and named entries, and quad drawing.
#include "DU_Vodire/Files/Graphics/Graphics_Texture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "DU_Vodire/Files/Graphics/Graphics_Bitmap32.h"
#include "DU_Vodire/Files/Graphics/Graphics_Draw.h"
#include "DU_Vodire/Files/Graphics/Graphics_Support.h"
#include "DU_Vodire/Files/Graphics/Graphics_TextureGroups.h"
#include "DU_Vodire/Files/Graphics/Graphics_TexturePages.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_FunctionsM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/TexturesM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Runner/GameData.h"
#include "DU_Vodire/Files/Runner/GameDataTextures.h"

// Keeps a table of texture pages, fills it from the game data or from pixels at run time, and
// draws quads out of it. Creation functions take a slot, record its sizes and hand the texture to
// Adopt; drawing functions ask for the page by id or through a page entry, work out corners and
// texture coordinates, and write four vertices per quad into the batch. The chunk readers may run
// in either order, so the rewriting of entry numbers to page ids waits until both sides are there.
// A page without its own texture can borrow a fallback's, which it must not free.
std::vector<TexturePage*> g_TexturePages;
// Stays null until it is set from elsewhere, and GR_Texture_Get tests it before asking for the
// fallback sprite's page.
int32_t (*g_pSpriteFirstPage)(int32_t sprite) = nullptr;

namespace {

// Indexed by TXTR entry number and holding page ids. The two can differ, because
// GR_Texture_AllocPage may reuse a free slot instead of appending.
std::vector<int32_t> g_TxtrPageIndex;
std::vector<EmbeddedTPE> g_Embedded;
// Points into the game data image and is not owned. GR_Texture_FindFallback sets it and
// GR_Texture_ClearTable drops it.
TexturePageEntry* g_FallbackEntry = nullptr;
// The game data's page entries (in place in the file image) and whether their page
// fields were rewritten to page ids.
std::vector<TexturePageEntry*> g_Entries;
// Guards against a second pass, which would read the page ids already written as TXTR entry
// numbers and map them again.
bool g_EntriesRemapped = false;
bool g_GroupsBound = false;

// The width and height are the picture's size, the texture sizes those of the surface holding it.
// A picture 100 wide on a surface 128 wide gives 100 * (1 / 128) = 0.78125 as its right texture
// coordinate. The sizes are stored in 16 bits, and a zero surface size gives an inverse of 1
// instead of a division by zero.
void SetSizes(TexturePage* p, uint32_t width, uint32_t height, uint32_t textureWidth, uint32_t textureHeight) {
  p->width = static_cast<uint16_t>(width);
  p->height = static_cast<uint16_t>(height);
  p->textureWidth = static_cast<uint16_t>(textureWidth);
  p->textureHeight = static_cast<uint16_t>(textureHeight);
  p->inverseWidth = textureWidth > 0 ? 1.0f / static_cast<float>(textureWidth) : 1.0f;
  p->inverseHeight = textureHeight > 0 ? 1.0f / static_cast<float>(textureHeight) : 1.0f;
}

// Last step of each creation function: it makes the slot visible to GR_Texture_Lookup and links
// texture and page both ways. A null texture is allowed, so a TXTR page can exist before its
// pixels do.
int32_t Adopt(Texture* texture, int32_t id) {
  TexturePage* p = g_TexturePages[static_cast<size_t>(id)];
  p->texture = texture;
  p->valid = 1;
  p->borrowed = 0;
  if (texture != nullptr) texture->pageIndex = id;
  return id;
}

// Bytes per pixel, used by GR_Texture_CreateFromMemory to tell raw pixels from an encoded image.
// Formats not listed count as one byte, so a new format needs its case here or its raw data is
// taken for an image file.
uint32_t FormatPixelBytes(uint32_t format) {
  switch (format) {
    case 6: case 8: case 10: return 4;
    case 9: case 11: case 13: return 2;
    case 14: return 8;
    case 15: return 16;
    default: return 1;
  }
}

// Turns the offset (dx, dy) around the anchor (x, y), with c and s the cosine and sine of the
// angle. For a quarter turn c is 0 and s is 1, so the offset (10, 0) lands at (x, y - 10), which
// is counter-clockwise where y grows downwards.
void Rotate(float dx, float dy, float x, float y, float c, float s, bool rotate, float* ox, float* oy) {
  if (!rotate) {
    *ox = x + dx;
    *oy = y + dy;
  } else {
    *ox = x + dx * c + dy * s;
    *oy = y - dx * s + dy * c;
  }
}

// A quad from the corner offsets (dx0, dy0)-(dx1, dy1) around the anchor.
void Quad(Texture* texture, float x, float y, float dx0, float dy0, float dx1, float dy1, float angle, float limit,
          float u0, float v0, float u1, float v1, const uint32_t colours[4]) {
  // The quad's room is still taken from the batch when nothing is drawn, so the batch is asked for
  // the same space as in a real draw, while the trigonometry and vertex writes are skipped.
  if (GR_D3D_DrawsNothing()) {
    GR_D3D_AllocQuadsOf<VertexTex>(texture, 1, kQuadAround);  // the room GR_Texture_WriteQuad takes
    return;
  }
  // The angle is in radians. Below the caller's limit the corners are plain sums, which spares the
  // sine and cosine and keeps upright quads free of rounding from them.
  const bool rotate = std::fabs(angle) >= limit;
  const float c = rotate ? std::cos(angle) : 1.0f, s = rotate ? std::sin(angle) : 0.0f;
  float corners[8];
  // The corners go round the quad: top left, top right, bottom right, bottom left.
  // GR_Texture_WriteQuad pairs texture coordinates and colours with them in this same order.
  Rotate(dx0, dy0, x, y, c, s, rotate, &corners[0], &corners[1]);
  Rotate(dx1, dy0, x, y, c, s, rotate, &corners[2], &corners[3]);
  Rotate(dx1, dy1, x, y, c, s, rotate, &corners[4], &corners[5]);
  Rotate(dx0, dy1, x, y, c, s, rotate, &corners[6], &corners[7]);
  GR_Texture_WriteQuad(texture, corners, u0, v0, u1, v1, colours);
}

// The General functions' corner colours: each colour's low 24 bits under the alpha
// byte, with the corner ids in corner-id mode.
void GeneralColours(uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, uint32_t alphaByte, uint32_t out[4]) {
  // In corner-id mode bits 0 and 16 of each colour are given up to carry the corner number. White
  // at alpha byte 255 becomes 0xFFFEFFFE for the first corner, 0xFFFEFFFF for the second,
  // 0xFFFFFFFE for the third and 0xFFFFFFFF for the fourth.
  const uint32_t in[4] = {c1, c2, c3, c4};
  static const uint32_t kIds[4] = {0, 1, 0x10000, 0x10001};
  for (int i = 0; i < 4; ++i) {
    out[i] = (in[i] & 0xFFFFFF) | alphaByte << 24;
    if (g_DrawState.cornerId) out[i] = (out[i] & ~0x10001u) | kIds[i];
  }
}

// Asks for the page with its whole group, so drawing an entry of a dynamic group that is not
// loaded starts the group's load.
[[gnu::noinline]] TexturePage* PageOfEntryAsked(int32_t page) { return GR_Texture_Get(page, false, false, false, true); }

// Tries the short look-up first and falls back to the full request only when that gives nothing.
// The result may be null or a page with a borrowed texture, so callers test both the page and its
// texture.
inline TexturePage* PageOfEntry(const TexturePageEntry* entry) {
  if (entry == nullptr) return nullptr;
  if (TexturePage* p = GR_Texture_UsualPageOf(entry)) return p;
  return PageOfEntryAsked(entry->page);
}

// The page field of every entry from TXTR entry number to page id (once both the
// entries and the pages exist). An entry naming no TXTR entry keeps its number
// and the load goes on; look-ups of that number then find no page (the pages
// made by the load are all there are).
bool RemapEntries() {
  // Runs after the textures and again after the entries, whichever chunk comes first. The earlier
  // call finds one side empty and leaves the work to the later one.
  if (g_EntriesRemapped || g_TxtrPageIndex.empty()) return true;
  for (TexturePageEntry* e : g_Entries) {
    if (e->page < 0 || static_cast<size_t>(e->page) >= g_TxtrPageIndex.size()) {
      g_MainConsole->Output("what!!!!\n");
      continue;
    }
    // Writes into the game data image itself. With g_TxtrPageIndex {5, 6, 7}, an entry naming TXTR
    // entry 2 ends up naming page 7.
    e->page = static_cast<int16_t>(g_TxtrPageIndex[static_cast<size_t>(e->page)]);
  }
  // With no entries yet the flag stays false, so the call made from LoadEntries still does the
  // rewriting.
  g_EntriesRemapped = !g_Entries.empty();
  return true;
}

}  // namespace

// ---------------------------------------------------------------- the page table

int32_t GR_Texture_PageCount() { return static_cast<int32_t>(g_TexturePages.size()); }

// Reuses the first slot whose page is not valid and otherwise appends. Slots are reset in place
// and not removed, so the ids of other pages keep their meaning until GR_Texture_ClearTable.
int32_t GR_Texture_AllocPage() {
  for (size_t i = 0; i < g_TexturePages.size(); ++i) {
    if (g_TexturePages[i]->valid) continue;
    *g_TexturePages[i] = TexturePage();
    return static_cast<int32_t>(i);
  }
  g_TexturePages.push_back(new TexturePage());
  return static_cast<int32_t>(g_TexturePages.size() - 1);
}

// Makes a page whatever happens to the image, because the caller records one page id per TXTR
// entry and entries refer to pages by position. Missing data gives a 1 x 1 page without a texture;
// an image that cannot be read gives the same with loadFailed set.
int32_t GR_Texture_CreateFromTXTR(const uint8_t* data, uint32_t byteSize, bool scalable) {
  const int32_t id = GR_Texture_AllocPage();
  TexturePage* p = g_TexturePages[static_cast<size_t>(id)];
  Texture* t = nullptr;
  if (data != nullptr) {
    TextureInfo info;
    t = GR_D3D_CreateTextureFromImage(data, byteSize, &info, scalable);
    if (t != nullptr) {
      t->ownsEncoded = false;  // the block lies in the game data image
      SetSizes(p, info.width, info.height, info.width, info.height);
    } else {
      p->loadFailed = -1;
      SetSizes(p, 1, 1, 1, 1);
    }
  } else {
    SetSizes(p, 1, 1, 1, 1);
  }
  return Adopt(t, id);
}

int32_t GR_Texture_CreateFromMemory(int32_t width, int32_t height, const void* data, uint32_t byteSize,
                                    uint32_t format) {
  // This check must come before the size comparison: a negative size would turn into a huge
  // unsigned number in the casts.
  if (width < 1 || height < 1 || data == nullptr) return -1;
  TextureInfo info;
  Texture* t;
  // The byte count alone decides how the data is read: 1024 bytes for 16 x 16 pixels in format 6
  // are raw pixels, any other count is tried as an image file. The product is formed in 64 bits,
  // since 65536 * 65536 * 4 would come out as 0 in 32 bits.
  if (uint64_t{byteSize} == uint64_t(width) * uint64_t(height) * FormatPixelBytes(format))
    t = GR_D3D_CreateTextureFromPixels(data, byteSize, width, height, &info, format);
  else
    t = GR_D3D_CreateTextureFromImage(static_cast<const uint8_t*>(data), byteSize, &info, false);
  if (t == nullptr) return -1;  // neither raw pixels of the size nor an image of a known kind
  // The slot is taken only once the texture exists, so a failed creation leaves the table as it
  // was.
  const int32_t id = GR_Texture_AllocPage();
  // The page keeps the size the caller asked for, while the surface size comes from the texture
  // made, so the texture coordinates stay right when the two differ.
  SetSizes(g_TexturePages[static_cast<size_t>(id)], width, height, info.width, info.height);
  return Adopt(t, id);
}

// Format 6 has four bytes per pixel in FormatPixelBytes, which matches the byte count passed here
// and so selects the raw pixel path.
int32_t GR_Texture_CreateFromBitmap32(const CBitmap32* bitmap) {
  if (bitmap == nullptr || !bitmap->IsValid()) return -1;
  return GR_Texture_CreateFromMemory(bitmap->GetWidth(), bitmap->GetHeight(), bitmap->Pixels(),
                                     static_cast<uint32_t>(bitmap->GetWidth()) * bitmap->GetHeight() * 4, 6);
}

int32_t GR_Texture_CreateFromImage(const uint8_t* data, uint32_t byteSize) {
  TextureInfo info;
  Texture* t = GR_D3D_CreateTextureFromImage(data, byteSize, &info, false);
  if (t == nullptr) return -1;
  const int32_t id = GR_Texture_AllocPage();
  SetSizes(g_TexturePages[static_cast<size_t>(id)], info.width, info.height, info.width, info.height);
  return Adopt(t, id);
}

// Formats 7 and 8 get the depth flag whether or not a render target was asked for. The surface
// sizes are read back from the texture instead of being assumed equal to the request.
int32_t GR_Texture_CreateEmpty(int32_t width, int32_t height, bool renderTarget, uint32_t format) {
  if (width < 1 || height < 1) return -1;
  uint32_t flags = renderTarget ? uint32_t{kTexCreateRenderTarget} : 0u;
  if (format == 7 || format == 8) flags |= kTexCreateDepth;
  Texture* t = GR_D3D_CreateTexture(width, height, 0, flags, format);
  if (t == nullptr) return -1;
  const int32_t id = GR_Texture_AllocPage();
  SetSizes(g_TexturePages[static_cast<size_t>(id)], width, height, t->width, t->height);
  return Adopt(t, id);
}

// Gives up the page's own texture but leaves a borrowed one alone, since that belongs to the
// fallback page. Pages that came from TXTR have a file index and stay valid, so their ids keep
// working and they can be loaded again; other pages release their slot for GR_Texture_AllocPage.
void GR_Texture_Free(int32_t page) {
  TexturePage* p = GR_Texture_Lookup(page);
  if (p == nullptr) return;
  if (p->texture != nullptr && !p->borrowed) {
    GR_D3D_FreeTexture(p->texture);
    p->texture = nullptr;
  }
  // With the group marked as not loaded, the next whole-group request for a page of a dynamic
  // group goes to GR_Texture_RequestLoad again instead of taking the quick way out.
  if (TextureGroup* g = TextureGroup_Get(p->groupIndex)) g->loaded = 0;
  if (p->fileIndex == -1) p->valid = 0;
}

// Each texture is freed through the page that owns it; borrowed pointers are only dropped, as
// freeing them too would free the fallback's texture twice.
void GR_Texture_FreeAll() {
  for (TexturePage* p : g_TexturePages) {
    if (p->texture != nullptr && !p->borrowed) GR_D3D_FreeTexture(p->texture);
    p->texture = nullptr;
    if (TextureGroup* g = TextureGroup_Get(p->groupIndex)) g->loaded = 0;
  }
  GR_Texture_ClearTable();
}

// Deletes the page records but not their textures, which is why GR_Texture_FreeAll frees those
// first. Page ids and TexturePage pointers held elsewhere are dead after this, and the flags are
// reset so the next game data is mapped and bound afresh.
void GR_Texture_ClearTable() {
  for (TexturePage* p : g_TexturePages) delete p;
  g_TexturePages.clear();
  g_TxtrPageIndex.clear();
  g_Embedded.clear();
  g_Entries.clear();
  g_EntriesRemapped = false;
  g_FallbackEntry = nullptr;
  g_GroupsBound = false;
}

// Accepts any number, including the -1 of a failed creation, and answers null for ids out of range
// and for slots that are not in use.
TexturePage* GR_Texture_Lookup(int32_t page) {
  if (page < 0 || static_cast<size_t>(page) >= g_TexturePages.size()) return nullptr;
  TexturePage* p = g_TexturePages[static_cast<size_t>(page)];
  return p->valid ? p : nullptr;
}

// A borrowed texture does not count, so a page that is itself borrowing is not used as a source
// for another.
bool GR_Texture_IsReady(const TexturePage* p) { return p != nullptr && p->valid && p->texture != nullptr && !p->borrowed; }

// Returns the page with the best texture it can offer: its own, then one borrowed earlier, then
// the fallback sprite's, then the embedded fallback's. Null means the page does not exist or
// nothing could be borrowed. When borrowing matters to a caller, it must look at the borrowed
// field.
TexturePage* GR_Texture_Get(int32_t page, bool report, bool force, bool synchronous, bool wholeGroup) {
  TexturePage* p = GR_Texture_Lookup(page);
  if (p == nullptr) return nullptr;
  // A page with its own texture is ready, as the load request would answer,
  // except a page of a dynamic group not loaded yet asked for with its whole
  // group: that request starts the group's load.
  if (p->texture != nullptr && !p->borrowed) {
    const TextureGroup* g = wholeGroup ? TextureGroup_Get(p->groupIndex) : nullptr;
    // Only a group with load type 1 that is not loaded goes on to the request; without wholeGroup
    // the group is not looked at.
    if (g == nullptr || g->loadType != 1 || g->loaded) return p;
  }
  if (GR_Texture_RequestLoad(page, report, force, synchronous, wholeGroup)) return p;
  if (p->texture != nullptr && !p->borrowed) {
    g_MainConsole->Output("State error for texture %d\n", page);
    return p;
  }
  // A page that borrowed before keeps that texture, so the fallback is not searched for again on
  // each draw.
  if (p->borrowed && p->texture != nullptr) return p;
  // Borrow the fallback sprite's texture while this page is not ready.
  const int32_t spritePage = g_TextureLoadManager != nullptr && g_TextureLoadManager->fallbackSprite >= 0 &&
                                     g_pSpriteFirstPage != nullptr
                                 ? g_pSpriteFirstPage(g_TextureLoadManager->fallbackSprite)
                                 : -1;
  // The fallback may be the very page asked for; without this test it would try to borrow from
  // itself.
  if (spritePage >= 0 && spritePage != page) {
    // The answer is not used, because GR_Texture_IsReady decides just below whether there is a
    // texture to lend.
    GR_Texture_RequestLoad(spritePage, true, true, false, false);
    TexturePage* fallback = GR_Texture_Lookup(spritePage);
    if (GR_Texture_IsReady(fallback)) {
      p->texture = fallback->texture;
      // Marks the pointer as not owned. GR_Texture_Free, GR_Texture_FreeAll and
      // GR_Texture_GetHandle rely on this flag.
      p->borrowed = 1;
      return p;
    }
  }
  // Else the embedded fallback's.
  if (g_FallbackEntry != nullptr && g_FallbackEntry->page != page &&
      GR_Texture_RequestLoad(g_FallbackEntry->page, false, true, false, false)) {
    TexturePage* fallback = GR_Texture_Lookup(g_FallbackEntry->page);
    if (GR_Texture_IsReady(fallback)) {
      p->texture = fallback->texture;
      p->borrowed = 1;
      return p;
    }
  }
  return nullptr;
}

// Gives out only the page's own texture. While a fallback stands in the answer is null, though the
// request may already have started the load.
Texture* GR_Texture_GetHandle(int32_t page) {
  TexturePage* p = GR_Texture_Get(page, false, false, false, true);
  return (p == nullptr || p->borrowed) ? nullptr : p->texture;
}

// A value is either a small page number or the address of a page entry, told apart by the size of
// the table. With 10 pages, 3 means page 3, while a far larger number is looked up as an address.
// Zero gives page 0 when there are pages, and -1 gives -1.
int32_t GR_Texture_PageOfValue(int64_t value) {
  if (value == -1 || value == 0) return value == 0 && !g_TexturePages.empty() ? 0 : -1;
  if (value >= 0 && value <= static_cast<int64_t>(g_TexturePages.size())) return static_cast<int32_t>(value);
  // An entry pointer: only the game data's and embedded entries are known here.
  const TexturePageEntry* e = reinterpret_cast<const TexturePageEntry*>(value);
  // The address is compared with the known entries before anything is read through it, so an
  // unknown number gives -1 instead of a read from a stray address.
  for (const TexturePageEntry* known : g_Entries)
    if (known == e) return e->page;
  return -1;
}

// The first four results are the source rectangle in texture coordinates: sourceX 64 and
// sourceWidth 32 on a surface 256 wide give 0.25 and 0.375. The next two are the trimming offsets
// in pixels, the last two the share of the bounding box that is covered. On false nothing is
// written.
bool GR_Texture_EntryUvs(const TexturePageEntry* e, double out[8]) {
  const TexturePage* p = GR_Texture_Get(e->page, false, false, false, true);
  if (p == nullptr || p->textureWidth == 0 || p->textureHeight == 0) return false;
  out[0] = static_cast<double>(e->sourceX) / p->textureWidth;
  out[1] = static_cast<double>(e->sourceY) / p->textureHeight;
  out[2] = static_cast<double>(e->sourceX + e->sourceWidth) / p->textureWidth;
  out[3] = static_cast<double>(e->sourceY + e->sourceHeight) / p->textureHeight;
  out[4] = e->targetX;
  out[5] = e->targetY;
  out[6] = e->boundingWidth != 0 ? static_cast<double>(e->targetWidth) / e->boundingWidth : 1.0;
  out[7] = e->boundingHeight != 0 ? static_cast<double>(e->targetHeight) / e->boundingHeight : 1.0;
  return true;
}

// ---------------------------------------------------------------- the game data

bool TXTR_Load(GameData& /*data*/, const GameDataTextureChunks& chunks) {
  g_TxtrPageIndex.clear();
  for (size_t i = 0; i < chunks.textures.size(); ++i) {
    const GameDataTexture& t = chunks.textures[i];
    const int32_t id = GR_Texture_CreateFromTXTR(t.data, t.dataSize, (t.flags & 1) != 0);
    // Each entry adds exactly one id, also when its image failed, so position i in the list
    // belongs to TXTR entry i.
    g_TxtrPageIndex.push_back(id);
    TexturePage* p = g_TexturePages[static_cast<size_t>(id)];
    p->fileIndex = static_cast<int32_t>(i);
    p->indexInGroup = static_cast<int32_t>(t.indexInGroup);
    p->mipLevels = static_cast<int32_t>(t.mipLevels);
    // Without image data the page has only the 1 x 1 placeholder size. The sizes from the chunk
    // replace it, so texture coordinates can be worked out before the pixels arrive.
    if (t.data == nullptr) {
      const uint16_t w = static_cast<uint16_t>(t.width), h = static_cast<uint16_t>(t.height);
      SetSizes(p, w, h, w, h);
    } else if (p->texture != nullptr && t.mipLevels > 0) {
      p->texture->flags |= kTexMarkedForMips;
      p->texture->mipCount = static_cast<int32_t>(t.mipLevels);
    }
  }
  return RemapEntries();
}

// Answers -1 for an entry number out of range, which GR_Texture_Lookup turns into no page.
int32_t TXTR_PageIndex(int32_t entry) {
  return entry >= 0 && static_cast<size_t>(entry) < g_TxtrPageIndex.size() ? g_TxtrPageIndex[static_cast<size_t>(entry)] : -1;
}
int32_t TXTR_EntryCount() { return static_cast<int32_t>(g_TxtrPageIndex.size()); }

namespace {

// Groups name TXTR entries: once both chunks are read they get page ids.
void BindGroups(const GameDataTextureChunks& chunks) {
  // Called after both TXTR and TGIN; the first call returns here because one chunk is still
  // missing. The flag keeps the groups from having their page numbers mapped twice.
  if (g_GroupsBound || !chunks.hasGroups || !chunks.hasTextures) return;
  TextureGroup_RemapPages();
  TextureGroup_AssignPages();
  g_GroupsBound = true;
}

// The entries are not copied: the pointers lead into the image, which must stay in place for as
// long as they are used.
bool LoadEntries(GameData& data, const GameDataTextureChunks& chunks) {
  g_Entries.clear();
  g_EntriesRemapped = false;
  for (uint32_t offset : chunks.entryOffsets)
    g_Entries.push_back(reinterpret_cast<TexturePageEntry*>(data.MutableImage() + offset));
  return RemapEntries();
}

}  // namespace

bool EmbeddedTPE_Load(GameData& data, const GameDataTextureChunks& chunks) {
  g_Embedded.clear();
  for (const GameDataEmbeddedImage& e : chunks.embedded) {
    EmbeddedTPE record;
    record.name = e.name;
    // An offset of zero means the named image has no page entry. The record is kept with a null
    // entry, so code that finds it by name has to test for that.
    record.entry = e.entryOffset != 0 ? reinterpret_cast<TexturePageEntry*>(data.MutableImage() + e.entryOffset) : nullptr;
    g_Embedded.push_back(record);
  }
  GR_Texture_FindFallback();
  return true;
}

// The readers hold plain pointers to the game data and the chunk record, so both must outlive the
// reading. Each reader parses its chunk first and then builds from the record, and a failure in
// either step is reported as false.
void GR_Texture_RegisterChunkReaders(GameData& data, GameDataTextureChunks* chunks) {
  GameData* d = &data;
  data.SetChunkReader(GameData_Tag("TXTR"), [d, chunks](const GameDataChunk& c) {
    if (!GameData_ReadTextures(*d, c, chunks) || !TXTR_Load(*d, *chunks)) return false;
    BindGroups(*chunks);
    return true;
  });
  data.SetChunkReader(GameData_Tag("TGIN"), [d, chunks](const GameDataChunk& c) {
    if (!GameData_ReadTextureGroups(*d, c, chunks) || !TextureGroup_Load(*chunks)) return false;
    BindGroups(*chunks);
    return true;
  });
  data.SetChunkReader(GameData_Tag("TPAG"), [d, chunks](const GameDataChunk& c) {
    return GameData_ReadPageEntries(*d, c, chunks) && LoadEntries(*d, *chunks);
  });
  data.SetChunkReader(GameData_Tag("EMBI"), [d, chunks](const GameDataChunk& c) {
    return GameData_ReadEmbeddedImages(*d, c, chunks) && EmbeddedTPE_Load(*d, *chunks);
  });
}

// In substring mode the stored name has to contain the one asked for, not the other way round. The
// first match wins, and the pointer holds only until the embedded list is reloaded or cleared.
EmbeddedTPE* EmbeddedTPE_Find(const char* name, bool substring) {
  if (name == nullptr) return nullptr;
  for (EmbeddedTPE& e : g_Embedded) {
    if (e.name == nullptr) continue;
    if (substring ? std::strstr(e.name, name) != nullptr : std::strcmp(e.name, name) == 0) return &e;
  }
  return nullptr;
}

int32_t EmbeddedTPE_Count() { return static_cast<int32_t>(g_Embedded.size()); }

void GR_Texture_FindFallback() {
  EmbeddedTPE* e = EmbeddedTPE_Find("fallbacktexture", true);
  g_FallbackEntry = e != nullptr ? e->entry : nullptr;
}

TexturePageEntry* GR_Texture_FallbackEntry() { return g_FallbackEntry; }

// ---------------------------------------------------------------- drawing

void GR_Texture_WriteQuad(Texture* texture, const float c[8], float u0, float v0, float u1, float v1,
                          const uint32_t colours[4]) {
  // No room in the batch means the quad is silently left out; the callers still report success.
  VertexTex* v = GR_D3D_AllocQuadsOf<VertexTex>(texture, 1, kQuadAround);
  if (v == nullptr) return;
  const float z = g_DrawState.depth;
  v[0] = VertexTex{u0, v0, colours[0], c[0], c[1], z};
  v[1] = VertexTex{u1, v0, colours[1], c[2], c[3], z};
  v[2] = VertexTex{u1, v1, colours[2], c[4], c[5], z};
  v[3] = VertexTex{u0, v1, colours[3], c[6], c[7], z};
}

bool GR_Texture_Draw(int32_t page, float xo, float yo, float x, float y, float xs, float ys, float angle,
                     uint32_t colour, float alpha) {
  // Goes straight to the load request instead of GR_Texture_Get, so a refusal returns false
  // without a search for a fallback to borrow.
  if (!GR_Texture_RequestLoad(page, false, false, false, true)) return false;
  TexturePage* p = GR_Texture_Lookup(page);
  // A page without a size is treated as 8 x 8. The inverse of 0.125 goes with it, so the texture
  // coordinates still run to 8 * 0.125 = 1.
  if (p->width == 0 || p->height == 0) {
    p->width = p->height = p->textureWidth = p->textureHeight = 8;
    p->inverseWidth = p->inverseHeight = 0.125f;
  }
  // The origin is given in unscaled pixels and lands on (x, y). A page 32 wide with xo 16 and xs 2
  // reaches from -32 to 64 - 32 = 32 around the anchor.
  const float dx0 = -xo * xs, dy0 = -yo * ys;
  Quad(p->texture, x, y, dx0, dy0, p->width * xs + dx0, p->height * ys + dy0, angle, 0.001f, 0.0f, 0.0f,
       p->width * p->inverseWidth, p->height * p->inverseHeight, GR_Color_QuadCorners(colour, alpha));
  return true;
}

namespace {

// The quad of an entry drawn with its corners (on a device that draws).
[[gnu::noinline]] void DrawEntryQuad(TexturePage* p, const TexturePageEntry* e, float xo, float yo, float x, float y,
                                     float xs, float ys, float angle, uint32_t colour, float alpha) {
  const uint32_t* colours = GR_Color_QuadCorners(colour, alpha);
  // The trimmed picture sits targetX pixels inside its original image, while the origin is
  // measured on that original. With targetX 4, xo 16 and xs 2 the left edge is (4 - 16) * 2 = -24
  // from the anchor.
  const float dx0 = (e->targetX - xo) * xs, dy0 = (e->targetY - yo) * ys;
  Quad(p->texture, x, y, dx0, dy0, dx0 + e->targetWidth * xs, dy0 + e->targetHeight * ys, angle, 0.001f,
       e->sourceX * p->inverseWidth, e->sourceY * p->inverseHeight, (e->sourceX + e->sourceWidth) * p->inverseWidth,
       (e->sourceY + e->sourceHeight) * p->inverseHeight, colours);
}

}  // namespace

bool GR_Texture_DrawTPE(TexturePageEntry* e, float xo, float yo, float x, float y, float xs, float ys, float angle,
                        uint32_t colour, float alpha) {
  if (GR_D3D_DrawsNothing()) return GR_Texture_ReserveTPE(e, colour, alpha);
  TexturePage* p = PageOfEntry(e);
  if (p == nullptr || p->texture == nullptr) return false;
  // The entry itself is changed, so an empty target size is replaced by one pixel for later users
  // of the entry as well. GR_Texture_ReserveTPE does the same, so both paths leave the entry
  // alike.
  if (e->targetWidth == 0) e->targetWidth = 1;
  if (e->targetHeight == 0) e->targetHeight = 1;
  DrawEntryQuad(p, e, xo, yo, x, y, xs, ys, angle, colour, alpha);
  return true;
}

// Stands in for GR_Texture_DrawTPE when nothing is drawn: the page request, the result and the
// batch room are the same, and only the geometry is left out.
bool GR_Texture_ReserveTPE(TexturePageEntry* e, uint32_t colour, float alpha) {
  TexturePage* p = PageOfEntry(e);
  if (p == nullptr || p->texture == nullptr) return false;
  if (e->targetWidth == 0) e->targetWidth = 1;
  if (e->targetHeight == 0) e->targetHeight = 1;
  // Only the room is taken (see Quad): the corners need not be worked out.
  GR_Color_NoteQuadCorners(colour, alpha);
  GR_D3D_AllocQuadsOf<VertexTex>(p->texture, 1, kQuadAround);
  return true;
}

// The part is given in page pixels and its top left corner is both the anchor and the centre of
// rotation. Nothing limits it to the page, so a part reaching outside gives texture coordinates
// outside the picture.
bool GR_Texture_DrawPart(int32_t page, float left, float top, float width, float height, float x, float y, float xs,
                         float ys, float angle, uint32_t colour, float alpha) {
  if (!GR_Texture_RequestLoad(page, false, false, false, true)) return false;
  TexturePage* p = GR_Texture_Lookup(page);
  Quad(p->texture, x, y, 0.0f, 0.0f, width * xs, height * ys, angle, 0.001f, left * p->inverseWidth,
       top * p->inverseHeight, (left + width) * p->inverseWidth, (top + height) * p->inverseHeight,
       GR_Color_QuadCorners(colour, alpha));
  return true;
}

bool GR_Texture_DrawGeneral(int32_t page, float left, float top, float width, float height, float x, float y,
                            float xs, float ys, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                            float alpha) {
  if (!GR_Texture_RequestLoad(page, false, false, false, true)) return false;
  TexturePage* p = GR_Texture_Lookup(page);
  // Alpha is cut down here, not rounded: 0.5 * 255 = 127.5 becomes 127, where AlphaByteRounded
  // gives 128. The clamp afterwards keeps the conversion to unsigned in range.
  const float a = std::trunc(alpha * 255.0f);
  uint32_t colours[4];
  GeneralColours(c1, c2, c3, c4, static_cast<uint32_t>(std::clamp(a, 0.0f, 255.0f)), colours);
  Quad(p->texture, x, y, 0.0f, 0.0f, width * xs, height * ys, angle, 0.0001f, left * p->inverseWidth,
       top * p->inverseHeight, (left + width) * p->inverseWidth, (top + height) * p->inverseHeight, colours);
  return true;
}

namespace {

// The part of an entry's original image (left, top, width, height) that the trimmed
// region covers, with the anchor moved to where that part starts. False when
// nothing is left.
struct EntryPart {
  // Here left and top count from the corner of the trimmed region, not from that of the original
  // image.
  float left, top, width, height, x, y;
};
bool ClipToEntry(const TexturePageEntry* e, float left, float top, float width, float height, float x, float y,
                 float xs, float ys, float angle, bool cutToTarget, EntryPart* out) {
  const float c = std::cos(angle), s = std::sin(angle);
  float partLeft, partTop;
  // The part begins in the trimmed-away margin. With targetX 10, left 4 and width 20, the first 6
  // pixels are empty: the width drops to 14 and, at angle 0 and scale 1, the anchor moves 6 to the
  // right.
  if (e->targetX > left) {
    const float d = e->targetX - left;
    partLeft = 0.0f;
    width -= d;
    x += d * c * xs;
    y -= d * s * ys;
  } else {
    partLeft = left - e->targetX;
  }
  if (e->targetY > top) {
    const float d = e->targetY - top;
    partTop = 0.0f;
    height -= d;
    x += d * s * xs;
    y += d * c * ys;
  } else {
    partTop = top - e->targetY;
  }
  if (cutToTarget) {
    width = std::min<float>(e->targetWidth, width);
    height = std::min<float>(e->targetHeight, height);
  } else {
    // Cuts what reaches past the trimmed region: from 20 in a region 32 wide, a part of width 20
    // keeps 32 - 20 = 12.
    if (partLeft + width > e->targetWidth) width = e->targetWidth - partLeft;
    if (partTop + height > e->targetHeight) height = e->targetHeight - partTop;
  }
  *out = EntryPart{partLeft, partTop, width, height, x, y};
  // The size can be negative here as well as zero, as when the part starts at 40 in a region 32
  // wide and 32 - 40 = -8 is left.
  return width > 0.0f && height > 0.0f;
}

uint32_t AlphaByteRounded(float alpha) {
  return static_cast<uint32_t>(std::lround(std::clamp(alpha * 255.0f, 0.0f, 255.0f)));
}

}  // namespace

bool GR_Texture_DrawTPEPart(TexturePageEntry* e, float left, float top, float width, float height, float x, float y,
                            float xs, float ys, float angle, uint32_t colour, float alpha) {
  TexturePage* p = PageOfEntry(e);
  if (p == nullptr || p->texture == nullptr) return false;
  EntryPart part;
  // A part lying wholly in the trimmed margin is a draw with nothing to show, not a failure, so
  // the answer is true.
  if (!ClipToEntry(e, left, top, width, height, x, y, xs, ys, angle, false, &part)) return true;
  // Source texels per target pixel, for entries stored at another size than they are shown. A
  // source of 50 for a target of 100 gives 0.5, so a part 20 wide reads 10 texels.
  const float rx = e->targetWidth != 0 ? static_cast<float>(e->sourceWidth) / e->targetWidth : 1.0f;
  const float ry = e->targetHeight != 0 ? static_cast<float>(e->sourceHeight) / e->targetHeight : 1.0f;
  const float u0 = (e->sourceX + part.left * rx) * p->inverseWidth, v0 = (e->sourceY + part.top * ry) * p->inverseHeight;
  Quad(p->texture, part.x, part.y, 0.0f, 0.0f, part.width * xs, part.height * ys, angle, 0.001f, u0, v0,
       u0 + part.width * rx * p->inverseWidth, v0 + part.height * ry * p->inverseHeight,
       GR_Color_QuadCorners(colour, alpha));
  return true;
}

bool GR_Texture_DrawTPEGeneral(TexturePageEntry* e, float left, float top, float width, float height, float x, float y,
                               float xs, float ys, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                               float alpha) {
  TexturePage* p = PageOfEntry(e);
  if (p == nullptr || p->texture == nullptr) return false;
  EntryPart part;
  if (!ClipToEntry(e, left, top, width, height, x, y, xs, ys, angle, true, &part)) return true;
  uint32_t colours[4];
  // Alpha is rounded here, unlike in GR_Texture_DrawGeneral.
  GeneralColours(c1, c2, c3, c4, AlphaByteRounded(alpha), colours);
  Quad(p->texture, part.x, part.y, 0.0f, 0.0f, part.width * xs, part.height * ys, angle, 0.0001f,
       (e->sourceX + part.left) * p->inverseWidth, (e->sourceY + part.top) * p->inverseHeight,
       (e->sourceX + part.left + part.width) * p->inverseWidth, (e->sourceY + part.top + part.height) * p->inverseHeight,
       colours);
  return true;
}

bool GR_Texture_DrawTiled(int32_t page, float xo, float yo, float x, float y, float xs, float ys, bool tileH,
                          bool tileV, float left, float top, float width, float height, uint32_t colour, float alpha) {
  if (!GR_Texture_RequestLoad(page, false, false, false, true)) return false;
  TexturePage* p = GR_Texture_Lookup(page);
  // The grid steps in whole pixels while the quads keep their exact size: a width of 10 at scale
  // 1.25 steps by 12 and draws 12.5.
  const int32_t tw = static_cast<int32_t>(p->width * xs), th = static_cast<int32_t>(p->height * ys);
  // A step of zero would divide by zero in the remainder and keep the tile loops from advancing.
  // Negative scales end here too.
  if (tw < 1 || th < 1) return false;
  // Swaps the first and third colour bytes and puts alpha on top: 0x123456 at full alpha becomes
  // 0xFF563412.
  uint32_t word = (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF) | AlphaByteRounded(alpha) << 24;
  uint32_t colours[4] = {word, word, word, word};
  if (g_DrawState.cornerId) {
    static const uint32_t kIds[4] = {0, 1, 0x10000, 0x10001};
    for (int i = 0; i < 4; ++i) colours[i] = (word & ~0x10001u) | kIds[i];
  }
  // The first tile at or before the rectangle's edge, on the grid through (x, y).
  auto firstStart = [](float at, bool tiled, int32_t tile, float edge) {
    int64_t start = static_cast<int64_t>(std::nearbyint(at));
    if (!tiled) return start;
    // The remainder keeps the sign of the number, so one tile is taken off a positive result and
    // the start lies above -tile and at most 0. For 70 with a tile of 32 this gives 6 and then
    // -26; an edge at 100 then moves it on through 6 and 38 to 70, whose tile covers 100.
    start %= tile;
    if (start >= 1) start -= tile;
    while (edge > static_cast<float>(start + tile)) start += tile;
    return start;
  };
  int64_t column = firstStart(x, tileH, tw, left);
  // The rectangle ends before the first column starts, so there is nothing to draw and that counts
  // as success.
  if (!(left + width > static_cast<float>(column))) return true;
  const float u1 = p->width * p->inverseWidth, v1 = p->height * p->inverseHeight;
  const float z = g_DrawState.depth;
  do {
    int64_t row = firstStart(y, tileV, th, top);
    if (top + height > static_cast<float>(row)) {
      // The test comes after the body, so without vertical tiling exactly one row is drawn; the
      // column loop works the same way.
      do {
        VertexTex* v = GR_D3D_AllocVertsOf<VertexTex>(kPrimTriangleFan, p->texture, 4);
        if (v == nullptr) return true;
        const float x0 = column - xo * xs, x1 = column + p->width * xs - xo * xs;
        const float y0 = row - yo * ys, y1 = row + p->height * ys - yo * ys;
        v[0] = VertexTex{0.0f, 0.0f, colours[0], x0, y0, z};
        v[1] = VertexTex{u1, 0.0f, colours[1], x1, y0, z};
        v[2] = VertexTex{u1, v1, colours[2], x1, y1, z};
        v[3] = VertexTex{0.0f, v1, colours[3], x0, y1, z};
        row += th;
      } while (tileV && static_cast<float>(row) < top + height);
    }
    column += tw;
  } while (tileH && static_cast<float>(column) < left + width);
  return true;
}

bool GR_Texture_DrawTPETiled(TexturePageEntry* e, float xo, float yo, float x, float y, float xs, float ys, bool tileH,
                             bool tileV, uint32_t colour, float alpha) {
  // Scales this small would make the grid steps vanish, and the steps are divided by further down.
  if (std::fabs(xs) < 0.0001f || std::fabs(ys) < 0.0001f) return false;
  TexturePage* p = PageOfEntry(e);
  if (p == nullptr || p->texture == nullptr) return false;
  // A camera that is not a flat 2D one has no view rectangle to tile over.
  const CCamera* camera = g_CM.GetActiveCamera();
  if ((camera != nullptr && !camera->GetViewFlag()) || (!tileH && !tileV)) {
    GR_Texture_DrawTPE(e, xo, yo, x, y, xs, ys, 0.0f, colour, alpha);
    return true;
  }
  const GR_D3D_Bounds view = GR_D3D_ViewBounds;
  const float stepX = e->boundingWidth * std::fabs(xs), stepY = e->boundingHeight * std::fabs(ys);
  if (stepX <= 0.0f || stepY <= 0.0f) return false;
  int64_t columns = 1, rows = 1;
  float firstX = x, firstY = y;
  if (tileH) {
    // Two spare columns cover the start before the view's edge. For a view 640 wide and a step of
    // 64, (640 + 63) / 64 + 2 is cut to 12.
    columns = static_cast<int64_t>((view.right - view.left + stepX - 1.0f) / stepX + 2.0f);
    // Starts one step before the view while keeping the grid through x. With the view at 0, x 100
    // and a step of 64 the first column is at 36 - 64 = -28, and 12 columns reach 740.
    firstX = std::fmod(x - view.left, stepX) + view.left - stepX;
  }
  if (tileV) {
    rows = static_cast<int64_t>((view.bottom - view.top + stepY - 1.0f) / stepY + 2.0f);
    firstY = std::fmod(y - view.top, stepY) + view.top - stepY;
  }
  if (columns < 1 || rows < 1) return true;
  const uint32_t* c = GR_Color_QuadCorners(colour, alpha);
  const float u0 = e->sourceX * p->inverseWidth, v0 = e->sourceY * p->inverseHeight;
  const float u1 = (e->sourceX + e->sourceWidth) * p->inverseWidth, v1 = (e->sourceY + e->sourceHeight) * p->inverseHeight;
  // The scale keeps its sign here though the grid uses its absolute value, so a negative scale
  // mirrors each tile while the grid still advances.
  const float w = e->targetWidth * xs, h = e->targetHeight * ys, z = g_DrawState.depth;
  int64_t remaining = columns * rows;
  int64_t tile = 0;
  while (remaining > 0) {
    // One request may not exceed the batch's vertex limit, so large grids are split. The tile
    // counter runs on across the pieces.
    const int64_t n = std::min<int64_t>(remaining, GR_D3D_GetMaxBatchVerts() / 4);
    VertexTex* v = GR_D3D_AllocQuadsOf<VertexTex>(p->texture, static_cast<int32_t>(n), kQuadFan);
    if (v == nullptr) return true;
    for (int64_t k = 0; k < n; ++k, ++tile, v += 4) {
      // The grid is filled column by column: with 5 rows, tile 7 is in column 7 / 5 = 1 and row 7
      // % 5 = 2.
      const float x0 = firstX + static_cast<float>(tile / rows) * stepX + e->targetX * std::fabs(xs);
      const float y0 = firstY + static_cast<float>(tile % rows) * stepY + e->targetY * std::fabs(ys);
      v[0] = VertexTex{u0, v0, c[0], x0, y0, z};
      v[1] = VertexTex{u1, v0, c[1], x0 + w, y0, z};
      v[2] = VertexTex{u1, v1, c[2], x0 + w, y0 + h, z};
      v[3] = VertexTex{u0, v1, c[3], x0, y0 + h, z};
    }
    remaining -= n;
  }
  return true;
}

// The corners are used as given, without origin, scale or trimming offsets, and must go round from
// the top left through top right and bottom right to bottom left.
bool GR_Texture_DrawTPEPos(TexturePageEntry* e, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                           float y4, uint32_t colour, float alpha) {
  TexturePage* p = PageOfEntry(e);
  if (p == nullptr || p->texture == nullptr) return false;
  const float corners[8] = {x1, y1, x2, y2, x3, y3, x4, y4};
  GR_Texture_WriteQuad(p->texture, corners, e->sourceX * p->inverseWidth, e->sourceY * p->inverseHeight,
                       (e->sourceX + e->sourceWidth) * p->inverseWidth, (e->sourceY + e->sourceHeight) * p->inverseHeight,
                       GR_Color_QuadCorners(colour, alpha));
  return true;
}

bool GR_Texture_DrawSimple(int32_t page, float x, float y) {
  if (!GR_Texture_RequestLoad(page, false, false, false, true)) return false;
  TexturePage* p = GR_Texture_Lookup(page);
  // White leaves the texture's colours as they are, while alpha comes from the current draw state.
  // The angle of 0 is below the limit, so no rotation is done.
  Quad(p->texture, x, y, 0.0f, 0.0f, p->width, p->height, 0.0f, 0.001f, 0.0f, 0.0f, p->width * p->inverseWidth,
       p->height * p->inverseHeight, GR_Color_QuadCorners(0xFFFFFF, GR_Draw_GetAlpha()));
  return true;
}

bool GR_Texture_DrawTPESimple(TexturePageEntry* e, float x, float y) {
  TexturePage* p = PageOfEntry(e);
  if (p == nullptr || p->texture == nullptr) return false;
  if (e->targetWidth == 0) e->targetWidth = 1;
  if (e->targetHeight == 0) e->targetHeight = 1;
  // The trimming offset goes into the anchor itself, since there is no scale or rotation that
  // would have to act on it.
  Quad(p->texture, x + e->targetX, y + e->targetY, 0.0f, 0.0f, e->targetWidth, e->targetHeight, 0.0f, 0.001f,
       e->sourceX * p->inverseWidth, e->sourceY * p->inverseHeight, (e->sourceX + e->sourceWidth) * p->inverseWidth,
       (e->sourceY + e->sourceHeight) * p->inverseHeight, GR_Color_QuadCorners(0xFFFFFF, GR_Draw_GetAlpha()));
  return true;
}

// ---------------------------------------------------------------- script primitives

namespace {

// Turns a script's texture value into a texture and, for a page entry, its area on the page. When
// mapped is false the scales and offsets are not written, so the caller must look at it first.
bool ResolvePrimitiveTexture(int64_t value, Texture** texture, bool* mapped, float* uScale, float* uOffset,
                             float* vScale, float* vOffset) {
  const int32_t page = GR_Texture_PageOfValue(value);
  TexturePage* p = GR_Texture_Get(page, false, false, false, true);
  if (p == nullptr || p->texture == nullptr) return false;
  *texture = p->texture;
  *mapped = false;
  // Any value above the page count that gets this far was matched to a known entry by
  // GR_Texture_PageOfValue; an unknown one gave page -1 and returned false above. That makes the
  // cast below valid.
  if (value > static_cast<int64_t>(g_TexturePages.size())) {
    const TexturePageEntry* e = reinterpret_cast<const TexturePageEntry*>(value);
    *mapped = true;
    *uScale = e->sourceWidth * p->inverseWidth;
    *uOffset = e->sourceX * p->inverseWidth;
    *vScale = e->sourceHeight * p->inverseHeight;
    *vOffset = e->sourceY * p->inverseHeight;
  }
  return true;
}

}  // namespace

void GR_Texture_InstallPrimitiveResolver() { g_GR_PrimitiveTextureResolver.resolve = ResolvePrimitiveTexture; }
