// Data-structure tables, lists, maps, stacks, queues and priority queues:
// index reuse, ds_exists, map key hashing and iteration order, the list and
// map built-ins with their errors, nested destruction (cycles included), self
// copies, queue compaction, priority ties and the C-level map operations.
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <thread>

#include "DU_Vodire/Files/Function/test_ds_util.h"

namespace {

using namespace dstest;

using DsTables = DsTest;
using DsMaps = DsTest;
using DsLists = DsTest;
using DsNested = DsTest;
using DsQueues = DsTest;

// ---------------------------------------------------------------- tables

TEST_F(DsTables, FreedIndicesAreReusedLowestFirstAndCountsNeverShrink) {
  // The index checks rely on an empty list table at the start: the first list gets index 0 and the
  // second gets 1.
  Val a = Ds("ds_list_create", {});
  Val b = Ds("ds_list_create", {});
  EXPECT_EQ(a.v.kind, VALUE_REF);
  // The upper 32 bits of a reference's 64-bit payload hold its type tag. The cast to unsigned
  // before the shift keeps sign bits from being dragged in.
  EXPECT_EQ(static_cast<uint32_t>(static_cast<uint64_t>(a.v.v64) >> 32), REFTYPE_DS_LIST);
  EXPECT_EQ(IndexOf(a), 0);
  EXPECT_EQ(IndexOf(b), 1);
  Ds("ds_list_destroy", {a});
  // Slot 0 is free and slot 1 is still live, so the new list must take 0 and not open slot 2.
  Val c = Ds("ds_list_create", {});
  EXPECT_EQ(IndexOf(c), 0);
  Ds("ds_list_destroy", {c});
  Ds("ds_list_destroy", {b});
  // count is a high-water mark: two slots were opened, so it stays 2 after both lists are gone.
  // Only live drops to 0, and lastLive becomes -1 because no slot is occupied.
  EXPECT_EQ(g_DsLists.count, 2);
  const DsTableStats stats = DS_GetTableStats(DS_KIND_LIST);
  EXPECT_EQ(stats.live, 0);
  EXPECT_EQ(stats.lastLive, -1);
  EXPECT_EQ(stats.count, 2);
  // Destroying a freed list in range does nothing; other kinds report it.
  Ds("ds_list_destroy", {N(1)});
  // The second destroy of the same handle has to raise. Only the fragment naming the kind is
  // compared, so the rest of the message does not matter to this test.
  Val s = Ds("ds_stack_create", {});
  Ds("ds_stack_destroy", {s});
  EXPECT_NE(Err([&] { Ds("ds_stack_destroy", {s}); }).find("invalid reference to (ds_stack)"), std::string::npos);
}

// 17 is one more than a block of 16, so the capacity must be the next multiple, 32, while count
// still tells how many slots were handed out.
TEST_F(DsTables, TablesGrowBySixteen) {
  for (int i = 0; i < 17; ++i) DS_CreateStack();
  EXPECT_EQ(g_DsStacks.count, 17);
  EXPECT_EQ(g_DsStacks.capacity, 32);
}

TEST_F(DsTables, ExistsChecksKindIndexAndLiveness) {
  Val list = Ds("ds_list_create", {});
  Val map = Ds("ds_map_create", {});
  // One row of the table below: the handle passed as the first argument, the kind passed as the
  // second, and whether ds_exists must say yes.
  struct Case {
    Val handle;
    double kind;
    bool expected;
  };
  // The list and the map both sit at index 0 in their own tables, so an index alone cannot tell
  // them apart: a map reference asked about as a list must fail. The kinds 0 and 7 name no table,
  // and strings or undefined are no handles. All of these answer false and none of them raises an
  // error.
  const std::vector<Case> cases = {
      {list, DS_KIND_LIST, true},
      {H(REFTYPE_DS_MAP, 0), DS_KIND_LIST, false},  // a map reference with the same index
      {map, DS_KIND_MAP, true},
      {N(0), DS_KIND_LIST, true},  // plain numbers are indices
      {N(0), DS_KIND_GRID, false},
      {N(5), DS_KIND_LIST, false},
      {N(-1), DS_KIND_LIST, false},
      {list, 0, false},
      {list, 7, false},
      {S("zero"), DS_KIND_LIST, false},
      {U(), DS_KIND_LIST, false},
  };
  for (const Case& c : cases) {
    Val r = Ds("ds_exists", {c.handle, N(c.kind)});
    // The kind is checked separately because a plain number 1 or 0 would pass the comparison below
    // just as well.
    EXPECT_EQ(r.Kind(), VALUE_BOOL);
    EXPECT_EQ(r.Real() > 0.5, c.expected) << TextOf(&c.handle.v) << " kind " << c.kind;
  }
  // The index is still within the table's count after this, so the false answer can only come from
  // the slot no longer being live.
  Ds("ds_list_destroy", {list});
  EXPECT_EQ(Ds("ds_exists", {list, N(DS_KIND_LIST)}).Real(), 0.0);
}

TEST_F(DsTables, AllBuiltinsAreRegistered) {
  // The function table is emptied first, so that the count afterwards covers the data structure
  // built-ins alone. kDsBuiltinCount has to be kept in step whenever one is added or removed.
  Function_Clear();
  DS_RegisterFunctions();
  EXPECT_EQ(Function_Count(), kDsBuiltinCount);
  int32_t id;
  for (const char* name : {"ds_grid_get", "ds_map_secure_load_buffer", "ds_priority_read", "ds_exists"})
    EXPECT_TRUE(Function_Find(name, &id)) << name;
}

TEST_F(DsTables, BadHandlesRaiseTheArgumentErrors) {
  // This map has index 0 while no list exists. A plain number out of range is reported with the
  // table's limit, here 0. The map handle is reported as the wrong type, not as a missing list 0.
  Val map = Ds("ds_map_create", {});
  EXPECT_EQ(Err([&] { Ds("ds_list_size", {N(3)}); }),
            "ds_list_size argument 1 invalid reference to (ds_list) - requested 3 max is 0");
  EXPECT_EQ(Err([&] { Ds("ds_list_size", {map}); }),
            "ds_list_size argument 1 incorrect type (ds_map) expecting a ds_list");
  // The C-level getter knows no script function or argument number, so its error text is a general
  // one.
  EXPECT_EQ(Err([&] { DS_GetList(4); }), "Data structure with index does not exist.");
}

TEST_F(DsTables, FreeAllDestroysEverythingAndResetsAsyncLoad) {
  // The counter is static so that the lambda below can reach it without a capture: only a
  // captureless lambda converts to a plain function pointer. Being static it outlives one run of
  // the test, hence the explicit reset to 0.
  static int resets = 0;
  resets = 0;
  g_pDsResetAsyncLoad = [] { ++resets; };
  DS_CreateList();
  DS_CreateMap();
  DS_CreateStack();
  DS_CreateQueue();
  DS_CreatePriority();
  DS_CreateGridIndex(2, 2);
  DS_FreeAll();
  // The hook is removed before the checks, so a later DS_FreeAll does not run this test's counter.
  g_pDsResetAsyncLoad = nullptr;
  EXPECT_EQ(resets, 1);
  // One structure of each kind was made, so each table must show no live entry but a count of 1.
  // The loop needs the kind constants to be consecutive from map to priority.
  for (int kind = DS_KIND_MAP; kind <= DS_KIND_PRIORITY; ++kind) {
    EXPECT_EQ(DS_GetTableStats(kind).live, 0) << kind;
    EXPECT_EQ(DS_GetTableStats(kind).count, 1) << kind;
  }
}

// ---------------------------------------------------------------- maps

TEST_F(DsMaps, KeysOfEveryKindHashAndMatchByTheComparison) {
  double negZero = -0.0;
  int dummy = 0;
  // One row stores a key and probes with another; found tells whether the two must count as the
  // same key.
  struct Case {
    const char* name;
    Val stored;
    Val probe;
    bool found;
  };
  // Numbers match across real, int32, int64 and bool, and a reference matches its bare index, but
  // a digit string is not a number. Maps are stricter than list searches: 1.0 + 1e-9 passes for
  // 1.0 in a list at the default precision, and -0.0 == 0.0 holds in C++, yet as map keys both
  // pairs differ.
  const std::vector<Case> cases = {
      {"number/int32", N(5), I32(5), true},
      {"number/int64", N(5), I64(5), true},
      {"number/bool", N(1), B(true), true},
      {"number/string digit", N(1), S("1"), false},
      {"zero/negative zero", N(0.0), N(negZero), false},
      {"near numbers", N(1.0), N(1.0 + 1e-9), false},
      {"string", S("key"), S("key"), true},
      {"string case", S("key"), S("Key"), false},
      {"empty string", S(""), S(""), true},
      {"undefined", U(), U(), true},
      {"ptr", K(codetest::Ptr(&dummy)), K(codetest::Ptr(&dummy)), true},
      {"ref", H(REFTYPE_DS_LIST, 3), H(REFTYPE_DS_LIST, 3), true},
      {"ref/number", H(REFTYPE_DS_LIST, 3), N(3), true},
      {"array", A({N(1)}), A({N(1)}), false},  // another array
  };
  for (const Case& c : cases) {
    Val map = Ds("ds_map_create", {});
    EXPECT_EQ(Ds("ds_map_add", {map, c.stored, N(7)}).Real(), 1.0) << c.name;
    EXPECT_EQ(Ds("ds_map_exists", {map, c.probe}).Real(), c.found ? 1.0 : 0.0) << c.name;
    // The lookup has to agree with ds_map_exists: the stored 7 when the key matches, undefined and
    // no error when it does not.
    Val found = Ds("ds_map_find_value", {map, c.probe});
    if (c.found)
      EXPECT_EQ(found.Real(), 7.0) << c.name;
    else
      EXPECT_EQ(found.Kind(), VALUE_UNDEFINED) << c.name;
    Ds("ds_map_destroy", {map});
  }
  // The same array value finds itself.
  Val arr = A({N(1)});
  Val map = Ds("ds_map_create", {});
  Ds("ds_map_add", {map, arr, N(1)});
  EXPECT_EQ(Ds("ds_map_exists", {map, arr}).Real(), 1.0);
}

TEST_F(DsMaps, HashValuesFollowTheKeyKind) {
  // The empty string and undefined have fixed hash values, and they differ, so both can serve as
  // keys without sharing a hash.
  Val s = S("");
  EXPECT_EQ(DS_HashValue(&s.v), 0xFFFFFFFFu);
  Val u = U();
  EXPECT_EQ(DS_HashValue(&u.v), 0u);
  // Keys that count as equal must hash alike, or a lookup would search the wrong place and miss:
  // real 5, int32 5 and int64 5 share one hash, as do true and 1. The string "5" is a different
  // key and gets a different hash.
  Val n = N(5), i = I32(5), l = I64(5), b = B(true), one = N(1);
  EXPECT_EQ(DS_HashValue(&n.v), DS_HashValue(&i.v));
  EXPECT_EQ(DS_HashValue(&n.v), DS_HashValue(&l.v));
  EXPECT_EQ(DS_HashValue(&b.v), DS_HashValue(&one.v));
  Val t = S("5");
  EXPECT_NE(DS_HashValue(&t.v), DS_HashValue(&n.v));
}

TEST_F(DsMaps, IterationIsBucketThenInsertionOrderAndFindNextWalksItOnce) {
  Val map = Ds("ds_map_create", {});
  std::vector<std::pair<uint32_t, std::string>> expected;
  // With 600 keys over 256 buckets, some buckets must hold several keys, so the order inside a
  // bucket is tested as well.
  for (int i = 0; i < 600; ++i) {
    const std::string key = "k" + std::to_string(i);
    Val k = S(key);
    Ds("ds_map_add", {map, k, N(i)});
    // The low eight bits of the hash pick one of the 256 buckets of a map created without a size.
    // This mask has to change if that default does.
    expected.emplace_back(DS_HashValue(&k.v) & 255u, key);
  }
  // The sort must be stable: keys of one bucket compare equal here and have to stay in the order
  // in which they were added.
  std::stable_sort(expected.begin(), expected.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> walked;
  // Each step looks the current key up again and asks for its successor; undefined marks the end.
  // This works as an end mark only because no undefined key was added.
  for (Val k = Ds("ds_map_find_first", {map}); k.Kind() != VALUE_UNDEFINED; k = Ds("ds_map_find_next", {map, k}))
    walked.push_back(k.Text());
  ASSERT_EQ(walked.size(), expected.size());
  for (size_t i = 0; i < walked.size(); ++i) EXPECT_EQ(walked[i], expected[i].second) << i;
  EXPECT_EQ(Ds("ds_map_find_last", {map}).Text(), expected.back().second);
  // Stepping back from the second key gives the first, and stepping back from the first gives
  // undefined. A key that is not in the map has no successor either.
  EXPECT_EQ(Ds("ds_map_find_previous", {map, S(expected[1].second)}).Text(), expected[0].second);
  EXPECT_EQ(Ds("ds_map_find_previous", {map, S(expected[0].second)}).Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(Ds("ds_map_find_next", {map, S("absent")}).Kind(), VALUE_UNDEFINED);
  Val empty = Ds("ds_map_create", {});
  EXPECT_EQ(Ds("ds_map_find_first", {empty}).Kind(), VALUE_UNDEFINED);
}

TEST_F(DsMaps, WalksSurviveDeletionsAndSeeLaterAdditions) {
  CDS_Map map;
  for (int i = 0; i < 300; ++i) {
    Val k = N(i);
    map.Add(&k.v, &k.v);
  }
  // Deleting the key just visited, as scripts do while they walk.
  std::set<double> visited;
  const DsMapPair* p = map.FindFirst();
  while (p != nullptr) {
    Val key(p->key);
    visited.insert(key.Real());
    // The successor must be found before the deletion, since an absent key has none. Its key is
    // kept as a separate value and looked up again afterwards, so the walk does not depend on the
    // pair pointer surviving Delete.
    const DsMapPair* next = map.FindNext(&key.v);
    Val nextKey = next != nullptr ? Val(next->key) : U();
    map.Delete(&key.v);
    p = next != nullptr ? map.Find(&nextKey.v) : nullptr;
  }
  EXPECT_EQ(visited.size(), 300u);
  EXPECT_EQ(map.Size(), 0);
  // Keys added after a walk take their place in bucket order.
  Val a = S("late"), b = N(7);
  map.Add(&b.v, &b.v);
  // A walk begins here, between the two additions, so that an iteration order remembered from it
  // would lack the key added next.
  EXPECT_NE(map.FindFirst(), nullptr);
  map.Add(&a.v, &a.v);
  int walked = 0;
  for (const DsMapPair* q = map.FindFirst(); q != nullptr; q = map.FindNext(&q->key)) ++walked;
  EXPECT_EQ(walked, 2);
  // The expected order is worked out from the hashes, not fixed. If both keys fell into one
  // bucket, the strict comparison gives false and the number comes first, which is right because
  // it was added first.
  const bool lateFirst = (DS_HashValue(&a.v) & 255u) < (DS_HashValue(&b.v) & 255u);
  Val first(map.FindFirst()->key);
  EXPECT_EQ(first.Kind(), lateFirst ? VALUE_STRING : VALUE_REAL);
}

TEST_F(DsMaps, ManyKeysStayConsistentThroughAddsAndDeletes) {
  // A reference model checks the hash index through growth and deletions.
  CDS_Map map;
  std::map<int, int> model;
  // The fixed seed makes each run repeat the same steps, so a failure can be reproduced. The
  // generator relies on unsigned arithmetic wrapping around.
  uint32_t x = 12345;
  for (int step = 0; step < 20000; ++step) {
    x = x * 1103515245u + 12345u;
    // Key and action are taken from shifted values because the lowest bits of such a generator
    // repeat after very few steps.
    const int key = static_cast<int>((x >> 8) % 3000);
    // Odd keys are stored as numbers and even ones as strings, so both hash paths share one map.
    // The check after the loop must build its keys by the same rule.
    Val k = (key % 2) ? N(key) : S(std::to_string(key));
    if ((x >> 4) % 3 == 0) {
      map.Delete(&k.v);
      model.erase(key);
    } else {
      Val v = N(step);
      // Add refuses a key that is present and keeps its old value, so the model changes only on
      // success. A key added at step 10 and again at step 50, with no deletion between, must still
      // hold 10.
      if (map.Add(&k.v, &v.v)) model[key] = step;
    }
  }
  EXPECT_EQ(map.Size(), static_cast<int32_t>(model.size()));
  for (int key = 0; key < 3000; ++key) {
    Val k = (key % 2) ? N(key) : S(std::to_string(key));
    const DsMapPair* p = map.Find(&k.v);
    auto it = model.find(key);
    // The comparison works both ways: a lost key fails, and so does one that should have been
    // deleted.
    ASSERT_EQ(p != nullptr, it != model.end()) << key;
    if (p) { EXPECT_EQ(p->value.val, it->second) << key; }
  }
}

TEST_F(DsMaps, NumberKeysThatCrowdTogetherStayFindableThroughDeletes) {
  // Runs of numbers, powers of two, their negatives and small fractions share
  // leading bits; every one must be found again (integers by every number
  // kind), also after the keys around it were deleted.
  std::vector<double> keys;
  for (int i = 0; i < 3000; ++i) keys.push_back(i * 1.5 + 0.25);
  for (int i = 0; i < 62; ++i) keys.push_back(std::ldexp(1.0, i));
  for (int i = 1; i < 2000; ++i) keys.push_back(static_cast<double>(i) * 1024.0);
  for (int i = 1; i < 500; ++i) keys.push_back(-static_cast<double>(i));
  for (int i = 1; i < 500; ++i) keys.push_back(1.0 / i);
  keys.push_back(std::numeric_limits<double>::infinity());
  keys.push_back(-std::numeric_limits<double>::infinity());
  CDS_Map map;
  std::map<double, int> model;
  for (size_t i = 0; i < keys.size(); ++i) {
    Val k = N(keys[i]);
    Val v = N(static_cast<double>(i));
    // The key groups overlap, so some additions are refused. 1.0 enters as two to the power 0 at
    // position 3000, and the later 1.0 / 1 leaves it at the value 3000.
    if (map.Add(&k.v, &v.v)) model[keys[i]] = static_cast<int>(i);
  }
  // Every third position is deleted. Position 3000 is one of them, so 1.0 disappears although it
  // occurs again later in the list, and the model follows because it erases by key too.
  for (size_t i = 0; i < keys.size(); i += 3) {
    Val k = N(keys[i]);
    map.Delete(&k.v);
    model.erase(keys[i]);
  }
  EXPECT_EQ(map.Size(), static_cast<int32_t>(model.size()));
  for (double key : keys) {
    Val k = N(key);
    const DsMapPair* p = map.Find(&k.v);
    auto it = model.find(key);
    ASSERT_EQ(p != nullptr, it != model.end()) << key;
    if (p == nullptr) continue;
    EXPECT_EQ(p->value.val, it->second) << key;
    // Only whole numbers that fit an int32 are probed as integers. Two to the power 30 passes,
    // while two to the power 31 would overflow the cast. Infinity equals its own floor, so the
    // size limit is what keeps it out.
    if (key == std::floor(key) && std::fabs(key) < 2e9) {
      Val k32 = I32(static_cast<int32_t>(key));
      Val k64 = I64(static_cast<int64_t>(key));
      // Pointers are compared, so the integer probes must reach the very same pair and not an
      // equal one stored twice.
      EXPECT_EQ(map.Find(&k32.v), p) << key;
      EXPECT_EQ(map.Find(&k64.v), p) << key;
    }
  }
  // The walk still sees every pair once.
  int32_t walked = 0;
  map.ForEach([&](DsMapPair*) { ++walked; });
  EXPECT_EQ(walked, map.Size());
}

TEST_F(DsMaps, AddSetReplaceAndTheirResults) {
  Val map = Ds("ds_map_create", {});
  // ds_map_add returns 1 for a new key. For an existing key it returns 0 and keeps the old value,
  // so "a" stays 1.
  EXPECT_EQ(Ds("ds_map_add", {map, S("a"), N(1)}).Real(), 1.0);
  EXPECT_EQ(Ds("ds_map_add", {map, S("a"), N(2)}).Real(), 0.0);
  EXPECT_EQ(Ds("ds_map_find_value", {map, S("a")}).Real(), 1.0);
  // ds_map_replace stores the value in either case. Its result tells whether the key was there
  // before: 0 for the first "b", 1 for the second.
  EXPECT_EQ(Ds("ds_map_replace", {map, S("b"), N(3)}).Real(), 0.0);
  EXPECT_EQ(Ds("ds_map_replace", {map, S("b"), N(4)}).Real(), 1.0);
  EXPECT_EQ(Ds("ds_map_find_value", {map, S("b")}).Real(), 4.0);
  EXPECT_EQ(Ds("ds_map_set_post", {map, S("c"), N(5)}).Real(), 5.0);  // absent: the new value
  EXPECT_EQ(Ds("ds_map_set_post", {map, S("c"), N(6)}).Real(), 5.0);  // the previous value
  EXPECT_EQ(Ds("ds_map_set_pre", {map, S("c"), N(7)}).Real(), 7.0);
  Ds("ds_map_set", {map, I32(9), S("nine")});
  EXPECT_EQ(Ds("ds_map_find_value", {map, N(9)}).Text(), "nine");
  // The four keys are "a", "b", "c" and 9. Deleting "a" leaves three, and deleting an absent key
  // changes nothing and raises nothing.
  EXPECT_EQ(Ds("ds_map_size", {map}).Real(), 4.0);
  Ds("ds_map_delete", {map, S("a")});
  Ds("ds_map_delete", {map, S("absent")});
  EXPECT_EQ(Ds("ds_map_size", {map}).Real(), 3.0);
  EXPECT_EQ(Ds("ds_map_empty", {map}).Real(), 0.0);
  Ds("ds_map_clear", {map});
  EXPECT_EQ(Ds("ds_map_empty", {map}).Real(), 1.0);
  EXPECT_EQ(Err([&] { Ds("ds_map_set", {map, K(codetest::Kind(VALUE_ITERATOR)), N(1)}); }),
            "Illegal key type for ds_map");
}

TEST_F(DsMaps, KeysAndValuesToArray) {
  Val map = Ds("ds_map_create", {});
  for (int i = 0; i < 3; ++i) Ds("ds_map_add", {map, N(i), N(i * 10)});
  Val ten = A({N(1), N(1), N(1), N(1), N(1), N(1), N(1), N(1), N(1), N(1)});
  // A given array is extended and not overwritten: the ten ones stay in front and the three keys
  // follow, which makes 13.
  Val keys = Ds("ds_map_keys_to_array", {map, ten});
  ASSERT_EQ(Length(keys), 13);
  std::vector<double> k = Numbers(keys);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(k[static_cast<size_t>(i)], 1.0);
  // The keys come in bucket order, which this test does not depend on, so they are compared as a
  // multiset.
  std::multiset<double> tail(k.begin() + 10, k.end());
  EXPECT_EQ(tail, (std::multiset<double>{0, 1, 2}));
  Val values = Ds("ds_map_values_to_array", {map});
  EXPECT_EQ(Length(values), 3);
  Val empty = Ds("ds_map_create", {});
  Val three = A({N(1), N(2), N(3)});
  // An empty map adds nothing, so the given array comes back with its three entries. With no array
  // at all, as for the values above, a new one is made.
  EXPECT_EQ(Length(Ds("ds_map_keys_to_array", {empty, three})), 3);
  EXPECT_EQ(Err([&] { Ds("ds_map_keys_to_array", {map, N(4)}); }), "expected array got number\n");
}

TEST_F(DsMaps, MarkedValuesAndTheirErrors) {
  Val map = Ds("ds_map_create", {});
  Val inner = Ds("ds_map_create", {});
  Val list = Ds("ds_list_create", {});
  // These two store the handle together with a mark of its kind. The mark is what ds_map_is_list
  // and ds_map_is_map read, and what decides nested destruction later.
  EXPECT_EQ(Ds("ds_map_add_list", {map, S("l"), list}).Real(), 1.0);
  EXPECT_EQ(Ds("ds_map_add_map", {map, S("m"), inner}).Real(), 1.0);
  EXPECT_EQ(Ds("ds_map_is_list", {map, S("l")}).Real(), 1.0);
  EXPECT_EQ(Ds("ds_map_is_map", {map, S("l")}).Real(), 0.0);
  EXPECT_EQ(Ds("ds_map_is_map", {map, S("m")}).Real(), 1.0);
  // An absent key answers undefined, so a script can tell it from a value that merely has no mark.
  EXPECT_EQ(Ds("ds_map_is_map", {map, S("absent")}).Kind(), VALUE_UNDEFINED);
  Val found = Ds("ds_map_find_value", {map, S("m")});
  EXPECT_EQ(found.v.kind, VALUE_REF);  // the marks never reach scripts
  // Nesting a map in itself is refused through replace, and the refused call must leave the old
  // value and its mark in place.
  EXPECT_EQ(Err([&] { Ds("ds_map_replace_map", {map, S("m"), map}); }), "Unable to use same map for replace");
  EXPECT_EQ(Ds("ds_map_is_map", {map, S("m")}).Real(), 1.0);
  // An index that names no live structure is refused with a text of its own. ds_map_add_list
  // reports the same mistake as an ordinary argument error instead.
  EXPECT_EQ(Err([&] { Ds("ds_map_replace_map", {map, S("m"), N(40)}); }), "Invalid map index for value");
  EXPECT_EQ(Err([&] { Ds("ds_map_replace_list", {map, S("l"), N(40)}); }), "Invalid list index for value");
  EXPECT_EQ(Ds("ds_map_replace_list", {map, S("l2"), list}).Real(), 0.0);
  EXPECT_NE(Err([&] { Ds("ds_map_add_list", {map, S("x"), N(9)}); }).find("invalid reference"), std::string::npos);
}

TEST_F(DsMaps, CopyingAMapOntoItselfLeavesItUnchanged) {
  Val map = Ds("ds_map_create", {});
  Ds("ds_map_add", {map, S("a"), N(1)});
  // A copy that cleared its target before reading the source would empty the map here, since both
  // are the same.
  Ds("ds_map_copy", {map, map});
  EXPECT_EQ(Ds("ds_map_size", {map}).Real(), 1.0);
  Val other = Ds("ds_map_create", {N(4)});
  Ds("ds_map_copy", {other, map});
  EXPECT_EQ(Ds("ds_map_find_value", {other, S("a")}).Real(), 1.0);
}

TEST_F(DsMaps, BucketCountsAreRoundedToPowersOfTwo) {
  for (int32_t requested : {1, 3, 4, 1000}) {
    CDS_Map m(requested);
    // A mask of the form 2^n - 1 shares no bits with its successor: 3 & 4 is 0. A request for 3
    // therefore needs a mask of at least 3, and one for 1000 at least 1023.
    EXPECT_EQ((m.m_mask + 1) & m.m_mask, 0u) << requested;
    EXPECT_GE(static_cast<int64_t>(m.m_mask) + 1, requested);
    // Fifty keys go even into a map that asked for one bucket, so the requested size is no limit
    // on the number of pairs.
    for (int i = 0; i < 50; ++i) {
      Val k = N(i);
      m.Add(&k.v, &k.v);
    }
    EXPECT_EQ(m.Size(), 50);
  }
}

TEST_F(DsMaps, CLevelOperations) {
  const DsMapTriple triples[] = {{"status", 200, nullptr}, {"url", 0, "http://x"}, {"status", 404, nullptr}};
  const int32_t index = DsMap_CreateFromPairs(3, triples);
  CDS_Map* map = DS_GetMap(index);
  ASSERT_NE(map, nullptr);
  // Three triples give two pairs because the second "status" is refused, as in ds_map_add.
  EXPECT_EQ(map->Size(), 2);
  Val k = S("status");
  EXPECT_EQ(map->Find(&k.v)->value.val, 200.0);  // the first wins
  EXPECT_TRUE(DsMap_AddString(index, "name", "n"));
  EXPECT_FALSE(DsMap_AddString(index, "name", "m"));
  EXPECT_TRUE(DsMap_AddReal(index, "r", 2.5));
  EXPECT_TRUE(DsMap_AddInt64(index, "big", int64_t{1} << 40));
  // The checked adders return 0 for a null key or an index without a live map, where other calls
  // raise an error.
  EXPECT_EQ(DsMap_AddRealChecked(index, nullptr, 1), 0);
  EXPECT_EQ(DsMap_AddRealChecked(77, "x", 1), 0);
  EXPECT_EQ(DsMap_AddBoolChecked(index, "flag", true), 1);
  // Here 1 means that the arguments were usable, not that a pair was added.
  EXPECT_EQ(DsMap_AddBoolChecked(index, "flag", false), 1);  // also when it existed
  Val flag = S("flag");
  EXPECT_EQ(map->Find(&flag.v)->value.kind, VALUE_BOOL);
  // The values are written in their exact types, a double and a typed null pointer, because
  // arguments passed through an ellipsis are not converted to what the callee reads. The new map
  // takes the next free index.
  EXPECT_EQ(DsMap_CreateFromPairsV(1, "a", 1.0, (const char*)nullptr), index + 1);
  const int32_t list = DsList_Create();
  // This sets up a chain of ownership: the first map will hold the list, and the list holds the
  // second map. Destroying the first must take down all three.
  DsList_AddMap(list, index + 1);
  DsList_AddInt64(list, 5);
  EXPECT_EQ(DS_GetList(list)->Size(), 2);
  DsMap_AddList(index, "list", list);
  DsMap_Destroy(index);  // nested: the list and, through it, the second map
  EXPECT_EQ(DS_GetMap(index), nullptr);
  EXPECT_EQ(g_DsLists.Get(list), nullptr);
  EXPECT_EQ(DS_GetMap(index + 1), nullptr);
  // Clearing through the dead index raises an error, unlike the checked adders above.
  EXPECT_NE(Err([&] { DsMap_Clear(index); }).find("invalid reference"), std::string::npos);
}

TEST_F(DsMaps, MapsFromPairsMayBeBuiltOnOtherThreads) {
  // Asynchronous results build their maps on worker threads while the main
  // thread makes lists and maps of its own: every structure gets its own index.
  constexpr int kPerThread = 200;
  std::vector<int32_t> fromThreads[2];
  std::vector<std::thread> workers;
  for (int t = 0; t < 2; ++t)
    workers.emplace_back([t, &fromThreads] {
      // Each worker appends only to its own vector, so the vectors need no lock; only index
      // allocation inside the library is shared. t is captured by value because the outer loop
      // goes on changing it.
      for (int i = 0; i < kPerThread; ++i) {
        const DsMapTriple triple[] = {{"id", static_cast<double>(t * 1000 + i), nullptr}, {"status", 0, "done"}};
        fromThreads[t].push_back(DsMap_CreateFromPairs(2, triple));
      }
    });
  std::vector<int32_t> mine;
  for (int i = 0; i < kPerThread; ++i) mine.push_back(DS_CreateMap());
  // The joins must come before the workers' vectors are read, which would otherwise be a data
  // race.
  for (std::thread& w : workers) w.join();
  std::set<int32_t> all(mine.begin(), mine.end());
  for (const auto& v : fromThreads) all.insert(v.begin(), v.end());
  // The set drops duplicates, so an index handed out twice would leave fewer than 3 * 200 = 600
  // entries.
  EXPECT_EQ(all.size(), static_cast<size_t>(3 * kPerThread));
  Val id = S("id");
  // Distinct indices are not enough; each map must also hold its own data. Item 7 of thread 1 has
  // to read 1007, and the ids of the two threads cannot meet because 200 is below 1000.
  for (int t = 0; t < 2; ++t)
    for (int i = 0; i < kPerThread; ++i)
      EXPECT_EQ(DS_GetMap(fromThreads[t][static_cast<size_t>(i)])->Find(&id.v)->value.val, t * 1000 + i);
}

// ---------------------------------------------------------------- lists

TEST_F(DsLists, AddInsertSetDeleteAndFind) {
  Val list = Ds("ds_list_create", {});
  Ds("ds_list_add", {list, N(1), N(2), N(3)});
  EXPECT_EQ(Ds("ds_list_size", {list}).Real(), 3.0);
  // Inserting at 0 shifts the rest up, giving "first", 1, 2, 3. Position 9 lies past the end and
  // is ignored, as is deleting position 10, so 3 ends up at index 2 once "first" is removed.
  Ds("ds_list_insert", {list, N(0), S("first")});
  Ds("ds_list_insert", {list, N(9), S("ignored")});
  EXPECT_EQ(Ds("ds_list_find_value", {list, N(0)}).Text(), "first");
  Ds("ds_list_delete", {list, N(0)});
  Ds("ds_list_delete", {list, N(10)});
  EXPECT_EQ(Ds("ds_list_find_index", {list, N(3)}).Real(), 2.0);
  EXPECT_EQ(Ds("ds_list_find_index", {list, N(4)}).Real(), -1.0);
  // Reading outside the list gives undefined and marking outside it gives -1. ds_list_replace is
  // the strict one and raises an error for the same position 3.
  EXPECT_EQ(Ds("ds_list_find_value", {list, N(-1)}).Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(Ds("ds_list_find_value", {list, N(3)}).Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(Ds("ds_list_mark_as_list", {list, N(3)}).Real(), -1.0);
  Ds("ds_list_replace", {list, N(1), N(20)});
  EXPECT_EQ(Ds("ds_list_find_value", {list, N(1)}).Real(), 20.0);
  EXPECT_EQ(Err([&] { Ds("ds_list_replace", {list, N(3), N(0)}); }),
            "ds_list_replace :: Trying to access an out-of-bounds index [| 3]");
}

TEST_F(DsLists, SetExtendsAndNegativePositionsAreRefused) {
  Val list = Ds("ds_list_create", {});
  // Setting position 5 of an empty list makes six entries; the skipped positions 0 to 4 are filled
  // with the number 0.
  Ds("ds_list_set", {list, N(5), N(9)});
  EXPECT_EQ(Ds("ds_list_size", {list}).Real(), 6.0);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Ds("ds_list_find_value", {list, N(i)}).Real(), 0.0);
  // A negative position is only logged to the console here and the list stays as it was. The post
  // and pre variants below raise an error instead.
  Ds("ds_list_set", {list, N(-1), N(9)});
  EXPECT_EQ(Console(), "LIST 0 index is negative (-1)\n");
  EXPECT_EQ(Ds("ds_list_size", {list}).Real(), 6.0);
  EXPECT_EQ(Ds("ds_list_set_post", {list, N(5), N(10)}).Real(), 9.0);
  // Position 7 lies past the six entries, so the list grows and the reported previous value is 0.
  // The next call finds it existing and returns the new value.
  EXPECT_EQ(Ds("ds_list_set_post", {list, N(7), N(11)}).Real(), 0.0);
  EXPECT_EQ(Ds("ds_list_set_pre", {list, N(7), N(12)}).Real(), 12.0);
  EXPECT_EQ(Err([&] { Ds("ds_list_set_post", {list, N(-2), N(0)}); }), "DS_LIST index is negative (-2)\n");
  EXPECT_EQ(Err([&] { Ds("ds_list_set_pre", {list, N(-3), N(0)}); }), "DS_LIST index is negative (-3)\n");
}

TEST_F(DsLists, PrecisionDecidesEquality) {
  Val list = Ds("ds_list_create", {});
  Ds("ds_list_add", {list, N(0.3), N(1.0)});
  // With the default precision a difference of 1e-9 counts as equal, and so does the tiny rounding
  // error between 0.1 + 0.2 and 0.3.
  EXPECT_EQ(Ds("ds_list_find_index", {list, N(1.0 + 1e-9)}).Real(), 1.0);
  EXPECT_EQ(Ds("ds_list_find_index", {list, N(0.1 + 0.2)}).Real(), 0.0);
  // A precision of 0 demands exact equality, so the same search now misses.
  Ds("ds_set_precision", {N(0)});
  EXPECT_EQ(Ds("ds_list_find_index", {list, N(0.1 + 0.2)}).Real(), -1.0);
  // A negative precision is stored as its absolute value.
  Ds("ds_set_precision", {N(-0.5)});
  EXPECT_EQ(g_DSPrecision, 0.5);
}

TEST_F(DsLists, SortShuffleAndMarks) {
  Val list = Ds("ds_list_create", {});
  Ds("ds_list_add", {list, N(3), N(1), N(2)});
  // The mark is set on the value 3 at position 0. After the ascending sort 3 stands at position 2,
  // and the mark must be found there.
  Ds("ds_list_mark_as_map", {list, N(0)});
  Ds("ds_list_sort", {list, B(true)});
  EXPECT_EQ(Ds("ds_list_find_value", {list, N(2)}).Real(), 3.0);
  EXPECT_EQ(Ds("ds_list_is_map", {list, N(2)}).Real(), 1.0);  // the mark travels with its value
  Ds("ds_list_sort", {list, B(false)});
  EXPECT_EQ(Ds("ds_list_find_value", {list, N(0)}).Real(), 3.0);
  Ds("ds_list_shuffle", {list});
  // The new order is random, so only the contents are checked: nothing may be lost or doubled.
  std::multiset<double> seen;
  for (int i = 0; i < 3; ++i) seen.insert(Ds("ds_list_find_value", {list, N(i)}).Real());
  EXPECT_EQ(seen, (std::multiset<double>{1, 2, 3}));
  EXPECT_EQ(Ds("ds_list_is_list", {list, N(5)}).Kind(), VALUE_UNDEFINED);
}

TEST_F(DsLists, CopiesKeepMarksAndSelfCopiesChangeNothing) {
  Val inner = Ds("ds_map_create", {});
  Val a = Ds("ds_list_create", {});
  Ds("ds_list_add", {a, inner, S("x")});
  Ds("ds_list_mark_as_map", {a, N(0)});
  Ds("ds_list_copy", {a, a});
  EXPECT_EQ(Ds("ds_list_size", {a}).Real(), 2.0);
  Val b = Ds("ds_list_create", {});
  // The copy takes over the mark, so from here on both lists count as owners of the same map.
  Ds("ds_list_copy", {b, a});
  EXPECT_EQ(Ds("ds_list_is_map", {b, N(0)}).Real(), 1.0);
  Ds("ds_list_destroy", {b});  // destroying either list destroys the map
  EXPECT_EQ(Ds("ds_exists", {inner, N(DS_KIND_MAP)}).Real(), 0.0);
  Ds("ds_list_destroy", {a});  // the map is gone already: nothing twice
}

// ---------------------------------------------------------------- nested destruction

TEST_F(DsNested, ClearDestroysMarkedMapsAndDeleteDoesNot) {
  Val outer = Ds("ds_map_create", {});
  Val kept = Ds("ds_map_create", {});
  Val gone = Ds("ds_map_create", {});
  Ds("ds_map_add_map", {outer, S("kept"), kept});
  Ds("ds_map_add_map", {outer, S("gone"), gone});
  // Deleting a key only forgets the nested map, which stays live for the script to destroy. By the
  // time of the clear it is no longer in outer, so only the other map goes.
  Ds("ds_map_delete", {outer, S("kept")});
  EXPECT_EQ(Ds("ds_exists", {kept, N(DS_KIND_MAP)}).Real(), 1.0);
  Ds("ds_map_clear", {outer});
  EXPECT_EQ(Ds("ds_exists", {gone, N(DS_KIND_MAP)}).Real(), 0.0);
  EXPECT_EQ(Ds("ds_exists", {outer, N(DS_KIND_MAP)}).Real(), 1.0);
}

TEST_F(DsNested, FreeAllDestroysAListInsideAMapOnce) {
  Val map = Ds("ds_map_create", {});
  Val list = Ds("ds_list_create", {});
  Ds("ds_list_add", {list, N(1)});
  Ds("ds_map_add_list", {map, S("l"), list});
  // The list can be reached twice, through the map that owns it and through the list table, but it
  // must be freed only once.
  DS_FreeAll();
  EXPECT_EQ(g_DsLists.Get(0), nullptr);
  EXPECT_EQ(g_DsMaps.Get(0), nullptr);
}

TEST_F(DsNested, CyclesAreDestroyedOnceAndClearedWithoutLooping) {
  // A list marked inside itself.
  Val self = Ds("ds_list_create", {});
  Ds("ds_list_add", {self, self});
  Ds("ds_list_mark_as_list", {self, N(0)});
  Ds("ds_list_clear", {self});  // the list being cleared is not destroyed under itself
  EXPECT_EQ(Ds("ds_exists", {self, N(DS_KIND_LIST)}).Real(), 1.0);
  // The clear removed both the item and its mark, so the list has to be put into itself again
  // before the destroy is tried.
  Ds("ds_list_add", {self, self});
  Ds("ds_list_mark_as_list", {self, N(0)});
  Ds("ds_list_destroy", {self});
  EXPECT_EQ(Ds("ds_exists", {self, N(DS_KIND_LIST)}).Real(), 0.0);

  // Two maps that hold each other, and a list in between.
  Val a = Ds("ds_map_create", {});
  Val b = Ds("ds_map_create", {});
  Val l = Ds("ds_list_create", {});
  // The ownership runs in a ring: a holds b, b holds l, and l holds a. Starting at b, the walk
  // comes back to b itself, which must survive because it is only being cleared.
  Ds("ds_map_add_map", {a, S("b"), b});
  Ds("ds_map_add_list", {b, S("l"), l});
  Ds("ds_list_add", {l, a});
  Ds("ds_list_mark_as_map", {l, N(0)});
  Ds("ds_map_clear", {b});  // destroys l; l's mark names a, which is live and not walked: a goes, then b is walked
  EXPECT_EQ(Ds("ds_exists", {l, N(DS_KIND_LIST)}).Real(), 0.0);
  EXPECT_EQ(Ds("ds_exists", {a, N(DS_KIND_MAP)}).Real(), 0.0);
  EXPECT_EQ(Ds("ds_exists", {b, N(DS_KIND_MAP)}).Real(), 1.0);
  EXPECT_EQ(Ds("ds_map_size", {b}).Real(), 0.0);

  Val c = Ds("ds_map_create", {});
  Val d = Ds("ds_map_create", {});
  Ds("ds_map_add_map", {c, S("d"), d});
  Ds("ds_map_add_map", {d, S("c"), c});
  // Destroying c reaches d, whose mark names c again; the walk has to stop there and not free c a
  // second time.
  Ds("ds_map_destroy", {c});
  EXPECT_EQ(Ds("ds_exists", {c, N(DS_KIND_MAP)}).Real(), 0.0);
  EXPECT_EQ(Ds("ds_exists", {d, N(DS_KIND_MAP)}).Real(), 0.0);
  // The destruction walks above must have advanced the stamp counter.
  EXPECT_GT(g_DsStampCounter, 1u);
}

TEST_F(DsNested, MarksOnStringsNameNothing) {
  Val list = Ds("ds_list_create", {});
  Val victim = Ds("ds_list_create", {});
  // The second list has index 1. If nested destruction turned the string "1" into a number, it
  // would destroy that list by mistake.
  Ds("ds_list_add", {list, S("1")});
  Ds("ds_list_mark_as_list", {list, N(0)});
  Ds("ds_list_destroy", {list});
  EXPECT_EQ(Ds("ds_exists", {victim, N(DS_KIND_LIST)}).Real(), 1.0);
}

// ---------------------------------------------------------------- stacks, queues, priority queues

TEST_F(DsQueues, StackAndQueueOrder) {
  Val stack = Ds("ds_stack_create", {});
  Ds("ds_stack_push", {stack, N(1), N(2), N(3)});
  EXPECT_EQ(Ds("ds_stack_top", {stack}).Real(), 3.0);
  EXPECT_EQ(Ds("ds_stack_pop", {stack}).Real(), 3.0);
  EXPECT_EQ(Ds("ds_stack_size", {stack}).Real(), 2.0);
  // The copy is taken while the stack holds 1 and 2. It still pops 2 after the source was cleared,
  // so the two share no contents.
  Val copy = Ds("ds_stack_create", {});
  Ds("ds_stack_copy", {copy, stack});
  Ds("ds_stack_copy", {stack, stack});
  EXPECT_EQ(Ds("ds_stack_size", {stack}).Real(), 2.0);
  Ds("ds_stack_clear", {stack});
  EXPECT_EQ(Ds("ds_stack_empty", {stack}).Real(), 1.0);
  EXPECT_EQ(Ds("ds_stack_pop", {stack}).Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(Ds("ds_stack_top", {stack}).Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(Ds("ds_stack_pop", {copy}).Real(), 2.0);

  Val queue = Ds("ds_queue_create", {});
  // Several values in one call are queued from left to right, so 1 leaves first and 3 is the tail.
  Ds("ds_queue_enqueue", {queue, N(1), S("two"), N(3)});
  EXPECT_EQ(Ds("ds_queue_head", {queue}).Real(), 1.0);
  EXPECT_EQ(Ds("ds_queue_tail", {queue}).Real(), 3.0);
  EXPECT_EQ(Ds("ds_queue_dequeue", {queue}).Real(), 1.0);
  EXPECT_EQ(Ds("ds_queue_dequeue", {queue}).Text(), "two");
  EXPECT_EQ(Ds("ds_queue_size", {queue}).Real(), 1.0);
  Ds("ds_queue_copy", {queue, queue});
  EXPECT_EQ(Ds("ds_queue_size", {queue}).Real(), 1.0);
  Ds("ds_queue_clear", {queue});
  EXPECT_EQ(Ds("ds_queue_empty", {queue}).Real(), 1.0);
  for (const char* name : {"ds_queue_dequeue", "ds_queue_head", "ds_queue_tail"})
    EXPECT_EQ(Ds(name, {queue}).Kind(), VALUE_UNDEFINED) << name;
}

TEST_F(DsQueues, QueueCompactsWhenTheHeadPassesHalfTheTail) {
  CDS_Queue q;
  for (int i = 0; i < 40; ++i) {
    Val v = N(i);
    q.Enqueue(&v.v);
  }
  for (int i = 0; i < 20; ++i) {
    RValue out;
    ASSERT_TRUE(q.Dequeue(&out));
    EXPECT_EQ(out.val, i);
  }
  EXPECT_EQ(q.m_head, 20);  // 20 is not above 40 / 2
  // The next removal puts the head at 21, above 40 / 2 = 20, and triggers compaction. The 40 - 21
  // = 19 remaining items move to the front, which gives head 0 and tail 19.
  RValue out;
  ASSERT_TRUE(q.Dequeue(&out));
  EXPECT_EQ(out.val, 20.0);
  EXPECT_EQ(q.m_head, 0);
  EXPECT_EQ(q.m_tail, 19);
  EXPECT_EQ(q.Head()->val, 21.0);
  // Slots behind the new tail must be reset to the number 0, so that no old values stay referenced
  // there. Slot 25 held 25 before the move.
  for (int i = 19; i < q.m_capacity; ++i) EXPECT_EQ(q.m_items[i].kind, VALUE_REAL) << i;
  EXPECT_EQ(q.m_items[25].val, 0.0);
  // A short queue never compacts.
  CDS_Queue small;
  for (int i = 0; i < 10; ++i) {
    Val v = N(i);
    small.Enqueue(&v.v);
  }
  // The head reaches 9 of 10, well past half, but the queue is too short for compaction, so the
  // head stays where it is.
  for (int i = 0; i < 9; ++i) small.Dequeue(&out);
  EXPECT_EQ(small.m_head, 9);
}

TEST_F(DsQueues, PriorityTiesKeepTheEarliestEntry) {
  // priorities[i] belongs to the value i, so removedValue and remainingValues are entry numbers
  // and not priorities.
  struct Case {
    std::vector<double> priorities;
    bool max;
    double removedValue;
    std::vector<double> remainingValues;
  };
  // Values are the entry numbers 0, 1, 2.
  const std::vector<Case> cases = {
      {{5, 9, 9}, true, 1, {0, 2}},
      {{3, 1, 1}, false, 1, {0, 2}},
      {{2, 2, 2}, true, 0, {2, 1}},
      {{2, 2, 2}, false, 0, {2, 1}},
  };
  for (const Case& c : cases) {
    Val pq = Ds("ds_priority_create", {});
    for (size_t i = 0; i < c.priorities.size(); ++i)
      Ds("ds_priority_add", {pq, N(static_cast<double>(i)), N(c.priorities[i])});
    Val removed = Ds(c.max ? "ds_priority_delete_max" : "ds_priority_delete_min", {pq});
    EXPECT_EQ(removed.Real(), c.removedValue);
    // The stored order is read from the structure itself, which shows where the last entry was
    // moved.
    CDS_Priority* p = g_DsPriorities.Get(IndexOf(pq));
    ASSERT_EQ(p->Size(), static_cast<int32_t>(c.remainingValues.size()));
    for (size_t i = 0; i < c.remainingValues.size(); ++i) EXPECT_EQ(p->m_values[i].val, c.remainingValues[i]);
    Ds("ds_priority_destroy", {pq});
  }
}

TEST_F(DsQueues, PriorityQueueOperations) {
  Val pq = Ds("ds_priority_create", {});
  // On an empty queue the delete functions return the number 0, while the find functions return
  // undefined.
  EXPECT_EQ(Ds("ds_priority_delete_max", {pq}).Kind(), VALUE_REAL);
  EXPECT_EQ(Ds("ds_priority_delete_min", {pq}).Real(), 0.0);
  EXPECT_EQ(Ds("ds_priority_find_max", {pq}).Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(Ds("ds_priority_find_min", {pq}).Kind(), VALUE_UNDEFINED);
  Ds("ds_priority_add", {pq, S("a"), N(1)});
  Ds("ds_priority_add", {pq, S("b"), N(5)});
  Ds("ds_priority_add", {pq, S("c"), N(3)});
  EXPECT_EQ(Ds("ds_priority_find_max", {pq}).Text(), "b");
  EXPECT_EQ(Ds("ds_priority_find_min", {pq}).Text(), "a");
  // Raising "a" from 1 to 10 turns the former minimum into the maximum. Removing it later leaves
  // "b" with 5 and "c" with 3, which is why "c" is the minimum of the copy.
  Ds("ds_priority_change_priority", {pq, S("a"), N(10)});
  EXPECT_EQ(Ds("ds_priority_find_max", {pq}).Text(), "a");
  EXPECT_EQ(Ds("ds_priority_find_priority", {pq, S("c")}).Real(), 3.0);
  EXPECT_EQ(Ds("ds_priority_find_priority", {pq, S("z")}).Kind(), VALUE_UNDEFINED);
  Ds("ds_priority_delete_value", {pq, S("a")});
  EXPECT_EQ(Ds("ds_priority_size", {pq}).Real(), 2.0);
  // As with the other kinds, copying a queue onto itself must not empty it first.
  Ds("ds_priority_copy", {pq, pq});
  EXPECT_EQ(Ds("ds_priority_size", {pq}).Real(), 2.0);
  Val other = Ds("ds_priority_create", {});
  Ds("ds_priority_copy", {other, pq});
  EXPECT_EQ(Ds("ds_priority_find_min", {other}).Text(), "c");
  Ds("ds_priority_clear", {pq});
  EXPECT_EQ(Ds("ds_priority_empty", {pq}).Real(), 1.0);
}

}  // namespace
