// The spatial index of instances and the collision pass. Three R-trees, one per
// layer space, hold the instances whose collisions can matter (their object
// takes part in a collision event or was the target of a query, or they are
// solid). Two intrusive queues keep the index current lazily: moved instances
// wait on the bounding-box queue for their box, and instances of colliding
// objects wait on the tree queue to search their tree in the next pass.
//
// The queue links live in the instance record's three collision list heads:
// [0] is the bounding-box queue link and [1] the tree queue link (first =
// previous, last = next, count = 1 while queued); [2].count holds the pass count
// at which the instance last searched its tree.
#include <algorithm>
#include <cmath>

#include "DU_Vodire/Files/Object/Collision.h"
#include "DU_Vodire/Files/Path/Path.h"
#include "DU_Vodire/Files/Object/Object.h"
#include "DU_Vodire/Files/Object/Object_Dispatch.h"
#include "DU_Vodire/Files/Object/Object_World.h"
#include "DU_Vodire/Files/Room/Room_Class.h"
#include "DU_Vodire/Files/Sprite/Sprite_Class.h"
#include "DU_Vodire/Platform/Instance.h"
#include "DU_Vodire/Platform/MemoryManager.h"

int32_t Collision_BoxesComputedCount();

namespace {

constexpr int kBoxQueue = 0, kTreeQueue = 1, kStampSlot = 2;

struct Queue {
  CInstance* head = nullptr;
  int32_t count = 0;
  int which = 0;

  static InstanceListHead& Link(CInstance* i, int which) { return i->m_collisionLists[which]; }
  bool Contains(CInstance* i) const { return Link(i, which).count != 0; }
  void Unlink(CInstance* i) {
    InstanceListHead& l = Link(i, which);
    if (l.count == 0) return;
    if (l.first != nullptr)
      Link(l.first, which).last = l.last;
    else
      head = l.last;
    if (l.last != nullptr) Link(l.last, which).first = l.first;
    l.first = l.last = nullptr;
    l.count = 0;
    --count;
  }
  void PushFront(CInstance* i) {
    Unlink(i);
    InstanceListHead& l = Link(i, which);
    l.first = nullptr;
    l.last = head;
    l.count = 1;
    if (head != nullptr) Link(head, which).first = i;
    head = i;
    ++count;
  }
  // Takes the front instance off (null when empty).
  CInstance* PopFront() {
    CInstance* i = head;
    if (i != nullptr) Unlink(i);
    return i;
  }
  void Clear() {
    while (head != nullptr) Unlink(head);
  }
};

Queue g_BoxQueue{nullptr, 0, kBoxQueue};
Queue g_TreeQueue{nullptr, 0, kTreeQueue};
CollisionTree* g_Trees[kCollisionTreeCount] = {nullptr, nullptr, nullptr};
uint32_t g_PassCount = 0;
bool g_AllTracked = false;
// While a rollback session runs, its managed instances are handled without the trees.
bool g_RollbackMode = false;
uint32_t g_Exclusion = INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DEACTIVATED | INSTANCE_FLAG_IN_COLLISION_TREE |
                       INSTANCE_FLAG_DEFERRED_DESTROY;
constexpr uint32_t kNotLive = INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DEACTIVATED | INSTANCE_FLAG_DEFERRED_DESTROY;

struct Pair {
  CInstance* a;
  CInstance* b;
};
// The pair array, reused from step to step.
Pair* g_Pairs = nullptr;
int32_t g_PairCount = 0;
int32_t g_PairCapacity = 0;
int32_t g_LastPairs = 0;

// Instances kept searching while still (precise masks of several frames).
CInstance** g_Holding = nullptr;
int32_t g_HoldingCount = 0;
int32_t g_HoldingCapacity = 0;

uint32_t& Stamp(CInstance* i) { return reinterpret_cast<uint32_t&>(i->m_collisionLists[kStampSlot].count); }

bool ObjectCollides(const CObject* o) { return o != nullptr && (o->flags & OBJECT_FLAG_COLLIDES) != 0; }
bool ObjectTracked(const CObject* o) {
  return o != nullptr && (o->flags & (OBJECT_FLAG_COLLIDES | OBJECT_FLAG_TRACKED)) != 0;
}

// Collision_TreeIndexOf, Collision_GetTree and Collision_IsTracked in line, for
// the paths taken for every moved instance.
inline int32_t TreeIndex(const CInstance* i) {
  if (i == nullptr || i->m_objectKind != OBJECT_KIND_INSTANCE) return 0;
  if (i->HasFlag(INSTANCE_FLAG_GUI_OVER_GUI_LAYER)) return 2;
  if (i->HasFlag(INSTANCE_FLAG_NOT_WORLD_LAYER)) return 1;
  return 0;
}
inline CollisionTree* TreeOf(const CInstance* i) {
  const int32_t index = TreeIndex(i);
  CollisionTree* tree = g_Trees[index];
  return tree != nullptr ? tree : Collision_GetTree(index);
}
inline bool Tracked(const CInstance* i) {
  if (g_RollbackMode && i->HasFlag(INSTANCE_FLAG_MANAGED)) return false;
  return ObjectTracked(i->m_object) || i->HasFlag(INSTANCE_FLAG_SOLID) || g_AllTracked;
}

RTreeBox BoxOf(const CInstance* i) {
  return {std::min(i->m_bboxLeft, i->m_bboxRight), std::min(i->m_bboxTop, i->m_bboxBottom),
          std::max(i->m_bboxLeft, i->m_bboxRight), std::max(i->m_bboxTop, i->m_bboxBottom)};
}
RTreeBox Normalised(const RTreeBox& b) {
  return {std::min(b.minX, b.maxX), std::min(b.minY, b.maxY), std::max(b.minX, b.maxX), std::max(b.minY, b.maxY)};
}

void RemoveEntry(CollisionTree* tree, const RTreeBox& box, CInstance* i) {
  if (tree->Remove(box, i)) tree->Remove(tree->WholeBox(), i);
}

bool HasMaskSprite(const CInstance* i) {
  InstanceSpriteInfo info;
  return Sprite_InstanceInfo(i->m_maskIndex >= 0 ? i->m_maskIndex : i->m_spriteIndex, &info);
}

// Puts an instance into its tree outside the update path (query tracking).
void InsertTracked(CInstance* i) {
  if (i->HasFlag(INSTANCE_FLAG_BBOX_DIRTY)) Collision_ComputeBoundingBox(i, false);
  Collision_GetTree(Collision_TreeIndexOf(i))->Insert(BoxOf(i), i);
  i->SetFlag(INSTANCE_FLAG_IN_COLLISION_TREE, true);
}

template <class T>
void Grow(T** items, int32_t* capacity, int32_t needed) {
  if (needed <= *capacity) return;
  int32_t cap = std::max(*capacity, 32) * 2;
  while (cap < needed) cap *= 2;
  *items = static_cast<T*>(MM_REALLOC(*items, sizeof(T) * static_cast<size_t>(cap)));
  *capacity = cap;
}

void PutBack(CInstance* i) {
  i->SetPosition(i->m_xprevious, i->m_yprevious);
  if (i->m_pathState != nullptr && i->m_pathState->pathIndex >= 0)
    i->m_pathState->pathPosition = i->m_pathState->pathPositionPrevious;
  Collision_MarkDirty(i);
}

// Put back, events, and the compatibility move-on of a colliding pair.
void RunPair(CInstance* a, CInstance* b);

void ProcessPair(CInstance* a, CInstance* b) {
  if (!Collision_InstanceInstance(a, b, false)) return;
  if (a->HasFlag(INSTANCE_FLAG_DEACTIVATED) || b->HasFlag(INSTANCE_FLAG_DEACTIVATED)) return;
  g_TreeQueue.PushFront(b);
  RunPair(a, b);
}

// The managed objects of a rollback session, without the trees: every live
// instance of the first object of each colliding object pair against every live
// instance of the second.
void ProcessManagedPairs() {
  for (uint64_t key : ObjectLists_CollisionPairs()) {
    CObject* first = ObjectTable_Find(static_cast<int32_t>(key >> 32));
    CObject* second = ObjectTable_Find(static_cast<int32_t>(key & 0xFFFFFFFFu));
    if (first == nullptr || second == nullptr) continue;
    if (((first->flags | second->flags) & OBJECT_FLAG_MANAGED) == 0) continue;
    for (ObjectInstanceNode* n = first->instances.head; n != nullptr; n = n->next) {
      CInstance* a = n->instance;
      if ((a->m_instanceFlags & kNotLive) != 0) continue;
      for (ObjectInstanceNode* m = second->instances.head; m != nullptr; m = m->next) {
        CInstance* b = m->instance;
        if (a == b || (b->m_instanceFlags & kNotLive) != 0 || (a->m_instanceFlags & kNotLive) != 0) continue;
        if (Collision_InstanceInstance(a, b, true)) RunPair(a, b);
      }
    }
  }
}

void RunPair(CInstance* a, CInstance* b) {
  const bool solid = a->HasFlag(INSTANCE_FLAG_SOLID) || b->HasFlag(INSTANCE_FLAG_SOLID);
  if (solid) {
    PutBack(a);
    PutBack(b);
  }
  PerformEvent(a, b, a->m_objectIndex, kEventCollision, b->m_objectIndex);
  PerformEvent(b, a, b->m_objectIndex, kEventCollision, a->m_objectIndex);
  if (g_CollisionCompatibility && solid) {
    Path_AdvanceInstance(a);
    Path_AdvanceInstance(b);
    a->SetPosition(a->m_x + a->m_hspeed, a->m_y + a->m_vspeed);
    b->SetPosition(b->m_x + b->m_hspeed, b->m_y + b->m_vspeed);
    Collision_MarkDirty(a);
    Collision_MarkDirty(b);
    // The boxes are brought to the new positions first: tested with the boxes
    // of the positions just left, the two would nearly always still meet.
    if (Collision_InstanceInstance(a, b, true)) {
      PutBack(a);
      PutBack(b);
    }
  }
}

}  // namespace

// ---------------------------------------------------------------- trees

CollisionTree* Collision_GetTree(int32_t index) {
  if (index < 0 || index >= kCollisionTreeCount) index = 0;
  if (g_Trees[index] == nullptr) g_Trees[index] = new CollisionTree();
  return g_Trees[index];
}

int32_t Collision_TreeIndexOf(const CInstance* i) { return TreeIndex(i); }

bool Collision_IsTracked(const CInstance* i) { return Tracked(i); }

bool Collision_RollbackMode() { return g_RollbackMode; }

void Collision_EnterRollbackMode() {
  g_RollbackMode = true;
  g_Exclusion |= INSTANCE_FLAG_MANAGED;
  Collision_RebuildTrees(true);
}

void Collision_LeaveRollbackMode() {
  g_RollbackMode = false;
  g_Exclusion &= ~INSTANCE_FLAG_MANAGED;
  Collision_RebuildTrees(true);
}

bool Collision_AllTracked() { return g_AllTracked; }

void Collision_DiscardTrees() {
  for (CollisionTree*& t : g_Trees) {
    delete t;
    t = nullptr;
  }
}

void Run_ResetInstanceTrees() {
  Collision_DiscardTrees();
  for (int k = 0; k < kCollisionTreeCount; ++k) Collision_GetTree(k);
  g_BoxQueue.Clear();
  g_TreeQueue.Clear();
  g_HoldingCount = 0;
  g_PairCount = 0;
}

void Collision_RebuildTrees(bool clearTracking) {
  Collision_DiscardTrees();
  for (int k = 0; k < kCollisionTreeCount; ++k) Collision_GetTree(k);
  CRoom* room = World_CurrentRoom();
  if (room == nullptr) return;
  if (clearTracking) {
    g_AllTracked = false;
    for (int32_t k = 0; k < Object_Count(); ++k)
      if (CObject* o = ObjectTable_Find(k)) o->flags &= ~OBJECT_FLAG_TRACKED;
  }
  for (CInstance* i = room->m_active.m_first; i != nullptr; i = i->m_roomNext) {
    i->SetFlag(INSTANCE_FLAG_IN_COLLISION_TREE, false);
    i->SetFlag(INSTANCE_FLAG_BBOX_DIRTY, true);
    if (i->m_object != nullptr && (ObjectTracked(i->m_object) || i->HasFlag(INSTANCE_FLAG_SOLID))) {
      g_BoxQueue.PushFront(i);
      Collision_QueueTreeUpdate(i);
    }
    if ((i->m_instanceFlags & g_Exclusion) == 0) Collision_ComputeBoundingBox(i, true);
  }
  for (CInstance* i = room->m_deactivated.m_first; i != nullptr; i = i->m_roomNext)
    i->SetFlag(INSTANCE_FLAG_IN_COLLISION_TREE, false);
}

// ---------------------------------------------------------------- entries and queues

namespace {
// Collision_QueueTreeUpdate, in line for every instance made and moved.
inline void QueueTreeUpdate(CInstance* i) {
  if (ObjectCollides(i->m_object)) g_TreeQueue.PushFront(i);
}
}  // namespace

void Collision_AddInstance(CInstance* i) {
  // Most instances made are not tracked (sparks, trail dots): their box is
  // computed without the call that would find no tree to enter.
  Collision_ComputeBoundingBox(i, i->m_object != nullptr && Tracked(i));
  QueueTreeUpdate(i);
}

void Collision_MarkDirty(CInstance* i) {
  if (i->m_object == nullptr) return;
  if (ObjectTracked(i->m_object) || i->HasFlag(INSTANCE_FLAG_SOLID)) g_BoxQueue.PushFront(i);
  QueueTreeUpdate(i);
}

void Collision_QueueTreeUpdate(CInstance* i) { QueueTreeUpdate(i); }

void Collision_UpdateInstance(CInstance* i, const RTreeBox& previous) {
  // An instance the index does not track (a spark, a trail: most of those made
  // and moved) leaves every tree as it is: asked before the tree is looked up.
  if (i->m_object == nullptr || !Tracked(i)) return;
  const bool inTree = i->HasFlag(INSTANCE_FLAG_IN_COLLISION_TREE);
  if (!inTree && (i->m_instanceFlags & kNotLive) != 0) return;
  CollisionTree* tree = TreeOf(i);
  if (tree->busy) return;
  if (inTree) RemoveEntry(tree, Normalised(previous), i);
  tree->Insert(BoxOf(i), i);
  i->SetFlag(INSTANCE_FLAG_IN_COLLISION_TREE, true);
}

void Collision_RemoveInstance(CInstance* i) {
  if (i->HasFlag(INSTANCE_FLAG_IN_COLLISION_TREE)) {
    // Every tree is tried: the instance may have changed layer space since it went in.
    CollisionTree* tree = Collision_GetTree(Collision_TreeIndexOf(i));
    if (tree->Remove(BoxOf(i), i) && tree->Remove(tree->WholeBox(), i)) {
      for (CollisionTree* t : g_Trees)
        if (t != nullptr && t != tree && !t->Remove(t->WholeBox(), i)) break;
    }
    i->SetFlag(INSTANCE_FLAG_IN_COLLISION_TREE, false);
  }
  g_BoxQueue.Unlink(i);
  g_TreeQueue.Unlink(i);
  for (int32_t k = 0; k < g_HoldingCount; ++k)
    if (g_Holding[k] == i) g_Holding[k] = g_Holding[--g_HoldingCount];
}

void Collision_FlushBoundingBoxes() {
  while (CInstance* i = g_BoxQueue.PopFront())
    if ((i->m_instanceFlags & kNotLive) == 0) Collision_ComputeBoundingBox(i, true);
}

// ---------------------------------------------------------------- the pass

void HandleCollision() {
  // A room with a physics world finds its contacts there.
  if (CRoom* room = World_CurrentRoom(); room != nullptr && room->m_physicsWorld) return;
  g_PairCount = 0;
  Collision_FlushBoundingBoxes();
  g_HoldingCount = 0;
  // Stamps hold the pass count plus one, so that 0 means never searched.
  const uint32_t pass = g_PassCount + 1;
  while (CInstance* i = g_TreeQueue.head) {
    if ((i->m_instanceFlags & kNotLive) != 0) {
      g_TreeQueue.Unlink(i);
      continue;
    }
    CollisionTree* tree = TreeOf(i);
    CObject* mine = i->m_object;
    tree->Search(BoxOf(i), [&](CInstance* other) {
      if (other == i || Stamp(other) == pass || other->m_object == nullptr || mine == nullptr) return true;
      if (mine->HasEvent(kEventCollision, other->m_objectIndex) ||
          other->m_object->HasEvent(kEventCollision, i->m_objectIndex)) {
        Grow(&g_Pairs, &g_PairCapacity, g_PairCount + 1);
        g_Pairs[g_PairCount++] = {i, other};
      }
      return true;
    });
    g_TreeQueue.Unlink(i);
    if (i->HasFlag(INSTANCE_FLAG_PRECISE_MASK)) {
      InstanceSpriteInfo info;
      const int32_t sprite = i->m_maskIndex >= 0 ? i->m_maskIndex : i->m_spriteIndex;
      if (Sprite_InstanceInfo(sprite, &info) && info.frameCount > 1) {
        Grow(&g_Holding, &g_HoldingCapacity, g_HoldingCount + 1);
        g_Holding[g_HoldingCount++] = i;
      }
    }
    Stamp(i) = pass;
  }
  ++g_PassCount;
  for (int32_t k = 0; k < g_HoldingCount; ++k) g_TreeQueue.PushFront(g_Holding[k]);
  g_HoldingCount = 0;
  g_LastPairs = g_PairCount;
  // Events may record no pairs of their own; the array is walked by index so a
  // pass started from an event (never done) could not move it under us.
  for (int32_t k = 0; k < g_PairCount; ++k) ProcessPair(g_Pairs[k].a, g_Pairs[k].b);
  g_PairCount = 0;
  if (g_RollbackMode) ProcessManagedPairs();
}

// ---------------------------------------------------------------- queries

bool Collision_MatchesTarget(const CInstance* i, int32_t target) {
  if (i == nullptr || i->m_objectKind != OBJECT_KIND_INSTANCE || (i->m_instanceFlags & kNotLive) != 0) return false;
  if (target == -3) return true;
  if (target >= INSTANCE_FIRST_ID) return i->m_id == target;
  if (target < 0) return false;
  return i->m_objectIndex == target || (i->m_object != nullptr && i->m_object->IsDescendantOf(target));
}

int32_t Collision_PrepareTreeQuery(int32_t target) {
  if (g_RollbackMode && target >= 0 && target < INSTANCE_FIRST_ID) {
    const CObject* o = ObjectTable_Find(target);
    if (o != nullptr && (o->flags & OBJECT_FLAG_MANAGED) != 0) return 2;
  }
  if (target >= INSTANCE_FIRST_ID) return 2;
  if (target == -3) {
    if (!g_AllTracked) {
      g_AllTracked = true;
      for (int32_t k = 0; k < Object_Count(); ++k) {
        CObject* o = ObjectTable_Find(k);
        if (o == nullptr || ObjectTracked(o)) continue;
        o->flags |= OBJECT_FLAG_TRACKED;
        for (ObjectInstanceNode* n = o->instances.head; n != nullptr; n = n->next)
          if ((n->instance->m_instanceFlags & g_Exclusion) == 0 && HasMaskSprite(n->instance))
            InsertTracked(n->instance);
      }
    }
    return 1;
  }
  if (target < 0) return -1;
  CObject* o = ObjectTable_Find(target);
  if (o == nullptr || o->familyInstances.count == 0) return -1;
  if (o->familyInstances.count < Collision_GetTree(0)->Root()->level ||
      o->familyInstances.count < Collision_GetTree(1)->Root()->level)
    return 2;
  if (ObjectTracked(o) || g_AllTracked) return 1;
  o->MarkTrackedRecursive();
  for (ObjectInstanceNode* n = o->familyInstances.head; n != nullptr; n = n->next)
    if ((n->instance->m_instanceFlags & g_Exclusion) == 0) InsertTracked(n->instance);
  return 1;
}

CollisionStats Collision_GetStats() {
  return {g_PassCount, Collision_BoxesComputedCount(), g_LastPairs, g_BoxQueue.count, g_TreeQueue.count};
}
