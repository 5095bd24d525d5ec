// Cameras: matrices, following, scripts, the id table and the save block.
#include "DU_Vodire/Files/Graphics/Graphics_Support.h"

#include <cmath>
#include <cstring>
#include <unordered_map>

#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Struct.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_FunctionsM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_Matrix.h"
#include "DU_Vodire/Files/Graphics/Graphics_Surface.h"
#include "DU_Vodire/Files/Object/Object.h"
#include "DU_Vodire/Files/Object/Object_World.h"
#include "DU_Vodire/Files/Room/Room_Class.h"
#include "DU_Vodire/Files/Room/Room_Main.h"
#include "DU_Vodire/Files/Script/Script_Main.h"
#include "DU_Vodire/Files/Variable/BuiltinVars.h"
#include "DU_Vodire/Platform/Instance.h"
#include "DU_Vodire/Platform/ObjectRefs.h"

CCameraManager g_CM;
// Stays -1 until a default camera is chosen; FindSlot gives -1 for that id, so the first short
// list entry is then null.
int32_t g_DefaultCameraId = -1;

namespace {

// Method values stored as camera scripts are kept alive in the global object
// container for as long as some camera holds them (counted: cameras may share one).
std::unordered_map<ZRObjectBase*, int32_t>& HeldMethods() {
  // The count is per script slot, not per camera: a camera that uses one method for both begin and
  // end adds 2.
  static std::unordered_map<ZRObjectBase*, int32_t> held;
  return held;
}
bool IsMethod(const RValue& v) { return RValue_FunctionOf(&v) != nullptr; }
void HoldMethod(const RValue& v) {
  if (!IsMethod(v)) return;
  // The subscript creates a missing entry with count 0, so only the first hold registers the
  // object with the collector; later holds just raise the count.
  if (HeldMethods()[v.pObj]++ == 0) GC_AddGlobalObject(v.pObj);
}
void ReleaseMethod(const RValue& v) {
  if (!IsMethod(v)) return;
  // An object with no entry is ignored. The last release erases the entry before the object leaves
  // the global container, so a later hold starts from 0 and registers it again.
  auto it = HeldMethods().find(v.pObj);
  if (it == HeldMethods().end()) return;
  if (--it->second == 0) {
    HeldMethods().erase(it);
    GC_RemoveGlobalObject(v.pObj);
  }
}

void SetMinusOne(RValue* v) { RValue_FromReal(v, -1.0); }

int32_t ScriptValueToInt(const RValue& v) {
  // ZRGetInt32 reads from an argument array by index, so the copy acts as a writable array of one
  // element.
  RValue copy = v;
  return ZRGetInt32(&copy, 0);
}

// When every one of these elements is 0 the camera is a flat 2D camera.
bool ComputeViewFlag(const float* proj, const float* view) {
  // Index 11 is the same element RebuildView tests for perspective, so a perspective projection is
  // never flagged flat. Negative zero compares equal to 0, while a NaN in one of these elements
  // gives false.
  static const int kProj[] = {11, 4, 8, 1, 9, 2, 6};
  for (int i : kProj)
    if (proj[i] != 0.0f) return false;
  return view[2] == 0.0f && view[6] == 0.0f;
}

void Invert(float* out, const float* m) {
  std::memcpy(out, m, 16 * sizeof(float));
  Matrix_Invert(out);  // a singular matrix stays as it is
}

void PutS32(std::vector<uint8_t>& out, int32_t v) {
  uint8_t b[4];
  std::memcpy(b, &v, 4);
  out.insert(out.end(), b, b + 4);
}
void PutF32(std::vector<uint8_t>& out, float v) {
  uint8_t b[4];
  std::memcpy(b, &v, 4);
  out.insert(out.end(), b, b + 4);
}
bool GetS32(const uint8_t*& p, const uint8_t* end, int32_t* v) {
  // The cursor is the caller's own and moves only on success, so reads can be chained and the
  // first short one ends the load. The bytes are copied as they lie in memory, matching PutS32 and
  // PutF32.
  if (end - p < 4) return false;
  std::memcpy(v, p, 4);
  p += 4;
  return true;
}
bool GetF32(const uint8_t*& p, const uint8_t* end, float* v) {
  if (end - p < 4) return false;
  std::memcpy(v, p, 4);
  p += 4;
  return true;
}

CInstance* FollowedInstance(int32_t target) {
  if (target < 0) return nullptr;
  // Targets from 100000 up are instance ids and smaller ones are object indices: 100005 names one
  // instance, while 5 names object 5 and gives its first live instance in list order.
  if (target >= 100000) {
    CInstance* inst = Instance_Find(target);
    return inst != nullptr && Instance_IsLive(inst) ? inst : nullptr;
  }
  CObject* object = ObjectTable_Find(target);
  if (object == nullptr) return nullptr;
  for (ObjectInstanceNode* n = object->instances.head; n != nullptr; n = n->next)
    if (n->instance != nullptr && Instance_IsLive(n->instance)) return n->instance;
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------- CCamera

CCamera::CCamera() {
  Matrix_Identity(projMat);
  Matrix_Identity(viewMat);
  Matrix_Identity(viewProjMat);
  Matrix_Identity(invProjMat);
  Matrix_Identity(invViewMat);
  Matrix_Identity(invViewProjMat);
  // -1 is the value RunScript takes as no script, so a new camera runs nothing and Update goes
  // straight to following.
  SetMinusOne(&beginScript);
  SetMinusOne(&endScript);
  SetMinusOne(&updateScript);
}

CCamera::~CCamera() {
  // ReleaseMethod needs the value's kind and object pointer, so it has to come before RValue_Free.
  // Without it the count in HeldMethods would never reach 0 and the method would stay alive.
  ReleaseMethod(beginScript);
  ReleaseMethod(endScript);
  ReleaseMethod(updateScript);
  RValue_Free(&beginScript);
  RValue_Free(&endScript);
  RValue_Free(&updateScript);
}

void CCamera::GetProjMat(float* out) const { std::memcpy(out, projMat, sizeof projMat); }
void CCamera::GetViewMat(float* out) const { std::memcpy(out, viewMat, sizeof viewMat); }
void CCamera::GetViewProjMat(float* out) const { std::memcpy(out, viewProjMat, sizeof viewProjMat); }
void CCamera::GetInvViewProjMat(float* out) const { std::memcpy(out, invViewProjMat, sizeof invViewProjMat); }

// Derives the fields that depend on both matrices. It reads only viewMat and projMat, so both must
// be stored first. The separate inverses invViewMat and invProjMat are left to the callers.
void CCamera::Recompute() {
  Matrix_Multiply(viewProjMat, viewMat, projMat);
  Invert(invViewProjMat, viewProjMat);
  viewFlag = ComputeViewFlag(projMat, viewMat);
}

CCamera::WorkedPair* CCamera::CurrentPair() {
  if (workedCurrent_ < 0) return nullptr;
  WorkedPair& w = worked_[workedCurrent_];
  // These four matrices are the ones ApplyMatrices passes to GR_D3D_ViewRectFromMatrices. If
  // outside code wrote to one of them, the kept rectangle no longer belongs to the camera and must
  // be worked out again.
  if (std::memcmp(w.view, viewMat, sizeof viewMat) != 0 || std::memcmp(w.proj, projMat, sizeof projMat) != 0 ||
      std::memcmp(w.invView, invViewMat, sizeof invViewMat) != 0 ||
      std::memcmp(w.invViewProj, invViewProjMat, sizeof invViewProjMat) != 0)
    return nullptr;
  return &w;
}

void CCamera::SetViewMat(const float* m) {
  // The matrix no longer comes from a kept pair, so ApplyMatrices derives its rectangle afresh.
  // viewDirty is not cleared: if it is set, the next ApplyMatrices rebuilds from the rectangle and
  // replaces the matrix stored here.
  workedCurrent_ = -1;
  float copy[16];
  std::memcpy(copy, m, sizeof copy);  // m may be one of our own fields
  std::memcpy(viewMat, copy, sizeof viewMat);
  Invert(invViewMat, viewMat);
  Recompute();
}

void CCamera::SetProjMat(const float* m) {
  workedCurrent_ = -1;
  float copy[16];
  std::memcpy(copy, m, sizeof copy);
  std::memcpy(projMat, copy, sizeof projMat);
  Invert(invProjMat, projMat);
  Recompute();
}

// Looks the pair up among the kept ones and copies the results on a match; otherwise it works them
// out and keeps them in the next slot. Either way workedCurrent_ ends up naming the slot that
// matches the fields.
void CCamera::SetViewProjMats(const float* view, const float* proj) {
  float copyView[16], copyProj[16];
  std::memcpy(copyView, view, sizeof copyView);  // either may be one of our own fields
  std::memcpy(copyProj, proj, sizeof copyProj);
  // Compared bit for bit: the same bits give the same results, NaNs and signed zeros too.
  for (int32_t k = 0; k < workedCount_; ++k) {
    const WorkedPair& w = worked_[k];
    if (std::memcmp(w.view, copyView, sizeof copyView) != 0 || std::memcmp(w.proj, copyProj, sizeof copyProj) != 0)
      continue;
    std::memcpy(viewMat, w.view, sizeof viewMat);
    std::memcpy(projMat, w.proj, sizeof projMat);
    std::memcpy(invViewMat, w.invView, sizeof invViewMat);
    std::memcpy(invProjMat, w.invProj, sizeof invProjMat);
    std::memcpy(viewProjMat, w.viewProj, sizeof viewProjMat);
    std::memcpy(invViewProjMat, w.invViewProj, sizeof invViewProjMat);
    viewFlag = w.viewFlag;
    // The slot's applied state is left as it is, so a pair that was already sent to the device
    // also spares ApplyMatrices its work.
    workedCurrent_ = k;
    return;
  }
  std::memcpy(viewMat, copyView, sizeof viewMat);
  Invert(invViewMat, viewMat);
  std::memcpy(projMat, copyProj, sizeof projMat);
  Invert(invProjMat, projMat);
  Recompute();
  WorkedPair& w = worked_[workedNext_];
  std::memcpy(w.view, viewMat, sizeof w.view);
  std::memcpy(w.proj, projMat, sizeof w.proj);
  std::memcpy(w.invView, invViewMat, sizeof w.invView);
  std::memcpy(w.invProj, invProjMat, sizeof w.invProj);
  std::memcpy(w.viewProj, viewProjMat, sizeof w.viewProj);
  std::memcpy(w.invViewProj, invViewProjMat, sizeof w.invViewProj);
  w.viewFlag = viewFlag;
  // The slot may still hold the rectangle and sent projection of the pair it replaces; clearing
  // the flag keeps ApplyMatrices from using them for the new one.
  w.applied = false;
  workedCurrent_ = workedNext_;
  // The slots are reused in turn, oldest stored first and not least recently used: with four
  // slots, the fifth new pair overwrites slot 0.
  workedNext_ = (workedNext_ + 1) % kWorkedPairs;
  if (workedCount_ < kWorkedPairs) ++workedCount_;
}

bool CCamera::SetScript(RValue* slot, const RValue* value, const char* builtinName) {
  // The value is checked before anything is touched, which is what leaves the old script in place
  // after an error.
  const uint32_t kind = RValue_Kind(*value);
  if (!RValue_IsNumericKind(kind) && kind != VALUE_REF && !IsMethod(*value)) {
    ZRError("%s :: invalid script reference", builtinName);
    return false;
  }
  // Hold comes before release so that setting the same method again takes its count from 1 to 2
  // and back to 1. The other order would drop it to 0 and take the object out of the global
  // container in between.
  HoldMethod(*value);
  ReleaseMethod(*slot);
  RValue_Free(slot);
  RValue_Copy(slot, value);
  return true;
}

bool CCamera::SetBeginScript(const RValue* v, const char* n) { return SetScript(&beginScript, v, n); }
bool CCamera::SetEndScript(const RValue* v, const char* n) { return SetScript(&endScript, v, n); }
bool CCamera::SetUpdateScript(const RValue* v, const char* n) { return SetScript(&updateScript, v, n); }

void CCamera::BuildOrthoView(float cx, float cy) {
  const float a = -viewAngle * kMatrixDegToRad;
  // The eye stands 16000 in front of the z = 0 plane and the depth range is 0 to 32000, so z from
  // -16000 to 16000 is covered.
  const float from[3] = {cx, cy, -16000.0f};
  const float to[3] = {cx, cy, 0.0f};
  // The up vector carries the rotation: angle 0 gives (0, 1, 0), and angle 90 gives about (-1, 0,
  // 0) because the angle is negated first.
  const float up[3] = {std::sin(a), std::cos(a), 0.0f};
  float view[16], proj[16];
  Matrix_BuildLookAt(view, from, to, up);
  Matrix_BuildOrtho(proj, viewWidth, viewHeight, 0.0f, 32000.0f);
  SetViewProjMats(view, proj);
  viewDirty = false;
}

void CCamera::BuildPerspectiveView(float cx, float cy) {
  const float a = -viewAngle * kMatrixDegToRad;
  // The eye distance equals the rectangle's width. For a 640 by 360 rectangle the eye is at z =
  // -640 and the projection gets width 1 and height -0.5625, the same proportions with y turned
  // over.
  const float from[3] = {cx, cy, -viewWidth};
  const float to[3] = {cx, cy, 0.0f};
  const float up[3] = {std::sin(a), std::cos(a), 0.0f};
  float view[16], proj[16];
  Matrix_BuildLookAt(view, from, to, up);
  Matrix_BuildPerspective(proj, 1.0f, -viewHeight / viewWidth, 1.0f, 32000.0f);
  SetViewProjMats(view, proj);
  viewDirty = false;
}

void CCamera::CopyViewState(const CCamera& other) {
  std::memcpy(projMat, other.projMat, sizeof projMat);
  std::memcpy(viewMat, other.viewMat, sizeof viewMat);
  std::memcpy(viewProjMat, other.viewProjMat, sizeof viewProjMat);
  std::memcpy(invProjMat, other.invProjMat, sizeof invProjMat);
  std::memcpy(invViewMat, other.invViewMat, sizeof invViewMat);
  std::memcpy(invViewProjMat, other.invViewProjMat, sizeof invViewProjMat);
  viewFlag = other.viewFlag;
  viewX = other.viewX;
  viewY = other.viewY;
  viewWidth = other.viewWidth;
  viewHeight = other.viewHeight;
  viewAngle = other.viewAngle;
  // The matrices are the rectangle's now.
  viewDirty = false;
  // A pair kept from before keeps what ApplyMatrices derived from it.
  workedCurrent_ = -1;
  for (int32_t k = 0; k < workedCount_; ++k) {
    // Only the two source matrices are compared here; CurrentPair checks the copied inverses too
    // before the slot's results are used.
    if (std::memcmp(worked_[k].view, viewMat, sizeof viewMat) == 0 &&
        std::memcmp(worked_[k].proj, projMat, sizeof projMat) == 0) {
      workedCurrent_ = k;
      break;
    }
  }
}

void CCamera::RebuildView() {
  // The builders take the centre while the camera stores the top-left corner: x 100 with width 320
  // gives 260.
  const float cx = viewX + viewWidth * 0.5f;
  const float cy = viewY + viewHeight * 0.5f;
  if (projMat[11] == 0.0f)
    BuildOrthoView(cx, cy);
  else
    BuildPerspectiveView(cx, cy);
}

void CCamera::ApplyMatrices() {
  // This must come before CurrentPair, since a rebuild changes the matrices and may select another
  // slot.
  if (viewDirty) RebuildView();
  // The rectangle and the y-flipped projection are functions of the matrices: a kept
  // pair applied before has them already.
  WorkedPair* kept = CurrentPair();
  GR_D3D_ViewRectangle rect;
  float sent[16];
  if (kept != nullptr && kept->applied) {
    rect = {kept->rect[0], kept->rect[1], kept->rect[2], kept->rect[3], kept->rect[4]};
    std::memcpy(sent, kept->sent, sizeof sent);
  } else {
    rect = GR_D3D_ViewRectFromMatrices(viewMat, projMat, invViewMat, invViewProjMat);
    float flip[16];
    Matrix_Identity(flip);
    // The flip goes into a separate matrix, so projMat and the inverses that scripts and the
    // rectangle code read stay unflipped.
    flip[5] = -1.0f;
    Matrix_Multiply(sent, projMat, flip);
    if (kept != nullptr) {
      const float r[5] = {rect.x, rect.y, rect.width, rect.height, rect.angle};
      std::memcpy(kept->rect, r, sizeof r);
      std::memcpy(kept->sent, sent, sizeof sent);
      kept->applied = true;
    }
  }
  // A perspective camera's rectangle is the current room's, not the pair's.
  if (projMat[11] != 0.0f) rect = GR_D3D_ViewRectFromMatrices(viewMat, projMat, invViewMat, invViewProjMat);
  GR_D3D_ViewFromRect(rect, viewMat, projMat, invViewMat, invViewProjMat);
  GR_D3D_SetMatrices(nullptr, viewMat, sent);
}

bool CCamera::RunScript(const RValue& value) {
  const uint32_t kind = RValue_Kind(value);
  // False means the camera has no script to run, and Update then follows its target instead. A
  // stored -1 gives the same answer further down.
  if (kind == VALUE_UNDEFINED || kind == VALUE_UNSET) return false;
  CInstance* self = g_CM.ScriptInstance();
  // event_object reads the camera's id while its script runs (also when it raises).
  struct EventObject {
    int32_t saved = g_BuiltinEventState.object;
    ~EventObject() { g_BuiltinEventState.object = saved; }
  } restore;
  g_BuiltinEventState.object = cameraId;
  RValue result;
  RValue_SetUndefined(&result);
  if (IsMethod(value)) {
    // The parameter is const, and the callback takes a pointer to a writable value.
    RValue method = value;
    Method_CallCallback(reinterpret_cast<ZRObjectBase*>(self), &result, &method, 0, nullptr);
  } else {
    int32_t id = ScriptValueToInt(value);
    if (id == -1) return false;
    if (self != nullptr) {
      // Both numberings are accepted: index 5 becomes 100005, and an id that is already 100005 is
      // passed on unchanged.
      if (id < 100000) id += 100000;
      Script_CallById(id, self, self, 0, &result, nullptr);
    }
  }
  RValue_Free(&result);
  return true;
}

void CCamera::Update() {
  if (RunUpdateScript()) return;
  Follow(Followed());
}

bool CCamera::RunUpdateScript() {
  if (!RunScript(updateScript)) return false;
  // The script may have marked the view dirty, so the matrices are brought up to date here; the
  // Follow call that would otherwise do it is skipped.
  if (viewDirty) RebuildView();
  return true;
}

CInstance* CCamera::Followed() const { return FollowedInstance(followTarget); }

void CCamera::Follow(const CInstance* inst) {
  if (inst != nullptr) {
    // The position is floored first, so the view follows whole coordinates even when the instance
    // stands between them.
    const float fx = std::floor(inst->m_x), fy = std::floor(inst->m_y);
    const float hw = viewWidth * 0.5f, hh = viewHeight * 0.5f;
    // Gives the smallest move that keeps the target inside the border. With size 320, border 32,
    // view at 0 and target at 300, 332 passes the far edge at 320, so the view goes to 12. Borders
    // that take up the whole size centre the target instead.
    auto axis = [](float f, float border, float size, float half, float pos) {
      if (2.0f * border >= size) return f - half;
      if (pos > f - border) return f - border;
      if (f + border > pos + size) return f + border - size;
      return pos;
    };
    float nx = axis(fx, borderX, viewWidth, hw, viewX);
    float ny = axis(fy, borderY, viewHeight, hh, viewY);
    // The near edge is clamped first and the far edge last, so the far edge wins when the view is
    // larger than the room: a view 320 wide in a room 200 wide ends at x = -120.
    nx = std::max(0.0f, nx);
    ny = std::max(0.0f, ny);
    if (const CRoom* room = g_RunRoom) {
      if (nx + viewWidth > static_cast<float>(room->m_width)) nx = static_cast<float>(room->m_width) - viewWidth;
      if (ny + viewHeight > static_cast<float>(room->m_height)) ny = static_cast<float>(room->m_height) - viewHeight;
    }
    // The speed caps the move per call: a wanted move from 0 to 12 at speed 4 stops at 4. Speed 0
    // holds the axis still and a negative speed means no cap. It comes after the room clamp, so a
    // view outside the room also returns at this pace.
    if (speedX >= 0.0f) {
      if (viewX - nx > speedX) nx = viewX - speedX;
      if (nx - viewX > speedX) nx = viewX + speedX;
    }
    if (speedY >= 0.0f) {
      if (viewY - ny > speedY) ny = viewY - speedY;
      if (ny - viewY > speedY) ny = viewY + speedY;
    }
    if (nx != viewX || ny != viewY) {
      viewX = nx;
      viewY = ny;
      RebuildView();
    }
  }
  // Covers a view that did not move but was dirty. After a move the rebuild above has already
  // cleared the flag, so the work is not done twice.
  if (viewDirty) RebuildView();
}

// The order here is the format, and LoadState must read the same order. The fields take 4 + 384 +
// 36 + 4 + 12 + 8 = 448 bytes; the manager's presence word in front makes 452.
void CCamera::SaveState(std::vector<uint8_t>& out) const {
  PutS32(out, cameraId);
  for (const float* m : {projMat, viewMat, viewProjMat, invProjMat, invViewMat, invViewProjMat})
    for (int i = 0; i < 16; ++i) PutF32(out, m[i]);
  for (float f : {viewX, viewY, viewWidth, viewHeight, speedX, speedY, borderX, borderY, viewAngle}) PutF32(out, f);
  PutS32(out, followTarget);
  // A method has no index to store, so it is written as -1 and the camera has no script in that
  // slot after loading.
  for (const RValue* s : {&beginScript, &endScript, &updateScript})
    PutS32(out, IsMethod(*s) ? -1 : ScriptValueToInt(*s));
  PutS32(out, viewFlag ? 1 : 0);
  PutS32(out, viewDirty ? 1 : 0);
}

// Reads straight into the fields, so a false return leaves the camera partly overwritten; the
// manager deletes it in that case. roomViewCopy and keepWithRoom are not part of the block and
// keep their values.
bool CCamera::LoadState(const uint8_t*& p, const uint8_t* end) {
  workedCurrent_ = -1;
  if (!GetS32(p, end, &cameraId)) return false;
  for (float* m : {projMat, viewMat, viewProjMat, invProjMat, invViewMat, invViewProjMat})
    for (int i = 0; i < 16; ++i)
      if (!GetF32(p, end, &m[i])) return false;
  for (float* f : {&viewX, &viewY, &viewWidth, &viewHeight, &speedX, &speedY, &borderX, &borderY, &viewAngle})
    if (!GetF32(p, end, f)) return false;
  if (!GetS32(p, end, &followTarget)) return false;
  for (RValue* s : {&beginScript, &endScript, &updateScript}) {
    int32_t v;
    if (!GetS32(p, end, &v)) return false;
    ReleaseMethod(*s);
    RValue_Free(s);
    RValue_FromReal(s, v);
  }
  int32_t flag, dirty;
  if (!GetS32(p, end, &flag) || !GetS32(p, end, &dirty)) return false;
  viewFlag = flag != 0;
  viewDirty = dirty != 0;
  return true;
}

// ---------------------------------------------------------------- CCameraManager

CCameraManager::CCameraManager() : cameraTable(1, nullptr) {}

CCameraManager::~CCameraManager() {
  for (CCamera*& c : cameraTable) {
    delete c;
    c = nullptr;
  }
}

void CCameraManager::Grow(int32_t capacity) {
  // The table's size and tableCapacity have to change together, because the loops and range checks
  // use tableCapacity to index the table.
  cameraTable.resize(static_cast<size_t>(capacity), nullptr);
  tableCapacity = capacity;
}

CCamera* CCameraManager::CreateCamera() {
  CCamera* camera = new CCamera();
  AddCamera(camera, -1);
  return camera;
}

void CCameraManager::AddCamera(CCamera* camera, int32_t id) {
  if (camera == nullptr) return;
  if (id == -1) {
    int32_t slot = -1;
    // Slots below firstFreeSearch are skipped even when empty. If none is free, the old capacity
    // becomes the new slot: a full table of 4 grows to 8 and the camera gets id 4.
    for (int32_t i = std::max(0, firstFreeSearch); i < tableCapacity; ++i)
      if (cameraTable[static_cast<size_t>(i)] == nullptr) {
        slot = i;
        break;
      }
    if (slot < 0) {
      slot = tableCapacity;
      Grow(tableCapacity * 2);
    }
    cameraTable[static_cast<size_t>(slot)] = camera;
    camera->cameraId = slot;
    lastFound = slot;
    return;
  }
  if (id < 0) return;
  // Doubles when that is enough, else leaves room past the id: with capacity 16, id 20 gives 32
  // and id 40 gives 56.
  if (id >= tableCapacity) Grow(2 * tableCapacity > id ? 2 * tableCapacity : id + 16);
  // Another camera under this id is destroyed first, so nothing is leaked. Storing the same camera
  // again must not delete it, hence the second test.
  if (cameraTable[static_cast<size_t>(id)] != nullptr && cameraTable[static_cast<size_t>(id)] != camera)
    DestroyCamera(id);
  camera->cameraId = id;
  cameraTable[static_cast<size_t>(id)] = camera;
}

// The id is compared on the cached entries too, since lastFound and the short list may name a
// different camera. A hit in the short list leaves lastFound alone; a table scan updates it.
CCamera* CCameraManager::GetCamera(int32_t id) {
  if (lastFound >= 0 && lastFound < tableCapacity) {
    CCamera* c = cameraTable[static_cast<size_t>(lastFound)];
    if (c != nullptr && c->cameraId == id) return c;
  }
  for (CCamera* c : shortList)
    if (c != nullptr && c->cameraId == id) return c;
  if (id == -1) return nullptr;
  const int32_t slot = FindSlot(id);
  return slot < 0 ? nullptr : cameraTable[static_cast<size_t>(slot)];
}

int32_t CCameraManager::FindSlot(int32_t id) {
  if (lastFound >= 0 && lastFound < tableCapacity) {
    CCamera* c = cameraTable[static_cast<size_t>(lastFound)];
    if (c != nullptr && c->cameraId == id) return lastFound;
  }
  if (id == -1) return -1;
  for (int32_t i = 0; i < tableCapacity; ++i) {
    CCamera* c = cameraTable[static_cast<size_t>(i)];
    if (c != nullptr && c->cameraId == id) {
      lastFound = i;
      return i;
    }
  }
  return -1;
}

void CCameraManager::DestroyCamera(int32_t id) {
  if (id == -1) return;
  const int32_t slot = FindSlot(id);
  if (slot < 0) return;
  CCamera* camera = cameraTable[static_cast<size_t>(slot)];
  // Every pointer the manager keeps to this camera is cleared before the delete. The short list
  // needs it here as well, because RebuildShortList returns early when there is no current room.
  if (activeCamera == camera) activeCamera = nullptr;
  if (scratchCamera == camera) scratchCamera = nullptr;
  for (CCamera*& c : shortList)
    if (c == camera) c = nullptr;
  GR_Surface_ForgetCamera(camera);
  delete camera;
  // The slot must be empty before RebuildShortList, whose FindSlot calls read the id of each
  // camera they pass in the table.
  cameraTable[static_cast<size_t>(slot)] = nullptr;
  if (lastFound == slot) lastFound = -1;
  RebuildShortList();
}

CCamera* CCameraManager::GetScratchCamera() {
  // Made on first use and then shared by later calls; DestroyCamera and Clear reset the pointer,
  // after which the next call makes a new one.
  if (scratchCamera == nullptr) scratchCamera = CreateCamera();
  return scratchCamera;
}

CCamera* CCameraManager::CreateCameraForView(const RoomView* view) {
  if (view == nullptr) return nullptr;
  CCamera* c = CreateCamera();
  c->viewX = view->m_viewX;
  c->viewY = view->m_viewY;
  c->viewWidth = view->m_viewWidth;
  c->viewHeight = view->m_viewHeight;
  c->borderX = static_cast<float>(view->m_borderH);
  c->borderY = static_cast<float>(view->m_borderV);
  c->speedX = static_cast<float>(view->m_speedH);
  c->speedY = static_cast<float>(view->m_speedV);
  c->followTarget = view->m_followObject;
  c->viewAngle = 0.0f;
  c->BuildOrthoView(c->viewX + c->viewWidth * 0.5f, c->viewY + c->viewHeight * 0.5f);
  return c;
}

CCamera* CCameraManager::CloneCamera(int32_t id) {
  CCamera* src = GetCamera(id);
  if (src == nullptr) return nullptr;
  // This may grow the table, but src stays valid because the table holds pointers and the cameras
  // themselves do not move.
  CCamera* c = CreateCamera();
  c->viewX = src->viewX;
  c->viewY = src->viewY;
  c->viewWidth = src->viewWidth;
  c->viewHeight = src->viewHeight;
  c->speedX = src->speedX;
  c->speedY = src->speedY;
  c->borderX = src->borderX;
  c->borderY = src->borderY;
  c->viewAngle = src->viewAngle;
  c->followTarget = src->followTarget;
  // Copying through the setters counts the clone as another holder, so a shared method outlives
  // the destruction of either camera.
  c->SetBeginScript(&src->beginScript);
  c->SetEndScript(&src->endScript);
  c->SetUpdateScript(&src->updateScript);
  c->SetViewMat(src->viewMat);
  c->SetProjMat(src->projMat);
  // Marks the clone for RoomEnd, which destroys it unless keepWithRoom was copied over as true.
  c->roomViewCopy = true;
  c->keepWithRoom = src->keepWithRoom;
  return c;
}

void CCameraManager::RoomStart() {
  ++roomStarts;
  RebuildShortList();
}

void CCameraManager::AdoptScriptInstance(CInstance* instance) {
  // Adopting the instance already held must do nothing, as dropping it first could delete the
  // object about to be stored.
  if (instance == scriptInstance) return;
  DropScriptInstance();
  scriptInstance = instance;
  if (scriptInstance != nullptr) GC_AddGlobalObject(scriptInstance);
}

void CCameraManager::DropScriptInstance() {
  if (scriptInstance == nullptr) return;
  GC_RemoveGlobalObject(scriptInstance);
  // With the collector on, the collector frees it once nothing refers to it.
  if (!GC_IsEnabled()) delete scriptInstance;
  scriptInstance = nullptr;
}

void CCameraManager::RoomEnd() {
  DropScriptInstance();
  // Starts at firstFreeSearch, so cameras in lower slots survive. DestroyCamera empties a slot
  // without resizing the table, so the loop can go on safely.
  for (int32_t i = std::max(0, firstFreeSearch); i < tableCapacity; ++i) {
    CCamera* c = cameraTable[static_cast<size_t>(i)];
    if (c != nullptr && c->roomViewCopy && !c->keepWithRoom) DestroyCamera(c->cameraId);
  }
  // Each DestroyCamera may have refilled the list from the current room, so it is emptied after
  // the loop.
  for (CCamera*& c : shortList) c = nullptr;
}

void CCameraManager::Clear() {
  for (CCamera*& c : cameraTable) {
    // The surfaces must drop the pointer while the camera still exists. The table keeps its size
    // here; only Reset shrinks it.
    if (c != nullptr) GR_Surface_ForgetCamera(c);
    delete c;
    c = nullptr;
  }
  for (CCamera*& c : shortList) c = nullptr;
  activeCamera = nullptr;
  DropScriptInstance();
  scratchCamera = nullptr;
  lastFound = -1;
}

void CCameraManager::Reset() {
  // The cameras have to be deleted first, as the assign below throws the table's pointers away.
  Clear();
  GR_View_ClearCameraCache();
  cameraTable.assign(1, nullptr);
  tableCapacity = 1;
  firstFreeSearch = 0;
}

void CCameraManager::RebuildShortList() {
  const CRoom* room = g_RunRoom;
  if (room == nullptr) return;
  auto find = [this](int32_t id) -> CCamera* {
    // Uses FindSlot and not GetCamera, which would answer from the very list being replaced.
    const int32_t slot = FindSlot(id);
    return slot < 0 ? nullptr : cameraTable[static_cast<size_t>(slot)];
  };
  shortList[0] = find(g_DefaultCameraId);
  for (int32_t v = 0; v < kRoomViewCount; ++v)
    shortList[1 + v] = room->m_views[v] != nullptr ? find(room->m_views[v]->m_cameraId) : nullptr;
}

// Writes the capacity, then a presence word per slot, followed by the camera if there is one. A
// table of 2 with one camera takes 4 + 452 + 4 = 460 bytes.
void CCameraManager::SaveState(std::vector<uint8_t>& out) const {
  PutS32(out, tableCapacity);
  for (const CCamera* c : cameraTable) {
    PutS32(out, c != nullptr ? 1 : 0);
    if (c != nullptr) c->SaveState(out);
  }
}

bool CCameraManager::LoadState(const uint8_t* data, size_t size) {
  // The current cameras go before the block is looked at, so a load that fails does not bring them
  // back; cameras read before the failure stay in the table.
  for (int32_t i = 0; i < tableCapacity; ++i)
    if (cameraTable[static_cast<size_t>(i)] != nullptr) DestroyCamera(cameraTable[static_cast<size_t>(i)]->cameraId);
  const uint8_t* p = data;
  const uint8_t* end = data + size;
  int32_t count;
  if (!GetS32(p, end, &count)) return false;
  if (count < 1) return true;
  for (int32_t i = 0; i < count; ++i) {
    int32_t present;
    if (!GetS32(p, end, &present)) return false;
    if (present == 0) continue;
    CCamera* c = new CCamera();
    // An id far beyond any table a game makes would grow the table without bound.
    if (!c->LoadState(p, end) || c->cameraId < 0 || c->cameraId > (1 << 20)) {
      delete c;
      return false;
    }
    // The saved id picks the slot, not the position in the block, and the table grows as needed.
    // If an id occurs twice, the later camera replaces the earlier one.
    AddCamera(c, c->cameraId);
  }
  return true;
}
