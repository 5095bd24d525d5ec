// The renderer's per-frame brackets (Start_Frame / End_Frame), the 2D view that
// maps a room rectangle onto the render target, the viewport and scissor, view
// bounds and frustum planes. The device matrices themselves are kept in
// Graphics_Matrix.h.
//
// Main thread only.
#pragma once

#include <cstdint>

struct GR_D3D_Viewport {
  uint32_t x = 0, y = 0, width = 0, height = 0;
};

struct GR_D3D_ViewRectangle {
  float x = 0, y = 0, width = 0, height = 0, angle = 0;
};
struct GR_D3D_Bounds {
  float left = 0, top = 0, right = 0, bottom = 0;
};
extern GR_D3D_ViewRectangle GR_D3D_ViewRect;
extern GR_D3D_Bounds GR_D3D_ViewBounds;

// The 2D view's projection: orthographic, near 1, far 32000.
constexpr float kView2DNear = 1.0f;
constexpr float kView2DFar = 32000.0f;

// false without a device; otherwise begins the frame (GR_D3D_BeginScene).
bool Start_Frame();
// false without a device; otherwise ends the frame and, with present, presents it.
bool End_Frame(bool present);
void GR_D3D_BeginScene();
void GR_D3D_EndScene();
bool GR_D3D_FrameOpen();

void GR_D3D_SetViewPort(uint32_t x, uint32_t y, uint32_t width, uint32_t height);
void GR_D3D_ApplyViewport(uint32_t x, uint32_t y, uint32_t width, uint32_t height);
GR_D3D_Viewport GR_D3D_GetViewPort();          // as last set (the current viewport)
GR_D3D_Viewport GR_D3D_GetDeviceViewPort();    // as last applied to the device
void GR_D3D_SetScissor(uint32_t x, uint32_t y, uint32_t width, uint32_t height);
GR_D3D_Viewport GR_D3D_GetScissor();           // x, y, width, height

void GR_D3D_SetView2D(float x, float y, float width, float height, float angle);
// The view and projection matrices GR_D3D_SetView2D sets.
void GR_D3D_BuildView2D(float x, float y, float width, float height, float angle, float view[16], float projection[16]);
// True when the matrices are those of GR_D3D_SetView2D(0, 0, width, height, 0)
// with an identity world: a quad at (0, 0, width, height) covers the viewport.
bool GR_D3D_MatricesAreView2D(float width, float height);
void GR_D3D_SetViewBounds(float x, float y, float width, float height, float angle);
void GR_D3D_SetDrawingSize(uint32_t width, uint32_t height);
void GR_D3D_GetDrawingSize(uint32_t* width, uint32_t* height);
// The view rectangle and bounds a view and projection show (the inverses may be null).
void GR_D3D_ApplyViewFromMatrices(const float* view, const float* projection, const float* inverseView,
                                  const float* inverseViewProjection);
// The rectangle alone, a function of the four matrices (GR_D3D_ApplyViewRect applies it).
GR_D3D_ViewRectangle GR_D3D_ViewRectFromMatrices(const float* view, const float* projection, const float* inverseView,
                                                 const float* inverseViewProjection);
// Makes a rectangle the view rectangle, with its bounds.
void GR_D3D_ApplyViewRect(const GR_D3D_ViewRectangle& r);
// The six planes of the view and projection (worked out again after either changed).
const float* GR_D3D_GetFrustumPlanes();
void GR_D3D_ExtractFrustumPlanes(float* planes, const float* m);
