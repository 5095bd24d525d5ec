// The value operators of compiled scripts: the promotion table, strings in
// arithmetic, errors, comparisons with the epsilon, element access, argument
// packs and the stack-trace frame.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_StackTrace.h"
#include "DU_Vodire/Files/Variable/Array.h"
#include "DU_Vodire/Platform/GC.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Platform/ObjectRefs.h"
#include "DU_Vodire/Platform/RefCountedString.h"
#include "DU_Vodire/Platform/ValueOps.h"
#include "tests/common/test_values.h"

namespace {

using test_common::Bool;
using test_common::I32;
using test_common::I64;
using test_common::Real;
using test_common::ScriptError;
using test_common::ThrowScriptError;

// The returned value holds the only reference to a new string record (count 1), so a test that
// keeps it has to give it back with RValue_Free.
RValue Str(const char* text) {
  RValue v;
  v.flags = 0;
  RValue_SetNewString(&v, text);
  return v;
}
// Gives a value that has a kind but no real content. The payload is zeroed first, so a VALUE_PTR
// made here carries a null pointer and not leftover stack bytes. It is used for undefined, null
// and pointer operands, which the operators refuse.
RValue Kind(uint32_t kind) {
  RValue v;
  v.v64 = 0;
  v.flags = 0;
  v.kind = kind;
  return v;
}

// Turns script errors into C++ exceptions for the length of one test, so that ErrorOf can catch
// them and compare their messages. The handler, the suppression flag, the seen flag and the
// epsilon are process globals, which is why each test starts by setting all four.
struct ValueOpsTest : ::testing::Test {
  void SetUp() override {
    saved = g_pErrorShowOrThrow;
    g_pErrorShowOrThrow = ThrowScriptError;
    g_ErrorsSuppressed = false;
    g_ErrorSeen = false;
    // Set afresh for each test because ComparisonTable changes it to 0.5, and the "within epsilon"
    // rows hold only for the small value.
    g_MathEpsilon = 0.00001;
  }
  // googletest runs this even after a failed ASSERT has left the test body early, so a test that
  // stops while errors are suppressed does not pass that state on to the next one.
  void TearDown() override {
    g_pErrorShowOrThrow = saved;
    g_ErrorsSuppressed = false;
    g_ErrorSeen = false;
  }
  // The message a call raises, "" when none.
  static std::string ErrorOf(const std::function<void()>& fn) {
    // Only ScriptError is caught; any other exception goes on to googletest and fails the test.
    // While g_ErrorsSuppressed is set nothing is thrown, so the result is then "" even for a
    // failing call, and g_ErrorSeen has to be checked instead.
    try {
      fn();
    } catch (const ScriptError& e) {
      return e.message;
    }
    return "";
  }
  TErrorShowOrThrow saved = nullptr;
};

using CompoundOp = RValue* (*)(RValue*, const RValue*);

// One row of the table. The kind decides which expectation counts: number for VALUE_REAL, integer
// for VALUE_INT32 and VALUE_INT64; the other one is just filled with 0.
struct PromotionCase {
  const char* name;
  CompoundOp op;
  RValue left;
  RValue right;
  uint32_t kind;    // expected result kind
  double number;    // for kind 0
  int64_t integer;  // for kinds 7 and 10
};

// Pins down the result kind as well as the result. A real on either side gives a real, two
// integers give the wider of the two, and a bool added to an int32 counts as an integer (2 + true
// = int32 3) while a bool on the left of a real gives a real (true + 2 = 3.0).
TEST_F(ValueOpsTest, PromotionTable) {
  // Integer results wrap: 0x10000 * 0x10000 is 2^32, whose low 32 bits are 0. Division truncates
  // toward zero (-7 / 2 = -3) and the remainder takes the sign of the left operand (-7 % 3 = -1).
  // The smallest integer divided by -1 has no representable quotient, and plain C++ division
  // leaves that case undefined, so the rows fix it: the quotient stays the minimum and the
  // remainder is 0.
  const PromotionCase cases[] = {
      {"num+num", RValue_AddAssign, Real(1.5), Real(2), VALUE_REAL, 3.5, 0},
      {"bool+num", RValue_AddAssign, Bool(true), Real(2), VALUE_REAL, 3, 0},
      {"num+i32", RValue_AddAssign, Real(1.5), I32(2), VALUE_REAL, 3.5, 0},
      {"num+bool", RValue_AddAssign, Real(1), Bool(true), VALUE_REAL, 2, 0},
      {"i32+num", RValue_AddAssign, I32(7), Real(0.5), VALUE_REAL, 7.5, 0},
      {"i32+i64", RValue_AddAssign, I32(-1), I64(10), VALUE_INT64, 0, 9},
      {"i32+i32 wraps", RValue_AddAssign, I32(INT32_MAX), I32(1), VALUE_INT32, 0, INT32_MIN},
      {"i32+bool", RValue_AddAssign, I32(2), Bool(true), VALUE_INT32, 0, 3},
      {"i64+num", RValue_AddAssign, I64(2), Real(0.25), VALUE_REAL, 2.25, 0},
      {"i64+i32", RValue_AddAssign, I64(INT64_MAX), I32(1), VALUE_INT64, 0, INT64_MIN},
      {"num-str", RValue_SubAssign, Real(10), Str("4"), VALUE_REAL, 6, 0},
      {"str-num", RValue_SubAssign, Str("5"), Real(2), VALUE_REAL, 3, 0},
      {"i32-i32", RValue_SubAssign, I32(INT32_MIN), I32(1), VALUE_INT32, 0, INT32_MAX},
      {"i64-i32", RValue_SubAssign, I64(5), I32(7), VALUE_INT64, 0, -2},
      {"num*num", RValue_MulAssign, Real(1.5), Real(4), VALUE_REAL, 6, 0},
      {"i32*i32 wraps", RValue_MulAssign, I32(0x10000), I32(0x10000), VALUE_INT32, 0, 0},
      {"i32*i64", RValue_MulAssign, I32(-3), I64(1LL << 40), VALUE_INT64, 0, -3 * (1LL << 40)},
      {"i32*num", RValue_MulAssign, I32(3), Real(0.5), VALUE_REAL, 1.5, 0},
      {"i64*i32", RValue_MulAssign, I64(3), I32(4), VALUE_INT64, 0, 12},
      {"i64*num", RValue_MulAssign, I64(3), Real(0.5), VALUE_REAL, 1.5, 0},
      {"i32/i32 truncates", RValue_DivAssign, I32(7), I32(2), VALUE_INT32, 0, 3},
      {"i32/i32 negative", RValue_DivAssign, I32(-7), I32(2), VALUE_INT32, 0, -3},
      {"num/i32", RValue_DivAssign, Real(7), I32(2), VALUE_REAL, 3.5, 0},
      {"i32/num", RValue_DivAssign, I32(7), Real(2), VALUE_REAL, 3.5, 0},
      {"i32/i64", RValue_DivAssign, I32(-9), I64(2), VALUE_INT64, 0, -4},
      {"i64/i32", RValue_DivAssign, I64(9), I32(-2), VALUE_INT64, 0, -4},
      {"str/num", RValue_DivAssign, Str("9"), Real(2), VALUE_REAL, 4.5, 0},
      {"i32 min / -1", RValue_DivAssign, I32(INT32_MIN), I32(-1), VALUE_INT32, 0, INT32_MIN},
      {"i64 min / -1", RValue_DivAssign, I64(INT64_MIN), I64(-1), VALUE_INT64, 0, INT64_MIN},
      {"i64 min / i32 -1", RValue_DivAssign, I64(INT64_MIN), I32(-1), VALUE_INT64, 0, INT64_MIN},
      {"i32 min % -1", RValue_ModAssign, I32(INT32_MIN), I32(-1), VALUE_INT32, 0, 0},
      {"i64 min % -1", RValue_ModAssign, I64(INT64_MIN), I64(-1), VALUE_INT64, 0, 0},
      {"num%num", RValue_ModAssign, Real(7.5), Real(2), VALUE_REAL, 1.5, 0},
      {"num%num negative", RValue_ModAssign, Real(-7), Real(3), VALUE_REAL, -1, 0},
      {"str%num", RValue_ModAssign, Str("5"), Real(2), VALUE_REAL, 1, 0},
      {"i32%i32", RValue_ModAssign, I32(-7), I32(3), VALUE_INT32, 0, -1},
      {"i32%i64", RValue_ModAssign, I32(7), I64(4), VALUE_INT64, 0, 3},
      {"i32%num", RValue_ModAssign, I32(7), Real(2.5), VALUE_REAL, 2, 0},
      {"i64%i32", RValue_ModAssign, I64(10), I32(4), VALUE_INT64, 0, 2},
  };
  for (const auto& c : cases) {
    RValue left = c.left;  // each case's values are used once and released here
    RValue right = c.right;
    c.op(&left, &right);
    // ASSERT and not EXPECT, because the kind tells which payload field may be read; with a wrong
    // kind the checks below would be meaningless.
    ASSERT_EQ(RValue_Kind(left), c.kind) << c.name;
    if (c.kind == VALUE_REAL) { EXPECT_DOUBLE_EQ(left.val, c.number) << c.name; }
    // The table keeps each integer in 64 bits, so the int32 expectation is narrowed before
    // comparing; INT32_MIN and INT32_MAX survive that unchanged.
    if (c.kind == VALUE_INT32) { EXPECT_EQ(left.v32, static_cast<int32_t>(c.integer)) << c.name; }
    if (c.kind == VALUE_INT64) { EXPECT_EQ(left.v64, c.integer) << c.name; }
    RValue_Free(&left);
    RValue_Free(&right);
  }
}

// Incrementing keeps int32 and int64 as they are and wraps at the top, while a bool or a numeric
// string turns into a real: true becomes 2.0 and "41" becomes 42.0.
TEST_F(ValueOpsTest, IncrementTable) {
  struct Case {
    RValue value;
    uint32_t kind;
    double number;
    int64_t integer;
  } cases[] = {
      {Real(1.5), VALUE_REAL, 2.5, 0},
      {Bool(true), VALUE_REAL, 2, 0},
      {Str("41"), VALUE_REAL, 42, 0},
      {I32(INT32_MAX), VALUE_INT32, 0, INT32_MIN},
      {I64(INT64_MAX), VALUE_INT64, 0, INT64_MIN},
  };
  // By reference, since the increment changes the value in place and the checks then read the same
  // element.
  for (auto& c : cases) {
    RValue_Increment(&c.value);
    ASSERT_EQ(RValue_Kind(c.value), c.kind);
    if (c.kind == VALUE_REAL) { EXPECT_DOUBLE_EQ(c.value.val, c.number); }
    if (c.kind == VALUE_INT32) { EXPECT_EQ(c.value.v32, static_cast<int32_t>(c.integer)); }
    if (c.kind == VALUE_INT64) { EXPECT_EQ(c.value.v64, c.integer); }
  }
  RValue u = Kind(VALUE_UNDEFINED);
  // The message uses the two-operand layout even though ++ has one operand, so the right side is
  // printed as undefined too.
  EXPECT_EQ(ErrorOf([&] { RValue_Increment(&u); }),
            "invalid type for ++ lhs=undefined (type=5), rhs=undefined (type=5)");
}

TEST_F(ValueOpsTest, StringsInArithmetic) {
  RValue a = Str("ab");
  RValue b = Str("cd");
  RValue_AddAssign(&a, &b);
  EXPECT_STREQ(RValue_StringText(&a), "abcd");
  // Both operands point at one record here, so "abcd" has to be read for both halves before the
  // left side lets go of it. Releasing first would read freed text.
  RValue_AddAssign(&a, &a);  // the same value on both sides
  EXPECT_STREQ(RValue_StringText(&a), "abcdabcd");

  RValue three = Real(3);
  RValue ab = Str("ab");
  RValue result;
  // Repetition needs the count on the left: 3 * "ab" is "ababab", while the same two values the
  // other way round are refused further down.
  RValue_Mul(&result, &three, &ab);
  ASSERT_EQ(RValue_Kind(result), VALUE_STRING);
  EXPECT_STREQ(RValue_StringText(&result), "ababab");
  RValue_Free(&result);

  RValue i3 = I32(2);
  // Despite its name i3 holds 2, hence two copies. The value changes from an int32 into an owner
  // of a string record, which is why it now needs RValue_Free.
  RValue_MulAssign(&i3, &ab);
  EXPECT_STREQ(RValue_StringText(&i3), "abab");
  RValue_Free(&i3);

  RValue n = Real(1);
  // Adding a number to a string has a message of its own instead of the general "invalid type"
  // one. The check after it shows that the left text survives a refused operation.
  EXPECT_EQ(ErrorOf([&] { RValue_AddAssign(&ab, &n); }), "unable to add a number to string");
  EXPECT_STREQ(RValue_StringText(&ab), "ab");
  EXPECT_EQ(ErrorOf([&] { RValue_MulAssign(&ab, &three); }),
            "invalid type for *= lhs=ab (type=1), rhs=3 (type=0)");
  EXPECT_STREQ(RValue_StringText(&ab), "ab");
  EXPECT_EQ(ErrorOf([&] { RValue_AddAssignReal(&ab, 1.0); }), "unable to add a number to string");

  // A string on the left is read as a number before the right operand is.
  const CompoundOp stringLeftOps[] = {RValue_SubAssign, RValue_DivAssign, RValue_ModAssign};
  for (CompoundOp op : stringLeftOps) {
    // Neither text is a number, so the one quoted in the message tells which operand was converted
    // first. Reading the right one first would report "xyz".
    RValue left = Str("abc");
    RValue right = Str("xyz");
    EXPECT_EQ(ErrorOf([&] { op(&left, &right); }), "unable to convert string \"abc\" to number");
    RValue_Free(&left);
    RValue_Free(&right);
  }
  RValue nine = Str("9");
  // The result is stored over the value that is also the right operand, yet both sides must count
  // as 9: 9 - 9 = 0, now as a real.
  RValue_SubAssign(&nine, &nine);  // the same value on both sides
  ASSERT_EQ(RValue_Kind(nine), VALUE_REAL);
  EXPECT_EQ(nine.val, 0.0);

  RValue_Free(&a);
  RValue_Free(&b);
  RValue_Free(&ab);
}

// The first half checks that each failure raises, the second what the left operand holds when
// errors are only recorded. Scripts can run on after a suppressed error, so the leftover value is
// part of the behaviour.
TEST_F(ValueOpsTest, ErrorsAndWhatSuppressedErrorsLeave) {
  struct Case {
    const char* name;
    CompoundOp op;
    RValue left;
    RValue right;
    const char* message;
  } cases[] = {
      {"i32/0", RValue_DivAssign, I32(5), I32(0), "divide by zero"},
      {"i64/0", RValue_DivAssign, I64(5), I32(0), "divide by zero"},
      {"i32/i64 0", RValue_DivAssign, I32(5), I64(0), "divide by zero"},
      {"i32%0", RValue_ModAssign, I32(5), I32(0), "unable to mod by 0"},
      {"i64%0", RValue_ModAssign, I64(5), I64(0), "unable to mod by 0"},
      {"num%0", RValue_ModAssign, Real(5), Real(0), "unable to mod by 0"},
      {"num%NaN", RValue_ModAssign, Real(5), Real(NAN), "unable to mod by 0"},
      {"undefined+num", RValue_AddAssign, Kind(VALUE_UNDEFINED), Real(1),
       "invalid type for += lhs=undefined (type=5), rhs=1 (type=0)"},
      {"num/ptr", RValue_DivAssign, Real(1), Kind(VALUE_PTR), nullptr},
      {"i64%ptr", RValue_ModAssign, I64(1), Kind(VALUE_PTR), nullptr},
      {"null-num", RValue_SubAssign, Kind(VALUE_NULL), Real(1), nullptr},
  };
  for (auto& c : cases) {
    RValue left = c.left;
    const std::string message = ErrorOf([&] { c.op(&left, &c.right); });
    // Rows with a null message check only the start of the text: rfind with position 0 can match
    // nowhere but at the beginning, so a result of 0 means "starts with".
    if (c.message != nullptr)
      EXPECT_EQ(message, c.message) << c.name;
    else
      EXPECT_EQ(message.rfind("invalid type for ", 0), 0u) << c.name << ": " << message;
  }
  // Suppressed: integer division and remainder by zero leave the left operand,
  // the double remainder stores NaN, a type error leaves the left operand.
  g_ErrorsSuppressed = true;
  RValue a = I32(5);
  RValue zero = I32(0);
  RValue_DivAssign(&a, &zero);
  EXPECT_EQ(RValue_Kind(a), VALUE_INT32);
  EXPECT_EQ(a.v32, 5);
  RValue_ModAssign(&a, &zero);
  EXPECT_EQ(a.v32, 5);
  RValue r = Real(5);
  RValue rz = Real(0);
  // Unlike the integer forms above, this one does write to the left operand: 5.0 is replaced by
  // NaN.
  RValue_ModAssign(&r, &rz);
  EXPECT_TRUE(std::isnan(r.val));
  RValue u = Kind(VALUE_UNDEFINED);
  RValue_AddAssign(&u, &rz);
  EXPECT_EQ(RValue_Kind(u), VALUE_UNDEFINED);
  // SetUp cleared the flag and nothing in between resets it, so it stands for the suppressed
  // failures above taken together.
  EXPECT_TRUE(g_ErrorSeen);
  // A real division by zero is IEEE, not an error.
  g_ErrorsSuppressed = false;
  // With errors thrown again, a reported division by zero would end the test here; 1.0 / 0.0 must
  // give infinity instead.
  RValue one = Real(1);
  RValue_DivAssign(&one, &rz);
  EXPECT_TRUE(std::isinf(one.val));
}

// Checks the forms that take a plain C++ scalar on one side. The fractions used (0.5, 0.25, 10.5)
// are exact in binary, so the float forms widen to double without rounding and can share the
// double comparisons.
TEST_F(ValueOpsTest, ScalarForms) {
  RValue i = I32(7);
  RValue n = Real(7);
  RValue result;
  // Adding an int scalar on the right keeps an int32 as int32 (7 + 1 = 8). The other int forms
  // tried here on an int32, SubInt and IntAdd, give a real, so the kinds are checked one by one.
  RValue_AddInt(&result, &i, 1);
  EXPECT_EQ(RValue_Kind(result), VALUE_INT32);
  EXPECT_EQ(result.v32, 8);
  RValue_AddReal(&result, &i, 0.5);
  EXPECT_EQ(RValue_Kind(result), VALUE_REAL);
  EXPECT_DOUBLE_EQ(result.val, 7.5);
  RValue_AddFloat(&result, &n, 0.25f);
  EXPECT_DOUBLE_EQ(result.val, 7.25);
  RValue_SubInt(&result, &i, 2);  // the scalar becomes a number
  EXPECT_EQ(RValue_Kind(result), VALUE_REAL);
  EXPECT_DOUBLE_EQ(result.val, 5);
  RValue_SubReal(&result, &n, 0.5);
  EXPECT_DOUBLE_EQ(result.val, 6.5);
  RValue_MulInt(&result, &n, 3);
  EXPECT_DOUBLE_EQ(result.val, 21);
  RValue_MulReal(&result, &n, 0.5);
  EXPECT_DOUBLE_EQ(result.val, 3.5);
  // The divisor is a double, so the int32 7 is divided as a real and gives 3.5, not the 3 of
  // integer division.
  RValue_DivReal(&result, &i, 2.0);
  EXPECT_DOUBLE_EQ(result.val, 3.5);
  RValue_IntAdd(&result, 1, &i);
  EXPECT_EQ(RValue_Kind(result), VALUE_REAL);
  EXPECT_DOUBLE_EQ(result.val, 8);
  RValue_RealAdd(&result, 0.5, &n);
  EXPECT_DOUBLE_EQ(result.val, 7.5);
  // The scalar is the left operand in these forms, so the order matters: 10 - 7 = 3, and below 21
  // / 7 = 3.
  RValue_IntSub(&result, 10, &n);
  EXPECT_DOUBLE_EQ(result.val, 3);
  RValue_FloatSub(&result, 10.5f, &n);
  EXPECT_DOUBLE_EQ(result.val, 3.5);
  RValue_RealDiv(&result, 21.0, &n);
  EXPECT_DOUBLE_EQ(result.val, 3);
  RValue_RealMul(&result, 2.0, &n);
  EXPECT_DOUBLE_EQ(result.val, 14);
  RValue_IntMul(&result, 2, &i);
  EXPECT_DOUBLE_EQ(result.val, 14);
  RValue_FloatMul(&result, 0.5f, &n);
  EXPECT_DOUBLE_EQ(result.val, 3.5);
  // The two-operand forms leave their operands alone.
  RValue s = Str("x");
  RValue t = Str("y");
  RValue_Add(&result, &s, &t);
  EXPECT_STREQ(RValue_StringText(&result), "xy");
  EXPECT_STREQ(RValue_StringText(&s), "x");
  RValue_Free(&result);
  RValue_Free(&s);
  RValue_Free(&t);
}

// Runs all six operators on each pair. Equality within the epsilon also shapes the ordering: 1 and
// 1.000001 differ by 0.000001, less than 0.00001, so they are equal, "less" is false and "less or
// equal" is true.
TEST_F(ValueOpsTest, ComparisonTable) {
  using Cmp = bool (*)(const RValue*, const RValue*);
  // INT64_MAX and INT64_MAX - 1 round to the same double, so their row passes only if int64 pairs
  // are compared as integers. NaN is unequal even to itself and has no order. Undefined equals
  // undefined, but against a number every ordering is false.
  struct Case {
    const char* name;
    RValue left, right;
    bool eq, ne, lt, le, gt, ge;
  } cases[] = {
      {"1 vs 2", Real(1), Real(2), false, true, true, true, false, false},
      {"within epsilon", Real(1), Real(1.000001), true, false, false, true, false, true},
      {"outside epsilon", Real(1), Real(1.0001), false, true, true, true, false, false},
      {"i32 vs num", I32(3), Real(3), true, false, false, true, false, true},
      {"i64 exact", I64(INT64_MAX), I64(INT64_MAX - 1), false, true, false, false, true, true},
      {"bool vs num", Bool(true), Real(1), true, false, false, true, false, true},
      {"strings", Str("abc"), Str("abd"), false, true, true, true, false, false},
      {"equal strings", Str("abc"), Str("abc"), true, false, false, true, false, true},
      {"undefined vs num", Kind(VALUE_UNDEFINED), Real(1), false, true, false, false, false, false},
      {"undefined vs undefined", Kind(VALUE_UNDEFINED), Kind(VALUE_UNDEFINED), true, false, false, true, false, true},
      {"NaN", Real(NAN), Real(NAN), false, true, false, false, false, false},
  };
  // The order here must match the order of the expected array in the loop, since the index alone
  // pairs an operator with its answer.
  const Cmp ops[] = {RValue_Equal, RValue_NotEqual, RValue_Less, RValue_LessEqual, RValue_Greater, RValue_GreaterEqual};
  for (auto& c : cases) {
    const bool expected[] = {c.eq, c.ne, c.lt, c.le, c.gt, c.ge};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(ops[i](&c.left, &c.right), expected[i]) << c.name << " op " << i;
    RValue_Free(&c.left);
    RValue_Free(&c.right);
  }
  RValue two = Real(2);
  EXPECT_TRUE(RValue_EqualInt(&two, 2));
  EXPECT_TRUE(RValue_NotEqualInt(&two, 3));
  EXPECT_TRUE(RValue_LessInt(&two, 3));
  EXPECT_TRUE(RValue_LessReal(&two, 2.5));
  EXPECT_TRUE(RValue_LessEqualInt(&two, 2));
  EXPECT_TRUE(RValue_LessEqualReal(&two, 2.0));
  EXPECT_TRUE(RValue_GreaterInt(&two, 1));
  EXPECT_TRUE(RValue_GreaterEqualInt(&two, 2));
  EXPECT_TRUE(RValue_GreaterEqualReal(&two, 1.5));
  RValue big = I64(INT64_MAX);
  EXPECT_TRUE(RValue_EqualInt64(&big, INT64_MAX));
  EXPECT_FALSE(RValue_EqualInt64(&big, INT64_MAX - 1));
  // The epsilon is a setting.
  g_MathEpsilon = 0.5;
  EXPECT_TRUE(RValue_EqualInt(&two, 2) && RValue_Equal(&two, &two));
  // 2 and 2.4 differ by 0.4, which is inside the new epsilon of 0.5, so they now compare equal.
  RValue twoish = Real(2.4);
  EXPECT_TRUE(RValue_Equal(&two, &twoish));
  // An ordering of a string against a number is reported; equality is not.
  RValue s = Str("2");
  // Subtraction would turn a numeric string into a number, but an ordering does not: even "2"
  // against 2 is an error.
  EXPECT_EQ(ErrorOf([&] { RValue_Less(&s, &two); }), "unable to compare string to number");
  EXPECT_EQ(ErrorOf([&] { EXPECT_FALSE(RValue_Equal(&s, &two)); }), "");
  RValue_Free(&s);
}

TEST_F(ValueOpsTest, ElementAccess) {
  RValue arr;
  RValue_SetUndefined(&arr);
  // Writing to index 2 of an undefined value turns it into an array of length 3. The call also
  // puts the array's holder on the container stack, and the writer has to take it off with
  // GC_PopContainers(1) once the element is stored.
  RValue* e = Array_BeginElementWrite(&arr, 2);
  ASSERT_EQ(RValue_Kind(arr), VALUE_ARRAY);
  EXPECT_EQ(GC_TopRoot(), static_cast<ZRObjectBase*>(arr.pRefArray->holder));
  *e = Real(9);
  EXPECT_EQ(GC_PopContainers(1), 0);
  EXPECT_EQ(arr.pRefArray->length, 3);
  EXPECT_DOUBLE_EQ(Array_GetElement(&arr, 2)->val, 9);
  // The write filled the skipped slot with the number 0, not with undefined.
  EXPECT_DOUBLE_EQ(Array_GetElement(&arr, 0)->val, 0);

  EXPECT_EQ(ErrorOf([&] { Array_GetElement(&arr, -1); }), "index out of bounds request -1 maximum size is 3");
  // The message gives the length, so the highest valid index is one less: with 3 elements, index 3
  // is already out of bounds.
  EXPECT_EQ(ErrorOf([&] { Array_GetElement(&arr, 3); }), "index out of bounds request 3 maximum size is 3");
  RValue n = Real(1);
  EXPECT_EQ(ErrorOf([&] { Array_GetElement(&n, 0); }), "trying to index variable that is not an array");

  g_ErrorsSuppressed = true;
  // A failed read still returns a pointer that can be dereferenced: a null value for a bad index
  // and, on the next line, the variable itself when it is no array.
  EXPECT_EQ(RValue_Kind(*Array_GetElement(&arr, 7)), VALUE_NULL);
  EXPECT_EQ(Array_GetElement(&n, 0), &n);
  // A negative write goes nowhere, and the container stack stays balanced.
  RValue* nowhere = Array_BeginElementWrite(&arr, -4);
  // The caller stores through the pointer without looking at it, so even a refused index has to
  // yield a writable place. The length staying 3 shows that the array was not touched.
  ASSERT_NE(nowhere, nullptr);
  *nowhere = Real(1);
  EXPECT_EQ(GC_PopContainers(1), 0);
  EXPECT_EQ(arr.pRefArray->length, 3);
  RValue_Free(&arr);
}

// A pack holds its own copies of the given arguments and pads them up to the required number, so a
// callee can read each required argument without checking how many were passed.
TEST_F(ValueOpsTest, ArgumentPacks) {
  RValue a = Str("first");
  RValue b = Real(2);
  RValue* given[] = {&a, &b};
  ArgumentPack pack;
  // Two arguments given, four required: the count is the larger number, 4, and slots 2 and 3 are
  // filled with undefined. Further down, two given and one required keeps both.
  ArgumentPack_Init(&pack, 2, 4, given);
  ASSERT_EQ(pack.count, 4);
  RValue** p = ArgumentPack_Pointers(&pack);
  EXPECT_STREQ(RValue_StringText(p[0]), "first");
  EXPECT_EQ(a.pRefString->refCount, 2);  // copied with a reference
  EXPECT_DOUBLE_EQ(p[1]->val, 2);
  EXPECT_EQ(RValue_Kind(*p[2]), VALUE_UNDEFINED);
  EXPECT_EQ(RValue_Kind(*p[3]), VALUE_UNDEFINED);
  ArgumentPack_Free(&pack);
  // Freeing the pack gives back the reference its copy took (2 to 1). The pointers in p belong to
  // the pack and must not be used from here on.
  EXPECT_EQ(a.pRefString->refCount, 1);
  EXPECT_EQ(pack.block, nullptr);

  ArgumentPack_Init(&pack, 2, 1, given);  // more given than required
  EXPECT_EQ(pack.count, 2);
  ArgumentPack_Free(&pack);
  ArgumentPack_Init(&pack, 0, 0, nullptr);
  EXPECT_EQ(pack.count, 0);
  ArgumentPack_Free(&pack);
  RValue_Free(&a);

  ScratchBuffer scratch = {nullptr, nullptr, ZRAlloc(64)};
  ScratchBuffer_Free(&scratch);
  // The cleared block is what lets the second call find nothing left to free.
  EXPECT_EQ(scratch.block, nullptr);
  ScratchBuffer_Free(&scratch);  // twice is harmless
}

TEST_F(ValueOpsTest, StackTraceFramePoppedWhileAnErrorUnwinds) {
  // Depths are compared with this starting value, so the test does not depend on the trace stack
  // being empty when it begins.
  const int32_t depth = StackTrace_Depth();
  auto script = [&] {
    ScopedStackTraceFrame frame("kvl_Script_outer", 1);
    frame.SetLine(4);
    EXPECT_EQ(g_StackTraceHead->line, 4);
    // Declared after the outer frame, so it is destroyed first when the exception leaves the
    // lambda. The frames come off in reverse order, both before ErrorOf's handler runs.
    ScopedStackTraceFrame inner("kvl_Script_inner", 10);
    EXPECT_EQ(StackTrace_Depth(), depth + 2);
    RValue x = I32(1);
    RValue z = I32(0);
    RValue_DivAssign(&x, &z);  // raises
  };
  EXPECT_EQ(ErrorOf(script), "divide by zero");
  EXPECT_EQ(StackTrace_Depth(), depth);

  StackTraceFrame f;
  StackTraceFrame_Push(&f, "kvl_Script_plain", 3);
  // The list links the caller's own struct and makes no copy, so f has to stay alive until it is
  // popped. With the plain form that pop is an explicit call, which an exception in between would
  // skip.
  EXPECT_EQ(g_StackTraceHead, &f);
  StackTraceFrame_Pop(&f);
  EXPECT_EQ(StackTrace_Depth(), depth);
}

TEST_F(ValueOpsTest, MembersBySlotId) {
  // The object layer without the collector, as the other object tests drive it:
  // a collector switched on here would stay on for the tests after this one in
  // the process, whose objects would then start in the young heap.
  ZRObjectBase* obj = ZRObjectBase::AllocPooled(0, VALUE_UNSET, OBJECT_KIND_STRUCT);
  // The slot does not exist yet in the new object: asking to write creates the cell, and the value
  // is then stored through the returned pointer, where the read below finds it by the same id.
  RValue* cell = ZRObjectBase_MemberForWrite(obj, 100003);
  *cell = Real(5);
  EXPECT_DOUBLE_EQ(ZRObjectBase_MemberForRead(obj, 100003)->val, 5);
  // Reading from a null object still returns a pointer to a value, an undefined one, so the result
  // can be dereferenced directly.
  EXPECT_EQ(RValue_Kind(*ZRObjectBase_MemberForRead(nullptr, 100003)), VALUE_UNDEFINED);
}

}  // namespace
