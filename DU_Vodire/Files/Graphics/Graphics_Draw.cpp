// The draw state and the primitive routines.
#include "DU_Vodire/Files/Graphics/Graphics_Draw.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/TexturesM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexBuilderM.h"

// Turns 2D shapes into coloured vertices written straight into room reserved from the Direct3D
// batch, taking colour, alpha, pixel offset and depth from one shared state. The plain routines
// and those taking colours settle the alpha byte first, then pass finished colours to a few cores
// for wide lines, round rectangles and ellipses. Round shapes read the cosine and sine tables,
// which hold zeros until the precision is set or the tables are initialised, so one of the two
// must run first. On a device that draws nothing, the cores reserve the same room and skip the
// vertex arithmetic where they can. The script primitive instead gathers its vertices in its own
// buffer between begin and end, and enters the batch as one copy.
DrawState g_DrawState;
// Entries 0 to circlePrecision are valid, both ends included, hence 65 places for the largest
// precision of 64. Entries above the current precision may be left over from a larger one and must
// not be read.
float g_CircleCos[65];
float g_CircleSin[65];
uint32_t g_DrawState_DefaultColour = 0xFFFFFFFFu;
PrimitiveBuffer g_PrimitiveBuffer;
GR_PrimitiveTextureResolver g_GR_PrimitiveTextureResolver;

namespace {

DrawState& S() { return g_DrawState; }
Texture* White() { return GR_D3D_WhitePixelTexture(); }
// Replaces the top byte of the colour with the draw alpha, so an alpha the caller left there is
// lost.
uint32_t WithDrawAlpha(uint32_t colour) { return Colour_WithAlpha(colour, g_DrawState.alphaByte); }

// The tables of a precision (a multiple of 4 up to 64) are worked out the first
// time it is set and copied in after: a drawing that sets a precision for its
// small circles and sets the old one again, every frame, computes no sine.
void BuildCircleTables(int32_t precision) {
  struct Tables {
    bool built = false;
    float cos[65], sin[65];
  };
  // One slot for each multiple of 4: precision 24 uses slot 6 and 64 uses slot 16, hence 17 slots.
  // A precision that is no multiple of 4 would share a slot with its lower neighbour and find the
  // wrong table there.
  static Tables kept[64 / 4 + 1];
  Tables& t = kept[precision / 4];
  if (!t.built) {
    // Runs up to and including k == precision, because the rims read the closing angle as a point
    // of its own.
    for (int32_t k = 0; k <= precision; ++k) {
      const float angle = static_cast<float>(2 * k) * 3.1415927f / static_cast<float>(precision);
      t.cos[k] = std::cos(angle);
      t.sin[k] = std::sin(angle);
    }
    t.built = true;
  }
  std::memcpy(g_CircleCos, t.cos, sizeof(float) * (precision + 1));
  std::memcpy(g_CircleSin, t.sin, sizeof(float) * (precision + 1));
}

// A whole-number far corner is nudged so that the pixel under it is covered.
void Nudge(float& v) {
  // 20 becomes 20.01, while 20.5 stays as it is.
  if (v == std::floor(v)) v += 0.01f;
}

inline VertexPC PC(float x, float y, uint32_t colour) { return VertexPC{x, y, g_DrawState.depth, colour}; }
// The texture coordinates are 0, 0 because these vertices go out with the white pixel texture,
// where the vertex colour alone decides the result. The field order is that of the rows in
// PrimitiveBuffer.
inline VertexTex Tex(float x, float y, uint32_t colour) { return VertexTex{0, 0, colour, x, y, g_DrawState.depth}; }

// Whether two points are the same bit for bit (so the same vertex).
bool SamePoint(const float* a, const float* b) { return std::memcmp(a, b, 2 * sizeof(float)) == 0; }

// A closed rim of rimCount points around a centre, in the 16- or 24-byte layout:
// its outline, or the fan of triangles (centre, point i, point i + 1), written
// as a shape -- the centre and each point once, and the indices of the
// triangles -- so the triangles are those of the list of 3 x (rimCount - 1)
// vertices, vertex for vertex. The last point closes the rim: when it is the
// first point bit for bit (closes), the first point is used again in its place.
template <class V, V (*Make)(float, float, uint32_t)>
void Rim(const float (*points)[2], int32_t rimCount, bool closes, float cx, float cy, uint32_t centre, uint32_t edge,
         bool outline) {
  // An outline uses the edge colour alone; centre and closes play no part, since the strip takes
  // the rim points as they come, the closing one included.
  if (outline) {
    V* v = GR_D3D_AllocVertsOf<V>(kPrimLineStrip, White(), rimCount);
    for (int32_t i = 0; i < rimCount; ++i) v[i] = Make(points[i][0], points[i][1], edge);
    return;
  }
  // With precision 24 the rim has 25 points and 24 triangles. If it closes, 24 distinct points and
  // the centre make 25 vertices; if not, it takes 26. Both cases use 72 indices.
  const int32_t triangles = rimCount - 1, distinct = closes ? rimCount - 1 : rimCount;
  uint16_t* index = nullptr;
  uint16_t base = 0;
  V* v = GR_D3D_AllocShapeOf<V>(White(), 1 + distinct, 3 * triangles, &index, &base);
  v[0] = Make(cx, cy, centre);
  for (int32_t i = 0; i < distinct; ++i) v[1 + i] = Make(points[i][0], points[i][1], edge);
  for (int32_t i = 0; i < triangles; ++i) {
    // The indices count from base, the place of this shape's centre among the vertices; rim point
    // i therefore sits at base + 1 + i.
    index[3 * i] = base;
    index[3 * i + 1] = static_cast<uint16_t>(base + 1 + i);
    // The wrap to the first rim point happens only for a closed rim: with 24 distinct points,
    // triangle 23 finds i + 1 == 24 and takes point 0. In an open rim i + 1 stops at distinct - 1,
    // so the last point is used itself.
    index[3 * i + 2] = static_cast<uint16_t>(base + 1 + (i + 1 == distinct ? 0 : i + 1));
  }
}

// On a device that draws nothing, the room of a rim of rimCount points (as Rim
// takes it) is reserved and left unwritten: true when it was.
template <class V>
[[gnu::always_inline]] inline bool RimReservedOnly(int32_t rimCount, bool closes, bool outline) {
  // False means that nothing was reserved and the caller must go on and draw. The counts below
  // have to stay equal to those in Rim, or the batch would fill differently depending on the
  // device.
  if (!GR_D3D_DrawsNothing()) return false;
  if (outline) {
    GR_D3D_AllocVertsOf<V>(kPrimLineStrip, White(), rimCount);
  } else {
    uint16_t* index = nullptr;
    uint16_t base = 0;
    GR_D3D_AllocShapeOf<V>(White(), closes ? rimCount : rimCount + 1, 3 * (rimCount - 1), &index, &base);
  }
  return true;
}

// Channel mix rounded to nearest, ties to even.
uint32_t MixChannel(uint32_t a, uint32_t b, float t) {
  // Mixing 0 and 255 at t = 0.5 gives 127.5, which rounds to 128. A t outside 0 to 1 is not
  // clamped: the result wraps to its low 8 bits, and going through a signed 64-bit integer keeps a
  // negative value defined on the way.
  const float v = static_cast<float>(a) * (1.0f - t) + static_cast<float>(b) * t;
  return static_cast<uint32_t>(static_cast<int64_t>(std::nearbyint(v))) & 0xFF;
}

void PushPrimitiveVertex(float x, float y, float u, float v, uint32_t colour, bool textured) {
  PrimitiveBuffer& p = g_PrimitiveBuffer;
  // Places 0 to 1000 are filled, 1001 vertices in all; further ones are dropped without an error.
  if (p.count > 1000) return;
  // Maps coordinates within a page entry to coordinates on its page: with scale 0.25 and offset
  // 0.5, u = 1 becomes 0.75. Untextured vertices keep their 0, 0.
  if (textured && p.mapped) {
    u = u * p.uScale + p.uOffset;
    v = v * p.vScale + p.vOffset;
  }
  float* out = p.vertices[p.count++];
  out[0] = u;
  out[1] = v;
  // The colour's bits are copied, not converted to a number, because the batch layout holds a
  // 32-bit colour in this place.
  std::memcpy(&out[2], &colour, 4);
  out[3] = x;
  out[4] = y;
  out[5] = g_DrawState.depth;
}

}  // namespace

// Mixes the three colour channels separately and leaves the top byte 0, so the result needs an
// alpha before it can serve as a vertex colour.
uint32_t Colour_Merge(uint32_t a, uint32_t b, float t) {
  return MixChannel(a & 0xFF, b & 0xFF, t) | MixChannel((a >> 8) & 0xFF, (b >> 8) & 0xFF, t) << 8 |
         MixChannel((a >> 16) & 0xFF, (b >> 16) & 0xFF, t) << 16;
}

// ---------------------------------------------------------------- draw state

uint32_t GR_Draw_SetColor(uint32_t colour) {
  // The stored colour always carries the current alpha byte, which lets the plain routines use it
  // without further work. An alpha in the argument's top byte is ignored.
  S().colour = Colour_WithAlpha(colour, S().alphaByte);
  return S().colour;
}

uint32_t GR_Draw_SetAlpha(float alpha) {
  // The byte has to be stored before the colour is rebuilt from it. The conversion truncates, so
  // 0.5 is kept as 127 and GR_Draw_GetAlpha then returns about 0.498.
  S().alphaByte = Colour_AlphaToByte(alpha);
  S().colour = Colour_WithAlpha(S().colour, S().alphaByte);
  return S().colour;
}

uint32_t GR_Draw_GetColor() { return S().colour; }
float GR_Draw_GetAlpha() { return static_cast<float>(S().alphaByte) / 255.0f; }

void GR_Draw_SetCirclePrecision(int32_t precision) {
  if (precision < 4) precision = 4;
  if (precision > 64) precision = 64;
  // Rounds down to a multiple of 4 after the clamp: 30 becomes 28. Rounded rectangles need this to
  // split the rim into four equal runs, and the kept tables to find their slot. The precision and
  // the tables must change together, since the rims use one to index the other.
  precision &= ~3;
  S().circlePrecision = precision;
  BuildCircleTables(precision);
}

int32_t GR_Draw_GetCirclePrecision() { return S().circlePrecision; }

void GR_Draw_InitCircleTables() {
  // The state starts with precision 24, but its tables are still empty; this fills them to match.
  S().circlePrecision = 24;
  BuildCircleTables(24);
}

uint32_t GR_Color_Make(uint8_t red, uint8_t green, uint8_t blue) {
  // Red goes in the lowest byte, and the alpha byte stays 0: red 255 with green 128 gives
  // 0x0080FF.
  return uint32_t(red) + (uint32_t(green) << 8) + (uint32_t(blue) << 16);
}

// The pointer returned leads into the shared draw state, not to a copy. A later call may overwrite
// the four colours, so they have to be used before that.
const uint32_t* GR_Color_QuadCorners(uint32_t colour, float alpha) {
  DrawState& s = S();
  // Truncates as Colour_AlphaToByte does, so 0.5 gives 127; values below 0 or above 255 are then
  // brought into range.
  const int32_t a = static_cast<int32_t>(alpha * 255.0f);
  const uint32_t byte = a < 0 ? 0 : a >= 256 ? 255 : static_cast<uint32_t>(a);
  if ((colour & 0xFFFFFF) != 0xFFFFFF) {
    const uint32_t c = (colour & 0xFFFFFF) | byte << 24;
    if (!s.cornerId) {
      s.other[0] = s.other[1] = s.other[2] = s.other[3] = c;
    } else {
      // Corner-id mode hides the corner number in the lowest bits of red and blue. An opaque
      // 0x336699 has base 0xFF326698, and its corners become 0xFF326698, 0xFF326699, 0xFF336698
      // and 0xFF336699.
      const uint32_t base = c & ~0x10001u;
      s.other[0] = base;
      s.other[1] = base | 1;
      s.other[2] = base | 0x10000;
      s.other[3] = base | 0x10001;
    }
    return s.other;
  }
  // White is cached by alpha. A change of 0.0001 or less keeps the old bytes, so the result
  // depends on which alphas came before; that is why GR_Color_NoteQuadCorners exists for draws
  // that skip the corners.
  if (std::fabs(alpha - s.whiteAlpha) > 0.0001f) {
    s.whiteAlpha = alpha;
    // Both white sets are rebuilt together, so switching cornerId afterwards needs no rebuild.
    for (uint32_t& c : s.whitePlain) c = byte << 24 | 0xFFFFFF;
    // White with the same two bits cleared or set, in the same corner order as the other colours
    // above.
    const uint32_t ids[4] = {0xFEFFFE, 0xFEFFFF, 0xFFFFFE, 0xFFFFFF};
    for (int i = 0; i < 4; ++i) s.whiteCorner[i] = byte << 24 | ids[i];
  }
  return s.cornerId ? s.whiteCorner : s.whitePlain;
}

void GR_DrawState_Reset() {
  // Only colour and alpha go back to their defaults; circle precision, pixel offset, depth and
  // corner-id mode are left alone. The alpha byte of the default colour is replaced by 255.
  S().colour = g_DrawState_DefaultColour;
  S().alphaByte = 255;
  S().colour = Colour_WithAlpha(S().colour, 255);
}

// ---------------------------------------------------------------- points and lines

void GR_Draw_Point(float x, float y) {
  VertexPC* v = GR_D3D_AllocVertsOf<VertexPC>(kPrimPointList, White(), 1);
  v[0] = PC(x + S().pixelOffsetX, y + S().pixelOffsetY, S().colour);
}

void GR_Draw_PointColor(float x, float y, uint32_t colour) {
  VertexPC* v = GR_D3D_AllocVertsOf<VertexPC>(kPrimPointList, White(), 1);
  v[0] = PC(x + S().pixelOffsetX, y + S().pixelOffsetY, WithDrawAlpha(colour));
}

void GR_Draw_Line(float x1, float y1, float x2, float y2) {
  const float ox = S().pixelOffsetX, oy = S().pixelOffsetY;
  VertexPC* v = GR_D3D_AllocVertsOf<VertexPC>(kPrimLineList, White(), 2);
  v[0] = PC(x1 + ox, y1 + oy, S().colour);
  v[1] = PC(x2 + ox, y2 + oy, S().colour);
}

void GR_Draw_LinePath(double x0, double y0, const double* xy, int32_t n) {
  const float ox = S().pixelOffsetX, oy = S().pixelOffsetY;
  const uint32_t c = S().colour;
  // px and py hold the end of the previous segment, which starts the next one, also across two
  // reservations.
  float px = static_cast<float>(x0), py = static_cast<float>(y0);
  for (int32_t i = 0; i < n;) {
    void* room = nullptr;
    // Asks for all remaining segments, two vertices each, but may be granted fewer; the outer loop
    // then asks again for the rest. The loop ends only because each grant moves i forward.
    const int32_t granted = GR_D3D_AllocVertsRepeated(kPrimLineList, White(), kVertexFormatPC, 2, n - i, &room);
    if (GR_D3D_DrawsNothing()) {
      // Skips the granted segments, yet still has to move the start point. After i goes from 0 to
      // 3, the last point passed is the third one, at xy[4] and xy[5].
      i += granted;
      px = static_cast<float>(xy[2 * i - 2]);
      py = static_cast<float>(xy[2 * i - 1]);
      continue;
    }
    VertexPC* v = static_cast<VertexPC*>(room);
    for (int32_t k = 0; k < granted; ++k, ++i, v += 2) {
      const float qx = static_cast<float>(xy[2 * i]), qy = static_cast<float>(xy[2 * i + 1]);
      v[0] = PC(px + ox, py + oy, c);
      v[1] = PC(qx + ox, qy + oy, c);
      px = qx;
      py = qy;
    }
  }
}

void GR_Draw_LineColor(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2) {
  const float ox = S().pixelOffsetX, oy = S().pixelOffsetY;
  VertexPC* v = GR_D3D_AllocVertsOf<VertexPC>(kPrimLineList, White(), 2);
  v[0] = PC(x1 + ox, y1 + oy, WithDrawAlpha(colour1));
  v[1] = PC(x2 + ox, y2 + oy, WithDrawAlpha(colour2));
}

namespace {

// The quad of a wide line of that length, written for a device that draws.
[[gnu::noinline]] void DrawLineQuad(float x1, float y1, float x2, float y2, float width, uint32_t colour1,
                                    uint32_t colour2, float length) {
  const float ax = x1 + S().pixelOffsetX, ay = y1 + S().pixelOffsetY;
  const float bx = x2 + S().pixelOffsetX, by = y2 + S().pixelOffsetY;
  const float half = width * 0.5f;
  // This is the line's direction scaled to half the width; turning it by a right angle gives the
  // step to either side. A line from (0, 0) to (10, 0) of width 4 has nx = 2 and ny = 0, so its
  // corners lie 2 above and 2 below each end.
  const float nx = (bx - ax) * half / length, ny = (by - ay) * half / length;
  VertexPC* v = GR_D3D_AllocQuadsOf<VertexPC>(White(), 1, kQuadAround);
  // The corners run round the quad, along one side and back along the other, as kQuadAround
  // expects; swapping two of them would fold the quad.
  v[0] = PC(ax - ny, ay + nx, colour1);
  v[1] = PC(bx - ny, by + nx, colour2);
  v[2] = PC(bx + ny, by - nx, colour2);
  v[3] = PC(ax + ny, ay - nx, colour1);
}

// The quad of a wide line; colours used as given.
void LineWidthCore(float x1, float y1, float x2, float y2, float width, uint32_t colour1, uint32_t colour2) {
  const float dx = x2 - x1, dy = y2 - y1;
  const float length = std::sqrt(dx * dx + dy * dy);
  // A line without length has no direction and would divide by zero. It leaves before any room is
  // reserved, on either kind of device.
  if (length == 0.0f) return;
  if (!GR_D3D_DrawsNothing()) return DrawLineQuad(x1, y1, x2, y2, width, colour1, colour2, length);
  // Nothing is drawn: the quad's room is all that counts.
  GR_D3D_AllocQuadsOf<VertexPC>(White(), 1, kQuadAround);
}

}  // namespace

void GR_Draw_LineWidthColor(float x1, float y1, float x2, float y2, float width, uint32_t colour1, uint32_t colour2) {
  LineWidthCore(x1, y1, x2, y2, width, WithDrawAlpha(colour1), WithDrawAlpha(colour2));
}

void GR_Draw_LineWidth(float x1, float y1, float x2, float y2, float width) {
  LineWidthCore(x1, y1, x2, y2, width, S().colour, S().colour);
}

void GR_Draw_Arrow(float x1, float y1, float x2, float y2, float size) {
  const float dx0 = x2 - x1, dy0 = y2 - y1;
  const float length = std::sqrt(dx0 * dx0 + dy0 * dy0);
  if (length == 0.0f) return;
  // The head is never longer than the line itself.
  const float s = length < size ? length : size;
  const float dx = dx0 * s / length, dy = dy0 * s / length;
  GR_Draw_Line(x1, y1, x2, y2);
  const float ox = S().pixelOffsetX, oy = S().pixelOffsetY;
  VertexTex* v = GR_D3D_AllocVertsOf<VertexTex>(kPrimTriangleList, White(), 3);
  // The two back corners lie a third of the head's length to either side of the line. For a line
  // from (0, 0) to (10, 0) and size 6 they are (4, 2) and (4, -2), before the pixel offset, with
  // the tip at (10, 0).
  v[0] = Tex(x2 - dx - dy / 3 + ox, y2 - dy + dx / 3 + oy, S().colour);
  v[1] = Tex(x2 + ox, y2 + oy, S().colour);
  v[2] = Tex(x2 - dx + dy / 3 + ox, y2 - dy - dx / 3 + oy, S().colour);
}

// ---------------------------------------------------------------- rectangles

void GR_Draw_Rectangle(float x1, float y1, float x2, float y2, bool outline) {
  const uint32_t c = S().colour;
  GR_Draw_RectangleColor(x1, y1, x2, y2, c, c, c, c, outline);
}

void GR_Draw_RectangleColor(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                            bool outline) {
  // The offset goes to the second corner as passed, before sorting; the nudge has to wait until x2
  // and y2 really are the far edges. With an offset of 1, a far edge of 20 becomes 21 and then
  // 21.01. The colours are not swapped along with the corners: c1 to c4 belong to the sorted
  // rectangle, going round from its (x1, y1) corner.
  x2 += S().pixelOffsetX;
  y2 += S().pixelOffsetY;
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  Nudge(x2);
  Nudge(y2);
  const uint32_t k1 = WithDrawAlpha(c1), k2 = WithDrawAlpha(c2), k3 = WithDrawAlpha(c3), k4 = WithDrawAlpha(c4);
  if (!outline) {
    VertexTex* v = GR_D3D_AllocQuadsOf<VertexTex>(White(), 1, kQuadAround);
    v[0] = Tex(x1, y1, k1);
    v[1] = Tex(x2, y1, k2);
    v[2] = Tex(x2, y2, k3);
    v[3] = Tex(x1, y2, k4);
    return;
  }
  VertexTex* v = GR_D3D_AllocVertsOf<VertexTex>(kPrimLineStrip, White(), 5);
  v[0] = Tex(x1, y1, k1);
  v[1] = Tex(x2, y1, k2);
  v[2] = Tex(x2, y2, k3);
  v[3] = Tex(x1, y2, k4);
  v[4] = Tex(x1, y1, k1);
  // The corner pixels, which line rasterisation may leave out.
  VertexTex* p = GR_D3D_AllocVertsOf<VertexTex>(kPrimPointList, White(), 4);
  p[0] = Tex(x1, y1, k1);
  p[1] = Tex(x2, y1, k2);
  p[2] = Tex(x2, y2, k3);
  p[3] = Tex(x1, y2, k4);
}

void GR_Draw_RoundRect(float x1, float y1, float x2, float y2, float rx, float ry, bool outline) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  // The core neither sorts nor nudges, so both happen here, before it adds the pixel offset.
  Nudge(x2);
  Nudge(y2);
  GR_Draw_RoundRectColor(x1, y1, x2, y2, rx, ry, S().colour, S().colour, outline);
}

void GR_Draw_RoundRectColors(float x1, float y1, float x2, float y2, float rx, float ry, uint32_t centre,
                             uint32_t edge, bool outline) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  Nudge(x2);
  Nudge(y2);
  GR_Draw_RoundRectColor(x1, y1, x2, y2, rx, ry, WithDrawAlpha(centre), WithDrawAlpha(edge), outline);
}

// Takes both colours as finished vertex colours, alpha byte included; the two routines above
// prepare them.
void GR_Draw_RoundRectColor(float x1, float y1, float x2, float y2, float rx, float ry, uint32_t centre, uint32_t edge,
                            bool outline) {
  // The last rim point is a copy of the first.
  if (RimReservedOnly<VertexTex>(S().circlePrecision + 5, true, outline)) return;
  const float ox = S().pixelOffsetX, oy = S().pixelOffsetY;
  x1 += ox;
  x2 += ox;
  y1 += oy;
  y2 += oy;
  const float w = std::fabs(x2 - x1), h = std::fabs(y2 - y1);
  // rx and ry are the full width and height of the corner ellipses, not radii. Limiting them to
  // the box keeps the corner centres from crossing over: with w = 100 and rx = 20, the centres lie
  // 40 from the middle and the curves reach 10 further, to the edge at 50.
  rx = rx < w ? rx : w;
  ry = ry < h ? ry : h;
  const float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
  const float hx = w / 2 - rx / 2, hy = h / 2 - ry / 2;
  const int32_t P = S().circlePrecision;
  // The rim: four quarter ellipses (each run's end repeats as the next one's start)
  // and the closing point. At most 64 + 5 points: no allocation.
  float points[64 + 6][2];
  int32_t n = 0;
  const float corners[4][2] = {{cx + hx, cy + hy}, {cx - hx, cy + hy}, {cx - hx, cy - hy}, {cx + hx, cy - hy}};
  for (int32_t run = 0; run < 4; ++run)
    for (int32_t k = run * P / 4; k <= (run + 1) * P / 4; ++k) {
      points[n][0] = corners[run][0] + rx * 0.5f * g_CircleCos[k];
      points[n][1] = corners[run][1] + ry * 0.5f * g_CircleSin[k];
      ++n;
    }
  points[n][0] = points[0][0];
  points[n][1] = points[0][1];
  ++n;  // P + 5 rim points
  Rim<VertexTex, Tex>(points, n, true, cx, cy, centre, edge, outline);
}

// ---------------------------------------------------------------- triangles, circles

void GR_Draw_TriangleColor(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t c1, uint32_t c2,
                           uint32_t c3, bool outline) {
  // Here every corner gets the pixel offset, unlike in a rectangle, where only the second one
  // does.
  const float ox = S().pixelOffsetX, oy = S().pixelOffsetY;
  const uint32_t k1 = WithDrawAlpha(c1), k2 = WithDrawAlpha(c2), k3 = WithDrawAlpha(c3);
  if (!outline) {
    VertexTex* v = GR_D3D_AllocVertsOf<VertexTex>(kPrimTriangleList, White(), 3);
    v[0] = Tex(x1 + ox, y1 + oy, k1);
    v[1] = Tex(x2 + ox, y2 + oy, k2);
    v[2] = Tex(x3 + ox, y3 + oy, k3);
    return;
  }
  VertexTex* v = GR_D3D_AllocVertsOf<VertexTex>(kPrimLineStrip, White(), 4);
  v[0] = Tex(x1 + ox, y1 + oy, k1);
  v[1] = Tex(x2 + ox, y2 + oy, k2);
  v[2] = Tex(x3 + ox, y3 + oy, k3);
  v[3] = Tex(x1 + ox, y1 + oy, k1);
}

void GR_Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline) {
  const uint32_t c = S().colour;
  GR_Draw_TriangleColor(x1, y1, x2, y2, x3, y3, c, c, c, outline);
}

namespace {

// The centre and radii of the ellipse in the box (x1, y1)-(x2, y2), pixel offset
// added, and the first and last of its P + 1 rim points.
struct EllipseRim {
  float cx, cy, rx, ry;
  float first[2], last[2];
};
// P must be the precision the tables were built for, as the last point is read at entry P. Both
// paths take the end points from this one calculation; worked out in two ways, they could round
// differently and reserve different room for the same ellipse.
inline EllipseRim EllipseRimOf(float x1, float y1, float x2, float y2, int32_t P) {
  const float ox = S().pixelOffsetX, oy = S().pixelOffsetY;
  x1 += ox;
  x2 += ox;
  y1 += oy;
  y2 += oy;
  EllipseRim e;
  // The absolute value lets the box's corners come in either order.
  e.rx = std::fabs(x1 - x2) / 2;
  e.ry = std::fabs(y1 - y2) / 2;
  e.cx = (x1 + x2) / 2;
  e.cy = (y1 + y2) / 2;
  e.first[0] = e.cx + e.rx * g_CircleCos[0];
  e.first[1] = e.cy + e.ry * g_CircleSin[0];
  e.last[0] = e.cx + e.rx * g_CircleCos[P];
  e.last[1] = e.cy + e.ry * g_CircleSin[P];
  return e;
}

// The ellipse's vertices, written for a device that draws.
[[gnu::noinline]] void DrawEllipse(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge,
                                   bool outline) {
  const int32_t P = S().circlePrecision;
  const EllipseRim e = EllipseRimOf(x1, y1, x2, y2, P);
  const float cx = e.cx, cy = e.cy, rx = e.rx, ry = e.ry;
  // The angle 2pi of the tables' last entry is not exactly 2pi: its point is the
  // first one again only as far as the sums round to the same floats.
  float points[65][2];
  points[0][0] = e.first[0];
  points[0][1] = e.first[1];
  points[P][0] = e.last[0];
  points[P][1] = e.last[1];
  const bool closes = SamePoint(points[0], points[P]);
  for (int32_t k = 1; k < P; ++k) {
    points[k][0] = cx + rx * g_CircleCos[k];
    points[k][1] = cy + ry * g_CircleSin[k];
  }
  Rim<VertexPC, PC>(points, P + 1, closes, cx, cy, centre, edge, outline);
}

}  // namespace

// Colours are used as given, so callers put the alpha in first.
void GR_Draw_EllipseColor(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, bool outline) {
  if (!GR_D3D_DrawsNothing()) return DrawEllipse(x1, y1, x2, y2, centre, edge, outline);
  // Nothing is drawn: an outline's room is that of its P + 1 points, a fill's
  // depends only on whether the rim closes.
  const int32_t P = S().circlePrecision;
  if (outline) {
    RimReservedOnly<VertexPC>(P + 1, false, true);
    return;
  }
  const EllipseRim e = EllipseRimOf(x1, y1, x2, y2, P);
  RimReservedOnly<VertexPC>(P + 1, SamePoint(e.first, e.last), false);
}

void GR_Draw_Ellipse(float x1, float y1, float x2, float y2, bool outline) {
  GR_Draw_EllipseColor(x1, y1, x2, y2, S().colour, S().colour, outline);
}

void GR_Draw_EllipseColors(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, bool outline) {
  GR_Draw_EllipseColor(x1, y1, x2, y2, WithDrawAlpha(centre), WithDrawAlpha(edge), outline);
}

void GR_Draw_Circle(float x, float y, float r, bool outline) {
  GR_Draw_EllipseColor(x - r, y - r, x + r, y + r, S().colour, S().colour, outline);
}

// Every circle uses the current draw colour and is reserved separately; an n of 0 or less draws
// nothing.
void GR_Draw_Circles(const double* xy, int32_t n, float r, bool outline) {
  for (int32_t i = 0; i < n; ++i) {
    const float x = static_cast<float>(xy[2 * i]), y = static_cast<float>(xy[2 * i + 1]);
    GR_Draw_EllipseColor(x - r, y - r, x + r, y + r, S().colour, S().colour, outline);
  }
}

void GR_Draw_CircleColor(float x, float y, float r, uint32_t centre, uint32_t edge, bool outline) {
  GR_Draw_EllipseColor(x - r, y - r, x + r, y + r, WithDrawAlpha(centre), WithDrawAlpha(edge), outline);
}

// ---------------------------------------------------------------- buttons, health bars

void GR_Draw_Button(float x1, float y1, float x2, float y2, bool up) {
  uint32_t light = 0xFFFFFF, dark = 0x808080;
  // A raised button is light at the top left and dark at the bottom right; swapping the two makes
  // it look pressed in.
  if (!up) std::swap(light, dark);
  GR_Draw_TriangleColor(x1, y1, x2, y1, x1, y2, light, light, light, false);
  GR_Draw_TriangleColor(x1, y2, x2, y1, x2, y2, dark, dark, dark, false);
  const uint32_t c = S().colour;
  // The face comes last, inset by 2, and covers the triangles except for a rim that forms the
  // bevel.
  GR_Draw_RectangleColor(x1 + 2, y1 + 2, x2 - 2, y2 - 2, c, c, c, c, false);
}

void GR_Draw_Healthbar(float x1, float y1, float x2, float y2, float amount, uint32_t back, uint32_t minColour,
                       uint32_t midColour, uint32_t maxColour, int32_t direction, bool showBack, bool showBorder) {
  if (showBack) {
    GR_Draw_RectangleColor(x1, y1, x2, y2, back, back, back, back, false);
    if (showBorder) GR_Draw_RectangleColor(x1, y1, x2, y2, 0, 0, 0, 0, true);
  }
  // The back is already drawn at this point, so an empty bar still shows it. Written this way
  // round, the test also stops a NaN amount.
  if (!(amount > 0.0f)) return;
  if (amount > 100.0f) amount = 100.0f;
  const float f = amount / 100.0f;
  // Moves one edge so that the bar grows from the opposite side: from the right for 1, the top for
  // 2, the bottom for 3, otherwise from the left. A bar from 0 to 200 at amount 25 ends at 50.
  switch (direction) {
    case 1: x1 = x2 - (x2 - x1) * f; break;
    case 2: y2 = y1 + (y2 - y1) * f; break;
    case 3: y1 = y2 - (y2 - y1) * f; break;
    default: x2 = x1 + (x2 - x1) * f; break;
  }
  // Two ramps meet at 50: an amount of 25 is halfway from the minimum to the middle colour, 75
  // halfway from the middle to the maximum, and 50 is the middle colour itself.
  const uint32_t c = amount <= 50.0f ? Colour_Merge(minColour, midColour, amount / 50.0f)
                                     : Colour_Merge(midColour, maxColour, (amount - 50.0f) / 50.0f);
  GR_Draw_RectangleColor(x1, y1, x2, y2, c, c, c, c, false);
  if (showBorder) GR_Draw_RectangleColor(x1, y1, x2, y2, 0, 0, 0, 0, true);
}

// ---------------------------------------------------------------- clears

void GR_Draw_Clear(uint32_t colour) {
  // Shapes batched before the clear have to go out first; left in the batch, they would be drawn
  // after it and show on top. The other clears flush for the same reason.
  GR_D3D_FlushBatch();
  GR_D3D_Clear(colour, 1.0f, 0, kClearColour | kClearDepth | kClearStencil);
}

void GR_Draw_ClearAlpha(uint32_t colour, float alpha) {
  GR_D3D_FlushBatch();
  // The alpha comes from the argument, not from the draw state, and replaces the colour's top
  // byte.
  GR_D3D_Clear((colour & 0xFFFFFF) | Colour_AlphaToByte(alpha) << 24, 1.0f, 0,
               kClearColour | kClearDepth | kClearStencil);
}

void GR_Draw_ClearDepth(float depth) {
  GR_D3D_FlushBatch();
  GR_D3D_Clear(0, depth, 0, kClearDepth);
}

void GR_Draw_ClearStencil(int32_t stencil) {
  GR_D3D_FlushBatch();
  // Colour and depth are only fillers here, since the flags name the stencil alone.
  GR_D3D_Clear(0, 0.0f, static_cast<uint32_t>(stencil), kClearStencil);
}

void GR_Draw_ClearExt(bool clearColour, uint32_t colour, bool clearDepth, float depth, bool clearStencil,
                      int32_t stencil) {
  GR_D3D_FlushBatch();
  const uint32_t flags = (clearColour ? kClearColour : 0u) | (clearDepth ? kClearDepth : 0u) |
                         (clearStencil ? kClearStencil : 0u);
  GR_D3D_Clear(colour, depth, static_cast<uint32_t>(stencil), flags);
}

// ---------------------------------------------------------------- the script primitive

void GR_Primitive_Begin(int32_t kind, int64_t texture) {
  PrimitiveBuffer& p = g_PrimitiveBuffer;
  p.kind = kind;
  // Starting again drops vertices that were gathered but never ended. The kind is not checked
  // until GR_Primitive_End.
  p.count = 0;
  p.texture = nullptr;
  p.mapped = false;
  // -1 stands for no texture and is not an error.
  if (texture == -1) return;
  Texture* t = nullptr;
  bool mapped = false;
  float us = 1, uo = 0, vs = 1, vo = 0;
  // The resolver writes into locals, so a failed lookup leaves the buffer untextured and unmapped.
  // Without an installed resolver, any value but -1 ends in the error below.
  if (g_GR_PrimitiveTextureResolver.resolve != nullptr &&
      g_GR_PrimitiveTextureResolver.resolve(texture, &t, &mapped, &us, &uo, &vs, &vo)) {
    p.texture = t;
    p.mapped = mapped;
    p.uScale = us;
    p.uOffset = uo;
    p.vScale = vs;
    p.vOffset = vo;
    return;
  }
  ZRError("Illegal texture supplied.");
}

void GR_Primitive_Vertex(float x, float y) { PushPrimitiveVertex(x, y, 0, 0, S().colour, false); }

void GR_Primitive_Vertices(const double* xy, int32_t n) {
  const uint32_t colour = S().colour;
  for (int32_t i = 0; i < n; ++i)
    PushPrimitiveVertex(static_cast<float>(xy[2 * i]), static_cast<float>(xy[2 * i + 1]), 0, 0, colour, false);
}

void GR_Primitive_VertexColor(float x, float y, uint32_t colour, float alpha) {
  PushPrimitiveVertex(x, y, 0, 0, (colour & 0xFFFFFF) | Colour_AlphaToByte(alpha) << 24, false);
}

void GR_Primitive_VertexTexture(float x, float y, float u, float v) {
  PushPrimitiveVertex(x, y, u, v, S().colour, true);
}

void GR_Primitive_VertexTextureColor(float x, float y, float u, float v, uint32_t colour, float alpha) {
  PushPrimitiveVertex(x, y, u, v, (colour & 0xFFFFFF) | Colour_AlphaToByte(alpha) << 24, true);
}

void GR_Primitive_End() {
  const PrimitiveBuffer& p = g_PrimitiveBuffer;
  // An unknown kind is dropped silently, along with its vertices.
  if (p.kind < 1 || p.kind > 6) return;
  int32_t primitives = 0;
  // Counts whole primitives only to see whether there is at least one: a line strip needs 2
  // vertices, a triangle list 3. The kinds under default also need 3, each further vertex adding
  // one more triangle.
  switch (p.kind) {
    case kPrimPointList: primitives = p.count; break;
    case kPrimLineList: primitives = p.count / 2; break;
    case kPrimLineStrip: primitives = p.count - 1; break;
    case kPrimTriangleList: primitives = p.count / 3; break;
    default: primitives = p.count - 2; break;
  }
  if (primitives < 1) return;
  void* v = GR_D3D_AllocVerts(p.kind, p.texture, kVertexFormatTex, p.count);
  // Each row is 6 values of 4 bytes, already in the batch's layout, so one copy is enough. The
  // buffer is not emptied here; that is left to GR_Primitive_Begin.
  if (!GR_D3D_DrawsNothing()) std::memcpy(v, p.vertices, size_t(p.count) * 24);
}
