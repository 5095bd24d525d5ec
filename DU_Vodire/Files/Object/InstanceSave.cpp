// The saved form of an instance in a game save and its reader. The engine
// buffer's adapter is in InstanceBuffer.h.
#include <string>

#include "DU_Vodire/Platform/Instance.h"

#include "DU_Vodire/Files/Object/Object.h"
#include "DU_Vodire/Files/Room/Room_Layers.h"
#include "DU_Vodire/Platform/ObjectRefs.h"
#include "DU_Vodire/Platform/RefCountedString.h"

namespace {

// The largest member count a reader accepts (more than any instance can hold).
constexpr int32_t kMaxSavedMembers = 1 << 24;

}  // namespace

// Writes an instance's built-in fields, path state and member variables to a save stream and reads
// them back. There are no field tags, so writer and reader depend on the same order and widths: a
// field added to one belongs at the same spot in the other. The path block and the member list
// vary in size, so a presence flag and a count go ahead of them. The reader checks the stream at a
// few points, and a false return can come after some fields have already been replaced.
void CInstance::Serialise(InstanceSaveIO* out) {
  if (out == nullptr) return;
  // The four bounds are written as stored, so a stale box is recomputed before anything goes out.
  if (HasFlag(INSTANCE_FLAG_BBOX_DIRTY)) ComputeBoundingBox(false);
  out->WriteS32(m_id);
  out->WriteU32(m_instanceFlags);
  out->WriteS32(m_objectIndex);
  out->WriteS32(m_spriteIndex);
  out->WriteF32(m_imageIndex);
  out->WriteF32(m_imageSpeed);
  out->WriteF32(m_xscale);
  out->WriteF32(m_yscale);
  out->WriteF32(m_angle);
  out->WriteF32(m_alpha);
  out->WriteU32(m_blend);
  out->WriteS32(m_maskIndex);
  out->WriteF32(m_depth);
  out->WriteF32(m_x);
  out->WriteF32(m_y);
  out->WriteF32(m_xstart);
  out->WriteF32(m_ystart);
  out->WriteF32(m_xprevious);
  out->WriteF32(m_yprevious);
  out->WriteF32(m_direction);
  out->WriteF32(m_speed);
  out->WriteF32(m_friction);
  out->WriteF32(m_gravityDirection);
  out->WriteF32(m_gravity);
  out->WriteF32(m_hspeed);
  out->WriteF32(m_vspeed);
  // Left, right, top, bottom: not the order the fields are kept in.
  out->WriteF32(m_bboxLeft);
  out->WriteF32(m_bboxRight);
  out->WriteF32(m_bboxTop);
  out->WriteF32(m_bboxBottom);
  out->WriteS32(HasFlag(INSTANCE_FLAG_PERSISTENT) ? 1 : 0);
  out->WriteS32(HasFlag(INSTANCE_FLAG_VISIBLE) ? 1 : 0);
  for (int32_t alarm : m_alarms) out->WriteS32(alarm);
  // Tells the reader whether the thirteen path and timeline values follow; without it the layer
  // would be read from the wrong position.
  out->WriteS32(m_pathState != nullptr ? 1 : 0);
  if (const InstancePathState* p = m_pathState) {
    out->WriteS32(p->pathIndex);
    out->WriteF32(p->pathPosition);
    out->WriteF32(p->pathPositionPrevious);
    out->WriteF32(p->pathSpeed);
    out->WriteF32(p->pathScale);
    out->WriteF32(p->pathOrientation);
    out->WriteS32(p->pathEndAction);
    out->WriteF32(p->pathOriginX);
    out->WriteF32(p->pathOriginY);
    out->WriteS32(p->timelineIndex);
    out->WriteF32(p->timelineBookkeeping);
    out->WriteF32(p->timelinePosition);
    out->WriteF32(p->timelineSpeed);
  }
  out->WriteS32(m_layer);
  const MemberMap* map = m_members;
  // The reader takes exactly this many slot and value pairs, so the count must equal the number of
  // entries the loop below does not skip.
  out->WriteS32(map != nullptr ? map->count : 0);
  if (map == nullptr) return;
  for (int32_t i = 0; i < map->capacity; ++i) {
    const MemberMapEntry& e = map->entries[i];
    // A hash of 0 marks an unused entry of the table.
    if (e.hash == 0) continue;
    out->WriteS32(e.slot);
    RValue_Serialise(e.cell, out);
  }
}

bool CInstance::Deserialise(InstanceSaveIO* in) {
  if (in == nullptr) return false;
  const int32_t id = in->ReadS32();
  const uint32_t flags = in->ReadU32();
  const int32_t objectIndex = in->ReadS32();
  // Checked before the first assignment, so a stream that fails in these three reads leaves the
  // instance as it was.
  if (!in->Ok()) return false;
  m_id = id;
  // Compares with the old index, so this has to come before m_objectIndex is overwritten.
  if (objectIndex != m_objectIndex || m_object == nullptr) {
    // The record of the saved object; the lists are the loader's to rebuild.
    m_object = ObjectTable_Find(objectIndex);
  }
  m_objectIndex = objectIndex;
  // Whether a layer move put the instance on its layer is the instance's own,
  // not the saved record's.
  m_instanceFlags = (flags & ~INSTANCE_FLAG_ON_LAYER) | (m_instanceFlags & INSTANCE_FLAG_ON_LAYER);
  Layer_NoteEventListsChanged();
  NoteFlags();
  m_spriteIndex = in->ReadS32();
  m_imageIndex = in->ReadF32();
  m_imageSpeed = in->ReadF32();
  m_xscale = in->ReadF32();
  m_yscale = in->ReadF32();
  m_angle = in->ReadF32();
  m_alpha = in->ReadF32();
  m_blend = in->ReadU32();
  m_maskIndex = in->ReadS32();
  m_depth = in->ReadF32();
  m_x = in->ReadF32();
  m_y = in->ReadF32();
  m_xstart = in->ReadF32();
  m_ystart = in->ReadF32();
  m_xprevious = in->ReadF32();
  m_yprevious = in->ReadF32();
  m_direction = in->ReadF32();
  m_speed = in->ReadF32();
  m_friction = in->ReadF32();
  m_gravityDirection = in->ReadF32();
  m_gravity = in->ReadF32();
  m_hspeed = in->ReadF32();
  m_vspeed = in->ReadF32();
  m_bboxLeft = in->ReadF32();
  m_bboxRight = in->ReadF32();
  m_bboxTop = in->ReadF32();
  m_bboxBottom = in->ReadF32();
  // Both states are also in the flags word read earlier; these separate values come later and win.
  SetFlag(INSTANCE_FLAG_PERSISTENT, in->ReadS32() != 0);
  SetFlag(INSTANCE_FLAG_VISIBLE, in->ReadS32() != 0);
  for (int32_t& alarm : m_alarms) alarm = in->ReadS32();
  m_frameCountSeen = -1.0f;
  const int32_t hasPath = in->ReadS32();
  // Without this check a failed read could be taken for a real presence value.
  if (!in->Ok()) return false;
  if (hasPath == 1) {
    InstancePathState* p = PathState(true);
    p->pathIndex = in->ReadS32();
    p->pathPosition = in->ReadF32();
    p->pathPositionPrevious = in->ReadF32();
    p->pathSpeed = in->ReadF32();
    p->pathScale = in->ReadF32();
    p->pathOrientation = in->ReadF32();
    p->pathEndAction = in->ReadS32();
    p->pathOriginX = in->ReadF32();
    p->pathOriginY = in->ReadF32();
    p->timelineIndex = in->ReadS32();
    p->timelineBookkeeping = in->ReadF32();
    p->timelinePosition = in->ReadF32();
    p->timelineSpeed = in->ReadF32();
  } else if (hasPath == 0) {
    // A record without path state removes the one the instance has now.
    delete m_pathState;
    m_pathState = nullptr;
  } else {
    return false;
  }
  m_layer = in->ReadS32();
  const int32_t count = in->ReadS32();
  // A damaged count is refused before the loop: 16777216 is still accepted, 16777217 is not.
  if (!in->Ok() || count < 0 || count > kMaxSavedMembers) return false;
  // Merges into the present members: a slot the record does not name keeps its value.
  for (int32_t i = 0; i < count; ++i) {
    const int32_t slot = in->ReadS32();
    RValue value;
    const bool carried = RValue_DeserialiseCarried(&value, in);
    // A slot that hashes to 0 would look like an unused entry, so the record is rejected and the
    // value just read is released.
    if (!in->Ok() || MemberMap_Hash(slot) == 0) {
      RValue_Free(&value);
      return false;
    }
    // A struct or method has no payload in the saved form: the member keeps
    // what it holds.
    if (!carried) continue;
    RValue* cell = GetOrAddSlot(slot);
    // The cell's own flags outlive the assignment, which would otherwise bring in those of the
    // value read.
    const uint32_t attributes = cell->flags;
    // Releases the old content before it is overwritten. The value is not freed after the copy,
    // because the cell now holds its content.
    RValue_Free(cell);
    *cell = value;
    cell->flags = attributes;
    // The collector is told of an object newly reachable from this instance; for an array that is
    // its holder.
    if (ZRObjectBase* held = RValue_ObjectOf(cell)) ObjectGC_Barrier(this, held);
    if (RValue_Kind(*cell) == VALUE_ARRAY && cell->pRefArray != nullptr)
      ObjectGC_Barrier(this, cell->pRefArray->holder);
  }
  return true;
}
