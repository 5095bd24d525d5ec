// The world index: the instance id table, the object table, the room being
// run, the deferred lists and the walk over the instances a target names.
#include "DU_Vodire/Files/Code/Code_World.h"
#include "DU_Vodire/Files/Code/Code_WorldWalk.h"

#include "DU_Vodire/Files/Code/Code_Error.h"

#include "DU_Vodire/Files/Object/Object.h"
#include "DU_Vodire/Files/Room/Room_Class.h"
#include "DU_Vodire/Platform/ObjectBase.h"

InstanceIdTable g_InstanceIds;
std::vector<CObject*> g_ObjectTable;
std::vector<uint8_t> g_ObjectHasInstances;
int32_t g_ObjectInternalIndex = 0;
CRoom* g_RunRoom = nullptr;
ManagedChangeLock g_ManagedChangeLock;
std::vector<CInstance*> g_ChangedObjectList;
std::vector<CInstance*> g_ActivationList;

// ---------------------------------------------------------------- instance ids

void InstanceIdTable::Insert(int32_t id, CInstance* instance) {
  if ((m_used + 1) * 10 > m_slots.size() * 7) Grow();
  size_t tomb = SIZE_MAX;
  for (size_t i = Hash(id);; i = (i + 1) & m_mask) {
    Slot& s = m_slots[i];
    if (s.id == id) {
      s.instance = instance;
      return;
    }
    if (s.id == kTomb && tomb == SIZE_MAX) tomb = i;
    if (s.id == kEmpty) {
      Slot& d = tomb != SIZE_MAX ? m_slots[tomb] : s;
      if (tomb == SIZE_MAX) ++m_used;
      d.id = id;
      d.instance = instance;
      ++m_count;
      return;
    }
  }
}

void InstanceIdTable::Erase(int32_t id, const CInstance* instance) {
  if (m_slots.empty()) return;
  for (size_t i = Hash(id);; i = (i + 1) & m_mask) {
    Slot& s = m_slots[i];
    if (s.id == kEmpty) return;
    if (s.id == id) {
      if (s.instance != instance) return;
      s.id = kTomb;
      s.instance = nullptr;
      --m_count;
      return;
    }
  }
}

void InstanceIdTable::Clear() {
  for (Slot& s : m_slots) s = Slot();
  m_used = m_count = 0;
}

void InstanceIdTable::Grow() {
  // The slots of erased ids fill the table as live ids do. A table that its live
  // ids fill to a third or less is built again at its size without them rather
  // than doubled: ids are never reused, so a game that keeps making and
  // destroying instances would otherwise double it again and again.
  // The old slots go to the spare table, whose storage the new ones take: a
  // rebuild at the same size allocates nothing.
  const size_t live = m_count;
  m_spare.swap(m_slots);
  const std::vector<Slot>& old = m_spare;
  const size_t cap = old.empty() ? 1024 : (live * 3 > old.size() ? old.size() * 2 : old.size());
  m_slots.assign(cap, Slot());
  m_mask = cap - 1;
  m_used = m_count = 0;
  for (const Slot& s : old)
    if (s.id != kEmpty && s.id != kTomb) Insert(s.id, s.instance);
}

int32_t Instance_Count() { return g_InstanceIds.Count(); }

// ---------------------------------------------------------------- objects

const char* Object_GetName(int32_t index) {
  const CObject* o = ObjectTable_Find(index);
  return o != nullptr ? o->name.c_str() : "<undefined>";
}
int32_t Object_InternalIndex() { return g_ObjectInternalIndex; }

bool CObject::IsDescendantOf(int32_t ancestor) const {
  int32_t guard = 0;
  for (int32_t p = parentIndex; p >= 0 && guard < 100000; ++guard) {
    if (p == ancestor) return true;
    const CObject* o = ObjectTable_Find(p);
    if (o == nullptr || o == this) return false;
    p = o->parentIndex;
  }
  return false;
}

// ---------------------------------------------------------------- the room and the deferred lists


const std::vector<CInstance*>& World_ChangedObjectList() { return g_ChangedObjectList; }
const std::vector<CInstance*>& World_ActivationList() { return g_ActivationList; }

// ---------------------------------------------------------------- with-iteration

void ObjectWithIterator::Init(int32_t t, CInstance* self, CInstance* other, bool deactivated) {
  *this = ObjectWithIterator();
  target = t;
  includeDeactivated = deactivated;
  state = -1;
  if (t == -1) {
    single = self;
  } else if (t == -2) {
    single = other;
  } else if (t == -5) {
    single = g_GlobalStruct;
  } else if (t == -3) {
    CRoom* room = World_CurrentRoom();
    state = -2;
    roomCursor = room != nullptr ? room->m_active.m_first : nullptr;
  } else if (t >= INSTANCE_FIRST_ID) {
    single = Instance_Find(t);
  } else {
    object = ObjectTable_Find(t);
    if (object != nullptr) {
      familyCursor = object->familyInstances.head;
      state = familyCursor != nullptr ? 0 : 1;
    }
  }
}

bool World_OnFamilyListOf(const CInstance* i, int32_t target) {
  const CObject* listed = i->m_previousObject != nullptr ? i->m_previousObject : i->m_object;
  const ObjectInstanceNode* node = i->m_objectListNodes[1];
  if (listed == nullptr || node == nullptr || node->list != &listed->familyInstances) return false;
  return listed->index == target || listed->IsDescendantOf(target);
}

namespace {
bool OfTarget(const CInstance* i, int32_t target) {
  if (i->m_objectIndex == target) return true;
  const CObject* o = ObjectTable_Find(i->m_objectIndex);
  return o != nullptr && o->IsDescendantOf(target);
}
// Whether the instance lies on an object's family list (its own object's, or
// its previous object's while a change is pending).
bool OnObjectLists(const CInstance* i) {
  const ObjectInstanceNode* n = i->m_objectListNodes[1];
  return n != nullptr && n->list != nullptr && n->instance == i;
}
}  // namespace

CInstance* Instance_FindByIdOrObject(int64_t value) {
  const CObject* object = nullptr;
  if (value < INSTANCE_FIRST_ID && value >= INT32_MIN) {
    const int32_t index = static_cast<int32_t>(value);
    object = ObjectTable_Find(index);
    CInstance* candidate = nullptr;
    if (object != nullptr) {
      for (const ObjectInstanceNode* n = object->familyInstances.head; n != nullptr && candidate == nullptr; n = n->next)
        if (Instance_IsLive(n->instance)) candidate = n->instance;
    }
    if (candidate != nullptr) {
      for (const std::vector<CInstance*>* list : {&g_ChangedObjectList, &g_ActivationList}) {
        for (CInstance* i : *list) {
          if (Instance_IsLive(i) && OfTarget(i, index)) {
            candidate = i;
            break;
          }
        }
      }
      return candidate;
    }
  }
  if (value >= 0 && value <= INT32_MAX) {
    if (CInstance* found = Instance_Find(static_cast<int32_t>(value))) return found;
  }
  ZRError("Unable to find any instance for object index '%d' name '%s'", static_cast<int32_t>(value),
          object != nullptr ? object->name.c_str() : "(null)");
  return nullptr;
}

ZRObjectBase* ObjectWithIterator::GetFromOtherLists() {
  for (;;) {
    switch (state) {
      case -2:
        return roomCursor;
      case -1:
        return single;
      case 0:
        if (familyCursor != nullptr) return familyCursor->instance;
        state = 1;
        position = 0;
        continue;
      case 1: {
        const auto& list = g_ChangedObjectList;
        for (; position < static_cast<int32_t>(list.size()); ++position) {
          CInstance* i = list[static_cast<size_t>(position)];
          if (OfTarget(i, target) && !World_OnFamilyListOf(i, target)) return i;
        }
        state = 2;
        position = 0;
        continue;
      }
      case 2: {
        const auto& list = g_ActivationList;
        // An instance still on its object's lists was met there (or, its object
        // change pending, in the changed-object list): only one on no object's
        // lists is met here.
        for (; position < static_cast<int32_t>(list.size()); ++position) {
          CInstance* i = list[static_cast<size_t>(position)];
          if (i->HasFlag(INSTANCE_FLAG_IN_DEACTIVATED_LIST) && !OnObjectLists(i) && OfTarget(i, target)) return i;
        }
        state = 3;
        continue;
      }
      case 3: {
        if (!includeDeactivated) return nullptr;
        if (!deactivatedStarted) {
          CRoom* room = World_CurrentRoom();
          deactivatedCursor = room != nullptr ? room->m_deactivated.m_first : nullptr;
          deactivatedStarted = true;
        }
        while (deactivatedCursor != nullptr && !OfTarget(deactivatedCursor, target))
          deactivatedCursor = deactivatedCursor->m_roomNext;
        return deactivatedCursor;
      }
      default:
        return nullptr;
    }
  }
}

void ObjectWithIterator::Next() {
  switch (state) {
    case -2:
      if (roomCursor != nullptr) roomCursor = roomCursor->m_roomNext;
      break;
    case -1:
      single = nullptr;
      break;
    case 0:
      if (familyCursor != nullptr) familyCursor = familyCursor->next;
      if (familyCursor == nullptr) {
        state = 1;
        position = 0;
      }
      break;
    case 1:
    case 2:
      ++position;
      break;
    case 3:
      if (deactivatedCursor != nullptr) deactivatedCursor = deactivatedCursor->m_roomNext;
      break;
    default:
      break;
  }
}

int32_t World_ForEachOfTarget(int32_t target, CInstance* self, CInstance* other, bool (*fn)(ZRObjectBase*, void*),
                              void* context) {
  return World_WalkTarget(target, self, other, [&](CInstance* i) { return fn(i, context); });
}
