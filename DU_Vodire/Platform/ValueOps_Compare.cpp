// Value operators for compiled scripts: comparisons.
#include <cmath>
#include <cstring>

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Platform/RefCountedString.h"
#include "DU_Vodire/Platform/ValueOps.h"

// Every operator below reaches the comparison through this pointer, so an installed replacement
// must keep the convention of -2 for no order, which the operators test for.
RValueCompareFn g_pRValueCompare = RValue_CompareDefault;

namespace {

inline uint32_t KindOf(const RValue* v) { return v->kind & KIND_MASK; }

inline bool IsIntegerKind(uint32_t k) { return k == VALUE_INT32 || k == VALUE_INT64; }

// Only for the kinds IsIntegerKind accepts. An int32 is read from its own field and widened with
// its sign.
inline int64_t IntegerOf(const RValue* v) { return KindOf(v) == VALUE_INT32 ? v->v32 : v->v64; }

inline double NumberOf(const RValue* v) {
  switch (KindOf(v)) {
    case VALUE_INT32: return static_cast<double>(v->v32);
    case VALUE_INT64: return static_cast<double>(v->v64);
    default: return v->val;  // number and bool
  }
}

inline int32_t Sign(int64_t d) { return d < 0 ? -1 : (d > 0 ? 1 : 0); }

constexpr int32_t kUnordered = -2;

}  // namespace

int32_t RValue_CompareDefault(const RValue* left, const RValue* right, double epsilon, bool raise) {
  const uint32_t lk = KindOf(left);
  const uint32_t rk = KindOf(right);
  const bool lnum = RValue_IsNumericKind(lk);
  const bool rnum = RValue_IsNumericKind(rk);
  if (lnum && rnum) {
    // Integers of either width are compared without going through double and without epsilon. As
    // doubles, 9007199254740992 and 9007199254740993 would round to the same value and look equal.
    if (IsIntegerKind(lk) && IsIntegerKind(rk)) {
      const int64_t a = IntegerOf(left);
      const int64_t b = IntegerOf(right);
      return a < b ? -1 : (a > b ? 1 : 0);
    }
    const double a = NumberOf(left);
    const double b = NumberOf(right);
    // NaN must be caught here: every later test on it is false, so it would fall through to 1 and
    // count as greater.
    if (std::isnan(a) || std::isnan(b)) return kUnordered;
    // With an epsilon of 0.00001, 1.000005 against 1 gives 0, while 1.0001 against 1 gives 1.
    if (std::fabs(a - b) <= epsilon) return 0;
    return a < b ? -1 : 1;
  }
  if (lk == VALUE_STRING && rk == VALUE_STRING) {
    // strcmp promises only the sign of its result, not its size. A raw -2 would be taken for
    // kUnordered, so the result is cut down to -1, 0 or 1.
    return Sign(std::strcmp(RValue_StringText(left), RValue_StringText(right)));
  }
  if (lk == rk) {
    switch (lk) {
      case VALUE_UNDEFINED:
      case VALUE_NULL:
        return 0;
      case VALUE_PTR:
      case VALUE_REF: {
        // The payload bits are compared as unsigned numbers, so two different pointers still get a
        // consistent order and an address with the top bit set does not sort as negative.
        const uint64_t a = static_cast<uint64_t>(left->v64);
        const uint64_t b = static_cast<uint64_t>(right->v64);
        return a < b ? -1 : (a > b ? 1 : 0);
      }
      case VALUE_ARRAY:
      case VALUE_OBJECT:
      case VALUE_ACCESSOR:
        // Identity alone decides: two arrays with the same contents but separate records are
        // unordered, so ==, < and > are all false for them.
        return left->ptr == right->ptr ? 0 : kUnordered;
      default:
        return kUnordered;
    }
  }
  // The ordering operators pass raise as true and the equality operators pass false, so "1" == 1
  // is quietly false while "1" < 1 reports an error.
  if (raise && ((lk == VALUE_STRING && rnum) || (lnum && rk == VALUE_STRING))) {
    ZRError("unable to compare %s to %s", RValue_KindName(left), RValue_KindName(right));
  }
  return kUnordered;
}

namespace {

inline RValue NumberValue(double d) {
  RValue v;
  v.flags = 0;
  v.val = d;
  v.kind = VALUE_REAL;
  return v;
}
inline RValue Int64Value(int64_t i) {
  RValue v;
  v.flags = 0;
  v.v64 = i;
  v.kind = VALUE_INT64;
  return v;
}

// The epsilon is read at each call, so a change to it applies from the next comparison on.
inline int32_t Cmp(const RValue* l, const RValue* r, bool raise) { return RValue_Compare(l, r, g_MathEpsilon, raise); }
// kUnordered is itself negative, so without the first test a pair with no order would count as
// less.
inline bool IsLess(int32_t c) { return c != kUnordered && c < 0; }
inline bool IsLessEqual(int32_t c) { return c != kUnordered && c < 1; }
inline bool IsGreater(int32_t c) { return c != kUnordered && c > 0; }
inline bool IsGreaterEqual(int32_t c) { return c != kUnordered && c >= 0; }

}  // namespace

// No order is -2 and not 0, so such a pair is unequal: NaN == NaN is false and NaN != NaN is true.
bool RValue_Equal(const RValue* l, const RValue* r) { return Cmp(l, r, false) == 0; }
// The right side becomes a number, so even an integer left operand is compared as a double within
// epsilon. An int32 fits a double exactly.
bool RValue_EqualInt(const RValue* l, int32_t r) {
  const RValue t = NumberValue(r);
  return Cmp(l, &t, false) == 0;
}
// The right side stays an int64, so an integer left operand is matched exactly, even beyond 2^53.
// A number on the left still goes through double and epsilon.
bool RValue_EqualInt64(const RValue* l, int64_t r) {
  const RValue t = Int64Value(r);
  return Cmp(l, &t, false) == 0;
}
bool RValue_NotEqual(const RValue* l, const RValue* r) { return Cmp(l, r, false) != 0; }
bool RValue_NotEqualInt(const RValue* l, int32_t r) {
  const RValue t = NumberValue(r);
  return Cmp(l, &t, false) != 0;
}

bool RValue_Less(const RValue* l, const RValue* r) { return IsLess(Cmp(l, r, true)); }
bool RValue_LessInt(const RValue* l, int32_t r) {
  const RValue t = NumberValue(r);
  return IsLess(Cmp(l, &t, true));
}
// Epsilon narrows the strict tests: at 0.00001, 2.999995 is not less than 3, because the two count
// as equal.
bool RValue_LessReal(const RValue* l, double r) {
  const RValue t = NumberValue(r);
  return IsLess(Cmp(l, &t, true));
}
bool RValue_LessEqual(const RValue* l, const RValue* r) { return IsLessEqual(Cmp(l, r, true)); }
bool RValue_LessEqualInt(const RValue* l, int32_t r) {
  const RValue t = NumberValue(r);
  return IsLessEqual(Cmp(l, &t, true));
}
// Epsilon widens the inclusive tests: at 0.00001, 3.000005 <= 3 holds.
bool RValue_LessEqualReal(const RValue* l, double r) {
  const RValue t = NumberValue(r);
  return IsLessEqual(Cmp(l, &t, true));
}
bool RValue_Greater(const RValue* l, const RValue* r) { return IsGreater(Cmp(l, r, true)); }
bool RValue_GreaterInt(const RValue* l, int32_t r) {
  const RValue t = NumberValue(r);
  return IsGreater(Cmp(l, &t, true));
}
// This is not the negation of RValue_Less: when the pair has no order both are false, so neither
// can be written as the opposite of the other.
bool RValue_GreaterEqual(const RValue* l, const RValue* r) { return IsGreaterEqual(Cmp(l, r, true)); }
bool RValue_GreaterEqualInt(const RValue* l, int32_t r) {
  const RValue t = NumberValue(r);
  return IsGreaterEqual(Cmp(l, &t, true));
}
bool RValue_GreaterEqualReal(const RValue* l, double r) {
  const RValue t = NumberValue(r);
  return IsGreaterEqual(Cmp(l, &t, true));
}
