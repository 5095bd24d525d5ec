// The "FONT" chunk of the game data, read once over the file image. Every record,
// text, page entry, glyph record and kerning table is checked against the file;
// one that does not fit fails the whole chunk with a message that starts
// "Error on load". Glyph records and page entries stay in the image and are used
// in place.
//
// Depends on nothing but the file view, so the data-file fuzz target compiles it
// alone; the font table (Font_Main) builds CFontKV objects from what it returns.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Runner/GameDataView.h"

constexpr uint32_t kFontGlyphBytes = 18;      // a glyph record before its kerning pairs
constexpr uint32_t kFontKerningPairBytes = 4;
constexpr uint32_t kFontPageEntryBytes = 22;
constexpr uint32_t kFontRecordBytes = 0x3C;   // data version 17 on, before the glyph list
constexpr uint32_t kFontRecordBytesOld = 0x2C;

struct FontChunkRecord {
  bool present = false;  // false: offset 0 (an empty slot)
  const char* name = nullptr;      // resource name
  const char* fontName = nullptr;  // family name
  float size = 12.0f;
  bool bold = false, italic = false;
  uint32_t rangeWord = 0;
  uint32_t last = 0;
  const uint8_t* pageEntry = nullptr;  // 22 bytes inside the image, or null
  float xScale = 1.0f, yScale = 1.0f;
  int32_t ascenderOffset = 0, ascender = 0, sdfSpread = 0, lineHeight = 0;
  uint32_t glyphCount = 0;
  // glyphCount u32 offsets in the image (not aligned); a checked offset of 0 is an absent glyph.
  const uint8_t* glyphOffsets = nullptr;
};

// Reads every record of the chunk for data version `version` (records of 16 and
// lower have the older layout). False with *error when a record, a text, a page
// entry, a glyph or its kerning pairs do not lie in the file, when a glyph's
// kerning count is negative, or when glyphs are not in ascending code-point order
// (lookup depends on that order).
bool FontData_ReadChunk(const GameDataChunk& chunk, uint32_t version, std::vector<FontChunkRecord>* out,
                        std::string* error);

// The offset of glyph i of a checked record.
inline uint32_t FontData_GlyphOffset(const FontChunkRecord& r, uint32_t i) {
  uint32_t v;
  std::memcpy(&v, r.glyphOffsets + 4 * i, 4);
  return v;
}
