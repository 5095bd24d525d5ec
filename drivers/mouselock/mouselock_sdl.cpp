// The SDL back end: the rectangle is the mouse rectangle of the game's SDL
// window, which SDL keeps in window coordinates; this side converts from and to
// the screen through the window's position.
//
// The library is a guest in the runner's process and holds no window of its
// own, so it finds the game's: the window the runner named through its handle
// when the game initialised the library, else the window with the keyboard or
// mouse focus (the game locks only while it has the focus), else the first live
// window. Windows are remembered by SDL id, never by pointer, so a window that
// has gone is noticed instead of touched.
#include <SDL.h>

#include "drivers/mouselock/mouselock.h"

namespace mouselock {

namespace {

// Window ids are handed out from 1 upward; a runner makes one window, tests a few.
constexpr uint32_t kWindowIdsSearched = 256;

SDL_Window* FirstLiveWindow() {
  for (uint32_t id = 1; id <= kWindowIdsSearched; ++id)
    if (SDL_Window* w = SDL_GetWindowFromID(id)) return w;
  return nullptr;
}

class SdlConfinement final : public Backend {
 public:
  const char* Name() const override { return "sdl"; }

  bool Confine(const Rect& screen) override {
    SDL_Window* window = GameWindow();
    if (window == nullptr) return false;
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(window, &wx, &wy);
    const int64_t x = static_cast<int64_t>(screen.left) - wx, y = static_cast<int64_t>(screen.top) - wy;
    if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX) return false;
    const SDL_Rect local = {static_cast<int>(x), static_cast<int>(y), screen.width, screen.height};
    // A rectangle left on another window (the game's window was made anew) goes first.
    if (SDL_Window* old = Confined(); old != nullptr && old != window) SDL_SetWindowMouseRect(old, nullptr);
    // The game sets the same rectangle every step; X11 would tear down and put up
    // its pointer barriers (which lie on the screen) each time, so a rectangle
    // unchanged on a window that has not moved is left alone.
    const SDL_Rect* current = SDL_GetWindowMouseRect(window);
    const uint32_t id = SDL_GetWindowID(window);
    const bool same = current != nullptr && current->x == local.x && current->y == local.y &&
                      current->w == local.w && current->h == local.h && id == confinedId_ &&
                      wx == appliedOrigin_.x && wy == appliedOrigin_.y;
    if (!same && SDL_SetWindowMouseRect(window, &local) != 0) return false;
    confinedId_ = id;
    appliedOrigin_ = {wx, wy};
    return true;
  }

  bool Release() override {
    SDL_Window* window = Confined();
    if (window == nullptr) window = GameWindow();
    confinedId_ = 0;
    // No window, or no rectangle on it: the cursor is free already.
    return window == nullptr || SDL_GetWindowMouseRect(window) == nullptr || SDL_SetWindowMouseRect(window, nullptr) == 0;
  }

  bool Current(Rect* screen) override {
    SDL_Window* window = Confined();
    if (window == nullptr) window = GameWindow();
    if (window == nullptr) return false;
    const SDL_Rect* local = SDL_GetWindowMouseRect(window);
    if (local == nullptr) return false;
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(window, &wx, &wy);
    *screen = {local->x + wx, local->y + wy, local->w, local->h};
    return true;
  }

  void SetWindowHint(void* window) override {
    hintId_ = 0;
    if (window == nullptr) return;
    // Only a pointer SDL itself hands out is taken; anything else is ignored
    // rather than read.
    for (uint32_t id = 1; id <= kWindowIdsSearched; ++id) {
      if (SDL_GetWindowFromID(id) == window) {
        hintId_ = id;
        return;
      }
    }
  }

 private:
  SDL_Window* Confined() const { return confinedId_ != 0 ? SDL_GetWindowFromID(confinedId_) : nullptr; }

  SDL_Window* GameWindow() const {
    if (hintId_ != 0)
      if (SDL_Window* w = SDL_GetWindowFromID(hintId_)) return w;
    if (SDL_Window* w = SDL_GetKeyboardFocus()) return w;
    if (SDL_Window* w = SDL_GetMouseFocus()) return w;
    return FirstLiveWindow();
  }

  uint32_t hintId_ = 0;
  uint32_t confinedId_ = 0;
  SDL_Point appliedOrigin_ = {0, 0};  // the confined window's position when its rectangle was set
};

}  // namespace

Backend& SdlBackend() {
  static SdlConfinement backend;
  return backend;
}

}  // namespace mouselock
