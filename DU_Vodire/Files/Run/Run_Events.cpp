// The event routine: every event of every instance runs through PerformEvent,
// which publishes the current event, keeps the nesting limit and runs the
// object's handler through the interpreter. It sits in the runner's base, below
// every library that raises events (the instances' step, the skeletons'
// animation events, the collision dispatcher).
#include "DU_Vodire/Files/Code/Code_CCode.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Object/Object.h"
#include "DU_Vodire/Files/Object/Object_Dispatch.h"
#include "DU_Vodire/Files/Object/Object_World.h"
#include "DU_Vodire/Files/Run/Run_Control.h"
#include "DU_Vodire/Files/Run/Run_EventCode.h"
#include "DU_Vodire/Files/Variable/BuiltinVars.h"
#include "DU_Vodire/Platform/Instance.h"

namespace {

bool PendingRoomChange() { return g_RunState.roomCode != kRoomCodeNone; }

[[gnu::always_inline]] inline void RunFound(const CEvent* handler, CInstance* self, CInstance* other, int32_t type,
                                            int32_t subtype) {
  EventDepthScope depth;
  if (g_EventDepth > kEventDepthLimit) {
    ZRError("PerformEvent recursion depth failure - check for infinite loops, check objects for parenting");
    return;
  }
  EventScope scope(type, subtype, handler->owner);
  Event_Execute(handler, self, other);
}

[[gnu::always_inline]] inline void RunHandler(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type,
                                              int32_t subtype) {
  const CObject* object = ObjectTable_Find(objectIndex);
  if (object == nullptr) return;
  const CEvent* handler = object->FindEvent(type, subtype);
  if (handler == nullptr) return;
  RunFound(handler, self, other, type, subtype);
}

// PerformEvent's checks before the handler is looked up: false when the event
// is not to run (an error raised for a non-instance).
[[gnu::always_inline]] inline bool MayPerform(CInstance* self, int32_t type) {
  if (self == nullptr || self->m_objectKind != OBJECT_KIND_INSTANCE) {
    ZRError("Attempt to dispatch event on non-instance object");
    return false;
  }
  const CRoom* room = World_CurrentRoom();
  if (room == nullptr) return false;
  if (type == kEventCleanUp) {
    if (g_ErrorSeen && g_ErrorsSuppressed) return false;
  } else if (PendingRoomChange()) {
    const bool allowedType = type == kEventCreate || type == kEventDestroy || type == kEventAlarm ||
                             type == kEventOther || type == kEventPreCreate;
    if (!allowedType) return false;
    if (!self->HasFlag(INSTANCE_FLAG_PERSISTENT) && !room->m_persistent) return false;
  }
  return true;
}

[[gnu::always_inline]] inline void Perform(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type,
                                           int32_t subtype) {
  if (MayPerform(self, type)) RunHandler(self, other, objectIndex, type, subtype);
}

}  // namespace

void CEvent::Execute(CInstance* self, CInstance* other) const { Event_Execute(this, self, other); }

RunCurrentEvent g_RunCurrentEvent;
int32_t g_EventDepth = 0;

void Event_RunHandler(const CEvent* handler, CInstance* self, CInstance* other, int32_t type, int32_t subtype) {
  RunFound(handler, self, other, type, subtype);
}

void PerformEvent(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype) {
  Perform(self, other, objectIndex, type, subtype);
}

void PerformEvent_Async(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype) {
  RunHandler(self, other, objectIndex, type, subtype);
}

void Instance_PerformEvent(CInstance* self, CInstance* other, int32_t type, int32_t subtype) {
  if (self == nullptr) return;
  try {
    Perform(self, other, self->m_objectIndex, type, subtype);
  } catch (const ZRKVLException& e) {
    Exception_Unhandled(e);
  }
}

void Instance_PerformOwnFoundEvent(CInstance* self, const CEvent* handler, int32_t type, int32_t subtype) {
  try {
    if (MayPerform(self, type)) RunFound(handler, self, self, type, subtype);
  } catch (const ZRKVLException& e) {
    Exception_Unhandled(e);
  }
}
