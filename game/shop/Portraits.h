// The menu portraits: fade with their page, and hand their opacity (and a
// parallax factor) to a redaction bar they overlap while the no-descriptions
// modifier is on.
#pragma once

#include "game/shop/PanelCommon.h"

namespace kvl::shop {

// In on `page`, out with no page, kept on any other.
inline void PortraitFade(double page) { PageFade(page); }

// The portrait's collision with a redaction bar (`other`): the bar takes the
// portrait's opacity and, when `paralaxDiv` > 0, that parallax factor.
inline void HandToBar(CInstance* bar, double paralaxDiv) {
  if (!(global::Unlock[30] == 1)) return;
  const Value alpha = var::image_alpha;
  const int32_t barRef = InstanceId(bar);
  var::image_alpha.of(barRef) = alpha;
  if (paralaxDiv > 0) var::paralaxDiv.of(barRef) = paralaxDiv;
}

}  // namespace kvl::shop
