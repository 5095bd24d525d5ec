// The R-tree against brute force: random inserts, moves and removals, searched
// with random boxes; the structure stays valid (2 to 6 branches a node, covers
// hold their children) and the node pool stops growing once warm.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "DU_Vodire/Files/Object/RTree.h"

namespace {

struct Item {
  RTreeBox box;
  bool present = false;
};

RTreeBox RandomBox(std::mt19937& rng, float world, float maxSize) {
  std::uniform_real_distribution<float> pos(0, world), size(0, maxSize);
  const float x = pos(rng), y = pos(rng);
  return {x, y, x + size(rng), y + size(rng)};
}

std::set<int> Brute(const std::vector<Item>& items, const RTreeBox& q) {
  std::set<int> r;
  for (size_t k = 0; k < items.size(); ++k)
    if (items[k].present && RTreeBox_Overlap(items[k].box, q)) r.insert(static_cast<int>(k));
  return r;
}

TEST(RTree, RandomInsertsMovesAndRemovalsMatchBruteForce) {
  for (uint32_t seed : {1u, 7u, 42u}) {
    std::mt19937 rng(seed);
    RTree<intptr_t> tree;
    std::vector<Item> items(600);
    std::uniform_int_distribution<int> pick(0, 599), op(0, 9);
    for (int step = 0; step < 6000; ++step) {
      const int k = pick(rng);
      Item& it = items[static_cast<size_t>(k)];
      const int what = op(rng);
      if (!it.present) {
        it.box = RandomBox(rng, 1000, 40);
        tree.Insert(it.box, k);
        it.present = true;
      } else if (what < 6) {  // a move: out with the old box, in with the new
        ASSERT_FALSE(tree.Remove(it.box, k)) << "seed " << seed << " step " << step;
        it.box = RandomBox(rng, 1000, 40);
        tree.Insert(it.box, k);
      } else {
        ASSERT_FALSE(tree.Remove(it.box, k)) << "seed " << seed << " step " << step;
        it.present = false;
      }
      if (step % 97 == 0) {
        const int32_t count = static_cast<int32_t>(std::count_if(items.begin(), items.end(), [](const Item& i) {
          return i.present;
        }));
        ASSERT_EQ(tree.Validate(), count) << "seed " << seed << " step " << step;
        for (int q = 0; q < 8; ++q) {
          const RTreeBox box = RandomBox(rng, 1000, 200);
          std::set<int> found;
          const int32_t visited = tree.Search(box, [&](intptr_t v) {
            found.insert(static_cast<int>(v));
            return true;
          });
          ASSERT_EQ(found, Brute(items, box)) << "seed " << seed << " step " << step;
          EXPECT_EQ(visited, static_cast<int32_t>(found.size()));
        }
      }
    }
  }
}

TEST(RTree, RemovalWithAStaleBoxNeedsTheWholeTreeBox) {
  RTree<intptr_t> tree;
  for (intptr_t k = 0; k < 50; ++k) tree.Insert({k * 10.0f, 0, k * 10.0f + 5, 5}, k);
  // The entry is not under the stale box: not found there, found with the whole box.
  EXPECT_TRUE(tree.Remove({900, 900, 905, 905}, 3));
  EXPECT_FALSE(tree.Remove(tree.WholeBox(), 3));
  EXPECT_EQ(tree.Validate(), 49);
  EXPECT_TRUE(tree.Remove(tree.WholeBox(), 3));  // gone
}

TEST(RTree, TouchingBoxesOverlapAndSearchesStopWhenAsked) {
  RTree<intptr_t> tree;
  tree.Insert({0, 0, 10, 10}, 1);
  tree.Insert({10, 10, 20, 20}, 2);
  tree.Insert({30, 30, 40, 40}, 3);
  int n = 0;
  tree.Search({10, 10, 10, 10}, [&](intptr_t) { return ++n, true; });
  EXPECT_EQ(n, 2);
  n = 0;
  tree.Search({0, 0, 100, 100}, [&](intptr_t) { return ++n, false; });
  EXPECT_EQ(n, 1);
  EXPECT_EQ(tree.busy, 0);
}

TEST(RTree, SplitsKeepTwoBranchesAndThePoolStopsGrowing) {
  RTree<intptr_t> tree;
  std::mt19937 rng(3);
  std::vector<RTreeBox> boxes;
  for (intptr_t k = 0; k < 3000; ++k) {
    boxes.push_back(RandomBox(rng, 2000, 30));
    tree.Insert(boxes.back(), k);
    if (k < 40) {
      ASSERT_EQ(tree.Validate(), k + 1);
    }
  }
  ASSERT_EQ(tree.Validate(), 3000);
  const int32_t blocks = tree.BlockCount();
  // Moving every entry many times reuses released nodes.
  for (int round = 0; round < 5; ++round)
    for (intptr_t k = 0; k < 3000; ++k) {
      ASSERT_FALSE(tree.Remove(boxes[static_cast<size_t>(k)], k));
      boxes[static_cast<size_t>(k)] = RandomBox(rng, 2000, 30);
      tree.Insert(boxes[static_cast<size_t>(k)], k);
    }
  EXPECT_EQ(tree.Validate(), 3000);
  EXPECT_LE(tree.BlockCount(), blocks + 1);
}

// The order searches report entries in (and so the order of collision events
// and of query results built on them) follows the tree's shape. This digest of
// the shape and of search orders after a fixed run of inserts, moves (many of
// them to the box the entry already had, as still instances do), removals and
// boxes with zero or negative coordinates pins that shape down: an edit to the
// tree that changes it changes the digest.
uint64_t Mix(uint64_t h, uint64_t v) {
  h ^= v;
  return h * 1099511628211ull;
}
uint64_t MixFloat(uint64_t h, float f) {
  if (f == 0.0f) f = 0.0f;  // either zero: no decision of the tree tells them apart
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return Mix(h, bits);
}
uint64_t MixBox(uint64_t h, const RTreeBox& b) {
  return MixFloat(MixFloat(MixFloat(MixFloat(h, b.minX), b.minY), b.maxX), b.maxY);
}
uint64_t MixShape(uint64_t h, const RTree<intptr_t>::Node* n) {
  h = Mix(Mix(h, static_cast<uint64_t>(n->count)), static_cast<uint64_t>(n->level));
  for (int i = 0; i < n->count; ++i) {
    h = MixBox(h, n->branch[i].box);
    h = n->IsLeaf() ? Mix(h, static_cast<uint64_t>(n->branch[i].item)) : MixShape(h, n->branch[i].child);
  }
  return h;
}

TEST(RTree, ShapeAndSearchOrderAfterAFixedRunMatchTheirDigest) {
  std::mt19937 rng(2024);
  std::uniform_int_distribution<int> pick(0, 799), op(0, 9), coord(-200, 1800), size(0, 40), shift(-2, 2);
  RTree<intptr_t> tree;
  std::vector<Item> items(800);
  uint64_t h = 14695981039346656037ull;
  for (int step = 0; step < 20000; ++step) {
    const int k = pick(rng);
    Item& it = items[static_cast<size_t>(k)];
    const int what = op(rng);
    if (!it.present) {
      const float x = static_cast<float>(coord(rng)), y = static_cast<float>(coord(rng));
      it.box = {x, y, x + static_cast<float>(size(rng)), y + static_cast<float>(size(rng))};
      tree.Insert(it.box, k);
      it.present = true;
    } else if (what < 8) {
      ASSERT_FALSE(tree.Remove(it.box, k)) << "step " << step;
      if (what >= 4 && what < 6) {
        const float dx = static_cast<float>(shift(rng)), dy = static_cast<float>(shift(rng));
        it.box = {it.box.minX + dx, it.box.minY + dy, it.box.maxX + dx, it.box.maxY + dy};
      } else if (what >= 6) {
        const float x = static_cast<float>(coord(rng)), y = static_cast<float>(coord(rng));
        it.box = {x, y, x + static_cast<float>(size(rng)), y + static_cast<float>(size(rng))};
      }  // else the same box goes back in
      tree.Insert(it.box, k);
    } else {
      ASSERT_FALSE(tree.Remove(it.box, k)) << "step " << step;
      it.present = false;
    }
    if (step % 500 == 499) {
      h = MixShape(h, tree.Root());
      for (int q = 0; q < 4; ++q) {
        const float x = static_cast<float>(coord(rng)), y = static_cast<float>(coord(rng));
        tree.Search({x, y, x + 150, y + 150}, [&](intptr_t v) {
          h = Mix(h, static_cast<uint64_t>(v));
          return true;
        });
      }
    }
  }
  ASSERT_GT(tree.Validate(), 0);
  EXPECT_EQ(h, 0x9ad752a03f09e826ull) << std::hex << h;
}

TEST(RTree, BoxUnionAndOverlapAgreeWithFminFmaxAndCompares) {
  const float nan = std::nanf(""), inf = HUGE_VALF;
  const float values[] = {-3.5f, -1.0f, 0.0f, 1.0f, 2.25f, 1e30f, -inf, inf, nan};
  auto same = [](float x, float y) { return x == y || (std::isnan(x) && std::isnan(y)); };
  for (float a : values)
    for (float b : values) {
      EXPECT_TRUE(same(RTreeMin(a, b), std::fmin(a, b))) << a << " " << b;
      EXPECT_TRUE(same(RTreeMax(a, b), std::fmax(a, b))) << a << " " << b;
      const RTreeBox u = RTreeBox_Union({a, b, a, b}, {b, a, b, a});
      EXPECT_TRUE(same(u.minX, std::fmin(a, b)) && same(u.minY, std::fmin(b, a))) << a << " " << b;
      EXPECT_TRUE(same(u.maxX, std::fmax(a, b)) && same(u.maxY, std::fmax(b, a))) << a << " " << b;
    }
  // Overlap: no min greater than the other box's max, a NaN failing every compare.
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> pick(0, 8);
  for (int k = 0; k < 20000; ++k) {
    RTreeBox a, b;
    float* f[8] = {&a.minX, &a.minY, &a.maxX, &a.maxY, &b.minX, &b.minY, &b.maxX, &b.maxY};
    for (float* v : f) *v = values[pick(rng)];
    const bool expected = !(a.minX > b.maxX || b.minX > a.maxX || a.minY > b.maxY || b.minY > a.maxY);
    ASSERT_EQ(RTreeBox_Overlap(a, b), expected) << k;
    // The areas the insertion compares, as RTreeBox_Area computes them.
    float area, grown;
    RTreeBox_AreaAndUnionArea(a, b, &area, &grown);
    ASSERT_TRUE(same(area, RTreeBox_Area(a))) << k;
    ASSERT_TRUE(same(grown, RTreeBox_Area(RTreeBox_Union(b, a)))) << k;
  }
}

}  // namespace
