/*
 * Presents the first two gamepad devices as legacy joysticks by polling the raw backend and
 * converting axes and buttons.
 */
#include "DU_Vodire/Files/IO/IO_InputLegacyJoystick.h"

#include <cmath>
#include <vector>

#include "DU_Vodire/Files/Run/Run_Joystick.h"
#include "drivers/gamepad/gamepad.h"

namespace {

int32_t AxisTo16(float v) {
  // NaN and infinities read as a centred axis.
  if (!std::isfinite(v)) return 32768;
  if (v < -1.0f) v = -1.0f;
  if (v > 1.0f) v = 1.0f;
  // -1 -> 0, 0 -> 32768, 1 -> 65535
  const double scaled = v < 0 ? 32768.0 + v * 32768.0 : 32768.0 + v * 32767.0;
  return static_cast<int32_t>(std::lround(scaled));
}

}  // namespace

bool IO_ReadLegacyJoystick(int32_t index, LegacyJoystickState* out) {
  if (index < 0 || index > 1 || out == nullptr) return false;
  gpad::Backend& backend = gpad::Get();
  if (!backend.Running()) return false;
  // The phase runs every step: keep the lists between calls.
  static std::vector<gpad::DeviceInfo> devices;
  static gpad::RawState raw;
  devices.clear();
  backend.Devices(&devices);
  if (index >= static_cast<int32_t>(devices.size())) return false;
  // Every failure returns before out is written, leaving the caller's state as it was.
  if (!backend.ReadRaw(devices[static_cast<size_t>(index)].id, &raw)) return false;
  *out = LegacyJoystickState{};
  if (!raw.axes.empty()) out->x = AxisTo16(raw.axes[0]);
  if (raw.axes.size() > 1) out->y = AxisTo16(raw.axes[1]);
  // The limit of 32 keeps the shift within the width of 1u.
  for (size_t b = 0; b < raw.buttons.size() && b < 32; ++b)
    if (raw.buttons[b] > 0.5f) out->buttons |= 1u << b;
  return true;
}

void IO_InstallLegacyJoystick() { g_LegacyJoystickRead = IO_ReadLegacyJoystick; }
