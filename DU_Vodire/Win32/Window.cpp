// Window state, the shared runner block's defaults, the built-in input and
// display hand-offs, window creation and destruction, the pause event, and the
// live-wallpaper mouse hook and frame timer.
#include "DU_Vodire/Win32/Window.h"

#include <algorithm>
#include <cstring>

#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Win32/CommandLine.h"

// ---------------------------------------------------------------------------
// Shared runner block.
namespace {
SharedRunnerBlock MakeDefaults() {
  SharedRunnerBlock b;
  std::memset(&b, 0, sizeof b);
  b.clientWidth = 640;
  b.clientHeight = 480;
  b.outerWidth = 640;
  b.outerHeight = 480;
  b.savedWindowedWidth = -1;
  b.savedWindowedHeight = -1;
  b.minimumWidth = -1;
  b.maximumWidth = -1;
  b.minimumHeight = -1;
  b.maximumHeight = -1;
  b.hasFocus = 1;
  return b;
}
SharedRunnerBlock s_ownBlock = MakeDefaults();
}  // namespace

const SharedRunnerBlock kSharedRunnerBlockDefaults = MakeDefaults();
SharedRunnerBlock* g_pSharedRunnerBlock = &s_ownBlock;

void SharedRunnerBlock_ResetToDefaults() {
  s_ownBlock = kSharedRunnerBlockDefaults;
  g_pSharedRunnerBlock = &s_ownBlock;
}

// ---------------------------------------------------------------------------
// Runner-wide window data.
WindowStartup g_WindowStartup;
GR_DisplayState g_DisplayState;
WindowState g_Window;
int (*g_WindowRunMainLoopStep)() = nullptr;
bool (*g_WindowWallpaperOccluded)() = nullptr;

void Window_ClearTouchPointers() {
  for (auto& t : IO_TouchPointerTable) t = {0, 0, 0, 0, -1};
}

void Window_ResetState() { g_Window = WindowState{}; }

// ---------------------------------------------------------------------------
// Display hand-off.
namespace {
IWindowDisplay s_builtinDisplay;
IWindowDisplay* s_display = nullptr;
std::string s_caption;
}  // namespace

IWindowDisplay& Window_GetDisplay() { return s_display ? *s_display : s_builtinDisplay; }
void Window_SetDisplay(IWindowDisplay* display) { s_display = display; }

bool IWindowDisplay::GetFullscreen() { return g_pSharedRunnerBlock->fullscreenWanted != 0; }
bool IWindowDisplay::GetBorderlessFullscreen() { return g_pSharedRunnerBlock->borderlessFullscreen != 0; }
bool IWindowDisplay::SwapChainFullscreen() { return g_pSharedRunnerBlock->swapChainFullscreen != 0; }

// Fullscreen is realised as a desktop-sized borderless window; the swap chain
// follows through a display reset with the new client size.
void IWindowDisplay::SetFullscreen(bool on) {
  SharedRunnerBlock& b = *g_pSharedRunnerBlock;
  wnd::Driver& d = wnd::Get();
  if (on == (b.fullscreenWanted != 0)) return;
  if (on) {
    int32_t w = 0, h = 0;
    if (d.GetClientSize(&w, &h) && w > 0 && h > 0) {
      g_DisplayState.savedWindowedWidth = b.savedWindowedWidth = w;
      g_DisplayState.savedWindowedHeight = b.savedWindowedHeight = h;
    }
    d.SetFullscreen(wnd::FullscreenMode::Desktop);
    b.fullscreenWanted = 1;
    b.borderlessFullscreen = 1;
  } else {
    d.SetFullscreen(wnd::FullscreenMode::Windowed);
    b.fullscreenWanted = 0;
    b.borderlessFullscreen = 0;
    int32_t w = g_DisplayState.savedWindowedWidth, h = g_DisplayState.savedWindowedHeight;
    if (w > 0 && h > 0 && d.Window()) {
      wnd::Point o = d.ClientOrigin();
      d.SetWindowRect({o.x, o.y, o.x + w, o.y + h});
    }
    if (!s_caption.empty()) d.SetTitle(s_caption);
  }
  g_DisplayState.sizeChanged = true;
  g_DisplayState.requestedWidth = -1;
  g_DisplayState.requestedHeight = -1;
  g_DisplayState.resetCountdown = kDisplayResetFrames;
}

int32_t IWindowDisplay::GetWidth() {
  int32_t w = 0;
  return wnd::Get().GetClientSize(&w, nullptr) ? w : 0;
}

int32_t IWindowDisplay::GetHeight() {
  int32_t h = 0;
  return wnd::Get().GetClientSize(nullptr, &h) ? h : 0;
}

void IWindowDisplay::SetCaption(const char* text, bool force) {
  s_caption = text ? text : "";
  if (force || !GetFullscreen()) wnd::Get().SetTitle(s_caption);
}

void IWindowDisplay::SetCursor(int32_t code) {
  if (code < 0 || code >= wnd::kCursorCount) return;
  g_Window.currentCursor = code;
  g_DisplayState.cursorSetting = wnd::CursorCodeToSystemCursor(code) < 0 ? -1 : 0;
  wnd::Driver& d = wnd::Get();
  d.SetCursorShape(g_WindowStartup.showCursorOption ? code : static_cast<int32_t>(wnd::kCursorNone));
  d.ShowCursor(g_WindowStartup.showCursorOption && g_DisplayState.cursorSetting == 0);
}

// ---------------------------------------------------------------------------
// Driver start-up.
bool Window_InitDriver(bool headless) {
  auto sdl = wnd::MakeSdlDriver();
  if (sdl->Init(headless)) {
    wnd::Set(std::move(sdl));
    return true;
  }
  g_ReleaseConsole->Output("Unable to start the window system (%s); running without a window\n",
                           sdl->LastError().c_str());
  wnd::Set(wnd::MakeNullDriver()).Init(headless);
  return false;
}

// ---------------------------------------------------------------------------
// Window_Create.
namespace {

// Single-precision ratio arithmetic, truncated; a zero or negative divisor
// leaves the value as it is.
int32_t ScaleTruncated(int32_t value, int32_t numerator, int32_t denominator) {
  if (denominator <= 0) return value;
  float r = static_cast<float>(numerator) / static_cast<float>(denominator) * static_cast<float>(value);
  return static_cast<int32_t>(r);
}

// The monitor the wallpaper covers: "span" the union of all monitors, an index
// within the list that monitor, anything else the primary monitor.
wnd::Rect ChooseMonitor(const std::vector<wnd::Rect>& monitors, int32_t primary, const wnd::Rect& fallback) {
  if (monitors.empty()) return fallback;
  if (g_CommandLine.monitor == MonitorChoice::Span) {
    wnd::Rect u = monitors.front();
    for (const auto& m : monitors) {
      u.left = std::min(u.left, m.left);
      u.top = std::min(u.top, m.top);
      u.right = std::max(u.right, m.right);
      u.bottom = std::max(u.bottom, m.bottom);
    }
    return u;
  }
  int32_t n = static_cast<int32_t>(monitors.size());
  if (g_CommandLine.monitor == MonitorChoice::Index && g_CommandLine.monitorIndex >= 0 &&
      g_CommandLine.monitorIndex < n)
    return monitors[g_CommandLine.monitorIndex];
  return monitors[(primary >= 0 && primary < n) ? primary : 0];
}

}  // namespace

void Window_Create(int32_t width, int32_t height) {
  wnd::Driver& d = wnd::Get();
  SharedRunnerBlock& b = *g_pSharedRunnerBlock;
  const wnd::FrameMetrics metrics = d.Metrics();
  const bool wallpaper = g_CommandLine.wallpaper;
  const uint32_t opts = g_WindowStartup.headerOptions;
  const bool keepAspect = (opts & kHeaderKeepAspectRatio) != 0;
  const bool firstStart = g_WindowStartup.firstStart;

  // The gamepad slots are made by the input layer's start-up (it lies above the
  // window, and makes them before the window is created).
  g_Window.monitorOriginX = g_Window.monitorOriginY = 0;
  if (wallpaper) {
    // There is no desktop layer for a window to join here: the wallpaper window
    // is created without a parent.
    g_ReleaseConsole->Output("Live wallpaper: no desktop host window on this platform, creating a normal window\n");
    g_Window.desktopHost = 0;
    g_Window.iconViewHolder = 0;
    g_Window.monitors = d.Monitors(&g_Window.primaryMonitor);
  }

  const wnd::Rect screen = d.PrimaryScreen();
  int32_t screenW = screen.Width(), screenH = screen.Height();
  int32_t headerW = width, headerH = height;
  uint32_t creationStyle;

  if (firstStart) {
    if (wallpaper) {
      wnd::Rect m = ChooseMonitor(g_Window.monitors, g_Window.primaryMonitor, screen);
      g_Window.monitorOriginX = m.left;
      g_Window.monitorOriginY = m.top;
      width = screenW = headerW = m.Width();
      height = screenH = headerH = m.Height();
      g_WindowStartup.headerWindowWidth = headerW;
      g_WindowStartup.headerWindowHeight = headerH;
    } else if (width > screenW) {
      if (keepAspect) height = ScaleTruncated(height, screenW, width);
      width = screenW;
    }
    int32_t allowance = (wallpaper || (opts & kHeaderBorderless)) ? 0 : 2 * metrics.frameAllowanceY + metrics.caption;
    int32_t available = screenH - allowance;
    if (height > available) {
      if (keepAspect) width = ScaleTruncated(width, available, height);
      height = available;
    }
    // A window of no width or height cannot be created: one pixel at least.
    if (width < 1) width = 1;
    if (height < 1) height = 1;
    b.clientWidth = b.outerWidth = width;
    b.clientHeight = b.outerHeight = height;
    g_DisplayState.appSurfaceOffsetX = g_DisplayState.appSurfaceOffsetY = 0;

    b.windowedStyle = (opts & kHeaderSizeable) ? kWindowStyleSizeable : kWindowStyleFixed;
    b.borderlessStyle = kWindowStyleBorderless;
    b.currentStyle = (wallpaper || (opts & kHeaderBorderless)) ? b.borderlessStyle : b.windowedStyle;
    creationStyle = (wallpaper || (opts & kHeaderFullscreen)) ? kWindowStyleFullscreen : b.currentStyle;
    if (creationStyle == kWindowStyleFullscreen) {
      g_DisplayState.savedWindowedWidth = b.savedWindowedWidth = headerW;
      g_DisplayState.savedWindowedHeight = b.savedWindowedHeight = headerH;
    }
    b.creationStyle = creationStyle;
    g_DisplayState.displayWidth = headerW;
    g_DisplayState.displayHeight = headerH;
  } else {
    width = b.clientWidth > 0 ? b.clientWidth : 1;
    height = b.clientHeight > 0 ? b.clientHeight : 1;
    b.outerWidth = width;
    b.outerHeight = height;
    g_DisplayState.appSurfaceOffsetX = g_DisplayState.appSurfaceOffsetY = 0;
    g_DisplayState.displayWidth = g_WindowStartup.headerWindowWidth = width;
    g_DisplayState.displayHeight = g_WindowStartup.headerWindowHeight = height;
    creationStyle = b.creationStyle;
  }
  g_DisplayState.currentStyle = b.currentStyle;
  g_DisplayState.windowedStyle = b.windowedStyle;
  g_DisplayState.borderlessStyle = b.borderlessStyle;

  // A program file here carries no icon resources: the icon is an image file
  // beside the program, read for both sizes (the desktop scales it). Without
  // it the window keeps the desktop's default icon.
  for (void** icon : {&g_Window.largeIcon, &g_Window.smallIcon}) {
    if (*icon != nullptr) d.FreeIcon(*icon);
    *icon = g_WindowStartup.iconFile.empty() ? nullptr : d.LoadIcon(g_WindowStartup.iconFile);
  }
  if (g_Window.largeIcon == nullptr) g_ReleaseConsole->Output("Unable to load icon\n");
  if (g_Window.smallIcon == nullptr) g_ReleaseConsole->Output("Unable to load small icon\n");

  wnd::WindowDesc desc;
  desc.style = creationStyle;
  desc.exStyle = wallpaper ? wnd::WS_EX_LAYERED : 0;
  desc.width = width;
  desc.height = height;
  desc.hidden = g_CommandLine.headless;
  desc.sdlFlags = g_WindowStartup.extraSdlWindowFlags;
  if (firstStart) {
    wnd::Rect client{(screenW - width) / 2, (screenH - height) / 2, 0, 0};
    client.right = client.left + width;
    client.bottom = client.top + height;
    g_VerboseConsole->Output("AdjustWindowRectEx\n");
    wnd::Rect outer = wnd::AdjustWindowRect(client, creationStyle, metrics);
    int32_t x = (screenW - outer.Width()) / 2 + g_Window.monitorOriginX;
    int32_t y = (screenH - outer.Height()) / 2 + g_Window.monitorOriginY;
    b.outerWidth = outer.Width();
    b.outerHeight = outer.Height();
    b.windowX = x;
    b.windowY = y;
    desc.x = x + (client.left - outer.left);
    desc.y = y + (client.top - outer.top);
    g_Window.classStyle = kClassStyleParentDC;
  } else {
    g_DisplayState.savedWindowedWidth = b.savedWindowedWidth;
    g_DisplayState.savedWindowedHeight = b.savedWindowedHeight;
    wnd::Rect client{b.windowX, b.windowY, b.windowX + width, b.windowY + height};
    g_VerboseConsole->Output("AdjustWindowRectEx\n");
    wnd::Rect outer = wnd::AdjustWindowRect(client, creationStyle, metrics);
    b.outerWidth = outer.Width();
    b.outerHeight = outer.Height();
    desc.x = client.left;
    desc.y = client.top;
    g_Window.classStyle = kClassStyleRedraw;
    // The block's position and size place the re-created window, which is shown
    // at once: the window layer keeps no placement record to apply and has no
    // cloaking for the first frame to lift.
  }
  // A fullscreen start (not the wallpaper) opens as a desktop-sized borderless window.
  if (!wallpaper && creationStyle == kWindowStyleFullscreen && (firstStart || b.fullscreenWanted)) {
    desc.fullscreen = wnd::FullscreenMode::Desktop;
    b.fullscreenWanted = 1;
    b.borderlessFullscreen = 1;
  }
  g_VerboseConsole->Output("RegisterClassEx\n");
  g_VerboseConsole->Output("CreateWindowEx\n");
  // Every new window's own first size message is the one that is ignored.
  g_Window.firstSize = true;
  g_Window.sizing = false;
  g_Window.captureCount = 0;
  wnd::Handle h = d.CreateWindow(desc, Window_Proc);
  if (!h) {
    g_ReleaseConsole->Output("Failed to create mainwindow\n");
    return;
  }
  b.windowHandle = h;

  g_Window.mainWindow = h;
  Window_GetDisplay().SetCaption(g_WindowStartup.caption.c_str(), true);
  // There is no console window of its own to give the icons to.
  d.SetIcon(g_Window.largeIcon, true);
  d.SetIcon(g_Window.smallIcon, false);

  if ((opts & kHeaderShowCursor) && g_WindowStartup.showCursorOption) {
    g_Window.currentCursor = wnd::kCursorArrow;
    d.SetCursorShape(wnd::kCursorArrow);
    d.ShowCursor(true);
    g_DisplayState.cursorSetting = 0;
  } else {
    g_Window.currentCursor = wnd::kCursorNone;
    d.ShowCursor(false);
    g_DisplayState.cursorSetting = -1;
  }
  for (int i = 0; i < wnd::kCursorCount; ++i) g_Window.cursorTable[i] = wnd::CursorCodeToSystemCursor(i);
  g_Window.cursorTableLoaded = true;
}

// ---------------------------------------------------------------------------
// Destruction and bringing to front.
void Window_Destroy(wnd::Handle window) {
  wnd::Driver& d = wnd::Get();
  if (window && window == d.Window()) d.DestroyWindow();
  if (g_Window.hookInstalled) {
    g_Window.frameTimerCreated = false;
    g_Window.hookInstalled = false;
  }
  if (window == g_Window.mainWindow) g_Window.mainWindow = 0;
}

void Window_BringToFront() {
  if (!g_Window.mainWindow) return;
  wnd::Driver& d = wnd::Get();
  d.Show(wnd::ShowCommand::ShowDefault);
  d.BringToFront();
}

// ---------------------------------------------------------------------------
// Pause event.
void PauseEvent_Register() { g_Window.pauseRequested = true; }

void PauseEvent_Update() {
  if (g_Window.pauseRequested) {
    g_MainConsole->Output("Pause event has been registered for this frame\n");
    g_Window.pauseRegistered = true;
    g_Window.pauseRequested = false;
  } else if (g_Window.pauseRegistered) {
    g_MainConsole->Output("Pause event has been unregistered\n");
    g_Window.pauseRegistered = false;
  }
}

// ---------------------------------------------------------------------------
// Mouse hook and frame timer. A system-wide low-level mouse hook does not exist
// on this platform: the request is logged and refused, hook mode stays off and
// the main loop keeps its own pacing.
void Window_SetMouseHook(bool on) {
  if (on) {
    if (g_Window.hookInstalled) return;
    g_ReleaseConsole->Output("#######!!!!!####### Hooking Mouse Input\n");
    g_ReleaseConsole->Output("Unable to hook mouse input: no system-wide mouse hook on this platform\n");
    return;
  }
  if (!g_Window.hookInstalled) return;
  g_Window.hookInstalled = false;
  g_Window.frameTimerCreated = false;
  g_Window.hookMode = false;
}

int64_t Window_FrameTimerDueTime(double fps) {
  int64_t rate = fps >= 1.0 && fps < 1e9 ? static_cast<int64_t>(fps) : 1;
  return -(10000000 / rate);
}

void Window_ArmFrameTimer() {
  // Without a hook there is never a frame timer to arm.
  if (!g_Window.frameTimerCreated) return;
}

bool Window_RectsCovered(const std::vector<wnd::Rect>& monitors, const wnd::Rect& window,
                         const std::vector<wnd::Rect>& others) {
  auto empty = [](const wnd::Rect& r) { return r.right <= r.left || r.bottom <= r.top; };
  std::vector<wnd::Rect> visible;
  for (const wnd::Rect& m : monitors) {
    const wnd::Rect r{std::max(m.left, window.left), std::max(m.top, window.top), std::min(m.right, window.right),
                      std::min(m.bottom, window.bottom)};
    if (!empty(r)) visible.push_back(r);
  }
  for (const wnd::Rect& c : others) {
    if (empty(c)) continue;
    std::vector<wnd::Rect> left;
    for (const wnd::Rect& r : visible) {
      if (c.left >= r.right || c.right <= r.left || c.top >= r.bottom || c.bottom <= r.top) {
        left.push_back(r);
        continue;
      }
      // The parts of r outside c: a band above, a band below, and the two sides
      // of the rows between.
      const int32_t top = std::max(r.top, c.top), bottom = std::min(r.bottom, c.bottom);
      const wnd::Rect parts[] = {{r.left, r.top, r.right, top},
                                 {r.left, bottom, r.right, r.bottom},
                                 {r.left, top, std::max(r.left, c.left), bottom},
                                 {std::min(r.right, c.right), top, r.right, bottom}};
      for (const wnd::Rect& p : parts)
        if (!empty(p)) left.push_back(p);
    }
    visible.swap(left);
    if (visible.empty()) break;
  }
  return visible.empty();
}

bool Window_WallpaperCovered() {
  if (!g_Window.mainWindow) return false;
  wnd::Driver& d = wnd::Get();
  return Window_RectsCovered(g_Window.monitors, d.GetWindowRect(), d.OtherTopLevelWindows());
}

void Window_FrameTimerRoutine() {
  if (g_WindowRunMainLoopStep) g_WindowRunMainLoopStep();
  Window_ArmFrameTimer();
}

int64_t Window_MouseHookProc(int32_t code, uint64_t wParam, int32_t pointX, int32_t pointY) {
  if (code == 0 && g_Window.mainWindow && !(g_WindowWallpaperOccluded && g_WindowWallpaperOccluded())) {
    Window_Proc(g_Window.mainWindow, static_cast<uint32_t>(wParam), 0,
                wnd::MakeLParam(pointX - g_Window.monitorOriginX, pointY - g_Window.monitorOriginY));
  }
  return 0;
}
