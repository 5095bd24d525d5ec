// Readers of the texture chunks TXTR, TPAG and EMBI.
#include "DU_Vodire/Files/Runner/GameDataTextures.h"

#include <algorithm>
#include <cstring>

#include "DU_Vodire/Files/Runner/GameData.h"

namespace {

// The u32 count and the list of count offsets at the start of a chunk.
bool ReadOffsetList(GameData& d, const GameDataChunk& c, const char* tag, uint32_t first, std::vector<uint32_t>* out) {
  // first is where the count sits in the payload: 0 for TXTR and TPAG, 4 for TGIN, whose version
  // word comes before it.
  uint32_t count = 0;
  if (!c.PayloadU32(first, &count)) return d.Fail("Error on load\nChunk %s: too short for its count\n", tag);
  // The successful read above proves size >= first + 4, so the subtraction cannot wrap. With size
  // 24 and first 4, at most (24 - 4 - 4) / 4 = 4 entries fit. Dividing the size instead of
  // multiplying the count avoids overflow, and the bound holds before the resize and makes the
  // loop's reads certain to succeed.
  if (count > (c.size - first - 4) / 4) return d.Fail("Error on load\nChunk %s: %u entries do not fit in %u bytes\n", tag, count, c.size);
  out->resize(count);
  for (uint32_t i = 0; i < count; ++i) c.PayloadU32(first + 4 + 4 * i, &(*out)[i]);
  return true;
}

// Embedded images name existing page entries.
bool CheckEmbeddedEntries(GameData& d, const GameDataTextureChunks& t) {
  // Both ReadPageEntries and ReadEmbeddedImages end with this check. Whichever runs first returns
  // true here, and the second does the real comparison, so the two chunks may come in either
  // order.
  if (!t.hasEntries || !t.hasEmbedded) return true;
  for (size_t i = 0; i < t.embedded.size(); ++i) {
    const uint32_t at = t.embedded[i].entryOffset;
    if (at != 0 && t.EntryIndex(at) < 0) return d.Fail("Error on load\nChunk EMBI: entry %zu does not point at a page entry (offset %u)\n", i, at);
  }
  return true;
}

}  // namespace

int32_t GameDataTextureChunks::EntryIndex(uint32_t offset) const {
  // Only an exact start offset matches: with entries at 100 and 122, 122 gives 1 and 110 gives -1.
  // If an offset is listed twice, the first index is returned. The search is linear.
  auto found = std::find(entryOffsets.begin(), entryOffsets.end(), offset);
  return found == entryOffsets.end() ? -1 : static_cast<int32_t>(found - entryOffsets.begin());
}

bool GameData_ReadTextures(GameData& d, const GameDataChunk& c, GameDataTextureChunks* out) {
  std::vector<uint32_t> offsets;
  if (!ReadOffsetList(d, c, "TXTR", 0, &offsets)) return false;
  const GameDataView f = c.file;
  // A failure part way leaves the textures read so far in the list; hasTextures is set only after
  // the last one passes.
  out->textures.clear();
  out->textures.reserve(offsets.size());
  for (size_t i = 0; i < offsets.size(); ++i) {
    GameDataTexture t;
    t.offset = offsets[i];
    uint32_t w = 0, h = 0;
    // This covers all 28 bytes, so the results of the field reads below need no test.
    if (!f.Contains(t.offset, kTxtrEntryBytes)) return d.Fail("Error on load\nChunk TXTR: entry %zu lies outside the file (offset %u)\n", i, t.offset);
    f.U32(t.offset, &t.flags);
    f.U32(t.offset + 4, &t.mipLevels);
    f.U32(t.offset + 8, &t.dataSize);
    f.U32(t.offset + 12, &w);
    f.U32(t.offset + 16, &h);
    f.U32(t.offset + 20, &t.indexInGroup);
    f.U32(t.offset + 24, &t.dataOffset);
    // Only the low 16 bits count, and they are taken as signed: 0x00010800 gives 2048, while
    // 0x9000 gives -28672.
    t.width = static_cast<int16_t>(w & 0xFFFF);
    t.height = static_cast<int16_t>(h & 0xFFFF);
    // For offset 0 data stays null and dataSize is not checked.
    if (t.dataOffset != 0) {
      if (t.dataSize == 0 || !f.Contains(t.dataOffset, t.dataSize))
        return d.Fail("Error on load\nChunk TXTR: entry %zu: image data (offset %u, %u bytes) lies outside the file\n", i, t.dataOffset, t.dataSize);
      // This points into the file image and copies nothing, so the image must outlive the texture
      // table.
      t.data = f.Base() + t.dataOffset;
    }
    if (t.mipLevels > 16) return d.Fail("Error on load\nChunk TXTR: entry %zu asks for %u mip levels\n", i, t.mipLevels);
    out->textures.push_back(t);
  }
  out->hasTextures = true;
  return true;
}

bool GameData_ReadPageEntries(GameData& d, const GameDataChunk& c, GameDataTextureChunks* out) {
  if (!ReadOffsetList(d, c, "TPAG", 0, &out->entryOffsets)) return false;
  for (size_t i = 0; i < out->entryOffsets.size(); ++i) {
    // Only the position of each 22-byte entry is checked; its fields are not decoded here.
    if (!c.file.Contains(out->entryOffsets[i], kTpagEntryBytes))
      return d.Fail("Error on load\nChunk TPAG: entry %zu lies outside the file (offset %u)\n", i, out->entryOffsets[i]);
  }
  // Must be set before the check below, which returns early while either flag is false.
  out->hasEntries = true;
  // An entry naming a texture outside the table is no reason to refuse the
  // file: the texture side leaves it as it is (and says so), and look-ups of
  // that page then give nothing.
  return CheckEmbeddedEntries(d, *out);
}

bool GameData_ReadEmbeddedImages(GameData& d, const GameDataChunk& c, GameDataTextureChunks* out) {
  uint32_t version = 0, count = 0;
  if (!c.PayloadU32(0, &version) || !c.PayloadU32(4, &count)) return d.Fail("Error on load\nChunk EMBI: too short\n");
  if (version != kEmbiVersion) return d.Fail("Error on load\nChunk EMBI: version %u is not supported\n", version);
  // Both header reads succeeded, so size is at least 8 and the subtraction cannot wrap. Each pair
  // takes 8 bytes: a size of 40 allows 4 entries.
  if (count > (c.size - 8) / 8) return d.Fail("Error on load\nChunk EMBI: %u entries do not fit in %u bytes\n", count, c.size);
  out->embedded.clear();
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t nameOffset = 0, entry = 0;
    c.PayloadU32(8 + 8 * i, &nameOffset);
    c.PayloadU32(12 + 8 * i, &entry);
    GameDataEmbeddedImage e;
    // Offset 0 leaves the name null. Any other offset needs a terminating zero before the end of
    // the file, and the stored pointer refers to the image itself.
    if (nameOffset != 0 && !c.file.Text(nameOffset, &e.name))
      return d.Fail("Error on load\nChunk EMBI: entry %u: name (offset %u) lies outside the file\n", i, nameOffset);
    // This proves only that 22 bytes exist at the offset; CheckEmbeddedEntries tests that a page
    // entry really starts there.
    if (entry != 0 && !c.file.Contains(entry, kTpagEntryBytes))
      return d.Fail("Error on load\nChunk EMBI: entry %u: page entry (offset %u) lies outside the file\n", i, entry);
    e.entryOffset = entry;
    out->embedded.push_back(e);
  }
  // As with hasEntries, the flag has to come before the check, or the check would be skipped.
  out->hasEmbedded = true;
  return CheckEmbeddedEntries(d, *out);
}

bool GameData_ReadTextureGroups(GameData& d, const GameDataChunk& c, GameDataTextureChunks* out) {
  uint32_t version = 0;
  if (!c.PayloadU32(0, &version)) return d.Fail("Error on load\nChunk TGIN: too short\n");
  // Versions 0 and 1 are both accepted and read with the same layout.
  if (version > 1) return d.Fail("Error on load\nChunk TGIN: version %u is not supported\n", version);
  std::vector<uint32_t> offsets;
  if (!ReadOffsetList(d, c, "TGIN", 4, &offsets)) return false;
  const GameDataView f = c.file;
  out->groups.clear();
  for (size_t i = 0; i < offsets.size(); ++i) {
    uint32_t words[8] = {};
    // One test covers the whole 32-byte record: three text offsets, the load type and four list
    // offsets.
    if (!f.ContainsWords(offsets[i], 8)) return d.Fail("Error on load\nChunk TGIN: group %zu lies outside the file\n", i);
    for (int k = 0; k < 8; ++k) f.U32(offsets[i] + 4 * k, &words[k]);
    GameDataTextureGroup g;
    // The name gets no "0 means none" case, unlike the directory and the extension.
    if (!f.Text(words[0], &g.name)) return d.Fail("Error on load\nChunk TGIN: group %zu has no name\n", i);
    if (words[1] != 0 && !f.Text(words[1], &g.directory))
      return d.Fail("Error on load\nChunk TGIN: directory of group %zu lies outside the file\n", i);
    if (words[2] != 0 && !f.Text(words[2], &g.extension))
      return d.Fail("Error on load\nChunk TGIN: extension of group %zu lies outside the file\n", i);
    g.loadType = words[3];
    for (int k = 0; k < 4; ++k) {
      const uint32_t at = words[4 + k];
      // A zero offset leaves that list empty.
      if (at == 0) continue;
      uint32_t n = 0;
      // Widening at to 64 bits keeps at + 4 from wrapping, and n is bounded by the file before the
      // resize, so a corrupt count cannot cause a huge allocation. The list values themselves are
      // not compared with the other tables.
      if (!f.U32(at, &n) || !f.ContainsWords(uint64_t{at} + 4, n))
        return d.Fail("Error on load\nChunk TGIN: list %d of group %zu lies outside the file\n", k, i);
      g.lists[k].resize(n);
      // An empty vector's data() may be null, which memcpy does not allow even for zero bytes.
      if (n != 0) std::memcpy(g.lists[k].data(), f.Base() + at + 4, size_t{n} * 4);
    }
    out->groups.push_back(g);
  }
  out->hasGroups = true;
  return true;
}
