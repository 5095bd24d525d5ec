// The null back end: no window system, so no cursor to keep anywhere.
#include "drivers/mouselock/mouselock.h"

namespace mouselock {

namespace {

class NullConfinement final : public Backend {
 public:
  const char* Name() const override { return "null"; }
  bool Confine(const Rect&) override { return false; }
  // Nothing is ever confined, so a release always leaves the cursor free.
  bool Release() override { return true; }
  bool Current(Rect*) override { return false; }
};

}  // namespace

Backend& NullBackend() {
  static NullConfinement backend;
  return backend;
}

}  // namespace mouselock
