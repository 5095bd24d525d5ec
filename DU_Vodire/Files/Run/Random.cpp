// The runner's random-number generator. See Random.h.
#include "DU_Vodire/Files/Run/Random.h"

#include <cstring>

namespace {

// The state as after Random_SetSeed(0), so that an unseeded generator is never all
// zeros (WELL512 would then give 0 for ever).
RandomState MakeSeededState(uint32_t seed) {
  RandomState state{};
  uint32_t x = seed;
  for (uint32_t& word : state.words) {
    x = x * 214013u + 2531011u;
    x >>= 16;
    word = x;
  }
  state.index = 0;
  state.seed = seed;
  return state;
}

RandomState g_random = MakeSeededState(0);

}  // namespace

uint32_t Random_SetSeed(uint32_t seed) {
  g_random = MakeSeededState(seed);
  return seed;
}

uint32_t Random_GetSeed() { return g_random.seed; }

namespace {

// One step of WELL512a.
inline uint32_t Next32(RandomState& state) {
  uint32_t* s = state.words;
  uint32_t i = state.index & 15u;
  uint32_t a = s[i];
  uint32_t c = s[(i + 13) & 15];
  const uint32_t b = a ^ c ^ (a << 16) ^ (c << 15);
  c = s[(i + 9) & 15];
  c ^= c >> 11;
  a = s[i] = b ^ c;
  const uint32_t d = a ^ ((a << 5) & 0xDA442D24u);
  i = (i + 15) & 15;
  a = s[i];
  s[i] = a ^ b ^ d ^ (a << 2) ^ (b << 18) ^ (c << 28);
  state.index = i;
  return s[i];
}

}  // namespace

uint32_t Random_Next32() { return Next32(g_random); }

// The two steps of Next32 in a row, the state's index read and written once:
// the second step starts at the word the first one returned, which it still
// holds, and neither reads a word the other writes except that one.
uint64_t Random_Next63() {
  RandomState& state = g_random;
  uint32_t* s = state.words;
  const uint32_t i = state.index & 15u;
  // First step, from word i; it writes words i and i - 1.
  uint32_t a = s[i];
  uint32_t c = s[(i + 13) & 15];
  uint32_t b = a ^ c ^ (a << 16) ^ (c << 15);
  c = s[(i + 9) & 15];
  c ^= c >> 11;
  a = s[i] = b ^ c;
  uint32_t d = a ^ ((a << 5) & 0xDA442D24u);
  const uint32_t j = (i + 15) & 15;
  a = s[j];
  const uint32_t lo = a ^ b ^ d ^ (a << 2) ^ (b << 18) ^ (c << 28);
  // Second step, from word j (lo); it writes words j and j - 1.
  a = lo;
  c = s[(j + 13) & 15];
  b = a ^ c ^ (a << 16) ^ (c << 15);
  c = s[(j + 9) & 15];
  c ^= c >> 11;
  a = s[j] = b ^ c;
  d = a ^ ((a << 5) & 0xDA442D24u);
  const uint32_t k = (j + 15) & 15;
  a = s[k];
  const uint32_t hi = s[k] = a ^ b ^ d ^ (a << 2) ^ (b << 18) ^ (c << 28);
  state.index = k;
  return ((static_cast<uint64_t>(hi) << 32) | lo) & 0x7FFFFFFFFFFFFFFFull;
}

uint32_t Random_Int(int32_t bound) {
  // |bound| in unsigned arithmetic, so INT32_MIN gives 2^31 without overflow.
  uint32_t magnitude = bound < 0 ? 0u - static_cast<uint32_t>(bound) : static_cast<uint32_t>(bound);
  if (magnitude == 0) magnitude = 1;
  return Random_Next32() % magnitude;
}

double Random_Real(double x) {
  const double r = static_cast<double>(Random_Next32()) * 0.00000000023283064365386963;
  return x == 1.0 ? r : r * x;
}

void Random_GetState(RandomState* out) {
  if (out != nullptr) std::memcpy(out, &g_random, sizeof g_random);
}

void Random_SetState(const RandomState* in) {
  if (in == nullptr) return;
  std::memcpy(&g_random, in, sizeof g_random);
}
