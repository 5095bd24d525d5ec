// The typed direct forms of the colour built-ins (make_colour_rgb and
// colour_get_red, _green, _blue), on colours as the colour reader reads them:
// the built-ins' entries (Graphics_DrawBuiltins.cpp) and compiled scripts
// compute through these. Apart from the draw forms so that they need nothing
// else.
#pragma once

#include <cstdint>

inline int32_t Direct_make_colour_rgb(uint32_t red, uint32_t green, uint32_t blue) {
  return static_cast<int32_t>(red + (green << 8) + (blue << 16));
}
inline int32_t Direct_colour_get_red(uint32_t colour) { return static_cast<int32_t>(colour & 255); }
inline int32_t Direct_colour_get_green(uint32_t colour) { return static_cast<int32_t>((colour >> 8) & 255); }
inline int32_t Direct_colour_get_blue(uint32_t colour) { return static_cast<int32_t>((colour >> 16) & 255); }
