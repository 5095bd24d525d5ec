// The draw-state and primitive built-ins: read the arguments, call the draw
// routine. Arguments a built-in reads but the call did not pass are read as
// undefined, so the argument reader raises its type error for them. Arguments are
// read in order (into a braced tuple), so the first bad one is the one reported.
#include <tuple>

#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Code/Code_PaddedArgs.h"
#include "DU_Vodire/Files/Graphics/Graphics_Draw.h"
#include "DU_Vodire/Files/Graphics/Graphics_DrawBuiltins.h"

namespace {

using Args = PaddedArgs;

void Number(RValue& result, double d) { RValue_FromReal(&result, d); }

#define BUILTIN(name, need) \
  void name(RValue& result, CInstance*, CInstance*, int argc, RValue* argv) { \
    (void)result;                                                             \
    Args a(argv, argc, need);

BUILTIN(F_DrawSetColour, 1) Direct_draw_set_colour(a.C(0)); }
BUILTIN(F_DrawGetColour, 0) Number(result, Direct_draw_get_colour()); }
BUILTIN(F_DrawSetAlpha, 1) Direct_draw_set_alpha(a.F(0)); }
BUILTIN(F_DrawGetAlpha, 0) Number(result, Direct_draw_get_alpha()); }
BUILTIN(F_MakeColourRGB, 3)
  const uint32_t red = a.C(0), green = a.C(1), blue = a.C(2);
  Number(result, Direct_make_colour_rgb(red, green, blue));
}
BUILTIN(F_ColourGetRed, 1) Number(result, Direct_colour_get_red(a.C(0))); }
BUILTIN(F_ColourGetGreen, 1) Number(result, Direct_colour_get_green(a.C(0))); }
BUILTIN(F_ColourGetBlue, 1) Number(result, Direct_colour_get_blue(a.C(0))); }
BUILTIN(F_MergeColour, 3)
  const uint32_t first = a.C(0), second = a.C(1);
  Number(result, Colour_Merge(first, second, a.F(2)));
}
BUILTIN(F_DrawClear, 1) GR_Draw_Clear(a.C(0) | 0xFF000000u); }
BUILTIN(F_DrawClearAlpha, 2) std::apply(GR_Draw_ClearAlpha, std::tuple{a.C(0), a.F(1)}); }
void F_DrawClearDepth(RValue&, CInstance*, CInstance*, int argc, RValue* argv) {
  if (argc != 1) {
    ZRError("draw_clear_depth() - should be passed a single parameter");
    return;
  }
  GR_Draw_ClearDepth(ZRGetFloat(argv, 0));
}
void F_DrawClearStencil(RValue&, CInstance*, CInstance*, int argc, RValue* argv) {
  if (argc != 1) {
    ZRError("draw_clear_stencil() - should be passed a single parameter");
    return;
  }
  GR_Draw_ClearStencil(ZRGetInt32(argv, 0));
}
void F_DrawClearExt(RValue&, CInstance*, CInstance*, int argc, RValue* argv) {
  auto given = [&](int i) { return i < argc && argv != nullptr && RValue_Kind(argv[i]) != VALUE_UNDEFINED; };
  const bool col = given(0), alpha = given(1), depth = given(2), stencil = given(3);
  if (col && !alpha) {
    ZRError("draw_clear_ext() - argument alpha must be specified if argument col is not undefined");
    return;
  }
  if (alpha && !col) {
    ZRError("draw_clear_ext() - argument col must be specified if argument alpha is not undefined");
    return;
  }
  uint32_t c = 0;
  if (col) {
    c = static_cast<uint32_t>(ZRGetInt32(argv, 0));
    c |= Colour_AlphaToByte(ZRGetFloat(argv, 1)) << 24;
  }
  const float d = depth ? ZRGetFloat(argv, 2) : 0.0f;
  GR_Draw_ClearExt(col, c, depth, d, stencil, stencil ? ZRGetInt32(argv, 3) : 0);
}
BUILTIN(F_DrawPoint, 2) std::apply(GR_Draw_Point, std::tuple{a.F(0), a.F(1)}); }
BUILTIN(F_DrawLine, 4) std::apply(Direct_draw_line, std::tuple{a.F(0), a.F(1), a.F(2), a.F(3)}); }
BUILTIN(F_DrawLineWidth, 5) std::apply(GR_Draw_LineWidth, std::tuple{a.F(0), a.F(1), a.F(2), a.F(3), a.F(4)}); }
BUILTIN(F_DrawRectangle, 5) std::apply(GR_Draw_Rectangle, std::tuple{a.F(0), a.F(1), a.F(2), a.F(3), a.B(4)}); }
BUILTIN(F_DrawRoundRect, 5) std::apply(GR_Draw_RoundRect, std::tuple{a.F(0), a.F(1), a.F(2), a.F(3), 10, 10, a.B(4)}); }
BUILTIN(F_DrawRoundRectExt, 7)
  std::apply(GR_Draw_RoundRect, std::tuple{a.F(0), a.F(1), a.F(2), a.F(3), a.F(4), a.F(5), a.F(6) > 0.0f});
}
BUILTIN(F_DrawTriangle, 7)
  std::apply(GR_Draw_Triangle, std::tuple{a.F(0), a.F(1), a.F(2), a.F(3), a.F(4), a.F(5), a.F(6) > 0.0f});
}
BUILTIN(F_DrawCircle, 4) std::apply(Direct_draw_circle, std::tuple{a.F(0), a.F(1), a.F(2), a.B(3)}); }
BUILTIN(F_DrawEllipse, 5) std::apply(GR_Draw_Ellipse, std::tuple{a.F(0), a.F(1), a.F(2), a.F(3), a.B(4)}); }
BUILTIN(F_DrawArrow, 5) std::apply(GR_Draw_Arrow, std::tuple{a.F(0), a.F(1), a.F(2), a.F(3), a.F(4)}); }
BUILTIN(F_DrawButton, 5) std::apply(GR_Draw_Button, std::tuple{a.F(0), a.F(1), a.F(2), a.F(3), a.B(4)}); }
BUILTIN(F_DrawHealthbar, 11)
  const auto v = std::tuple{a.F(0), a.F(1), a.F(2), a.F(3), a.F(4), a.C(5), a.C(6), a.C(7), a.I(8), a.B(9), a.B(10)};
  const uint32_t minColour = std::get<6>(v), maxColour = std::get<7>(v);
  GR_Draw_Healthbar(std::get<0>(v), std::get<1>(v), std::get<2>(v), std::get<3>(v), std::get<4>(v), std::get<5>(v),
                    minColour, Colour_Merge(minColour, maxColour, 0.5f), maxColour, std::get<8>(v), std::get<9>(v),
                    std::get<10>(v));
}
BUILTIN(F_DrawPointColour, 3) std::apply(GR_Draw_PointColor, std::tuple{a.F(0), a.F(1), a.C(2)}); }
BUILTIN(F_DrawLineColour, 6) std::apply(GR_Draw_LineColor, std::tuple{a.F(0), a.F(1), a.F(2), a.F(3), a.C(4), a.C(5)}); }
BUILTIN(F_DrawLineWidthColour, 7)
  std::apply(Direct_draw_line_width_colour, std::tuple{a.F(0), a.F(1), a.F(2), a.F(3), a.F(4), a.C(5), a.C(6)});
}
BUILTIN(F_DrawRectangleColour, 9)
  std::apply(GR_Draw_RectangleColor, std::tuple{a.F(0), a.F(1), a.F(2), a.F(3), a.C(4), a.C(5), a.C(6), a.C(7), a.B(8)});
}
BUILTIN(F_DrawRoundRectColour, 7)
  std::apply(GR_Draw_RoundRectColors, std::tuple{a.F(0), a.F(1), a.F(2), a.F(3), 10, 10, a.C(4), a.C(5), a.B(6)});
}
BUILTIN(F_DrawRoundRectColourExt, 9)
  std::apply(GR_Draw_RoundRectColors, std::tuple{a.F(0), a.F(1), a.F(2), a.F(3), a.F(4), a.F(5), a.C(6), a.C(7), a.B(8)});
}
BUILTIN(F_DrawTriangleColour, 10)
  std::apply(GR_Draw_TriangleColor, std::tuple{a.F(0), a.F(1), a.F(2), a.F(3), a.F(4), a.F(5), a.C(6), a.C(7), a.C(8), a.B(9)});
}
BUILTIN(F_DrawCircleColour, 6) std::apply(Direct_draw_circle_colour, std::tuple{a.F(0), a.F(1), a.F(2), a.C(3), a.C(4), a.B(5)}); }
BUILTIN(F_DrawEllipseColour, 7)
  std::apply(GR_Draw_EllipseColors, std::tuple{a.F(0), a.F(1), a.F(2), a.F(3), a.C(4), a.C(5), a.B(6)});
}
BUILTIN(F_DrawGetCirclePrecision, 0) Number(result, GR_Draw_GetCirclePrecision()); }
BUILTIN(F_DrawSetCirclePrecision, 1) GR_Draw_SetCirclePrecision(a.I(0)); }
BUILTIN(F_DrawPrimitiveBegin, 1) GR_Primitive_Begin(a.I(0), -1); }
BUILTIN(F_DrawPrimitiveBeginTexture, 2) GR_Primitive_Begin(a.I(0), ZRGetPtrOrInt(a.v(), 1)); }
BUILTIN(F_DrawPrimitiveEnd, 0) GR_Primitive_End(); }
BUILTIN(F_DrawVertex, 2) std::apply(Direct_draw_vertex, std::tuple{a.F(0), a.F(1)}); }
BUILTIN(F_DrawVertexColour, 4) std::apply(GR_Primitive_VertexColor, std::tuple{a.F(0), a.F(1), a.C(2), a.F(3)}); }
BUILTIN(F_DrawVertexTexture, 4) std::apply(GR_Primitive_VertexTexture, std::tuple{a.F(0), a.F(1), a.F(2), a.F(3)}); }
BUILTIN(F_DrawVertexTextureColour, 6)
  std::apply(GR_Primitive_VertexTextureColor, std::tuple{a.F(0), a.F(1), a.F(2), a.F(3), a.C(4), a.F(5)});
}
BUILTIN(F_ShaderEnableCornerId, 1) g_DrawState.cornerId = a.B(0); }

#undef BUILTIN

}  // namespace

// The draw-state and primitive built-ins by name, with their argument counts;
// the graphics family registers them at their places in its order.
const BuiltinFunction kGR_DrawBuiltins[] = {
    {"draw_set_color", F_DrawSetColour, 1},
    {"draw_set_colour", F_DrawSetColour, 1},
    {"draw_set_alpha", F_DrawSetAlpha, 1},
    {"draw_get_color", F_DrawGetColour, 0},
    {"draw_get_colour", F_DrawGetColour, 0},
    {"draw_get_alpha", F_DrawGetAlpha, 0},
    {"make_color_rgb", F_MakeColourRGB, 3},
    {"make_colour_rgb", F_MakeColourRGB, 3},
    {"color_get_red", F_ColourGetRed, 1},
    {"colour_get_red", F_ColourGetRed, 1},
    {"color_get_green", F_ColourGetGreen, 1},
    {"colour_get_green", F_ColourGetGreen, 1},
    {"color_get_blue", F_ColourGetBlue, 1},
    {"colour_get_blue", F_ColourGetBlue, 1},
    {"merge_color", F_MergeColour, 3},
    {"merge_colour", F_MergeColour, 3},
    {"draw_clear", F_DrawClear, 1},
    {"draw_clear_alpha", F_DrawClearAlpha, 2},
    {"draw_clear_depth", F_DrawClearDepth, 1},
    {"draw_clear_stencil", F_DrawClearStencil, 1},
    {"draw_clear_ext", F_DrawClearExt, -1},
    {"draw_point", F_DrawPoint, 2},
    {"draw_line", F_DrawLine, 4},
    {"draw_line_width", F_DrawLineWidth, 5},
    {"draw_rectangle", F_DrawRectangle, 5},
    {"draw_roundrect", F_DrawRoundRect, 5},
    {"draw_roundrect_ext", F_DrawRoundRectExt, 5},
    {"draw_triangle", F_DrawTriangle, 7},
    {"draw_circle", F_DrawCircle, 4},
    {"draw_ellipse", F_DrawEllipse, 5},
    {"draw_arrow", F_DrawArrow, 5},
    {"draw_button", F_DrawButton, 5},
    {"draw_healthbar", F_DrawHealthbar, 11},
    {"draw_point_color", F_DrawPointColour, 3},
    {"draw_point_colour", F_DrawPointColour, 3},
    {"draw_line_color", F_DrawLineColour, 6},
    {"draw_line_colour", F_DrawLineColour, 6},
    {"draw_line_width_color", F_DrawLineWidthColour, 7},
    {"draw_line_width_colour", F_DrawLineWidthColour, 7},
    {"draw_rectangle_color", F_DrawRectangleColour, 9},
    {"draw_rectangle_colour", F_DrawRectangleColour, 9},
    {"draw_roundrect_color", F_DrawRoundRectColour, 7},
    {"draw_roundrect_colour", F_DrawRoundRectColour, 7},
    {"draw_roundrect_color_ext", F_DrawRoundRectColourExt, 7},
    {"draw_roundrect_colour_ext", F_DrawRoundRectColourExt, 7},
    {"draw_triangle_color", F_DrawTriangleColour, 10},
    {"draw_triangle_colour", F_DrawTriangleColour, 10},
    {"draw_circle_color", F_DrawCircleColour, 6},
    {"draw_circle_colour", F_DrawCircleColour, 6},
    {"draw_ellipse_color", F_DrawEllipseColour, 7},
    {"draw_ellipse_colour", F_DrawEllipseColour, 7},
    {"draw_get_circle_precision", F_DrawGetCirclePrecision, 0},
    {"draw_set_circle_precision", F_DrawSetCirclePrecision, 1},
    {"draw_primitive_begin", F_DrawPrimitiveBegin, 1},
    {"draw_primitive_begin_texture", F_DrawPrimitiveBeginTexture, 2},
    {"draw_primitive_end", F_DrawPrimitiveEnd, 0},
    {"draw_vertex", F_DrawVertex, 2},
    {"draw_vertex_color", F_DrawVertexColour, 4},
    {"draw_vertex_colour", F_DrawVertexColour, 4},
    {"draw_vertex_texture", F_DrawVertexTexture, 4},
    {"draw_vertex_texture_color", F_DrawVertexTextureColour, 6},
    {"draw_vertex_texture_colour", F_DrawVertexTextureColour, 6},
    {"shader_enable_corner_id", F_ShaderEnableCornerId, 1},
};
const int32_t kGR_DrawBuiltinCount = static_cast<int32_t>(sizeof kGR_DrawBuiltins / sizeof kGR_DrawBuiltins[0]);
