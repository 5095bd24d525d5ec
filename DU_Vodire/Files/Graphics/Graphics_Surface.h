// Surfaces: off-screen render targets known by small integer ids, each a colour
// texture page of a chosen format and (while surface depth is on) a depth page
// of the same size. This module owns the surface table, the id counter, the
// application surface's cached size, the current targets of the four stages and
// the surface target stack through which setting and resetting a target saves and
// restores the viewport, the view, the matrices and the active camera.
//
// Main thread only. Functions that look a surface up by id do nothing (or return
// the stated default) when the id has no surface.
#pragma once

#include <cstdint>
#include <vector>

class CCamera;
class IBitmap;

struct Surface {
  int32_t id = -1;
  int32_t colourPage = -1;
  int32_t depthPage = -1;
  int32_t width = 0;
  int32_t height = 0;
};

constexpr int32_t kApplicationSurfaceNone = static_cast<int32_t>(0xFEEEDEAD);
constexpr int32_t kSurfaceStackMax = 17;

extern int32_t g_ApplicationSurface;
extern int32_t g_ApplicationWidth, g_ApplicationHeight;
// The size the game's first application surface is made at (the game's own
// size from its header, set by the graphics start-up); -1 when none was set,
// and the window's size serves.
extern int32_t g_ApplicationStartWidth, g_ApplicationStartHeight;
extern bool g_SurfaceDepthEnabled;

int32_t GR_Surface_Create(int32_t width, int32_t height, int32_t id, uint32_t format);
void GR_Surface_Free(int32_t id, bool force);
void GR_Surface_FreeAllTextures();
// Game end: every record goes; the pages go with the page table.
void GR_Surface_ClearTable();
Surface* GR_Surface_ReleaseTextures(int32_t id);
bool GR_Surface_Resize(int32_t id, int32_t width, int32_t height);
Surface* GR_Surface_Get(int32_t id);
bool GR_Surface_Exists(int32_t id);
int32_t GR_Surface_Count();
std::vector<int32_t> GR_Surface_Ids();  // every surface's id, in id order
int32_t GR_Surface_GetWidth(int32_t id);
int32_t GR_Surface_GetHeight(int32_t id);
int32_t GR_Surface_GetTexture(int32_t id);
int32_t GR_Surface_GetDepthTexture(int32_t id);
uint32_t GR_Surface_GetFormat(int32_t id);
bool GR_Surface_HasDepth(int32_t id);
bool GR_Surface_IsValidFormat(uint32_t format);
const char* GR_Surface_FormatName(uint32_t format);
int32_t GR_Surface_FormatPixelSize(uint32_t format);

int32_t GR_Surface_GetTarget();
int32_t GR_Surface_GetTargetDepth();
int32_t GR_Surface_GetTargetExt(int32_t stage);
int32_t GR_Surface_StackDepth();
// Whether a surface set by a script is the render target: the stack holds more
// than the room draw's own application and view surfaces (any surface outside
// the pass).
bool GR_Surface_ScriptTargetSet();
bool GR_Surface_IsInTargetStack(int32_t id);
bool GR_Surface_SetTarget(int32_t stage, int32_t id, int32_t depthId);
bool GR_Surface_ResetTarget();
void GR_Surface_ForgetCamera(const CCamera* camera);

// The pixels of a rectangle of a surface (RGBA8 surfaces only), zero where the
// rectangle leaves the surface; out holds width x height x 4 bytes. False without
// a device, a surface, or for another format.
bool GR_Surface_ReadRect(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* out);

void GR_Surface_Draw(int32_t id, float x, float y);
void GR_Surface_DrawExt(int32_t id, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                        float alpha);
void GR_Surface_DrawStretched(int32_t id, float x, float y, float width, float height, uint32_t colour, float alpha);
void GR_Surface_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y,
                            float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                            float alpha);
bool GR_Surface_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y, float xscale,
                         float yscale, uint32_t colour, float alpha);
void GR_Surface_DrawTiled(int32_t id, float x, float y, float xscale, float yscale, bool tileH, bool tileV,
                          float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour,
                          float alpha);

// A camera made to show a rectangle (angle in degrees) and applied: a flat camera
// gets the orthographic view of it (from the camera state cache when the rectangle
// was set up before), a perspective one the perspective view whose plane z = 0
// shows it. Nothing for a null camera.
void GR_View_SetupCamera(float x, float y, float width, float height, float angle, CCamera* camera);
// The same for the default camera (the manager's own camera while there is none),
// which becomes the active camera; returns the camera that was active before.
CCamera* GR_View_SetupDefaultCamera(float x, float y, float width, float height, float angle);
// Every entry of the camera state cache free again (game restart, tests).
void GR_View_ClearCameraCache();
