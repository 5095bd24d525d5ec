// What the part, ability and aura scripts share: the framework's scripts they
// call by their global names, the opponent test every ability row makes, the
// stat-change marker and the icons of the three ability families.
#pragma once

#include "game/link/Kvl.h"

namespace kvl::parts {

// A script of another area, called through the global its script file binds at
// start-up. While that area's file is not in the game the call gives undefined
// (the caller's row then adds or shows nothing) instead of stopping the game.
template <class... A>
Value CallGlobalScript(const char* name, const A&... a) {
  const Value global = name;
  if (!variable_global_exists(global).Truth()) return {};
  Value callee = variable_global_get(global);
  if (!is_callable(callee).Truth()) return {};
  return CallMethod(callee, a...);
}

// The text of a localisation key. Without the framework's get_loc bound, what
// get_loc itself gives for a key it cannot show, so a name still joins.
inline Value GetLoc(const Value& key) {
  Value text = CallGlobalScript("get_loc", key);
  if (text.IsUndefined()) return Value("Text error");
  return text;
}

// The running top's opponent is alive and has not burst.
inline bool OpponentIntact(const Value& opponent) {
  return Exists(opponent) && var::bursted.of(opponent) == 0;
}

// A rising stat-change marker 75 to 150 pixels above the anchor instance, drawn
// in front of the aura that made it (dx is drawn before dy).
inline void StatMarker(const Value& anchor, int32_t icon) {
  const Value dx = random_range(-64, 64);
  const Value dy = random_range(-75, -150);
  const Value mx = var::x.of(anchor) + dx;
  const Value my = var::y.of(anchor) + dy;
  Value marker = instance_create_depth(mx, my, var::depth - 9999, objStatChangeParticle);
  var::sprite_index.of(marker) = icon;
}

}  // namespace kvl::parts
