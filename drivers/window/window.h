// drivers/window: the window layer the runner's window code stands on.
//
// The runner was written against a message-driven window: one top-level window,
// a window procedure that receives numbered messages with two parameters, a
// message queue with window and thread messages, and virtual-key numbers for the
// keys. This layer gives it exactly that, on top of SDL2:
//
//   * SDL back end: a real SDL window (X11/Wayland, or SDL's "offscreen" / "dummy"
//     video driver for headless runs and tests). SDL events are turned into the
//     messages the window procedure handles -- keys carry virtual-key numbers from
//     a scancode table (US-layout positions), text input becomes one character
//     message per code point, mouse buttons 1-5, the wheel in units of 120, touch
//     contacts as pointer messages, focus, size changes and the close request.
//   * Null back end: no SDL at all. A window is a record in memory with a fixed
//     desktop; messages come only from PostMessage/SendMessage. Tests use it to
//     drive the window procedure deterministically.
//
// Message numbers, parameter packing (low/high 16-bit words of lParam, the key
// flags of lParam) and virtual-key codes are the numeric values scripts and the
// window procedure expect; the names follow the message names the runner uses.
//
// Threading: the driver belongs to the main thread (the one that created the
// window and pumps its messages). Only PostMessage/PostThreadMessage may be
// called from other threads.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct SDL_Window;

namespace wnd {

// ---------------------------------------------------------------------------
// Message numbers.
constexpr uint32_t WM_NULL = 0x0000;
constexpr uint32_t WM_CREATE = 0x0001;
constexpr uint32_t WM_DESTROY = 0x0002;
constexpr uint32_t WM_MOVE = 0x0003;
constexpr uint32_t WM_SIZE = 0x0005;
constexpr uint32_t WM_ACTIVATE = 0x0006;
constexpr uint32_t WM_SETFOCUS = 0x0007;
constexpr uint32_t WM_KILLFOCUS = 0x0008;
constexpr uint32_t WM_CLOSE = 0x0010;
constexpr uint32_t WM_QUIT = 0x0012;
constexpr uint32_t WM_ERASEBKGND = 0x0014;
constexpr uint32_t WM_ACTIVATEAPP = 0x001C;
constexpr uint32_t WM_SETCURSOR = 0x0020;
constexpr uint32_t WM_GETMINMAXINFO = 0x0024;
constexpr uint32_t WM_NCACTIVATE = 0x0086;
constexpr uint32_t WM_NCLBUTTONUP = 0x00A2;
constexpr uint32_t WM_NCRBUTTONUP = 0x00A5;
constexpr uint32_t WM_NCMBUTTONUP = 0x00A8;
constexpr uint32_t WM_NCXBUTTONUP = 0x00AC;
constexpr uint32_t WM_KEYDOWN = 0x0100;
constexpr uint32_t WM_KEYUP = 0x0101;
constexpr uint32_t WM_CHAR = 0x0102;
constexpr uint32_t WM_SYSKEYDOWN = 0x0104;
constexpr uint32_t WM_SYSKEYUP = 0x0105;
constexpr uint32_t WM_SYSCHAR = 0x0106;
constexpr uint32_t WM_SYSCOMMAND = 0x0112;
constexpr uint32_t WM_MENUCHAR = 0x0120;
constexpr uint32_t WM_MOUSEMOVE = 0x0200;
constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
constexpr uint32_t WM_LBUTTONUP = 0x0202;
constexpr uint32_t WM_RBUTTONDOWN = 0x0204;
constexpr uint32_t WM_RBUTTONUP = 0x0205;
constexpr uint32_t WM_MBUTTONDOWN = 0x0207;
constexpr uint32_t WM_MBUTTONUP = 0x0208;
constexpr uint32_t WM_MOUSEWHEEL = 0x020A;
constexpr uint32_t WM_XBUTTONDOWN = 0x020B;
constexpr uint32_t WM_XBUTTONUP = 0x020C;
constexpr uint32_t WM_MOUSEHWHEEL = 0x020E;
constexpr uint32_t WM_SIZING = 0x0214;
constexpr uint32_t WM_CAPTURECHANGED = 0x0215;
constexpr uint32_t WM_DEVICECHANGE = 0x0219;
constexpr uint32_t WM_EXITSIZEMOVE = 0x0232;
constexpr uint32_t WM_POINTERUPDATE = 0x0245;
constexpr uint32_t WM_POINTERDOWN = 0x0246;
constexpr uint32_t WM_POINTERUP = 0x0247;
constexpr uint32_t WM_IME_NOTIFY = 0x0282;
constexpr uint32_t WM_SETTINGCHANGE = 0x001A;

// Parameter values.
constexpr uint64_t SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2;
constexpr uint64_t WA_INACTIVE = 0, WA_ACTIVE = 1, WA_CLICKACTIVE = 2;
constexpr uint64_t SC_CLOSE = 0xF060, SC_KEYMENU = 0xF100;
constexpr int64_t HTCLIENT = 1;
constexpr uint64_t IMN_OPENCANDIDATE = 5;
constexpr uint64_t XBUTTON1 = 1, XBUTTON2 = 2;
constexpr uint64_t MK_LBUTTON = 0x1, MK_RBUTTON = 0x2, MK_SHIFT = 0x4, MK_CONTROL = 0x8, MK_MBUTTON = 0x10,
                   MK_XBUTTON1 = 0x20, MK_XBUTTON2 = 0x40;
constexpr int32_t WHEEL_DELTA = 120;
constexpr uint64_t DBT_DEVNODES_CHANGED = 0x0007;
// Key-message lParam bits.
constexpr int64_t kKeyExtended = 1ll << 24;
constexpr int64_t kKeyAltDown = 1ll << 29;
constexpr int64_t kKeyPrevDown = 1ll << 30;
constexpr int64_t kKeyTransitionUp = 1ll << 31;

// Window styles.
constexpr uint32_t WS_POPUP = 0x80000000u;
constexpr uint32_t WS_VISIBLE = 0x10000000u;
constexpr uint32_t WS_CAPTION = 0x00C00000u;
constexpr uint32_t WS_SYSMENU = 0x00080000u;
constexpr uint32_t WS_THICKFRAME = 0x00040000u;
constexpr uint32_t WS_MINIMIZEBOX = 0x00020000u;
constexpr uint32_t WS_MAXIMIZEBOX = 0x00010000u;
constexpr uint32_t WS_EX_LAYERED = 0x00080000u;

// ---------------------------------------------------------------------------
// Virtual-key codes.
enum VirtualKey : int32_t {
  VK_LBUTTON = 0x01, VK_RBUTTON = 0x02, VK_CANCEL = 0x03, VK_MBUTTON = 0x04, VK_XBUTTON1 = 0x05, VK_XBUTTON2 = 0x06,
  VK_BACK = 0x08, VK_TAB = 0x09, VK_CLEAR = 0x0C, VK_RETURN = 0x0D,
  VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_MENU = 0x12, VK_PAUSE = 0x13, VK_CAPITAL = 0x14,
  VK_KANA = 0x15, VK_JUNJA = 0x17, VK_FINAL = 0x18, VK_HANJA = 0x19, VK_ESCAPE = 0x1B,
  VK_CONVERT = 0x1C, VK_NONCONVERT = 0x1D, VK_SPACE = 0x20,
  VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24,
  VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28,
  VK_SELECT = 0x29, VK_PRINT = 0x2A, VK_EXECUTE = 0x2B, VK_SNAPSHOT = 0x2C, VK_INSERT = 0x2D, VK_DELETE = 0x2E,
  VK_HELP = 0x2F,
  VK_0 = 0x30, VK_9 = 0x39, VK_A = 0x41, VK_Z = 0x5A,
  VK_LWIN = 0x5B, VK_RWIN = 0x5C, VK_APPS = 0x5D, VK_SLEEP = 0x5F,
  VK_NUMPAD0 = 0x60, VK_NUMPAD9 = 0x69, VK_MULTIPLY = 0x6A, VK_ADD = 0x6B, VK_SEPARATOR = 0x6C,
  VK_SUBTRACT = 0x6D, VK_DECIMAL = 0x6E, VK_DIVIDE = 0x6F,
  VK_F1 = 0x70, VK_F4 = 0x73, VK_F10 = 0x79, VK_F12 = 0x7B, VK_F13 = 0x7C, VK_F24 = 0x87,
  VK_NUMLOCK = 0x90, VK_SCROLL = 0x91, VK_OEM_NEC_EQUAL = 0x92,
  VK_LSHIFT = 0xA0, VK_RSHIFT = 0xA1, VK_LCONTROL = 0xA2, VK_RCONTROL = 0xA3, VK_LMENU = 0xA4, VK_RMENU = 0xA5,
  VK_BROWSER_BACK = 0xA6, VK_BROWSER_FORWARD = 0xA7, VK_BROWSER_REFRESH = 0xA8, VK_BROWSER_STOP = 0xA9,
  VK_BROWSER_SEARCH = 0xAA, VK_BROWSER_FAVORITES = 0xAB, VK_BROWSER_HOME = 0xAC,
  VK_VOLUME_MUTE = 0xAD, VK_VOLUME_DOWN = 0xAE, VK_VOLUME_UP = 0xAF,
  VK_MEDIA_NEXT_TRACK = 0xB0, VK_MEDIA_PREV_TRACK = 0xB1, VK_MEDIA_STOP = 0xB2, VK_MEDIA_PLAY_PAUSE = 0xB3,
  VK_LAUNCH_MAIL = 0xB4, VK_LAUNCH_MEDIA_SELECT = 0xB5, VK_LAUNCH_APP1 = 0xB6, VK_LAUNCH_APP2 = 0xB7,
  VK_OEM_1 = 0xBA, VK_OEM_PLUS = 0xBB, VK_OEM_COMMA = 0xBC, VK_OEM_MINUS = 0xBD, VK_OEM_PERIOD = 0xBE,
  VK_OEM_2 = 0xBF, VK_OEM_3 = 0xC0, VK_ABNT_C1 = 0xC1, VK_ABNT_C2 = 0xC2,
  VK_OEM_4 = 0xDB, VK_OEM_5 = 0xDC, VK_OEM_6 = 0xDD, VK_OEM_7 = 0xDE, VK_OEM_8 = 0xDF, VK_OEM_102 = 0xE2,
  VK_PROCESSKEY = 0xE5, VK_OEM_COPY = 0xF2,
};

// What one physical key (an SDL scancode) sends.
struct KeyMapping {
  int32_t vk = 0;          // 0: the key sends nothing
  bool extended = false;   // the key's messages carry the extended-key bit (bit 24 of lParam)
  int32_t sidedVk = 0;     // left/right code kept in the key state for Shift, Ctrl, Alt (else = vk)
};
// The key for scancode `scancode` (an SDL_Scancode value). Keypad keys follow
// NumLock: with it on they are VK_NUMPAD0..9 and VK_DECIMAL, with it off the
// navigation keys (not extended) and VK_CLEAR for the 5. Any value outside the
// scancode range gives {0}.
KeyMapping ScancodeToKey(int32_t scancode, bool numLock);

// Decodes UTF-8 into code points. Malformed sequences (bad lead or continuation
// bytes, overlong forms, surrogates, values above U+10FFFF, a cut-off tail) each
// become one U+FFFD and decoding carries on with the next byte.
std::vector<uint32_t> DecodeUtf8(const char* text, size_t length);

// ---------------------------------------------------------------------------
// Geometry.
struct Rect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
  bool operator==(const Rect&) const = default;
};
struct Point {
  int32_t x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

// What WM_GETMINMAXINFO's lParam points at: the window's size limits (outer sizes).
struct MinMaxInfo {
  Point reserved, maxSize, maxPosition, minTrackSize, maxTrackSize;
};

// Parameter packing.
inline int64_t MakeLParam(int32_t lo, int32_t hi) {
  return static_cast<int64_t>((static_cast<uint32_t>(lo) & 0xFFFFu) | ((static_cast<uint32_t>(hi) & 0xFFFFu) << 16));
}
inline uint64_t MakeWParam(uint32_t lo, uint32_t hi) { return (lo & 0xFFFFu) | ((hi & 0xFFFFu) << 16); }
inline uint32_t LoWord(uint64_t v) { return static_cast<uint32_t>(v & 0xFFFFu); }
inline uint32_t HiWord(uint64_t v) { return static_cast<uint32_t>((v >> 16) & 0xFFFFu); }
inline int32_t SignedLoWord(uint64_t v) { return static_cast<int16_t>(v & 0xFFFFu); }
inline int32_t SignedHiWord(uint64_t v) { return static_cast<int16_t>((v >> 16) & 0xFFFFu); }

// Frame metrics of a decorated window: sizing border, fixed border and caption
// height, used to grow a client rectangle into the outer window rectangle.
struct FrameMetrics {
  int32_t sizingFrame = 8;   // each side of a window with a sizing border
  int32_t fixedFrame = 8;    // each side of a window with a fixed border
  int32_t caption = 23;      // caption height
  int32_t frameAllowanceY = 4;  // one vertical frame as counted for screen fitting
};
// Grows `rect` (a client rectangle) to the outer rectangle of a window with
// `style`: popup windows without caption keep their client rectangle.
Rect AdjustWindowRect(Rect rect, uint32_t style, const FrameMetrics& metrics);

// ---------------------------------------------------------------------------
// Messages.
using Handle = uint64_t;  // 0: no window
struct Message {
  Handle window = 0;      // 0: a thread message
  uint32_t message = 0;
  uint64_t wParam = 0;
  int64_t lParam = 0;
  bool operator==(const Message&) const = default;
};
// The window procedure: one window per driver, so no handle is passed.
using WindowProc = int64_t (*)(Handle window, uint32_t message, uint64_t wParam, int64_t lParam);

// The cursor table: codes 0..15 in the runner's order.
enum CursorCode : int32_t {
  kCursorArrow = 0, kCursorNone = 1, kCursorCross = 2, kCursorIBeam = 3, kCursorSizeNESW = 4, kCursorSizeNS = 5,
  kCursorSizeNWSE = 6, kCursorSizeWE = 7, kCursorUpArrow = 8, kCursorWait = 9, kCursorHand = 10, kCursorNo = 11,
  kCursorAppStarting = 12, kCursorHelp = 13, kCursorSizeAll = 14, kCursorNone2 = 15, kCursorCount = 16,
};
// The SDL system cursor (SDL_SystemCursor value) for a cursor code; -1 for the
// two "none" entries and for codes outside 0..15.
int32_t CursorCodeToSystemCursor(int32_t code);

enum class ShowCommand { Restore, Minimize, ShowDefault, Hide };
enum class FullscreenMode { Windowed, Desktop, Exclusive };

struct WindowDesc {
  std::string title;
  int32_t x = 0, y = 0;            // client-area origin on the desktop
  int32_t width = 640, height = 480;  // client size
  uint32_t style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  uint32_t exStyle = 0;
  FullscreenMode fullscreen = FullscreenMode::Windowed;
  bool hidden = false;
  uint32_t sdlFlags = 0;           // extra SDL_WindowFlags (e.g. SDL_WINDOW_OPENGL for the GPU layer)
};

// ---------------------------------------------------------------------------
// The driver: one per process (see Get/Set below).
class Driver {
 public:
  virtual ~Driver() = default;
  virtual const char* Name() const = 0;

  // Starts the video side. `headless` asks for an invisible desktop (SDL's
  // offscreen video driver, or its dummy driver when offscreen is not there).
  virtual bool Init(bool headless) = 0;
  virtual void Shutdown() = 0;
  bool Headless() const { return headless_; }
  // Text of the last failure (SDL's error text for the SDL back end).
  const std::string& LastError() const { return lastError_; }

  // Desktop.
  virtual Rect PrimaryScreen() = 0;                                  // {0, 0, width, height}
  virtual std::vector<Rect> Monitors(int32_t* primaryIndex) = 0;     // attached displays in order
  // The outer rectangles of the other applications' visible top-level windows
  // that could cover this one (not cloaked, not see-through). The window system
  // behind SDL shows no other application's windows, so there are none.
  virtual std::vector<Rect> OtherTopLevelWindows() { return {}; }
  virtual FrameMetrics Metrics() const { return metrics_; }

  // The window. Create sends WM_SIZE with the client size to `proc` before it
  // returns (as a window receives one while it is made); Destroy sends WM_DESTROY.
  virtual Handle CreateWindow(const WindowDesc& desc, WindowProc proc) = 0;
  virtual void DestroyWindow() = 0;
  Handle Window() const { return window_; }
  virtual SDL_Window* SdlWindow() const { return nullptr; }
  // Window icons: an image file (BMP) read into an icon, null when it cannot be
  // read; given to the window as its big or small icon (the window shows the big
  // one when it has both); freed by the caller when no longer used.
  virtual void* LoadIcon(const std::string& /*path*/) { return nullptr; }
  virtual void SetIcon(void* /*icon*/, bool /*big*/) {}
  virtual void FreeIcon(void* /*icon*/) {}
  virtual void SetTitle(const std::string& title) = 0;
  virtual std::string Title() const = 0;
  virtual bool GetClientSize(int32_t* width, int32_t* height) = 0;   // false without a window
  virtual Rect GetWindowRect() = 0;                                  // outer rectangle on the desktop
  virtual void SetWindowRect(const Rect& clientRect) = 0;            // client rectangle on the desktop
  virtual void SetStyle(uint32_t style) = 0;
  virtual uint32_t Style() const = 0;
  virtual void SetFullscreen(FullscreenMode mode) = 0;
  virtual FullscreenMode Fullscreen() const = 0;
  virtual void Show(ShowCommand command) = 0;
  virtual void BringToFront() = 0;
  virtual void SetCapture(bool on) = 0;
  virtual bool Captured() const = 0;
  virtual void SetCursorShape(int32_t code) = 0;   // cursor table code; none hides the cursor
  virtual void ShowCursor(bool show) = 0;
  virtual bool CursorShown() const = 0;
  virtual int32_t CursorShape() const = 0;
  virtual Point ClientOrigin() = 0;                // the client area's top-left on the desktop
  // The system cursor on the desktop, and moving it there.
  virtual Point GlobalMousePosition() = 0;
  virtual void WarpMouseGlobal(int32_t x, int32_t y) = 0;
  // The refresh rate of the primary display's current mode; 0 when it cannot be read.
  virtual int32_t RefreshRate() = 0;

  // Clipboard (UTF-8 text).
  virtual bool SetClipboardText(const std::string& text) = 0;
  virtual bool GetClipboardText(std::string* text) = 0;
  virtual bool HasClipboardText() = 0;

  // Message queue. PeekMessage first turns pending platform events into
  // messages, then removes the oldest message; it keeps the key state (KeyDown)
  // in step with the key messages it hands out.
  bool PeekMessage(Message* out);
  void PostMessage(Handle window, uint32_t message, uint64_t wParam, int64_t lParam);
  void PostThreadMessage(uint32_t message, uint64_t wParam, int64_t lParam) { PostMessage(0, message, wParam, lParam); }
  void PostQuitMessage(int32_t exitCode) { PostMessage(0, WM_QUIT, static_cast<uint64_t>(exitCode), 0); }
  size_t PendingMessages();
  // Calls the window procedure at once (0 without a window).
  int64_t SendMessage(uint32_t message, uint64_t wParam, int64_t lParam);
  int64_t DispatchMessage(const Message& message);
  // The default handling of a message the window procedure passes on:
  // Alt+F4 (WM_SYSKEYDOWN VK_F4) becomes WM_SYSCOMMAND SC_CLOSE, which becomes
  // WM_CLOSE; WM_CLOSE destroys the window; Alt+Enter's WM_SYSCHAR (0x0D) becomes
  // WM_SYSCOMMAND SC_KEYMENU with lParam VK_RETURN; WM_MOUSEWHEEL and the rest give 0.
  int64_t DefWindowProc(Handle window, uint32_t message, uint64_t wParam, int64_t lParam);

  // Key state as of the last key message handed out (or set by SetKeyDown).
  bool KeyDown(int32_t vk) const;
  void SetKeyDown(int32_t vk, bool down);
  void ClearKeyState();

 protected:
  virtual void PumpEvents() {}
  void NoteKeyMessage(const Message& m);
  Handle window_ = 0;
  WindowProc proc_ = nullptr;
  bool headless_ = false;
  std::string lastError_;
  FrameMetrics metrics_;

 private:
  std::mutex queueMutex_;
  std::deque<Message> queue_;
  std::atomic<size_t> queued_{0};  // queue_.size(), for a look without the lock
  uint8_t keys_[256] = {};
};

std::unique_ptr<Driver> MakeSdlDriver();
// The primary screen's dots per inch, horizontally or vertically; 96 while the
// video layer is not started or cannot tell.
double DisplayDpi(bool horizontal);

// The null driver's desktop and behaviour.
struct NullDriverOptions {
  std::vector<Rect> monitors{{0, 0, 1920, 1080}};  // attached displays
  int32_t primaryIndex = 0;
  FrameMetrics metrics;
  bool failCreate = false;  // CreateWindow fails (LastError says so)
  int32_t refreshRate = 60;
};
std::unique_ptr<Driver> MakeNullDriver(const NullDriverOptions& options = {});

// The process's driver. Until Set is called this is a null driver; the runner's
// start-up installs the SDL driver.
Driver& Get();
// Installs `driver` (the previous one is shut down and destroyed); returns it.
Driver& Set(std::unique_ptr<Driver> driver);

// ---------------------------------------------------------------------------
// Message boxes, behind an interface tests replace.
enum class MessageBoxKind { Information, Warning, Error };
struct MessageBoxButton {
  int32_t id = 0;
  std::string text;
  bool returnDefault = false;
  bool escapeDefault = false;
};
struct MessageBoxRequest {
  MessageBoxKind kind = MessageBoxKind::Information;
  std::string title;
  std::string text;
  std::vector<MessageBoxButton> buttons;  // empty: one "OK" button with id 1
  bool topmost = false;
};
class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;
  // Shows the box and returns the id of the button chosen; when no box can be
  // shown, the id of the return-default button (the first button when none is).
  virtual int32_t Show(const MessageBoxRequest& request) = 0;
};
// SDL message boxes over the driver's window. In a headless run nothing is shown:
// the text goes to standard error and the default button is returned.
MessageBoxes& SdlMessageBoxes();
MessageBoxes& GetMessageBoxes();
// Replaces the message boxes (nullptr restores the SDL ones).
void SetMessageBoxes(MessageBoxes* boxes);
// The button a box without a person answers with.
int32_t DefaultButton(const MessageBoxRequest& request);

}  // namespace wnd
