// The hub pages' turning background rings: shared placement and the ring of
// thirty sprite pieces.
#pragma once

#include "game/menus/MenusCommon.h"

namespace kvl::menus {

inline constexpr int32_t kRingPiece = 166;

// Placement: the first parallax offset against the display's centre (the
// element eases it toward the GUI centre's afterwards).
inline void RingPlacement(double paralaxDiv) {
  var::paralaxDiv = paralaxDiv;
  const Value target = var::target;
  if (instance_exists(target)) {
    var::xxTar = (var::x.of(target) - display_get_width() / 2) / (24 / var::paralaxDiv);
    var::yyTar = (var::y.of(target) - display_get_height() / 2) / (48 / var::paralaxDiv);
  }
  var::xx = var::xxTar;
  var::yy = var::yyTar;
}

// Thirty pieces 12 degrees apart at radius 1200 around (x, y), each turned to
// its angle. The pieces' offsets go through the element's own xx and yy, so
// the ring stands without parallax.
inline void DrawSpriteRing() {
  for (int i = 0; i < 30; ++i) {
    const Value a = var::image_angle + 12 * i;
    var::xx = lengthdir_x(1200, a);
    var::yy = lengthdir_y(1200, a);
    draw_sprite_ext(kRingPiece, 0, var::x + var::xx, var::y + var::yy, 1, 1, a, kWhite, 1);
  }
}

}  // namespace kvl::menus
