// What the part, ability and aura scripts share: the framework's scripts they
// call by their global names, the opponent test every ability row makes, the
// stat-change marker and the icons of the three ability families.
#pragma once

#include "game/link/Kvl.h"

namespace kvl::parts {

// The text of a localisation key in the player's language.
inline Value GetLoc(const Value& key) { return Call(kvl_Script_get_loc, key); }

// The running top's opponent is alive and has not burst.
inline bool OpponentIntact(const Value& opponent) {
  return Exists(opponent) && var::bursted.of(opponent) == 0;
}

// The instance a target names when it is an instance id held as a whole plain
// number (a read and a write through it reach the same instance then), else
// null.
inline CInstance* TargetInstance(const Value& target) {
  if (target.Kind() != VALUE_REAL) return nullptr;
  const double id = target.v.val;
  if (!(id >= 0 && id <= 2147483647.0) || static_cast<double>(static_cast<int32_t>(id)) != id) return nullptr;
  return detail::WriteInstanceOf(target.v);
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
