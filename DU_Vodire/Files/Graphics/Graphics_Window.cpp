// Window resizing and the switches to and from fullscreen, through SDL.
#include "DU_Vodire/Files/Graphics/Graphics_Window.h"

#include <SDL2/SDL.h>

#include <algorithm>

#include "DU_Vodire/Files/Code/Code_World.h"
#include "DU_Vodire/Files/Graphics/Graphics_Surface.h"
#include "DU_Vodire/Files/Graphics/Graphics_WindowM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_FunctionsM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/StateManagerM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/TexturesM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "DU_Vodire/Files/Room/Room_Class.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "DU_Vodire/Win32/Window.h"
#include "drivers/window/window.h"

// Carries out window resizing and fullscreen switches, and answers queries about the display, the
// monitors and the desktop cursor. Requests are recorded in g_WindowChanges and start a countdown
// in g_DisplayState. GR_D3D_DisplayResetStep runs that countdown down frame by frame and ends it
// in GR_D3D_ResetDisplay, whose call to GR_D3D_ResizeWindow brings the window, the swap chain and
// the frame target to the new size. In windowed mode the window itself follows sooner, through
// GR_D3D_ApplyWindowSize. The client size stored by StoreClientSize is the one in effect, and the
// later steps compare against it to tell a real change from an echo.
WindowChanges g_WindowChanges;

namespace {

// The size of the display the window is on (the current size when it cannot be read).
void DisplaySize(int32_t* w, int32_t* h) {
  // Having no window and a failed index lookup (SDL answers below 0) both fall back to display 0.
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

// Keeps the copies of the client size in step: the renderer's, the one in g_WindowGeometry and,
// when the block exists, the shared runner block's. GR_D3D_ResizeWindow and
// GR_D3D_DisplayResetStep compare with the renderer's copy while GR_Window_GetClientWidth reads
// the block's, so writing one alone would make them disagree.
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
  WindowChanges& c = g_WindowChanges;
  int32_t cw = 0, ch = 0;
  const bool known = wnd::Get().Window() != 0 && wnd::Get().GetClientSize(&cw, &ch);
  if (wnd::Get().Window() == 0 && g_ReleaseConsole != nullptr) g_ReleaseConsole->Output("GetClientRect failed (%d)\n", 1400);
  // Stored before the early returns below. In fullscreen the size then stays pending, and leaving
  // fullscreen takes it in place of the saved one.
  c.pendingWidth = width;
  c.pendingHeight = height;
  if (known && cw == width && ch == height) return;
  if (c.fullscreenRequested) return;
  const int32_t countdown = g_DisplayState.resetCountdown;
  // A countdown at 1 is left alone, because restarting it would put off a reset due at the next
  // step; one longer than kDisplayResetFrames also runs on. Any other value, 0 included, starts
  // again from kDisplayResetFrames.
  if (countdown != 1 && countdown <= kDisplayResetFrames) GR_D3D_RequestDisplayReset(kDisplayResetFrames);
  c.keepPosition = true;
  GR_D3D_ApplyWindowSize();
}

void GR_Window_SetFullscreen(bool on) {
  WindowChanges& c = g_WindowChanges;
  if (c.fullscreenRequested == on) return;
  // The size is saved only while the window is really windowed. If fullscreen is switched off and
  // on again before the reset has run, the back buffer still has the display's size, and the
  // windowed size saved earlier must survive.
  if (on && !c.fullscreenInEffect) {
    uint32_t w = 0, h = 0;
    GR_D3D_GetBackBufferSize(&w, &h);
    if (w == 0 || h == 0) GR_D3D_GetClientSize(&w, &h);
    c.savedWidth = static_cast<int32_t>(w);
    c.savedHeight = static_cast<int32_t>(h);
  }
  c.fullscreenRequested = on;
  if (SharedRunnerBlock* b = g_pSharedRunnerBlock) {
    b->fullscreenWanted = on ? 1 : 0;
    if (b->borderlessFullscreen != 0) {
      // Borderless fullscreen is a restyled window the resize then sizes.
      GR_Window_Restyle(on ? b->borderlessStyle : b->windowedStyle);
      return;
    }
  }
  GR_D3D_RequestDisplayReset(kDisplayResetFrames);
  c.keepPosition = true;
}

bool GR_Window_GetFullscreen() { return g_WindowChanges.fullscreenRequested; }
int32_t GR_Window_GetWindowedWidth() { return g_WindowChanges.windowedWidth; }
int32_t GR_Window_GetWindowedHeight() { return g_WindowChanges.windowedHeight; }

// Fullscreen is the window system's fullscreen on the window's own display
// (SDL's desktop fullscreen): it takes the display's size, places the window and
// brings back the windowed style, position and icons when it ends, so the steps
// of restyling and centring by hand are the window layer's here; a window that
// does not keep its position is centred on its display by the same layer.
bool GR_D3D_ResizeWindow() {
  WindowChanges& c = g_WindowChanges;
  GR_D3D_ClearVBlankFallback();
  SDL_Window* window = GR_D3D_Window();
  uint32_t cw = 0, ch = 0;
  GR_D3D_GetClientSize(&cw, &ch);
  // True when fullscreen was already applied and is still wanted: the client size is then kept, a
  // pending size stays pending, and only the swap chain and its targets are remade.
  const bool staying = c.fullscreenRequested && c.fullscreenInEffect;
  if (!c.fullscreenRequested && c.savedWidth > 0) {
    // Leaving fullscreen: the size from before it comes back unless another is pending.
    if (c.pendingWidth <= 0) {
      c.pendingWidth = c.savedWidth;
      c.pendingHeight = c.savedHeight;
    }
    // The saved size is good for one return from fullscreen; left in place, it would come back at
    // each later windowed resize that has no pending size.
    c.savedWidth = c.savedHeight = -1;
  }
  // With a client size of 640 x 480, a pending 800 x 600 gives 800 x 600 and no pending size gives
  // 640 x 480. These are the windowed sizes; entering fullscreen replaces them with the display's
  // below.
  int32_t w = staying || c.pendingWidth <= 0 ? static_cast<int32_t>(cw) : c.pendingWidth;
  int32_t h = staying || c.pendingHeight <= 0 ? static_cast<int32_t>(ch) : c.pendingHeight;
  if (staying || (w == static_cast<int32_t>(cw) && h == static_cast<int32_t>(ch))) c.keepPosition = true;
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
    // Fullscreen ends before the new size is set, since SDL keeps a fullscreen window at the
    // display's size.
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
  if (!c.fullscreenRequested) {
    // Stored ahead of GR_Window_KeepOnScreen, so that a read of the client size during that call
    // gives the new one. The store further down covers fullscreen as well.
    StoreClientSize(w, h);
    GR_Window_KeepOnScreen();
  }
  if (SharedRunnerBlock* b = g_pSharedRunnerBlock) b->swapChainFullscreen = c.fullscreenInEffect ? 1 : 0;
  StoreClientSize(w, h);
  // Drawing still batched goes out before the swap chain is replaced.
  GR_D3D_FlushBatch();
  if (window != nullptr) GR_D3D_CreateSwapChain(window, static_cast<uint32_t>(w), static_cast<uint32_t>(h),
                                                GR_D3D_WindowFlags());
  // Starts from the window size, and a back buffer size of 0 is replaced by it too, so
  // g_WindowGeometry does not record an empty back buffer.
  uint32_t bw = static_cast<uint32_t>(w), bh = static_cast<uint32_t>(h);
  GR_D3D_GetBackBufferSize(&bw, &bh);
  g_WindowGeometry.backWidth = bw > 0 ? static_cast<int32_t>(bw) : w;
  g_WindowGeometry.backHeight = bh > 0 ? static_cast<int32_t>(bh) : h;
  GR_D3D_RecreateFrameTarget();
  GR_D3D_SetDrawingSize(static_cast<uint32_t>(w), static_cast<uint32_t>(h));
  if (GR_D3D_Device != nullptr) GR_D3D_Clear(0xFF000000u, 1.0f, 0, kClearColour | kClearDepth | kClearStencil);
  // While fullscreen stays on, the pending size is kept for the return to windowed mode; otherwise
  // it has just been used up.
  if (!staying) c.pendingWidth = c.pendingHeight = -1;
  // Holds for one resize only: the next one centres the window unless its request sets the flag
  // again or the size is unchanged.
  c.keepPosition = false;
  return true;
}

void GR_Window_SizeToRoom() {
  const CRoom* room = g_RunRoom;
  if (room == nullptr) return;
  int32_t width = room->m_width, height = room->m_height;
  if (room->m_enableViews) {
    // Two visible ports, 640 x 480 at (0, 0) and 320 x 480 at (640, 0), give max(8, 640, 960) =
    // 960 by 480. With no visible view the size stays 8 x 8.
    width = height = 8;
    for (const RoomView* view : room->m_views) {
      if (view == nullptr || !view->m_visible) continue;
      width = std::max(width, view->m_portX + view->m_portWidth);
      height = std::max(height, view->m_portY + view->m_portHeight);
    }
  }
  // The cap to the client size, and nothing when the size is the one drawn at.
  GR_D3D_SetDrawingSize(static_cast<uint32_t>(std::max(width, 0)), static_cast<uint32_t>(std::max(height, 0)));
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
  // The pending size is not cleared here, nor is the stored client size changed: this may run on
  // several frames of the countdown, and GR_D3D_ResizeWindow still needs the pending size at the
  // end.
  if (c.fullscreenRequested || c.fullscreenInEffect || c.pendingWidth <= 0) return;
  // The window keeps its top-left corner.
  if (SDL_Window* window = GR_D3D_Window()) SDL_SetWindowSize(window, c.pendingWidth, c.pendingHeight);
  GR_D3D_SetDrawingSize(static_cast<uint32_t>(c.pendingWidth), static_cast<uint32_t>(c.pendingHeight));
}

void GR_D3D_ApplyPendingWindowSize() { GR_D3D_ApplyWindowSize(); }
bool GR_D3D_ResizeWindow_Call() { return GR_D3D_ResizeWindow(); }

void GR_D3D_DisplayResetStep() {
  GR_DisplayState& s = g_DisplayState;
  WindowChanges& c = g_WindowChanges;
  if (s.sizeChanged && !c.fullscreenRequested && !c.fullscreenInEffect) {
    // The player resized the window: the swap chain follows the client size the
    // window has now (size messages of a fullscreen switch may arrive late and stale).
    int32_t w = s.requestedWidth, h = s.requestedHeight;
    // The window's present size overrides the size from the message; the requested values serve
    // only when there is no window to ask.
    if (wnd::Get().Window() != 0) wnd::Get().GetClientSize(&w, &h);
    uint32_t cw = 0, ch = 0;
    GR_D3D_GetClientSize(&cw, &ch);
    if (w > 0 && h > 0 && (static_cast<uint32_t>(w) != cw || static_cast<uint32_t>(h) != ch)) {
      c.pendingWidth = w;
      c.pendingHeight = h;
      c.keepPosition = true;
    } else if (!c.resetRequested) {
      s.resetCountdown = 0;  // the echo of a size already in effect
    }
  }
  // The size message is used up even in fullscreen, where it was ignored, so it cannot take effect
  // after the switch back.
  s.sizeChanged = false;
  s.requestedWidth = s.requestedHeight = -1;
  // A countdown of 3 applies the pending size on two steps (3 to 2, 2 to 1) and resets the display
  // on the third; at 0 nothing happens.
  if (s.resetCountdown > 1) {
    GR_D3D_ApplyWindowSize();
    --s.resetCountdown;
  } else if (s.resetCountdown == 1) {
    // Cleared before the reset runs, so a new request made during it is not wiped out afterwards.
    s.resetCountdown = 0;
    c.resetRequested = false;
    s.resizeInProgress = true;
    GR_D3D_ResetDisplay();
    s.resizeInProgress = false;
  }
}

// Replaces a countdown already running, whether the new one is shorter or longer. The
// resetRequested flag keeps a size echo from cancelling it in GR_D3D_DisplayResetStep.
void GR_D3D_RequestDisplayReset(int32_t frames) {
  g_DisplayState.resetCountdown = frames;
  g_WindowChanges.resetRequested = true;
}

// ---------------------------------------------------------------- display queries

int32_t GR_Display_GetWidth() {
  int32_t w = 0, h = 0;
  DisplaySize(&w, &h);
  return w;
}
int32_t GR_Display_GetHeight() {
  int32_t w = 0, h = 0;
  DisplaySize(&w, &h);
  return h;
}

int32_t GR_Window_GetClientWidth() { return g_pSharedRunnerBlock->clientWidth; }
int32_t GR_Window_GetClientHeight() { return g_pSharedRunnerBlock->clientHeight; }

void GR_Display_GetMonitorRect(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
  wnd::Driver& d = wnd::Get();
  // The primary screen is written first, so the early return and a failed monitor search both
  // leave a usable rectangle.
  const wnd::Rect screen = d.PrimaryScreen();
  *left = *top = 0;
  *right = screen.Width();
  *bottom = screen.Height();
  if (d.Window() == 0) return;
  MonitorRecord* records = nullptr;
  const wnd::Point o = d.ClientOrigin();
  int32_t w = 0, h = 0;
  d.GetClientSize(&w, &h);
  // This call takes the edges of the client area, the search after it takes origin and size: a 640
  // x 480 client area at (100, 50) is passed as 100, 50, 740, 530 here and as 100, 50, 640, 480
  // there.
  const int32_t n = GR_Display_GetMonitorRects(o.x, o.y, o.x + w, o.y + h, &records);
  const int32_t i = GR_Display_FindMonitorForRect(o.x, o.y, w, h, n, records, true);
  if (i >= 0) {
    *left = static_cast<int32_t>(records[i].left);
    *top = static_cast<int32_t>(records[i].top);
    *right = static_cast<int32_t>(records[i].right);
    *bottom = static_cast<int32_t>(records[i].bottom);
  }
  // The records belong to this function once the query has filled them in; the edges were copied
  // out above, so nothing points into them any more.
  MM_FREE(records);
}

void GR_Display_GetMonitorSize(int32_t* width, int32_t* height) {
  int32_t l, t, r, b;
  GR_Display_GetMonitorRect(&l, &t, &r, &b);
  *width = r - l;
  *height = b - t;
}

int32_t GR_Display_GetMouseX() { return wnd::Get().GlobalMousePosition().x; }
int32_t GR_Display_GetMouseY() { return wnd::Get().GlobalMousePosition().y; }

void GR_Display_SetMouse(int32_t x, int32_t y) {
  if (g_pSharedRunnerBlock->hasFocus == 0) return;
  wnd::Get().WarpMouseGlobal(x, y);
}

int32_t GR_Display_GetFrequency() { return wnd::Get().RefreshRate(); }

// ---------------------------------------------------------------- the window procedure's requests

namespace {

// Passes the window procedure's requests on to the same functions the built-ins call, so Alt+Enter
// goes through the same saved size and countdown as a script's switch. It holds no state of its
// own.
class RendererDisplay final : public IWindowDisplay {
 public:
  void SetFullscreen(bool on) override { GR_Window_SetFullscreen(on); }
  void SetCaption(const char* text, bool force) override { GR_Window_SetCaption(text, force); }
  void SetCursor(int32_t code) override { GR_Window_SetCursor(code); }
};

RendererDisplay g_RendererDisplay;

}  // namespace

void GR_Window_InstallDisplay() {
  // The window procedure keeps a pointer to this object, which lasts as long as the program
  // because it is a global.
  Window_SetDisplay(&g_RendererDisplay);
  // The cursor code starts at 0, or at -1 when the game hides the cursor.
  g_WindowGeometry.cursor = g_DisplayState.cursorSetting == -1 ? -1 : 0;
  // The caption the shell set when it made the window becomes the kept copy.
  if (wnd::Get().Window() != 0) GR_Window_SetCaption(wnd::Get().Title().c_str(), true);
}
