// The vertex batch, the device state layer, clears, the frame hooks and the 2D view.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "renderer_fixture.h"

namespace {

using rtest::RendererTest;
using rtest::RGBA;

VertexTex* Quad(Texture* t, float x, float y, float w, float h, uint32_t colour) {
  VertexTex* v = GR_D3D_AllocVertsOf<VertexTex>(kPrimTriangleList, t, 6);
  const float xs[6] = {x, x + w, x + w, x + w, x, x};
  const float ys[6] = {y, y, y + h, y + h, y + h, y};
  const float us[6] = {0, 1, 1, 1, 0, 0};
  const float vs[6] = {0, 0, 1, 1, 1, 0};
  for (int i = 0; i < 6; ++i) v[i] = VertexTex{us[i], vs[i], colour, xs[i], ys[i], 0};
  return v;
}

TEST_F(RendererTest, QuadsOfOneTextureShareADrawCallUntilAStateChanges) {
  Texture* t = GR_D3D_WhitePixelTexture();
  // A request that does not fit the batch memory submits the batch and grows the
  // memory: make room first.
  GR_D3D_AllocVerts(kPrimTriangleList, t, kVertexFormatTex, 1000);
  GR_D3D_UnallocVerts(1000);
  GR_D3D_FlushBatch();
  const int32_t before = g_VertexBatchStats.drawCalls;
  Quad(t, 0, 0, 4, 4, 0xFFFFFFFFu);
  Quad(t, 8, 0, 4, 4, 0xFFFFFFFFu);
  EXPECT_EQ(g_VertexBatch.count, 12);
  GR_D3D_FlushBatch();
  EXPECT_EQ(g_VertexBatchStats.drawCalls - before, 1);

  Quad(t, 0, 0, 4, 4, 0xFFFFFFFFu);
  g_RenderStateManager.SetRenderState(eRS_ColourWriteMask, 7);
  Quad(t, 8, 0, 4, 4, 0xFFFFFFFFu);
  GR_D3D_FlushBatch();
  EXPECT_EQ(g_VertexBatchStats.drawCalls - before, 3);
  // The new mask reached the device layer with the flush of the first quad.
  EXPECT_EQ(g_GR_D3D_Desc.colourWriteMask, 7u);
  g_RenderStateManager.SetRenderState(eRS_ColourWriteMask, 15);
}

TEST_F(RendererTest, StripsAndFansAreNeverExtended) {
  Texture* t = GR_D3D_WhitePixelTexture();
  for (int32_t kind : {kPrimLineStrip, kPrimTriangleStrip, kPrimTriangleFan}) {
    GR_D3D_FlushBatch();
    const int32_t before = g_VertexBatchStats.drawCalls;
    GR_D3D_AllocVertsOf<VertexPC>(kind, t, 4);
    GR_D3D_AllocVertsOf<VertexPC>(kind, t, 4);
    EXPECT_EQ(g_VertexBatch.count, 4) << kind;
    EXPECT_EQ(g_VertexBatchStats.drawCalls - before, 1) << kind;
    GR_D3D_UnallocVerts(4);
  }
}

TEST_F(RendererTest, AFanOfFiveIsDrawnAsNineListVertices) {
  GR_D3D_FlushBatch();
  const int32_t before = g_VertexBatchStats.frameVertices;
  VertexPC* v = GR_D3D_AllocVertsOf<VertexPC>(kPrimTriangleFan, nullptr, 5);
  for (int i = 0; i < 5; ++i) v[i] = VertexPC{float(i), 0, 0, 0xFF000000u};
  GR_D3D_FlushBatch();
  EXPECT_EQ(g_VertexBatchStats.frameVertices - before, 9);
  // A fan of two vertices has no triangle: nothing is drawn.
  GR_D3D_AllocVertsOf<VertexPC>(kPrimTriangleFan, nullptr, 2);
  GR_D3D_FlushBatch();
  EXPECT_EQ(g_VertexBatchStats.frameVertices - before, 9);
}

// Quads in each corner order and the list vertices they stand for. The corners
// are those of a skewed quad with a colour each, so that a quad split along the
// wrong diagonal, or a corner out of place, shows in the pixels.
struct QuadOrderCase {
  QuadOrder order;
  int corners[4];  // the quad's corners (0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left) in this order
  int list[6];     // the six list vertices, as indices of the four written
};
const QuadOrderCase kQuadOrders[] = {
    {kQuadAround, {0, 1, 2, 3}, {0, 1, 2, 2, 3, 0}},
    {kQuadRows, {0, 1, 3, 2}, {0, 1, 2, 2, 1, 3}},
    {kQuadFan, {0, 1, 2, 3}, {0, 1, 2, 0, 2, 3}},
};

void SkewedQuad(VertexTex* out, const int corners[4], float x, float y) {
  const VertexTex c[4] = {{0, 0, 0xFF0000FFu, x + 2, y + 1, 0}, {1, 0, 0xFF00FF00u, x + 19, y + 4, 0},
                          {1, 1, 0xFFFF0000u, x + 17, y + 21, 0}, {0, 1, 0xFFFFFFFFu, x + 1, y + 15, 0}};
  for (int k = 0; k < 4; ++k) out[k] = c[corners[k]];
}

// Draws quads at three places, as quads or as list vertices, in one batch.
void DrawSkewedQuads(const QuadOrderCase& c, bool asQuads) {
  Texture* t = GR_D3D_WhitePixelTexture();
  for (float x : {0.0f, 22.0f, 40.0f}) {
    VertexTex q[4];
    SkewedQuad(q, c.corners, x, x / 2);
    if (asQuads) {
      std::copy(q, q + 4, GR_D3D_AllocQuadsOf<VertexTex>(t, 1, c.order));
    } else {
      VertexTex* v = GR_D3D_AllocVertsOf<VertexTex>(kPrimTriangleList, t, 6);
      for (int k = 0; k < 6; ++k) v[k] = q[c.list[k]];
    }
  }
}

TEST_F(RendererTest, QuadsAreDrawnIndexedWithThePixelsOfTheirListVertices) {
  for (const QuadOrderCase& c : kQuadOrders) {
    GR_Draw_Clear(0xFF000000u);
    DrawSkewedQuads(c, false);
    const auto want = Pixels();
    EXPECT_NE(At(want, 10, 8), At(want, 63, 0));

    GR_Draw_Clear(0xFF000000u);
    GR_D3D_FlushBatch();
    const int32_t calls = g_VertexBatchStats.drawCalls, vertices = g_VertexBatchStats.frameVertices;
    const uint64_t indexed = GR_D3D_Context->DrawCallCount();
    DrawSkewedQuads(c, true);
    EXPECT_EQ(g_VertexBatch.count, 12);
    const auto got = Pixels();
    EXPECT_EQ(g_VertexBatchStats.drawCalls - calls, 1) << c.order;
    EXPECT_EQ(g_VertexBatchStats.frameVertices - vertices, 12) << c.order;  // four a quad
    EXPECT_GE(GR_D3D_Context->DrawCallCount(), indexed + 1);
    EXPECT_TRUE(got == want) << "corner order " << c.order;
  }
}

// Quads among list vertices, or quads of two orders, stay in the one batch and
// are drawn as the list they stand for.
TEST_F(RendererTest, AMixedBatchIsDrawnAsOneListOfTheSameTriangles) {
  Texture* t = GR_D3D_WhitePixelTexture();
  auto draw = [&](bool asQuads) {
    for (int i = 0; i < 3; ++i) {
      const QuadOrderCase& c = kQuadOrders[i];
      VertexTex q[4];
      SkewedQuad(q, c.corners, float(i * 20), float(i * 10));
      if (asQuads) {
        std::copy(q, q + 4, GR_D3D_AllocQuadsOf<VertexTex>(t, 1, c.order));
      } else {
        VertexTex* v = GR_D3D_AllocVertsOf<VertexTex>(kPrimTriangleList, t, 6);
        for (int k = 0; k < 6; ++k) v[k] = q[c.list[k]];
      }
      VertexTex* tri = GR_D3D_AllocVertsOf<VertexTex>(kPrimTriangleList, t, 3);
      tri[0] = VertexTex{0, 0, 0xFF00FFFFu, float(i * 20 + 10), 40, 0};
      tri[1] = VertexTex{0, 0, 0xFF00FFFFu, float(i * 20 + 20), 47, 0};
      tri[2] = VertexTex{0, 0, 0xFFFF00FFu, float(i * 20 + 3), 46, 0};
    }
  };
  GR_Draw_Clear(0xFF000000u);
  draw(false);
  const auto want = Pixels();
  GR_Draw_Clear(0xFF000000u);
  GR_D3D_FlushBatch();
  const int32_t calls = g_VertexBatchStats.drawCalls, vertices = g_VertexBatchStats.frameVertices;
  draw(true);
  EXPECT_EQ(g_VertexBatch.count, 3 * (4 + 3));
  const auto got = Pixels();
  EXPECT_EQ(g_VertexBatchStats.drawCalls - calls, 1);
  EXPECT_EQ(g_VertexBatchStats.frameVertices - vertices, 3 * (6 + 3));
  EXPECT_TRUE(got == want);
}

// Points, lines, triangles and quads written in turn, overlapping with half
// alpha so that the order of drawing shows: one batch, a device draw per stretch
// of one primitive, and the pixels of a batch flushed for each piece.
// A batch of all-white textured vertices is drawn with the pair that leaves the
// colour out, with the same pixels as the pair that multiplies by it: texels of
// every alpha blended over a background, stretched and not, as quads and as list
// vertices. One vertex of another colour (off the target) keeps the usual pair.
TEST_F(RendererTest, AllWhiteTexturedBatchesDrawTheSamePixelsWithoutTheColour) {
  uint32_t texels[64];
  for (uint32_t i = 0; i < 64; ++i) texels[i] = RGBA(i * 4, 255 - i * 3, (i * 37) & 0xff, (i * 53) & 0xff);
  Texture* t = GR_D3D_CreateTextureFromPixels(texels, sizeof texels, 8, 8, nullptr, kTexFmtRGBA8);
  ASSERT_NE(t, nullptr);
  auto draw = [&](bool oneOther) {
    GR_Draw_Clear(0xFF336699u);
    GR_D3D_FlushBatch();
    GR_D3D_AllocVertsOf<VertexTex>(kPrimTriangleList, t, 64);  // room for all of it in one batch
    GR_D3D_UnallocVerts(64);
    VertexTex* q = GR_D3D_AllocQuadsOf<VertexTex>(t, 2, kQuadAround);
    const VertexTex quads[8] = {{0, 0, 0xFFFFFFFFu, 1, 1, 0},   {1, 0, 0xFFFFFFFFu, 9, 1, 0},
                                {1, 1, 0xFFFFFFFFu, 9, 9, 0},   {0, 1, 0xFFFFFFFFu, 1, 9, 0},
                                {0, 0, 0xFFFFFFFFu, 12, 3, 0},  {1, 0, 0xFFFFFFFFu, 40, 5, 0},
                                {1, 1, 0xFFFFFFFFu, 38, 30, 0}, {0, 1, 0xFFFFFFFFu, 13, 27, 0}};
    std::copy(quads, quads + 8, q);
    Quad(t, 42, 20, 17, 23, 0xFFFFFFFFu);
    if (oneOther) Quad(t, -40, -40, 8, 8, 0xFEFFFFFFu);
    GR_D3D_FlushBatch();
  };
  draw(true);
  EXPECT_EQ(g_VertexBatchStats.whiteBatches, 0);
  const auto want = Pixels();
  EXPECT_NE(At(want, 4, 4), At(want, 60, 40));
  draw(false);
  EXPECT_EQ(g_VertexBatchStats.whiteBatches, 1);
  EXPECT_TRUE(Pixels() == want);
  // With fog on the usual pair draws it (the fog needs what it leaves out).
  GR_D3D_SetRenderState(eRS_FogEnable, 1);
  const int32_t before = g_VertexBatchStats.whiteBatches;
  draw(false);
  EXPECT_EQ(g_VertexBatchStats.whiteBatches, before);
  GR_D3D_SetRenderState(eRS_FogEnable, 0);
  GR_D3D_FreeTexture(t);
}

TEST_F(RendererTest, ListsOfDifferentPrimitivesShareABatchAndKeepTheirOrder) {
  Texture* t = GR_D3D_WhitePixelTexture();
  const uint32_t colours[3] = {0x80FF4020u, 0x8020FF40u, 0x804020FFu};
  // Each piece: its primitive (0 for a quad) and how many of it.
  struct Piece {
    int32_t primitive, count;
  };
  const Piece pieces[] = {{kPrimLineList, 3}, {kPrimTriangleList, 2}, {kPrimLineList, 1}, {kPrimPointList, 5},
                          {0, 2},             {kPrimTriangleList, 1}, {kPrimLineList, 2}, {kPrimPointList, 1},
                          {kPrimTriangleList, 3}};
  auto draw = [&](bool flushEach) {
    int32_t k = 0;
    for (const Piece& p : pieces) {
      for (int32_t i = 0; i < p.count; ++i, ++k) {
        const float x = float((k * 13) % 50), y = float((k * 7) % 40);
        const uint32_t c = colours[k % 3];
        if (p.primitive == kPrimPointList) {
          *GR_D3D_AllocVertsOf<VertexPC>(kPrimPointList, t, 1) = VertexPC{x + 0.5f, y + 0.5f, 0, c};
        } else if (p.primitive == kPrimLineList) {
          VertexPC* v = GR_D3D_AllocVertsOf<VertexPC>(kPrimLineList, t, 2);
          v[0] = VertexPC{x, y, 0, c};
          v[1] = VertexPC{x + 30, y + 17, 0, c};
        } else if (p.primitive == kPrimTriangleList) {
          VertexPC* v = GR_D3D_AllocVertsOf<VertexPC>(kPrimTriangleList, t, 3);
          v[0] = VertexPC{x, y, 0, c};
          v[1] = VertexPC{x + 25, y + 3, 0, c};
          v[2] = VertexPC{x + 6, y + 22, 0, c};
        } else {
          VertexPC* v = GR_D3D_AllocQuadsOf<VertexPC>(t, 1, kQuadRows);
          v[0] = VertexPC{x, y, 0, c};
          v[1] = VertexPC{x + 14, y, 0, c};
          v[2] = VertexPC{x, y + 11, 0, c};
          v[3] = VertexPC{x + 14, y + 11, 0, c};
        }
      }
      if (flushEach) GR_D3D_FlushBatch();
    }
  };
  GR_Draw_Clear(0xFF000000u);
  draw(true);
  const auto want = Pixels();
  GR_Draw_Clear(0xFF000000u);
  // Room in the batch memory first (a request that does not fit submits the batch).
  GR_D3D_AllocVerts(kPrimTriangleList, t, kVertexFormatPC, 1000);
  GR_D3D_UnallocVerts(1000);
  GR_D3D_FlushBatch();
  const int32_t calls = g_VertexBatchStats.drawCalls, vertices = g_VertexBatchStats.frameVertices;
  const uint64_t deviceCalls = GR_D3D_Context->DrawCallCount();
  draw(false);
  EXPECT_EQ(g_VertexBatch.count, 3 * 2 + 2 * 3 + 2 + 5 + 2 * 4 + 3 + 2 * 2 + 1 + 3 * 3);
  const auto got = Pixels();
  // The quads and the triangles around them are one stretch: 8 draws.
  EXPECT_EQ(g_VertexBatchStats.drawCalls - calls, 8);
  EXPECT_EQ(GR_D3D_Context->DrawCallCount() - deviceCalls, 8u);
  EXPECT_EQ(g_VertexBatchStats.frameVertices - vertices, 3 * 2 + 2 * 3 + 2 + 5 + 2 * 6 + 3 + 2 * 2 + 1 + 3 * 3);
  EXPECT_TRUE(got == want);
  EXPECT_NE(At(want, 0, 0), At(want, 20, 10));  // something was drawn

  // Taken back across a change of primitive: what is left is drawn as written.
  GR_Draw_Clear(0xFF000000u);
  VertexPC* line = GR_D3D_AllocVertsOf<VertexPC>(kPrimLineList, t, 2);
  line[0] = VertexPC{0, 5.5f, 0, 0xFFFFFFFFu};
  line[1] = VertexPC{40, 5.5f, 0, 0xFFFFFFFFu};
  GR_D3D_AllocVertsOf<VertexPC>(kPrimTriangleList, t, 3);
  GR_D3D_UnallocVerts(3);
  EXPECT_EQ(g_VertexBatch.primitive, kPrimLineList);
  VertexPC* more = GR_D3D_AllocVertsOf<VertexPC>(kPrimLineList, t, 2);
  more[0] = VertexPC{0, 9.5f, 0, 0xFFFFFFFFu};
  more[1] = VertexPC{40, 9.5f, 0, 0xFFFFFFFFu};
  const uint64_t before = GR_D3D_Context->DrawCallCount();
  const auto lines = Pixels();
  EXPECT_EQ(GR_D3D_Context->DrawCallCount() - before, 1u);
  EXPECT_EQ(At(lines, 20, 5), 0xFFFFFFFFu);
  EXPECT_EQ(At(lines, 20, 9), 0xFFFFFFFFu);
  EXPECT_EQ(At(lines, 20, 7), 0xFF000000u);
}

// Output kept instead of drawn, then drawn by handle, gives the pixels of the
// drawing itself: points, lines, triangles, quads in two corner orders, a fan,
// a strip, filled circles (shapes) and an outline, with half alpha so that order
// shows; drawn twice, and again after the device's batch objects were made anew.
// A texture other than the white pixel leaves it unusable.
TEST_F(RendererTest, KeptOutputDrawsThePixelsOfItsDrawing) {
  Texture* t = GR_D3D_WhitePixelTexture();
  auto draw = [&] {
    for (int k = 0; k < 12; ++k) {
      const float x = float((k * 13) % 50), y = float((k * 7) % 40);
      const uint32_t c = 0x80000000u | (0x00FF4020u >> (k % 3) * 4) | uint32_t(k * 17);
      switch (k % 6) {
        case 0: *GR_D3D_AllocVertsOf<VertexPC>(kPrimPointList, t, 1) = VertexPC{x + 0.5f, y + 0.5f, 0, c}; break;
        case 1: {
          VertexPC* v = GR_D3D_AllocVertsOf<VertexPC>(kPrimLineList, t, 2);
          v[0] = VertexPC{x, y, 0, c};
          v[1] = VertexPC{x + 30, y + 17, 0, c};
          break;
        }
        case 2: {
          VertexPC* v = GR_D3D_AllocQuadsOf<VertexPC>(t, 1, k % 4 == 0 ? kQuadRows : kQuadAround);
          v[0] = VertexPC{x, y, 0, c};
          v[1] = VertexPC{x + 14, y + 2, 0, c};
          v[2] = VertexPC{x + 13, y + 11, 0, c};
          v[3] = VertexPC{x - 1, y + 12, 0, c};
          break;
        }
        case 3: {
          VertexPC* v = GR_D3D_AllocVertsOf<VertexPC>(kPrimTriangleFan, t, 5);
          for (int i = 0; i < 5; ++i) v[i] = VertexPC{x + 9 * std::cos(i * 1.3f), y + 9 * std::sin(i * 1.3f), 0, c};
          break;
        }
        case 4: GR_Draw_CircleColor(x + 5, y + 5, 7.5f, c, c ^ 0x00FFFFFFu, false); break;
        default: {
          VertexPC* v = GR_D3D_AllocVertsOf<VertexPC>(kPrimTriangleStrip, t, 4);
          for (int i = 0; i < 4; ++i) v[i] = VertexPC{x + 6 * i, y + (i % 2) * 8, 0, c};
          GR_Draw_CircleColor(x, y, 5, c, c, true);
        }
      }
    }
  };
  GR_Draw_Clear(0xFF000000u);
  draw();
  const auto want = Pixels();
  EXPECT_NE(At(want, 0, 0), At(want, 20, 10));  // something was drawn

  KeptBatch kept;
  GR_Draw_Clear(0xFF000000u);
  const auto cleared = Pixels();
  const int32_t calls = g_VertexBatchStats.drawCalls;
  GR_D3D_BeginKeeping(&kept);
  draw();
  GR_D3D_EndKeeping();
  EXPECT_EQ(g_VertexBatchStats.drawCalls, calls) << "kept, not drawn";
  EXPECT_TRUE(Pixels() == cleared);
  ASSERT_TRUE(GR_D3D_KeptUsable(kept));
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    if (round == 2) GR_D3D_CreateBuiltinInputLayouts();  // the batch's device objects made anew
    GR_Draw_Clear(0xFF000000u);
    GR_D3D_DrawKept(kept);
    EXPECT_TRUE(Pixels() == want);
  }

  GR_D3D_BeginKeeping(&kept);
  Quad(nullptr, 0, 0, 4, 4, 0xFFFFFFFFu);
  GR_D3D_EndKeeping();
  EXPECT_TRUE(GR_D3D_KeptUsable(kept));
  Texture* other = GR_D3D_CreateTextureFromPixels(&want[0], 4, 1, 1, nullptr, kTexFmtRGBA8);
  GR_D3D_BeginKeeping(&kept);
  Quad(other, 0, 0, 4, 4, 0xFFFFFFFFu);
  GR_D3D_EndKeeping();
  EXPECT_FALSE(GR_D3D_KeptUsable(kept));
  GR_D3D_FreeTexture(other);
  GR_D3D_FreeKept(kept);
  EXPECT_TRUE(kept.draws.empty());
}

TEST_F(RendererTest, QuadsTakenBackLeaveTheRestOfTheBatchAsItWas) {
  Texture* t = GR_D3D_WhitePixelTexture();
  struct {
    int32_t reserved, returned;  // quads
    bool listAfter;              // three list vertices requested afterwards
    int32_t drawn;               // vertices submitted
  } cases[] = {
      {5, 3, false, 2 * 4},      // quads alone: four a quad
      {5, 3, true, 2 * 6 + 3},   // then list vertices: expanded
      {2, 2, true, 3},           // every quad taken back: a plain list
  };
  for (const auto& c : cases) {
    GR_D3D_FlushBatch();
    const int32_t vertices = g_VertexBatchStats.frameVertices;
    std::memset(GR_D3D_AllocQuadsOf<VertexTex>(t, c.reserved, kQuadRows), 0, size_t(c.reserved) * 4 * sizeof(VertexTex));
    GR_D3D_UnallocVerts(c.returned * 4);
    if (c.listAfter) std::memset(GR_D3D_AllocVertsOf<VertexTex>(kPrimTriangleList, t, 3), 0, 3 * sizeof(VertexTex));
    GR_D3D_FlushBatch();
    EXPECT_EQ(g_VertexBatchStats.frameVertices - vertices, c.drawn) << c.reserved << " " << c.listAfter;
  }
  // More quads than the index buffer covers are drawn as list vertices.
  GR_D3D_FlushBatch();
  const int32_t vertices = g_VertexBatchStats.frameVertices;
  const int32_t many = GR_D3D_GetMaxIndexedQuads() + 1;
  std::memset(GR_D3D_AllocQuadsOf<VertexPC>(t, many, kQuadAround), 0, size_t(many) * 4 * sizeof(VertexPC));
  GR_D3D_FlushBatch();
  EXPECT_EQ(g_VertexBatchStats.frameVertices - vertices, many * 6);
}

TEST_F(RendererTest, ALargeRequestGrowsTheMemoryAndGetsARingBufferOfItsOwn) {
  GR_D3D_FlushBatch();
  const int32_t buffers = g_VertexBatchStats.ringBuffers;
  void* p = GR_D3D_AllocVerts(kPrimTriangleList, nullptr, kVertexFormatTex, 40000);
  ASSERT_NE(p, nullptr);
  std::memset(p, 0, 40000 * 24);
  EXPECT_GE(g_VertexBatch.bytes, 40000 * 24);
  EXPECT_EQ(g_VertexBatch.bytes & (g_VertexBatch.bytes - 1), 0);  // a power of two
  GR_D3D_FlushBatch();
  EXPECT_EQ(g_VertexBatchStats.ringBuffers, buffers + 1);
}

TEST_F(RendererTest, AnUnknownFormatIsLoggedAndCountsOneByte) {
  GR_D3D_AllocVerts(kPrimPointList, nullptr, 0x1000005, 3);
  EXPECT_EQ(g_VertexBatch.stride, 1u);
  EXPECT_NE(Console().find("Invalid vertex format: 0x1000005\n"), std::string::npos);
  GR_D3D_UnallocVerts(3);
}

TEST_F(RendererTest, StateDescriptionsMarkOnlyTheirGroup) {
  GR_D3D_FlushBatch();
  GR_D3D_CommitStates(true);
  ASSERT_EQ(g_GR_D3D_States.dirty, 0u);
  struct {
    uint32_t id, value, dirty;
  } cases[] = {
      {18, 0x42c80000u, kDirtyFog},  // fog end only: the fog buffer
      {13, 1, kDirtyFog | kDirtyPixelConstants},
      {6, 2, kDirtyBlend},
      {9, 3, kDirtyDepthStencil},
      {8, 1, kDirtyRasterizer},
      {10, 9, kDirtyPixelConstants},
      {33, 1, 0},  // no field
  };
  for (auto& c : cases) {
    GR_D3D_SetRenderState(c.id, c.value);
    EXPECT_EQ(g_GR_D3D_States.dirty, c.dirty) << c.id;
    g_GR_D3D_States.dirty = 0;
  }
  g_RenderStateManager.ForceApplyAll();
}

TEST_F(RendererTest, FogScaleIsOneWhenTheRangeIsEmpty) {
  uint8_t b[16];
  g_GR_D3D_Desc.fogStart = 5.0f;
  g_GR_D3D_Desc.fogEnd = 5.0f;
  GR_D3D_FillFogBuffer(b);
  float scale;
  std::memcpy(&scale, b + 12, 4);
  EXPECT_EQ(scale, 1.0f);
  g_GR_D3D_Desc.fogEnd = 9.0f;
  GR_D3D_FillFogBuffer(b);
  std::memcpy(&scale, b + 12, 4);
  EXPECT_EQ(scale, 0.25f);
}

// A buffer's bytes, read back through a staging copy.
std::vector<uint8_t> BufferBytes(gpu::Buffer* b) {
  std::vector<uint8_t> out;
  if (b == nullptr) return out;
  gpu::BufferDesc d;
  b->GetDesc(&d);
  d.usage = gpu::Usage::Staging;
  d.bindFlags = 0;
  d.cpuAccessFlags = gpu::kCpuAccessRead;
  gpu::Buffer* staging = nullptr;
  EXPECT_EQ(GR_D3D_Device->CreateBuffer(&d, nullptr, &staging), gpu::kOk);
  if (staging == nullptr) return out;
  GR_D3D_Context->CopyResource(staging, b);
  gpu::MappedSubresource m;
  EXPECT_EQ(GR_D3D_Context->Map(staging, 0, gpu::MapType::Read, 0, &m), gpu::kOk);
  out.assign(static_cast<uint8_t*>(m.data), static_cast<uint8_t*>(m.data) + d.byteWidth);
  GR_D3D_Context->Unmap(staging, 0);
  staging->Release();
  return out;
}

// The fog and pixel buffers hold what the states say after each commit: states
// switched and put back between commits (the same bytes again, left in place),
// changed, and committed again after the state objects were released and the
// buffers made anew.
TEST_F(RendererTest, TheFogAndPixelBuffersHoldTheStatesAsCommitted) {
  struct Step {
    const char* name;
    bool fog, alphaTest;
    uint32_t fogColour;
    bool release;  // the state objects released first
  } steps[] = {
      {"fog on", true, false, 0x336699, false},
      {"fog off", false, false, 0x336699, false},
      {"fog on again", true, false, 0x336699, false},
      {"another fog colour", true, false, 0x112233, false},
      {"alpha test too", true, true, 0x112233, false},
      {"the same after a release", true, true, 0x112233, true},
      {"fog off after a release", false, true, 0x112233, true},
      {"fog off again", false, true, 0x112233, false},
  };
  for (const Step& s : steps) {
    if (s.release) GR_D3D_ReleaseStateObjects();
    // Switched the other way and back without a commit between: marked, not changed.
    GR_D3D_SetRenderState(eRS_FogEnable, s.fog ? 0 : 1);
    GR_D3D_SetRenderState(eRS_FogEnable, s.fog ? 1 : 0);
    GR_D3D_SetRenderState(eRS_AlphaTestEnable, s.alphaTest ? 1 : 0);
    GR_D3D_SetRenderState(eRS_FogColour, s.fogColour);
    GR_D3D_MarkStatesDirty(kDirtyFog | kDirtyPixelConstants);
    GR_D3D_CommitStates(true);
    uint8_t fog[16], pixel[32] = {};
    GR_D3D_FillFogBuffer(fog);
    GR_D3D_FillPixelBuffer(pixel);
    EXPECT_EQ(BufferBytes(g_GR_D3D_States.fog), std::vector<uint8_t>(fog, fog + 16)) << s.name;
    EXPECT_EQ(BufferBytes(g_GR_D3D_States.pixel), std::vector<uint8_t>(pixel, pixel + 32)) << s.name;
  }
  GR_D3D_SetRenderState(eRS_FogEnable, 0);
  GR_D3D_SetRenderState(eRS_AlphaTestEnable, 0);
  g_RenderStateManager.ForceApplyAll();
}

// The matrices buffer holds world, world x view and world x view x projection as
// multiplied from the three matrices, after each way of setting them.
TEST_F(RendererTest, TheMatricesBufferHoldsTheProductsOfTheMatricesAsSet) {
  auto expect = [](const char* step) {
    float view[16], projection[16], world[16], want[48], got[48];
    GR_D3D_GetMatrix(kMatrixView, view);
    GR_D3D_GetMatrix(kMatrixProjection, projection);
    GR_D3D_GetMatrix(kMatrixWorld, world);
    std::memcpy(want, world, 64);
    Matrix_Multiply(want + 16, world, view);
    Matrix_Multiply(want + 32, want + 16, projection);
    GR_D3D_FillMatricesBuffer(got);
    EXPECT_EQ(std::memcmp(want, got, sizeof want), 0) << step;
  };
  const float moved[16] = {0.5f, 0.25f, 0, 0, -0.25f, 0.5f, 0, 0, 0, 0, 1, 0, 13.3f, -7.1f, 0.5f, 1};
  const float spun[16] = {0.8f, -0.6f, 0, 0, 0.6f, 0.8f, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1};
  expect("the 2D view");
  GR_D3D_SetMatrix(kMatrixWorld, moved);
  expect("a world matrix");
  GR_D3D_SetView2D(10.5f, 3, 50, 40, 33);
  expect("a rotated view");
  GR_D3D_SetMatrix(kMatrixView, spun);
  expect("a view matrix");
  GR_D3D_SetMatrix(kMatrixProjection, moved);
  expect("a projection");
  GR_D3D_SetMatrices(spun, nullptr, nullptr);
  expect("the world alone of the three");
  GR_D3D_SetMatrices(nullptr, nullptr, spun);
  expect("the projection alone of the three");
  GR_D3D_ResetMatrices();
  expect("a reset");
  GR_D3D_SetView2D(0, 0, kWidth, kHeight, 0);
  expect("the 2D view again");
}

// A draw sets only what it does not find bound: after anything else bound in its
// place (another buffer in a built-in constant slot, no shaders, another
// primitive, no index buffer), the next draw binds its own again and draws the
// pixels the same draw drew before.
TEST_F(RendererTest, ADrawBindsAgainWhatAnotherBindingTookThePlaceOf) {
  gpu::BufferDesc d;
  d.byteWidth = 64;
  d.bindFlags = gpu::kBindConstantBuffer;
  gpu::Buffer* other = nullptr;
  ASSERT_EQ(GR_D3D_Device->CreateBuffer(&d, nullptr, &other), gpu::kOk);
  gpu::Context* ctx = GR_D3D_Context;
  struct Case {
    const char* name;
    std::function<void()> displace;
  } cases[] = {
      {"nothing else", [] {}},
      {"another fog buffer", [&] { ctx->VSSetConstantBuffers(1, 1, &other); }},
      {"another pixel buffer", [&] { ctx->PSSetConstantBuffers(0, 1, &other); }},
      {"another matrices buffer", [&] { ctx->VSSetConstantBuffers(0, 1, &other); }},
      {"no shaders, no layout",
       [&] {
         ctx->VSSetShader(nullptr);
         ctx->PSSetShader(nullptr);
         ctx->IASetInputLayout(nullptr);
       }},
      {"lines", [&] { ctx->IASetPrimitiveTopology(gpu::Topology::LineList); }},
      {"no index buffer", [&] { ctx->IASetIndexBuffer(nullptr, gpu::Format::Unknown, 0); }},
  };
  Texture* t = GR_D3D_WhitePixelTexture();
  // Quads through the index buffer with fog (the fog and pixel buffers in use), and
  // a list after them.
  auto draw = [&] {
    GR_Draw_Clear(0xFF000000u);
    GR_D3D_SetRenderState(eRS_FogEnable, 1);
    GR_D3D_SetRenderState(eRS_FogColour, 0xFF336699u);
    GR_D3D_SetRenderState(eRS_FogEnd, 0x447A0000u);  // 1000.0f
    const VertexTex q[4] = {{0, 0, 0xFF20C0F0u, 4, 4, 300}, {1, 0, 0xFF20C0F0u, 40, 6, 300},
                            {1, 1, 0xFF20C0F0u, 36, 30, 300}, {0, 1, 0xFF20C0F0u, 6, 26, 300}};
    std::copy(q, q + 4, GR_D3D_AllocQuadsOf<VertexTex>(t, 1, kQuadAround));
    GR_D3D_FlushBatch();
    GR_D3D_SetRenderState(eRS_FogEnable, 0);
    Quad(t, 30, 20, 20, 20, 0xFF4080FFu);
    return Pixels();
  };
  const std::vector<uint32_t> want = draw();
  EXPECT_NE(At(want, 20, 16), At(want, 60, 2));
  EXPECT_NE(At(want, 20, 16), At(want, 45, 35));
  for (const Case& c : cases) {
    c.displace();
    // The built-in buffers are bound again when their states change.
    GR_D3D_MarkStatesDirty(kDirtyMatrices | kDirtyFog | kDirtyPixelConstants);
    EXPECT_TRUE(draw() == want) << c.name;
    const gpu::Context::Bound& b = ctx->bound();
    EXPECT_EQ(b.constants[0][0], g_GR_D3D_States.matrices) << c.name;
    EXPECT_EQ(b.constants[0][1], g_GR_D3D_States.fog) << c.name;
    EXPECT_EQ(b.constants[1][0], g_GR_D3D_States.pixel) << c.name;
    EXPECT_NE(b.vs, nullptr) << c.name;
    EXPECT_NE(b.ps, nullptr) << c.name;
    EXPECT_NE(b.layout, nullptr) << c.name;
  }
  other->Release();
}

TEST_F(RendererTest, SamplerChangesWaitForATextureAtTheirStage) {
  GR_D3D_FlushBatch();
  GR_D3D_CommitStates(true);
  GR_D3D_SetSamplerState(5, eSS_MipFilter, 2);
  EXPECT_EQ(g_GR_D3D_States.dirty & (kDirtySampler0 << 5), 0u);
  GR_D3D_SetTexture(5, GR_D3D_WhiteTexture);
  EXPECT_NE(g_GR_D3D_States.dirty & (kDirtySampler0 << 5), 0u);
  GR_D3D_CommitStates(true);
  ASSERT_NE(g_GR_D3D_States.samplers[5], nullptr);
  gpu::SamplerDesc d;
  g_GR_D3D_States.samplers[5]->GetDesc(&d);
  EXPECT_EQ(d.filter, gpu::Filter::Anisotropic);  // whatever the two filters say
  GR_D3D_SetTexture(5, nullptr);
}

// A group marked dirty with the description its object was made from keeps that
// object; a changed field makes an object of the new description, and going
// back gives the first description again.
TEST_F(RendererTest, StateObjectsFollowTheirDescriptionsNotTheirMarks) {
  GR_D3D_FlushBatch();
  GR_D3D_SetTexture(5, GR_D3D_WhiteTexture);
  GR_D3D_CommitStates(true);
  gpu::SamplerState* sampler = g_GR_D3D_States.samplers[5];
  gpu::BlendState* blend = g_GR_D3D_States.blend;
  ASSERT_NE(sampler, nullptr);
  ASSERT_NE(blend, nullptr);
  gpu::SamplerDesc first;
  sampler->GetDesc(&first);
  const uint32_t mag = g_GR_D3D_Desc.magFilter[5], src = g_GR_D3D_Desc.srcBlend;
  GR_D3D_SetSamplerState(5, eSS_MagFilter, mag);
  GR_D3D_SetRenderState(6, src);
  ASSERT_NE(g_GR_D3D_States.dirty & (kDirtySampler0 << 5 | kDirtyBlend), 0u);
  GR_D3D_CommitStates(true);
  EXPECT_EQ(g_GR_D3D_States.samplers[5], sampler);
  EXPECT_EQ(g_GR_D3D_States.blend, blend);
  EXPECT_EQ(g_GR_D3D_States.dirty, 0u);

  struct {
    uint32_t state, value;
    gpu::Filter filter;
    gpu::AddressMode u, v;
    float lodBias;
  } cases[] = {
      {eSS_MagFilter, mag == 1 ? 0u : 1u, gpu::Filter(uint32_t(first.filter) ^ 0x4), first.addressU, first.addressV,
       first.mipLODBias},
      {eSS_AddressU, 1, first.filter, gpu::AddressMode::Clamp, first.addressV, first.mipLODBias},
      {eSS_AddressV, 1, first.filter, first.addressU, gpu::AddressMode::Clamp, first.mipLODBias},
      {eSS_MipLODBias, 0x3f800000u, first.filter, first.addressU, first.addressV, 1.0f},
  };
  for (const auto& c : cases) {
    uint32_t* field[] = {g_GR_D3D_Desc.magFilter, g_GR_D3D_Desc.minFilter, g_GR_D3D_Desc.addressU,
                         g_GR_D3D_Desc.addressV,  g_GR_D3D_Desc.mipFilter, g_GR_D3D_Desc.minLOD,
                         g_GR_D3D_Desc.maxLOD,    g_GR_D3D_Desc.lodBias,   g_GR_D3D_Desc.maxAnisotropy};
    const uint32_t old = field[c.state][5];
    GR_D3D_SetSamplerState(5, c.state, c.value);
    GR_D3D_CommitStates(true);
    gpu::SamplerDesc d;
    ASSERT_NE(g_GR_D3D_States.samplers[5], nullptr);
    g_GR_D3D_States.samplers[5]->GetDesc(&d);
    EXPECT_EQ(d.filter, c.filter) << c.state;
    EXPECT_EQ(d.addressU, c.u) << c.state;
    EXPECT_EQ(d.addressV, c.v) << c.state;
    EXPECT_EQ(d.mipLODBias, c.lodBias) << c.state;
    GR_D3D_SetSamplerState(5, c.state, old);
    GR_D3D_CommitStates(true);
    g_GR_D3D_States.samplers[5]->GetDesc(&d);
    EXPECT_EQ(std::memcmp(&d, &first, sizeof d), 0) << c.state;
  }

  GR_D3D_SetRenderState(6, src == 5 ? 6 : 5);
  GR_D3D_CommitStates(true);
  gpu::BlendDesc b;
  g_GR_D3D_States.blend->GetDesc(&b);
  EXPECT_EQ(b.renderTarget[0].srcBlend, gpu::Blend(src == 5 ? 6 : 5));
  GR_D3D_SetRenderState(6, src);
  GR_D3D_CommitStates(true);
  g_GR_D3D_States.blend->GetDesc(&b);
  EXPECT_EQ(b.renderTarget[0].srcBlend, gpu::Blend(GR_D3D_MapBlendFactor(src)));
  GR_D3D_SetTexture(5, nullptr);
  g_RenderStateManager.ForceApplyAll();
}

// Groups switched between more descriptions than the layer keeps objects of, and
// back: every commit leaves objects of the description the fields say, on the
// device of the moment (a new device after the old one is gone).
TEST_F(RendererTest, StateObjectsMadeLatelyAreTakenAgainForTheirDescriptions) {
  GR_D3D_FlushBatch();
  GR_D3D_SetTexture(2, GR_D3D_WhiteTexture);
  const GR_D3D_DescBlock saved = g_GR_D3D_Desc;
  struct Case {
    uint32_t src, dest, depthFunc, cull, addressU, lodBias;
  };
  std::vector<Case> cases;
  for (uint32_t i = 0; i < 12; ++i)
    cases.push_back({2 + i % 10, 2 + (i * 3) % 10, 1 + i % 8, i % 3, i % 2, 0x3f800000u * (i % 4 == 0) + i});
  auto check = [&](const Case& c, int round) {
    GR_D3D_SetRenderState(6, c.src);
    GR_D3D_SetRenderState(7, c.dest);
    GR_D3D_SetRenderState(9, c.depthFunc);
    GR_D3D_SetRenderState(8, c.cull);
    GR_D3D_SetSamplerState(2, eSS_AddressU, c.addressU);
    GR_D3D_SetSamplerState(2, eSS_MipLODBias, c.lodBias);
    GR_D3D_CommitStates(true);
    const GR_D3D_StateObjects& o = g_GR_D3D_States;
    ASSERT_TRUE(o.blend != nullptr && o.depthStencil != nullptr && o.rasterizer != nullptr && o.samplers[2] != nullptr);
    for (gpu::DeviceChild* child : std::initializer_list<gpu::DeviceChild*>{o.blend, o.depthStencil, o.rasterizer,
                                                                             o.samplers[2]})
      EXPECT_EQ(child->GetDevice(), GR_D3D_Device) << round;
    gpu::BlendDesc b;
    o.blend->GetDesc(&b);
    EXPECT_EQ(b.renderTarget[0].srcBlend, gpu::Blend(GR_D3D_MapBlendFactor(c.src))) << round << " " << c.src;
    EXPECT_EQ(b.renderTarget[0].destBlend, gpu::Blend(GR_D3D_MapBlendFactor(c.dest))) << round << " " << c.dest;
    gpu::DepthStencilDesc ds;
    o.depthStencil->GetDesc(&ds);
    EXPECT_EQ(ds.depthFunc, gpu::Comparison(GR_D3D_MapComparison(c.depthFunc))) << round;
    gpu::RasterizerDesc r;
    o.rasterizer->GetDesc(&r);
    EXPECT_EQ(r.cullMode, c.cull == 1 ? gpu::CullMode::Front : c.cull == 2 ? gpu::CullMode::Back : gpu::CullMode::None)
        << round;
    gpu::SamplerDesc sd;
    o.samplers[2]->GetDesc(&sd);
    EXPECT_EQ(sd.addressU, c.addressU != 0 ? gpu::AddressMode::Clamp : gpu::AddressMode::Wrap) << round;
    float bias;
    std::memcpy(&bias, &c.lodBias, 4);
    EXPECT_EQ(sd.mipLODBias, bias) << round;
  };
  // Forward and back over twelve descriptions, then a few again in a new order.
  for (int round = 0; round < 2; ++round)
    for (size_t i = 0; i < cases.size(); ++i) check(cases[round == 0 ? i : cases.size() - 1 - i], round);
  for (size_t i : {3u, 0u, 11u, 3u, 7u}) check(cases[i], 2);
  // A new device: what was kept belonged to the old one.
  GR_D3D_SetTexture(2, nullptr);
  End_Frame(false);
  GR_D3D_End();
  ASSERT_TRUE(GR_D3D_Init(nullptr, kWidth, kHeight, 0));
  ASSERT_TRUE(Start_Frame());
  GR_D3D_SetTexture(2, GR_D3D_WhiteTexture);
  for (size_t i : {3u, 0u}) check(cases[i], 3);
  GR_D3D_SetTexture(2, nullptr);
  g_GR_D3D_Desc = saved;
  g_RenderStateManager.ForceApplyAll();
}

TEST_F(RendererTest, Maps) {
  struct {
    uint32_t v, blend, alpha, op, cmp, stencil;
  } rows[] = {
      {0, 1, 1, 1, 8, 1}, {1, 1, 1, 3, 1, 1}, {2, 2, 2, 2, 2, 2},   {3, 3, 5, 4, 3, 3},
      {4, 4, 6, 5, 4, 4}, {5, 5, 5, 1, 5, 5}, {9, 9, 7, 1, 8, 1},   {10, 10, 8, 1, 8, 1},
      {12, 1, 1, 1, 8, 1}, {14, 14, 14, 1, 8, 1}, {16, 1, 1, 1, 8, 1},
  };
  for (auto& r : rows) {
    EXPECT_EQ(GR_D3D_MapBlendFactor(r.v), r.blend) << r.v;
    EXPECT_EQ(GR_D3D_MapAlphaBlendFactor(r.v), r.alpha) << r.v;
    EXPECT_EQ(GR_D3D_MapBlendOp(r.v), r.op) << r.v;
    EXPECT_EQ(GR_D3D_MapComparison(r.v), r.cmp) << r.v;
    EXPECT_EQ(GR_D3D_MapStencilOp(r.v), r.stencil) << r.v;
  }
}

TEST_F(RendererTest, AClearInsideASmallerViewportClearsOnlyThatRectangle) {
  GR_D3D_Clear(RGBA(0, 0, 255), 1.0f, 0, kClearColour);
  GR_D3D_SetViewPort(8, 4, 10, 6);
  GR_D3D_Clear(RGBA(0, 255, 0), 1.0f, 0, kClearColour);
  GR_D3D_SetViewPort(0, 0, kWidth, kHeight);
  const auto p = Pixels();
  EXPECT_EQ(At(p, 8, 4), RGBA(0, 255, 0));
  EXPECT_EQ(At(p, 17, 9), RGBA(0, 255, 0));
  EXPECT_EQ(At(p, 7, 4), RGBA(0, 0, 255));
  EXPECT_EQ(At(p, 18, 9), RGBA(0, 0, 255));
  EXPECT_EQ(At(p, 8, 10), RGBA(0, 0, 255));
  // The matrices came back.
  float view[16];
  GR_D3D_GetMatrix(kMatrixView, view);
  EXPECT_NE(view[12], 0.0f);
}

TEST_F(RendererTest, ViewportScissorAndDrawingSize) {
  GR_D3D_SetViewPort(2, 3, 20, 10);
  GR_D3D_SetScissor(5, 5, 1, 1);
  EXPECT_EQ(GR_D3D_GetViewPort().width, 20u);
  EXPECT_EQ(GR_D3D_GetScissor().x, 5u);
  GR_D3D_SetViewPort(1, 1, 30, 30);
  EXPECT_EQ(GR_D3D_GetScissor().x, 1u);
  EXPECT_EQ(GR_D3D_GetScissor().width, 30u);

  uint32_t w = 0, h = 0;
  GR_D3D_GetDrawingSize(&w, &h);
  float before[16];
  GR_D3D_GetMatrix(kMatrixView, before);
  GR_D3D_SetDrawingSize(w, h);  // the same size: nothing is touched
  EXPECT_EQ(GR_D3D_GetViewPort().x, 1u);
  GR_D3D_SetViewPort(0, 0, kWidth, kHeight);
}

TEST_F(RendererTest, ViewBounds) {
  GR_D3D_SetViewBounds(10, 20, 100, 50, 0);
  EXPECT_FLOAT_EQ(GR_D3D_ViewBounds.left, 10 - 0.999f);
  EXPECT_FLOAT_EQ(GR_D3D_ViewBounds.bottom, 70 + 0.999f);
  GR_D3D_SetViewBounds(0, 0, 100, 50, 90);
  EXPECT_NEAR(GR_D3D_ViewBounds.right - GR_D3D_ViewBounds.left, 50.0f, 1e-3);
  EXPECT_NEAR(GR_D3D_ViewBounds.bottom - GR_D3D_ViewBounds.top, 100.0f, 1e-3);
}

TEST_F(RendererTest, TheViewOfA2DViewIsFoundAgainFromItsMatrices) {
  GR_D3D_SetView2D(30, 40, 200, 100, 0);
  float view[16], projection[16];
  GR_D3D_GetMatrix(kMatrixView, view);
  GR_D3D_GetMatrix(kMatrixProjection, projection);
  GR_D3D_ViewRect = {};
  GR_D3D_ApplyViewFromMatrices(view, projection, nullptr, nullptr);
  EXPECT_NEAR(GR_D3D_ViewRect.x, 30, 1e-2);
  EXPECT_NEAR(GR_D3D_ViewRect.y, 40, 1e-2);
  EXPECT_NEAR(GR_D3D_ViewRect.width, 200, 1e-2);
  EXPECT_NEAR(GR_D3D_ViewRect.height, 100, 1e-2);
  GR_D3D_SetView2D(0, 0, kWidth, kHeight, 0);
}

TEST_F(RendererTest, FrameHooksOpenAndCloseTheFrameOnTheFrameTarget) {
  EXPECT_TRUE(GR_D3D_FrameOpen());
  EXPECT_EQ(GR_D3D_CurrentRenderTargets()->colour[0], GR_D3D_FrameTarget);
  Quad(GR_D3D_WhitePixelTexture(), 0, 0, 2, 2, 0xFFFFFFFFu);
  const uint64_t frame = g_VertexBatchStats.frame;
  EXPECT_TRUE(End_Frame(true));  // presents (no window: the copy only)
  EXPECT_FALSE(GR_D3D_FrameOpen());
  EXPECT_EQ(g_VertexBatchStats.frame, frame + 1);
  EXPECT_EQ(g_VertexBatch.primitive, kPrimNone);
  EXPECT_TRUE(Start_Frame());
}

}  // namespace
