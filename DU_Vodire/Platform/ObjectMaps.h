// The two open-addressing maps of the object layer, both with robin-hood
// probing, growth past 60 % load and backward-shift removal:
//   MemberMap  slot id -> member cell of one object (hash = slot id + 1, so the
//              stored hash alone identifies the key);
//   ObjectSet  pointer -> pointer (HashMap.h), the set of an object container
//              and of the collector's remembered sets.
#pragma once

#include <atomic>
#include <cstdint>

#include "DU_Vodire/Platform/HashMap.h"
#include "DU_Vodire/Platform/RValue.h"

struct ZRObjectBase;

// ---------------------------------------------------------------- member maps

struct MemberMapEntry {
  RValue* cell;
  int32_t slot;
  uint32_t hash;  // 0 = empty
};

struct MemberMap {
  int32_t capacity;   // power of two, 8 at creation
  int32_t count;
  int32_t mask;       // capacity - 1
  int32_t threshold;  // capacity x 0.6 truncated
  MemberMapEntry* entries;
  // Renewed whenever a member is added, replaced or removed, and when the map
  // is emptied or handed to another object. Stamps come from one counter for
  // all maps, so a stamp names one map in one state: a cell found while a map
  // had stamp S is still that member's cell while the map's stamp is S, and
  // a member found absent is still absent (see MemberKeep).
  uint64_t stamp;
};

// The last stamp given (0 is never given: it stands for "no map").
extern std::atomic<uint64_t> g_MemberMapStamps;
inline void MemberMap_Renew(MemberMap* map) {
  // The collector's thread empties maps too, hence the atomic counter.
  map->stamp = g_MemberMapStamps.fetch_add(1, std::memory_order_relaxed) + 1;
}
// The stamp of an object's own map, 0 while it has none.
inline uint64_t MemberMap_StampOf(const MemberMap* map) { return map != nullptr ? map->stamp : 0; }

// The hash of a slot id; 0 (slot ids -1 and 0x7FFFFFFF) cannot be stored.
inline uint32_t MemberMap_Hash(int32_t slot) { return (static_cast<uint32_t>(slot) + 1u) & 0x7FFFFFFFu; }

MemberMap* MemberMap_Create(int32_t capacity = 8);
void MemberMap_Destroy(MemberMap* map);
// Sets up the entries for the capacity already in the header (all empty).
void MemberMap_Init(MemberMap* map);
// Inserts or replaces the cell of a slot id; false for a slot id that cannot be stored.
bool MemberMap_Insert(MemberMap* map, int32_t slot, RValue* cell);
// Removes a slot id and returns its cell, or null when absent.
RValue* MemberMap_Remove(MemberMap* map, int32_t slot);

// A slot id whose hash is 0 meets an empty entry (whose cell is null) first.
inline RValue* MemberMap_Find(const MemberMap* map, int32_t slot) {
  const uint32_t hash = MemberMap_Hash(slot);
  const uint32_t mask = static_cast<uint32_t>(map->mask);
  const MemberMapEntry* entries = map->entries;
  uint32_t index = hash & mask;
  uint32_t dist = 0;
  for (;;) {
    const MemberMapEntry& e = entries[index];
    if (__builtin_expect(e.hash == hash, 1)) return e.cell;
    if (e.hash == 0) return nullptr;
    const uint32_t residentDist = (index - (e.hash & mask)) & mask;
    if (dist > residentDist) return nullptr;
    index = (index + 1) & mask;
    ++dist;
  }
}

// One member lookup kept for reuse: the cell (null for "not in the map") a
// slot id had in the map of the stamp kept. A reader that meets a map with the
// same stamp (whichever object holds it) skips the lookup; any other stamp
// looks up again and keeps the new answer.
struct MemberKeep {
  uint64_t stamp = ~uint64_t{0};  // no map ever has this stamp
  RValue* cell = nullptr;
};

inline RValue* MemberMap_FindKept(const MemberMap* map, int32_t slot, MemberKeep* keep) {
  const uint64_t stamp = MemberMap_StampOf(map);
  if (__builtin_expect(stamp == keep->stamp, 1)) return keep->cell;
  keep->stamp = stamp;
  keep->cell = map != nullptr ? MemberMap_Find(map, slot) : nullptr;
  return keep->cell;
}

// ---------------------------------------------------------------- object sets

// The object sets are the runtime's pointer-keyed robin-hood map used as a set
// (key = value = the object), stored as the pointers alone.
using ObjectSet = RobinHoodPtrSet;

ObjectSet* ObjectSet_Create(int32_t capacity = 8);
void ObjectSet_Destroy(ObjectSet* set);
inline void ObjectSet_Insert(ObjectSet* set, void* key, void* value) { set->Insert(key, value); }
inline void ObjectSet_Remove(ObjectSet* set, void* key) {
  if (set != nullptr) set->Remove(key);
}
inline bool ObjectSet_Contains(const ObjectSet* set, const void* key) {
  return set != nullptr && set->Contains(const_cast<void*>(key));
}
// Empties the set at its present capacity.
inline void ObjectSet_Clear(ObjectSet* set) { set->Clear(); }
// Rebuilds the set at a new capacity (a power of two that holds the entries).
inline void ObjectSet_Rehash(ObjectSet* set, int32_t capacity) { set->Rebuild(capacity); }
template <typename F>
inline void ObjectSet_ForEach(const ObjectSet* set, F&& f) {
  set->ForEach([&](void* key, void* value) { f(key, value); });
}
