// mouselock_xvfb: the display_mouse_lock library keeping a real X pointer inside
// a rectangle. Run under xvfb-run (CTest mouselock_confinement.xvfb): a focused
// SDL window on X11, the library loaded with dlopen as the runner loads it, and
// the pointer pushed by relative motion through XTest, the way a mouse moves it
// (a warp would pass any confinement). Prints what it saw; exits 1 when the
// pointer left the rectangle while locked or was still held after the release.
#include <SDL.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <dlfcn.h>

#include <cstdio>

namespace {

int g_failures = 0;

void Check(bool ok, const char* what) {
  std::printf("%s: %s\n", ok ? "ok" : "FAILED", what);
  if (!ok) ++g_failures;
}

void Pump(int milliseconds) {
  for (int t = 0; t < milliseconds; t += 10) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
    }
    SDL_Delay(10);
  }
}

struct Point {
  int x, y;
};

Point Push(Display* display, int dx, int dy) {
  XTestFakeRelativeMotionEvent(display, dx, dy, 0);
  XSync(display, False);
  Pump(200);
  Point p;
  SDL_GetGlobalMouseState(&p.x, &p.y);
  std::printf("pushed by %d,%d: pointer at %d,%d\n", dx, dy, p.x, p.y);
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: mouselock_xvfb <display_mouse_lock.so>\n");
    return 2;
  }
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "no X display: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window = SDL_CreateWindow("mouselock", 100, 100, 400, 300, SDL_WINDOW_SHOWN);
  if (window == nullptr) {
    std::fprintf(stderr, "no window: %s\n", SDL_GetError());
    return 1;
  }
  // The X server confines only a focused window's pointer; without a window
  // manager the window takes the focus itself.
  SDL_RaiseWindow(window);
  SDL_SetWindowInputFocus(window);
  for (int t = 0; t < 2000 && SDL_GetKeyboardFocus() != window; t += 50) Pump(50);
  Check(SDL_GetKeyboardFocus() == window, "the window has the focus");

  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::fprintf(stderr, "%s\n", dlerror());
    return 1;
  }
  auto lock = reinterpret_cast<double (*)(double, double, double, double)>(dlsym(library, "display_mouse_lock"));
  auto unlock = reinterpret_cast<double (*)()>(dlsym(library, "display_mouse_unlock"));
  auto bounds = reinterpret_cast<double (*)(const char*)>(dlsym(library, "display_mouse_bounds_raw"));
  if (lock == nullptr || unlock == nullptr || bounds == nullptr) {
    std::fprintf(stderr, "the library lacks an export\n");
    return 1;
  }

  Display* display = XOpenDisplay(nullptr);
  int wx = 0, wy = 0;
  SDL_GetWindowPosition(window, &wx, &wy);
  // A rectangle inside the window, from (wx+150, wy+100) to (wx+250, wy+200).
  const int left = wx + 150, top = wy + 100, right = wx + 250, bottom = wy + 200;
  XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, wx + 200, wy + 150);
  XSync(display, False);
  Pump(100);

  Check(lock(left + 0.5, top + 0.5, 100.4, 100.4) == 1.0, "display_mouse_lock answers 1");
  int32_t rect[4] = {};
  Check(bounds(reinterpret_cast<const char*>(rect)) == 1.0 && rect[0] == left && rect[1] == top &&
            rect[2] == 100 && rect[3] == 100,
        "display_mouse_bounds_raw reports the rectangle");
  Pump(100);
  Point p = Push(display, 300, 0);
  Check(p.x >= left && p.x < right, "pushed right, the pointer stays left of the right edge");
  p = Push(display, 0, -300);
  Check(p.y >= top && p.y < bottom, "pushed up, the pointer stays below the top edge");
  p = Push(display, -300, 300);
  Check(p.x >= left && p.x < right && p.y >= top && p.y < bottom, "pushed down and left, it stays inside");

  // The game sets the rectangle again every step.
  for (int i = 0; i < 3; ++i) lock(left, top, 100, 100);
  p = Push(display, 300, 0);
  Check(p.x >= left && p.x < right, "set again each step, it still holds");

  Check(unlock() == 1.0, "display_mouse_unlock answers 1");
  Check(bounds(reinterpret_cast<const char*>(rect)) == 0.0, "no rectangle after the release");
  Pump(100);
  p = Push(display, 300, 0);
  Check(p.x >= right, "released, the pointer passes the old right edge");

  // The window moves; the next step's lock takes its new client area.
  SDL_SetWindowPosition(window, 300, 250);
  Pump(200);
  SDL_GetWindowPosition(window, &wx, &wy);
  std::printf("window moved to %d,%d\n", wx, wy);
  XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, wx + 200, wy + 150);
  XSync(display, False);
  Pump(100);
  Check(lock(wx, wy, 400, 300) == 1.0, "the moved window's client area is locked");
  Pump(100);
  p = Push(display, -600, -600);
  Check(p.x >= wx && p.y >= wy, "pushed up and left, the pointer stays in the moved window");
  // Moved while locked: the same client area, new barriers on the screen.
  SDL_SetWindowPosition(window, 50, 40);
  Pump(200);
  SDL_GetWindowPosition(window, &wx, &wy);
  lock(wx, wy, 400, 300);
  Pump(100);
  p = Push(display, 0, 0);
  Check(p.x >= wx && p.x < wx + 400 && p.y >= wy && p.y < wy + 300, "moved while locked, the pointer follows inside");
  p = Push(display, 700, 500);
  Check(p.x < wx + 400 && p.y < wy + 300, "pushed down and right, it stays inside the moved window");
  unlock();

  XCloseDisplay(display);
  dlclose(library);
  SDL_DestroyWindow(window);
  SDL_Quit();
  std::printf("%s\n", g_failures == 0 ? "all checks passed" : "some checks failed");
  return g_failures == 0 ? 0 : 1;
}
