/*
 * Exercises a Robin Hood hash map, keyed by pointers or by 32-bit integers, and a pointer-only set
 * that has to lay out its table in the same way. Most map tests get a table from MakeMap, drive it
 * with Insert, Remove and Find, compare the slots or a std::unordered_map model with what the map
 * holds, and finish with Destroy. ExpectRobinHoodInvariant walks the raw entries after such
 * changes, because a misplaced entry can still be found by luck. CallbackLog is static state
 * shared between tests, so a test that reads it resets it first.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

#include "DU_Vodire/Platform/HashMap.h"
#include "DU_Vodire/Platform/ObjectMaps.h"

namespace {

// Keys and values are plain numbers dressed as pointers. Nothing here dereferences them, so an
// address such as 64 is fine as long as the containers treat it as opaque.
void* P(uintptr_t v) { return reinterpret_cast<void*>(v); }
void* V(uintptr_t v) { return reinterpret_cast<void*>(v); }

// Capacity must be set before Init, which derives mask and threshold from it, and must be a power
// of two because mask is capacity - 1. The caller takes over the table and has to end with
// Destroy.
template <typename Map>
Map MakeMap(int32_t capacity) {
  Map m{};
  m.capacity = capacity;
  m.Init();
  return m;
}

// Every live entry sits at or after its home index, and the distances along a
// cluster never rise by more than one from one place to the next.
template <typename Map>
void ExpectRobinHoodInvariant(const Map& m) {
  int32_t live = 0;
  for (int32_t i = 0; i < m.capacity; ++i) {
    // A stored hash of 0 marks an empty place, so a live entry needs a nonzero one.
    if (m.entries[i].hash == 0) continue;
    ++live;
    // Hash_Ptr can return a value with the top bit set, but the stored hash has it cleared. The
    // home index is unaffected, since the mask covers lower bits only.
    EXPECT_EQ(m.entries[i].hash & 0x80000000u, 0u);
    // For i = 0 this is -1 & mask, the last place, so a cluster that wraps around the end is
    // checked across the seam too.
    int32_t prev = (i - 1) & m.mask;
    if (m.entries[prev].hash != 0) {
      EXPECT_LE(m.DistanceAt(i), m.DistanceAt(prev) + 1) << "at " << i;
    } else {
      EXPECT_EQ(m.DistanceAt(i), 0u) << "entry after an empty place is not at home, at " << i;
    }
  }
  // Catches a count that drifts from the table, for example after a replacement counted as an
  // insertion.
  EXPECT_EQ(live, m.count);
}

// Records the latest callback and how many there were. Both handlers add to the same calls counter
// and lastValue, so Reset must run between uses. They copy the key and value out, because the
// pointers lead to an entry that the map is about to reuse.
struct CallbackLog {
  static inline int calls = 0;
  static inline void* lastKey = nullptr;
  static inline void* lastValue = nullptr;
  static void OnPtr(void** key, void** value) {
    ++calls;
    lastKey = *key;
    lastValue = *value;
  }
  static inline int32_t lastIntKey = 0;
  static void OnInt(int32_t* key, void** value) {
    ++calls;
    lastIntKey = *key;
    lastValue = *value;
  }
  static void Reset() {
    calls = 0;
    lastKey = lastValue = nullptr;
    lastIntKey = 0;
  }
};

TEST(HashMap, HashFunctions) {
  struct Case {
    uintptr_t address;
    uint32_t hash;
  };
  // The pointer hash is (address >> 6) * 7 + 1, cut to 32 bits. Addresses 0 and 63 fall in the
  // same 64-byte block and both give 1, while 128 gives 2 * 7 + 1 = 15. The last case overflows:
  // its shifted address is 0x3FFFFFFFF, and the low 32 bits of the result are 0xFFFFFFFA.
  const Case cases[] = {
      {0, 1},
      {64, 8},
      {128, 15},
      {63, 1},
      {0x1000, 0x40 * 7 + 1},
      {uintptr_t{0xFFFFFFFFC0}, static_cast<uint32_t>((uint64_t{0xFFFFFFFFC0} >> 6) * 7 + 1)},
  };
  for (const Case& c : cases) EXPECT_EQ(Hash_Ptr(P(c.address)), c.hash) << c.address;

  EXPECT_EQ(Hash_Int(0), 1u);
  EXPECT_EQ(Hash_Int(1), 0x9E3779B1u + 1u);
  EXPECT_EQ(Hash_Int(2), static_cast<uint32_t>(2u * 0x9E3779B1u + 1u));
  // Negative keys multiply as unsigned, so -1 wraps round to 0x61C8864F + 1 = 0x61C88650.
  EXPECT_EQ(Hash_Int(-1), static_cast<uint32_t>(0u - 0x9E3779B1u + 1u));
  EXPECT_TRUE(Hash_EqualInt32(5, 5));
  EXPECT_FALSE(Hash_EqualInt32(5, 6));
  EXPECT_TRUE(Hash_EqualInt64(int64_t{1} << 40, int64_t{1} << 40));
  // The low 32 bits of 1 << 40 are all zero, so a comparison that narrowed to 32 bits would
  // wrongly call these equal.
  EXPECT_FALSE(Hash_EqualInt64(int64_t{1} << 40, 0));
}

// Pins the byte offsets for 8-byte pointers. The hash follows the key directly, so it sits at 16
// after a pointer key but at 12 after a 4-byte integer key.
TEST(HashMap, LayoutOfHeaderAndEntries) {
  EXPECT_EQ(offsetof(PtrHashMap, capacity), 0u);
  EXPECT_EQ(offsetof(PtrHashMap, count), 4u);
  EXPECT_EQ(offsetof(PtrHashMap, mask), 8u);
  EXPECT_EQ(offsetof(PtrHashMap, threshold), 12u);
  EXPECT_EQ(offsetof(PtrHashMap, entries), 16u);
  EXPECT_EQ(offsetof(PtrHashMap, callback), 24u);
  using PE = HashMapEntry<void*, void*>;
  using IE = HashMapEntry<int32_t, void*>;
  EXPECT_EQ(offsetof(PE, value), 0u);
  EXPECT_EQ(offsetof(PE, key), 8u);
  EXPECT_EQ(offsetof(PE, hash), 16u);
  EXPECT_EQ(offsetof(IE, value), 0u);
  EXPECT_EQ(offsetof(IE, key), 8u);
  EXPECT_EQ(offsetof(IE, hash), 12u);
}

TEST(HashMap, InitSetsMaskThresholdAndEmptyEntries) {
  struct Case {
    int32_t capacity, mask, threshold;
  };
  // The threshold is 60 % of the capacity, rounded down: 16 gives 9.6 and so 9, 1024 gives 614.4
  // and so 614.
  const Case cases[] = {{1, 0, 0}, {8, 7, 4}, {16, 15, 9}, {32, 31, 19}, {1024, 1023, 614}};
  for (const Case& c : cases) {
    PtrHashMap m = MakeMap<PtrHashMap>(c.capacity);
    EXPECT_EQ(m.capacity, c.capacity);
    EXPECT_EQ(m.mask, c.mask);
    EXPECT_EQ(m.threshold, c.threshold);
    EXPECT_EQ(m.count, 0);
    ASSERT_NE(m.entries, nullptr);
    for (int32_t i = 0; i < m.capacity; ++i) EXPECT_EQ(m.entries[i].hash, 0u);
    m.Destroy();
  }
}

// Growth is decided before the new key is counted, and only when count is already above the
// threshold. With threshold 9, the tenth key arrives at count 9 and still fits; the eleventh
// arrives at count 10 and doubles the table.
TEST(HashMap, CapacitySixteenHoldsTenKeysAndDoublesAtTheEleventh) {
  PtrHashMap m = MakeMap<PtrHashMap>(16);
  for (uintptr_t i = 1; i <= 10; ++i) {
    ASSERT_TRUE(m.Insert(P(i * 64), V(i)));
    EXPECT_EQ(m.capacity, 16) << "after key " << i;
  }
  EXPECT_EQ(m.count, 10);
  ASSERT_TRUE(m.Insert(P(11 * 64), V(11)));
  EXPECT_EQ(m.capacity, 32);
  EXPECT_EQ(m.mask, 31);
  EXPECT_EQ(m.threshold, 19);
  EXPECT_EQ(m.count, 11);
  // Doubling changes the mask and with it the home places, so each key has to be found again in
  // the new table.
  for (uintptr_t i = 1; i <= 11; ++i) {
    void** v = m.Find(P(i * 64));
    ASSERT_NE(v, nullptr) << i;
    EXPECT_EQ(*v, V(i));
  }
  ExpectRobinHoodInvariant(m);
  m.Destroy();
}

TEST(HashMap, SameKeyTwiceKeepsOneEntryWithTheSecondValue) {
  CallbackLog::Reset();
  PtrHashMap m = MakeMap<PtrHashMap>(16);
  m.callback = &CallbackLog::OnPtr;
  ASSERT_TRUE(m.Insert(P(0x1000), V(1)));
  // Adding a new key is silent; the callback reports only entries that leave the map, by
  // replacement or by removal.
  EXPECT_EQ(CallbackLog::calls, 0);
  ASSERT_TRUE(m.Insert(P(0x1000), V(2)));
  EXPECT_EQ(m.count, 1);
  EXPECT_EQ(*m.Find(P(0x1000)), V(2));
  EXPECT_EQ(CallbackLog::calls, 1);
  EXPECT_EQ(CallbackLog::lastKey, P(0x1000));
  EXPECT_EQ(CallbackLog::lastValue, V(1));  // the replaced entry
  m.Destroy();

  CallbackLog::Reset();
  IntHashMap im = MakeMap<IntHashMap>(8);
  im.callback = &CallbackLog::OnInt;
  ASSERT_TRUE(im.Insert(42, V(1)));
  ASSERT_TRUE(im.Insert(42, V(2)));
  EXPECT_EQ(im.count, 1);
  EXPECT_EQ(*im.Find(42), V(2));
  EXPECT_EQ(CallbackLog::calls, 1);
  EXPECT_EQ(CallbackLog::lastIntKey, 42);
  im.Destroy();
}

// Keys 1024 bytes apart share their home index in a table of 16 (7 x 16 = 0 mod 16).
void* ClusterKey(int i) { return P(0x100000 + static_cast<uintptr_t>(i) * 1024); }

TEST(HashMap, RemovingFromTheMiddleOfAClusterKeepsFollowingKeysFindable) {
  // Each position in the cluster takes a turn as the victim, from the head, where four entries
  // must move back, to the tail, where none do.
  for (int victim = 0; victim < 5; ++victim) {
    CallbackLog::Reset();
    PtrHashMap m = MakeMap<PtrHashMap>(16);
    m.callback = &CallbackLog::OnPtr;
    // Worked out, 0x100000 >> 6 is 0x4000, and 0x4000 * 7 + 1 leaves 1 modulo 16, so the cluster
    // fills places 1 to 5.
    const uint32_t home = Hash_Ptr(ClusterKey(0)) & 15;
    for (int i = 0; i < 5; ++i) {
      ASSERT_EQ(Hash_Ptr(ClusterKey(i)) & 15, home);
      ASSERT_TRUE(m.Insert(ClusterKey(i), V(100 + i)));
    }
    // Keys with equal homes stay in insertion order, because a newcomer displaces only an entry
    // that is closer to its home than the newcomer is to its own; on a tie it walks on.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(m.entries[(home + i) & 15].key, ClusterKey(i));

    ASSERT_TRUE(m.Remove(ClusterKey(victim))) << victim;
    EXPECT_EQ(CallbackLog::calls, 1);
    EXPECT_EQ(CallbackLog::lastKey, ClusterKey(victim));
    EXPECT_EQ(CallbackLog::lastValue, V(100 + victim));
    EXPECT_EQ(m.count, 4);
    EXPECT_EQ(m.Find(ClusterKey(victim)), nullptr);
    for (int i = 0; i < 5; ++i) {
      if (i == victim) continue;
      void** v = m.Find(ClusterKey(i));
      ASSERT_NE(v, nullptr) << "victim " << victim << " key " << i;
      EXPECT_EQ(*v, V(100 + i));
    }
    // The cluster closed up: four entries from home, then an empty place.
    for (int i = 0; i < 4; ++i) EXPECT_NE(m.entries[(home + i) & 15].hash, 0u);
    EXPECT_EQ(m.entries[(home + 4) & 15].hash, 0u);
    ExpectRobinHoodInvariant(m);
    m.Destroy();
  }
}

TEST(HashMap, BackwardShiftStopsAtAnEntryInItsHomePlace) {
  PtrHashMap m = MakeMap<PtrHashMap>(16);
  const uint32_t home = Hash_Ptr(ClusterKey(0)) & 15;
  // A key whose home is home + 2: shifting must not move it.
  void* other = nullptr;
  // The search ends because multiplying by 7 reaches every remainder modulo 16. The home wanted is
  // 3, and the first hit is block 14, address 896: 14 * 7 + 1 = 99, which leaves 3.
  for (uintptr_t a = 64;; a += 64) {
    if ((Hash_Ptr(P(a)) & 15) == ((home + 2) & 15)) {
      other = P(a);
      break;
    }
  }
  ASSERT_TRUE(m.Insert(ClusterKey(0), V(1)));
  ASSERT_TRUE(m.Insert(ClusterKey(1), V(2)));
  ASSERT_TRUE(m.Insert(other, V(3)));
  // The two cluster keys hold places 1 and 2, so this key lands at home in 3, directly behind them
  // with no gap.
  EXPECT_EQ(m.entries[(home + 2) & 15].key, other);
  ASSERT_TRUE(m.Remove(ClusterKey(0)));
  EXPECT_EQ(m.entries[home].key, ClusterKey(1));
  // The second cluster key moved back from 2 to 1 and the shift ended there. Pulling the other key
  // into place 2 would put it before its home, where a lookup starting at 3 would miss it.
  EXPECT_EQ(m.entries[(home + 1) & 15].hash, 0u);
  EXPECT_EQ(m.entries[(home + 2) & 15].key, other);
  ExpectRobinHoodInvariant(m);
  m.Destroy();
}

TEST(HashMap, ClusterWrapsAroundTheEndOfTheTable) {
  IntHashMap m = MakeMap<IntHashMap>(16);
  // Integer keys whose home is the last place (15).
  std::vector<int32_t> keys;
  // The multiplier ends in hex digit 1, so the low four bits of the hash are those of k + 1. The
  // keys found are 14, 30, 46 and 62.
  for (int32_t k = 0; keys.size() < 4; ++k) {
    if ((Hash_Int(k) & 0x7FFFFFFF & 15) == 15) keys.push_back(k);
  }
  for (size_t i = 0; i < keys.size(); ++i) ASSERT_TRUE(m.Insert(keys[i], V(i + 1)));
  // The four keys take places 15, 0, 1 and 2. Removing the first must carry entries back across
  // the end of the table, from 0 to 15, and leave place 2 empty.
  EXPECT_EQ(m.entries[15].key, keys[0]);
  EXPECT_EQ(m.entries[0].key, keys[1]);
  EXPECT_EQ(m.entries[1].key, keys[2]);
  ASSERT_TRUE(m.Remove(keys[0]));
  EXPECT_EQ(m.entries[15].key, keys[1]);
  EXPECT_EQ(m.entries[0].key, keys[2]);
  EXPECT_EQ(m.entries[2].hash, 0u);
  for (size_t i = 1; i < keys.size(); ++i) EXPECT_EQ(*m.Find(keys[i]), V(i + 1));
  ExpectRobinHoodInvariant(m);
  m.Destroy();
}

TEST(HashMap, RemovingAnAbsentKeyChangesNothing) {
  CallbackLog::Reset();
  PtrHashMap m = MakeMap<PtrHashMap>(8);
  m.callback = &CallbackLog::OnPtr;
  EXPECT_FALSE(m.Remove(P(64)));  // empty map
  ASSERT_TRUE(m.Insert(P(64), V(1)));
  EXPECT_FALSE(m.Remove(P(128)));
  // A failed removal must not shift entries, lower the count or fire the callback.
  EXPECT_FALSE(m.Remove(ClusterKey(3)));
  EXPECT_EQ(m.count, 1);
  EXPECT_EQ(CallbackLog::calls, 0);
  EXPECT_EQ(*m.Find(P(64)), V(1));
  m.Destroy();
}

TEST(HashMap, ManyPointerKeysGrowRemoveAndStayFindable) {
  PtrHashMap m = MakeMap<PtrHashMap>(16);
  constexpr uintptr_t kKeys = 20000;
  // Steps of 48 bytes put some neighbours in one 64-byte block: keys 4 and 5 are addresses 192 and
  // 240, both block 3. Their hashes are identical, so only comparing the keys themselves tells
  // them apart.
  for (uintptr_t i = 1; i <= kKeys; ++i) ASSERT_TRUE(m.Insert(P(i * 48), V(i)));
  EXPECT_EQ(m.count, static_cast<int32_t>(kKeys));
  EXPECT_EQ(m.capacity, 65536);  // first power of two whose 60 % holds every key
  // Count may pass the threshold by one, since the check comes before the insertion.
  EXPECT_LE(m.count, m.threshold + 1);
  for (uintptr_t i = 1; i <= kKeys; i += 2) ASSERT_TRUE(m.Remove(P(i * 48))) << i;
  EXPECT_EQ(m.count, static_cast<int32_t>(kKeys / 2));
  for (uintptr_t i = 1; i <= kKeys; ++i) {
    void** v = m.Find(P(i * 48));
    if (i % 2) {
      EXPECT_EQ(v, nullptr) << i;
    } else {
      ASSERT_NE(v, nullptr) << i;
      EXPECT_EQ(*v, V(i));
    }
  }
  ExpectRobinHoodInvariant(m);
  m.Destroy();
}

TEST(HashMap, ManyIntegerKeysIncludingExtremes) {
  IntHashMap m{};  // an empty header sets itself up on the first insertion
  std::vector<int32_t> keys = {0, -1, 1, INT_MIN, INT_MAX, INT_MIN + 1, INT_MAX - 1};
  // k = 0 repeats the key 0 already in the list, so the second insertion replaces its value. The
  // model overwrites in the same way, which keeps the sizes and values comparable.
  for (int32_t k = -5000; k < 5000; ++k) keys.push_back(k * 7919);
  std::unordered_map<int32_t, uintptr_t> model;
  uintptr_t n = 0;
  for (int32_t k : keys) {
    ASSERT_TRUE(m.Insert(k, V(++n)));
    model[k] = n;
  }
  EXPECT_EQ(m.count, static_cast<int32_t>(model.size()));
  for (const auto& [k, v] : model) {
    void** found = m.Find(k);
    ASSERT_NE(found, nullptr) << k;
    EXPECT_EQ(*found, V(v));
  }
  for (int32_t k : {0, INT_MIN, INT_MAX, -1}) {
    ASSERT_TRUE(m.Remove(k));
    model.erase(k);
    EXPECT_FALSE(m.Contains(k));
  }
  for (const auto& [k, v] : model) ASSERT_TRUE(m.Contains(k)) << k;
  ExpectRobinHoodInvariant(m);
  m.Destroy();
}

TEST(HashMap, RandomOperationsMatchAReferenceModel) {
  std::mt19937 rng(12345);
  PtrHashMap m = MakeMap<PtrHashMap>(8);
  std::unordered_map<uintptr_t, uintptr_t> model;
  for (int step = 0; step < 30000; ++step) {
    // Only 3000 distinct keys over 30000 steps makes replacements and successful removals common.
    // Key 0 is among them, so the null pointer is covered as well.
    uintptr_t key = (rng() % 3000) * 64;
    int op = static_cast<int>(rng() % 3);
    if (op < 2) {
      uintptr_t value = rng();
      ASSERT_TRUE(m.Insert(P(key), V(value)));
      model[key] = value;
    } else {
      EXPECT_EQ(m.Remove(P(key)), model.erase(key) == 1) << "step " << step;
    }
    ASSERT_EQ(m.count, static_cast<int32_t>(model.size())) << "step " << step;
  }
  for (const auto& [k, v] : model) {
    void** found = m.Find(P(k));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(*found, V(v));
  }
  ExpectRobinHoodInvariant(m);
  m.Destroy();
}

TEST(HashMap, SetUseWithKeyEqualToValueAndNullKey) {
  PtrHashMap m{};
  m.capacity = 16;
  PtrHashMap_Init(&m);
  int objects[4];
  for (int& o : objects) ASSERT_TRUE(PtrHashMap_Insert(&m, &o, &o));
  // Null is an ordinary key for the map: it hashes to 1, not to the 0 that marks an empty place.
  ASSERT_TRUE(PtrHashMap_Insert(&m, nullptr, V(7)));
  EXPECT_EQ(m.count, 5);
  for (int& o : objects) EXPECT_EQ(*PtrHashMap_Find(&m, &o), &o);
  EXPECT_EQ(*PtrHashMap_Find(&m, nullptr), V(7));
  EXPECT_TRUE(PtrHashMap_Remove(&m, &objects[1]));
  EXPECT_EQ(PtrHashMap_Find(&m, &objects[1]), nullptr);
  EXPECT_TRUE(PtrHashMap_Remove(&m, nullptr));
  EXPECT_EQ(m.count, 3);
  PtrHashMap_Destroy(&m);
  EXPECT_EQ(m.entries, nullptr);
  // Lookup on a destroyed map must return null instead of reading the released table.
  EXPECT_EQ(PtrHashMap_Find(&m, &objects[0]), nullptr);
}

TEST(HashMap, ClearAndRebuildKeepTheMapUsable) {
  IntHashMap m = MakeMap<IntHashMap>(8);
  for (int32_t k = 0; k < 100; ++k) ASSERT_TRUE(IntHashMap_Insert(&m, k, V(k + 1)));
  ASSERT_TRUE(m.Rebuild(256));
  EXPECT_EQ(m.capacity, 256);
  EXPECT_EQ(m.threshold, 153);
  EXPECT_EQ(m.count, 100);
  for (int32_t k = 0; k < 100; ++k) EXPECT_EQ(*IntHashMap_Find(&m, k), V(k + 1));
  ExpectRobinHoodInvariant(m);
  m.Clear();
  EXPECT_EQ(m.count, 0);
  EXPECT_EQ(IntHashMap_Find(&m, 5), nullptr);
  ASSERT_TRUE(IntHashMap_Insert(&m, 5, V(9)));
  EXPECT_EQ(*IntHashMap_Find(&m, 5), V(9));
  EXPECT_TRUE(IntHashMap_Remove(&m, 5));
  IntHashMap_Destroy(&m);
}

TEST(HashMap, ForEachVisitsEveryLiveEntryOnce) {
  PtrHashMap m = MakeMap<PtrHashMap>(16);
  for (uintptr_t i = 1; i <= 50; ++i) ASSERT_TRUE(m.Insert(P(i * 64), V(i)));
  ASSERT_TRUE(m.Remove(P(10 * 64)));
  uintptr_t sum = 0;
  int seen = 0;
  m.ForEach([&](void* key, void* value) {
    EXPECT_EQ(reinterpret_cast<uintptr_t>(key), reinterpret_cast<uintptr_t>(value) * 64);
    sum += reinterpret_cast<uintptr_t>(value);
    ++seen;
  });
  EXPECT_EQ(seen, 49);
  // Key 10 was removed, so the values 1 to 50 add up to 1275 - 10 = 1265. Together with the count
  // of 49, this exposes an entry that is skipped or visited twice.
  EXPECT_EQ(sum, 50u * 51u / 2u - 10u);
  m.Destroy();
}

TEST(HashMap, PointerSetPlacesExactlyAsTheMapWithKeyEqualToValue) {
  // The same inserts, removals, rebuilds and clears on both: the set's table
  // (and so its walk order) must match the map's slot for slot.
  PtrHashMap map{};
  map.capacity = 16;
  map.Init();
  RobinHoodPtrSet set{};
  set.capacity = 16;
  set.Init();
  EXPECT_EQ(set.threshold, map.threshold);
  // A failed ASSERT inside this lambda returns from the lambda only, and the test goes on. The
  // step number in the message tells which comparison broke; -1 stands for the final one.
  auto expectSame = [&](int step) {
    ASSERT_EQ(set.capacity, map.capacity) << step;
    ASSERT_EQ(set.count, map.count) << step;
    for (int32_t i = 0; i < map.capacity; ++i) {
      // The set has no stored hash and marks an empty place by a null key. The map's key counts
      // only where its hash is nonzero, so empty places are compared as null.
      ASSERT_EQ(set.entries[i].key, map.entries[i].hash != 0 ? map.entries[i].key : nullptr) << step << " at " << i;
      // The occupancy bitmap agrees with the entries it stands for.
      ASSERT_EQ((set.occupied[i >> 6] >> (i & 63)) & 1u, set.entries[i].key != nullptr ? 1u : 0u) << step << " at " << i;
    }
  };
  std::mt19937 rng(77);
  // Object-like addresses (64-byte steps cluster on purpose) and a few far apart.
  std::vector<void*> keys;
  for (uintptr_t i = 1; i <= 3000; ++i) keys.push_back(P(0x10000 + i * 64 * (1 + i % 3)));
  for (int step = 0; step < 60000; ++step) {
    void* k = keys[rng() % keys.size()];
    switch (rng() % 16) {
      case 0:
        // Reached about once in 800 steps. With 10 members, 16.67 places are wanted, so the
        // capacity becomes 32. Both tables must get the same capacity or the slot comparison loses
        // its meaning.
        if (rng() % 50 == 0) {
          // As the collector shrinks its sets: the smallest fitting power of two.
          int32_t capacity = 16;
          while (capacity < map.count * 1.6666666) capacity *= 2;
          map.Rebuild(capacity);
          set.Rebuild(capacity);
        }
        break;
      case 1:
      case 2:
      case 3:
      case 4:
      case 5:
      case 6:
        EXPECT_EQ(set.Remove(k), map.Remove(k)) << step;
        break;
      default:
        map.Insert(k, k);
        set.Insert(k, k);
        break;
    }
    EXPECT_EQ(set.Contains(k), map.Contains(k)) << step;
    // A full comparison walks the whole table, so it runs on every 997th step; the cheap
    // membership check above runs on each one.
    if (step % 997 == 0) expectSame(step);
  }
  expectSame(-1);
  std::vector<void*> walkedMap, walkedSet;
  map.ForEach([&](void* key, void* value) {
    walkedMap.push_back(key);
    EXPECT_EQ(value, key);
  });
  set.ForEach([&](void* key, void* value) {
    walkedSet.push_back(key);
    EXPECT_EQ(value, key);
  });
  EXPECT_EQ(walkedSet, walkedMap);
  set.Clear();
  EXPECT_EQ(set.count, 0);
  EXPECT_FALSE(set.Contains(keys[0]));
  // Insert reports success for null although nothing is added, unlike InsertNew, which returns
  // false for it.
  EXPECT_TRUE(set.Insert(nullptr));  // null is never a member
  EXPECT_EQ(set.count, 0);
  map.Destroy();
  set.Destroy();
}

TEST(HashMap, PointerSetInsertNewLeavesTheTableAsContainsThenInsert) {
  // The keep-alive set adds through InsertNew; the table it leaves, growth
  // points and walk order included, must be the one the membership test and
  // the insertion would have left, for members and for new pointers alike.
  RobinHoodPtrSet twoStep{};
  RobinHoodPtrSet oneStep{};  // left unallocated: the first insert sets it up
  std::mt19937 rng(1218);
  std::vector<void*> keys;
  for (uintptr_t i = 1; i <= 400; ++i) keys.push_back(P(0x40000 + i * 64 * (1 + i % 5)));
  for (int step = 0; step < 20000; ++step) {
    void* k = keys[rng() % keys.size()];
    if (rng() % 3 == 0) {
      ASSERT_EQ(oneStep.Remove(k), twoStep.Remove(k)) << step;
    } else {
      // Insert runs only for an absent key. InsertNew must therefore look for the key before it
      // considers growing: a member offered again to a table at its limit must leave the capacity
      // alone.
      const bool absent = !twoStep.Contains(k);
      if (absent) twoStep.Insert(k);
      ASSERT_EQ(oneStep.InsertNew(k), absent) << step;
    }
    // Capacity is compared on every step, so a table that grows too early is caught at the
    // insertion that caused it, not at the next full comparison.
    ASSERT_EQ(oneStep.capacity, twoStep.capacity) << step;
    ASSERT_EQ(oneStep.count, twoStep.count) << step;
    if (step % 97 != 0) continue;
    for (int32_t i = 0; i < twoStep.capacity; ++i) ASSERT_EQ(oneStep.entries[i].key, twoStep.entries[i].key) << step;
  }
  for (int32_t i = 0; i < twoStep.capacity; ++i) ASSERT_EQ(oneStep.entries[i].key, twoStep.entries[i].key);
  EXPECT_FALSE(oneStep.InsertNew(nullptr));
  oneStep.Destroy();
  twoStep.Destroy();
}

// A set made uncleared (as the collector makes its large remembered sets) is
// cleared a part at a time: the parts cover its table once, whatever memory it
// was given (the small one most likely gets the table a set full of members
// has just given back), and the set is then an empty one of its capacity.
TEST(HashMap, UnclearedSetClearedInPartsIsAnEmptySetOfItsCapacity) {
  for (const int32_t capacity : {64, 1 << 20}) {
    SCOPED_TRACE(capacity);
    ObjectSet* used = ObjectSet_Create(capacity);
    // Filling to half stays under the 60 % threshold, so the table keeps its capacity and the
    // block given back has the size requested next.
    for (uintptr_t i = 1; i <= static_cast<uintptr_t>(capacity) / 2; ++i) ObjectSet_Insert(used, P(i * 64), P(i * 64));
    ObjectSet_Destroy(used);
    ObjectSet* set = ObjectSet_CreateUncleared(capacity);
    ASSERT_NE(set->entries, nullptr);
    ASSERT_EQ(set->capacity, capacity);
    const size_t part = 4096;
    size_t cleared = 0;
    int parts = 0;
    while (!ObjectSet_ClearPart(set, &cleared, part)) ++parts;
    // The call that clears the last part already returns true, so the loop does not count it.
    ++parts;
    EXPECT_EQ(cleared, set->BlockBytes());
    // Rounded up, because the last part may be short: a block of 10000 bytes would take 3 parts.
    // For an exact multiple, the finish must be reported by the call that reaches the end, or
    // there would be one part too many.
    EXPECT_EQ(static_cast<size_t>(parts), (set->BlockBytes() + part - 1) / part);
    EXPECT_TRUE(ObjectSet_ClearPart(set, &cleared, part));  // nothing left
    EXPECT_EQ(set->count, 0);
    int members = 0;
    set->ForEachMember([&](void*) { ++members; });
    EXPECT_EQ(members, 0);
    // Address 64 was a member of the earlier set, so leftover contents in a reused block would
    // show up here.
    EXPECT_FALSE(ObjectSet_Contains(set, P(64)));
    ObjectSet_Insert(set, P(64), P(64));
    EXPECT_TRUE(ObjectSet_Contains(set, P(64)));
    EXPECT_EQ(set->count, 1);
    EXPECT_EQ(set->capacity, capacity);
    ObjectSet_Destroy(set);
  }
}

}  // namespace
