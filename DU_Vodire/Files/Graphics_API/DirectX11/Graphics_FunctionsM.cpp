// Frame hooks, the 2D view, viewport and scissor, view bounds and frustum planes.
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_FunctionsM.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "DU_Vodire/Files/Code/Code_World.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_Matrix.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/TexturesM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "DU_Vodire/Files/Room/Room_Class.h"
#include "DU_Vodire/Win32/Window.h"

// Brackets each frame on the frame target and keeps the 2D view, the viewport, the scissor and the
// frustum planes in step with it. Start_Frame binds the target once per open frame; End_Frame
// flushes the batch, then either presents or hands the work to the GPU. A new drawing size passes
// through the viewport to the scissor and then sets a fresh 2D view, which refreshes the view
// rectangle, its bounds and the matrices. The same rectangle can also be worked back from matrices
// set by other means.
GR_D3D_ViewRectangle GR_D3D_ViewRect;
GR_D3D_Bounds GR_D3D_ViewBounds;

namespace {

// Makes the begin and end calls safe to repeat: a second begin does not rebind the frame target,
// and a second end flushes nothing.
bool g_FrameOpen = false;
// GR_D3D_ApplyViewport leaves this one alone, so code that applies another viewport for a while
// can still read the chosen one and put it back.
GR_D3D_Viewport g_Viewport;        // as last set
GR_D3D_Viewport g_DeviceViewport;  // as last applied
GR_D3D_Viewport g_Scissor;
float g_FrustumPlanes[6][4];

}  // namespace

bool Start_Frame() {
  if (GR_D3D_Device == nullptr) return false;
  GR_D3D_BeginScene();
  return true;
}

void GR_D3D_BeginScene() {
  // Returning early for an open frame also keeps a render target that was bound after the frame
  // began.
  if (g_FrameOpen || GR_D3D_Device == nullptr) return;
  GR_D3D_ResetTextureStages();
  GR_D3D_SetRenderTarget(0, GR_D3D_FrameTarget, GR_D3D_FrameDepth);
  g_FrameOpen = true;
}

bool End_Frame(bool present) {
  if (GR_D3D_Device == nullptr) return false;
  // The batch has to reach the frame target before GR_D3D_Present copies that target, so the scene
  // ends first on both paths.
  GR_D3D_EndScene();
  if (present) {
    GR_D3D_Present();
  } else {
    // Nothing presents the frame: hand its drawing to the GPU all the same, so
    // the rasteriser works on it while the next step runs instead of taking it
    // together with the next frame's.
    if (GR_D3D_Context != nullptr) GR_D3D_Context->Flush();
    GR_D3D_WaitForVBlank();
  }
  return true;
}

void GR_D3D_EndScene() {
  if (!g_FrameOpen) return;
  if (GR_D3D_Device != nullptr) {
    GR_D3D_FlushBatch();
    GR_D3D_ResetBatchStats();
  }
  // Cleared even when the device is gone; otherwise GR_D3D_BeginScene would take the old frame for
  // open and never bind the target of a new device.
  g_FrameOpen = false;
}

bool GR_D3D_FrameOpen() { return g_FrameOpen; }

void GR_D3D_SetViewPort(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
  if (GR_D3D_Device == nullptr) return;
  // Queued vertices were meant for the old viewport, so they are drawn before it changes.
  GR_D3D_FlushBatch();
  g_Viewport = {x, y, width, height};
  GR_D3D_ApplyViewport(x, y, width, height);
}

void GR_D3D_ApplyViewport(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
  g_DeviceViewport = {x, y, width, height};
  if (GR_D3D_Context != nullptr) {
    gpu::Viewport vp;
    vp.topLeftX = static_cast<float>(x);
    vp.topLeftY = static_cast<float>(y);
    vp.width = static_cast<float>(width);
    vp.height = static_cast<float>(height);
    vp.minDepth = 0.0f;
    vp.maxDepth = 1.0f;
    GR_D3D_Context->RSSetViewports(1, &vp);
  }
  // Applying a viewport resets the scissor to the same rectangle, so a narrower scissor has to be
  // set after the viewport, not before it.
  GR_D3D_SetScissor(x, y, width, height);
}

GR_D3D_Viewport GR_D3D_GetViewPort() { return g_Viewport; }
GR_D3D_Viewport GR_D3D_GetDeviceViewPort() { return g_DeviceViewport; }

void GR_D3D_SetScissor(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
  // Stored ahead of the context check, so GR_D3D_GetScissor reports the request even when there is
  // no context to apply it.
  g_Scissor = {x, y, width, height};
  if (GR_D3D_Context == nullptr) return;
  gpu::Rect r;
  r.left = static_cast<int32_t>(x);
  r.top = static_cast<int32_t>(y);
  // The rectangle takes edges, not sizes: x 10 with width 100 gives left 10 and right 110.
  r.right = static_cast<int32_t>(x + width);
  r.bottom = static_cast<int32_t>(y + height);
  GR_D3D_Context->RSSetScissorRects(1, &r);
}

GR_D3D_Viewport GR_D3D_GetScissor() { return g_Scissor; }

void GR_D3D_SetView2D(float x, float y, float width, float height, float angle) {
  GR_D3D_ViewRect = {x, y, width, height, angle};
  GR_D3D_SetViewBounds(x, y, width, height, angle);
  float view[16], projection[16];
  GR_D3D_BuildView2D(x, y, width, height, angle, view, projection);
  GR_D3D_SetMatrices(nullptr, view, projection);
}

void GR_D3D_BuildView2D(float x, float y, float width, float height, float angle, float view[16],
                        float projection[16]) {
  // The camera looks at the middle of the rectangle, so a rotation turns the view about its
  // centre. For 0, 0, 640, 360 that is (320, 180), seen from z -16000; near 1 and far 32000 then
  // cover depths from -15999 to 16000.
  const float cx = x + width / 2, cy = y + height / 2;
  const float from[3] = {cx, cy, -16000.0f};
  const float to[3] = {cx, cy, 0.0f};
  const float up[3] = {std::sin(-angle * kMatrixDegToRad), std::cos(-angle * kMatrixDegToRad), 0.0f};
  Matrix_BuildLookAt(view, from, to, up);
  // The negative height flips the y axis, because room y grows downwards while clip-space y grows
  // upwards.
  Matrix_BuildOrtho(projection, width, -height, kView2DNear, kView2DFar);
}

bool GR_D3D_MatricesAreView2D(float width, float height) {
  float want[3][16], have[3][16];
  Matrix_Identity(want[0]);
  GR_D3D_BuildView2D(0, 0, width, height, 0, want[1], want[2]);
  GR_D3D_GetMatrix(kMatrixWorld, have[0]);
  GR_D3D_GetMatrix(kMatrixView, have[1]);
  GR_D3D_GetMatrix(kMatrixProjection, have[2]);
  // Compares bit for bit, which works because the wanted matrices come from the same builder. A
  // matrix that differs only by rounding, or by the sign of a zero, counts as different.
  return std::memcmp(want, have, sizeof want) == 0;
}

void GR_D3D_SetViewBounds(float x, float y, float width, float height, float angle) {
  // An unrotated view skips the trigonometry and gets a margin of 0.999 on each side: 0, 0, 640,
  // 360 gives -0.999 to 640.999 across. The rotated case below adds no margin.
  if (std::fabs(angle) < 0.001f) {
    GR_D3D_ViewBounds = {x - 0.999f, y - 0.999f, x + width + 0.999f, y + height + 0.999f};
    return;
  }
  // The upright box around the turned rectangle, about the same centre. For 0, 0, 640, 360 at 90
  // degrees, w is 360 and h is 640, so the bounds run from 140 to 500 across and from -140 to 500
  // down.
  const float s = std::fabs(std::sin(angle * kMatrixDegToRad));
  const float c = std::fabs(std::cos(angle * kMatrixDegToRad));
  const float w = c * width + s * height;
  const float h = s * width + c * height;
  GR_D3D_ViewBounds = {x + (width - w) / 2, y + (height - h) / 2, x + (width + w) / 2, y + (height + h) / 2};
}

void GR_D3D_SetDrawingSize(uint32_t width, uint32_t height) {
  const SharedRunnerBlock* block = g_pSharedRunnerBlock;
  if (block != nullptr) {
    // A client size of zero or less is not used as a cap, so it cannot shrink the drawing size to
    // nothing.
    if (block->clientWidth > 0) width = std::min(width, static_cast<uint32_t>(block->clientWidth));
    if (block->clientHeight > 0) height = std::min(height, static_cast<uint32_t>(block->clientHeight));
  }
  uint32_t w = 0, h = 0;
  GR_D3D_GetDrawingSize(&w, &h);
  // An unchanged size leaves the current viewport and view untouched, including ones set since the
  // last size change.
  if (w == width && h == height) return;
  GR_D3D_StoreDrawingSize(width, height);
  if (GR_D3D_Device != nullptr) {
    GR_D3D_FlushBatch();
    g_Viewport = {0, 0, width, height};
    GR_D3D_ApplyViewport(0, 0, width, height);
  }
  GR_D3D_SetView2D(0, 0, static_cast<float>(width), static_cast<float>(height), 0);
}

void GR_D3D_ApplyViewFromMatrices(const float* view, const float* projection, const float* inverseView,
                                  const float* inverseViewProjection) {
  GR_D3D_ApplyViewRect(GR_D3D_ViewRectFromMatrices(view, projection, inverseView, inverseViewProjection));
}

// Updates the rectangle and the bounds only; the device matrices stay as they are.
void GR_D3D_ApplyViewRect(const GR_D3D_ViewRectangle& r) {
  GR_D3D_ViewRect = r;
  GR_D3D_SetViewBounds(r.x, r.y, r.width, r.height, r.angle);
}

GR_D3D_ViewRectangle GR_D3D_ViewRectFromMatrices(const float* view, const float* projection, const float* inverseView,
                                                 const float* inverseViewProjection) {
  GR_D3D_ViewRectangle r;
  // This element carries view depth into w. It is zero for an orthographic projection, which is
  // the case where a plain rectangle can be recovered.
  if (projection[2 * 4 + 3] == 0.0f) {
    float iv[16], ivp[16];
    if (inverseView != nullptr) {
      std::memcpy(iv, inverseView, sizeof iv);
    } else {
      std::memcpy(iv, view, sizeof iv);
      Matrix_Invert(iv);
    }
    if (inverseViewProjection != nullptr) {
      std::memcpy(ivp, inverseViewProjection, sizeof ivp);
    } else {
      Matrix_Multiply(ivp, view, projection);
      Matrix_Invert(ivp);
    }
    // Takes the clip-space point (u, v, 0) back through the inverse. The third row drops out
    // because z is 0, and there is no divide by w because w stays 1 in an orthographic view.
    auto P = [&](float u, float v, float out[3]) {
      for (int k = 0; k < 3; ++k) out[k] = u * ivp[0 * 4 + k] + v * ivp[1 * 4 + k] + ivp[3 * 4 + k];
    };
    float a[3], b[3], horizontal[3], vertical[3];
    // The middles of the right and left edges; the length of their difference is the view's width.
    // The top and bottom edges give the height in the same way.
    P(1, 0, a);
    P(-1, 0, b);
    for (int k = 0; k < 3; ++k) horizontal[k] = a[k] - b[k];
    P(0, 1, a);
    P(0, -1, b);
    for (int k = 0; k < 3; ++k) vertical[k] = a[k] - b[k];
    r.width = std::sqrt(horizontal[0] * horizontal[0] + horizontal[1] * horizontal[1] + horizontal[2] * horizontal[2]);
    r.height = std::sqrt(vertical[0] * vertical[0] + vertical[1] * vertical[1] + vertical[2] * vertical[2]);
    // Elements 12 and 13 of the inverse view are the camera position, which is the view's centre:
    // camera x 320 with width 640 gives x 0.
    r.x = iv[12] - r.width / 2;
    r.y = iv[13] - r.height / 2;
    // acos covers only 0 to 180 degrees, so the sign of the x part picks the other half: an upward
    // edge along +x gives 90 and one along -x gives 270. The clamp keeps a rounding error just
    // past 1 from producing a NaN.
    float angle = r.height != 0.0f ? std::acos(std::clamp(vertical[1] / r.height, -1.0f, 1.0f)) : 0.0f;
    if (r.height != 0.0f && vertical[0] / r.height < 0) angle = 2 * 3.14159265f - angle;
    r.angle = angle / (2 * 3.14159265f) * 360.0f;
  } else {
    // Perspective: the matrices give no rectangle; the current room's, a unit one
    // without a room.
    const CRoom* room = g_RunRoom;
    r = room != nullptr ? GR_D3D_ViewRectangle{0, 0, static_cast<float>(room->m_width),
                                               static_cast<float>(room->m_height), 0}
                        : GR_D3D_ViewRectangle{0, 0, 1, 1, 0};
  }
  return r;
}

const float* GR_D3D_GetFrustumPlanes() {
  // The planes are worked out only after a matrix change. The returned pointer is to the one
  // shared array, so a later call may overwrite what an earlier caller still holds.
  if (g_GR_D3D_FrustumDirty) {
    float view[16], projection[16], m[16];
    GR_D3D_GetMatrix(kMatrixView, view);
    GR_D3D_GetMatrix(kMatrixProjection, projection);
    Matrix_Multiply(m, view, projection);
    GR_D3D_ExtractFrustumPlanes(&g_FrustumPlanes[0][0], m);
    g_GR_D3D_FrustumDirty = false;
  }
  return &g_FrustumPlanes[0][0];
}

void GR_D3D_ExtractFrustumPlanes(float* planes, const float* m) {
  auto col = [&](int c, int r) { return m[r * 4 + c]; };
  // c3 + c0, c3 - c0, c3 - c1, c3 + c1, c2, c3 - c2; unrolled, each plane's
  // columns and sign are constants.
  static constexpr int a[6] = {3, 3, 3, 3, -1, 3};
  static constexpr int b[6] = {0, 0, 1, 1, 2, 2};
  static constexpr float sign[6] = {1, -1, -1, 1, 1, -1};
#pragma GCC unroll 6
  for (int p = 0; p < 6; ++p) {
    float* out = planes + p * 4;
#pragma GCC unroll 4
    // An a of -1 leaves column 2 on its own for the near plane, since clip depth starts at 0
    // rather than at -w. Elements 0 to 2 become the plane's normal and element 3 its offset.
    for (int r = 0; r < 4; ++r) out[r] = (a[p] >= 0 ? col(a[p], r) : 0.0f) + sign[p] * col(b[p], r);
    // Dividing all four numbers by the normal's length makes a plane test give a true distance. A
    // zero normal is left as it is, to avoid dividing by zero.
    const float len = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
    if (len > 0.0f)
      for (int r = 0; r < 4; ++r) out[r] /= len;
  }
}
