// The pad the player plays with. The runner gives the first four slots to pads
// of the Xbox kind and puts every other controller in the slots after them, so
// the game reads the first slot with a pad in it rather than slot 0 alone.
#pragma once

#include "game/link/Kvl.h"

namespace kvl {

inline constexpr int kPadSlots = 12;

inline Value PlayerPad() {
  for (int slot = 0; slot < kPadSlots; ++slot)
    if (gamepad_is_connected(slot).Truth()) return Value(slot);
  return Value(0);
}

}  // namespace kvl
