// The "TAGS" chunk reader over the file image.
#include "DU_Vodire/Files/Tags/Tags_Data.h"

namespace {

// Turns the chunk into a TagsRecord whose strings point into the file image. The reader checks a
// whole run of offsets first and then walks it, which is why the single reads inside the loops
// ignore their result. Any failure goes through Fail and may leave the record partly filled, so it
// is usable only after true.
bool Fail(std::string* error, const char* what) {
  if (error != nullptr) *error = std::string("Error on load\nChunk TAGS: ") + what + " lies outside the file\n";
  return false;
}

}  // namespace

bool TagsData_ReadChunk(const GameDataChunk& c, TagsRecord* out, std::string* error) {
  *out = TagsRecord();
  const GameDataView& f = c.file;
  if (!c.PayloadU32(0, &out->version)) return Fail(error, "the version");
  if (out->version != 1) return true;
  uint32_t count = 0;
  if (!c.PayloadU32(4, &count)) return Fail(error, "the tag count");
  // Skips the version and the count. The sum is made in 64 bits so that a large offset cannot
  // wrap.
  uint64_t at = uint64_t{c.offset} + 8;
  // The second test ties the count to the chunk's size before the resize: a chunk of 40 bytes
  // allows at most 10 names.
  if (!f.ContainsWords(at, count) || count > c.size / 4) return Fail(error, "the tag list");
  out->names.resize(count);
  for (uint32_t i = 0; i < count; ++i, at += 4) {
    uint32_t off = 0;
    f.U32(at, &off);
    if (!f.Text(off, &out->names[i])) return Fail(error, "a tag name");
  }
  // The name loop has moved at to the word behind the list, so with 3 names the asset count is
  // read at c.offset + 20.
  uint32_t assets = 0;
  if (!f.U32(at, &assets) || !f.ContainsWords(at + 4, assets) || assets > c.size / 4) return Fail(error, "the asset list");
  out->assets.resize(assets);
  for (uint32_t i = 0; i < assets; ++i) {
    uint32_t rec = 0;
    f.U32(at + 4 + 4ull * i, &rec);
    AssetTagsRecord& a = out->assets[i];
    int32_t k = 0;
    // k is signed in the file; a negative value must be refused before the cast, which would turn
    // it into a huge count.
    if (!f.U32(rec, &a.key) || !f.I32(rec + 4ull, &k) || k < 0 || !f.ContainsWords(rec + 8ull, static_cast<uint64_t>(k)))
      return Fail(error, "an asset record");
    a.tags.resize(static_cast<size_t>(k));
    for (int32_t t = 0; t < k; ++t) {
      uint32_t off = 0;
      f.U32(rec + 8ull + 4ull * t, &off);
      if (!f.Text(off, &a.tags[static_cast<size_t>(t)])) return Fail(error, "an asset's tag");
    }
  }
  return true;
}
