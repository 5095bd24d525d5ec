// The two open-addressing maps of the object layer, both with robin-hood
// probing, growth past 60 % load and backward-shift removal:
//   MemberMap  slot id -> member cell of one object (hash = slot id + 1, so the
//              stored hash alone identifies the key);
//   ObjectSet  pointer -> pointer (HashMap.h), the set of an object container
//              and of the collector's remembered sets.
#pragma once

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
};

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

// ---------------------------------------------------------------- object sets

// The object sets are the runtime's pointer-keyed robin-hood map used as a set
// (key = value = the object), stored as the pointers alone.
using ObjectSet = RobinHoodPtrSet;

ObjectSet* ObjectSet_Create(int32_t capacity = 8);
// A set whose table is left uncleared, on small pages (it is filled a part at a
// time within a frame's budget): usable once ObjectSet_ClearPart has
// returned true (each call clears up to `bytes` more, from *cleared on).
ObjectSet* ObjectSet_CreateUncleared(int32_t capacity);
inline bool ObjectSet_ClearPart(ObjectSet* set, size_t* cleared, size_t bytes) { return set->ClearPart(cleared, bytes); }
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
