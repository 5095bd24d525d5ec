// The game code's values keep the script semantics: the runtime's arithmetic and
// promotion, comparisons within the maths epsilon, truth above 0.5, undefined
// arguments past the given ones, and calls of compiled scripts with plain values.
#include <gtest/gtest.h>

#include "game/link/Kvl.h"

namespace kvl {
namespace {

TEST(KvlValue, ArithmeticFollowsTheRuntime) {
  EXPECT_DOUBLE_EQ((Value(10) * 0.1 + 1).Real(), 2.0);
  EXPECT_DOUBLE_EQ((1 - Value(0.25)).Real(), 0.75);
  EXPECT_DOUBLE_EQ((Value(7) % 4).Real(), 3.0);
  EXPECT_DOUBLE_EQ((-Value(3)).Real(), -3.0);
  EXPECT_EQ((Value("spin") + Value("drel")).Text(), "spindrel");
  Value v = 5;
  v += 2;
  v -= Value(0.5);
  v *= 2;
  v /= 13;
  EXPECT_DOUBLE_EQ(v.Real(), 1.0);
  ++v;
  --v;
  --v;
  EXPECT_DOUBLE_EQ(v.Real(), 0.0);
}

TEST(KvlValue, ComparisonsUseTheMathsEpsilon) {
  const struct {
    double a, b;
    bool eq, lt, le, gt;
  } cases[] = {
      {1.0, 1.0 + 5e-6, true, false, true, false},   // within the epsilon: equal
      {1.0, 1.0 + 5e-5, false, true, true, false},   // beyond it: ordered
      {0.0, -9e-6, true, false, true, false},
      {3.0, 2.0, false, false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " vs " << c.b);
    EXPECT_EQ(Value(c.a) == Value(c.b), c.eq);
    EXPECT_EQ(Value(c.a) == c.b, c.eq);
    EXPECT_EQ(c.a == Value(c.b), c.eq);
    EXPECT_EQ(Value(c.a) != c.b, !c.eq);
    EXPECT_EQ(Value(c.a) < c.b, c.lt);
    EXPECT_EQ(c.a < Value(c.b), c.lt);
    EXPECT_EQ(Value(c.a) <= c.b, c.le);
    EXPECT_EQ(Value(c.a) > Value(c.b), c.gt);
    EXPECT_EQ(c.b >= Value(c.a), !c.gt);
  }
}

// The operators decide two numbers in line; they must give what the runtime's
// installed comparison gives, the core library's and the platform's default.
TEST(KvlValue, ComparisonsOfNumbersAgreeWithTheInstalledComparison) {
  const double inf = __builtin_inf(), nan = __builtin_nan("");
  const double values[] = {0.0, -0.0, 1.0, 1.0 + 5e-6, 1.0 + 5e-5, -9e-6, 1e300, -1e300, inf, -inf, nan};
  const RValueCompareFn saved = g_pRValueCompare;
  for (RValueCompareFn installed : {&RValue_CompareCore, &RValue_CompareDefault}) {
    g_pRValueCompare = installed;
    for (double a : values)
      for (double b : values) {
        SCOPED_TRACE(testing::Message() << a << " vs " << b << (installed == &RValue_CompareCore ? " core" : " default"));
        const Value x(a), y(b);
        EXPECT_EQ(x == y, RValue_Equal(x.get(), y.get()));
        EXPECT_EQ(x != y, !RValue_Equal(x.get(), y.get()));
        EXPECT_EQ(x < y, RValue_Less(x.get(), y.get()));
        EXPECT_EQ(x <= y, RValue_LessEqual(x.get(), y.get()));
        EXPECT_EQ(x > y, RValue_Less(y.get(), x.get()));
        EXPECT_EQ(x >= y, RValue_LessEqual(y.get(), x.get()));
      }
  }
  g_pRValueCompare = saved;
}

TEST(KvlValue, TruthIsAboveOneHalf) {
  EXPECT_FALSE(Value(0.5));
  EXPECT_TRUE(Value(0.5001));
  EXPECT_FALSE(Value(-3));
  EXPECT_TRUE(Value(true));
  EXPECT_TRUE(!Value(0.3));
  EXPECT_FALSE(Value());
}

TEST(KvlValue, ArraysAndKinds) {
  Value a = Array({1, "two", 3.5});
  EXPECT_TRUE(a.IsArray());
  EXPECT_EQ(a.Length(), 3);
  EXPECT_EQ(a[1].Text(), "two");
  a.SetAt(3, Value(true));
  EXPECT_EQ(a.Length(), 4);
  EXPECT_TRUE(a[3].Truth());
  EXPECT_TRUE(MakeArray(2)[1] == 0);
  EXPECT_TRUE(Value().IsUndefined());
  EXPECT_TRUE(Value("x").IsString());
  EXPECT_TRUE(Value(2).IsNumber());
  EXPECT_EQ(Value(2.75).Int(), 2);
  EXPECT_EQ(Value(-2.75).Int(), -2);
}

// A compiled script of the shape the game writes, called with plain values.
RValue& Twice(CInstance* self, CInstance* other, RValue& result, int argc, RValue** argv) {
  Args args(argc, argv);
  Value out = args[1].IsUndefined() ? args[0] * 2 : args[0] * args[1];
  RValue_Free(&result);
  result = out.Release();
  return result;
}

TEST(KvlCall, CompiledScriptsTakePlainValuesAndMissingArgumentsAreUndefined) {
  EXPECT_DOUBLE_EQ(Call(Twice, 21).Real(), 42.0);
  EXPECT_DOUBLE_EQ(Call(Twice, Value(2.5), 4).Real(), 10.0);
  EXPECT_EQ(Call(Twice, 3, "ab").Text(), "ababab");  // a number times a text repeats it
}

}  // namespace
}  // namespace kvl
