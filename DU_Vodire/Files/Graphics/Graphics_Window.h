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
  bool fullscreenRequested = false;
  bool fullscreenInEffect = false;
};
extern WindowChanges g_WindowChanges;

// window_set_size: both above 0, else nothing; the size waits as the pending size.
void GR_Window_SetSize(int32_t width, int32_t height);
void GR_Window_SetFullscreen(bool on);
bool GR_Window_GetFullscreen();
int32_t GR_Window_GetWindowedWidth();
int32_t GR_Window_GetWindowedHeight();

// Applies a pending size or a change between fullscreen and windowed; true.
bool GR_D3D_ResizeWindow();
// Frees the surfaces' textures, resizes, clears to black and re-sends every render state; true.
bool GR_D3D_ResetDisplay();
// While the display-reset countdown runs: a pending size is applied to the window at once.
void GR_D3D_ApplyWindowSize();
