// Events and alarms run by hand, through the event dispatch.
#include "DU_Vodire/Files/Function/Function_Event.h"

#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Function/Function_CoreLib_Util.h"
#include "DU_Vodire/Files/IO/Async_Request.h"
#include "DU_Vodire/Files/Object/Object.h"
#include "DU_Vodire/Files/Object/Object_Dispatch.h"
#include "DU_Vodire/Platform/Instance.h"

namespace {

// Lets scripts run events and read or set alarms. Each handler converts its arguments, sets the
// result and passes the work on to the event dispatch, the asynchronous request list or the
// instance. event_inherited also depends on g_RunCurrentEvent, which tells it which event is
// running and for which object. The table at the end links script names to handlers.
constexpr int32_t kEventTypeOther = 7;
constexpr int32_t kUserEventBase = 10;
constexpr int32_t kAlarmCount = 12;

// Self need not be an instance, so the object kind is checked before alarms are touched. Null is
// tested first because the kind is read through the pointer.
bool IsInstance(CInstance* self) {
  return self != nullptr && reinterpret_cast<ZRObjectBase*>(self)->m_objectKind == OBJECT_KIND_INSTANCE;
}

void F_EventPerform(RValue& result, CInstance* self, CInstance* other, int, RValue* args) {
  const int32_t type = ZRGetInt32(args, 0);
  const int32_t number = ZRGetInt32(args, 1);
  corelib::SetUndefined(result);
  Instance_PerformEvent(self, other, type, number);
}

void F_EventPerformObject(RValue& result, CInstance* self, CInstance* other, int, RValue* args) {
  const int32_t object = ZRGetInt32(args, 0);
  const int32_t type = ZRGetInt32(args, 1);
  const int32_t number = ZRGetInt32(args, 2);
  corelib::SetUndefined(result);
  // Runs the event as the given object defines it, with self still as the acting instance, so the
  // object need not be self's own.
  PerformEvent(self, other, object, type, number);
}

void F_EventUser(RValue& result, CInstance* self, CInstance* other, int, RValue* args) {
  const int32_t n = ZRGetInt32(args, 0);
  corelib::SetUndefined(result);
  Direct_event_user(self, other, n);
}

void F_EventInherited(RValue& result, CInstance* self, CInstance* other, int, RValue*) {
  corelib::SetUndefined(result);
  Direct_event_inherited(self, other);
}

// The map goes on the request list as a completed request: the next asynchronous
// phase delivers it to the instances' event of that sub-type and frees it (also
// when the game ends first).
void F_EventPerformAsync(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const int32_t subType = ZRGetInt32(args, 0);
  const int32_t map = ZRGetInt32(args, 1);
  corelib::SetUndefined(result);
  // Scripts pass the sub-type first and the map second; this call takes them the other way round.
  Async_PostMapEvent(map, subType);
}

void F_AlarmGet(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
  const int32_t index = ZRGetInt32(args, 0);
  // Valid indexes are 0 to 11. Index 12, a negative index or a self that is no instance gives -1
  // without reading an alarm.
  const bool ok = IsInstance(self) && index >= 0 && index < kAlarmCount;
  corelib::SetReal(result, ok ? self->GetAlarm(index) : -1);
}

void F_AlarmSet(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
  const int32_t index = ZRGetInt32(args, 0);
  const int32_t steps = ZRGetInt32(args, 1);
  corelib::SetUndefined(result);
  // An invalid index or self is ignored silently, and the script gets undefined either way.
  if (IsInstance(self) && index >= 0 && index < kAlarmCount) self->SetAlarm(index, steps);
}

}  // namespace

void Direct_event_user(CInstance* self, CInstance* other, int32_t n) {
  // User events sit above the base in the "other" type: user event 0 runs as number 10 and user
  // event 3 as 13. The range of n is not checked here.
  Instance_PerformEvent(self, other, kEventTypeOther, n + kUserEventBase);
}

void Direct_event_inherited(CInstance* self, CInstance* other) {
  // Starts from the object whose event is running, not from self's own object. If object 5 has
  // parent 2, the same event type and number run again as object 2 defines them.
  const int32_t object = g_RunCurrentEvent.objectIndex;
  // This check must precede the table lookup, whose result is used without a null test.
  if (!Object_Exists(object)) {
    ZRError("Attempt to dispatch event on non-instance object");
    return;
  }
  const CObject* o = ObjectTable_Find(object);
  PerformEvent(self, other, o->parentIndex, g_RunCurrentEvent.type, g_RunCurrentEvent.number);
}

// The handlers read args without looking at argc, so the numbers in each row must match what the
// handler reads: alarm_set reads args[0] and args[1], hence 2.
const CoreLibEntry g_EventEntries[] = {
    CORELIB_ENTRY("event_perform", F_EventPerform, 2, 2),
    CORELIB_ENTRY("event_perform_object", F_EventPerformObject, 3, 3),
    CORELIB_ENTRY("event_user", F_EventUser, 1, 1),
    CORELIB_ENTRY("event_inherited", F_EventInherited, 0, 0),
    CORELIB_ENTRY("event_perform_async", F_EventPerformAsync, 2, 2),
    CORELIB_ENTRY("alarm_get", F_AlarmGet, 1, 1),
    CORELIB_ENTRY("alarm_set", F_AlarmSet, 2, 2),
};
const size_t g_EventEntryCount = sizeof g_EventEntries / sizeof g_EventEntries[0];
