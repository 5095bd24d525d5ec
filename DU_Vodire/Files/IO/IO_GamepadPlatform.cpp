#include "DU_Vodire/Files/IO/IO_GamepadPlatform.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "DU_Vodire/Files/IO/IO_Gamepad.h"
#include "DU_Vodire/Files/IO/IO_InputState.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "drivers/gamepad/gamepad.h"

namespace {

constexpr int32_t kStandardSlots = 4;
constexpr int32_t kPoolSize = 8;
constexpr int32_t kStandardButtons = 28;
constexpr int32_t kStandardAxes = 4;

struct Device {
  gpad::DeviceInfo info;
  Gamepad* pad = nullptr;
  bool standard = false;  // in slots 0 to 3
};

struct PlatformState {
  bool initialised = false;
  bool pool = true;
  bool warned = false;
  std::vector<std::unique_ptr<Gamepad>> pads;  // every pad this layer made
  std::vector<Gamepad*> freePool;              // the top is the back
  std::vector<Device> devices;
  gpad::RawState raw;
  std::vector<uint8_t> usedButtons, usedAxes;
  std::vector<float> buttons, axes;
};
PlatformState s;

// The buttons, axes and hats of a mapped pool pad, in the standard layout.
void ReadMapped(Gamepad* pad, const gpad::RawState& r) {
  const GamepadMapping* m = pad->mapping;
  static const int32_t kButtons[kStandardButtons] = {
      GPC_A,       GPC_B,      GPC_X,       GPC_Y,       GPC_LEFTSHOULDER, GPC_RIGHTSHOULDER, GPC_LEFTTRIGGER,
      GPC_RIGHTTRIGGER, GPC_BACK, GPC_START, GPC_LEFTSTICK, GPC_RIGHTSTICK, GPC_DPUP,       GPC_DPDOWN,
      GPC_DPLEFT,  GPC_DPRIGHT, GPC_GUIDE,  GPC_MISC1,   GPC_MISC2,        GPC_MISC3,         GPC_MISC4,
      GPC_PADDLE1, GPC_PADDLE2, GPC_PADDLE3, GPC_PADDLE4, GPC_TOUCHPAD,    GPC_MISC5,         GPC_MISC6};
  static const int32_t kAxes[kStandardAxes] = {GPC_LEFTX, GPC_LEFTY, GPC_RIGHTX, GPC_RIGHTY};
  const auto nb = static_cast<int32_t>(r.buttons.size()), na = static_cast<int32_t>(r.axes.size()),
             nh = static_cast<int32_t>(r.hats.size());
  s.buttons.clear();
  s.axes.clear();
  for (int32_t c : kButtons)
    s.buttons.push_back(getMappedPadValueForMappingInput(m, c, r.axes.data(), na, r.buttons.data(), nb, r.hats.data(), nh));
  for (int32_t c : kAxes)
    s.axes.push_back(getMappedPadValueForMappingInput(m, c, r.axes.data(), na, r.buttons.data(), nb, r.hats.data(), nh));
  m->MarkUsedButtons(&s.usedButtons, nb);
  m->MarkUsedAxes(&s.usedAxes, na);
  for (int32_t i = 0; i < nb; ++i)
    if (!s.usedButtons[i]) s.buttons.push_back(r.buttons[i]);
  for (int32_t i = 0; i < na; ++i)
    if (!s.usedAxes[i]) s.axes.push_back(r.axes[i]);
  const auto wantB = static_cast<int32_t>(s.buttons.size()), wantA = static_cast<int32_t>(s.axes.size());
  if (pad->buttonCount != wantB || pad->axisCount != wantA) pad->Resize(wantB, wantA);
  pad->Update(s.buttons.data(), wantB, s.axes.data(), wantA);
}

void Release(Device& d) {
  if (d.pad == nullptr) return;
  d.pad->SetDescription(nullptr);
  Gamepad_SetConnected(d.pad, false);
  if (!d.standard) {
    d.pad->ClearMapping();
    d.pad->guidText.clear();
    s.freePool.push_back(d.pad);
  }
  d.pad = nullptr;
}

// Gives a new device a slot; false when none is free.
bool Assign(Device& d) {
  if (d.info.controller) {
    for (int32_t slot = 0; slot < kStandardSlots && slot < Gamepad_Count(); ++slot) {
      Gamepad* pad = g_Gamepads[slot];
      const bool taken = std::any_of(s.devices.begin(), s.devices.end(), [&](const Device& o) { return o.pad == pad; });
      if (pad == nullptr || taken) continue;
      d.pad = pad;
      d.standard = true;
      pad->guidText.clear();
      pad->SetDescription(d.info.name.c_str());
      Gamepad_SetConnected(pad, true);
      return true;
    }
  }
  if (!s.pool || s.freePool.empty()) return false;
  d.pad = s.freePool.back();
  s.freePool.pop_back();
  d.standard = false;
  d.pad->FindMapping(d.info.guid);
  d.pad->SetDescription(d.pad->mapping != nullptr ? d.pad->mapping->name.c_str() : d.info.name.c_str());
  if (d.pad->mapping == nullptr) d.pad->ResizeWithHats(d.info.buttons, d.info.axes, d.info.hats);
  Gamepad_SetConnected(d.pad, true);
  return true;
}

}  // namespace

void Gamepad_PlatformInit(bool pool) {
  if (s.initialised) Gamepad_PlatformShutdown();
  s.pool = pool;
  gpad::Backend& b = gpad::Get();
  if (!b.Running() && !b.Init()) {
    if (g_MainConsole != nullptr) g_MainConsole->Output("Gamepad support could not start (%s)\n", b.Name());
  }
  Gamepad_SetCount(kStandardSlots + (pool ? kPoolSize : 0));
  for (int32_t i = 0; i < kStandardSlots; ++i) {
    s.pads.push_back(std::make_unique<Gamepad>(gpad::kControllerButtons, gpad::kControllerAxes));
    g_Gamepads[i] = s.pads.back().get();
  }
  if (pool) {
    for (int32_t i = 0; i < kPoolSize; ++i) {
      s.pads.push_back(std::make_unique<Gamepad>(128, 40));
      g_Gamepads[kStandardSlots + i] = s.pads.back().get();
    }
    for (int32_t i = kPoolSize - 1; i >= 0; --i) s.freePool.push_back(g_Gamepads[kStandardSlots + i]);
  }
  s.initialised = true;
  Gamepad_PlatformRescan();
}

void Gamepad_PlatformRescan() {
  if (!s.initialised) return;
  std::vector<gpad::DeviceInfo> now;
  gpad::Get().Devices(&now);
  // Devices that are gone give their slots back first.
  for (auto it = s.devices.begin(); it != s.devices.end();) {
    const bool present = std::any_of(now.begin(), now.end(), [&](const gpad::DeviceInfo& n) {
      return n.id == it->info.id && std::memcmp(n.guid, it->info.guid, 16) == 0;
    });
    if (present) {
      ++it;
    } else {
      Release(*it);
      it = s.devices.erase(it);
    }
  }
  for (const auto& info : now) {
    const bool known = std::any_of(s.devices.begin(), s.devices.end(), [&](const Device& d) { return d.info.id == info.id; });
    if (known) continue;
    Device d;
    d.info = info;
    if (Assign(d)) s.devices.push_back(std::move(d));
  }
}

void Gamepad_PlatformUpdate() {
  if (!s.initialised) return;
  if (g_IOState.deviceChangePending) {
    g_IOState.deviceChangePending = false;
    Gamepad_PlatformRescan();
  }
  gpad::Backend& b = gpad::Get();
  for (Device& d : s.devices) {
    Gamepad* pad = d.pad;
    if (pad == nullptr) continue;
    if (d.standard) {
      float buttons[gpad::kControllerButtons], axes[gpad::kControllerAxes];
      if (!b.ReadController(d.info.id, buttons, axes)) {
        pad->SetDescription(nullptr);
        Gamepad_SetConnected(pad, false);
        continue;
      }
      pad->Update(buttons, gpad::kControllerButtons, axes, gpad::kControllerAxes);
      b.Rumble(d.info.id, pad->vibrationLeft, pad->vibrationRight);
      Gamepad_SetConnected(pad, true);
      continue;
    }
    if (!b.ReadRaw(d.info.id, &s.raw)) {
      if (g_MainConsole != nullptr) g_MainConsole->Output("Lost device -> %s - %08x\n", d.info.name.c_str(), 0u);
      Gamepad_SetConnected(pad, false);
      continue;
    }
    if (pad->mapping != nullptr) {
      ReadMapped(pad, s.raw);
    } else {
      const auto nb = static_cast<int32_t>(s.raw.buttons.size()), na = static_cast<int32_t>(s.raw.axes.size()),
                 nh = static_cast<int32_t>(s.raw.hats.size());
      if (pad->buttonCount != nb || pad->axisCount != na || pad->hatCount != nh) pad->ResizeWithHats(nb, na, nh);
      pad->UpdateWithHats(s.raw.buttons.data(), nb, s.raw.axes.data(), na, s.raw.hats.data(), nh);
    }
    Gamepad_SetConnected(pad, true);
  }
}

void Gamepad_PlatformShutdown() {
  for (Gamepad*& slot : g_Gamepads) slot = nullptr;
  Gamepad_SetCount(0);
  s.devices.clear();
  s.freePool.clear();
  s.pads.clear();
  s.initialised = false;
}

bool Gamepad_PlatformSupported() { return gpad::Get().ControllersSupported(); }

void Gamepad_WarnMissing() {
  if (Gamepad_PlatformSupported() || s.warned) return;
  s.warned = true;
  if (g_MainConsole != nullptr)
    g_MainConsole->Output("!!!!! %s not found. Gamepad support disabled", "SDL game controller support");
}
