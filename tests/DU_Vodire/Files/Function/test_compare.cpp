// The comparison of two script values: the kind-pair table, tolerances and errors.
#include <cmath>
#include <limits>

#include "DU_Vodire/Files/Function/Function_Compare.h"
#include "test_corelib_util.h"

using namespace corelibtest;

namespace {

// Checks how RValue_CompareCore orders two script values: pairs of kinds, infinities and NaN,
// tolerances, errors and missing texts. Cmp hands it two owned values, with a default tolerance
// and the raise flag off unless a test sets them. In the results -1, 0 and 1 read as less, equal
// and greater, but 1 also stands for plain inequality between kinds without an order, and -2 marks
// undefined against a number or a struct. The last tests go through the RValue operators and the
// precision that F_DsSetPrecision stores.
class Compare : public CoreLibTest {};

constexpr double kEps = 1e-05;
const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

int32_t Cmp(const Val& a, const Val& b, double eps = kEps, bool raise = false) {
  return RValue_CompareCore(&a.v, &b.v, eps, raise);
}

TEST_F(Compare, KindPairTable) {
  // The pointer rows need only addresses. &anchor + 1 may be formed as one past the object and is
  // not read. Against it &anchor gives 1 although it is the lower address, so 1 means unequal
  // there, not greater.
  int anchor = 0;
  Val arr = A({N(1)});
  Val vec3 = K(Kind(VALUE_VEC3));
  // 16777217 is 2^24 + 1, which a float cannot hold and rounds to 16777216. The int32 row
  // therefore equals the number, while the int64 row keeps the difference of one and gives 1.
  struct Case {
    const char* what;
    Val a, b;
    int32_t expected;
  } cases[] = {
      {"number = number within epsilon", N(0.3), N(0.1 + 0.2), 0},
      {"number < number", N(1), N(2), -1},
      {"number > number", N(2), N(1), 1},
      {"bool against number", B(true), N(1), 0},
      {"int32 16777217 equals number 16777216 in single precision", K(Int32(16777217)), N(16777216), 0},
      {"int64 16777217 against number 16777216", K(Int64(16777217)), N(16777216), 1},
      {"ref index against number", K(Ref(0x1000001, 3)), N(3), 0},
      {"refs of different types", K(Ref(0x1000001, 3)), K(Ref(0x1000002, 3)), -1},
      {"same ref", K(Ref(0x1000001, 3)), K(Ref(0x1000001, 3)), 0},
      {"int32 against ref low bits", K(Int32(3)), K(Ref(0x2000001, 3)), 0},
      {"int32 wraps in 32 bits", K(Int32(INT32_MIN)), K(Int32(1)), 1},
      {"int32 against int64 sign-extended", K(Int32(-1)), K(Int64(-1)), 0},
      {"int64 against int64 exact", K(Int64(1)), K(Int64(2)), -1},
      {"bool against int32", B(true), K(Int32(1)), 0},
      {"bool against int64", K(Int64(0)), B(false), 0},
      {"string 1 against number 1", S("1"), N(1), 0},
      {"number against string", N(2), S("1"), 1},
      {"string abc against number", S("abc"), N(1), 1},
      {"string against int32", S("7"), K(Int32(7)), 0},
      {"string against int64", K(Int64(8)), S("9"), -1},
      {"string true against bool", S("TRUE"), B(true), 0},
      {"string against bool unparsable", S("yes"), B(true), 1},
      {"abc before abd", S("abc"), S("abd"), -1},
      {"b after abc", S("b"), S("abc"), 1},
      {"bytes above 127 after ASCII", S("\xC3\xA9"), S("z"), 1},
      {"equal strings", S("same"), S("same"), 0},
      {"array with itself", arr, arr, 0},
      {"array with a copy", arr, A({N(1)}), 1},
      {"array against undefined", arr, U(), 1},
      {"array against number", arr, N(1), 1},
      {"undefined against undefined", U(), U(), 0},
      {"undefined against 0", U(), N(0), -2},
      {"0 against undefined", N(0), U(), -2},
      {"undefined against int64", U(), K(Int64(0)), -2},
      {"undefined against string", U(), S(""), 1},
      {"pointer against itself", K(Ptr(&anchor)), K(Ptr(&anchor)), 0},
      {"pointer against higher pointer", K(Ptr(&anchor)), K(Ptr(&anchor + 1)), 1},
      {"null against null", K(Kind(VALUE_NULL)), K(Kind(VALUE_NULL)), 1},
      {"vec3 against itself", vec3, vec3, 1},
      {"number against vec3", N(1), vec3, -1},
      {"string against array", S("a"), arr, 1},
      {"unset against string", K(Unset()), S("a"), 1},
  };
  for (const Case& c : cases) EXPECT_EQ(Cmp(c.a, c.b), c.expected) << c.what;
}

TEST_F(Compare, StructsCompareByAddress) {
  // Which object gets the higher address is up to the allocator, so the test asks only for
  // inequality and for opposite signs when the operands swap.
  ZRObjectBase* s1 = objects.Make(0);
  ZRObjectBase* s2 = objects.Make(0);
  Val a = K(Object(s1)), b = K(Object(s2));
  EXPECT_EQ(Cmp(a, a), 0);
  EXPECT_NE(Cmp(a, b), 0);
  EXPECT_EQ(Cmp(a, b), -Cmp(b, a));
  EXPECT_EQ(Cmp(U(), a), -2);
}

TEST_F(Compare, DoubleRuleInfinitiesAndNaN) {
  // Infinity minus infinity is NaN, so a tolerance check on the difference alone would not find
  // equal infinities equal.
  EXPECT_EQ(Cmp(N(kInf), N(kInf)), 0);
  EXPECT_EQ(Cmp(N(-kInf), N(-kInf)), 0);
  EXPECT_EQ(Cmp(N(kInf), N(-kInf)), 1);
  EXPECT_EQ(Cmp(N(-kInf), N(kInf)), -1);
  // NaN gives 1 on either side and at each tolerance, even 1e300 and even against itself, so it
  // does not count as equal here.
  for (double eps : {0.0, 1e-5, 0.5, 1e300}) {
    EXPECT_EQ(Cmp(N(kNaN), N(kNaN), eps), 1);
    EXPECT_EQ(Cmp(N(kNaN), N(1), eps), 1);
    EXPECT_EQ(Cmp(N(kNaN), K(Int64(1)), eps), 1);
    EXPECT_EQ(Cmp(K(Int32(1)), N(kNaN), eps), 1);
  }
}

TEST_F(Compare, EpsilonIsTheCallers) {
  // The sum 0.1 + 0.2 misses 0.3 by about 5.6e-17: inside 1e-08, outside 0.
  EXPECT_EQ(Cmp(N(0.1 + 0.2), N(0.3), 1e-08), 0);
  EXPECT_NE(Cmp(N(0.1 + 0.2), N(0.3), 0.0), 0);
  EXPECT_EQ(Cmp(N(1.0), N(1.4), 0.5), 0);
  EXPECT_EQ(Cmp(K(Int32(1)), K(Int32(2)), 10.0), -1);  // integers take no epsilon
}

TEST_F(Compare, ErrorsAndTheRaiseFlag) {
  Val arr = A({});
  EXPECT_EQ(Err([&] { Cmp(arr, N(1), kEps, true); }), "Illegal array use");
  EXPECT_EQ(Err([&] { Cmp(N(1), arr, kEps, false); }), "");
  EXPECT_EQ(Err([&] { Cmp(S("abc"), N(1), kEps, true); }), "unable to convert string \"abc\" to float");
  EXPECT_EQ(Err([&] { Cmp(S("abc"), N(1), kEps, false); }), "");
  EXPECT_EQ(Err([&] { Cmp(S("x"), K(Int64(1)), kEps, true); }), "unable to convert string \"x\" to int64");
  EXPECT_EQ(Err([&] { Cmp(S("x"), B(true), kEps, true); }), "unable to convert string \"x\" to bool");
  // Unset against number-like kinds raises whatever the flag; the result is 0 when the error returns.
  EXPECT_EQ(Err([&] { Cmp(K(Unset()), N(1), kEps, false); }), "Cannot compare unset variables");
  EXPECT_EQ(Err([&] { Cmp(arr, K(Unset()), kEps, false); }), "Cannot compare unset variables");
  {
    // Suppression lets the call come back after its error, so the result can be read. ErrorSeen
    // tells this 0 from a real equality.
    ScopedErrorSuppression quiet;
    EXPECT_EQ(Cmp(K(Unset()), K(Unset())), 0);
    EXPECT_TRUE(quiet.ErrorSeen());
  }
}

TEST_F(Compare, MissingTextsCountAsEmpty) {
  Val none = K(Kind(VALUE_STRING));  // a string value without a record
  EXPECT_EQ(Cmp(none, S("")), 0);
  EXPECT_EQ(Cmp(S(""), none), 0);
  EXPECT_EQ(Cmp(none, none), 0);
  // Both orders give 1, so the result shows only that the texts differ, not which comes first.
  EXPECT_EQ(Cmp(none, S("a")), 1);
  EXPECT_EQ(Cmp(S("a"), none), 1);
  EXPECT_EQ(Cmp(none, N(0)), 1);  // the empty text does not parse
}

TEST_F(Compare, InstalledAsTheOperatorsComparison) {
  Compare_Install();
  Val u = U(), zero = N(0);
  // Undefined against 0 compares as -2. Less must not take that for an ordinary negative result,
  // so less, greater-or-equal and equal are all false.
  EXPECT_FALSE(RValue_Less(&u.v, &zero.v));
  EXPECT_FALSE(RValue_GreaterEqual(&u.v, &zero.v));
  EXPECT_FALSE(RValue_Equal(&u.v, &zero.v));
  Val one = N(1), text = S("1");
  EXPECT_TRUE(RValue_Equal(&one.v, &text.v));
}

TEST_F(Compare, DsSetPrecisionStoresTheMagnitude) {
  // The fixture restores the maths epsilon but not this precision, so the test puts it back
  // itself.
  const double saved = g_DSPrecision;
  EXPECT_EQ(saved, 1e-08);
  Call(F_DsSetPrecision, {N(-0.5)});
  EXPECT_EQ(g_DSPrecision, 0.5);
  Call(F_DsSetPrecision, {N(0)});
  EXPECT_EQ(g_DSPrecision, 0.0);
  EXPECT_NE(Cmp(N(0.1 + 0.2), N(0.3), g_DSPrecision), 0);
  g_DSPrecision = saved;
}

}  // namespace
