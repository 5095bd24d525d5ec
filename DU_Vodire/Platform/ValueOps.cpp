// Value operators for compiled scripts: compound and two-operand arithmetic.
#include "DU_Vodire/Platform/ValueOps.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "DU_Vodire/Files/Code/Code_Conversions.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Platform/RefCountedString.h"
#include "DU_Vodire/Platform/TextBuffer.h"

// Carries out the script operators +, -, *, /, % and ++ on values whose kind is known only at run
// time. Each compound form first makes a bool left operand a real, then branches on the left kind
// and, where it can vary, on the right kind, and writes the outcome over the left operand. The
// two-operand forms place the left operand in the result and run a compound form there, so both
// share one set of rules. Failures go through ZRError, which can return when errors are
// suppressed, so the code after each call still has to leave the function in an orderly way.
double g_MathEpsilon = 0.00001;

namespace {

// Kinds are compared through this mask; bits of the kind word outside KIND_MASK would otherwise
// make a switch miss its case.
inline uint32_t KindOf(const RValue* v) { return v->kind & KIND_MASK; }

// The setters overwrite the payload and the whole kind word, leave flags alone and release
// nothing. A value that still holds a string record must be released first, as StringLeftBecomes
// does.
inline void SetNumber(RValue* v, double d) {
  v->val = d;
  v->kind = VALUE_REAL;
}
inline void SetInt32(RValue* v, int32_t i) {
  // The 32-bit write covers only half of the payload, so all 64 bits are cleared first and nothing
  // of a former double or 64-bit integer stays behind.
  v->v64 = 0;
  v->v32 = i;
  v->kind = VALUE_INT32;
}
inline void SetInt64(RValue* v, int64_t i) {
  v->v64 = i;
  v->kind = VALUE_INT64;
}

// Wrapping integer arithmetic (two's complement, no undefined behaviour).
inline int32_t Wrap32Add(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
inline int32_t Wrap32Sub(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
// The product is kept modulo 2^32: 65536 * 65536 gives 0, with no error and no move to a wider
// kind.
inline int32_t Wrap32Mul(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }
inline int64_t Wrap64Add(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b)); }
inline int64_t Wrap64Sub(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b)); }
inline int64_t Wrap64Mul(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b)); }

// Quotient and remainder that never fault: the lowest value divided by -1 is the
// lowest value again (what the wrapped negation gives), its remainder is 0.
inline int32_t SafeDiv32(int32_t a, int32_t b) {
  if (b == -1) return static_cast<int32_t>(0u - static_cast<uint32_t>(a));
  // The divisor must not be 0; the callers test for that first. The quotient is cut toward zero,
  // so -7 / 2 gives -3.
  return a / b;
}
// The remainder takes the sign of the dividend (-7 % 3 is -1), and b must not be 0 here either.
inline int32_t SafeMod32(int32_t a, int32_t b) { return b == -1 ? 0 : a % b; }
inline int64_t SafeDiv64(int64_t a, int64_t b) {
  if (b == -1) return static_cast<int64_t>(0ull - static_cast<uint64_t>(a));
  return a / b;
}
inline int64_t SafeMod64(int64_t a, int64_t b) { return b == -1 ? 0 : a % b; }

// A bool left operand becomes a number before any operator applies.
inline void BoolToNumber(RValue* v) {
  // Only the kind changes, which relies on a bool keeping its value as a double in val. If the
  // right operand is the same object, it becomes a real as well.
  if (KindOf(v) == VALUE_BOOL) v->kind = VALUE_REAL;
}

// A string left operand becomes the number d (its string record released).
inline void StringLeftBecomes(RValue* left, double d) {
  // The release comes before the payload is overwritten, since the record pointer would be lost
  // otherwise. d is passed by value, so a number read from the string itself is already safe in
  // the argument.
  RValue_Free(left);
  left->flags = 0;
  SetNumber(left, d);
}

// The left operand as a number: a string left is converted (and its record released).
inline void StringLeftToNumber(RValue* left) { StringLeftBecomes(left, RValue_AsReal(left)); }

// The remainder in doubles: a zero or NaN divisor is an error (NaN when it returns).
double RealMod(double a, double b) {
  // NaN compares unequal to 0.0 and so needs a test of its own.
  if (b == 0.0 || std::isnan(b)) {
    ZRError("unable to mod by 0");
    return std::numeric_limits<double>::quiet_NaN();
  }
  // As with the integer remainder, the sign follows the dividend: 5.5 and 2 give 1.5, -7 and 3
  // give -1.
  return std::fmod(a, b);
}

}  // namespace

// Reports an operand pair that the operator cannot take, with the text and masked kind of each
// side. It changes neither operand, and callers return right after it because the error may come
// back.
void RValue_OperandTypeError(const char* op, const RValue* left, const RValue* right) {
  // The buffers must start zeroed: the first reserve then sees no block and no capacity, and a
  // buffer that was never filled reads as "".
  TextBuffer lt = {};
  TextBuffer rt = {};
  TextBuffer_AppendValue(&lt, left);
  TextBuffer_AppendValue(&rt, right);
  // Copies, so that the buffers are freed even when the error throws.
  char ltext[256];
  char rtext[256];
  // Each text is cut to 255 characters plus the terminator, so a very long string operand shows
  // only its beginning.
  std::snprintf(ltext, sizeof ltext, "%s", TextBuffer_Text(&lt));
  std::snprintf(rtext, sizeof rtext, "%s", TextBuffer_Text(&rt));
  TextBuffer_Free(&lt);
  TextBuffer_Free(&rt);
  ZRError("invalid type for %s lhs=%s (type=%d), rhs=%s (type=%d)", op, ltext, static_cast<int>(KindOf(left)),
          rtext, static_cast<int>(KindOf(right)));
}

// ---------------------------------------------------------------- +=

RValue* RValue_AddAssign(RValue* left, const RValue* right) {
  BoolToNumber(left);
  switch (KindOf(left)) {
    case VALUE_REAL: {
      const double r = KindOf(right) == VALUE_REAL ? right->val : RValue_AsReal(right);
      left->val += r;
      return left;
    }
    case VALUE_STRING:
      // Only string with string joins. A number is not turned into text, and the left string stays
      // as it was when the error returns.
      if (KindOf(right) == VALUE_STRING) {
        RValue_ConcatAssign(left, right);
      } else {
        ZRError("unable to add a number to string");
      }
      return left;
    case VALUE_INT32: {
      // The old number is copied out because the setters overwrite the payload and may also change
      // the kind.
      const int32_t l = left->v32;
      if (KindOf(right) == VALUE_REAL) {
        SetNumber(left, static_cast<double>(l) + right->val);
      } else if (KindOf(right) == VALUE_INT64) {
        // The sum is formed in 64 bits: 2147483647 plus a 64-bit 1 gives 2147483648, where two
        // 32-bit operands would wrap.
        SetInt64(left, Wrap64Add(l, right->v64));
      } else {
        // Every right kind other than real and 64-bit integer is converted to int32, a bool
        // included, so the sum stays a 32-bit integer.
        const int32_t r = RValue_AsInt32(right);
        SetInt32(left, Wrap32Add(l, r));
      }
      return left;
    }
    case VALUE_INT64: {
      const int64_t l = left->v64;
      if (KindOf(right) == VALUE_REAL) {
        // A double holds integers exactly only up to 2^53, so a larger left operand may be rounded
        // here.
        SetNumber(left, static_cast<double>(l) + right->val);
      } else {
        SetInt64(left, Wrap64Add(l, RValue_AsInt64(right)));
      }
      return left;
    }
    default:
      RValue_OperandTypeError("+=", left, right);
      return left;
  }
}

// Same rules as RValue_AddAssign with a real right operand, without the need to build a value for
// it. Any numeric left ends up as a real: int32 2 plus 0.5 gives 2.5.
RValue* RValue_AddAssignReal(RValue* left, double right) {
  BoolToNumber(left);
  switch (KindOf(left)) {
    case VALUE_REAL:
      left->val += right;
      return left;
    case VALUE_INT32:
      SetNumber(left, static_cast<double>(left->v32) + right);
      return left;
    case VALUE_INT64:
      SetNumber(left, static_cast<double>(left->v64) + right);
      return left;
    case VALUE_STRING:
      ZRError("unable to add a number to string");
      return left;
    default: {
      // The plain number is wrapped in a value only for the message; flags are set by hand because
      // SetNumber does not write them.
      RValue r;
      r.flags = 0;
      SetNumber(&r, right);
      RValue_OperandTypeError("+=", left, &r);
      return left;
    }
  }
}

// Keeps the left kind: a real stays real, an int32 stays int32 and wraps (2147483647 + 1 gives
// -2147483648), and an int64 adds in 64 bits.
RValue* RValue_AddAssignInt(RValue* left, int32_t right) {
  BoolToNumber(left);
  switch (KindOf(left)) {
    case VALUE_REAL:
      left->val += static_cast<double>(right);
      return left;
    case VALUE_INT32:
      SetInt32(left, Wrap32Add(left->v32, right));
      return left;
    case VALUE_INT64:
      SetInt64(left, Wrap64Add(left->v64, right));
      return left;
    case VALUE_STRING:
      ZRError("unable to add a number to string");
      return left;
    default: {
      RValue r;
      r.flags = 0;
      SetInt32(&r, right);
      RValue_OperandTypeError("+=", left, &r);
      return left;
    }
  }
}

// ---------------------------------------------------------------- -=

RValue* RValue_SubAssign(RValue* left, const RValue* right) {
  BoolToNumber(left);
  switch (KindOf(left)) {
    case VALUE_STRING: {
      // The left string is converted first, so that its error is the one raised
      // when neither side is a number; the right may be the left itself.
      const double l = RValue_AsReal(left);
      const double r = RValue_AsReal(right);
      // Unlike +, subtraction takes a string left as a number: "10" - 4 leaves the real 6, and the
      // string's record is released.
      StringLeftBecomes(left, l - r);
      return left;
    }
    case VALUE_REAL: {
      const double r = KindOf(right) == VALUE_REAL ? right->val : RValue_AsReal(right);
      left->val -= r;
      return left;
    }
    case VALUE_INT32: {
      const int32_t l = left->v32;
      if (KindOf(right) == VALUE_REAL) {
        SetNumber(left, static_cast<double>(l) - right->val);
      } else if (KindOf(right) == VALUE_INT64) {
        // As in addition, a 64-bit right operand widens the result, a real makes it a real, and
        // other kinds are converted to int32.
        SetInt64(left, Wrap64Sub(l, right->v64));
      } else {
        SetInt32(left, Wrap32Sub(l, RValue_AsInt32(right)));
      }
      return left;
    }
    case VALUE_INT64: {
      const int64_t l = left->v64;
      if (KindOf(right) == VALUE_REAL) {
        SetNumber(left, static_cast<double>(l) - right->val);
      } else {
        SetInt64(left, Wrap64Sub(l, RValue_AsInt64(right)));
      }
      return left;
    }
    default:
      RValue_OperandTypeError("-=", left, right);
      return left;
  }
}

// ---------------------------------------------------------------- *=

RValue* RValue_MulAssign(RValue* left, const RValue* right) {
  BoolToNumber(left);
  const uint32_t rk = KindOf(right);
  switch (KindOf(left)) {
    case VALUE_REAL:
      if (rk == VALUE_STRING) {
        // A number times a string repeats the text: 3 * "ab" becomes "ababab". The count is read
        // from left inside the call, so left must still hold its number at this point.
        RValue_RepeatString(left, right);
      } else {
        const double r = rk == VALUE_REAL ? right->val : RValue_AsReal(right);
        left->val *= r;
      }
      return left;
    case VALUE_INT32: {
      const int32_t l = left->v32;
      if (rk == VALUE_STRING) {
        RValue_RepeatString(left, right);
      } else if (rk == VALUE_INT32) {
        SetInt32(left, Wrap32Mul(l, right->v32));
      } else if (rk == VALUE_INT64) {
        SetInt64(left, Wrap64Mul(l, right->v64));
      } else {
        // Here a right operand that is neither string nor integer goes through a double, so int32
        // 3 times a bool gives a real, whereas adding the same bool gives an int32.
        const double r = RValue_AsReal(right);
        SetNumber(left, static_cast<double>(l) * r);
      }
      return left;
    }
    case VALUE_INT64: {
      const int64_t l = left->v64;
      if (rk == VALUE_STRING) {
        RValue_RepeatString(left, right);
      } else if (rk == VALUE_INT32) {
        SetInt64(left, Wrap64Mul(l, right->v32));
      } else if (rk == VALUE_INT64) {
        SetInt64(left, Wrap64Mul(l, right->v64));
      } else {
        const double r = RValue_AsReal(right);
        SetNumber(left, static_cast<double>(l) * r);
      }
      return left;
    }
    // The operands of a repetition cannot be swapped: "ab" * 3 ends here as a type error.
    default:  // a string left operand too
      RValue_OperandTypeError("*=", left, right);
      return left;
  }
}

// ---------------------------------------------------------------- /=

RValue* RValue_DivAssign(RValue* left, const RValue* right) {
  BoolToNumber(left);
  const uint32_t rk = KindOf(right);
  switch (KindOf(left)) {
    case VALUE_REAL: {
      if (rk == VALUE_PTR) {
        RValue_OperandTypeError("/=", left, right);
        return left;
      }
      const double r = rk == VALUE_REAL ? right->val : RValue_AsReal(right);
      left->val /= r;  // IEEE: a zero divisor gives an infinity or NaN
      return left;
    }
    case VALUE_STRING: {
      const double l = RValue_AsReal(left);
      const double r = RValue_AsReal(right);
      StringLeftBecomes(left, l / r);
      return left;
    }
    case VALUE_INT32: {
      const int32_t l = left->v32;
      if (rk == VALUE_INT32) {
        // Only integer divided by integer needs this test, since a zero divisor has no integer
        // result. With a real on either side the division follows IEEE rules and raises no error.
        if (right->v32 == 0) {
          ZRError("divide by zero");
          return left;
        }
        // Two integers give an integer: 7 / 2 is 3, while 7 / 2.0 takes the branch for doubles
        // below and gives 3.5.
        SetInt32(left, SafeDiv32(l, right->v32));
      } else if (rk == VALUE_INT64) {
        if (right->v64 == 0) {
          ZRError("divide by zero");
          return left;
        }
        SetInt64(left, SafeDiv64(l, right->v64));
      } else {
        const double r = RValue_AsReal(right);
        SetNumber(left, static_cast<double>(l) / r);
      }
      return left;
    }
    case VALUE_INT64: {
      const int64_t l = left->v64;
      if (rk == VALUE_PTR) {
        RValue_OperandTypeError("/=", left, right);
      } else if (rk == VALUE_INT32 || rk == VALUE_INT64) {
        // An int32 divisor is widened with its sign, so one zero test and one 64-bit division
        // serve both integer kinds.
        const int64_t r = rk == VALUE_INT32 ? right->v32 : right->v64;
        if (r == 0) {
          ZRError("divide by zero");
          return left;
        }
        SetInt64(left, SafeDiv64(l, r));
      } else {
        const double r = RValue_AsReal(right);
        SetNumber(left, static_cast<double>(l) / r);
      }
      return left;
    }
    default:
      RValue_OperandTypeError("/=", left, right);
      return left;
  }
}

// ---------------------------------------------------------------- %=

RValue* RValue_ModAssign(RValue* left, const RValue* right) {
  BoolToNumber(left);
  const uint32_t rk = KindOf(right);
  switch (KindOf(left)) {
    case VALUE_REAL: {
      if (rk == VALUE_PTR) {
        RValue_OperandTypeError("%=", left, right);
        return left;
      }
      const double r = rk == VALUE_REAL ? right->val : RValue_AsReal(right);
      // A zero divisor is an error here, unlike in real division; if the error returns, left
      // becomes NaN instead of keeping its old value.
      left->val = RealMod(left->val, r);
      return left;
    }
    case VALUE_STRING: {
      const double l = RValue_AsReal(left);
      const double r = RValue_AsReal(right);
      StringLeftBecomes(left, RealMod(l, r));
      return left;
    }
    case VALUE_INT32:
    case VALUE_INT64: {
      if (rk == VALUE_PTR) {
        RValue_OperandTypeError("%=", left, right);
        return left;
      }
      // The width is noted before the result is written, and both widths then share a 64-bit copy
      // of the left number.
      const bool left32 = KindOf(left) == VALUE_INT32;
      const int64_t l = left32 ? left->v32 : left->v64;
      if (rk == VALUE_INT32 || rk == VALUE_INT64) {
        const int64_t r = rk == VALUE_INT32 ? right->v32 : right->v64;
        if (r == 0) {
          ZRError("unable to mod by 0");
          return left;
        }
        // The result is 32-bit only when both sides are. The casts lose nothing, because both
        // numbers came from 32-bit fields.
        if (left32 && rk == VALUE_INT32) {
          SetInt32(left, SafeMod32(static_cast<int32_t>(l), static_cast<int32_t>(r)));
        } else {
          SetInt64(left, SafeMod64(l, r));
        }
      } else {
        const double r = RValue_AsReal(right);
        // An integer left with a non-integer right uses the remainder in doubles: 7 % 2.5 gives
        // the real 2.
        SetNumber(left, RealMod(static_cast<double>(l), r));
      }
      return left;
    }
    default:
      RValue_OperandTypeError("%=", left, right);
      return left;
  }
}

// ---------------------------------------------------------------- ++

RValue* RValue_Increment(RValue* value) {
  BoolToNumber(value);
  switch (KindOf(value)) {
    case VALUE_REAL:
      value->val += 1.0;
      return value;
    case VALUE_STRING:
      // A string is replaced by its number before the step, so "5" becomes the real 6 and no
      // longer holds a record.
      StringLeftToNumber(value);
      value->val += 1.0;
      return value;
    case VALUE_INT32:
      SetInt32(value, Wrap32Add(value->v32, 1));
      return value;
    case VALUE_INT64:
      SetInt64(value, Wrap64Add(value->v64, 1));
      return value;
    default:
      RValue_OperandTypeError("++", value, value);
      return value;
  }
}

// ---------------------------------------------------------------- two-operand forms

namespace {

// Puts left into result for a compound form to work on. The right operand must not be the same
// object as result unless it is left too: it is read only after this copy, and would then show
// left's content.
inline RValue* StartFrom(RValue* result, const RValue* left) {
  RValue_Copy(result, left);
  return result;
}
// Overwrites result without releasing it, so result must not hold a string record or anything else
// that needs a release. The right operand must again be a different object.
inline RValue* StartFromNumber(RValue* result, double d) {
  result->flags = 0;
  SetNumber(result, d);
  return result;
}
// Builds a real with cleared flags; integer arguments are widened to double, which is exact for
// int32.
inline RValue NumberValue(double d) {
  RValue v;
  v.flags = 0;
  SetNumber(&v, d);
  return v;
}

}  // namespace

// When the compound form reports an error and returns, result holds the copy of left, since the
// failing branches of addition do not write to it.
RValue* RValue_Add(RValue* result, const RValue* left, const RValue* right) {
  return RValue_AddAssign(StartFrom(result, left), right);
}
RValue* RValue_Sub(RValue* result, const RValue* left, const RValue* right) {
  return RValue_SubAssign(StartFrom(result, left), right);
}
RValue* RValue_Mul(RValue* result, const RValue* left, const RValue* right) {
  return RValue_MulAssign(StartFrom(result, left), right);
}
RValue* RValue_Div(RValue* result, const RValue* left, const RValue* right) {
  return RValue_DivAssign(StartFrom(result, left), right);
}
RValue* RValue_Mod(RValue* result, const RValue* left, const RValue* right) {
  return RValue_ModAssign(StartFrom(result, left), right);
}

RValue* RValue_AddReal(RValue* result, const RValue* left, double right) {
  return RValue_AddAssignReal(StartFrom(result, left), right);
}
RValue* RValue_AddFloat(RValue* result, const RValue* left, float right) {
  return RValue_AddAssignReal(StartFrom(result, left), static_cast<double>(right));
}
// Stays in integers for an integer left: int32 5 plus 3 gives int32 8.
RValue* RValue_AddInt(RValue* result, const RValue* left, int32_t right) {
  return RValue_AddAssignInt(StartFrom(result, left), right);
}
RValue* RValue_SubReal(RValue* result, const RValue* left, double right) {
  const RValue r = NumberValue(right);
  return RValue_SubAssign(StartFrom(result, left), &r);
}
// The right integer is passed as a real, so int32 5 minus 3 gives the real 2, not an int32 as
// RValue_AddInt would.
RValue* RValue_SubInt(RValue* result, const RValue* left, int32_t right) {
  const RValue r = NumberValue(right);
  return RValue_SubAssign(StartFrom(result, left), &r);
}
RValue* RValue_MulReal(RValue* result, const RValue* left, double right) {
  const RValue r = NumberValue(right);
  return RValue_MulAssign(StartFrom(result, left), &r);
}
// The product is a real for any numeric left, so a large int32 product does not wrap here: 65536
// times 65536 gives 4294967296.
RValue* RValue_MulInt(RValue* result, const RValue* left, int32_t right) {
  const RValue r = NumberValue(right);
  return RValue_MulAssign(StartFrom(result, left), &r);
}
// The divisor is a real, so an int32 left is not cut to a whole number, and 0.0 gives an infinity
// or NaN without an error.
RValue* RValue_DivReal(RValue* result, const RValue* left, double right) {
  const RValue r = NumberValue(right);
  return RValue_DivAssign(StartFrom(result, left), &r);
}

// In this group the plain left operand starts as a real even when it is an integer, so the real
// branch of the compound form runs: 5 plus an int32 3 gives the real 8.
RValue* RValue_IntAdd(RValue* result, int32_t left, const RValue* right) {
  return RValue_AddAssign(StartFromNumber(result, left), right);
}
RValue* RValue_RealAdd(RValue* result, double left, const RValue* right) {
  return RValue_AddAssign(StartFromNumber(result, left), right);
}
RValue* RValue_IntSub(RValue* result, int32_t left, const RValue* right) {
  return RValue_SubAssign(StartFromNumber(result, left), right);
}
RValue* RValue_FloatSub(RValue* result, float left, const RValue* right) {
  return RValue_SubAssign(StartFromNumber(result, left), right);
}
// With a real left, an integer 0 on the right does not reach the "divide by zero" error; the
// quotient follows IEEE rules.
RValue* RValue_RealDiv(RValue* result, double left, const RValue* right) {
  return RValue_DivAssign(StartFromNumber(result, left), right);
}
RValue* RValue_RealMul(RValue* result, double left, const RValue* right) {
  return RValue_MulAssign(StartFromNumber(result, left), right);
}
// A string on the right is repeated here too, with left as the count; any other right operand is
// converted to a double and the product is a real.
RValue* RValue_IntMul(RValue* result, int32_t left, const RValue* right) {
  return RValue_MulAssign(StartFromNumber(result, left), right);
}
RValue* RValue_FloatMul(RValue* result, float left, const RValue* right) {
  return RValue_MulAssign(StartFromNumber(result, left), right);
}
