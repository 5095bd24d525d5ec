// The display_mouse_lock library: the exports the game's extension records
// name, loaded by the runner from the game's folder. Numbers come in as doubles,
// an address or a window handle as a pointer (the records give those arguments
// the text type, which the runner passes as a plain pointer), and every answer
// is a double: 1 done, 0 not.
#include "drivers/mouselock/mouselock.h"

#define SPD_EXPORT extern "C" __attribute__((visibility("default")))

SPD_EXPORT double display_mouse_lock(double x, double y, double width, double height) {
  return mouselock::Lock(mouselock::ActiveBackend(), x, y, width, height);
}

SPD_EXPORT double display_mouse_unlock() { return mouselock::Unlock(mouselock::ActiveBackend()); }

SPD_EXPORT double display_mouse_bounds_raw(const char* address) {
  return mouselock::BoundsRaw(mouselock::ActiveBackend(), const_cast<char*>(address));
}

SPD_EXPORT double display_mouse_lock_init_raw(const char* window) {
  return mouselock::InitRaw(mouselock::ActiveBackend(), const_cast<char*>(window));
}
