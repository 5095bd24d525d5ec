// The renderer's side of the game window: its size and position, border and
// fullscreen state, caption, colour and cursor, the monitors it lies on, and the
// mapping of window (mouse) positions into room coordinates through the room's
// views and their cameras: the letterbox bars of a kept aspect ratio, the port
// scale of the visible views, and the 32 view-port mapping records the room draw
// fills each frame. Size changes that need the swap chain wait for the display
// reset (Graphics_Window.h).
//
// Main thread only.
#pragma once

#include <cstdint>

struct ViewPortMapping {
  uint8_t active = 0;
  float viewX = 0, viewY = 0, viewWidth = 0, viewHeight = 0;
  float portX = 0, portY = 0, portWidth = 0, portHeight = 0;
  float angle = 0;
  int32_t surfaceId = -1;
  int32_t cameraId = -1;
};
constexpr int32_t kViewPortMappings = 32;

// What the mapping reads of the window, the back buffer and the application surface.
struct WindowGeometry {
  int32_t clientWidth = 0, clientHeight = 0;
  int32_t backWidth = 0, backHeight = 0;
  bool keepAspect = false;
  bool applicationSurfaceEnabled = true;
  float portScaleX = 1.0f, portScaleY = 1.0f;
  uint32_t colour = 0xFF000000u;  // alpha always 255
  int32_t cursor = 0;
};
extern WindowGeometry g_WindowGeometry;
extern ViewPortMapping g_ViewPortMappings[kViewPortMappings];
int32_t GR_View_ActiveMappingCount();

void GR_View_RecordMapping(int32_t view, float portX, float portY, float portWidth, float portHeight, float viewX,
                           float viewY, float viewWidth, float viewHeight, float angle, int32_t surfaceId,
                           int32_t cameraId);
void GR_View_ClearMapping(int32_t view);

// The letterbox bars' sizes (left/right ox, top/bottom oy).
void GR_Window_LetterboxOffsets(int32_t* ox, int32_t* oy);
void GR_View_WindowToRoom(int32_t view, int32_t wx, int32_t wy, int32_t* outX, int32_t* outY);
void GR_Window_ToRoomPos(int32_t wx, int32_t wy, int32_t* outX, int32_t* outY);
int32_t GR_View_FindAtWindowPos(int32_t wx, int32_t wy);
void GR_View_RoomToPort(int32_t view, float x, float y, int32_t* outX, int32_t* outY);

// Device 0's mouse through one view; a device's mouse through the views (0 for a
// device above 9; the raw position without a room). mouse_x and mouse_y read these.
int32_t GR_Window_ViewMouseGetX(int32_t view);
int32_t GR_Window_ViewMouseGetY(int32_t view);
int32_t GR_Window_ViewsMouseGetX(int32_t device);
int32_t GR_Window_ViewsMouseGetY(int32_t device);
// window_mouse_set_locked: the input subsystem measures relative movement while
// locked; the cursor is hidden while locked and shows the current code's cursor after.
void GR_Window_SetMouseLocked(bool on);
bool GR_Window_GetMouseLocked();

int32_t GR_Window_GetColour();
void GR_Window_SetColour(int32_t colour);
// The slot of the 16 cursor slots a cursor code shows, -1 for a code that changes nothing.
int32_t GR_Window_CursorSlot(int32_t code);

// The client and back-buffer sizes and the keep-aspect option, from the display
// layer (the room draw calls it each frame; a resize calls it too).
void GR_Window_SyncGeometry();

// Window size, position and style. Sizes are client sizes in pixels.
int32_t GR_Window_GetWidth();   // 0, after "GetClientRect failed (%d)\n", without a window
int32_t GR_Window_GetHeight();
int32_t GR_Window_GetX();       // the client area's top-left on the desktop
int32_t GR_Window_GetY();
void GR_Window_SetPosition(int32_t x, int32_t y);  // windowed only
void GR_Window_SetRectangle(int32_t x, int32_t y, int32_t width, int32_t height);
void GR_Window_Center();
void GR_Window_Minimise();
void GR_Window_Restore();
void GR_Window_SetMinWidth(int32_t v);
void GR_Window_SetMaxWidth(int32_t v);
void GR_Window_SetMinHeight(int32_t v);
void GR_Window_SetMaxHeight(int32_t v);
bool GR_Window_GetShowBorder();
void GR_Window_SetShowBorder(bool show);
// The window gets a new style, keeping its client area; the display is reset after it.
void GR_Window_Restyle(uint32_t style);
bool GR_Window_GetBorderlessFullscreen();
void GR_Window_SetBorderlessFullscreen(bool on);
// Moves the window next to the nearest monitor when it overlaps none.
void GR_Window_KeepOnScreen();

// Caption: set only when forced or when the game does not start in fullscreen;
// GR_Window_GetCaption is null before any caption was set.
void GR_Window_SetCaption(const char* text, bool force);
const char* GR_Window_GetCaption();
// Cursor codes of the cursor table (GR_Window_CursorSlot); a code not in the
// table is stored but changes nothing on screen.
int32_t GR_Window_GetCursor();
void GR_Window_SetCursor(int32_t code);

// Device 0's raw mouse in client pixels; moving the cursor there (window active only).
int32_t GR_Window_GetMouseX();
int32_t GR_Window_GetMouseY();
void GR_Window_SetMousePos(int32_t x, int32_t y);
int32_t GR_Window_GetMouseDeltaX();
int32_t GR_Window_GetMouseDeltaY();

// One attached monitor: the part of a given rectangle on it (all 0 when the
// rectangle misses it), then the monitor's own rectangle (desktop coordinates).
struct MonitorRecord {
  double visibleLeft, visibleTop, visibleRight, visibleBottom;
  double left, top, right, bottom;
};
// The records of the attached monitors for the rectangle; the caller frees *out
// with MM_FREE (an array is handed out even for no monitor).
int32_t GR_Display_GetMonitorRects(double left, double top, double right, double bottom, MonitorRecord** out);
// The monitor the rectangle overlaps most (the first on ties); else, with nearest,
// the closest one; else -1.
int32_t GR_Display_FindMonitorForRect(double x, double y, double width, double height, int32_t count,
                                      const MonitorRecord* records, bool nearest);
