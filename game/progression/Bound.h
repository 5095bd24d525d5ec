// Scripts and records of other areas that progression calls by their global
// names: each is used once its area binds it at start-up, and skipped (or given
// a neutral stand-in) until then, so that a game without that area still boots.
#pragma once

#include "game/link/Kvl.h"

namespace kvl::progression {

// True when the global of that name holds a value.
inline bool Bound(const Value& name) { return variable_global_exists(name).Truth(); }

// Calls the function value held by the global of that name; undefined when the
// global is unset or holds nothing callable.
template <typename... Args>
Value CallBound(const Value& name, const Args&... args) {
  if (!Bound(name)) return {};
  Value callee = variable_global_get(name);
  if (!is_callable(callee)) return {};
  return CallMethod(callee, args...);
}

// The part record held by the global of that name, or a part that adds nothing
// (owned, no picture) while the part table is not built.
inline Value PartOrStandIn(const Value& name) {
  if (Bound(name)) return variable_global_get(name);
  Value part = MakeStruct();
  part.Set(var::add_accel, 0);
  part.Set(var::add_topSpin, 0);
  part.Set(var::add_balance, 0);
  part.Set(var::add_weightGrams, 0);
  part.Set(var::inventoryNum, 1);
  part.Set(var::sprite, -1);
  return part;
}

}  // namespace kvl::progression
