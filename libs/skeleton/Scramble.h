// The game data stores a skeleton's JSON and atlas texts scrambled: each byte is
// offset by the low byte of a running key (key = key x key + 1 after every byte),
// the key starting at kSkeletonTextSeed for each text. The writer scrambles, the
// sprite reader unscrambles in place.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sk {

constexpr uint32_t kSkeletonTextSeed = 0x5B1D0C4Au;

inline void Skeleton_Scramble(uint8_t* bytes, size_t n) {
  uint32_t key = kSkeletonTextSeed;
  for (size_t i = 0; i < n; ++i) {
    bytes[i] = static_cast<uint8_t>(bytes[i] + (key & 0xFF));
    key = key * key + 1;
  }
}

inline void Skeleton_Unscramble(uint8_t* bytes, size_t n) {
  uint32_t key = kSkeletonTextSeed;
  for (size_t i = 0; i < n; ++i) {
    bytes[i] = static_cast<uint8_t>(bytes[i] - (key & 0xFF));
    key = key * key + 1;
  }
}

}  // namespace sk
