// Reads the whole X screen back (kept apart: Xlib's macros clash with the device
// layer's names).
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <vector>

// Opens its own connection to the default display and closes it on every path after that. The
// three outputs are written only once the image has been fetched, so a false return leaves them as
// they were.
bool CaptureX11Root(std::vector<uint8_t>* rgba, uint32_t* width, uint32_t* height) {
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return false;
  const Window root = DefaultRootWindow(d);
  XWindowAttributes a;
  XGetWindowAttributes(d, root, &a);
  XImage* img = XGetImage(d, root, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
  if (img == nullptr) {
    XCloseDisplay(d);
    return false;
  }
  rgba->assign(size_t(a.width) * a.height * 4, 0);
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      const unsigned long p = XGetPixel(img, x, y);
      uint8_t* o = &(*rgba)[(size_t(y) * a.width + x) * 4];
      // The mask's trailing zeros give the shift: with a red mask of 0xFF0000 it is 16, so pixel
      // 0x402010 gives red 0x40.
      o[0] = uint8_t((p & img->red_mask) >> __builtin_ctzl(img->red_mask));
      o[1] = uint8_t((p & img->green_mask) >> __builtin_ctzl(img->green_mask));
      o[2] = uint8_t((p & img->blue_mask) >> __builtin_ctzl(img->blue_mask));
      // Alpha is set to opaque, not taken from the pixel.
      o[3] = 255;
    }
  XDestroyImage(img);
  XCloseDisplay(d);
  *width = uint32_t(a.width);
  *height = uint32_t(a.height);
  return true;
}
