// The "FONT" chunk reader (see Font_Data.h).
#include "DU_Vodire/Files/Font/Font_Data.h"

#include <cmath>

namespace {

// Fills the record step by step, so a failure leaves it partly filled. The caller then empties the
// whole list, and present is set after the last check has passed.
bool ReadRecord(const GameDataView& f, uint32_t version, uint32_t index, uint32_t at, FontChunkRecord* r,
                std::string* error) {
  const bool old = version <= 16;
  const uint32_t fixed = old ? kFontRecordBytesOld : kFontRecordBytes;
  if (!f.Contains(at, fixed))
    return GameData_Fail(error, "Error on load\nChunk FONT: font %u at offset %u lies outside the file (size %llu)\n", index, at,
                         static_cast<unsigned long long>(f.Size()));
  // The old layout fills 0x2C / 4 = 11 words and the newer one 0x3C / 4 = 15. Words an old record
  // does not have stay zero, and the branches below do not read them for it.
  uint32_t w[15] = {};
  for (uint32_t i = 0; i < fixed / 4; ++i) f.U32(uint64_t{at} + 4u * i, &w[i]);
  if (!f.Text(w[0], &r->name))
    return GameData_Fail(error, "Error on load\nChunk FONT: name of font %u at offset %u lies outside the file\n", index, w[0]);
  if (!f.Text(w[1], &r->fontName))
    return GameData_Fail(error, "Error on load\nChunk FONT: family name of font %u at offset %u lies outside the file\n", index,
                         w[1]);
  // Old records hold the size as a signed integer, newer ones as the bits of a float, so the same
  // word has to be read in two ways.
  if (old) {
    r->size = static_cast<float>(static_cast<int32_t>(w[2]));
  } else {
    float size;
    std::memcpy(&size, &w[2], 4);
    r->size = size;
  }
  // A size stored as -12 is taken as 12.
  r->size = std::fabs(r->size);
  r->bold = w[3] != 0;
  r->italic = w[4] != 0;
  r->rangeWord = w[5];
  r->last = w[6];
  if (w[7] != 0) {
    if (!f.Contains(w[7], kFontPageEntryBytes))
      return GameData_Fail(error, "Error on load\nChunk FONT: page entry of font %u at offset %u lies outside the file\n", index,
                           w[7]);
    r->pageEntry = f.Base() + w[7];
  }
  std::memcpy(&r->xScale, &w[8], 4);
  std::memcpy(&r->yScale, &w[9], 4);
  uint32_t listAt;
  if (old) {
    r->glyphCount = w[10];
    listAt = at + 0x2C;
  } else {
    r->ascenderOffset = static_cast<int32_t>(w[10]);
    r->ascender = static_cast<int32_t>(w[11]);
    r->sdfSpread = static_cast<int32_t>(w[12]);
    r->lineHeight = static_cast<int32_t>(w[13]);
    r->glyphCount = w[14];
    listAt = at + 0x3C;
  }
  if (!f.ContainsWords(listAt, r->glyphCount))
    return GameData_Fail(error, "Error on load\nChunk FONT: glyph list of font %u (%u glyphs) lies outside the file\n", index,
                         r->glyphCount);
  r->glyphOffsets = f.Base() + listAt;
  // Starting at -1 lets code 0 pass as the first glyph. The comparison below is strict, so codes
  // 65, 65 fail just as 66, 65 do.
  int32_t previous = -1;
  for (uint32_t g = 0; g < r->glyphCount; ++g) {
    const uint32_t go = FontData_GlyphOffset(*r, g);
    // An absent glyph leaves previous alone, so order is checked across the gap: 65, absent, 66
    // passes.
    if (go == 0) continue;
    uint16_t code = 0, kerning = 0;
    if (!f.Contains(go, kFontGlyphBytes) || !f.U16(go, &code) || !f.U16(uint64_t{go} + 16, &kerning))
      return GameData_Fail(error, "Error on load\nChunk FONT: glyph %u of font %u at offset %u lies outside the file\n", g, index,
                           go);
    // The count is signed in the record: a stored 0xFFFF reads as -1 and is refused here, before
    // it could be widened into a huge length.
    const int16_t pairs = static_cast<int16_t>(kerning);
    if (pairs < 0 || !f.Contains(uint64_t{go} + kFontGlyphBytes, uint64_t{static_cast<uint32_t>(pairs)} * 4))
      return GameData_Fail(error, "Error on load\nChunk FONT: kerning pairs of glyph %u of font %u lie outside the file (%d)\n",
                           g, index, pairs);
    if (static_cast<int32_t>(code) <= previous)
      return GameData_Fail(error, "Error on load\nChunk FONT: glyphs of font %u are not in ascending order at glyph %u\n", index,
                           g);
    previous = code;
  }
  r->present = true;
  return true;
}

}  // namespace

bool FontData_ReadChunk(const GameDataChunk& chunk, uint32_t version, std::vector<FontChunkRecord>* out,
                        std::string* error) {
  out->clear();
  uint32_t count = 0;
  if (!chunk.PayloadU32(0, &count)) return GameData_Fail(error, "Error on load\nChunk FONT: too short for its count\n");
  // The division avoids overflow: a count of 0x40000001 times 4 would wrap to 4 and appear to fit.
  // With a chunk size of 12, at most two offsets are accepted.
  if (count > (chunk.size - 4) / 4)
    return GameData_Fail(error, "Error on load\nChunk FONT: font count %u does not fit in the chunk (%u bytes)\n", count,
                         chunk.size);
  out->resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t at = 0;
    chunk.PayloadU32(4 + 4 * i, &at);
    // An empty slot keeps its default record with present false, so the fonts after it keep their
    // indices.
    if (at == 0) continue;
    if (!ReadRecord(chunk.file, version, i, at, &(*out)[i], error)) {
      out->clear();
      return false;
    }
  }
  return true;
}
