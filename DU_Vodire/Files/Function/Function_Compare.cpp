// The comparison of two script values: one dispatch on the kind pair.
#include "DU_Vodire/Files/Function/Function_Compare.h"

#include <cmath>
#include <cstring>

#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Files/Code/Code_Conversions.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Platform/RefCountedString.h"
#include "DU_Vodire/Platform/ValueOps.h"

// Orders two script values by reducing both to their masked kinds, looking the pair up in a table
// filled at compile time, and switching to the helper for that pairing. RuleOf decides which
// pairing gets which rule; the helpers answer from a difference, a text walk or a parsed number.
// Compare_Install stores RValue_CompareCore in g_pRValueCompare. The precision below is only
// stored here, since the comparison works with the epsilon its caller passes in.
double g_DSPrecision = 1e-08;

namespace {

enum Rule : uint8_t {
  R_OTHER = 0,
  R_DOUBLE,       // number/bool vs number/bool
  R_NUM_I32,      // number vs int32/ref (single precision)
  R_I32_NUM,
  R_NUM_I64,      // number vs int64
  R_I64_NUM,
  R_I32,          // int32/ref vs int32, int32 vs ref
  R_I32_I64,      // int32/ref vs int64
  R_I64_I32,
  R_I64,          // int64 vs int64, ref vs ref
  R_BOOL_I32,
  R_I32_BOOL,
  R_BOOL_I64,
  R_I64_BOOL,
  R_STR,
  R_STR_NUM,
  R_NUM_STR,
  R_STR_I32,
  R_I32_STR,
  R_STR_I64,
  R_I64_STR,
  R_STR_BOOL,
  R_BOOL_STR,
  R_ARR_ARR,
  R_ARR_UNDEF,
  R_UNDEF_ARR,
  R_ARR_ILLEGAL,
  R_UNDEF_UNDEF,
  R_UNORDERED,
  R_ADDR,
};

constexpr bool IsI32Like(uint32_t k) { return k == VALUE_INT32 || k == VALUE_REF; }
// The kinds that make an array comparison illegal and undefined unordered.
constexpr bool IsNumberLike(uint32_t k) {
  return k == VALUE_REAL || k == VALUE_OBJECT || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_BOOL ||
         k == VALUE_REF;
}

// The first matching test wins, so narrower pairs have to stand before wider ones. A pair that
// matches nothing, such as string against undefined, ends as R_OTHER.
constexpr Rule RuleOf(uint32_t a, uint32_t b) {
  const bool aNum = a == VALUE_REAL, bNum = b == VALUE_REAL;
  const bool aBool = a == VALUE_BOOL, bBool = b == VALUE_BOOL;
  if ((aNum || aBool) && (bNum || bBool)) return R_DOUBLE;
  if (aNum && IsI32Like(b)) return R_NUM_I32;
  if (IsI32Like(a) && bNum) return R_I32_NUM;
  if (aNum && b == VALUE_INT64) return R_NUM_I64;
  if (a == VALUE_INT64 && bNum) return R_I64_NUM;
  // Has to come before the IsI32Like pair: as int32 values two refs would compare by index alone,
  // and list handle 3 would equal map handle 3. The 64-bit rule includes the type code in the
  // upper half.
  if (a == VALUE_REF && b == VALUE_REF) return R_I64;
  if (IsI32Like(a) && IsI32Like(b)) return R_I32;
  if (IsI32Like(a) && b == VALUE_INT64) return R_I32_I64;
  if (a == VALUE_INT64 && IsI32Like(b)) return R_I64_I32;
  if (a == VALUE_INT64 && b == VALUE_INT64) return R_I64;
  if (aBool && IsI32Like(b)) return R_BOOL_I32;
  if (IsI32Like(a) && bBool) return R_I32_BOOL;
  if (aBool && b == VALUE_INT64) return R_BOOL_I64;
  if (a == VALUE_INT64 && bBool) return R_I64_BOOL;
  const bool aStr = a == VALUE_STRING, bStr = b == VALUE_STRING;
  if (aStr && bStr) return R_STR;
  if (aStr && bNum) return R_STR_NUM;
  if (aNum && bStr) return R_NUM_STR;
  if (aStr && IsI32Like(b)) return R_STR_I32;
  if (IsI32Like(a) && bStr) return R_I32_STR;
  if (aStr && b == VALUE_INT64) return R_STR_I64;
  if (a == VALUE_INT64 && bStr) return R_I64_STR;
  if (aStr && bBool) return R_STR_BOOL;
  if (aBool && bStr) return R_BOOL_STR;
  const bool aArr = a == VALUE_ARRAY, bArr = b == VALUE_ARRAY;
  if (aArr && bArr) return R_ARR_ARR;
  if (aArr && b == VALUE_UNDEFINED) return R_ARR_UNDEF;
  if (a == VALUE_UNDEFINED && bArr) return R_UNDEF_ARR;
  if ((aArr && IsNumberLike(b)) || (bArr && IsNumberLike(a))) return R_ARR_ILLEGAL;
  if (a == VALUE_UNDEFINED && b == VALUE_UNDEFINED) return R_UNDEF_UNDEF;
  if ((a == VALUE_UNDEFINED && IsNumberLike(b)) || (b == VALUE_UNDEFINED && IsNumberLike(a))) return R_UNORDERED;
  if ((a == VALUE_PTR && b == VALUE_PTR) || (a == VALUE_OBJECT && b == VALUE_OBJECT)) return R_ADDR;
  return R_OTHER;
}

// A pair sits at a * 16 + b, so left kind 2 and right kind 5 use entry 37. Kinds of 16 and up have
// no entry and must be turned away before the lookup.
struct RuleTable {
  uint8_t rules[256];
  constexpr RuleTable() : rules() {
    for (uint32_t a = 0; a < 16; ++a)
      for (uint32_t b = 0; b < 16; ++b) rules[a * 16 + b] = RuleOf(a, b);
  }
};
constexpr RuleTable kRules;

// x and y matter only when d is NaN. Infinity minus the same infinity is NaN yet counts as equal,
// while NaN against 5 gives 1.
inline int32_t DoubleRule(double d, double x, double y, double eps) {
  if (std::isnan(d)) {
    if (!(std::isinf(x) && std::isinf(y))) return 1;
    d = 0.0;
  }
  if (std::fabs(d) <= eps) return 0;
  return d < 0 ? -1 : 1;
}

// Both sides are rounded to float first, so an int32 of 16777217 becomes 16777216 and equals the
// real 16777216 even with an epsilon of 0.
inline int32_t SingleRule(float fa, float fb, double eps) {
  const double d = static_cast<double>(fa - fb);
  if (std::fabs(d) <= eps) return 0;
  return d < 0 ? -1 : 1;  // NaN falls through to 1
}

// Subtracts as unsigned because signed overflow is undefined behaviour, then takes the sign of the
// wrapped result: 3 against 5 gives 0xFFFFFFFE, read as -2, so -1.
inline int32_t Int32Rule(int32_t a, int32_t b) {
  if (a == b) return 0;
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)) < 0 ? -1 : 1;
}
inline int32_t Int64Rule(int64_t a, int64_t b) {
  if (a == b) return 0;
  return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b)) < 0 ? -1 : 1;
}

// The index half of a ref. The type code above it is dropped, so a ref with index 3 equals the
// int32 3 whatever it refers to.
inline int32_t Low32(const RValue* v) { return static_cast<int32_t>(static_cast<uint32_t>(v->v64)); }
// An int32 or ref operand as 32 bits.
inline int32_t I32Of(const RValue* v) { return RValue_Kind(*v) == VALUE_INT32 ? v->v32 : Low32(v); }

inline const char* TextOrNull(const RValue* v) {
  return (v->pRefString != nullptr) ? v->pRefString->text : nullptr;
}

// Walks both texts as unsigned bytes, so bytes from 0x80 up sort after ASCII. A missing text
// equals an empty one; against a non-empty text the answer is 1 from either side.
int32_t TextRule(const RValue* a, const RValue* b) {
  const char* ta = TextOrNull(a);
  const char* tb = TextOrNull(b);
  if (ta != nullptr && tb != nullptr) {
    const auto* pa = reinterpret_cast<const unsigned char*>(ta);
    const auto* pb = reinterpret_cast<const unsigned char*>(tb);
    for (;; ++pa, ++pb) {
      if (*pa != *pb) return *pa < *pb ? -1 : 1;
      if (*pa == 0) return 0;
    }
  }
  const char* other = ta != nullptr ? ta : tb;
  return (other == nullptr || *other == '\0') ? 0 : 1;
}

// Empty text fails here even if the parser accepts it, and a missing text is treated as empty.
// After a failure *out may be unset, so callers return before using it.
bool ParseReal(const RValue* s, bool raise, double* out) {
  const char* t = TextOrNull(s);
  if (t == nullptr) t = "";
  if (String_ParseReal(t, out) && *t != '\0') return true;
  if (raise) ZRError("unable to convert string \"%s\" to float", t);
  return false;
}
bool ParseInt64(const RValue* s, bool raise, int64_t* out) {
  const char* t = TextOrNull(s);
  if (t == nullptr) t = "";
  if (String_ParseInt64(t, out) && *t != '\0') return true;
  if (raise) ZRError("unable to convert string \"%s\" to int64", t);
  return false;
}
bool ParseBool(const RValue* s, bool raise, int32_t* out) {
  const char* t = TextOrNull(s);
  if (t == nullptr) t = "";
  bool b = false;
  if (String_ParseBool(t, &b) && *t != '\0') {
    *out = b ? 1 : 0;
    return true;
  }
  if (raise) ZRError("unable to convert string \"%s\" to bool", t);
  return false;
}

// Kinds that raise when the other side is unset. Strings, pointers and undefined are not listed,
// so against them the comparison quietly gives 1.
constexpr bool UnsetRaises(uint32_t k) {
  return k == VALUE_UNSET || k == VALUE_REAL || k == VALUE_ARRAY || k == VALUE_OBJECT || k == VALUE_INT32 ||
         k == VALUE_INT64 || k == VALUE_BOOL || k == VALUE_REF;
}

}  // namespace

int32_t RValue_CompareCore(const RValue* a, const RValue* b, double eps, bool raise) {
  const uint32_t ka = a->kind & KIND_MASK;
  const uint32_t kb = b->kind & KIND_MASK;
  // The OR reaches 16 exactly when either kind does, so one test keeps both inside the table.
  if ((ka | kb) >= 16) {
    if (ka == VALUE_UNSET || kb == VALUE_UNSET) {
      const uint32_t other = ka == VALUE_UNSET ? kb : ka;
      if (UnsetRaises(other)) {
        ZRError("Cannot compare unset variables");
        return 0;
      }
      return 1;
    }
    return ka == VALUE_REAL ? -1 : 1;
  }
  switch (static_cast<Rule>(kRules.rules[ka * 16 + kb])) {
    case R_DOUBLE:
      return Compare_Numbers(a->val, b->val, eps);
    case R_NUM_I32:
      return SingleRule(static_cast<float>(a->val), static_cast<float>(I32Of(b)), eps);
    case R_I32_NUM:
      return SingleRule(static_cast<float>(I32Of(a)), static_cast<float>(b->val), eps);
    case R_NUM_I64: {
      const double d = a->val - static_cast<double>(b->v64);
      // The int64 side is finite, so NaN can only come from the real and means unequal; the two
      // zeros fill parameters that are then not looked at.
      return std::isnan(d) ? 1 : DoubleRule(d, 0, 0, eps);
    }
    case R_I64_NUM: {
      const double d = static_cast<double>(a->v64) - b->val;
      return std::isnan(d) ? 1 : DoubleRule(d, 0, 0, eps);
    }
    case R_I32:
      return Int32Rule(I32Of(a), I32Of(b));
    case R_I32_I64:
      return Int64Rule(static_cast<int64_t>(I32Of(a)), b->v64);
    case R_I64_I32:
      return Int64Rule(a->v64, static_cast<int64_t>(I32Of(b)));
    case R_I64:
      return Int64Rule(a->v64, b->v64);
    case R_BOOL_I32:
      // Bools keep their value as a double in val, so true against int32 2 compares 1 with 2 and
      // gives -1.
      return Int32Rule(static_cast<int32_t>(a->val), I32Of(b));
    case R_I32_BOOL:
      return Int32Rule(I32Of(a), static_cast<int32_t>(b->val));
    case R_BOOL_I64:
      return Int64Rule(static_cast<int64_t>(a->val), b->v64);
    case R_I64_BOOL:
      return Int64Rule(a->v64, static_cast<int64_t>(b->val));
    case R_STR:
      return TextRule(a, b);
    case R_STR_NUM: {
      double p;
      // Unparsable text gives 1 whichever side it is on.
      if (!ParseReal(a, raise, &p)) return 1;
      return DoubleRule(p - b->val, p, b->val, eps);
    }
    case R_NUM_STR: {
      double p;
      if (!ParseReal(b, raise, &p)) return 1;
      return DoubleRule(a->val - p, a->val, p, eps);
    }
    case R_STR_I32: {
      int64_t p;
      if (!ParseInt64(a, raise, &p)) return 1;
      return Int32Rule(static_cast<int32_t>(p), I32Of(b));
    }
    case R_I32_STR: {
      int64_t p;
      if (!ParseInt64(b, raise, &p)) return 1;
      return Int32Rule(I32Of(a), static_cast<int32_t>(p));
    }
    case R_STR_I64: {
      int64_t p;
      if (!ParseInt64(a, raise, &p)) return 1;
      return Int64Rule(p, b->v64);
    }
    case R_I64_STR: {
      int64_t p;
      if (!ParseInt64(b, raise, &p)) return 1;
      return Int64Rule(a->v64, p);
    }
    case R_STR_BOOL: {
      int32_t p;
      if (!ParseBool(a, raise, &p)) return 1;
      return Int32Rule(p, static_cast<int32_t>(b->val));
    }
    case R_BOOL_STR: {
      int32_t p;
      if (!ParseBool(b, raise, &p)) return 1;
      return Int32Rule(static_cast<int32_t>(a->val), p);
    }
    case R_ARR_ARR:
      // Identity, not content: two arrays with the same elements are unequal unless they share one
      // record.
      return (a->pRefArray != nullptr && a->pRefArray == b->pRefArray) ? 0 : 1;
    case R_ARR_UNDEF:
      return a->pRefArray != nullptr ? 1 : 0;
    case R_UNDEF_ARR:
      return b->pRefArray != nullptr ? 1 : 0;
    case R_ARR_ILLEGAL:
      if (raise) ZRError("Illegal array use");
      return 1;
    case R_UNDEF_UNDEF:
      return 0;
    case R_UNORDERED:
      return -2;
    case R_ADDR: {
      const uintptr_t pa = reinterpret_cast<uintptr_t>(a->ptr);
      const uintptr_t pb = reinterpret_cast<uintptr_t>(b->ptr);
      if (pa == pb) return 0;
      // The higher address comes first: 0x2000 against 0x1000 gives -1.
      return pa > pb ? -1 : 1;
    }
    case R_OTHER:
    default:
      return ka == VALUE_REAL ? -1 : 1;
  }
}

void Compare_Install() { g_pRValueCompare = &RValue_CompareCore; }

// A negative precision would make |d| <= eps false even for equal numbers, so -0.01 is stored as
// 0.01. Leaves result alone.
void F_DsSetPrecision(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  g_DSPrecision = std::fabs(ZRGetReal(args, 0));
}
