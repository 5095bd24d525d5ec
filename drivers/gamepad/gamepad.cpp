/*
 * Holds the gamepad back end in use and a null one whose devices exist only in memory. Callers go
 * through Get, which creates the SDL back end on first use, or swap it with Set. The null back end
 * answers reads from the state stored in each attached device, and counts reads and rumbles on it.
 */
#include "drivers/gamepad/gamepad.h"

#include <algorithm>
#include <cstring>

namespace gpad {

void NullBackend::Devices(std::vector<DeviceInfo>* out) {
  out->clear();
  for (const Device& d : devices) out->push_back(d.info);
}

NullBackend::Device* NullBackend::Find(int32_t id) {
  auto it = std::find_if(devices.begin(), devices.end(), [&](const Device& d) { return d.info.id == id; });
  return it == devices.end() ? nullptr : &*it;
}

bool NullBackend::ReadRaw(int32_t id, RawState* state) {
  // A nonzero failure makes reads fail while the device stays listed; ReadFailure then returns
  // that code.
  Device* d = Find(id);
  if (d == nullptr || d->failure != 0) return false;
  ++d->reads;
  *state = d->raw;
  return true;
}

uint32_t NullBackend::ReadFailure(int32_t id) {
  const Device* d = Find(id);
  return d == nullptr ? kReadUnplugged : d->failure;
}

bool NullBackend::ReadController(int32_t id, float buttons[kControllerButtons], float axes[kControllerAxes]) {
  Device* d = Find(id);
  if (d == nullptr || !d->info.controller || d->failure != 0) return false;
  ++d->reads;
  std::memcpy(buttons, d->buttons, sizeof d->buttons);
  std::memcpy(axes, d->axes, sizeof d->axes);
  return true;
}

void NullBackend::Rumble(int32_t id, float left, float right) {
  Device* d = Find(id);
  if (d == nullptr) return;
  d->rumbleLeft = left;
  d->rumbleRight = right;
  ++d->rumbles;
}

NullBackend::Device& NullBackend::Attach(const DeviceInfo& info) {
  // Removing an earlier device with this id keeps ids unique, which Find relies on.
  Detach(info.id);
  devices.push_back(Device{});
  devices.back().info = info;
  return devices.back();
}

void NullBackend::Detach(int32_t id) {
  devices.remove_if([&](const Device& d) { return d.info.id == id; });
}

namespace {

std::unique_ptr<Backend>& Current() {
  static std::unique_ptr<Backend> backend = MakeSdlBackend();
  return backend;
}

}  // namespace

std::unique_ptr<Backend> MakeNullBackend() { return std::make_unique<NullBackend>(); }

Backend& Get() { return *Current(); }

Backend& Set(std::unique_ptr<Backend> backend) {
  auto& cur = Current();
  // The old back end shuts down before its replacement is installed, and references obtained from
  // Get end with it.
  if (cur) cur->Shutdown();
  cur = backend ? std::move(backend) : MakeSdlBackend();
  return *cur;
}

}  // namespace gpad
