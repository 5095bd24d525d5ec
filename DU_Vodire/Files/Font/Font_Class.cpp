// The font object (see Font_Class.h): construction of the three kinds, glyph and
// kerning lookup, measuring, and the glyph quads written into the vertex batch.
#include "DU_Vodire/Files/Font/Font_Class.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "DU_Vodire/Files/Font/Font_Data.h"
#include "DU_Vodire/Files/Graphics/Graphics_Draw.h"
#include "DU_Vodire/Files/Graphics/Graphics_Texture.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/StateManagerM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/TexturesM.h"
#include "DU_Vodire/Files/Graphics/Graphics_Bitmap32.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "DU_Vodire/Files/Sprite/Sprite_Class.h"
#include "DU_Vodire/Files/Support/UTF8.h"
#include "DU_Vodire/Platform/MemoryManager.h"

// Whatever a font is made from, it ends up as an array of glyph pointers, which lookup needs in
// ascending code order. Clear comes first in construction and loading, and a constructor whose
// source cannot be used leaves valid at 0. Lookup bisects the array, ResolveGlyph puts the
// fallback in place of a missing glyph and has uncached images added to the glyph cache. The Draw
// methods only fill a FontLineStyle; DrawGlyphs then moves a pen along the line and writes quads,
// or hands sprite fonts to DrawSpriteGlyphs. Cache cells can change hands during a draw, so
// DrawGlyphs watches g_Font_CacheAdds.
uint32_t Font_FrameNumber() { return static_cast<uint32_t>(g_VertexBatchStats.frame); }
int32_t g_Font_TexturePageSize = 1024;
bool g_Font_AddAntialias = true;

namespace {

// The copy comes from malloc because Clear releases the name with std::free. Null stays null.
char* CopyText(const char* s) {
  if (s == nullptr) return nullptr;
  const size_t n = std::strlen(s) + 1;
  char* out = static_cast<char*>(std::malloc(n));
  std::memcpy(out, s, n);
  return out;
}

// Alpha is cut to a whole number, clamped to 0..255 and put in the top byte: 0.5 gives 127, so
// 0x7F. The colour is ORed in, so its own top byte has to be clear; the gradient code masks with
// 0xFFFFFF first.
uint32_t VertexColour(uint32_t colour, float alpha) {
  int32_t a = static_cast<int32_t>(alpha * 255.0f);
  if (a > 255) a = 255;
  if (a < 0) a = 0;
  return static_cast<uint32_t>(a) << 24 | colour;
}

}  // namespace

// Counts the elements before the terminating zero; null counts as empty.
int64_t UTF32_Length(const uint32_t* text) {
  if (text == nullptr) return 0;
  int64_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

// qsort passes pointers to the array's elements, which are themselves pointers, hence the double
// step to the glyph. The ascending order made here is what SearchGlyph bisects.
int Glyph_CompareCode(const void* a, const void* b) {
  const FontGlyph* ga = *static_cast<FontGlyph* const*>(a);
  const FontGlyph* gb = *static_cast<FontGlyph* const*>(b);
  return static_cast<int>(ga->code) - static_cast<int>(gb->code);
}

// One counter serves every caller, starting at 1, so a number once given out does not come back
// for another font.
uint64_t Font_NextVersion() {
  static uint64_t last = 0;
  return ++last;
}

// Clear frees whatever the members point at, so they must already hold null or a valid pointer
// when a constructor body calls it.
CFontKV::CFontKV() { Clear(); }

CFontKV::CFontKV(const char* path, float sizeIn, uint8_t boldIn, uint8_t italicIn, int32_t firstIn, int32_t lastIn) {
  Clear();
  name = CopyText(path);
  size = sizeIn;
  bold = boldIn;
  italic = italicIn;
  // The range is kept within 0..255: a request for -5 to 300 becomes 0 to 255. This has to be
  // settled before LoadFreeType runs.
  first = firstIn < 0 ? 0 : firstIn;
  last = lastIn > 255 ? 255 : lastIn;
  charset = 0;
  antialias = g_Font_AddAntialias ? 3 : 0;
  // A failed load does not throw; the object stays, marked by valid, and the caller has to check
  // it.
  if (!LoadFreeType()) valid = 0;
}

CFontKV::CFontKV(const BuiltinFontDesc& desc) {
  Clear();
  // The page keeps (and frees) the image it is made from: it gets a copy.
  auto* png = static_cast<uint8_t*>(MemoryManager::Alloc(desc.pngSize, __FILE__, __LINE__, false));
  std::memcpy(png, desc.png, desc.pngSize);
  textureId = GR_Texture_CreateFromImage(png, desc.pngSize);
  // On success the page owns the copy; only when no texture was made is it still ours to free.
  if (textureId < 0) MemoryManager::Free(png);
  TexturePage* page = textureId >= 0 ? GR_Texture_Lookup(textureId) : nullptr;
  if (page == nullptr) {
    valid = 0;
    return;
  }
  // This entry covers the whole page from its top-left corner, so glyph positions in the
  // description are page positions. The object owns it, unlike the entry of a font loaded from
  // game data.
  ownedEntry_ = new TexturePageEntry{};
  ownedEntry_->sourceWidth = ownedEntry_->targetWidth = ownedEntry_->boundingWidth = static_cast<int16_t>(page->width);
  ownedEntry_->sourceHeight = ownedEntry_->targetHeight = ownedEntry_->boundingHeight =
      static_cast<int16_t>(page->height);
  ownedEntry_->page = static_cast<int16_t>(textureId);
  pageEntry = ownedEntry_;
  size = desc.size;
  bold = desc.bold;
  italic = desc.italic;
  // One word packs three fields: the low 16 bits are the first code, the next 8 the charset, the
  // top 8 the antialias level plus one. A zero in either upper field leaves that member as it was.
  // For example 0x02010020 gives first 32, charset 1 and antialias 1.
  first = static_cast<int32_t>(desc.rangeWord & 0xFFFF);
  if ((desc.rangeWord >> 16 & 0xFF) != 0) charset = static_cast<int32_t>(desc.rangeWord >> 16 & 0xFF);
  if ((desc.rangeWord >> 24) != 0) antialias = static_cast<int32_t>(desc.rangeWord >> 24) - 1;
  last = static_cast<int32_t>(desc.last);
  xScale = desc.xScale;
  yScale = desc.yScale;
  // Records vary in length: each is followed directly by its kerning pairs, 4 bytes a pair, so one
  // with 3 pairs takes 12 bytes more. This sum must use the same step as the filling loop below,
  // or the last records would run past the block.
  size_t bytes = 0;
  for (int32_t i = 0; i < desc.glyphCount; ++i) bytes += sizeof(FontGlyph) + 4u * desc.glyphs[i].kerningCount;
  ownedRecords_ = static_cast<uint8_t*>(std::calloc(bytes ? bytes : 1, 1));
  glyphs = static_cast<FontGlyph**>(std::calloc(desc.glyphCount > 0 ? static_cast<size_t>(desc.glyphCount) : 1, sizeof(FontGlyph*)));
  uint8_t* at = ownedRecords_;
  for (int32_t i = 0; i < desc.glyphCount; ++i) {
    const BuiltinGlyphDesc& d = desc.glyphs[i];
    FontGlyph* g = reinterpret_cast<FontGlyph*>(at);
    *g = FontGlyph{d.code, d.x, d.y, d.width, d.height, d.shift, d.offset, 0, d.kerningCount};
    if (d.kerningCount > 0) std::memcpy(at + sizeof(FontGlyph), d.pairs, 4u * d.kerningCount);
    at += sizeof(FontGlyph) + 4u * d.kerningCount;
    glyphs[i] = g;
    if (d.height > lineHeight) lineHeight = d.height;
  }
  glyphCount = desc.glyphCount;
  // Only the pointers are sorted; the records stay where they are, with their pairs still behind
  // them.
  std::qsort(glyphs, static_cast<size_t>(glyphCount), sizeof(FontGlyph*), Glyph_CompareCode);
  name = CopyText(desc.fontName);
}

// Character i of the map gets frame i of the sprite, and whichever of the two runs out first sets
// the count. The map "ABC" with 2 frames gives A and B, then a space is added, making 3 glyphs. A
// sprite that is gone or has no frames gives an invalid font.
CFontKV::CFontKV(int32_t sprite, const char* map, bool proportional, int32_t separation) {
  Clear();
  CSprite* spr = Sprite_Get(sprite);
  if (spr == nullptr || spr->frameCount < 1) {
    valid = 0;
    return;
  }
  name = CopyText(spr->name);
  spriteIndex = sprite;
  std::vector<uint16_t> codes;
  for (const char* p = map != nullptr ? map : ""; *p != '\0';) codes.push_back(static_cast<uint16_t>(UTF8_GetChar(&p)));
  int32_t count = static_cast<int32_t>(std::min<size_t>(codes.size(), static_cast<size_t>(spr->frameCount)));
  codes.resize(static_cast<size_t>(count));
  // A space is needed for the pen to move between words. One missing from the map goes last, has
  // no frame of its own and gets its width after the loop.
  if (std::find(codes.begin(), codes.end(), uint16_t{32}) == codes.end()) {
    codes.push_back(32);
    ++count;
    addedSpace = 1;
  }
  ownedRecords_ = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(count), sizeof(FontGlyph)));
  glyphs = static_cast<FontGlyph**>(std::calloc(static_cast<size_t>(count), sizeof(FontGlyph*)));
  int32_t widest = -999;
  for (int32_t i = 0; i < count; ++i) {
    // The box is left, top, right, bottom. Without proportional spacing the whole frame counts, so
    // all mapped characters advance equally.
    float box[4] = {0, 0, static_cast<float>(spr->width), static_cast<float>(spr->height)};
    if (proportional && i < spr->frameCount) {
      if (static_cast<size_t>(i) < spr->bitmaps.size() && spr->bitmaps[static_cast<size_t>(i)] != nullptr) {
        // Frames made at run time: their opaque pixels (their page entries are not trimmed).
        const CBitmap32* b = spr->bitmaps[static_cast<size_t>(i)];
        b->GetOpaqueBounds(&box[0], &box[1], &box[2], &box[3]);
        // Adding one turns the last opaque column and row into outer edges: columns 3 to 9 become
        // 3 and 10, a width of 7.
        box[2] += 1.0f;
        box[3] += 1.0f;
      } else if (const TexturePageEntry* e = spr->FrameEntry(i);
                 e != nullptr && spr->kind != kSpriteKindVector && spr->kind != kSpriteKindVector2) {
        box[0] = e->targetX;
        box[1] = e->targetY;
        box[2] = static_cast<float>(e->targetX + e->targetWidth);
        box[3] = static_cast<float>(e->targetY + e->targetHeight);
      } else {
        spr->GetFrameBounds(i, box);
      }
    }
    // The record keeps its frame number in width, so it survives the sort below. Image tests on
    // width times height therefore do not apply to sprite fonts: frame 0 would look empty.
    auto* g = reinterpret_cast<FontGlyph*>(ownedRecords_ + static_cast<size_t>(i) * sizeof(FontGlyph));
    g->code = codes[static_cast<size_t>(i)];
    g->width = static_cast<uint16_t>(i);  // the frame
    g->height = static_cast<uint16_t>(spr->height);
    // The advance is the box's width plus the separation, and the offset pulls the frame left so
    // that its visible part starts at the pen. A box from 3 to 10 with separation 2 gives shift 9
    // and offset -3.
    g->shift = static_cast<int16_t>(static_cast<int32_t>(box[2] - box[0] + static_cast<float>(separation)));
    g->offset = static_cast<int16_t>(static_cast<int32_t>(-box[0]));
    glyphs[i] = g;
    if (g->height > lineHeight) lineHeight = g->height;
    // The added space is left out of the maximum, since its own shift is about to be replaced by
    // it.
    if (!(addedSpace && i == count - 1) && g->shift > widest) widest = g->shift;
  }
  // This must come before the sort, while the added space is still the last element.
  if (addedSpace) glyphs[count - 1]->shift = static_cast<int16_t>(widest);
  glyphCount = count;
  std::qsort(glyphs, static_cast<size_t>(glyphCount), sizeof(FontGlyph*), Glyph_CompareCode);
  // There is at least one glyph here, because a map without a space has had one added.
  first = glyphs[0]->code;
  last = first + count;
}

CFontKV::~CFontKV() {
  Clear();
  glyphCache.FreeCells();
}

// Glyph records and the page entry are used in place, inside the game data, so that data must
// outlive the font. Only the pointer array and the name are allocated here. The records are not
// sorted, so the file must list them in ascending code order for SearchGlyph to work.
void CFontKV::LoadFromChunk(const FontChunkRecord& r, const GameDataView& file) {
  Clear();
  pageEntry = reinterpret_cast<TexturePageEntry*>(const_cast<uint8_t*>(r.pageEntry));
  size = r.size;
  ascenderOffset = r.ascenderOffset;
  ascender = r.ascender;
  sdfSpread = r.sdfSpread;
  sdf = r.sdfSpread > 0 ? 1 : 0;
  bold = r.bold;
  italic = r.italic;
  first = static_cast<int32_t>(r.rangeWord & 0xFFFF);
  if ((r.rangeWord >> 16 & 0xFF) != 0) charset = static_cast<int32_t>(r.rangeWord >> 16 & 0xFF);
  // The top byte holds the level plus one, so that 0 can mean that none is given.
  if ((r.rangeWord >> 24) != 0) antialias = static_cast<int32_t>(r.rangeWord >> 24) - 1;
  last = static_cast<int32_t>(r.last);
  xScale = r.xScale;
  yScale = r.yScale;
  lineHeight = r.lineHeight;
  // Absent glyphs (offset 0) are left out, so that lookup meets only records.
  glyphs = static_cast<FontGlyph**>(std::calloc(r.glyphCount ? r.glyphCount : 1, sizeof(FontGlyph*)));
  glyphCount = 0;
  for (uint32_t i = 0; i < r.glyphCount; ++i) {
    const uint32_t at = FontData_GlyphOffset(r, i);
    if (at == 0) continue;
    glyphs[glyphCount++] = reinterpret_cast<FontGlyph*>(const_cast<uint8_t*>(file.Base() + at));
  }
  name = CopyText(r.fontName);
  // A record without a line height takes the height of its tallest glyph.
  if (lineHeight == 0)
    for (int32_t i = 0; i < glyphCount; ++i)
      if (glyphs[i]->height > lineHeight) lineHeight = glyphs[i]->height;
}

// Releases what the font owns and sets defaults; it can be called again, as each freed pointer is
// set to null. Records and entries that lie in game data are only forgotten, not freed.
void CFontKV::Clear() {
  std::free(name);
  name = nullptr;
  // FreeType reads a face opened from memory out of the caller's buffer, so the face has to be
  // closed before the file data is freed.
  if (glyphCache.face != nullptr) {
    Font_DoneFace(glyphCache.face);
    glyphCache.face = nullptr;
  }
  glyphCache.FreeCells();
  std::free(fontFileData);
  fontFileData = nullptr;
  fontFileSize = 0;
  std::free(ownedRecords_);
  ownedRecords_ = nullptr;
  std::free(glyphs);
  glyphs = nullptr;
  glyphCount = 0;
  // The ASCII table is recognised by array address and count. A later array could be given the
  // same address, so both are reset; a count of -1 matches no font.
  asciiFor_ = nullptr;
  asciiCountFor_ = -1;
  std::free(cells);
  cells = nullptr;
  glyphCache.fontCells = nullptr;
  glyphCache.fontCellCount = 0;
  // pageEntry may point at ownedEntry_, so both are cleared together, after the texture is gone.
  FreeTexture();
  delete ownedEntry_;
  ownedEntry_ = nullptr;
  pageEntry = nullptr;
  xScale = yScale = 1.0f;
  size = 12.0f;
  bold = italic = 0;
  first = 32;
  last = 128;
  spriteIndex = -1;
  addedSpace = 0;
  lineHeight = 0;
  valid = 1;
  effects.outlineColour = 0xFFFFFFFFu;
  // The fields are filled anew from here (the constructors and loads): a font
  // emptied is not the font it was.
  Changed();
}

// Quads waiting in the batch may still use this texture, so they are drawn before it is freed.
// Fonts from game data have textureId -1, which keeps their page, owned elsewhere, from being
// freed here.
void CFontKV::FreeTexture() {
  if (textureId >= 0) {
    GR_D3D_FlushBatch();
    GR_Texture_Free(textureId);
  }
  textureId = -1;
  glyphCache.texture = nullptr;
  glyphCache.pageId = -1;
}

// The meaning of the result depends on the font: the address of the page entry for one from game
// data, the page number for one with its own entry, else the texture id, which is -1 when there is
// none.
int64_t CFontKV::GetTexture() const {
  if (pageEntry != nullptr && pageEntry != ownedEntry_) return static_cast<int64_t>(reinterpret_cast<intptr_t>(pageEntry));
  if (pageEntry != nullptr) return pageEntry->page;
  return textureId;
}

int32_t CFontKV::TexturePageId() const { return pageEntry != nullptr ? pageEntry->page : textureId; }

// Glyph positions are relative to the font's rectangle on its page: with sourceX 512, a glyph at x
// 10 starts at texel 522. Without an entry the font has the page to itself and the offset is 0.
void CFontKV::EntryOffset(int32_t* ex, int32_t* ey) const {
  *ex = pageEntry != nullptr ? pageEntry->sourceX : 0;
  *ey = pageEntry != nullptr ? pageEntry->sourceY : 0;
}

// Returns an index rather than the glyph, because cells runs parallel to glyphs and needs the same
// index. A null element counts as code -1, below every real code; -1 is returned when nothing
// matches.
int32_t CFontKV::SearchGlyph(int32_t code) const {
  int32_t lo = 0, hi = glyphCount - 1;
  while (lo <= hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    const int32_t c = glyphs[mid] ? glyphs[mid]->code : -1;
    if (c == code) return mid;
    if (code < c)
      hi = mid - 1;
    else
      lo = mid + 1;
  }
  return -1;
}

// The first ASCII lookup after the glyph array or its count changes fills all 128 places at once,
// absent codes as -1. Other calls bisect directly.
int32_t CFontKV::IndexOfRest(int32_t code) {
  if (code >= 0 && code < 128 && (asciiFor_ != glyphs || asciiCountFor_ != glyphCount)) {
    for (int32_t c = 0; c < 128; ++c) asciiGlyph_[c] = SearchGlyph(c);
    asciiFor_ = glyphs;
    asciiCountFor_ = glyphCount;
    return asciiGlyph_[code];
  }
  return SearchGlyph(code);
}

FontGlyph* CFontKV::ResolveGlyph(int32_t found, int32_t code, bool cache) {
  if (found < 0 || glyphs[found] == nullptr) {
    // The fallback is looked up through GetGlyph, which may lead back here; this test ends the
    // chain with null when the font lacks the fallback too.
    if (code == static_cast<int32_t>(kFallbackGlyph)) return nullptr;
    return GetGlyph(static_cast<int32_t>(kFallbackGlyph), cache);
  }
  FontGlyph* g = glyphs[found];
  // Only fonts with a cell array keep images in the cache, and a glyph without an area, such as a
  // space, needs no cell. Measuring passes cache as false and so renders nothing.
  if (cache && cells != nullptr && g->width >= 1 && g->height >= 1) {
    if (g->x == kGlyphUncached && g->y == kGlyphUncached) {
      GlyphCacheCell* cell = glyphCache.AddGlyph(g, Font_FrameNumber(), antialias != 0);
      // Rendering a glyph writes its record (its place, and for a rasterised font its
      // advance and offsets), and may take the cell of another.
      Changed();
      // A glyph that did not get a cell leaves no cell behind; the one it had was taken.
      if (cell != nullptr && cell->glyph == g) cells[found] = cell;
    }
    GlyphCacheCell* cell = cells[found];
    // The stored cell may since have been taken over by another glyph, so it is stamped as used in
    // this frame only if it still belongs to this one.
    if (cell != nullptr && cell->glyph == g) cell->lastUsedFrame = Font_FrameNumber();
  }
  return g;
}

// Pairs are stored with the second glyph, in ascending order of the code before it. For "AV" the
// record of V is searched for the code of A.
const FontKerningPair* CFontKV::FindKerning(int32_t preceding, const FontGlyph* g) {
  if (g == nullptr || g->kerningCount <= 0) return nullptr;
  const FontKerningPair* pairs = g->Pairs();
  int32_t lo = 0, hi = g->kerningCount - 1;
  while (lo <= hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    const int32_t c = pairs[mid].code;
    if (c == preceding) return &pairs[mid];
    if (preceding < c)
      hi = mid - 1;
    else
      lo = mid + 1;
  }
  return nullptr;
}

int32_t CFontKV::GlyphAdvance(int32_t code) {
  const FontGlyph* g = GetGlyph(code, false);
  return g ? g->shift : 0;
}

// The width is cut to a whole number after each glyph, and the spacing after the last is not
// counted. Two glyphs of shift 7 at xScale 1.5 and spacing 1: 10.5 becomes 10, the next starts at
// 11, and 21.5 becomes 21. Kerning is not included.
int32_t CFontKV::TextWidth(const uint32_t* text, float spacing) {
  if (text == nullptr) return 0;
  int32_t total = 0, w = 0;
  for (const uint32_t* p = text; *p != 0; ++p) {
    const FontGlyph* g = GetGlyph(static_cast<int32_t>(*p), false);
    const float a = g ? g->shift : 0;
    w = static_cast<int32_t>(a * xScale + static_cast<float>(total));
    total = static_cast<int32_t>(static_cast<float>(w) + spacing);
  }
  return w;
}

// Adds in floating point with no rounding, so it can differ from TextWidth: two glyphs of shift 7
// at xScale 1.5 and spacing 1 give 22 here. Spacing counts only between two glyphs that are both
// measured.
float CFontKV::PrefixWidth(const uint32_t* text, int32_t count, float spacing) {
  if (text == nullptr || count < 1) return 0.0f;
  float w = 0.0f;
  for (int32_t i = 0; i < count && text[i] != 0; ++i) {
    const FontGlyph* g = GetGlyph(static_cast<int32_t>(text[i]), false);
    w += (g ? g->shift : 0) * xScale;
    if (i + 1 < count && text[i + 1] != 0) w += spacing;
  }
  return w;
}

// The inverse sizes turn texel positions into texture coordinates. On false the outputs are not
// filled and the caller must not draw.
bool CFontKV::GlyphTexture(Texture** texture, float* invW, float* invH, int32_t* ex, int32_t* ey) {
  const int32_t pageId = TexturePageId();
  if (pageId < 0) return false;
  TexturePage* p = GR_Texture_Get(pageId, false, false, false, true);
  if (p == nullptr || p->texture == nullptr) return false;
  *texture = p->texture;
  *invW = p->inverseWidth;
  *invH = p->inverseHeight;
  EntryOffset(ex, ey);
  return true;
}

// DrawGlyphs compares this before and after looking up a run; a change means that glyphs found
// earlier in the run may have lost their cells.
uint32_t g_Font_CacheAdds = 0;

void CFontKV::DrawGlyphs(float x, float y, const uint32_t* text, const FontLineStyle& s) {
  Texture* texture = nullptr;
  float invW = 1.0f, invH = 1.0f;
  int32_t ex = 0, ey = 0;
  if (text == nullptr) return;
  if (spriteIndex >= 0) {
    DrawSpriteGlyphs(x, y, text, s);
    return;
  }
  if (!GlyphTexture(&texture, &invW, &invH, &ex, &ey)) return;
  // A distance field image has a margin of this many texels around the glyph, so its quad starts
  // that much further left and up.
  const float sp = sdf ? static_cast<float>(sdfSpread) : 0.0f;
  const bool rotate = s.transformed && std::fabs(s.angle) >= 0.001f;
  const float a = s.angle * static_cast<float>(3.14159265358979323846 / 180.0);
  const float cs = rotate ? std::cos(a) : 1.0f, sn = rotate ? std::sin(a) : 0.0f;
  const float xs = s.xs, ys = s.ys;
  float penX = 0.0f;
  // Plain lines are raised by the ascender offset. Text elements start at the pen, or with
  // dropToLine move down: line height 20, ascender 14 and offset 0 give 6 at scale 1.
  const float penY = !s.spaced     ? -static_cast<float>(ascenderOffset) * ys
                     : s.dropToLine ? static_cast<float>(lineHeight - ascender - ascenderOffset) * ys
                                    : 0.0f;
  // A device that draws nothing takes the room of the quads alone (see below).
  const bool drawsNothing = GR_D3D_DrawsNothing();
  // The gradient is spread over the width at the font's own scale, and p advances at that scale
  // too, so the colours do not depend on the scale of the draw.
  const float W = s.gradient && !drawsNothing ? static_cast<float>(TextWidth(text, 0.0f)) : 0.0f;
  float p = 0.0f;
  const float z = g_DrawState.depth;
  const uint32_t plain = VertexColour(s.colour, s.alpha);
  // A gradient whose top corners share a colour, and whose bottom corners do.
  const bool level = s.gradient && s.c[0] == s.c[1] && s.c[3] == s.c[2];
  const uint32_t levelTop = level ? VertexColour(s.c[0] & 0xFFFFFF, s.alpha) : 0;
  const uint32_t levelBottom = level ? VertexColour(s.c[3] & 0xFFFFFF, s.alpha) : 0;
  // A corner's number takes bit 0 and bit 16 of its colour, changing two channels by at most one
  // step each.
  static const uint32_t kIds[4] = {0, 1, 0x10000, 0x10001};
  const FontGlyph* prev = nullptr;
  // Moves the pen by the kerning before g; true when g has an image to draw.
  auto place = [&](const FontGlyph* g) {
    if (prev != nullptr && g != nullptr) {
      if (const FontKerningPair* k = FindKerning(prev->code, g)) penX += k->amount * xs;
    }
    // A missing glyph is remembered as well, so no kerning is applied across the gap it leaves.
    prev = g;
    return g != nullptr && g->width * g->height > 0;
  };
  // The glyph's quad at the pen, its corners around it from the top left.
  // Glyph quads take a border of one texel for filtered sampling (distance fields,
  // linear filtering); point-sampled glyphs are drawn to their own pixels only (the
  // border would only add clear pixels to shade).
  const float pad = (sdf || GR_D3D_GetInterpolation()) ? 1.0f : 0.0f;
  auto quad = [&](const FontGlyph* g, VertexTex* v) {
    float l, t;
    // Transformed text scales the border along with the glyph; otherwise the top-left corner moves
    // out by the bare border. At scale 1 both give the same place.
    if (s.transformed) {
      l = penX + (g->offset - sp - pad) * xs;
      t = penY + (g->yoffset - sp - pad) * ys;
    } else {
      l = penX + (g->offset - sp) * xs - pad;
      t = penY + (g->yoffset - sp) * ys - pad;
    }
    const float r = l + (g->width + 2 * pad) * xs, b = t + (g->height + 2 * pad) * ys;
    // Corners run top left, top right, bottom right, bottom left; the colours and texture
    // coordinates below must keep this order.
    float px[4] = {l, r, r, l}, py[4] = {t, t, b, b};
    for (int i = 0; i < 4; ++i) {
      const float dx = px[i], dy = py[i];
      // Turns the corner about the start of the line. Screen y points down, so positive angles go
      // counter-clockwise: at 90 degrees a point 10 to the right ends up 10 above.
      px[i] = x + dx * cs + dy * sn;
      py[i] = y - dx * sn + dy * cs;
    }
    uint32_t col[4] = {plain, plain, plain, plain};
    if (s.gradient) {
      // f0 and f1 are the places of the glyph's left and right sides along the line. With W 40, p
      // 10 and an advance of 10 they are 0.25 and 0.5, so neighbouring glyphs meet in the same
      // colour.
      const float adv = g->shift * xScale;
      const float f0 = W != 0.0f ? p / W : 0.0f, f1 = W != 0.0f ? (p + adv) / W : 0.0f;
      // A mix of a colour with itself at a place between 0 and 1 is that colour.
      if (level && f0 >= 0.0f && f0 <= 1.0f && f1 >= 0.0f && f1 <= 1.0f) {
        col[0] = col[1] = levelTop;
        col[2] = col[3] = levelBottom;
      } else {
        col[0] = VertexColour(Colour_Merge(s.c[0], s.c[1], f0) & 0xFFFFFF, s.alpha);
        col[1] = VertexColour(Colour_Merge(s.c[0], s.c[1], f1) & 0xFFFFFF, s.alpha);
        col[2] = VertexColour(Colour_Merge(s.c[3], s.c[2], f1) & 0xFFFFFF, s.alpha);
        col[3] = VertexColour(Colour_Merge(s.c[3], s.c[2], f0) & 0xFFFFFF, s.alpha);
      }
    }
    if (g_DrawState.cornerId)
      for (int i = 0; i < 4; ++i) col[i] = (col[i] & ~0x10001u) | kIds[i];
    const float u0 = (ex + g->x - pad) * invW, v0 = (ey + g->y - pad) * invH;
    const float u1 = (ex + g->x + g->width + pad) * invW, v1 = (ey + g->y + g->height + pad) * invH;
    const float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
    for (int k = 0; k < 4; ++k) v[k] = VertexTex{us[k], vs[k], col[k], px[k], py[k], z};
  };
  // A missing glyph does not advance the pen, except by the spacing of text elements.
  auto advance = [&](const FontGlyph* g, uint32_t code) {
    if (g != nullptr) {
      penX += g->shift * xs;
      p += g->shift * xScale;
    }
    if (s.spaced) penX += s.charSpacing + (code == 32 ? s.wordSpacing : 0.0f);
  };
  // Glyphs are looked up a run at a time; when the run brought nothing new into the
  // glyph cache (the usual case) its quads are reserved with one request, else each
  // glyph is looked up again and drawn alone (a cell may have been taken over).
  constexpr int kRun = 128;
  FontGlyph* run[kRun];
  const uint32_t* c = text;
  while (*c != 0) {
    const uint32_t before = g_Font_CacheAdds;
    int n = 0, quads = 0;
    // A run ends at 128 glyphs or at the terminator, so 300 characters go as 128, 128 and 44. Pen
    // and previous glyph carry over, keeping kerning across the seam.
    for (; n < kRun && c[n] != 0; ++n) {
      run[n] = GetGlyph(static_cast<int32_t>(c[n]), true);
      // This test must match the one in place, or the quads written would not fill exactly the
      // room reserved.
      quads += run[n] != nullptr && run[n]->width * run[n]->height > 0;
    }
    if (g_Font_CacheAdds == before) {
      VertexTex* v = nullptr;
      // A run of spaces asks for no room and leaves v null; the loop below then only moves the
      // pen. If the request fails, the rest of the line is dropped.
      if (quads > 0 && (v = GR_D3D_AllocQuadsOf<VertexTex>(texture, quads, kQuadAround)) == nullptr) return;
      // The pen and the quads are of this call alone: with nothing drawn the
      // request is all the run leaves behind.
      if (drawsNothing) {
        c += n;
        continue;
      }
      for (int i = 0; i < n; ++i) {
        const FontGlyph* g = run[i];
        // The order matters: place applies the kerning, quad uses the resulting pen, and advance
        // then moves on to the next glyph.
        if (place(g)) {
          quad(g, v);
          v += 4;
        }
        advance(g, c[i]);
      }
    } else {
      for (int i = 0; i < n; ++i) {
        const FontGlyph* g = GetGlyph(static_cast<int32_t>(c[i]), true);
        if (place(g)) {
          VertexTex* v = GR_D3D_AllocQuadsOf<VertexTex>(texture, 1, kQuadAround);
          if (v == nullptr) return;
          quad(g, v);
        }
        advance(g, c[i]);
      }
    }
    c += n;
  }
}

void CFontKV::Draw(float x, float y, const uint32_t* text, uint32_t colour, float alpha) {
  FontLineStyle s;
  s.xs = xScale;
  s.ys = yScale;
  s.colour = colour;
  s.alpha = alpha;
  DrawGlyphs(x, y, text, s);
}

// The colours go clockwise from the top left, so c3 is the bottom right and c4 the bottom left.
void CFontKV::DrawColour(float x, float y, const uint32_t* text, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                         float alpha) {
  FontLineStyle s;
  s.xs = xScale;
  s.ys = yScale;
  s.gradient = true;
  s.c[0] = c1, s.c[1] = c2, s.c[2] = c3, s.c[3] = c4;
  s.alpha = alpha;
  DrawGlyphs(x, y, text, s);
}

// The given scales replace the font's own xScale and yScale in placing glyphs; they are not
// multiplied with them.
void CFontKV::DrawTransformed(float x, float y, const uint32_t* text, float xscale, float yscale, float angle,
                              uint32_t colour, float alpha) {
  FontLineStyle s;
  s.xs = xscale;
  s.ys = yscale;
  s.transformed = true;
  s.angle = angle;
  s.colour = colour;
  s.alpha = alpha;
  DrawGlyphs(x, y, text, s);
}

void CFontKV::DrawTransformedColour(float x, float y, const uint32_t* text, float xscale, float yscale, float angle,
                                    uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
  FontLineStyle s;
  s.xs = xscale;
  s.ys = yscale;
  s.transformed = true;
  s.angle = angle;
  s.gradient = true;
  s.c[0] = c1, s.c[1] = c2, s.c[2] = c3, s.c[3] = c4;
  s.alpha = alpha;
  DrawGlyphs(x, y, text, s);
}

// charSpacing follows each character and wordSpacing is added after code 32 when glyph quads are
// drawn.
void CFontKV::DrawSpaced(float x, float y, const uint32_t* text, uint32_t colour, float alpha, float charSpacing,
                         float wordSpacing, bool dropToLine) {
  FontLineStyle s;
  s.xs = xScale;
  s.ys = yScale;
  s.colour = colour;
  s.alpha = alpha;
  s.spaced = true;
  s.charSpacing = charSpacing;
  s.wordSpacing = wordSpacing;
  s.dropToLine = dropToLine;
  DrawGlyphs(x, y, text, s);
}

// Sprite fonts draw one sprite frame a glyph. Plain, gradient and transformed text
// place each frame by the sprite's origin like any sprite draw; text elements place
// the frame's top-left corner at the pen. The pen moves along the line's own x axis,
// turned with the text.
void CFontKV::DrawSpriteGlyphs(float x, float y, const uint32_t* text, const FontLineStyle& s) {
  // The sprite is fetched anew for each line, since the font holds only its index; if it no longer
  // exists, nothing is drawn.
  CSprite* spr = Sprite_Get(spriteIndex);
  if (spr == nullptr) return;
  const float xs = s.xs, ys = s.ys;
  const bool rotate = s.transformed && std::fabs(s.angle) >= 0.001f;
  const float angle = rotate ? s.angle : 0.0f;
  const float a = angle * static_cast<float>(3.14159265358979323846 / 180.0);
  const float cs = rotate ? std::cos(a) : 1.0f, sn = rotate ? std::sin(a) : 0.0f;
  float penX = 0.0f;
  float penY = !s.spaced     ? -static_cast<float>(ascenderOffset) * ys
               : s.dropToLine ? static_cast<float>(lineHeight - ascender - ascenderOffset) * ys
                              : 0.0f;
  const float ox = static_cast<float>(spr->xorigin) * xs, oy = static_cast<float>(spr->yorigin) * ys;
  // A sprite draw puts the origin at the given point, so moving the pen by the scaled origin
  // brings the frame's corner to where the text starts.
  if (s.spaced) {
    penX += ox;
    penY += oy;
  }
  // Gradient frames are drawn whole from their top-left corner: the pen moves back by the origin.
  if (s.gradient) {
    penX -= ox;
    penY -= oy;
  }
  // A device that draws nothing takes the room of the quads alone (see below).
  const bool drawsNothing = GR_D3D_DrawsNothing();
  const float W = s.gradient && !drawsNothing ? static_cast<float>(TextWidth(text, 0.0f)) : 0.0f;
  float p = 0.0f;
  for (const uint32_t* c = text; *c != 0; ++c) {
    const FontGlyph* g = GetGlyph(static_cast<int32_t>(*c), true);
    // Unlike in DrawGlyphs, a missing glyph here takes no room at all, not even the spacing of
    // text elements.
    if (g == nullptr) continue;
    const float adv = g->shift * xScale;
    // A space only moves the pen, even when the map gives it a frame.
    if (g->code != 32) {
      const float dx = penX + g->offset * xs, dy = penY + g->yoffset * ys;
      const float sx = x + dx * cs + dy * sn, sy = y - dx * sn + dy * cs;
      if (s.gradient) {
        const float f0 = W != 0.0f ? p / W : 0.0f, f1 = W != 0.0f ? (p + adv) / W : 0.0f;
        // width is the frame number here; the part drawn is the full size of the sprite.
        spr->DrawGeneral(g->width, 0, 0, static_cast<float>(spr->width), static_cast<float>(spr->height), sx, sy, xs,
                         ys, angle, Colour_Merge(s.c[0], s.c[1], f0) & 0xFFFFFF,
                         Colour_Merge(s.c[0], s.c[1], f1) & 0xFFFFFF, Colour_Merge(s.c[3], s.c[2], f1) & 0xFFFFFF,
                         Colour_Merge(s.c[3], s.c[2], f0) & 0xFFFFFF, s.alpha);
      } else {
        spr->Draw(g->width, sx, sy, xs, ys, angle, s.colour, s.alpha);
      }
    }
    penX += g->shift * xs + (s.spaced ? s.charSpacing : 0.0f);
    p += adv;
  }
}
