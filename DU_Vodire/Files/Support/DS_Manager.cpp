// Data-structure tables, DsMutex, the collector proxy, nested destruction and
// the C-level map operations.
#include "DU_Vodire/Files/Support/DS_Manager.h"

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <vector>

#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Files/Code/Code_Conversions.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Function/Function_Compare.h"
#include "DU_Vodire/Files/Run/Hash.h"
#include "DU_Vodire/Platform/GC.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "DU_Vodire/Platform/Mutex.h"
#include "DU_Vodire/Platform/ObjectRefs.h"
#include "DU_Vodire/Platform/RefCountedString.h"
#include "DU_Vodire/Platform/ValueOps.h"

// Hands out integer indexes for data structures and finds the objects again through one table per
// kind. Creating a structure fills a free slot, and destroying it empties the slot before the
// object is deleted, so the index can be reused. Stored values pass through DS_StoreValue, which
// attaches a proxy to the structure when a collectable value arrives; the collector reaches the
// contents through it. Entries may also carry marks naming a nested map or list, which
// DS_DestroyNested follows. The C-level operations at the end build keys and values and pass them
// to the same objects.
DsTable<CDS_List> g_DsLists;
DsTable<CDS_Map> g_DsMaps;
DsTable<CDS_Stack> g_DsStacks;
DsTable<CDS_Queue> g_DsQueues;
DsTable<CDS_Grid> g_DsGrids;
DsTable<CDS_Priority> g_DsPriorities;

// One counter serves maps and lists, while each kind has its own epoch, raised whenever
// DS_DestroyNested destroys a structure of that kind.
uint32_t g_DsStampCounter = 1;
uint32_t g_DsListEpoch = 1;
uint32_t g_DsMapEpoch = 1;
// Optional hook that DS_FreeAll calls after it has released the lock.
void (*g_pDsResetAsyncLoad)() = nullptr;

// The sign is dropped, so a negative precision acts like the positive one.
void DS_SetPrecision(double precision) { g_DSPrecision = std::fabs(precision); }

int32_t DS_Compare(const RValue* a, const RValue* b) {
  // Nested marks are no part of a value: marked values compare as unmarked copies.
  if (((a->kind | b->kind) & DS_MARK_BITS) == 0) return RValue_Compare(a, b, g_DSPrecision, false);
  // These are bit copies that borrow the payloads, so they must not be released.
  RValue ca = *a;
  RValue cb = *b;
  ca.kind &= KIND_MASK;
  cb.kind &= KIND_MASK;
  return RValue_Compare(&ca, &cb, g_DSPrecision, false);
}

// ---------------------------------------------------------------- DsMutex

namespace {
Mutex* DsMutex() {
  // Created on first use and never deleted, so it is still usable by code that runs during static
  // destruction.
  static Mutex* mutex = new Mutex("DsMutex");
  return mutex;
}
}  // namespace

// The mutex must be re-entrant: DS_FreeAll holds it while DS_DestroyMap locks it again, and
// clearing a list inside DS_DestroyList does the same.
void DS_Lock() { DsMutex()->Lock(); }
void DS_Unlock() { DsMutex()->Unlock(); }

// ---------------------------------------------------------------- the proxy

DS_GCProxy::DS_GCProxy(int32_t kind, void* structure)
    : ZRObjectBase(0, VALUE_UNSET), m_dsKind(kind), m_structure(structure) {
  m_objectKind = OBJECT_KIND_CONTAINER;
  ObjectGC_Register(this);
  // The proxy stays among the collector's global objects until DS_DetachProxy removes it, so its
  // marking does not depend on another object referring to it.
  GC_AddGlobalObject(this);
}

DS_GCProxy::~DS_GCProxy() = default;

bool DS_GCProxy::MarkForGC(uint32_t* bits, int32_t bitCount) {
  if (!ZRObjectBase::MarkForGC(bits, bitCount)) return false;
  // A detached proxy has no structure left, so it is marked itself but leads to nothing further.
  if (m_structure == nullptr) return true;
  switch (m_dsKind) {
    case DS_KIND_MAP: static_cast<CDS_Map*>(m_structure)->MarkValues(this); break;
    case DS_KIND_LIST: static_cast<CDS_List*>(m_structure)->MarkValues(this); break;
    case DS_KIND_STACK: static_cast<CDS_Stack*>(m_structure)->MarkValues(this); break;
    case DS_KIND_QUEUE: static_cast<CDS_Queue*>(m_structure)->MarkValues(this); break;
    case DS_KIND_GRID: static_cast<CDS_Grid*>(m_structure)->MarkValues(this); break;
    case DS_KIND_PRIORITY: static_cast<CDS_Priority*>(m_structure)->MarkValues(this); break;
    default: break;
  }
  return true;
}

void DS_GCProxy::Free(bool keepSmallMap) {
  // The proxy does not own its structure, so only its own members are freed before it deletes
  // itself.
  FreeMembers(keepSmallMap, nullptr);
  delete this;
}

void DS_GCProxy::FreeOnGCThread(bool keepSmallMap, GCReleaseBatch* batch) {
  FreeMembers(keepSmallMap, batch);
  delete this;
}

void DS_DetachProxy(DS_GCProxy** proxy) {
  DS_GCProxy* p = *proxy;
  if (p == nullptr) return;
  // The proxy outlives this call until the collector frees it, so its link to the structure is cut
  // before anything else. A later collectable value gets a new proxy.
  p->m_dsKind = -1;
  p->m_structure = nullptr;
  GC_RemoveGlobalObject(p);
  *proxy = nullptr;
}

void DS_EnsureProxy(DS_GCProxy** proxy, int32_t dsKind, void* structure) {
  if (*proxy == nullptr) *proxy = new DS_GCProxy(dsKind, structure);
}

void DS_StoreValue(DS_GCProxy** proxy, int32_t dsKind, void* structure, RValue* slot, const RValue* value) {
  // Storing a slot into itself would release the very payload that is about to be copied.
  if (slot == value) return;
  const bool collectable = DS_IsCollectableKind(value->kind);
  // The proxy must exist before the store, because it is pushed below as the container that
  // receives the value.
  if (collectable) DS_EnsureProxy(proxy, dsKind, structure);
  const RValue tmp = *value;  // the slot's release cannot take what is stored
  const uint32_t oldKind = slot->kind & KIND_MASK;
  void* const oldPayload = slot->ptr;
  const bool push = *proxy != nullptr && collectable;
  // The container stays pushed across both the release and the copy, and is popped only if it was
  // pushed. Plain numbers skip this even when the structure has a proxy.
  if (push) GC_PushContainer(*proxy);
  RValue_Free(slot);
  RValue_Copy(slot, &tmp);
  if (push) GC_PopContainers(1);
  // The collector is told of a dropped reference only when undefined replaces an object;
  // overwriting the object with a number does not get here.
  if ((tmp.kind & KIND_MASK) == VALUE_UNDEFINED && RValue_HoldsObjectKind(oldKind) && oldPayload != nullptr) {
    if (oldKind == VALUE_ARRAY)
      GC_NoteDroppedReference(reinterpret_cast<ZRObjectBase*>(static_cast<RefCountedArray*>(oldPayload)->holder));
    else
      GC_NoteDroppedReference(static_cast<ZRObjectBase*>(oldPayload));
  }
}

void DS_ReleaseToZero(RValue* slot) {
  RValue_Free(slot);
  // The fields are set by hand after the release, so the slot is a plain number that can be stored
  // to or released again.
  slot->v64 = 0;
  slot->flags = 0;
  slot->kind = VALUE_REAL;
}

void DS_ReleaseToUndefined(RValue* slot) {
  RValue_Free(slot);
  RValue_SetUndefined(slot);
}

// ---------------------------------------------------------------- tables

template <typename T>
int32_t DsTable_Alloc(DsTable<T>* table) {
  // The search starts at lowestFree, so no free slot may lie below it; the destroy functions
  // report freed indexes through NoteFreed for that reason.
  for (int32_t i = table->lowestFree; i < table->count; ++i)
    if (table->items[i] == nullptr) {
      // The slot is still null when it is returned, and the caller must fill it. Moving the hint
      // past it keeps the next call from handing out the same index.
      table->lowestFree = i + 1;
      return i;
    }
  if (table->count >= table->capacity) {
    // Grown by half again (at least 16): growing by a fixed step copied the
    // table once every few structures.
    const int32_t capacity = table->count + (table->count / 2 > 16 ? table->count / 2 : 16);
    // An empty table gets 16 slots, and a full one of 48 grows to 72.
    auto** items = static_cast<T**>(MM_REALLOC(table->items, sizeof(T*) * static_cast<size_t>(capacity)));
    // Null means "no structure" to the lookups, and DS_GetMap reads up to the capacity, so the new
    // slots must not keep stray bytes.
    for (int32_t i = table->capacity; i < capacity; ++i) items[i] = nullptr;
    table->items = items;
    table->capacity = capacity;
  }
  table->lowestFree = table->count + 1;
  return table->count++;
}

// The template body lives in this source file, so each kind used elsewhere needs an instantiation
// here; a new kind needs its own line.
template int32_t DsTable_Alloc(DsTable<CDS_List>*);
template int32_t DsTable_Alloc(DsTable<CDS_Map>*);
template int32_t DsTable_Alloc(DsTable<CDS_Stack>*);
template int32_t DsTable_Alloc(DsTable<CDS_Queue>*);
template int32_t DsTable_Alloc(DsTable<CDS_Grid>*);
template int32_t DsTable_Alloc(DsTable<CDS_Priority>*);

int32_t DS_AllocMapIndex() {
  DsLockGuard lock;
  return DsTable_Alloc(&g_DsMaps);
}

int32_t DS_AllocListIndex() { return DsTable_Alloc(&g_DsLists); }

int32_t DS_CreateList() {
  DsLockGuard lock;
  // The index is reserved and filled under one lock, so other threads that take it never meet the
  // reserved but empty slot.
  const int32_t index = DsTable_Alloc(&g_DsLists);
  g_DsLists.items[index] = new CDS_List();
  return index;
}

int32_t DS_CreateMap(int32_t bucketCount) {
  DsLockGuard lock;
  const int32_t index = DsTable_Alloc(&g_DsMaps);
  g_DsMaps.items[index] = new CDS_Map(bucketCount);
  return index;
}

int32_t DS_CreateStack() {
  const int32_t index = DsTable_Alloc(&g_DsStacks);
  g_DsStacks.items[index] = new CDS_Stack();
  return index;
}

int32_t DS_CreateQueue() {
  const int32_t index = DsTable_Alloc(&g_DsQueues);
  g_DsQueues.items[index] = new CDS_Queue();
  return index;
}

int32_t DS_CreatePriority() {
  const int32_t index = DsTable_Alloc(&g_DsPriorities);
  g_DsPriorities.items[index] = new CDS_Priority();
  return index;
}

int32_t DS_CreateGridIndex(int32_t width, int32_t height) {
  const int32_t index = DsTable_Alloc(&g_DsGrids);
  g_DsGrids.items[index] = new CDS_Grid(width, height);
  return index;
}

RValue DS_CreateGrid(int32_t width, int32_t height) {
  RValue r;
  r.flags = 0;
  r.kind = VALUE_REF;
  int32_t index = -1;
  // A negative size is reported, and the returned reference then carries index -1. Zero is
  // allowed.
  if (width < 0 || height < 0) {
    ZRError("ds_grid_create :: invalid ds_grid size (%d, %d)", width, height);
  } else {
    index = DS_CreateGridIndex(width, height);
  }
  // The type goes in the upper 32 bits and the index in the lower. The cast to uint32_t matters
  // for -1, whose sign extension would otherwise overwrite the type.
  r.v64 = static_cast<int64_t>((static_cast<uint64_t>(REFTYPE_DS_GRID) << 32) | static_cast<uint32_t>(index));
  return r;
}

// ---------------------------------------------------------------- destruction

int32_t DS_MarkedIndex(const RValue* value) {
  switch (value->kind & KIND_MASK) {
    case VALUE_REAL:
    case VALUE_BOOL: {
      const double d = value->val;
      // Written as a negated range test so that NaN fails it too. The limits admit fractions that
      // truncate into int32, such as -2147483648.5, and reject whatever would make the cast
      // undefined.
      if (!(d > -2147483649.0 && d < 2147483648.0)) return -1;
      return static_cast<int32_t>(d);
    }
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_REF: return value->v32;
    default: return -1;
  }
}

void DS_DestroyMap(int32_t index) {
  DsLockGuard lock;
  CDS_Map* map = g_DsMaps.Get(index);
  if (map == nullptr) return;
  g_DsMaps.items[index] = nullptr;  // out of the table first: nested walks skip it
  g_DsMaps.NoteFreed(index);
  delete map;
}

void DS_DestroyList(int32_t index) {
  DsLockGuard lock;
  CDS_List* list = g_DsLists.Get(index);
  if (list == nullptr) return;
  // Deleting the list clears it, which can lead through nested marks back to this index; the empty
  // slot ends that path.
  g_DsLists.items[index] = nullptr;
  g_DsLists.NoteFreed(index);
  delete list;
}

void DS_DestroyNested(const RValue* value) {
  // Only the mark makes an entry an owner: a plain number that happens to equal a live index
  // destroys nothing. An entry with both marks is treated as a map.
  if (value->kind & DS_MARK_MAP) {
    const int32_t index = DS_MarkedIndex(value);
    CDS_Map* map = g_DsMaps.Get(index);
    // A map that is being walked (a cycle back to a structure being cleared)
    // stays; every other live map is destroyed exactly once.
    if (map != nullptr && !map->m_walking && map->m_destroyStamp < g_DsMapEpoch) {
      // With the counter at 7, the map's stamp and the map epoch both become 8, so this map no
      // longer passes the "stamp below epoch" test.
      ++g_DsStampCounter;
      g_DsMapEpoch = g_DsStampCounter;
      map->m_destroyStamp = g_DsStampCounter;
      g_DsMaps.items[index] = nullptr;
      g_DsMaps.NoteFreed(index);
      delete map;
    }
  } else if (value->kind & DS_MARK_LIST) {
    const int32_t index = DS_MarkedIndex(value);
    CDS_List* list = g_DsLists.Get(index);
    // Same rules as for maps, but against the list epoch, so destroying nested maps does not raise
    // the limit for lists.
    if (list != nullptr && !list->m_walking && list->m_destroyStamp < g_DsListEpoch) {
      ++g_DsStampCounter;
      g_DsListEpoch = g_DsStampCounter;
      list->m_destroyStamp = g_DsStampCounter;
      g_DsLists.items[index] = nullptr;
      g_DsLists.NoteFreed(index);
      delete list;
    }
  }
}

void DS_DestroyStack(int32_t index) {
  CDS_Stack* s = g_DsStacks.Get(index);
  // An unused or already destroyed index is ignored, so destroying twice does no harm unless the
  // index has been handed out again.
  if (s == nullptr) return;
  g_DsStacks.items[index] = nullptr;
  g_DsStacks.NoteFreed(index);
  delete s;
}

void DS_DestroyQueue(int32_t index) {
  CDS_Queue* q = g_DsQueues.Get(index);
  if (q == nullptr) return;
  g_DsQueues.items[index] = nullptr;
  g_DsQueues.NoteFreed(index);
  delete q;
}

void DS_DestroyGrid(int32_t index) {
  CDS_Grid* g = g_DsGrids.Get(index);
  if (g == nullptr) return;
  g_DsGrids.items[index] = nullptr;
  g_DsGrids.NoteFreed(index);
  delete g;
}

void DS_DestroyPriority(int32_t index) {
  CDS_Priority* p = g_DsPriorities.Get(index);
  if (p == nullptr) return;
  g_DsPriorities.items[index] = nullptr;
  g_DsPriorities.NoteFreed(index);
  delete p;
}

CDS_Map* DS_GetMap(int32_t index) {
  DsLockGuard lock;
  // Testing against the capacity instead of the count is enough, because slots that were never
  // handed out are null.
  if (index < 0 || index >= g_DsMaps.capacity) return nullptr;
  return g_DsMaps.items[index];
}

CDS_List* DS_GetList(int32_t index) {
  CDS_List* list = g_DsLists.Get(index);
  // A missing list is reported here, whereas DS_GetMap just returns null. The null is returned
  // after the report too, so callers have to handle it.
  if (list == nullptr) ZRErrorText("Data structure with index does not exist.");
  return list;
}

// Exposes the table itself: entries can be null, and the pointer goes stale when creating another
// grid makes the table grow. The same holds for the three functions below.
CDS_Grid** DS_GetGridTable(int32_t* count) {
  if (count) *count = g_DsGrids.count;
  return g_DsGrids.items;
}
CDS_Priority** DS_GetPriorityTable(int32_t* count) {
  if (count) *count = g_DsPriorities.count;
  return g_DsPriorities.items;
}
CDS_Queue** DS_GetQueueTable(int32_t* count) {
  if (count) *count = g_DsQueues.count;
  return g_DsQueues.items;
}
CDS_Stack** DS_GetStackTable(int32_t* count) {
  if (count) *count = g_DsStacks.count;
  return g_DsStacks.items;
}

namespace {
template <typename T>
DsTableStats StatsOf(const DsTable<T>& t) {
  // For slots A, null, C, null the result is 2 live, last live index 2 and count 4; a table with
  // nothing live keeps -1.
  DsTableStats s{0, -1, t.count};
  for (int32_t i = 0; i < t.count; ++i)
    if (t.items[i] != nullptr) {
      ++s.live;
      s.lastLive = i;
    }
  return s;
}

template <typename T>
void FreeTableItems(DsTable<T>* t, void (*destroy)(int32_t)) {
  // Each slot is tested just before its turn, because destroying one structure can empty later
  // slots through nested marks.
  for (int32_t i = 0; i < t->count; ++i)
    if (t->items[i] != nullptr) destroy(i);
}

template <typename T>
void EmptyTable(DsTable<T>* t) {
  // Frees only the array of pointers, so the structures must have been destroyed first, as
  // DS_ResetForTests does through DS_FreeAll.
  if (t->items != nullptr) MM_FREE(t->items);
  t->items = nullptr;
  t->count = 0;
  t->capacity = 0;
  t->lowestFree = 0;
}
}  // namespace

DsTableStats DS_GetTableStats(int32_t dsKind) {
  DsLockGuard lock;
  switch (dsKind) {
    case DS_KIND_MAP: return StatsOf(g_DsMaps);
    case DS_KIND_LIST: return StatsOf(g_DsLists);
    case DS_KIND_STACK: return StatsOf(g_DsStacks);
    case DS_KIND_QUEUE: return StatsOf(g_DsQueues);
    case DS_KIND_GRID: return StatsOf(g_DsGrids);
    case DS_KIND_PRIORITY: return StatsOf(g_DsPriorities);
    default: return DsTableStats{0, -1, 0};
  }
}

void DS_FreeAll() {
  {
    // The inner block ends the lock before the hook runs, so the hook is not called with DsMutex
    // held by this function.
    DsLockGuard lock;
    FreeTableItems(&g_DsMaps, &DS_DestroyMap);
    FreeTableItems(&g_DsLists, &DS_DestroyList);
    FreeTableItems(&g_DsStacks, &DS_DestroyStack);
    FreeTableItems(&g_DsQueues, &DS_DestroyQueue);
    FreeTableItems(&g_DsGrids, &DS_DestroyGrid);
    FreeTableItems(&g_DsPriorities, &DS_DestroyPriority);
  }
  if (g_pDsResetAsyncLoad != nullptr) g_pDsResetAsyncLoad();
}

void DS_ResetForTests() {
  DS_FreeAll();
  DsLockGuard lock;
  EmptyTable(&g_DsMaps);
  EmptyTable(&g_DsLists);
  EmptyTable(&g_DsStacks);
  EmptyTable(&g_DsQueues);
  EmptyTable(&g_DsGrids);
  EmptyTable(&g_DsPriorities);
}

// ---------------------------------------------------------------- hashing

uint32_t DS_HashValue(const RValue* key) {
  switch (key->kind & KIND_MASK) {
    case VALUE_STRING: {
      const RefCountedString* rec = key->pRefString;
      // A null string and an empty one share this fixed hash, so they land together.
      if (rec == nullptr || rec->text == nullptr) return 0xFFFFFFFFu;
      const uint32_t len = RefCountedString_Length(rec);
      return len == 0 ? 0xFFFFFFFFu : CRC32_Buffer(rec->text, static_cast<int32_t>(len));
    }
    case VALUE_ARRAY:
    case VALUE_PTR:
    case VALUE_VEC3:
    case VALUE_OBJECT:
    case VALUE_VEC4:
    case VALUE_VEC44:
    case VALUE_ACCESSOR:
    // Hashes the raw eight payload bytes: for pointer kinds that is the identity of the object, so
    // equal contents at different addresses hash differently.
    case VALUE_REAL: return CRC32_Buffer(&key->v64, 8);
    case VALUE_UNDEFINED:
    case VALUE_UNSET: return 0;
    default: {
      // Other numeric kinds are turned into a double first, so integer 5 and real 5.0 give the
      // same hash. Very large int64 keys may share one after rounding, which only costs a
      // collision.
      double d;
      switch (key->kind & KIND_MASK) {
        case VALUE_INT32: d = static_cast<double>(key->v32); break;
        case VALUE_INT64: d = static_cast<double>(key->v64); break;
        case VALUE_BOOL: d = key->val; break;
        case VALUE_REF: d = static_cast<double>(key->v32); break;
        default: {
          // Conversion errors are kept quiet for the remaining kinds, as hashing a key should not
          // raise an error by itself.
          ScopedErrorSuppression quiet;
          RValue k = *key;
          k.kind &= KIND_MASK;
          d = RValue_AsReal(&k);
          break;
        }
      }
      return CRC32_Buffer(&d, 8);
    }
  }
}

// ---------------------------------------------------------------- C-level map operations

namespace {
void TextValue(RValue* v, const char* text) {
  v->flags = 0;
  RValue_SetNewString(v, text);
}
void NumberValue(RValue* v, double d) {
  v->v64 = 0;
  v->val = d;
  v->flags = 0;
  v->kind = VALUE_REAL;
}
bool AddKeyed(CDS_Map* map, const char* key, const RValue* value) {
  RValue k;
  TextValue(&k, key);
  const bool added = map->Add(&k, value);
  // The key string exists only for this call and is released whether or not the entry was added.
  // The value remains the caller's to release.
  RValue_Free(&k);
  return added;
}
}  // namespace

int32_t DsMap_CreateFromPairs(int32_t n, const DsMapTriple* triples) {
  // The map is filled before it has an index, so no other thread can find it half built, and the
  // lock is held only while it is entered in the table.
  auto* map = new CDS_Map();
  for (int32_t i = 0; i < n; ++i) map->AddPair(triples[i].key, triples[i].number, triples[i].text);
  DsLockGuard lock;
  const int32_t index = DS_AllocMapIndex();
  g_DsMaps.items[index] = map;
  return index;
}

int32_t DsMap_CreateFromPairsV(int32_t n, ...) {
  std::vector<DsMapTriple> triples;
  va_list args;
  va_start(args, n);
  for (int32_t i = 0; i < n; ++i) {
    DsMapTriple t;
    // The arguments are read strictly as key, double, text for each entry. The number must really
    // be passed as a floating value: 1.0 works, while a plain 1 would be read as the wrong type.
    t.key = va_arg(args, const char*);
    t.number = va_arg(args, double);
    t.text = va_arg(args, const char*);
    triples.push_back(t);
  }
  va_end(args);
  return DsMap_CreateFromPairs(n, triples.data());
}

bool DsMap_AddString(int32_t index, const char* key, const char* text) {
  DsLockGuard lock;
  CDS_Map* map = g_DsMaps.Get(index);
  if (map == nullptr) return false;  // the caller's index is trusted, but never a null map
  RValue v;
  TextValue(&v, text);
  const bool added = AddKeyed(map, key, &v);
  // The text value was created here, so it is released here; the numeric variants own no payload
  // and skip this step.
  RValue_Free(&v);
  return added;
}

bool DsMap_AddReal(int32_t index, const char* key, double number) {
  DsLockGuard lock;
  CDS_Map* map = g_DsMaps.Get(index);
  if (map == nullptr) return false;
  RValue v;
  NumberValue(&v, number);
  return AddKeyed(map, key, &v);
}

bool DsMap_AddInt64(int32_t index, const char* key, int64_t number) {
  DsLockGuard lock;
  CDS_Map* map = g_DsMaps.Get(index);
  if (map == nullptr) return false;
  RValue v;
  // The integer kind is kept instead of going through NumberValue, because a double cannot hold
  // every integer beyond 2^53 exactly.
  v.v64 = number;
  v.flags = 0;
  v.kind = VALUE_INT64;
  return AddKeyed(map, key, &v);
}

int32_t DsMap_AddRealChecked(int32_t index, const char* key, double number) {
  DsLockGuard lock;
  CDS_Map* map = g_DsMaps.Get(index);
  if (key == nullptr || map == nullptr) return 0;
  RValue v;
  NumberValue(&v, number);
  // The outcome of the add is dropped, so a return of 1 means that key and map were present, not
  // that a new entry was made.
  AddKeyed(map, key, &v);
  return 1;
}

int32_t DsMap_AddBoolChecked(int32_t index, const char* key, bool value) {
  DsLockGuard lock;
  CDS_Map* map = g_DsMaps.Get(index);
  if (key == nullptr || map == nullptr) return 0;
  RValue v;
  v.v64 = 0;
  v.val = value ? 1.0 : 0.0;
  v.flags = 0;
  v.kind = VALUE_BOOL;
  AddKeyed(map, key, &v);
  return 1;
}

namespace {
int32_t CheckedIndex(RValue* arg, uint32_t code, int32_t count, void* const* items) {
  return ZRGetRefIndex(arg, 0, code, count, items, false, false);
}
RValue IndexArg(int32_t index) {
  RValue v;
  v.v64 = 0;
  // Wraps a bare index as a number so that C callers pass through the same check as values that
  // carry a typed reference.
  v.val = index;
  v.flags = 0;
  v.kind = VALUE_REAL;
  return v;
}
}  // namespace

void DsMap_AddValue(RValue* mapArg, const char* key, const RValue* value) {
  DsLockGuard lock;
  const int32_t index =
      CheckedIndex(mapArg, REFTYPE_DS_MAP, g_DsMaps.count, reinterpret_cast<void* const*>(g_DsMaps.items));
  CDS_Map* map = g_DsMaps.Get(index);
  if (map == nullptr || key == nullptr) return;
  AddKeyed(map, key, value);
}

void DsMap_Destroy(int32_t index) { DS_DestroyMap(index); }

int32_t DsList_Create() { return DS_CreateList(); }

void DsMap_AddList(int32_t mapIndex, const char* key, int32_t listIndex) {
  DsLockGuard lock;
  RValue a = IndexArg(mapIndex);
  RValue b = IndexArg(listIndex);
  CDS_Map* map = g_DsMaps.Get(
      CheckedIndex(&a, REFTYPE_DS_MAP, g_DsMaps.count, reinterpret_cast<void* const*>(g_DsMaps.items)));
  const int32_t list =
      CheckedIndex(&b, REFTYPE_DS_LIST, g_DsLists.count, reinterpret_cast<void* const*>(g_DsLists.items));
  // All three parts are checked before anything is stored, so a failed call leaves the map
  // unchanged.
  if (map == nullptr || g_DsLists.Get(list) == nullptr || key == nullptr) return;
  // The mark is added only after the index check has read the plain number. It turns the entry
  // from a number into a nested list that DS_DestroyNested recognises.
  b.kind = VALUE_REAL | DS_MARK_LIST;
  AddKeyed(map, key, &b);
}

void DsList_AddMap(int32_t listIndex, int32_t mapIndex) {
  DsLockGuard lock;
  RValue a = IndexArg(listIndex);
  RValue b = IndexArg(mapIndex);
  CDS_List* list = g_DsLists.Get(
      CheckedIndex(&a, REFTYPE_DS_LIST, g_DsLists.count, reinterpret_cast<void* const*>(g_DsLists.items)));
  const int32_t map =
      CheckedIndex(&b, REFTYPE_DS_MAP, g_DsMaps.count, reinterpret_cast<void* const*>(g_DsMaps.items));
  if (list == nullptr || g_DsMaps.Get(map) == nullptr) return;
  // Map 4 is stored as the number 4 with the map mark, so clearing or destroying this list later
  // destroys map 4 as well.
  b.kind = VALUE_REAL | DS_MARK_MAP;
  list->Add(&b);
}

void DsMap_Clear(int32_t mapIndex) {
  DsLockGuard lock;
  RValue a = IndexArg(mapIndex);
  CDS_Map* map = g_DsMaps.Get(
      CheckedIndex(&a, REFTYPE_DS_MAP, g_DsMaps.count, reinterpret_cast<void* const*>(g_DsMaps.items)));
  if (map != nullptr) map->Clear();
}

void DsList_Clear(int32_t listIndex) {
  DsLockGuard lock;
  RValue a = IndexArg(listIndex);
  CDS_List* list = g_DsLists.Get(
      CheckedIndex(&a, REFTYPE_DS_LIST, g_DsLists.count, reinterpret_cast<void* const*>(g_DsLists.items)));
  // The list keeps its index and its block, but nested maps and lists marked in its entries are
  // destroyed.
  if (list != nullptr) list->Clear();
}

void DsList_AddInt64(int32_t listIndex, int64_t value) {
  RValue a = IndexArg(listIndex);
  CDS_List* list = g_DsLists.Get(
      CheckedIndex(&a, REFTYPE_DS_LIST, g_DsLists.count, reinterpret_cast<void* const*>(g_DsLists.items)));
  if (list == nullptr) return;
  RValue v;
  // Stored as a 64-bit integer, so large values keep all their digits.
  v.v64 = value;
  v.flags = 0;
  v.kind = VALUE_INT64;
  list->Add(&v);
}
