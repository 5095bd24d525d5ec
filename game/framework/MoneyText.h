// The money as the game writes it: a dollar sign before the whole amount
// ("$12"), and for a debt the minus sign before the dollar ("-$9"), as the
// prize and penalty lines read.
#pragma once

#include "game/link/Kvl.h"

namespace kvl {

inline Value MoneyText(const Value& amount) {
  const Value whole = round(amount);
  if (whole < 0) return Value("-$") + string(-whole);
  return Value("$") + string(whole);
}

}  // namespace kvl
