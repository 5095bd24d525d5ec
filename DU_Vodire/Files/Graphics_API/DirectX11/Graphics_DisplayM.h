// The renderer's device, immediate context and the swap chain of the game window:
// start-up (GR_D3D_Init), the once-per-frame presentation (GR_D3D_Present) that
// copies the frame target onto the back buffer with one quad, device loss and
// rebuild, release at game end, and the one reporter of failed device results.
//
// Vertical-blank pacing: Linux gives no wait on an output's vertical blank, so
// the output wait is never available; the first wait logs the fallback message
// and pacing is left to the main loop's sleeps and SDL's swap interval.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "drivers/gpu/gpu.h"

struct SDL_Window;

extern gpu::Device* GR_D3D_Device;    // null before start-up and after shutdown
extern gpu::Context* GR_D3D_Context;
extern gpu::SwapChain* GR_D3D_SwapChain;
extern bool GR_D3D_DeviceLost;        // set by a device-removed report; cleared by device creation
extern bool GR_D3D_GraphicsReady;

// The game's option flags passed to GR_D3D_Init.
enum GR_D3D_WindowFlags : uint32_t {
  kWindowFlagFullscreen = 0x1,
  kWindowFlagVsync = 0x2,
  kWindowFlagInterpolate = 0x8,
  kWindowFlagKeepAspect = 0x10,
  kWindowFlagBorderless = 0x4000,
};

// Start-up on the game window: device, swap chain, frame target, white textures,
// built-in shaders, the first clear, viewport and 2D view at the drawing size
// (width and height capped to the window's client size). false when no device
// could be made (the failure has been reported).
bool GR_D3D_Init(SDL_Window* window, uint32_t width, uint32_t height, uint32_t flags);
bool GR_D3D_InitDisplay(SDL_Window* window, uint32_t width, uint32_t height, uint32_t flags);
bool GR_D3D_CreateDevice();
void GR_D3D_CreateSwapChain(SDL_Window* window, uint32_t width, uint32_t height, uint32_t flags);
bool GR_D3D_Present();
// 1 when no wait was made (the frame is late, vsync waiting is not configured or
// unavailable), 0 after a wait.
uint8_t GR_D3D_WaitForVBlank();
void GR_D3D_BlitToBackBuffer();
void GR_D3D_RecreateDevice();
void GR_D3D_Shutdown();
void GR_D3D_End();
void GR_D3D_SetAALevel(uint32_t samples);
uint32_t GR_D3D_GetAALevel();
// The anti-aliasing levels the device supports, found when the display started:
// a bit set of the sample counts 2, 4, 8 and 16 usable for colour and depth
// targets (0 before the display started).
uint32_t GR_D3D_GetAASupport();
void GR_D3D_SetVsync(bool on);
void GR_D3D_SetSwapInterval(int32_t interval);  // the main loop's pacing choice
bool GR_D3D_ShadersSupported();
void GR_D3D_PrepareForDialog();
void GR_D3D_DisplayShutdown();
uint32_t GR_D3D_PresentCount();
// The graphics adapter's description, read when the device is made (the system
// built-ins report it).
const gpu::AdapterDesc& GR_D3D_AdapterDesc();
// The desktop size of the output that shows the window, read when the device and
// the swap chain are made; 0 x 0 without a video layer.
void GR_D3D_GetDisplaySize(uint32_t* width, uint32_t* height);

gpu::RenderTargetView* GR_D3D_BackBufferView();
void GR_D3D_GetBackBufferSize(uint32_t* width, uint32_t* height);
void GR_D3D_GetClientSize(uint32_t* width, uint32_t* height);
// The drawing size (GR_D3D_SetDrawingSize in Graphics_FunctionsM.h sets it with its effects).
void GR_D3D_StoreDrawingSize(uint32_t width, uint32_t height);
// The window's client size as the display layer keeps it (the frame target and a
// resized swap chain take it); the window itself is not touched.
void GR_D3D_SetClientSize(uint32_t width, uint32_t height);
SDL_Window* GR_D3D_Window();      // null when drawing off-screen only
// The game's keep-aspect option (letterboxing), as passed to GR_D3D_Init.
bool GR_D3D_GetKeepAspect();
uint32_t GR_D3D_WindowFlags();
void GR_D3D_ClearVBlankFallback();
void GR_D3D_GetDrawingSize(uint32_t* width, uint32_t* height);

// Reports a failed result: does nothing when hr is not negative or the device is
// known to be lost. Otherwise formats
//   "Win32 function failed: HRESULT: 0x%x\n\nCall: %s at line %d in file %s"
// with the file name from its last '\' or '/' on; a device-removed result sets
// GR_D3D_DeviceLost and appends "\nDevice lost - reason: 0x%x\n" with the device's
// removed reason. The text is shown in a message box, except when the reason is
// itself device-removed: then it only goes to the runner console. The program
// carries on.
void GR_D3D_CheckResult(gpu::HResult hr, const char* callText, int line, const char* file);
#define GR_D3D_CHECK(hr, callText) GR_D3D_CheckResult((hr), (callText), __LINE__, __FILE__)

// The message box of the shell (ShowMessageBox), installed by the program's
// start-up. Until then (tools, tests) the text goes to the runner console.
extern void (*g_GR_D3D_ShowMessageBox)(const char* text);
