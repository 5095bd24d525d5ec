// Random numbers: the LCG seeding, WELL512a, integers, reals and the
// saved state.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "DU_Vodire/Files/Run/Random.h"

namespace {

// The published WELL512a (Lomont's form), written independently of Random.cpp.
struct ReferenceWell {
  uint32_t state[16];
  uint32_t index = 0;
  explicit ReferenceWell(uint32_t seed) {
    uint32_t x = seed;
    for (int k = 0; k < 16; ++k) {
      // The multiply and add wrap modulo 2^32, and the shifted result is fed back, so x carries at
      // most 16 bits from one word to the next.
      x = (x * 214013u + 2531011u) >> 16;
      state[k] = x;
    }
  }
  uint32_t Next() {
    uint32_t a, b, c, d;
    a = state[index];
    c = state[(index + 13) & 15];
    b = a ^ c ^ (a << 16) ^ (c << 15);
    c = state[(index + 9) & 15];
    c ^= (c >> 11);
    // The new word is stored before the index moves. b and d have to be finished first, because a
    // is reloaded from another slot further down.
    a = state[index] = b ^ c;
    d = a ^ ((a << 5) & 0xDA442D24UL);
    // Adding 15 modulo 16 steps back by one without going below zero: 0 becomes 15, and sixteen
    // draws return to the start.
    index = (index + 15) & 15;
    a = state[index];
    state[index] = a ^ b ^ d ^ (a << 2) ^ (b << 18) ^ (c << 28);
    return state[index];
  }
};

}  // namespace

TEST(Random, SeedZeroFillsTheStateAsThePartSays) {
  EXPECT_EQ(Random_SetSeed(0), 0u);
  RandomState s;
  Random_GetState(&s);
  // Seed 0 gives 2531011 >> 16 = 38, then (38 * 214013 + 2531011) >> 16 = 10663505 >> 16 = 162.
  // The shift keeps each word below 65536.
  const uint32_t expected[16] = {38, 162, 567, 1890, 6210, 20317, 849, 2811,
                                 9218, 30140, 32927, 42028, 6212, 20324, 872, 2886};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(s.words[i], expected[i]) << "word " << i;
  EXPECT_EQ(s.index, 0u);
  EXPECT_EQ(s.seed, 0u);
  EXPECT_EQ(Random_GetSeed(), 0u);
}

TEST(Random, SeedZeroSequence) {
  Random_SetSeed(0);
  const uint32_t expected[] = {0xcf0c5fec, 0xe6e40fce, 0x4d8d590e, 0xee447205, 0x8ca676e8,
                               0x53ea9f82, 0x77e5a50e, 0xa138bb3d, 0x61c429b5, 0xc848e662,
                               0x309085cb, 0xac9b93c6, 0xf116dc81, 0x654bbdcf, 0x29966548,
                               0x39cceca9, 0xf732ad3a, 0xb53ae9f4, 0x5b49b85f, 0x7eee74d8};
  for (uint32_t v : expected) EXPECT_EQ(Random_Next32(), v);
}

TEST(Random, OtherSeedsMatchTheReferenceGenerator) {
  Random_SetSeed(12345);
  const uint32_t first[] = {0x9f2e1bc8, 0xea6d9b00, 0x3610b680, 0x57740f7f, 0x855f164b};
  for (uint32_t v : first) EXPECT_EQ(Random_Next32(), v);
  // The largest seed makes the first product wrap: the first word is (2531011 - 214013) >> 16 =
  // 35.
  Random_SetSeed(0xFFFFFFFFu);
  EXPECT_EQ(Random_Next32(), 0x012963b2u);
  EXPECT_EQ(Random_Next32(), 0xd56008e0u);

  for (uint32_t seed : {1u, 42u, 123456789u, 0x80000000u}) {
    Random_SetSeed(seed);
    ReferenceWell ref(seed);
    // Both generators must advance once per pass. ASSERT stops at the first difference, since
    // later draws would only repeat the failure.
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(Random_Next32(), ref.Next()) << "seed " << seed << " draw " << i;
    EXPECT_EQ(Random_GetSeed(), seed);
  }
}

TEST(Random, SameSeedSameSequence) {
  Random_SetSeed(777);
  std::vector<uint32_t> a;
  for (int i = 0; i < 100; ++i) a.push_back(Random_Next32());
  // The 100 draws have moved the index away from 0, so reseeding must reset it along with the
  // words.
  Random_SetSeed(777);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(Random_Next32(), a[i]);
}

TEST(Random, SavedStateRepeatsTheSameNumbers) {
  Random_SetSeed(31337);
  for (int i = 0; i < 7; ++i) Random_Next32();  // index somewhere in the middle
  RandomState saved;
  Random_GetState(&saved);
  std::vector<uint32_t> a;
  for (int i = 0; i < 50; ++i) a.push_back(Random_Next32());
  // Reseeding changes the words, the index and the seed, so the checks below fail if
  // Random_SetState leaves out one of them.
  Random_SetSeed(1);  // anything in between
  Random_Next32();
  Random_SetState(&saved);
  EXPECT_EQ(Random_GetSeed(), 31337u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(Random_Next32(), a[i]);

  RandomState again;
  Random_SetState(&saved);
  Random_GetState(&again);
  // Comparing raw bytes works only because the record has no padding: 16 words, the index and the
  // seed fill all 72 bytes.
  EXPECT_EQ(std::memcmp(&saved, &again, sizeof saved), 0);
}

TEST(Random, StateRecordLayout) {
  EXPECT_EQ(sizeof(RandomState), 72u);
  EXPECT_EQ(offsetof(RandomState, index), 64u);
  EXPECT_EQ(offsetof(RandomState, seed), 68u);
}

TEST(Random, IntIsTheNextValueModuloTheBound) {
  Random_SetSeed(5);
  ReferenceWell ref(5);
  // Bound 1 can only give 0 but still has to use up a draw, or the later bounds would be compared
  // with the wrong reference value.
  for (int32_t bound : {1, 2, 3, 6, 7, 100, 1000000, 2147483647}) {
    const uint32_t r = Random_Int(bound);
    EXPECT_EQ(r, ref.Next() % static_cast<uint32_t>(bound));
    EXPECT_LT(r, static_cast<uint32_t>(bound));
  }
}

TEST(Random, NegativeBoundUsesItsMagnitude) {
  Random_SetSeed(99);
  std::set<uint32_t> seen;
  for (int i = 0; i < 2000; ++i) {
    const uint32_t r = Random_Int(-6);
    ASSERT_LE(r, 5u);
    seen.insert(r);
  }
  // The seed is fixed, so this is a repeatable result and not a matter of chance.
  EXPECT_EQ(seen.size(), 6u);  // 0 to 5 all occur

  Random_SetSeed(8);
  ReferenceWell ref(8);
  // The magnitude 2^31 does not fit in int32_t, so the expected value uses an unsigned bound.
  EXPECT_EQ(Random_Int(INT32_MIN), ref.Next() % 0x80000000u);
}

TEST(Random, ZeroBoundGivesZeroAndTakesOneDraw) {
  Random_SetSeed(4242);
  ReferenceWell ref(4242);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(Random_Int(0), 0u);
    ref.Next();
  }
  EXPECT_EQ(Random_Next32(), ref.Next());  // exactly one draw per call
}

TEST(Random, RealIsTheNextValueTimesTwoToTheMinus32) {
  Random_SetSeed(2024);
  ReferenceWell ref(2024);
  const double scale = 1.0 / 4294967296.0;
  // EXPECT_DOUBLE_EQ tolerates a few units in the last place, so the order of the multiplications
  // may differ between the two sides.
  EXPECT_DOUBLE_EQ(Random_Real(1.0), ref.Next() * scale);
  EXPECT_DOUBLE_EQ(Random_Real(10.0), ref.Next() * scale * 10.0);
  EXPECT_DOUBLE_EQ(Random_Real(-3.5), ref.Next() * scale * -3.5);
  EXPECT_EQ(Random_Real(0.0), 0.0);
  ref.Next();
}

TEST(Random, RealWithOneNeverReachesOne) {
  Random_SetSeed(1);
  for (int i = 0; i < 100000; ++i) {
    const double r = Random_Real(1.0);
    ASSERT_GE(r, 0.0);
    ASSERT_LT(r, 1.0);
  }
  // The largest draw still stays below 1.
  EXPECT_LT(4294967295.0 * 0.00000000023283064365386963, 1.0);
}

// The 63-bit draw is two values of the generator, low word first, the top bit
// cleared, over enough draws to wrap the state index several times.
TEST(Random, Next63IsTwoDrawsLowWordFirst) {
  for (uint32_t seed : {0u, 1u, 77u, 0xFFFFFFFFu}) {
    Random_SetSeed(seed);
    ReferenceWell ref(seed);
    for (int i = 0; i < 40; ++i) {
      // Separate statements fix the order of the two draws. Inside one expression the compiler
      // could evaluate the operands of | in either order.
      const uint64_t lo = ref.Next();
      const uint64_t hi = ref.Next();
      ASSERT_EQ(Random_Next63(), ((hi << 32) | lo) & 0x7FFFFFFFFFFFFFFFull) << seed << " draw " << i;
    }
    // A call that took more or fewer than two draws would leave the generators out of step here.
    EXPECT_EQ(Random_Next32(), ref.Next()) << seed;
  }
}
