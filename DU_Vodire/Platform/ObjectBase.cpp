#include "DU_Vodire/Platform/ObjectBase.h"

#include <cstring>
#include <new>
#include <typeinfo>

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Method.h"
#include "DU_Vodire/Files/Code/Code_ObjectSemantics.h"
#include "DU_Vodire/Files/Code/Code_Struct.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Variable/Variable.h"
#include "DU_Vodire/Platform/GC.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "DU_Vodire/Platform/ObjectRefs.h"
#include "DU_Vodire/Platform/RefCountedString.h"

ZRObjectBase* g_ObjectPools[kObjectKindCount] = {};
ZRObjectBase* g_ObjectPrototype = nullptr;
ZRObjectBase* g_GlobalStruct = nullptr;

namespace {

// A cell for slot ids that cannot be stored (negative ids, 0x7FFFFFFF): reads
// give undefined and writes go nowhere.
RValue* ScratchCell() {
  thread_local RValue cell;
  RValue_Free(&cell);
  RValue_SetUndefined(&cell);
  return &cell;
}

inline void SetPtrMember(ZRObjectBase* obj, int32_t slot, void* p) {
  RValue* cell = obj->GetOrAddSlot(slot);
  RValue_Free(cell);
  cell->ptr = p;
  cell->flags = 0;
  cell->kind = VALUE_PTR;
}

inline void* PtrMember(const ZRObjectBase* obj, int32_t slot) {
  const RValue* cell = obj->FindMemberInMap(slot);
  return (cell != nullptr && cell->kind == VALUE_PTR) ? cell->ptr : nullptr;
}

// JS_GetPropertyByName over the property callbacks: each level of the chain
// applies its own callback (or the first one above it) to itself.
void GetPropertyByName(ZRObjectBase* obj, RValue* out, const char* name) {
  RValue_InitUnset(out);
  out->flags = 0;
  for (ZRObjectBase* level = obj; level != nullptr; level = level->m_prototype) {
    GetOwnPropertyFn fn = nullptr;
    for (ZRObjectBase* p = level; p != nullptr && fn == nullptr; p = p->m_prototype) fn = p->m_getOwnProperty;
    if (fn == nullptr) return;
    fn(level, out, name);
    if (RValue_Kind(*out) != VALUE_UNSET) return;
  }
}

// The int64 value holding an array index, as getters and setters receive it.
inline void IndexValue(RValue* v, int32_t index) {
  v->v64 = index;
  v->flags = 0;
  v->kind = VALUE_INT64;
}

// The table pointer of a plain object, read from one made and dropped at start
// (it is never registered, so its end touches nothing).
const void* PlainObjectTable() {
  const ZRObjectBase probe(0, VALUE_UNSET);
  const void* table;
  std::memcpy(&table, static_cast<const void*>(&probe), sizeof table);
  return table;
}

}  // namespace

const void* g_PlainObjectTable = PlainObjectTable();

// ---------------------------------------------------------------- member cells

// The member-cell pool of the size-class pools (Bucket.h): a fast free list in
// front of the 16-byte cell bucket.
void* RValuePool_Alloc();
void RValuePool_Free(void* cell);
void RValuePool_LinkFreeList(void* head, void* tail, int32_t count);

RValue* ObjectCell_Alloc() { return static_cast<RValue*>(RValuePool_Alloc()); }

void ObjectCell_Free(RValue* cell) { RValuePool_Free(cell); }

void ObjectCell_FreeChain(RValue* head, RValue* tail, int32_t count) { RValuePool_LinkFreeList(head, tail, count); }

// ---------------------------------------------------------------- construction

ZRObjectBase::~ZRObjectBase() {
  if (m_members != nullptr) {
    MemberMap* map = m_members;
    for (int32_t i = 0; i < map->capacity; ++i) {
      MemberMapEntry& e = map->entries[i];
      if (e.hash == 0) continue;
      Object_ReleaseHeldValue(e.cell);
      RValue_SetUndefined(e.cell);
      ObjectCell_Free(e.cell);
    }
    MemberMap_Destroy(map);
    m_members = nullptr;
  }
  // The pre-free has normally emptied the list; an object deleted without it
  // still must not leave weak references pointing at freed memory.
  for (uint32_t i = 0; i < m_weakRefCount; ++i)
    if (m_weakRefs[i] != nullptr) m_weakRefs[i]->m_target = nullptr;
  if (m_weakRefs != nullptr) MM_FREE(m_weakRefs);
  m_weakRefs = nullptr;
  m_weakRefCount = 0;
  m_weakRefCapacity = 0;
  m_prototype = nullptr;
  // An object deleted while still registered must not stay in the slot table;
  // a young one leaves the young objects' count.
  if (m_gcSlot >= 0)
    GC_ReleaseSlot(&g_GCSlotTable, this);
  else if (YoungHeap_IsYoung(this))
    --g_YoungHeap.youngCount;
}

void* ZRObjectBase::operator new(size_t size) { return ::operator new(size); }

void ZRObjectBase::operator delete(void* p) noexcept {
  if (YoungHeap_Contains(p))
    YoungHeap_Release(static_cast<ZRObjectBase*>(p));
  else
    ::operator delete(p);
}

static_assert(sizeof(ZRObjectBase) <= kYoungObjectSize, "a plain object must fit a young-heap cell");
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(ZRObjectBase, m_slotCount) + sizeof(int32_t) <= 64,
              "the collector's words and the object links must share the first cache line");
#pragma GCC diagnostic pop

namespace {

// An object of a kind's pool (or a new one), registered in the slot table.
__attribute__((noinline)) ZRObjectBase* AllocRegistered(int32_t slotCount, uint32_t initialMemberKind, int32_t objectKind) {
  ZRObjectBase* obj = nullptr;
  if (objectKind >= 0 && objectKind < kObjectKindCount && g_ObjectPools[objectKind] != nullptr) {
    obj = g_ObjectPools[objectKind];
    ZRObjectBase* const next = obj->m_poolNext;
    g_ObjectPools[objectKind] = next;
    // The pool is a singly linked list (pooled objects keep a null back link),
    // so the next object is only fetched for the next allocation, not written.
    if (next != nullptr) ObjectGC_PrefetchObject(next);
    obj->m_poolNext = nullptr;
    obj->m_poolPrev = nullptr;
    obj->m_prototype = nullptr;
    obj->m_className = nullptr;
    obj->m_getOwnProperty = nullptr;
    obj->m_deleteProperty = nullptr;
    obj->m_defineOwnProperty = nullptr;
    obj->m_slotCount = slotCount;
    obj->m_initialMemberKind = initialMemberKind;
    obj->m_markEpoch = 0;
  } else {
    obj = new ZRObjectBase(slotCount, initialMemberKind);
  }
  obj->m_objectKind = objectKind;
  ObjectGC_Register(obj);
  obj->m_flags = OBJECT_FLAG_EXTENSIBLE;
  return obj;
}

}  // namespace

namespace {

// A young object in memory the young heap gave.
inline ZRObjectBase* MakeYoung(void* memory, int32_t slotCount, uint32_t initialMemberKind, int32_t objectKind) {
  // The object that last lay here, if any, left its emptied small map
  // behind (as a pooled object keeps its own): the new one takes it over.
  MemberMap* const map = (YoungCell_Flags(memory) & OBJECT_FLAG_FREED) != 0 ? YoungCell_Members(memory) : nullptr;
  ZRObjectBase* young = ::new (memory) ZRObjectBase(slotCount, initialMemberKind);
  young->m_objectKind = objectKind;
  young->m_members = map;
  return young;
}

inline bool YoungAllocation(int32_t objectKind) {
  return ObjectKind_IsPooled(objectKind) && g_ObjectGC.collectorOn && g_ObjectGC.allocGeneration == 0 &&
         g_YoungHeap.enabled;
}

// Every case but a young object from the block being bumped on a thread that
// knows it is the main thread.
__attribute__((noinline)) ZRObjectBase* AllocPooledSlow(int32_t slotCount, uint32_t initialMemberKind,
                                                        int32_t objectKind) {
  // Objects made while the game runs start in the young heap, without a slot
  // (objects of the game data load start old and take slots at once).
  if (YoungAllocation(objectKind) && ObjectGC_IsMainThread()) {
    if (void* memory = YoungHeap_Alloc()) return MakeYoung(memory, slotCount, initialMemberKind, objectKind);
  }
  return AllocRegistered(slotCount, initialMemberKind, objectKind);
}

}  // namespace

ZRObjectBase* ZRObjectBase::AllocPooled(int32_t slotCount, uint32_t initialMemberKind, int32_t objectKind,
                                        bool /*makeDense*/) {
  // The common case, without a call: a young object bumped from the current
  // block, on the main thread whose answer is known.
  if (__builtin_expect(YoungAllocation(objectKind), 1)) {
    YoungBlock* const b = g_YoungHeap.current;
    if (t_ObjectGCMainThread > 0 && b != nullptr && b->top < kYoungObjectsPerBlock)
      return MakeYoung(YoungHeap_Alloc(), slotCount, initialMemberKind, objectKind);
  }
  return AllocPooledSlow(slotCount, initialMemberKind, objectKind);
}

// ---------------------------------------------------------------- members

RValue* ZRObjectBase::NewCellFor(int32_t slot) {
  RValue* cell = ObjectCell_Alloc();
  cell->v64 = 0;
  cell->flags = 0;
  cell->kind = m_initialMemberKind;
  MemberMap_Insert(m_members, slot, cell);
  return cell;
}

RValue* ZRObjectBase::GetOrAddMemberInMap(int32_t slot) {
  if (MemberMap_Hash(slot) == 0 || slot < 0) return ScratchCell();
  if (m_members == nullptr) m_members = MemberMap_Create(8);
  if (RValue* cell = MemberMap_Find(m_members, slot)) return cell;
  return NewCellFor(slot);
}

RValue* ZRObjectBase::ReadMemberSlow(int32_t slot) {
  if (slot < 0 || MemberMap_Hash(slot) == 0) return ScratchCell();
  if (m_members == nullptr) m_members = MemberMap_Create(8);
  RValue* cell = MemberMap_Find(m_members, slot);
  if (cell == nullptr) {
    for (ZRObjectBase* p = m_prototype; p != nullptr && cell == nullptr; p = p->m_prototype)
      if (p->m_members != nullptr) cell = MemberMap_Find(p->m_members, slot);
    if (cell == nullptr) cell = NewCellFor(slot);
  }
  if (cell->kind == VALUE_OBJECT && cell->pObj != nullptr && cell->pObj->m_objectKind == OBJECT_KIND_PROPERTY) {
    RValue* tmp = Object_ScratchValue();
    ObjectProperty_Get(tmp, cell->pObj, this, ARRAY_INDEX_NONE);
    return tmp;
  }
  return cell;
}

RValue* ZRObjectBase::GetOrAddMemberByName(const char* name) {
  return GetOrAddSlot(Variable_FindOrAddSlot(name));
}

RValue* ZRObjectBase::FindMemberByName(const char* name) const {
  const int32_t slot = Variable_FindSlotOrBuiltin(name);
  if (slot < 0) return nullptr;
  return FindMemberInMap(slot);
}

bool ZRObjectBase::HasMember(const char* name) const {
  if (m_members == nullptr) return false;
  const int32_t slot = Variable_FindSlotOrBuiltin(name);
  if (slot < 0) return false;
  const RValue* cell = MemberMap_Find(m_members, slot);
  return cell != nullptr && RValue_Kind(*cell) != VALUE_UNSET;
}

int32_t ZRObjectBase::MemberCount() const {
  if (m_members == nullptr) return 0;
  int32_t n = 0;
  for (int32_t i = 0; i < m_members->capacity; ++i) {
    const MemberMapEntry& e = m_members->entries[i];
    if (e.hash != 0 && RValue_Kind(*e.cell) != VALUE_UNSET) ++n;
  }
  return n;
}

// ---------------------------------------------------------------- named setters

// The setters take any object they are given: an object is whole from its
// constructor on, and AllocPooled fills in a reused one before handing it out,
// so no object code can reach is still being set up and there is no
// "initialised" state to test. A freed object sits in its kind's pool, where no
// engine code holds it any more.
namespace {
RValue* PrepareNamed(ZRObjectBase* obj, const char* name) {
  RValue* cell = obj->GetOrAddMemberByName(name);
  RValue_Free(cell);
  return cell;
}
}  // namespace

void ZRObjectBase::AddBool(ZRObjectBase* obj, const char* name, bool value, uint32_t attributes) {
  if (obj == nullptr) return;
  RValue* cell = PrepareNamed(obj, name);
  RValue_FromBool(cell, value ? 1 : 0);
  cell->flags = attributes;
}

void ZRObjectBase::AddReal(ZRObjectBase* obj, const char* name, double value, uint32_t attributes) {
  if (obj == nullptr) return;
  RValue* cell = PrepareNamed(obj, name);
  RValue_FromReal(cell, value);
  cell->flags = attributes;
}

void ZRObjectBase::AddInt(ZRObjectBase* obj, const char* name, int32_t value, uint32_t attributes) {
  if (obj == nullptr) return;
  RValue* cell = PrepareNamed(obj, name);
  RValue_FromInt(cell, value);
  cell->flags = attributes;
}

void ZRObjectBase::AddInt64(ZRObjectBase* obj, const char* name, int64_t value, uint32_t attributes) {
  if (obj == nullptr) return;
  RValue* cell = PrepareNamed(obj, name);
  cell->v64 = value;
  cell->kind = VALUE_INT64;
  cell->flags = attributes;
}

void ZRObjectBase::AddString(ZRObjectBase* obj, const char* name, const char* text, uint32_t attributes) {
  if (obj == nullptr) return;
  RValue* cell = PrepareNamed(obj, name);
  RValue_SetNewString(cell, text);
  cell->flags = attributes;
}

void ZRObjectBase::AddValue(ZRObjectBase* obj, const char* name, const RValue* value, uint32_t attributes) {
  if (obj == nullptr || value == nullptr) return;
  RValue* cell = obj->GetOrAddMemberByName(name);
  GC_PushContainer(obj);
  RValue_AssignValue(cell, value);
  GC_PopContainer();
  cell->flags = attributes;
}

void ZRObjectBase::AddObject(ZRObjectBase* obj, const char* name, ZRObjectBase* value, uint32_t attributes) {
  if (obj == nullptr) return;
  RValue* cell = PrepareNamed(obj, name);
  RValue_FromObject(cell, value);
  cell->flags = attributes;
  ObjectGC_Barrier(obj, value);
}

RValue* ZRObjectBase::AddPtr(ZRObjectBase* obj, const char* name, void* value, uint32_t attributes) {
  if (obj == nullptr) return nullptr;
  RValue* cell = PrepareNamed(obj, name);
  cell->v64 = 0;
  cell->ptr = value;
  cell->kind = VALUE_PTR;
  cell->flags = attributes & ~RVALUE_FLAG_OWNS_PTR;  // engine pointers are never owned by the member
  return cell;
}

RValue* ZRObjectBase::AddRef(ZRObjectBase* obj, const char* name, int64_t payload, uint32_t attributes) {
  if (obj == nullptr) return nullptr;
  RValue* cell = PrepareNamed(obj, name);
  cell->v64 = payload;
  cell->kind = VALUE_REF;
  cell->flags = attributes;
  return cell;
}

namespace {
RValue* PrepareSlot(ZRObjectBase* obj, int32_t slot) {
  if (obj == nullptr || slot < 0) return nullptr;
  RValue* cell = obj->GetOrAddSlot(slot);
  if (cell != nullptr) RValue_Free(cell);
  return cell;
}
}  // namespace

RValue* ZRObjectBase::SetSlotReal(ZRObjectBase* obj, int32_t slot, double value, uint32_t attributes) {
  RValue* cell = PrepareSlot(obj, slot);
  if (cell == nullptr) return nullptr;
  RValue_FromReal(cell, value);
  cell->flags = attributes;
  return cell;
}

RValue* ZRObjectBase::SetSlotInt(ZRObjectBase* obj, int32_t slot, int32_t value, uint32_t attributes) {
  RValue* cell = PrepareSlot(obj, slot);
  if (cell == nullptr) return nullptr;
  RValue_FromReal(cell, static_cast<double>(value));  // a number, as script code sees it
  cell->flags = attributes;
  return cell;
}

RValue* ZRObjectBase::SetSlotBool(ZRObjectBase* obj, int32_t slot, bool value, uint32_t attributes) {
  RValue* cell = PrepareSlot(obj, slot);
  if (cell == nullptr) return nullptr;
  RValue_FromBool(cell, value ? 1 : 0);
  cell->flags = attributes;
  return cell;
}

// ---------------------------------------------------------------- weak references

void ZRObjectBase::AddWeakRef(ZRObjectBase* target, CWeakRef* ref) {
  if (target == nullptr || ref == nullptr) return;
  if (target->m_weakRefCount >= target->m_weakRefCapacity) {
    const uint32_t capacity = target->m_weakRefCapacity != 0 ? target->m_weakRefCapacity * 2 : 4;
    auto* grown = static_cast<CWeakRef**>(MM_REALLOC(target->m_weakRefs, sizeof(CWeakRef*) * capacity));
    if (grown == nullptr) return;
    target->m_weakRefs = grown;
    target->m_weakRefCapacity = capacity;
  }
  target->m_weakRefs[target->m_weakRefCount++] = ref;
  ObjectGC_Barrier(target, ref);
}

void ZRObjectBase::RemoveWeakRef(CWeakRef* ref) {
  for (uint32_t i = 0; i < m_weakRefCount; ++i) {
    if (m_weakRefs[i] != ref) continue;
    m_weakRefs[i] = m_weakRefs[m_weakRefCount - 1];
    --m_weakRefCount;
    return;
  }
}

// ---------------------------------------------------------------- marking

void ObjectGC_MarkValue(const RValue* v, ZRObjectBase* container) {
  if (g_ObjectGC.pushForMark == nullptr) return;
  if (ZRObjectBase* child = ObjectGC_ValueChild(v)) g_ObjectGC.pushForMark(child, container);
}

void MarkValueRoot(const RValue* v) { ObjectGC_MarkValue(v, nullptr); }

namespace {
inline void SetMarkBit(uint32_t* bits, int32_t bitCount, int32_t slot) {
  if (bits != nullptr && slot >= 0 && slot < bitCount) bits[slot >> 5] |= 1u << (slot & 31);
}
}  // namespace

bool ZRObjectBase::MarkForGC(uint32_t* bits, int32_t bitCount) { return MarkBase(bits, bitCount); }

void ZRObjectBase::MarkFunctionParts() {
  auto* fn = static_cast<CScriptRef*>(this);
  ObjectGC_MarkValue(&fn->m_capturedScope, this);
  ObjectGC_MarkValue(&fn->m_boundSelf, this);
  if (fn->m_staticStruct != nullptr && g_ObjectGC.pushForMark != nullptr)
    g_ObjectGC.pushForMark(fn->m_staticStruct, this);
}

namespace {

// What a traced object offers goes to the installed hook. The collector's own
// hook is called only for the objects it would not refuse; a refused offer is
// counted as the hook would count it.
struct CollectorOffer {
  ZRObjectBase* container;
  void operator()(ZRObjectBase* o) const {
    if (o == nullptr || ObjectGC_OfferRefused(o)) {
      ++g_GCMarkWork;
      return;
    }
    GC_OfferForMark(o, container);
  }
};
struct HookOffer {
  void (*push)(ZRObjectBase*, ZRObjectBase*);
  ZRObjectBase* container;
  void operator()(ZRObjectBase* o) const { push(o, container); }
};

// The prototype, the objects behind the members (each offered as
// ObjectGC_MarkValue offers a value, in line: most members hold numbers and
// strings) and the weak references.
template <typename Offer>
inline void OfferChildren(const ZRObjectBase* self, const Offer& offer) {
  if (self->m_prototype != nullptr) offer(self->m_prototype);
  if (const MemberMap* map = self->m_members) {
    const MemberMapEntry* const entries = map->entries;
    const int32_t capacity = map->capacity;
    for (int32_t i = 0; i < capacity; ++i) {
      if (entries[i].hash == 0) continue;
      if (ZRObjectBase* child = ObjectGC_ValueChild(entries[i].cell)) offer(child);
    }
  }
  for (uint32_t i = 0; i < self->m_weakRefCount; ++i) offer(self->m_weakRefs[i]);
}

}  // namespace

void ZRObjectBase::MarkChildren() {
  auto push = g_ObjectGC.pushForMark;
  if (push == nullptr) return;
  if (push == GC_OfferForMark)
    OfferChildren(this, CollectorOffer{this});
  else
    OfferChildren(this, HookOffer{push, this});
}

bool ZRObjectBase::MarkSelfOnly(uint32_t* bits, int32_t bitCount) {
  if (m_markEpoch >= g_ObjectGC.epoch) return false;
  m_markEpoch = g_ObjectGC.epoch;
  SetMarkBit(bits, bitCount, m_gcSlot);
  return true;
}

bool ZRObjectBase::MarkDirectChildren(uint32_t* bits, int32_t bitCount) {
  if (m_prototype != nullptr) m_prototype->MarkSelfOnly(bits, bitCount);
  if (m_members != nullptr) {
    for (int32_t i = 0; i < m_members->capacity; ++i) {
      const MemberMapEntry& e = m_members->entries[i];
      if (e.hash == 0) continue;
      if (ZRObjectBase* o = RValue_ObjectOf(e.cell)) o->MarkSelfOnly(bits, bitCount);
    }
  }
  return true;
}

// ---------------------------------------------------------------- release

void ZRObjectBase::PreFree() {
  for (uint32_t i = 0; i < m_weakRefCount; ++i)
    if (m_weakRefs[i] != nullptr) m_weakRefs[i]->m_target = nullptr;
  if (m_weakRefs != nullptr) MM_FREE(m_weakRefs);
  m_weakRefs = nullptr;
  m_weakRefCount = 0;
  m_weakRefCapacity = 0;
}

RValue* ZRObjectBase::GetDisposeMethod() {
  if (!g_ObjectGC.gameRunning || g_ObjectGC.disposeSlot < 0) return nullptr;
  RValue* cell = FindMemberInMap(g_ObjectGC.disposeSlot);
  return (cell != nullptr && cell->kind == VALUE_OBJECT) ? cell : nullptr;
}

void ZRObjectBase::FreeMembers(bool keepSmallMap, GCReleaseBatch* batch) {
  MemberMap* map = m_members;
  if (map == nullptr) {
    m_prototype = nullptr;
    return;
  }
  for (int32_t i = 0; i < map->capacity; ++i) {
    MemberMapEntry& e = map->entries[i];
    if (e.hash == 0) continue;
    RValue* cell = e.cell;
    const uint32_t kind = RValue_Kind(*cell);
    if (batch != nullptr && (kind == VALUE_STRING || kind == VALUE_ARRAY)) {
      PointerFlagList_Add(batch, cell, 1);
    } else {
      if (batch == nullptr) Object_ReleaseHeldValue(cell);  // with a batch nothing counted is left here
      RValue_SetUndefined(cell);
      if (batch != nullptr)
        GCReleaseBatch_AddCell(batch, cell);
      else
        ObjectCell_Free(cell);
    }
    if (keepSmallMap) {
      e.hash = 0;
      e.cell = nullptr;
      --map->count;
    }
  }
  if (keepSmallMap && map->capacity <= 8) {
    map->count = 0;
  } else {
    MemberMap_Destroy(map);
    m_members = nullptr;
  }
  m_prototype = nullptr;
}

namespace {
// A plain object of a kind that is not pooled has no subclass to end it. It
// is kept in its kind's pool (reused by AllocPooled, deleted by
// ObjectPools_Flush) rather than deleted at once, because objects reclaimed
// later in the same sweep may still walk a prototype chain through it.
inline bool IsPlainUnpooled(const ZRObjectBase* obj) {
  return !ObjectKind_IsPooled(obj->m_objectKind) && typeid(*obj) == typeid(ZRObjectBase);
}

void PushOnPool(ZRObjectBase* obj) { ObjectPool_Push(obj); }

void PushOnReturned(ZRObjectBase* obj) {
  GCReturnedList& list = YoungHeap_Contains(obj) ? g_GCReturnedYoung : g_GCReturned[obj->m_objectKind];
  obj->m_poolNext = list.head;
  obj->m_poolPrev = nullptr;
  if (list.head == nullptr) list.tail = obj;
  list.head = obj;
}

inline bool KindInRange(int32_t kind) { return kind >= 0 && kind < kObjectKindCount; }
}  // namespace

void ZRObjectBase::Free(bool keepSmallMap) {
  PreFree();
  FreeMembers(keepSmallMap, nullptr);
  if (IsPlainUnpooled(this)) {
    if (KindInRange(m_objectKind))
      PushOnPool(this);
    else
      delete this;
  }
}

void ZRObjectBase::FreeOnGCThread(bool keepSmallMap, GCReleaseBatch* batch) {
  FreeMembers(keepSmallMap, batch);
  if (IsPlainUnpooled(this)) {
    if (KindInRange(m_objectKind))
      PushOnReturned(this);
    else
      delete this;
  }
}

void ZRObjectBase::Reclaim(bool keepSmallMap) {
  if (m_objectKind == OBJECT_KIND_FUNCTION) {
    GC_ReleaseSlot(&g_GCSlotTable, this);
    PreFree();
    delete this;
    return;
  }
  GC_ReleaseSlot(&g_GCSlotTable, this);
  m_generation = 0;
  if (m_objectKind == OBJECT_KIND_STRUCT) {
    RValue dispose;
    GetPropertyByName(this, &dispose, "dispose");
    if (RValue_FunctionOf(&dispose) != nullptr) {
      RValue result;
      RValue_SetUndefined(&result);
      try {
        Method_CallCallback(this, &result, &dispose, 0, nullptr);
      } catch (...) {
        // A script error in "dispose" still leaves the struct freed.
        RValue_Free(&result);
        FinishReclaim(keepSmallMap);
        throw;
      }
      RValue_Free(&result);
    }
  }
  FinishReclaim(keepSmallMap);
}

void ZRObjectBase::FinishReclaim(bool keepSmallMap) {
  m_className = nullptr;
  m_prototype = nullptr;
  m_flags = OBJECT_FLAG_EXTENSIBLE;
  if (ObjectKind_IsPooled(m_objectKind)) {
    ZRObjectBase::Free(keepSmallMap);
    PushOnPool(this);
  } else {
    Free(keepSmallMap);
  }
}

void ZRObjectBase::ReleaseOnGCThread(bool keepSmallMap, GCReleaseBatch* batch) {
  const int32_t kind = m_objectKind;
  if (ObjectKind_IsPooled(kind)) {
    // A pooled object is never deleted here: its members go and it waits on
    // the returned list for the main thread.
    FreeMembers(keepSmallMap, batch);
    PushOnReturned(this);
  } else {
    FreeOnGCThread(keepSmallMap, batch);
  }
}

bool ZRObjectBase::MembersReleasableInSweep() const {
  if (const MemberMap* map = m_members) {
    if (map->capacity > 8) return false;
    for (int32_t i = 0; i < map->capacity; ++i) {
      const MemberMapEntry& e = map->entries[i];
      if (e.hash == 0) continue;
      const uint32_t kind = RValue_Kind(*e.cell);
      if (kind == VALUE_ARRAY || (kind == VALUE_PTR && (e.cell->flags & RVALUE_FLAG_OWNS_PTR) != 0)) return false;
    }
  }
  return true;
}

void ObjectGC_PreFree(ZRObjectBase* obj) { obj->PreFree(); }
RValue* ObjectGC_GetDisposeMethod(ZRObjectBase* obj) { return obj->GetDisposeMethod(); }

// ---------------------------------------------------------------- pools

void ObjectPools_Flush() {
  for (int32_t kind = 0; kind < kObjectKindCount; ++kind) {
    ZRObjectBase* obj = g_ObjectPools[kind];
    g_ObjectPools[kind] = nullptr;
    while (obj != nullptr) {
      ZRObjectBase* next = obj->m_poolNext;
      delete obj;
      obj = next;
    }
  }
}

int32_t ObjectPools_Count(int32_t kind) {
  if (kind < 0 || kind >= kObjectKindCount) return 0;
  int32_t n = 0;
  for (ZRObjectBase* o = g_ObjectPools[kind]; o != nullptr; o = o->m_poolNext) ++n;
  return n;
}

// ---------------------------------------------------------------- native properties

RValue* Object_ScratchValue() {
  // A ring of scratch values; a value is released when its place comes round
  // again (zero-filled places read as the number 0 and need no release).
  constexpr int kRing = 64;
  thread_local RValue ring[kRing] = {};
  thread_local int next = 0;
  RValue* v = &ring[next];
  next = (next + 1) % kRing;
  RValue_Free(v);
  RValue_SetUndefined(v);
  return v;
}

ZRObjectBase* ObjectProperty_New(ZRObjectBase* owner, ScriptBuiltinFn getter, ScriptBuiltinFn setter) {
  ZRObjectBase* prop = ZRObjectBase::AllocPooled(3, VALUE_UNSET, OBJECT_KIND_PROPERTY);
  prop->m_className = "Property";
  prop->m_getOwnProperty = JS_GetOwnProperty;
  prop->m_deleteProperty = JS_DeleteProperty;
  prop->m_defineOwnProperty = JS_DefineOwnProperty;
  SetPtrMember(prop, 0, owner);
  SetPtrMember(prop, 1, reinterpret_cast<void*>(getter));
  SetPtrMember(prop, 2, reinterpret_cast<void*>(setter));
  ObjectGC_Barrier(prop, owner);
  return prop;
}

namespace {
ZRObjectBase* PropertySelf(ZRObjectBase* property, ZRObjectBase* self) {
  auto* bound = static_cast<ZRObjectBase*>(PtrMember(property, 0));
  return bound != nullptr ? bound : self;
}
}  // namespace

void ObjectProperty_Get(RValue* result, ZRObjectBase* property, ZRObjectBase* self, int32_t index) {
  auto getter = reinterpret_cast<ScriptBuiltinFn>(PtrMember(property, 1));
  if (getter == nullptr) {
    ZRError("Unable to get property");
    return;
  }
  ZRObjectBase* who = PropertySelf(property, self);
  if (who == nullptr) {
    ZRError("Dynamically bound property called with NULL self");
    return;
  }
  if (who->m_objectKind == OBJECT_KIND_PROTOTYPE) return;
  RValue arg;
  IndexValue(&arg, index);
  RValue_Free(result);
  RValue_SetUndefined(result);
  auto* inst = reinterpret_cast<CInstance*>(who);
  getter(*result, inst, inst, 1, &arg);
  const uint32_t k = RValue_Kind(*result);
  if (k == VALUE_OBJECT || k == VALUE_ACCESSOR) {
    ObjectGC_Barrier(GC_TopRoot(), result->pObj);
  } else if (k == VALUE_ARRAY && result->pRefArray != nullptr) {
    ObjectGC_Barrier(GC_TopRoot(), result->pRefArray->holder);
  }
}

void ObjectProperty_Set(ZRObjectBase* property, ZRObjectBase* self, const RValue* value, int32_t index) {
  auto setter = reinterpret_cast<ScriptBuiltinFn>(PtrMember(property, 2));
  if (setter == nullptr) {
    ZRError("Unable to set property");
    return;
  }
  ZRObjectBase* who = PropertySelf(property, self);
  if (who == nullptr) {
    ZRError("Dynamically bound property called with NULL self");
    return;
  }
  RValue args[2];
  args[0] = *value;  // the setter copies what it keeps
  IndexValue(&args[1], index);
  RValue result;
  RValue_SetUndefined(&result);
  auto* inst = reinterpret_cast<CInstance*>(who);
  setter(result, inst, inst, 1, args);
  RValue_Free(&result);
}

// ---------------------------------------------------------------- native classes

namespace {
// The holders of native-class prototypes made so far: the prototypes are freed
// with the run's other globals, and a game started in the same process makes
// them again instead of reaching freed ones.
constexpr int32_t kMaxNativeClassHolders = 256;
ZRObjectBase** g_NativeClassHolders[kMaxNativeClassHolders];
int32_t g_NativeClassHolderCount = 0;

void RememberNativeClassHolder(ZRObjectBase** holder) {
  for (int32_t i = 0; i < g_NativeClassHolderCount; ++i)
    if (g_NativeClassHolders[i] == holder) return;
  if (g_NativeClassHolderCount < kMaxNativeClassHolders) g_NativeClassHolders[g_NativeClassHolderCount++] = holder;
}
}  // namespace

void ZRObjectBase::InitNativeClass(ZRObjectBase** holder, const char* className, const char* prototypeClassName,
                                   const NativeProperty* properties, int32_t propertyCount) {
  m_flags |= OBJECT_FLAG_EXTENSIBLE;
  m_getOwnProperty = JS_GetOwnProperty;
  m_deleteProperty = JS_DeleteProperty;
  m_defineOwnProperty = JS_DefineOwnProperty;
  m_className = className;
  if (holder == nullptr) return;
  if (*holder == nullptr) {
    ZRObjectBase* objectProto = Object_GetPrototype();
    ZRObjectBase* proto = ZRObjectBase::AllocPooled(0, VALUE_UNSET, OBJECT_KIND_STRUCT);
    proto->m_flags |= OBJECT_FLAG_EXTENSIBLE;
    proto->SetPrototype(objectProto);
    proto->m_className = prototypeClassName;
    proto->m_objectKind = OBJECT_KIND_PROTOTYPE;
    proto->m_getOwnProperty = JS_GetOwnProperty;
    for (int32_t i = 0; properties != nullptr && i < propertyCount; ++i) {
      const char* name = properties[i].name;
      if (name == nullptr) continue;
      int32_t slot = Variable_BuiltinIndex(name);
      if (slot == -1) slot = Variable_FindOrAddSlot(name);
      RValue* cell = proto->GetOrAddSlot(slot);
      RValue_Free(cell);
      RValue_SetUndefined(cell);
      ZRObjectBase* prop = ObjectProperty_New(nullptr, properties[i].getter, properties[i].setter);
      if (prop != nullptr) {
        RValue_FromObject(cell, prop);
        cell->flags = 0;
        ObjectGC_Barrier(proto, prop);
      }
    }
    if (g_KeepAliveContainer != nullptr) g_KeepAliveContainer->Add(proto);
    *holder = proto;
    RememberNativeClassHolder(holder);
  }
  SetPrototype(*holder);
}

// ---------------------------------------------------------------- global objects

ZRObjectBase* Object_GetPrototype() {
  if (g_ObjectPrototype == nullptr) {
    ZRObjectBase* proto = ZRObjectBase::AllocPooled(0, VALUE_UNSET, OBJECT_KIND_STRUCT);
    proto->m_flags |= OBJECT_FLAG_EXTENSIBLE;
    proto->m_className = "Object";
    proto->m_objectKind = OBJECT_KIND_PROTOTYPE;
    proto->m_getOwnProperty = JS_GetOwnProperty;
    proto->m_deleteProperty = JS_DeleteProperty;
    proto->m_defineOwnProperty = JS_DefineOwnProperty;
    CScriptRef* toString = NativeFunction_New(Struct_ToString, 0);
    RValue* cell = proto->GetOrAddMemberByName("toString");
    RValue_FromObject(cell, toString);
    cell->flags = MEMBER_WRITABLE | MEMBER_CONFIGURABLE;
    ObjectGC_Barrier(proto, toString);
    g_ObjectPrototype = proto;
    GC_AddGlobalObject(proto);
  }
  return g_ObjectPrototype;
}

void Object_CreateGlobals(int32_t globalSlotCount) {
  // The class's delete (run should the constructor throw) gives a block outside the young heap to the
  // global delete, the pair of the global new that the class's new calls; the compiler sees only that
  // call in line here and takes the pair for a mismatch.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
  if (g_KeepAliveContainer == nullptr) g_KeepAliveContainer = new GCObjectContainer(globalSlotCount);
#pragma GCC diagnostic pop
  ZRObjectBase* objectProto = Object_GetPrototype();
  // Shared prototypes made before the container existed are kept alive from now on.
  g_KeepAliveContainer->Add(objectProto);
  g_KeepAliveContainer->Add(Struct_GetPrototype());
  g_KeepAliveContainer->Add(Method_GetPrototype());
  if (g_GlobalStruct == nullptr) {
    ZRObjectBase* global = ZRObjectBase::AllocPooled(globalSlotCount, VALUE_UNSET, OBJECT_KIND_STRUCT);
    global->SetPrototype(objectProto);
    global->m_poolPrev = nullptr;  // no enclosing scope
    ZRObjectBase::AddObject(global, "@@ObjectContainer@@", g_KeepAliveContainer, 0);
    g_GlobalStruct = global;
    if (g_ObjectGC.collectorOn) {
      GCGeneration& oldest = g_GCGenerations[kGCGenerationCount - 1];
      global->m_flags |= OBJECT_FLAG_REMEMBERED;
      ObjectSet_Insert(GCGeneration_RememberedSet(&oldest), global, global);
    }
  }
}

void Object_ReleaseGlobals() {
  for (int32_t i = 0; i < g_NativeClassHolderCount; ++i) *g_NativeClassHolders[i] = nullptr;
  g_NativeClassHolderCount = 0;
  g_GlobalStruct = nullptr;
  g_ObjectPrototype = nullptr;
  g_KeepAliveContainer = nullptr;
  Struct_ForgetPrototype();
  Method_ForgetGlobals();
}
