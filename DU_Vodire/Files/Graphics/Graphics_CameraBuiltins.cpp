// The camera_* and view_* built-ins over the camera manager and the current
// room's views. Camera messages begin with the built-in's name and "() - ".
#include <cmath>

#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Graphics/Graphics_CameraBuiltins.h"
#include "DU_Vodire/Files/Graphics/Graphics_Support.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_MatrixBuiltins.h"
#include "DU_Vodire/Files/Room/Room_Class.h"
#include "DU_Vodire/Files/Room/Room_Main.h"
#include "DU_Vodire/Files/Variable/Array.h"

namespace {

// Carries script calls through to the fields of cameras and room views. A typical camera built-in
// puts -1 in the result, checks its argument count, looks the camera up in g_CM by id and then
// acts, so a failed check or an unknown id leaves -1. Setters of position, size and angle only
// mark the view dirty, and the matrix built-ins rebuild a dirty view before they read or replace a
// matrix. The view built-ins work on the views of g_RunRoom instead and do without the count
// check. Camera_RegisterFunctions() makes them all known by name.
constexpr uint32_t kRefTypeInstance = 0x4000001;

// Frees what the result holds before it writes the number. Built-ins can therefore set -1 first
// and call this again with the real answer.
void Number(RValue& result, double d) {
  RValue_Free(&result);
  RValue_FromReal(&result, d);
}

// Argument count check: false after "<name>() - wrong number of arguments".
bool Count(const char* name, int argc, int need) {
  if (argc == need) return true;
  ZRError("%s() - wrong number of arguments", name);
  return false;
}

// Gives null for an id that names no camera, so callers have to test it before use.
CCamera* CameraArg(RValue* argv, int i) { return g_CM.GetCamera(ZRGetInt32(argv, i)); }

void F_Create(RValue& r, CInstance*, CInstance*, int argc, RValue*) {
  Number(r, -1);
  if (argc != 0) {
    ZRError("camera_create() - doesn't take any arguments");
    return;
  }
  Number(r, g_CM.CreateCamera()->GetID());
}

// Takes four to ten arguments. The optional ones go by position, so a border can be given only
// together with the angle, target and speeds before it. With six arguments the angle and target
// are set, the speeds become -1 and the borders 0.
void F_CreateView(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  Number(r, -1);
  if (argc < 4) {
    ZRError("camera_create_view() - must have at least 4 arguments");
    return;
  }
  // The camera is created only after the count check, so a call with too few arguments doesn't
  // leave a stray one in the manager.
  CCamera* c = g_CM.CreateCamera();
  Number(r, c->GetID());
  c->viewX = ZRGetFloat(argv, 0);
  c->viewY = ZRGetFloat(argv, 1);
  c->viewWidth = ZRGetFloat(argv, 2);
  c->viewHeight = ZRGetFloat(argv, 3);
  c->viewAngle = argc > 4 ? ZRGetFloat(argv, 4) : 0.0f;
  c->followTarget = argc > 5 ? ZRGetInt32(argv, 5) : -1;
  c->speedX = argc > 6 ? ZRGetFloat(argv, 6) : -1.0f;
  c->speedY = argc > 7 ? ZRGetFloat(argv, 7) : -1.0f;
  c->borderX = argc > 8 ? ZRGetFloat(argv, 8) : 0.0f;
  c->borderY = argc > 9 ? ZRGetFloat(argv, 9) : 0.0f;
  // The fields were written directly, so the matrices have to be built from them here.
  c->RebuildView();
}

void F_Destroy(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  Number(r, -1);
  if (!Count("camera_destroy", argc, 1)) return;
  g_CM.DestroyCamera(ZRGetInt32(argv, 0));
}

void F_Apply(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  Number(r, -1);
  if (!Count("camera_apply", argc, 1)) return;
  if (CCamera* c = CameraArg(argv, 0)) c->ApplyMatrices();
}

// Copies position, size, speed, border, angle and both matrices. The follow target and the scripts
// are not copied, so the destination keeps its own.
void F_CopyTransforms(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  Number(r, -1);
  if (!Count("camera_copy_transforms", argc, 2)) return;
  CCamera* to = CameraArg(argv, 0);
  CCamera* from = CameraArg(argv, 1);
  // Missing cameras are reported before equal ones: two unknown ids are both null and would
  // otherwise be called the same camera.
  if (to == nullptr) {
    ZRError("camera_copy_transforms() - camera to copy to doesn't exist");
    return;
  }
  if (from == nullptr) {
    ZRError("camera_copy_transforms() - camera to copy from doesn't exist");
    return;
  }
  if (to == from) {
    ZRError("camera_copy_transforms() - source and destination cameras are the same");
    return;
  }
  to->viewX = from->viewX;
  to->viewY = from->viewY;
  to->viewWidth = from->viewWidth;
  to->viewHeight = from->viewHeight;
  to->speedX = from->speedX;
  to->speedY = from->speedY;
  to->borderX = from->borderX;
  to->borderY = from->borderY;
  to->viewAngle = from->viewAngle;
  to->SetViewProjMats(from->viewMat, from->projMat);
}

void F_GetActive(RValue& r, CInstance*, CInstance*, int, RValue*) {
  const CCamera* c = g_CM.GetActiveCamera();
  Number(r, c == nullptr ? -1 : c->GetID());
}
void F_GetDefault(RValue& r, CInstance*, CInstance*, int, RValue*) {
  // The stored default id can outlast its camera, so it is looked up again and -1 is given once
  // the camera is gone.
  Number(r, g_CM.GetCamera(g_DefaultCameraId) != nullptr ? g_DefaultCameraId : -1);
}
void F_SetDefault(RValue&, CInstance*, CInstance*, int, RValue* argv) {
  // An unknown id leaves the old default in place without an error.
  if (const CCamera* c = CameraArg(argv, 0)) g_DefaultCameraId = c->GetID();
}

// Shared body of the two matrix setters; View picks the matrix. The array is checked before the
// camera, so a bad array is an error even for an unknown camera, while a good array with an
// unknown camera is ignored in silence.
template <bool View>
void SetMatrix(const char* name, RValue& r, int argc, RValue* argv) {
  Number(r, -1);
  if (!Count(name, argc, 2)) return;
  CCamera* c = CameraArg(argv, 0);
  if (RValue_Kind(argv[1]) != VALUE_ARRAY || argv[1].pRefArray == nullptr) {
    ZRError("%s() - array invalid (has it been created properly?)", name);
    return;
  }
  const RefCountedArray* a = argv[1].pRefArray;
  // The array has to be flat with exactly 16 entries, because the loop below reads that many
  // without another check.
  if (a->length != 16) {
    ZRError("%s() - must be 16 entries in array", name);
    return;
  }
  if (c == nullptr) return;
  // Position, size or angle changes still waiting are worked in first. Otherwise the rebuild they
  // call for would come after the matrix set here and replace it.
  if (c->IsDirty()) c->RebuildView();
  float m[16];
  for (int i = 0; i < 16; ++i) m[i] = ZRGetFloat(a->items, i);
  if (View)
    c->SetViewMat(m);
  else
    c->SetProjMat(m);
}
void F_SetViewMat(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  SetMatrix<true>("camera_set_view_mat", r, argc, argv);
}
void F_SetProjMat(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  SetMatrix<false>("camera_set_proj_mat", r, argc, argv);
}

void F_GetViewMat(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  Number(r, -1);
  if (!Count("camera_get_view_mat", argc, 1)) return;
  CCamera* c = CameraArg(argv, 0);
  if (c == nullptr) return;
  // The setters leave the matrix stale, so it is brought up to date before it is handed out.
  if (c->IsDirty()) c->RebuildView();
  GR_Matrix_SetResultArray(r, c->viewMat, 16);
}
void F_GetProjMat(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  Number(r, -1);
  if (!Count("camera_get_proj_mat", argc, 1)) return;
  CCamera* c = CameraArg(argv, 0);
  if (c == nullptr) return;
  if (c->IsDirty()) c->RebuildView();
  float m[16];
  c->GetProjMat(m);
  // Flips the sign of the entries whose index leaves 1 when divided by 4. This is done on the
  // local copy, so the camera's own matrix is unchanged and repeated calls give the same answer.
  for (int i : {1, 5, 9, 13}) m[i] = -m[i];  // as sent to the device
  GR_Matrix_SetResultArray(r, m, 16);
}

// The script argument is passed on as the script gave it, without conversion to a number, together
// with the built-in's name. An unknown camera is skipped in silence.
#define SCRIPT_SETTER(fn, name, method)                                   \
  void fn(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {    \
    Number(r, -1);                                                        \
    if (!Count(name, argc, 2)) return;                                    \
    if (CCamera* c = CameraArg(argv, 0)) c->method(&argv[1], name);       \
  }
SCRIPT_SETTER(F_SetUpdateScript, "camera_set_update_script", SetUpdateScript)
SCRIPT_SETTER(F_SetBeginScript, "camera_set_begin_script", SetBeginScript)
SCRIPT_SETTER(F_SetEndScript, "camera_set_end_script", SetEndScript)
#undef SCRIPT_SETTER

#define SCRIPT_GETTER(fn, name, method)                                   \
  void fn(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {    \
    Number(r, -1);                                                        \
    if (!Count(name, argc, 1)) return;                                    \
    if (CCamera* c = CameraArg(argv, 0)) {                                \
      RValue_Free(&r);                                                    \
      RValue_Copy(&r, &c->method());                                      \
    }                                                                     \
  }
SCRIPT_GETTER(F_GetUpdateScript, "camera_get_update_script", UpdateScript)
SCRIPT_GETTER(F_GetBeginScript, "camera_get_begin_script", BeginScript)
SCRIPT_GETTER(F_GetEndScript, "camera_get_end_script", EndScript)
#undef SCRIPT_GETTER

#define PAIR_SETTER(fn, name, a, b, dirty)                                \
  void fn(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {    \
    Number(r, -1);                                                        \
    if (!Count(name, argc, 3)) return;                                    \
    if (CCamera* c = CameraArg(argv, 0)) {                                \
      c->a = ZRGetFloat(argv, 1);                                         \
      c->b = ZRGetFloat(argv, 2);                                         \
      if (dirty) c->viewDirty = true;                                     \
    }                                                                     \
  }
PAIR_SETTER(F_SetViewPos, "camera_set_view_pos", viewX, viewY, true)
PAIR_SETTER(F_SetViewSize, "camera_set_view_size", viewWidth, viewHeight, true)
PAIR_SETTER(F_SetViewSpeed, "camera_set_view_speed", speedX, speedY, false)
PAIR_SETTER(F_SetViewBorder, "camera_set_view_border", borderX, borderY, false)
#undef PAIR_SETTER

void F_SetViewAngle(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  Number(r, -1);
  if (!Count("camera_set_view_angle", argc, 2)) return;
  if (CCamera* c = CameraArg(argv, 0)) {
    c->viewAngle = ZRGetFloat(argv, 1);
    // Only marks the view. The rebuild waits until a matrix is needed, so several changes in a row
    // can share one rebuild.
    c->viewDirty = true;
  }
}
// The target doesn't enter the view by itself, so the view is not marked dirty. The id isn't
// checked here, and a negative one is stored as given.
void F_SetViewTarget(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  Number(r, -1);
  if (!Count("camera_set_view_target", argc, 2)) return;
  if (CCamera* c = CameraArg(argv, 0)) c->followTarget = ZRGetInt32(argv, 1);
}

// A result of -1 is ambiguous for the speeds: it is the answer for an unknown camera and also the
// speed that camera_create_view gives when none is passed.
#define FIELD_GETTER(fn, name, field)                                     \
  void fn(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {    \
    Number(r, -1);                                                        \
    if (!Count(name, argc, 1)) return;                                    \
    if (const CCamera* c = CameraArg(argv, 0)) Number(r, c->field);       \
  }
FIELD_GETTER(F_GetSpeedX, "camera_get_view_speed_x", speedX)
FIELD_GETTER(F_GetSpeedY, "camera_get_view_speed_y", speedY)
FIELD_GETTER(F_GetBorderX, "camera_get_view_border_x", borderX)
FIELD_GETTER(F_GetBorderY, "camera_get_view_border_y", borderY)
#undef FIELD_GETTER
// The view's getters, by their typed forms.
#define VIEW_GETTER(fn, name)                                               \
  void fn(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {      \
    Number(r, -1);                                                          \
    if (!Count(#name, argc, 1)) return;                                     \
    Number(r, Direct_##name(ZRGetInt32(argv, 0)));                          \
  }
VIEW_GETTER(F_GetViewX, camera_get_view_x)
VIEW_GETTER(F_GetViewY, camera_get_view_y)
VIEW_GETTER(F_GetViewWidth, camera_get_view_width)
VIEW_GETTER(F_GetViewHeight, camera_get_view_height)
VIEW_GETTER(F_GetAngle, camera_get_view_angle)
#undef VIEW_GETTER

void F_GetViewTarget(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  // Answers in two kinds of value: a plain number for an unknown camera or a negative target, and
  // an instance reference for a target of 0 or above. Callers of this built-in can't assume a
  // number.
  Number(r, -1);
  if (!Count("camera_get_view_target", argc, 1)) return;
  const CCamera* c = CameraArg(argv, 0);
  if (c == nullptr) return;
  if (c->followTarget < 0) {
    Number(r, c->followTarget);
    return;
  }
  RValue_Free(&r);
  // The upper 32 bits hold the reference type and the lower 32 the instance id: target 100001
  // (0x186A1) gives 0x04000001000186A1. The fields are written directly, which is why the old
  // value had to be freed first.
  r.v64 = static_cast<int64_t>((uint64_t{kRefTypeInstance} << 32) | static_cast<uint32_t>(c->followTarget));
  r.flags = 0;
  r.kind = VALUE_REF;
}

// ---------------------------------------------------------------- views

RoomView* ViewOf(RValue* argv) {
  CRoom* room = g_RunRoom;
  if (room == nullptr) return nullptr;
  // The unsigned cast lets one test catch both ends: -1 becomes 0xFFFFFFFF, which is above 7. An
  // index outside 0 to 7 thus means view 0 and is not an error. Null comes back when no room is
  // running, and callers test for it.
  uint32_t v = static_cast<uint32_t>(ZRGetInt32(argv, 0));
  if (v > 7) v = 0;
  return room->m_views[v];
}
// Reads the second argument, the new value in the view setters. In the default rounding mode
// halves go to the even number: 2.5 gives 2 and 3.5 gives 4.
int32_t Rounded(RValue* argv) { return static_cast<int32_t>(std::nearbyint(ZRGetReal(argv, 1))); }

// Makes a getter and setter pair for one whole-number field of a view. The none value is the
// getter's answer when there is no view. The setter then does nothing, and it leaves the result
// untouched in either case. Neither checks argc, so the counts in the table below have to cover
// the arguments they read.
#define VIEW_INT(getter, setter, field, none)                                        \
  void getter(RValue& r, CInstance*, CInstance*, int, RValue* argv) {                \
    const RoomView* v = ViewOf(argv);                                                \
    Number(r, v == nullptr ? (none) : v->field);                                     \
  }                                                                                  \
  void setter(RValue&, CInstance*, CInstance*, int, RValue* argv) {                  \
    if (RoomView* v = ViewOf(argv)) v->field = Rounded(argv);                        \
  }
// The camera getter answers 0 without a view, where the others answer -1. The setters store what
// they are given, so a camera or surface id is not checked for existence here.
VIEW_INT(F_ViewGetCamera, F_ViewSetCamera, m_cameraId, 0)
VIEW_INT(F_ViewGetXport, F_ViewSetXport, m_portX, -1)
VIEW_INT(F_ViewGetYport, F_ViewSetYport, m_portY, -1)
VIEW_INT(F_ViewGetWport, F_ViewSetWport, m_portWidth, -1)
VIEW_INT(F_ViewGetHport, F_ViewSetHport, m_portHeight, -1)
VIEW_INT(F_ViewGetSurface, F_ViewSetSurface, m_surfaceId, -1)
#undef VIEW_INT
void F_ViewGetVisible(RValue& r, CInstance*, CInstance*, int, RValue* argv) {
  const RoomView* v = ViewOf(argv);
  // Three answers are possible: -1 without a view, otherwise 1 or 0.
  Number(r, v == nullptr ? -1 : (v->m_visible ? 1 : 0));
}
void F_ViewSetVisible(RValue&, CInstance*, CInstance*, int, RValue* argv) {
  // The value is rounded before the comparison, so it has to reach 1: 0.6 shows the view, while
  // 0.5 rounds to 0 and hides it, as does a negative number.
  if (RoomView* v = ViewOf(argv)) v->m_visible = Rounded(argv) > 0.5;
}

}  // namespace

// Registers each built-in with its script name and argument count. Many functions also check the
// count themselves, so a change has to be made in both places. For camera_create_view the 4 is the
// minimum, since its function also reads six optional arguments.
void Camera_RegisterFunctions() {
  static const BuiltinFunction kEntries[] = {
      {"camera_create", F_Create, 0},
      {"camera_create_view", F_CreateView, 4},
      {"camera_destroy", F_Destroy, 1},
      {"camera_apply", F_Apply, 1},
      {"camera_copy_transforms", F_CopyTransforms, 2},
      {"camera_get_active", F_GetActive, 0},
      {"camera_get_default", F_GetDefault, 0},
      {"camera_set_default", F_SetDefault, 1},
      {"camera_set_view_mat", F_SetViewMat, 2},
      {"camera_set_proj_mat", F_SetProjMat, 2},
      {"camera_set_update_script", F_SetUpdateScript, 2},
      {"camera_set_begin_script", F_SetBeginScript, 2},
      {"camera_set_end_script", F_SetEndScript, 2},
      {"camera_set_view_pos", F_SetViewPos, 3},
      {"camera_set_view_size", F_SetViewSize, 3},
      {"camera_set_view_speed", F_SetViewSpeed, 3},
      {"camera_set_view_border", F_SetViewBorder, 3},
      {"camera_set_view_angle", F_SetViewAngle, 2},
      {"camera_set_view_target", F_SetViewTarget, 2},
      {"camera_get_view_mat", F_GetViewMat, 1},
      {"camera_get_proj_mat", F_GetProjMat, 1},
      {"camera_get_update_script", F_GetUpdateScript, 1},
      {"camera_get_begin_script", F_GetBeginScript, 1},
      {"camera_get_end_script", F_GetEndScript, 1},
      {"camera_get_view_x", F_GetViewX, 1},
      {"camera_get_view_y", F_GetViewY, 1},
      {"camera_get_view_width", F_GetViewWidth, 1},
      {"camera_get_view_height", F_GetViewHeight, 1},
      {"camera_get_view_speed_x", F_GetSpeedX, 1},
      {"camera_get_view_speed_y", F_GetSpeedY, 1},
      {"camera_get_view_border_x", F_GetBorderX, 1},
      {"camera_get_view_border_y", F_GetBorderY, 1},
      {"camera_get_view_angle", F_GetAngle, 1},
      {"camera_get_view_target", F_GetViewTarget, 1},
      {"view_get_camera", F_ViewGetCamera, 1},
      {"view_set_camera", F_ViewSetCamera, 2},
      {"view_get_visible", F_ViewGetVisible, 1},
      {"view_set_visible", F_ViewSetVisible, 2},
      {"view_get_xport", F_ViewGetXport, 1},
      {"view_set_xport", F_ViewSetXport, 2},
      {"view_get_yport", F_ViewGetYport, 1},
      {"view_set_yport", F_ViewSetYport, 2},
      {"view_get_wport", F_ViewGetWport, 1},
      {"view_set_wport", F_ViewSetWport, 2},
      {"view_get_hport", F_ViewGetHport, 1},
      {"view_set_hport", F_ViewSetHport, 2},
      {"view_get_surface_id", F_ViewGetSurface, 1},
      {"view_set_surface_id", F_ViewSetSurface, 2},
  };
  for (const BuiltinFunction& e : kEntries) Function_Add(e.name, e.function, e.argumentCount, true);
}
