// The "SPRT" chunk reader (see Sprite_Data.h).
#include "DU_Vodire/Files/Sprite/Sprite_Data.h"


namespace {

// A little cursor over the record's words.
struct Words {
  const GameDataView& f;
  uint64_t at;
  bool Next(uint32_t* out) {
    if (!f.U32(at, out)) return false;
    at += 4;
    return true;
  }
};

// count page-entry offsets at the cursor, each naming a 22-byte entry (or 0).
bool ReadEntries(const GameDataView& f, Words& w, uint32_t index, int64_t count, SpriteRecord* r, std::string* error) {
  if (count < 0 || !f.ContainsWords(w.at, static_cast<uint64_t>(count)))
    return GameData_Fail(error, "Error on load\nChunk SPRT: frame list of sprite %u (%lld frames) lies outside the file\n", index,
                         static_cast<long long>(count));
  r->entries.assign(static_cast<size_t>(count), nullptr);
  for (int64_t i = 0; i < count; ++i) {
    uint32_t off = 0;
    w.Next(&off);
    if (off == 0) continue;
    if (!f.Contains(off, kSpritePageEntryBytes))
      return GameData_Fail(error, "Error on load\nChunk SPRT: page entry %lld of sprite %u at offset %u lies outside the file\n",
                           static_cast<long long>(i), index, off);
    r->entries[static_cast<size_t>(i)] = const_cast<uint8_t*>(f.Base()) + off;
  }
  return true;
}

bool ReadMasks(const GameDataView& f, Words& w, uint32_t index, SpriteRecord* r, std::string* error) {
  uint32_t count = 0;
  if (!w.Next(&count)) return GameData_Fail(error, "Error on load\nChunk SPRT: mask count of sprite %u lies outside the file\n", index);
  if (static_cast<int32_t>(count) <= 0) return true;
  const uint64_t bytes = uint64_t{SpriteMask_RowBytes(r->bboxLeft, r->bboxRight)} * SpriteMask_Rows(r->bboxTop, r->bboxBottom);
  if (bytes == 0 || bytes > 0x7fffffff)
    return GameData_Fail(error, "Error on load\nChunk SPRT: sprite %u has masks but an empty bounding box\n", index);
  if (!f.Contains(w.at, bytes * count))
    return GameData_Fail(error, "Error on load\nChunk SPRT: %u masks of sprite %u lie outside the file\n", count, index);
  r->storedMaskCount = static_cast<int32_t>(count);
  r->storedMasks = f.Base() + w.at;
  r->maskBytes = static_cast<uint32_t>(bytes);
  return true;
}

// The skeleton block: version, a word not read, the JSON and atlas lengths, then
// for versions 2 and 3 the page count, both texts and three words per page; for
// versions 0 and 1 three words and both texts (their appended page image is not
// used). Other versions carry no skeleton.
bool ReadSkeletonBlock(const GameDataView& f, Words& w, uint32_t index, SpriteRecord* r, std::string* error) {
  uint32_t h[5];
  for (int i = 0; i < 4; ++i)
    if (!w.Next(&h[i])) return GameData_Fail(error, "Error on load\nChunk SPRT: skeleton block of sprite %u lies outside the file\n", index);
  const int32_t version = static_cast<int32_t>(h[0]);
  if (version < 0 || version > 3) return true;
  if (!w.Next(&h[4])) return GameData_Fail(error, "Error on load\nChunk SPRT: skeleton block of sprite %u lies outside the file\n", index);
  if (version <= 1) {
    uint32_t unused = 0;
    if (!w.Next(&unused) || !w.Next(&unused))
      return GameData_Fail(error, "Error on load\nChunk SPRT: skeleton block of sprite %u lies outside the file\n", index);
  }
  const uint64_t texts = uint64_t{h[2]} + h[3];
  const uint64_t pages = version >= 2 ? uint64_t{h[4]} * 12 : 0;
  if (!f.Contains(w.at, texts + pages))
    return GameData_Fail(error, "Error on load\nChunk SPRT: skeleton texts of sprite %u (%u and %u bytes, %u pages) lie outside the file\n",
                         index, h[2], h[3], version >= 2 ? h[4] : 0u);
  r->skeletonVersion = version;
  r->skeletonJson = f.Base() + w.at;
  r->skeletonJsonBytes = h[2];
  r->skeletonAtlas = f.Base() + w.at + h[2];
  r->skeletonAtlasBytes = h[3];
  return true;
}

bool ReadRecord(const GameDataView& f, uint32_t index, uint32_t at, SpriteRecord* r, std::string* error) {
  if (!f.ContainsWords(at, 15))
    return GameData_Fail(error, "Error on load\nChunk SPRT: sprite %u at offset %u lies outside the file (size %llu)\n", index,
                         at, static_cast<unsigned long long>(f.Size()));
  Words w{f, at};
  uint32_t v[15] = {};
  for (uint32_t& x : v) w.Next(&x);
  if (!f.Text(v[0], &r->name))
    return GameData_Fail(error, "Error on load\nChunk SPRT: name of sprite %u at offset %u lies outside the file\n", index, v[0]);
  r->present = true;
  r->width = static_cast<int32_t>(v[1]);
  r->height = static_cast<int32_t>(v[2]);
  r->bboxLeft = static_cast<int32_t>(v[3]);
  r->bboxRight = static_cast<int32_t>(v[4]);
  r->bboxBottom = static_cast<int32_t>(v[5]);
  r->bboxTop = static_cast<int32_t>(v[6]);
  r->transparent = v[7] != 0;
  r->smooth = v[8] != 0;
  r->preload = v[9] != 0;
  r->bboxMode = static_cast<int32_t>(v[10]);
  r->maskKind = static_cast<int32_t>(v[11]);
  r->xorigin = static_cast<int32_t>(v[12]);
  r->yorigin = static_cast<int32_t>(v[13]);
  int32_t frames = static_cast<int32_t>(v[14]);
  if (frames != -1) {
    r->kind = 0;
    if (frames == 0) {
      uint32_t c = 0;
      if (!w.Next(&c))
        return GameData_Fail(error, "Error on load\nChunk SPRT: frame count of sprite %u lies outside the file\n", index);
      frames = static_cast<int32_t>(c);
    }
  } else {
    r->versioned = true;
    uint32_t x[4];
    for (uint32_t& y : x)
      if (!w.Next(&y)) return GameData_Fail(error, "Error on load\nChunk SPRT: header of sprite %u lies outside the file\n", index);
    r->version = static_cast<int32_t>(x[0]);
    r->kind = static_cast<int32_t>(x[1]);
    f.F32(at + 4 * 17, &r->playbackSpeed);
    r->playbackSpeedType = static_cast<int32_t>(x[3]);
    uint32_t nine = 0;
    if (r->version > 1 && !w.Next(&r->sequenceOffset))
      return GameData_Fail(error, "Error on load\nChunk SPRT: header of sprite %u lies outside the file\n", index);
    if (r->version > 2 && !w.Next(&nine))
      return GameData_Fail(error, "Error on load\nChunk SPRT: header of sprite %u lies outside the file\n", index);
    if (r->sequenceOffset != 0 && !f.ContainsWords(uint64_t{r->sequenceOffset}, 2))
      return GameData_Fail(error, "Error on load\nChunk SPRT: sequence of sprite %u at offset %u lies outside the file\n", index,
                           r->sequenceOffset);
    if (nine != 0) {
      if (!f.ContainsWords(nine, 10))
        return GameData_Fail(error, "Error on load\nChunk SPRT: nine-slice of sprite %u at offset %u lies outside the file\n",
                             index, nine);
      r->hasNineSlice = true;
      for (int i = 0; i < 10; ++i) f.I32(uint64_t{nine} + 4u * i, &r->nineSlice[i]);
    }
    if (r->kind == 1 || r->kind == 3) {
      // Vector sprites: an optional entry list, then the vector data.
      uint32_t format = 0;
      if (!w.Next(&format))
        return GameData_Fail(error, "Error on load\nChunk SPRT: vector data of sprite %u lies outside the file\n", index);
      if ((r->kind == 1 && format >= 8) || (r->kind == 3 && format >= 1)) {
        uint32_t count = 0;
        if (!w.Next(&count) || !ReadEntries(f, w, index, static_cast<int32_t>(count), r, error))
          return error && !error->empty() ? false
                                          : GameData_Fail(error, "Error on load\nChunk SPRT: vector data of sprite %u lies outside the file\n", index);
      }
      // The vector data runs to the end of what the file holds; its reader checks
      // every count and index against that.
      const uint8_t* data = f.Base() + w.at;
      const size_t size = static_cast<size_t>(f.Size() - w.at);
      std::string why;
      bool ok = false;
      if (r->kind == 1) {
        r->swf = std::make_shared<VectorSWF>();
        ok = VectorData_ReadSWF(data, size, r->swf.get(), &why);
      } else {
        r->svg = std::make_shared<VectorSVG>();
        ok = VectorData_ReadSVG(data, size, r->svg.get(), &why);
      }
      if (!ok)
        return GameData_Fail(error, "Error on load\nChunk SPRT: vector data of sprite %u is damaged: %s\n", index,
                             why.c_str());
      return true;
    }
    if (r->kind == 2) {
      uint32_t count = 0;
      if (!w.Next(&count) || !ReadEntries(f, w, index, static_cast<int32_t>(count), r, error))
        return error && !error->empty() ? false
                                        : GameData_Fail(error, "Error on load\nChunk SPRT: atlas list of sprite %u lies outside the file\n", index);
      return ReadSkeletonBlock(f, w, index, r, error);
    }
    if (r->kind != 0) return true;  // an unknown kind: a sprite without frames
    uint32_t c = 0;
    if (!w.Next(&c)) return GameData_Fail(error, "Error on load\nChunk SPRT: frame count of sprite %u lies outside the file\n", index);
    frames = static_cast<int32_t>(c);
  }
  if (frames < 0) return GameData_Fail(error, "Error on load\nChunk SPRT: sprite %u has a negative frame count (%d)\n", index, frames);
  if (!ReadEntries(f, w, index, frames, r, error)) return false;
  r->frameCount = frames;
  return ReadMasks(f, w, index, r, error);
}

}  // namespace

bool SpriteData_ReadChunk(const GameDataChunk& chunk, std::vector<SpriteRecord>* out, std::string* error) {
  out->clear();
  uint32_t count = 0;
  if (!chunk.PayloadU32(0, &count)) return GameData_Fail(error, "Error on load\nChunk SPRT: too short for its count\n");
  if (count > (chunk.size - 4) / 4)
    return GameData_Fail(error, "Error on load\nChunk SPRT: sprite count %u does not fit in the chunk (%u bytes)\n", count,
                         chunk.size);
  out->resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t at = 0;
    chunk.PayloadU32(4 + 4 * i, &at);
    if (at == 0) continue;
    if (error) error->clear();
    if (!ReadRecord(chunk.file, i, at, &(*out)[i], error)) {
      out->clear();
      return false;
    }
  }
  return true;
}
