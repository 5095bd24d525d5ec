// The world index: the tables the interpreter looks the running world up in.
// The instance id table, the object table, the room being run and the deferred
// object-change and activation lists are data here; the instances and rooms
// subsystems fill them (Files/Object, Files/Room) and the with-blocks, the
// variable reads and writes and every subsystem above read them. The walk over
// the instances a target names (ObjectWithIterator) reads only these tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "DU_Vodire/Platform/Instance.h"

struct CObject;
struct ZRObjectBase;
struct CRoom;

// ---------------------------------------------------------------- instance ids

// Instance ids to instances: open addressing with linear probing; the table
// only grows (doubling), so a room of a known size costs no allocation per
// instance once it has been entered once.
class InstanceIdTable {
 public:
  CInstance* Find(int32_t id) const {
    if (m_slots.empty()) return nullptr;
    for (size_t i = Hash(id);; i = (i + 1) & m_mask) {
      const Slot& s = m_slots[i];
      if (s.id == kEmpty) return nullptr;
      if (s.id == id) return s.instance;
    }
  }
  void Insert(int32_t id, CInstance* instance);
  // Takes the id out only while it still names that instance.
  void Erase(int32_t id, const CInstance* instance);
  void Clear();
  int32_t Count() const { return static_cast<int32_t>(m_count); }
  size_t Capacity() const { return m_slots.size(); }  // slots, erased ones included
  template <class F>
  void ForEach(F&& f) const {
    for (const Slot& s : m_slots)
      if (s.id != kEmpty && s.id != kTomb) f(s.instance);
  }

 private:
  static constexpr int32_t kEmpty = INT32_MIN, kTomb = INT32_MIN + 1;
  struct Slot {
    int32_t id = kEmpty;
    CInstance* instance = nullptr;
  };
  size_t Hash(int32_t id) const { return (static_cast<uint32_t>(id) * 0x9E3779B1u) & m_mask; }
  void Grow();
  std::vector<Slot> m_slots;
  std::vector<Slot> m_spare;  // the slots before the last rebuild, kept for their storage
  size_t m_mask = 0, m_used = 0, m_count = 0;
};

// The instances subsystem's table (World_MakeInstance adds, World_ReleaseInstance removes).
extern InstanceIdTable g_InstanceIds;
inline CInstance* Instance_Find(int32_t id) { return g_InstanceIds.Find(id); }  // null when there is none
int32_t Instance_Count();              // instances in the id table

// ---------------------------------------------------------------- objects

// Indexed by object index; null for an index without an object. The object
// table (Object.cpp) reads the "OBJT" chunk into it and owns the objects.
extern std::vector<CObject*> g_ObjectTable;
// The internal object's index (one past the chunk's slots).
extern int32_t g_ObjectInternalIndex;

// In line: every event dispatch and with-block looks its object up here.
inline CObject* ObjectTable_Find(int32_t index) {
  // A negative index turns into one past any table.
  const size_t at = static_cast<uint32_t>(index);
  return at < g_ObjectTable.size() ? g_ObjectTable[at] : nullptr;
}
inline bool Object_Exists(int32_t index) { return ObjectTable_Find(index) != nullptr; }
// One byte per object index beside the table: 0 while the object's own list of
// instances is empty (CObject::AddInstance and RemoveInstance keep it), so that
// a walk over the objects of an event, most of them without an instance in the
// room, reads this small array and not each object's record. An index past it
// may have instances: the walk then asks the object.
extern std::vector<uint8_t> g_ObjectHasInstances;
inline bool Object_MayHaveInstances(int32_t index) {
  const size_t at = static_cast<uint32_t>(index);
  return at >= g_ObjectHasInstances.size() || g_ObjectHasInstances[at] != 0;
}
const char* Object_GetName(int32_t index);  // "<undefined>" when there is none
int32_t Object_InternalIndex();

// ---------------------------------------------------------------- the room

// The room being run (null before the first room and after shutdown); the
// rooms subsystem sets it on a room change.
extern CRoom* g_RunRoom;
inline CRoom* World_CurrentRoom() { return g_RunRoom; }

// The managed-change lock: while depth is above 0, creating or destroying an
// instance of a managed object raises a script error, and so does writing to
// one; failed interpreter writes name the reason (rollback holds it while it
// draws and before its game has started).
struct ManagedChangeLock {
  int32_t depth = 0;
  const char* reason = "";
};
extern ManagedChangeLock g_ManagedChangeLock;

// ---------------------------------------------------------------- deferred lists

// Instances changed to another object since the last World_UpdateActiveLists,
// and instances whose activation changed since then (the instances subsystem
// appends and applies them).
extern std::vector<CInstance*> g_ChangedObjectList;
extern std::vector<CInstance*> g_ActivationList;
const std::vector<CInstance*>& World_ChangedObjectList();
const std::vector<CInstance*>& World_ActivationList();

// Live: none of destroyed, deactivated, deferred destroy.
inline bool Instance_IsLive(const CInstance* i) {
  return (i->m_instanceFlags & (INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DEACTIVATED | INSTANCE_FLAG_DEFERRED_DESTROY)) ==
         0;
}

// The instance a value names: an instance id (100000 and above), or an object
// index, which gives the first live instance of the object's family list, or one
// that the changed-object list and then the activation list hold in its place
// (the last of those found wins). Null, with the script error "Unable to find any
// instance for object index '%d' name '%s'", when there is none.
CInstance* Instance_FindByIdOrObject(int64_t value);

// ---------------------------------------------------------------- with-iteration

struct ObjectInstanceList;

// A node of an object's list of instances (Object.h); nodes come from one pool.
// A node knows its list (null while in the pool), so that a node an instance
// kept can be checked to still be its node in that list.
struct ObjectInstanceNode {
  ObjectInstanceNode* next = nullptr;
  ObjectInstanceNode* prev = nullptr;
  CInstance* instance = nullptr;
  const ObjectInstanceList* list = nullptr;
};

// Whether the family list of an object holds the instance, so that a walk of
// that list meets it: an instance stays listed under the object it had before
// a change of object (and while deactivated) until the lists are brought up to
// date; one taken off every list (kept for another room) is on none. Walks
// that go on to the deferred lists skip what it met here.
bool World_OnFamilyListOf(const CInstance* instance, int32_t objectIndex);

// Targets: -1 self, -2 other, -3 all, -4 noone, -5 the global scope, 100000 and
// above an instance id, 0 to 99999 an object and its descendants.
struct ObjectWithIterator {
  ObjectInstanceNode* familyCursor = nullptr;
  CInstance* roomCursor = nullptr;
  CInstance* deactivatedCursor = nullptr;
  CObject* object = nullptr;
  ZRObjectBase* single = nullptr;
  int32_t target = -4;
  int32_t state = -1;  // -2 room list, -1 single, 0 family list, 1 changed-object list, 2 activation list, 3 deactivated
  int32_t position = 0;
  bool includeDeactivated = false;
  bool deactivatedStarted = false;

  void Init(int32_t target, CInstance* self, CInstance* other, bool includeDeactivated);
  // The walk of an object target (its object found) from where its family list
  // ends, includeDeactivated false: what Init and Next over that whole list
  // would come to.
  void InitAfterFamily(int32_t target, CObject* found) {
    *this = ObjectWithIterator();
    this->target = target;
    object = found;
    state = 1;
  }
  // The current instance (or the global scope object for -5); null at the end.
  ZRObjectBase* Get() {
    // An object's family, one instance and the room's list in line (with-blocks
    // and the object built-ins walk them); the other lists out of line.
    if (state == 0 && familyCursor != nullptr) return familyCursor->instance;
    if (state == -1) return single;
    if (state == -2) return roomCursor;
    return GetFromOtherLists();
  }
  ZRObjectBase* GetFromOtherLists();
  void Next();
};

// Calls fn for every live instance a target names (the with-iterator; -3 every
// instance of the room; self and other name -1 and -2); fn returns false to
// stop. The number of instances found.
int32_t World_ForEachOfTarget(int32_t target, CInstance* self, CInstance* other,
                              bool (*fn)(ZRObjectBase* instance, void* context), void* context);
inline int32_t World_ForEachOfTarget(int32_t target, bool (*fn)(ZRObjectBase* instance, void* context), void* context) {
  return World_ForEachOfTarget(target, nullptr, nullptr, fn, context);
}

// True when the with-iterator's lists after an object's family list (the
// changed-object and activation lists) are empty: a walk of an object target
// without the deactivated ones then ends with its family list.
inline bool World_FamilyListsEndWalks() { return g_ChangedObjectList.empty() && g_ActivationList.empty(); }
