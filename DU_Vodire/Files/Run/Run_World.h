// What run control and the game step need of rooms, objects, instances and event
// dispatch. The rooms and instances subsystems own all of that; until they are
// in, the minimal world below stands in: objects and their events come from the
// names of the compiled functions ("kvl_Object_<object>_<Event>_<n>"), room
// creation code from "kvl_RoomCC_<room>_Create", and the rooms with the objects
// placed in them are described by the program (Run_MinimalWorldSetRooms).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct CInstance;

// Event types the runner dispatches itself.
constexpr int32_t kEventCreate = 0;
constexpr int32_t kEventStep = 3;
constexpr int32_t kEventOther = 7;
constexpr int32_t kEventDraw = 8;
constexpr int32_t kEventPreCreate = 14;
constexpr int32_t kStepNormal = 0, kStepBegin = 1, kStepEnd = 2;
constexpr int32_t kOtherGameStart = 2, kOtherGameEnd = 3, kOtherRoomStart = 4, kOtherRoomEnd = 5;

class IRunWorld {
 public:
  virtual ~IRunWorld() = default;
  // Room_Prepare, Object_Prepare (after the game data is loaded).
  virtual bool PrepareRooms() = 0;
  virtual bool PrepareObjects() = 0;
  virtual int32_t RoomCount() const = 0;
  virtual int32_t RoomFirst() const = 0;  // -1 when the game has no room
  virtual bool RoomExists(int32_t index) const = 0;
  virtual const char* RoomName(int32_t index) const = 0;  // "<undefined>" when none
  // Makes the live room when it has none (CRoom::Assign). True when it was built
  // now; *created receives its new instances in order.
  virtual bool EnterRoom(int32_t index, std::vector<CInstance*>* created) = 0;
  // Runs the room's creation code when it has one, with a fresh struct as self and other.
  virtual void RunRoomCreationCode(int32_t index) = 0;
  // Destroys the live room and its instances (a room that is not persistent).
  virtual void LeaveRoom(int32_t index) = 0;
  // Forgets every live room and instance (end of a game).
  virtual void FreeAll() = 0;
  // An instance that may get its creation events (not destroyed, not deactivated).
  virtual bool InstanceActive(CInstance* instance) const = 0;
  // Instance_PerformEvent: the event of the instance's own object; a script
  // exception that leaves the event goes to Exception_Unhandled.
  virtual void PerformEvent(CInstance* instance, CInstance* other, int32_t type, int32_t number) = 0;
  // PerformEvent_AllInstances: every live instance of the current room; nothing
  // while a room change is pending.
  virtual void PerformEventAll(int32_t type, int32_t number) = 0;
  // Removes instances marked destroyed.
  virtual void RemoveDestroyedInstances() = 0;
  virtual int32_t InstanceCount() const = 0;
  // The name of an object by index ("<undefined>" when none).
  virtual const char* ObjectName(int32_t objectIndex) const { return "<undefined>"; }
};

// The event the runner is dispatching (error reports read it): type -2 while a
// room's creation code runs; active is false between events.
struct RunCurrentEvent {
  bool active = false;
  int32_t type = 0;
  int32_t number = 0;
  int32_t objectIndex = -1;
};
extern RunCurrentEvent g_RunCurrentEvent;
// The event of room creation code in error reports.
constexpr int32_t kEventRoomCreationCode = -2;

IRunWorld& Run_World();
// Null: the minimal world.
void Run_SetWorld(IRunWorld* world);

// --- the minimal world ----------------------------------------------------------------

struct MinimalRoomDesc {
  std::string name;
  std::vector<std::string> objects;  // one instance of each, in this order
};
// The rooms of the minimal world, by room index.
void Run_MinimalWorldSetRooms(std::vector<MinimalRoomDesc> rooms);
IRunWorld& Run_MinimalWorld();

// Instance fields the minimal world keeps (for tests and the game's code).
int32_t Run_MinimalInstanceId(CInstance* instance);
const char* Run_MinimalInstanceObjectName(CInstance* instance);
