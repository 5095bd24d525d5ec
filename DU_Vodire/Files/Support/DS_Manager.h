// Data structures: the six tables of lists, maps, stacks, queues, priority
// queues and grids that scripts name by reference values, the one lock
// "DsMutex", the collector proxy that keeps the values held by a structure
// alive, nested lists and maps (marked values), and the C-level operations
// other subsystems use to build the maps that carry asynchronous results.
//
// Every comparison inside a structure is RValue_Compare at the data-structure
// precision (g_DSPrecision) with the raise flag off; every store copies the
// value (the structure owns its copy).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Platform/RValue.h"

struct CDS_List;
struct CDS_Map;
struct CDS_Stack;
struct CDS_Queue;
struct CDS_Priority;
struct CDS_Grid;

// The kind numbers of ds_exists and of the proxy.
enum DsKind : int32_t {
  DS_KIND_MAP = 1,
  DS_KIND_LIST = 2,
  DS_KIND_STACK = 3,
  DS_KIND_QUEUE = 4,
  DS_KIND_GRID = 5,
  DS_KIND_PRIORITY = 6,
};

// Reference type codes (high 32 bits of a handle).
constexpr uint32_t REFTYPE_DS_LIST = 0x2000001u;
constexpr uint32_t REFTYPE_DS_MAP = 0x2000002u;
constexpr uint32_t REFTYPE_DS_GRID = 0x2000004u;
constexpr uint32_t REFTYPE_DS_QUEUE = 0x2000008u;
constexpr uint32_t REFTYPE_DS_STACK = 0x2000010u;
constexpr uint32_t REFTYPE_DS_PRIORITY = 0x2000020u;

// Nested marks in a stored value's kind word.
constexpr uint32_t DS_MARK_LIST = 0x40000000u;
constexpr uint32_t DS_MARK_MAP = 0x80000000u;
constexpr uint32_t DS_MARK_BITS = DS_MARK_LIST | DS_MARK_MAP;

// The data-structure precision lives with the comparison (Function_Compare.h).
extern double g_DSPrecision;
void DS_SetPrecision(double precision);
// RValue_Compare at the data-structure precision, raise flag off.
int32_t DS_Compare(const RValue* a, const RValue* b);

// ---------------------------------------------------------------- the proxy

// Keeps the collectable values of one structure alive: a collectable object of
// kind 7, put into the global keep-alive container until its structure detaches it.
struct DS_GCProxy : ZRObjectBase {
  DS_GCProxy(int32_t kind, void* structure);
  ~DS_GCProxy() override;
  bool MarkForGC(uint32_t* bits, int32_t bitCount) override;
  void Free(bool keepSmallMap) override;
  void FreeOnGCThread(bool keepSmallMap, GCReleaseBatch* batch) override;

  int32_t m_dsKind;    // DsKind, -1 once detached
  void* m_structure;   // the structure, null once detached
};

// Detaches a proxy (kind -1, out of the keep-alive container); the collector
// frees it later. Sets *proxy to null.
void DS_DetachProxy(DS_GCProxy** proxy);
// True for the kinds that make a structure create its proxy (array, struct, accessor).
inline bool DS_IsCollectableKind(uint32_t kindWord) { return RValue_HoldsObjectKind(kindWord & KIND_MASK); }
// Stores a copy of value into slot (releasing the old content) with the
// structure's proxy as the write-barrier container; makes the proxy first when
// the value is collectable. Marks in the value's kind word are kept.
void DS_StoreValue(DS_GCProxy** proxy, int32_t dsKind, void* structure, RValue* slot, const RValue* value);
// Makes the proxy when it does not exist yet.
void DS_EnsureProxy(DS_GCProxy** proxy, int32_t dsKind, void* structure);
// Releases a stored value (marks cleared) and makes it the number 0 or undefined.
void DS_ReleaseToZero(RValue* slot);
void DS_ReleaseToUndefined(RValue* slot);

// ---------------------------------------------------------------- classes

struct CDS_List {
  CDS_List();
  virtual ~CDS_List();  // nested destruction (Clear), then the store freed
  CDS_List(const CDS_List&) = delete;
  CDS_List& operator=(const CDS_List&) = delete;

  void Add(const RValue* value);
  void Insert(int32_t index, const RValue* value);
  // previous (may be null): receives a copy of the slot's old value (0 for new slots).
  void Set(int32_t index, const RValue* value, RValue* previous = nullptr);
  void Replace(int32_t index, const RValue* value);
  void Delete(int32_t index);
  int32_t FindIndex(const RValue* value) const;
  RValue* GetValue(int32_t index) const;
  int32_t Size() const { return m_count; }
  bool Empty() const { return m_count == 0; }
  void Clear();  // nested destruction under DsMutex
  void Assign(const CDS_List* other);
  void Sort(bool ascending);
  void Shuffle();
  void Reserve(int32_t capacity);  // exact capacity (text reads)

  // Text forms: the hexadecimal text of the structure's stream, and the rebuild
  // from such a text (legacy: the legacy value layout); false when refused.
  std::string WriteToString() const;
  bool ReadFromString(const char* text, bool legacy);
  void MarkValues(ZRObjectBase* container) const;

  int32_t m_count = 0;
  int32_t m_capacity = 0;
  RValue* m_items = nullptr;
  uint32_t m_destroyStamp = 0;
  DS_GCProxy* m_proxy = nullptr;
  bool m_walking = false;  // a nested destruction walks this list
};

struct DsMapPair {
  RValue key;
  RValue value;
};

// A map: pairs in a fixed number of buckets, iterated bucket by bucket and,
// within a bucket, in insertion order. Pairs are found through a hash index
// that grows with the map, so large maps keep constant-time lookups; the
// iteration order is kept as an array sorted by (bucket, insertion number),
// rebuilt when a pair was added since the last walk (deletions leave holes).
struct CDS_Map {
  struct Node {
    uint32_t hash;
    uint32_t orderPos;  // position in the order array while it is valid
    union {
      uint64_t seq;     // insertion number
      Node* nextFree;   // while the node is free
    };
    uint32_t id;        // the node's number in the map's chunks (fixed for its life)
    uint32_t bits;      // kLastingKey: the key's string is held without a reference
    DsMapPair pair;
  };

  CDS_Map();
  explicit CDS_Map(int32_t bucketCount);  // rounded up to a power of two (at least 1)
  ~CDS_Map();
  CDS_Map(const CDS_Map&) = delete;
  CDS_Map& operator=(const CDS_Map&) = delete;
  // Map records come from a per-thread store of spare ones.
  static void* operator new(size_t size);
  static void operator delete(void* p, size_t size);

  bool Add(const RValue* key, const RValue* value);
  // The hash a key is placed by, for AddNew (a fixed key's can be worked out once).
  static uint32_t HashOf(const RValue* key);
  // Add for a key the caller knows is not in the map, with its HashOf: no lookup
  // (the maps of built-in events, whose keys are fixed and distinct).
  void AddNew(const RValue* key, uint32_t hash, const RValue* value);
  // AddNew of count pairs in turn (keys[i] with hashes[i] and values[i]), the
  // values moved in (the caller's references pass to the map); a map nothing was
  // added to yet takes a few (strings and plain values) in one go: the same pairs,
  // index and order, written without a step per pair. lastingKeys: the keys are
  // strings that live as long as the process (a table of fixed keys made once),
  // which such a map then holds without taking references.
  // layout (may be null): PlanPairs's for these keys, which then need not be
  // placed and ordered again.
  struct PairsLayout;
  void AddNewPairs(uint32_t count, const RValue* const* keys, const uint32_t* hashes, RValue* values,
                   bool lastingKeys = false, const PairsLayout* layout = nullptr);
  // Works out where AddNewPairs puts keys that never change (kinds, values and
  // hashes) in a new map with the given bucket mask; false (and the layout
  // unusable) where AddNewPairs would not write them in one go.
  static bool PlanPairs(PairsLayout* layout, uint32_t count, const RValue* const* keys, const uint32_t* hashes,
                        uint32_t bucketMask);
  static constexpr uint32_t kLastingKey = 1;
  bool AddPair(const char* key, double number, const char* text);
  // previous (may be null): a copy of the old value, or of the new value when the key was absent.
  void Set(const RValue* key, const RValue* value, RValue* previous = nullptr);
  bool Replace(const RValue* key, const RValue* value);
  DsMapPair* Find(const RValue* key) const;
  bool Exists(const RValue* key) const { return Find(key) != nullptr; }
  void Delete(const RValue* key);
  DsMapPair* FindFirst() const;
  DsMapPair* FindLast() const;
  DsMapPair* FindNext(const RValue* key) const;
  DsMapPair* FindPrevious(const RValue* key) const;
  int32_t Size() const { return static_cast<int32_t>(m_count); }
  bool Empty() const { return m_count == 0; }
  void Clear();  // nested destruction under DsMutex
  void Assign(const CDS_Map* other);
  // Appends a pair after the others of its bucket without looking for an
  // equal key (the colon text reader).
  void AppendUnchecked(const RValue* key, const RValue* value);
  // Iteration in order: fn(DsMapPair*) for each pair. fn must not add to this map.
  template <typename F>
  void ForEach(F&& fn) const {
    EnsureOrder();
    for (uint32_t i = 0; i < m_orderLength; ++i)
      if (Node* n = m_order[i]) fn(&n->pair);
  }
  // Text forms: the hexadecimal text of the structure's stream, and the rebuild
  // from such a text (legacy: the legacy value layout); false when refused.
  std::string WriteToString() const;
  bool ReadFromString(const char* text, bool legacy);
  Node* NextNode(const Node* n) const;

  void MarkValues(ZRObjectBase* container) const;

  uint32_t m_mask = 0;
  uint32_t m_count = 0;
  uint32_t m_destroyStamp = 0;
  DS_GCProxy* m_proxy = nullptr;
  bool m_walking = false;
  bool m_hasDuplicates = false;  // the colon reader may have appended equal keys
  uint64_t m_nextSeq = 0;
  // The hash index (open addressing, linear probing; entries with node number 0
  // are empty, with 0xFFFFFFFF gone, their pair deleted; empty entries stay at
  // least half of the index). An entry is 8 bytes, eight to a cache line: the
  // key's place word and the node's number (id + 1). A probe touches no node
  // whose place word differs. The home entry is the place word modulo size - 1
  // (odd): numbers place by their binary exponent and leading mantissa bits, so
  // keys that follow each other in value land on entries that share cache
  // lines; every other key places by its hash.
  struct IndexEntry {
    uint32_t place;
    uint32_t ref;  // node id + 1; 0 = empty, 0xFFFFFFFF = gone
  };
  struct PairsLayout {
    uint32_t count = 0xFFFFFFFFu;  // not worked out
    uint32_t bucketMask = 0;
    IndexEntry index[16];
    uint8_t order[8];  // pair numbers in walk order
  };
  IndexEntry* m_index = nullptr;
  uint32_t m_indexMask = 0;
  uint64_t m_indexMagic = 0;  // for the remainder by m_indexMask
  uint32_t m_indexGone = 0;   // gone entries
  // The iteration order (null entries are deleted pairs).
  mutable Node** m_order = nullptr;
  mutable uint32_t m_orderLength = 0;
  mutable uint32_t m_orderCapacity = 0;
  mutable uint32_t m_orderHoles = 0;
  mutable bool m_orderValid = true;
  // Nodes come from chunks the map owns (freed nodes are chained through
  // nextFree). Chunk k holds 8 << k nodes up to 4096, then 4096 each; node ids
  // run through the chunks in order.
  Node** m_chunks = nullptr;
  uint32_t m_chunkCount = 0;
  uint32_t m_chunkCapacity = 0;
  Node* m_freeNodes = nullptr;
  // Deleted pairs whose strings are still to be let go (see Delete).
  static constexpr uint32_t kRetiredMax = 8;
  Node* m_retired[kRetiredMax];
  uint32_t m_retiredCount = 0;

 private:
  Node* FindNode(const RValue* key, uint32_t hash, uint32_t* indexSlot = nullptr) const;
  Node* FindFirstEqual(const RValue* key, uint32_t hash, uint32_t* indexSlot) const;
  Node* NodeAt(uint32_t ref) const;
  uint32_t HomeOf(uint32_t place) const;
  Node* NewNode(const RValue* key, const RValue* value, uint32_t hash);
  void Link(Node* node);
  void Unlink(Node* node, uint32_t indexSlot = 0xFFFFFFFFu);
  void FreeNode(Node* node, bool nested);
  void IndexInsert(Node* node);
  void IndexRemove(Node* node, uint32_t slot = 0xFFFFFFFFu);
  void IndexRemoveAt(uint32_t slot);
  void IndexRemoveSearch(Node* node);
  void IndexGrow();
  void FreeAllNodes(bool nested);
  Node* AllocNode();
  void ReleaseChunks();
  void ReleaseRetired();
  void EnsureOrder() const;
};

struct CDS_Stack {
  CDS_Stack();
  virtual ~CDS_Stack();
  CDS_Stack(const CDS_Stack&) = delete;
  CDS_Stack& operator=(const CDS_Stack&) = delete;

  void Push(const RValue* value);
  // Moves the top value into out (released storage) and lowers the count; false
  // (out untouched) when empty.
  bool Pop(RValue* out);
  RValue* Top() const;
  int32_t Size() const { return m_count; }
  void Clear();
  void Assign(const CDS_Stack* other);
  // Text forms: the hexadecimal text of the structure's stream, and the rebuild
  // from such a text (legacy: the legacy value layout); false when refused.
  std::string WriteToString() const;
  bool ReadFromString(const char* text, bool legacy);
  void MarkValues(ZRObjectBase* container) const;

  int32_t m_count = 0;
  int32_t m_capacity = 0;
  RValue* m_items = nullptr;
  DS_GCProxy* m_proxy = nullptr;
};

struct CDS_Queue {
  CDS_Queue();
  virtual ~CDS_Queue();
  CDS_Queue(const CDS_Queue&) = delete;
  CDS_Queue& operator=(const CDS_Queue&) = delete;

  void Enqueue(const RValue* value);
  // Moves the head value into out (released storage), resets its slot to 0,
  // advances the head and compacts; false (out untouched) when empty.
  bool Dequeue(RValue* out);
  RValue* Head() const;
  RValue* Tail() const;
  int32_t Size() const { return m_tail - m_head; }
  bool Empty() const { return m_head == m_tail; }
  void Clear();
  void Assign(const CDS_Queue* other);
  // Text forms: the hexadecimal text of the structure's stream, and the rebuild
  // from such a text (legacy: the legacy value layout); false when refused.
  std::string WriteToString() const;
  bool ReadFromString(const char* text, bool legacy);
  void MarkValues(ZRObjectBase* container) const;

  int32_t m_tail = 0;
  int32_t m_head = 0;
  int32_t m_capacity = 0;
  RValue* m_items = nullptr;
  DS_GCProxy* m_proxy = nullptr;
};

struct CDS_Priority {
  CDS_Priority();
  virtual ~CDS_Priority();
  CDS_Priority(const CDS_Priority&) = delete;
  CDS_Priority& operator=(const CDS_Priority&) = delete;

  void Add(const RValue* value, const RValue* priority);
  void ChangePriority(const RValue* value, const RValue* priority);
  void DeleteValue(const RValue* value);
  RValue* FindMax() const;
  RValue* FindMin() const;
  // out receives the removed value (the number 0 when empty).
  void DeleteMax(RValue* out);
  void DeleteMin(RValue* out);
  RValue* FindPriority(const RValue* value) const;
  int32_t Size() const { return m_count; }
  bool Empty() const { return m_count == 0; }
  void Clear();
  void Assign(const CDS_Priority* other);
  // Text forms: the hexadecimal text of the structure's stream, and the rebuild
  // from such a text (legacy: the legacy value layout); false when refused.
  std::string WriteToString() const;
  bool ReadFromString(const char* text, bool legacy);
  void MarkValues(ZRObjectBase* container) const;

  int32_t IndexOfMax() const;
  int32_t IndexOfMin() const;
  void RemoveAt(int32_t index, RValue* out);

  int32_t m_count = 0;
  int32_t m_valueCapacity = 0;
  RValue* m_values = nullptr;
  int32_t m_priorityCapacity = 0;
  RValue* m_priorities = nullptr;
  DS_GCProxy* m_proxy = nullptr;
};

struct CDS_Grid {
  CDS_Grid(int32_t width, int32_t height);
  ~CDS_Grid();
  CDS_Grid(const CDS_Grid&) = delete;
  CDS_Grid& operator=(const CDS_Grid&) = delete;

  // Releases every cell and makes the new size, every cell the number 0 (no cells
  // when a side is below 1).
  void SetSize(int32_t width, int32_t height);
  void Resize(int32_t width, int32_t height);
  bool Inside(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < m_width && y < m_height && m_cells; }
  RValue* Cell(int32_t x, int32_t y) const { return &m_cells[static_cast<int64_t>(y) * m_width + x]; }
  int64_t CellCount() const {
    return (m_width > 0 && m_height > 0) ? static_cast<int64_t>(m_width) * m_height : 0;
  }
  void Store(int32_t x, int32_t y, const RValue* value);
  void StoreCell(RValue* cell, const RValue* value);
  void Assign(const CDS_Grid* other);
  // Text forms: the hexadecimal text of the structure's stream, and the rebuild
  // from such a text (legacy: the legacy value layout); false when refused.
  std::string WriteToString() const;
  bool ReadFromString(const char* text, bool legacy);
  void MarkValues(ZRObjectBase* container) const;

  RValue* m_cells = nullptr;
  int32_t m_width = 0;
  int32_t m_height = 0;
  DS_GCProxy* m_proxy = nullptr;
};

// ---------------------------------------------------------------- tables and lock

// One table per kind: count never shrinks; freed slots are null.
template <typename T>
struct DsTable {
  int32_t count = 0;
  int32_t capacity = 0;
  T** items = nullptr;
  // Every slot below it is taken: the search for a free one starts there, so a
  // frame that makes N structures does not scan N^2 slots.
  int32_t lowestFree = 0;
  void NoteFreed(int32_t index) {
    if (index < lowestFree) lowestFree = index;
  }
  T* Get(int32_t index) const { return (index >= 0 && index < count) ? items[index] : nullptr; }
};

extern DsTable<CDS_List> g_DsLists;
extern DsTable<CDS_Map> g_DsMaps;
extern DsTable<CDS_Stack> g_DsStacks;
extern DsTable<CDS_Queue> g_DsQueues;
extern DsTable<CDS_Grid> g_DsGrids;
extern DsTable<CDS_Priority> g_DsPriorities;

// Index allocation: the first null slot below the count, else the count (the
// table growing by 16 when full).
template <typename T>
int32_t DsTable_Alloc(DsTable<T>* table);

// "DsMutex": re-entrant, made on first use.
void DS_Lock();
void DS_Unlock();
struct DsLockGuard {
  DsLockGuard() { DS_Lock(); }
  ~DsLockGuard() { DS_Unlock(); }
  DsLockGuard(const DsLockGuard&) = delete;
  DsLockGuard& operator=(const DsLockGuard&) = delete;
};

int32_t DS_AllocMapIndex();   // under DsMutex
int32_t DS_AllocListIndex();  // no lock
int32_t DS_CreateList();      // ds_list_create: under DsMutex, returns the index
int32_t DS_CreateMap(int32_t bucketCount = 256);
int32_t DS_CreateStack();
int32_t DS_CreateQueue();
int32_t DS_CreatePriority();
// ds_grid_create's core (no checks): the index.
int32_t DS_CreateGridIndex(int32_t width, int32_t height);
// DS_CreateGrid: the grid reference value ("ds_grid_create :: invalid ds_grid
// size (%d, %d)" for a negative side; index -1 when that error returns).
RValue DS_CreateGrid(int32_t width, int32_t height);

// Destroying (slot null, nested destruction for lists and maps). A free or
// out-of-range index does nothing.
void DS_DestroyList(int32_t index);
void DS_DestroyMap(int32_t index);
void DS_DestroyStack(int32_t index);
void DS_DestroyQueue(int32_t index);
void DS_DestroyGrid(int32_t index);
void DS_DestroyPriority(int32_t index);

// The map at the index (null outside 0..capacity-1 or free), under DsMutex.
CDS_Map* DS_GetMap(int32_t index);
// The list at the index; outside 0..count-1 or free raises "Data structure with
// index does not exist." and gives null.
CDS_List* DS_GetList(int32_t index);

CDS_Grid** DS_GetGridTable(int32_t* count);
CDS_Priority** DS_GetPriorityTable(int32_t* count);
CDS_Queue** DS_GetQueueTable(int32_t* count);
CDS_Stack** DS_GetStackTable(int32_t* count);

struct DsTableStats {
  int32_t live;
  int32_t lastLive;  // -1 when none
  int32_t count;
};
DsTableStats DS_GetTableStats(int32_t dsKind);

// Frees every structure (game end and restart) under DsMutex; slots become null,
// counts stay. Then the async_load index is set to -1 through the hook.
void DS_FreeAll();
// SEAM: the built-in variable async_load belongs to the instances subsystem;
// DS_FreeAll calls this (when set) to make it -1.
extern void (*g_pDsResetAsyncLoad)();
// Tests: frees everything and empties the tables completely (counts 0).
void DS_ResetForTests();

// The stamp counter and the two epochs (diagnostics).
extern uint32_t g_DsStampCounter;
extern uint32_t g_DsListEpoch;
extern uint32_t g_DsMapEpoch;

// The index a marked value names (number, int32, int64, bool or reference); -1
// for any other kind.
int32_t DS_MarkedIndex(const RValue* value);
// Nested destruction of one marked value (the map or list it names is destroyed
// when it is live and not being walked).
void DS_DestroyNested(const RValue* value);

// Key hash of the maps (CRC-32 of the text or of the 8 bytes of the number).
uint32_t DS_HashValue(const RValue* key);

// ---------------------------------------------------------------- C-level map operations

// A key text, a number and a value text (null: the number is the value).
struct DsMapTriple {
  const char* key;
  double number;
  const char* text;
};
// Builds a map from the triples (the first of equal keys wins) outside the lock,
// then publishes it under DsMutex. Returns the index. May run on any thread.
int32_t DsMap_CreateFromPairs(int32_t n, const DsMapTriple* triples);
// The variadic form: n, then n triples of (const char* key, double number, const char* text).
int32_t DsMap_CreateFromPairsV(int32_t n, ...);
bool DsMap_AddString(int32_t index, const char* key, const char* text);
bool DsMap_AddReal(int32_t index, const char* key, double number);
bool DsMap_AddInt64(int32_t index, const char* key, int64_t number);
int32_t DsMap_AddRealChecked(int32_t index, const char* key, double number);
int32_t DsMap_AddBoolChecked(int32_t index, const char* key, bool value);
// map is read as a ds_map argument.
void DsMap_AddValue(RValue* map, const char* key, const RValue* value);
void DsMap_Destroy(int32_t index);

// Native-extension entries (indices validated as script arguments are).
int32_t DsList_Create();
void DsMap_AddList(int32_t map, const char* key, int32_t list);
void DsList_AddMap(int32_t list, int32_t map);
void DsMap_Clear(int32_t map);
void DsList_Clear(int32_t list);
void DsList_AddInt64(int32_t list, int64_t value);
