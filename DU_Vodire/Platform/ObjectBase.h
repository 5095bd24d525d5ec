// ZRObjectBase: the collectable object of the script runtime. Structs, method
// values, instances, weak references, array holders and every engine object that
// scripts can see are one. Members are 16-byte values kept by variable slot id in
// a robin-hood member map; reads fall back along the prototype chain, writes
// always land on the object itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "DU_Vodire/Platform/YoungHeap.h"
#include "DU_Vodire/Platform/ObjectGC.h"
#include "DU_Vodire/Platform/ObjectMaps.h"
#include "DU_Vodire/Platform/RValue.h"
#include "DU_Vodire/Platform/ScriptFunctionTypes.h"

struct CWeakRef;

// Object kinds.
enum ObjectKind : int32_t {
  OBJECT_KIND_STRUCT = 0,
  OBJECT_KIND_INSTANCE = 1,
  OBJECT_KIND_ACCESSOR_PAIR = 2,
  OBJECT_KIND_FUNCTION = 3,
  OBJECT_KIND_PROPERTY = 4,
  OBJECT_KIND_ARRAY = 5,
  OBJECT_KIND_WEAKREF = 6,
  OBJECT_KIND_CONTAINER = 7,
  OBJECT_KIND_SEQUENCE = 8,
  OBJECT_KIND_SEQUENCE_INSTANCE = 9,
  OBJECT_KIND_SEQUENCE_TRACK = 10,
  OBJECT_KIND_ANIMCURVE = 11,
  OBJECT_KIND_ANIMCURVE_CHANNEL = 12,
  OBJECT_KIND_ANIMCURVE_POINT = 13,
  OBJECT_KIND_KEYFRAME_STORE = 14,
  OBJECT_KIND_KEYFRAME = 15,
  OBJECT_KIND_TRACK_KEY = 16,
  OBJECT_KIND_SEQUENCE_EVAL_NODE = 18,
  OBJECT_KIND_NINESLICE = 20,
  OBJECT_KIND_FILTER_HOST = 21,
  OBJECT_KIND_EFFECT_INSTANCE = 22,
  OBJECT_KIND_SKELETON_SKIN = 23,
  OBJECT_KIND_AUDIO_BUS = 26,
  OBJECT_KIND_AUDIO_EFFECT = 27,
  OBJECT_KIND_ZIP = 28,
  OBJECT_KIND_PROTOTYPE = 29,
};

inline bool ObjectKind_IsPooled(int32_t kind) {
  return kind == OBJECT_KIND_STRUCT || kind == OBJECT_KIND_ACCESSOR_PAIR || kind == OBJECT_KIND_PROPERTY;
}

// Object flags.
constexpr uint32_t OBJECT_FLAG_EXTENSIBLE = 1u << 0;
constexpr uint32_t OBJECT_FLAG_DISPOSED = 1u << 1;
constexpr uint32_t OBJECT_FLAG_CONSTRUCTOR = 1u << 2;
constexpr uint32_t OBJECT_FLAG_QUEUED = 1u << 4;
constexpr uint32_t OBJECT_FLAG_REMEMBERED = 1u << 5;
// In the young part of generation 0's remembered set (a young-heap object).
constexpr uint32_t OBJECT_FLAG_YOUNG_SET = 1u << 6;
// Given back to its young-heap block.
constexpr uint32_t OBJECT_FLAG_FREED = kYoungFreedFlag;

// Member attribute bits (the flags word of a member value).
constexpr uint32_t MEMBER_ENUMERABLE = 1u << 0;
constexpr uint32_t MEMBER_CONFIGURABLE = 1u << 1;
constexpr uint32_t MEMBER_WRITABLE = 1u << 2;

// The no-array-index marker of variable reads.
constexpr int32_t ARRAY_INDEX_NONE = static_cast<int32_t>(0x80000000u);

// Root of the class tree: no data.
struct CInstanceBase {
  virtual ~CInstanceBase() = default;
  virtual RValue* GetMemberForRead(int32_t slot) = 0;
  virtual RValue* GetMemberForWrite(int32_t slot) = 0;
};

// One entry of a native class's property list.
struct NativeProperty {
  const char* name;
  ScriptBuiltinFn getter;
  ScriptBuiltinFn setter;
};

struct ZRObjectBase : CInstanceBase {
  ZRObjectBase(int32_t slotCount, uint32_t initialMemberKind)
      : m_creationEpoch(g_ObjectGC.epoch), m_slotCount(slotCount), m_initialMemberKind(initialMemberKind) {}
  ~ZRObjectBase() override;
  ZRObjectBase(const ZRObjectBase&) = delete;
  ZRObjectBase& operator=(const ZRObjectBase&) = delete;

  // A young-heap object deleted outside the collector gives its memory back to
  // its block; every other object is an ordinary heap block.
  static void* operator new(size_t size);
  static void operator delete(void* p) noexcept;

  // Virtual operations, in table order after the destructor. The two member
  // lookups are final: calls through ZRObjectBase take the inline fast path
  // (the member sits at its home entry of the object's own map) and fall back
  // to the full lookup.
  RValue* GetMemberForRead(int32_t slot) final {
    if (const MemberMap* map = m_members) {
      const uint32_t hash = MemberMap_Hash(slot);
      const MemberMapEntry& e = map->entries[hash & static_cast<uint32_t>(map->mask)];
      if (e.hash == hash && hash != 0) {
        RValue* cell = e.cell;
        if (__builtin_expect(cell->kind != VALUE_OBJECT || !IsPropertyObject(cell->pObj), 1)) return cell;
      }
    }
    return ReadMemberSlow(slot);
  }
  RValue* GetMemberForWrite(int32_t slot) final {
    if (m_members != nullptr) {
      if (RValue* cell = MemberMap_Find(m_members, slot)) return cell;
    }
    return GetOrAddMemberInMap(slot);
  }
  virtual bool MarkForGC(uint32_t* bits, int32_t bitCount);
  // ZRObjectBase's own mark (what MarkForGC does for a plain object), callable
  // without the table: the collector marks plain objects through it.
  bool MarkBase(uint32_t* bits, int32_t bitCount) {
    const bool regardless = g_ObjectGC.markRegardless;
    g_ObjectGC.markRegardless = false;
    if (!regardless && m_generation > g_ObjectGC.oldestGeneration) return false;
    if (m_markEpoch >= g_ObjectGC.epoch) return false;
    m_markEpoch = g_ObjectGC.epoch;
    ++g_ObjectGC.markedCount;
    m_flags &= ~OBJECT_FLAG_DISPOSED;
    if (m_objectKind == OBJECT_KIND_FUNCTION) MarkFunctionParts();
    const int32_t slot = m_gcSlot;
    if (bits != nullptr && slot >= 0 && slot < bitCount) bits[slot >> 5] |= 1u << (slot & 31);
    if (m_prototype != nullptr || m_members != nullptr || m_weakRefCount != 0) MarkChildren();
    return true;
  }
  virtual bool MarkSelfOnly(uint32_t* bits, int32_t bitCount);
  virtual bool MarkDirectChildren(uint32_t* bits, int32_t bitCount);
  virtual void Free(bool keepSmallMap);
  virtual void FreeOnGCThread(bool keepSmallMap, GCReleaseBatch* batch);
  virtual void PreFree();
  virtual RValue* GetDisposeMethod();

  // Allocation of plain objects of any kind, from the kind's pool when it has one.
  static ZRObjectBase* AllocPooled(int32_t slotCount, uint32_t initialMemberKind, int32_t objectKind,
                                   bool makeDense = false);

  // Members.
  RValue* GetOrAddSlot(int32_t slot) { return GetOrAddMemberInMap(slot); }
  RValue* GetOrAddMemberInMap(int32_t slot);
  RValue* FindMemberInMap(int32_t slot) const {
    return m_members != nullptr ? MemberMap_Find(m_members, slot) : nullptr;
  }
  RValue* GetOrAddMemberByName(const char* name);
  RValue* FindMemberByName(const char* name) const;
  bool HasMember(const char* name) const;
  bool IsExtensible() const { return (m_flags & OBJECT_FLAG_EXTENSIBLE) != 0; }
  // Own member count (cells whose kind is not unset).
  int32_t MemberCount() const;

  // Named member setters used by the extension interface and engine code.
  static void AddBool(ZRObjectBase* obj, const char* name, bool value, uint32_t attributes);
  static void AddReal(ZRObjectBase* obj, const char* name, double value, uint32_t attributes);
  static void AddInt(ZRObjectBase* obj, const char* name, int32_t value, uint32_t attributes);
  static void AddInt64(ZRObjectBase* obj, const char* name, int64_t value, uint32_t attributes);
  static void AddString(ZRObjectBase* obj, const char* name, const char* text, uint32_t attributes);
  static void AddValue(ZRObjectBase* obj, const char* name, const RValue* value, uint32_t attributes);
  static void AddObject(ZRObjectBase* obj, const char* name, ZRObjectBase* value, uint32_t attributes);
  // Pointer (kind 3, not owned) and reference (kind 15 with its 64-bit payload) members.
  static RValue* AddPtr(ZRObjectBase* obj, const char* name, void* value, uint32_t attributes);
  static RValue* AddRef(ZRObjectBase* obj, const char* name, int64_t payload, uint32_t attributes);
  // Setters by variable slot id, for engine code that resolved its member names once.
  static RValue* SetSlotReal(ZRObjectBase* obj, int32_t slot, double value, uint32_t attributes);
  static RValue* SetSlotInt(ZRObjectBase* obj, int32_t slot, int32_t value, uint32_t attributes);
  static RValue* SetSlotBool(ZRObjectBase* obj, int32_t slot, bool value, uint32_t attributes);

  // Makes an engine object script-visible.
  void InitNativeClass(ZRObjectBase** prototypeHolder, const char* className, const char* prototypeClassName,
                       const NativeProperty* properties, int32_t propertyCount);

  // Weak references pointing at this object.
  static void AddWeakRef(ZRObjectBase* target, CWeakRef* ref);
  void RemoveWeakRef(CWeakRef* ref);

  // Release.
  void Reclaim(bool keepSmallMap);
  void FreeMembers(bool keepSmallMap, GCReleaseBatch* batch);
  void ReleaseOnGCThread(bool keepSmallMap, GCReleaseBatch* batch);
  // Young objects that die young are freed by the sweep in passing, on the main
  // thread, instead of being handed to the GC thread: a pooled kind whose
  // members (a small map at most) hold no array and no owned pointer, which
  // needs nothing the GC thread would defer back to the main thread anyway.
  bool ReleasableInSweep() const {
    return ObjectKind_IsPooled(m_objectKind) && (m_members == nullptr || MembersReleasableInSweep());
  }
  // Releases such an object's members (strings dropped, cells back to their
  // pool) and puts it back on its kind's pool: the end state of a hand-over
  // completed by GC_ProcessFreedLists. Its slot is already released.
  inline void ReleaseInSweep();

  // Sets the prototype with the write barrier.
  void SetPrototype(ZRObjectBase* proto) {
    m_prototype = proto;
    ObjectGC_Barrier(this, proto);
  }

  // Fields. Everything the collector and the write barrier read (the links to
  // other objects and the collector's words) lies in the first cache line with
  // the table pointer: marking an object, sweeping it and the barrier's checks
  // touch one line of it, not two.
  ZRObjectBase* m_prototype = nullptr;
  MemberMap* m_members = nullptr;
  CWeakRef** m_weakRefs = nullptr;
  uint32_t m_weakRefCount = 0;
  uint32_t m_flags = OBJECT_FLAG_EXTENSIBLE;
  uint32_t m_markEpoch = 0;
  int32_t m_generation = 0;
  uint32_t m_creationEpoch;
  int32_t m_gcSlot = -1;
  int32_t m_objectKind = OBJECT_KIND_STRUCT;
  int32_t m_slotCount;
  // The second line: pool links and what member lookups beyond the map use.
  ZRObjectBase* m_poolNext = nullptr;
  ZRObjectBase* m_poolPrev = nullptr;   // enclosing-scope link of a locals object
  const char* m_className = nullptr;
  GetOwnPropertyFn m_getOwnProperty = nullptr;
  DeletePropertyFn m_deleteProperty = nullptr;
  DefineOwnPropertyFn m_defineOwnProperty = nullptr;
  uint32_t m_weakRefCapacity = 0;
  uint32_t m_initialMemberKind;

 private:
  static bool IsPropertyObject(const ZRObjectBase* o) { return o != nullptr && o->m_objectKind == 4; }
  RValue* ReadMemberSlow(int32_t slot);
  void FinishReclaim(bool keepSmallMap);
  RValue* NewCellFor(int32_t slot);
  void MarkChildren();
  void MarkFunctionParts();
  bool MembersReleasableInSweep() const;
};

// What the last object to lie in a young-heap cell left there, read as plain
// memory (the cell may hold no object: never used, or its pages given back):
// its flags, slot and member map. Entries of the young set may name such
// cells, and a deleted object's memory is one.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
inline uint32_t YoungCell_Flags(const void* cell) {
  uint32_t flags;
  std::memcpy(&flags, static_cast<const char*>(cell) + offsetof(ZRObjectBase, m_flags), sizeof flags);
  return flags;
}
inline MemberMap* YoungCell_Members(const void* cell) {
  MemberMap* map;
  std::memcpy(&map, static_cast<const char*>(cell) + offsetof(ZRObjectBase, m_members), sizeof map);
  return map;
}
inline int32_t YoungCell_Slot(const void* cell) {
  int32_t slot;
  std::memcpy(&slot, static_cast<const char*>(cell) + offsetof(ZRObjectBase, m_gcSlot), sizeof slot);
  return slot;
}
inline void YoungCell_SetSlot(void* cell, int32_t slot) {
  std::memcpy(static_cast<char*>(cell) + offsetof(ZRObjectBase, m_gcSlot), &slot, sizeof slot);
}
inline void YoungCell_SetFlags(void* cell, uint32_t flags) {
  std::memcpy(static_cast<char*>(cell) + offsetof(ZRObjectBase, m_flags), &flags, sizeof flags);
}
inline void YoungCell_ClearFlags(void* cell, uint32_t bits) {
  const uint32_t flags = YoungCell_Flags(cell) & ~bits;
  std::memcpy(static_cast<char*>(cell) + offsetof(ZRObjectBase, m_flags), &flags, sizeof flags);
}
inline void YoungCell_ClearMembers(void* cell) {
  MemberMap* const none = nullptr;
  std::memcpy(static_cast<char*>(cell) + offsetof(ZRObjectBase, m_members), &none, sizeof none);
}
#pragma GCC diagnostic pop

// The table pointer of a plain ZRObjectBase (no subclass), taken once at start:
// the collector marks such objects through MarkBase, without the virtual call.
extern const void* g_PlainObjectTable;
inline bool ObjectBase_IsPlain(const ZRObjectBase* o) {
  const void* table;
  std::memcpy(&table, static_cast<const void*>(o), sizeof table);
  return table == g_PlainObjectTable;
}
// Marks an object: plain objects directly, every other one through its table.
inline bool ObjectGC_Mark(ZRObjectBase* o, uint32_t* bits, int32_t bitCount) {
  return ObjectBase_IsPlain(o) ? o->MarkBase(bits, bitCount) : o->MarkForGC(bits, bitCount);
}
// The objects the collector's hook (GC_OfferForMark) passes over without
// queuing them: queued already, marked in this epoch, or older than the
// generations the marking accepts. The tracing loops test this in line and
// only count such an offer as marking work.
inline bool ObjectGC_OfferRefused(const ZRObjectBase* o) {
  return (o->m_flags & OBJECT_FLAG_QUEUED) != 0 || o->m_markEpoch == g_ObjectGC.epoch ||
         o->m_generation > g_ObjectGC.oldestGeneration;
}


// Marking offers objects in the order of an array or a queue: fetching the
// collector's words of the object a few places ahead lets the misses overlap.
constexpr int32_t kMarkPrefetchDistance = 8;
// The whole object is fetched: marking and the sweep read the first line (table
// pointer, links, the collector's words), a sweep that frees the object writes
// its pool link in the second, and an object off the young heap may span three.
inline void ObjectGC_PrefetchObject(const ZRObjectBase* o) {
  const char* const p = reinterpret_cast<const char*>(o);
  __builtin_prefetch(p, 1);
  __builtin_prefetch(p + 64, 1);
  __builtin_prefetch(p + sizeof(ZRObjectBase) - 1, 1);
}
inline void ObjectGC_PrefetchValue(const RValue* v) {
  const uint32_t k = RValue_Kind(*v);
  if ((k == VALUE_OBJECT || k == VALUE_ACCESSOR) && v->pObj != nullptr) ObjectGC_PrefetchObject(v->pObj);
}

// The struct or accessor object of a value, or null.
inline ZRObjectBase* RValue_ObjectOf(const RValue* v) {
  const uint32_t k = RValue_Kind(*v);
  return (k == VALUE_OBJECT || k == VALUE_ACCESSOR) ? v->pObj : nullptr;
}

// Releases a value held by an object that is being freed. Strings drop their
// reference. Array counts are left alone: the array's holder may already have
// been freed by the same sweep, and a count that stays high only costs one
// extra copy-on-write later. Structs are never counted.
inline void Object_ReleaseHeldValue(RValue* v) {
  if (RValue_Kind(*v) != VALUE_ARRAY) RValue_Free(v);
}

// ---------------------------------------------------------------- object pools

extern ZRObjectBase* g_ObjectPools[kObjectKindCount];
// Puts a freed object on its kind's pool (the kind must be in range). A pool
// is linked through m_poolNext alone: the back link of a pooled object is null.
// A young-heap object goes back to its block instead: it never enters a pool.
inline void ObjectPool_Push(ZRObjectBase* obj) {
  if (YoungHeap_Contains(obj)) {
    YoungHeap_Release(obj);
    return;
  }
  ZRObjectBase*& head = g_ObjectPools[obj->m_objectKind];
  obj->m_poolNext = head;
  obj->m_poolPrev = nullptr;
  head = obj;
}
inline void ZRObjectBase::ReleaseInSweep() {
  if (m_members != nullptr)
    FreeMembers(true, nullptr);
  else
    m_prototype = nullptr;  // (what FreeMembers does to an object without members)
  ObjectPool_Push(this);
}
// Deletes every pooled object and empties the pools (end of the game).
void ObjectPools_Flush();
int32_t ObjectPools_Count(int32_t kind);

// ---------------------------------------------------------------- member cells

// Taking and giving back 16-byte member cells.
RValue* ObjectCell_Alloc();
void ObjectCell_Free(RValue* cell);
// Gives back a chain of cells linked through their first word.
void ObjectCell_FreeChain(RValue* head, RValue* tail, int32_t count);

// ---------------------------------------------------------------- native properties

// An accessor property object (kind 4, class "Property"): slot 0 the bound owner
// (null = dynamically bound), slot 1 the getter, slot 2 the setter, each a ptr value.
ZRObjectBase* ObjectProperty_New(ZRObjectBase* owner, ScriptBuiltinFn getter, ScriptBuiltinFn setter);
inline bool ObjectProperty_Is(const RValue* v) {
  return v->kind == VALUE_OBJECT && v->pObj != nullptr && v->pObj->m_objectKind == OBJECT_KIND_PROPERTY;
}
// Reads a property through its getter into result (old content released). The
// getter is called with (result, self, self, 1, {int64 index}); a class
// prototype as self calls nothing. Errors go through the script error path.
void ObjectProperty_Get(RValue* result, ZRObjectBase* property, ZRObjectBase* self, int32_t index);
// Writes a property through its setter.
void ObjectProperty_Set(ZRObjectBase* property, ZRObjectBase* self, const RValue* value, int32_t index);
// A scratch value (a property read through its getter lands in one): it lives
// until 64 more have been handed out on the same thread.
RValue* Object_ScratchValue();

// ---------------------------------------------------------------- global objects

extern ZRObjectBase* g_ObjectPrototype;   // the shared Object prototype
extern ZRObjectBase* g_GlobalStruct;      // the global struct and scope
// Makes the Object prototype (when missing), the global struct with the given
// slot count and the keep-alive container stored in it as "@@ObjectContainer@@".
void Object_CreateGlobals(int32_t globalSlotCount);
// Drops the runtime's pointers to the global objects (the objects themselves are
// the collector's to free).
void Object_ReleaseGlobals();
// The shared Object prototype, made on first use.
ZRObjectBase* Object_GetPrototype();
