/*
 * Implements the collectable objects that hold references to others: functions, weak references,
 * array holders, object containers, plain structs and accessor pairs. Constructors register the
 * object with the collector, and storing a child in it is followed by a barrier. The collector
 * marks through MarkForGC and later releases an object by Free, or by FreeOnGCThread with a batch
 * that can postpone counted releases. Structs share one prototype, made on first use and entered
 * in the keep-alive container, whose holder counts decide when an object leaves it.
 */
#include "DU_Vodire/Platform/ObjectRefs.h"

#include <cstring>

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Method.h"
#include "DU_Vodire/Files/Code/Code_ObjectSemantics.h"
#include "DU_Vodire/Files/Code/Code_Struct.h"
#include "DU_Vodire/Platform/Instance.h"
#include "DU_Vodire/Platform/GC.h"
#include "DU_Vodire/Platform/MemoryManager.h"

// GC_AddGlobalObject and GC_RemoveGlobalObject do nothing while this is null. The container's
// destructor clears it, so it does not dangle.
GCObjectContainer* g_KeepAliveContainer = nullptr;

namespace {
ZRObjectBase* g_StructPrototype = nullptr;

// Overwrites without releasing, so it suits fresh storage or a value that has just been freed.
inline void SetUnsetValue(RValue* v) {
  v->v64 = 0;
  v->flags = 0;
  v->kind = VALUE_UNSET;
}
}  // namespace

// ---------------------------------------------------------------- function objects

CScriptRef::CScriptRef(int32_t slotCount, uint32_t initialMemberKind) : ZRObjectBase(slotCount, initialMemberKind) {
  m_objectKind = OBJECT_KIND_FUNCTION;
  // Both values have no initializer of their own and are visited by marking, so they must be valid
  // before the object is registered.
  SetUnsetValue(&m_capturedScope);
  SetUnsetValue(&m_boundSelf);
  m_prototype = Method_GetPrototype();
  ObjectGC_Register(this);
  ObjectGC_Barrier(this, m_prototype);
}

CScriptRef::~CScriptRef() {
  // Scope and self hold structs, which are not counted; release them in case
  // anything counted was stored there.
  RValue_Free(&m_capturedScope);
  RValue_Free(&m_boundSelf);
  SetUnsetValue(&m_capturedScope);
  SetUnsetValue(&m_boundSelf);
  m_staticStruct = nullptr;
}

// Runs the base pre-free step itself, unlike FreeOnGCThread, which goes straight to releasing the
// members and hands their release to the batch.
void CScriptRef::Free(bool keepSmallMap) {
  ZRObjectBase::PreFree();
  FreeMembers(keepSmallMap, nullptr);
  delete this;
}

void CScriptRef::FreeOnGCThread(bool keepSmallMap, GCReleaseBatch* batch) {
  FreeMembers(keepSmallMap, batch);
  delete this;
}

// A compiled function takes precedence when both kinds are set. The caller's args must hold at
// least argc values, because the compiled path takes the address of each one.
bool CScriptRef::Call(CInstance* self, CInstance* other, RValue* result, int argc, RValue* args) {
  if (m_boundSelf.kind == VALUE_OBJECT && m_boundSelf.pObj != nullptr)
    self = reinterpret_cast<CInstance*>(m_boundSelf.pObj);
  if (argc < 0) argc = 0;
  if (m_compiledFunction != nullptr) {
    constexpr int kInline = 16;
    RValue* inlinePtrs[kInline];
    // Up to 16 argument pointers sit on the stack; a call with 17 allocates the list on the heap.
    RValue** ptrs = argc <= kInline ? inlinePtrs : new RValue*[static_cast<size_t>(argc)];
    for (int i = 0; i < argc; ++i) ptrs[i] = &args[i];
    struct Cleanup {
      RValue** p;
      RValue** inl;
      // Running this from a destructor releases a heap list even when the called function leaves
      // by an exception.
      ~Cleanup() {
        if (p != inl) delete[] p;
      }
    } cleanup{ptrs, inlinePtrs};
    m_compiledFunction(self, other, *result, argc, argc > 0 ? ptrs : nullptr);
    return true;
  }
  if (m_nativeFunction != nullptr) {
    m_nativeFunction(*result, self, other, argc, args);
    return true;
  }
  return false;
}

CScriptRef* Method_New(ScriptBuiltinFn native, ScriptCompiledFn compiled, ZRObjectBase* boundSelf) {
  auto* fn = new CScriptRef(0, VALUE_UNSET);
  fn->m_nativeFunction = native;
  fn->m_compiledFunction = compiled;
  if (boundSelf != nullptr) {
    RValue_FromObject(&fn->m_boundSelf, boundSelf);
    // Flags are cleared because the bound self is a plain value, not a member with attributes.
    // Without a bound self the constructor's unset value stays, and Call then uses the self it is
    // given.
    fn->m_boundSelf.flags = 0;
    ObjectGC_Barrier(fn, boundSelf);
  }
  return fn;
}

// The prototype comes from the CScriptRef constructor; what is added here makes the function
// behave as an extensible object with ordinary property access.
CScriptRef* NativeFunction_New(ScriptBuiltinFn native, int32_t argumentCount) {
  CScriptRef* fn = Method_New(native, nullptr, nullptr);
  fn->m_className = "Function";
  fn->m_flags |= OBJECT_FLAG_EXTENSIBLE;
  fn->m_getOwnProperty = JS_GetOwnProperty;
  fn->m_deleteProperty = JS_DeleteProperty;
  fn->m_defineOwnProperty = JS_DefineOwnProperty;
  ZRObjectBase::AddReal(fn, "length", argumentCount, 0);
  return fn;
}

// ---------------------------------------------------------------- weak references

CWeakRef::CWeakRef() : ZRObjectBase(0, VALUE_UNSET) {
  ObjectGC_Register(this);
  m_objectKind = OBJECT_KIND_WEAKREF;
  RValue self;
  RValue_FromObject(&self, this);
  self.flags = 0;
  Struct_InitObject(&self);
  // Has to follow Struct_InitObject, which sets the class name to "Object". That call leaves the
  // object kind alone, so the kind set earlier survives.
  m_className = "WeakRef";
  ZRObjectBase* ref = ObjectProperty_New(this, WeakRef_GetRef, nullptr);
  RValue* cell = GetOrAddMemberByName("ref");
  RValue_FromObject(cell, ref);
  cell->flags = 0;
  // The property object is an ordinary strong child of the weak reference, so it needs the
  // barrier. The target gets none, since it must not be kept alive from here.
  ObjectGC_Barrier(this, ref);
}

CWeakRef::~CWeakRef() {
  // A reference deleted without its pre-free must not stay in its target's list.
  if (m_target != nullptr) m_target->RemoveWeakRef(this);
  m_target = nullptr;
}

// Leaves the old target's list while m_target still names the old target. Setting the same target
// again changes nothing, and null just detaches the reference.
void CWeakRef::SetTarget(CWeakRef* ref, ZRObjectBase* target) {
  if (ref == nullptr || ref->m_target == target) return;
  if (ref->m_target != nullptr) ref->m_target->RemoveWeakRef(ref);
  ref->m_target = target;
}

void CWeakRef::PreFree() {
  if (m_target != nullptr) {
    m_target->RemoveWeakRef(this);
    // Clearing the target here keeps the destructor from removing the reference from the list a
    // second time.
    m_target = nullptr;
  }
  ZRObjectBase::PreFree();
}

void CWeakRef::Free(bool keepSmallMap) {
  // The qualified call picks this class's version without virtual dispatch, so the target's list
  // is updated before the members are released.
  CWeakRef::PreFree();
  FreeMembers(keepSmallMap, nullptr);
  delete this;
}

// Does not detach from the target itself. When PreFree has run beforehand, m_target is null and
// the destructor leaves the target's list untouched.
void CWeakRef::FreeOnGCThread(bool keepSmallMap, GCReleaseBatch* batch) {
  FreeMembers(keepSmallMap, batch);
  delete this;
}

CWeakRef* WeakRef_Create(ZRObjectBase* target) {
  auto* ref = new CWeakRef();
  if (target != nullptr) {
    CWeakRef::SetTarget(ref, target);
    ZRObjectBase::AddWeakRef(target, ref);
  }
  return ref;
}

void WeakRef_GetRef(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
  // Reading "ref" with an index is an error, and result is then left as it was. An index equal to
  // ARRAY_INDEX_NONE means a plain read.
  if (argc >= 1 && args != nullptr && RValue_Kind(args[0]) == VALUE_INT64 &&
      static_cast<int32_t>(args[0].v64) != ARRAY_INDEX_NONE) {
    ZRError("trying to index a property which is not an array");
    return;
  }
  auto* obj = reinterpret_cast<ZRObjectBase*>(self);
  ZRObjectBase* target =
      (obj != nullptr && obj->m_objectKind == OBJECT_KIND_WEAKREF) ? static_cast<CWeakRef*>(obj)->m_target : nullptr;
  RValue_Free(&result);
  if (target != nullptr) {
    RValue_FromObject(&result, target);
    result.flags = 0;
  } else {
    RValue_SetUndefined(&result);
  }
}

// ---------------------------------------------------------------- array holders

GCArrayThing::GCArrayThing() : ZRObjectBase(0, VALUE_UNSET) {
  m_array = static_cast<RefCountedArray*>(MM_ALLOC_ZERO(sizeof(RefCountedArray)));
  // The back pointer lets an array value reach its holder, which is what marking and barriers work
  // on. It is set before registration so that the pair is complete when the collector learns of
  // it.
  if (m_array != nullptr) m_array->holder = this;
  ObjectGC_Register(this);
  m_objectKind = OBJECT_KIND_ARRAY;
}

GCArrayThing::~GCArrayThing() {
  if (m_array != nullptr) {
    RefCountedArray* a = m_array;
    // After FreeOnGCThread the length is 0, so this loop releases nothing twice and just the
    // buffers are freed.
    for (int32_t i = 0; a->items != nullptr && i < a->length; ++i) {
      Object_ReleaseHeldValue(&a->items[i]);
      RValue_SetUndefined(&a->items[i]);
    }
    if (a->items != nullptr) MM_FREE(a->items);
    a->items = nullptr;
    a->length = 0;
    MM_FREE(a);
    m_array = nullptr;
  }
}

bool GCArrayThing::MarkForGC(uint32_t* bits, int32_t bitCount) {
  // A false result from the base ends the visit, and the elements are not offered.
  if (!ZRObjectBase::MarkForGC(bits, bitCount)) return false;
  // Each element is offered as ObjectGC_MarkValue offers a value, with the
  // collector's hook taken once for the whole array.
  void (*const push)(ZRObjectBase*, ZRObjectBase*) = g_ObjectGC.pushForMark;
  if (push != nullptr && m_array != nullptr && m_array->items != nullptr) {
    const RValue* items = m_array->items;
    const int32_t length = m_array->length;
    for (int32_t i = 0; i < length; ++i) {
      // Offering an element touches its object: fetch a few ahead so that the
      // misses overlap.
      if (i + kMarkPrefetchDistance < length) ObjectGC_PrefetchValue(&items[i + kMarkPrefetchDistance]);
      if (ZRObjectBase* child = ObjectGC_ValueChild(&items[i])) push(child, this);
    }
  }
  return true;
}

void GCArrayThing::Free(bool keepSmallMap) {
  FreeMembers(keepSmallMap, nullptr);
  delete this;
}

void GCArrayThing::FreeOnGCThread(bool keepSmallMap, GCReleaseBatch* batch) {
  FreeMembers(keepSmallMap, batch);
  if (m_array != nullptr && m_array->items != nullptr) {
    for (int32_t i = 0; i < m_array->length; ++i) {
      RValue* e = &m_array->items[i];
      const uint32_t kind = RValue_Kind(*e);
      if (batch != nullptr && (kind == VALUE_STRING || kind == VALUE_ARRAY)) {
        // The batch receives the address of the element inside items, so the element must stay
        // intact until the batch has been processed.
        PointerFlagList_Add(batch, e, 0);
      } else {
        // With a batch, the remaining kinds are simply overwritten; without one, each element is
        // released on the spot.
        if (batch == nullptr) Object_ReleaseHeldValue(e);
        RValue_SetUndefined(e);
      }
    }
  }
  if (m_array != nullptr) m_array->length = 0;
  if (batch == nullptr)
    delete this;
  else
    GCReleaseBatch_AddHolder(batch, this);
}

// ---------------------------------------------------------------- object containers

GCObjectContainer::GCObjectContainer() : GCObjectContainer(0) {}

GCObjectContainer::GCObjectContainer(int32_t slotCount) : ZRObjectBase(slotCount, VALUE_UNSET) {
  m_set = ObjectSet_Create(8);
  ObjectGC_Register(this);
  m_objectKind = OBJECT_KIND_CONTAINER;
}

GCObjectContainer::~GCObjectContainer() {
  // Frees the table alone; the objects in the set belong to the collector.
  ObjectSet_Destroy(m_set);
  m_set = nullptr;
  if (g_KeepAliveContainer == this) g_KeepAliveContainer = nullptr;
}

// Offers each object of the set with the container as its parent, which is how membership keeps an
// object alive.
bool GCObjectContainer::MarkForGC(uint32_t* bits, int32_t bitCount) {
  if (!ZRObjectBase::MarkForGC(bits, bitCount)) return false;
  if (g_ObjectGC.pushForMark != nullptr && m_set != nullptr)
    ObjectSet_ForEach(m_set, [&](void* key, void*) { g_ObjectGC.pushForMark(static_cast<ZRObjectBase*>(key), this); });
  return true;
}

void GCObjectContainer::Free(bool keepSmallMap) {
  FreeMembers(keepSmallMap, nullptr);
  delete this;
}

void GCObjectContainer::FreeOnGCThread(bool keepSmallMap, GCReleaseBatch* batch) {
  FreeMembers(keepSmallMap, batch);
  delete this;
}

// Add and Remove work on plain membership and ignore m_extraHolders; the holder counting is done
// by the two global functions below.
void GCObjectContainer::Add(ZRObjectBase* obj) {
  if (obj == nullptr || m_set == nullptr) return;
  ObjectSet_Insert(m_set, obj, obj);
  ObjectGC_Barrier(this, obj);
}

void GCObjectContainer::Remove(ZRObjectBase* obj) {
  if (obj == nullptr || m_set == nullptr) return;
  ObjectSet_Remove(m_set, obj);
  // Shrinks once less than a quarter is in use. With capacity 64 and 15 objects left, 60 < 64,
  // want is 24 and the set is rebuilt at 32. The factor of about 5/3 keeps the new load near or
  // below 60 %, and a set of 8 shrinks no further.
  if (m_set->count * 4 < m_set->capacity) {
    int32_t want = static_cast<int32_t>(m_set->count * 1.6666666);
    if (want < 8) want = 8;
    int32_t capacity = 8;
    while (capacity < want) capacity <<= 1;
    if (capacity < m_set->capacity) ObjectSet_Rehash(m_set, capacity);
  }
}

void GC_AddGlobalObject(ZRObjectBase* obj) {
  GCObjectContainer* c = g_KeepAliveContainer;
  if (c == nullptr || obj == nullptr || c->m_set == nullptr) return;
  // Add in line, with the membership test and the insertion in one probe.
  if (c->m_set->InsertNew(obj))
    ObjectGC_Barrier(c, obj);
  else
    ++c->m_extraHolders[obj];
}

void GC_RemoveGlobalObject(ZRObjectBase* obj) {
  GCObjectContainer* c = g_KeepAliveContainer;
  if (c == nullptr || obj == nullptr) return;
  // Extra holders are used up before membership. After three additions the count is 2; the first
  // two removals bring it to 0 and erase it, and the third takes the object out of the set.
  if (!c->m_extraHolders.empty()) {
    auto it = c->m_extraHolders.find(obj);
    if (it != c->m_extraHolders.end()) {
      if (--it->second == 0) c->m_extraHolders.erase(it);
      return;
    }
  }
  c->Remove(obj);
}

// ---------------------------------------------------------------- structs

ZRObjectBase* Struct_GetPrototype() {
  if (g_StructPrototype == nullptr) {
    ZRObjectBase* proto = ZRObjectBase::AllocPooled(0, VALUE_UNSET, OBJECT_KIND_STRUCT);
    proto->m_flags |= OBJECT_FLAG_EXTENSIBLE;
    proto->m_className = "___struct___";
    // The object is allocated as a struct and gets its prototype kind afterwards.
    proto->m_objectKind = OBJECT_KIND_PROTOTYPE;
    proto->m_getOwnProperty = JS_GetOwnProperty;
    CScriptRef* toString = NativeFunction_New(Struct_ToString, 0);
    RValue* cell = proto->GetOrAddMemberByName("toString");
    RValue_FromObject(cell, toString);
    cell->flags = MEMBER_WRITABLE | MEMBER_CONFIGURABLE;
    ObjectGC_Barrier(proto, toString);
    g_StructPrototype = proto;
    // The global is a bare pointer; membership in the keep-alive container is what lets marking
    // reach the prototype.
    GC_AddGlobalObject(proto);
  }
  return g_StructPrototype;
}

// Drops the pointer without freeing the object or removing it from the container. The next
// Struct_GetPrototype call builds a new prototype.
void Struct_ForgetPrototype() { g_StructPrototype = nullptr; }

// Values that are not objects, or hold a null one, are ignored. The class name is overwritten, so
// a caller wanting its own must set it afterwards, as CWeakRef does.
void Struct_InitObject(RValue* value) {
  if (value == nullptr || RValue_Kind(*value) != VALUE_OBJECT || value->pObj == nullptr) return;
  ZRObjectBase* obj = value->pObj;
  obj->m_flags |= OBJECT_FLAG_EXTENSIBLE;
  obj->m_className = "Object";
  obj->m_getOwnProperty = JS_GetOwnProperty;
  obj->m_deleteProperty = JS_DeleteProperty;
  obj->m_defineOwnProperty = JS_DefineOwnProperty;
  obj->SetPrototype(Struct_GetPrototype());
}

void Struct_New(RValue* result) {
  ZRObjectBase* obj = ZRObjectBase::AllocPooled(0, VALUE_UNSET, OBJECT_KIND_STRUCT);
  RValue_FromObject(result, obj);
  result->flags = 0;
  Struct_InitObject(result);
}

// ---------------------------------------------------------------- getter and setter pairs

ZRObjectBase* AccessorPairObject_New(const RValue* getter, const RValue* setter) {
  ZRObjectBase* pair = ZRObjectBase::AllocPooled(2, VALUE_UNSET, OBJECT_KIND_ACCESSOR_PAIR);
  const RValue* parts[2] = {getter, setter};
  // The pair is the current container while its cells are assigned, and the push must be matched
  // by the pop below.
  GC_PushContainer(pair);
  for (int32_t slot = 0; slot < 2; ++slot) {
    RValue* cell = pair->GetOrAddSlot(slot);
    // The cell becomes a valid undefined value before the assignment, and it stays so when that
    // part is null.
    RValue_SetUndefined(cell);
    if (parts[slot] != nullptr) RValue_AssignValue(cell, parts[slot]);
    cell->flags = 0;
  }
  GC_PopContainer();
  return pair;
}

void AccessorPairObject_Get(ZRObjectBase* self, RValue* result, ZRObjectBase* pair) {
  RValue_Free(result);
  // Set up front so that each early return below already leaves undefined as the result.
  RValue_SetUndefined(result);
  if (pair == nullptr || pair->m_objectKind != OBJECT_KIND_ACCESSOR_PAIR) return;
  RValue* getter = pair->FindMemberInMap(0);
  if (getter == nullptr || RValue_FunctionOf(getter) == nullptr) return;
  Method_CallCallback(self, result, getter, 0, nullptr);
}

bool AccessorPairObject_Set(ZRObjectBase* self, const RValue* value, ZRObjectBase* pair) {
  if (pair == nullptr || pair->m_objectKind != OBJECT_KIND_ACCESSOR_PAIR || value == nullptr) return false;
  RValue* setter = pair->FindMemberInMap(1);
  if (setter == nullptr || RValue_FunctionOf(setter) == nullptr) return false;
  RValue arg;
  // The setter gets a separate copy, released after the call, so the caller's value is not handed
  // over directly.
  RValue_Copy(&arg, value);
  RValue result;
  RValue_SetUndefined(&result);
  Method_CallCallback(self, &result, setter, 1, &arg);
  // Whatever the setter returns is discarded; true means that a setter was called.
  RValue_Free(&result);
  RValue_Free(&arg);
  return true;
}
