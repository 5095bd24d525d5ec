// The object table: reading the OBJT chunk over the file image, the parent
// hierarchy, the instance lists of objects, and the per-event object lists.
#include "DU_Vodire/Files/Object/Object.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>

#include "DU_Vodire/Files/Code/Code_CCode.h"
#include "DU_Vodire/Files/Object/Object_Data.h"
#include "DU_Vodire/Files/Physics/PhysicsWorld_Class.h"
#include "DU_Vodire/Files/Room/Room_Layers.h"
#include "DU_Vodire/Files/Run/Run_Joystick.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Runner/GameData.h"
#include "DU_Vodire/Files/Variable/BuiltinVars.h"

namespace {

// One past the highest index in use, not a tally of live objects: slots the data leaves out are
// counted too. After a load of 120 records it is 121, because the internal object takes index 120.
int32_t g_ObjectCount = 0;
bool g_ManagedExists = false;
// Bit 57 of the game data header's feature word asks for the collision pairs
// (a header without the word, and no header, has every bit set).
bool g_PairsAskedByData = true;
// Every handler made for objects (the maps do not own them).
std::vector<std::unique_ptr<CEvent>> g_Events;

// Holds object indices in ascending order, not pointers, for handlers by type and subtype. The
// lists are a snapshot: a handler added later shows up only after another ObjectLists_Build.
ObjectEventList g_Lists[kEventTypeCount][kEventSubtypeCount];
// Held by the physics world, whose collision categories are made from it.
std::unordered_set<uint64_t>& g_CollisionPairs = Physics_CollisionPairs();

// Nodes of the instance lists come from blocks that are kept for the whole run.
struct NodePool {
  // The vector may grow and move its pointers, but the blocks themselves stay put, so a node's
  // address holds and instances can keep node pointers.
  std::vector<std::unique_ptr<ObjectInstanceNode[]>> blocks;
  ObjectInstanceNode* free = nullptr;
  // A block more, out of the line of Take: a run takes one or two.
  __attribute__((noinline)) void AddBlock() {
    constexpr int kBlock = 4096;
    blocks.emplace_back(new ObjectInstanceNode[kBlock]);
    ObjectInstanceNode* b = blocks.back().get();
    for (int i = 0; i < kBlock; ++i) {
      b[i].next = free;
      free = &b[i];
    }
  }
  ObjectInstanceNode* Take() {
    if (free == nullptr) AddBlock();
    ObjectInstanceNode* n = free;
    free = n->next;
    n->next = n->prev = nullptr;
    return n;
  }
  // Clearing instance and list matters beyond tidiness: an instance may still keep a pointer to
  // this node, and the checks in Append and Remove then see that it no longer belongs to the list.
  void Give(ObjectInstanceNode* n) {
    n->instance = nullptr;
    n->list = nullptr;
    n->prev = nullptr;
    n->next = free;
    free = n;
  }
};
// Constant-initialised, so that the lists' appends and removals (two or more a
// creation and a destruction) reach it without a first-use check.
constinit NodePool g_Nodes;
inline NodePool& Nodes() { return g_Nodes; }

// Puts a fresh object in the slot, deleting one already there, and grows both tables as needed
// with null slots in the gaps; hence the null checks in the table walks. A negative index gives
// null.
CObject* Place(int32_t index) {
  if (index < 0) return nullptr;
  if (static_cast<size_t>(index) >= g_ObjectTable.size()) g_ObjectTable.resize(static_cast<size_t>(index) + 1, nullptr);
  delete g_ObjectTable[static_cast<size_t>(index)];
  auto* o = new CObject();
  o->index = index;
  g_ObjectTable[static_cast<size_t>(index)] = o;
  if (static_cast<size_t>(index) >= g_ObjectHasInstances.size()) g_ObjectHasInstances.resize(static_cast<size_t>(index) + 1, 0);
  g_ObjectHasInstances[static_cast<size_t>(index)] = 0;
  return o;
}

// The handler is held by pointer in g_Events, so its address survives growth of the vector while
// several objects' maps share it.
CEvent* NewEvent(int32_t owner, int32_t codeIndex) {
  g_Events.push_back(std::make_unique<CEvent>());
  CEvent* e = g_Events.back().get();
  e->owner = owner;
  e->codeIndex = codeIndex;
  return e;
}

// Copies handlers from the nearest ancestor outwards. emplace leaves a key that is present alone,
// so the nearest definition wins: with 5 under 3 under 1, and a handler for the same event in 3
// and 1, object 5 gets the one of 3. A cycle that does not pass through o, such as 5 to 3 to 4 to
// 3, is ended by the guard.
void InheritEvents(CObject* o) {
  int32_t guard = 0;
  for (CObject* a = ObjectTable_Find(o->parentIndex); a != nullptr && guard < 100000; ++guard) {
    if (a == o) break;  // a parent cycle in bad data
    for (const auto& [key, ev] : a->events) o->events.emplace(key, ev);
    a = a->parentIndex >= 0 ? ObjectTable_Find(a->parentIndex) : nullptr;
  }
}

// Makes a handler for other serve its descendants as well. If o handles 2, and 4 is a child of 2
// and 6 of 4, the same handler goes in under 4 and 6. A child with an entry of its own is passed
// over with its whole subtree, since that entry's handler is the one spread below it.
void ExpandChildren(CObject* o, CEvent* handler, CObject* other, int32_t depth) {
  if (depth > 100000) return;
  for (const auto& [ci, child] : other->children) {
    const uint64_t key = Event_Key(kEventCollision, ci);
    if (o->events.count(key) != 0) continue;
    o->events[key] = handler;
    ExpandChildren(o, handler, child, depth + 1);
  }
}

void ExpandCollisionEvents(CObject* o, int32_t depth) {
  if ((o->flags & OBJECT_FLAG_COLLISIONS_EXPANDED) != 0 || depth > 100000) return;
  o->flags |= OBJECT_FLAG_COLLISIONS_EXPANDED;  // set first: a parent cycle stops here
  if (o->parent != nullptr) ExpandCollisionEvents(o->parent, depth + 1);
  // Gathered first and expanded afterwards, because ExpandChildren inserts into the very map this
  // loop walks.
  std::vector<std::pair<CEvent*, CObject*>> found;
  for (const auto& [key, ev] : o->events) {
    if (static_cast<int32_t>(key >> 32) != kEventCollision) continue;
    CObject* other = ObjectTable_Find(static_cast<int32_t>(key & 0xFFFFFFFFu));
    if (other != nullptr && !other->children.empty()) found.emplace_back(ev, other);
  }
  for (auto& [ev, other] : found) ExpandChildren(o, ev, other, 0);
  // Last come the collision handlers the parent ended up with, which are complete because the
  // parent was expanded first. emplace lets the object's own entries, and those just expanded from
  // them, stand.
  if (o->parent != nullptr) {
    for (const auto& [key, ev] : o->parent->events) {
      if (static_cast<int32_t>(key >> 32) != kEventCollision) continue;
      if (!Object_Exists(static_cast<int32_t>(key & 0xFFFFFFFFu))) continue;
      o->events.emplace(key, ev);
    }
  }
}

void MakeInternalObject(int32_t n) {
  CObject* o = Place(n);
  o->name = "__ZRInternalObject__" + std::to_string(n);
  g_ObjectInternalIndex = n;
  g_ObjectCount = n + 1;
}

}  // namespace

// ---------------------------------------------------------------- events and lists

void ObjectInstanceList::Append(CInstance* instance, ObjectInstanceNode** kept) {
  ObjectInstanceNode* n = Nodes().Take();
  n->instance = instance;
  n->list = this;
  n->prev = tail;
  if (tail != nullptr)
    tail->next = n;
  else
    head = n;
  tail = n;
  ++count;
  // A node kept and still this instance's in this list is ahead of the new one:
  // it stays the one a removal takes, as a search from the head would.
  if (kept != nullptr && !(*kept != nullptr && (*kept)->list == this && (*kept)->instance == instance)) *kept = n;
}

// The node must be in this list: head, tail and count are changed without a check. Give comes
// last, as it overwrites the links read here.
void ObjectInstanceList::Unlink(ObjectInstanceNode* n) {
  if (n->prev != nullptr)
    n->prev->next = n->next;
  else
    head = n->next;
  if (n->next != nullptr)
    n->next->prev = n->prev;
  else
    tail = n->prev;
  --count;
  Nodes().Give(n);
}

bool ObjectInstanceList::Remove(CInstance* instance, ObjectInstanceNode** kept) {
  if (kept != nullptr && *kept != nullptr && (*kept)->list == this && (*kept)->instance == instance) {
    // The instance's first node here: every other node of it in this list was
    // appended after it (Append keeps the earliest).
    ObjectInstanceNode* n = *kept;
    *kept = nullptr;
    Unlink(n);
    return true;
  }
  // The search for calls without a usable kept node, as for the ancestors' family lists; its cost
  // grows with the list. One node is removed, the earliest, even if the instance is in the list
  // several times.
  for (ObjectInstanceNode* n = head; n != nullptr; n = n->next) {
    if (n->instance != instance) continue;
    Unlink(n);
    return true;
  }
  return false;
}

// Instances are not told that their kept nodes are gone; Give's clearing of the node is what makes
// those pointers fail the later checks. The next link is read before Give reuses it for the free
// list.
void ObjectInstanceList::Clear() {
  for (ObjectInstanceNode* n = head; n != nullptr;) {
    ObjectInstanceNode* next = n->next;
    Nodes().Give(n);
    n = next;
  }
  head = tail = nullptr;
  count = 0;
}

// Rebuilds the hash index and the subtype bitmap from the events map as a whole, so it has to
// follow a change to that map.
void CObject::IndexEvents() {
  Layer_NoteEventListsChanged();
  // A power of two, so that the mask can wrap, and at least twice the number of events: 4 events
  // get 8 slots, 5 get 16. At least half the slots stay empty, which guarantees that the probe
  // below ends.
  uint32_t capacity = 8;
  while (capacity < events.size() * 2) capacity <<= 1;
  eventIndex.assign(capacity, EventIndexSlot{});
  eventIndexMask = capacity - 1;
  std::memset(eventSubtypes, 0, sizeof eventSubtypes);
  for (const auto& [key, ev] : events) {
    // A key without a handler reads as none either way.
    if (ev == nullptr) continue;
    // Subtype 70 sets bit 6 of word 1. A collision's subtype is the other object's index and may
    // lie past the bitmap; such a key gets no bit but still gets its slot.
    const uint32_t type = static_cast<uint32_t>(key >> 32), subtype = static_cast<uint32_t>(key);
    if (type < kEventTypeCount && subtype < kEventSubtypeCount)
      eventSubtypes[type][subtype >> 6] |= uint64_t{1} << (subtype & 63);
    // Linear probing: on a clash the next slot is tried, wrapping at the end. A null event marks a
    // free slot, which is why keys without a handler were skipped.
    uint32_t i = EventIndexHome(key);
    while (eventIndex[i].event != nullptr) i = (i + 1) & eventIndexMask;
    eventIndex[i] = EventIndexSlot{key, ev};
  }
}

void CObject::NoteNoInstances() const {
  // The cast turns a negative index into a huge one, so a single comparison rejects both ends.
  if (const size_t at = static_cast<uint32_t>(index); at < g_ObjectHasInstances.size()) g_ObjectHasInstances[at] = 0;
}

// With object 5 under 3 under 1, an instance of 5 joins the instance list of 5 and the family
// lists of 5, 3 and 1. Nodes are kept only for the object's own two lists. The loop ends at the
// root, on coming back round to this object, or at the guard.
void CObject::AddInstance(CInstance* instance) {
  instances.Append(instance, &instance->m_objectListNodes[0]);
  // An index past the array reads as having instances: nothing to note there.
  if (const size_t at = static_cast<uint32_t>(index); at < g_ObjectHasInstances.size()) g_ObjectHasInstances[at] = 1;
  familyInstances.Append(instance, &instance->m_objectListNodes[1]);
  int32_t guard = 1;
  for (CObject* o = parent; o != nullptr && o != this && guard < 100000; o = o->parent, ++guard) {
    o->familyInstances.Append(instance);
    if (o->parent == this) break;
  }
}

// Walks the same chain as AddInstance, so the parent links must be those the instance was added
// under; otherwise its nodes would stay in the family lists of the former ancestors.
void CObject::RemoveInstance(CInstance* instance) {
  instances.Remove(instance, &instance->m_objectListNodes[0]);
  if (instances.head == nullptr) NoteNoInstances();
  familyInstances.Remove(instance, &instance->m_objectListNodes[1]);
  int32_t guard = 1;
  for (CObject* o = parent; o != nullptr && o != this && guard < 100000; o = o->parent, ++guard) {
    o->familyInstances.Remove(instance);
    if (o->parent == this) break;
  }
}

// Ancestors' family lists keep their nodes for these instances; they are emptied only when the
// ancestors are cleared too, as Object_ClearAllInstanceLists does.
void CObject::ClearInstanceLists() {
  instances.Clear();
  NoteNoInstances();
  familyInstances.Clear();
}

// An object that already collides or is tracked ends the descent, so its children are not reached
// through it. Setting the flag before recursing also ends a cycle.
void CObject::MarkTrackedRecursive() {
  if ((flags & (OBJECT_FLAG_COLLIDES | OBJECT_FLAG_TRACKED)) != 0) return;
  flags |= OBJECT_FLAG_TRACKED;
  for (auto& [i, c] : children) c->MarkTrackedRecursive();
}

// ---------------------------------------------------------------- the chunk

bool Object_Load(GameData& data, const GameDataChunk& c) {
  // The old table goes before the chunk is read, so a failed read leaves no objects at all.
  Object_FreeAll();
  std::vector<ObjectRecord> records;
  std::string error;
  if (!ObjectData_ReadChunk(c, data.HasHeader() ? data.Version() : 15, &records, &error))
    return data.Fail("%s", error.c_str());
  g_ObjectTable.assign(records.size(), nullptr);
  g_PairsAskedByData = !data.HasHeader() || ((static_cast<uint64_t>(data.Header().inputValue) >> 57) & 1u) != 0;
  for (size_t i = 0; i < records.size(); ++i) {
    const ObjectRecord& r = records[i];
    if (!r.present) continue;
    CObject* o = Place(static_cast<int32_t>(i));
    o->name = r.name;
    o->spriteIndex = r.sprite;
    o->flags = OBJECT_FLAG_NEW;
    if (r.visible) o->flags |= OBJECT_FLAG_VISIBLE;
    if (r.managed) {
      o->flags |= OBJECT_FLAG_MANAGED;
      g_ManagedExists = true;
    }
    if (r.solid) o->flags |= OBJECT_FLAG_SOLID;
    if (r.persistent) o->flags |= OBJECT_FLAG_PERSISTENT;
    o->depth = r.depth;
    o->parentIndex = r.parent;
    o->maskIndex = r.mask;
    o->usesPhysics = r.usesPhysics;
    o->isSensor = r.isSensor;
    o->awake = r.awake;
    o->kinematic = r.kinematic;
    o->collisionShape = r.collisionShape;
    o->physicsGroup = r.physicsGroup;
    o->density = r.density;
    o->restitution = r.restitution;
    o->linearDamping = r.linearDamping;
    o->angularDamping = r.angularDamping;
    o->friction = r.friction;
    o->vertexCount = r.vertexCount;
    o->physicsVertices = r.vertices;
    for (const ObjectEventRecord& e : r.events)
      o->events[Event_Key(e.type, e.subtype)] = NewEvent(static_cast<int32_t>(i), e.codeIndex);
  }
  // Needs all records placed, since a parent may have a higher index than its child. The internal
  // object is made afterwards and takes the first index past the data.
  Object_ResolveHierarchy();
  MakeInternalObject(static_cast<int32_t>(records.size()));
  return true;
}

void Object_InstallReader(GameData& data) {
  data.SetChunkReader(GameData_Tag("OBJT"), [&data](const GameDataChunk& c) { return Object_Load(data, c); });
}

// Whole-table passes in a fixed order: links, inherited handlers, collision expansion, index.
// Expansion relies on complete children maps and inherited handlers, and the index must see the
// final maps.
void Object_ResolveHierarchy() {
  for (CObject* o : g_ObjectTable) {
    if (o == nullptr) continue;
    o->parent = nullptr;
    o->children.clear();
    o->flags &= ~OBJECT_FLAG_COLLISIONS_EXPANDED;
  }
  for (CObject* o : g_ObjectTable) {
    // A parent that is out of range, absent or the object itself gives no link, and the object
    // stands as a root.
    if (o == nullptr || o->parentIndex < 0 || o->parentIndex > 99999) continue;
    CObject* p = ObjectTable_Find(o->parentIndex);
    if (p == nullptr || p == o) continue;
    o->parent = p;
    p->children[o->index] = o;
  }
  const auto start = std::chrono::steady_clock::now();
  for (CObject* o : g_ObjectTable)
    if (o != nullptr) InheritEvents(o);
  for (CObject* o : g_ObjectTable)
    if (o != nullptr) ExpandCollisionEvents(o, 0);
  for (CObject* o : g_ObjectTable)
    if (o != nullptr) o->IndexEvents();
  const long us = static_cast<long>(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count());
  if (g_ReleaseConsole != nullptr) g_ReleaseConsole->Output("Collision Event time(microsecs)=%ld\n", us);
}

// Stores only the parent's index; the parent and children links and inherited handlers need a call
// of Object_ResolveHierarchy.
CObject* Object_AddForTest(int32_t index, const char* name, int32_t parentIndex) {
  CObject* o = Place(index);
  o->name = name;
  o->parentIndex = parentIndex;
  if (index >= g_ObjectCount) g_ObjectCount = index + 1;
  return o;
}

void Object_AddEventForTest(CObject* object, int32_t type, int32_t subtype, int32_t codeIndex) {
  CEvent* e = NewEvent(object->index, codeIndex);
  if (codeIndex >= 0) e->code = new CCode(static_cast<uint32_t>(codeIndex), 0);
  object->events[Event_Key(type, subtype)] = e;
  object->IndexEvents();
}

// ---------------------------------------------------------------- lookups

int32_t Object_FindByName(const char* name) {
  if (name == nullptr) return -1;
  for (const CObject* o : g_ObjectTable)
    if (o != nullptr && o->name == name) return o->index;
  return -1;
}
int32_t Object_Count() { return g_ObjectCount; }
bool Object_ManagedExists() { return g_ManagedExists; }

// Appends to what out already holds. The 20 characters compared are the whole prefix
// MakeInternalObject gives its names.
void Object_GetAssetIds(std::vector<int32_t>* out) {
  for (const CObject* o : g_ObjectTable)
    if (o != nullptr && !o->name.empty() && o->name.compare(0, 20, "__ZRInternalObject__") != 0)
      out->push_back(o->index);
}

bool Object_Prepare() {
  if (g_ReleaseConsole != nullptr) g_ReleaseConsole->Output("Preparing %d objects:\n", g_ObjectCount);
  // Goes through g_Events rather than the objects, so a handler shared by inheritance gets its
  // code once; one that already has code is left alone.
  for (auto& e : g_Events)
    if (e->codeIndex >= 0 && e->code == nullptr) e->code = new CCode(static_cast<uint32_t>(e->codeIndex), 0);
  return true;
}

void Object_ClearAllInstanceLists() {
  for (CObject* o : g_ObjectTable)
    if (o != nullptr) o->ClearInstanceLists();
}

void Object_FreeAll() {
  for (CObject* o : g_ObjectTable) {
    if (o == nullptr) continue;
    // Hands the nodes back to the pool, which outlives the objects.
    o->ClearInstanceLists();
    delete o;
  }
  g_ObjectTable.clear();
  g_ObjectHasInstances.clear();
  // Here a handler stands once, while the objects' maps may hold it several times, so code is
  // deleted from this side.
  for (auto& e : g_Events) delete e->code;
  g_Events.clear();
  g_ObjectCount = 0;
  g_ObjectInternalIndex = 0;
  g_ManagedExists = false;
  g_PairsAskedByData = true;
  ObjectLists_Free();
}

// ---------------------------------------------------------------- per-event lists

void ObjectLists_Free() {
  for (auto& type : g_Lists)
    for (ObjectEventList& l : type) {
      l.count = 0;
      l.objects.clear();
      l.objects.shrink_to_fit();
    }
  // The set is the physics world's own, so its pairs vanish with this call as well.
  g_CollisionPairs.clear();
  Joystick_SetHandlersPresent(false);
}

void ObjectLists_Build() {
  ObjectLists_Free();
  // Lists the objects that have a handler for subtypes 0 up to, but not including, the given
  // number, which must not exceed kEventSubtypeCount. Inherited handlers are in the objects' own
  // maps, so descendants are listed in their own right. anyHandler also admits handlers without
  // code, used for alarms alone.
  auto build = [](int32_t type, int32_t subtypes, bool anyHandler) {
    for (int32_t s = 0; s < subtypes; ++s) {
      ObjectEventList& l = g_Lists[type][s];
      for (const CObject* o : g_ObjectTable) {
        if (o == nullptr) continue;
        const CEvent* e = o->FindEvent(type, s);
        if (e == nullptr || (!anyHandler && !e->HasCode())) continue;
        l.objects.push_back(o->index);
      }
      l.count = static_cast<int32_t>(l.objects.size());
    }
  };
  build(kEventCreate, 1, false);
  build(kEventDestroy, 1, false);
  build(kEventAlarm, 13, true);
  build(kEventStep, 17, false);
  for (int32_t t : {kEventKeyboard, kEventMouse, kEventOther, kEventKeyPress, kEventKeyRelease, kEventGesture})
    build(t, 129, false);
  build(kEventDraw, 78, false);
  build(kEventCleanUp, 1, false);
  build(kEventPreCreate, 1, false);
  // The legacy joystick phase reads joysticks only when some object has their events.
  bool joystick = false;
  // Reads the mouse lists, so it has to come after they are built.
  for (int32_t s = 0; s < kEventSubtypeCount; ++s)
    if (Joystick_IsEventSubtype(s) && g_Lists[kEventMouse][s].count > 0) joystick = true;
  Joystick_SetHandlersPresent(joystick);
  // Collision pairs: every (object, other object) collision handler, when a
  // managed object exists, an object uses physics or the game data asks.
  const auto start = std::chrono::steady_clock::now();
  bool pairs = Object_ManagedExists() || g_PairsAskedByData;
  for (const CObject* o : g_ObjectTable)
    if (o != nullptr && o->usesPhysics) pairs = true;
  int32_t colliding = 0;
  for (CObject* o : g_ObjectTable) {
    if (o == nullptr) continue;
    bool counted = false;
    for (const auto& [key, ev] : o->events) {
      if (static_cast<int32_t>(key >> 32) != kEventCollision) continue;
      // Set whether or not pairs are wanted, and on the other object too, even if that one has no
      // collision handler itself.
      o->flags |= OBJECT_FLAG_COLLIDES;
      if (pairs && !counted) {
        counted = true;
        ++colliding;
      }
      const int32_t other = static_cast<int32_t>(key & 0xFFFFFFFFu);
      CObject* oo = ObjectTable_Find(other);
      if (oo == nullptr) continue;
      oo->flags |= OBJECT_FLAG_COLLIDES;
      if (!pairs) continue;
      // The larger index goes into the upper half, so a pair is stored once whichever side has the
      // handler: 3 with 7 and 7 with 3 both give (7 << 32) | 3. A lookup must order the indices
      // the same way.
      const uint32_t hi = static_cast<uint32_t>(std::max(other, o->index));
      const uint32_t lo = static_cast<uint32_t>(std::min(other, o->index));
      g_CollisionPairs.insert((uint64_t{hi} << 32) | lo);
    }
  }
  const auto elapsed = std::chrono::steady_clock::now() - start;
  const long long us = std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count();
  const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
  if (g_ReleaseConsole != nullptr)
    g_ReleaseConsole->Output(
        "CreateColPairs took %lfs %lld usecs for %d object types obj_col_numb=%d physobjcount=%d resizes %d final size "
        "%d\n",
        static_cast<double>(ms) / 1000.0, us, g_ObjectCount, 0, colliding, 0,
        static_cast<int32_t>(g_CollisionPairs.size()));
}

const ObjectEventList& ObjectLists_Get(int32_t type, int32_t subtype) {
  // Out-of-range requests share this one empty list, so callers get a valid reference without a
  // check of their own.
  static const ObjectEventList kEmpty;
  if (type < 0 || type >= kEventTypeCount || subtype < 0 || subtype >= kEventSubtypeCount) return kEmpty;
  return g_Lists[type][subtype];
}

const std::unordered_set<uint64_t>& ObjectLists_CollisionPairs() { return g_CollisionPairs; }
