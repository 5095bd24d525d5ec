// The legacy joystick phase of the game step: the first two joysticks' axes and
// buttons as Mouse-type events (16 to 19 and 21 to 28 for joystick 0, 31 to 34 and
// 36 to 43 for joystick 1).
#pragma once

#include <cstdint>

struct LegacyJoystickState {
  int32_t x = 32768;     // 0 .. 65535, centre 32768
  int32_t y = 32768;
  uint32_t buttons = 0;  // bit i: button i held
};

// The platform's joystick reader: false when joystick `index` (0 or 1) is absent.
// Null: no legacy joysticks.
extern bool (*g_LegacyJoystickRead)(int32_t index, LegacyJoystickState* out);

// The step's phase: fires the events through the input layer's dispatcher
// (g_RunServices.ioDispatchJoystick).
void HandleJoystick();
// Probes joysticks 0 and 1 again (a device change), when joystick events are wanted.
void Joystick_PollPresence();
// Forgets the once-per-run decision and the presence bits (game start, tests).
void Joystick_Reset();

// The mouse-type events the phase fires.
constexpr bool Joystick_IsEventSubtype(int32_t subtype) {
  return (subtype >= 16 && subtype <= 19) || (subtype >= 21 && subtype <= 28) || (subtype >= 31 && subtype <= 34) ||
         (subtype >= 36 && subtype <= 43);
}
// Whether some object has a handler for one of them: the objects' event lists
// tell it each time they are built or freed (none before). The phase decides once,
// at its first use, whether joysticks are read at all.
void Joystick_SetHandlersPresent(bool present);
