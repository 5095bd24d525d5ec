// RTree: the spatial index of instances. Two-dimensional boxes of 32-bit floats,
// at most 6 branches a node and at least 2 in every node but the root, quadratic
// split. Nodes come from a pool of 1024-node blocks with a free list, so inserts
// and removals take no allocation in the steady state; blocks are only freed
// with the tree.
//
// Boxes overlap unless one's min is greater than the other's max on an axis, so
// touching boxes overlap. A removal finds the entry by its payload inside every
// node whose box overlaps the given box.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "DU_Vodire/Platform/MemoryManager.h"

struct RTreeBox {
  float minX, minY, maxX, maxY;
};

// The smaller and the larger of two coordinates, a NaN losing to a number as
// with fmin and fmax, but by plain compares, so they inline instead of calling
// libm. Only the sign of a zero result may differ from fmin's, and no decision
// of the tree tells the two zeros apart (they compare equal, as do the areas
// made of them).
inline float RTreeMin(float a, float b) {
  const float m = b < a ? b : a;
  return a != a ? b : m;
}
inline float RTreeMax(float a, float b) {
  const float m = b > a ? b : a;
  return a != a ? b : m;
}

#if defined(__SSE2__)
inline bool RTreeBox_Overlap(const RTreeBox& a, const RTreeBox& b) {
  const __m128 va = _mm_loadu_ps(&a.minX), vb = _mm_loadu_ps(&b.minX);
  // (a.minX, a.minY, b.minX, b.minY) against (b.maxX, b.maxY, a.maxX, a.maxY).
  const __m128 mins = _mm_shuffle_ps(va, vb, _MM_SHUFFLE(1, 0, 1, 0));
  const __m128 maxs = _mm_shuffle_ps(vb, va, _MM_SHUFFLE(3, 2, 3, 2));
  return _mm_movemask_ps(_mm_cmpgt_ps(mins, maxs)) == 0;
}
inline RTreeBox RTreeBox_Union(const RTreeBox& a, const RTreeBox& b) {
  const __m128 va = _mm_loadu_ps(&a.minX), vb = _mm_loadu_ps(&b.minX);
  // minps and maxps give their second operand for a NaN: a lane of a that is
  // NaN takes b's lane afterwards, as RTreeMin and RTreeMax do.
  const __m128 lo = _mm_min_ps(vb, va), hi = _mm_max_ps(vb, va);
  const __m128 mixed = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 2, 1, 0));
  const __m128 aNaN = _mm_cmpunord_ps(va, va);
  const __m128 r = _mm_or_ps(_mm_and_ps(aNaN, vb), _mm_andnot_ps(aNaN, mixed));
  RTreeBox out;
  _mm_storeu_ps(&out.minX, r);
  return out;
}
#else
inline bool RTreeBox_Overlap(const RTreeBox& a, const RTreeBox& b) {
  return !(a.minX > b.maxX || b.minX > a.maxX || a.minY > b.maxY || b.minY > a.maxY);
}
inline RTreeBox RTreeBox_Union(const RTreeBox& a, const RTreeBox& b) {
  return {RTreeMin(a.minX, b.minX), RTreeMin(a.minY, b.minY), RTreeMax(a.maxX, b.maxX), RTreeMax(a.maxY, b.maxY)};
}
#endif
inline float RTreeBox_Area(const RTreeBox& b) { return (b.maxX - b.minX) * (b.maxY - b.minY); }

// The area of b and that of its union with add, each (maxX - minX) * (maxY - minY).
inline void RTreeBox_AreaAndUnionArea(const RTreeBox& b, const RTreeBox& add, float* area, float* unionArea) {
#if defined(__SSE2__)
  const __m128 vb = _mm_loadu_ps(&b.minX), va = _mm_loadu_ps(&add.minX);
  const __m128 lo = _mm_min_ps(vb, va), hi = _mm_max_ps(vb, va);
  const __m128 mixed = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 2, 1, 0));
  const __m128 addNaN = _mm_cmpunord_ps(va, va);
  const __m128 u = _mm_or_ps(_mm_and_ps(addNaN, vb), _mm_andnot_ps(addNaN, mixed));  // RTreeBox_Union(add, b)
  const __m128 mins = _mm_movelh_ps(vb, u);   // b.minX b.minY u.minX u.minY
  const __m128 maxs = _mm_movehl_ps(u, vb);   // b.maxX b.maxY u.maxX u.maxY
  const __m128 d = _mm_sub_ps(maxs, mins);
  const __m128 p = _mm_mul_ps(d, _mm_shuffle_ps(d, d, _MM_SHUFFLE(2, 3, 0, 1)));
  *area = _mm_cvtss_f32(p);
  *unionArea = _mm_cvtss_f32(_mm_movehl_ps(p, p));
#else
  *area = RTreeBox_Area(b);
  *unionArea = RTreeBox_Area(RTreeBox_Union(add, b));
#endif
}

template <class T>
class RTree {
 public:
  static constexpr int kMaxNodes = 6;
  static constexpr int kMinNodes = 2;
  static constexpr int32_t kNodesPerBlock = 1024;

  struct Node;
  struct Branch {
    RTreeBox box;
    Node* child;
    T item;
  };
  struct Node {
    int32_t count;
    int32_t level;  // 0 leaf; -1 fresh from the pool
    Branch branch[kMaxNodes];
    bool IsLeaf() const { return level == 0; }
  };

  RTree() { m_root = NewNode(0); }
  virtual ~RTree() {
    for (int32_t b = 0; b < m_blockCount; ++b) MM_FREE(m_blocks[b]);
    MM_FREE(m_blocks);
    ReinsertList* r = m_spareReinsert;
    while (r != nullptr) {
      ReinsertList* next = r->next;
      MM_FREE(r);
      r = next;
    }
  }
  RTree(const RTree&) = delete;
  RTree& operator=(const RTree&) = delete;

  // Set while a search or the collision pass walks the tree.
  uint8_t busy = 0;

  Node* Root() const { return m_root; }
  int32_t BlockCount() const { return m_blockCount; }

  void Insert(const RTreeBox& box, T item) {
    Branch b;
    b.box = box;
    b.child = nullptr;
    b.item = item;
    InsertAtLevel(b, 0);
  }

  // True when no entry was found.
  bool Remove(const RTreeBox& box, T item) {
    ReinsertList* reinsert = nullptr;
    if (!RemoveRec(box, item, m_root, &reinsert)) {
      while (reinsert != nullptr) {
        Node* n = reinsert->node;
        for (int i = 0; i < n->count; ++i) InsertAtLevel(n->branch[i], n->level);
        ReleaseNode(n);
        ReinsertList* next = reinsert->next;
        reinsert->next = m_spareReinsert;
        m_spareReinsert = reinsert;
        reinsert = next;
      }
      if (m_root->count == 1 && !m_root->IsLeaf()) {
        Node* old = m_root;
        m_root = old->branch[0].child;
        ReleaseNode(old);
      }
      return false;
    }
    return true;
  }

  // Calls visit(item) for every leaf entry overlapping the box; visit returns
  // false to stop. Returns the number of entries visited.
  template <class F>
  int32_t Search(const RTreeBox& box, F&& visit) {
    const uint8_t wasBusy = busy;
    busy = 1;
    int32_t found = 0;
    SearchRec(m_root, box, visit, &found);
    busy = wasBusy;
    return found;
  }

  // As Search, descending into the boxes that test(box) accepts (a segment walk).
  template <class Test, class F>
  int32_t SearchWith(Test&& test, F&& visit) {
    const uint8_t wasBusy = busy;
    busy = 1;
    int32_t found = 0;
    SearchWithRec(m_root, test, visit, &found);
    busy = wasBusy;
    return found;
  }

  static RTreeBox NodeCover(const Node* n) {
    RTreeBox r = n->branch[0].box;
    for (int i = 1; i < n->count; ++i) r = RTreeBox_Union(r, n->branch[i].box);
    return r;
  }

  // The box covering the whole tree (an empty tree gives a huge box).
  RTreeBox WholeBox() const {
    if (m_root->count == 0) return {-HUGE_VALF, -HUGE_VALF, HUGE_VALF, HUGE_VALF};
    return NodeCover(m_root);
  }

  // Checks the structure (tests): counts, levels and covers. Returns the number
  // of leaf entries, or -1 when something is wrong.
  int32_t Validate() const { return ValidateRec(m_root, true); }

 private:
  struct ReinsertList {
    Node* node;
    ReinsertList* next;
  };

  Node* NewNode(int32_t level) {
    Node* n;
    if (m_free != nullptr) {
      n = m_free;
      m_free = NextFree(n);
    } else {
      if (m_blockCount == 0 || m_usedInBlock == kNodesPerBlock) {
        Node** grown = static_cast<Node**>(MM_REALLOC(m_blocks, sizeof(Node*) * static_cast<size_t>(m_blockCount + 1)));
        m_blocks = grown;
        m_blocks[m_blockCount++] =
            static_cast<Node*>(MM_ALLOC_ZERO(sizeof(Node) * static_cast<size_t>(kNodesPerBlock)));
        m_usedInBlock = 0;
      }
      n = &m_blocks[m_blockCount - 1][m_usedInBlock++];
    }
    n->count = 0;
    n->level = level;
    return n;
  }
  void ReleaseNode(Node* n) {
    SetNextFree(n, m_free);
    m_free = n;
  }
  // A free node holds the link to the next free node in its first bytes.
  static Node* NextFree(const Node* n) {
    Node* next;
    std::memcpy(&next, static_cast<const void*>(n), sizeof(Node*));
    return next;
  }
  static void SetNextFree(Node* n, Node* next) { std::memcpy(static_cast<void*>(n), &next, sizeof(Node*)); }

  int PickBranch(const RTreeBox& box, const Node* n) const {
    int best = 0;
    float bestIncrease = 0, bestArea = 0;
    for (int i = 0; i < n->count; ++i) {
      float area, grown;
      RTreeBox_AreaAndUnionArea(n->branch[i].box, box, &area, &grown);
      const float increase = grown - area;
      if (i == 0 || increase < bestIncrease || (increase == bestIncrease && area < bestArea)) {
        best = i;
        bestIncrease = increase;
        bestArea = area;
      }
    }
    return best;
  }

  // Adds a branch to a node; when it is full the node is split and the new node
  // returned through split.
  void AddBranch(const Branch& b, Node* n, Node** split) {
    if (n->count < kMaxNodes) {
      n->branch[n->count++] = b;
      *split = nullptr;
      return;
    }
    SplitNode(n, b, split);
  }

  void SplitNode(Node* n, const Branch& extra, Node** newNode) {
    constexpr int kTotal = kMaxNodes + 1;
    Branch all[kTotal];
    for (int i = 0; i < kMaxNodes; ++i) all[i] = n->branch[i];
    all[kMaxNodes] = extra;
    RTreeBox cover = all[0].box;
    for (int i = 1; i < kTotal; ++i) cover = RTreeBox_Union(cover, all[i].box);
    const float coverArea = RTreeBox_Area(cover);
    float areas[kTotal];
    for (int i = 0; i < kTotal; ++i) areas[i] = RTreeBox_Area(all[i].box);

    // Seeds: the pair wasting the most area.
    int seed0 = 0, seed1 = 1;
    float worst = -coverArea - 1;
    for (int a = 0; a < kTotal - 1; ++a)
      for (int b = a + 1; b < kTotal; ++b) {
        const float waste = RTreeBox_Area(RTreeBox_Union(all[a].box, all[b].box)) - areas[a] - areas[b];
        if (waste > worst) {
          worst = waste;
          seed0 = a;
          seed1 = b;
        }
      }
    int group[kTotal];
    for (int& g : group) g = -1;
    RTreeBox groupBox[2] = {all[seed0].box, all[seed1].box};
    float groupArea[2] = {areas[seed0], areas[seed1]};
    int groupCount[2] = {1, 1};
    group[seed0] = 0;
    group[seed1] = 1;
    int assigned = 2;
    while (assigned < kTotal && groupCount[0] < kTotal - kMinNodes && groupCount[1] < kTotal - kMinNodes) {
      int chosen = -1, chosenGroup = 0;
      float biggest = -1;
      for (int i = 0; i < kTotal; ++i) {
        if (group[i] >= 0) continue;
        const float g0 = RTreeBox_Area(RTreeBox_Union(all[i].box, groupBox[0])) - groupArea[0];
        const float g1 = RTreeBox_Area(RTreeBox_Union(all[i].box, groupBox[1])) - groupArea[1];
        const float diff = g1 - g0;
        const int preferred = diff >= 0 ? 0 : 1;
        const float mag = std::fabs(diff);
        if (mag > biggest) {
          biggest = mag;
          chosen = i;
          chosenGroup = preferred;
        } else if (mag == biggest && groupCount[preferred] < groupCount[chosenGroup]) {
          chosen = i;
          chosenGroup = preferred;
        }
      }
      group[chosen] = chosenGroup;
      groupBox[chosenGroup] = RTreeBox_Union(groupBox[chosenGroup], all[chosen].box);
      groupArea[chosenGroup] = RTreeBox_Area(groupBox[chosenGroup]);
      ++groupCount[chosenGroup];
      ++assigned;
    }
    if (assigned < kTotal) {
      const int rest = groupCount[0] >= kTotal - kMinNodes ? 1 : 0;
      for (int i = 0; i < kTotal; ++i)
        if (group[i] < 0) group[i] = rest;
    }
    Node* other = NewNode(n->level);
    n->count = 0;
    for (int i = 0; i < kTotal; ++i) {
      Node* target = group[i] == 0 ? n : other;
      target->branch[target->count++] = all[i];
    }
    *newNode = other;
  }

  // True when the node was split (the new node in *split).
  bool InsertRec(const Branch& b, Node* n, Node** split, int32_t level) {
    if (n->level > level) {
      Node* childSplit = nullptr;
      const int index = PickBranch(b.box, n);
      if (!InsertRec(b, n->branch[index].child, &childSplit, level)) {
        n->branch[index].box = RTreeBox_Union(b.box, n->branch[index].box);
        *split = nullptr;
        return false;
      }
      n->branch[index].box = NodeCover(n->branch[index].child);
      Branch nb;
      nb.child = childSplit;
      nb.box = NodeCover(childSplit);
      nb.item = T();
      AddBranch(nb, n, split);
      return *split != nullptr;
    }
    AddBranch(b, n, split);
    return *split != nullptr;
  }

  void InsertAtLevel(const Branch& b, int32_t level) {
    Node* split = nullptr;
    if (InsertRec(b, m_root, &split, level)) {
      Node* root = NewNode(m_root->level + 1);
      Branch left;
      left.box = NodeCover(m_root);
      left.child = m_root;
      left.item = T();
      Branch right;
      right.box = NodeCover(split);
      right.child = split;
      right.item = T();
      root->branch[0] = left;
      root->branch[1] = right;
      root->count = 2;
      m_root = root;
    }
  }

  static void DisconnectBranch(Node* n, int index) { n->branch[index] = n->branch[--n->count]; }

  // False when the entry was found and removed.
  bool RemoveRec(const RTreeBox& box, T item, Node* n, ReinsertList** reinsert) {
    if (!n->IsLeaf()) {
      for (int i = 0; i < n->count; ++i) {
        if (!RTreeBox_Overlap(box, n->branch[i].box)) continue;
        Node* child = n->branch[i].child;
        if (!RemoveRec(box, item, child, reinsert)) {
          if (child->count >= kMinNodes) {
            n->branch[i].box = NodeCover(child);
          } else {
            ReinsertList* entry = m_spareReinsert;
            if (entry != nullptr) {
              m_spareReinsert = entry->next;
            } else {
              entry = static_cast<ReinsertList*>(MM_ALLOC(sizeof(ReinsertList)));
            }
            entry->node = child;
            entry->next = *reinsert;
            *reinsert = entry;
            DisconnectBranch(n, i);
          }
          return false;
        }
      }
      return true;
    }
    for (int i = 0; i < n->count; ++i)
      if (n->branch[i].item == item) {
        DisconnectBranch(n, i);
        return false;
      }
    return true;
  }

  template <class F>
  bool SearchRec(Node* n, const RTreeBox& box, F& visit, int32_t* found) {
    for (int i = 0; i < n->count; ++i) {
      if (!RTreeBox_Overlap(box, n->branch[i].box)) continue;
      if (n->IsLeaf()) {
        ++*found;
        if (!visit(n->branch[i].item)) return false;
      } else if (!SearchRec(n->branch[i].child, box, visit, found)) {
        return false;
      }
    }
    return true;
  }

  template <class Test, class F>
  bool SearchWithRec(Node* n, Test& test, F& visit, int32_t* found) {
    for (int i = 0; i < n->count; ++i) {
      if (!test(n->branch[i].box)) continue;
      if (n->IsLeaf()) {
        ++*found;
        if (!visit(n->branch[i].item)) return false;
      } else if (!SearchWithRec(n->branch[i].child, test, visit, found)) {
        return false;
      }
    }
    return true;
  }

  int32_t ValidateRec(const Node* n, bool isRoot) const {
    if (n->count > kMaxNodes || (!isRoot && n->count < kMinNodes)) return -1;
    if (n->IsLeaf()) return n->count;
    int32_t total = 0;
    for (int i = 0; i < n->count; ++i) {
      const Node* c = n->branch[i].child;
      if (c == nullptr || c->level != n->level - 1 || c->count == 0) return -1;
      const RTreeBox cover = NodeCover(c);
      const RTreeBox& b = n->branch[i].box;
      if (cover.minX < b.minX || cover.minY < b.minY || cover.maxX > b.maxX || cover.maxY > b.maxY) return -1;
      const int32_t sub = ValidateRec(c, false);
      if (sub < 0) return -1;
      total += sub;
    }
    return total;
  }

  Node* m_root = nullptr;
  Node** m_blocks = nullptr;
  int32_t m_blockCount = 0;
  int32_t m_usedInBlock = 0;
  Node* m_free = nullptr;
  ReinsertList* m_spareReinsert = nullptr;
};
