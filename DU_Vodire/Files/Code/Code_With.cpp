// With-blocks and the with list.
#include "DU_Vodire/Files/Code/Code_With.h"

#include <vector>

#include "DU_Vodire/Files/Code/Code_Conversions.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_World.h"
#include "DU_Vodire/Files/Object/Object.h"
#include "DU_Vodire/Files/Room/Room_Class.h"
#include "DU_Vodire/Platform/Instance.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "DU_Vodire/Platform/ObjectBase.h"

namespace {

constexpr int32_t kTargetSelf = -1;
constexpr int32_t kTargetOther = -2;
constexpr int32_t kTargetAll = -3;
constexpr int32_t kTargetNoone = -4;
constexpr int32_t kTargetGlobal = -5;
constexpr int32_t kTargetSelfAlias = -6;
constexpr int32_t kTargetNooneAlias = -7;
// IsOrDescendsFrom matches the index before looking it up and stops at a negative parent, an
// unknown object or this many steps, so a looping chain ends in false instead of hanging.
constexpr int32_t kFirstInstanceId = 100000;
// Deeper parent chains than this are taken as broken (a loop in the object table).
constexpr int32_t kMaxParentDepth = 10000;

// The with list's sentinel head.
InstanceWithLink g_WithHead = {&g_WithHead, &g_WithHead, &g_WithHead, nullptr};

// The link must be on a list, since both neighbours are dereferenced. Nulling link->list is what
// lets WithList_AppendChecked see later that the instance is off the list.
void Unlink(InstanceWithLink* link) {
  link->prev->next = link->next;
  link->next->prev = link->prev;
  link->prev = link->next = nullptr;
  link->list = nullptr;
}

// The entry count includes the null sentinel in slot 0, so it must be at least 1. The other slots
// are uninitialised until the caller fills them. The block state owns the array, and ZRKVL_WithEnd
// frees it.
CInstance** NewList(int32_t entries) {
  auto* list = static_cast<CInstance**>(MM_ALLOC(sizeof(CInstance*) * static_cast<size_t>(entries)));
  list[0] = nullptr;
  return list;
}

// A one-pass block: a list holding only the sentinel, so that WithNext ends it.
int32_t OnePass(WithBlockState* state, CInstance** self, CInstance** other, CInstance* newSelf) {
  state->list = NewList(1);
  // The first ZRKVL_WithNext steps back onto slot 0, reads null and ends the block, so newSelf,
  // already placed in *self, gets the single pass.
  state->cursor = state->list + 1;
  *self = newSelf;
  *other = state->savedSelf;
  return 1;
}

void ForEach(int32_t list, int32_t objectIndex, bool (*fn)(CInstance*, void*), void* context) {
  With_ForEachInList(list, objectIndex, fn, context);
}

bool IsOrDescendsFrom(int32_t objectIndex, int32_t ancestor) {
  for (int32_t depth = 0; objectIndex >= 0 && depth < kMaxParentDepth; ++depth) {
    if (objectIndex == ancestor) return true;
    const CObject* o = ObjectTable_Find(objectIndex);
    if (o == nullptr) return false;
    objectIndex = o->parentIndex;
  }
  return false;
}

// The instance with that id that is not marked destroyed, or null.
CInstance* FindById(int32_t id) {
  CInstance* i = Instance_Find(id);
  return i != nullptr && !i->HasFlag(INSTANCE_FLAG_DESTROYED) ? i : nullptr;
}

struct PendingContext {
  int32_t objectIndex;
};

bool AppendActive(CInstance* instance, void*) {
  if (With_IsActive(instance)) WithList_Append(instance);
  return true;
}

// The pending lists mix instances of all objects, so the parent chain is checked here; the family
// list walked with AppendActive needs no such test.
bool AppendActiveOfObject(CInstance* instance, void* context) {
  const int32_t target = static_cast<PendingContext*>(context)->objectIndex;
  if (With_IsActive(instance) && IsOrDescendsFrom(instance->m_objectIndex, target)) WithList_Append(instance);
  return true;
}

bool CollectActive(CInstance* instance, void* context) {
  if (With_IsActive(instance)) static_cast<std::vector<CInstance*>*>(context)->push_back(instance);
  return true;
}

}  // namespace

// Calls fn for each entry until it returns false. The object index matters just for
// WITH_LIST_OBJECT; the other walks ignore it, which is why callers pass -1 or do their own object
// test.
void With_ForEachInList(int32_t list, int32_t objectIndex, bool (*fn)(CInstance*, void*), void* context) {
  switch (list) {
    case WITH_LIST_ROOM:
      if (CRoom* room = World_CurrentRoom())
        for (CInstance* i = room->m_active.m_first; i != nullptr;) {
          // Read before the callback runs, so the walk can go on even if fn takes the current
          // instance off the room list.
          CInstance* next = i->m_roomNext;
          if (!fn(i, context)) return;
          i = next;
        }
      return;
    case WITH_LIST_OBJECT:
      if (CObject* o = ObjectTable_Find(objectIndex))
        for (ObjectInstanceNode* n = o->familyInstances.head; n != nullptr;) {
          ObjectInstanceNode* next = n->next;
          if (!fn(n->instance, context)) return;
          n = next;
        }
      return;
    case WITH_LIST_PENDING_ACTIVATION:
    case WITH_LIST_PENDING_DEACTIVATION:
      for (CInstance* i : World_ActivationList()) {
        const bool deactivating = i->HasFlag(INSTANCE_FLAG_DEACTIVATED);
        // One list serves both kinds, split by the deactivated flag: a flagged entry is passed on
        // for PENDING_DEACTIVATION and skipped for PENDING_ACTIVATION.
        if ((list == WITH_LIST_PENDING_DEACTIVATION) == deactivating && !fn(i, context)) return;
      }
      return;
    default:
      return;
  }
}

// ---------------------------------------------------------------- the with list

bool WithList_AppendChecked(CInstance* instance) {
  if (instance == nullptr) return false;
  InstanceWithLink* link = &instance->m_withLink;
  link->instance = instance;
  // An instance has one link, so it can be on the list once. Appending it again moves it to the
  // tail: A, B, then A again leaves B, A. The result tells whether it was already there.
  const bool wasOn = link->list == &g_WithHead;
  if (wasOn) Unlink(link);
  link->prev = g_WithHead.prev;
  link->next = &g_WithHead;
  g_WithHead.prev->next = link;
  g_WithHead.prev = link;
  link->list = &g_WithHead;
  return wasOn;
}

void WithList_Append(CInstance* instance) { WithList_AppendChecked(instance); }

void WithList_Clear() {
  while (g_WithHead.next != &g_WithHead) Unlink(g_WithHead.next);
}

int32_t WithList_Count() {
  int32_t n = 0;
  for (InstanceWithLink* l = g_WithHead.next; l != &g_WithHead; l = l->next) ++n;
  return n;
}

// ---------------------------------------------------------------- with-blocks

namespace {

// The block over an object while no activation change is pending: the with
// list would hold the object's active family instances in list order, so they
// go straight into the block's list, each link left as the with list leaves
// it. -1, with the links as they were, when an instance is listed twice (a
// parent chain that loops): the with list sorts that out.
int32_t BeginObjectDirect(WithBlockState* state, CInstance** self, CInstance** other, const CObject* o) {
  // Needs an empty with list, because a link still marked as belonging to g_WithHead would be
  // mistaken for a second listing of the same instance.
  int32_t count = 0;
  bool twice = false;
  for (ObjectInstanceNode* n = o->familyInstances.head; n != nullptr; n = n->next) {
    CInstance* i = n->instance;
    if (!With_IsActive(i)) continue;
    InstanceWithLink* link = &i->m_withLink;
    if (link->list == &g_WithHead) {
      twice = true;
      break;
    }
    link->list = &g_WithHead;  // marked for the test above; cleared below
    ++count;
  }
  // With count instances the array needs count slots: the sentinel plus all but the last instance,
  // which goes straight into *self.
  CInstance** list = !twice && count > 0 ? NewList(count) : nullptr;
  int32_t written = 1;
  CInstance* last = nullptr;
  for (ObjectInstanceNode* n = o->familyInstances.head; n != nullptr; n = n->next) {
    CInstance* i = n->instance;
    if (!With_IsActive(i)) continue;
    InstanceWithLink* link = &i->m_withLink;
    // The marks are cleared for the whole family even when the first loop broke off early; a mark
    // left behind would make WithList_AppendChecked unlink a link that is on no list.
    link->list = nullptr;
    if (twice) continue;
    link->prev = link->next = nullptr;
    link->instance = i;
    // Writing one step behind keeps the final instance out of the array. For A, B, C the array
    // becomes null, A, B with written at 3, and C is left in last.
    if (last != nullptr) list[written++] = last;
    last = i;
  }
  if (twice) return -1;
  if (count == 0) return 0;
  state->list = list;
  state->cursor = list + written;
  *self = last;
  *other = state->savedSelf;
  return count;
}

}  // namespace

// Expects state->savedSelf to be set and state->list to be null, as ZRKVL_WithBegin leaves them. A
// return of 0 leaves the state, *self and *other untouched.
int32_t ZRKVL_WithBeginObject(WithBlockState* state, CInstance** self, CInstance** other, int32_t objectIndex) {
  if (!Object_Exists(objectIndex)) return 0;
  // The with list is shared by all blocks and serves just as scratch space while one begins.
  // Nested blocks do not disturb each other because each keeps its own array.
  WithList_Clear();
  if (World_ActivationList().empty()) {
    if (const CObject* o = ObjectTable_Find(objectIndex)) {
      const int32_t count = BeginObjectDirect(state, self, other, o);
      if (count >= 0) return count;
    }
  }
  // Entries from the pending lists may already have come from the family list; the append then
  // moves them to the tail instead of adding them twice. Because the tail runs first, the order of
  // these three walks decides the order of the passes.
  ForEach(WITH_LIST_OBJECT, objectIndex, AppendActive, nullptr);
  PendingContext pending{objectIndex};
  ForEach(WITH_LIST_PENDING_DEACTIVATION, -1, AppendActiveOfObject, &pending);
  ForEach(WITH_LIST_PENDING_ACTIVATION, -1, AppendActiveOfObject, &pending);
  const int32_t count = WithList_Count();
  if (count == 0) return 0;
  CInstance** list = NewList(count);
  int32_t written = 1;
  CInstance* last = nullptr;
  while (g_WithHead.next != &g_WithHead) {
    InstanceWithLink* link = g_WithHead.next;
    CInstance* instance = link->instance;
    Unlink(link);
    // Tested after the unlink: an empty list now means this instance was the tail, which becomes
    // the first self rather than an array entry.
    if (g_WithHead.next == &g_WithHead) {
      last = instance;
    } else {
      list[written++] = instance;
    }
  }
  state->list = list;
  state->cursor = list + written;
  *self = last;
  *other = state->savedSelf;
  return count;
}

int32_t ZRKVL_WithBegin(WithBlockState* state, CInstance** self, CInstance** other, const RValue* target) {
  // Saved before the target is examined, so ZRKVL_WithEnd can restore both on every return path,
  // including 0 and -1. The null list tells it there is nothing to free.
  state->savedSelf = *self;
  state->savedOther = *other;
  state->list = nullptr;
  state->cursor = nullptr;
  switch (RValue_Kind(*target)) {
    case VALUE_UNDEFINED:
      return -1;
    case VALUE_OBJECT:
      // A struct value without an object has nothing to run on.
      if (target->pObj == nullptr) return 0;
      // The struct travels through a CInstance pointer, so self is not necessarily an instance.
      // WithIterator::Init casts such pointers back to ZRObjectBase.
      return OnePass(state, self, other, reinterpret_cast<CInstance*>(target->pObj));
    case VALUE_REAL:
    case VALUE_STRING:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
    case VALUE_REF:
      break;
    default:
      ZRError("invalid with reference");
      return 0;
  }
  const int32_t t = RValue_AsInt32(target);
  switch (t) {
    case kTargetSelf:
    case kTargetSelfAlias:
      return OnePass(state, self, other, *self);
    case kTargetOther:
      // Self and other trade places for the pass: OnePass sets *self to the saved other and *other
      // to the saved self.
      return OnePass(state, self, other, state->savedOther);
    case kTargetAll: {
      std::vector<CInstance*> instances;
      ForEach(WITH_LIST_ROOM, -1, CollectActive, &instances);
      const auto count = static_cast<int32_t>(instances.size());
      if (count == 0) return 0;
      CInstance** list = NewList(count);
      // Copies all but the last instance, shifted by one for the sentinel. With a single instance
      // nothing is copied and the cursor sits at slot 1, so the block ends after one pass.
      for (int32_t i = 0; i + 1 < count; ++i) list[i + 1] = instances[static_cast<size_t>(i)];
      state->list = list;
      state->cursor = list + count;
      *self = instances.back();
      *other = state->savedSelf;
      return count;
    }
    case kTargetNoone:
    case kTargetGlobal:
    case kTargetNooneAlias:
      return -1;
    default:
      break;
  }
  if (t < 0) return 0;
  // Splits the non-negative numbers: 99999 is still an object index, 100000 is the first instance
  // id.
  if (t >= kFirstInstanceId) {
    CInstance* instance = FindById(t);
    if (!With_IsActive(instance)) return 0;
    return OnePass(state, self, other, instance);
  }
  return ZRKVL_WithBeginObject(state, self, other, t);
}

// Walks the array backwards from the cursor, so A, B, C run as C (set by the begin call), B, A.
// The array is a snapshot: instances created by the body are not visited.
bool ZRKVL_WithNext(WithBlockState* state, CInstance** self, CInstance** /*other*/) {
  // Once the sentinel has been reached the cursor equals list, so further calls keep returning
  // false instead of stepping in front of the array.
  if (state->list == nullptr || state->cursor == nullptr || state->cursor <= state->list) return false;
  --state->cursor;
  CInstance* instance = *state->cursor;
  if (instance == nullptr) return false;
  *self = instance;
  return true;
}

void ZRKVL_WithEnd(WithBlockState* state, CInstance** self, CInstance** other) {
  if (state->list != nullptr) MM_FREE(state->list);
  // With both pointers cleared, a repeated end frees nothing and ZRKVL_WithNext returns false.
  state->list = nullptr;
  state->cursor = nullptr;
  *self = state->savedSelf;
  *other = state->savedOther;
}

// ---------------------------------------------------------------- iteration

WithIterator::WithIterator() : items(inlineItems), count(0), capacity(kInline), position(0) {}

WithIterator::~WithIterator() {
  // Items points at the inline array until Push outgrows it; just the heap buffer may be freed.
  if (items != inlineItems) MM_FREE(items);
}

void WithIterator::Push(ZRObjectBase* object) {
  if (object == nullptr) return;
  if (count == capacity) {
    const int32_t grown = capacity * 2;
    auto* bigger = static_cast<ZRObjectBase**>(MM_ALLOC(sizeof(ZRObjectBase*) * static_cast<size_t>(grown)));
    // The entries are copied before the old buffer is released. The inline array is left alone, as
    // it is part of the iterator itself.
    for (int32_t i = 0; i < count; ++i) bigger[i] = items[i];
    if (items != inlineItems) MM_FREE(items);
    items = bigger;
    capacity = grown;
  }
  items[count++] = object;
}

namespace {
struct IteratorContext {
  std::vector<ZRObjectBase*>* out;
  int32_t objectIndex;
};
bool CollectAll(CInstance* instance, void* context) {
  static_cast<IteratorContext*>(context)->out->push_back(instance);
  return true;
}
// Skips instances that are already on the object's family list, since Init has collected those
// through CollectAll and would otherwise return them twice.
bool CollectOfObject(CInstance* instance, void* context) {
  auto* c = static_cast<IteratorContext*>(context);
  if (instance != nullptr && IsOrDescendsFrom(instance->m_objectIndex, c->objectIndex) &&
      !World_OnFamilyListOf(instance, c->objectIndex))
    c->out->push_back(instance);
  return true;
}
}  // namespace

void WithIterator::Init(int32_t target, CInstance* self, CInstance* other, int32_t /*flags*/) {
  // Resets the contents but keeps the capacity, so an iterator can be initialised again and reuse
  // a grown buffer.
  count = 0;
  position = 0;
  std::vector<ZRObjectBase*> found;
  IteratorContext context{&found, target};
  if (target == kTargetSelf) {
    found.push_back(reinterpret_cast<ZRObjectBase*>(self));
  } else if (target == kTargetOther) {
    found.push_back(reinterpret_cast<ZRObjectBase*>(other));
  } else if (target == kTargetAll) {
    ForEach(WITH_LIST_ROOM, -1, CollectAll, &context);
  } else if (target == kTargetGlobal) {
    found.push_back(g_GlobalStruct);
  } else if (target >= kFirstInstanceId) {
    found.push_back(FindById(target));
  } else if (target >= 0) {
    ForEach(WITH_LIST_OBJECT, target, CollectAll, &context);
    ForEach(WITH_LIST_PENDING_ACTIVATION, -1, CollectOfObject, &context);
  }
  // Push drops nulls, so a null self or other, or an id that FindById rejects, gives an empty
  // iterator. A negative target without a branch above does too.
  for (ZRObjectBase* object : found) Push(object);
}

// Returns the current object without moving past it, so repeated calls give the same one until
// Next is called. The flags are tested here rather than in Init, so instances destroyed during the
// loop are skipped. Objects for which Instance_Of gives null, have no such flags and are returned
// as they are.
ZRObjectBase* WithIterator::Get() {
  while (position < count) {
    ZRObjectBase* object = items[position];
    const CInstance* instance = Instance_Of(object);
    if (instance == nullptr ||
        (instance->m_instanceFlags & (INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_ROLLBACK_DESTROYED)) == 0)
      return object;
    ++position;
  }
  return nullptr;
}

void WithIterator::Next() {
  if (position < count) ++position;
}

// Takes the first live entry in list order. For an object with instances A, B, C that is A,
// whereas a with-block over it starts with C.
ZRObjectBase* With_FirstInstance(CInstance* self, CInstance* other, const RValue* target) {
  if (target == nullptr) return nullptr;
  if (RValue_Kind(*target) == VALUE_OBJECT) return target->pObj;
  WithIterator it;
  it.Init(RValue_AsInt32(target), self, other, 0);
  return it.Get();
}
