// The runner's one random-number generator: WELL512a over 16 state
// words, seeded by a linear congruential generator, deterministic from its seed and
// saved and restored whole by rollback. Main thread only (the state is not locked).
#pragma once

#include <cstdint>

// The saved form of the generator: the 16 words, the index, the seed (72 bytes).
struct RandomState {
  uint32_t words[16];
  uint32_t index;  // 0 to 15
  uint32_t seed;
};
static_assert(sizeof(RandomState) == 72, "the random state record is 72 bytes");

// Remembers the seed and refills the state: x := seed; for each of the 16 words
// x := (x * 214013 + 2531011) mod 2^32, x := x >> 16, word := x; index := 0.
// Returns the seed. Before the first call the generator is as after seed 0.
uint32_t Random_SetSeed(uint32_t seed);
// The seed last given to Random_SetSeed (or restored with Random_SetState).
uint32_t Random_GetSeed();
// The next value of WELL512a.
uint32_t Random_Next32();
// Two values of Random_Next32, the second the high word, with the top bit
// cleared: a whole number in [0, 2^63).
uint64_t Random_Next63();
// Random_Next32 mod |bound|, in [0, |bound|) (|INT32_MIN| is 2^31). Always takes
// exactly one draw. A bound of 0 behaves as a bound of 1 and gives 0: the remainder by
// 0 has no result, and 0 is the only value of an empty-or-single range.
uint32_t Random_Int(int32_t bound);
// Random_Next32 x 2^-32, times x unless x is 1.0: a real in [0, x) (one draw).
double Random_Real(double x);
// Copy the whole state out or back in (rollback).
void Random_GetState(RandomState* out);
void Random_SetState(const RandomState* in);
