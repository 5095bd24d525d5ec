// The writer of the rollback state: instance records and script values.
#include <algorithm>
#include <cstring>

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Method.h"
#include "DU_Vodire/Files/Sequence/SequenceObjects.h"
#include "DU_Vodire/Files/Variable/Variable.h"
#include "DU_Vodire/Platform/Instance.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Platform/ObjectRefs.h"
#include "DU_Vodire/Platform/RefCountedString.h"
#include "DU_Vodire/multiplayer/rollback_state.h"

namespace rollback {

// The terminator is written along with the characters, so "ab" takes three bytes and a null or
// empty text takes one. No length goes in front; the zero byte is what marks the end.
void StateWriter::Text(const char* text) {
  if (text == nullptr) text = "";
  Raw(text, std::strlen(text) + 1);
}

// Overwrites four bytes that are already in the output, normally a slot from ReserveS32, and
// leaves the write position alone. The slot is named by offset because Grow may move the bytes
// between reserving and patching.
void StateWriter::PatchS32(size_t at, int32_t v) { std::memcpy(m_bytes.data() + at, &v, 4); }

// The size is the number of bytes still to be added, not the new total. With 256 bytes held, 250
// used and 300 more wanted, capacity starts at 512, is still below 550 and ends at 1024.
void StateWriter::Grow(size_t size) {
  size_t capacity = m_bytes.size() < 256 ? 256 : m_bytes.size() * 2;
  while (capacity < m_size + size) capacity *= 2;
  // The vector's own size serves as the capacity; m_size tells how much of it is written. Resizing
  // may move the storage, so a pointer into it does not survive a write.
  m_bytes.resize(capacity);
}

namespace {

// WriteInstance masks these flags out of each record, so the build stops if the shared constant
// and this list drift apart.
static_assert(kPlacementFlags == (INSTANCE_FLAG_ON_LAYER | INSTANCE_FLAG_IN_COLLISION_TREE |
                                  INSTANCE_FLAG_PENDING_OBJECT_UPDATE | INSTANCE_FLAG_IN_DEACTIVATED_LIST),
              "the placement flags");

// Declared ahead because the writers are mutually recursive: WriteStruct calls this, this calls
// WriteValue, and WriteValue calls WriteStruct.
bool WriteVariables(WriteContext& ctx, StateWriter& out, CInstance* owner, const ZRObjectBase* object,
                    int32_t* count);

// The object header: true when nothing more is to be written (a back-reference).
bool WriteHeader(WriteContext& ctx, StateWriter& out, const void* key) {
  // The number is entered before the contents are written. An object that contains itself
  // therefore meets its own entry and ends in a back-reference instead of recursing forever. If
  // nextRef is 5, a new object gets 5 and the next new one 6; meeting the first again writes
  // kRefBack and 5.
  auto [it, added] = ctx.objects.try_emplace(key, ctx.nextRef);
  if (!added) {
    out.U8(kRefBack);
    out.S32(it->second);
    return true;
  }
  out.U8(kRefNew);
  out.S32(ctx.nextRef++);
  return false;
}

void WritePoint(StateWriter& out, const CCurvePoint* p) {
  out.F32(p->posx);
  out.F32(p->value);
  out.F32(p->bezierInX);
  out.F32(p->bezierInY);
  out.F32(p->bezierOutX);
  out.F32(p->bezierOutY);
}

// The point count includes null entries, so a null point must still write its six floats or
// everything after it would be read out of step.
void WriteChannel(StateWriter& out, const CAnimCurveChannel* c) {
  out.Text(c->name ? c->name->c_str() : "");
  out.S32(c->type);
  out.S32(c->iterations);
  out.S32(static_cast<int32_t>(c->points.size()));
  for (const CCurvePoint* p : c->points) {
    if (p != nullptr) {
      WritePoint(out, p);
    } else {
      const CCurvePoint empty;
      WritePoint(out, &empty);
    }
  }
}

void WriteCurve(StateWriter& out, const CAnimCurve* c) {
  out.Text(c->name ? c->name->c_str() : "");
  out.S32(static_cast<int32_t>(c->channels.size()));
  out.S32(c->fromGameData ? 1 : 0);
  for (const CAnimCurveChannel* ch : c->channels) {
    if (ch != nullptr) {
      WriteChannel(out, ch);
    } else {
      // A null channel is still counted, so it writes the same four fields as WriteChannel: an
      // empty name, type 0, 16 iterations and no points.
      out.Text("");
      out.S32(0);
      out.S32(16);
      out.S32(0);
    }
  }
}

// The first word is 1 for a null object and 0 when something follows. Null objects and instances
// return before WriteHeader and so use up no reference number. False means that some nested value
// could not be written.
bool WriteStruct(WriteContext& ctx, StateWriter& out, CInstance* owner, ZRObjectBase* obj) {
  if (obj == nullptr) {
    out.S32(1);
    return true;
  }
  out.S32(0);
  out.S32(obj->m_objectKind);
  if (obj->m_objectKind == OBJECT_KIND_INSTANCE) {
    // Instances are named, never embedded.
    auto* inst = static_cast<CInstance*>(obj);
    // The owner is written as -1 rather than by its id.
    out.S32(inst == owner ? -1 : inst->m_id);
    out.S32(inst->m_objectIndex);
    return true;
  }
  // The kind is already out at this point, so a back-reference carries it too.
  if (WriteHeader(ctx, out, obj)) return true;
  switch (obj->m_objectKind) {
    case OBJECT_KIND_FUNCTION: {
      auto* fn = static_cast<CScriptRef*>(obj);
      out.S32(Method_GetFunctionIndex(fn));
      // An unset or undefined self counts as unbound: a 0 is written and no value follows it.
      const bool bound = RValue_Kind(fn->m_boundSelf) != VALUE_UNSET && RValue_Kind(fn->m_boundSelf) != VALUE_UNDEFINED;
      out.S32(bound ? 1 : 0);
      if (bound && !WriteValue(ctx, out, owner, fn->m_boundSelf)) return false;
      break;
    }
    case OBJECT_KIND_ANIMCURVE: WriteCurve(out, static_cast<CAnimCurve*>(obj)); break;
    case OBJECT_KIND_ANIMCURVE_CHANNEL: WriteChannel(out, static_cast<CAnimCurveChannel*>(obj)); break;
    case OBJECT_KIND_ANIMCURVE_POINT: WritePoint(out, static_cast<CCurvePoint*>(obj)); break;
    default: break;
  }
  // The number of variables is known only after WriteVariables has skipped the empty entries, so
  // its place is reserved here and filled in afterwards.
  const size_t at = out.ReserveS32();
  int32_t count = 0;
  const bool ok = WriteVariables(ctx, out, owner, obj, &count);
  out.PatchS32(at, count);
  return ok;
}

// Writes name and value pairs in slot order, so the output does not depend on where entries happen
// to sit in the hash map. The count goes back to the caller, which patches it in front of the
// pairs.
bool WriteVariables(WriteContext& ctx, StateWriter& out, CInstance* owner, const ZRObjectBase* object,
                    int32_t* count) {
  *count = 0;
  const MemberMap* map = object->m_members;
  if (map == nullptr) return true;
  // Nested objects reuse the scratch list: take this object's entries off its end.
  std::vector<std::pair<int32_t, const RValue*>>& list = ctx.scratch;
  // If an outer object has three entries in the list, a nested one starts at base 3, sorts and
  // walks only from there, and cuts the list back to 3 when done.
  const size_t base = list.size();
  for (int32_t i = 0; i < map->capacity; ++i) {
    const MemberMapEntry& e = map->entries[i];
    // Free map entries and variables that were never set are left out and not counted.
    if (e.hash == 0 || e.cell == nullptr || RValue_Kind(*e.cell) == VALUE_UNSET) continue;
    list.emplace_back(e.slot, e.cell);
  }
  std::sort(list.begin() + static_cast<ptrdiff_t>(base), list.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  bool ok = true;
  // The end is this object's own end again on each pass, because a nested call restores the length
  // it found.
  for (size_t k = base; k < list.size(); ++k) {
    out.Text(Variable_GetName(list[k].first));
    // A nested write may have grown the list: index it again after each value.
    const RValue value = *list[k].second;
    ++*count;
    if (!WriteValue(ctx, out, owner, value)) {
      // Leaves the loop instead of returning, so that the scratch list is still cut back for the
      // outer object.
      ok = false;
      break;
    }
  }
  list.resize(base);
  return ok;
}

}  // namespace

// Writes the kind word and then a payload whose shape depends on it. On false, the bytes written
// so far stay in the output.
bool WriteValue(WriteContext& ctx, StateWriter& out, CInstance* owner, const RValue& v) {
  const uint32_t kind = RValue_Kind(v);
  switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL:
      out.U32(v.kind);
      out.F64(v.val);
      return true;
    case VALUE_STRING:
      out.U32(v.kind);
      out.Text(v.pRefString != nullptr ? RValue_StringText(&v) : "");
      return true;
    case VALUE_ARRAY: {
      out.U32(v.kind);
      RefCountedArray* a = v.pRefArray;
      if (a == nullptr) {
        out.U8(kRefUnnumbered);
        out.S32(0);
        return true;
      }
      // Arrays are identified by their holder when they have one, so two arrays with the same
      // holder share one number and the contents are written once.
      if (WriteHeader(ctx, out, a->holder != nullptr ? static_cast<const void*>(a->holder) : a)) return true;
      out.S32(a->length);
      for (int32_t i = 0; i < a->length; ++i) {
        const RValue element = a->items[i];
        if (!WriteValue(ctx, out, owner, element)) return false;
      }
      return true;
    }
    case VALUE_PTR:
    case VALUE_INT64:
      out.U32(v.kind);
      out.U64(static_cast<uint64_t>(v.v64));
      return true;
    case VALUE_UNDEFINED:
    case VALUE_NULL:
      out.U32(v.kind);
      return true;
    case VALUE_OBJECT:
      out.U32(v.kind);
      return WriteStruct(ctx, out, owner, v.pObj);
    case VALUE_INT32:
      out.U32(v.kind);
      out.S32(v.v32);
      return true;
    case VALUE_REF: {
      // The upper 32 bits hold the reference type and the lower 32 the index: 0x0000000300000007
      // is type 3, index 7. Other types keep all 64 bits and are marked with kKindWholeReference,
      // since an instance reference writes only 32.
      if ((static_cast<uint64_t>(v.v64) >> 32) != REF_TYPE_INSTANCE) {
        out.U32(VALUE_REF | kKindWholeReference);
        out.U64(static_cast<uint64_t>(v.v64));
        return true;
      }
      const auto index = static_cast<int32_t>(static_cast<uint64_t>(v.v64) & 0xFFFFFFFFu);
      if (!ctx.mapping) {
        out.U32(v.kind);
        out.S32(index);
        return true;
      }
      // With mapping on, an instance is named by its position among the saved instances instead of
      // its index.
      const int32_t position = ctx.instancePositions.Find(index);
      if (position < 0) {
        // Not part of the state: it could not be brought back.
        out.U32(VALUE_UNDEFINED);
        return true;
      }
      out.U32(v.kind);
      out.S32(position);
      return true;
    }
    default:
      ZRError("Can't serialize RValue with kind=%d (%s).", static_cast<int32_t>(kind), RValue_KindName(&v));
      return false;
  }
}

void WriteInstance(WriteContext& ctx, StateWriter& out, CInstance* i) {
  // The box edges are written further down, so a stale box is computed first; the dirty flag can
  // then be left out of the record.
  if (i->HasFlag(INSTANCE_FLAG_BBOX_DIRTY)) i->ComputeBoundingBox(false);
  // The fields carry no tags, so their order and widths are the format: a change here must be
  // matched where the record is read.
  out.U32(i->m_instanceFlags & ~(kPlacementFlags | INSTANCE_FLAG_BBOX_DIRTY));
  out.S32(i->m_objectIndex);
  out.S32(i->m_spriteIndex);
  out.F32(i->m_sequenceHead);
  out.F32(i->m_sequenceHeadPrevious);
  // The sequence direction is kept by this runner as a word; its bits travel as they are.
  out.S32(i->m_sequenceDirection);
  out.F32(i->m_imageIndex);
  out.F32(i->m_imageSpeed);
  out.F32(i->m_xscale);
  out.F32(i->m_yscale);
  out.F32(i->m_angle);
  out.F32(i->m_alpha);
  out.U32(i->m_blend);
  out.S32(i->m_maskIndex);
  out.F32(i->m_depth);
  out.F32(i->m_x);
  out.F32(i->m_y);
  out.F32(i->m_xstart);
  out.F32(i->m_ystart);
  out.F32(i->m_xprevious);
  out.F32(i->m_yprevious);
  out.F32(i->m_direction);
  out.F32(i->m_speed);
  out.F32(i->m_friction);
  out.F32(i->m_gravityDirection);
  out.F32(i->m_gravity);
  out.F32(i->m_hspeed);
  out.F32(i->m_vspeed);
  out.F32(i->m_bboxLeft);
  out.F32(i->m_bboxRight);
  out.F32(i->m_bboxTop);
  out.F32(i->m_bboxBottom);
  out.S32(i->HasFlag(INSTANCE_FLAG_PERSISTENT) ? 1 : 0);
  for (int32_t alarm : i->m_alarms) out.S32(alarm);
  const InstancePathState* p = i->m_pathState;
  // A presence word comes first, because the path and timeline fields follow only when the
  // instance has a path state.
  out.S32(p != nullptr ? 1 : 0);
  if (p != nullptr) {
    out.S32(p->pathIndex);
    out.F32(p->pathPosition);
    out.F32(p->pathPositionPrevious);
    out.F32(p->pathSpeed);
    out.F32(p->pathScale);
    out.F32(p->pathOrientation);
    out.S32(p->pathEndAction);
    out.F32(p->pathOriginX);
    out.F32(p->pathOriginY);
    out.S32(p->timelineIndex);
    out.F32(p->timelineBookkeeping);
    out.F32(p->timelinePosition);
    out.F32(p->timelineSpeed);
  }
  out.S16(i->m_mouseOver);
  out.F32(i->m_frameCountSeen);
  const size_t at = out.ReserveS32();
  int32_t count = 0;
  // The instance is passed both as owner and as the object, so a variable that refers to the
  // instance itself is written as -1.
  WriteVariables(ctx, out, i, i, &count);
  out.PatchS32(at, count);
}

// A fresh context starts the reference numbering anew, so objects are shared only within this one
// value. Without an owner, instances are written by their own id.
void WriteStandaloneValue(StateWriter& out, const RValue& value) {
  WriteContext ctx;
  WriteValue(ctx, out, nullptr, value);
}

}  // namespace rollback
