// The runner's one top-level window: creation (size, styles, place, caption,
// cursors), the window procedure that turns window messages into calls on the
// input layer, the display layer and the game end path, the pause event, and the
// live-wallpaper mouse hook and frame timer.
//
// Everything here runs on the main thread, the one that created the window and
// pumps its messages (see Window_PumpMessages).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "drivers/window/window.h"

// ---------------------------------------------------------------------------
// The block a runner shares with a runner it starts (136 bytes, fixed layout).
#pragma pack(push, 1)
struct SharedRunnerBlock {
  int32_t clientWidth;            // 0
  int32_t clientHeight;           // 4
  int32_t outerWidth;             // 8   window with its frame
  int32_t outerHeight;            // 12
  int32_t windowX;                // 16
  int32_t windowY;                // 20
  int32_t savedWindowedWidth;     // 24  restored when leaving fullscreen
  int32_t savedWindowedHeight;    // 28
  uint32_t creationStyle;         // 32
  uint32_t currentStyle;          // 36
  uint32_t borderlessStyle;       // 40
  uint32_t windowedStyle;         // 44
  int32_t minimumWidth;           // 48  0 or less: no limit
  int32_t maximumWidth;           // 52
  int32_t minimumHeight;          // 56
  int32_t maximumHeight;          // 60
  uint8_t hasFocus;               // 64
  uint8_t fullscreenWanted;       // 65
  uint8_t swapChainFullscreen;    // 66  written by the display layer
  uint8_t borderlessFullscreen;   // 67  fullscreen realised as a borderless window
  uint32_t reserved68;            // 68
  uint64_t windowHandle;          // 72
  uint32_t mainThreadId;          // 80
  uint8_t vblankTimingOff;        // 84
  uint8_t reserved85[3];          // 85
  uint32_t presentedFrames;       // 88
  uint8_t savedPlacement[44];     // 92  saved window placement (length field first)
};
#pragma pack(pop)
static_assert(sizeof(SharedRunnerBlock) == 136, "the shared runner block is 136 bytes");
static_assert(offsetof(SharedRunnerBlock, hasFocus) == 64);
static_assert(offsetof(SharedRunnerBlock, windowHandle) == 72);
static_assert(offsetof(SharedRunnerBlock, mainThreadId) == 80);
static_assert(offsetof(SharedRunnerBlock, presentedFrames) == 88);
static_assert(offsetof(SharedRunnerBlock, savedPlacement) == 92);

// The built-in defaults a new block starts from.
extern const SharedRunnerBlock kSharedRunnerBlockDefaults;
// The block in use: the shared mapping once start-up has made or inherited one,
// until then a copy of the defaults in the runner's own memory.
extern SharedRunnerBlock* g_pSharedRunnerBlock;
// Puts the runner's own copy back to the defaults and points g_pSharedRunnerBlock at it.
void SharedRunnerBlock_ResetToDefaults();
// Start-up: takes over the block of the runner that started this one (named by
// the environment, which is then cleared; a block that cannot be mapped ends the
// program with code 1), else makes a new shared block from the defaults. When
// none can be made the runner's own copy is used and game_change cannot hand it on.
void SharedRunnerBlock_Init();
bool SharedRunnerBlock_IsShared();
// Around starting another runner: names the block in the environment it inherits.
void SharedRunnerBlock_Publish();
void SharedRunnerBlock_Unpublish();
// Lets go of the shared block (tests); the runner's own copy is used again.
void SharedRunnerBlock_Release();

// ---------------------------------------------------------------------------
// Touch-pointer table: 128 records the window procedure (pointer messages) and
// the input layer (mouse button 1) write and the input layer reads. The table
// belongs to the input state (IO_InputState.cpp).
struct TouchSlot {
  int32_t state;      // bit 31: in use; 0x80000003 just down, 0x80000002 moved; 0 free
  int32_t x, y;       // window client pixels
  int32_t unused;     // not written here
  int32_t pointerId;  // -1 when free; 0 for the mouse
};
static_assert(sizeof(TouchSlot) == 20);
constexpr int kTouchPointerCount = 128;
constexpr int kTouchDeviceCount = 10;  // records 0..9 are touch devices 0..9
constexpr int32_t kTouchStateDown = static_cast<int32_t>(0x80000003u);
constexpr int32_t kTouchStateMoved = static_cast<int32_t>(0x80000002u);
constexpr int32_t kTouchStateReleaseOnFocusLoss = 0x2;
extern TouchSlot IO_TouchPointerTable[kTouchPointerCount];
// Every record free (state 0, pointer id -1).
void Window_ClearTouchPointers();

// ---------------------------------------------------------------------------
// Game header option bits the window reads.
constexpr uint32_t kHeaderFullscreen = 0x1;
constexpr uint32_t kHeaderKeepAspectRatio = 0x10;
constexpr uint32_t kHeaderShowCursor = 0x20;
constexpr uint32_t kHeaderSizeable = 0x40;
constexpr uint32_t kHeaderBorderless = 0x4000;

// Styles.
constexpr uint32_t kWindowStyleSizeable = 0x00CF0000u;
constexpr uint32_t kWindowStyleFixed = 0x00CA0000u;
constexpr uint32_t kWindowStyleBorderless = 0x80080000u;
constexpr uint32_t kWindowStyleFullscreen = 0x80000000u;
constexpr uint32_t kClassStyleParentDC = 0x80;
constexpr uint32_t kClassStyleRedraw = 0x3;

// Private thread messages of the window procedure's dispatcher.
constexpr uint32_t kWindowMsgSizeChanged = 1028;   // from WM_SIZE
constexpr uint32_t kWindowMsgResizeFinished = 1029;  // from WM_EXITSIZEMOVE
constexpr int32_t kDisplayResetFrames = 10;

// What start-up hands the window before Window_Create (from the game header,
// the game options and the shared-runner-block set-up).
struct WindowStartup {
  uint32_t headerOptions = kHeaderShowCursor;  // the header's option bits above
  std::string caption = "Made with Korvath";   // the game's caption
  int32_t headerWindowWidth = 640;             // written back when the window changes it
  int32_t headerWindowHeight = 480;
  bool showCursorOption = true;                // game options: show the cursor
  bool allowFullscreenSwitching = true;        // game options: Alt+Enter may toggle fullscreen
  bool firstStart = true;                      // cleared when the block was inherited from a restart
  uint32_t extraSdlWindowFlags = 0;            // e.g. the GPU layer's SDL_WINDOW_OPENGL
  std::string iconFile;                        // the window icon's image, beside the program
};
extern WindowStartup g_WindowStartup;

// ---------------------------------------------------------------------------
// The display state the window reads and writes. It belongs to the display layer
// (renderer); until that exists it lives here.
struct GR_DisplayState {
  int32_t savedWindowedWidth = -1, savedWindowedHeight = -1;  // restored when leaving fullscreen
  int32_t displayWidth = 0, displayHeight = 0;
  uint32_t currentStyle = 0, windowedStyle = 0, borderlessStyle = 0;
  int32_t resetCountdown = 0;            // frames; the main loop resets the display at 1
  int32_t requestedWidth = -1, requestedHeight = -1;  // -1: the current client size
  bool sizeChanged = false;
  bool resizeInProgress = false;         // set by the swap-chain code while it resizes
  int32_t cursorSetting = 0;             // 0: a cursor is shown, -1: none
  int32_t appSurfaceOffsetX = 0, appSurfaceOffsetY = 0;
};
extern GR_DisplayState g_DisplayState;

// The window procedure hands keys, characters, buttons, wheel turns, mouse
// moves, touch pointers, activation changes and device changes straight to the
// input state (DU_Vodire/Files/IO/IO_InputState.h).

// The display layer as the window sees it. The built-in implementation works on
// the shared runner block, g_DisplayState and the window driver; the renderer
// installs its own with Window_SetDisplay.
class IWindowDisplay {
 public:
  virtual ~IWindowDisplay() = default;
  virtual bool GetFullscreen();            // the block's fullscreen-wanted byte
  virtual bool GetBorderlessFullscreen();  // the block's borderless byte
  virtual bool SwapChainFullscreen();      // the block's swap-chain byte
  virtual void SetFullscreen(bool on);
  virtual int32_t GetWidth();              // client width; 0 without a window
  virtual int32_t GetHeight();
  virtual void SetCaption(const char* text, bool force);
  virtual void SetCursor(int32_t code);    // a code of the cursor table
};
IWindowDisplay& Window_GetDisplay();
void Window_SetDisplay(IWindowDisplay* display);  // nullptr: the built-in one

// ---------------------------------------------------------------------------
// Window state.
struct WindowState {
  wnd::Handle mainWindow = 0;
  void* largeIcon = nullptr;   // from the window layer's icon file; null when missing
  void* smallIcon = nullptr;
  int32_t currentCursor = wnd::kCursorArrow;  // a cursor-table code; kCursorNone: none
  int32_t cursorTable[wnd::kCursorCount] = {};  // SDL system cursors; -1 for none
  bool cursorTableLoaded = false;
  int32_t captureCount = 0;
  bool sizing = false;
  bool firstSize = true;
  uint32_t classStyle = 0;
  // Mouse hook and frame timer (live wallpaper).
  bool hookInstalled = false;
  bool frameTimerCreated = false;
  bool hookMode = false;
  // Desktop host (live wallpaper).
  wnd::Handle desktopHost = 0;
  wnd::Handle iconViewHolder = 0;
  std::vector<wnd::Rect> monitors;
  int32_t primaryMonitor = 0;
  int32_t monitorOriginX = 0, monitorOriginY = 0;
  // Pause event.
  bool pauseRequested = false;
  bool pauseRegistered = false;
  // Set by WM_QUIT in Window_PumpMessages.
  bool quitRequested = false;
};
extern WindowState g_Window;
// Puts every field back to its start value (start of a run, tests).
void Window_ResetState();

// ---------------------------------------------------------------------------
// Interfaces.
// Installs and starts the window driver: SDL (its offscreen video driver when
// headless); when SDL cannot start, the null driver (logged).
bool Window_InitDriver(bool headless);
void Window_Create(int32_t width, int32_t height);
int64_t Window_Proc(wnd::Handle window, uint32_t message, uint64_t wParam, int64_t lParam);
void Window_HandleThreadMessage(uint32_t message, uint64_t wParam, int64_t lParam);
void Window_KeyDown(int32_t key, bool repeat);
void Window_KeyUp(int32_t key);
void Window_SetMouseHook(bool on);
void Window_ArmFrameTimer();
void Window_FrameTimerRoutine();
int64_t Window_MouseHookProc(int32_t code, uint64_t wParam, int32_t pointX, int32_t pointY);
void Window_BringToFront();
void Window_Destroy(wnd::Handle window);
void PauseEvent_Register();
void PauseEvent_Update();

// One drain of the message queue: WM_QUIT sets g_Window.quitRequested and ends
// the drain (returns true); window messages are dispatched to the window
// procedure; thread messages go to Window_HandleThreadMessage.
bool Window_PumpMessages();

// The modifier mask of key and wheel reports: bit 0 Shift, bit 1 Alt, bit 2 Ctrl.
int32_t Window_ModifierMask();
// The frame timer's due time for `fps` frames a second, in 100-nanosecond units
// (negative: relative). Rates below 1 count as 1.
int64_t Window_FrameTimerDueTime(double fps);

// The live wallpaper's occlusion test: what is left of the monitors clipped to
// the window once every other window is taken away; true when nothing is.
bool Window_RectsCovered(const std::vector<wnd::Rect>& monitors, const wnd::Rect& window,
                         const std::vector<wnd::Rect>& others);
// The test on the desktop: the monitors the window knows, its own rectangle and
// the driver's other top-level windows.
bool Window_WallpaperCovered();

// Hooks for the main loop while it does not exist yet: the pass the frame timer
// runs, and whether the wallpaper window is completely covered.
extern int (*g_WindowRunMainLoopStep)();
extern bool (*g_WindowWallpaperOccluded)();
