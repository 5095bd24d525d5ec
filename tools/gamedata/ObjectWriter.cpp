// Writes the "OBJT" chunk: the slot list, then each record with its event
// table, event-type lists, event records and action records.
#include "tools/gamedata/ObjectWriter.h"

#include <map>

namespace zrpack {

void WriteObjectChunk(GameDataWriter& w, const std::vector<ObjectDesc>& objects) {
  ChunkBuffer& c = w.AddChunk(Tag("OBJT"));
  const uint8_t version = w.Header().version;
  const std::vector<uint32_t> slots = c.ReserveList(objects.size());
  for (size_t i = 0; i < objects.size(); ++i) {
    const ObjectDesc& o = objects[i];
    if (!o.name) continue;  // slot stays 0
    if (o.vertices.size() % 2 != 0) throw WriterError("object " + *o.name + ": physics vertices come in x, y pairs");
    c.PatchRef(slots[i], c.Here());
    c.Text(*o.name);
    c.I32(o.sprite);
    c.U32(o.visible ? 1 : 0);
    c.U32(o.managed ? 1 : 0);
    c.U32(o.solid ? 1 : 0);
    c.I32(o.depth);
    c.U32(o.persistent ? 1 : 0);
    c.I32(o.parent);
    c.I32(o.mask);
    if (version >= 6) {
      c.U32(o.usesPhysics ? 1 : 0);
      c.U32(o.isSensor ? 1 : 0);
      c.I32(o.collisionShape);
      c.F32(o.density);
      c.F32(o.restitution);
      c.I32(o.physicsGroup);
      c.F32(o.linearDamping);
      c.F32(o.angularDamping);
      c.I32(static_cast<int32_t>(o.vertices.size() / 2));
      if (version >= 9) {
        c.F32(o.friction);
        c.U32(o.awake ? 1 : 0);
        c.U32(o.kinematic ? 1 : 0);
      }
      for (float v : o.vertices) c.F32(v);
    }
    // The event table: one list per event type 0 .. the highest type used.
    std::map<int32_t, std::vector<const ObjectEventDesc*>> byType;
    int32_t types = 15;
    for (const ObjectEventDesc& e : o.events) {
      if (e.type < 0) throw WriterError("object " + *o.name + ": negative event type");
      byType[e.type].push_back(&e);
      if (e.type + 1 > types) types = e.type + 1;
    }
    const std::vector<uint32_t> typeSlots = c.ReserveList(static_cast<size_t>(types));
    for (int32_t t = 0; t < types; ++t) {
      c.PatchRef(typeSlots[static_cast<size_t>(t)], c.Here());
      const auto it = byType.find(t);
      const size_t n = it == byType.end() ? 0 : it->second.size();
      const std::vector<uint32_t> eventSlots = c.ReserveList(n);
      for (size_t k = 0; k < n; ++k) {
        const ObjectEventDesc& e = *it->second[k];
        c.PatchRef(eventSlots[k], c.Here());
        c.I32(e.subtype);
        if (e.noAction) {
          c.U32(0);
          continue;
        }
        const std::vector<uint32_t> actionSlots = c.ReserveList(1);
        c.PatchRef(actionSlots[0], c.Here());
        // An action record: eight words, the code index at +32, then one more word.
        c.Zeros(32);
        c.I32(e.codeIndex);
        c.U32(0);
      }
    }
  }
}

}  // namespace zrpack
