#include "DU_Vodire/Files/IO/IO_GamepadPlatform.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "DU_Vodire/Files/IO/IO_Gamepad.h"
#include "DU_Vodire/Files/IO/IO_InputState.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Runner/GameData.h"
#include "DU_Vodire/Win32/Window.h"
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

// The product ids of the Xbox-protocol devices that never take a pool pad even
// when the platform does not say what they are: the wired Xbox 360 pad, the
// Xbox 360 wireless receiver and the virtual gamepad of a game store's client.
bool KnownXInputDevice(const uint8_t g[16]) {
  // A GUID carries vendor and product (little-endian at bytes 4 and 8) only when
  // bytes 6, 7, 10 and 11 are zero; else those bytes hold the device's name.
  if ((g[6] | g[7] | g[10] | g[11]) != 0) return false;
  const int vendor = g[4] | (g[5] << 8), product = g[8] | (g[9] << 8);
  return (vendor == 0x045E && (product == 0x028E || product == 0x02A1)) || (vendor == 0x28DE && product == 0x11FF);
}

bool IsXInput(const gpad::DeviceInfo& info) {
  return info.controller && (info.xinput || KnownXInputDevice(info.guid));
}

const char* SubtypeText(int32_t subtype) {
  switch (subtype) {
    case 1: return "XInput STANDARD GAMEPAD";
    case 2: return "XInput WHEEL";
    case 3: return "XInput ARCADE STICK";
    case 4: return "XInput FLIGHT STICK";
    case 5: return "XInput DANCE PAD";
    case 6: case 7: case 11: return "XInput GUITAR";
    case 8: return "XInput DRUM KIT";
    case 19: return "XInput ARCADE PAD";
    default: return "XInput device";
  }
}

// The first four slots are read only while the controller support is there and
// the header's feature word (every bit set for data older than version 12) has
// bit 2.
bool StandardPadsEnabled() {
  return gpad::Get().ControllersSupported() && (g_GameData.Header().inputValue & 4) != 0;
}

// Pads are read only while the game window is the active window; in the
// background every pad keeps its last values and motor speeds.
bool WindowActive() { return g_pSharedRunnerBlock != nullptr && g_pSharedRunnerBlock->hasFocus != 0; }

// Gives a new device a slot; false when none is free. A pool pad is marked
// connected by its first good poll; a standard pad by the device check.
bool Assign(Device& d) {
  if (IsXInput(d.info)) {
    for (int32_t slot = 0; slot < kStandardSlots && slot < Gamepad_Count(); ++slot) {
      Gamepad* pad = g_Gamepads[slot];
      const bool taken = std::any_of(s.devices.begin(), s.devices.end(), [&](const Device& o) { return o.pad == pad; });
      if (pad == nullptr || taken) continue;
      d.pad = pad;
      d.standard = true;
      pad->guidText.clear();
      return true;
    }
    return false;
  }
  if (!s.pool || s.freePool.empty()) return false;
  d.pad = s.freePool.back();
  s.freePool.pop_back();
  d.standard = false;
  d.pad->FindMapping(d.info.guid);
  d.pad->SetDescription(d.pad->mapping != nullptr ? d.pad->mapping->name.c_str() : d.info.name.c_str());
  if (d.pad->mapping == nullptr) d.pad->ResizeWithHats(d.info.buttons, d.info.axes, d.info.hats);
  return true;
}

// The device check of the first four slots: a pad that cannot be read is lost, a
// readable one not yet connected is connected and described by its kind.
void CheckStandardPads() {
  gpad::Backend& b = gpad::Get();
  if (!b.ControllersSupported()) return;
  float buttons[gpad::kControllerButtons], axes[gpad::kControllerAxes];
  for (Device& d : s.devices) {
    if (!d.standard || d.pad == nullptr) continue;
    if (!b.ReadController(d.info.id, buttons, axes)) {
      if (d.pad->connected) {
        d.pad->SetDescription(nullptr);
        Gamepad_SetConnected(d.pad, false);
      }
    } else if (!d.pad->connected) {
      Gamepad_SetConnected(d.pad, true);
      d.pad->SetDescription(SubtypeText(d.info.subtype));
    }
  }
}

void Rescan(bool startUp) {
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
  if (!startUp || StandardPadsEnabled()) CheckStandardPads();
}

}  // namespace

void Gamepad_PlatformInit(bool pool) {
  if (s.initialised) Gamepad_PlatformShutdown();
  s.pool = pool;
  gpad::Backend& b = gpad::Get();
  const bool started = b.Running() || b.Init();
  if (!started && g_MainConsole != nullptr) g_MainConsole->Output("Gamepad support could not start (%s)\n", b.Name());
  s.initialised = true;
  // Without the controller back end the pool cannot be filled: no slots at all.
  if (!started && pool) {
    Gamepad_SetCount(0);
    return;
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
  Rescan(true);
}

void Gamepad_PlatformRescan() {
  if (s.initialised) Rescan(false);
}

void Gamepad_PlatformUpdate() {
  if (!s.initialised) return;
  if (g_IOState.deviceChangePending) {
    g_IOState.deviceChangePending = false;
    Gamepad_PlatformRescan();
  }
  gpad::Backend& b = gpad::Get();
  const bool active = WindowActive();
  // The pool first; in the background its devices are left alone.
  for (Device& d : s.devices) {
    Gamepad* pad = d.pad;
    if (pad == nullptr || d.standard || !active) continue;
    if (!b.ReadRaw(d.info.id, &s.raw)) {
      const uint32_t code = b.ReadFailure(d.info.id);
      Gamepad_SetConnected(pad, false);
      if (g_MainConsole != nullptr) g_MainConsole->Output("Lost device -> %s - %08x\n", d.info.name.c_str(), code);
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
  // Then the first four slots: a pad that fails a poll stays lost until the next
  // device change finds it again.
  if (!active || !StandardPadsEnabled()) return;
  for (Device& d : s.devices) {
    Gamepad* pad = d.pad;
    if (pad == nullptr || !d.standard || !pad->connected) continue;
    float buttons[gpad::kControllerButtons], axes[gpad::kControllerAxes];
    if (!b.ReadController(d.info.id, buttons, axes)) {
      pad->SetDescription(nullptr);
      Gamepad_SetConnected(pad, false);
      continue;
    }
    pad->Update(buttons, gpad::kControllerButtons, axes, gpad::kControllerAxes);
    b.Rumble(d.info.id, pad->vibrationLeft, pad->vibrationRight);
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

// The line names what is missing on Linux: the controller support of the SDL
// layer, which stands where the Windows runner names its XInput library.
void Gamepad_WarnMissing() {
  if (Gamepad_PlatformSupported() || s.warned) return;
  s.warned = true;
  if (g_MainConsole != nullptr)
    g_MainConsole->Output("!!!!! %s not found. Gamepad support disabled", "SDL game controller support");
}
