// The time-line built-ins: add, delete, query and edit time lines at run time.
#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Function/Function_CoreLib_Util.h"
#include "DU_Vodire/Files/TimeLine/TimeLine.h"

namespace {

// Lets scripts create, change and measure time lines by reference. Handlers that work on an
// existing line turn the argument into an index and fetch the line through TimeLine_Get, whose
// null result makes an edit do nothing and a query answer -1. Edits go straight to the shared time
// line, so they show wherever it is used.
constexpr uint32_t kTimeLineRef = 0x1000007;

// The count is read anew on each call because scripts can add and delete time lines while running.
int32_t Checked(RValue* a, int i) { return ZRGetRefIndex(a, i, kTimeLineRef, TimeLine_GetCount(), nullptr, false, false); }
void SetReal(RValue& r, double d) {
  RValue_Free(&r);
  RValue_FromReal(&r, d);
}

// Passes 0 where Checked passes the count, and leaves it to TimeLine_Exists to decide whether the
// index is in use.
void F_Exists(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  SetReal(r, TimeLine_Exists(ZRGetRefIndex(a, 0, kTimeLineRef, 0, nullptr, true, true)) ? 1 : 0);
}
void F_GetName(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  RValue_SetUndefined(&r);
  const int32_t i = ZRGetRefIndex(a, 0, kTimeLineRef, 0, nullptr, true, false);
  RValue_SetStringCopy(&r, TimeLine_GetName(i));
}
void F_Add(RValue& r, CInstance*, CInstance*, int, RValue*) { corelib::SetRef(r, kTimeLineRef, TimeLine_Add()); }
// The result is 0 until the deletion has succeeded, so the error path also returns 0.
void F_Delete(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  SetReal(r, 0);
  const int32_t i = Checked(a, 0);
  if (!TimeLine_Delete(i)) {
    ZRError("Trying to delete non-existing timeline.");
    return;
  }
  SetReal(r, 1);
}
void F_Clear(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  RValue_SetUndefined(&r);
  if (CTimeLine* t = TimeLine_Get(Checked(a, 0))) t->Clear();
}
void F_MomentClear(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  RValue_SetUndefined(&r);
  if (CTimeLine* t = TimeLine_Get(Checked(a, 0))) t->ClearMoment(ZRGetInt32(a, 1));
}
void F_MomentAddScript(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  RValue_SetUndefined(&r);
  CTimeLine* t = TimeLine_Get(Checked(a, 0));
  if (t == nullptr) return;
  const int32_t time = ZRGetInt32(a, 1);
  // A method stays the method it is (it is called as a value); a number is a script id.
  if (a[2].kind == VALUE_OBJECT) {
    t->AddScript(time, a[2]);
  } else {
    // Reading the id through ZRGetInt32 first means the stored value is always a whole number,
    // whatever kind of number the script passed.
    RValue id;
    RValue_FromReal(&id, ZRGetInt32(a, 2));
    t->AddScript(time, id);
  }
}
// 0 is an existing line without moments; -1 means there is no such line.
void F_Size(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  const CTimeLine* t = TimeLine_Get(Checked(a, 0));
  SetReal(r, t != nullptr ? t->Count() : -1);
}
// Takes the last entry, which relies on entries being kept in time order: moments at 0, 30 and 90
// give GetTime(2), that is 90. An empty line gives 0, the same as a line whose only moment is at
// 0.
void F_MaxMoment(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  const CTimeLine* t = TimeLine_Get(Checked(a, 0));
  SetReal(r, t == nullptr ? -1 : (t->Count() == 0 ? 0 : t->GetTime(t->Count() - 1)));
}

}  // namespace

void TimeLine_RegisterFunctions() {
  Function_Add("timeline_exists", F_Exists, 1, false);
  Function_Add("timeline_get_name", F_GetName, 1, false);
  Function_Add("timeline_add", F_Add, 0, false);
  Function_Add("timeline_delete", F_Delete, 1, false);
  Function_Add("timeline_clear", F_Clear, 1, false);
  Function_Add("timeline_moment_clear", F_MomentClear, 2, false);
  Function_Add("timeline_moment_add_script", F_MomentAddScript, 3, false);
  Function_Add("timeline_size", F_Size, 1, false);
  Function_Add("timeline_max_moment", F_MaxMoment, 1, false);
}
