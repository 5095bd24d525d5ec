// The "OPTN" chunk of the game data read into a plain record over the file
// image: the flag word, the window colour and the named constants, every offset
// and count checked against the file ("Error on load" on bad data). Depends on
// nothing but the file view, so the data-file fuzz target compiles it alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Runner/GameDataView.h"

struct GameOptionsConstant {
  const char* name = nullptr;   // in the image
  const char* value = nullptr;  // in the image
};

struct GameOptionsRecord {
  bool versioned = false;  // false: the older layout, nothing was read
  int32_t version = 0;
  uint64_t flags = 0;
  uint32_t windowColour = 0;  // red in the low byte
  std::vector<GameOptionsConstant> constants;
};

// Flag bits of the options word.
namespace optn {
constexpr uint64_t kShowCursor = 1ull << 4;
constexpr uint64_t kAllowFullscreenSwitch = 1ull << 9;
constexpr uint64_t kPauseWhenInactive = 1ull << 15;
constexpr uint64_t kErrorsEndGame = 1ull << 21;
constexpr uint64_t kCollisionCompatibility = 1ull << 27;
constexpr uint64_t kSandboxOff = 1ull << 28;
constexpr uint64_t kCopyOnWriteArrays = 1ull << 29;
constexpr uint64_t kLenientJson = 1ull << 30;
constexpr uint64_t kLenientNumbers = 1ull << 31;
constexpr uint64_t kLegacyMethodOther = 1ull << 32;
constexpr uint64_t kAudioErrorsNotScriptErrors = 1ull << 33;
}  // namespace optn

// False with *error set when a field, the constant list or one of its texts lies
// outside the chunk or the file. A version other than 2 is not an error here:
// the caller decides (see GameOptions_Load).
bool GameOptionsData_ReadChunk(const GameDataChunk& chunk, GameOptionsRecord* out, std::string* error);
