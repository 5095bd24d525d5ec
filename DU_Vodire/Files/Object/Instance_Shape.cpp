// Shape queries over the instances of a target, and the place and position
// commands that test the calling instance moved to another place.
#include <algorithm>
#include <cmath>

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Object/Collision.h"
#include "DU_Vodire/Files/Object/Instance_Shape.h"
#include "DU_Vodire/Files/Object/Object.h"
#include "DU_Vodire/Files/Object/Object_World.h"
#include "DU_Vodire/Files/Room/Room_Class.h"
#include "DU_Vodire/Platform/Instance.h"
#include "DU_Vodire/Platform/MemoryManager.h"

// Finds which instances of a target meet a shape, or would meet the calling instance if it stood
// elsewhere. A query picks its candidates from the spatial index or from an instance list, filters
// them by target, self and space, and runs the exact collision test last. A callback that returns
// false ends the search, which is how a first-hit query stops early; with a hit list it goes on
// and appends. Place tests really move the calling instance for a moment, so pending boxes are
// flushed into the index before the move and the old state returns when the guard leaves scope.
void InstanceHitList::Add(CInstance* instance) {
  if (count == capacity) {
    // Capacity goes 16, 32, 64 and so on, so the 17th hit moves the list to room for 32 pointers.
    const int32_t grown = capacity < 16 ? 16 : capacity * 2;
    items = static_cast<CInstance**>(MM_REALLOC(items, sizeof(CInstance*) * static_cast<size_t>(grown)));
    capacity = grown;
  }
  items[count++] = instance;
}

// Gives the buffer back and resets the list, so it can be filled again; Clear keeps the buffer for
// reuse.
void InstanceHitList::Release() {
  MM_FREE(items);
  items = nullptr;
  count = capacity = 0;
}

namespace {

bool IsInstance(const CInstance* i) { return i != nullptr && i->m_objectKind == OBJECT_KIND_INSTANCE; }

// Walks the instances a target names in list order: the room's active list for
// -3, the instance of an id, the family list of an object. visit returns false to stop.
template <class F>
void WalkTarget(int32_t target, F&& visit) {
  CRoom* room = World_CurrentRoom();
  if (room == nullptr) return;
  if (target == -3) {
    for (CInstance* i = room->m_active.m_first; i != nullptr;) {
      // The successor is read before the visit, so the walk does not depend on the links of i
      // afterwards.
      CInstance* next = i->m_roomNext;
      if (!visit(i)) return;
      i = next;
    }
    return;
  }
  // Numbers from INSTANCE_FIRST_ID up are instance ids and give one candidate at most; smaller
  // ones from 0 up are object indices.
  if (target >= INSTANCE_FIRST_ID) {
    if (CInstance* i = Instance_Find(target)) visit(i);
    return;
  }
  // Negative targets other than -3 name nothing here, so the walk visits no one.
  if (target < 0) return;
  CObject* o = ObjectTable_Find(target);
  if (o == nullptr) return;
  for (ObjectInstanceNode* n = o->familyInstances.head; n != nullptr;) {
    ObjectInstanceNode* next = n->next;
    if (!visit(n->instance)) return;
    n = next;
  }
}

// Runs a shape test over the target's candidates; the first hit, or every hit
// into the list. Walks or searches the tree as the index decides (useTree).
template <class Test>
CInstance* Query(CInstance* self, int32_t target, bool notMe, int32_t space, bool useIndex, const RTreeBox& box,
                 InstanceHitList* list, Test&& test) {
  if (World_CurrentRoom() == nullptr) return nullptr;
  CInstance* found = nullptr;
  auto consider = [&](CInstance* i) {
    // An index search selects by box alone, so the target is checked for each candidate. The cheap
    // filters come before the shape test.
    if (!Collision_MatchesTarget(i, target)) return true;
    if (notMe && i == self) return true;
    // A negative space switches this filter off.
    if (space >= 0 && Collision_TreeIndexOf(i) != space) return true;
    if (!test(i)) return true;
    if (list == nullptr) {
      found = i;
      return false;
    }
    list->Add(i);
    return true;
  };
  // 1 searches the tree, 2 walks the lists, and -1 from the preparation ends the query with no
  // hit.
  int32_t how = 2;
  if (useIndex) {
    how = Collision_PrepareTreeQuery(target);
    if (how == -1) return nullptr;
  }
  if (how == 1) {
    // Boxes still waiting to be entered would make the search miss instances that have moved.
    Collision_FlushBoundingBoxes();
    Collision_GetTree(space >= 0 ? space : 0)->Search(box, consider);
  } else {
    WalkTarget(target, consider);
  }
  return found;
}

// Moves self to (x, y) with its box for the duration of a test and puts
// everything back afterwards; the index entry is left alone.
struct MovedSelf {
  CInstance* self;
  float x, y, l, t, r, b;
  uint32_t flags;
  MovedSelf(CInstance* s, float nx, float ny) : self(s) {
    // The box is made current at the old place first; otherwise stale bounds would be saved and
    // put back later.
    if (s->HasFlag(INSTANCE_FLAG_BBOX_DIRTY)) Collision_ComputeBoundingBox(s, true);
    x = s->m_x;
    y = s->m_y;
    l = s->m_bboxLeft;
    t = s->m_bboxTop;
    r = s->m_bboxRight;
    b = s->m_bboxBottom;
    flags = s->m_instanceFlags;
    s->m_x = nx;
    s->m_y = ny;
    Collision_ComputeBoundingBox(s, false);
  }
  // Restores the saved values directly, flags included, so flag changes made by the temporary move
  // do not remain.
  ~MovedSelf() {
    self->m_x = x;
    self->m_y = y;
    self->m_bboxLeft = l;
    self->m_bboxTop = t;
    self->m_bboxRight = r;
    self->m_bboxBottom = b;
    self->m_instanceFlags = flags;
  }
  // Sorts each pair, because a search box needs its minimum first whichever way round the bounds
  // are stored.
  RTreeBox Box() const {
    return {std::min(self->m_bboxLeft, self->m_bboxRight), std::min(self->m_bboxTop, self->m_bboxBottom),
            std::max(self->m_bboxLeft, self->m_bboxRight), std::max(self->m_bboxTop, self->m_bboxBottom)};
  }
};

// True means the error has been raised and the caller should leave.
bool NotAnInstance(CInstance* self) {
  if (IsInstance(self)) return false;
  ZRError("current self is not an instance");
  return true;
}

// Accepts any two opposite corners: (10, 5) and (2, 9) give the box 2, 5, 10, 9.
RTreeBox Rect(float x1, float y1, float x2, float y2) {
  return {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

}  // namespace

// ---------------------------------------------------------------- shape queries

CInstance* Instance_QueryPoint(CInstance* self, float x, float y, int32_t target, bool precise, bool notMe,
                               InstanceHitList* list) {
  // Space -1 and no index: candidates of every space are walked, and the empty box is not looked
  // at.
  return Query(self, target, notMe, -1, false, RTreeBox{}, list,
               [&](CInstance* i) { return Collision_InstancePoint(i, x, y, precise); });
}

CInstance* Instance_QueryEllipse(CInstance* self, float x1, float y1, float x2, float y2, int32_t target, bool precise,
                                 bool notMe, InstanceHitList* list) {
  return Query(self, target, notMe, -1, false, RTreeBox{}, list,
               [&](CInstance* i) { return Collision_InstanceEllipse(i, x1, y1, x2, y2, precise); });
}

CInstance* Instance_QueryRectangle(CInstance* self, float x1, float y1, float x2, float y2, int32_t space,
                                   int32_t target, bool precise, bool notMe, InstanceHitList* list) {
  // The sorted box only narrows the index search; the exact test gets the corners as the caller
  // gave them.
  return Query(self, target, notMe, space, true, Rect(x1, y1, x2, y2), list,
               [&](CInstance* i) { return Collision_InstanceRectangle(i, x1, y1, x2, y2, precise); });
}

CInstance* Instance_QueryLine(CInstance* self, float x1, float y1, float x2, float y2, int32_t space, int32_t target,
                              bool precise, bool notMe, InstanceHitList* list) {
  if (World_CurrentRoom() == nullptr) return nullptr;
  auto test = [&](CInstance* i) { return Collision_InstanceLine(i, x1, y1, x2, y2, precise); };
  const int32_t how = Collision_PrepareTreeQuery(target);
  if (how == -1) return nullptr;
  // Passes false for the index, so Query goes straight to the walk instead of preparing a tree
  // query again.
  if (how == 2) return Query(self, target, notMe, space, false, RTreeBox{}, list, test);
  // The segment from its left end point; a box's right and bottom edges count one unit further out.
  float sx1 = x1, sy1 = y1, sx2 = x2, sy2 = y2;
  // Both coordinates swap together, which keeps it the same segment.
  if (sx1 > sx2) {
    std::swap(sx1, sx2);
    std::swap(sy1, sy2);
  }
  // Rejects boxes by extent first, then by the segment's heights where it enters and leaves the
  // box's x range. Take (0, 0) to (10, 10) and a box with x 6 to 8 and y 0 to 2: the extents
  // overlap, but the heights are 6 and 8, both at least 3, so it is skipped.
  auto meets = [&](const RTreeBox& b) {
    if (sx1 >= b.maxX + 1 || b.minX > sx2 || std::min(sy1, sy2) >= b.maxY + 1 || b.minY > std::max(sy1, sy2))
      return false;
    float ay = sy1, by = sy2;
    const float dx = sx2 - sx1;
    if (b.minX > sx1 && dx != 0) ay = sy1 + (sy2 - sy1) * (b.minX - sx1) / dx;
    // The dx check matters for a vertical segment: at x 8.5 with maxX 8 it passes the extent test
    // and would divide by zero.
    if (sx2 > b.maxX && dx != 0) by = sy1 + (sy2 - sy1) * (b.maxX - sx1) / dx;
    if (ay < b.minY && by < b.minY) return false;
    if (ay >= b.maxY + 1 && by >= b.maxY + 1) return false;
    return true;
  };
  CInstance* found = nullptr;
  Collision_FlushBoundingBoxes();
  Collision_GetTree(space)->SearchWith(meets, [&](CInstance* i) {
    // A box that meets the segment is just a candidate; the filters and the exact line test still
    // decide.
    if (!Collision_MatchesTarget(i, target) || (notMe && i == self) || Collision_TreeIndexOf(i) != space || !test(i))
      return true;
    if (list == nullptr) {
      found = i;
      return false;
    }
    list->Add(i);
    return true;
  });
  return found;
}

// ---------------------------------------------------------------- place and position

CInstance* Command_InstancePlace(CInstance* self, float x, float y, int32_t target, InstanceHitList* list) {
  if (NotAnInstance(self) || World_CurrentRoom() == nullptr) return nullptr;
  const int32_t how = Collision_PrepareTreeQuery(target);
  if (how == -1) return nullptr;
  const int32_t space = Collision_TreeIndexOf(self);
  // The queued boxes go into the index before self moves, so that self's entry
  // stays where self really is.
  if (how == 1) Collision_FlushBoundingBoxes();
  // From here to the return self stands at (x, y), and the tests compare candidates with it there.
  MovedSelf moved(self, x, y);
  CInstance* found = nullptr;
  auto consider = [&](CInstance* i, bool refresh) {
    // Self is left out here whatever the target, since it would always be a candidate against its
    // own moved box.
    if (i == self || !Collision_MatchesTarget(i, target) || Collision_TreeIndexOf(i) != space) return true;
    // refresh is false after the flush on the index path and true on the walk, where no flush was
    // made here.
    if (!Collision_InstanceInstance(i, self, refresh)) return true;
    if (list == nullptr) {
      found = i;
      return false;
    }
    list->Add(i);
    return true;
  };
  if (how == 1) {
    Collision_GetTree(space)->Search(moved.Box(), [&](CInstance* i) { return consider(i, false); });
  } else {
    WalkTarget(target, [&](CInstance* i) { return consider(i, true); });
  }
  return found;
}

bool Command_PlaceEmpty(CInstance* self, float x, float y, int32_t target) {
  // Returning at this point keeps the error from being raised a second time by
  // Command_InstancePlace.
  if (NotAnInstance(self)) return true;
  if (World_CurrentRoom() == nullptr) return true;
  return Command_InstancePlace(self, x, y, target, nullptr) == nullptr;
}

// Looks for solid instances of the same space only, and one is enough to settle the answer. A self
// that is no instance, or a missing room, counts as free.
bool Command_PlaceFree(CInstance* self, float x, float y) {
  if (NotAnInstance(self) || World_CurrentRoom() == nullptr) return true;
  const int32_t space = Collision_TreeIndexOf(self);
  // Comes before the move for the same reason as in Command_InstancePlace: the index must not take
  // in the temporary box.
  Collision_FlushBoundingBoxes();
  MovedSelf moved(self, x, y);
  bool free = true;
  auto consider = [&](CInstance* i, bool refresh) {
    if (i == self || !i->HasFlag(INSTANCE_FLAG_SOLID) || !Collision_MatchesTarget(i, -3)) return true;
    if (Collision_TreeIndexOf(i) != space || !Collision_InstanceInstance(i, self, refresh)) return true;
    free = false;
    return false;
  };
  if (Collision_RollbackMode()) {
    // Managed instances are not in the trees during a rollback session.
    WalkTarget(-3, [&](CInstance* i) { return consider(i, true); });
  } else {
    Collision_GetTree(space)->Search(moved.Box(), [&](CInstance* i) { return consider(i, false); });
  }
  return free;
}

CInstance* Command_InstancePosition(float x, float y, int32_t space, int32_t target, InstanceHitList* list) {
  // With no self and notMe false, nobody is excluded, so the calling instance can be hit as well.
  // The point test is always the precise one.
  return Query(nullptr, target, false, space, false, RTreeBox{}, list,
               [&](CInstance* i) { return Collision_InstancePoint(i, x, y, true); });
}

bool Command_PlaceHit(CInstance* self, int32_t target, float x, float y) {
  return Command_InstancePlace(self, x, y, target, nullptr) != nullptr;
}

bool Command_PositionHit(float x, float y, int32_t space, int32_t target) {
  return Command_InstancePosition(x, y, space, target, nullptr) != nullptr;
}
