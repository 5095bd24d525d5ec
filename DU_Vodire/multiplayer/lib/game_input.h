// The input of one player for one frame: up to 30 bytes.
#pragma once

#include <cstdint>

constexpr int32_t GAMEINPUT_MAX_BYTES = 10;
constexpr int32_t GAMEINPUT_MAX_PLAYERS = 3;
constexpr int32_t kGameInputCapacity = GAMEINPUT_MAX_BYTES * GAMEINPUT_MAX_PLAYERS;

struct GameInput {
  int32_t frame = -1;
  int32_t marker = -1;
  int32_t size = 0;
  uint8_t bits[kGameInputCapacity] = {};

  // False (the record unchanged, the failed check logged) for a size of 0 or
  // above 30.
  bool Init(const uint8_t* bytes, int32_t newSize);
  void Clear();
};
