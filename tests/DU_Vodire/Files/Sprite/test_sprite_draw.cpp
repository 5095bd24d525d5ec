// Sprite drawing on the offscreen driver: frames placed by their origin, scaled,
// rotated and mirrored, frame selection, the stretched, part, general, tiled and
// four-corner paths, nine-slice layouts, view culling, the instance's default
// draw, and the console line of a frame that cannot be drawn.
#include <array>
#include <cmath>
#include <vector>

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Debug/Profiler.h"
#include "DU_Vodire/Files/Graphics/Graphics_Texture.h"
#include "DU_Vodire/Files/Graphics_API/JPEG_Main.h"
#include "DU_Vodire/Files/Sprite/Sprite_DrawInLine.h"
#include "DU_Vodire/Platform/Instance.h"
#include "tests/DU_Vodire/Files/Graphics_API/DirectX11/renderer_fixture.h"
#include "tests/DU_Vodire/Files/Sprite/sprite_fixture.h"
#include "tests/common/test_values.h"
#include "tools/gamedata/TextureChunks.h"

namespace {

using rtest::RGBA;
using spritetest::MakeSprite;

const uint32_t kBlack = RGBA(0, 0, 0);
const uint32_t kRed = RGBA(255, 0, 0);
const uint32_t kGreen = RGBA(0, 255, 0);
const uint32_t kBlue = RGBA(0, 0, 255);
const uint32_t kWhite = RGBA(255, 255, 255);

class SpriteDraw : public rtest::RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    Image_InstallDecoders();
    GR_Texture_ClearTable();
    GR_D3D_SetInterpolation(false);
    GR_Draw_Clear(kBlack);
    g_SpriteCull = true;
  }
  void TearDown() override {
    GR_D3D_FlushBatch();
    Sprite_FreeAll();
    GR_Texture_FreeAll();
    RendererTest::TearDown();
  }
  static int32_t Solid(int32_t w, int32_t h, uint32_t c, int32_t ox = 0, int32_t oy = 0) {
    return MakeSprite(w, h, 1, ox, oy, [c](int32_t, int32_t, int32_t) { return c; });
  }
  // 4 x 2: the left half red, the right half green.
  static int32_t Halves(int32_t ox, int32_t oy) {
    return MakeSprite(4, 2, 1, ox, oy, [](int32_t, int32_t x, int32_t) { return x < 2 ? kRed : kGreen; });
  }
};

TEST_F(SpriteDraw, OriginScaleAndFrames) {
  const int32_t s = Solid(4, 4, kRed, 2, 2);
  Sprite_Get(s)->DrawSimple(0, 10, 10);
  auto px = Pixels();
  EXPECT_EQ(Mask(px, kRed, 7, 7, 12, 12), "......\n.####.\n.####.\n.####.\n.####.\n......\n");
  GR_Draw_Clear(kBlack);
  // Scale 2 around the origin: 8 x 8 from (16, 16).
  Sprite_Get(s)->Draw(0, 20, 20, 2, 2, 0, 0xFFFFFF, 1);
  px = Pixels();
  EXPECT_EQ(At(px, 16, 16), kRed);
  EXPECT_EQ(At(px, 23, 23), kRed);
  EXPECT_EQ(At(px, 24, 24), kBlack);
  EXPECT_EQ(At(px, 15, 16), kBlack);

  // Three frames (red, green, blue): -1 is the last, the count is frame 0, -0.5 floors to the last.
  const int32_t f3 = MakeSprite(2, 2, 3, 0, 0, [](int32_t f, int32_t, int32_t) {
    return f == 0 ? kRed : f == 1 ? kGreen : kBlue;
  });
  GR_Draw_Clear(kBlack);
  CSprite* sp = Sprite_Get(f3);
  sp->DrawSimple(-1, 0, 0);
  sp->DrawSimple(3, 4, 0);
  sp->Draw(-0.5f, 8, 0, 1, 1, 0, 0xFFFFFF, 1);
  sp->Draw(4.7f, 12, 0, 1, 1, 0, 0xFFFFFF, 1);
  // Inside the count the whole part: 1.99 is frame 1, 2.999 frame 2; below -1 it floors: -3.5 is -4, frame 2.
  sp->Draw(1.99f, 16, 0, 1, 1, 0, 0xFFFFFF, 1);
  sp->Draw(2.999f, 20, 0, 1, 1, 0, 0xFFFFFF, 1);
  sp->Draw(-3.5f, 24, 0, 1, 1, 0, 0xFFFFFF, 1);
  sp->Draw(-0.0f, 28, 0, 1, 1, 0, 0xFFFFFF, 1);
  px = Pixels();
  EXPECT_EQ(At(px, 0, 0), kBlue);
  EXPECT_EQ(At(px, 4, 0), kRed);
  EXPECT_EQ(At(px, 8, 0), kBlue);
  EXPECT_EQ(At(px, 12, 0), kGreen);
  EXPECT_EQ(At(px, 16, 0), kGreen);
  EXPECT_EQ(At(px, 20, 0), kBlue);
  EXPECT_EQ(At(px, 24, 0), kBlue);
  EXPECT_EQ(At(px, 28, 0), kRed);
}

TEST_F(SpriteDraw, AnglesAndMirrors) {
  // Origin at the centre (2, 1); 90 degrees turns the right half (green) upwards.
  CSprite* s = Sprite_Get(Halves(2, 1));
  s->Draw(0, 20, 20, 2, 2, 90, 0xFFFFFF, 1);
  auto px = Pixels();
  // Scaled 8 x 4, turned: 4 wide and 8 tall around (20, 20); green above, red below.
  EXPECT_EQ(Mask(px, kGreen, 17, 15, 22, 24), "......\n.####.\n.####.\n.####.\n.####.\n......\n......\n......\n......\n......\n");
  EXPECT_EQ(Mask(px, kRed, 17, 15, 22, 24), "......\n......\n......\n......\n......\n.####.\n.####.\n.####.\n.####.\n......\n");
  GR_Draw_Clear(kBlack);
  // A negative xscale mirrors about the origin: green on the left.
  s->Draw(0, 20, 20, -1, 1, 0, 0xFFFFFF, 1);
  px = Pixels();
  EXPECT_EQ(At(px, 18, 19), kGreen);
  EXPECT_EQ(At(px, 21, 19), kRed);
  GR_Draw_Clear(kBlack);
  // 180 degrees and a colour: red on the right, blended blue channel only.
  s->Draw(0, 20, 20, 1, 1, 180, 0xFF0000, 1);  // blue blend keeps only blue: red and green become black
  px = Pixels();
  EXPECT_EQ(At(px, 18, 19), kBlack);
  GR_Draw_Clear(kBlack);
  const int32_t w = Solid(2, 2, kWhite);
  Sprite_Get(w)->Draw(0, 4, 4, 1, 1, 0, 0xFF0000, 1);
  px = Pixels();
  EXPECT_EQ(At(px, 4, 4), kBlue);
}

TEST_F(SpriteDraw, StretchedPartGeneralTiledAndCorners) {
  CSprite* s = Sprite_Get(Halves(2, 1));
  s->DrawStretched(0, 10, 10, 8, 2, 0xFFFFFF, 1);  // origin ignored: top-left at (10, 10)
  auto px = Pixels();
  EXPECT_EQ(Mask(px, kRed, 9, 10, 18, 10), ".####.....\n");
  EXPECT_EQ(Mask(px, kGreen, 9, 10, 18, 10), ".....####.\n");
  s->DrawStretched(0, 30, 30, 0, 5, 0xFFFFFF, 1);  // no width: nothing
  GR_Draw_Clear(kBlack);
  // The right half only, scaled 2, origin ignored.
  s->DrawPart(0, 2, 0, 2, 2, 5, 5, 2, 2, 0xFFFFFF, 1);
  px = Pixels();
  EXPECT_EQ(Mask(px, kGreen, 4, 5, 9, 5), ".####.\n");
  EXPECT_EQ(At(px, 5, 8), kGreen);
  EXPECT_EQ(At(px, 5, 9), kBlack);
  GR_Draw_Clear(kBlack);
  const int32_t w = Solid(2, 2, kWhite);
  Sprite_Get(w)->DrawGeneral(0, 0, 0, 2, 2, 30, 30, 1, 1, 0, kRed, kRed, kBlue, kBlue, 1);
  px = Pixels();
  // Corner colours: the top row leans to red, the bottom row to blue.
  EXPECT_GT(At(px, 30, 30) & 0xFF, At(px, 30, 30) >> 16 & 0xFF);
  EXPECT_LT(At(px, 30, 31) & 0xFF, At(px, 30, 31) >> 16 & 0xFF);
  GR_Draw_Clear(kBlack);
  Sprite_Get(w)->DrawPos(0, 40, 40, 44, 40, 44, 44, 40, 44, kWhite, 1);
  px = Pixels();
  EXPECT_EQ(At(px, 42, 42), kWhite);
  GR_Draw_Clear(kBlack);
  // Tiled across the view horizontally from x = 1.
  Sprite_Get(w)->DrawTiled(0, 1, 4, 1, 1, true, false, 0, 0, 64, 48, kWhite, 1);
  px = Pixels();
  EXPECT_EQ(At(px, 0, 4), kWhite);
  EXPECT_EQ(At(px, 63, 5), kWhite);
  EXPECT_EQ(At(px, 10, 6), kBlack);
}

// 6 x 6 with borders of 2: corners red, edges green, centre blue.
int32_t NineSprite() {
  const int32_t s = MakeSprite(6, 6, 1, 0, 0, [](int32_t, int32_t x, int32_t y) {
    const bool ex = x < 2 || x >= 4, ey = y < 2 || y >= 4;
    return ex && ey ? kRed : (ex || ey) ? kGreen : kBlue;
  });
  auto* n = new CNineSliceData();
  n->left = n->top = n->right = n->bottom = 2;
  n->enabled = true;
  Sprite_Get(s)->SetNineSlice(n);
  return s;
}

TEST_F(SpriteDraw, NineSliceStretchKeepsTheBorders) {
  CSprite* s = Sprite_Get(NineSprite());
  s->DrawStretched(0, 10, 10, 12, 10, 0xFFFFFF, 1);
  auto px = Pixels();
  // Row 10 (top border): red 2, green 8, red 2.
  EXPECT_EQ(Mask(px, kRed, 9, 10, 22, 10), ".##........##.\n");
  EXPECT_EQ(Mask(px, kGreen, 9, 10, 22, 10), "...########...\n");
  EXPECT_EQ(Mask(px, kBlue, 9, 14, 22, 14), "...########...\n");
  EXPECT_EQ(At(px, 10, 19), kRed);
  EXPECT_EQ(At(px, 10, 20), kBlack);
  GR_Draw_Clear(kBlack);
  // Narrower than both borders: left border whole, right border cut to 1, no middle.
  s->DrawStretched(0, 10, 10, 3, 6, 0xFFFFFF, 1);
  px = Pixels();
  EXPECT_EQ(Mask(px, kRed, 9, 10, 14, 10), ".###..\n");
  GR_Draw_Clear(kBlack);
  // A negative xscale mirrors about the origin (0, 0): drawn to the left of x.
  s->Draw(0, 30, 10, -2, 1, 0, 0xFFFFFF, 1);
  px = Pixels();
  EXPECT_EQ(Mask(px, kRed, 17, 10, 30, 10), ".##........##.\n");
  // The paths that refuse an enabled nine-slice raise a script error and draw nothing.
  const TErrorShowOrThrow saved = g_pErrorShowOrThrow;
  g_pErrorShowOrThrow = test_common::ThrowScriptError;
  for (int path = 0; path < 4; ++path) {
    try {
      if (path == 0) s->DrawPart(0, 0, 0, 2, 2, 0, 0, 1, 1, 0xFFFFFF, 1);
      if (path == 1) s->DrawGeneral(0, 0, 0, 2, 2, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1);
      if (path == 2) s->DrawPos(0, 0, 0, 1, 0, 1, 1, 0, 1, 0xFFFFFF, 1);
      if (path == 3) s->DrawTiled(0, 0, 0, 1, 1, true, true, 0, 0, 64, 48, 0xFFFFFF, 1);
      ADD_FAILURE() << path;
    } catch (const test_common::ScriptError& e) {
      EXPECT_EQ(e.message, "This function can't be used to draw sprites that have nine-slice drawing enabled");
    }
  }
  g_pErrorShowOrThrow = saved;
}

TEST_F(SpriteDraw, NineSliceTiledCentreIsCachedAndRebuilt) {
  CSprite* s = Sprite_Get(NineSprite());
  s->nineSlice->tileModes[4] = 1;  // repeat the centre
  s->nineSlice->changed = true;
  s->DrawStretched(0, 10, 10, 9, 9, 0xFFFFFF, 1);
  EXPECT_FALSE(s->nineSlice->changed);
  EXPECT_EQ(s->nineSlice->cachedWidth, 9.0f);
  // Centre 5 wide: tiles of 2, 2 and a cut 1; every cell one quad except the centre's 9 pieces.
  EXPECT_EQ(s->nineSlice->positions.size() / 2, static_cast<size_t>((8 + 9) * 6));
  auto px = Pixels();
  EXPECT_EQ(Mask(px, kBlue, 11, 14, 17, 14), ".#####.\n");
  // The same size again keeps the cache; another size rebuilds it.
  s->nineSlice->positions[0] += 0;  // untouched
  s->DrawStretched(0, 30, 10, 9, 9, 0xFFFFFF, 1);
  EXPECT_EQ(s->nineSlice->cachedWidth, 9.0f);
  s->DrawStretched(0, 30, 30, 7, 9, 0xFFFFFF, 1);
  EXPECT_EQ(s->nineSlice->cachedWidth, 7.0f);
  // Hidden centre: no centre quads.
  s->nineSlice->tileModes[4] = 4;
  s->nineSlice->changed = true;
  GR_Draw_Clear(kBlack);
  s->DrawStretched(0, 10, 10, 9, 9, 0xFFFFFF, 1);
  px = Pixels();
  EXPECT_EQ(At(px, 14, 14), kBlack);
  EXPECT_EQ(At(px, 10, 10), kRed);
}

TEST_F(SpriteDraw, CullingAndTheInstanceDraw) {
  const int32_t s = Solid(4, 4, kGreen, 2, 2);
  const int32_t before = g_VertexBatchStats.allocCalls;
  Sprite_Get(s)->Draw(0, 500, 500, 1, 1, 0, 0xFFFFFF, 1);  // wholly outside the view
  EXPECT_EQ(g_VertexBatchStats.allocCalls, before);
  g_SpriteCull = false;
  Sprite_Get(s)->Draw(0, 500, 500, 1, 1, 0, 0xFFFFFF, 1);
  EXPECT_EQ(g_VertexBatchStats.allocCalls, before + 1);
  g_SpriteCull = true;

  auto* inst = new CInstance(10, 10, 100001, -1, false);
  inst->m_spriteIndex = s;
  Sprite_DrawSelf(inst);  // simple path
  inst->m_x = 30;
  inst->m_xscale = 2;
  inst->m_angle = 0;
  Sprite_DrawSelf(inst);  // transformed path
  auto px = Pixels();
  EXPECT_EQ(Mask(px, kGreen, 7, 8, 12, 8), ".####.\n");
  EXPECT_EQ(Mask(px, kGreen, 25, 8, 34, 8), ".########.\n");
  inst->m_spriteIndex = 999;
  Sprite_DrawSelf(inst);  // no sprite: nothing
  inst->Detach();
  delete inst;
}

// An instance's default draws run under the profiler's sprite-draw markers: the
// transformed one under "SpriteDraw", the simple one under "SpriteDrawSimple".
TEST_F(SpriteDraw, InstanceDrawsRunUnderTheirProfilerMarkers) {
  const int32_t s = Solid(4, 4, kGreen, 2, 2);
  auto* inst = new CInstance(10, 10, 100001, -1, false);
  inst->m_spriteIndex = s;
  Profiler::Init(nullptr, 0);
  Profiler::SetEnabled(true);
  Profiler::StartFrame();
  ASSERT_TRUE(g_ProfilerActive);
  Profiler::BeginStep();
  Sprite_Get(s)->DrawInstance(inst);
  Sprite_Get(s)->DrawInstance(inst);
  Sprite_Get(s)->DrawInstanceSimple(inst);
  Profiler::EndStep();
  Profiler::EndFrame();
  const auto calls = [](uint32_t id) {
    uint64_t n = 0;
    for (const ProfileNode& node : Profiler::Nodes())
      if (node.key == Profiler_Key(kProfilePhase, id)) n += node.calls;
    return n;
  };
  EXPECT_EQ(calls(kPhaseSpriteDraw), 2u);
  EXPECT_EQ(calls(kPhaseSpriteDrawSimple), 1u);
  Profiler::Free();
  inst->Detach();
  delete inst;
}

// draw_self adds to the frame the frames the instance's animation wrapped off
// since the last such draw, and uses them up: after the instance's sprite
// changed to one of another frame count, the first draw is that many frames on.
TEST_F(SpriteDraw, DrawSelfAddsTheFramesWrappedOffAndUsesThemUp) {
  const int32_t s = MakeSprite(2, 2, 3, 0, 0, [](int32_t f, int32_t, int32_t) {
    return f == 0 ? kRed : f == 1 ? kGreen : kBlue;
  });
  auto* inst = new CInstance(4, 4, 100001, -1, false);
  inst->m_spriteIndex = s;
  struct Case {
    float index, wrapped, xscale;  // a scale of 2 takes the transformed path
    uint32_t colour;
  } cases[] = {
      {0, 0, 1, kRed},  {0, 4, 1, kGreen}, {1, 4, 2, kBlue},
      {0, -1, 1, kBlue}, {2, 3, 2, kBlue},  {1, -4, 1, kRed},
  };
  for (const Case& c : cases) {
    GR_Draw_Clear(kBlack);
    inst->m_imageIndex = c.index;
    inst->m_wrappedFrames = c.wrapped;
    inst->m_xscale = c.xscale;
    Sprite_DrawSelf(inst);
    EXPECT_EQ(At(Pixels(), 4, 4), c.colour) << c.index << " + " << c.wrapped;
    EXPECT_EQ(inst->m_wrappedFrames, 0.0f);
    Sprite_DrawSelf(inst);  // used up: the instance's own frame
    const uint32_t own = c.index == 0 ? kRed : c.index == 1 ? kGreen : kBlue;
    EXPECT_EQ(At(Pixels(), 4, 4), own) << c.index;
  }
  inst->Detach();
  delete inst;
}

// The in-view test as the whole plane test states it: the point through the world
// matrix, then each plane's dot product against the radius scaled by the world's
// largest axis scale.
bool InViewByPlanes(const float* point, float radius) {
  const float* m = GR_D3D_MatrixData(kMatrixWorld);
  float scale = 0;
  for (int c = 0; c < 3; ++c)
    scale = std::max(scale, std::sqrt(m[c] * m[c] + m[4 + c] * m[4 + c] + m[8 + c] * m[8 + c]));
  const float x = point[0] * m[0] + point[1] * m[4] + point[2] * m[8] + m[12];
  const float y = point[0] * m[1] + point[1] * m[5] + point[2] * m[9] + m[13];
  const float z = point[0] * m[2] + point[1] * m[6] + point[2] * m[10] + m[14];
  const float* planes = GR_D3D_GetFrustumPlanes();
  for (int i = 0; i < 6; ++i) {
    const float* p = planes + 4 * i;
    if (p[0] * x + p[1] * y + p[2] * z + p[3] < -(scale * radius)) return false;
  }
  return true;
}

// Points on, just inside and just outside every plane (a few steps of the last
// bit either way), corners, far points and values that are not finite.
std::vector<std::array<float, 3>> EdgePoints(float radius) {
  std::vector<float> xs = {-1e30f, -100, -0.0f, 0.0f, 1, 31.5f, 32, 63.999f, 64, 1e30f, INFINITY, -INFINITY, NAN};
  std::vector<float> zs = {0.0f, -0.0f, -15999, -16000, 16000, 1e20f, NAN};
  const float* planes = GR_D3D_GetFrustumPlanes();
  for (int i = 0; i < 6; ++i) {
    const float* p = planes + 4 * i;
    for (int k = 0; k < 3; ++k) {
      if (p[k] == 0.0f) continue;
      float t = (-radius - p[3]) / p[k];
      for (int step = 0; step < 3; ++step) t = std::nextafter(t, -INFINITY);
      for (int step = 0; step < 7; ++step, t = std::nextafter(t, INFINITY)) (k == 2 ? zs : xs).push_back(t);
    }
  }
  std::vector<std::array<float, 3>> out;
  for (float x : xs)
    for (float y : xs)
      for (float z : zs) out.push_back({x, y, z});
  return out;
}

// A frame number picks its whole part wrapped into the frames, below 0 as well,
// up to the largest whole numbers a float holds below 2^31.
TEST(SpriteFrames, AFramePicksItsWholePartWrappedIntoTheFrames) {
  const struct {
    float frame;
    int32_t count, picked;
  } cases[] = {
      {0.0f, 4, 0},        {2.5f, 4, 2},     {3.999f, 4, 3},         {4.0f, 4, 0},
      {9.75f, 4, 1},       {1e9f, 7, 6},     {16777216.0f, 5, 1},    {2147483520.0f, 1000, 520},
      {-0.0f, 4, 0},       {-0.5f, 4, 3},    {-4.0f, 4, 0},          {-1e9f, 7, 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Sprite_SelectFrame(c.frame, c.count), c.picked) << c.frame << " of " << c.count;
}

TEST_F(SpriteDraw, InViewTestDecidesAsThePlaneTestInEveryView) {
  const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const float kMoved[16] = {2, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0, 10, -4, 0, 1};
  struct View {
    const char* name;
    float x, y, w, h, angle;
    const float* world;
  };
  const View views[] = {
      {"the room's view", 0, 0, kWidth, kHeight, 0, kIdentity},
      {"a moved and scaled world", 0, 0, 64, 64, 0, kMoved},
      {"a rotated view", 5, -3, 64, 48, 30, kIdentity},
      {"the room's view again", 0, 0, kWidth, kHeight, 0, kIdentity},
      {"a view moved off the room", 100.25f, 7, 40, 30, 0, kIdentity},
  };
  int64_t outside = 0, inside = 0;
  for (const View& v : views) {
    GR_D3D_SetView2D(v.x, v.y, v.w, v.h, v.angle);
    GR_D3D_SetMatrix(kMatrixWorld, v.world);
    // Radii below 0 and not finite too: limits of every kind (+infinity, NaN).
    for (float radius : {0.0f, 1.5f, 3.0f, -2.0f, INFINITY, -INFINITY, NAN}) {
      for (const auto& p : EdgePoints(radius)) {
        const bool want = InViewByPlanes(p.data(), radius);
        ASSERT_EQ(Sprite_IsInView(p.data(), radius), want)
            << v.name << ": (" << p[0] << ", " << p[1] << ", " << p[2] << ") radius " << radius;
        (want ? inside : outside) += 1;
      }
    }
  }
  EXPECT_GT(inside, 1000);
  EXPECT_GT(outside, 1000);
  GR_D3D_SetMatrix(kMatrixWorld, kIdentity);
  GR_D3D_SetView2D(0, 0, kWidth, kHeight, 0);
}

// The in-view test keeps what it worked out of the world matrix: every way the
// matrix changes (set alone, set with the view, set back to its old bits, reset)
// gives the verdict of the whole test at once, the first call after the change.
TEST_F(SpriteDraw, InViewFollowsEveryChangeOfTheWorldMatrix) {
  const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const float kShifted[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -40, 0, 0, 1};
  const float kScaled[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  enum Way { kSetMatrix, kSetMatrices, kReset };
  struct Step {
    Way way;
    const float* world;
    bool inView;  // of the point (80, 10) with radius 2 in the room's view
  };
  const Step steps[] = {
      {kSetMatrix, kIdentity, false}, {kSetMatrix, kShifted, true},   {kSetMatrix, kShifted, true},
      {kSetMatrices, kIdentity, false}, {kSetMatrices, kScaled, true}, {kReset, nullptr, false},
      {kSetMatrix, kScaled, true},    {kSetMatrix, kIdentity, false},
  };
  GR_D3D_SetView2D(0, 0, kWidth, kHeight, 0);
  const float point[3] = {80, 10, 0};
  for (size_t i = 0; i < std::size(steps); ++i) {
    const Step& s = steps[i];
    if (s.way == kSetMatrix) GR_D3D_SetMatrix(kMatrixWorld, s.world);
    if (s.way == kSetMatrices) GR_D3D_SetMatrices(s.world, nullptr, nullptr);
    if (s.way == kReset) {
      GR_D3D_ResetMatrices();
      GR_D3D_SetView2D(0, 0, kWidth, kHeight, 0);
    }
    EXPECT_EQ(InViewByPlanes(point, 2), s.inView) << "step " << i;
    EXPECT_EQ(Sprite_IsInView(point, 2), s.inView) << "step " << i;
  }
}

// The same for the view and the projection: the in-view test is asked first after
// each change, before anything else has read the view's planes.
TEST_F(SpriteDraw, InViewFollowsEveryChangeOfTheViewAndProjection) {
  // The view and projection matrices of a view moved right by 40 and of one half
  // as wide, kept to be set again directly.
  float movedView[16], movedProjection[16], narrowProjection[16], roomView[16], roomProjection[16];
  GR_D3D_SetView2D(40, 0, kWidth, kHeight, 0);
  GR_D3D_GetMatrix(kMatrixView, movedView);
  GR_D3D_GetMatrix(kMatrixProjection, movedProjection);
  GR_D3D_SetView2D(0, 0, kWidth / 2.0f, kHeight, 0);
  GR_D3D_GetMatrix(kMatrixProjection, narrowProjection);
  GR_D3D_SetView2D(0, 0, kWidth, kHeight, 0);
  GR_D3D_GetMatrix(kMatrixView, roomView);
  GR_D3D_GetMatrix(kMatrixProjection, roomProjection);
  enum Way { kView2D, kMovedView2D, kSetView, kSetProjection, kSetBoth, kReset };
  struct Step {
    Way way;
    const float* matrix;
    float x;      // of the point (x, 10), radius 2
    bool inView;
  };
  const float right = kWidth + 16.0f, middle = kWidth - 4.0f;
  const Step steps[] = {
      {kView2D, nullptr, right, false},          {kMovedView2D, nullptr, right, true},
      {kView2D, nullptr, right, false},          {kSetView, movedView, right, true},
      {kSetView, movedView, right, true},        {kSetView, roomView, right, false},
      {kSetProjection, narrowProjection, middle, false}, {kSetProjection, roomProjection, middle, true},
      {kSetBoth, movedView, right, true},        {kReset, nullptr, right, false},
      {kSetBoth, movedView, right, true},        {kView2D, nullptr, middle, true},
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    const Step& s = steps[i];
    switch (s.way) {
      case kView2D: GR_D3D_SetView2D(0, 0, kWidth, kHeight, 0); break;
      case kMovedView2D: GR_D3D_SetView2D(40, 0, kWidth, kHeight, 0); break;
      case kSetView: GR_D3D_SetMatrix(kMatrixView, s.matrix); break;
      case kSetProjection: GR_D3D_SetMatrix(kMatrixProjection, s.matrix); break;
      case kSetBoth: GR_D3D_SetMatrices(nullptr, s.matrix, movedProjection); break;
      case kReset:
        GR_D3D_ResetMatrices();
        GR_D3D_SetView2D(0, 0, kWidth, kHeight, 0);
        break;
    }
    const float point[3] = {s.x, 10, 0};
    EXPECT_EQ(Sprite_IsInView(point, 2), s.inView) << "step " << i;
    EXPECT_EQ(InViewByPlanes(point, 2), s.inView) << "step " << i;
  }
  GR_D3D_SetView2D(0, 0, kWidth, kHeight, 0);
}

// Transformed sprite draws with their vertices kept and with a batch that keeps
// none: the same requests, batches, device draws and vertex counts.
TEST_F(SpriteDraw, TransformedDrawsTakeTheSameRoomWhenNothingIsDrawn) {
  CSprite* a = Sprite_Get(Solid(4, 4, kRed, 2, 2));
  CSprite* b = Sprite_Get(Solid(6, 3, kGreen, 0, 1));
  auto run = [&](bool drawsNothing) {
    GR_D3D_FlushBatch();
    const bool saved = g_VertexBatch.drawsNothing;
    g_VertexBatch.drawsNothing = drawsNothing;
    const VertexBatchStats before = g_VertexBatchStats;
    std::vector<int64_t> trace;
    for (int i = 0; i < 40; ++i) {
      CSprite* s = (i % 7 < 4) ? a : b;
      s->Draw(static_cast<float>(i), 5.0f + i, 6.0f + i % 9, i % 3 == 0 ? -1.5f : 2, 1, i * 17.0f,
              i % 2 ? 0xFFFFFF : 0x3366FF, i % 5 ? 1.0f : 0.25f);
      if (i == 20) s->Draw(0, 900, 900, 1, 1, 0, 0xFFFFFF, 1);  // culled
      trace.push_back(g_VertexBatch.count);
      trace.push_back(g_VertexBatch.runCount);
    }
    GR_D3D_FlushBatch();
    trace.push_back(g_VertexBatchStats.allocCalls - before.allocCalls);
    trace.push_back(g_VertexBatchStats.drawCalls - before.drawCalls);
    trace.push_back(g_VertexBatchStats.frameVertices - before.frameVertices);
    g_VertexBatch.drawsNothing = saved;
    return trace;
  };
  // Where a batch breaks depends on how far its memory has grown: runs grow it
  // first as far as the draws need.
  for (int32_t bytes = -1; bytes != g_VertexBatch.bytes;) {
    bytes = g_VertexBatch.bytes;
    run(false);
  }
  const auto kept = run(false);
  EXPECT_EQ(kept.end()[-3], 40);  // one request a draw, the culled one none
  EXPECT_EQ(run(true), kept);
  EXPECT_EQ(run(false), kept);
}

// Entries off the usual road, drawn on a device that draws and on one that draws
// nothing: a trimmed size of 0 is made 1 and the quad taken, a missing page is
// reported and takes no room, alike on both.
TEST_F(SpriteDraw, UnusualEntriesTakeTheSameRoomWhenNothingIsDrawn) {
  struct Case {
    const char* name;
    int16_t targetWidth, targetHeight, page;  // page -1: the sprite's own
    int32_t requests;
    bool reported;
  } cases[] = {
      {"the usual entry", 2, 2, -1, 1, false},
      {"no trimmed width", 0, 2, -1, 1, false},
      {"no trimmed height", 2, 0, -1, 1, false},
      {"neither", 0, 0, -1, 1, false},
      {"a page that does not exist", 2, 2, 77, 0, true},
      {"a page id below zero", 2, 2, -5, 0, true},
  };
  for (const Case& c : cases) {
    auto run = [&](bool drawsNothing) {
      CSprite* s = Sprite_Get(Solid(2, 2, kRed));
      TexturePageEntry* e = s->entries[0];
      e->targetWidth = c.targetWidth;
      e->targetHeight = c.targetHeight;
      if (c.page != -1) e->page = c.page;
      GR_D3D_FlushBatch();
      const bool saved = g_VertexBatch.drawsNothing;
      g_VertexBatch.drawsNothing = drawsNothing;
      Console().clear();
      const VertexBatchStats before = g_VertexBatchStats;
      s->Draw(0, 4, 4, 1, 1, 0, 0xFFFFFF, 1);
      std::vector<int64_t> trace = {g_VertexBatchStats.allocCalls - before.allocCalls, g_VertexBatch.count,
                                    e->targetWidth, e->targetHeight,
                                    Console().find("Error attempting to draw sprite") != std::string::npos};
      GR_D3D_FlushBatch();
      g_VertexBatch.drawsNothing = saved;
      return trace;
    };
    const auto drawn = run(false);
    EXPECT_EQ(drawn[0], c.requests) << c.name;
    EXPECT_EQ(drawn[1], 4 * c.requests) << c.name;
    EXPECT_EQ(drawn[2], c.page == -1 && c.targetWidth == 0 ? 1 : c.targetWidth) << c.name;
    EXPECT_EQ(drawn[3], c.page == -1 && c.targetHeight == 0 ? 1 : c.targetHeight) << c.name;
    EXPECT_EQ(drawn[4], c.reported) << c.name;
    EXPECT_EQ(run(true), drawn) << c.name;
  }
}

// A small scene of one arrow-like sprite at several angles and scales; with
// SPD_SPRITE_SHOT=<file.png> it is also written out for a person to look at.
TEST_F(SpriteDraw, ArrowsAtAnglesAndScales) {
  // 8 x 4: a white shaft with a red head on the right; origin at the left middle.
  CSprite* s = Sprite_Get(MakeSprite(8, 4, 1, 0, 2, [](int32_t, int32_t x, int32_t y) {
    if (x >= 6) return kRed;
    return (y == 1 || y == 2) ? kWhite : 0u;
  }));
  for (int k = 0; k < 8; ++k) s->Draw(0, 16, 24, 1.5f, 1.5f, k * 45.0f, 0xFFFFFF, 1);
  s->Draw(0, 40, 10, 2, 1, 0, 0xFFFFFF, 1);
  s->Draw(0, 40, 30, -2, 2, 30, 0x00FF00, 0.5f);
  auto px = Pixels();
  // Heads 9 to 12 pixels from the centre (16, 24): right at 0 degrees, up at 90, down at 270.
  EXPECT_EQ(At(px, 26, 24), kRed);
  EXPECT_EQ(At(px, 16, 13), kRed);
  EXPECT_EQ(At(px, 16, 34), kRed);
  EXPECT_EQ(At(px, 20, 24), kWhite);
  // Mirrored, turned 30 degrees and tinted green at half alpha: the shaft runs left and down.
  EXPECT_EQ(At(px, 40, 30), kBlack);
  EXPECT_GT(At(px, 32, 34) >> 8 & 0xFF, 0x60u);
  if (const char* out = std::getenv("SPD_SPRITE_SHOT")) {
    zrpack::RgbaImage im{static_cast<int32_t>(kWidth), static_cast<int32_t>(kHeight), px};
    std::vector<uint8_t> png;
    ASSERT_TRUE(zrpack::EncodePng(im, &png));
    FILE* f = std::fopen(out, "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(png.data(), 1, png.size(), f);
    std::fclose(f);
  }
}

TEST_F(SpriteDraw, AFrameThatCannotBeDrawnIsReported) {
  const int32_t s = Solid(2, 2, kRed);
  CSprite* sp = Sprite_Get(s);
  sp->entries[0]->page = 77;  // a page that does not exist
  Console().clear();
  sp->Draw(0, 4, 4, 1, 1, 0, 0xFFFFFF, 1);
  sp->DrawSimple(0, 4, 4);
  sp->DrawStretched(0, 4, 4, 3, 3, 0xFFFFFF, 1);
  EXPECT_NE(Console().find("Error attempting to draw sprite __newsprite0\n"), std::string::npos) << Console();
  EXPECT_NE(Console().find("Error attempting to draw sprite (7) __newsprite0\n"), std::string::npos);
  EXPECT_NE(Console().find("Error attempting to draw sprite (10) __newsprite0\n"), std::string::npos);
}

}  // namespace
