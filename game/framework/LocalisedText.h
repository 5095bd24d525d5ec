// The localised text drawer as game code calls it in line:
// draw_text_ext_transformed_color_loc's reads and built-in calls, in its order,
// with the arguments passed as they are instead of boxed for a script call.
#pragma once

#include "game/link/Kvl.h"

namespace kvl {

// draw_text_ext_transformed_color with y raised by the current font's offset
// scaled by yscale, under the script's frame (scrBuildLocalisation.cpp).
void DrawTextExtTransformedColourLoc(const Value& x, const Value& y, const Value& text, const Value& sep,
                                     const Value& width, const Value& xscale, const Value& yscale, const Value& angle,
                                     const Value& c1, const Value& c2, const Value& c3, const Value& c4,
                                     const Value& alpha);

}  // namespace kvl
