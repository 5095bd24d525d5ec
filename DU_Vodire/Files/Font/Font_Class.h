// CFontKV: one font resource -- its glyphs with their metrics, their place on a
// texture and their kerning pairs, and the rules to measure and draw text in it.
// Three kinds share the class: fonts of the game data (glyph records used in
// place in the loaded image, images on one page entry), fonts rasterised at run
// time from a TrueType/OpenType file (records owned here, images rendered on
// demand into the glyph cache), and the built-in default font made from a
// description compiled into the program.
//
// Text reaches a font as zero-terminated UTF-32; glyphs are keyed by 16-bit code
// points, so a character above U+FFFF draws the fallback glyph U+25AF.
// Main thread only.
#pragma once

#include <cstdint>

#include "DU_Vodire/Files/Font/Font_Effects.h"

struct TexturePageEntry;
struct Texture;
struct FontChunkRecord;
class GameDataView;

#pragma pack(push, 1)
struct FontKerningPair {
  uint16_t code;  // the preceding character
  int16_t amount;
};
// 18 bytes, then kerningCount pairs; also the file layout.
struct FontGlyph {
  uint16_t code;
  uint16_t x, y;  // 0xFFFF, 0xFFFF: not in the glyph cache
  uint16_t width, height;
  int16_t shift, offset, yoffset;
  int16_t kerningCount;
  const FontKerningPair* Pairs() const { return reinterpret_cast<const FontKerningPair*>(this + 1); }
};
#pragma pack(pop)
static_assert(sizeof(FontGlyph) == 18 && sizeof(FontKerningPair) == 4);

constexpr uint16_t kGlyphUncached = 0xFFFF;
constexpr uint32_t kFallbackGlyph = 0x25AF;

// The compiled-in description of the built-in default font.
struct BuiltinGlyphDesc {
  uint16_t code, x, y, width, height;
  int16_t shift, offset, kerningCount;
  const FontKerningPair* pairs;
};
struct BuiltinFontDesc {
  const char* resourceName;
  const char* fontName;
  float size;
  uint8_t bold, italic;
  uint32_t rangeWord;
  uint32_t last;
  float xScale, yScale;
  int32_t glyphCount;
  const BuiltinGlyphDesc* glyphs;
  const uint8_t* png;
  uint32_t pngSize;
};
// Generated at build time from the system's monospaced font.
extern const BuiltinFontDesc g_BuiltinFontDesc;

struct GlyphCacheCell {
  GlyphCacheCell* next = nullptr;      // towards the tail
  GlyphCacheCell* previous = nullptr;  // towards the head
  FontGlyph* glyph = nullptr;
  int32_t x = 0, y = 0;
  uint32_t lastUsedFrame = 0;
};

struct GlyphCache {
  GlyphCacheCell* head = nullptr;  // most recently used
  GlyphCacheCell* tail = nullptr;  // least recently used
  Texture* texture = nullptr;
  void* face = nullptr;  // FT_Face
  int32_t pageId = -1;
  int32_t cellCount = 0;
  int32_t cellWidth = -1, cellHeight = -1;
  int32_t textureWidth = 0, textureHeight = 0;
  int32_t padX = 2, padY = 2;
  uint8_t sdf = 0;
  int32_t spread = 0;
  // The font's per-glyph cell pointers, emptied when the cells are laid out anew.
  GlyphCacheCell** fontCells = nullptr;
  int32_t fontCellCount = 0;

  void Reset();
  GlyphCacheCell* AddGlyph(FontGlyph* glyph, uint32_t frame, bool antialias);
  void FreeCells();
};

// The frame number the glyph cache stamps cells with (advanced once a frame).
uint32_t Font_FrameNumber();
// Glyphs brought into any glyph cache so far (a draw reserves a run's quads at once
// only when the run brought none in).
extern uint32_t g_Font_CacheAdds;
// font_texture_page_size: the largest glyph cache page.
extern int32_t g_Font_TexturePageSize;
// The font_add anti-aliasing switch.
extern bool g_Font_AddAntialias;

// A value no font has had before (see CFontKV::version).
uint64_t Font_NextVersion();

// How one line is drawn: scale, rotation, plain colour or corner gradient.
struct FontLineStyle {
  float xs = 1.0f, ys = 1.0f;
  bool transformed = false;
  float angle = 0.0f;
  bool gradient = false;
  uint32_t c[4] = {};
  uint32_t colour = 0xFFFFFF;
  float alpha = 1.0f;
  // Text elements: extra space after every glyph and after a space, the pen
  // starting on the line's top (or dropped to the baseline) instead of above it.
  bool spaced = false;
  float charSpacing = 0.0f, wordSpacing = 0.0f;
  bool dropToLine = false;
};

class CFontKV {
 public:
  CFontKV();
  CFontKV(const char* path, float size, uint8_t bold, uint8_t italic, int32_t first, int32_t last);
  explicit CFontKV(const BuiltinFontDesc& desc);
  // A sprite font: glyph i is frame i of the sprite for the i-th character of the
  // UTF-8 map (a space is added when the map has none, as wide as the widest
  // glyph). Proportional glyphs are as wide as their frame's opaque pixels, else
  // as the sprite; separation is added to every advance. Invalid when the sprite
  // is missing or has no frames.
  CFontKV(int32_t sprite, const char* map, bool proportional, int32_t separation);
  virtual ~CFontKV();
  CFontKV(const CFontKV&) = delete;
  CFontKV& operator=(const CFontKV&) = delete;

  void Clear();
  // Fills the font from a checked record of the game data's FONT chunk.
  void LoadFromChunk(const FontChunkRecord& record, const GameDataView& file);
  bool LoadFreeType();

  const char* GetFontName() const { return name; }
  float GetSize() const { return size; }
  bool IsBold() const { return bold != 0; }
  bool IsItalic() const { return italic != 0; }
  int32_t GetFirst() const { return first; }
  int32_t GetLast() const { return last; }
  int32_t GetSDFSpread() const { return sdfSpread; }
  bool IsSDF() const { return sdf != 0; }
  bool IsFreeType() const { return cells != nullptr; }
  int64_t GetTexture() const;
  int32_t LineHeight() const { return static_cast<int32_t>(static_cast<float>(lineHeight) * yScale); }
  void FreeTexture();
  // The texture page the glyph images lie on, -1 for none; (ex, ey) the page entry's place.
  int32_t TexturePageId() const;
  void EntryOffset(int32_t* ex, int32_t* ey) const;

  // The glyph of a code, else the fallback glyph (null when that is missing too).
  // With cache, a rasterised font renders the glyph into its glyph cache when it
  // is not there and marks its cell used this frame. A glyph found in a font
  // without a glyph cache is the whole answer, and is given here in line (text
  // is drawn and measured a glyph at a time).
  FontGlyph* GetGlyph(int32_t code, bool cache) {
    const int32_t found = GlyphIndex(code);
    if (found >= 0 && glyphs[found] != nullptr && !(cache && cells != nullptr)) return glyphs[found];
    return ResolveGlyph(found, code, cache);
  }
  static const FontKerningPair* FindKerning(int32_t preceding, const FontGlyph* glyph);
  int32_t GlyphAdvance(int32_t code);
  int32_t TextWidth(const uint32_t* text, float spacing);
  float PrefixWidth(const uint32_t* text, int32_t count, float spacing);

  void Draw(float x, float y, const uint32_t* text, uint32_t colour, float alpha);
  void DrawColour(float x, float y, const uint32_t* text, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                  float alpha);
  void DrawTransformed(float x, float y, const uint32_t* text, float xscale, float yscale, float angle, uint32_t colour,
                       float alpha);
  void DrawTransformedColour(float x, float y, const uint32_t* text, float xscale, float yscale, float angle,
                             uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);

  // Text of a text element: charSpacing after every glyph, wordSpacing also after a
  // space; the pen starts at y (dropped to the baseline when dropToLine is set).
  void DrawSpaced(float x, float y, const uint32_t* text, uint32_t colour, float alpha, float charSpacing,
                  float wordSpacing, bool dropToLine);
  bool IsSpriteFont() const { return spriteIndex >= 0; }

  void SetSDF(bool on);
  void SetSDFSpread(int32_t spread);

  // Moved to a value no font had before by every change to the glyph list, a glyph
  // record or the metrics: what was worked out from the font at one version (the
  // lines of a text and their widths) holds while the version stays. Whatever
  // writes the fields below calls Changed.
  uint64_t version = Font_NextVersion();
  void Changed() { version = Font_NextVersion(); }

  // Fields, in the order of the resource.
  char* name = nullptr;
  TexturePageEntry* pageEntry = nullptr;
  FontGlyph** glyphs = nullptr;
  uint8_t* fontFileData = nullptr;
  GlyphCache glyphCache;
  GlyphCacheCell** cells = nullptr;
  uint32_t fontFileSize = 0;
  float size = 12.0f;
  int32_t ascenderOffset = 0;
  int32_t ascender = 0;
  int32_t sdfSpread = 0;
  FontEffectSettings effects;
  int32_t charset = 0;
  int32_t antialias = 0;
  int32_t first = 32, last = 128;
  int32_t spriteIndex = -1;
  int32_t lineHeight = 0;
  int32_t textureId = -1;
  int32_t glyphCount = 0;
  float xScale = 1.0f, yScale = 1.0f;
  uint8_t bold = 0, italic = 0;
  uint8_t valid = 1;
  uint8_t sdf = 0;
  uint8_t addedSpace = 0;  // a sprite font whose map had no space

 private:
  void DrawSpriteGlyphs(float x, float y, const uint32_t* text, const FontLineStyle& style);
  bool GlyphTexture(Texture** texture, float* invW, float* invH, int32_t* ex, int32_t* ey);
  void DrawGlyphs(float x, float y, const uint32_t* text, const FontLineStyle& style);

  // The place of a code in the sorted glyph list (-1 for none), by halving.
  int32_t SearchGlyph(int32_t code) const;
  // The place of a code in the glyph list: a code below 128 from the table of
  // their places while it is current and its entry still holds that code, else
  // by IndexOfRest.
  int32_t GlyphIndex(int32_t code) {
    if (code >= 0 && code < 128 && asciiFor_ == glyphs && asciiCountFor_ == glyphCount) {
      const int32_t found = asciiGlyph_[code];
      if (found < 0 || (glyphs[found] != nullptr && glyphs[found]->code == code)) return found;
    }
    return IndexOfRest(code);
  }
  // GlyphIndex where the table does not answer: a code below 128 in a list the
  // table was not made for reads the table made anew; any other code, or one
  // whose entry no longer holds it (a list changed in place: the same block, the
  // same length), is searched.
  int32_t IndexOfRest(int32_t code);
  // GetGlyph's answer for the place found: the fallback glyph for none, and the
  // glyph cache's work.
  FontGlyph* ResolveGlyph(int32_t found, int32_t code, bool cache);

  uint8_t* ownedRecords_ = nullptr;   // glyph records of rasterised and built-in fonts
  TexturePageEntry* ownedEntry_ = nullptr;  // the built-in font's page entry
  // SearchGlyph's answers for the codes below 128, worked out once for the glyph
  // list they were found in (a list replaced or resized is searched again).
  int32_t asciiGlyph_[128];
  FontGlyph** asciiFor_ = nullptr;
  int32_t asciiCountFor_ = -1;
};

int64_t UTF32_Length(const uint32_t* text);
int Glyph_CompareCode(const void* a, const void* b);
// FreeType, started by the font table.
void* Font_FreeTypeLibrary();
bool Font_FreeTypeStart();  // logs its failures; false without a library
void Font_FreeTypeStop();
void Font_DoneFace(void* face);
bool SystemFont_Exists(const char* name);
uint8_t* SystemFont_Read(const char* name, uint32_t* size);
