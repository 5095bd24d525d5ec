// The time family: time_source_*, call_later, call_cancel and the beat conversions.
#include <vector>

#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Function/Function_CoreLib_Util.h"
#include "DU_Vodire/Files/Function/Function_TimeSource.h"
#include "DU_Vodire/Files/Variable/Array.h"

namespace {

// Connects the script-level timing functions to the time source engine. Handlers read a source id
// out of a typed reference, pass plain numbers and value pointers to the TimeSource functions, and
// turn the answer back into a script value. The engine reports failure as -1, which the getters
// turn into undefined. Handlers registered with an argument count of -1 accept a variable number
// and check argc themselves.
constexpr uint32_t kTimeSourceRef = 0x8000005;

// Keeps the low 32 bits of the reference, which are the source id. The quiet flag is set by
// time_source_exists and call_cancel, where a stale handle is an ordinary case.
int32_t Source(RValue* a, int i, bool quiet = false) {
  return static_cast<int32_t>(static_cast<uint32_t>(ZRGetRefOfType(a, i, kTimeSourceRef, quiet)));
}
void SetRef(RValue& r, int32_t id) { corelib::SetRef(r, kTimeSourceRef, id); }
void SetReal(RValue& r, double d) {
  RValue_Free(&r);
  RValue_FromReal(&r, d);
}
// -1 is the engine's "no answer" mark, so units asked of a built-in source come back as undefined
// rather than as a number.
void NumberOrUndefined(RValue& r, double d) {
  if (d == -1) RValue_SetUndefined(&r);
  else SetReal(r, d);
}

// The optional tail of create and reconfigure: [arguments], [repetitions], [expiry].
struct Tail {
  // Points into the caller's argument array, so a Tail must not outlive the call. Null means the
  // callback takes no arguments.
  const RValue* arguments = nullptr;
  // One firing by default; -1 repeats without end.
  int64_t repetitions = 1;
  int32_t expiry = 1;
};
// first is the position of the arguments array. With first 4 and argc 6, a[4] and a[5] are read
// and expiry keeps its default. An undefined arguments value counts as left out, which lets a
// script give repetitions without arguments.
Tail ReadTail(int argc, RValue* a, int first) {
  Tail t;
  if (argc > first && a[first].kind != VALUE_UNDEFINED) t.arguments = &a[first];
  if (argc > first + 1) t.repetitions = ZRGetInt64(a, first + 1);
  if (argc > first + 2) t.expiry = ZRGetInt32(a, first + 2);
  return t;
}

void F_Create(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  RValue_SetUndefined(&r);
  if (argc < 4 || argc > 7) {
    ZRError("time_source_create: 4-7 arguments are required");
    return;
  }
  const int32_t parent = Source(a, 0);
  const Tail t = ReadTail(argc, a, 4);
  // The callback goes by address; the engine makes its own copy while configuring. The source is
  // created in its initial state and does not run until it is started.
  SetRef(r, TimeSource_Create(parent, ZRGetReal(a, 1), ZRGetInt32(a, 2), &a[3], t.arguments, t.repetitions, t.expiry));
}
// Takes the same argument layout as create, with the source in place of the parent. Bad values
// leave the source's old settings in place.
void F_Reconfigure(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  RValue_SetUndefined(&r);
  if (argc < 4 || argc > 7) {
    ZRError("time_source_reconfigure: 4-7 arguments are required");
    return;
  }
  const int32_t id = Source(a, 0);
  const Tail t = ReadTail(argc, a, 4);
  TimeSource_Reconfigure(id, ZRGetReal(a, 1), ZRGetInt32(a, 2), &a[3], t.arguments, t.repetitions, t.expiry);
}
void F_Destroy(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  RValue_SetUndefined(&r);
  if (argc < 1) return;
  const int32_t id = Source(a, 0);
  // With a true second argument the whole subtree goes; without it, a source that still has
  // children is refused.
  if (argc > 1 && ZRGetBool(a, 1)) TimeSource_DestroyTree(id);
  else TimeSource_Destroy(id);
}
// The engine function is a template argument, so start, stop, pause, resume and reset share this
// one body.
template <void (*Op)(int32_t)>
void F_State(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  RValue_SetUndefined(&r);
  Op(Source(a, 0));
}
void F_GetPeriod(RValue& r, CInstance*, CInstance*, int, RValue* a) { NumberOrUndefined(r, TimeSource_GetPeriod(Source(a, 0))); }
void F_GetRepsCompleted(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  NumberOrUndefined(r, static_cast<double>(TimeSource_GetRepsCompleted(Source(a, 0))));
}
// An endless source holds -1 as its remaining count, so it reads as undefined here too.
void F_GetRepsRemaining(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  NumberOrUndefined(r, static_cast<double>(TimeSource_GetRepsRemaining(Source(a, 0))));
}
void F_GetUnits(RValue& r, CInstance*, CInstance*, int, RValue* a) { NumberOrUndefined(r, TimeSource_GetUnits(Source(a, 0))); }
void F_GetTimeRemaining(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  NumberOrUndefined(r, TimeSource_GetTimeRemaining(Source(a, 0)));
}
void F_GetState(RValue& r, CInstance*, CInstance*, int, RValue* a) { NumberOrUndefined(r, TimeSource_GetState(Source(a, 0))); }
void F_GetParent(RValue& r, CInstance*, CInstance*, int, RValue* a) { NumberOrUndefined(r, TimeSource_GetParent(Source(a, 0))); }
// Works for the built-in parents as well. The ids come back as plain numbers, not references; an
// unknown source leaves undefined, while a source without children gives an empty array.
void F_GetChildren(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  RValue_SetUndefined(&r);
  std::vector<int32_t> ids;
  if (!TimeSource_GetChildren(Source(a, 0), &ids)) return;
  RefCountedArray* arr = Array_NewWithLength(static_cast<int32_t>(ids.size()));
  for (size_t i = 0; i < ids.size(); ++i) RValue_FromReal(&arr->items[i], ids[i]);
  RValue_SetArray(&r, arr);
}
void F_Exists(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  RValue_Free(&r);
  RValue_FromBool(&r, TimeSource_Exists(Source(a, 0, true)) ? 1 : 0);
}
void F_SecondsToBpm(RValue& r, CInstance*, CInstance*, int, RValue* a) { SetReal(r, Time_SecondsToBpm(ZRGetReal(a, 0))); }
void F_BpmToSeconds(RValue& r, CInstance*, CInstance*, int, RValue* a) { SetReal(r, Time_BpmToSeconds(ZRGetReal(a, 0))); }
void F_CallLater(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  RValue_SetUndefined(&r);
  if (argc < 3) {
    ZRError("call_later: 3-4 arguments are required");
    return;
  }
  const bool repeat = argc > 3 && ZRGetBool(a, 3);
  const int32_t id = TimeSource_CallLater(ZRGetReal(a, 0), ZRGetInt32(a, 1), &a[2], repeat);
  // Failure is a plain -1, so a script can tell it from a handle, which is a reference.
  if (id < 0) SetReal(r, -1);
  else SetRef(r, id);
}
// Searches only sources made by call_later; a handle from time_source_create is reported as not
// existing.
void F_CallCancel(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  RValue_SetUndefined(&r);
  TimeSource_Cancel(Source(a, 0, true));
}

}  // namespace

void Time_InitFunctions() {
  // The built-in parent sources must exist before a script can name them. Calling this again later
  // does no harm, as it returns when they are already there.
  TimeSource_Init();
  Function_Add("time_source_create", F_Create, -1, false);
  Function_Add("time_source_destroy", F_Destroy, -1, false);
  Function_Add("time_source_start", F_State<TimeSource_Start>, 1, false);
  Function_Add("time_source_stop", F_State<TimeSource_Stop>, 1, false);
  Function_Add("time_source_pause", F_State<TimeSource_Pause>, 1, false);
  Function_Add("time_source_resume", F_State<TimeSource_Resume>, 1, false);
  Function_Add("time_source_reset", F_State<TimeSource_Reset>, 1, false);
  Function_Add("time_source_reconfigure", F_Reconfigure, -1, false);
  Function_Add("time_source_get_period", F_GetPeriod, 1, false);
  Function_Add("time_source_get_reps_completed", F_GetRepsCompleted, 1, false);
  Function_Add("time_source_get_reps_remaining", F_GetRepsRemaining, 1, false);
  Function_Add("time_source_get_units", F_GetUnits, 1, false);
  Function_Add("time_source_get_time_remaining", F_GetTimeRemaining, 1, false);
  Function_Add("time_source_get_state", F_GetState, 1, false);
  Function_Add("time_source_get_parent", F_GetParent, 1, false);
  Function_Add("time_source_get_children", F_GetChildren, 1, false);
  Function_Add("time_source_exists", F_Exists, 1, false);
  Function_Add("time_seconds_to_bpm", F_SecondsToBpm, 1, false);
  Function_Add("time_bpm_to_seconds", F_BpmToSeconds, 1, false);
  Function_Add("call_later", F_CallLater, -1, false);
  Function_Add("call_cancel", F_CallCancel, 1, false);
}
