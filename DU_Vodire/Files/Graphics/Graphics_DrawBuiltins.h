// The typed direct forms of the busiest draw-state and primitive built-ins, for
// compiled scripts: each is its built-in's work once the arguments are read
// (colours as the colour reader reads them, coordinates in single precision,
// flags as the bool reader reads them), and the built-in's entry in the table
// (Graphics_DrawBuiltins.cpp) is its argument reading around the same call.
// None of them raises an error.
#pragma once

#include <cstdint>

#include "DU_Vodire/Files/Graphics/Graphics_Draw.h"
#include "DU_Vodire/Files/Graphics/Graphics_DrawColourDirect.h"

inline void Direct_draw_set_colour(uint32_t colour) { GR_Draw_SetColor(colour); }
inline double Direct_draw_get_colour() { return GR_Draw_GetColor() & 0xFFFFFF; }
inline void Direct_draw_set_alpha(float alpha) { GR_Draw_SetAlpha(alpha); }
inline double Direct_draw_get_alpha() { return GR_Draw_GetAlpha(); }
inline void Direct_draw_line(float x1, float y1, float x2, float y2) { GR_Draw_Line(x1, y1, x2, y2); }
inline void Direct_draw_circle(float x, float y, float r, bool outline) { GR_Draw_Circle(x, y, r, outline); }
inline void Direct_draw_vertex(float x, float y) { GR_Primitive_Vertex(x, y); }
inline void Direct_draw_line_width_colour(float x1, float y1, float x2, float y2, float width, uint32_t colour1,
                                          uint32_t colour2) {
  GR_Draw_LineWidthColor(x1, y1, x2, y2, width, colour1, colour2);
}
inline void Direct_draw_circle_colour(float x, float y, float r, uint32_t centre, uint32_t edge, bool outline) {
  GR_Draw_CircleColor(x, y, r, centre, edge, outline);
}

// Many calls at once, for the draws a script makes in a loop: at each of n
// points kept as x, y pairs, the same as draw_line from the point before (the
// first from x0, y0), draw_circle(x, y, r, outline) or draw_vertex, each after
// draw_set_colour(colour) (set once: setting the same colour again changes
// nothing).
inline void Direct_draw_line_path(uint32_t colour, double x0, double y0, const double* xy, int32_t n) {
  if (n <= 0) return;
  Direct_draw_set_colour(colour);
  GR_Draw_LinePath(x0, y0, xy, n);
}
inline void Direct_draw_circles(uint32_t colour, const double* xy, int32_t n, float r, bool outline) {
  if (n <= 0) return;
  Direct_draw_set_colour(colour);
  GR_Draw_Circles(xy, n, r, outline);
}
inline void Direct_draw_vertices(const double* xy, int32_t n) { GR_Primitive_Vertices(xy, n); }
