// The "OPTN" chunk reader over the file image.
#include "DU_Vodire/Files/Option/GameOptions_Data.h"

namespace {

// Reads the options chunk field by field, testing each range against both the chunk and the file
// before its bytes are used. The first piece that does not fit ends the read through Fail, which
// names it and gives a file offset. The older layout and other versions return true early, leaving
// the later fields at their defaults.
bool Fail(std::string* error, const char* what, uint64_t at) {
  return GameData_Fail(error, "Error on load\nChunk OPTN: %s (at offset %llu) lies outside the chunk or file\n", what,
                       static_cast<unsigned long long>(at));
}

}  // namespace

bool GameOptionsData_ReadChunk(const GameDataChunk& c, GameOptionsRecord* out, std::string* error) {
  *out = GameOptionsRecord();
  const GameDataView& f = c.file;
  const uint64_t base = c.offset;
  // The start is compared first so that c.size - at cannot wrap. With a size of 70, 8 bytes at 64
  // fail because only 6 remain.
  auto inChunk = [&](uint32_t at, uint32_t n) { return at <= c.size && n <= c.size - at && f.Contains(base + at, n); };
  int32_t marker = 0;
  if (!inChunk(0, 4) || !f.I32(base, &marker)) return Fail(error, "the layout marker", base);
  if (marker >= 0) return true;  // the older layout: the defaults stay
  out->versioned = true;
  if (!inChunk(4, 12) || !f.I32(base + 4, &out->version)) return Fail(error, "the version", base + 4);
  if (out->version != 2) return true;
  // The 12 bytes checked from offset 4 already cover this word, so the result needs no test.
  f.U64(base + 8, &out->flags);
  if (!inChunk(20, 4) || !f.U32(base + 20, &out->windowColour)) return Fail(error, "the window colour", base + 20);
  int32_t count = 0;
  if (!inChunk(60, 4) || !f.I32(base + 60, &count)) return Fail(error, "the named-constant count", base + 60);
  // The product is compared in 64 bits before it is narrowed: 536870912 entries times 8 is 2^32,
  // which would become 0 in 32 bits and pass the range check.
  if (count < 0 || static_cast<uint64_t>(count) * 8u > c.size || !inChunk(64, static_cast<uint32_t>(count) * 8u))
    return Fail(error, "the named-constant list", base + 60);
  out->constants.resize(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    const uint64_t at = base + 64 + static_cast<uint64_t>(i) * 8;
    uint32_t nameAt = 0, valueAt = 0;
    f.U32(at, &nameAt);
    f.U32(at + 4, &valueAt);
    GameOptionsConstant& k = out->constants[static_cast<size_t>(i)];
    // Text offsets are used as they stand, without adding base. The record keeps pointers into the
    // image, so the image must outlive it.
    if (!f.Text(nameAt, &k.name)) return Fail(error, "a named constant's name", at);
    if (!f.Text(valueAt, &k.value)) return Fail(error, "a named constant's value", at + 4);
  }
  return true;
}
