// never_zero's rule, shared by the script and the game code that works it out
// in line for a plain number.
#pragma once

#include "game/link/Kvl.h"

namespace kvl {

// The value pushed out of (-1, 1) to 1 or -1 (0 and what lies within the maths
// epsilon of 0 from below to 1); anything else unchanged. Compared as scripts
// compare, so the bounds follow the epsilon too.
inline Value NeverZeroRule(const Value& v) {
  if (v > -1 && v < 1) return v >= 0 ? Value(1) : Value(-1);
  return v;
}

}  // namespace kvl
