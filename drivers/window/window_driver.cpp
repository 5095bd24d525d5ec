// The message queue, the key state and the default message handling shared by
// both back ends, the null back end, and the process-wide driver.
#include <cstdio>

#include "drivers/window/window.h"

namespace wnd {

// ---------------------------------------------------------------------------
// Message queue.
// The count is written under the lock with the queue; reading it without the
// lock is enough to see an empty queue: a message another thread is posting at
// that moment is one this call would have missed had it come a moment later.
bool Driver::PeekMessage(Message* out) {
  // PumpEvents runs before the lock is taken. The mutex is not recursive, so a back end that posts
  // through PostMessage while pumping would block itself if the lock were already held here.
  PumpEvents();
  if (queued_.load(std::memory_order_acquire) == 0) return false;
  Message m;
  {
    std::lock_guard<std::mutex> lock(queueMutex_);
    // The count was read without the lock, so another thread calling this may have taken the last
    // message in between. Without this second test, front() could run on an empty queue.
    if (queue_.empty()) return false;
    m = queue_.front();
    queue_.pop_front();
    queued_.store(queue_.size(), std::memory_order_release);
  }
  // Key state advances when a message is taken out, not when it is posted, so KeyDown agrees with
  // the messages the caller has received so far. A key-up still waiting in the queue leaves its
  // key reading as down.
  NoteKeyMessage(m);
  if (out) *out = m;
  return true;
}

// May be called from any thread. The handle is not checked here; a message for a window that has
// since gone is dropped later by DispatchMessage.
void Driver::PostMessage(Handle window, uint32_t message, uint64_t wParam, int64_t lParam) {
  std::lock_guard<std::mutex> lock(queueMutex_);
  queue_.push_back({window, message, wParam, lParam});
  queued_.store(queue_.size(), std::memory_order_release);
}

size_t Driver::PendingMessages() {
  std::lock_guard<std::mutex> lock(queueMutex_);
  return queue_.size();
}

// Calls the window procedure directly and returns its result, bypassing the queue. The message
// therefore overtakes anything already posted, and key messages sent this way do not change the
// key state.
int64_t Driver::SendMessage(uint32_t message, uint64_t wParam, int64_t lParam) {
  if (!window_ || !proc_) return 0;
  return proc_(window_, message, wParam, lParam);
}

int64_t Driver::DispatchMessage(const Message& m) {
  // A message can outlive its window in the queue. Comparing handles keeps one posted for an
  // earlier window from reaching the procedure of the current one.
  if (!m.window || m.window != window_ || !proc_) return 0;
  return proc_(m.window, m.message, m.wParam, m.lParam);
}

int64_t Driver::DefWindowProc(Handle window, uint32_t message, uint64_t wParam, int64_t lParam) {
  switch (message) {
    case WM_SYSKEYDOWN:
      // Alt+F4 closes in stages, each sent back through the window procedure: WM_SYSKEYDOWN leads
      // to WM_SYSCOMMAND with SC_CLOSE, that to WM_CLOSE, and that to DestroyWindow. A procedure
      // can stop the close at any stage by not passing the message on to this default.
      if (wParam == VK_F4 && (lParam & kKeyAltDown)) SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
      return 0;
    case WM_SYSCHAR:
      if (wParam == VK_RETURN) SendMessage(WM_SYSCOMMAND, SC_KEYMENU, VK_RETURN);
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits of the command are masked off before comparing, so SC_CLOSE with any
      // value in those bits still closes the window.
      if ((wParam & 0xFFF0) == SC_CLOSE) SendMessage(WM_CLOSE, 0, 0);
      return 0;
    case WM_CLOSE:
      DestroyWindow();
      return 0;
    default:
      return 0;
  }
}

// ---------------------------------------------------------------------------
// Key state. Key messages carry the generic Shift/Ctrl/Alt codes; the sided
// codes come from the extended bit (Ctrl, Alt) or the scancode in bits 16-23
// (right Shift is SDL scancode 229).
void Driver::NoteKeyMessage(const Message& m) {
  bool down;
  switch (m.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: down = true; break;
    case WM_KEYUP:
    case WM_SYSKEYUP: down = false; break;
    default: return;
  }
  int32_t vk = static_cast<int32_t>(m.wParam & 0xFF);
  bool ext = (m.lParam & kKeyExtended) != 0;
  switch (vk) {
    // Shift is told apart by scancode because the table marks neither Shift key as extended. With
    // 229 in bits 16-23 the key is VK_RSHIFT; any other value counts as VK_LSHIFT.
    case VK_SHIFT: SetKeyDown(((m.lParam >> 16) & 0xFF) == 229 ? VK_RSHIFT : VK_LSHIFT, down); break;
    case VK_CONTROL: SetKeyDown(ext ? VK_RCONTROL : VK_LCONTROL, down); break;
    case VK_MENU: SetKeyDown(ext ? VK_RMENU : VK_LMENU, down); break;
    default: SetKeyDown(vk, down); break;
  }
}

// Codes outside 0-255 read as not pressed rather than indexing past the array.
bool Driver::KeyDown(int32_t vk) const { return vk >= 0 && vk < 256 && keys_[vk] != 0; }

void Driver::SetKeyDown(int32_t vk, bool down) {
  if (vk < 0 || vk >= 256) return;
  keys_[vk] = down ? 1 : 0;
  // Recomputes a generic code from its two sides after one of them changed, so keys_[vk] must be
  // written first. With both Shifts held, releasing the left clears VK_LSHIFT, but VK_RSHIFT is
  // still 1 and VK_SHIFT stays down.
  auto generic = [&](int g, int l, int r) {
    if (vk == l || vk == r) keys_[g] = (keys_[l] || keys_[r]) ? 1 : 0;
  };
  generic(VK_SHIFT, VK_LSHIFT, VK_RSHIFT);
  generic(VK_CONTROL, VK_LCONTROL, VK_RCONTROL);
  generic(VK_MENU, VK_LMENU, VK_RMENU);
}

// Releases every key, sided and generic alike, without producing key-up messages.
void Driver::ClearKeyState() {
  for (auto& k : keys_) k = 0;
}

// ---------------------------------------------------------------------------
// Null back end: a window record on a fixed desktop.
namespace {

class NullDriver final : public Driver {
 public:
  explicit NullDriver(const NullDriverOptions& o) : options_(o) { metrics_ = o.metrics; }
  ~NullDriver() override { Shutdown(); }
  const char* Name() const override { return "null"; }
  bool Init(bool headless) override {
    headless_ = headless;
    return true;
  }
  void Shutdown() override {
    if (window_) DestroyWindow();
  }
  Rect PrimaryScreen() override {
    if (options_.monitors.empty()) return {0, 0, 1024, 768};
    // The cast turns a negative index into a huge one, so a single comparison sends both negative
    // and too large indices to monitor 0.
    size_t p = static_cast<size_t>(options_.primaryIndex) < options_.monitors.size() ? options_.primaryIndex : 0;
    const Rect& r = options_.monitors[p];
    // Only the size is kept and the origin becomes 0,0: a monitor spanning 1920 to 3840 across and
    // 0 to 1080 down gives {0, 0, 1920, 1080}.
    return {0, 0, r.Width(), r.Height()};
  }
  std::vector<Rect> Monitors(int32_t* primaryIndex) override {
    if (primaryIndex) *primaryIndex = options_.primaryIndex;
    return options_.monitors;
  }
  Handle CreateWindow(const WindowDesc& d, WindowProc proc) override {
    // Tested before anything changes, so a refused creation leaves an existing window as it was.
    if (options_.failCreate) {
      lastError_ = "window creation refused by the null driver";
      return 0;
    }
    if (window_) DestroyWindow();
    title_ = d.title;
    client_ = {d.x, d.y, d.x + d.width, d.y + d.height};
    style_ = d.style;
    fullscreen_ = d.fullscreen;
    visible_ = !d.hidden;
    // Handles count up and are not reused by this driver, which is what lets DispatchMessage
    // recognise messages left over from an earlier window.
    window_ = ++nextHandle_;
    proc_ = proc;
    // Sent only after window_ and proc_ are set, since SendMessage does nothing without them. The
    // procedure thus runs with its first size before the caller has received the handle.
    SendMessage(WM_SIZE, SIZE_RESTORED, MakeLParam(d.width, d.height));
    return window_;
  }
  void DestroyWindow() override {
    if (!window_) return;
    // WM_DESTROY must go out while the handle and procedure are still set; once they are cleared,
    // SendMessage would return 0 without calling anything.
    SendMessage(WM_DESTROY, 0, 0);
    window_ = 0;
    proc_ = nullptr;
    captured_ = false;
  }
  void SetTitle(const std::string& t) override { title_ = t; }
  std::string Title() const override { return title_; }
  bool GetClientSize(int32_t* w, int32_t* h) override {
    if (!window_) return false;
    // A minimized window reports 0 by 0 yet still returns true; false means there is no window,
    // and then the outputs are left untouched. client_ keeps the real size for the restore.
    bool minimized = minimized_;
    if (w) *w = minimized ? 0 : client_.Width();
    if (h) *h = minimized ? 0 : client_.Height();
    return true;
  }
  // Only the client rectangle is stored. The frame is added on each call from the current style,
  // so changing the style changes this result while the client size stays put.
  Rect GetWindowRect() override { return AdjustWindowRect(client_, style_, metrics_); }
  void SetWindowRect(const Rect& r) override { client_ = r; }
  void SetStyle(uint32_t s) override { style_ = s; }
  uint32_t Style() const override { return style_; }
  void SetFullscreen(FullscreenMode m) override { fullscreen_ = m; }
  FullscreenMode Fullscreen() const override { return fullscreen_; }
  void Show(ShowCommand c) override {
    if (c == ShowCommand::Minimize) minimized_ = true;
    if (c == ShowCommand::Restore || c == ShowCommand::ShowDefault) minimized_ = false, visible_ = true;
    if (c == ShowCommand::Hide) visible_ = false;
  }
  void BringToFront() override { visible_ = true, minimized_ = false; }
  // Capture needs a window: asking for it without one leaves the state false.
  void SetCapture(bool on) override { captured_ = on && window_; }
  bool Captured() const override { return captured_; }
  void SetCursorShape(int32_t code) override { cursor_ = code; }
  void ShowCursor(bool show) override { cursorShown_ = show; }
  bool CursorShown() const override { return cursorShown_; }
  int32_t CursorShape() const override { return cursor_; }
  Point ClientOrigin() override { return {client_.left, client_.top}; }
  Point GlobalMousePosition() override { return mouse_; }
  void WarpMouseGlobal(int32_t x, int32_t y) override { mouse_ = {x, y}; }
  int32_t RefreshRate() override { return options_.refreshRate; }
  bool SetClipboardText(const std::string& t) override {
    clipboard_ = t;
    return true;
  }
  bool GetClipboardText(std::string* t) override {
    if (t) *t = clipboard_;
    return true;
  }
  bool HasClipboardText() override { return !clipboard_.empty(); }

 private:
  NullDriverOptions options_;
  Handle nextHandle_ = 0;
  std::string title_;
  Rect client_;
  uint32_t style_ = 0;
  FullscreenMode fullscreen_ = FullscreenMode::Windowed;
  bool visible_ = false, minimized_ = false, captured_ = false, cursorShown_ = true;
  int32_t cursor_ = kCursorArrow;
  Point mouse_;
  std::string clipboard_;
};

std::unique_ptr<Driver>& Slot() {
  // Built on the first call, so the driver is available whenever it is first asked for, whatever
  // order other statics are initialised in.
  static std::unique_ptr<Driver> driver = MakeNullDriver();
  return driver;
}

// Borrowed, not owned: whoever installs an object must keep it alive until it is replaced or reset
// to null.
MessageBoxes* g_boxes = nullptr;

}  // namespace

std::unique_ptr<Driver> MakeNullDriver(const NullDriverOptions& options) {
  return std::make_unique<NullDriver>(options);
}

Driver& Get() { return *Slot(); }

// The old driver is shut down while still in the slot, so a window procedure that calls Get()
// during WM_DESTROY reaches the driver being closed. Passing null installs a fresh null driver,
// which keeps the slot filled for Get(). References obtained from Get() earlier are invalid
// afterwards.
Driver& Set(std::unique_ptr<Driver> driver) {
  auto& slot = Slot();
  if (slot) slot->Shutdown();
  slot = driver ? std::move(driver) : MakeNullDriver();
  return *slot;
}

// ---------------------------------------------------------------------------
// Message boxes.
int32_t DefaultButton(const MessageBoxRequest& r) {
  // With no buttons the answer is id 1. Otherwise the first button flagged returnDefault wins, and
  // if none is flagged the first in the list does: ids 5, 7, 9 with 7 and 9 flagged give 7.
  if (r.buttons.empty()) return 1;
  for (const auto& b : r.buttons)
    if (b.returnDefault) return b.id;
  return r.buttons.front().id;
}

// With nothing installed, or after SetMessageBoxes(nullptr), requests go to the SDL
// implementation.
MessageBoxes& GetMessageBoxes() { return g_boxes ? *g_boxes : SdlMessageBoxes(); }
void SetMessageBoxes(MessageBoxes* boxes) { g_boxes = boxes; }

}  // namespace wnd
