// The collision events' dispatcher and the with-iterator (the event routine
// itself builds into the runner's base: Files/Run/Run_Events.cpp).
#include "DU_Vodire/Files/Object/Object_Dispatch.h"

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Object/Object_World.h"
#include "DU_Vodire/Files/Run/Run_Control.h"
#include "DU_Vodire/Files/Run/Run_EventCode.h"
#include "DU_Vodire/Files/Variable/BuiltinVars.h"
#include "DU_Vodire/Platform/Instance.h"
#include "DU_Vodire/Platform/ObjectBase.h"

namespace {

bool PendingRoomChange() { return g_RunState.roomCode != kRoomCodeNone; }

}  // namespace

const CEvent* CollisionEventDispatcher::Handler(int32_t selfObject, int32_t otherObject) {
  Entry& entry = m_entries[(static_cast<uint32_t>(selfObject) * 31u + static_cast<uint32_t>(otherObject)) & (kEntries - 1)];
  if (entry.self != selfObject || entry.other != otherObject) {
    const CObject* object = ObjectTable_Find(selfObject);
    entry = Entry{selfObject, otherObject, object != nullptr ? object->FindEvent(kEventCollision, otherObject) : nullptr};
  }
  return entry.handler;
}

bool CollisionEventDispatcher::RunsNothing(int32_t selfObject, int32_t otherObject) {
  const CEvent* handler = Handler(selfObject, otherObject);
  if (handler == nullptr) return true;
  if (handler->code != nullptr || g_EventDepth >= kEventDepthLimit || PendingRoomChange()) return false;
  if (m_hasRoom < 0) m_hasRoom = World_CurrentRoom() != nullptr ? 1 : 0;
  return m_hasRoom != 0;
}

void CollisionEventDispatcher::Perform(CInstance* self, CInstance* other) {
  const int32_t otherObject = other->m_objectIndex;
  // No handler: PerformEvent would find none and do nothing (self is an
  // instance, so there is no error to raise either).
  const CEvent* handler = Handler(self->m_objectIndex, otherObject);
  if (handler == nullptr) return;
  // What runs from here on may change the room, the depth or the objects' pairs.
  m_hasRoom = -1;
  for (uint64_t& quiet : m_quiet) quiet = kNoPair;
  // A pending room change or no room: the full path decides.
  if (PendingRoomChange() || World_CurrentRoom() == nullptr) {
    Instance_PerformEvent(self, other, kEventCollision, otherObject);
    return;
  }
  // A handler without code (one that is there only to make the two objects
  // collide) would publish the event, run nothing and restore it (at the
  // depth limit it still raises the depth error).
  if (handler->code == nullptr && g_EventDepth < kEventDepthLimit) return;
  try {
    Event_RunHandler(handler, self, other, kEventCollision, otherObject);
  } catch (const ZRKVLException& e) {
    Exception_Unhandled(e);
  }
}

void PerformEvent_AllInstances(int32_t type, int32_t subtype) {
  if (PendingRoomChange()) return;
  CRoom* room = World_CurrentRoom();
  if (room == nullptr) return;
  for (CInstance* i = room->m_active.m_first; i != nullptr;) {
    CInstance* next = i->m_roomNext;
    if (Instance_IsLive(i)) Instance_PerformEvent(i, i, type, subtype);
    i = next;
  }
}

namespace {

// The first object of the list from k on that may have instances (the list's
// count when there is none): most objects with a handler have no instance in the
// room, nothing to run and nothing to publish for them, told apart without
// their records. Nothing runs while it looks, so what it reads holds throughout.
inline int32_t NextThatMayHaveInstances(const ObjectEventList& list, int32_t k) {
  const int32_t count = list.count;
  const int32_t* objects = list.objects.data();
  const uint8_t* has = g_ObjectHasInstances.data();
  const size_t known = g_ObjectHasInstances.size();
  for (; k < count; ++k) {
    const size_t at = static_cast<uint32_t>(objects[k]);
    if (at >= known || has[at] != 0) break;
  }
  return k;
}

// EventDepthScope for a depth just read: puts that depth back, which is what a
// dispatch's nesting (balanced, exceptions included) leaves.
struct EventDepthFrom {
  explicit EventDepthFrom(int32_t depth) : depth(depth) { g_EventDepth = depth + 1; }
  ~EventDepthFrom() { g_EventDepth = depth; }
  EventDepthFrom(const EventDepthFrom&) = delete;
  EventDepthFrom& operator=(const EventDepthFrom&) = delete;
  const int32_t depth;
};

}  // namespace

void PerformEvent_Walk(int32_t type, int32_t subtype) {
  const ObjectEventList& list = ObjectLists_Get(type, subtype);
  if (list.count == 0) return;
  const uint64_t pass = g_EventPass++;
  // A script exception that leaves an event ends the game (Exception_Unhandled
  // does not return), so one guard serves the whole walk.
  try {
    // The current event and the call state are published and saved once around
    // the walk: between two objects nothing runs but the walk.
    EventPublication published(type, subtype);
    EventCallRun calls;
    for (int32_t k = NextThatMayHaveInstances(list, 0); k < list.count; k = NextThatMayHaveInstances(list, k + 1)) {
      CObject* object = ObjectTable_Find(list.objects[static_cast<size_t>(k)]);
      if (object == nullptr || object->instances.head == nullptr) continue;
      // The handler is the same for every instance of the object's own list;
      // an instance changed into another object this step (still listed here)
      // and any event while a room change is pending take the full path.
      // The current event is the same for all of them too (a nested dispatch
      // restores what it found).
      const CEvent* handler = object->FindEvent(type, subtype);
      if (handler == nullptr) continue;
      // So is the way its code is called (a handler's code and an object's
      // index are set at load, the command line's code execution before the
      // game runs).
      const CCode* code = handler->code;
      const CodeEventFn direct = code != nullptr ? Event_DirectFunction(code) : nullptr;
      const bool callDirect = direct != nullptr && g_CommandLine.codeExecution;
      const int32_t own = object->index;
      published.Publish(handler->owner);
      for (ObjectInstanceNode* n = object->instances.head; n != nullptr;) {
        ObjectInstanceNode* next = n->next;
        CInstance* i = n->instance;
        if (Instance_IsLive(i) && i->m_eventPassStamp <= pass) {
          const int32_t depth = g_EventDepth;
          if (i->m_objectIndex == own && g_RunState.roomCode == kRoomCodeNone && depth < kEventDepthLimit) {
            // A handler without code runs nothing.
            if (code == nullptr) {
            } else if (callDirect) {
              EventDepthFrom nesting(depth);
              calls.Call(direct, i, i);
            } else {
              EventDepthFrom nesting(depth);
              calls.Restore();
              Event_RunCode(handler, direct, i, i);
            }
          } else {
            calls.Restore();
            PerformEvent(i, i, i->m_objectIndex, type, subtype);
          }
        }
        n = next;
      }
    }
  } catch (const ZRKVLException& e) {
    Exception_Unhandled(e);
  }
}
