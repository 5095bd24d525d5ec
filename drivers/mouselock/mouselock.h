// drivers/mouselock: keeping the system cursor inside a rectangle of the screen.
//
// The game switches the confinement on and off through the exports of its
// display_mouse_lock library (module/display_mouse_lock.cpp), which is loaded
// into the runner's process through the extension mechanism. This layer does
// the work for it:
//
//   * SDL back end: the rectangle becomes the mouse rectangle of the runner's
//     SDL window (SDL_SetWindowMouseRect; X11 keeps the pointer inside it with
//     pointer barriers while the window has the focus). The library links the
//     same shared SDL as the runner, so it sees the runner's windows.
//   * Null back end: no window system. Nothing can be confined: a lock answers
//     "not done", a release "done", and there is never a rectangle to report.
//
// A screen rectangle arrives as doubles (x, y, width, height); each edge is cut
// to a whole number towards zero, so the right edge is trunc(x + width), not
// trunc(x) + trunc(width).
#pragma once

#include <cstdint>

namespace mouselock {

// Left, top, width and height in screen pixels.
struct Rect {
  int32_t left = 0, top = 0, width = 0, height = 0;
};

class Backend {
 public:
  virtual ~Backend() = default;
  virtual const char* Name() const = 0;
  // Keeps the cursor inside `screen`; false when the window system refused or
  // there is no window to confine it to.
  virtual bool Confine(const Rect& screen) = 0;
  virtual bool Release() = 0;
  // The rectangle in force as the window system reports it; false when none.
  virtual bool Current(Rect* screen) = 0;
  // A window the caller names as the game's (the runner's window handle); the
  // back end may prefer it to its own guess. Null forgets it.
  virtual void SetWindowHint(void* window) {}
};

Backend& SdlBackend();
Backend& NullBackend();
// The SDL back end while SDL's video is running in this process, else the null one.
Backend& ActiveBackend();

// Turns the four doubles into the screen rectangle with each edge cut towards
// zero; false (nothing written) for a value that is not finite, an edge outside
// the 32-bit range, or a rectangle with no area.
bool ScreenRect(double x, double y, double width, double height, Rect* out);

// The library's operations, each answering 1 (done) or 0 (not done).
double Lock(Backend& backend, double x, double y, double width, double height);
double Unlock(Backend& backend);
// Writes left, top, width, height as four signed 32-bit little-endian numbers
// to the 16 bytes at `address`; 0 without writing when there is no rectangle or
// no address.
double BoundsRaw(Backend& backend, void* address);
double InitRaw(Backend& backend, void* window);

}  // namespace mouselock
