// The "TMLN" chunk reader over the file image.
#include "DU_Vodire/Files/TimeLine/TimeLine_Data.h"

#include <cstdio>

namespace {

// Reads the chunk into one TimeLineRecord per table entry, following offsets from the table to the
// record, its moments, their event records and the first action. Counts are checked against the
// data before vectors are sized by them, and names stay pointers into the file image. Fail reports
// the time line's index with a file offset; the output may then be partly filled, so callers use
// it only after true.
bool Fail(std::string* error, const char* what, uint64_t index, uint64_t at) {
  if (error != nullptr) {
    char text[192];
    std::snprintf(text, sizeof text,
                  "Error on load\nChunk TMLN: time line %llu: %s (at offset %llu) lies outside the file\n",
                  static_cast<unsigned long long>(index), what, static_cast<unsigned long long>(at));
    *error = text;
  }
  return false;
}

}  // namespace

bool TimeLineData_ReadChunk(const GameDataChunk& c, std::vector<TimeLineRecord>* out, std::string* error) {
  out->clear();
  const GameDataView& f = c.file;
  uint32_t count = 0;
  if (!c.PayloadU32(0, &count)) return Fail(error, "the time-line count", 0, c.offset);
  // The 4 bytes taken off are the count itself: a chunk of 24 bytes has room for 5 offsets. This
  // also covers the unchecked read in the loop.
  if (count > (c.size - 4) / 4) return Fail(error, "the time-line list", 0, c.offset);
  out->resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t at = 0;
    c.PayloadU32(4 + 4 * i, &at);
    // A zero offset marks an unused index. The record stays with present false, so the others keep
    // their positions.
    if (at == 0) continue;
    TimeLineRecord& t = (*out)[i];
    uint32_t nameAt = 0;
    int32_t moments = 0;
    if (!f.U32(at, &nameAt) || !f.I32(at + 4ull, &moments)) return Fail(error, "the record", i, at);
    if (!f.Text(nameAt, &t.name)) return Fail(error, "the name", i, nameAt);
    // A moment takes 8 bytes, its time and its event offset, so 3 moments need 24 bytes behind the
    // 8-byte head. Checking them all here covers the two unchecked reads per moment below.
    if (moments < 0 || !f.Contains(at + 8ull, static_cast<uint64_t>(moments) * 8u))
      return Fail(error, "the moment list", i, at + 4ull);
    t.present = true;
    t.moments.resize(static_cast<size_t>(moments));
    for (int32_t m = 0; m < moments; ++m) {
      const uint64_t q = at + 8ull + 8ull * static_cast<uint64_t>(m);
      uint32_t eventAt = 0, actions = 0, action = 0;
      TimeLineMomentRecord& r = t.moments[static_cast<size_t>(m)];
      f.I32(q, &r.time);
      f.U32(q + 4, &eventAt);
      // The event record: sub-type, action count, action offsets; the code index at +32 of the first action.
      if (!f.U32(eventAt + 4ull, &actions)) return Fail(error, "a moment's event record", i, eventAt);
      // An event without actions skips both reads and keeps the default codeIndex of -1.
      if (actions > 0 && (!f.U32(eventAt + 8ull, &action) || !f.I32(action + 32ull, &r.codeIndex)))
        return Fail(error, "a moment's action record", i, eventAt);
      // Folds other negative values into -1, the one value that means no code.
      if (r.codeIndex < -1) r.codeIndex = -1;
    }
  }
  return true;
}
