// Reads an SDL window back from the X server (kept apart: Xlib's macros clash
// with the device layer's names).
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>

namespace gpu {
void WaitForPresents();  // drivers/gpu/gpu.h, not included here (see above)
}

bool CaptureX11Window(SDL_Window* window, uint32_t width, uint32_t height, uint8_t* rgba) {
  gpu::WaitForPresents();  // a present may still be on its way to the window
  SDL_SysWMinfo wm;
  SDL_VERSION(&wm.version);
  if (!SDL_GetWindowWMInfo(window, &wm) || wm.subsystem != SDL_SYSWM_X11) return false;
  XSync(wm.info.x11.display, False);
  XImage* img = XGetImage(wm.info.x11.display, wm.info.x11.window, 0, 0, width, height, AllPlanes, ZPixmap);
  if (!img) return false;
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      const unsigned long p = XGetPixel(img, int(x), int(y));
      uint8_t* o = rgba + (size_t(y) * width + x) * 4;
      o[0] = uint8_t((p & img->red_mask) >> __builtin_ctzl(img->red_mask));
      o[1] = uint8_t((p & img->green_mask) >> __builtin_ctzl(img->green_mask));
      o[2] = uint8_t((p & img->blue_mask) >> __builtin_ctzl(img->blue_mask));
      o[3] = 255;
    }
  XDestroyImage(img);
  return true;
}
