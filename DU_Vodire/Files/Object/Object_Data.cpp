// Reading the "OBJT" chunk into records, every read checked against the file.
#include "DU_Vodire/Files/Object/Object_Data.h"

#include <cstdio>

namespace {

// Returns false in every case, so a caller can return its result directly; the message is built
// only when the caller passed somewhere to put it.
bool Fail(std::string* error, uint32_t index, uint64_t at, const char* what, uint64_t size) {
  if (error != nullptr) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "Error on load\nChunk OBJT: object %u (record at offset %llu): %s lies outside the file (size %llu)\n",
                  index, static_cast<unsigned long long>(at), what, static_cast<unsigned long long>(size));
    *error = text;
  }
  return false;
}

}  // namespace

// Walks offsets from the chunk's table to records, then to event lists, event records and actions.
// Each stage is bounds-checked before its values are used, since later positions are computed from
// them.
bool ObjectData_ReadChunk(const GameDataChunk& c, uint32_t version, std::vector<ObjectRecord>* out,
                          std::string* error) {
  out->clear();
  const GameDataView& f = c.file;
  uint32_t n = 0;
  if (!c.PayloadU32(0, &n)) {
    if (error != nullptr) *error = "Error on load\nChunk OBJT: the object count is missing\n";
    return false;
  }
  // Dividing the space left avoids multiplying an unchecked count: a 12-byte chunk holds the count
  // and at most (12 - 4) / 4 = 2 offsets.
  if (n > (c.size - 4) / 4) {
    if (error != nullptr) {
      char text[160];
      std::snprintf(text, sizeof text, "Error on load\nChunk OBJT: object count %u does not fit in the chunk (%u bytes)\n",
                    n, c.size);
      *error = text;
    }
    return false;
  }
  out->resize(n);
  const uint64_t physicsWords = version >= 9 ? 12 : 9;
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t at = 0;
    c.PayloadU32(4 + 4 * i, &at);
    // The slot stays in the vector with present false, so later records keep their object index.
    if (at == 0) continue;
    ObjectRecord& o = (*out)[i];
    o.present = true;
    // Empties the output so a failed load leaves no partial records; this invalidates o, so
    // callers return at once.
    auto bad = [&](const char* what) {
      out->clear();
      return Fail(error, i, at, what, f.Size());
    };
    if (!f.ContainsWords(at, 9)) return bad("the record");
    uint32_t w[9] = {};
    for (int k = 0; k < 9; ++k) f.U32(at + 4ull * k, &w[k]);
    if (w[0] == 0 || !f.Text(w[0], &o.name)) return bad("the name");
    o.sprite = static_cast<int32_t>(w[1]);
    // With bits 28 to 30 clear, only the top bit is dropped: 0x80000005 becomes 5, while
    // 0xFFFFFFFF stays -1.
    if ((w[1] & 0x70000000u) == 0) o.sprite = static_cast<int32_t>(w[1] & 0x7FFFFFFFu);
    o.visible = w[2] != 0;
    o.managed = w[3] != 0;
    o.solid = w[4] != 0;
    o.depth = static_cast<int32_t>(w[5]);
    o.persistent = w[6] != 0;
    o.parent = static_cast<int32_t>(w[7]);
    o.mask = static_cast<int32_t>(w[8]);
    // The nine words take 36 bytes; 64-bit arithmetic keeps an offset near the 32-bit limit from
    // wrapping.
    uint64_t p = at + 36ull;
    if (version >= 6) {
      if (!f.ContainsWords(p, physicsWords)) return bad("the physics block");
      uint32_t v = 0;
      f.U32(p, &v);
      o.usesPhysics = v != 0;
      f.U32(p + 4, &v);
      o.isSensor = v != 0;
      f.I32(p + 8, &o.collisionShape);
      f.F32(p + 12, &o.density);
      f.F32(p + 16, &o.restitution);
      f.I32(p + 20, &o.physicsGroup);
      f.F32(p + 24, &o.linearDamping);
      f.F32(p + 28, &o.angularDamping);
      f.I32(p + 32, &o.vertexCount);
      if (version >= 9) {
        f.F32(p + 36, &o.friction);
        f.U32(p + 40, &v);
        o.awake = v != 0;
        f.U32(p + 44, &v);
        o.kinematic = v != 0;
      }
      p += physicsWords * 4;
      // Must precede the cast below, where -1 would turn into an enormous unsigned count.
      if (o.vertexCount < 0) return bad("the physics vertex count");
      const uint64_t floats = static_cast<uint64_t>(o.vertexCount) * 2;
      if (!f.ContainsWords(p, floats)) return bad("the physics vertices");
      o.vertices.resize(floats);
      for (uint64_t k = 0; k < floats; ++k) f.F32(p + 4 * k, &o.vertices[k]);
      p += floats * 4;
    }
    // Before version 6, p still points right after the nine words.
    uint32_t types = 0;
    if (!f.U32(p, &types) || !f.ContainsWords(p + 4, types)) return bad("the event table");
    for (uint32_t t = 0; t < types; ++t) {
      uint32_t list = 0, m = 0;
      f.U32(p + 4 + 4ull * t, &list);
      // A zero offset means no handlers for this type; t still advances, as the position is the
      // type.
      if (list == 0) continue;
      if (!f.U32(list, &m) || !f.ContainsWords(list + 4ull, m)) return bad("an event list");
      for (uint32_t e = 0; e < m; ++e) {
        uint32_t rec = 0, subtype = 0, actions = 0, action = 0;
        f.U32(list + 4ull + 4ull * e, &rec);
        if (!f.U32(rec, &subtype) || !f.U32(rec + 4ull, &actions)) return bad("an event record");
        int32_t code = -1;
        // Only the first action is consulted; an event with none keeps -1.
        if (actions > 0 && (!f.U32(rec + 8ull, &action) || !f.I32(action + 32ull, &code)))
          return bad("an action record");
        // Folds every negative index into the single "no code" value.
        if (code < -1) code = -1;
        o.events.push_back(ObjectEventRecord{static_cast<int32_t>(t), static_cast<int32_t>(subtype), code});
      }
    }
  }
  return true;
}
