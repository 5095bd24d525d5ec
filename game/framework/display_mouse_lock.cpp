// Keeping the system cursor inside the game window: the three scripts that come
// with the display_mouse_lock library, and the rule the cursor applies once a
// step while the mouse drives it. The library itself (drivers/mouselock) is
// reached through the extension records; without it every call yields 0 and the
// game runs on unconfined.
#include "game/link/GameLink.h"
#include "game/link/Kvl.h"

namespace kvl {
namespace {

// buffer_create's kind and buffer_peek's type.
constexpr int kBufferFixed = 0;
constexpr int kBufferS32 = 6;

}  // namespace
}  // namespace kvl

KVL_SCRIPT(kvl_Script_display_mouse_lock_init) {
  global::display_mouse_bounds_buf = Value();
  display_mouse_lock_init_raw(window_handle());
  return Value();
}

KVL_SCRIPT(kvl_Script_display_mouse_lock_auto) {
  return display_mouse_lock(window_get_x(), window_get_y(), window_get_width(), window_get_height());
}

// The rectangle in force as [left, top, width, height], written into the array
// given (else a new one); undefined, and the array left as it was, when the
// library reports none.
KVL_SCRIPT(kvl_Script_display_mouse_bounds) {
  // One buffer for the rest of the game.
  if (Value(global::display_mouse_bounds_buf).IsUndefined())
    global::display_mouse_bounds_buf = buffer_create(16, kBufferFixed, 1);
  const Value buf = global::display_mouse_bounds_buf;
  if (!display_mouse_bounds_raw(buffer_get_address(buf))) return Value();
  Value out = args[0].IsUndefined() ? array_create(4) : args[0];
  out.SetAt(0, buffer_peek(buf, 0, kBufferS32));
  out.SetAt(1, buffer_peek(buf, 4, kBufferS32));
  out.SetAt(2, buffer_peek(buf, 8, kBufferS32));
  out.SetAt(3, buffer_peek(buf, 12, kBufferS32));
  return out;
}

// The confinement rule of the cursor's mouse mode: locked to the window's client
// area while the window has the focus and MouseLock is on (1 exactly, within the
// epsilon: any other value is off), released otherwise. Set anew every step, so
// it follows the window when it moves or changes size; the answer is not used.
KVL_SCRIPT(kvl_Script_scrMouseLockRule) {
  if (window_has_focus() && global::MouseLock == 1)
    display_mouse_lock(window_get_x(), window_get_y(), window_get_width(), window_get_height());
  else
    display_mouse_unlock();
  return Value();
}

// The script file's initialiser: each script bound to the global of its name,
// and the bounds buffer's global made undefined, so that display_mouse_bounds
// can test it before anything (display_mouse_lock_init, which nothing in the
// game calls) has set it.
KVL_SCRIPT(kvl_GlobalScript_display_mouse_lock_scripts) {
  global::display_mouse_bounds_buf = Value();
  BindGlobalScript(kvlv_display_mouse_lock_init, kvl_Script_display_mouse_lock_init);
  BindGlobalScript(kvlv_display_mouse_lock_auto, kvl_Script_display_mouse_lock_auto);
  BindGlobalScript(kvlv_display_mouse_bounds, kvl_Script_display_mouse_bounds);
  BindGlobalScript(kvlv_scrMouseLockRule, kvl_Script_scrMouseLockRule);
  return Value();
}
