// Saving the current room's managed instances into a rollback state, bringing
// the room back to a saved state, reading records into detached instances for
// the diff, and the walk that warns about references a state cannot keep.
#include <unordered_map>
#include <unordered_set>

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Object/Object.h"
#include "DU_Vodire/Files/Object/Object_World.h"
#include "DU_Vodire/Files/Room/Room_Class.h"
#include "DU_Vodire/Files/Room/Room_Layers.h"
#include "DU_Vodire/Files/Run/Run_Control.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Variable/Variable.h"
#include "DU_Vodire/Platform/Instance.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Platform/ObjectRefs.h"
#include "DU_Vodire/multiplayer/rollback_session.h"
#include "DU_Vodire/multiplayer/rollback_state.h"

namespace rollback {

namespace {

// The smallest instance record: 46 fixed words, the mouse-over half word, the
// frame count of the image and the member count.
constexpr size_t kMinRecord = 4 * 46 + 2 + 4 + 4;

WriteContext& SharedWriteContext() {
  static WriteContext ctx;
  return ctx;
}

}  // namespace

bool IsSavedInstance(const CInstance* i) {
  return (i->m_instanceFlags & (INSTANCE_FLAG_MANAGED | INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DEFERRED_DESTROY)) ==
         INSTANCE_FLAG_MANAGED;
}

bool SaveInstances(StateWriter& out, std::vector<int32_t>* ids) {
  ids->clear();
  CRoom* room = World_CurrentRoom();
  if (room != nullptr)
    for (CInstance* i = room->m_active.m_first; i != nullptr; i = i->m_roomNext)
      if (IsSavedInstance(i) && !i->HasFlag(INSTANCE_FLAG_DEACTIVATED)) ids->push_back(i->m_id);
  WriteContext& ctx = SharedWriteContext();
  ctx.Reset();
  ctx.instancePositions.Reset(ids->size());
  for (size_t k = 0; k < ids->size(); ++k) ctx.instancePositions.Put((*ids)[k], static_cast<int32_t>(k));
  ctx.mapping = !ids->empty();
  out.S32(static_cast<int32_t>(ids->size()));
  for (int32_t id : *ids) WriteInstance(ctx, out, Instance_Find(id));
  return true;
}

bool CheckInstances(StateReader& check) {
  int32_t count = 0;
  if (!check.S32(&count)) return false;
  if (count < 0 || static_cast<size_t>(count) > check.Remaining() / kMinRecord)
    return check.Fail("Instance count %d does not fit the rollback state (malformed input?).", count);
  if (!check.ids.empty() && static_cast<size_t>(count) != check.ids.size())
    return check.Fail("Rollback state holds %d instances but its id list %d (malformed input?).", count,
                      static_cast<int32_t>(check.ids.size()));
  for (int32_t k = 0; k < count; ++k)
    if (!check.ReadInstance(nullptr, true)) return false;
  return true;
}

bool LoadInstances(StateReader& in, const std::vector<int32_t>* ids) {
  CRoom* room = World_CurrentRoom();
  if (room == nullptr) return in.Fail("Rollback state loaded without a room.");
  // Kept between loads: a load allocates nothing once they have grown.
  static IdPositions saved;
  static std::vector<CInstance*> kept;
  static std::vector<CInstance*> drop;
  const size_t count = ids != nullptr ? ids->size() : 0;
  saved.Reset(count);
  for (size_t k = 0; k < count; ++k) saved.Put((*ids)[k], static_cast<int32_t>(k));
  kept.assign(count, nullptr);
  drop.clear();
  const int64_t frame = Rollback_GetFrame();
  // An instance already destroyed for good (waiting for the room to remove it)
  // is passed over: a record read into it would clear its destroyed flag while
  // the room still means to free it. A saved id of such an instance is made
  // again as a new instance, as for one that left the room.
  for (CInstance* i = room->m_active.m_first; i != nullptr; i = i->m_roomNext) {
    if (!i->HasFlag(INSTANCE_FLAG_MANAGED) || i->HasFlag(INSTANCE_FLAG_DESTROYED)) continue;
    const int32_t position = saved.Find(i->m_id);
    if (position >= 0) {
      kept[static_cast<size_t>(position)] = i;
      continue;
    }
    // Gone before the restored frame already: it stays as it is.
    if (i->HasFlag(INSTANCE_FLAG_DEFERRED_DESTROY) && i->m_rollbackDestroyFrame <= frame) continue;
    drop.push_back(i);
  }
  // Made after the restored frame: Clean Up, no Destroy.
  for (CInstance* i : drop) Instance_DestroyNow(i, false);
  int32_t records = 0;
  if (!in.S32(&records)) return false;
  const int32_t placeholder = Object_InternalIndex();
  if (ids == nullptr) {
    for (int32_t k = 0; k < records; ++k) {
      CInstance* i = room->AddNewInstanceAtDepth(0, 0, 0, placeholder);
      if (!in.ReadInstance(i, true)) return false;
    }
  } else {
    // Instances that left the room for good are made again first, so that
    // every reference to them in the records finds them.
    for (size_t k = 0; k < count; ++k)
      if (kept[k] == nullptr) in.remade[(*ids)[k]] = room->AddNewInstanceAtDepth(0, 0, 0, placeholder);
    for (size_t k = 0; k < count; ++k) {
      const int32_t id = (*ids)[k];
      if (CInstance* i = kept[k]) {
        if (!in.ReadInstance(i, false)) return false;
        // Back on the layer it names when the room's element for it is elsewhere.
        if (i->m_layer != -1)
          if (CLayer* layer = Layer_FindById(room, i->m_layer))
            if (Layer_GetInstanceLayerId(room, i->m_id) != i->m_layer) Layer_AddInstanceToLayer(room, layer, i);
      } else if (!in.ReadInstance(in.remade[id], true)) {
        return false;
      }
    }
  }
  in.ResolvePending();
  return true;
}

bool ReadDetachedInstances(StateReader& in, std::vector<CInstance*>* out) {
  int32_t count = 0;
  if (!in.S32(&count)) return false;
  in.detached = true;
  for (int32_t k = 0; k < count; ++k) {
    auto* i = new CInstance(0.0f, 0.0f, 0, Object_InternalIndex(), false);
    out->push_back(i);
    if (!in.ReadInstance(i, true)) return false;
  }
  return true;
}

void DeleteDetached(std::vector<CInstance*>* list) {
  // They were never linked anywhere: the collector takes them with what they hold.
  for (CInstance* i : *list) i->m_object = nullptr;
  list->clear();
}

// ---------------------------------------------------------------- the reference walk

namespace {

struct Walk {
  std::unordered_set<const void*> visited;
  std::unordered_set<int32_t> ids;
  CInstance* root = nullptr;
};

void WalkValue(Walk& w, int32_t slot, const RValue& v);

void WalkMembers(Walk& w, const ZRObjectBase* o, int32_t slot, bool ownSlots) {
  const MemberMap* map = o->m_members;
  if (map == nullptr) return;
  for (int32_t k = 0; k < map->capacity; ++k) {
    const MemberMapEntry& e = map->entries[k];
    if (e.hash == 0 || e.cell == nullptr || RValue_Kind(*e.cell) == VALUE_UNSET) continue;
    WalkValue(w, ownSlots ? e.slot : slot, *e.cell);
  }
}

void WalkValue(Walk& w, int32_t slot, const RValue& v) {
  switch (RValue_Kind(v)) {
    case VALUE_ARRAY: {
      const RefCountedArray* a = v.pRefArray;
      if (a == nullptr || a->holder == nullptr) return;
      if (static_cast<const void*>(a->holder) == w.root || !w.visited.insert(a->holder).second) return;
      for (int32_t i = 0; i < a->length; ++i) WalkValue(w, slot, a->items[i]);
      return;
    }
    case VALUE_OBJECT: {
      const ZRObjectBase* o = v.pObj;
      if (o == nullptr || o->m_objectKind == OBJECT_KIND_INSTANCE || o == w.root || !w.visited.insert(o).second) return;
      WalkMembers(w, o, slot, true);
      return;
    }
    case VALUE_REF: {
      // Only instance references depend on the room; the others are kept whole.
      if ((static_cast<uint64_t>(v.v64) >> 32) != REF_TYPE_INSTANCE) return;
      const auto index = static_cast<int32_t>(static_cast<uint64_t>(v.v64) & 0xFFFFFFFFu);
      if (w.ids.count(index) != 0) return;
      Rollback_Print(
          "Warning! Object referenced in variable '%s' does not exist in the current room. Likely caused by creating "
          "the object in a different room. This reference will be replaced with 'undefined' in Rollback state.\n",
          Variable_GetName(slot));
      return;
    }
    default: return;
  }
}

}  // namespace

void CheckReferences() {
  CRoom* room = World_CurrentRoom();
  if (room == nullptr) return;
  Walk w;
  std::vector<CInstance*> managed;
  for (CInstance* i = room->m_active.m_first; i != nullptr; i = i->m_roomNext)
    if (IsSavedInstance(i) && !i->HasFlag(INSTANCE_FLAG_DEACTIVATED)) {
      managed.push_back(i);
      w.ids.insert(i->m_id);
    }
  for (CInstance* i : managed) {
    if (!i->HasFlag(INSTANCE_FLAG_PERSISTENT)) continue;
    w.root = i;
    WalkMembers(w, i, -1, true);
  }
}

}  // namespace rollback
