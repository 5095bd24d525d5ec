// The "PATH" chunk reader over the file image.
#include "DU_Vodire/Files/Path/Path_Data.h"

namespace {

// Turns the PATH chunk into one record per list slot: a count, then that many file offsets, each
// leading to a 20-byte header followed by 12-byte points. Offsets and counts are tested before the
// data behind them is used, and the first failure ends the read through Fail, which words the
// message.
bool Fail(std::string* error, const char* what, uint64_t index, uint64_t at) {
  return GameData_Fail(error, "Error on load\nChunk PATH: path %llu: %s (at offset %llu) lies outside the file\n",
                       static_cast<unsigned long long>(index), what, static_cast<unsigned long long>(at));
}

}  // namespace

bool PathData_ReadChunk(const GameDataChunk& c, std::vector<PathRecord>* out, std::string* error) {
  out->clear();
  const GameDataView& f = c.file;
  uint32_t count = 0;
  if (!c.PayloadU32(0, &count)) return Fail(error, "the path count", 0, c.offset);
  // Dividing avoids the overflow that 4 * count could have; a 12-byte payload has room for (12 -
  // 4) / 4 = 2 offsets.
  if (count > (c.size - 4) / 4) return Fail(error, "the path list", 0, c.offset);
  out->resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t at = 0;
    c.PayloadU32(4 + 4 * i, &at);
    if (at == 0) continue;
    PathRecord& p = (*out)[i];
    uint32_t nameAt = 0, kind = 0, closed = 0, precision = 0;
    int32_t points = 0;
    if (!f.U32(at, &nameAt) || !f.U32(at + 4ull, &kind) || !f.U32(at + 8ull, &closed) ||
        !f.U32(at + 12ull, &precision) || !f.I32(at + 16ull, &points))
      return Fail(error, "the path record", i, at);
    if (!f.Text(nameAt, &p.name)) return Fail(error, "the path's name", i, nameAt);
    // The sign is tested before the cast, which would turn -1 into a huge count. Three points need
    // 36 bytes from at + 20.
    if (points < 0 || !f.Contains(at + 20ull, static_cast<uint64_t>(points) * 12u))
      return Fail(error, "the point list", i, at + 16ull);
    p.present = true;
    p.kind = static_cast<int32_t>(kind);
    p.closed = closed != 0;
    p.precision = static_cast<int32_t>(precision);
    p.points.resize(static_cast<size_t>(points));
    for (int32_t k = 0; k < points; ++k) {
      const uint64_t q = at + 20ull + 12ull * static_cast<uint64_t>(k);
      // The results go unchecked because Contains has already covered the whole list.
      f.F32(q, &p.points[static_cast<size_t>(k)].x);
      f.F32(q + 4, &p.points[static_cast<size_t>(k)].y);
      f.F32(q + 8, &p.points[static_cast<size_t>(k)].speed);
    }
  }
  return true;
}
