// The confinement operations over a back end: the doubles of a call turned
// into a screen rectangle, and the rectangle written out for the caller.
#include "drivers/mouselock/mouselock.h"

#include <SDL.h>

#include <cmath>
#include <cstring>

namespace mouselock {

namespace {

// An edge cut towards zero; false when it is no number or leaves the 32-bit range.
bool Edge(double v, int64_t* out) {
  if (!std::isfinite(v)) return false;
  const double cut = std::trunc(v);
  if (cut < static_cast<double>(INT32_MIN) || cut > static_cast<double>(INT32_MAX)) return false;
  *out = static_cast<int64_t>(cut);
  return true;
}

void PutLittleEndian(unsigned char* at, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(u >> (8 * i));
}

}  // namespace

bool ScreenRect(double x, double y, double width, double height, Rect* out) {
  int64_t left, top, right, bottom;
  if (!Edge(x, &left) || !Edge(y, &top) || !Edge(x + width, &right) || !Edge(y + height, &bottom)) return false;
  // Edges within 32 bits can still be more than 2^31 apart.
  if (right <= left || bottom <= top || right - left > INT32_MAX || bottom - top > INT32_MAX) return false;
  *out = {static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right - left),
          static_cast<int32_t>(bottom - top)};
  return true;
}

double Lock(Backend& backend, double x, double y, double width, double height) {
  Rect r;
  if (!ScreenRect(x, y, width, height, &r)) return 0.0;
  return backend.Confine(r) ? 1.0 : 0.0;
}

double Unlock(Backend& backend) { return backend.Release() ? 1.0 : 0.0; }

double BoundsRaw(Backend& backend, void* address) {
  Rect r;
  if (address == nullptr || !backend.Current(&r)) return 0.0;
  unsigned char bytes[16];
  PutLittleEndian(bytes, r.left);
  PutLittleEndian(bytes + 4, r.top);
  PutLittleEndian(bytes + 8, r.width);
  PutLittleEndian(bytes + 12, r.height);
  std::memcpy(address, bytes, sizeof bytes);
  return 1.0;
}

double InitRaw(Backend& backend, void* window) {
  backend.SetWindowHint(window);
  return 1.0;
}

Backend& ActiveBackend() { return SDL_WasInit(SDL_INIT_VIDEO) != 0 ? SdlBackend() : NullBackend(); }

}  // namespace mouselock
