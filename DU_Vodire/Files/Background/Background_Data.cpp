// The "BGND" chunk reader (see Background_Data.h).
#include "DU_Vodire/Files/Background/Background_Data.h"


namespace {

// Turns the chunk of backgrounds into plain records, testing each offset against the file before
// its bytes are used. BackgroundData_ReadChunk walks a list of file offsets and hands each one
// that is not zero to ReadRecord, which reads six common words and, from version 2 on, the tile
// set fields and the frame table behind them. Names, page entries and frame tables are returned as
// pointers into the image, so the image must outlive the records.
bool ReadRecord(const GameDataView& f, uint32_t index, uint32_t at, BackgroundRecord* r, std::string* error) {
  if (!f.Contains(at, kBackgroundRecordBytesV1))
    return GameData_Fail(error, "Error on load\nChunk BGND: background %u at offset %u lies outside the file (size %llu)\n",
                         index, at, static_cast<unsigned long long>(f.Size()));
  uint32_t w[6] = {};
  // The results need no test, since the six words are exactly the 24 bytes checked above. The
  // offset is widened to 64 bits so the sum cannot wrap.
  for (int i = 0; i < 6; ++i) f.U32(uint64_t{at} + 4u * i, &w[i]);
  if (!f.Text(w[0], &r->name))
    return GameData_Fail(error, "Error on load\nChunk BGND: name of background %u at offset %u lies outside the file\n", index,
                         w[0]);
  r->present = true;
  r->transparent = w[1] != 0;
  r->smooth = w[2] != 0;
  r->preload = w[3] != 0;
  r->pageEntryOffset = w[4];
  if (w[4] != 0) {
    if (!f.Contains(w[4], kBackgroundPageEntryBytes))
      return GameData_Fail(error, "Error on load\nChunk BGND: page entry of background %u at offset %u lies outside the file\n",
                           index, w[4]);
    r->pageEntry = f.Base() + w[4];
    uint16_t width = 0, height = 0;
    // Width and height are the 16-bit words at bytes 16 and 18 of the entry, taken as signed;
    // without an entry both stay 0.
    f.U16(uint64_t{w[4]} + 16, &width);
    f.U16(uint64_t{w[4]} + 18, &height);
    r->width = static_cast<int16_t>(width);
    r->height = static_cast<int16_t>(height);
  }
  r->version = static_cast<int32_t>(w[5]);
  if (r->version < 2) return true;
  if (!f.Contains(at, kBackgroundRecordBytes))
    return GameData_Fail(error, "Error on load\nChunk BGND: tile set fields of background %u at offset %u lie outside the file\n",
                         index, at);
  int32_t t[8] = {};
  // Eight words fill bytes 24 to 55 of the record and the 64-bit frame length bytes 56 to 63,
  // which makes up the 64 bytes checked above.
  for (int i = 0; i < 8; ++i) f.I32(uint64_t{at} + 24 + 4u * i, &t[i]);
  uint64_t frameLength = 0;
  f.U64(uint64_t{at} + 56, &frameLength);
  r->tileWidth = t[0];
  r->tileHeight = t[1];
  r->tileHSep = t[2];
  r->tileVSep = t[3];
  r->tileColumns = t[4];
  r->frameCount = t[5];
  r->tileCount = t[6];
  r->collisionSprite = t[7];
  r->frameLength = static_cast<int64_t>(frameLength);
  // Only the first seven fields are tested, because the eighth, the collision sprite, may be -1.
  // The test must come before the product below, where a count of -1 would be taken as 4294967295.
  for (int i = 0; i < 7; ++i) {
    if (t[i] < 0)
      return GameData_Fail(error, "Error on load\nChunk BGND: background %u has a negative tile set field (%d)\n", index, t[i]);
  }
  // The product is made in 64 bits so large counts cannot wrap to a small one: 100 tiles with 4
  // frames need 400 words, or 1600 bytes.
  const uint64_t words = uint64_t{static_cast<uint32_t>(r->tileCount)} * static_cast<uint32_t>(r->frameCount);
  if (!f.ContainsWords(uint64_t{at} + kBackgroundRecordBytes, words))
    return GameData_Fail(error,
                         "Error on load\nChunk BGND: frame table of background %u (%d tiles x %d frames) lies outside the file\n",
                         index, r->tileCount, r->frameCount);
  // An empty table leaves the pointer null, which CBackground::AnimatedTile takes as a tile set
  // without animation.
  if (words != 0) r->frames = f.Base() + at + kBackgroundRecordBytes;
  return true;
}

}  // namespace

bool BackgroundData_ReadChunk(const GameDataChunk& chunk, std::vector<BackgroundRecord>* out, std::string* error) {
  out->clear();
  uint32_t count = 0;
  if (!chunk.PayloadU32(0, &count)) return GameData_Fail(error, "Error on load\nChunk BGND: too short for its count\n");
  // The first 4 bytes hold the count and each offset takes 4 more, so a chunk of 20 bytes has room
  // for (20 - 4) / 4 = 4 offsets. Testing this before the resize keeps a wild count from asking
  // for a huge vector.
  if (count > (chunk.size - 4) / 4)
    return GameData_Fail(error, "Error on load\nChunk BGND: background count %u does not fit in the chunk (%u bytes)\n", count,
                         chunk.size);
  out->resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t at = 0;
    chunk.PayloadU32(4 + 4 * i, &at);
    // The slot keeps its default record with present false, so later backgrounds keep their index.
    if (at == 0) continue;
    if (!ReadRecord(chunk.file, i, at, &(*out)[i], error)) {
      // Records read before the bad one are dropped too, so a caller gets the whole chunk or
      // nothing.
      out->clear();
      return false;
    }
  }
  return true;
}
