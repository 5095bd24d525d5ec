// Array access: creation, growth, copy-on-write, immutability and accessor properties.
#include "DU_Vodire/Files/Variable/Array.h"

#include <algorithm>
#include <cstring>

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Platform/GC.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Platform/ObjectRefs.h"

// Reads and writes script arrays held in values: a write turns a non-array into an array, grows it
// to reach the index, and duplicates it first when another owner scope holds it. Reads and pointer
// requests go through Variable_ReadSlot, stores through RValue_Assign or Array_SetElement, which
// meet in StoreElement. Both sides lean on Array_Grow and Array_Duplicate, and hand accessor
// properties to their getter or setter. An array attached to a container passes through the
// collector's barrier with that container. The paths share g_CurrentArrayOwner, which decides who
// may write in place, and leave their outcome in g_ArrayError and g_LastWrittenArrayHolder.
ArrayErrorRecord g_ArrayError = {0, 0, 0, 0, -1};
ZRObjectBase* g_VariableOwner = nullptr;
GCArrayThing* g_LastWrittenArrayHolder = nullptr;

void ArrayError_Clear() { g_ArrayError = {0, 0, 0, 0, -1}; }

namespace {

// An array value with a null record counts as no array, so the write paths replace it with a new
// one instead of following the pointer.
inline bool IsArray(const RValue* v) { return RValue_Kind(*v) == VALUE_ARRAY && v->pRefArray != nullptr; }

inline ZRObjectBase* AttachTarget(ZRObjectBase* preferred) {
  if (preferred != nullptr) return preferred;
  return g_GlobalStruct;
}

// The store of an array's holder into its container (or the global object).
inline void Attach(ZRObjectBase* container, RefCountedArray* record) {
  ObjectGC_Barrier(AttachTarget(container), record->holder);
}

// Raises no script error by itself. Reading index 5 of a 3-element array leaves index 5 and length
// 3 here until ArrayError_Clear or the next failure.
void SetError(int32_t index, int32_t length) {
  g_ArrayError.set = 1;
  g_ArrayError.index = index;
  g_ArrayError.zero = 0;
  g_ArrayError.length = length;
  g_ArrayError.minusOne = -1;
}

// The copy-on-write duplicate of the array a value holds: the value now refers
// to a copy owned by the current scope, attached to the container.
void CopyOnWrite(RValue* value, ZRObjectBase* container) {
  RefCountedArray* source = value->pRefArray;
  RefCountedArray* copy = Array_Duplicate(source, g_CurrentArrayOwner, 0, 0x7FFFFFFF);
  if (copy == nullptr) return;
  // The value gives up its reference to the source, while the copy arrives with its count already
  // at 1, so neither count needs a further change.
  if (g_ArrayCopyOnWrite) --source->refCount;
  value->pRefArray = copy;
  Attach(container, copy);
}

// Owner 0 also differs from a nonzero current scope. Paths that adopt ownerless arrays must
// therefore do so before this test, or they would duplicate an array nobody has claimed.
inline bool SharedElsewhere(const RefCountedArray* rec) {
  return g_ArrayCopyOnWrite && rec->owner != g_CurrentArrayOwner;
}

inline void WriteNumberZero(RValue* v) {
  v->val = 0.0;
  v->flags = 0;
  v->kind = VALUE_REAL;
}

// Copy into a result whose old content is released (the value may live in the result).
inline void CopyInto(RValue* result, const RValue* value) {
  // The order matters when value is an element of an array that result alone keeps alive: freeing
  // result first could destroy the value before it is copied. The final plain assignment hands
  // tmp's reference to result, so tmp is not freed.
  if (result == value) return;
  RValue tmp;
  RValue_Copy(&tmp, value);
  RValue_Free(result);
  *result = tmp;
}

}  // namespace

// Neither releases the old content nor touches the reference count. Callers free the value first
// and pass a record whose count already covers this reference.
void RValue_SetArray(RValue* value, RefCountedArray* record) {
  value->pRefArray = record;
  value->flags = 0;
  value->kind = VALUE_ARRAY;
}

RefCountedArray* Array_New() {
  auto* holder = new GCArrayThing();
  RefCountedArray* rec = holder->m_array;
  if (g_ArrayCopyOnWrite) {
    ++rec->refCount;
    rec->owner = 0;
  }
  return rec;
}

RefCountedArray* Array_NewWithLength(int32_t length) {
  RefCountedArray* rec = Array_New();
  if (length > 0) Array_Grow(rec, length);
  if (!g_ArrayCopyOnWrite) rec->refCount = 1;
  return rec;
}

bool Array_Grow(RefCountedArray* rec, int32_t newLength, const RValue** carried) {
  // Arrays never shrink here; a request at or below the current length succeeds without touching
  // the storage.
  if (newLength <= rec->length) return true;
  if (newLength > ARRAY_MAX_LENGTH) {
    ZRError("array length %d is beyond the largest array (%d elements)", newLength, ARRAY_MAX_LENGTH);
    return false;
  }
  RValue* old = rec->items;
  const int32_t oldLength = rec->length;
  // The store grows by half its length at a time, so that arrays filled one
  // element after another are not copied on every write; a store that already
  // has room (a grown one, or a pool cell) is only zeroed.
  RValue* items = old;
  // Room is measured from the allocated block, not from the length, so spare capacity left by an
  // earlier growth is found without a separate capacity field.
  const size_t room = MemoryManager::BlockSize(old) / sizeof(RValue);
  if (old == nullptr || room < static_cast<size_t>(newLength)) {
    int64_t capacity = newLength;
    // Growing from 8 to 9 elements reserves max(9, 8 + 4) = 12, so the next three appends need no
    // reallocation. Below 4 elements the exact length is reserved.
    if (oldLength >= 4) capacity = std::max<int64_t>(capacity, oldLength + static_cast<int64_t>(oldLength) / 2);
    capacity = std::min<int64_t>(capacity, ARRAY_MAX_LENGTH);
    items = static_cast<RValue*>(MM_REALLOC(old, sizeof(RValue) * static_cast<size_t>(capacity)));
    // When the larger reserve cannot be had, the exact length is tried before giving up. The
    // record's items and length are written only at the end, so a failure leaves the array as it
    // was.
    if (items == nullptr && capacity > newLength)
      items = static_cast<RValue*>(MM_REALLOC(old, sizeof(RValue) * static_cast<size_t>(newLength)));
  }
  if (items == nullptr) {
    ZRError("out of memory growing an array to %d elements", newLength);
    return false;
  }
  // Only the slots that become visible are zeroed; spare capacity past newLength is cleared by the
  // later growth that exposes it.
  std::memset(static_cast<void*>(items + oldLength), 0, sizeof(RValue) * static_cast<size_t>(newLength - oldLength));
  // The old range is compared by address and the pointer is rebuilt from its element number, so a
  // value taken from element 2 still refers to element 2 after the block moves.
  if (carried != nullptr && *carried != nullptr && old != nullptr && *carried >= old && *carried < old + oldLength) {
    *carried = items + (*carried - old);
  }
  rec->items = items;
  rec->length = newLength;
  return true;
}

RefCountedArray* Array_Duplicate(RefCountedArray* source, int64_t owner, int32_t first, int32_t count) {
  if (source == nullptr) return nullptr;
  if (first < 0) first = 0;
  // With 5 elements, first 3 and the whole-length count, available is 2 and elements 3 and 4
  // become 0 and 1 of the copy. A first past the end gives an empty array, not null.
  int32_t available = source->length > first ? source->length - first : 0;
  if (count == 0x7FFFFFFF || count > available) count = available;
  if (count < 0) count = 0;
  RefCountedArray* copy = Array_New();
  copy->refCount = 1;
  copy->owner = owner;
  if (count > 0 && Array_Grow(copy, count)) {
    // The copy's holder is the current container while its elements are filled in; the pop below
    // must match this push.
    GC_PushContainer(copy->holder);
    for (int32_t i = 0; i < count; ++i) RValue_Copy(&copy->items[i], &source->items[first + i]);
    GC_PopContainers(1);
  }
  return copy;
}

RValue* Array_GetWritableElement(RValue* value, int32_t index) {
  if (!IsArray(value)) {
    RValue_Free(value);
    RefCountedArray* rec = Array_New();
    RValue_SetArray(value, rec);
    rec->owner = g_CurrentArrayOwner;
    Attach(GC_TopRoot(), rec);
  } else if (SharedElsewhere(value->pRefArray) && value->pRefArray->refCount != 1) {
    CopyOnWrite(value, GC_TopRoot());
  }
  RefCountedArray* rec = value->pRefArray;
  if (rec->flags & ARRAY_FLAG_IMMUTABLE) {
    ZRError("Unable to write to immutable array");
    return nullptr;
  }
  if (index < 0) return nullptr;
  if (index >= rec->length && !Array_Grow(rec, index + 1)) return nullptr;
  // Tells the caller which array contains the returned element. The pointer itself holds only
  // until that array grows, since growth may move the storage.
  g_LastWrittenArrayHolder = rec->holder;
  return &rec->items[index];
}

// Unlike Array_GetWritableElement, this never creates, copies or grows anything.
RValue* Array_ElementAt(RValue* value, int32_t index) {
  if (value->kind == VALUE_UNSET) {
    ZRError("ARRAY argument is unset");
    return nullptr;
  }
  if (!IsArray(value)) return nullptr;
  RefCountedArray* rec = value->pRefArray;
  if (index < 0 || index >= rec->length) return nullptr;
  return &rec->items[index];
}

bool Variable_ReadSlot(RValue* result, RValue* slot, ZRObjectBase* owner, int32_t index, bool forWriting,
                       bool grow) {
  // The marker is a negative number, so it has to be caught before the range tests below, which
  // would treat it as a missing element.
  if (index == ARRAY_NO_INDEX) {
    if (ObjectProperty_Is(slot)) {
      Property_GetInto(result, slot, owner, index);
      return true;
    }
    if (g_ArrayCopyOnWrite && IsArray(slot) && slot->pRefArray->owner == 0)
      slot->pRefArray->owner = g_CurrentArrayOwner;
    CopyInto(result, slot);
    return true;
  }

  if (!IsArray(slot)) {
    if (!forWriting) {
      if (ObjectProperty_Is(slot)) {
        Property_GetInto(result, slot, owner, index);
        return true;
      }
      // After the error the caller still gets true and the unindexed value itself, so the
      // out-of-range record stays untouched.
      ZRError("trying to index a variable which is not an array");
      CopyInto(result, slot);
      return true;
    }
    RValue_Free(slot);
    RefCountedArray* rec = Array_New();
    RValue_SetArray(slot, rec);
    Attach(owner != nullptr ? owner : g_VariableOwner, rec);
  }

  RefCountedArray* rec = slot->pRefArray;
  // Reads adopt an ownerless array too. After this, the sharing test below holds only for arrays
  // claimed by a different scope.
  if (rec->owner == 0) rec->owner = g_CurrentArrayOwner;
  if (index >= 0 && forWriting) {
    if (grow && index >= rec->length && !Array_Grow(rec, index + 1)) {
      WriteNumberZero(result);
      return false;
    }
    if (SharedElsewhere(rec)) {
      CopyOnWrite(slot, owner != nullptr ? owner : g_VariableOwner);
      // The slot now holds the duplicate; the element pointer taken below must come from it, not
      // from the source.
      rec = slot->pRefArray;
    }
  }
  if (index >= 0 && index < rec->length) {
    RValue* element = &rec->items[index];
    if (!forWriting) {
      if (ObjectProperty_Is(element))
        Property_GetInto(result, element, owner, ARRAY_NO_INDEX);
      else
        CopyInto(result, element);
      g_LastWrittenArrayHolder = nullptr;
      return true;
    }
    // A write request on an element prepares the next dimension: for a[2][3] = v, element 2 must
    // hold an array before index 3 can be applied. Whatever non-array it held is released.
    if (!IsArray(element)) {
      RValue_Free(element);
      RefCountedArray* inner = Array_New();
      RValue_SetArray(element, inner);
      inner->owner = g_CurrentArrayOwner;
      ObjectGC_Barrier(rec->holder, inner->holder);
    }
    RValue_Free(result);
    // The result borrows the element's address and must be used before the array grows. The
    // array's holder is published alongside it.
    result->ptr = element;
    result->flags = 0;
    result->kind = VALUE_PTR;
    g_LastWrittenArrayHolder = rec->holder;
    return true;
  }
  SetError(index, rec->length);
  WriteNumberZero(result);
  return false;
}

namespace {

// Steps 4 to 6 of the assignment, on an array value.
// A struct or method stored over a value that holds nothing counted (or over
// another struct that is no accessor property): the assignment releases
// nothing and its one effect beyond the copy is the barrier, with the array's
// holder as the container. False (nothing done) for every other store.
inline bool StoreStruct(RefCountedArray* rec, RValue* dest, const RValue* value) {
  if (RValue_Kind(*value) != VALUE_OBJECT || dest == value) return false;
  const uint32_t old = RValue_Kind(*dest);
  // Counted old content needs releasing and an accessor needs its setter called, so both go back
  // to the general path.
  if (old == VALUE_OBJECT ? ObjectProperty_Is(dest) : RValue_IsCountedKind(old)) return false;
  ZRObjectBase* const object = value->pObj;
  dest->pObj = object;
  dest->flags = value->flags;
  dest->kind = value->kind;
  if (object != nullptr) GC_WriteBarrier(rec->holder, object);
  return true;
}

void StoreElement(RValue* arrayValue, const RValue* value, ZRObjectBase* self, int32_t index) {
  RefCountedArray* rec = arrayValue->pRefArray;
  if (rec->owner == 0) rec->owner = g_CurrentArrayOwner;
  if (rec->flags & ARRAY_FLAG_IMMUTABLE) {
    ZRError("Unable to write to immutable array");
    return;
  }
  if (index < 0) {
    SetError(index, rec->length);
    return;
  }
  // For a[8] = a[0] on an 8-element array, value points into the storage being reallocated;
  // passing its address lets Array_Grow redirect it.
  if (index >= rec->length && !Array_Grow(rec, index + 1, &value)) return;
  RValue* const dest = &rec->items[index];
  // Tried before the container is pushed, because the short path gives the holder to the barrier
  // directly.
  if (StoreStruct(rec, dest, value)) return;
  GC_PushContainer(rec->holder);
  Property_SetOrAssign(dest, value, self, index);
  GC_PopContainers(1);
}

}  // namespace

void RValue_Assign(RValue* dest, const RValue* value, ZRObjectBase* self, int32_t index) {
  const bool destArray = IsArray(dest);
  if (index == ARRAY_NO_INDEX) {
    if (!destArray || ObjectProperty_Is(dest)) {
      Property_SetOrAssign(dest, value, self, index);
    } else {
      RValue_AssignValue(dest, value);
    }
    return;
  }
  // An accessor takes the indexed write through its setter; without this test it would fall to the
  // branch that frees it and puts an array in its place.
  if (ObjectProperty_Is(dest)) {
    Property_SetOrAssign(dest, value, self, index);
    return;
  }
  if (destArray) {
    RefCountedArray* rec = dest->pRefArray;
    if (SharedElsewhere(rec) && rec->refCount != 1) {
      // The value may live in the array being replaced: keep it readable.
      CopyOnWrite(dest, GC_TopRoot());
    }
  } else {
    // The value may be the destination itself: keep a copy while it is replaced.
    RValue keep;
    RValue_Copy(&keep, value);
    RValue_Free(dest);
    RefCountedArray* rec = Array_New();
    RValue_SetArray(dest, rec);
    Attach(GC_TopRoot(), rec);
    StoreElement(dest, &keep, self, index);
    // StoreElement has finished with the temporary by now, so its reference is dropped here.
    RValue_Free(&keep);
    return;
  }
  StoreElement(dest, value, self, index);
}

void Array_SetElement(RValue* recordSlot, const RValue* value, ZRObjectBase* self, int32_t index) {
  if (!IsArray(recordSlot)) {
    RValue_Assign(recordSlot, value, self, index);
    return;
  }
  // An existing element of a writable array: of StoreElement's steps before
  // its short path only the owner's adoption applies.
  RefCountedArray* const rec = recordSlot->pRefArray;
  // The unsigned comparison rejects negative indexes in the same test: -1 becomes 4294967295.
  // Those, growth and immutable arrays are left to StoreElement, which reports or handles them.
  if ((rec->flags & ARRAY_FLAG_IMMUTABLE) == 0 && static_cast<uint32_t>(index) < static_cast<uint32_t>(rec->length)) {
    if (rec->owner == 0) rec->owner = g_CurrentArrayOwner;
    if (StoreStruct(rec, &rec->items[index], value)) return;
  }
  StoreElement(recordSlot, value, self, index);
}

ZRObjectBase* Property_Create(ZRObjectBase* boundSelf, ScriptBuiltinFn getter, ScriptBuiltinFn setter) {
  ZRObjectBase* prop = ObjectProperty_New(boundSelf, getter, setter);
  if (prop != nullptr) ObjectGC_Barrier(prop, Object_GetPrototype());
  return prop;
}

void Property_GetInto(RValue* result, RValue* slot, ZRObjectBase* self, int32_t index) {
  if (ObjectProperty_Is(slot)) {
    ObjectProperty_Get(result, slot->pObj, self, index);
    return;
  }
  CopyInto(result, slot);
}

void Property_SetOrAssign(RValue* dest, const RValue* value, ZRObjectBase* self, int32_t index) {
  // Tested before the self-assignment check, so a setter runs even when dest and value are the
  // same slot.
  if (ObjectProperty_Is(dest)) {
    ObjectProperty_Set(dest->pObj, self, value, index);
    return;
  }
  if (dest == value) return;
  RValue_AssignValue(dest, value);
}

