// Window resizing and the switches to and from fullscreen, through SDL.
#include "DU_Vodire/Files/Graphics/Graphics_Window.h"

#include <SDL2/SDL.h>

#include "DU_Vodire/Files/Graphics/Graphics_Surface.h"
#include "DU_Vodire/Files/Graphics/Graphics_WindowM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_FunctionsM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/StateManagerM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/TexturesM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Win32/Window.h"

WindowChanges g_WindowChanges;

namespace {

// The size of the display the window is on (the current size when it cannot be read).
void DisplaySize(int32_t* w, int32_t* h) {
  SDL_Window* window = GR_D3D_Window();
  SDL_DisplayMode mode;
  const int index = window != nullptr ? SDL_GetWindowDisplayIndex(window) : 0;
  if (SDL_GetDesktopDisplayMode(index < 0 ? 0 : index, &mode) == 0 && mode.w > 0 && mode.h > 0) {
    *w = mode.w;
    *h = mode.h;
    return;
  }
  uint32_t cw = 0, ch = 0;
  GR_D3D_GetClientSize(&cw, &ch);
  *w = static_cast<int32_t>(cw);
  *h = static_cast<int32_t>(ch);
}

void StoreClientSize(int32_t w, int32_t h) {
  GR_D3D_SetClientSize(static_cast<uint32_t>(w), static_cast<uint32_t>(h));
  g_WindowGeometry.clientWidth = w;
  g_WindowGeometry.clientHeight = h;
  if (SharedRunnerBlock* b = g_pSharedRunnerBlock) {
    b->clientWidth = w;
    b->clientHeight = h;
  }
}

}  // namespace

void GR_Window_SetSize(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return;
  g_WindowChanges.pendingWidth = width;
  g_WindowChanges.pendingHeight = height;
  g_WindowChanges.keepPosition = true;
}

void GR_Window_SetFullscreen(bool on) {
  WindowChanges& c = g_WindowChanges;
  if (c.fullscreenRequested == on) return;
  if (on && !c.fullscreenInEffect) {
    uint32_t w = 0, h = 0;
    GR_D3D_GetClientSize(&w, &h);
    c.savedWidth = static_cast<int32_t>(w);
    c.savedHeight = static_cast<int32_t>(h);
  }
  c.fullscreenRequested = on;
  c.keepPosition = true;
  if (SharedRunnerBlock* b = g_pSharedRunnerBlock) b->fullscreenWanted = on ? 1 : 0;
}

bool GR_Window_GetFullscreen() { return g_WindowChanges.fullscreenRequested; }
int32_t GR_Window_GetWindowedWidth() { return g_WindowChanges.windowedWidth; }
int32_t GR_Window_GetWindowedHeight() { return g_WindowChanges.windowedHeight; }

bool GR_D3D_ResizeWindow() {
  WindowChanges& c = g_WindowChanges;
  GR_D3D_ClearVBlankFallback();
  SDL_Window* window = GR_D3D_Window();
  uint32_t cw = 0, ch = 0;
  GR_D3D_GetClientSize(&cw, &ch);
  const bool staying = c.fullscreenRequested && c.fullscreenInEffect;
  if (!c.fullscreenRequested && c.savedWidth > 0) {
    // Leaving fullscreen: the size from before it comes back unless another is pending.
    if (c.pendingWidth <= 0) {
      c.pendingWidth = c.savedWidth;
      c.pendingHeight = c.savedHeight;
    }
    c.savedWidth = c.savedHeight = -1;
  }
  int32_t w = staying || c.pendingWidth <= 0 ? static_cast<int32_t>(cw) : c.pendingWidth;
  int32_t h = staying || c.pendingHeight <= 0 ? static_cast<int32_t>(ch) : c.pendingHeight;
  if (c.fullscreenRequested) {
    if (c.pendingWidth > 0) {
      c.windowedWidth = c.pendingWidth;
      c.windowedHeight = c.pendingHeight;
    }
    if (!staying) {
      DisplaySize(&w, &h);
      if (window != nullptr) SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
      if (g_MainConsole != nullptr && !c.keepPosition) g_MainConsole->Output("Resizing fullscreen window...\n");
    }
    c.fullscreenInEffect = true;
  } else {
    if (c.fullscreenInEffect && window != nullptr) SDL_SetWindowFullscreen(window, 0);
    c.fullscreenInEffect = false;
    c.windowedWidth = w;
    c.windowedHeight = h;
    if (window != nullptr) {
      SDL_SetWindowSize(window, w, h);
      if (!c.keepPosition) {
        if (g_MainConsole != nullptr) g_MainConsole->Output("Resizing window...\n");
        SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
      }
    }
  }
  if (SharedRunnerBlock* b = g_pSharedRunnerBlock) b->swapChainFullscreen = c.fullscreenInEffect ? 1 : 0;
  StoreClientSize(w, h);
  GR_D3D_FlushBatch();
  if (window != nullptr) GR_D3D_CreateSwapChain(window, static_cast<uint32_t>(w), static_cast<uint32_t>(h),
                                                GR_D3D_WindowFlags());
  uint32_t bw = static_cast<uint32_t>(w), bh = static_cast<uint32_t>(h);
  GR_D3D_GetBackBufferSize(&bw, &bh);
  g_WindowGeometry.backWidth = bw > 0 ? static_cast<int32_t>(bw) : w;
  g_WindowGeometry.backHeight = bh > 0 ? static_cast<int32_t>(bh) : h;
  GR_D3D_RecreateFrameTarget();
  GR_D3D_SetDrawingSize(static_cast<uint32_t>(w), static_cast<uint32_t>(h));
  if (GR_D3D_Device != nullptr) GR_D3D_Clear(0xFF000000u, 1.0f, 0, kClearColour | kClearDepth | kClearStencil);
  if (!staying) c.pendingWidth = c.pendingHeight = -1;
  c.keepPosition = false;
  return true;
}

bool GR_D3D_ResetDisplay() {
  GR_Surface_FreeAllTextures();
  GR_D3D_ResizeWindow();
  if (GR_D3D_Device != nullptr) GR_D3D_Clear(0xFF000000u, 1.0f, 0, kClearColour | kClearDepth | kClearStencil);
  g_RenderStateManager.ForceApplyAll();
  return true;
}

void GR_D3D_ApplyWindowSize() {
  const WindowChanges& c = g_WindowChanges;
  if (c.fullscreenRequested || c.fullscreenInEffect || c.pendingWidth <= 0) return;
  if (SDL_Window* window = GR_D3D_Window()) SDL_SetWindowSize(window, c.pendingWidth, c.pendingHeight);
  GR_D3D_SetDrawingSize(static_cast<uint32_t>(c.pendingWidth), static_cast<uint32_t>(c.pendingHeight));
}
