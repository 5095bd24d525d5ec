// The draw state and primitives, drawn into the frame target and read back.
#include <array>
#include <bit>
#include <cmath>
#include <vector>

#include "renderer_fixture.h"

namespace {

using rtest::RendererTest;
using rtest::RGBA;

const uint32_t kBlue = RGBA(0, 0, 255);
const uint32_t kRed = RGBA(255, 0, 0);
const uint32_t kWhite = RGBA(255, 255, 255);

class DrawTest : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    GR_Draw_Clear(kBlue);
    GR_Draw_SetColor(0x0000FF);  // red
    GR_Draw_SetAlpha(1.0f);
  }
};

TEST_F(DrawTest, TexturedQuadsAtIntegerPositionsReadBackExactly) {
  // A 4x4 texture of distinct pixels drawn 1:1 and then 2:1 (point sampling).
  uint32_t texels[16];
  for (uint32_t i = 0; i < 16; ++i) texels[i] = RGBA(i * 16, 255 - i * 8, i * 3, 255);
  Texture* t = GR_D3D_CreateTextureFromPixels(texels, sizeof texels, 4, 4, nullptr, kTexFmtRGBA8);
  GR_D3D_SetInterpolation(false);
  auto quad = [&](float x, float y, float w, float h) {
    VertexTex* v = GR_D3D_AllocVertsOf<VertexTex>(kPrimTriangleList, t, 6);
    const float xs[6] = {x, x + w, x + w, x + w, x, x}, ys[6] = {y, y, y + h, y + h, y + h, y};
    const float us[6] = {0, 1, 1, 1, 0, 0}, vs[6] = {0, 0, 1, 1, 1, 0};
    for (int i = 0; i < 6; ++i) v[i] = VertexTex{us[i], vs[i], 0xFFFFFFFFu, xs[i], ys[i], 0};
  };
  quad(10, 10, 4, 4);
  quad(20, 5, 8, 8);
  const auto p = Pixels();
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 4; ++x) {
      EXPECT_EQ(At(p, 10 + x, 10 + y), texels[y * 4 + x]) << x << "," << y;
      EXPECT_EQ(At(p, 20 + 2 * x + 1, 5 + 2 * y), texels[y * 4 + x]) << x << "," << y;
    }
  EXPECT_EQ(At(p, 9, 10), kBlue);
  EXPECT_EQ(At(p, 14, 10), kBlue);
  EXPECT_EQ(At(p, 10, 14), kBlue);
  GR_D3D_SetInterpolation(true);
  GR_D3D_FreeTexture(t);
}

TEST_F(DrawTest, RectanglesCoverTheirSecondCorner) {
  struct Case {
    float x1, y1, x2, y2;
    uint32_t left, top, right, bottom;  // pixels covered, inclusive
  } cases[] = {
      {2, 3, 6, 8, 2, 3, 6, 8},
      {6, 8, 2, 3, 3, 4, 5, 7},          // the offset goes to the second corner before ordering
      {10.5f, 2, 12.5f, 4, 10, 2, 12, 4},  // a centre on the left edge is inside, on the right edge not
      {20, 20, 20, 20, 20, 20, 20, 20},  // one pixel
  };
  for (const Case& c : cases) {
    GR_Draw_Clear(kBlue);
    GR_Draw_Rectangle(c.x1, c.y1, c.x2, c.y2, false);
    const auto p = Pixels();
    for (uint32_t y = 0; y < 30; ++y)
      for (uint32_t x = 0; x < 30; ++x) {
        const bool in = x >= c.left && x <= c.right && y >= c.top && y <= c.bottom;
        ASSERT_EQ(At(p, x, y), in ? kRed : kBlue) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2 << " at "
                                                   << x << "," << y;
      }
  }
}

TEST_F(DrawTest, RectangleVerticesFollowThePixelOffsetRule) {
  GR_D3D_FlushBatch();
  GR_Draw_Rectangle(0, 0, 10, 10, false);
  const VertexTex* v = reinterpret_cast<const VertexTex*>(g_VertexBatch.memory);
  EXPECT_EQ(v[0].x, 0.0f);
  EXPECT_EQ(v[0].y, 0.0f);
  EXPECT_FLOAT_EQ(v[2].x, 11.01f);
  EXPECT_FLOAT_EQ(v[2].y, 11.01f);
  GR_D3D_FlushBatch();
  // The offset is added before the corners are ordered.
  GR_Draw_Rectangle(10, 10, 0, 0, true);
  v = reinterpret_cast<const VertexTex*>(g_VertexBatch.memory);
  EXPECT_EQ(v[0].x, 1.0f);
  EXPECT_FLOAT_EQ(v[2].x, 10.01f);
  GR_D3D_FlushBatch();
}

TEST_F(DrawTest, OutlinedShapesLeaveTheirInsideAlone) {
  GR_Draw_Rectangle(4, 4, 14, 12, true);
  GR_Draw_Circle(40, 24, 10, true);
  GR_Draw_Triangle(20, 30, 34, 30, 27, 44, true);
  const auto p = Pixels();
  EXPECT_EQ(At(p, 9, 8), kBlue);    // inside the rectangle
  EXPECT_EQ(At(p, 41, 25), kBlue);  // the circle's centre
  EXPECT_EQ(At(p, 27, 36), kBlue);  // inside the triangle
  int edge = 0;  // the top edge runs along the line between rows 3 and 4
  for (uint32_t x = 4; x <= 15; ++x) edge += At(p, x, 3) == kRed || At(p, x, 4) == kRed;
  EXPECT_GE(edge, 10);
  int rim = 0;
  for (uint32_t x = 28; x < 56; ++x) rim += At(p, x, 25) == kRed;
  EXPECT_GE(rim, 2);  // the circle crosses its middle row twice
  EXPECT_EQ(rim <= 6, true);
}

TEST_F(DrawTest, FilledShapesCoverTheirInside) {
  GR_Draw_Circle(20, 20, 8, false);
  GR_Draw_Ellipse(34, 4, 60, 14, false);
  GR_Draw_Triangle(2, 30, 20, 30, 2, 46, false);
  GR_Draw_RoundRect(36, 20, 60, 44, 10, 10, false);
  const auto p = Pixels();
  EXPECT_EQ(At(p, 21, 21), kRed);
  EXPECT_EQ(At(p, 21, 14), kRed);
  EXPECT_EQ(At(p, 12, 12), kBlue);  // outside the circle, inside its box
  EXPECT_EQ(At(p, 47, 9), kRed);
  EXPECT_EQ(At(p, 5, 33), kRed);
  EXPECT_EQ(At(p, 18, 44), kBlue);
  EXPECT_EQ(At(p, 48, 32), kRed);
  EXPECT_EQ(At(p, 37, 21), kBlue);  // a rounded corner
}

TEST_F(DrawTest, BlendingMixesWithTheTarget) {
  GR_Draw_SetAlpha(0.5f);
  GR_Draw_Rectangle(0, 0, 9, 9, false);
  GR_Draw_SetAlpha(1.0f);
  const auto p = Pixels();
  const uint32_t c = At(p, 4, 4);
  EXPECT_NEAR(int(c & 0xFF), 127, 1);
  EXPECT_EQ((c >> 8) & 0xFF, 0u);
  EXPECT_NEAR(int((c >> 16) & 0xFF), 128, 1);
  // Blending off: the colour replaces the target, alpha included.
  g_RenderStateManager.SetRenderState(eRS_BlendEnable, 0);
  GR_Draw_SetAlpha(0.5f);
  GR_Draw_Rectangle(20, 0, 29, 9, false);
  const auto q = Pixels();
  EXPECT_EQ(At(q, 24, 4), RGBA(255, 0, 0, 127));
  g_RenderStateManager.SetRenderState(eRS_BlendEnable, 1);
}

TEST_F(DrawTest, TheDrawColourStartsBlackAndIsWhiteAfterAGameEnd) {
  g_DrawState = DrawState();
  GR_Draw_Clear(kWhite);
  GR_Draw_Rectangle(0, 0, 3, 3, false);
  EXPECT_EQ(At(Pixels(), 1, 1), RGBA(0, 0, 0));
  GR_Draw_SetAlpha(0.25f);
  GR_DrawState_Reset();
  EXPECT_EQ(GR_Draw_GetColor(), 0xFFFFFFFFu);
  EXPECT_EQ(GR_Draw_GetAlpha(), 1.0f);
  GR_Draw_Clear(kBlue);
  GR_Draw_Rectangle(0, 0, 3, 3, false);
  EXPECT_EQ(At(Pixels(), 1, 1), kWhite);
}

TEST_F(DrawTest, ColourAndAlphaPacking) {
  GR_Draw_SetAlpha(0.5f);
  GR_Draw_SetColor(0x123456);
  EXPECT_EQ(GR_Draw_GetColor() & 0xFFFFFF, 0x123456u);
  EXPECT_EQ(GR_Draw_GetColor() >> 24, 127u);
  struct {
    float alpha;
    uint32_t byte;
  } alphas[] = {{-0.5f, 0}, {0, 0}, {0.5f, 127}, {1, 255}, {1.3f, 255}};
  for (auto& a : alphas) {
    GR_Draw_SetAlpha(a.alpha);
    EXPECT_EQ(GR_Draw_GetColor() >> 24, a.byte) << a.alpha;
  }
}

TEST_F(DrawTest, QuadCornerColours) {
  EXPECT_EQ(GR_Color_QuadCorners(0xFFFFFF, 1.3f)[0], 0xFFFFFFFFu);
  EXPECT_EQ(GR_Color_QuadCorners(0x0000FF, -0.5f)[3], 0x000000FFu);
  EXPECT_EQ(GR_Color_QuadCorners(0xFFFFFF, 0.5f)[2], 0x7FFFFFFFu);
  g_DrawState.cornerId = true;
  const uint32_t* c = GR_Color_QuadCorners(0x123457, 1.0f);
  EXPECT_EQ(c[0], 0xFF123456u);
  EXPECT_EQ(c[1], 0xFF123457u);
  EXPECT_EQ(c[2], 0xFF133456u);
  EXPECT_EQ(c[3], 0xFF133457u);
  c = GR_Color_QuadCorners(0xFFFFFF, 1.0f);
  EXPECT_EQ(c[0], 0xFFFEFFFEu);
  g_DrawState.cornerId = false;
}

// A draw that does not write its corners notes them: it leaves the white
// corners kept for later calls as working them out leaves them (alphas within
// the keep's tolerance of the kept one, past it, NaN, colours white or not).
TEST_F(DrawTest, NotingQuadCornersKeepsWhatWorkingThemOutKeeps) {
  const struct {
    uint32_t colour;
    float alpha;
  } calls[] = {{0xFFFFFF, 0.5f},      {0xFFFFFF, 0.50005f}, {0x00FF00, 0.25f}, {0xFFFFFF, 0.5002f},
               {0xFFFFFF, NAN},       {0xFFFFFFFF, 0.75f},  {0xFFFFFF, 0.7499f}, {0xFFFFFF, 1.0f},
               {0x12FFFFFF, 0.0f},    {0xFFFFFF, -0.00005f}};
  auto kept = [&](bool note) {
    g_DrawState = DrawState();
    std::vector<uint32_t> out;
    for (const auto& c : calls) {
      if (note)
        GR_Color_NoteQuadCorners(c.colour, c.alpha);
      else
        GR_Color_QuadCorners(c.colour, c.alpha);
      out.push_back(std::bit_cast<uint32_t>(g_DrawState.whiteAlpha));
      out.insert(out.end(), std::begin(g_DrawState.whitePlain), std::end(g_DrawState.whitePlain));
      out.insert(out.end(), std::begin(g_DrawState.whiteCorner), std::end(g_DrawState.whiteCorner));
    }
    return out;
  };
  const std::vector<uint32_t> worked = kept(false);
  EXPECT_EQ(kept(true), worked);
  EXPECT_NE(worked.front(), worked.back());
  g_DrawState = DrawState();
}

// The rim tables of a precision hold the same bits whether it is set the first
// time or again after others (the tables are kept per precision and copied in).
TEST_F(DrawTest, CircleTablesOfAPrecisionSetAgainAreTheSameBits) {
  auto expect = [](int32_t precision) {
    for (int32_t k = 0; k <= precision; ++k) {
      const float angle = static_cast<float>(2 * k) * 3.1415927f / static_cast<float>(precision);
      ASSERT_EQ(std::bit_cast<uint32_t>(g_CircleCos[k]), std::bit_cast<uint32_t>(std::cos(angle))) << precision << " " << k;
      ASSERT_EQ(std::bit_cast<uint32_t>(g_CircleSin[k]), std::bit_cast<uint32_t>(std::sin(angle))) << precision << " " << k;
    }
  };
  for (const int32_t precision : {24, 8, 24, 64, 4, 8, 12, 24, 64, 24}) {
    GR_Draw_SetCirclePrecision(precision);
    expect(precision);
  }
  for (int32_t precision = 64; precision >= 4; precision -= 4) {
    GR_Draw_SetCirclePrecision(precision);
    expect(precision);
  }
  GR_Draw_SetCirclePrecision(24);
}

TEST_F(DrawTest, CirclePrecisionAndVertexCounts) {
  struct {
    int32_t asked, got;
  } precisions[] = {{0, 4}, {2, 4}, {5, 4}, {7, 4}, {30, 28}, {63, 60}, {64, 64}, {65, 64}, {100, 64}};
  for (auto& p : precisions) {
    GR_Draw_SetCirclePrecision(p.asked);
    EXPECT_EQ(GR_Draw_GetCirclePrecision(), p.got) << p.asked;
  }
  GR_Draw_SetCirclePrecision(24);
  // A filled circle: its centre and rim points once, 24 triangles by index. The
  // last rim point (at the tables' 2pi) is the first again when the sums round
  // alike: at y = 1000 they do, at y = 0 the sine's 1.7e-7 shows.
  for (float y : {999.0f, -1.0f}) {
    GR_D3D_FlushBatch();
    GR_Draw_Circle(10, y, 5, false);
    EXPECT_EQ(g_VertexBatch.count, y > 0 ? 25 : 26) << y;
    EXPECT_EQ(g_VertexBatch.indexCount, 72) << y;
  }
  GR_D3D_FlushBatch();
  GR_Draw_Circle(10, 10, 5, true);
  EXPECT_EQ(g_VertexBatch.count, 25);
  const VertexPC* v = reinterpret_cast<const VertexPC*>(g_VertexBatch.memory);
  EXPECT_NEAR(v[24].x, v[0].x, 1e-4);
  EXPECT_NEAR(v[24].y, v[0].y, 1e-4);
  GR_D3D_FlushBatch();
  GR_Draw_RoundRect(0, 0, 20, 20, 5, 5, true);
  EXPECT_EQ(g_VertexBatch.count, 24 + 5);
  GR_D3D_FlushBatch();
  GR_Draw_RoundRect(0, 0, 20, 20, 5, 5, false);  // the last rim point is the first: 28 around the centre
  EXPECT_EQ(g_VertexBatch.count, 1 + 24 + 4);
  EXPECT_EQ(g_VertexBatch.indexCount, 3 * (24 + 4));
  GR_D3D_FlushBatch();
}

// The list of triangles a filled ellipse and a filled round rectangle stand for,
// three vertices each (centre, rim point i, rim point i + 1), worked out here as
// the draw routines work out their rims.
void EllipseAsList(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge) {
  const float ox = g_DrawState.pixelOffsetX, oy = g_DrawState.pixelOffsetY;
  x1 += ox, x2 += ox, y1 += oy, y2 += oy;
  const float rx = std::fabs(x1 - x2) / 2, ry = std::fabs(y1 - y2) / 2;
  const float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
  const int32_t P = g_DrawState.circlePrecision;
  VertexPC* v = GR_D3D_AllocVertsOf<VertexPC>(kPrimTriangleList, GR_D3D_WhitePixelTexture(), 3 * P);
  for (int32_t k = 0; k < P; ++k) {
    v[3 * k] = VertexPC{cx, cy, 0, centre};
    v[3 * k + 1] = VertexPC{cx + rx * g_CircleCos[k], cy + ry * g_CircleSin[k], 0, edge};
    v[3 * k + 2] = VertexPC{cx + rx * g_CircleCos[k + 1], cy + ry * g_CircleSin[k + 1], 0, edge};
  }
}

void RoundRectAsList(float x1, float y1, float x2, float y2, float rx, float ry, uint32_t centre, uint32_t edge) {
  const float ox = g_DrawState.pixelOffsetX, oy = g_DrawState.pixelOffsetY;
  x1 += ox, x2 += ox, y1 += oy, y2 += oy;
  const float w = std::fabs(x2 - x1), h = std::fabs(y2 - y1);
  rx = rx < w ? rx : w;
  ry = ry < h ? ry : h;
  const float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2, hx = w / 2 - rx / 2, hy = h / 2 - ry / 2;
  const int32_t P = g_DrawState.circlePrecision;
  const float corners[4][2] = {{cx + hx, cy + hy}, {cx - hx, cy + hy}, {cx - hx, cy - hy}, {cx + hx, cy - hy}};
  std::vector<std::array<float, 2>> rim;
  for (int32_t run = 0; run < 4; ++run)
    for (int32_t k = run * P / 4; k <= (run + 1) * P / 4; ++k)
      rim.push_back({corners[run][0] + rx * 0.5f * g_CircleCos[k], corners[run][1] + ry * 0.5f * g_CircleSin[k]});
  rim.push_back(rim[0]);
  const int32_t triangles = static_cast<int32_t>(rim.size()) - 1;
  VertexTex* v = GR_D3D_AllocVertsOf<VertexTex>(kPrimTriangleList, GR_D3D_WhitePixelTexture(), 3 * triangles);
  for (int32_t i = 0; i < triangles; ++i) {
    v[3 * i] = VertexTex{0, 0, centre, cx, cy, 0};
    v[3 * i + 1] = VertexTex{0, 0, edge, rim[i][0], rim[i][1], 0};
    v[3 * i + 2] = VertexTex{0, 0, edge, rim[i + 1][0], rim[i + 1][1], 0};
  }
}

// Filled circles, ellipses and round rectangles are written as shapes and drawn
// through indices with the pixels of the triangle lists they stand for, vertex
// for vertex: shapes at half alpha overlapping each other so that the order of
// the triangles shows, closing and not closing on their first rim point, in one
// batch with lines (another primitive) and wide lines (quads), or with the wide
// lines alone (triangles only: one stretch), at two precisions; the same device
// draws either way.
TEST_F(DrawTest, ShapesDrawThePixelsOfTheTriangleListsTheyStandFor) {
  bool lines = true;
  auto draw = [&](bool asLists) {
    GR_Draw_Clear(0xFF203040u);
    GR_D3D_FlushBatch();
    GR_D3D_AllocVerts(kPrimTriangleList, nullptr, kVertexFormatPC, 4000);  // room for one batch
    GR_D3D_UnallocVerts(4000);
    GR_D3D_FlushBatch();
    GR_Draw_SetAlpha(0.5f);
    for (int32_t precision : {24, 8}) {
      GR_Draw_SetCirclePrecision(precision);
      for (int i = 0; i < 6; ++i) {
        const float x = 6.25f + 9.5f * i, y = i % 2 ? -0.5f : 20.75f;  // centres at y = 0.5: not closing
        const uint32_t c = 0x80000000u | (0x3F << (i % 3 * 8)), e = 0x80FFFFFFu ^ (0xFF << (i % 3 * 8));
        if (asLists) {
          EllipseAsList(x - 8, y - 6, x + 8, y + 7.5f, c, e);
          EllipseAsList(x - 3, y + 12 - 3, x + 3, y + 12 + 3, e, e);
        } else {
          GR_Draw_EllipseColor(x - 8, y - 6, x + 8, y + 7.5f, c, e, false);
          GR_Draw_EllipseColor(x - 3, y + 12 - 3, x + 3, y + 12 + 3, e, e, false);
        }
        if (lines) GR_Draw_LineColor(x, 0, x + 20, 40, 0xFFFFFF, 0xFF00);
        GR_Draw_LineWidthColor(x, 40, x + 10, 30, 3, 0xFF, 0xFF0000);
      }
      if (asLists)
        RoundRectAsList(30, 20, 60.5f, 44, 12, 9, 0x80FF8000u, 0x8000FFFFu);
      else
        GR_Draw_RoundRectColor(30, 20, 60.5f, 44, 12, 9, 0x80FF8000u, 0x8000FFFFu, false);
    }
    GR_Draw_SetCirclePrecision(24);
    GR_Draw_SetAlpha(1.0f);
    GR_D3D_FlushBatch();
  };
  for (bool withLines : {true, false}) {
    lines = withLines;
    int32_t calls[2], vertices[2];
    std::vector<uint32_t> pixels[2];
    for (int asLists = 0; asLists < 2; ++asLists) {
      const int32_t c = g_VertexBatchStats.drawCalls, v = g_VertexBatchStats.frameVertices;
      draw(asLists == 1);
      calls[asLists] = g_VertexBatchStats.drawCalls - c;
      vertices[asLists] = g_VertexBatchStats.frameVertices - v;
      pixels[asLists] = Pixels();
    }
    EXPECT_EQ(calls[0], calls[1]) << "lines " << withLines;
    EXPECT_LT(vertices[0], vertices[1] / 2) << vertices[1];
    EXPECT_NE(At(pixels[1], 6, 21), At(pixels[1], 62, 2));  // something was drawn
    EXPECT_TRUE(pixels[0] == pixels[1]) << "lines " << withLines;
  }

}

// A shape is taken back whole, with its indices, by taking back any of it.
TEST_F(DrawTest, AShapeIsTakenBackWhole) {
  GR_D3D_FlushBatch();
  GR_D3D_AllocVerts(kPrimTriangleList, nullptr, kVertexFormatPC, 1000);  // room for one batch
  GR_D3D_UnallocVerts(1000);
  GR_D3D_FlushBatch();
  GR_Draw_Line(0, 0, 5, 5);
  GR_Draw_Circle(10, 999, 5, false);
  GR_Draw_Circle(10, 999, 5, false);
  ASSERT_EQ(g_VertexBatch.count, 2 + 25 + 25);
  ASSERT_EQ(g_VertexBatch.indexCount, 2 * 72);
  GR_D3D_UnallocVerts(1);
  EXPECT_EQ(g_VertexBatch.count, 2 + 25);
  EXPECT_EQ(g_VertexBatch.indexCount, 72);
  GR_D3D_UnallocVerts(0);
  EXPECT_EQ(g_VertexBatch.count, 2 + 25);
  GR_D3D_UnallocVerts(26);
  EXPECT_EQ(g_VertexBatch.count, 1);
  EXPECT_EQ(g_VertexBatch.indexCount, 0);
  EXPECT_EQ(g_VertexBatch.primitive, kPrimLineList);
  GR_D3D_FlushBatch();
}

// A path of lines, a row of circles and primitive vertices given in one call
// reserve, write, batch and count what the calls one by one do, also when the
// batch fills up on the way, and on a device that draws nothing.
TEST_F(DrawTest, ManyAtOnceDrawWhatTheCallsOneByOneDraw) {
  std::vector<double> xy;
  for (int i = 0; i < 361; ++i)
    xy.insert(xy.end(), {32.3 + 18 * std::cos(i * 0.0174), 23.9 + 20.7 * std::sin(i * 0.0174)});
  const int32_t n = static_cast<int32_t>(xy.size() / 2);
  struct Batch {
    std::vector<uint8_t> memory;
    std::vector<uint16_t> indices;
    std::vector<int32_t> runs;  // first, kind, primitive, first index of each
    int32_t count = 0, allocCalls = 0, drawCalls = 0, frameVertices = 0;
    std::vector<uint32_t> pixels;
    bool operator==(const Batch&) const = default;
  };
  auto mark = [](Batch& out) {
    const VertexBatch& b = g_VertexBatch;
    out.count += b.count;
    if (!b.drawsNothing) out.memory.insert(out.memory.end(), b.memory, b.memory + size_t(b.count) * b.stride);
    out.indices.insert(out.indices.end(), b.indices, b.indices + b.indexCount);
    for (int32_t r = 0; r < b.runCount; ++r)
      out.runs.insert(out.runs.end(), {b.runs[r].first, b.runs[r].kind, b.runs[r].primitive, b.runs[r].firstIndex});
  };
  // fill: lines drawn first, so that the batch is that near its end.
  auto draw = [&](bool atOnce, int32_t fill) {
    Batch out;
    GR_Draw_Clear(kBlue);
    GR_D3D_FlushBatch();
    // The batch memory at its largest, so that both ways start from the same room.
    GR_D3D_AllocVerts(kPrimTriangleList, nullptr, kVertexFormatTex, GR_D3D_GetMaxBatchVerts());
    GR_D3D_UnallocVerts(GR_D3D_GetMaxBatchVerts());
    GR_D3D_FlushBatch();
    const int32_t calls = g_VertexBatchStats.drawCalls, vertices = g_VertexBatchStats.frameVertices;
    const int32_t allocs = g_VertexBatchStats.allocCalls;
    GR_Draw_SetColor(0x20A0F0);
    GR_Draw_SetAlpha(0.75f);
    if (fill % 2) GR_Draw_Point(2, 2);  // an odd number of vertices before the path
    for (int32_t i = 0; i < fill; ++i) GR_Draw_Line(1, 1 + i % 7, 40, 3);
    if (atOnce) {
      GR_Draw_LinePath(4.5, 40.25, xy.data(), n);
    } else {
      float px = 4.5f, py = 40.25f;
      for (int32_t i = 0; i < n; ++i) {
        GR_Draw_Line(px, py, static_cast<float>(xy[2 * i]), static_cast<float>(xy[2 * i + 1]));
        px = static_cast<float>(xy[2 * i]);
        py = static_cast<float>(xy[2 * i + 1]);
      }
    }
    mark(out);
    GR_Draw_SetColor(0x30F020);
    if (atOnce) {
      GR_Draw_Circles(xy.data(), n, 2.5f, false);
    } else {
      for (int32_t i = 0; i < n; ++i)
        GR_Draw_Circle(static_cast<float>(xy[2 * i]), static_cast<float>(xy[2 * i + 1]), 2.5f, false);
    }
    mark(out);
    GR_Primitive_Begin(kPrimTriangleStrip, -1);
    if (atOnce) {
      GR_Primitive_Vertices(xy.data(), n);
    } else {
      for (int32_t i = 0; i < n; ++i)
        GR_Primitive_Vertex(static_cast<float>(xy[2 * i]), static_cast<float>(xy[2 * i + 1]));
    }
    GR_Primitive_End();
    mark(out);
    GR_D3D_FlushBatch();
    GR_Draw_SetAlpha(1.0f);
    out.allocCalls = g_VertexBatchStats.allocCalls - allocs;
    out.drawCalls = g_VertexBatchStats.drawCalls - calls;
    out.frameVertices = g_VertexBatchStats.frameVertices - vertices;
    if (!g_VertexBatch.drawsNothing) out.pixels = Pixels();
    return out;
  };
  draw(false, 0);
  const int32_t lines = g_VertexBatch.bytes / int32_t(sizeof(VertexPC)) / 2;  // the lines a batch holds
  for (bool nothing : {false, true}) {
    g_VertexBatch.drawsNothing = nothing;
    // An empty batch, one that fills up in the path (with no vertex left over
    // and with one), one that fills up with its last line and one that fills up
    // in the circles.
    for (int32_t fill : {0, lines - 100, lines - 101, lines - n, lines - n - 100}) {
      const Batch one = draw(false, fill), all = draw(true, fill);
      EXPECT_EQ(all.count, one.count) << fill;
      EXPECT_EQ(all.runs, one.runs) << fill;
      EXPECT_EQ(all.allocCalls, one.allocCalls) << fill;
      EXPECT_EQ(all.drawCalls, one.drawCalls) << fill;
      EXPECT_EQ(all.frameVertices, one.frameVertices) << fill;
      EXPECT_TRUE(all == one) << fill;
      if (!nothing) { EXPECT_NE(At(one.pixels, 50, 24), kBlue); }  // something was drawn
    }
  }
  g_VertexBatch.drawsNothing = false;
  // The script primitive's vertices stop at the 1001st either way.
  std::vector<uint8_t> kept[2];  // bytes: a colour read as a float may be a NaN
  for (int atOnce = 0; atOnce < 2; ++atOnce) {
    GR_Primitive_Begin(kPrimPointList, -1);
    for (int i = 0; i < 900; ++i) GR_Primitive_Vertex(1, 2);
    if (atOnce)
      GR_Primitive_Vertices(xy.data(), n);
    else
      for (int32_t i = 0; i < n; ++i)
        GR_Primitive_Vertex(static_cast<float>(xy[2 * i]), static_cast<float>(xy[2 * i + 1]));
    EXPECT_EQ(g_PrimitiveBuffer.count, 1001);
    const auto* bytes = reinterpret_cast<const uint8_t*>(g_PrimitiveBuffer.vertices);
    kept[atOnce].assign(bytes, bytes + sizeof g_PrimitiveBuffer.vertices);
  }
  EXPECT_TRUE(kept[0] == kept[1]);
}

TEST_F(DrawTest, HealthBarFillsItsShareInTheBlendedColour) {
  // Amount 25 with an unknown direction: the left quarter, half way from min to mid.
  GR_Draw_Healthbar(0, 0, 39, 9, 25, 0, 0x0000FF, 0x00FF00, 0xFF0000, 7, false, false);
  const auto p = Pixels();
  const uint32_t mixed = RGBA(128, 128, 0);  // 127.5 rounds to even
  EXPECT_EQ(At(p, 2, 4), mixed);
  EXPECT_EQ(At(p, 9, 4), mixed);
  EXPECT_EQ(At(p, 12, 4), kBlue);
  EXPECT_EQ(Colour_Merge(0x0000FF, 0x00FF00, 0.5f), 0x008080u);
}

TEST_F(DrawTest, WideLinesAndArrows) {
  GR_Draw_LineWidth(2, 10, 30, 10, 4);
  GR_Draw_Arrow(2, 30, 40, 30, 10);
  GR_D3D_FlushBatch();
  const int32_t before = g_VertexBatchStats.frameVertices;
  GR_Draw_LineWidth(5, 5, 5, 5, 3);  // zero length: nothing
  GR_Draw_Arrow(5, 5, 5, 5, 3);
  GR_D3D_FlushBatch();
  EXPECT_EQ(g_VertexBatchStats.frameVertices, before);
  const auto p = Pixels();
  EXPECT_EQ(At(p, 15, 10), kRed);
  EXPECT_EQ(At(p, 15, 6), kBlue);
  EXPECT_EQ(At(p, 38, 31), kRed);  // inside the head
}

TEST_F(DrawTest, ScriptPrimitives) {
  GR_Primitive_Begin(kPrimTriangleStrip, -1);
  GR_Primitive_VertexColor(0, 0, 0x00FF00, 1);
  GR_Primitive_VertexColor(10, 0, 0x00FF00, 1);
  GR_Primitive_VertexColor(0, 10, 0x00FF00, 1);
  GR_Primitive_VertexColor(10, 10, 0x00FF00, 1);
  GR_Primitive_End();
  EXPECT_EQ(At(Pixels(), 5, 5), RGBA(0, 255, 0));
  // At most 1001 vertices; a line strip of one vertex draws nothing.
  GR_Primitive_Begin(kPrimPointList, -1);
  for (int i = 0; i < 1100; ++i) GR_Primitive_Vertex(1, 1);
  EXPECT_EQ(g_PrimitiveBuffer.count, 1001);
  GR_Primitive_Begin(kPrimLineStrip, -1);
  GR_Primitive_Vertex(1, 1);
  GR_D3D_FlushBatch();
  GR_Primitive_End();
  EXPECT_EQ(g_VertexBatch.count, 0);
}

}  // namespace
