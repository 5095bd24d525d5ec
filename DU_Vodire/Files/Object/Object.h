// Objects and their events: the templates every instance is made from. This
// subsystem owns the object table read from the game data's "OBJT" chunk, the
// parent hierarchy (inherited events, collision events reaching child objects),
// each object's own and family instance lists, the per-event object lists that
// the step phases walk, and the set of colliding object pairs.
//
// Dispatch is in Object_Dispatch.h; instances, the live room and the game step
// in Object_World.h.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "DU_Vodire/Files/Code/Code_World.h"
#include "DU_Vodire/Files/Runner/GameDataView.h"

struct CCode;
struct CInstance;
class GameData;

// ---------------------------------------------------------------- event types

constexpr int32_t kEventCreate = 0;
constexpr int32_t kEventDestroy = 1;
constexpr int32_t kEventAlarm = 2;
constexpr int32_t kEventStep = 3;
constexpr int32_t kEventCollision = 4;
constexpr int32_t kEventKeyboard = 5;
constexpr int32_t kEventMouse = 6;
constexpr int32_t kEventOther = 7;
constexpr int32_t kEventDraw = 8;
constexpr int32_t kEventKeyPress = 9;
constexpr int32_t kEventKeyRelease = 10;
constexpr int32_t kEventCleanUp = 12;
constexpr int32_t kEventGesture = 13;
constexpr int32_t kEventPreCreate = 14;
constexpr int32_t kEventTypeCount = 15;
constexpr int32_t kEventSubtypeCount = 256;
// While a time-line moment runs.
constexpr int32_t kEventTimeLine = 100000;
// The event of room creation code in error reports.
constexpr int32_t kEventRoomCreationCode = -2;

constexpr int32_t kStepNormal = 0, kStepBegin = 1, kStepEnd = 2;
constexpr int32_t kOtherOutsideRoom = 0, kOtherIntersectBoundary = 1, kOtherGameStart = 2, kOtherGameEnd = 3,
                  kOtherRoomStart = 4, kOtherRoomEnd = 5, kOtherAnimationEnd = 7, kOtherUser0 = 10,
                  kOtherOutsideView0 = 40,
                  kOtherBoundaryView0 = 50;

constexpr uint64_t Event_Key(int32_t type, int32_t subtype) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(type)) << 32) | static_cast<uint32_t>(subtype);
}

// ---------------------------------------------------------------- records

// One handler. The object table owns the object events.
struct CEvent {
  CCode* code = nullptr;   // made by Object_Prepare once the compiled scripts are bound
  int32_t codeIndex = -1;  // -1: a handler without code
  int32_t owner = -1;      // the object that defined it (inherited handlers keep it)

  bool HasCode() const { return codeIndex >= 0; }

  // Runs the code with self and other; argument_relative reads false meanwhile.
  void Execute(CInstance* self, CInstance* other) const;
};

// A list of instances {head, tail, count} of ObjectInstanceNode (Code_World.h).
struct ObjectInstanceList {
  ObjectInstanceNode* head = nullptr;
  ObjectInstanceNode* tail = nullptr;
  int32_t count = 0;

  // Appends a node of the instance; `kept`, when given and not already this
  // instance's node in this list, keeps the new node.
  void Append(CInstance* instance, ObjectInstanceNode** kept = nullptr);
  // Removes the (first) node of that instance; a list without it is left
  // alone. `kept` is where Append kept it: used when it still holds this
  // instance's node in this list, forgotten once that node is gone.
  bool Remove(CInstance* instance, ObjectInstanceNode** kept = nullptr);
  void Clear();

 private:
  void Unlink(ObjectInstanceNode* n);
};

constexpr uint32_t OBJECT_FLAG_SOLID = 1;
constexpr uint32_t OBJECT_FLAG_VISIBLE = 2;
constexpr uint32_t OBJECT_FLAG_PERSISTENT = 4;
constexpr uint32_t OBJECT_FLAG_COLLIDES = 8;
constexpr uint32_t OBJECT_FLAG_NEW = 16;
constexpr uint32_t OBJECT_FLAG_TRACKED = 32;
constexpr uint32_t OBJECT_FLAG_COLLISIONS_EXPANDED = 64;
constexpr uint32_t OBJECT_FLAG_MANAGED = 128;

struct CObject {
  std::string name;
  CObject* parent = nullptr;
  std::unordered_map<int32_t, CObject*> children;
  std::unordered_map<uint64_t, CEvent*> events;  // own, inherited and expanded collision handlers
  std::vector<float> physicsVertices;            // x, y pairs
  bool usesPhysics = false, isSensor = false, awake = true, kinematic = false;
  int32_t collisionShape = 0;
  int32_t physicsGroup = 0;
  float density = 0.5f, restitution = 0.1f, linearDamping = 0.1f, angularDamping = 0.1f, friction = 0.2f;
  int32_t vertexCount = 0;
  ObjectInstanceList instances;        // its own instances
  ObjectInstanceList familyInstances;  // its own and every descendant's
  uint32_t flags = OBJECT_FLAG_VISIBLE | OBJECT_FLAG_NEW;
  int32_t spriteIndex = -1;
  int32_t depth = 0;
  int32_t parentIndex = -1;
  int32_t maskIndex = -1;
  int32_t index = -1;

  // The handler of (type, subtype), inherited and expanded ones included.
  CEvent* FindEvent(int32_t type, int32_t subtype) const {
    const uint64_t key = Event_Key(type, subtype);
    if (!eventIndex.empty()) {
      // Most questions (a draw pass asks every instance for each of its events)
      // are of a type and subtype the object has no handler for.
      if (static_cast<uint32_t>(type) < kEventTypeCount && static_cast<uint32_t>(subtype) < kEventSubtypeCount &&
          (eventSubtypes[type][subtype >> 6] & (uint64_t{1} << (subtype & 63))) == 0)
        return nullptr;
      for (uint32_t i = EventIndexHome(key);; i = (i + 1) & eventIndexMask) {
        const EventIndexSlot& s = eventIndex[i];
        if (s.key == key) return s.event;
        if (s.event == nullptr) return nullptr;
      }
    }
    auto it = events.find(key);
    return it != events.end() ? it->second : nullptr;
  }
  // Builds the index again from the events: whatever writes the events calls it
  // (Object.cpp); until then FindEvent reads the map.
  void IndexEvents();
  bool HasEvent(int32_t type, int32_t subtype) const { return FindEvent(type, subtype) != nullptr; }
  // The ancestor index is among the parent, grandparent... (not the object itself).
  bool IsDescendantOf(int32_t ancestor) const;
  // Appends to the own list and to the family list of the object and each ancestor.
  void AddInstance(CInstance* instance);
  void RemoveInstance(CInstance* instance);
  void ClearInstanceLists();
  // Its byte in g_ObjectHasInstances once its own list is empty.
  void NoteNoInstances() const;
  void MarkTrackedRecursive();

  // The events again as a flat table with linear probing, for FindEvent (every
  // dispatch asks it): at most half full, an empty slot has no event.
  struct EventIndexSlot {
    uint64_t key = 0;
    CEvent* event = nullptr;
  };
  std::vector<EventIndexSlot> eventIndex;
  uint32_t eventIndexMask = 0;
  // Bit s of eventSubtypes[t]: the index holds a handler for (t, s).
  uint64_t eventSubtypes[kEventTypeCount][kEventSubtypeCount / 64] = {};
  uint32_t EventIndexHome(uint64_t key) const {
    return static_cast<uint32_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & eventIndexMask;
  }
};

// ---------------------------------------------------------------- the table

// Reads the OBJT chunk (registered as the chunk's reader by Object_InstallReader;
// tests call it directly). Every offset and count is checked against the image:
// bad data fails the load with "Error on load" through GameData::Fail.
bool Object_Load(GameData& data, const GameDataChunk& chunk);
// Sets the OBJT reader on the game data.
void Object_InstallReader(GameData& data);

// ObjectTable_Find, Object_Exists, Object_GetName and Object_InternalIndex read
// the world index (Code_World.h), which Object_Load fills.
int32_t Object_FindByName(const char* name);
// Slots of the chunk plus the internal object.
int32_t Object_Count();
void Object_GetAssetIds(std::vector<int32_t>* out);
// Prints the object count on the start-up log and makes the code objects of the
// handlers (the compiled scripts are bound by then).
bool Object_Prepare();
void Object_ClearAllInstanceLists();
// Deletes every object and event; the count goes back to 0.
void Object_FreeAll();
// True once a managed object has been read.
bool Object_ManagedExists();

// Makes an object in code (tests and fixtures): the parent hierarchy must be
// resolved afterwards with Object_ResolveHierarchy. Handlers take a code index
// (-1: no code).
CObject* Object_AddForTest(int32_t index, const char* name, int32_t parentIndex);
void Object_AddEventForTest(CObject* object, int32_t type, int32_t subtype, int32_t codeIndex);
void Object_ResolveHierarchy();

// ---------------------------------------------------------------- per-event lists

struct ObjectEventList {
  int32_t count = 0;
  std::vector<int32_t> objects;  // increasing object index
};
void ObjectLists_Build();
void ObjectLists_Free();
const ObjectEventList& ObjectLists_Get(int32_t type, int32_t subtype);
// The collision pairs (larger index high, smaller low).
const std::unordered_set<uint64_t>& ObjectLists_CollisionPairs();
