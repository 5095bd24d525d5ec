// Event dispatch: every event of every instance runs through PerformEvent, which
// finds the handler (inherited ones included), applies the pending-room gate,
// keeps the current event that scripts and error reports read, and limits
// nesting to 32. Input, collisions, the step phases and the room code call the
// entries below; ObjectWithIterator (the world index, Code_World.h) walks the
// instances that a target names.
#pragma once

#include <cstdint>

#include "DU_Vodire/Files/Code/Code_World.h"
#include "DU_Vodire/Files/Object/Object.h"
#include "DU_Vodire/Files/Variable/BuiltinVars.h"

struct CInstance;
struct ZRObjectBase;

// The event being run (error reports read it): active is false between events;
// type is kEventRoomCreationCode while room creation code runs.
struct RunCurrentEvent {
  bool active = false;
  int32_t type = 0;
  int32_t number = 0;
  int32_t objectIndex = -1;
};
extern RunCurrentEvent g_RunCurrentEvent;

constexpr int32_t kEventDepthLimit = 32;
// Nested PerformEvent and PerformEvent_Async calls.
extern int32_t g_EventDepth;

// Dispatches the handler of objectIndex for (type, subtype) with self and other.
void PerformEvent(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype);
// The same without the instance check and the pending-room gate.
void PerformEvent_Async(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype);
// PerformEvent with self's own object; a script exception that leaves the event
// goes to Exception_Unhandled. Nothing when self is null.
void Instance_PerformEvent(CInstance* self, CInstance* other, int32_t type, int32_t subtype);
// Instance_PerformEvent(self, self, type, subtype) for an instance whose own
// object's handler of the event was just looked up (handler, not null), without
// looking it up again.
void Instance_PerformOwnFoundEvent(CInstance* self, const CEvent* handler, int32_t type, int32_t subtype);
// Runs a handler already found as the event (type, subtype) of self, within the
// nesting limit and with the event published (PerformEvent's last step).
void Event_RunHandler(const CEvent* handler, CInstance* self, CInstance* other, int32_t type, int32_t subtype);
// Collision events in bulk, as the physics update sends them (thousands a step
// in a pile, among a few pairs of objects). Perform(self, other) is
// Instance_PerformEvent(self, other, kEventCollision, other's object), with the
// handler of each (self's object, other's object) pair looked up once: the two
// objects are read from the instances at each call, so an instance changed into
// another object meanwhile gets its new object's handler (inherited ones
// included, as the object's table holds them). Objects' handler tables do not
// change while the game runs; a dispatcher lives for one update.
class CollisionEventDispatcher {
 public:
  void Perform(CInstance* self, CInstance* other);
  // True when Perform(self, other) would run no code and change nothing now,
  // given their objects: self's object has no handler for other's, or one
  // without code while no room change is pending, there is a room and the
  // depth is under the limit.
  bool RunsNothing(int32_t selfObject, int32_t otherObject);
  // RunsNothing for both orders of a pair of objects, remembered for the last
  // few pairs until an event runs anything.
  bool PairRunsNothing(int32_t objectA, int32_t objectB) {
    const uint64_t key = (static_cast<uint64_t>(static_cast<uint32_t>(objectA)) << 32) | static_cast<uint32_t>(objectB);
    for (uint64_t quiet : m_quiet)
      if (quiet == key) return true;
    if (!RunsNothing(objectA, objectB) || !RunsNothing(objectB, objectA)) return false;
    m_quiet[m_quietNext++ & (kQuiet - 1)] = key;
    return true;
  }

 private:
  struct Entry {
    int32_t self = INT32_MIN, other = INT32_MIN;
    const CEvent* handler = nullptr;
  };
  const CEvent* Handler(int32_t selfObject, int32_t otherObject);
  static constexpr uint32_t kEntries = 16;
  Entry m_entries[kEntries];
  // Whether there is a current room, known since the last event that ran
  // anything (only a running event can change it).
  int8_t m_hasRoom = -1;
  // Pairs of objects (first in the high word) of which PairRunsNothing holds.
  static constexpr uint32_t kQuiet = 4;
  static constexpr uint64_t kNoPair = ~0ull;  // object -1 with -1, never asked for
  uint64_t m_quiet[kQuiet] = {kNoPair, kNoPair, kNoPair, kNoPair};
  uint32_t m_quietNext = 0;
};
// Every live instance of the current room's active list; nothing while a room
// change is pending or without a current room.
void PerformEvent_AllInstances(int32_t type, int32_t subtype);
// The per-event walk of the step phases: for each object of the event's list,
// each live instance of its own list not newer than this pass.
void PerformEvent_Walk(int32_t type, int32_t subtype);

// Every live instance of every object listed for (type, subtype), in the lists'
// order, that is not newer than the pass; f(instance) may destroy instances or
// make new ones (those are newer than the pass).
template <class F>
void ObjectLists_ForEachLive(int32_t type, int32_t subtype, uint64_t pass, F&& f) {
  const ObjectEventList& list = ObjectLists_Get(type, subtype);
  for (int32_t k = 0; k < list.count; ++k) {
    CObject* object = ObjectTable_Find(list.objects[static_cast<size_t>(k)]);
    if (object == nullptr) continue;
    for (ObjectInstanceNode* n = object->instances.head; n != nullptr;) {
      ObjectInstanceNode* next = n->next;
      CInstance* i = n->instance;
      if (Instance_IsLive(i) && i->m_eventPassStamp <= pass) f(i);
      n = next;
    }
  }
}

// One level of event nesting for the duration of a scope.
struct EventDepthScope {
  EventDepthScope() { ++g_EventDepth; }
  ~EventDepthScope() { --g_EventDepth; }
  EventDepthScope(const EventDepthScope&) = delete;
  EventDepthScope& operator=(const EventDepthScope&) = delete;
};

// An event published for handlers run one after another, which differ at most
// in the object that defined them: the event is published at the first (Open),
// its object changed for each next one, and what the first found is put back by
// Close (or at the end of the scope). Between two handlers nothing may run but
// the dispatch's own bookkeeping; a nested dispatch restores what it found, so
// each handler sees the event as if published for it alone.
class EventPublication {
 public:
  EventPublication(int32_t type, int32_t number) : m_type(type), m_number(number) {}
  ~EventPublication() { Close(); }
  EventPublication(const EventPublication&) = delete;
  EventPublication& operator=(const EventPublication&) = delete;

  [[gnu::always_inline]] void Publish(int32_t objectIndex) {
    if (!m_open) {
      Open(objectIndex);
    } else {
      SetObject(objectIndex);
    }
  }
  bool IsOpen() const { return m_open; }
  // Open and SetObject: Publish of a publication not open, and of one open.
  [[gnu::always_inline]] void Open(int32_t objectIndex) {
    m_open = true;
    m_saved = g_RunCurrentEvent;
    m_savedType = g_BuiltinEventState.type;
    m_savedNumber = g_BuiltinEventState.number;
    m_savedObject = g_BuiltinEventState.object;
    g_RunCurrentEvent = RunCurrentEvent{true, m_type, m_number, objectIndex};
    if (m_type >= 0) {
      g_BuiltinEventState.type = m_type;
      g_BuiltinEventState.number = m_number;
      g_BuiltinEventState.object = objectIndex;
    }
  }
  [[gnu::always_inline]] void SetObject(int32_t objectIndex) {
    if (g_RunCurrentEvent.objectIndex == objectIndex) return;
    g_RunCurrentEvent.objectIndex = objectIndex;
    if (m_type >= 0) g_BuiltinEventState.object = objectIndex;
  }
  void Close() {
    if (!m_open) return;
    m_open = false;
    g_RunCurrentEvent = m_saved;
    g_BuiltinEventState.type = m_savedType;
    g_BuiltinEventState.number = m_savedNumber;
    g_BuiltinEventState.object = m_savedObject;
  }

 private:
  int32_t m_type, m_number;
  bool m_open = false;
  RunCurrentEvent m_saved;
  int32_t m_savedType = 0, m_savedNumber = 0, m_savedObject = 0;
};

// Publishes an event for the duration of a scope (the current-event values and
// the event variables), restoring the previous ones afterwards.
class EventScope {
 public:
  EventScope(int32_t type, int32_t number, int32_t objectIndex) : m_published(type, number) {
    m_published.Open(objectIndex);
  }
  EventScope(const EventScope&) = delete;
  EventScope& operator=(const EventScope&) = delete;

 private:
  EventPublication m_published;
};

