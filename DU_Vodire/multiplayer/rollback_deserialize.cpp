// The reader of the rollback state. One walker serves two modes: the check
// walks the whole state and builds nothing, so that a cut or damaged state is
// refused before any instance is touched; the apply walk then builds values and
// writes records, and meets no malformed data.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Method.h"
#include "DU_Vodire/Files/Object/Object.h"
#include "DU_Vodire/Files/Object/Object_World.h"
#include "DU_Vodire/Files/Sequence/SequenceObjects.h"
#include "DU_Vodire/Files/Variable/Array.h"
#include "DU_Vodire/Files/Variable/Variable.h"
#include "DU_Vodire/Platform/GC.h"
#include "DU_Vodire/Platform/Instance.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Platform/ObjectRefs.h"
#include "DU_Vodire/Platform/RefCountedString.h"
#include "DU_Vodire/multiplayer/rollback_state.h"

namespace rollback {

namespace {

// Every member that Store writes gets these flags, since the state carries only a kind and a
// payload for it.
constexpr uint32_t kMember = MEMBER_ENUMERABLE | MEMBER_CONFIGURABLE | MEMBER_WRITABLE;
// Deeper nesting than any script builds; a hostile state cannot exhaust the stack.
constexpr int32_t kMaxDepth = 256;
// Bits that say where an instance sits now; the instance keeps its own.
constexpr uint32_t kKeptFlags = kPlacementFlags;
// Bits no saved record carries: a saved instance is live and managed.
constexpr uint32_t kNeverSaved = INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DEACTIVATED | INSTANCE_FLAG_DEFERRED_DESTROY |
                                 INSTANCE_FLAG_DEFERRED_DESTROY_EVENT | kKeptFlags;

// Lists the kinds that ReadValue has a case for. Any other kind is refused before its payload is
// read, because the length of that payload would be unknown and everything after it would be
// misread.
bool Storable(uint32_t kind) {
  switch (kind) {
    case VALUE_REAL: case VALUE_STRING: case VALUE_ARRAY: case VALUE_PTR: case VALUE_UNDEFINED:
    case VALUE_OBJECT: case VALUE_INT32: case VALUE_INT64: case VALUE_NULL: case VALUE_BOOL: case VALUE_REF:
      return true;
    default:
      return false;
  }
}

// Kinds that ReadStruct may allocate. Instances are missing because they are named by id and
// looked up, and arrays because they have their own value kind. The check must stay ahead of the
// creating switch, whose default branch would make a curve point out of any other kind.
bool Creatable(int32_t kind) {
  return kind == OBJECT_KIND_STRUCT || kind == OBJECT_KIND_FUNCTION || kind == OBJECT_KIND_ANIMCURVE ||
         kind == OBJECT_KIND_ANIMCURVE_CHANNEL || kind == OBJECT_KIND_ANIMCURVE_POINT;
}

// Stores a value read into its target (the value's own reference is given up).
void Store(const PendingInstance& target, RValue* value) {
  if (target.object != nullptr) {
    // The cell is created if the object lacks it. The assignment runs with the object pushed as
    // the current container, and push and pop must stay paired around it. Afterwards the cell
    // holds its own value, so the one that was read is freed.
    RValue* cell = target.object->GetOrAddSlot(target.slot);
    GC_PushContainer(target.object);
    RValue_AssignValue(cell, value);
    GC_PopContainer();
    cell->flags = kMember;
    RValue_Free(value);
  } else if (target.array != nullptr) {
    // Here the value is moved, not copied: its bits go into the element and its reference goes
    // with them, so it must not be freed as in the member branch.
    RValue* slot = &target.array->items[target.index];
    *slot = *value;  // the element was a number: nothing to release
    // A raw copy tells the collector nothing, so the array's holder has to be reported as now
    // pointing to the object, or below to the nested array's holder.
    if (ZRObjectBase* o = RValue_ObjectOf(value)) ObjectGC_Barrier(target.array->holder, o);
    if (RValue_Kind(*value) == VALUE_ARRAY && value->pRefArray != nullptr)
      ObjectGC_Barrier(target.array->holder, value->pRefArray->holder);
  } else if (target.method != nullptr) {
    auto* fn = static_cast<CScriptRef*>(target.method);
    // The method may already have a bound self from its creation, which is released before the
    // value is moved in.
    RValue_Free(&fn->m_boundSelf);
    fn->m_boundSelf = *value;
    fn->m_boundSelf.flags = 0;
    if (ZRObjectBase* o = RValue_ObjectOf(value)) ObjectGC_Barrier(fn, o);
  } else {
    // A target with nothing set has no place for the value, so its reference is dropped to avoid a
    // leak.
    RValue_Free(value);
  }
}

}  // namespace

// Keeps the first error only, so the innermost and most exact message survives while the callers
// unwind. It returns false so that a reader can fail in a single return statement. Messages longer
// than the buffer are cut at 1023 characters.
bool StateReader::Fail(const char* format, ...) {
  if (!m_error.empty()) return false;
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  m_error = text;
  return false;
}

bool StateReader::FailShort() { return Fail("Rollback state is cut short (malformed input?)."); }

bool StateReader::Text(const char** text) {
  // The search stops at the end of the state, so an unterminated text is an error and not a read
  // past the buffer. The text handed out points into the state itself and is valid only as long as
  // that buffer; whoever keeps it must copy it.
  const void* zero = std::memchr(m_p, 0, static_cast<size_t>(m_end - m_p));
  if (zero == nullptr) return Fail("Rollback state ends inside a text (malformed input?).");
  *text = reinterpret_cast<const char*>(m_p);
  m_p = static_cast<const uint8_t*>(zero) + 1;
  return true;
}

CInstance* StateReader::FindInstance(int32_t id) {
  // An instance made anew during loading may carry another id than the saved one. The map from
  // saved id to new instance is therefore asked before the live instances.
  auto it = remade.find(id);
  if (it != remade.end()) return it->second;
  return Instance_Find(id);
}

// Reads one kind word and the payload that follows it. Both modes consume exactly the same bytes;
// only the apply mode writes to out. The target is not filled here: it tells where the value will
// end up, in case an instance reference has to be completed later by ResolvePending. The caller
// stores the value itself.
bool StateReader::ReadValue(CInstance* owner, ZRObjectBase* ownerObject, RValue* out, const PendingInstance& target) {
  uint32_t word = 0;
  if (!U32(&word)) return false;
  const uint32_t kind = word & KIND_MASK;
  if (!Storable(kind)) return Fail("Invalid RValue in deserialisation.");
  if (m_apply) {
    // Zeroing the whole payload matters for narrower kinds, which fill only a part of it, and for
    // structs without an object, which keep the null pointer.
    out->v64 = 0;
    out->flags = 0;
    out->kind = kind;
  }
  switch (kind) {
    case VALUE_REAL:
    // A bool is saved as a double, just like a real.
    case VALUE_BOOL: {
      double d;
      if (!F64(&d)) return false;
      if (m_apply) out->val = d;
      return true;
    }
    case VALUE_STRING: {
      const char* text = nullptr;
      if (!Text(&text)) return false;
      if (m_apply) {
        // The kind was already set to string although there is no string behind it. Marking the
        // value undefined first gives the setter an empty target with nothing to release.
        out->kind = VALUE_UNDEFINED;
        RValue_SetStringCopy(out, text);
      }
      return true;
    }
    case VALUE_PTR:
    case VALUE_INT64: {
      uint64_t u = 0;
      if (!U64(&u)) return false;
      if (m_apply) out->v64 = static_cast<int64_t>(u);
      return true;
    }
    case VALUE_UNDEFINED:
    case VALUE_NULL:
      return true;
    case VALUE_INT32: {
      int32_t i = 0;
      if (!S32(&i)) return false;
      if (m_apply) out->v32 = i;
      return true;
    }
    case VALUE_REF: {
      // A whole reference carries its type and id in one 64-bit word and is restored unchanged,
      // without any instance mapping.
      if ((word & kKindWholeReference) != 0) {
        uint64_t payload = 0;
        if (!U64(&payload)) return false;
        if (m_apply) out->v64 = static_cast<int64_t>(payload);
        return true;
      }
      int32_t index = 0;
      if (!S32(&index)) return false;
      // With a mapping the number is a position in ids, otherwise it is the instance id itself.
      // For ids {100005, 100009} the number 1 means 100009, and if that instance was remade with
      // the id 100012, the reference becomes 100012.
      if (!ids.empty()) {
        if (index < 0 || static_cast<size_t>(index) >= ids.size())
          return Fail("Instance mapping is enabled but we tried to deserialise an out of range index. %d is not in [0, %d].",
                      index, static_cast<int32_t>(ids.size()));
        index = ids[static_cast<size_t>(index)];
        if (m_apply) {
          auto it = remade.find(index);
          if (it != remade.end()) index = it->second->m_id;
        }
      }
      // The type goes into the upper 32 bits and the id into the lower. The cast to unsigned keeps
      // a negative id from spreading its sign bits over the type.
      if (m_apply)
        out->v64 = static_cast<int64_t>((static_cast<uint64_t>(REF_TYPE_INSTANCE) << 32) | static_cast<uint32_t>(index));
      return true;
    }
    case VALUE_OBJECT:
      // The depth is not lowered on a failing path, which does no harm because the first failure
      // ends the walk.
      if (++m_depth > kMaxDepth) return Fail("Rollback state nests too deeply (malformed input?).");
      {
        const bool ok = ReadStruct(owner, ownerObject, out, target);
        --m_depth;
        return ok;
      }
    case VALUE_ARRAY: {
      if (++m_depth > kMaxDepth) return Fail("Rollback state nests too deeply (malformed input?).");
      uint8_t tag = 0;
      if (!U8(&tag)) return false;
      RefCountedArray* array = nullptr;
      if (tag == kRefBack) {
        int32_t id;
        if (!S32(&id)) return false;
        auto it = m_refs.find(id);
        // The kind is compared as well: a number given to a struct must not be used to read the
        // array pointer of its Ref.
        if (it == m_refs.end() || it->second.kind != OBJECT_KIND_ARRAY)
          return Fail("RefID %d has no object (malformed input?).", id);
        if (m_apply) {
          array = it->second.array;
          RValue_SetArray(out, array);
          // The array now has one more holder, so the count is raised by hand.
          ++array->refCount;
        }
        --m_depth;
        return true;
      }
      if (tag != kRefNew && tag != kRefUnnumbered) return Fail("Invalid ReferenceKind %d (malformed input?).", tag);
      int32_t id = -1;
      if (tag == kRefNew) {
        if (!S32(&id)) return false;
        // A second definition would make later back references ambiguous, since emplace would
        // silently keep the first.
        if (m_refs.count(id) != 0) return Fail("RefID %d appears twice (malformed input?).", id);
      }
      // The length is held against the bytes left before anything is allocated. With 40 bytes
      // left, at most 10 elements pass, so a damaged length cannot ask for a huge array.
      int32_t length = 0;
      if (!S32(&length)) return false;
      // Every element takes at least its kind word.
      if (length < 0 || static_cast<size_t>(length) > Remaining() / 4)
        return Fail("Array length %d does not fit the rollback state (malformed input?).", length);
      if (m_apply) {
        array = Array_New();
        if (length > 0) Array_Grow(array, length);
        RValue_SetArray(out, array);
      }
      Ref ref;
      ref.array = array;
      ref.kind = OBJECT_KIND_ARRAY;
      // Registered before the elements are read, so that an element can refer back to the array
      // that contains it. In the check walk the pointer is null and only the kind is used.
      if (tag == kRefNew) m_refs.emplace(id, ref);
      PendingInstance element;
      element.array = array;
      for (int32_t i = 0; i < length; ++i) {
        element.index = i;
        // Elements are owned by the array's holder, which becomes the owner object for anything
        // nested in them.
        RValue v;
        if (!ReadValue(owner, array != nullptr ? array->holder : nullptr, &v, element)) return false;
        if (m_apply) Store(element, &v);
      }
      --m_depth;
      return true;
    }
    default:
      return Fail("Invalid RValue in deserialisation.");
  }
}

// Layout: a marker for a missing object, the object kind, then either an instance id with its
// object index or a reference tag. After the tag come the number, if there is one, the data of
// that kind and last the members.
bool StateReader::ReadStruct(CInstance* owner, ZRObjectBase* ownerObject, RValue* out, const PendingInstance& target) {
  int32_t none = 0;
  if (!S32(&none)) return false;
  if (none == 1) return true;  // a struct value without an object
  if (none != 0) return Fail("Invalid struct marker %d (malformed input?).", none);
  int32_t objectKind = 0;
  if (!S32(&objectKind)) return false;
  if (objectKind == OBJECT_KIND_INSTANCE) {
    int32_t id = 0, objectIndex = 0;
    if (!S32(&id) || !S32(&objectIndex)) return false;
    // The id -1 stands for the instance whose record is being read. In the check walk the owner
    // can be null even inside a record, so m_inRecord decides whether the id is allowed.
    if (id == -1) {
      if (owner == nullptr && !m_inRecord)
        return Fail("Rollback state names its own instance outside an instance (malformed input?).");
      if (m_apply) out->pObj = owner;
      return true;
    }
    if (!m_apply) {
      if (!checkInstanceIds) return true;
      // An instance that is saved in this same state need not exist yet, because loading will
      // bring it back. Any other id must belong to an instance that can be found now, or the state
      // is refused.
      for (int32_t saved : ids)
        if (saved == id) return true;
      if (Instance_Find(id) == nullptr)
        return Fail("Couldn't find instance %d of object %d (%s) referenced in rollback data.", id, objectIndex,
                    Object_GetName(objectIndex));
      return true;
    }
    if (CInstance* found = FindInstance(id)) {
      out->pObj = found;
      return true;
    }
    // The instance is not there yet, so a copy of the target is queued with its id. Until
    // ResolvePending runs, the place holds an object value with a null pointer.
    PendingInstance p = target;
    p.id = id;
    p.objectIndex = objectIndex;
    m_pending.push_back(std::move(p));
    return true;
  }
  uint8_t tag = 0;
  if (!U8(&tag)) return false;
  if (tag == kRefSelf) {
    if (owner == nullptr && !m_inRecord)
        return Fail("Rollback state names its own instance outside an instance (malformed input?).");
    if (m_apply) out->pObj = owner;
    return true;
  }
  if (tag == kRefBack) {
    int32_t id;
    if (!S32(&id)) return false;
    auto it = m_refs.find(id);
    // The kind must match the one the number was registered with, since later code casts by kind.
    if (it == m_refs.end() || it->second.kind != objectKind) return Fail("RefID %d has no object (malformed input?).", id);
    if (m_apply) out->pObj = it->second.object;
    return true;
  }
  if (tag != kRefNew && tag != kRefUnnumbered) return Fail("Invalid ReferenceKind %d (malformed input?).", tag);
  int32_t id = -1;
  if (tag == kRefNew) {
    if (!S32(&id)) return false;
    if (m_refs.count(id) != 0) return Fail("RefID %d appears twice (malformed input?).", id);
  }
  if (!Creatable(objectKind)) return Fail("No idea how to create OBJECT_KIND=%d.", objectKind);
  ZRObjectBase* object = nullptr;
  int32_t functionIndex = 0;
  if (objectKind == OBJECT_KIND_FUNCTION) {
    // A method is made from its function before it is numbered.
    if (!S32(&functionIndex)) return false;
    // Tested in the check walk too, so the apply walk never asks for a method of an unknown
    // function.
    if (!Method_IndexExists(functionIndex))
      return Fail("Rollback state names function %d, which does not exist (malformed input?).", functionIndex);
  }
  if (m_apply) {
    switch (objectKind) {
      case OBJECT_KIND_STRUCT: {
        RValue v;
        Struct_New(&v);
        object = v.pObj;
        break;
      }
      case OBJECT_KIND_FUNCTION: {
        // A method needs a context when it is made: the object that holds it, else the instance,
        // else a fresh struct. The bound self read further down then replaces what creation left
        // there.
        ZRObjectBase* context = ownerObject != nullptr ? ownerObject : owner;
        if (context == nullptr) {
          RValue v;
          Struct_New(&v);
          context = v.pObj;
        }
        object = Method_NewForIndex(functionIndex, context);
        break;
      }
      case OBJECT_KIND_ANIMCURVE: object = new CAnimCurve(); break;
      case OBJECT_KIND_ANIMCURVE_CHANNEL: object = new CAnimCurveChannel(); break;
      default: object = new CCurvePoint(); break;
    }
    out->pObj = object;
    // The holder is reported to the collector at once, while the new object is still being filled.
    if (ownerObject != nullptr) ObjectGC_Barrier(ownerObject, object);
  }
  Ref ref;
  ref.object = object;
  ref.kind = objectKind;
  // Numbered before its content is read, so a struct whose member points back to it finds itself
  // in m_refs.
  if (tag == kRefNew) m_refs.emplace(id, ref);
  switch (objectKind) {
    case OBJECT_KIND_FUNCTION: {
      int32_t bound = 0;
      if (!S32(&bound)) return false;
      if (bound == 0) {
        if (m_apply) {
          auto* fn = static_cast<CScriptRef*>(object);
          // The binding made at creation is removed, because the saved method had none.
          RValue_Free(&fn->m_boundSelf);
          RValue_InitUnset(&fn->m_boundSelf);
          fn->m_boundSelf.flags = 0;
        }
      } else if (bound == 1) {
        PendingInstance self;
        self.method = object;
        // Only a struct or an instance can be bound.
        if (Remaining() >= 4) {
          // Looks at the next kind word without moving m_p, so ReadValue reads it again as usual.
          // With fewer than 4 bytes left the test is skipped and ReadValue reports the short
          // state.
          uint32_t word;
          std::memcpy(&word, m_p, 4);
          if ((word & KIND_MASK) != VALUE_OBJECT && (word & KIND_MASK) != VALUE_UNDEFINED)
            return Fail("Method bound to a value of kind %u (malformed input?).", word & KIND_MASK);
        }
        RValue v;
        if (!ReadValue(owner, object, &v, self)) return false;
        if (m_apply) Store(self, &v);
      } else {
        return Fail("Invalid bound-self marker %d (malformed input?).", bound);
      }
      break;
    }
    case OBJECT_KIND_ANIMCURVE:
      if (!ReadCurve(object)) return false;
      break;
    case OBJECT_KIND_ANIMCURVE_CHANNEL:
      if (!ReadChannel(object)) return false;
      break;
    case OBJECT_KIND_ANIMCURVE_POINT:
      if (!ReadPoint(object)) return false;
      break;
    default: break;
  }
  // Every newly made object ends with a member list, including methods, curves, channels and
  // points that stand as values of their own.
  return ReadMembers(owner, object);
}

// Reads a count and then pairs of name and value. In the apply walk each value is stored before
// the next is read.
bool StateReader::ReadMembers(CInstance* owner, ZRObjectBase* object) {
  int32_t count = 0;
  if (!S32(&count)) return false;
  // A member is at least a terminated name and a kind word.
  if (count < 0 || static_cast<size_t>(count) > Remaining() / 5)
    return Fail("Member count %d does not fit the rollback state (malformed input?).", count);
  // One target serves all members of the object; only its slot changes from turn to turn.
  PendingInstance target;
  target.object = object;
  for (int32_t i = 0; i < count; ++i) {
    const char* name = nullptr;
    if (!Text(&name)) return false;
    if (name[0] == '\0') return Fail("Rollback state holds a member without a name (malformed input?).");
    if (m_apply) {
      // Remembers name and slot by position in the list. Structs of the same shape name their
      // members in the same order, so after {x, y} a second {x, y} needs no lookup. Another name
      // at that position simply replaces the entry.
      if (static_cast<size_t>(i) >= m_names.size()) m_names.resize(static_cast<size_t>(i) + 1, {std::string(), -1});
      auto& cached = m_names[static_cast<size_t>(i)];
      if (cached.second < 0 || cached.first != name) cached = {name, Variable_FindOrAddSlot(name)};
      // The slot is copied out before the value is read: a nested object uses the same cache and
      // may overwrite the entry or resize the vector, which would leave the reference dangling.
      target.slot = cached.second;
      if (target.slot < 0) return Fail("Rollback state names a member \"%s\" that cannot be stored.", name);
    }
    RValue v;
    if (!ReadValue(owner, object, &v, target)) return false;
    if (m_apply) Store(target, &v);
  }
  return true;
}

// Six floats in a fixed order. The object is null in the check walk, which still has to consume
// the 24 bytes.
bool StateReader::ReadPoint(ZRObjectBase* object) {
  float f[6] = {};
  for (float& x : f)
    if (!F32(&x)) return false;
  if (m_apply) {
    auto* p = static_cast<CCurvePoint*>(object);
    p->posx = f[0];
    p->value = f[1];
    p->bezierInX = f[2];
    p->bezierInY = f[3];
    p->bezierOutX = f[4];
    p->bezierOutY = f[5];
  }
  return true;
}

bool StateReader::ReadChannel(ZRObjectBase* object) {
  const char* name = nullptr;
  int32_t type = 0, iterations = 0, count = 0;
  if (!Text(&name) || !S32(&type) || !S32(&iterations) || !S32(&count)) return false;
  // A point takes 24 bytes, so with 100 bytes left no more than 4 points are accepted. This bounds
  // the reserve below.
  if (count < 0 || static_cast<size_t>(count) > Remaining() / 24)
    return Fail("Point count %d does not fit the rollback state (malformed input?).", count);
  std::vector<CCurvePoint*> points;
  auto* channel = static_cast<CAnimCurveChannel*>(object);
  if (m_apply) {
    channel->name = std::string(name);
    channel->type = type;
    channel->iterations = iterations;
    points.reserve(static_cast<size_t>(count));
  }
  for (int32_t i = 0; i < count; ++i) {
    // Points inside a channel are stored plainly, with no tag, number or member list, so nothing
    // can refer back to them.
    CCurvePoint* p = m_apply ? new CCurvePoint() : nullptr;
    if (p != nullptr) points.push_back(p);
    if (!ReadPoint(p)) return false;
  }
  // The points are handed over in one go, after the last of them has been filled.
  if (m_apply) channel->SetPoints(std::move(points));
  return true;
}

bool StateReader::ReadCurve(ZRObjectBase* object) {
  const char* name = nullptr;
  int32_t count = 0, flag = 0;
  if (!Text(&name) || !S32(&count) || !S32(&flag)) return false;
  // The smallest channel is 13 bytes: the terminator of an empty name and three 32-bit numbers for
  // type, iterations and point count.
  if (count < 0 || static_cast<size_t>(count) > Remaining() / 13)
    return Fail("Channel count %d does not fit the rollback state (malformed input?).", count);
  auto* curve = static_cast<CAnimCurve*>(object);
  std::vector<CAnimCurveChannel*> channels;
  if (m_apply) {
    curve->name = std::string(name);
    curve->fromGameData = flag != 0;
  }
  for (int32_t i = 0; i < count; ++i) {
    // As with points, channels inside a curve carry no tag or members and are read directly by
    // ReadChannel.
    CAnimCurveChannel* ch = m_apply ? new CAnimCurveChannel() : nullptr;
    if (ch != nullptr) channels.push_back(ch);
    if (!ReadChannel(ch)) return false;
  }
  if (m_apply) curve->SetChannels(std::move(channels));
  return true;
}

// Reads the whole fixed part into locals and writes to the instance only afterwards, so a state
// that ends too early changes none of these fields. The order and width of the reads are the
// format and must match the writer. In the check walk the instance is not used.
bool StateReader::ReadInstance(CInstance* i, bool applyObjectIndex) {
  uint32_t flags = 0;
  int32_t objectIndex = 0, sprite = 0, mask = 0;
  if (!U32(&flags) || !S32(&objectIndex) || !S32(&sprite)) return false;
  // A record with, say, the destroyed bit set, or without the managed bit, cannot come from a
  // saved instance and is refused.
  if ((flags & kNeverSaved) != 0 || (flags & INSTANCE_FLAG_MANAGED) == 0)
    return Fail("Rollback state holds an instance record with flags 0x%x that no saved instance has (malformed input?).",
                flags);
  // The object index is always read but matters only when it is to be applied.
  if (applyObjectIndex && !Object_Exists(objectIndex))
    return Fail("Rollback state names object %d, which does not exist (malformed input?).", objectIndex);
  float seq[3], image[6];
  uint32_t blend = 0;
  float fields[18];
  for (float& f : seq)
    if (!F32(&f)) return false;
  for (float& f : image)
    if (!F32(&f)) return false;
  if (!U32(&blend) || !S32(&mask)) return false;
  for (float& f : fields)
    if (!F32(&f)) return false;
  int32_t persistent = 0, alarms[INSTANCE_ALARM_COUNT] = {}, hasPath = 0;
  if (!S32(&persistent)) return false;
  for (int32_t& a : alarms)
    if (!S32(&a)) return false;
  if (!S32(&hasPath)) return false;
  // The marker must be exactly 0 or 1, because it decides whether 13 more fields follow; any other
  // value means that the walk has lost its place.
  if (hasPath != 0 && hasPath != 1) return Fail("Invalid path marker %d (malformed input?).", hasPath);
  InstancePathState path;
  if (hasPath == 1) {
    if (!S32(&path.pathIndex) || !F32(&path.pathPosition) || !F32(&path.pathPositionPrevious) ||
        !F32(&path.pathSpeed) || !F32(&path.pathScale) || !F32(&path.pathOrientation) || !S32(&path.pathEndAction) ||
        !F32(&path.pathOriginX) || !F32(&path.pathOriginY) || !S32(&path.timelineIndex) ||
        !F32(&path.timelineBookkeeping) || !F32(&path.timelinePosition) || !F32(&path.timelineSpeed))
      return false;
  }
  int16_t mouseOver = 0;
  float lastImageNumber = 0.0f;
  if (!S16(&mouseOver) || !F32(&lastImageNumber)) return false;
  if (m_apply) {
    // Taken before SetObjectIndex, so that the bits kept are those the instance had when loading
    // began.
    const uint32_t kept = i->m_instanceFlags & kKeptFlags;
    if (applyObjectIndex) i->SetObjectIndex(objectIndex, !detached && (flags & INSTANCE_FLAG_DEACTIVATED) == 0);
    // The record's flags win over what the object set up.
    i->m_instanceFlags = (flags & ~kKeptFlags) | kept;
    // Called after the raw write to the flags, which bypasses SetFlag.
    i->NoteFlags();
    i->m_spriteIndex = sprite;
    i->m_sequenceHead = seq[0];
    i->m_sequenceHeadPrevious = seq[1];
    // The four bytes are copied as they are. An assignment would convert the float's value into
    // the type of the field.
    std::memcpy(&i->m_sequenceDirection, &seq[2], 4);
    i->m_imageIndex = image[0];
    i->m_imageSpeed = image[1];
    i->m_xscale = image[2];
    i->m_yscale = image[3];
    i->m_angle = image[4];
    i->m_alpha = image[5];
    i->m_blend = blend;
    i->m_maskIndex = mask;
    i->m_depth = fields[0];
    i->m_x = fields[1];
    i->m_y = fields[2];
    i->m_xstart = fields[3];
    i->m_ystart = fields[4];
    i->m_xprevious = fields[5];
    i->m_yprevious = fields[6];
    i->m_direction = fields[7];
    i->m_speed = fields[8];
    i->m_friction = fields[9];
    i->m_gravityDirection = fields[10];
    i->m_gravity = fields[11];
    i->m_hspeed = fields[12];
    i->m_vspeed = fields[13];
    i->m_bboxLeft = fields[14];
    i->m_bboxRight = fields[15];
    i->m_bboxTop = fields[16];
    i->m_bboxBottom = fields[17];
    // Persistence is saved as a number of its own, and this call gives it the last word over the
    // bit in the flags.
    i->SetFlag(INSTANCE_FLAG_PERSISTENT, persistent != 0);
    for (int32_t a = 0; a < INSTANCE_ALARM_COUNT; ++a) i->m_alarms[a] = alarms[a];
    if (hasPath == 1) {
      InstancePathState* p = i->PathState(true);
      *p = path;
      // The two positions are passed through their setters as well, after the struct has been
      // copied.
      i->SetPathPosition(path.pathPosition);
      i->SetPathPositionPrevious(path.pathPositionPrevious);
    }
    i->m_mouseOver = mouseOver;
    i->m_frameCountSeen = lastImageNumber;
    // An accepted record is always that of a live instance, so no destroy frame may remain from
    // before the load.
    i->m_rollbackDestroyFrame = -1;
  }
  // Lets the members name this instance as their owner even in the check walk, where the pointer
  // passed as owner may be null. It is cleared again so that values read outside a record are held
  // to the stricter rule.
  m_inRecord = true;
  const bool ok = ReadMembers(i, i);
  m_inRecord = false;
  return ok;
}

// Must run after the instances of the state have been made and entered in remade, since it
// completes the references that could not be found during the apply walk.
void StateReader::ResolvePending() {
  std::vector<PendingInstance> pending;
  // Swapping empties the member list first, so each entry is handled at most once, even if the
  // loop ends early.
  pending.swap(m_pending);
  for (PendingInstance& p : pending) {
    CInstance* found = FindInstance(p.id);
    if (found == nullptr) {
      ZRError("Couldn't find instance %d of object %d (%s) referenced in rollback data.", p.id, p.objectIndex,
              Object_GetName(p.objectIndex));
      return;
    }
    // Each entry gets a value of its own, and Store puts it over the null object left in the
    // member, element or bound self.
    RValue v;
    RValue_FromObject(&v, found);
    v.flags = 0;
    Store(p, &v);
  }
}

// Reads a single value that belongs to no instance, so markers for "own instance" are refused. On
// failure out is untouched, and error, which may be null, receives the message.
bool ReadStandaloneValue(const uint8_t* data, size_t size, RValue* out, std::string* error) {
  PendingInstance none;
  // Checking and applying take two readers because a reader uses up its position and its table of
  // numbered references. A second walk with the same one would start at the end.
  StateReader check(data, size, false);
  RValue unused;
  if (!check.ReadValue(nullptr, nullptr, &unused, none)) {
    if (error != nullptr) *error = check.Error();
    return false;
  }
  StateReader apply(data, size, true);
  // The target is empty and the value is not passed to Store, so the caller receives it together
  // with its reference and must free it.
  apply.ReadValue(nullptr, nullptr, out, none);
  return true;
}

}  // namespace rollback
