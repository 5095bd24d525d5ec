// The draw state every 2D draw routine shares (draw colour and alpha, circle
// precision with its tables, the fixed pixel offset, draw depth, corner-id mode)
// and the primitives that turn shapes into vertices of the one vertex batch:
// points, lines, wide lines, arrows, rectangles, rounded rectangles, triangles,
// circles and ellipses, buttons, health bars, clears of the bound target, and the
// script primitive built vertex by vertex. GR_Color_QuadCorners is the one rule
// that turns a colour and an alpha into the four vertex colours of a textured quad.
//
// Colours are 0xBBGGRR as scripts pass them; vertex colours carry the alpha byte on
// top (0xAABBGGRR). Every routine writes into the batch at once and reports no
// errors (GR_Primitive_Begin raises "Illegal texture supplied."). Main thread only.
#pragma once

#include <cstdint>

#include "DU_Vodire/Files/Code/Code_Function.h"

struct Texture;

struct DrawState {
  uint32_t colour = 0xFF000000u;  // colour in the low 24 bits, alpha byte on top
  uint32_t alphaByte = 255;
  int32_t circlePrecision = 24;
  float pixelOffsetX = 1.0f;  // added to every coordinate (the second corner of rectangles)
  float pixelOffsetY = 1.0f;
  float depth = 0.0f;         // z of every 2D vertex
  bool cornerId = false;
  // The white-quad corner cache.
  float whiteAlpha = 1.0f;
  uint32_t whitePlain[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  uint32_t whiteCorner[4] = {0xFFFEFFFEu, 0xFFFEFFFFu, 0xFFFFFFFEu, 0xFFFFFFFFu};
  uint32_t other[4] = {};
};
extern DrawState g_DrawState;
// cos and sin of k x 2pi / precision for k = 0 .. precision.
extern float g_CircleCos[65];
extern float g_CircleSin[65];
// The game's default draw colour (white unless the game's options set one).
extern uint32_t g_DrawState_DefaultColour;

inline uint32_t Colour_AlphaToByte(float alpha) {
  if (!(alpha > 0.0f)) return 0;
  if (alpha > 1.0f) alpha = 1.0f;
  return static_cast<uint32_t>(alpha * 255.0f);
}
inline uint32_t Colour_WithAlpha(uint32_t colour, uint32_t alphaByte) { return (colour & 0xFFFFFF) | alphaByte << 24; }
// Per channel a(1 - t) + b t, rounded to nearest with ties to even, masked to 8 bits.
uint32_t Colour_Merge(uint32_t a, uint32_t b, float t);

uint32_t GR_Draw_SetColor(uint32_t colour);
uint32_t GR_Draw_SetAlpha(float alpha);
uint32_t GR_Draw_GetColor();
float GR_Draw_GetAlpha();
void GR_Draw_SetCirclePrecision(int32_t precision);
int32_t GR_Draw_GetCirclePrecision();
void GR_Draw_InitCircleTables();
uint32_t GR_Color_Make(uint8_t red, uint8_t green, uint8_t blue);
const uint32_t* GR_Color_QuadCorners(uint32_t colour, float alpha);
// What GR_Color_QuadCorners keeps for later calls (the white corners of an alpha),
// without the corners: for a draw that does not write them.
inline void GR_Color_NoteQuadCorners(uint32_t colour, float alpha) {
  const float d = alpha - g_DrawState.whiteAlpha;
  if ((colour & 0xFFFFFF) == 0xFFFFFF && (d > 0.0001f || d < -0.0001f)) GR_Color_QuadCorners(colour, alpha);
}
void GR_DrawState_Reset();

void GR_Draw_Point(float x, float y);
void GR_Draw_PointColor(float x, float y, uint32_t colour);
void GR_Draw_Line(float x1, float y1, float x2, float y2);
void GR_Draw_LineColor(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2);
void GR_Draw_LineWidth(float x1, float y1, float x2, float y2, float width);
void GR_Draw_LineWidthColor(float x1, float y1, float x2, float y2, float width, uint32_t colour1, uint32_t colour2);
// The lines of a path of n + 1 points, the first at (x0, y0) and the others x, y
// in turn in xy, in single precision: the same as n GR_Draw_Line calls from each
// point to the next, the vertices reserved several at a time.
void GR_Draw_LinePath(double x0, double y0, const double* xy, int32_t n);
void GR_Draw_Arrow(float x1, float y1, float x2, float y2, float size);
void GR_Draw_Rectangle(float x1, float y1, float x2, float y2, bool outline);
void GR_Draw_RectangleColor(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                            bool outline);
void GR_Draw_RoundRect(float x1, float y1, float x2, float y2, float rx, float ry, bool outline);
void GR_Draw_RoundRectColors(float x1, float y1, float x2, float y2, float rx, float ry, uint32_t centre,
                             uint32_t edge, bool outline);
void GR_Draw_RoundRectColor(float x1, float y1, float x2, float y2, float rx, float ry, uint32_t centre, uint32_t edge,
                            bool outline);
void GR_Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline);
void GR_Draw_TriangleColor(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t c1, uint32_t c2,
                           uint32_t c3, bool outline);
void GR_Draw_Circle(float x, float y, float r, bool outline);
// n circles of radius r at the points x, y in turn in xy, in single precision:
// the same as n GR_Draw_Circle calls.
void GR_Draw_Circles(const double* xy, int32_t n, float r, bool outline);
void GR_Draw_CircleColor(float x, float y, float r, uint32_t centre, uint32_t edge, bool outline);
void GR_Draw_Ellipse(float x1, float y1, float x2, float y2, bool outline);
void GR_Draw_EllipseColors(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, bool outline);
void GR_Draw_EllipseColor(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, bool outline);
void GR_Draw_Button(float x1, float y1, float x2, float y2, bool up);
void GR_Draw_Healthbar(float x1, float y1, float x2, float y2, float amount, uint32_t back, uint32_t minColour,
                       uint32_t midColour, uint32_t maxColour, int32_t direction, bool showBack, bool showBorder);
void GR_Draw_Clear(uint32_t colour);
void GR_Draw_ClearAlpha(uint32_t colour, float alpha);
void GR_Draw_ClearDepth(float depth);
void GR_Draw_ClearStencil(int32_t stencil);
void GR_Draw_ClearExt(bool clearColour, uint32_t colour, bool clearDepth, float depth, bool clearStencil,
                      int32_t stencil);

// The script primitive.
struct PrimitiveBuffer {
  int32_t kind = 0;
  Texture* texture = nullptr;   // the texture the vertices are drawn with (null: none)
  float uScale = 1.0f, uOffset = 0.0f, vScale = 1.0f, vOffset = 0.0f;  // page-entry mapping
  bool mapped = false;
  int32_t count = 0;
  float vertices[1001][6];  // u, v, colour (bits), x, y, z: the batch's 24-byte layout
};
extern PrimitiveBuffer g_PrimitiveBuffer;

// Texture pages resolve the texture value of draw_primitive_begin_texture (a page
// index or a page entry); installed by the texture pages. Returns false when the
// value is no usable texture; on success sets the texture and, for a page entry,
// the mapping u' = u x uScale + uOffset (and v).
struct GR_PrimitiveTextureResolver {
  bool (*resolve)(int64_t value, Texture** texture, bool* mapped, float* uScale, float* uOffset, float* vScale,
                  float* vOffset) = nullptr;
};
extern GR_PrimitiveTextureResolver g_GR_PrimitiveTextureResolver;

void GR_Primitive_Begin(int32_t kind, int64_t texture);
void GR_Primitive_Vertex(float x, float y);
// n vertices at the points x, y in turn in xy, in single precision: the same as
// n GR_Primitive_Vertex calls.
void GR_Primitive_Vertices(const double* xy, int32_t n);
void GR_Primitive_VertexColor(float x, float y, uint32_t colour, float alpha);
void GR_Primitive_VertexTexture(float x, float y, float u, float v);
void GR_Primitive_VertexTextureColor(float x, float y, float u, float v, uint32_t colour, float alpha);
void GR_Primitive_End();

// The draw-state and primitive built-ins (draw_set_colour ...
// draw_vertex_texture_colour, shader_enable_corner_id) by name, with their
// argument counts; Function_Graphics_Register puts them at their places.
extern const BuiltinFunction kGR_DrawBuiltins[];
extern const int32_t kGR_DrawBuiltinCount;
