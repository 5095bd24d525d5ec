// Window-to-room mapping through the view-port records and the views' cameras.
#include "DU_Vodire/Files/Graphics/Graphics_WindowM.h"

#include <SDL2/SDL.h>

#include <cmath>

#include "DU_Vodire/Files/Graphics/Graphics_Support.h"
#include "DU_Vodire/Files/Graphics/Graphics_Surface.h"
#include "DU_Vodire/Files/IO/IO_InputMain.h"
#include "DU_Vodire/Files/IO/IO_InputState.h"
#include "DU_Vodire/Files/Room/Room_Class.h"
#include "DU_Vodire/Files/Room/Room_Main.h"

WindowGeometry g_WindowGeometry;
ViewPortMapping g_ViewPortMappings[kViewPortMappings];

namespace {

int32_t g_ActiveCount = 0;

// Rounds to the nearest integer, halves to even (the default rounding mode).
int32_t Nearest(float v) { return static_cast<int32_t>(std::nearbyint(v)); }

struct PortPoint {
  int32_t x, y;
};

// The application-surface pixel a window point falls on.
PortPoint PortOf(int32_t wx, int32_t wy) {
  const WindowGeometry& g = g_WindowGeometry;
  int32_t ox = 0, oy = 0;
  GR_Window_LetterboxOffsets(&ox, &oy);
  const float aw = static_cast<float>(GR_Surface_GetWidth(g_ApplicationSurface));
  const float ah = static_cast<float>(GR_Surface_GetHeight(g_ApplicationSurface));
  const float sx = aw / static_cast<float>(g.clientWidth - 2 * ox) / g.portScaleX;
  const float sy = ah / static_cast<float>(g.clientHeight - 2 * oy) / g.portScaleY;
  return {static_cast<int32_t>(std::trunc(static_cast<float>(wx - ox) * sx)),
          static_cast<int32_t>(std::trunc(static_cast<float>(wy - oy) * sy))};
}

// Active, visible in the current room, and drawing to the screen.
bool Qualifies(int32_t i) {
  const ViewPortMapping& m = g_ViewPortMappings[i];
  if (!m.active || m.surfaceId != -1 || i >= kRoomViewCount) return false;
  const CRoom* room = g_RunRoom;
  return room != nullptr && room->m_views[i] != nullptr && room->m_views[i]->m_visible;
}

bool PortContains(const ViewPortMapping& m, PortPoint p) {
  return m.portX <= static_cast<float>(p.x) && static_cast<float>(p.x) < m.portX + m.portWidth &&
         m.portY <= static_cast<float>(p.y) && static_cast<float>(p.y) < m.portY + m.portHeight;
}

}  // namespace

int32_t GR_View_ActiveMappingCount() { return g_ActiveCount; }

void GR_View_RecordMapping(int32_t view, float portX, float portY, float portWidth, float portHeight, float viewX,
                           float viewY, float viewWidth, float viewHeight, float angle, int32_t surfaceId,
                           int32_t cameraId) {
  if (static_cast<uint32_t>(view) >= kViewPortMappings) return;
  ViewPortMapping& m = g_ViewPortMappings[view];
  if (!m.active) ++g_ActiveCount;
  m = {1, viewX, viewY, viewWidth, viewHeight, portX, portY, portWidth, portHeight, angle, surfaceId, cameraId};
}

void GR_View_ClearMapping(int32_t view) {
  if (static_cast<uint32_t>(view) >= kViewPortMappings) return;
  if (g_ViewPortMappings[view].active) --g_ActiveCount;
  g_ViewPortMappings[view].active = 0;
}

void GR_Window_LetterboxOffsets(int32_t* ox, int32_t* oy) {
  *ox = *oy = 0;
  const WindowGeometry& g = g_WindowGeometry;
  if (!g.keepAspect || !g.applicationSurfaceEnabled) return;
  const float aw = static_cast<float>(GR_Surface_GetWidth(g_ApplicationSurface));
  const float ah = static_cast<float>(GR_Surface_GetHeight(g_ApplicationSurface));
  const float bw = static_cast<float>(g.backWidth), bh = static_cast<float>(g.backHeight);
  if (aw <= 0 || ah <= 0) return;
  if (bh > bw * ah / aw)
    *oy = Nearest((bh - bw * ah / aw) * 0.5f);
  else
    *ox = Nearest((bw - bh * aw / ah) * 0.5f);
}

void GR_View_WindowToRoom(int32_t view, int32_t wx, int32_t wy, int32_t* outX, int32_t* outY) {
  if (static_cast<uint32_t>(view) >= kViewPortMappings) return;
  const ViewPortMapping& m = g_ViewPortMappings[view];
  if (!m.active || m.portWidth == 0 || m.portHeight == 0) return;
  const PortPoint p = PortOf(wx, wy);
  int32_t x = p.x - static_cast<int32_t>(std::trunc(m.portX));
  int32_t y = p.y - static_cast<int32_t>(std::trunc(m.portY));
  if (CCamera* cam = g_CM.GetCamera(m.cameraId)) {
    if (cam->IsDirty()) cam->RebuildView();
    const float nx = static_cast<float>(x) / m.portWidth * 2.0f - 1.0f;
    const float ny = static_cast<float>(y) / m.portHeight * 2.0f - 1.0f;
    const float* M = cam->InvViewProjMat();
    x = static_cast<int32_t>(std::trunc(M[0] * nx + M[4] * ny + M[12] + 0.5f));
    y = static_cast<int32_t>(std::trunc(M[1] * nx + M[5] * ny + M[13] + 0.5f));
  }
  *outX = x;
  *outY = y;
}

void GR_Window_ToRoomPos(int32_t wx, int32_t wy, int32_t* outX, int32_t* outY) {
  const CRoom* room = g_RunRoom;
  bool any = false;
  for (int32_t i = 0; i < kViewPortMappings && room != nullptr; ++i) any = any || Qualifies(i);
  if (any) {
    const PortPoint p = PortOf(wx, wy);
    for (int32_t i = kViewPortMappings - 1; i >= 0; --i) {
      if (!Qualifies(i)) continue;
      GR_View_WindowToRoom(i, wx, wy, outX, outY);
      if (PortContains(g_ViewPortMappings[i], p)) return;
    }
    return;
  }
  int32_t ox = 0, oy = 0;
  GR_Window_LetterboxOffsets(&ox, &oy);
  const WindowGeometry& g = g_WindowGeometry;
  float k = 1.0f, m = 1.0f;
  if (room != nullptr) {
    k = static_cast<float>(room->m_width) / static_cast<float>(g.clientWidth - 2 * ox);
    m = static_cast<float>(room->m_height) / static_cast<float>(g.clientHeight - 2 * oy);
  }
  *outX = static_cast<int32_t>(std::trunc(static_cast<float>(wx - ox) * k));
  *outY = static_cast<int32_t>(std::trunc(static_cast<float>(wy - oy) * m));
}

int32_t GR_View_FindAtWindowPos(int32_t wx, int32_t wy) {
  if (g_RunRoom == nullptr) return -1;
  const PortPoint p = PortOf(wx, wy);
  for (int32_t i = kViewPortMappings - 1; i >= 0; --i)
    if (Qualifies(i) && PortContains(g_ViewPortMappings[i], p)) return i;
  return -1;
}

void GR_View_RoomToPort(int32_t view, float x, float y, int32_t* outX, int32_t* outY) {
  *outX = Nearest(x);
  *outY = Nearest(y);
  if (static_cast<uint32_t>(view) >= kViewPortMappings) return;
  const ViewPortMapping& m = g_ViewPortMappings[view];
  if (!m.active || m.viewWidth == 0 || m.viewHeight == 0) return;
  CCamera* cam = g_CM.GetCamera(m.cameraId);
  if (cam == nullptr) return;
  float V[16];
  cam->GetViewProjMat(V);
  const float w = V[3] * x + V[7] * y + V[15];
  const float nx = (V[0] * x + V[4] * y + V[12]) / w;
  const float ny = (V[1] * x + V[5] * y + V[13]) / w;
  *outX = static_cast<int32_t>(std::trunc((nx * 0.5f + 0.5f) * m.portWidth + m.portX));
  *outY = static_cast<int32_t>(std::trunc((ny * 0.5f + 0.5f) * m.portHeight + m.portY));
}

int32_t GR_Window_ViewMouseGetX(int32_t view) {
  int32_t x = 0, y = 0;
  GR_View_WindowToRoom(view, IO_GetDeviceMouseX(0), IO_GetDeviceMouseY(0), &x, &y);
  return x;
}
int32_t GR_Window_ViewMouseGetY(int32_t view) {
  int32_t x = 0, y = 0;
  GR_View_WindowToRoom(view, IO_GetDeviceMouseX(0), IO_GetDeviceMouseY(0), &x, &y);
  return y;
}
int32_t GR_Window_ViewsMouseGetX(int32_t device) {
  if (device > 9) return 0;
  if (g_RunRoom == nullptr) return IO_GetDeviceMouseX(device);
  int32_t x = 0, y = 0;
  GR_Window_ToRoomPos(IO_GetDeviceMouseX(device), IO_GetDeviceMouseY(device), &x, &y);
  return x;
}
int32_t GR_Window_ViewsMouseGetY(int32_t device) {
  if (device > 9) return 0;
  if (g_RunRoom == nullptr) return IO_GetDeviceMouseY(device);
  int32_t x = 0, y = 0;
  GR_Window_ToRoomPos(IO_GetDeviceMouseX(device), IO_GetDeviceMouseY(device), &x, &y);
  return y;
}

void GR_Window_SetMouseLocked(bool on) {
  if (g_IOMouseLock.on == on) return;
  IO_SetMouseLock(on);
  const int32_t slot = on ? 1 : GR_Window_CursorSlot(g_WindowGeometry.cursor);
  if (slot >= 0 && SDL_WasInit(SDL_INIT_VIDEO) != 0) SDL_ShowCursor(slot == 1 ? SDL_DISABLE : SDL_ENABLE);
}
bool GR_Window_GetMouseLocked() { return g_IOMouseLock.on; }

int32_t GR_Window_GetColour() { return static_cast<int32_t>(g_WindowGeometry.colour & 0xFFFFFF); }
void GR_Window_SetColour(int32_t colour) { g_WindowGeometry.colour = static_cast<uint32_t>(colour) | 0xFF000000u; }

int32_t GR_Window_CursorSlot(int32_t code) {
  switch (code) {
    case 0: case -2: return 0;
    case -1: case -5: return 1;
    case -3: return 2;
    case -4: return 3;
    case -6: return 4;
    case -7: return 5;
    case -8: return 6;
    case -9: return 7;
    case -10: return 8;
    case -11: return 9;
    case -12: case -21: return 10;
    case -19: return 12;
    case -22: return 14;
    default: return code <= -13 && code >= -18 ? 11 : -1;
  }
}
