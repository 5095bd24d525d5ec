/*
 * Classifies script objects by their kind word, reads members by name, and assembles exception
 * structs and new arrays. A member read turns the name into a slot id, then walks from the object
 * along its prototype chain until a set cell is found. The exception builder fills its struct
 * through the shared string helper and takes its stack trace from ObjectHooks_NewArray, which
 * returns an array record that belongs to a collectable holder object.
 */
#include "DU_Vodire/Platform/ObjectHooks.h"

#include "DU_Vodire/Files/Code/Code_ObjectSemantics.h"
#include "DU_Vodire/Files/Variable/Variable.h"
#include "DU_Vodire/Platform/GC.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Platform/ObjectRefs.h"
#include "DU_Vodire/Platform/RefCountedString.h"

int32_t ObjectHooks_Kind(const ZRObjectBase* obj) { return obj == nullptr ? -1 : obj->m_objectKind; }

bool ObjectHooks_IsFunctionObject(const ZRObjectBase* obj) { return ObjectHooks_Kind(obj) == OBJECT_KIND_FUNCTION; }

const char* ObjectHooks_ClassName(const ZRObjectBase* obj) {
  return obj != nullptr && obj->m_className != nullptr ? obj->m_className : "";
}

bool ObjectHooks_IsCallable(const RValue* value) { return value != nullptr && RValue_FunctionOf(value) != nullptr; }

bool ObjectHooks_GetMember(ZRObjectBase* obj, const char* name, RValue* out) {
  RValue_InitUnset(out);
  out->flags = 0;
  if (obj == nullptr || name == nullptr) return false;
  const int32_t slot = Variable_FindSlotOrBuiltin(name);
  if (slot < 0) return false;
  // An unset cell counts as absent, so the search goes on to the prototype instead of ending
  // there.
  for (ZRObjectBase* level = obj; level != nullptr; level = level->m_prototype) {
    const RValue* cell = level->FindMemberInMap(slot);
    if (cell == nullptr || RValue_Kind(*cell) == VALUE_UNSET) continue;
    if (ObjectProperty_Is(cell)) {
      RValue_SetUndefined(out);
      // The getter receives the object the read began on, not the level where the property was
      // found, so an inherited getter sees the derived object's own members.
      ObjectProperty_Get(out, cell->pObj, obj, ARRAY_INDEX_NONE);
    } else {
      RValue_Copy(out, cell);
    }
    return true;
  }
  return false;
}

namespace {
void SetStringMember(ZRObjectBase* obj, const char* name, const char* text) {
  RValue* cell = obj->GetOrAddMemberByName(name);
  // The name may already have a cell with a counted value, which has to be released before the new
  // string overwrites it.
  RValue_Free(cell);
  RValue_SetNewString(cell, text);
  cell->flags = MEMBER_ENUMERABLE | MEMBER_CONFIGURABLE | MEMBER_WRITABLE;
}
}  // namespace

void ObjectHooks_CreateException(RValue* result, const char* message, const char* longMessage, const char* script,
                                 int32_t line, char* const* frameTexts, int32_t frameCount) {
  ZRObjectBase* ex = ZRObjectBase::AllocPooled(0, VALUE_UNSET, OBJECT_KIND_STRUCT);
  ex->m_getOwnProperty = JS_GetOwnProperty;
  ex->m_deleteProperty = JS_DeleteProperty;
  ex->m_defineOwnProperty = JS_DefineOwnProperty;
  ex->SetPrototype(Object_GetPrototype());

  ZRObjectBase* proto = ZRObjectBase::AllocPooled(0, VALUE_UNSET, OBJECT_KIND_STRUCT);
  proto->m_className = "[[ZRKVLException]]";
  proto->m_objectKind = OBJECT_KIND_PROTOTYPE;
  proto->m_getOwnProperty = JS_GetOwnProperty;
  CScriptRef* toString = NativeFunction_New(Struct_ToString, 0);
  ZRObjectBase::AddObject(proto, "toString", toString, MEMBER_WRITABLE | MEMBER_CONFIGURABLE);
  ex->SetPrototype(proto);
  ex->m_className = "ZRKVLException";

  SetStringMember(ex, "message", message);
  SetStringMember(ex, "longMessage", longMessage);
  SetStringMember(ex, "script", script);
  ZRObjectBase::AddReal(ex, "line", line, MEMBER_ENUMERABLE | MEMBER_CONFIGURABLE | MEMBER_WRITABLE);

  // A negative count or a null list gives an empty stacktrace array. The loop below runs
  // backwards, yet each text keeps its index: frameTexts[0] lands in items[0].
  if (frameCount < 0 || frameTexts == nullptr) frameCount = 0;
  RefCountedArray* frames = ObjectHooks_NewArray(frameCount);
  if (frames != nullptr) {
    for (int32_t i = frameCount - 1; i >= 0; --i) {
      RValue_SetUndefined(&frames->items[i]);
      RValue_SetNewString(&frames->items[i], frameTexts[i]);
      frames->items[i].flags = 0;
    }
    RValue* cell = ex->GetOrAddMemberByName("stacktrace");
    RValue_Free(cell);
    cell->pRefArray = frames;  // takes over the new array's reference
    cell->kind = VALUE_ARRAY;
    cell->flags = MEMBER_ENUMERABLE | MEMBER_CONFIGURABLE | MEMBER_WRITABLE;
    // The collector works on objects, so the barrier names the array's holder and not the array
    // record stored in the cell.
    ObjectGC_Barrier(ex, frames->holder);
  }
  RValue_FromObject(result, ex);
  result->flags = 0;
}

RefCountedArray* ObjectHooks_NewArray(int32_t length) {
  if (length < 0) length = 0;
  auto* holder = new GCArrayThing();
  RefCountedArray* a = holder->m_array;
  if (a == nullptr) return nullptr;
  if (length > 0) {
    a->items = static_cast<RValue*>(MM_ALLOC_ZERO(sizeof(RValue) * static_cast<size_t>(length)));
    if (a->items == nullptr) return a;
    // The length is set after the allocation has succeeded, so a failed allocation leaves a record
    // of length 0.
    a->length = length;  // zero-filled values read as the number 0
  }
  // The count starts at 1 under copy-on-write and at 0 otherwise.
  a->refCount = g_ArrayCopyOnWrite ? 1 : 0;
  a->owner = 0;
  return a;
}

CInstance* ObjectHooks_GlobalObject() { return reinterpret_cast<CInstance*>(g_GlobalStruct); }
