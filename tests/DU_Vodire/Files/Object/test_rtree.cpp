// The R-tree against brute force: random inserts, moves and removals, searched
// with random boxes; the structure stays valid (2 to 6 branches a node, covers
// hold their children) and the node pool stops growing once warm.
#include <gtest/gtest.h>

#include <algorithm>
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

}  // namespace
