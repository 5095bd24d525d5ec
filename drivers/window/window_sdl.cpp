// SDL back end: a real window, SDL events turned into window messages, the
// clipboard and message boxes.
#include <SDL2/SDL.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include "drivers/window/window.h"

namespace wnd {
namespace {

// Buttons come from the SDL mask passed in, while Shift and Control come from the driver's own key
// state. A left click with Ctrl held gives MK_LBUTTON | MK_CONTROL.
uint64_t MouseKeyFlags(uint32_t sdlButtons, const Driver& d) {
  uint64_t mk = 0;
  if (sdlButtons & SDL_BUTTON_LMASK) mk |= MK_LBUTTON;
  if (sdlButtons & SDL_BUTTON_RMASK) mk |= MK_RBUTTON;
  if (sdlButtons & SDL_BUTTON_MMASK) mk |= MK_MBUTTON;
  if (sdlButtons & SDL_BUTTON_X1MASK) mk |= MK_XBUTTON1;
  if (sdlButtons & SDL_BUTTON_X2MASK) mk |= MK_XBUTTON2;
  if (d.KeyDown(VK_SHIFT)) mk |= MK_SHIFT;
  if (d.KeyDown(VK_CONTROL)) mk |= MK_CONTROL;
  return mk;
}

// The character message a key sends besides its key message (keys that type
// no text): Backspace, Tab, Enter and Escape, and Ctrl+letter control codes.
uint32_t ControlCharacter(int32_t vk, bool ctrl) {
  switch (vk) {
    case VK_BACK: return ctrl ? 0x7F : 0x08;
    // Ctrl+Tab yields 0, which TranslateKey takes as no character to post.
    case VK_TAB: return ctrl ? 0 : 0x09;
    case VK_RETURN: return ctrl ? 0x0A : 0x0D;
    case VK_ESCAPE: return 0x1B;
    default: break;
  }
  // Letters map to their place in the alphabet, so Ctrl+C gives 'C' - 'A' + 1 = 3.
  if (ctrl && vk >= VK_A && vk <= VK_Z) return static_cast<uint32_t>(vk - VK_A + 1);
  return 0;
}

// Holds one window at a time: window_ is its handle, with 0 meaning none, and sdl_ is the SDL side
// of it. PumpEvents drains SDL's queue through Translate, whose helpers post messages for the
// window. SendMessage is used instead where the procedure must have run before the next line, as
// for WM_DESTROY and WM_GETMINMAXINFO.
class SdlDriver final : public Driver {
 public:
  ~SdlDriver() override { Shutdown(); }
  const char* Name() const override { return "sdl"; }

  bool Init(bool headless) override {
    // A repeated Init succeeds without doing anything, so the first call's headless choice stays.
    if (initialised_) return true;
    headless_ = headless;
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // Without this, closing the last window would bring an SDL_QUIT besides its close event, and
    // Translate turns both into WM_CLOSE.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    if (headless) {
      // Headless runs never open anything on a desktop.
      SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
      if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        // The dummy driver is the second choice when offscreen cannot start. Override priority
        // lets both choices win over a driver named in the environment.
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "dummy", SDL_HINT_OVERRIDE);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return Fail();
      }
    } else if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      return Fail();
    }
    // The choice made for a headless start must not outlive it.
    if (headless) SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    initialised_ = true;
    // Typed text reaches the window through SDL_TEXTINPUT events, which arrive only while text
    // input is on.
    SDL_StartTextInput();
    return true;
  }

  void Shutdown() override {
    if (!initialised_) return;
    // The window goes first, so its procedure gets WM_DESTROY while video still runs. Cursors
    // follow, and the subsystem they were made in goes last.
    if (window_) DestroyWindow();
    for (auto& c : cursors_) {
      if (c) SDL_FreeCursor(c);
      c = nullptr;
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    initialised_ = false;
  }

  Rect PrimaryScreen() override {
    SDL_Rect r;
    // Before Init, or when the query fails, callers still get a usable 1024 x 768 rectangle.
    // Otherwise it is the primary display's size placed at the origin.
    if (!initialised_ || SDL_GetDisplayBounds(PrimaryDisplay(), &r) != 0) return {0, 0, 1024, 768};
    return {0, 0, r.w, r.h};
  }

  std::vector<Rect> Monitors(int32_t* primaryIndex) override {
    std::vector<Rect> out;
    if (primaryIndex) *primaryIndex = 0;
    if (!initialised_) return out;
    int n = SDL_GetNumVideoDisplays();
    int primary = PrimaryDisplay();
    for (int i = 0; i < n; ++i) {
      SDL_Rect r;
      if (SDL_GetDisplayBounds(i, &r) != 0) continue;
      // The index counts entries in the result, not SDL displays, because displays without bounds
      // are skipped. If display 0 fails and display 1 is the primary, the index is 0.
      if (i == primary && primaryIndex) *primaryIndex = static_cast<int32_t>(out.size());
      out.push_back({r.x, r.y, r.x + r.w, r.y + r.h});
    }
    return out;
  }

  Handle CreateWindow(const WindowDesc& d, WindowProc proc) override {
    if (!initialised_) {
      lastError_ = "video not initialised";
      return 0;
    }
    // The old window gets its WM_DESTROY through its own procedure, so this has to happen before
    // proc_ is replaced.
    if (window_) DestroyWindow();
    uint32_t flags = d.sdlFlags | (d.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN);
    if (d.style & WS_THICKFRAME) flags |= SDL_WINDOW_RESIZABLE;
    if (Borderless(d.style)) flags |= SDL_WINDOW_BORDERLESS;
    if (d.fullscreen == FullscreenMode::Desktop) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (d.fullscreen == FullscreenMode::Exclusive) flags |= SDL_WINDOW_FULLSCREEN;
    int w = d.width > 0 ? d.width : 1, h = d.height > 0 ? d.height : 1;
    sdl_ = SDL_CreateWindow(d.title.c_str(), d.x, d.y, w, h, flags);
    if (!sdl_) {
      Fail();
      return 0;
    }
    style_ = d.style;
    fullscreen_ = d.fullscreen;
    // These match a window without limits, so ApplySizeLimits calls SDL only once the procedure
    // answers something tighter.
    limits_[0] = limits_[1] = 1;
    limits_[2] = limits_[3] = kNoLimit;
    bordersUnsupported_ = false;
    window_ = SDL_GetWindowID(sdl_);
    // The handle must not be 0, since 0 marks "no window" throughout the class.
    if (!window_) window_ = 1;
    proc_ = proc;
    // Remembering the size here keeps a later SIZE_CHANGED with the same numbers from reporting it
    // again. The handle and the procedure are already set, so the WM_SIZE sent next has a receiver
    // before the caller even has the handle.
    SDL_GetWindowSize(sdl_, &lastW_, &lastH_);
    SendMessage(WM_SIZE, SIZE_RESTORED, MakeLParam(lastW_, lastH_));
    return window_;
  }

  void DestroyWindow() override {
    if (!window_) return;
    // Sent while sdl_ and window_ are still valid, so the procedure can query the window one last
    // time.
    SendMessage(WM_DESTROY, 0, 0);
    if (captured_) SDL_CaptureMouse(SDL_FALSE);
    captured_ = false;
    SDL_DestroyWindow(sdl_);
    sdl_ = nullptr;
    window_ = 0;
    proc_ = nullptr;
    // Contacts belong to the window that saw them go down; a finger lifted later finds no entry
    // and is ignored.
    fingers_.clear();
    bigIcon_ = false;
  }

  SDL_Window* SdlWindow() const override { return sdl_; }
  void SetTitle(const std::string& t) override {
    title_ = t;
    if (sdl_) SDL_SetWindowTitle(sdl_, t.c_str());
  }
  // With a window open SDL's copy of the title answers; title_ counts only while there is none.
  std::string Title() const override { return sdl_ ? SDL_GetWindowTitle(sdl_) : title_; }

  bool GetClientSize(int32_t* w, int32_t* h) override {
    if (!sdl_) return false;
    int cw = 0, ch = 0;
    // A minimised window reports 0 x 0, in line with the zero size its SIZE_MINIMIZED message
    // carries.
    if (!(SDL_GetWindowFlags(sdl_) & SDL_WINDOW_MINIMIZED)) SDL_GetWindowSize(sdl_, &cw, &ch);
    if (w) *w = cw;
    if (h) *h = ch;
    return true;
  }

  Rect GetWindowRect() override {
    if (!sdl_) return {};
    int x, y, w, h;
    SDL_GetWindowPosition(sdl_, &x, &y);
    SDL_GetWindowSize(sdl_, &w, &h);
    // SDL gives the client area, so the frame is added on each side. A client of 800 x 600 at
    // (100, 100) with a top border of 30 and 8 elsewhere gives {92, 70, 908, 708}.
    Borders b = BorderSizes();
    return {x - b.left, y - b.top, x + w + b.right, y + h + b.bottom};
  }

  void SetWindowRect(const Rect& r) override {
    if (!sdl_) return;
    SDL_SetWindowPosition(sdl_, r.left, r.top);
    SDL_SetWindowSize(sdl_, r.Width() > 0 ? r.Width() : 1, r.Height() > 0 ? r.Height() : 1);
  }

  void SetStyle(uint32_t s) override {
    style_ = s;
    if (!sdl_) return;
    SDL_SetWindowBordered(sdl_, Borderless(s) ? SDL_FALSE : SDL_TRUE);
    SDL_SetWindowResizable(sdl_, (s & WS_THICKFRAME) ? SDL_TRUE : SDL_FALSE);
  }
  uint32_t Style() const override { return style_; }

  void SetFullscreen(FullscreenMode m) override {
    // Holds the mode asked for, even with no window or when SDL refuses the change; a refusal
    // shows in lastError_.
    fullscreen_ = m;
    if (!sdl_) return;
    uint32_t f = m == FullscreenMode::Desktop ? SDL_WINDOW_FULLSCREEN_DESKTOP
               : m == FullscreenMode::Exclusive ? SDL_WINDOW_FULLSCREEN : 0;
    if (SDL_SetWindowFullscreen(sdl_, f) != 0) lastError_ = SDL_GetError();
  }
  FullscreenMode Fullscreen() const override { return fullscreen_; }

  void Show(ShowCommand c) override {
    if (!sdl_) return;
    switch (c) {
      case ShowCommand::Restore: SDL_RestoreWindow(sdl_); break;
      case ShowCommand::Minimize: SDL_MinimizeWindow(sdl_); break;
      case ShowCommand::ShowDefault: SDL_ShowWindow(sdl_); break;
      case ShowCommand::Hide: SDL_HideWindow(sdl_); break;
    }
  }
  void BringToFront() override {
    if (!sdl_) return;
    SDL_ShowWindow(sdl_);
    SDL_RaiseWindow(sdl_);
  }

  void SetCapture(bool on) override {
    // Taking the capture needs a window, while releasing it does not. Asking for the state already
    // held does nothing.
    if (on == captured_ || (on && !sdl_)) return;
    captured_ = on;
    // Some video drivers (offscreen, dummy) cannot capture; the state is kept anyway.
    SDL_CaptureMouse(on ? SDL_TRUE : SDL_FALSE);
  }
  bool Captured() const override { return captured_; }

  void SetCursorShape(int32_t code) override {
    cursor_ = code;
    int32_t sys = CursorCodeToSystemCursor(code);
    // A negative system cursor means the shape is "no cursor", so the pointer is hidden and the
    // cursor table is left alone.
    if (sys < 0) {
      SDL_ShowCursor(SDL_DISABLE);
      return;
    }
    // Each system cursor is made on first use and kept until Shutdown frees it.
    if (code >= 0 && code < kCursorCount && !cursors_[code])
      cursors_[code] = SDL_CreateSystemCursor(static_cast<SDL_SystemCursor>(sys));
    if (cursors_[code]) SDL_SetCursor(cursors_[code]);
    // Choosing a shape must not bring back a pointer that ShowCursor(false) has hidden.
    if (cursorShown_) SDL_ShowCursor(SDL_ENABLE);
  }
  void ShowCursor(bool show) override {
    cursorShown_ = show;
    // The pointer shows only if it is wanted and the current shape is a visible one; the wish is
    // kept for the next shape change.
    if (initialised_) SDL_ShowCursor(show && CursorCodeToSystemCursor(cursor_) >= 0 ? SDL_ENABLE : SDL_DISABLE);
  }
  bool CursorShown() const override { return cursorShown_; }
  int32_t CursorShape() const override { return cursor_; }

  Point ClientOrigin() override {
    Point p;
    if (sdl_) SDL_GetWindowPosition(sdl_, &p.x, &p.y);
    return p;
  }

  Point GlobalMousePosition() override {
    Point p;
    if (initialised_) SDL_GetGlobalMouseState(&p.x, &p.y);
    return p;
  }
  void WarpMouseGlobal(int32_t x, int32_t y) override {
    if (!initialised_) return;
    // Video drivers without a desktop cursor (offscreen, dummy) cannot move it
    // globally; inside the window they keep the position.
    if (SDL_WarpMouseGlobal(x, y) != 0 && sdl_ != nullptr) {
      // The fallback call takes window coordinates, so the client origin is subtracted: screen
      // (500, 400) with the window at (100, 100) becomes (400, 300).
      const Point o = ClientOrigin();
      SDL_WarpMouseInWindow(sdl_, x - o.x, y - o.y);
    }
  }
  int32_t RefreshRate() override {
    SDL_DisplayMode mode;
    // 0 stands for an unknown rate, which SDL itself also reports for a display that does not
    // state one.
    if (!initialised_ || SDL_GetCurrentDisplayMode(PrimaryDisplay(), &mode) != 0) return 0;
    return mode.refresh_rate;
  }

  bool SetClipboardText(const std::string& t) override {
    if (!initialised_ || SDL_SetClipboardText(t.c_str()) != 0) return Fail();
    return true;
  }
  bool GetClipboardText(std::string* t) override {
    if (!initialised_) return false;
    char* text = SDL_GetClipboardText();
    if (!text) return Fail();
    if (t) *t = text;
    // SDL hands out an allocated copy, which must go back through SDL_free even when the caller
    // passed no string to fill.
    SDL_free(text);
    return true;
  }
  void* LoadIcon(const std::string& path) override { return SDL_LoadBMP(path.c_str()); }
  void SetIcon(void* icon, bool big) override {
    if (!sdl_ || !icon) return;
    // One icon per window here: the small one stands in only until a big one comes.
    if (big || !bigIcon_) SDL_SetWindowIcon(sdl_, static_cast<SDL_Surface*>(icon));
    if (big) bigIcon_ = true;
  }
  void FreeIcon(void* icon) override { SDL_FreeSurface(static_cast<SDL_Surface*>(icon)); }

  bool HasClipboardText() override { return initialised_ && SDL_HasClipboardText() == SDL_TRUE; }

 protected:
  void PumpEvents() override {
    if (!initialised_) return;
    // Limits are refreshed on each pump, since the procedure may change its answer at any time
    // without notice.
    ApplySizeLimits();
    SDL_Event e;
    while (SDL_PollEvent(&e)) Translate(e);
  }

 private:
  // WS_CAPTION is made of two bits, so the whole mask is compared: a style with just one of them
  // has no title bar.
  static bool Borderless(uint32_t style) { return (style & WS_POPUP) || (style & WS_CAPTION) != WS_CAPTION; }

  // Returns false so that a failing bool method can record SDL's error and leave in one statement.
  bool Fail() {
    lastError_ = SDL_GetError();
    return false;
  }

  static int PrimaryDisplay() {
    int n = SDL_GetNumVideoDisplays();
    for (int i = 0; i < n; ++i) {
      SDL_Rect r;
      // The primary display is the one at the desktop's origin; display 0 stands in when none is
      // found there.
      if (SDL_GetDisplayBounds(i, &r) == 0 && r.x == 0 && r.y == 0) return i;
    }
    return 0;
  }

  void Post(uint32_t msg, uint64_t w, int64_t l) { PostMessage(window_, msg, w, l); }

  // The frame around the client area as the video driver reports it; none when
  // it cannot. A video driver without the query (offscreen, dummy) answers every
  // call with SDL's "not supported" error, formatted anew each time, twice a
  // pump: after that answer the window's frame counts as none without asking
  // again. Any other failure is asked again next time.
  struct Borders {
    int top = 0, left = 0, bottom = 0, right = 0;
  };
  Borders BorderSizes() {
    Borders b;
    if (bordersUnsupported_) return b;
    if (SDL_GetWindowBordersSize(sdl_, &b.top, &b.left, &b.bottom, &b.right) != 0) {
      b = {};
      // SDL's text for SDL_UNSUPPORTED; another SDL wording only costs the call.
      bordersUnsupported_ = std::strcmp(SDL_GetError(), "That operation is not supported") == 0;
    }
    return b;
  }

  // The window procedure answers WM_GETMINMAXINFO with outer track sizes (0: no
  // limit); SDL takes client sizes, so the frame is taken off again.
  void ApplySizeLimits() {
    if (!sdl_ || !proc_) return;
    MinMaxInfo info{};
    // The procedure writes into a local through this pointer, so the message must be sent, not
    // posted: a queued one would arrive after info is gone.
    SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<int64_t>(&info));
    // The procedure may have destroyed the window while answering.
    if (!sdl_) return;
    Borders frame = BorderSizes();
    int bw = frame.left + frame.right, bh = frame.top + frame.bottom;
    // With borders of 16 in total, a track size of 816 leaves a client limit of 800. A track size
    // of 0, or one no larger than the border, means no limit.
    auto limit = [](int32_t track, int border, int none) { return track > border ? track - border : none; };
    int minW = limit(info.minTrackSize.x, bw, 1), minH = limit(info.minTrackSize.y, bh, 1);
    int maxW = limit(info.maxTrackSize.x, bw, kNoLimit), maxH = limit(info.maxTrackSize.y, bh, kNoLimit);
    // A maximum below the minimum is raised to it, because SDL rejects such a pair.
    if (maxW < minW) maxW = minW;
    if (maxH < minH) maxH = minH;
    if (minW == limits_[0] && minH == limits_[1] && maxW == limits_[2] && maxH == limits_[3]) return;
    limits_[0] = minW, limits_[1] = minH, limits_[2] = maxW, limits_[3] = maxH;
    // SDL refuses a minimum above the current maximum, so the maximum is opened first. Going from
    // 640..800 to 1024..1280, setting 1024 against the old 800 would fail.
    SDL_SetWindowMaximumSize(sdl_, kNoLimit, kNoLimit);
    SDL_SetWindowMinimumSize(sdl_, minW, minH);
    SDL_SetWindowMaximumSize(sdl_, maxW, maxH);
  }

  void Translate(const SDL_Event& e) {
    switch (e.type) {
      case SDL_QUIT:
        // Termination request (signal, session end): close like the close box.
        PostMessage(window_, WM_CLOSE, 0, 0);
        break;
      case SDL_WINDOWEVENT:
        if (window_) TranslateWindowEvent(e.window);
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        if (window_) TranslateKey(e.key);
        break;
      case SDL_TEXTINPUT:
        // One WM_CHAR goes out for each code point, not each byte. Keys that type text get their
        // character here, while TranslateKey covers the control codes.
        if (window_)
          for (uint32_t cp : DecodeUtf8(e.text.text, strnlen(e.text.text, sizeof e.text.text))) Post(WM_CHAR, cp, 1);
        break;
      case SDL_MOUSEMOTION:
        // SDL also makes mouse events out of touches. They are dropped because TranslateFinger
        // already reports the contact, which would otherwise arrive twice.
        if (window_ && e.motion.which != SDL_TOUCH_MOUSEID) {
          buttons_ = e.motion.state;
          Post(WM_MOUSEMOVE, MouseKeyFlags(buttons_, *this), MakeLParam(e.motion.x, e.motion.y));
        }
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        if (window_ && e.button.which != SDL_TOUCH_MOUSEID) TranslateButton(e.button);
        break;
      case SDL_MOUSEWHEEL:
        if (window_ && e.wheel.which != SDL_TOUCH_MOUSEID) TranslateWheel(e.wheel);
        break;
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION:
      case SDL_FINGERUP:
        if (window_) TranslateFinger(e.tfinger);
        break;
      case SDL_JOYDEVICEADDED:
      case SDL_JOYDEVICEREMOVED:
      case SDL_CONTROLLERDEVICEADDED:
      case SDL_CONTROLLERDEVICEREMOVED:
        if (window_) Post(WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
        break;
      default:
        break;
    }
  }

  void TranslateWindowEvent(const SDL_WindowEvent& w) {
    switch (w.event) {
      case SDL_WINDOWEVENT_RESIZED:
        // A size the user (or the window manager) chose: reported as a finished
        // interactive resize, so the display follows the final size.
        lastW_ = w.data1, lastH_ = w.data2;
        Post(WM_SIZING, 0, 0);
        Post(WM_SIZE, SIZE_RESTORED, MakeLParam(w.data1, w.data2));
        Post(WM_EXITSIZEMOVE, 0, 0);
        break;
      case SDL_WINDOWEVENT_SIZE_CHANGED:
        // Skips a size already reported, such as the one CreateWindow sent.
        if (w.data1 == lastW_ && w.data2 == lastH_) break;
        lastW_ = w.data1, lastH_ = w.data2;
        Post(WM_SIZE, SIZE_RESTORED, MakeLParam(w.data1, w.data2));
        break;
      case SDL_WINDOWEVENT_MINIMIZED:
        // Zeroing the remembered size makes a restore count as a change: 800 x 600 differs from 0
        // x 0, so WM_SIZE is posted even though the window returns to its old size.
        lastW_ = lastH_ = 0;
        Post(WM_SIZE, SIZE_MINIMIZED, 0);
        break;
      case SDL_WINDOWEVENT_MAXIMIZED:
      case SDL_WINDOWEVENT_RESTORED: {
        int cw = lastW_, ch = lastH_;
        // These events carry no size, so SDL is asked for it.
        if (sdl_) SDL_GetWindowSize(sdl_, &cw, &ch);
        if (cw == lastW_ && ch == lastH_) break;
        lastW_ = cw, lastH_ = ch;
        Post(WM_SIZE, w.event == SDL_WINDOWEVENT_MAXIMIZED ? SIZE_MAXIMIZED : SIZE_RESTORED, MakeLParam(cw, ch));
        break;
      }
      case SDL_WINDOWEVENT_MOVED:
        Post(WM_MOVE, 0, MakeLParam(w.data1, w.data2));
        break;
      case SDL_WINDOWEVENT_FOCUS_GAINED:
        Post(WM_ACTIVATEAPP, 1, 0);
        Post(WM_NCACTIVATE, 1, 0);
        Post(WM_ACTIVATE, WA_ACTIVE, 0);
        Post(WM_SETFOCUS, 0, 0);
        break;
      case SDL_WINDOWEVENT_FOCUS_LOST:
        // The window that takes the focus belongs to another application.
        Post(WM_NCACTIVATE, 0, 0);
        Post(WM_ACTIVATE, WA_INACTIVE, 0);
        Post(WM_ACTIVATEAPP, 0, 0);
        Post(WM_KILLFOCUS, 0, 0);
        break;
      case SDL_WINDOWEVENT_CLOSE:
        Post(WM_CLOSE, 0, 0);
        break;
      default:
        break;
    }
  }

  void TranslateKey(const SDL_KeyboardEvent& k) {
    bool down = k.type == SDL_KEYDOWN;
    // Num Lock is passed along because it decides whether a keypad key means a digit or a
    // navigation key.
    KeyMapping key = ScancodeToKey(k.keysym.scancode, (k.keysym.mod & KMOD_NUM) != 0);
    if (!key.vk) return;
    // Alt's own press counts as Alt held, whatever the modifier state says at that moment.
    bool alt = (k.keysym.mod & KMOD_ALT) != 0 || (down && key.vk == VK_MENU);
    bool ctrl = (k.keysym.mod & KMOD_CTRL) != 0;
    // Alt+X and F10 are system keys, but Ctrl+Alt+X is not, since that combination is AltGr. The
    // last test keeps Alt's release a system message once the modifier has cleared.
    bool sys = (alt && !ctrl) || key.vk == VK_F10 || (key.vk == VK_MENU && !ctrl);
    // The low word is a repeat count of 1 and bits 16 to 23 hold SDL's scancode, not the
    // keyboard's hardware one. The A key, SDL scancode 4, gives 0x40001.
    int64_t l = 1 | (static_cast<int64_t>(k.keysym.scancode & 0xFF) << 16);
    if (key.extended) l |= kKeyExtended;
    if (alt && !ctrl) l |= kKeyAltDown;
    if (down) {
      if (k.repeat) l |= kKeyPrevDown;
    } else {
      // A release always reports the key as previously down and now going up.
      l |= kKeyPrevDown | kKeyTransitionUp;
    }
    uint32_t msg = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    Post(msg, static_cast<uint64_t>(key.vk), l);
    if (!down) return;
    if (sys) {
      // Alt+Enter is the one system key that also sends a character, once per press; holding it
      // down does not repeat it.
      if (key.vk == VK_RETURN && !k.repeat) Post(WM_SYSCHAR, VK_RETURN, l);
      return;
    }
    // Ctrl with Alt is AltGr: its text comes as text input, not as control codes.
    if (uint32_t c = ControlCharacter(key.vk, ctrl && !alt)) Post(WM_CHAR, c, l);
  }

  void TranslateButton(const SDL_MouseButtonEvent& b) {
    bool down = b.type == SDL_MOUSEBUTTONDOWN;
    // SDL_BUTTON shifts by the number less one, so the range test keeps the shift within 32 bits;
    // other numbers add nothing to the mask.
    uint32_t mask = b.button >= 1 && b.button <= 32 ? SDL_BUTTON(b.button) : 0;
    // Updated before the flags are built, so a press message includes its own button and a release
    // message no longer does.
    buttons_ = down ? (buttons_ | mask) : (buttons_ & ~mask);
    uint32_t msg;
    uint64_t hi = 0;
    switch (b.button) {
      case SDL_BUTTON_LEFT: msg = down ? WM_LBUTTONDOWN : WM_LBUTTONUP; break;
      case SDL_BUTTON_RIGHT: msg = down ? WM_RBUTTONDOWN : WM_RBUTTONUP; break;
      case SDL_BUTTON_MIDDLE: msg = down ? WM_MBUTTONDOWN : WM_MBUTTONUP; break;
      case SDL_BUTTON_X1: msg = down ? WM_XBUTTONDOWN : WM_XBUTTONUP, hi = XBUTTON1; break;
      case SDL_BUTTON_X2: msg = down ? WM_XBUTTONDOWN : WM_XBUTTONUP, hi = XBUTTON2; break;
      default: return;  // buttons beyond five send nothing
    }
    Post(msg, MakeWParam(static_cast<uint32_t>(MouseKeyFlags(buttons_, *this)), static_cast<uint32_t>(hi)),
         MakeLParam(b.x, b.y));
  }

  void TranslateWheel(const SDL_MouseWheelEvent& w) {
    float sign = w.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
    auto delta = [&](float precise, int32_t whole) {
      // WHEEL_DELTA is 120 per notch, so a quarter notch from a fine wheel gives 30, or -30 when
      // the direction is flipped.
      long d = std::lround(static_cast<double>(precise) * WHEEL_DELTA * sign);
      // When the precise value rounds to nothing but whole notches were counted, the whole count
      // is used: one notch gives 120.
      if (d == 0 && whole != 0) d = static_cast<long>(whole * WHEEL_DELTA * sign);
      // The delta travels in the message's signed 16-bit high word; a larger value would wrap and
      // could change sign.
      if (d > 32767) d = 32767;
      if (d < -32768) d = -32768;
      return static_cast<int32_t>(d);
    };
    Point o = ClientOrigin();
    // Wheel messages carry screen positions, unlike the button and motion messages, so the client
    // origin is added.
    int64_t l = MakeLParam(o.x + w.mouseX, o.y + w.mouseY);
    uint32_t mk = static_cast<uint32_t>(MouseKeyFlags(buttons_, *this));
    // A zero delta posts nothing, so a purely vertical scroll sends no horizontal message.
    if (int32_t dy = delta(w.preciseY, w.y)) Post(WM_MOUSEWHEEL, MakeWParam(mk, static_cast<uint32_t>(dy)), l);
    if (int32_t dx = delta(w.preciseX, w.x)) Post(WM_MOUSEHWHEEL, MakeWParam(mk, static_cast<uint32_t>(dx)), l);
  }

  void TranslateFinger(const SDL_TouchFingerEvent& f) {
    uint32_t msg = f.type == SDL_FINGERDOWN ? WM_POINTERDOWN : f.type == SDL_FINGERUP ? WM_POINTERUP : WM_POINTERUPDATE;
    uint16_t id;
    auto it = fingers_.find(f.fingerId);
    if (it != fingers_.end()) {
      id = it->second;
    } else {
      if (msg != WM_POINTERDOWN) return;  // a contact this window never saw go down
      id = NewPointerId();
      fingers_[f.fingerId] = id;
    }
    // The id was read above, so the release message still carries it while the entry is already
    // free for another contact.
    if (msg == WM_POINTERUP) fingers_.erase(f.fingerId);
    // Finger positions are normalised to the window; pointer messages carry screen positions.
    int32_t cw = lastW_, ch = lastH_;
    // NaN and infinity become 0 first, since NaN would slip through the clamps below and its
    // conversion to an integer is undefined.
    float fx = std::isfinite(f.x) ? f.x : 0.0f, fy = std::isfinite(f.y) ? f.y : 0.0f;
    fx = fx < 0 ? 0 : fx > 1 ? 1 : fx;
    fy = fy < 0 ? 0 : fy > 1 ? 1 : fy;
    Point o = ClientOrigin();
    // With the window at x = 100 and 800 wide, a finger at 0.5 lands on 100 + 400 = 500.
    int32_t x = o.x + static_cast<int32_t>(fx * static_cast<float>(cw));
    int32_t y = o.y + static_cast<int32_t>(fy * static_cast<float>(ch));
    Post(msg, MakeWParam(id, 0), MakeLParam(x, y));
  }

  // Pointer ids 2..65535 (0 stands for the mouse in the input layer, 1 is the
  // system's mouse pointer), never one that is in use.
  uint16_t NewPointerId() {
    for (;;) {
      // The counter starts at 1, so the first id is 2. After 65535 the 16-bit value wraps to 0 and
      // is lifted to 2 again.
      if (++nextPointer_ < 2) nextPointer_ = 2;
      bool used = false;
      for (auto& [finger, id] : fingers_) used |= id == nextPointer_;
      if (!used) return nextPointer_;
    }
  }

  bool initialised_ = false;
  SDL_Window* sdl_ = nullptr;
  std::string title_;
  uint32_t style_ = 0;
  FullscreenMode fullscreen_ = FullscreenMode::Windowed;
  bool captured_ = false, cursorShown_ = true;
  int32_t cursor_ = kCursorArrow;
  SDL_Cursor* cursors_[kCursorCount] = {};
  static constexpr int kNoLimit = 16384;
  // Minimum width and height, then maximum width and height, in client pixels, as last given to
  // SDL.
  int limits_[4] = {1, 1, kNoLimit, kNoLimit};
  // The client size last reported to the window, 0 x 0 while minimised; it filters repeated
  // WM_SIZE messages and scales finger positions.
  int lastW_ = 0, lastH_ = 0;
  bool bigIcon_ = false;  // the window has its big icon
  bool bordersUnsupported_ = false;
  // SDL's button mask as of the last mouse event, kept because wheel events carry no button state.
  uint32_t buttons_ = 0;
  std::map<SDL_FingerID, uint16_t> fingers_;
  uint16_t nextPointer_ = 1;
};

// Shows a request as an SDL message box and returns the chosen button's id. When no box can be
// shown or none is wanted, it writes the text to stderr and returns DefaultButton's answer, so
// callers get a result either way.
class SdlBoxes final : public MessageBoxes {
 public:
  int32_t Show(const MessageBoxRequest& r) override {
    Driver& d = Get();
    // Nobody can answer a box in a headless run, and waiting for one would hang it.
    if (d.Headless()) {
      std::fprintf(stderr, "%s: %s\n", r.title.c_str(), r.text.c_str());
      return DefaultButton(r);
    }
    std::vector<SDL_MessageBoxButtonData> buttons;
    if (r.buttons.empty()) {
      // A request without buttons gets a single OK with id 1 that both Enter and Escape trigger.
      buttons.push_back({SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 1, "OK"});
    } else {
      for (const auto& b : r.buttons) {
        uint32_t f = (b.returnDefault ? SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT : 0) |
                     (b.escapeDefault ? SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT : 0);
        // The text pointer borrows from the request, which outlives the blocking call below.
        buttons.push_back({f, b.id, b.text.c_str()});
      }
    }
    SDL_MessageBoxData data = {};
    data.flags = r.kind == MessageBoxKind::Error     ? SDL_MESSAGEBOX_ERROR
               : r.kind == MessageBoxKind::Warning   ? SDL_MESSAGEBOX_WARNING
                                                     : SDL_MESSAGEBOX_INFORMATION;
    data.window = d.SdlWindow();
    data.title = r.title.c_str();
    data.message = r.text.c_str();
    data.numbuttons = static_cast<int>(buttons.size());
    data.buttons = buttons.data();
    int chosen = -1;
    // chosen stays negative when the box closes without a button; that is handled like a failure
    // to show it.
    if (SDL_ShowMessageBox(&data, &chosen) != 0 || chosen < 0) {
      std::fprintf(stderr, "%s: %s\n", r.title.c_str(), r.text.c_str());
      return DefaultButton(r);
    }
    return chosen;
  }
};

}  // namespace

// The driver comes back not yet initialised; Init has to succeed before it can open a window.
std::unique_ptr<Driver> MakeSdlDriver() { return std::make_unique<SdlDriver>(); }

MessageBoxes& SdlMessageBoxes() {
  // Made on the first call and shared by all later ones.
  static SdlBoxes boxes;
  return boxes;
}

double DisplayDpi(bool horizontal) {
  float h = 0, v = 0;
  // 96 is the usual desktop default, given when video is not running or display 0 does not know
  // its density.
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0 || SDL_GetDisplayDPI(0, nullptr, &h, &v) != 0) return 96.0;
  return horizontal ? h : v;
}

}  // namespace wnd
