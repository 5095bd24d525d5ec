/*
 * Keeps slot ids mapped to member cells in a robin-hood table, and creates and destroys the
 * pointer sets whose probing lives in HashMap.h. An insertion grows the table first if needed,
 * then probes from the key's home index, swapping with entries that sit closer to their own home.
 * Lookup and removal rely on that ordering to stop early, and removal closes the gap so that no
 * tombstones are needed. Cells are borrowed: the map stores their pointers and does not free them.
 */
#include "DU_Vodire/Platform/ObjectMaps.h"

#include <cstring>
#include <new>

#include "DU_Vodire/Platform/MemoryManager.h"

namespace {

// Capacity 8 gives 4 and 16 gives 9. MemberMap_Insert compares the count before adding, so a table
// of 8 takes five entries and the sixth insertion doubles it.
inline int32_t ThresholdOf(int32_t capacity) { return static_cast<int32_t>(capacity * 0.6); }

// A request of 20 gives 32; zero or a negative request gives 8. The result must be a power of two
// because capacity - 1 serves as the index mask.
int32_t RoundCapacity(int32_t capacity) {
  int32_t c = 8;
  while (c < capacity && c < (1 << 29)) c <<= 1;
  return c;
}

// Robin-hood placement of an entry known to be absent (growth, rehash).
template <typename Entry>
void PlaceEntry(Entry* entries, uint32_t mask, Entry carried) {
  uint32_t index = carried.hash & mask;
  uint32_t dist = 0;
  for (;;) {
    Entry& e = entries[index];
    if (e.hash == 0) {
      e = carried;
      return;
    }
    // Distance of the resident from its home, masked so that it survives wrap-around: with mask 7,
    // home 7 and index 1 it is (1 - 7) & 7 = 2.
    const uint32_t residentDist = (index - (e.hash & mask)) & mask;
    if (residentDist < dist) {
      Entry t = e;
      e = carried;
      carried = t;
      dist = residentDist;
    }
    index = (index + 1) & mask;
    ++dist;
  }
}

template <typename Entry>
Entry* NewEntries(int32_t capacity) {
  return static_cast<Entry*>(MM_ALLOC_ZERO(sizeof(Entry) * static_cast<size_t>(capacity)));
}

template <typename Map, typename Entry>
void Grow(Map* map, int32_t newCapacity) {
  Entry* old = map->entries;
  const int32_t oldCapacity = map->capacity;
  map->entries = NewEntries<Entry>(newCapacity);
  map->capacity = newCapacity;
  map->mask = newCapacity - 1;
  map->threshold = ThresholdOf(newCapacity);
  for (int32_t i = 0; i < oldCapacity; ++i)
    if (old[i].hash != 0) PlaceEntry(map->entries, static_cast<uint32_t>(map->mask), old[i]);
  MM_FREE(old);
}

// Backward-shift removal of the entry at index.
template <typename Entry>
void ShiftBack(Entry* entries, uint32_t mask, uint32_t index) {
  // Stops at an empty entry or one already at home. With mask 7 and hashes 3, 11, 4 at indexes 3,
  // 4, 5, removing 3 moves 11 to 3 and 4 to 4, then clears index 5.
  for (;;) {
    const uint32_t next = (index + 1) & mask;
    Entry& n = entries[next];
    if (n.hash == 0 || (n.hash & mask) == next) break;
    entries[index] = n;
    index = next;
  }
  std::memset(&entries[index], 0, sizeof(Entry));
}

}  // namespace

// ---------------------------------------------------------------- member maps

MemberMap* MemberMap_Create(int32_t capacity) {
  MemberMap* map = new MemberMap;
  map->capacity = RoundCapacity(capacity);
  map->entries = nullptr;
  MemberMap_Init(map);
  return map;
}

void MemberMap_Init(MemberMap* map) {
  map->mask = map->capacity - 1;
  map->count = 0;
  map->threshold = ThresholdOf(map->capacity);
  map->entries = NewEntries<MemberMapEntry>(map->capacity);
}

void MemberMap_Destroy(MemberMap* map) {
  if (map == nullptr) return;
  MM_FREE(map->entries);
  delete map;
}

bool MemberMap_Insert(MemberMap* map, int32_t slot, RValue* cell) {
  const uint32_t hash = MemberMap_Hash(slot);
  if (hash == 0) return false;
  if (map->count > map->threshold) Grow<MemberMap, MemberMapEntry>(map, map->capacity * 2);
  ++map->count;
  MemberMapEntry carried{cell, slot, hash};
  // Read after the possible growth, which changes both mask and entries.
  const uint32_t mask = static_cast<uint32_t>(map->mask);
  uint32_t index = hash & mask;
  uint32_t dist = 0;
  for (;;) {
    MemberMapEntry& e = map->entries[index];
    if (e.hash == 0) {
      e = carried;
      return true;
    }
    const uint32_t residentDist = (index - (e.hash & mask)) & mask;
    if (residentDist < dist) {
      MemberMapEntry t = e;
      e = carried;
      carried = t;
      dist = residentDist;
    } else if (residentDist == dist && e.hash == carried.hash) {
      // Present: the new cell replaces the old one.
      e = carried;
      // Undoes the count taken in advance, since a replacement adds no entry. The replaced cell is
      // not released here.
      --map->count;
      return true;
    }
    index = (index + 1) & mask;
    ++dist;
  }
}

RValue* MemberMap_Remove(MemberMap* map, int32_t slot) {
  const uint32_t hash = MemberMap_Hash(slot);
  // Hash 0 marks an empty entry, so such a slot id can never be present.
  if (hash == 0 || map == nullptr) return nullptr;
  const uint32_t mask = static_cast<uint32_t>(map->mask);
  uint32_t index = hash & mask;
  uint32_t dist = 0;
  for (;;) {
    MemberMapEntry& e = map->entries[index];
    if (e.hash == 0) return nullptr;
    if (e.hash == hash) {
      RValue* cell = e.cell;
      ShiftBack(map->entries, mask, index);
      --map->count;
      return cell;
    }
    // Insertion would have displaced a resident closer to its home than this probe is, so the key
    // is absent.
    if (dist > ((index - (e.hash & mask)) & mask)) return nullptr;
    index = (index + 1) & mask;
    ++dist;
  }
}

// ---------------------------------------------------------------- object sets

ObjectSet* ObjectSet_Create(int32_t capacity) {
  ObjectSet* set = new ObjectSet;
  set->Init(RoundCapacity(capacity));
  return set;
}

ObjectSet* ObjectSet_CreateUncleared(int32_t capacity) {
  ObjectSet* set = new ObjectSet;
  set->capacity = RoundCapacity(capacity);
  set->Init(false);
  MemoryManager::PreferSmallPages(set->entries, set->BlockBytes());
  return set;
}

void ObjectSet_Destroy(ObjectSet* set) {
  if (set == nullptr) return;
  set->Destroy();
  delete set;
}
