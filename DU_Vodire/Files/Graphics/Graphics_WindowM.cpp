// The window's geometry, style, caption and cursor through the window layer, the
// monitors, and window-to-room mapping through the view-port records and the
// views' cameras.
#include "DU_Vodire/Files/Graphics/Graphics_WindowM.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "DU_Vodire/Files/Graphics/Graphics_Support.h"
#include "DU_Vodire/Files/Graphics/Graphics_Surface.h"
#include "DU_Vodire/Files/IO/IO_InputState.h"
#include "DU_Vodire/Files/Room/Room_Class.h"
#include "DU_Vodire/Files/Room/Room_Main.h"
#include "DU_Vodire/Files/Graphics/Graphics_Window.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "DU_Vodire/Win32/CommandLine.h"
#include "DU_Vodire/Win32/Window.h"
#include "drivers/window/window.h"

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

// Makes a cursor slot current on screen (only while the show-cursor option is on);
// a negative slot changes nothing.
void ShowCursorSlot(int32_t slot) {
  if (slot < 0) return;
  g_Window.currentCursor = slot;
  if (!g_WindowStartup.showCursorOption) return;
  wnd::Driver& d = wnd::Get();
  d.SetCursorShape(slot);
  d.ShowCursor(slot != wnd::kCursorNone && slot != wnd::kCursorNone2);
}

char* g_Caption = nullptr;

bool HasWindow() { return wnd::Get().Window() != 0; }

void ClientSize(int32_t* w, int32_t* h) {
  *w = *h = 0;
  if (HasWindow()) {
    wnd::Get().GetClientSize(w, h);
    return;
  }
  uint32_t cw = 0, ch = 0;
  GR_D3D_GetClientSize(&cw, &ch);
  *w = static_cast<int32_t>(cw);
  *h = static_cast<int32_t>(ch);
}

bool FullscreenRequested() { return g_pSharedRunnerBlock != nullptr && g_pSharedRunnerBlock->fullscreenWanted != 0; }

}  // namespace

void GR_Window_SyncGeometry() {
  WindowGeometry& g = g_WindowGeometry;
  uint32_t w = 0, h = 0;
  GR_D3D_GetClientSize(&w, &h);
  if (w > 0 && h > 0) {
    g.clientWidth = static_cast<int32_t>(w);
    g.clientHeight = static_cast<int32_t>(h);
  }
  w = h = 0;
  GR_D3D_GetBackBufferSize(&w, &h);
  g.backWidth = w > 0 ? static_cast<int32_t>(w) : g.clientWidth;
  g.backHeight = h > 0 ? static_cast<int32_t>(h) : g.clientHeight;
  g.keepAspect = GR_D3D_GetKeepAspect();
}

// ---------------------------------------------------------------- size, position, style

int32_t GR_Window_GetWidth() {
  if (!HasWindow() && GR_D3D_Device == nullptr) {
    if (g_ReleaseConsole != nullptr) g_ReleaseConsole->Output("GetClientRect failed (%d)\n", 1400);
    return 0;
  }
  int32_t w, h;
  ClientSize(&w, &h);
  return w;
}

int32_t GR_Window_GetHeight() {
  int32_t w, h;
  ClientSize(&w, &h);
  return h;
}

int32_t GR_Window_GetX() { return HasWindow() ? wnd::Get().ClientOrigin().x : 0; }
int32_t GR_Window_GetY() { return HasWindow() ? wnd::Get().ClientOrigin().y : 0; }

void GR_Window_SetPosition(int32_t x, int32_t y) {
  if (FullscreenRequested() || g_CommandLine.wallpaper || !HasWindow()) return;
  int32_t w, h;
  ClientSize(&w, &h);
  wnd::Get().SetWindowRect({x, y, x + w, y + h});
}

void GR_Window_SetRectangle(int32_t x, int32_t y, int32_t width, int32_t height) {
  GR_Window_SetPosition(x, y);
  GR_Window_SetSize(width, height);
  g_WindowChanges.keepPosition = true;
}

void GR_Window_Center() {
  if (FullscreenRequested() || g_CommandLine.wallpaper || !HasWindow()) return;
  wnd::Driver& d = wnd::Get();
  const wnd::Rect outer = d.GetWindowRect();
  const wnd::Point origin = d.ClientOrigin();
  int32_t w, h;
  ClientSize(&w, &h);
  const int32_t left = (GR_Display_GetWidth() - outer.Width()) / 2;
  const int32_t top = (GR_Display_GetHeight() - outer.Height()) / 2;
  const int32_t x = left + (origin.x - outer.left), y = top + (origin.y - outer.top);
  d.SetWindowRect({x, y, x + w, y + h});
}

void GR_Window_Minimise() { wnd::Get().Show(wnd::ShowCommand::Minimize); }
void GR_Window_Restore() { wnd::Get().Show(wnd::ShowCommand::Restore); }

// The window procedure applies the limits (as the frame's track sizes) at the next pump.
void GR_Window_SetMinWidth(int32_t v) { g_pSharedRunnerBlock->minimumWidth = v; }
void GR_Window_SetMaxWidth(int32_t v) { g_pSharedRunnerBlock->maximumWidth = v; }
void GR_Window_SetMinHeight(int32_t v) { g_pSharedRunnerBlock->minimumHeight = v; }
void GR_Window_SetMaxHeight(int32_t v) { g_pSharedRunnerBlock->maximumHeight = v; }

bool GR_Window_GetShowBorder() {
  const SharedRunnerBlock& b = *g_pSharedRunnerBlock;
  return b.currentStyle == b.windowedStyle;
}

// A new style keeps the client area where it is; the display is reset after it.
void GR_Window_Restyle(uint32_t style) {
  GR_D3D_RequestDisplayReset(kDisplayResetFrames);
  if (!HasWindow()) return;
  wnd::Driver& d = wnd::Get();
  const wnd::Point o = d.ClientOrigin();
  int32_t w, h;
  ClientSize(&w, &h);
  d.SetStyle(style | wnd::WS_VISIBLE);
  d.SetWindowRect({o.x, o.y, o.x + w, o.y + h});
}

void GR_Window_SetShowBorder(bool show) {
  SharedRunnerBlock& b = *g_pSharedRunnerBlock;
  const uint32_t style = show ? b.windowedStyle : b.borderlessStyle;
  if (style == b.currentStyle) return;
  b.currentStyle = g_DisplayState.currentStyle = style;
  if (!FullscreenRequested()) GR_Window_Restyle(style);
}

bool GR_Window_GetBorderlessFullscreen() { return g_pSharedRunnerBlock->borderlessFullscreen != 0; }
void GR_Window_SetBorderlessFullscreen(bool on) { g_pSharedRunnerBlock->borderlessFullscreen = on ? 1 : 0; }

void GR_Window_KeepOnScreen() {
  if (!HasWindow()) return;
  const wnd::Point o = wnd::Get().ClientOrigin();
  int32_t x = o.x, y = o.y;
  const int32_t w = g_pSharedRunnerBlock->clientWidth, h = g_pSharedRunnerBlock->clientHeight;
  MonitorRecord* records = nullptr;
  const int32_t n = GR_Display_GetMonitorRects(x, y, x + w, y + h, &records);
  if (n > 0 && GR_Display_FindMonitorForRect(x, y, w, h, n, records, false) < 0) {
    const int32_t i = GR_Display_FindMonitorForRect(x, y, w, h, n, records, true);
    const MonitorRecord& m = records[i];
    if (m.left > x + w)
      x = static_cast<int32_t>(m.left);
    else if (x > m.right)
      x = static_cast<int32_t>(m.right) - w;
    if (m.top > y + h)
      y = static_cast<int32_t>(m.top);
    else if (y > m.bottom)
      y = static_cast<int32_t>(m.bottom) - h;
    GR_Window_SetPosition(x, y);
    GR_Window_SetSize(w, h);
    g_WindowChanges.keepPosition = true;
  }
  MM_FREE(records);
}

// ---------------------------------------------------------------- caption and cursor

void GR_Window_SetCaption(const char* text, bool force) {
  // A game that starts in fullscreen shows no caption unless the shell forces one.
  if (!force && (g_WindowStartup.headerOptions & kHeaderFullscreen) != 0) return;
  if (text == nullptr) text = "";
  const size_t n = std::strlen(text);
  char* copy = static_cast<char*>(MM_ALLOC(n + 1));
  std::memcpy(copy, text, n + 1);
  MM_FREE(g_Caption);
  g_Caption = copy;
  wnd::Get().SetTitle(copy);
}

const char* GR_Window_GetCaption() { return g_Caption; }

int32_t GR_Window_GetCursor() { return g_WindowGeometry.cursor; }

void GR_Window_SetCursor(int32_t code) {
  g_WindowGeometry.cursor = code;
  g_DisplayState.cursorSetting = code == -1 ? -1 : 0;
  ShowCursorSlot(g_IOMouseLock.on ? 1 : GR_Window_CursorSlot(code));
}

// ---------------------------------------------------------------- mouse

int32_t GR_Window_GetMouseX() { return IO_GetDeviceMouseX(0); }
int32_t GR_Window_GetMouseY() { return IO_GetDeviceMouseY(0); }

void GR_Window_SetMousePos(int32_t x, int32_t y) {
  if (g_pSharedRunnerBlock->hasFocus == 0 || !HasWindow()) return;
  const wnd::Point o = wnd::Get().ClientOrigin();
  wnd::Get().WarpMouseGlobal(o.x + x, o.y + y);
}

int32_t GR_Window_GetMouseDeltaX() { return g_IOState.frame.mouseDeltaX; }
int32_t GR_Window_GetMouseDeltaY() { return g_IOState.frame.mouseDeltaY; }

// ---------------------------------------------------------------- monitors

int32_t GR_Display_GetMonitorRects(double left, double top, double right, double bottom, MonitorRecord** out) {
  int32_t primary = 0;
  const std::vector<wnd::Rect> monitors = wnd::Get().Monitors(&primary);
  const size_t n = monitors.size();
  auto* records = static_cast<MonitorRecord*>(MM_ALLOC(sizeof(MonitorRecord) * (n > 0 ? n : 1)));
  std::memset(static_cast<void*>(records), 0, sizeof(MonitorRecord) * (n > 0 ? n : 1));
  for (size_t i = 0; i < n; ++i) {
    const wnd::Rect& m = monitors[i];
    MonitorRecord& r = records[i];
    r.left = m.left;
    r.top = m.top;
    r.right = m.right;
    r.bottom = m.bottom;
    if (right > r.left && r.right > left && bottom > r.top && r.bottom > top) {
      r.visibleLeft = std::max(left, r.left);
      r.visibleTop = std::max(top, r.top);
      r.visibleRight = std::min(right, r.right);
      r.visibleBottom = std::min(bottom, r.bottom);
    }
  }
  *out = records;
  return static_cast<int32_t>(n);
}

int32_t GR_Display_FindMonitorForRect(double x, double y, double width, double height, int32_t count,
                                      const MonitorRecord* records, bool nearest) {
  if (count <= 0 || records == nullptr) return -1;
  int32_t best = -1, closest = -1;
  double bestArea = -1, closestDistance = 0;
  for (int32_t i = 0; i < count; ++i) {
    const MonitorRecord& m = records[i];
    const bool touches = !(m.left > x + width || x > m.right || m.top > y + height || y > m.bottom);
    if (touches) {
      const double area = (std::min(x + width, m.right) - std::max(x, m.left)) *
                          (std::min(y + height, m.bottom) - std::max(y, m.top));
      if (area > bestArea) bestArea = area, best = i;
      continue;
    }
    const double dx = std::max({m.left - (x + width), x - m.right, 0.0});
    const double dy = std::max({m.top - (y + height), y - m.bottom, 0.0});
    const double distance = std::sqrt(dx * dx + dy * dy);
    if (closest < 0 || distance < closestDistance) closestDistance = distance, closest = i;
  }
  if (best >= 0) return best;
  return nearest ? closest : -1;
}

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

// A view that is not mapped this frame gives the raw window position.
int32_t GR_Window_ViewMouseGetX(int32_t view) {
  int32_t x = IO_GetDeviceMouseX(0), y = IO_GetDeviceMouseY(0);
  GR_View_WindowToRoom(view, IO_GetDeviceMouseX(0), IO_GetDeviceMouseY(0), &x, &y);
  return x;
}
int32_t GR_Window_ViewMouseGetY(int32_t view) {
  int32_t x = IO_GetDeviceMouseX(0), y = IO_GetDeviceMouseY(0);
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
  ShowCursorSlot(on ? 1 : GR_Window_CursorSlot(g_WindowGeometry.cursor));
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
