// The runtime's reference objects: function objects (method values, native
// functions, constructors), weak references, the collectable holder of a script
// array and the object container that keeps a set of objects alive.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Platform/RValue.h"

struct CScript;

using HasInstanceFn = int32_t (*)(ZRObjectBase* function, RValue* value);
using ConstructFn = void (*)(RValue& result, ZRObjectBase* function, CInstance* other, int argc, RValue* args);

// Function object (kind 3).
struct CScriptRef : ZRObjectBase {
  CScriptRef(int32_t slotCount, uint32_t initialMemberKind);
  ~CScriptRef() override;
  // Marking is the base's, which also queues the scope, bound self and static struct.
  void Free(bool keepSmallMap) override;
  void FreeOnGCThread(bool keepSmallMap, GCReleaseBatch* batch) override;

  // Calls the function: a compiled function with argument pointers, a native
  // function with the argument array. The bound self (a struct) replaces self.
  // Returns false when the object has neither.
  bool Call(CInstance* self, CInstance* other, RValue* result, int argc, RValue* args);

  CScript* m_script = nullptr;
  ScriptBuiltinFn m_nativeFunction = nullptr;
  ScriptCompiledFn m_compiledFunction = nullptr;
  RValue m_capturedScope;
  RValue m_boundSelf;
  ZRObjectBase* m_staticStruct = nullptr;
  HasInstanceFn m_hasInstance = nullptr;
  ConstructFn m_construct = nullptr;
  const char* m_name = nullptr;
};

// The function object behind a value, or null.
inline CScriptRef* RValue_FunctionOf(const RValue* v) {
  if (v->kind != VALUE_OBJECT || v->pObj == nullptr || v->pObj->m_objectKind != OBJECT_KIND_FUNCTION)
    return nullptr;
  return static_cast<CScriptRef*>(v->pObj);
}

// Weak reference (kind 6): a struct of class "WeakRef" with the property "ref".
struct CWeakRef : ZRObjectBase {
  CWeakRef();
  ~CWeakRef() override;
  void Free(bool keepSmallMap) override;
  void FreeOnGCThread(bool keepSmallMap, GCReleaseBatch* batch) override;
  void PreFree() override;

  // Changes the target; the caller enters the reference in the new target's
  // list with ZRObjectBase::AddWeakRef.
  static void SetTarget(CWeakRef* ref, ZRObjectBase* target);

  ZRObjectBase* m_target = nullptr;
};

// Makes a weak reference to a target and enters it in the target's list.
CWeakRef* WeakRef_Create(ZRObjectBase* target);
// Getter of "ref" (self is the weak reference).
void WeakRef_GetRef(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// Array holder (kind 5): owns one array record.
struct GCArrayThing : ZRObjectBase {
  GCArrayThing();
  ~GCArrayThing() override;
  bool MarkForGC(uint32_t* bits, int32_t bitCount) override;
  void Free(bool keepSmallMap) override;
  void FreeOnGCThread(bool keepSmallMap, GCReleaseBatch* batch) override;

  RefCountedArray* m_array;
};

// The object a value keeps alive for the collector (its struct, its accessor or
// its array's holder), or null: what marking offers of a member or an element.
inline ZRObjectBase* ObjectGC_ValueChild(const RValue* v) {
  switch (RValue_Kind(*v)) {
    case VALUE_OBJECT:
    case VALUE_ACCESSOR:
      return v->pObj;
    case VALUE_ARRAY:
      return v->pRefArray != nullptr ? v->pRefArray->holder : nullptr;
    default:
      return nullptr;
  }
}

// Object container (kind 7): keeps every object of its set alive.
struct GCObjectContainer : ZRObjectBase {
  GCObjectContainer();
  explicit GCObjectContainer(int32_t slotCount);
  ~GCObjectContainer() override;
  bool MarkForGC(uint32_t* bits, int32_t bitCount) override;
  void Free(bool keepSmallMap) override;
  void FreeOnGCThread(bool keepSmallMap, GCReleaseBatch* batch) override;

  void Add(ZRObjectBase* obj);
  void Remove(ZRObjectBase* obj);
  bool Contains(const ZRObjectBase* obj) const { return ObjectSet_Contains(m_set, obj); }

  ObjectSet* m_set;
  // The keep-alive container's holders beyond the first of an object
  // (GC_AddGlobalObject of an object it holds already).
  std::unordered_map<const ZRObjectBase*, int32_t> m_extraHolders;
};

// The keep-alive container (stored in the global struct). It counts its
// holders: an object added by two (the world and a time source whose arguments
// hold an instance) stays until both have removed it.
extern GCObjectContainer* g_KeepAliveContainer;
void GC_AddGlobalObject(ZRObjectBase* obj);
void GC_RemoveGlobalObject(ZRObjectBase* obj);

// Turns a freshly made plain object into a struct of class "Object" with the
// shared struct prototype (made on first use).
void Struct_InitObject(RValue* value);
ZRObjectBase* Struct_GetPrototype();
// Forgets the struct prototype (the collector's global release).
void Struct_ForgetPrototype();

// A new plain struct of class "Object" with the struct prototype, as a value.
void Struct_New(RValue* result);
// A new function object around a native or compiled function (bound to a struct
// or instance when given).
CScriptRef* Method_New(ScriptBuiltinFn native, ScriptCompiledFn compiled, ZRObjectBase* boundSelf);
// A native function object as the property layer makes them: class "Function",
// extensible, the default property callbacks and a member "length" holding the
// argument count (attributes 0).
CScriptRef* NativeFunction_New(ScriptBuiltinFn native, int32_t argumentCount);

// Getter and setter pair (kind 2): member slot 0 the getter, slot 1 the setter,
// each a callable value or undefined.
ZRObjectBase* AccessorPairObject_New(const RValue* getter, const RValue* setter);
// Calls the pair's getter with self; result undefined when the pair has none.
void AccessorPairObject_Get(ZRObjectBase* self, RValue* result, ZRObjectBase* pair);
// Calls the pair's setter with self and the value; false when the pair has none.
bool AccessorPairObject_Set(ZRObjectBase* self, const RValue* value, ZRObjectBase* pair);
