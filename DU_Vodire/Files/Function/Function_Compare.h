// The one comparison of two script values.
//
// RValue_Compare (Platform/ValueOps.h) dispatches through g_pRValueCompare;
// Compare_Install points it at RValue_CompareCore, so every caller (the
// compiled scripts' operators, the array built-ins, the data structures) gets
// these rules once the core library has started.
#pragma once

#include <cmath>
#include <cstdint>

#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Platform/RValue.h"

// Result: 0 equal, -1 a before b, 1 a after b or unequal without an order, -2
// unordered (undefined against a number-like value or a struct). Allocates
// nothing. With raise set, array misuse ("Illegal array use") and failed text
// conversions are reported; "Cannot compare unset variables" always is (the
// result is 0 when that error returns).
int32_t RValue_CompareCore(const RValue* a, const RValue* b, double epsilon, bool raise);

// The rule of two numbers (number or bool on both sides): d = a - b; a NaN
// difference is 0 for two (equal) infinities and unequal (1) otherwise; then 0
// when |d| <= epsilon, else the sign.
inline int32_t Compare_Numbers(double a, double b, double epsilon) {
  double d = a - b;
  if (__builtin_expect(d != d, 0)) {
    if (!(std::isinf(a) && std::isinf(b))) return 1;
    d = 0.0;
  }
  if (std::fabs(d) <= epsilon) return 0;
  return d < 0 ? -1 : 1;
}

// Makes RValue_Compare use RValue_CompareCore.
void Compare_Install();

// The data-structure precision (1e-08 at start), set by ds_set_precision.
extern double g_DSPrecision;

// ds_set_precision (precision): stores its absolute value.
void F_DsSetPrecision(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
