// The surface table, the current targets and the surface target stack.
#include "DU_Vodire/Files/Graphics/Graphics_Surface.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Graphics/Graphics_FrameState.h"
#include "DU_Vodire/Files/Graphics/Graphics_Support.h"
#include "DU_Vodire/Files/Graphics/Graphics_Texture.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_FunctionsM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_GpuStateBuiltins.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_Matrix.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_ReadBack.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/TexturesM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "DU_Vodire/Files/Run/Run_Control.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Platform/ValueOps.h"
#include "DU_Vodire/Platform/MemoryManager.h"

// Keeps a table from integer ids to heap-allocated surface records, and a bounded stack through
// which render targets are set and put back. A stage 0 set saves the viewport, view, matrices,
// camera and all four stage ids in a frame, and a reset restores the top frame, so the two calls
// must be paired. Stages 1 to 3 push no frame; the next reset puts them back from the ids its
// frame holds. Texture pages are released before their record is deleted, with a target reset
// first when the surface is currently bound. Drawing and reading back go from id to colour page
// and on to the texture functions.
int32_t g_ApplicationSurface = kApplicationSurfaceNone;
// The width and height getters answer from these for the application surface, without looking at
// its record.
int32_t g_ApplicationWidth = -1, g_ApplicationHeight = -1;
int32_t g_ApplicationStartWidth = -1, g_ApplicationStartHeight = -1;
// Read only while a surface's pages are being made: a change affects an existing surface when it
// is next resized, since that goes through GR_Surface_Create again.
bool g_SurfaceDepthEnabled = true;

namespace {

// Ordered by id: freeing all walks the surfaces in id order.
std::map<int32_t, Surface*> g_Surfaces;
// Where the search for a free id starts. Nothing here lowers it, not even clearing the table, so
// an id just freed is not handed to the next surface.
int32_t g_SurfaceIdCounter = 0;

// Surface ids by stage, not page numbers; -1 means no surface is set there.
int32_t g_ColourTarget[4] = {-1, -1, -1, -1};
// The id of the surface lending its depth page, which may differ from the one on colour stage 0.
int32_t g_DepthTarget = -1;

// The state in force just before a stage 0 set, as GR_Surface_ResetTarget needs it. The two
// matrices are filled in only when a camera was active; cameraId tells whether they may be used.
struct SurfaceTargetFrame {
  int32_t viewport[4];
  // In order: x, y, width, height, angle.
  float view[5];
  float viewMat[16];
  float projMat[16];
  int32_t cameraId;
  // Stored inverted: 1 when sprite culling was off.
  uint8_t spriteCullOff;
  int32_t colour[4];
  int32_t depth;
};
SurfaceTargetFrame g_Stack[kSurfaceStackMax];
// Frames in use, 0 to kSurfaceStackMax. The top frame is g_Stack[g_StackDepth - 1].
int32_t g_StackDepth = 0;

// Replaces the camera id in a frame whose camera has gone. The reset then treats the frame like
// one saved without a camera: default camera, saved rectangle, no saved matrices.
constexpr int32_t kCameraDestroyed = -2;

Texture* ColourTexture(const Surface* s) { return s == nullptr ? nullptr : GR_Texture_GetHandle(s->colourPage); }

void Log(const char* format, int32_t a, int32_t b = 0) {
  if (g_MainConsole != nullptr) g_MainConsole->Output(format, a, b);
}

}  // namespace

// ---------------------------------------------------------------- table

Surface* GR_Surface_Get(int32_t id) {
  // A find, since operator[] would insert a null record for an unknown id and make it count as a
  // surface.
  auto it = g_Surfaces.find(id);
  return it == g_Surfaces.end() ? nullptr : it->second;
}
bool GR_Surface_Exists(int32_t id) { return GR_Surface_Get(id) != nullptr; }
int32_t GR_Surface_Count() { return static_cast<int32_t>(g_Surfaces.size()); }

std::vector<int32_t> GR_Surface_Ids() {
  std::vector<int32_t> ids;
  ids.reserve(g_Surfaces.size());
  for (const auto& entry : g_Surfaces) ids.push_back(entry.first);
  return ids;
}

// A negative id makes a new record; any other id refills the pages of an existing record, which is
// how a resize works. In the refill case the old pages must already be released, because their
// numbers are simply overwritten.
int32_t GR_Surface_Create(int32_t width, int32_t height, int32_t id, uint32_t format) {
  Surface* s;
  if (id < 0) {
    while (g_Surfaces.count(g_SurfaceIdCounter) != 0) ++g_SurfaceIdCounter;
    // With the counter at 5 and ids 5 and 6 taken, the new surface gets 7 and the counter moves on
    // to 8.
    id = g_SurfaceIdCounter++;
    s = new Surface();
    s->id = id;
    g_Surfaces[id] = s;
  } else {
    s = GR_Surface_Get(id);
    if (s == nullptr) return -1;
  }
  const int32_t colour = GR_Texture_CreateEmpty(width, height, true, format);
  int32_t depth = -1;
  bool ok = colour >= 0;
  if (ok && g_SurfaceDepthEnabled) {
    depth = GR_Texture_CreateEmpty(width, height, false, kTexFmtDepth24S8);
    ok = depth >= 0;
  }
  // Failure removes the record in the refill case too, so after a failed resize the id no longer
  // exists and Surface pointers to it are dead. A colour page made before the depth page failed is
  // given back.
  if (!ok) {
    if (id == g_ApplicationSurface) g_ApplicationWidth = g_ApplicationHeight = 1;
    if (colour >= 0) GR_Texture_Free(colour);
    g_Surfaces.erase(id);
    delete s;
    return -1;
  }
  s->colourPage = colour;
  s->depthPage = depth;
  s->width = width;
  s->height = height;
  // Matters only if the id is already named as the application surface. A new surface that is
  // given that role after this call returns does not have its size cached here.
  if (id == g_ApplicationSurface) {
    g_ApplicationWidth = width;
    g_ApplicationHeight = height;
  }
  return id;
}

Surface* GR_Surface_ReleaseTextures(int32_t id) {
  Surface* s = GR_Surface_Get(id);
  if (s == nullptr) return nullptr;
  // Being bound on any of the four stages or lending its depth both count. The reset is skipped on
  // an empty stack, where it would only raise the unbalanced stack error.
  bool target = g_DepthTarget == id;
  for (int32_t t : g_ColourTarget) target = target || t == id;
  if (target && g_StackDepth > 0) GR_Surface_ResetTarget();
  GR_Texture_Free(s->colourPage);
  if (s->depthPage >= 0) GR_Texture_Free(s->depthPage);
  // The record still carries the released page numbers, so the caller has to overwrite them or
  // delete the record.
  return s;
}

void GR_Surface_Free(int32_t id, bool force) {
  // The application surface goes only when forced; an ordinary request for it is silently ignored.
  if (id == g_ApplicationSurface && !force) return;
  Surface* s = GR_Surface_Get(id);
  if (s == nullptr) return;
  // Batched drawing may still use these pages, so it is sent out before they are released.
  GR_D3D_FlushBatch();
  GR_Surface_ReleaseTextures(id);
  g_Surfaces.erase(id);
  delete s;
}

void GR_Surface_FreeAllTextures() {
  // The ids are copied so that no map iterator is held while releasing, which can reset a target
  // and call out of this module.
  std::vector<int32_t> ids;
  for (auto& [id, s] : g_Surfaces) ids.push_back(id);
  for (int32_t id : ids) GR_Surface_ReleaseTextures(id);
  GR_Surface_ClearTable();
  g_ApplicationSurface = kApplicationSurfaceNone;
}

// Deletes the records alone. The pages, current targets, stack and id counter are left as they
// are.
void GR_Surface_ClearTable() {
  for (auto& [id, s] : g_Surfaces) delete s;
  g_Surfaces.clear();
}

bool GR_Surface_Resize(int32_t id, int32_t width, int32_t height) {
  // Saved frames count as well as the current targets, because a later reset would bind the
  // surface again along with a viewport saved for its old size.
  if (GR_Surface_IsInTargetStack(id)) {
    ZRError(
        "Surface in use via surface_set_target(). It can not be resized until it has been removed from the surface "
        "stack.");
    return false;
  }
  GR_D3D_FlushBatch();
  Surface* s = GR_Surface_ReleaseTextures(id);
  if (s == nullptr) return false;
  // Keeps the record from naming a released page while the new ones are being made.
  s->colourPage = -1;
  s->width = s->height = 0;
  if (id == g_ApplicationSurface) g_ApplicationWidth = g_ApplicationHeight = 1;
  // The id leads to the refill path, so the surface keeps its number. The new colour page is RGBA8
  // whatever format the old one had.
  return GR_Surface_Create(width, height, id, kTexFmtRGBA8) >= 0;
}

int32_t GR_Surface_GetWidth(int32_t id) {
  // After a failed creation the cache holds 1, so the application surface reports 1 here and not
  // -1.
  if (id == g_ApplicationSurface) return g_ApplicationWidth;
  const Surface* s = GR_Surface_Get(id);
  return s == nullptr ? -1 : s->width;
}
int32_t GR_Surface_GetHeight(int32_t id) {
  if (id == g_ApplicationSurface) return g_ApplicationHeight;
  const Surface* s = GR_Surface_Get(id);
  return s == nullptr ? -1 : s->height;
}
int32_t GR_Surface_GetTexture(int32_t id) {
  const Surface* s = GR_Surface_Get(id);
  return s == nullptr ? -1 : s->colourPage;
}
int32_t GR_Surface_GetDepthTexture(int32_t id) {
  const Surface* s = GR_Surface_Get(id);
  return s == nullptr ? -1 : s->depthPage;
}
uint32_t GR_Surface_GetFormat(int32_t id) {
  const Texture* t = ColourTexture(GR_Surface_Get(id));
  return t == nullptr ? 0 : t->format;
}
bool GR_Surface_HasDepth(int32_t id) {
  const Surface* s = GR_Surface_Get(id);
  return s != nullptr && s->depthPage != -1;
}

// Formats 7 and 8 are refused, although the pixel size function has an entry for 8.
bool GR_Surface_IsValidFormat(uint32_t format) { return format == 6 || (format >= 9 && format <= 15); }

const char* GR_Surface_FormatName(uint32_t format) {
  switch (format) {
    case 6: return "surface_rgba8unorm";
    case 9: return "surface_r16float";
    case 10: return "surface_r32float";
    case 11: return "surface_rgba4unorm";
    case 12: return "surface_r8unorm";
    case 13: return "surface_rg8unorm";
    case 14: return "surface_rgba16float";
    case 15: return "surface_rgba32float";
    default: return "surface_unknown";
  }
}

// Bytes per pixel: rgba16float is four channels of 2 bytes, so 8, and a 100 x 50 surface of it
// takes 40000 bytes. An unknown format counts as 1.
int32_t GR_Surface_FormatPixelSize(uint32_t format) {
  switch (format) {
    case 6: case 8: case 10: return 4;
    case 9: case 11: case 13: return 2;
    case 12: return 1;
    case 14: return 8;
    case 15: return 16;
    default: return 1;
  }
}

// ---------------------------------------------------------------- targets

int32_t GR_Surface_GetTarget() { return g_ColourTarget[0]; }
int32_t GR_Surface_GetTargetDepth() { return g_DepthTarget; }
int32_t GR_Surface_GetTargetExt(int32_t stage) {
  // The cast turns a negative stage into a huge number, so one comparison rejects both ends of the
  // range.
  return static_cast<uint32_t>(stage) > 3 ? -1 : g_ColourTarget[stage];
}
int32_t GR_Surface_StackDepth() { return g_StackDepth; }
// With passTargetDepth at 2, a stack of 2 gives false and a stack of 3 gives true.
bool GR_Surface_ScriptTargetSet() { return g_StackDepth > g_RoomDraw.passTargetDepth; }

bool GR_Surface_IsInTargetStack(int32_t id) {
  for (int32_t t : g_ColourTarget)
    if (t == id) return true;
  if (id >= 0 && g_DepthTarget == id) return true;
  // A surface covered by later sets is found only in the saved frames, and still counts as in use.
  for (int32_t f = g_StackDepth - 1; f >= 0; --f) {
    for (int32_t t : g_Stack[f].colour)
      if (t == id) return true;
    if (g_Stack[f].depth == id) return true;
  }
  return false;
}

void GR_Surface_ForgetCamera(const CCamera* camera) {
  if (camera == nullptr) return;
  // Frames hold a camera's id and not its pointer. Without the mark, a reset could put the saved
  // matrices on a later camera that was given the same id.
  for (int32_t f = 0; f < g_StackDepth; ++f)
    if (g_Stack[f].cameraId == camera->GetID()) g_Stack[f].cameraId = kCameraDestroyed;
}

namespace {

// Cameras of flat views show the same few rectangles frame after frame (the
// window, the room, the surfaces drawn into): a rectangle set up before takes the
// matrices kept for it. Entries are matched within the maths epsilon and stamped
// with the frame they were last used in; a new rectangle replaces the entry used
// longest ago once all are taken.
struct CameraStateEntry {
  bool used = false;
  int64_t stamp = 0;
  CCamera state;
};
constexpr int32_t kCameraStateEntries = 16;

CameraStateEntry* CameraStateCache() {
  // Built on the first call and not at program start, so no CCamera here is constructed during
  // static initialisation.
  static CameraStateEntry entries[kCameraStateEntries];
  return entries;
}

bool Near(float kept, float wanted) {
  // A NaN difference fails the comparison, so such a rectangle never matches an entry and is built
  // again each time.
  return std::fabs(static_cast<double>(kept) - static_cast<double>(wanted)) <= g_MathEpsilon;
}

}  // namespace

void GR_View_ClearCameraCache() {
  CameraStateEntry* cache = CameraStateCache();
  // Clearing the flag is enough: stamp and state are rewritten when an entry is next taken.
  for (int32_t i = 0; i < kCameraStateEntries; ++i) cache[i].used = false;
}

void GR_View_SetupCamera(float x, float y, float width, float height, float angle, CCamera* camera) {
  if (camera == nullptr) return;
  if (!camera->GetViewFlag()) {
    // A camera a script made perspective stays so: the plane z = 0, seen from the
    // width's distance, shows the rectangle, which is also what the view culls to
    // (its matrices do not give it back).
    camera->viewX = x;
    camera->viewY = y;
    camera->viewWidth = width;
    camera->viewHeight = height;
    camera->viewAngle = angle;
    // Both builders take the centre of the rectangle: x = 100 with width 640 gives 420.
    camera->BuildPerspectiveView(x + width * 0.5f, y + height * 0.5f);
    camera->ApplyMatrices();
    GR_D3D_ApplyViewRect(GR_D3D_ViewRectangle{x, y, width, height, angle});
    return;
  }
  // The frame number is the cache's clock, so every rectangle used within one frame carries the
  // same stamp.
  const int64_t frame = g_RunState.drawnFrames;
  CameraStateEntry* cache = CameraStateCache();
  for (int32_t i = 0; i < kCameraStateEntries; ++i) {
    CameraStateEntry& e = cache[i];
    if (!e.used || !Near(e.state.viewHeight, height) || !Near(e.state.viewWidth, width) ||
        !Near(e.state.viewX, x) || !Near(e.state.viewY, y) || !Near(e.state.viewAngle, angle))
      continue;
    // Renewing the stamp on a hit keeps rectangles in steady use from being replaced.
    e.stamp = frame;
    // Copies the kept view state in place of building the matrices again; they still have to be
    // applied to take effect.
    camera->CopyViewState(e.state);
    camera->ApplyMatrices();
    return;
  }
  camera->viewX = x;
  camera->viewY = y;
  camera->viewWidth = width;
  camera->viewHeight = height;
  camera->viewAngle = angle;
  camera->BuildOrthoView(x + width * 0.5f, y + height * 0.5f);
  camera->ApplyMatrices();
  CameraStateEntry* slot = nullptr;
  for (int32_t i = 0; i < kCameraStateEntries && slot == nullptr; ++i)
    if (!cache[i].used) slot = &cache[i];
  // All entries are taken, so the lowest stamp loses. The strict comparison keeps the lower index
  // on a tie: stamps 7, 5, 5 pick entry 1.
  if (slot == nullptr) {
    slot = &cache[0];
    for (int32_t i = 1; i < kCameraStateEntries; ++i)
      if (cache[i].stamp < slot->stamp) slot = &cache[i];
  }
  slot->used = true;
  slot->stamp = frame;
  // Saved after the build, so that the entry holds finished matrices along with the rectangle.
  slot->state.CopyViewState(*camera);
}

CCamera* GR_View_SetupDefaultCamera(float x, float y, float width, float height, float angle) {
  // Read before the switch below, after which the manager would answer with the new camera.
  CCamera* previous = g_CM.GetActiveCamera();
  CCamera* camera = g_CM.GetCamera(g_DefaultCameraId);
  if (camera == nullptr) camera = g_CM.GetScratchCamera();
  GR_View_SetupCamera(x, y, width, height, angle, camera);
  g_CM.SetActiveCameraPtr(camera);
  return previous;
}

bool GR_Surface_SetTarget(int32_t stage, int32_t id, int32_t depthId) {
  // On stage 0, -1 means the surface's own depth. Settling this first lets the comparison below
  // work with the real id.
  if (stage == 0 && depthId == -1) depthId = id;
  if (static_cast<uint32_t>(stage) > 3) {
    Log("surface_set_target failing as stage not valid %d %d\n", stage, g_StackDepth);
    return false;
  }
  // Depth is compared for stage 0 only, as the other stages do not set it.
  const bool change = !(g_ColourTarget[stage] == id && (stage != 0 || g_DepthTarget == depthId));
  if (change) {
    if (GR_D3D_Device == nullptr) {
      Log("surface_set_target failing as graphics are not valid %d\n", g_StackDepth);
      return false;
    }
    // What is batched so far belongs to the old target and must reach it before the switch.
    GR_D3D_FlushBatch();
  }
  Surface* s = GR_Surface_Get(id);
  if (s == nullptr) {
    ZRError("Trying to set a surface target that does not exist.");
    return false;
  }
  Texture* depthTexture = nullptr;
  if (depthId != -1) {
    Surface* d = GR_Surface_Get(depthId);
    if (d == nullptr) {
      ZRError("Trying to use a depth buffer of a surface target that does not exist.");
      return false;
    }
    // A surface made without a depth page leaves this null, and the target is bound with no depth
    // texture.
    if (d->depthPage != -1) depthTexture = GR_Texture_GetHandle(d->depthPage);
  }
  Texture* colour = ColourTexture(s);
  if (colour == nullptr) {
    if (g_MainConsole != nullptr) g_MainConsole->Output("surface_set_target failing as texture is NULL\n");
    return false;
  }
  // Tested before the frame is written, so the highest index used is kSurfaceStackMax - 1. A full
  // stack also refuses stages 1 to 3, though they push nothing.
  if (g_StackDepth >= kSurfaceStackMax) {
    ZRError("Surface stack is full - ensure surface_reset_target() is called for each surface_set_target().");
    return false;
  }
  // No frame is pushed for these stages, so a caller must not pair them with a reset of their own.
  if (stage != 0) {
    if (!change) return true;
    g_ColourTarget[stage] = id;
    return GR_D3D_SetRenderTarget(stage, colour, nullptr);
  }

  // Written even when the target stays the same, so that a successful stage 0 set has its own
  // frame for the matching reset.
  SurfaceTargetFrame& f = g_Stack[g_StackDepth];
  const GR_D3D_Viewport vp = GR_D3D_GetViewPort();
  f.viewport[0] = static_cast<int32_t>(vp.x);
  f.viewport[1] = static_cast<int32_t>(vp.y);
  f.viewport[2] = static_cast<int32_t>(vp.width);
  f.viewport[3] = static_cast<int32_t>(vp.height);
  if (CCamera* cam = g_CM.GetActiveCamera()) {
    f.view[0] = cam->viewX;
    f.view[1] = cam->viewY;
    f.view[2] = cam->viewWidth;
    f.view[3] = cam->viewHeight;
    f.view[4] = cam->viewAngle;
    // The matrices are saved besides the rectangle because they may have been set directly, and
    // the rectangle could not give them back.
    cam->GetViewMat(f.viewMat);
    cam->GetProjMat(f.projMat);
    f.cameraId = cam->GetID();
  } else {
    f.view[0] = GR_D3D_ViewRect.x;
    f.view[1] = GR_D3D_ViewRect.y;
    f.view[2] = GR_D3D_ViewRect.width;
    f.view[3] = GR_D3D_ViewRect.height;
    f.view[4] = GR_D3D_ViewRect.angle;
    // The frame's matrices are left over from earlier use in this case; -1 tells the reset not to
    // read them.
    f.cameraId = -1;
  }
  f.spriteCullOff = g_SpriteCull ? 0 : 1;
  // All four stages are copied, which is what lets one reset undo changes made to stages 1 to 3
  // after this set.
  std::memcpy(f.colour, g_ColourTarget, sizeof f.colour);
  f.depth = g_DepthTarget;
  ++g_StackDepth;

  // Setting surface 3 twice in a row makes two frames here but only one push on the device. The
  // reset compares ids and skips the device pop for the second frame, which keeps the stacks in
  // step.
  if (!change) return true;
  if (!GR_D3D_PushRenderTargets()) {
    ZRError("surface stack is full - ensure surface_reset_target() is called for each surface_set_target().");
    return false;
  }
  if (!GR_D3D_SetRenderTarget(0, colour, depthTexture)) {
    Log("surface_set_target failing as SetRenderTarget failed %d\n", g_StackDepth);
    return false;
  }
  GR_D3D_SetViewPort(0, 0, static_cast<uint32_t>(s->width), static_cast<uint32_t>(s->height));
  // The new target starts with a view of exactly its own pixels: a 256 x 128 surface shows 0, 0 to
  // 256, 128, unrotated.
  GR_View_SetupDefaultCamera(0, 0, static_cast<float>(s->width), static_cast<float>(s->height), 0);
  // Recorded only once the device has accepted the target, so a failed bind leaves the previous
  // ids standing.
  g_ColourTarget[0] = id;
  g_DepthTarget = depthId;
  return true;
}

bool GR_Surface_ResetTarget() {
  if (g_StackDepth <= 0) {
    ZRError("Unbalanced surface stack. you are trying to pop a surface that has not been set.");
    return false;
  }
  // The reference stays readable after the count is lowered, since popping does not touch the
  // array.
  const SurfaceTargetFrame& f = g_Stack[g_StackDepth - 1];
  bool change = g_DepthTarget != f.depth;
  for (int32_t i = 3; i >= 0; --i) change = change || g_ColourTarget[i] != f.colour[i];
  // Drawing batched for the surface is flushed before the pop; otherwise it would land on the
  // target being restored.
  if (change) {
    if (GR_D3D_Device == nullptr) {
      Log("surface_reset_target failing as graphics not valid %d\n", g_StackDepth);
      return false;
    }
    GR_D3D_FlushBatch();
    if (!GR_D3D_PopRenderTargets()) {
      Log("surface_reset_target failing as RestoreRenderTarget fails %d\n", g_StackDepth);
      return false;
    }
  }
  // Lowered only after the device pop has succeeded, so a failure above leaves the frame in place.
  --g_StackDepth;
  std::memcpy(g_ColourTarget, f.colour, sizeof g_ColourTarget);
  g_DepthTarget = f.depth;
  g_SpriteCull = f.spriteCullOff == 0;
  // Back at the window in the GUI pass: the GUI transform, not the view the
  // frame saved (the pass sets its matrices without a camera).
  if (g_RoomDraw.guiPass && g_StackDepth == 0 && g_RoomDraw.restoreGUIView != nullptr) {
    g_RoomDraw.restoreGUIView();
    return true;
  }
  // With the same targets before and after, the viewport and view are left as they now stand. Only
  // sprite culling has been restored.
  if (!change) return true;

  GR_D3D_SetViewPort(static_cast<uint32_t>(f.viewport[0]), static_cast<uint32_t>(f.viewport[1]),
                     static_cast<uint32_t>(f.viewport[2]), static_cast<uint32_t>(f.viewport[3]));
  if (f.cameraId != -1 && f.cameraId != kCameraDestroyed) {
    if (CCamera* cam = g_CM.GetCamera(f.cameraId)) {
      g_CM.SetActiveCamera(f.cameraId);
      cam->SetViewProjMats(f.viewMat, f.projMat);
      cam->ApplyMatrices();
      // A camera other than the default is finished here. The default camera goes on to have its
      // rectangle set up again.
      if (f.cameraId != g_DefaultCameraId) return true;
    }
  }
  // The default camera takes the frame's rectangle, not whatever camera a script
  // applied while the target was set: a script's own camera keeps its view.
  GR_View_SetupDefaultCamera(f.view[0], f.view[1], f.view[2], f.view[3], f.view[4]);
  // The setup above built new matrices from the rectangle, so the saved ones go back on top. This
  // also serves a frame whose camera id is no longer found: the default camera takes its matrices.
  if (f.cameraId != -1 && f.cameraId != kCameraDestroyed) {
    if (CCamera* cam = g_CM.GetActiveCamera()) {
      cam->SetViewProjMats(f.viewMat, f.projMat);
      cam->ApplyMatrices();
    }
  }
  return true;
}

// ---------------------------------------------------------------- pixels

bool GR_Surface_ReadRect(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* out) {
  if (GR_D3D_Device == nullptr || width <= 0 || height <= 0) return false;
  // Puts pending drawing into the texture before its pixels are read.
  GR_D3D_FlushBatch();
  Texture* t = ColourTexture(GR_Surface_Get(id));
  if (t == nullptr) return false;
  // The buffer sizes below assume 4 bytes per pixel, which is why other formats are turned away.
  if (t->format != kTexFmtRGBA8) {
    if (g_MainConsole != nullptr)
      g_MainConsole->Output("GR_Surface_Screenshot_Part - can't add surface with format %s, must be %s\n",
                            GR_Surface_FormatName(t->format), "surface_rgba8unorm");
    return false;
  }
  if (t->device == nullptr) GR_D3D_PrefetchTexture(t);  // never drawn into: made now, cleared
  if (t->device == nullptr || t->device->texture == nullptr) return false;
  const int32_t tw = static_cast<int32_t>(t->width), th = static_cast<int32_t>(t->height);
  // Cleared up front so that the early success return leaves defined pixels. The casts widen
  // before multiplying; 64 x 32 clears 8192 bytes.
  std::memset(out, 0, static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  // Only reported: the part that does lie on the surface is still read.
  if (x < 0 || y < 0 || x + width > tw || y + height > th) {
    if (g_MainConsole != nullptr)
      g_MainConsole->Output("Trying to grab data from outside surface bounds: x = %d, y = %d, w = %d, h = %d\n", x, y,
                            width, height);
  }
  uint8_t* pixels = GR_D3D_ReadTexturePixels(t, x, y, width, height);
  if (pixels == nullptr) return true;  // nothing of the rectangle lies on the surface: all zero
  std::memcpy(out, pixels, static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  // The read gives a buffer that this function owns and must return through the same allocator.
  MemoryManager::Free(pixels);
  return true;
}

// ---------------------------------------------------------------- drawing

void GR_Surface_Draw(int32_t id, float x, float y) {
  if (const Surface* s = GR_Surface_Get(id)) GR_Texture_DrawSimple(s->colourPage, x, y);
}

void GR_Surface_DrawExt(int32_t id, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                        float alpha) {
  // Callers give degrees, while the texture function takes radians.
  if (const Surface* s = GR_Surface_Get(id))
    GR_Texture_Draw(s->colourPage, 0, 0, x, y, xscale, yscale, angle * kMatrixDegToRad, colour, alpha);
}

void GR_Surface_DrawStretched(int32_t id, float x, float y, float width, float height, uint32_t colour, float alpha) {
  const Surface* s = GR_Surface_Get(id);
  // The size test keeps the scale divisions below from dividing by zero, as a record's size can be
  // 0.
  if (s == nullptr || width <= 0 || height <= 0 || s->width < 1 || s->height < 1) return;
  // The wanted size becomes a scale: a surface 128 wide drawn 320 wide gets 2.5. The angle is
  // fixed at 0.
  GR_Texture_Draw(s->colourPage, 0, 0, x, y, width / static_cast<float>(s->width),
                  height / static_cast<float>(s->height), 0, colour, alpha);
}

void GR_Surface_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y,
                            float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                            float alpha) {
  if (const Surface* s = GR_Surface_Get(id))
    GR_Texture_DrawGeneral(s->colourPage, left, top, width, height, x, y, xscale, yscale, angle * kMatrixDegToRad, c1,
                           c2, c3, c4, alpha);
}

bool GR_Surface_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y, float xscale,
                         float yscale, uint32_t colour, float alpha) {
  const Surface* s = GR_Surface_Get(id);
  // Unlike the other draw functions here, which skip a missing surface silently, this one raises
  // an error and returns false.
  if (s == nullptr) {
    ZRError("Trying to use non-existing surface.");
    return false;
  }
  return GR_Texture_DrawPart(s->colourPage, left, top, width, height, x, y, xscale, yscale, 0, colour, alpha);
}

void GR_Surface_DrawTiled(int32_t id, float x, float y, float xscale, float yscale, bool tileH, bool tileV,
                          float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour,
                          float alpha) {
  // The whole colour page is the tile; the area and the two tiling flags are passed on unchanged.
  if (const Surface* s = GR_Surface_Get(id))
    GR_Texture_DrawTiled(s->colourPage, 0, 0, x, y, xscale, yscale, tileH, tileV, areaLeft, areaTop, areaWidth,
                         areaHeight, colour, alpha);
}
