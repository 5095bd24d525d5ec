/*
 * Turns held directions and buttons of two joysticks into events each step. Presence bits, set by
 * a probe on the first wanted step after a reset or on a device change, limit which joysticks are
 * read. Whether to read at all is frozen at its first use, so handlers reported later count only
 * after Joystick_Reset.
 */
#include "DU_Vodire/Files/Run/Run_Joystick.h"

#include "DU_Vodire/Files/Run/Run_Seams.h"
#include "DU_Vodire/Win32/CommandLine.h"

bool (*g_LegacyJoystickRead)(int32_t index, LegacyJoystickState* out) = nullptr;

namespace {

constexpr uint32_t kPresent0 = 1u << 0;
constexpr uint32_t kPresent1 = 1u << 1;
constexpr uint32_t kProbeAgain = 1u << 16;

uint32_t s_state = kProbeAgain;
int s_wanted = -1;  // -1 undecided, 0 no, 1 yes
bool s_handlersPresent = false;

bool Wanted() {
  if (s_wanted < 0) s_wanted = s_handlersPresent ? 1 : 0;
  return s_wanted == 1;
}

void Probe() {
  LegacyJoystickState ignored;
  for (int32_t j = 0; j < 2; ++j) {
    const uint32_t bit = j == 0 ? kPresent0 : kPresent1;
    const bool present = g_LegacyJoystickRead != nullptr && g_LegacyJoystickRead(j, &ignored);
    s_state = present ? (s_state | bit) : (s_state & ~bit);
  }
}

}  // namespace

void HandleJoystick() {
  if (g_CommandLine.noDirectInput || !Wanted()) return;
  if ((s_state & kProbeAgain) != 0) {
    s_state &= ~kProbeAgain;
    Probe();
  }
  void (*fire)(int32_t) = g_RunServices.ioDispatchJoystick;
  if (fire == nullptr || g_LegacyJoystickRead == nullptr) return;
  for (int32_t j = 0; j < 2; ++j) {
    if ((s_state & (j == 0 ? kPresent0 : kPresent1)) == 0) continue;
    LegacyJoystickState st;
    // A failed read skips this joystick for the step but keeps its presence bit, so the next step
    // tries again.
    if (!g_LegacyJoystickRead(j, &st)) continue;
    const int32_t base = j == 0 ? 16 : 31;
    const int32_t buttonBase = j == 0 ? 21 : 36;
    // 20000 to 44000 fires nothing; x = 10000 on joystick 1 fires 31.
    if (st.x < 20000) fire(base);
    if (st.x > 44000) fire(base + 1);
    if (st.y < 20000) fire(base + 2);
    if (st.y > 44000) fire(base + 3);
    for (int32_t b = 0; b < 8; ++b)
      if ((st.buttons & (1u << b)) != 0) fire(buttonBase + b);
  }
}

void Joystick_PollPresence() {
  if (Wanted()) Probe();
}

// s_handlersPresent is kept, so the next decision uses the last reported value.
void Joystick_Reset() {
  s_state = kProbeAgain;
  s_wanted = -1;
}

void Joystick_SetHandlersPresent(bool present) { s_handlersPresent = present; }
