// The runtime's open-addressing hash map: robin-hood probing, growth by doubling
// once the count passes 60 % of the capacity, backward-shift removal. Two entry
// layouts: pointer keys (PtrHashMap) and 32-bit integer keys (IntHashMap). The
// collector's remembered sets use a PtrHashMap as a set (key = value = object).
//
// Header, in order: capacity (power of two), count, mask, grow threshold,
// entries, entry callback. A stored hash is the key's hash with the top bit
// cleared; hash 0 marks an empty entry. The entry callback (may be null) is
// called with the addresses of an entry's key and value when that entry is
// replaced or removed.
//
// Entry arrays come from the memory manager (zero-filled). Not thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "DU_Vodire/Platform/MemoryManager.h"

// Pointer hash: (address >> 6) x 7 + 1.
inline uint32_t Hash_Ptr(const void* p) {
  return static_cast<uint32_t>((reinterpret_cast<uintptr_t>(p) >> 6) * 7u + 1u);
}
// Integer hash: v x 0x9E3779B1 + 1 (mod 2^32).
inline uint32_t Hash_Int(int32_t v) { return 1u - static_cast<uint32_t>(v) * 0x61C8864Fu; }
inline bool Hash_EqualInt32(int32_t a, int32_t b) { return a == b; }
inline bool Hash_EqualInt64(int64_t a, int64_t b) { return a == b; }

struct PtrKeyTraits {
  using Key = void*;
  static uint32_t Hash(Key k) { return Hash_Ptr(k); }
  static bool Equal(Key a, Key b) { return reinterpret_cast<uintptr_t>(a) == reinterpret_cast<uintptr_t>(b); }
};

struct IntKeyTraits {
  using Key = int32_t;
  static uint32_t Hash(Key k) { return Hash_Int(k); }
  static bool Equal(Key a, Key b) { return a == b; }
};

template <typename Key, typename Value>
struct HashMapEntry {
  Value value;  // 64 bits
  Key key;
  uint32_t hash;  // 0 = empty
};

// What both table kinds share over their header (capacity, count, mask,
// threshold, entries): the zero-filled entry array, its growth threshold and the
// rebuild at a new capacity. `placeLive` re-inserts one old entry when it is live.
namespace robin_hood_table {

inline int32_t ThresholdFor(int32_t cap) { return static_cast<int32_t>(cap * 0.6); }

// Sets up the entries for the capacity already in the header (a power of two;
// anything else is raised to the next one, at least 1).
template <typename Table>
void Init(Table& t) {
  int32_t cap = 1;
  while (cap < t.capacity && cap < (1 << 30)) cap <<= 1;
  t.capacity = cap;
  t.mask = t.capacity - 1;
  t.entries = static_cast<typename Table::Entry*>(
      MM_ALLOC_ZERO(sizeof(typename Table::Entry) * static_cast<size_t>(t.capacity)));
  t.count = 0;
  t.threshold = ThresholdFor(t.capacity);
  if (!t.entries) {  // out of memory (reported by the manager): an empty, unusable table
    t.capacity = 0;
    t.mask = -1;
    t.threshold = -1;
  }
}

template <typename Table>
void Destroy(Table& t) {
  if (t.entries) MM_FREE(t.entries);
  t.entries = nullptr;
  t.capacity = t.count = t.threshold = 0;
  t.mask = -1;
}

template <typename Table>
void Clear(Table& t) {
  if (t.entries)
    std::memset(static_cast<void*>(t.entries), 0, sizeof(typename Table::Entry) * static_cast<size_t>(t.capacity));
  t.count = 0;
}

template <typename Table, typename PlaceLive>
bool Rebuild(Table& t, int32_t newCapacity, PlaceLive&& placeLive) {
  auto* old = t.entries;
  const int32_t oldCapacity = t.capacity;
  const int32_t oldCount = t.count;
  t.capacity = newCapacity;
  Init(t);
  if (!t.entries) {
    t.entries = old;
    t.capacity = oldCapacity;
    t.mask = t.capacity - 1;
    t.count = oldCount;
    t.threshold = ThresholdFor(t.capacity);
    return false;
  }
  for (int32_t i = 0; i < oldCapacity; ++i) placeLive(old[i]);
  t.count = oldCount;
  if (old) MM_FREE(old);
  return true;
}

}  // namespace robin_hood_table

template <typename Traits, typename Value = void*>
struct RobinHoodMap {
  using Key = typename Traits::Key;
  using Entry = HashMapEntry<Key, Value>;
  using Callback = void (*)(Key* key, Value* value);
  static_assert(sizeof(Value) == 8, "hash map values are 64 bits");
  static_assert(std::is_trivially_copyable_v<Value> && std::is_trivially_copyable_v<Key>,
                "hash map entries are moved bit for bit");

  static constexpr int32_t kDefaultCapacity = 8;

  int32_t capacity;
  int32_t count;
  int32_t mask;
  int32_t threshold;
  Entry* entries;
  Callback callback;

  // The stored form of a key's hash (never 0: a key whose hash clears to 0 is
  // stored as 1, so that it cannot read as an empty entry).
  static uint32_t StoredHash(Key key) {
    uint32_t h = Traits::Hash(key) & 0x7FFFFFFFu;
    return h ? h : 1u;
  }

  // Distance of the entry at index from its home index.
  uint32_t DistanceAt(uint32_t index) const {
    const uint32_t m = static_cast<uint32_t>(mask);
    return (static_cast<uint32_t>(capacity) - (entries[index].hash & m) + index) & m;
  }

  // Sets up the entries for the capacity already in the header (a power of two;
  // anything else is raised to the next one, at least 1).
  void Init() { robin_hood_table::Init(*this); }
  void Init(int32_t cap) {
    capacity = cap;
    Init();
  }

  // Frees the entries (the callback is not called) and zeroes the header except the callback.
  void Destroy() { robin_hood_table::Destroy(*this); }

  // Removes every entry (the callback is not called); the capacity stays.
  void Clear() { robin_hood_table::Clear(*this); }

  // Rebuilds the table at a new capacity (a power of two, large enough for the
  // entries), re-inserting every live entry. False when it cannot be allocated.
  bool Rebuild(int32_t newCapacity) {
    return robin_hood_table::Rebuild(*this, newCapacity, [this](const Entry& e) {
      if (e.hash != 0) Place(e);
    });
  }

  // Inserts or replaces. False only when the table cannot be allocated.
  bool Insert(Key key, Value value) {
    if (!entries) {
      if (capacity <= 0) capacity = kDefaultCapacity;
      Init();
      if (!entries) return false;
    }
    if (count > threshold && !Rebuild(capacity * 2)) return false;
    Entry carried;
    carried.value = value;
    carried.key = key;
    carried.hash = StoredHash(key);
    ++count;
    if (Place(carried)) --count;  // the key was present
    return true;
  }

  // The address of the key's value, or null.
  Value* Find(Key key) const {
    const int32_t index = IndexOf(key);
    return index >= 0 ? &entries[index].value : nullptr;
  }
  bool Contains(Key key) const { return IndexOf(key) >= 0; }

  // Removes the key (callback first, then backward shift). False when absent.
  bool Remove(Key key) {
    int32_t found = IndexOf(key);
    if (found < 0) return false;
    RemoveAt(found);
    return true;
  }

  // Removes the live entry at an index IndexOf gave (nothing written since),
  // as Remove of its key would.
  void RemoveAt(int32_t found) {
    if (callback) callback(&entries[found].key, &entries[found].value);
    const uint32_t m = static_cast<uint32_t>(mask);
    uint32_t index = static_cast<uint32_t>(found);
    uint32_t next = (index + 1) & m;
    while (entries[next].hash != 0 && DistanceAt(next) != 0) {
      entries[index] = entries[next];
      index = next;
      next = (next + 1) & m;
    }
    std::memset(static_cast<void*>(&entries[index]), 0, sizeof(Entry));
    --count;
  }

  // Index of the key's entry, or -1.
  int32_t IndexOf(Key key) const {
    if (!entries || count == 0) return -1;
    const uint32_t hash = StoredHash(key);
    const uint32_t m = static_cast<uint32_t>(mask);
    uint32_t index = hash & m;
    for (uint32_t dist = 0;; ++dist) {
      const Entry& e = entries[index];
      if (e.hash == 0) return -1;
      if (dist > DistanceAt(index)) return -1;
      if (e.hash == hash && Traits::Equal(e.key, key)) return static_cast<int32_t>(index);
      index = (index + 1) & m;
    }
  }

  // Calls fn(key, value) for every live entry, in table order.
  template <typename Fn>
  void ForEach(Fn&& fn) const {
    for (int32_t i = 0; i < capacity && entries; ++i) {
      if (entries[i].hash != 0) fn(entries[i].key, entries[i].value);
    }
  }

 private:
  // Robin-hood placement of one entry; true when it replaced an equal key.
  bool Place(Entry carried) {
    const uint32_t m = static_cast<uint32_t>(mask);
    uint32_t index = carried.hash & m;
    uint32_t dist = 0;
    for (;;) {
      Entry& resident = entries[index];
      if (resident.hash == 0) {
        resident = carried;
        return false;
      }
      const uint32_t residentDist = DistanceAt(index);
      if (residentDist < dist) {
        Entry displaced = resident;
        resident = carried;
        carried = displaced;
        dist = residentDist;
      } else if (residentDist == dist && resident.hash == carried.hash && Traits::Equal(resident.key, carried.key)) {
        if (callback) callback(&resident.key, &resident.value);
        resident = carried;
        return true;
      }
      index = (index + 1) & m;
      ++dist;
    }
  }
};

// A pointer set placed exactly as a PtrHashMap with key = value would be (same
// hash, probing, growth and backward-shift removal, hence the same table order),
// whose entries hold the pointer alone: the stored hash is recomputed from it,
// so eight entries share a cache line instead of two and a half. Null is never
// a member. A bitmap of the occupied entries (one bit an entry, in the same
// block, after the entries) lets a walk over a sparse table read its members
// only: an insertion fills one empty entry and a removal empties one, so each
// changes a single bit.
struct RobinHoodPtrSet {
  struct Entry {
    void* key;  // null = empty
  };

  static constexpr int32_t kDefaultCapacity = 8;

  int32_t capacity;
  int32_t count;
  int32_t mask;
  int32_t threshold;
  Entry* entries;
  uint64_t* occupied;  // bit i = entries[i] holds a member

  static int32_t OccupiedWords(int32_t cap) { return (cap + 63) >> 6; }

  static uint32_t StoredHash(const void* key) {
    const uint32_t h = Hash_Ptr(key) & 0x7FFFFFFFu;
    return h ? h : 1u;
  }

  uint32_t DistanceAt(uint32_t index) const {
    const uint32_t m = static_cast<uint32_t>(mask);
    return (static_cast<uint32_t>(capacity) - (StoredHash(entries[index].key) & m) + index) & m;
  }

  // Sets up the entries for the capacity already in the header (a power of two;
  // anything else is raised to the next one, at least 1). Uncleared, the block
  // is left as the memory manager gives it: the table may be used only once
  // ClearPart has cleared all of it (a large table cleared a part at a time,
  // where zeroing megabytes at once would stall its caller).
  void Init(bool cleared = true) {
    int32_t cap = 1;
    while (cap < capacity && cap < (1 << 30)) cap <<= 1;
    capacity = cap;
    mask = capacity - 1;
    count = 0;
    threshold = robin_hood_table::ThresholdFor(capacity);
    void* block = cleared ? MM_ALLOC_ZERO(BlockBytes()) : MM_ALLOC(BlockBytes());
    entries = static_cast<Entry*>(block);
    occupied = block != nullptr ? reinterpret_cast<uint64_t*>(entries + capacity) : nullptr;
    if (!entries) {  // out of memory (reported by the manager): an empty, unusable table
      capacity = 0;
      mask = -1;
      threshold = -1;
    }
  }
  void Init(int32_t cap) {
    capacity = cap;
    Init();
  }
  // The entries and the occupancy bitmap, in one block.
  size_t BlockBytes() const {
    return sizeof(Entry) * static_cast<size_t>(capacity) + sizeof(uint64_t) * static_cast<size_t>(OccupiedWords(capacity));
  }
  // Clears up to `bytes` more of an uncleared block, from *cleared on; true
  // when the whole block is clear.
  bool ClearPart(size_t* cleared, size_t bytes) {
    if (entries == nullptr) return true;
    const size_t total = BlockBytes();
    const size_t from = *cleared < total ? *cleared : total;
    const size_t part = total - from < bytes ? total - from : bytes;
    std::memset(reinterpret_cast<char*>(entries) + from, 0, part);
    *cleared = from + part;
    return *cleared >= total;
  }
  void Destroy() {
    if (entries) MM_FREE(entries);
    entries = nullptr;
    occupied = nullptr;
    capacity = count = threshold = 0;
    mask = -1;
  }
  void Clear() {
    if (entries)
      std::memset(static_cast<void*>(entries), 0,
                  sizeof(Entry) * static_cast<size_t>(capacity) +
                      sizeof(uint64_t) * static_cast<size_t>(OccupiedWords(capacity)));
    count = 0;
  }
  bool Rebuild(int32_t newCapacity) {
    Entry* const old = entries;
    uint64_t* const oldOccupied = occupied;
    const int32_t oldCapacity = capacity;
    const int32_t oldCount = count;
    capacity = newCapacity;
    Init();
    if (!entries) {
      entries = old;
      occupied = oldOccupied;
      capacity = oldCapacity;
      mask = capacity - 1;
      count = oldCount;
      threshold = robin_hood_table::ThresholdFor(capacity);
      return false;
    }
    // The members are found through the occupancy bitmap: a sparse table
    // shrunk to its count is never read whole.
    for (int32_t w = 0; old != nullptr && w < OccupiedWords(oldCapacity); ++w)
      for (uint64_t bits = oldOccupied[w]; bits != 0; bits &= bits - 1) Place(old[(w << 6) + __builtin_ctzll(bits)].key);
    count = oldCount;
    if (old) MM_FREE(old);
    return true;
  }

  // Adds the pointer (the value is the pointer itself). False only when the
  // table cannot be allocated.
  [[gnu::always_inline]] inline bool Insert(void* key, void* /*value*/ = nullptr) {
    if (key == nullptr) return true;
    if (!entries) {
      if (capacity <= 0) capacity = kDefaultCapacity;
      Init();
      if (!entries) return false;
    }
    if (count > threshold && !Rebuild(capacity * 2)) return false;
    ++count;
    if (Place(key)) --count;  // already present
    return true;
  }

  bool Contains(const void* key) const { return IndexOf(key) >= 0; }

  // Contains, then Insert when absent, in one probe while the table has room:
  // true when the pointer was not a member (and is added unless the table
  // cannot be allocated). A member leaves the table as it was.
  [[gnu::always_inline]] inline bool InsertNew(void* key) {
    if (key == nullptr) return false;
    if (entries != nullptr && count <= threshold) {
      // A member is met before the probe would displace anything, so finding
      // it changes nothing.
      ++count;
      if (!Place(key)) return true;
      --count;
      return false;
    }
    if (Contains(key)) return false;
    Insert(key);
    return true;
  }

  [[gnu::always_inline]] inline bool Remove(const void* key) {
    const int32_t found = IndexOf(key);
    if (found < 0) return false;
    const uint32_t m = static_cast<uint32_t>(mask);
    uint32_t index = static_cast<uint32_t>(found);
    uint32_t next = (index + 1) & m;
    while (entries[next].key != nullptr && DistanceAt(next) != 0) {
      entries[index] = entries[next];
      index = next;
      next = (next + 1) & m;
    }
    entries[index].key = nullptr;
    occupied[index >> 6] &= ~(uint64_t{1} << (index & 63));
    --count;
    return true;
  }

  int32_t IndexOf(const void* key) const {
    if (!entries || count == 0 || key == nullptr) return -1;
    const uint32_t hash = StoredHash(key);
    const uint32_t m = static_cast<uint32_t>(mask);
    uint32_t index = hash & m;
    for (uint32_t dist = 0;; ++dist) {
      const void* k = entries[index].key;
      if (k == nullptr) return -1;
      if (k == key) return static_cast<int32_t>(index);
      if (dist > DistanceAt(index)) return -1;
      index = (index + 1) & m;
    }
  }

  // Calls fn(key, key) for every member, in table order.
  template <typename Fn>
  void ForEach(Fn&& fn) const {
    ForEachMember([&](void* key) { fn(key, key); });
  }

  // Calls fn(key) for every member, in table order, reading the occupied
  // entries only. fn must not change the set.
  template <typename Fn>
  void ForEachMember(Fn&& fn) const {
    if (!entries) return;
    const int32_t words = OccupiedWords(capacity);
    for (int32_t w = 0; w < words; ++w) {
      for (uint64_t bits = occupied[w]; bits != 0; bits &= bits - 1)
        fn(entries[(w << 6) + __builtin_ctzll(bits)].key);
    }
  }

 private:
  bool Place(void* carried) {
    const uint32_t m = static_cast<uint32_t>(mask);
    uint32_t index = StoredHash(carried) & m;
    uint32_t dist = 0;
    for (;;) {
      Entry& resident = entries[index];
      if (resident.key == nullptr) {
        resident.key = carried;
        occupied[index >> 6] |= uint64_t{1} << (index & 63);
        return false;
      }
      if (resident.key == carried) return true;
      const uint32_t residentDist = DistanceAt(index);
      if (residentDist < dist) {
        void* displaced = resident.key;
        resident.key = carried;
        carried = displaced;
        dist = residentDist;
      }
      index = (index + 1) & m;
      ++dist;
    }
  }
};
static_assert(std::is_standard_layout_v<RobinHoodPtrSet>, "the set header is a plain record");

using PtrHashMap = RobinHoodMap<PtrKeyTraits, void*>;
using IntHashMap = RobinHoodMap<IntKeyTraits, void*>;
static_assert(sizeof(HashMapEntry<void*, void*>) == 24, "pointer-keyed entries are 24 bytes");
static_assert(sizeof(HashMapEntry<int32_t, void*>) == 16, "integer-keyed entries are 16 bytes");
static_assert(std::is_standard_layout_v<PtrHashMap>, "the map header is a plain record");

// The named entry points.
inline void PtrHashMap_Init(PtrHashMap* map) { map->Init(); }
inline bool PtrHashMap_Insert(PtrHashMap* map, void* key, void* value) { return map->Insert(key, value); }
inline void** PtrHashMap_Find(const PtrHashMap* map, void* key) { return map->Find(key); }
inline bool PtrHashMap_Remove(PtrHashMap* map, void* key) { return map->Remove(key); }
inline void PtrHashMap_Destroy(PtrHashMap* map) { map->Destroy(); }

inline void IntHashMap_Init(IntHashMap* map) { map->Init(); }
inline bool IntHashMap_Insert(IntHashMap* map, int32_t key, void* value) { return map->Insert(key, value); }
inline void** IntHashMap_Find(const IntHashMap* map, int32_t key) { return map->Find(key); }
inline bool IntHashMap_Remove(IntHashMap* map, int32_t key) { return map->Remove(key); }
inline void IntHashMap_Destroy(IntHashMap* map) { map->Destroy(); }

// Where these maps part from the plain robin-hood map their users were written for:
// - A lookup compares keys, not only stored hashes: clearing the top bit makes
//   two integer keys (and many pointers) share a stored hash, and a lookup that
//   trusted the hash alone would answer for the other key.
// - Every value is 64 bits: maps of 32-bit numbers (a sequence's lifecycle
//   bindings, a sequence instance's particle systems) keep the number in the
//   value's low half, so that one layout and one body of code serve all maps.
// - Clear and Destroy do not call the entry callback: an owner whose entries
//   need releasing walks them first (ForEach) and calls it itself, as the
//   sequence instance does for its track states; Clear keeps the capacity.
