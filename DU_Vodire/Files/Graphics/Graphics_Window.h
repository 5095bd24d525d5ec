// Window and fullscreen changes, applied between frames: a requested client size
// waits as the pending size until the main loop applies it, switching to
// fullscreen remembers the windowed size and leaving it restores that size, and a
// display reset resizes the window and the swap chain, remakes the frame target
// and frees the surfaces (the engine makes the ones it needs again).
//
// Main thread only.
#pragma once

#include <cstdint>

struct WindowChanges {
  int32_t pendingWidth = -1, pendingHeight = -1;  // -1: none
  int32_t savedWidth = -1, savedHeight = -1;      // the windowed size before fullscreen
  int32_t windowedWidth = -1, windowedHeight = -1;
  bool keepPosition = false;
  bool resetRequested = false;  // the game asked for the display reset the countdown runs to
  bool fullscreenRequested = false;
  bool fullscreenInEffect = false;
};
extern WindowChanges g_WindowChanges;

// window_set_size: both above 0, else nothing. The size becomes the pending size;
// in windowed mode the display-reset countdown starts and the window takes the
// size at once (the swap chain follows when the countdown runs out).
void GR_Window_SetSize(int32_t width, int32_t height);
// Switching waits for the display reset; the windowed size is kept across fullscreen.
void GR_Window_SetFullscreen(bool on);
bool GR_Window_GetFullscreen();
int32_t GR_Window_GetWindowedWidth();
int32_t GR_Window_GetWindowedHeight();

// At room start and after a game load: the default drawing size becomes the
// current room's, the union of its visible view ports (from the origin, at least
// 8 x 8) with views on, else the room's size, capped to the client size.
void GR_Window_SizeToRoom();

// Applies a pending size or a change between fullscreen and windowed; true.
bool GR_D3D_ResizeWindow();
// Frees the surfaces' textures, resizes, clears to black and re-sends every render state; true.
bool GR_D3D_ResetDisplay();
// While the display-reset countdown runs: a pending size is applied to the window at once.
void GR_D3D_ApplyWindowSize();
void GR_D3D_ApplyPendingWindowSize();
bool GR_D3D_ResizeWindow_Call();
// One frame of the display-reset countdown, before the frame starts: above 1 the
// pending size is applied and the countdown goes down; at 1 the display is reset.
// A size the player dragged the window to becomes the pending size first; a size
// message that changes nothing (the echo of a size the game set) stops a countdown
// that only it started.
void GR_D3D_DisplayResetStep();
// Starts the countdown to a display reset (frames; 1: at the next frame).
void GR_D3D_RequestDisplayReset(int32_t frames);

// Display queries.
int32_t GR_Display_GetWidth();   // the display the window is on
int32_t GR_Display_GetHeight();
int32_t GR_Window_GetClientWidth();  // as the shared runner block keeps it
int32_t GR_Window_GetClientHeight();
// The monitor nearest the window; (0, 0, screen width, screen height) when unknown.
void GR_Display_GetMonitorRect(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom);
void GR_Display_GetMonitorSize(int32_t* width, int32_t* height);
int32_t GR_Display_GetMouseX();  // the cursor on the desktop
int32_t GR_Display_GetMouseY();
void GR_Display_SetMouse(int32_t x, int32_t y);  // only while the window is active
int32_t GR_Display_GetFrequency();  // the primary display's refresh rate, 0 when unknown

// Routes the window procedure's fullscreen switch (Alt+Enter), caption and cursor
// requests through the functions here (the renderer's start-up installs it).
void GR_Window_InstallDisplay();
