// The integer-keyed and path-keyed maps the sequence code keeps its channels,
// tracks, tags and per-path state in, checked against the standard library's
// maps on random operations, with the growth steps and the release callback.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <unordered_map>
#include <vector>

#include "DU_Vodire/Files/Sequence/PathHashMap.h"
#include "DU_Vodire/Files/Sequence/SequenceObjects.h"
#include "DU_Vodire/Platform/HashMap.h"

namespace {

// The key whose hash with the top bit cleared is 0 (the empty-slot mark).
int32_t KeyWithHashZero() {
  // Hash_Int(k) = 1 - k * 0x61C8864F; zero it: k = inverse(0x61C8864F) mod 2^32.
  uint32_t inv = 1;
  for (int i = 0; i < 5; ++i) inv *= 2u - 0x61C8864Fu * inv;  // Newton steps double the bits each time
  const int32_t k = static_cast<int32_t>(inv);
  EXPECT_EQ(Hash_Int(k) & 0x7FFFFFFFu, 0u);
  return k;
}

TEST(SequenceIntHashMap, MatchesUnorderedMapOnRandomOperations) {
  std::mt19937 rng(47);
  const int32_t zero = KeyWithHashZero();
  for (int round = 0; round < 4; ++round) {
    IntHashMap map{};
    map.capacity = round % 2 == 0 ? 1 : 8;
    map.Init();
    std::unordered_map<int32_t, intptr_t> ref;
    std::uniform_int_distribution<int32_t> key(-40, 200), op(0, 9);
    for (int i = 0; i < 20000; ++i) {
      int32_t k = key(rng);
      if (k == 200) k = zero;  // the key whose hash reads as an empty slot is a real key
      const int o = op(rng);
      if (o < 5) {
        const intptr_t v = i;
        ASSERT_TRUE(IntHashMap_Insert(&map, k, reinterpret_cast<void*>(v)));
        ref[k] = v;
      } else if (o < 8) {
        EXPECT_EQ(IntHashMap_Remove(&map, k), ref.erase(k) == 1) << k;
      } else {
        void** found = IntHashMap_Find(&map, k);
        auto it = ref.find(k);
        ASSERT_EQ(found != nullptr, it != ref.end()) << k;
        if (found != nullptr) { EXPECT_EQ(reinterpret_cast<intptr_t>(*found), it->second); }
      }
      ASSERT_EQ(map.count, static_cast<int32_t>(ref.size()));
    }
    int32_t seen = 0;
    map.ForEach([&](int32_t k, void* v) {
      ++seen;
      EXPECT_EQ(reinterpret_cast<intptr_t>(v), ref.at(k));
    });
    EXPECT_EQ(seen, static_cast<int32_t>(ref.size()));
    map.Destroy();
  }
}

TEST(SequenceIntHashMap, ChannelMapsGrowFromOneSlot) {
  IntHashMap map{};
  map.capacity = 1;
  map.Init();
  // Capacity after each insertion: 1 holds one entry, then the map doubles
  // whenever the count before an insertion passes 60 % of the capacity.
  const int32_t expected[] = {1, 2, 4, 8, 8, 16};
  for (int32_t i = 0; i < 6; ++i) {
    IntHashMap_Insert(&map, i, nullptr);
    EXPECT_EQ(map.capacity, expected[i]) << "after key " << i;
  }
  IntHashMap_Insert(&map, 3, reinterpret_cast<void*>(intptr_t{9}));
  EXPECT_EQ(map.count, 6);
  EXPECT_EQ(reinterpret_cast<intptr_t>(*IntHashMap_Find(&map, 3)), 9);
  map.Destroy();
}

using Path = std::vector<uint64_t>;

struct Value {
  int32_t a, b;
};

int g_released = 0;

TEST(SequencePathHashMap, MatchesStdMapOnRandomOperations) {
  std::mt19937 rng(23);
  // A few object addresses, combined into paths of one to four elements; one
  // path is made so that its hash clears to 0.
  const uint64_t objects[] = {0x1000, 0x2040, 0x30c0, 0x7ff00010, 0x55aa0000};
  std::vector<Path> paths;
  for (uint64_t a : objects) {
    paths.push_back({a});
    for (uint64_t b : objects) {
      paths.push_back({a, b});
      paths.push_back({a, b, a ^ b});
    }
  }
  // A path whose hash clears to 0 (the empty-slot mark) is a real key: one is made
  // by running the hash of a one-element path backwards from a result of 0.
  {
    const uint64_t m = 0xBF58476D1CE4E5B9ull;
    uint64_t inverse = m;
    for (int i = 0; i < 6; ++i) inverse *= 2 - m * inverse;
    const uint64_t mixed = 0x12345678ull;  // top half 0: the hash is 0
    const uint64_t unshifted = mixed ^ (mixed >> 31) ^ (mixed >> 62);
    const uint64_t w = (unshifted * inverse) ^ (0x9E3779B97F4A7C15ull * 2);
    EXPECT_EQ(PathKey_Hash(&w, 1), 0u);
    paths.push_back({w});
  }
  paths.push_back({});

  PathHashMap<Value> map(8);
  g_released = 0;
  map.release = [](PathKey*, Value*) { ++g_released; };
  std::map<Path, Value> ref;
  int expectedReleases = 0;
  std::uniform_int_distribution<size_t> pick(0, paths.size() - 1);
  std::uniform_int_distribution<int> op(0, 9);
  for (int i = 0; i < 20000; ++i) {
    const Path& p = paths[pick(rng)];
    const int o = op(rng);
    if (o < 5) {
      if (ref.count(p) != 0) ++expectedReleases;  // a replaced entry is released once
      map.Insert(PathKey::Copy(p.data(), static_cast<int32_t>(p.size())), Value{i, -i});
      ref[p] = Value{i, -i};
    } else if (o < 7) {
      const bool had = ref.erase(p) == 1;
      if (had) ++expectedReleases;
      EXPECT_EQ(map.Remove(p.data(), static_cast<int32_t>(p.size())), had);
    } else {
      const int32_t slot = map.Find(p.data(), static_cast<int32_t>(p.size()));
      auto it = ref.find(p);
      ASSERT_EQ(slot >= 0, it != ref.end());
      if (slot >= 0) { EXPECT_EQ(map.slots[slot].value.a, it->second.a); }
    }
    ASSERT_EQ(map.count, static_cast<int32_t>(ref.size()));
    ASSERT_EQ(g_released, expectedReleases);
  }
  const int32_t left = map.count;
  map.Clear();
  EXPECT_EQ(g_released, expectedReleases + left);
  EXPECT_EQ(map.count, 0);
}

TEST(SequencePathHashMap, InsertingAnExistingPathReplacesItAndReleasesTheOldEntryOnce) {
  PathHashMap<Value> map(8);
  g_released = 0;
  map.release = [](PathKey*, Value*) { ++g_released; };
  const uint64_t path[] = {0x10, 0x20};
  PathKey key = PathKey::Copy(path, 2);
  map.Insert(std::move(key), Value{1, 1});
  EXPECT_EQ(key.count, 0);  // the caller's key is consumed
  EXPECT_EQ(key.items, nullptr);
  map.Insert(PathKey::Copy(path, 2), Value{2, 2});
  EXPECT_EQ(map.count, 1);
  EXPECT_EQ(g_released, 1);
  EXPECT_EQ(map.FindValue(path, 2)->a, 2);
  // A map of capacity 8 holding 5 entries doubles on the next insertion.
  for (uint64_t i = 0; i < 4; ++i) {
    const uint64_t p[] = {i + 100};
    map.Insert(PathKey::Copy(p, 1), Value{0, 0});
  }
  EXPECT_EQ(map.capacity, 8);
  const uint64_t p6[] = {999};
  map.Insert(PathKey::Copy(p6, 1), Value{0, 0});
  EXPECT_EQ(map.capacity, 16);
  EXPECT_EQ(map.FindValue(path, 2)->a, 2);
}

TEST(SequencePathStack, PathsPushedOnTheWayDownAreKeysOfTheMap) {
  SequencePathStack stack;
  stack.Pop();  // popping an empty stack leaves it empty
  EXPECT_EQ(stack.Count(), 0);
  int a = 0, b = 0, c = 0;
  auto* pa = reinterpret_cast<const ZRObjectBase*>(&a);
  auto* pb = reinterpret_cast<const ZRObjectBase*>(&b);
  auto* pc = reinterpret_cast<const ZRObjectBase*>(&c);
  PathHashMap<Value> map(8);
  stack.Push(pa);
  stack.Push(pb);
  map.Insert(stack.Copy(), Value{1, 0});
  stack.Pop();
  stack.Push(pc);
  map.Insert(stack.Copy(), Value{2, 0});
  EXPECT_EQ(map.count, 2);
  EXPECT_EQ(map.FindValue(stack.items.data(), stack.Count())->a, 2);
  stack.Pop();
  stack.Push(pb);
  EXPECT_EQ(map.FindValue(stack.items.data(), stack.Count())->a, 1);
  stack.Pop();
  EXPECT_EQ(map.FindValue(stack.items.data(), stack.Count()), nullptr);  // the shorter path is another key
  PathKey copy = stack.Copy();
  PathKey other;
  PathKey::Assign(&other, copy);
  EXPECT_EQ(other.count, 1);
  EXPECT_NE(other.items, copy.items);
  EXPECT_EQ(other.items[0], copy.items[0]);
}

}  // namespace
