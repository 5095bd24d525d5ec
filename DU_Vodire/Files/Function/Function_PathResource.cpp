// The path built-ins of the resource family: make, copy, delete, query and edit paths.
#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Function/Function_CoreLib_Util.h"
#include "DU_Vodire/Files/Function/Function_Path.h"
#include "DU_Vodire/Files/Path/Path.h"

namespace {

// Wraps path assets for scripts: a path argument is resolved to an index, the CPath behind it is
// looked up, and one of its methods is called. Queries come from templates and edits from a macro,
// which fixes how a missing path is treated: queries answer a default and edits do nothing.
// Duplicate, assign, append and delete raise an error instead. The registration function at the
// end ties script names to these handlers.
constexpr uint32_t kPathRef = 0x1000004;

int32_t Index(RValue* a, int i) { return ZRGetRefIndex(a, i, kPathRef, Path_GetCount(), nullptr, false, false); }
CPath* Arg(RValue* a, int i) { return Path_Find(Index(a, i)); }
// Frees the old value before writing, because F_Duplicate and F_Delete call this twice on the same
// result: first the failure value, then the real one.
void SetReal(RValue& r, double d) {
  RValue_Free(&r);
  RValue_FromReal(&r, d);
}

void F_Exists(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  SetReal(r, Path_Exists(ZRGetRefIndex(a, 0, kPathRef, 0, nullptr, true, true)) ? 1 : 0);
}
void F_GetName(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  RValue_SetUndefined(&r);
  RValue_SetStringCopy(&r, Path_GetName(ZRGetRefIndex(a, 0, kPathRef, 0, nullptr, true, false)));
}
// Getter and fallback are template arguments, so each instantiation is a plain function that
// Function_Add can take. For a missing path path_get_length answers -1, while path_get_closed
// answers 0, the same as an open path.
template <double (*Get)(const CPath&), int Default>
void F_Query(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  const CPath* p = Arg(a, 0);
  SetReal(r, p != nullptr ? Get(*p) : Default);
}
double Length(const CPath& p) { return p.GetLength(); }
double Kind(const CPath& p) { return p.GetKind(); }
double Closed(const CPath& p) { return p.GetClosed() ? 1 : 0; }
double Precision(const CPath& p) { return p.GetPrecision(); }
double Number(const CPath& p) { return p.GetNumber(); }

// Field selects the value: 0 is x, 1 is y, anything else speed. Both arguments are read before the
// missing-path test, and the point number goes to GetPoint as given.
template <int Field>
void F_Point(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  const CPath* p = Arg(a, 0);
  const int32_t k = ZRGetInt32(a, 1);
  if (p == nullptr) return SetReal(r, -1);
  const PathPoint& q = p->GetPoint(k);
  SetReal(r, Field == 0 ? q.x : Field == 1 ? q.y : q.speed);
}
// Uses the same Field codes as F_Point, but samples the path at a fractional position through
// GetPosition instead of reading one stored point.
template <int Field>
void F_At(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  const CPath* p = Arg(a, 0);
  const float t = ZRGetFloat(a, 1);
  if (p == nullptr) return SetReal(r, -1);
  const PathPosition q = p->GetPosition(t);
  SetReal(r, Field == 0 ? q.x : Field == 1 ? q.y : q.speed);
}

// The body runs only once the path is found, so its remaining arguments are not read for a missing
// path. It can use p, a and r. Commas are fine inside its parentheses, but one outside them would
// split the macro argument.
#define PATH_EDIT(name, body)                                        \
  void name(RValue& r, CInstance*, CInstance*, int, RValue* a) {     \
    RValue_SetUndefined(&r);                                         \
    CPath* p = Arg(a, 0);                                            \
    if (p == nullptr) return;                                        \
    body;                                                            \
  }
PATH_EDIT(F_SetKind, p->SetKind(ZRGetInt32(a, 1)))
PATH_EDIT(F_SetClosed, p->SetClosed(ZRGetBool(a, 1)))
PATH_EDIT(F_SetPrecision, p->SetPrecision(ZRGetInt32(a, 1)))
PATH_EDIT(F_AddPoint, p->AddPoint(ZRGetFloat(a, 1), ZRGetFloat(a, 2), ZRGetFloat(a, 3)))
PATH_EDIT(F_InsertPoint, p->InsertPoint(ZRGetInt32(a, 1), ZRGetFloat(a, 2), ZRGetFloat(a, 3), ZRGetFloat(a, 4)))
PATH_EDIT(F_ChangePoint, p->ChangePoint(ZRGetInt32(a, 1), ZRGetFloat(a, 2), ZRGetFloat(a, 3), ZRGetFloat(a, 4)))
PATH_EDIT(F_DeletePoint, p->DeletePoint(ZRGetInt32(a, 1)))
PATH_EDIT(F_ClearPoints, p->Clear())
PATH_EDIT(F_Reverse, p->Reverse())
PATH_EDIT(F_Mirror, p->Mirror())
PATH_EDIT(F_Flip, p->Flip())
PATH_EDIT(F_Rotate, p->Rotate(ZRGetFloat(a, 1)))
PATH_EDIT(F_Rescale, p->Scale(ZRGetFloat(a, 1), ZRGetFloat(a, 2)))
PATH_EDIT(F_Shift, p->Shift(ZRGetFloat(a, 1), ZRGetFloat(a, 2)))
#undef PATH_EDIT

void F_Add(RValue& r, CInstance*, CInstance*, int, RValue*) { corelib::SetRef(r, kPathRef, Path_Add()); }
void F_Duplicate(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  SetReal(r, -1);
  // The index is kept rather than the CPath, since Path_Duplicate works on indices; the lookup
  // only proves that the source exists. On failure the -1 set above remains the result.
  const int32_t i = Index(a, 0);
  if (Path_Find(i) == nullptr) {
    ZRError("Trying to duplicate non-existing path.");
    return;
  }
  SetReal(r, Path_Duplicate(i));
}
void F_Assign(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  RValue_SetUndefined(&r);
  const int32_t to = Index(a, 0), from = Index(a, 1);
  // Self-assignment of an existing path is split off so that the generic error below does not
  // follow the specific one. Two equal indices of a missing path still take the normal route.
  if (to == from && Path_Find(from) != nullptr) {
    Path_Assign(to, from);  // raises the self-assignment error
    return;
  }
  if (!Path_Assign(to, from)) ZRError("Error assigning a path.");
}
void F_Append(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  RValue_SetUndefined(&r);
  CPath* to = Arg(a, 0);
  const CPath* from = Arg(a, 1);
  // Both paths are looked up first, and a missing destination is reported before a missing source,
  // so one call raises one error at most.
  if (to == nullptr) return ZRError("Appending to non-existing path.");
  if (from == nullptr) return ZRError("Appending a non-existing path.");
  to->Append(from);
}
void F_Delete(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  SetReal(r, 0);
  if (!Path_Delete(Index(a, 0))) {
    ZRError("Trying to delete non-existing path.");
    return;
  }
  SetReal(r, 1);
}

}  // namespace

// The number is the argument count and has to cover the highest index a handler reads:
// F_InsertPoint reads a[4], so it is registered with 5.
void Function_Path_RegisterResource() {
  Function_Add("path_exists", F_Exists, 1, false);
  Function_Add("path_get_name", F_GetName, 1, false);
  Function_Add("path_get_length", F_Query<Length, -1>, 1, false);
  Function_Add("path_get_kind", F_Query<Kind, -1>, 1, false);
  Function_Add("path_get_closed", F_Query<Closed, 0>, 1, false);
  Function_Add("path_get_precision", F_Query<Precision, -1>, 1, false);
  Function_Add("path_get_number", F_Query<Number, -1>, 1, false);
  Function_Add("path_get_point_x", F_Point<0>, 2, false);
  Function_Add("path_get_point_y", F_Point<1>, 2, false);
  Function_Add("path_get_point_speed", F_Point<2>, 2, false);
  Function_Add("path_get_x", F_At<0>, 2, false);
  Function_Add("path_get_y", F_At<1>, 2, false);
  Function_Add("path_get_speed", F_At<2>, 2, false);
  Function_Add("path_set_kind", F_SetKind, 2, false);
  Function_Add("path_set_closed", F_SetClosed, 2, false);
  Function_Add("path_set_precision", F_SetPrecision, 2, false);
  Function_Add("path_add_point", F_AddPoint, 4, false);
  Function_Add("path_insert_point", F_InsertPoint, 5, false);
  Function_Add("path_change_point", F_ChangePoint, 5, false);
  Function_Add("path_delete_point", F_DeletePoint, 2, false);
  Function_Add("path_clear_points", F_ClearPoints, 1, false);
  Function_Add("path_reverse", F_Reverse, 1, false);
  Function_Add("path_mirror", F_Mirror, 1, false);
  Function_Add("path_flip", F_Flip, 1, false);
  Function_Add("path_rotate", F_Rotate, 2, false);
  Function_Add("path_rescale", F_Rescale, 3, false);
  Function_Add("path_shift", F_Shift, 3, false);
  Function_Add("path_add", F_Add, 0, false);
  Function_Add("path_duplicate", F_Duplicate, 1, false);
  Function_Add("path_assign", F_Assign, 2, false);
  Function_Add("path_append", F_Append, 2, false);
  Function_Add("path_delete", F_Delete, 1, false);
}
