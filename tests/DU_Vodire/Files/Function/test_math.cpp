// Maths and random built-ins, the epsilon and the direct forms.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "DU_Vodire/Files/Function/Function_Math.h"
#include "DU_Vodire/Files/Run/Random.h"
#include "test_corelib_util.h"

using namespace corelibtest;

// Built-ins of the tables, looked up by name.
namespace {

// Searches the five maths tables in turn; the loop's bound of 5 has to grow with both arrays when
// a table is added. An unknown name records a failure and gives nullptr.
TBuiltinFunction Find(const char* name) {
  const CoreLibEntry* tables[] = {g_MathRandomEntries, g_MathRoundingEntries, g_MathAggregateEntries,
                                  g_MathGeometryEntries, g_MathEpsilonEntries};
  const size_t counts[] = {g_MathRandomEntryCount, g_MathRoundingEntryCount, g_MathAggregateEntryCount,
                           g_MathGeometryEntryCount, g_MathEpsilonEntryCount};
  for (size_t t = 0; t < 5; ++t)
    for (size_t i = 0; i < counts[t]; ++i)
      if (std::string(tables[t][i].name) == name) return tables[t][i].function;
  ADD_FAILURE() << "no built-in " << name;
  return nullptr;
}

// Calls a built-in and reads its number. The kind is checked first, so a result that merely
// converts to the right number still fails the test.
double R(const char* name, std::vector<Val> args) {
  Val r = Call(Find(name), std::move(args));
  EXPECT_TRUE(r.Kind() == VALUE_REAL) << name;
  return r.Real();
}

class Maths : public CoreLibTest {};

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Ties go to the even neighbour: 0.5 gives 0 while 1.5 and 2.5 both give 2. Infinities pass
// through and a NaN stays a NaN.
TEST_F(Maths, RoundingHalvesToEven) {
  struct Case {
    double x, expected;
  } cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-2.5, -2}, {-0.5, 0}, {3.4999, 3}, {-3.6, -4}, {kInf, kInf}, {-kInf, -kInf}};
  for (const Case& c : cases) EXPECT_EQ(R("round", {N(c.x)}), c.expected) << c.x;
  EXPECT_TRUE(std::isnan(R("round", {N(kNaN)})));
  // -0.4 must give positive zero. Comparing with 0 cannot show this, because -0.0 equals 0.0, so
  // the sign bit is read.
  EXPECT_FALSE(std::signbit(R("round", {N(-0.4)})));
  // 1e300 fits no integer type, so this fails if rounding ever goes through an integer conversion.
  EXPECT_EQ(R("round", {N(1e300)}), 1e300);
}

// Some rows pin argument order and edge choices. logn takes the base first, so 3 and 81 give 4.
// lerp does not limit its amount: 10 + (20 - 10) * 1.5 = 25. clamp with swapped limits ends at the
// upper argument: 1 is raised to 3, then cut to 0.
TEST_F(Maths, ElementaryFunctions) {
  struct Case {
    const char* name;
    std::vector<double> args;
    double expected;
  } cases[] = {
      {"abs", {-3}, 3},        {"sign", {-0.1}, -1},     {"sign", {0}, 0},        {"sign", {kNaN}, -1},
      {"sign", {7}, 1},        {"floor", {-1.5}, -2},    {"ceil", {-1.5}, -1},    {"frac", {-2.25}, -0.25},
      {"frac", {2.75}, 0.75},  {"sqr", {-3}, 9},         {"power", {2, 10}, 1024}, {"exp", {0}, 1},
      {"ln", {1}, 0},          {"log10", {1000}, 3},     {"log2", {8}, 3},        {"logn", {3, 81}, 4},
      {"dsin", {90}, 1},       {"dcos", {0}, 1},         {"degtorad", {180}, M_PI}, {"radtodeg", {M_PI}, 180},
      {"darctan2", {1, 1}, 45}, {"arctan2", {0, -1}, M_PI}, {"darccos", {0}, 90},  {"darcsin", {1}, 90},
      {"lerp", {10, 20, 1.5}, 25}, {"clamp", {5, 0, 3}, 3}, {"clamp", {-1, 0, 3}, 0}, {"clamp", {1, 3, 0}, 0},
      {"dot_product", {1, 2, 3, 4}, 11}, {"dot_product_3d", {1, 2, 3, 4, 5, 6}, 32},
      {"point_distance", {0, 0, 3, 4}, 5}, {"point_distance_3d", {0, 0, 0, 2, 3, 6}, 7},
      {"dot_product_normalised", {2, 0, 5, 0}, 1},
  };
  for (const Case& c : cases) {
    std::vector<Val> args;
    for (double a : c.args) args.push_back(N(a));
    // Compared within 1e-5, because the trigonometric and logarithmic rows need not come out
    // exact.
    EXPECT_NEAR(R(c.name, args), c.expected, 1e-5) << c.name << "(" << c.args[0] << ")";
  }
  EXPECT_EQ(R("ln", {N(0)}), -kInf);  // IEEE, no error
  // A vector of length zero cannot be normalised: the division is 0 by 0 and gives NaN without an
  // error. The name also checks the second spelling of this built-in.
  EXPECT_TRUE(std::isnan(R("dot_product_normalized", {N(0), N(0), N(1), N(0)})));
}

// Arguments that miss the domain by less than the epsilon, 1e-05 by default, are treated as lying
// on its edge: -1e-6 counts as 0 for sqrt and 1.000005 as 1 for arccos. Anything further out, and
// NaN, raises an error. The degree forms report the name of the radian form.
TEST_F(Maths, DomainTestsUseTheEpsilon) {
  EXPECT_EQ(R("sqrt", {N(-1e-6)}), 0.0);
  EXPECT_EQ(R("sqrt", {N(16)}), 4.0);
  EXPECT_EQ(Err([] { R("sqrt", {N(-0.1)}); }), "Cannot apply sqrt to negative number.");
  EXPECT_EQ(Err([] { R("sqrt", {N(kNaN)}); }), "Cannot apply sqrt to NaN");
  EXPECT_EQ(R("arccos", {N(1 + 0.5e-5)}), 0.0);
  EXPECT_EQ(Err([] { R("arccos", {N(1.1)}); }), "Error in function arccos().");
  EXPECT_EQ(Err([] { R("darccos", {N(-1.1)}); }), "Error in function arccos().");
  EXPECT_EQ(Err([] { R("arcsin", {N(2)}); }), "Error in function arcsin().");
  EXPECT_EQ(Err([] { R("darcsin", {N(kNaN)}); }), "Error in function arcsin().");
  // Placed after the checks that expect an error, since it holds to the end of the test and lets
  // the calls below return their value.
  ScopedErrorSuppression quiet;
  EXPECT_EQ(R("sqrt", {N(-4)}), 0.0);  // the result after the error is 0
  EXPECT_EQ(R("arcsin", {N(5)}), 0.0);
}

// Angles are in degrees and y grows downwards, so a target at y = -1 lies at 90 and lengthdir_y at
// 90 is negative.
TEST_F(Maths, GeometryInSinglePrecision) {
  EXPECT_EQ(R("point_direction", {N(0), N(0), N(0), N(-1)}), 90);
  EXPECT_EQ(R("point_direction", {N(0), N(0), N(0), N(1)}), 270);
  EXPECT_EQ(R("point_direction", {N(0), N(0), N(-1), N(0)}), 180);
  const double east = R("point_direction", {N(0), N(0), N(1), N(0)});
  EXPECT_EQ(east, 0.0);
  // Straight east gives negative zero, which the comparison with 0.0 above cannot tell from
  // positive zero.
  EXPECT_TRUE(std::signbit(east));
  EXPECT_EQ(R("point_direction", {N(5), N(5), N(5), N(5)}), 0);
  EXPECT_NEAR(R("point_direction", {N(0), N(0), N(1), N(-1)}), 45, 1e-4);
  // The single-precision cosine of 90 degrees is about -4.4e-8, not 0, so an exact 0.0 here means
  // that tiny results are brought to a whole value.
  EXPECT_EQ(R("lengthdir_x", {N(10), N(90)}), 0.0);
  // The expected value uses float constants throughout, which selects the float overload of
  // std::cos. The result lies just below 0.5, as the next line confirms; a computation in doubles
  // would not give the same bits.
  EXPECT_EQ(R("lengthdir_x", {N(1), N(60)}), static_cast<double>(std::cos(60.0f * 3.1415927f / 180.0f)));
  EXPECT_LT(R("lengthdir_x", {N(1), N(60)}), 0.5);
  EXPECT_EQ(R("lengthdir_y", {N(10), N(90)}), -10.0);
  // The difference is brought into the range from -180 up to, but not including, 180: 10 - 350 =
  // -340 becomes 20, and an exact half turn gives -180.
  EXPECT_EQ(R("angle_difference", {N(10), N(350)}), 20);
  EXPECT_EQ(R("angle_difference", {N(350), N(10)}), -20);
  EXPECT_EQ(R("angle_difference", {N(180), N(0)}), -180);
  EXPECT_EQ(Direct_point_direction(0, 0, 0, -1), 90.0f);
  EXPECT_EQ(Direct_lengthdir_x(10, 90), 0.0f);
  EXPECT_EQ(Direct_lengthdir_y(2, 270), 2.0f);
}

// The pair form shares the direction's cosine and sine between two lengths: each
// of its four results must be the bits the single forms give (a NaN for a NaN),
// over every step of a ring's angles and the directions and lengths at the edges.
TEST_F(Maths, LengthdirOfTwoLengthsIsBothSingleForms) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<float> directions = {-0.0f, 1e-30f, -720.5f, 1e10f, -1e10f, 3.4e38f, inf, -inf, nan};
  // Covers -360 to 720 degrees in steps of 0.125. The step is a power of two, so each angle is
  // exact in a float; the next loop adds angles that are not.
  for (int k = -2880; k <= 5760; ++k) directions.push_back(static_cast<float>(k) * 0.125f);
  for (int k = 0; k < 2000; ++k) directions.push_back(static_cast<float>(k) * 3.7137f - 1234.5f);
  const float lengths[] = {0.0f, -0.0f, 1.0f, 12.5f, 262.6f, 275.2f, -7.0f, 1e-30f, 1e30f, inf, nan};
  // Equality of bits is stricter than ==, which would accept 0.0 for -0.0.
  auto bits = [](float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
  };
  for (float d : directions)
    for (float a : lengths)
      for (float b : {12.0f, a, -1e20f}) {
        float out[4];
        Direct_lengthdir_two(a, b, d, out);
        // Fixes the order of the four outputs: x and y for the first length, then x and y for the
        // second.
        const float single[4] = {Direct_lengthdir_x(a, d), Direct_lengthdir_y(a, d), Direct_lengthdir_x(b, d),
                                 Direct_lengthdir_y(b, d)};
        for (int i = 0; i < 4; ++i) {
          // A NaN is a NaN: which operand's sign it carries is the compiler's choice.
          if (std::isnan(single[i])) {
            EXPECT_TRUE(std::isnan(out[i])) << "result " << i << " of " << a << ", " << b << " at " << d;
            continue;
          }
          ASSERT_EQ(bits(out[i]), bits(single[i])) << "result " << i << " of " << a << ", " << b << " at " << d;
        }
      }
}

TEST_F(Maths, Aggregates) {
  // With an even count the median is the upper of the two middle values, here the third of four,
  // and not their average.
  EXPECT_EQ(R("median", {N(1), N(2), N(3), N(4)}), 3);
  EXPECT_EQ(R("median", {N(5), N(1), N(3)}), 3);
  EXPECT_EQ(R("mean", {N(1), N(2), N(6)}), 3);
  for (const char* name : {"mean", "median", "min", "max", "choose"}) EXPECT_EQ(R(name, {}), 0.0) << name;
  Val best = Call(Find("max"), {S("10"), N(2)});
  EXPECT_EQ(best.Text(), "10");  // the winning argument's kind is kept
  EXPECT_EQ(R("min", {N(3), N(-1), N(-1), N(8)}), -1);
  EXPECT_TRUE(std::isnan(R("max", {N(kNaN), N(5)})));  // a NaN first argument is never replaced
  // A comparison with NaN is false, so a NaN after the first argument never takes the lead and the
  // 5 still wins.
  EXPECT_EQ(R("max", {N(1), N(kNaN), N(5)}), 5);
  EXPECT_EQ(R("clamp", {N(2), N(1), N(3)}), 2);
  EXPECT_EQ(Direct_clamp(9, 1, 3), 3);
  // The direct forms take an array of pointers to the values, so both Vals have to live until the
  // last call that uses them.
  Val a = N(4), b = N(-2);
  RValue* values[] = {&a.v, &b.v};
  Val r;
  Direct_min(&r.v, 2, values);
  EXPECT_EQ(r.Real(), -2);
  Direct_max(&r.v, 2, values);
  EXPECT_EQ(r.Real(), 4);
  EXPECT_EQ(Direct_abs(-2), 2);
  EXPECT_EQ(Direct_sign(kNaN), -1);
  EXPECT_EQ(Direct_degtorad(180), M_PI);
  EXPECT_EQ(Direct_cos(0), 1);
  // The direct forms the game code computes in line give what the table gives.
  const auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
  for (double x : {-2.5, -0.5, 0.5, 1.5, 2.5, 1e300, kNaN}) {
    SCOPED_TRACE(x);
    EXPECT_TRUE(same(Direct_sin(x), R("sin", {N(x)}))) << "sin";
    EXPECT_TRUE(same(Direct_round(x), R("round", {N(x)}))) << "round";
    EXPECT_TRUE(same(Direct_floor(x), R("floor", {N(x)}))) << "floor";
  }
  EXPECT_EQ(Direct_round(2.5), 2);  // halves to even
  EXPECT_EQ(Direct_lerp(2, 6, 0.25), R("lerp", {N(2), N(6), N(0.25)}));
  // 6.5 is exact in single precision, so the direct form and the built-in start from the same
  // numbers and can be compared for equality.
  EXPECT_EQ(Direct_point_distance(1, 2, 4, 6.5f), R("point_distance", {N(1), N(2), N(4), N(6.5)}));
}

// A negative bound counts down to 0, swapped limits are put in order, and fractions are cut off,
// so irandom(2.7) reaches 2 at most. The integer forms include both ends, while random and
// random_range leave out the upper one.
TEST_F(Maths, RandomRangesAndDrawCounts) {
  Random_SetSeed(1234);
  for (int i = 0; i < 200; ++i) {
    EXPECT_EQ(R("irandom", {N(0)}), 0);
    const double a = R("irandom", {N(-3)});
    EXPECT_TRUE(a >= -3 && a <= 0) << a;
    const double b = R("irandom_range", {N(5), N(2)});
    EXPECT_TRUE(b >= 2 && b <= 5 && b == std::floor(b)) << b;
    const double c = R("irandom", {N(2.7)});
    EXPECT_TRUE(c >= 0 && c <= 2) << c;
    const double d = R("random", {N(10)});
    EXPECT_TRUE(d >= 0 && d < 10);
    const double e = R("random_range", {N(5), N(-5)});
    EXPECT_TRUE(e >= -5 && e < 5);
    const double f = Direct_irandom(0);  // a bound of 0 is defined: 0
    EXPECT_EQ(f, 0);
    const double g = Direct_irandom_range(-2, 2);
    EXPECT_TRUE(g >= -2 && g <= 2);
  }
  // Draw counts: irandom and irandom_range take two, random, random_range and choose one.
  struct Case {
    const char* name;
    std::vector<double> args;
    int draws;
  } cases[] = {{"irandom", {5}, 2},        {"irandom_range", {1, 9}, 2},     {"irandom_range", {4, 4}, 2},
               {"irandom_range", {-3, -3.5}, 2}, {"irandom", {0.2}, 2},       {"random", {1}, 1},
               {"random_range", {0, 1}, 1}, {"choose", {1, 2, 3}, 1}};
  for (const Case& c : cases) {
    std::vector<Val> args;
    for (double x : c.args) args.push_back(N(x));
    // Counts draws indirectly. After the call, the next raw number is taken; then the generator is
    // seeded again, advanced by the expected number of draws, and must give that same number. A
    // call that drew one more or one less would shift the sequence for all later random results.
    Random_SetSeed(77);
    R(c.name, args);
    const uint32_t next = Random_Next32();
    Random_SetSeed(77);
    for (int i = 0; i < c.draws; ++i) Random_Next32();
    EXPECT_EQ(Random_Next32(), next) << c.name;
  }
  // The bound itself is left out and 0 is included, so bounds of 0, 1 and -1 can give only 0.
  EXPECT_EQ(Random_Int63(0), 0);
  // A range of one whole number gives it (and takes the two draws, above).
  EXPECT_EQ(R("irandom_range", {N(4), N(4.9)}), 4);
  EXPECT_EQ(R("irandom_range", {N(-3), N(-3)}), -3);
  EXPECT_EQ(Random_Int63(1), 0);
  EXPECT_EQ(Random_Int63(-1), 0);
  Random_SetSeed(5);
  for (int i = 0; i < 100; ++i) {
    // INT64_MIN is the edge case because its magnitude does not fit in an int64_t; the result must
    // still not turn positive.
    const int64_t v = Random_Int63(INT64_MIN);
    EXPECT_LE(v, 0);
    const int64_t w = Random_Int63(-7);
    EXPECT_TRUE(w <= 0 && w > -7);
  }
}

// The same seed must repeat the results only if the same calls follow in the same order, since
// they all draw from one generator.
TEST_F(Maths, SeedsRepeatSequences) {
  Call(Find("random_set_seed"), {N(42)});
  EXPECT_EQ(R("random_get_seed", {}), 42);
  const double a1 = R("random", {N(1)}), a2 = R("irandom", {N(100)});
  Val c1 = Call(Find("choose"), {S("x"), S("y"), S("z")});
  Call(Find("random_set_seed"), {N(42)});
  EXPECT_EQ(R("random", {N(1)}), a1);
  EXPECT_EQ(R("irandom", {N(100)}), a2);
  EXPECT_EQ(Call(Find("choose"), {S("x"), S("y"), S("z")}).Text(), c1.Text());
  const double seed = R("randomize", {});
  // The seed fits 32 bits, and a double holds each such integer exactly, so the cast back loses
  // nothing.
  EXPECT_EQ(static_cast<uint32_t>(seed), Random_GetSeed());
  // The flag is a global, so it is cleared again below before other code needs to seed. The final
  // check shows that the two refused calls left the seed alone.
  g_RandomSeedReadOnly = true;
  EXPECT_EQ(Err([] { Call(Find("random_set_seed"), {N(1)}); }), "The random number seed is set to be read-only");
  EXPECT_EQ(Err([] { Call(Find("randomise"), {}); }), "The random number seed is set to be read-only");
  g_RandomSeedReadOnly = false;
  EXPECT_EQ(Random_GetSeed(), static_cast<uint32_t>(seed));
}

TEST_F(Maths, Epsilon) {
  EXPECT_EQ(R("math_get_epsilon", {}), 1e-05);
  // Setting 0 is accepted but stored as 1e-11, so the epsilon never becomes 0 this way. Values
  // below 0, from 1 upwards, and NaN are ignored and leave the previous setting.
  Val r = Call(Find("math_set_epsilon"), {N(0)});
  EXPECT_EQ(r.Kind(), static_cast<uint32_t>(VALUE_UNDEFINED));
  EXPECT_EQ(R("math_get_epsilon", {}), 1e-11);
  for (double bad : {2.0, -1.0, 1.0, kNaN}) {
    Call(Find("math_set_epsilon"), {N(bad)});
    EXPECT_EQ(g_MathEpsilon, 1e-11) << bad;
  }
  Call(Find("math_set_epsilon"), {N(0.25)});
  EXPECT_EQ(g_MathEpsilon, 0.25);
}

// Only checks that an error is raised: an array has no number, and neither has the text "x".
TEST_F(Maths, BadArgumentsRaiseTheReadersErrors) {
  EXPECT_NE(Err([] { Call(Find("abs"), {A({})}); }), "");
  EXPECT_NE(Err([] { Call(Find("point_distance"), {S("x"), N(0), N(0), N(0)}); }), "");
}

}  // namespace
