// The game data writer's "FONT" chunk, and the rasteriser that makes a font
// resource from a TrueType/OpenType file with FreeType: a glyph sheet (one image,
// packed onto a texture page like any other), advances, offsets, kerning pairs
// and, on request, distance-field glyphs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/gamedata/GameDataWriter.h"
#include "tools/gamedata/TextureChunks.h"

namespace zrpack {

struct FontGlyphDesc {
  uint16_t code = 0;
  uint16_t x = 0, y = 0, width = 0, height = 0;
  int16_t shift = 0, offset = 0, yoffset = 0;
  std::vector<std::pair<uint16_t, int16_t>> kerning;  // preceding character, amount; ascending
  std::optional<int16_t> rawKerningCount;  // written instead of the pair count (tests of bad data)
};

struct FontDesc {
  bool present = true;  // false: offset 0 at this index
  std::string name = "fnt";
  std::string fontName = "Font";
  float size = 12.0f;
  bool bold = false, italic = false;
  uint32_t rangeWord = 32;  // first character | charset << 16 | (antialias + 1) << 24
  uint32_t last = 127;
  int32_t pageEntry = -1;  // index of the TPAG entry with the glyph sheet; -1: none
  float xScale = 1.0f, yScale = 1.0f;
  int32_t ascenderOffset = 0, ascender = 0, sdfSpread = 0, lineHeight = 0;
  std::vector<FontGlyphDesc> glyphs;  // ascending by code point
  std::optional<uint32_t> rawGlyphCount;  // written instead of glyphs.size() (tests of bad data)
};

// The chunk for data version `version` (16 and lower: the older record form).
// Page entries are marks into `tpag` (the TPAG chunk with `entries` entries).
void BuildFontChunk(ChunkBuffer& out, const std::vector<FontDesc>& fonts, uint8_t version, const ChunkBuffer* tpag,
                    size_t entries);
// Adds the chunk; call after the texture chunks, whose TPAG entries it refers to.
void AddFonts(GameDataWriter& writer, const std::vector<FontDesc>& fonts, size_t tpagEntries);

struct FontRasterOptions {
  std::string path;
  int32_t faceIndex = 0;      // collections (.ttc): the face
  float size = 12.0f;         // points at 96 dots per inch
  std::vector<uint32_t> codes;  // characters to rasterise (below 0x10000)
  int32_t sdfSpread = 0;      // above 0: distance-field glyphs with this spread
  bool antialias = true;
  int32_t sheetWidth = 512;
  // Above 0: the line height in ems, in place of the face's own; the space
  // taken off (or added) comes off the top and the foot of the line in the
  // shares the face's ascender and descender have of it.
  float lineEms = 0;
  // The glyphs' width against their height (1: the face's own): below 1 a
  // narrowed face, for a font that is always drawn stretched wide.
  float widthShare = 1.0f;
};
// Rasterises the characters into `sheet` and fills the glyphs, line height and
// ascender of `font` (the sheet's place is left to the caller). False with the
// FreeType error in *error.
bool RasteriseFont(const FontRasterOptions& options, FontDesc* font, RgbaImage* sheet, std::string* error);

// The characters of `codes` for which the font file's face has no glyph, in the
// order given (the space needs none). False with the FreeType error in *error.
bool FontLacks(const std::string& path, int32_t faceIndex, const std::vector<uint32_t>& codes,
               std::vector<uint32_t>* missing, std::string* error);

// The characters of a UTF-8 text as code points.
std::vector<uint32_t> FontCodesOf(const std::string& utf8);

// Manifest line:
//   font NAME file=FONT.ttf size=POINTS [chars=TEXT] [codes=A,B-C,...] [sheet-width=N] [first=N] [last=N] [sdf=SPREAD] [face=N] [mono=1]
//        [bold=1] [italic=1] [line=EMS]
// rasterises the characters (chars, else first..last, default 32..127) of the
// font file (relative to the manifest) with FreeType; the glyph sheet becomes an
// image of the texture pages (before they are packed) and the record the next
// font of the FONT chunk.
class FontManifest {
 public:
  static bool IsLine(const std::string& kind) { return kind == "font"; }
  bool ParseLine(const std::vector<std::string>& tokens, const std::string& folder, TextureManifest& textures,
                 std::string* error);
  // After the texture pages are packed: the FONT chunk, its records pointing at
  // the sheets' page entries.
  bool Finish(GameDataWriter& writer, const TextureManifest& textures, std::string* error);

 private:
  std::vector<FontDesc> m_fonts;
  std::vector<std::string> m_sheetNames;
};

}  // namespace zrpack
