// The customisation panels' and portraits' placement: the parallax offsets
// taken at once from the display's size (the element base eases from there).
#pragma once

#include "game/shop/ShopCommon.h"

namespace kvl::shop {

// paralaxDiv set, then xx/yy snapped to their targets; `vertical` is the
// vertical divisor's base (48, or 24 for the information card).
inline void SnapPlacement(double paralaxDiv, double vertical = 48) {
  var::paralaxDiv = paralaxDiv;
  const Value target = var::target;
  if (!instance_exists(target).Truth()) return;
  var::xxTar = (var::x.of(target) - display_get_width() / 2) / (24 / var::paralaxDiv);
  var::yyTar = (var::y.of(target) - display_get_height() / 2) / (vertical / var::paralaxDiv);
  var::xx = var::xxTar;
  var::yy = var::yyTar;
}

// The element base's parallax step of a panel that draws itself: targets from
// the cursor and the GUI size, eased by `ease` times f (1 for a per-frame ease).
inline void FollowCursor(const Value& ease) {
  const Value target = var::target;
  if (instance_exists(target).Truth()) {
    var::xxTar = (var::x.of(target) - display_get_gui_width() / 2) / (24 / var::paralaxDiv);
    var::yyTar = (var::y.of(target) - display_get_gui_height() / 2) / (48 / var::paralaxDiv);
  }
  var::xx += (var::xxTar - var::xx) / 16 * ease;
  var::yy += (var::yyTar - var::yy) / 16 * ease;
}

// The first-frame hook of a panel with its own Draw GUI.
inline void FirstFrame() {
  if (var::fakeCreateEvent == 1) {
    var::fakeCreateEvent = 0;
    event_user(2);
  }
}

}  // namespace kvl::shop
