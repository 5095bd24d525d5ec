// Path keys and the path-keyed hash map. A path is the list of objects from a
// sequence instance down to one track (nested sequences included), taken from
// the path stack while playback and drawing descend; a sequence instance keeps
// its per-track audio and instance state in path-keyed maps, because one track
// of a nested sequence can be reached along several paths.
//
// The map is laid out and probed like the integer-keyed map of the platform
// (robin-hood probing, doubling once the count passes 60 % of the capacity,
// backward-shift removal). A stored hash is the path's hash with the top bit
// cleared; 0 marks an empty slot, so a path whose hash clears to 0 is stored
// with hash 1 and stays a real key.
//
// Lookups hash the caller's elements in place: finding a path allocates nothing.
// Not thread-safe (main thread only).
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

// A path key: its own array of elements (the objects' addresses).
struct PathKey {
  int32_t count = 0;
  uint64_t* items = nullptr;

  PathKey() = default;
  PathKey(const PathKey&) = delete;
  PathKey& operator=(const PathKey&) = delete;
  PathKey(PathKey&& o) noexcept : count(o.count), items(o.items) {
    o.count = 0;
    o.items = nullptr;
  }
  PathKey& operator=(PathKey&& o) noexcept {
    if (this != &o) {
      Release();
      count = o.count;
      items = o.items;
      o.count = 0;
      o.items = nullptr;
    }
    return *this;
  }
  ~PathKey() { Release(); }

  // A new key holding a copy of `n` elements.
  static PathKey Copy(const uint64_t* elements, int32_t n) {
    PathKey k;
    if (n > 0) {
      k.items = new uint64_t[static_cast<size_t>(n)];
      std::memcpy(k.items, elements, sizeof(uint64_t) * static_cast<size_t>(n));
      k.count = n;
    }
    return k;
  }
  static PathKey Copy(const PathKey& source) { return Copy(source.items, source.count); }
  // Frees `to`'s elements and copies `from`'s.
  static void Assign(PathKey* to, const PathKey& from) { *to = Copy(from); }
  // Frees the elements and empties the key.
  void Release() {
    delete[] items;
    items = nullptr;
    count = 0;
  }
};

// The hash of a path: every element mixed in whole by multiplication. (Rotating
// the elements' low words and folding them with exclusive or would let the
// regular steps between the addresses of one allocation cancel out: the paths
// of one sequence would share a handful of hashes.)
inline uint32_t PathKey_Hash(const uint64_t* items, int32_t count) {
  uint64_t h = 0x9E3779B97F4A7C15ull * static_cast<uint64_t>(count + 1);
  for (int32_t i = 0; i < count; ++i) {
    h = (h ^ items[i]) * 0xBF58476D1CE4E5B9ull;
    h ^= h >> 31;
  }
  return static_cast<uint32_t>(h >> 32);
}
inline bool PathKey_Equal(const uint64_t* a, int32_t an, const uint64_t* b, int32_t bn) {
  return an == bn && (an == 0 || std::memcmp(a, b, sizeof(uint64_t) * static_cast<size_t>(an)) == 0);
}

template <typename Value>
struct PathHashMap {
  static_assert(std::is_trivially_copyable_v<Value>, "path map values are moved bit for bit");

  struct Slot {
    Value value;
    PathKey key;
    uint32_t hash;  // 0 = empty
  };
  // Called with an entry's key and value when it is replaced, removed or cleared.
  using ReleaseFn = void (*)(PathKey* key, Value* value);

  int32_t capacity = 0;
  int32_t count = 0;
  int32_t mask = -1;
  int32_t threshold = 0;
  Slot* slots = nullptr;
  ReleaseFn release = nullptr;

  PathHashMap() = default;
  explicit PathHashMap(int32_t initialCapacity) { Rebuild(initialCapacity); }
  PathHashMap(const PathHashMap&) = delete;
  PathHashMap& operator=(const PathHashMap&) = delete;
  ~PathHashMap() { Free(); }

  static uint32_t StoredHash(const uint64_t* items, int32_t n) {
    const uint32_t h = PathKey_Hash(items, n) & 0x7FFFFFFFu;
    return h != 0 ? h : 1u;
  }
  uint32_t DistanceAt(uint32_t index) const {
    const uint32_t m = static_cast<uint32_t>(mask);
    return (static_cast<uint32_t>(capacity) - (slots[index].hash & m) + index) & m;
  }

  // Empty slot array of `cap` slots (a power of two, at least 1).
  void Rebuild(int32_t cap) {
    int32_t c = 1;
    while (c < cap && c < (1 << 30)) c <<= 1;
    capacity = c;
    mask = c - 1;
    count = 0;
    threshold = static_cast<int32_t>(c * 0.6);
    slots = new Slot[static_cast<size_t>(c)]();
  }

  // Inserts or replaces; consumes the caller's key (left empty on return).
  void Insert(PathKey&& key, const Value& value) {
    if (slots == nullptr) Rebuild(8);
    if (count > threshold) Grow();
    ++count;
    Slot carried;
    carried.value = value;
    carried.hash = StoredHash(key.items, key.count);
    carried.key = std::move(key);
    if (Place(std::move(carried))) --count;
  }

  // The slot index of the path, or -1. Allocates nothing.
  int32_t Find(const uint64_t* items, int32_t n) const {
    if (slots == nullptr || count == 0) return -1;
    const uint32_t hash = StoredHash(items, n);
    const uint32_t m = static_cast<uint32_t>(mask);
    uint32_t index = hash & m;
    for (uint32_t dist = 0;; ++dist) {
      const Slot& s = slots[index];
      if (s.hash == 0) return -1;
      if (s.hash == hash && PathKey_Equal(s.key.items, s.key.count, items, n)) return static_cast<int32_t>(index);
      if (dist > DistanceAt(index)) return -1;
      index = (index + 1) & m;
    }
  }
  int32_t Find(const PathKey& key) const { return Find(key.items, key.count); }
  Value* FindValue(const uint64_t* items, int32_t n) {
    const int32_t i = Find(items, n);
    return i >= 0 ? &slots[i].value : nullptr;
  }

  // Removes the entry in a slot (release callback first, then backward shift).
  void RemoveAt(int32_t found) {
    if (slots == nullptr || found < 0 || found >= capacity || slots[found].hash == 0) return;
    if (release != nullptr) release(&slots[found].key, &slots[found].value);
    slots[found].key.Release();
    const uint32_t m = static_cast<uint32_t>(mask);
    uint32_t index = static_cast<uint32_t>(found);
    uint32_t next = (index + 1) & m;
    while (slots[next].hash != 0 && DistanceAt(next) != 0) {
      slots[index].value = slots[next].value;
      slots[index].key = std::move(slots[next].key);
      slots[index].hash = slots[next].hash;
      index = next;
      next = (next + 1) & m;
    }
    slots[index].hash = 0;
    slots[index].key.Release();
    --count;
  }
  bool Remove(const uint64_t* items, int32_t n) {
    const int32_t i = Find(items, n);
    if (i < 0) return false;
    RemoveAt(i);
    return true;
  }

  // Calls fn(key, value) for every entry, in slot order.
  template <typename Fn>
  void ForEach(Fn&& fn) {
    for (int32_t i = 0; i < capacity && slots != nullptr; ++i)
      if (slots[i].hash != 0) fn(slots[i].key, slots[i].value);
  }

  // Release callback for every entry, then the storage goes; the map is empty
  // and without storage afterwards (the next insert makes room for 8).
  void Clear() {
    if (slots != nullptr && release != nullptr)
      for (int32_t i = 0; i < capacity; ++i)
        if (slots[i].hash != 0) release(&slots[i].key, &slots[i].value);
    Free();
  }

 private:
  void Free() {
    delete[] slots;
    slots = nullptr;
    capacity = count = threshold = 0;
    mask = -1;
  }
  void Grow() {
    Slot* old = slots;
    const int32_t oldCapacity = capacity, oldCount = count;
    Rebuild(oldCapacity * 2);
    for (int32_t i = 0; i < oldCapacity; ++i)
      if (old[i].hash != 0) Place(std::move(old[i]));
    count = oldCount;
    delete[] old;
  }
  // Robin-hood placement; true when it replaced an equal path.
  bool Place(Slot&& in) {
    Slot carried = std::move(in);
    const uint32_t m = static_cast<uint32_t>(mask);
    uint32_t index = carried.hash & m;
    uint32_t dist = 0;
    for (;;) {
      Slot& resident = slots[index];
      if (resident.hash == 0) {
        resident = std::move(carried);
        return false;
      }
      const uint32_t residentDist = DistanceAt(index);
      if (residentDist < dist) {
        std::swap(resident, carried);
        dist = residentDist;
      } else if (residentDist == dist && resident.hash == carried.hash &&
                 PathKey_Equal(resident.key.items, resident.key.count, carried.key.items, carried.key.count)) {
        if (release != nullptr) release(&resident.key, &resident.value);
        resident = std::move(carried);
        return true;
      }
      index = (index + 1) & m;
      ++dist;
    }
  }
};
