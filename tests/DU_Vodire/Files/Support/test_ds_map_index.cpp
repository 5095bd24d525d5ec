// The map's hash index: keys place by the same hash as DS_HashValue whatever
// their length, deleted entries are reused and swept out so the index does not
// grow with churn, and a deleted pair lets go of what it holds (strings a few
// deletions later, arrays at once).
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "DU_Vodire/Files/Function/test_ds_util.h"

namespace {

using namespace dstest;

using DsMapIndex = DsTest;

// Iteration order is bucket by bucket (the hash's low bits), so a map with 2^20
// buckets walks its keys in the order of 20 bits of the hash the map computed.
void ExpectWalkFollowsHash(const std::vector<Val>& keys) {
  CDS_Map map(1 << 20);
  std::vector<std::pair<uint32_t, size_t>> expected;
  for (size_t i = 0; i < keys.size(); ++i) {
    Val v = N(static_cast<double>(i));
    ASSERT_TRUE(map.Add(&keys[i].v, &v.v)) << i;
    expected.emplace_back(DS_HashValue(&keys[i].v) & map.m_mask, i);
  }
  std::stable_sort(expected.begin(), expected.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<size_t> walked;
  map.ForEach([&](DsMapPair* p) { walked.push_back(static_cast<size_t>(p->value.val)); });
  ASSERT_EQ(walked.size(), keys.size());
  for (size_t i = 0; i < walked.size(); ++i) EXPECT_EQ(walked[i], expected[i].second) << "position " << i;
  for (size_t i = 0; i < keys.size(); ++i) {
    const DsMapPair* p = map.Find(&keys[i].v);
    ASSERT_NE(p, nullptr) << i;
    EXPECT_EQ(p->value.val, static_cast<double>(i));
  }
}

TEST_F(DsMapIndex, StringKeysOfEveryLengthPlaceByTheSharedHash) {
  // Every length up to 40 (whole eight-byte steps and every tail), bytes above
  // 0x7F and embedded zero bytes included.
  std::vector<Val> keys;
  for (int len = 0; len <= 40; ++len) {
    for (int variant = 0; variant < (len == 0 ? 1 : 3); ++variant) {
      std::string text;
      for (int i = 0; i < len; ++i) text.push_back(static_cast<char>((i * 37 + variant * 101 + len) & 0xFF));
      if (variant == 2 && len > 3) text[len / 2] = '\0';
      keys.push_back(S(text));
    }
  }
  ExpectWalkFollowsHash(keys);
}

TEST_F(DsMapIndex, KeysWithTheSameHashAreToldApartByEveryByte) {
  // Five bytes that are the CRC polynomial (bit-reflected) change no CRC when
  // xored into a text anywhere: such twins share hash and place word, so only
  // the comparison of their texts tells them apart, wherever they differ.
  const unsigned char kPolynomial[5] = {0x41, 0x06, 0x71, 0xDB, 0x01};
  CDS_Map map;
  std::vector<std::pair<Val, double>> pairs;
  for (int len = 5; len <= 40; ++len) {
    std::string base;
    for (int i = 0; i < len; ++i) base.push_back(static_cast<char>('a' + (i * 7 + len) % 26));
    Val original = S(base);
    Val v = N(len * 100.0);
    ASSERT_TRUE(map.Add(&original.v, &v.v));
    pairs.emplace_back(original, len * 100.0);
    for (int at = 0; at + 5 <= len; ++at) {
      std::string twin = base;
      for (int i = 0; i < 5; ++i) twin[at + i] = static_cast<char>(twin[at + i] ^ kPolynomial[i]);
      Val k = S(twin);
      ASSERT_EQ(DS_HashValue(&k.v), DS_HashValue(&original.v)) << len << " " << at;
      Val w = N(len * 100.0 + at + 1);
      ASSERT_TRUE(map.Add(&k.v, &w.v)) << len << " " << at;
      pairs.emplace_back(k, len * 100.0 + at + 1);
    }
  }
  EXPECT_EQ(map.Size(), static_cast<int32_t>(pairs.size()));
  for (const auto& [key, value] : pairs) {
    const DsMapPair* p = map.Find(&key.v);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->value.val, value);
  }
  // Deleting every other pair leaves its twins in place.
  for (size_t i = 0; i < pairs.size(); i += 2) map.Delete(&pairs[i].first.v);
  for (size_t i = 0; i < pairs.size(); ++i) {
    const DsMapPair* p = map.Find(&pairs[i].first.v);
    EXPECT_EQ(p != nullptr, i % 2 == 1) << i;
  }
}

TEST_F(DsMapIndex, NumberKeysPlaceByTheSharedHash) {
  const double kValues[] = {0.0, -1.0, 0.5, 1e300, -1e-300,
                            std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(), 123456789.25, 4294967296.0, -7.75};
  std::vector<Val> keys;
  for (double d : kValues) keys.push_back(N(d));
  keys.push_back(N(std::numeric_limits<double>::quiet_NaN()));
  keys.push_back(I32(-12));
  keys.push_back(I64(int64_t{1} << 40));
  keys.push_back(B(true));  // the key 1
  ExpectWalkFollowsHash(keys);
}

TEST_F(DsMapIndex, ChurnReusesDeletedEntriesWithoutGrowingTheIndex) {
  // Adding and deleting the same number of keys again and again keeps the
  // index within twice the size the live pairs need (deleted entries are swept
  // out rather than piling up); keys never added stay absent.
  CDS_Map map;
  uint32_t maskAfterFirstRound = 0;
  for (int round = 0; round < 60; ++round) {
    for (int i = 0; i < 500; ++i) {
      Val k = S("r" + std::to_string(round) + "_" + std::to_string(i));
      Val v = N(i);
      ASSERT_TRUE(map.Add(&k.v, &v.v));
    }
    if (round == 0) maskAfterFirstRound = map.m_indexMask;
    ASSERT_EQ(map.Size(), 500);
    for (int i = 0; i < 500; ++i) {
      Val k = S("r" + std::to_string(round) + "_" + std::to_string(i));
      ASSERT_NE(map.Find(&k.v), nullptr) << round << " " << i;
      Val earlier = S("r" + std::to_string(round == 0 ? 99 : round - 1) + "_" + std::to_string(i));
      EXPECT_EQ(map.Find(&earlier.v), nullptr) << round << " " << i;
      map.Delete(&k.v);
      EXPECT_EQ(map.Find(&k.v), nullptr);
    }
    ASSERT_EQ(map.Size(), 0);
  }
  EXPECT_LE(map.m_indexMask, 2 * maskAfterFirstRound + 1);
  EXPECT_LE(map.m_indexGone, (map.m_indexMask + 1) / 2);
  // Only half deleted: the survivors are all still there after the index is
  // swept by later additions.
  for (int i = 0; i < 400; ++i) {
    Val k = N(i);
    map.Add(&k.v, &k.v);
  }
  for (int i = 0; i < 400; i += 2) {
    Val k = N(i);
    map.Delete(&k.v);
  }
  for (int i = 1000; i < 1400; ++i) {
    Val k = N(i);
    map.Add(&k.v, &k.v);
  }
  for (int i = 0; i < 1400; ++i) {
    Val k = N(i);
    const bool present = i >= 1000 || (i < 400 && i % 2 == 1);
    EXPECT_EQ(map.Find(&k.v) != nullptr, present) << i;
  }
  EXPECT_EQ(map.Size(), 600);
}

TEST_F(DsMapIndex, DeletedPairsLetGoOfWhatTheyHold) {
  // Strings: the map's reference goes with the deletions that follow, at the
  // latest when the map is cleared or destroyed. Arrays: at once.
  Val key = S(std::string("a key long enough to be a block of its own"));
  Val text = S(std::string("a value text"));
  Val array = A({N(1), N(2)});
  const int32_t keyCount = key.v.pRefString->refCount;
  const int32_t arrayCount = array.v.pRefArray->refCount;
  {
    CDS_Map map;
    map.Add(&key.v, &text.v);
    Val arrayKey = S("array");
    map.Add(&arrayKey.v, &array.v);
    EXPECT_EQ(key.v.pRefString->refCount, keyCount + 1);
    EXPECT_EQ(array.v.pRefArray->refCount, arrayCount + 1);
    map.Delete(&arrayKey.v);
    EXPECT_EQ(array.v.pRefArray->refCount, arrayCount);
    map.Delete(&key.v);
    EXPECT_EQ(map.Find(&key.v), nullptr);
    EXPECT_EQ(map.Size(), 0);
    // Many more deletions: the early ones' strings are let go on the way.
    for (int i = 0; i < 40; ++i) {
      Val k = N(i);
      map.Add(&k.v, &text.v);
      map.Delete(&k.v);
    }
    EXPECT_EQ(key.v.pRefString->refCount, keyCount);
    map.Add(&key.v, &text.v);
    map.Delete(&key.v);
  }
  EXPECT_EQ(key.v.pRefString->refCount, keyCount);
  EXPECT_EQ(text.v.pRefString->refCount, 1);
  // Clearing lets go too, and the map is usable afterwards.
  CDS_Map map;
  map.Add(&key.v, &text.v);
  map.Delete(&key.v);
  map.Clear();
  EXPECT_EQ(key.v.pRefString->refCount, keyCount);
  map.Add(&key.v, &text.v);
  EXPECT_NE(map.Find(&key.v), nullptr);
}

}  // namespace

namespace {

// The walk of a map as (key text, value) pairs.
std::vector<std::pair<std::string, double>> Walk(const CDS_Map* map) {
  std::vector<std::pair<std::string, double>> out;
  map->ForEach([&](DsMapPair* p) { out.emplace_back(p->key.pRefString->text, p->value.val); });
  return out;
}

// A map of `n` pairs keyed "k0".."k{n-1}" made as a script makes one, by index.
int32_t MakeMap(int32_t n, double base) {
  const int32_t index = DS_CreateMap();
  CDS_Map* map = DS_GetMap(index);
  for (int32_t i = 0; i < n; ++i) {
    Val k = S("k" + std::to_string(i));
    Val v = N(base + i);
    map->Add(&k.v, &v.v);
  }
  return index;
}

}  // namespace

// Map records and their storage go back to a spare store when a map is destroyed
// and serve the next maps: those walk, find and count exactly as maps made from
// nothing, hold nothing of the maps before them, and take the lowest free index.
TEST_F(DsMapIndex, StorageOfDestroyedMapsServesNewMapsUnchanged) {
  const std::vector<int32_t> sizes = {0, 1, 7, 8, 9, 16, 17, 100};
  std::vector<std::vector<std::pair<std::string, double>>> walks;
  std::vector<int32_t> first;
  for (int32_t n : sizes) {
    first.push_back(MakeMap(n, 0));
    walks.push_back(Walk(DS_GetMap(first.back())));
    ASSERT_EQ(walks.back().size(), static_cast<size_t>(n));
  }
  for (int32_t index : first) DS_DestroyMap(index);
  // Made again in the other order, with other values: the same walks of keys.
  std::vector<int32_t> second(sizes.size());
  for (size_t i = sizes.size(); i-- > 0;) second[i] = MakeMap(sizes[i], 1000);
  std::vector<int32_t> indices = second;
  std::sort(indices.begin(), indices.end());
  std::vector<int32_t> lowest = first;
  std::sort(lowest.begin(), lowest.end());
  EXPECT_EQ(indices, lowest);
  for (size_t i = 0; i < sizes.size(); ++i) {
    SCOPED_TRACE(sizes[i]);
    CDS_Map* map = DS_GetMap(second[i]);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->Size(), sizes[i]);
    const auto walk = Walk(map);
    ASSERT_EQ(walk.size(), walks[i].size());
    for (size_t k = 0; k < walk.size(); ++k) {
      EXPECT_EQ(walk[k].first, walks[i][k].first);
      EXPECT_EQ(walk[k].second, walks[i][k].second + 1000);
    }
    Val absent = S("k" + std::to_string(sizes[i]));
    EXPECT_EQ(map->Find(&absent.v), nullptr);
  }
  for (int32_t index : second) DS_DestroyMap(index);
  // A cleared map reused in place.
  const int32_t index = MakeMap(9, 0);
  CDS_Map* map = DS_GetMap(index);
  map->Clear();
  EXPECT_EQ(map->Size(), 0);
  EXPECT_EQ(map->FindFirst(), nullptr);
  Val k = S("k3");
  Val v = N(5);
  map->Add(&k.v, &v.v);
  ASSERT_EQ(Walk(map).size(), 1u);
  EXPECT_EQ(Walk(map)[0].second, 5);
  DS_DestroyMap(index);
}

// A pair added with its hash worked out beforehand and no lookup walks and finds
// as one added by Add.
TEST_F(DsMapIndex, AddNewMatchesAdd) {
  CDS_Map added, fresh;
  for (int32_t i = 0; i < 40; ++i) {
    Val k = i % 3 == 0 ? N(i * 1.5) : S("key" + std::to_string(i));
    Val v = N(i);
    ASSERT_TRUE(added.Add(&k.v, &v.v));
    fresh.AddNew(&k.v, CDS_Map::HashOf(&k.v), &v.v);
  }
  std::vector<double> a, b;
  added.ForEach([&](DsMapPair* p) { a.push_back(p->value.val); });
  fresh.ForEach([&](DsMapPair* p) { b.push_back(p->value.val); });
  EXPECT_EQ(a, b);
  for (int32_t i = 0; i < 40; ++i) {
    Val k = i % 3 == 0 ? N(i * 1.5) : S("key" + std::to_string(i));
    const DsMapPair* p = fresh.Find(&k.v);
    ASSERT_NE(p, nullptr) << i;
    EXPECT_EQ(p->value.val, i);
  }
}

namespace {

// A pair as a walk shows it: the key (text, or number) and the value.
std::string Describe(const DsMapPair* p) {
  auto one = [](const RValue& v) {
    if ((v.kind & KIND_MASK) == VALUE_STRING) return std::string("'") + v.pRefString->text + "'";
    return std::to_string(v.val) + "/" + std::to_string(v.kind & KIND_MASK);
  };
  return one(p->key) + "=" + one(p->value);
}

std::vector<std::string> Walked(const CDS_Map& map) {
  std::vector<std::string> out;
  map.ForEach([&](DsMapPair* p) { out.push_back(Describe(p)); });
  return out;
}

// Everything a script can see of a map: its walk, first and last, the chain of
// next pairs from the first, and each key found with its value.
void ExpectSameMaps(const CDS_Map& a, const CDS_Map& b, const std::vector<Val>& keys) {
  EXPECT_EQ(a.Size(), b.Size());
  EXPECT_EQ(Walked(a), Walked(b));
  ASSERT_EQ(a.FindFirst() == nullptr, b.FindFirst() == nullptr);
  if (a.FindFirst() == nullptr) return;
  EXPECT_EQ(Describe(a.FindFirst()), Describe(b.FindFirst()));
  EXPECT_EQ(Describe(a.FindLast()), Describe(b.FindLast()));
  std::vector<std::string> chainA, chainB;
  for (const DsMapPair* p = a.FindFirst(); p != nullptr; p = a.FindNext(&p->key)) chainA.push_back(Describe(p));
  for (const DsMapPair* p = b.FindFirst(); p != nullptr; p = b.FindNext(&p->key)) chainB.push_back(Describe(p));
  EXPECT_EQ(chainA, chainB);
  for (const Val& k : keys) {
    const DsMapPair* pa = a.Find(&k.v);
    const DsMapPair* pb = b.Find(&k.v);
    ASSERT_EQ(pa == nullptr, pb == nullptr);
    if (pa != nullptr) {
      EXPECT_EQ(Describe(pa), Describe(pb));
    }
  }
}

}  // namespace

// Values to move into a map: copies with their own references.
std::vector<RValue> Moved(const std::vector<Val>& values) {
  std::vector<RValue> out(values.size());
  for (size_t i = 0; i < values.size(); ++i) RValue_Copy(&out[i], &values[i].v);
  return out;
}

// Pairs written into a new map in one go walk, find, grow and shrink exactly as
// the same pairs added one by one, whatever the bucket count (one bucket keeps
// insertion order, eight put later keys before earlier ones), for every count
// around the most written at once, on fresh storage and on storage of destroyed
// maps, with keys referenced or lasting; the values' references pass to the map
// and go with it, lasting keys are never let go.
TEST_F(DsMapIndex, PairsAddedInOneGoMatchPairsAddedOneByOne) {
  std::vector<Val> pool;
  for (int i = 0; i < 12; ++i) {
    if (i % 4 == 3)
      pool.push_back(N(i * 2.5 - 7));
    else
      pool.push_back(S(i % 2 == 0 ? "type" + std::to_string(i) : "k" + std::to_string(i * 31)));
  }
  // A second reference to each key: a reference wrongly let go shows as a count
  // one lower rather than a freed key.
  const std::vector<Val> held = pool;
  auto keyRefs = [&] {
    std::vector<int32_t> refs;
    for (const Val& k : pool)
      refs.push_back((k.v.kind & KIND_MASK) == VALUE_STRING ? k.v.pRefString->refCount : -1);
    return refs;
  };
  const std::vector<int32_t> keyRefsBefore = keyRefs();
  Val text = S("127.0.0.1");
  Val ref = K(codetest::Ref(0x08000001u, 4));  // a reference, as a buffer's
  const int32_t textRefsBefore = text.v.pRefString->refCount;
  for (int round = 0; round < 2; ++round) {
    // 0: keys referenced; 1: lasting; 2: with their layout planned beforehand;
    // 3: with a layout planned for another bucket count (not used).
    for (int mode = 0; mode < 4; ++mode) {
      const bool lasting = mode != 0;
      for (int32_t buckets : {1, 8, 256, 1 << 20}) {
        for (uint32_t count = 0; count <= 9; ++count) {
          SCOPED_TRACE(testing::Message() << "round " << round << ", mode " << mode << ", buckets " << buckets
                                          << ", pairs " << count);
          std::vector<const RValue*> keys;
          std::vector<uint32_t> hashes;
          std::vector<Val> values;
          for (uint32_t i = 0; i < count; ++i) {
            const Val& k = pool[(i * 5 + count) % pool.size()];
            keys.push_back(&k.v);
            hashes.push_back(CDS_Map::HashOf(&k.v));
            values.push_back(i == 2 ? text : i == 4 ? ref : N(i + 0.5));
          }
          auto* one = new CDS_Map(buckets);
          auto* all = new CDS_Map(buckets);
          for (uint32_t i = 0; i < count; ++i) one->AddNew(keys[i], hashes[i], &values[i].v);
          CDS_Map::PairsLayout layout;
          const uint32_t planMask = mode == 3 ? (all->m_mask == 7 ? 255 : 7) : all->m_mask;
          EXPECT_EQ(CDS_Map::PlanPairs(&layout, count, keys.data(), hashes.data(), planMask), count <= 7);
          const CDS_Map::PairsLayout* given = mode >= 2 ? &layout : nullptr;
          std::vector<RValue> moved = Moved(values);
          all->AddNewPairs(count, keys.data(), hashes.data(), moved.data(), lasting, given);
          for (const RValue& v : moved) EXPECT_EQ(v.kind & KIND_MASK, static_cast<uint32_t>(VALUE_UNDEFINED));
          ExpectSameMaps(*one, *all, pool);
          // Later changes: more pairs, deletions (gaps in the order), values and
          // keys replaced, more pairs.
          for (size_t i = 0; i < pool.size(); i += 2) {
            Val v = N(100.0 + static_cast<double>(i));
            EXPECT_EQ(one->Add(&pool[i].v, &v.v), all->Add(&pool[i].v, &v.v));
          }
          ExpectSameMaps(*one, *all, pool);
          for (size_t i = 0; i < pool.size(); i += 3) {
            one->Delete(&pool[i].v);
            all->Delete(&pool[i].v);
          }
          ExpectSameMaps(*one, *all, pool);
          for (size_t i = 1; i < pool.size(); i += 2) {
            Val v = N(200.0 + static_cast<double>(i));
            one->Set(&pool[i].v, &v.v);
            all->Set(&pool[i].v, &v.v);
          }
          ExpectSameMaps(*one, *all, pool);
          delete one;
          // Destroyed untouched, and destroyed after the changes.
          auto* fresh = new CDS_Map(buckets);
          moved = Moved(values);
          fresh->AddNewPairs(count, keys.data(), hashes.data(), moved.data(), lasting, given);
          EXPECT_EQ(fresh->Size(), static_cast<int32_t>(count));
          delete fresh;
          delete all;
          EXPECT_EQ(text.v.pRefString->refCount, textRefsBefore + (count > 2 ? 1 : 0));  // `values` holds one
          EXPECT_EQ(keyRefs(), keyRefsBefore);
        }
      }
    }
  }
  // Into a map that holds pairs already: added after them, as AddNew adds.
  CDS_Map one, all;
  Val first = S("first");
  Val v0 = N(0);
  one.Add(&first.v, &v0.v);
  all.Add(&first.v, &v0.v);
  const RValue* keys[] = {&pool[0].v, &pool[1].v, &pool[3].v};
  const uint32_t hashes[] = {CDS_Map::HashOf(keys[0]), CDS_Map::HashOf(keys[1]), CDS_Map::HashOf(keys[2])};
  const std::vector<Val> values = {v0, text, ref};
  for (int i = 0; i < 3; ++i) one.AddNew(keys[i], hashes[i], &values[i].v);
  std::vector<RValue> moved = Moved(values);
  all.AddNewPairs(3, keys, hashes, moved.data(), true);
  ExpectSameMaps(one, all, pool);
}
