/*
 * Resets and fills one player's input record, checking the size before any field is touched.
 */
#include "DU_Vodire/multiplayer/lib/game_input.h"

#include <cstring>

#include "DU_Vodire/multiplayer/lib/sync.h"

bool GameInput::Init(const uint8_t* bytes, int32_t newSize) {
  if (newSize == 0) {
    Rollback_AssertFailed("new_size", "DU_Vodire/multiplayer/lib/game_input", 15);
    return false;
  }
  if (newSize < 0 || newSize > kGameInputCapacity) {
    Rollback_AssertFailed("new_size <= GAMEINPUT_MAX_BYTES * GAMEINPUT_MAX_PLAYERS", "DU_Vodire/multiplayer/lib/game_input",
                          16);
    return false;
  }
  frame = -1;
  marker = -1;
  size = newSize;
  // All 30 bytes are cleared first, so bytes past newSize read as 0 and null input leaves an empty
  // record of that size.
  std::memset(bits, 0, sizeof bits);
  if (bytes != nullptr) std::memcpy(bits, bytes, static_cast<size_t>(newSize));
  return true;
}

void GameInput::Clear() { std::memset(bits, 0, sizeof bits); }
