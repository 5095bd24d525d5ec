// The legacy joystick reader on the gamepad layer: the step's joystick phase
// reads the first two attached devices through it, as plain joysticks.
#pragma once

#include <cstdint>

struct LegacyJoystickState;

// Joystick `index` (0 or 1: the gamepad layer's first and second attached device)
// read raw: axes 0 and 1 as 0..65535 with 32768 at rest, buttons 0..31 as bits.
// False when there is no such device or it cannot be read.
bool IO_ReadLegacyJoystick(int32_t index, LegacyJoystickState* out);
// Makes it the step's joystick reader.
void IO_InstallLegacyJoystick();
