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
#include "DU_Vodire/Files/Variable/BuiltinVars.h"
#include "DU_Vodire/Platform/Instance.h"

void CEvent::Execute(CInstance* self, CInstance* other) const {
  if (code == nullptr) return;
  const bool saved = g_BuiltinArguments.relative;
  g_BuiltinArguments.relative = false;
  struct Restore {
    bool v;
    ~Restore() { g_BuiltinArguments.relative = v; }
  } restore{saved};
  Code_ExecuteReporting(self, other, code, nullptr, 0);
}

RunCurrentEvent g_RunCurrentEvent;
int32_t g_EventDepth = 0;

namespace {

bool PendingRoomChange() { return g_RunState.roomCode != kRoomCodeNone; }

}  // namespace

void Event_RunHandler(const CEvent* handler, CInstance* self, CInstance* other, int32_t type, int32_t subtype) {
  EventDepthScope depth;
  if (g_EventDepth > kEventDepthLimit) {
    ZRError("PerformEvent recursion depth failure - check for infinite loops, check objects for parenting");
    return;
  }
  EventScope scope(type, subtype, handler->owner);
  handler->Execute(self, other);
}

namespace {

void RunHandler(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype) {
  const CObject* object = ObjectTable_Find(objectIndex);
  if (object == nullptr) return;
  const CEvent* handler = object->FindEvent(type, subtype);
  if (handler == nullptr) return;
  Event_RunHandler(handler, self, other, type, subtype);
}

}  // namespace

void PerformEvent(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype) {
  if (self == nullptr || self->m_objectKind != OBJECT_KIND_INSTANCE) {
    ZRError("Attempt to dispatch event on non-instance object");
    return;
  }
  const CRoom* room = World_CurrentRoom();
  if (room == nullptr) return;
  if (type == kEventCleanUp) {
    if (g_ErrorSeen && g_ErrorsSuppressed) return;
  } else if (PendingRoomChange()) {
    const bool allowedType = type == kEventCreate || type == kEventDestroy || type == kEventAlarm ||
                             type == kEventOther || type == kEventPreCreate;
    if (!allowedType) return;
    if (!self->HasFlag(INSTANCE_FLAG_PERSISTENT) && !room->m_persistent) return;
  }
  RunHandler(self, other, objectIndex, type, subtype);
}

void PerformEvent_Async(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype) {
  RunHandler(self, other, objectIndex, type, subtype);
}

void Instance_PerformEvent(CInstance* self, CInstance* other, int32_t type, int32_t subtype) {
  if (self == nullptr) return;
  try {
    PerformEvent(self, other, self->m_objectIndex, type, subtype);
  } catch (const ZRKVLException& e) {
    Exception_Unhandled(e);
  }
}

