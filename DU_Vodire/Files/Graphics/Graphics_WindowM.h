// The window geometry the mouse mapping needs, and the mapping of window (mouse)
// positions into room coordinates through the room's views and their cameras:
// the letterbox bars of a kept aspect ratio, the port scale of the visible views,
// and the 32 view-port mapping records the room draw fills each frame.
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
