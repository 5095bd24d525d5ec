// Fonts rasterised at run time: a font file read through FreeType into glyph
// records with metrics and kerning, and the glyph cache that renders each glyph
// into a cell of the font's cache page the first time it is drawn.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/File/LoadSave.h"
#include "DU_Vodire/Files/Font/Font_Class.h"
#include "DU_Vodire/Files/Graphics/Graphics_Texture.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/TexturesM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "DU_Vodire/Files/Runner/Console.h"

namespace {

FT_Library s_library = nullptr;

// The system font folder is a Linux one here: the usual TrueType and OpenType
// folders, searched in order.
const char* const kSystemFontFolders[] = {"/usr/share/fonts/truetype/", "/usr/share/fonts/truetype/dejavu/",
                                          "/usr/share/fonts/opentype/noto/", "/usr/share/fonts/opentype/"};

// A name for the system folders is a plain file name: no folders, no way out.
bool PlainName(const char* name) {
  return name != nullptr && *name != '\0' && std::strchr(name, '/') == nullptr && std::strcmp(name, "..") != 0 &&
         std::strcmp(name, ".") != 0;
}

// Tries each folder with the name as given and then with .ttf added. On success out holds the path
// that was found; a path too long for the buffer ends the search with false.
bool SystemFontPath(const char* name, char* out, size_t size) {
  if (!PlainName(name)) return false;
  for (const char* folder : kSystemFontFolders) {
    for (const char* ext : {"", ".ttf"}) {
      const int n = std::snprintf(out, size, "%s%s%s", folder, name, ext);
      if (n < 0 || static_cast<size_t>(n) >= size) return false;
      if (LoadSave_PathExists(out)) return true;
    }
  }
  return false;
}

// Converts 26.6 fixed point to whole pixels, rounding up: 64 gives 1, 65 gives 2 and -65 gives -1.
int32_t Fixed(FT_Pos v) { return static_cast<int32_t>((v + 63) >> 6); }

}  // namespace

void* Font_FreeTypeLibrary() { return s_library; }

bool Font_FreeTypeStart() {
  if (s_library != nullptr) return true;
  const FT_Error e = FT_Init_FreeType(&s_library);
  if (e != 0) {
    g_MainConsole->Output("Error while initialising FreeType %d\n", e);
    s_library = nullptr;
    return false;
  }
  // A failed query is logged but does not fail the start; g_Font_FreeTypeSpread then keeps the
  // value it had.
  FT_Int spread = 8;
  const FT_Error p = FT_Property_Get(s_library, "bsdf", "spread", &spread);
  if (p != 0)
    g_MainConsole->Output("Couldn't get SDF spread value from FreeType %d\n", p);
  else
    g_Font_FreeTypeSpread = spread;
  return true;
}

// FT_Done_FreeType also destroys the faces still open. Clearing the pointer makes a later
// Font_DoneFace do nothing instead of freeing such a face twice.
void Font_FreeTypeStop() {
  if (s_library != nullptr) FT_Done_FreeType(s_library);
  s_library = nullptr;
}

void Font_DoneFace(void* face) {
  if (face != nullptr && s_library != nullptr) FT_Done_Face(static_cast<FT_Face>(face));
}

bool SystemFont_Exists(const char* name) {
  char path[2048];
  return SystemFontPath(name, path, sizeof path);
}

uint8_t* SystemFont_Read(const char* name, uint32_t* size) {
  char path[2048];
  if (!SystemFontPath(name, path, sizeof path)) return nullptr;
  return LoadSave_ReadWholeFile(path, size);
}

// Looks for the file among the save files, then the bundle, then the system fonts, and takes the
// first match. A false return leaves what was set so far, such as the file copy and the face, in
// the font's fields.
bool CFontKV::LoadFreeType() {
  Changed();
  uint32_t bytes = 0;
  uint8_t* data = nullptr;
  if (LoadSave_SaveFileExists(name))
    data = LoadSave_ReadSaveFile(name, &bytes);
  else if (LoadSave_FileExists(name))
    data = LoadSave_ReadBundleFile(name, &bytes);
  else if (SystemFont_Exists(name))
    data = SystemFont_Read(name, &bytes);
  if (data == nullptr) {
    g_MainConsole->Output("FreeType :: unable to find font file %s\n", name ? name : "");
    return false;
  }
  // The file stays with the font for the face's lifetime (a copy in our own heap).
  fontFileData = static_cast<uint8_t*>(std::malloc(bytes ? bytes : 1));
  std::memcpy(fontFileData, data, bytes);
  fontFileSize = bytes;
  MemoryManager::Free(data);
  if (s_library == nullptr) {
    g_MainConsole->Output("FreeType :: error = %08x(%d) :: Unable to open font file %s\n", 0, 0, name);
    return false;
  }
  FT_Face face = nullptr;
  FT_Error e = FT_New_Memory_Face(s_library, fontFileData, static_cast<FT_Long>(fontFileSize), 0, &face);
  if (e != 0) {
    g_MainConsole->Output("FreeType :: error = %08x(%d) :: Unable to open font file %s\n", e, e, name);
    return false;
  }
  glyphCache.face = face;
  // The size is in points at 96 dpi, passed in 1/64 units: size 12 becomes 768 and renders at 12 *
  // 96 / 72 = 16 pixels per em. The zero width means the same as the height.
  e = FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(size * 64.0f), 96, 96);
  if (e != 0) {
    g_MainConsole->Output("FreeType :: error = %08x(%d) :: Unable to set font pixel size\n", e, e);
    return false;
  }
  e = FT_Select_Charmap(face, FT_ENCODING_UNICODE);
  if (e != 0) {
    g_MainConsole->Output("FreeType :: error = %08x(%d) :: Unable to select unicode font character map\n", e, e);
    return false;
  }
  // Character codes of the charmap: those below 0x10000 get a slot.
  std::vector<FT_ULong> codes;
  // Counts characters above 0xFFFF too, although they get no record; the total serves to size the
  // cache page below.
  int32_t walked = 0;
  {
    FT_UInt index = 0;
    for (FT_ULong c = FT_Get_First_Char(face, &index); index != 0; c = FT_Get_Next_Char(face, c, &index)) {
      ++walked;
      if (c < 0x10000) codes.push_back(c);
    }
  }
  const bool kerning = FT_HAS_KERNING(face);
  const FT_Pos asc = face->size->metrics.ascender;
  std::vector<uint8_t> block;
  std::vector<size_t> at;
  // Appends one record and its pairs to the block. Offsets are kept rather than pointers because
  // the vector may move its memory as it grows.
  auto add = [&](const FontGlyph& g, const std::vector<FontKerningPair>& pairs) {
    at.push_back(block.size());
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&g);
    block.insert(block.end(), p, p + sizeof g);
    const uint8_t* q = reinterpret_cast<const uint8_t*>(pairs.data());
    block.insert(block.end(), q, q + pairs.size() * sizeof(FontKerningPair));
  };
  // Slot 0: a space.
  {
    int16_t shift = 0;
    // A face without a space yields glyph index 0 here, so the advance is then that of its
    // missing-glyph shape.
    if (FT_Load_Glyph(face, FT_Get_Char_Index(face, 32), FT_LOAD_DEFAULT) == 0)
      shift = static_cast<int16_t>(Fixed(face->glyph->advance.x));
    add(FontGlyph{32, 0, 0, 0, 0, shift, 0, 0, 0}, {});
  }
  std::vector<FontKerningPair> pairs;
  pairs.reserve(128);
  for (FT_ULong c : codes) {
    const FT_UInt gi = FT_Get_Char_Index(face, c);
    pairs.clear();
    // Pairs are looked up for codes within first to last, since the work grows with the square of
    // their number: 95 codes already need 9025 lookups. Codes outside the range still get a
    // record, with no pairs.
    if (kerning && static_cast<int64_t>(c) >= first && static_cast<int64_t>(c) <= last) {
      for (FT_ULong p : codes) {
        if (static_cast<int64_t>(p) < first || static_cast<int64_t>(p) > last) continue;
        FT_Vector k{};
        if (FT_Get_Kerning(face, FT_Get_Char_Index(face, p), gi, FT_KERNING_DEFAULT, &k) == 0 && k.x != 0)
          pairs.push_back(FontKerningPair{static_cast<uint16_t>(p), static_cast<int16_t>(Fixed(k.x))});
      }
    }
    // The place stays uncached until AddGlyph renders the glyph. The pair count is capped at 32767
    // to fit its signed field, and the resize below cuts the list to match, as Pairs() relies on
    // the count.
    FontGlyph g{static_cast<uint16_t>(c), kGlyphUncached, kGlyphUncached, 0, 0, 0, 0, 0,
                static_cast<int16_t>(std::min<size_t>(pairs.size(), 0x7FFF))};
    if (FT_Load_Glyph(face, gi, FT_LOAD_DEFAULT) == 0) {
      const FT_Glyph_Metrics& m = face->glyph->metrics;
      g.width = static_cast<uint16_t>(Fixed(m.width));
      // The height runs from the ascender line to the glyph's bottom, not just over its image.
      // With ascender 1024, bearing 512 and height 640 it is (1024 + 63 + 128) >> 6 = 18 pixels. A
      // negative result becomes 0 before the unsigned cast.
      g.height = static_cast<uint16_t>(std::max<int32_t>(0, static_cast<int32_t>((asc + 63 + m.height - m.horiBearingY) >> 6)));
      g.shift = static_cast<int16_t>(Fixed(face->glyph->advance.x));
      g.offset = static_cast<int16_t>(Fixed(m.horiBearingX));
    }
    pairs.resize(static_cast<size_t>(g.kerningCount));
    add(g, pairs);
  }
  // Records vary in length, 18 bytes plus 4 per pair, so they are reached through the pointer
  // list. Those pointers are made once the block has its final address.
  ownedRecords_ = static_cast<uint8_t*>(std::malloc(block.size()));
  std::memcpy(ownedRecords_, block.data(), block.size());
  glyphCount = static_cast<int32_t>(at.size());
  glyphs = static_cast<FontGlyph**>(std::calloc(static_cast<size_t>(glyphCount), sizeof(FontGlyph*)));
  for (int32_t i = 0; i < glyphCount; ++i) glyphs[i] = reinterpret_cast<FontGlyph*>(ownedRecords_ + at[static_cast<size_t>(i)]);
  // The space was put in front of the charmap's codes, so the list has to be sorted before codes
  // are searched by halving.
  std::qsort(glyphs, static_cast<size_t>(glyphCount), sizeof(FontGlyph*), Glyph_CompareCode);
  lineHeight = Fixed(face->size->metrics.height);
  // The cache page: at most about four cells per glyph of the face.
  int64_t D = g_Font_TexturePageSize > 0 ? g_Font_TexturePageSize : 1024;
  // The 4 added pixels are the padding of 2 on both sides of a cell.
  const int64_t w0 = Fixed(face->size->metrics.max_advance) + 4, h0 = Fixed(face->size->metrics.height) + 4;
  // The extra one is for the added space. For example, cells of 20 by 24 pixels and n = 101 shrink
  // a 1024 page to 512 (546 cells, still over 404) and then to 256 (136 cells), where halving
  // stops.
  const int64_t n = 1 + walked;
  while (D > 1 && D * D / std::max<int64_t>(1, w0 * h0) > 4 * n) D /= 2;
  // Distance fields of a font added at run time start with FreeType's spread.
  if (sdfSpread <= 0) sdfSpread = g_Font_FreeTypeSpread;
  glyphCache.spread = sdfSpread;
  const int32_t page = GR_Texture_CreateEmpty(static_cast<int32_t>(D), static_cast<int32_t>(D), false, kTexFmtRGBA8);
  TexturePage* tp = page >= 0 ? GR_Texture_Get(page, false, false, true, false) : nullptr;
  if (tp == nullptr || tp->texture == nullptr || tp->texture->memory == nullptr) {
    // The page may exist without usable memory, so it is released here before its id is lost.
    if (page >= 0) GR_Texture_Free(page);
    ZRError("Couldn't initialise glyph cache due to missing texture");
    return false;
  }
  glyphCache.pageId = page;
  glyphCache.texture = tp->texture;
  glyphCache.textureWidth = static_cast<int32_t>(tp->texture->width);
  glyphCache.textureHeight = static_cast<int32_t>(tp->texture->height);
  // A cell size of -1 is smaller than even an empty image, so the first glyph rendered makes
  // AddGlyph lay out the cells.
  glyphCache.cellWidth = glyphCache.cellHeight = -1;
  uint32_t* px = reinterpret_cast<uint32_t*>(tp->texture->memory);
  std::fill(px, px + size_t(tp->texture->width) * tp->texture->height, 0x00FFFFFFu);
  // A non-null cells array is what IsFreeType tests. It is set after the last failure exit, so a
  // failed load does not count as a rasterised font.
  cells = static_cast<GlyphCacheCell**>(std::calloc(static_cast<size_t>(glyphCount), sizeof(GlyphCacheCell*)));
  glyphCache.fontCells = cells;
  glyphCache.fontCellCount = glyphCount;
  textureId = page;
  return true;
}

// Deletes the cells without touching the glyphs they held. Reset marks those glyphs uncached
// first, while the list can still be walked.
void GlyphCache::FreeCells() {
  for (GlyphCacheCell* c = head; c != nullptr;) {
    GlyphCacheCell* next = c->next;
    delete c;
    c = next;
  }
  head = tail = nullptr;
  cellCount = 0;
}

void GlyphCache::Reset() {
  // Quads already queued may still refer to the present cell images, so they are drawn before the
  // layout changes.
  GR_D3D_FlushBatch();
  for (GlyphCacheCell* c = head; c != nullptr; c = c->next) {
    if (c->glyph != nullptr) c->glyph->x = c->glyph->y = kGlyphUncached;
    c->glyph = nullptr;
  }
  FreeCells();
  // The cells were just deleted, so the font's pointers to them must go as well.
  if (fontCells != nullptr) std::fill(fontCells, fontCells + fontCellCount, nullptr);
  // Before the first glyph there is no cell size, and the cache stays without cells. SetSDF on a
  // font not yet drawn ends here.
  if (cellWidth < 1 || cellHeight < 1) return;
  const int32_t stepX = cellWidth + 2 * padX, stepY = cellHeight + 2 * padY;
  // A 256 by 256 page with cells of 16 by 20 has steps of 20 and 24, giving 12 columns and 10
  // rows, 120 cells. At least one cell is made even when it exceeds the page; the bounds check in
  // AddGlyph turns that case away.
  cellCount = std::max(1, (textureHeight / stepY) * (textureWidth / stepX));
  int32_t x = padX, y = padY;
  for (int32_t i = 0; i < cellCount; ++i) {
    GlyphCacheCell* c = new GlyphCacheCell;
    c->x = x;
    c->y = y;
    c->previous = tail;
    if (tail != nullptr) tail->next = c; else head = c;
    tail = c;
    x += stepX;
    // Starts a new row when the next cell and its padding would pass the right edge. With a 256
    // page and width 16 the last start allowed is 238, so x = 222 is the twelfth cell and 242
    // wraps.
    if (x > textureWidth - padX - cellWidth) {
      x = padX;
      y += stepY;
    }
  }
}

// Renders a glyph into the least recently used cell and moves that cell to the head. It returns
// null when there is nothing to render with or no cell. It compares frame but does not stamp the
// cell, and it leaves fontCells unset for the new glyph, so both fall to the caller.
GlyphCacheCell* GlyphCache::AddGlyph(FontGlyph* glyph, uint32_t frame, bool antialias) {
  ++g_Font_CacheAdds;
  FT_Face f = static_cast<FT_Face>(face);
  if (f == nullptr || texture == nullptr || texture->memory == nullptr) return nullptr;
  bool rendered = false;
  if (FT_Load_Glyph(f, FT_Get_Char_Index(f, glyph->code), FT_LOAD_DEFAULT) == 0 &&
      FT_Render_Glyph(f->glyph, antialias ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) == 0) {
    rendered = true;
    // The distance field is made from the bitmap just rendered, which is why the spread is set on
    // the "bsdf" module.
    if (sdf) (void)FT_Render_Glyph(f->glyph, FT_RENDER_MODE_SDF);
  }
  const FT_Bitmap& bm = f->glyph->bitmap;
  int32_t top = 0;
  if (rendered) {
    // Blank rows between the ascender line and the top of the image: ascender 1024 and bearing 640
    // give (384 + 63) >> 6 = 6. It is negative for a glyph that rises above the ascender.
    top = static_cast<int32_t>((f->size->metrics.ascender - f->glyph->metrics.horiBearingY + 63) >> 6);
    const int32_t needW = static_cast<int32_t>(bm.width), needH = static_cast<int32_t>(bm.rows) + std::max(top, 0);
    // Cells share one size that only grows here. Growing it lays the page out anew and drops the
    // glyphs cached so far, which are rendered again when next needed.
    if (cellWidth < needW || cellHeight < needH) {
      cellWidth = std::max(cellWidth, needW);
      cellHeight = std::max(cellHeight, needH);
      Reset();
    }
  }
  if (tail == nullptr) return nullptr;
  GlyphCacheCell* cell = tail;
  // With a single cell the tail is also the head; relinking it would follow its null previous
  // pointer.
  if (cell != head) {
    tail = cell->previous;
    tail->next = nullptr;
    cell->previous = nullptr;
    cell->next = head;
    head->previous = cell;
    head = cell;
  }
  // The cell's old glyph loses its place. If the cell was used in this frame, queued quads may
  // still need its image, so they are drawn before the pixels are overwritten.
  if (cell->glyph != nullptr) {
    if (cell->lastUsedFrame == frame) GR_D3D_FlushBatch();
    cell->glyph->x = cell->glyph->y = kGlyphUncached;
  }
  cell->glyph = glyph;
  glyph->x = static_cast<uint16_t>(cell->x);
  glyph->y = static_cast<uint16_t>(cell->y);
  const int32_t ax = cell->x - padX, ay = cell->y - padY, aw = cellWidth + 2 * padX, ah = cellHeight + 2 * padY;
  // A cell that does not fit the page, padding included, is handed back without a glyph, and the
  // glyph stays marked uncached.
  if (ax < 0 || ay < 0 || ax + aw > textureWidth || ay + ah > textureHeight) {
    g_MainConsole->Output(
        "ERROR: Font cache too small for font glyph - cache size is %dx%d, glyph bounds are %d,%d to %d,%d\n",
        textureWidth, textureHeight, ax, ay, ax + aw, ay + ah);
    glyph->x = glyph->y = kGlyphUncached;
    cell->glyph = nullptr;
    return cell;
  }
  uint32_t* px = reinterpret_cast<uint32_t*>(texture->memory);
  // Clears the padding along with the cell, so no remains of an earlier, larger glyph show at the
  // edges. The colour stays white and only alpha is zero.
  for (int32_t row = 0; row < ah; ++row)
    std::fill(px + size_t(ay + row) * textureWidth + ax, px + size_t(ay + row) * textureWidth + ax + aw, 0x00FFFFFFu);
  // A glyph that failed to render keeps its blank cell and the metrics from loading.
  if (!rendered) {
    GR_D3D_UpdateTextureRegion(texture, ax, ay, aw, ah);
    return cell;
  }
  // From here the record describes the rendered image, replacing the metrics measured in
  // LoadFreeType.
  glyph->width = static_cast<uint16_t>(bm.width);
  glyph->shift = static_cast<int16_t>(Fixed(f->glyph->advance.x));
  glyph->offset = static_cast<int16_t>(Fixed(f->glyph->metrics.horiBearingX));
  // A glyph above the ascender keeps the overshoot in yoffset, and its image starts at the cell's
  // first row. With ascender 1024 and bearing 1216, top is (-192 + 63) >> 6 = -3.
  if (top < 0) {
    glyph->yoffset = static_cast<int16_t>(top);
    top = 0;
  }
  // The height includes the blank rows above the image, so the glyph can be placed from the
  // ascender line.
  glyph->height = static_cast<uint16_t>(bm.rows + top);
  const int32_t rows = std::min<int32_t>(static_cast<int32_t>(bm.rows), cellHeight - top);
  const int32_t cols = std::min<int32_t>(static_cast<int32_t>(bm.width), cellWidth);
  for (int32_t r = 0; r < rows; ++r) {
    // Rows are pitch bytes apart, which can differ from the width because of packing or row
    // padding.
    const uint8_t* src = bm.buffer + static_cast<ptrdiff_t>(r) * bm.pitch;
    uint32_t* dst = px + size_t(cell->y + top + r) * textureWidth + cell->x;
    for (int32_t c = 0; c < cols; ++c) {
      uint32_t a;
      switch (bm.pixel_mode) {
        // Eight pixels share a byte, leftmost in the highest bit: column 10 is bit 5 of byte 1.
        case FT_PIXEL_MODE_MONO: a = (src[c >> 3] >> (7 - (c & 7)) & 1) ? 255 : 0; break;
        case FT_PIXEL_MODE_GRAY:
        case FT_PIXEL_MODE_LCD:
        case FT_PIXEL_MODE_LCD_V: a = src[c]; break;
        case FT_PIXEL_MODE_GRAY2: a = ((src[c >> 2] >> (6 - 2 * (c & 3))) & 3) * 63; break;
        case FT_PIXEL_MODE_GRAY4: a = ((src[c >> 1] >> (4 - 4 * (c & 1))) & 15) * 7; break;
        default: continue;
      }
      // Coverage goes into alpha over white, so 128 becomes 0x80FFFFFF and the colour can come
      // from the text being drawn.
      dst[c] = a << 24 | 0x00FFFFFFu;
    }
  }
  GR_D3D_UpdateTextureRegion(texture, ax, ay, aw, ah);
  return cell;
}

// Has no effect on fonts without a glyph cache. Switching the mode empties the cache, because
// plain and distance-field images cannot serve for each other.
void CFontKV::SetSDF(bool on) {
  if (cells == nullptr) return;
  Changed();
  sdf = on ? 1 : 0;
  if ((glyphCache.sdf != 0) != on) {
    glyphCache.sdf = on ? 1 : 0;
    glyphCache.Reset();
  }
}

void CFontKV::SetSDFSpread(int32_t spread) {
  if (cells == nullptr) return;
  Changed();
  sdfSpread = spread;
  if (glyphCache.spread != spread) {
    glyphCache.spread = spread;
    // Plain coverage images do not depend on the spread, so they are kept. The new value reaches
    // FreeType through Font_SDF_Begin.
    if (glyphCache.sdf) glyphCache.Reset();
  }
}
