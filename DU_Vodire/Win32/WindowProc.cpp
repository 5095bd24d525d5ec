// The window procedure, its dispatcher for shared and thread messages, key,
// button and touch-pointer handling, and the message drain.
#include "DU_Vodire/Files/IO/IO_InputState.h"
#include "DU_Vodire/Files/Run/Run_Joystick.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Win32/CommandLine.h"
#include "DU_Vodire/Win32/Window.h"

using namespace wnd;

namespace {

// Only queues WM_QUIT: the window stays up until Window_PumpMessages takes that message and sets
// g_Window.quitRequested.
void EndGameFromClose() {
  g_ReleaseConsole->Output("###game_end###254\n");
  Get().PostThreadMessage(WM_QUIT, 0, 0);
}

// Alt and Ctrl are reported twice, first by their general code and then by the side the extended
// bit selects: VK_CONTROL with that bit set gives VK_CONTROL, then VK_RCONTROL. Other keys are
// reported once.
void KeyDownHandling(uint64_t wParam, int64_t lParam) {
  bool repeat = (lParam & kKeyPrevDown) != 0;
  int32_t key = static_cast<int32_t>(wParam & 0xFFFFFFFFu);
  // VK_PROCESSKEY stands in for a key the input method has taken, so it must not count as a press.
  if (key == VK_PROCESSKEY || key == VK_OEM_COPY) return;
  bool ext = (lParam & kKeyExtended) != 0;
  Window_KeyDown(key, repeat);
  if (key == VK_MENU) Window_KeyDown(ext ? VK_RMENU : VK_LMENU, repeat);
  if (key == VK_CONTROL) Window_KeyDown(ext ? VK_RCONTROL : VK_LCONTROL, repeat);
}

void KeyUpHandling(uint64_t wParam, int64_t lParam) {
  int32_t key = static_cast<int32_t>(wParam & 0xFFFFFFFFu);
  bool ext = (lParam & kKeyExtended) != 0;
  Window_KeyUp(key);
  if (key == VK_MENU) Window_KeyUp(ext ? VK_RMENU : VK_LMENU);
  if (key == VK_CONTROL) Window_KeyUp(ext ? VK_RCONTROL : VK_LCONTROL);
}

// Mouse button 1..5 of a button message (client or non-client); 0 for others.
int32_t ButtonOf(uint32_t message, uint64_t wParam) {
  switch (message) {
    case WM_LBUTTONDOWN: case WM_LBUTTONUP: case WM_NCLBUTTONUP: return 1;
    case WM_RBUTTONDOWN: case WM_RBUTTONUP: case WM_NCRBUTTONUP: return 2;
    case WM_MBUTTONDOWN: case WM_MBUTTONUP: case WM_NCMBUTTONUP: return 3;
    // All X buttons share one message and the high word of wParam tells them apart: XBUTTON1 gives
    // 4, any other value 5.
    case WM_XBUTTONDOWN: case WM_XBUTTONUP: case WM_NCXBUTTONUP: return HiWord(wParam) == XBUTTON1 ? 4 : 5;
    default: return 0;
  }
}

void ButtonDown(uint32_t message, uint64_t wParam, int64_t lParam) {
  // Capture keeps moves and releases coming when the pointer leaves the window during a drag. It
  // is taken on the first button held only: left then right counts 1, 2, and the two releases
  // count back to 0, where ButtonUp lets go.
  if (!g_CommandLine.wallpaper && ++g_Window.captureCount == 1) Get().SetCapture(true);
  IO_OnMouseDown(ButtonOf(message, wParam), SignedLoWord(lParam), SignedHiWord(lParam));
}

void ButtonUp(uint32_t message, uint64_t wParam, int64_t lParam) {
  // A release may have no counted press, for instance after WM_CAPTURECHANGED zeroed the count;
  // the test for more than 0 keeps the count from going negative.
  if (!g_CommandLine.wallpaper && g_Window.captureCount > 0 && --g_Window.captureCount == 0) Get().SetCapture(false);
  IO_OnMouseUp(ButtonOf(message, wParam), SignedLoWord(lParam), SignedHiWord(lParam));
}

// Returns whether a record was found or taken.
bool TouchPointer(uint32_t message, uint64_t wParam, int64_t lParam) {
  // Pointer messages carry screen coordinates while the table holds client pixels: with the client
  // origin at (100, 50), a touch at (130, 90) is stored as (30, 40).
  Point origin = Get().ClientOrigin();
  int32_t x = SignedLoWord(lParam) - origin.x;
  int32_t y = SignedHiWord(lParam) - origin.y;
  int32_t id = static_cast<int32_t>(LoWord(wParam));
  int index = -1;
  for (int i = 0; i < kTouchPointerCount; ++i) {
    const TouchSlot& t = IO_TouchPointerTable[i];
    // Bit 31 marks a record in use, so a state of 0 or more means free. A new touch takes the
    // first free record; updates and releases look for the record holding their pointer id.
    if (message == WM_POINTERDOWN ? t.state >= 0 : t.pointerId == id) {
      index = i;
      break;
    }
  }
  // Either the table is full or the id is unknown; Window_Proc then falls back to the default
  // handling.
  if (index < 0) return false;
  TouchSlot& t = IO_TouchPointerTable[index];
  t.x = x;
  t.y = y;
  if (message == WM_POINTERDOWN) {
    t.pointerId = id;
    t.state = kTouchStateDown;
  } else if (message == WM_POINTERUPDATE) {
    t.state = kTouchStateMoved;
  } else {
    // Ids come from a 16-bit word and cannot be -1, so a freed record no longer matches any
    // pointer message.
    t.pointerId = -1;
    t.state = 0;
  }
  // Records from 10 up are tracked in the table but have no touch device to report to.
  if (index < kTouchDeviceCount) IO_OnTouchSlot(index, x, y, message != WM_POINTERUP);
  return true;
}

// The block's limits are client sizes but the track sizes include the frame, so the frame's
// current thickness is added: client width 640 in a window of 656 turns a minimum of 320 into 336.
// A limit of 0 or less leaves the value already in the structure.
void FillMinMaxInfo(int64_t lParam) {
  auto* info = reinterpret_cast<wnd::MinMaxInfo*>(lParam);
  if (!info) return;
  Driver& d = Get();
  int32_t cw = 0, ch = 0;
  if (!d.GetClientSize(&cw, &ch) || cw <= 0) return;
  Rect outer = d.GetWindowRect();
  int32_t bw = outer.Width() - cw, bh = outer.Height() - ch;
  const SharedRunnerBlock& b = *g_pSharedRunnerBlock;
  if (b.minimumWidth > 0) info->minTrackSize.x = b.minimumWidth + bw;
  if (b.minimumHeight > 0) info->minTrackSize.y = b.minimumHeight + bh;
  if (b.maximumWidth > 0) info->maxTrackSize.x = b.maximumWidth + bw;
  if (b.maximumHeight > 0) info->maxTrackSize.y = b.maximumHeight + bh;
}

}  // namespace

// Reads the keys' state at the moment of the call, not from a message; Shift with Ctrl gives 1 + 4
// = 5.
int32_t Window_ModifierMask() {
  const Driver& d = Get();
  return (d.KeyDown(VK_SHIFT) ? 1 : 0) | (d.KeyDown(VK_MENU) ? 2 : 0) | (d.KeyDown(VK_CONTROL) ? 4 : 0);
}

void Window_KeyDown(int32_t key, bool repeat) { IO_OnKeyDown(key, Window_ModifierMask(), repeat); }
void Window_KeyUp(int32_t key) { IO_OnKeyUp(key, Window_ModifierMask()); }

// Window_HandleThreadMessage is called directly here, not through the queue, so its work is
// finished before the default handling runs. Cases that return a constant replace the default
// handling altogether.
int64_t Window_Proc(Handle window, uint32_t message, uint64_t wParam, int64_t lParam) {
  Driver& d = Get();
  SharedRunnerBlock& b = *g_pSharedRunnerBlock;
  IWindowDisplay& display = Window_GetDisplay();
  auto def = [&] { return d.DefWindowProc(window, message, wParam, lParam); };
  switch (message) {
    case WM_DESTROY:
      d.PostMessage(window, WM_QUIT, 0, 0);
      return def();
    case WM_SIZE:
      // Window_Create sets firstSize for each new window, so the size message caused by creation
      // asks for no display reset. Sizes during a border drag are skipped too; WM_EXITSIZEMOVE
      // reports the final one.
      if (g_Window.firstSize) g_Window.firstSize = false;
      else if (!g_Window.sizing) Window_HandleThreadMessage(kWindowMsgSizeChanged, wParam, lParam);
      return def();
    case WM_ACTIVATE:
      Window_HandleThreadMessage(message, wParam, lParam);
      // Applies to fullscreen that is not borderless: minimised on losing activation, restored on
      // regaining it. mainWindow is still 0 during the first creation, so activation messages sent
      // then change nothing.
      if (g_Window.mainWindow && !display.GetBorderlessFullscreen() && display.GetFullscreen())
        d.Show(LoWord(wParam) ? ShowCommand::Restore : ShowCommand::Minimize);
      return def();
    case WM_SETFOCUS:
      b.hasFocus = 1;
      return def();
    case WM_KILLFOCUS:
      b.hasFocus = 0;
      for (auto& t : IO_TouchPointerTable) {
        // Both the down and the moved state contain this bit, so touches in either state are
        // freed.
        if (t.state & kTouchStateReleaseOnFocusLoss) {
          t.state = 0;
          t.pointerId = -1;
        }
      }
      return def();
    case WM_CLOSE:
      EndGameFromClose();
      return 0;
    case WM_ERASEBKGND:
      // A nonzero result tells the system the background is already erased, so it does not paint
      // over the rendered picture.
      return 1;
    case WM_ACTIVATEAPP:
      // Clears keyboard and mouse on gaining as well as losing activation, so a key released in
      // another program does not stay held here.
      Window_HandleThreadMessage(message, wParam, lParam);
      b.hasFocus = wParam != 0 ? 1 : 0;
      return def();
    case WM_SETCURSOR:
      // Outside the client area the default handling chooses the shape, such as the resize arrows
      // on the frame.
      if (LoWord(static_cast<uint64_t>(lParam)) != HTCLIENT) return def();
      d.SetCursorShape(g_WindowStartup.showCursorOption ? g_Window.currentCursor
                                                        : static_cast<int32_t>(kCursorNone));
      return 1;
    case WM_GETMINMAXINFO:
      FillMinMaxInfo(lParam);
      return def();
    case WM_NCACTIVATE:
      // Keyboard focus comes with the activation here: the window layer has no
      // separate focus call to make.
      if (!b.hasFocus && wParam == 1) b.hasFocus = 1;
      if (b.fullscreenWanted && !display.GetBorderlessFullscreen() && !display.SwapChainFullscreen()) {
        g_MainConsole->Output("Trying to reset display as we're not in fullscreen\n");
        g_DisplayState.resetCountdown = kDisplayResetFrames;
      }
      return def();
    case WM_KEYDOWN:
      KeyDownHandling(wParam, lParam);
      return 0;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      KeyUpHandling(wParam, lParam);
      return 0;
    case WM_CHAR:
      Window_HandleThreadMessage(message, wParam, lParam);
      return 0;
    case WM_SYSKEYDOWN:
      // Alt+F4 is left to the default handling and is not reported as a key press.
      if (wParam == VK_F4) return def();
      KeyDownHandling(wParam, lParam);
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits of wParam are reserved by the system and must be masked off before
      // comparing. Alt+Enter is consumed even when switching is not allowed.
      if ((wParam & 0xFFF0) == SC_KEYMENU && lParam == VK_RETURN) {
        if (g_WindowStartup.allowFullscreenSwitching) display.SetFullscreen(!display.GetFullscreen());
        return 0;
      }
      return def();
    case WM_MENUCHAR:
      // The high word 1 is MNC_CLOSE, which closes the menu without the warning beep for an
      // unmatched Alt+key.
      return 0x10000;
    case WM_NCLBUTTONUP:
    case WM_NCRBUTTONUP:
    case WM_NCMBUTTONUP:
    case WM_NCXBUTTONUP:
      ButtonUp(message, wParam, lParam);
      return def();
    case WM_MOUSEMOVE:
    case WM_DEVICECHANGE:
      Window_HandleThreadMessage(message, wParam, lParam);
      return def();
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_XBUTTONDOWN:
      ButtonDown(message, wParam, lParam);
      return def();
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
    case WM_XBUTTONUP:
      ButtonUp(message, wParam, lParam);
      return def();
    case WM_MOUSEWHEEL:
      if (HiWord(wParam) == 0) return 1;
      Window_HandleThreadMessage(message, wParam, lParam);
      return 0;
    case WM_SIZING:
      g_Window.sizing = true;
      return 0;
    case WM_CAPTURECHANGED:
      // Once another window holds the capture, the matching releases may not arrive here, so
      // counting starts afresh.
      if (static_cast<Handle>(lParam) != window) g_Window.captureCount = 0;
      return def();
    case WM_EXITSIZEMOVE:
      // This message also ends a plain move; only a WM_SIZING seen before it makes it a resize.
      if (g_Window.sizing) {
        g_Window.sizing = false;
        Window_HandleThreadMessage(kWindowMsgResizeFinished, wParam, lParam);
      }
      return 0;
    case WM_POINTERUPDATE:
    case WM_POINTERDOWN:
    case WM_POINTERUP:
      if (TouchPointer(message, wParam, lParam)) return 0;
      return def();
    case WM_IME_NOTIFY:
      if (wParam == IMN_OPENCANDIDATE) display.SetFullscreen(false);
      return def();
    default:
      return def();
  }
}

// Reached from Window_Proc and, for messages without a window, from Window_PumpMessages. Messages
// not listed are dropped.
void Window_HandleThreadMessage(uint32_t message, uint64_t wParam, int64_t lParam) {
  switch (message) {
    case WM_ACTIVATE:
      if (LoWord(wParam) == WA_INACTIVE && lParam == 0) PauseEvent_Register();
      break;
    case WM_CLOSE:
      EndGameFromClose();
      break;
    case WM_ACTIVATEAPP:
      IO_ClearKeyboard();
      IO_ClearMouse(0);
      break;
    case WM_CHAR:
      IO_OnChar(static_cast<uint32_t>(wParam));
      break;
    case WM_MOUSEMOVE:
      IO_SetMessageMousePosition(SignedLoWord(lParam), SignedHiWord(lParam));
      break;
    case WM_MOUSEWHEEL: {
      // One wheel notch is 120, so -240 reports -2.0 and one IO_OnWheelDown call.
      int32_t delta = SignedHiWord(wParam);
      IO_SetMessageWheelAmounts(0.0f, static_cast<float>(delta) / 120.0f);
      // Shift and Ctrl come from the message, but wParam has no Alt bit, so Alt is asked of the
      // driver. Shift with the left button gives 1 + 8 = 9.
      int32_t mask = ((wParam & MK_SHIFT) ? 1 : 0) | (Get().KeyDown(VK_MENU) ? 2 : 0) |
                     ((wParam & MK_CONTROL) ? 4 : 0) | ((wParam & MK_LBUTTON) ? 8 : 0) |
                     ((wParam & MK_RBUTTON) ? 16 : 0) | ((wParam & MK_MBUTTON) ? 32 : 0);
      if (delta > 0) IO_OnWheelUp(mask, SignedLoWord(lParam), SignedHiWord(lParam));
      if (delta < 0) IO_OnWheelDown(mask, SignedLoWord(lParam), SignedHiWord(lParam));
      break;
    }
    case WM_DEVICECHANGE:
      // The legacy joysticks first, then the pads: the gamepad layer lies above
      // the window, so the pads (the controller pads, then the others unless
      // "-nodirectinput" was given) are enumerated again by the next input
      // update, which this asks for.
      Joystick_PollPresence();
      IO_OnDeviceChange();
      break;
    case kWindowMsgSizeChanged: {
      IWindowDisplay& display = Window_GetDisplay();
      // While a reset is already counting down, further size messages neither restart the
      // countdown nor change the requested size.
      if (display.GetFullscreen() || g_DisplayState.resetCountdown > 0 || g_DisplayState.resizeInProgress) break;
      g_DisplayState.sizeChanged = true;
      int32_t w = display.GetWidth(), h = display.GetHeight();
      // A client size of 0, as when minimised, is passed on as -1, meaning the current client
      // size.
      bool known = w != 0 && h != 0;
      g_DisplayState.requestedWidth = known ? w : -1;
      g_DisplayState.requestedHeight = known ? h : -1;
      g_DisplayState.resetCountdown = kDisplayResetFrames;
      break;
    }
    case kWindowMsgResizeFinished: {
      IWindowDisplay& display = Window_GetDisplay();
      g_DisplayState.sizeChanged = true;
      int32_t w = display.GetWidth(), h = display.GetHeight();
      // Unlike the case above, a finished drag always replaces the request and restarts the
      // countdown; the size is held to at least 1 by 1.
      g_DisplayState.requestedWidth = w > 1 ? w : 1;
      g_DisplayState.requestedHeight = h > 1 ? h : 1;
      g_DisplayState.resetCountdown = kDisplayResetFrames;
      break;
    }
    default:
      break;
  }
}

bool Window_PumpMessages() {
  Driver& d = Get();
  Message m;
  while (d.PeekMessage(&m)) {
    if (m.message == WM_QUIT) {
      g_Window.quitRequested = true;
      // Messages queued behind WM_QUIT are not handled by this drain.
      return true;
    }
    if (m.window) d.DispatchMessage(m);
    else Window_HandleThreadMessage(m.message, m.wParam, m.lParam);
  }
  return false;
}
