// Script values: construction, copy, release and assignment.
#include "DU_Vodire/Platform/RValue.h"

#include "DU_Vodire/Files/Code/Code_Conversions.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Code/Code_World.h"
#include "DU_Vodire/Files/Script/Script_Main.h"
#include "DU_Vodire/Platform/GC.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Platform/RefCountedString.h"

bool g_ArrayCopyOnWrite = true;
int64_t g_CurrentArrayOwner = 0;

namespace {

// GCArrayThing derives singly from ZRObjectBase, so the holder's address is its
// object address; the value operations do not need the object headers for that.
inline ZRObjectBase* ArrayHolderObject(const RefCountedArray* rec) {
  return reinterpret_cast<ZRObjectBase*>(rec->holder);
}

}  // namespace

// ---- Construction ----------------------------------------------------------

void RValue_InitUnset(RValue* v) {
  v->v64 = 0;
  v->kind = VALUE_UNSET;
}

void RValue_FromReal(RValue* v, double d) {
  v->val = d;
  v->kind = VALUE_REAL;
}

void RValue_FromInt(RValue* v, int32_t i) {
  v->val = static_cast<double>(i);
  v->kind = VALUE_REAL;
}

void RValue_FromBool(RValue* v, uint8_t b) {
  v->val = b ? 1.0 : 0.0;
  v->kind = VALUE_BOOL;
}

void RValue_FromObject(RValue* v, ZRObjectBase* obj) {
  v->pObj = obj;
  v->kind = VALUE_OBJECT;
}

void RValue_FromRef(RValue* v, uint32_t packed) {
  uint32_t assetType = packed >> 24;
  uint32_t index = packed & 0x00FFFFFFu;
  uint32_t typeCode = assetType == 14 ? REF_TYPE_INSTANCE : REF_TYPE_OBJECT + assetType;
  v->v64 = static_cast<int64_t>((static_cast<uint64_t>(typeCode) << 32) | index);
  v->kind = VALUE_REF;
}

// ---- Copy and release ------------------------------------------------------

void RValue_CopyCounted(RValue* dst, const RValue* src) {
  switch (src->kind & KIND_MASK) {
    case VALUE_STRING: {
      RefCountedString* rec = src->pRefString;
      dst->pRefString = rec;
      if (rec) RefCountedString_AddRef(rec);
      break;
    }
    case VALUE_ARRAY: {
      RefCountedArray* rec = src->pRefArray;
      dst->pRefArray = rec;
      if (rec) {
        if (g_ArrayCopyOnWrite) {
          ++rec->refCount;
          if (rec->owner == 0) rec->owner = g_CurrentArrayOwner;
        }
        // Counting on or off, the collector must see the store.
        GC_WriteBarrier(GC_TopRoot(), ArrayHolderObject(rec));
      }
      break;
    }
    case VALUE_OBJECT: {
      ZRObjectBase* obj = src->pObj;
      dst->pObj = obj;
      if (obj) GC_WriteBarrier(GC_TopRoot(), obj);
      break;
    }
    default:
      dst->v64 = src->v64;
      break;
  }
}

void RValue_Copy(RValue* dst, const RValue* src) {
  dst->kind = src->kind;
  dst->flags = src->flags;
  if (RValue_IsCountedKind(src->kind)) {
    RValue_CopyCounted(dst, src);
  } else {
    dst->v64 = src->v64;
  }
}

RValue* RValue_CopyReturn(RValue* dst, const RValue* src) {
  RValue_Copy(dst, src);
  return dst;
}

void RValue_FreeCounted(RValue* v) {
  switch (v->kind & KIND_MASK) {
    case VALUE_STRING:
      if (v->pRefString) {
        RefCountedString_Release(v->pRefString);
        v->pRefString = nullptr;
      }
      break;
    case VALUE_ARRAY: {
      RefCountedArray* rec = v->pRefArray;
      if (g_ArrayCopyOnWrite && rec) {
        --rec->refCount;
        if (rec->owner == 0) rec->owner = g_CurrentArrayOwner;
      }
      // The record dies only with its GCArrayThing holder, in the collector.
      break;
    }
    case VALUE_PTR:
      if ((v->flags & RVALUE_FLAG_OWNS_PTR) && v->ptr) {
        delete static_cast<RValueOwnedObject*>(v->ptr);
        v->ptr = nullptr;  // avoids a dangling owner
      }
      break;
    default:
      // struct/method: objects are reclaimed by the collector only.
      break;
  }
}

void RValue_Free(RValue* v) {
  if (RValue_IsCountedKind(v->kind)) RValue_FreeCounted(v);
}

namespace {

// Steps 4 to 6 of the assignment: dst's counted payload (if any) is already
// released; oldKind/oldPayload describe what dst held before.
inline void TakeValue(RValue* dst, const RValue* tmp, uint32_t oldKind, void* oldPayload) {
  dst->kind = tmp->kind;
  dst->flags = tmp->flags;
  if (RValue_IsCountedKind(tmp->kind)) {
    RValue_CopyCounted(dst, tmp);
    return;
  }
  if ((tmp->kind & KIND_MASK) == VALUE_UNDEFINED && RValue_HoldsObjectKind(oldKind) && oldPayload) {
    if (oldKind == VALUE_ARRAY) {
      GC_NoteDroppedReference(ArrayHolderObject(static_cast<RefCountedArray*>(oldPayload)));
    } else {
      GC_NoteDroppedReference(static_cast<ZRObjectBase*>(oldPayload));
    }
  }
  dst->v64 = tmp->v64;
}

}  // namespace

namespace {
// A copy of a value read field by field: values are mostly written field by
// field just before they are assigned, and one 16-byte load of them would wait
// for those stores to reach the cache instead of taking their data directly.
inline RValue CopyFields(const RValue* src) {
  RValue tmp;
  tmp.v64 = src->v64;
  tmp.kind = src->kind;
  __asm__("" : "+r"(tmp.kind));  // keeps the compiler from joining the two 4-byte loads
  tmp.flags = src->flags;
  return tmp;
}
}  // namespace

void RValue_AssignValue(RValue* dst, const RValue* src) {
  if (dst == src) return;
  const RValue tmp = CopyFields(src);  // releasing dst cannot destroy what is assigned
  const uint32_t oldKind = dst->kind & KIND_MASK;
  void* const oldPayload = dst->ptr;
  if (RValue_IsCountedKind(dst->kind)) RValue_FreeCounted(dst);
  TakeValue(dst, &tmp, oldKind, oldPayload);
}

void RValue_AssignValueInline(RValue* dst, const RValue* src) {
  if (dst == src) return;
  const RValue tmp = *src;
  const uint32_t oldKind = dst->kind & KIND_MASK;
  void* const oldPayload = dst->ptr;
  if (RValue_IsCountedKind(dst->kind)) RValue_FreeCounted(dst);
  TakeValue(dst, &tmp, oldKind, oldPayload);
}

void RValue_CopyOver(RValue* dst, const RValue* src) {
  if (dst == src) return;  // a self copy would take a reference nobody holds
  const RValue tmp = *src;
  TakeValue(dst, &tmp, dst->kind & KIND_MASK, dst->ptr);
}

void RValue_AssignReal(RValue* v, double d) {
  if (RValue_IsCountedKind(v->kind)) RValue_FreeCounted(v);
  v->val = d;
  v->kind = VALUE_REAL;
}

void RValue_AssignInt(RValue* v, int32_t i) { RValue_AssignReal(v, static_cast<double>(i)); }

void RValue_AssignFloat(RValue* v, float f) { RValue_AssignReal(v, static_cast<double>(f)); }

// ---- Names and object queries ----------------------------------------------

const char* RValue_KindName(const RValue* v) {
  switch (v->kind & KIND_MASK) {
    case VALUE_REAL: return "number";
    case VALUE_STRING: return "string";
    case VALUE_ARRAY: return "array";
    case VALUE_PTR: return "ptr";
    case VALUE_VEC3: return "vec3";
    case VALUE_UNDEFINED: return "undefined";
    case VALUE_OBJECT:
      return (v->pObj && v->pObj->m_objectKind == OBJECT_KIND_FUNCTION) ? "method" : "struct";
    case VALUE_INT32: return "int32";
    case VALUE_VEC4: return "vec4";
    case VALUE_VEC44: return "vec44";
    case VALUE_INT64: return "int64";
    case VALUE_ACCESSOR: return "accessor";
    case VALUE_NULL: return "null";
    case VALUE_BOOL: return "bool";
    case VALUE_ITERATOR: return "iterator";
    case VALUE_REF: return "ref";
    default: return "unknown";
  }
}

ZRObjectBase* RValue_ToInstance(const RValue* v) {
  switch (v->kind) {  // the whole kind word: anything above 15 gives null
    case VALUE_OBJECT:
      return v->pObj;
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
      return Instance_FindByIdOrObject(RValue_AsInt64(v));
    case VALUE_REF: {
      // Only an object or an instance reference names an instance.
      const uint32_t type = static_cast<uint32_t>(static_cast<uint64_t>(v->v64) >> 32);
      if (type != REF_TYPE_OBJECT && type != REF_TYPE_INSTANCE) return nullptr;
      return Instance_FindByIdOrObject(RValue_AsInt64(v));
    }
    default:
      return nullptr;
  }
}

bool RValue_IsCallable(const RValue* v) {
  if (v->kind == VALUE_OBJECT) {
    return v->pObj && v->pObj->m_objectKind == OBJECT_KIND_FUNCTION;
  }
  const bool scriptRef =
      v->kind == VALUE_REF && static_cast<uint32_t>(static_cast<uint64_t>(v->v64) >> 32) == REF_TYPE_SCRIPT;
  if (!RValue_IsNumericKind(v->kind) && !scriptRef) return false;
  const int32_t id = RValue_AsInt32(v);
  if (id < 0) return false;
  if (id < Function_Count()) return true;
  // A script: 100000 + its index, when the script table has one there.
  return id >= FUNCTION_SCRIPT_BASE && Script_Get(id - FUNCTION_SCRIPT_BASE) != nullptr;
}
