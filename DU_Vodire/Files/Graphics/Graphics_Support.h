// Cameras and the camera manager.
//
// A camera is a view rectangle in room coordinates with an angle, the view and
// projection matrices built from it (or set by a script), and the rules by which
// it follows an instance. One global manager owns every camera in a table whose
// index is the camera id; scripts, room views and surfaces know cameras only by
// id. Lookups sit on the drawing path, so the manager answers them from the last
// camera found and a short list (the default camera and the current room's eight
// view cameras) before it scans the table.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "DU_Vodire/Platform/RValue.h"

struct CInstance;
struct RoomView;

class CCamera {
 public:
  CCamera();
  ~CCamera();
  CCamera(const CCamera&) = delete;
  CCamera& operator=(const CCamera&) = delete;

  int32_t GetID() const { return cameraId; }
  float GetViewX() const { return viewX; }
  float GetViewY() const { return viewY; }
  float GetViewWidth() const { return viewWidth; }
  float GetViewHeight() const { return viewHeight; }
  float GetViewAngle() const { return viewAngle; }
  bool GetViewFlag() const { return viewFlag; }
  bool IsDirty() const { return viewDirty; }
  void GetProjMat(float* out) const;
  void GetViewMat(float* out) const;
  void GetViewProjMat(float* out) const;
  void GetInvViewProjMat(float* out) const;
  const float* ProjMat() const { return projMat; }
  const float* ViewMat() const { return viewMat; }
  const float* InvViewProjMat() const { return invViewProjMat; }

  // Store the value only (viewDirty is left alone).
  void SetViewX(float v) { viewX = v; }
  void SetViewY(float v) { viewY = v; }
  void SetViewWidth(float v) { viewWidth = v; }
  void SetViewHeight(float v) { viewHeight = v; }
  void SetViewAngle(float v) { viewAngle = v; }

  // Store the matrix and recompute the products, inverses and the view flag.
  void SetViewMat(const float* m);
  void SetProjMat(const float* m);
  // Both at once, with the products worked out once: the state SetViewMat then
  // SetProjMat leave.
  void SetViewProjMats(const float* view, const float* proj);

  // Script values: a script index, a script reference or a method; -1 is none.
  // A value of another kind raises "<name> :: invalid script reference" and
  // leaves the stored script unchanged. Returns false in that case.
  bool SetBeginScript(const RValue* value, const char* builtinName = "camera_set_begin_script");
  bool SetEndScript(const RValue* value, const char* builtinName = "camera_set_end_script");
  bool SetUpdateScript(const RValue* value, const char* builtinName = "camera_set_update_script");
  const RValue& BeginScript() const { return beginScript; }
  const RValue& EndScript() const { return endScript; }
  const RValue& UpdateScript() const { return updateScript; }

  void BuildOrthoView(float cx, float cy);
  void BuildPerspectiveView(float cx, float cy);
  // The six matrices (with the view flag they give) and the view rectangle and
  // angle of another camera; speeds, borders, target and scripts stay.
  void CopyViewState(const CCamera& other);
  // Orthographic when projMat[11] is exactly 0, else perspective, at the rectangle's centre.
  void RebuildView();
  // Makes the camera's matrices current on the device (the projection y-flipped).
  void ApplyMatrices();
  // Follows the target (or runs the update script instead): RunUpdateScript,
  // and when it ran none, Follow(Followed()).
  void Update();
  // Runs the update script; false (nothing done) when the camera has none.
  bool RunUpdateScript();
  // The live instance the camera follows (by id, or the first live instance of
  // an object), null for none.
  CInstance* Followed() const;
  // Moves the view towards the instance within the borders and speeds (null: the
  // view stays) and rebuilds the matrices it changed.
  void Follow(const CInstance* instance);
  bool RunScript(const RValue& value);
  void Begin() { RunScript(beginScript); }
  void End() { RunScript(endScript); }

  // 452 bytes of save state (see the manager's save block).
  void SaveState(std::vector<uint8_t>& out) const;
  // false when the data ends early.
  bool LoadState(const uint8_t*& p, const uint8_t* end);

  float projMat[16];
  float viewMat[16];
  float viewProjMat[16];
  float invProjMat[16];
  float invViewMat[16];
  float invViewProjMat[16];
  float viewX = 0, viewY = 0, viewWidth = 0, viewHeight = 0;
  float speedX = 0, speedY = 0;
  float borderX = 0, borderY = 0;
  float viewAngle = 0;
  int32_t followTarget = -1;
  int32_t cameraId = -1;
  RValue beginScript, endScript, updateScript;
  bool viewFlag = true;
  bool viewDirty = false;
  bool roomViewCopy = false;
  bool keepWithRoom = false;

 private:
  // What SetViewProjMats worked out for a pair of matrices: the derived fields are a
  // function of the two alone, so a pair met again (drawing to a surface and back
  // swaps between two or three pairs every frame) is copied, not worked out anew.
  // ApplyMatrices adds what it derives from the pair once it has applied it: the view
  // rectangle (x, y, width, height, angle) and the projection the device is sent.
  struct WorkedPair {
    float view[16], proj[16];
    float invView[16], invProj[16], viewProj[16], invViewProj[16];
    bool viewFlag;
    bool applied;
    float rect[5];
    float sent[16];
  };
  static constexpr int kWorkedPairs = 4;

  void Recompute();
  bool SetScript(RValue* slot, const RValue* value, const char* builtinName);
  // The kept pair the matrices came from, null when they are not (all four checked:
  // the fields are open to writes).
  WorkedPair* CurrentPair();

  WorkedPair worked_[kWorkedPairs];
  int32_t workedCount_ = 0;
  int32_t workedNext_ = 0;  // the slot the next new pair replaces
  int32_t workedCurrent_ = -1;  // the slot SetViewProjMats last used; -1 after another setter
};

class CCameraManager {
 public:
  CCameraManager();
  ~CCameraManager();

  CCamera* CreateCamera();
  // Stores a camera under an id, or in a free slot for id -1. Other negative ids store nothing.
  void AddCamera(CCamera* camera, int32_t id);
  CCamera* GetCamera(int32_t id);
  int32_t FindSlot(int32_t id);
  void DestroyCamera(int32_t id);
  CCamera* GetActiveCamera() const { return activeCamera; }
  void SetActiveCamera(int32_t id) { activeCamera = GetCamera(id); }
  void SetActiveCameraPtr(CCamera* camera) { activeCamera = camera; }
  CCamera* GetScratchCamera();
  CCamera* CreateCameraForView(const RoomView* view);
  CCamera* CloneCamera(int32_t id);
  void RoomStart();
  void RoomEnd();
  void Clear();
  // Clear, and the table back to its program-start size of one slot (tests, game restart).
  void Reset();
  void RebuildShortList();
  void SaveState(std::vector<uint8_t>& out) const;
  // false only for a block that ends early or holds an impossible id.
  bool LoadState(const uint8_t* data, size_t size);

  // Set once the rooms of the game data are read: later cameras go after the templates.
  void SetFirstFreeSearch(int32_t slot) { firstFreeSearch = slot; }
  int32_t FirstFreeSearch() const { return firstFreeSearch; }
  int32_t LastFound() const { return lastFound; }
  int32_t Capacity() const { return tableCapacity; }
  CInstance* ScriptInstance() const { return scriptInstance; }
  // Camera scripts run with this instance as self and other (the instances
  // subsystem makes it when a room starts and there is none); the manager keeps
  // it alive and lets it go when the rooms end.
  void AdoptScriptInstance(CInstance* instance);
  CCamera* SlotCamera(int32_t slot) const {
    return slot >= 0 && slot < tableCapacity ? cameraTable[static_cast<size_t>(slot)] : nullptr;
  }
  // RoomStart calls so far. A room's layers are started and put in order in place
  // right after, so the room draw makes its per-layer lists again then.
  uint64_t RoomStarts() const { return roomStarts; }

 private:
  void Grow(int32_t capacity);
  void DropScriptInstance();

  CCamera* activeCamera = nullptr;
  CInstance* scriptInstance = nullptr;
  std::vector<CCamera*> cameraTable;
  CCamera* shortList[9] = {};
  int32_t tableCapacity = 1;
  int32_t firstFreeSearch = 0;
  int32_t lastFound = -1;
  CCamera* scratchCamera = nullptr;
  uint64_t roomStarts = 0;
};

extern CCameraManager g_CM;
extern int32_t g_DefaultCameraId;

// The camera and view built-ins.
void Camera_RegisterFunctions();
