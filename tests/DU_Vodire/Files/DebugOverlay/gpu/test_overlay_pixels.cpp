// The overlay's renderer back end on GL (SDL's offscreen driver): its frame,
// drawn in joined batches, has the pixels of every command drawn on its own
// under its own clip rectangle, with fewer submissions; a window list drawn from
// its own target has them to within the framebuffer's rounding, and one that
// changed is drawn anew.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "DU_Vodire/Files/DebugOverlay/DebugOverlay.h"
#include "DU_Vodire/Files/Function/Function_Debug.h"
#include "tests/DU_Vodire/Files/Graphics_API/DirectX11/renderer_fixture.h"

namespace {

constexpr int kWidth = 1280, kHeight = 720;

// Every command alone: a scissor change and a submission for each, its indices
// expanded into a triangle list (the plain way of drawing the data).
void DrawCommandByCommand(ImDrawData* data) {
  const ImVec2 sc = data->FramebufferScale, origin = data->DisplayPos;
  const int width = static_cast<int>(data->DisplaySize.x * sc.x), height = static_cast<int>(data->DisplaySize.y * sc.y);
  GR_D3D_FlushBatch();
  float world[16], view[16], projection[16];
  GR_D3D_GetMatrix(kMatrixWorld, world);
  GR_D3D_GetMatrix(kMatrixView, view);
  GR_D3D_GetMatrix(kMatrixProjection, projection);
  const GR_D3D_Viewport scissor = GR_D3D_GetScissor();
  g_RenderStateManager.PushStates();
  // The overlay's own states, as its renderer sets them.
  RenderStateManager& rs = g_RenderStateManager;
  rs.SetRenderState(eRS_CullMode, RenderState_Default(eRS_CullMode));
  rs.SetRenderState(eRS_DepthEnable, 0);
  rs.SetRenderState(eRS_DepthWriteEnable, 0);
  rs.SetRenderState(eRS_Lighting, 0);
  rs.SetRenderState(eRS_FogEnable, 0);
  rs.SetRenderState(eRS_AlphaTestEnable, 0);
  rs.SetRenderState(eRS_StencilEnable, 0);
  rs.SetRenderState(eRS_BlendEnable, 1);
  rs.SetRenderState(eRS_SrcBlend, 5);
  rs.SetRenderState(eRS_DestBlend, 6);
  rs.SetRenderState(eRS_SeparateAlphaBlend, 1);
  rs.SetRenderState(eRS_SrcBlendAlpha, 2);
  rs.SetRenderState(eRS_DestBlendAlpha, 6);
  rs.SetRenderState(eRS_ColourWriteMask, 15);
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float v[16], p[16];
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  const float from[3] = {w / 2, h / 2, -16000.0f}, to[3] = {w / 2, h / 2, 0}, up[3] = {0, 1, 0};
  Matrix_BuildLookAt(v, from, to, up);
  Matrix_BuildOrtho(p, w, -h, 1.0f, 32000.0f);
  GR_D3D_SetMatrices(identity, v, p);
  for (int n = 0; n < data->CmdListsCount; ++n) {
    const ImDrawList* list = data->CmdLists[n];
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      ASSERT_EQ(cmd.UserCallback, nullptr);
      const float x1 = std::max(0.0f, (cmd.ClipRect.x - origin.x) * sc.x);
      const float y1 = std::max(0.0f, (cmd.ClipRect.y - origin.y) * sc.y);
      const float x2 = std::min(w, (cmd.ClipRect.z - origin.x) * sc.x);
      const float y2 = std::min(h, (cmd.ClipRect.w - origin.y) * sc.y);
      if (x1 >= x2 || y1 >= y2 || cmd.ElemCount == 0) continue;
      GR_D3D_FlushBatch();
      GR_D3D_SetScissor(static_cast<uint32_t>(x1), static_cast<uint32_t>(y1), static_cast<uint32_t>(x2 - x1),
                        static_cast<uint32_t>(y2 - y1));
      auto* out = GR_D3D_AllocVertsOf<VertexTex>(kPrimTriangleList, static_cast<Texture*>(cmd.TextureId),
                                                 static_cast<int32_t>(cmd.ElemCount));
      for (unsigned int i = 0; i < cmd.ElemCount; ++i) {
        const ImDrawVert& d = list->VtxBuffer.Data[list->IdxBuffer.Data[cmd.IdxOffset + i] + cmd.VtxOffset];
        out[i] = VertexTex{d.uv.x, d.uv.y, d.col, (d.pos.x - origin.x) * sc.x, (d.pos.y - origin.y) * sc.y, 0.0f};
      }
    }
  }
  GR_D3D_FlushBatch();
  g_RenderStateManager.PopStates(false);
  GR_D3D_SetMatrices(world, view, projection);
  GR_D3D_SetScissor(scissor.x, scissor.y, scissor.width, scissor.height);
}

// The game's part of a frame: a cleared target and a grid of rectangles.
void DrawGame() {
  GR_Draw_Clear(0xFF202020u);
  for (int i = 0; i < 300; ++i) {
    const float x = static_cast<float>(i % 30) * 40, y = static_cast<float>(i / 30) * 40;
    GR_Draw_RectangleColor(x, y, x + 30, y + 30, 0xFF3366CCu, 0xFF3366CCu, 0xFF3366CCu, 0xFF3366CCu, false);
  }
}

// The FPS, log and memory windows over the game: text clipped by its window,
// plots, title bars and buttons that lie inside their clip rectangles.
void ShowWindows() {
  g_DebugOverlayIniFile = nullptr;
  g_DebugOverlay = DebugOverlayState();
  g_DebugOverlay.windowFlags = kOverlayShown | kWindowFps | kWindowLog | kWindowMemory;
  for (int i = 0; i < 200; ++i) DebugOverlay_LogSink("a line of the runner console in the log window\n");
}

void RunFrames(int count) {
  for (int frame = 0; frame < count; ++frame) {
    GR_D3D_BeginScene();
    DebugOverlay_Init();
    DrawGame();
    DebugOverlay_DrawMenu();
    GR_D3D_EndScene();
  }
}

// A frame's draw data over the game, drawn by the overlay and by the plain way.
struct Drawn {
  std::vector<uint32_t> frame;  // as the frame's own overlay step left it
  std::vector<uint32_t> mine, reference, game;
  int32_t joined = 0, plain = 0, cached = 0, cachedInFrame = 0;
};

Drawn DrawBothWays() {
  Drawn d;
  GR_D3D_BeginScene();
  DebugOverlay_Init();
  DrawGame();
  DebugOverlay_DrawMenu();
  d.cachedInFrame = DebugOverlay_CachedDraws();
  d.frame = rtest::FramePixels();
  ImDrawData* data = ImGui::GetDrawData();
  EXPECT_NE(data, nullptr);
  if (data == nullptr) return d;
  EXPECT_GT(data->CmdListsCount, 2);
  DrawGame();
  GR_D3D_FlushBatch();
  const int32_t before = g_VertexBatchStats.drawCalls;
  DebugOverlay_RenderDrawData(data);
  d.joined = g_VertexBatchStats.drawCalls - before;
  d.cached = DebugOverlay_CachedDraws();
  d.mine = rtest::FramePixels();
  DrawGame();
  GR_D3D_FlushBatch();
  const int32_t start = g_VertexBatchStats.drawCalls;
  DrawCommandByCommand(data);
  d.plain = g_VertexBatchStats.drawCalls - start;
  d.reference = rtest::FramePixels();
  DrawGame();
  d.game = rtest::FramePixels();
  GR_D3D_EndScene();
  return d;
}

struct Difference {
  size_t pixels = 0, first = 0;
  int largest = 0;  // of a colour channel
  size_t alpha = 0;  // pixels whose alpha differs
};

Difference Compare(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  Difference d;
  d.first = a.size();
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (a[i] == b[i]) continue;
    ++d.pixels;
    d.first = std::min(d.first, i);
    for (int shift = 0; shift < 24; shift += 8)
      d.largest = std::max(d.largest, std::abs(static_cast<int>((a[i] >> shift) & 0xFF) - static_cast<int>((b[i] >> shift) & 0xFF)));
    d.alpha += (a[i] >> 24) != (b[i] >> 24) ? 1 : 0;
  }
  return d;
}

size_t Changed(const std::vector<uint32_t>& game, const std::vector<uint32_t>& frame) {
  size_t n = 0;
  for (size_t i = 0; i < game.size() && i < frame.size(); ++i) n += game[i] != frame[i] ? 1 : 0;
  return n;
}

struct OverlayPixels : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(GR_D3D_Init(nullptr, kWidth, kHeight, 0));
    GR_Draw_InitCircleTables();
  }
  void TearDown() override {
    DebugOverlay_Shutdown();
    g_DebugOverlay = DebugOverlayState();
    g_DebugOverlayCacheLists = true;
    GR_D3D_End();
  }
};

TEST_F(OverlayPixels, JoinedBatchesDrawThePixelsOfEachCommandUnderItsOwnClip) {
  g_DebugOverlayCacheLists = false;
  ShowWindows();
  RunFrames(20);
  const Drawn d = DrawBothWays();
  ASSERT_EQ(d.mine.size(), d.reference.size());
  const Difference diff = Compare(d.mine, d.reference);
  EXPECT_EQ(diff.pixels, 0u) << "first at x " << diff.first % kWidth << " y " << diff.first / kWidth;
  EXPECT_EQ(Compare(d.frame, d.reference).pixels, 0u);
  EXPECT_EQ(d.cached, 0);
  // The overlay drew something over the game, and in fewer submissions.
  EXPECT_GT(Changed(d.game, d.reference), 10000u);
  EXPECT_LT(d.joined, d.plain);
}

TEST_F(OverlayPixels, AnUnchangedLogWindowIsDrawnFromItsTargetWithTheSamePixels) {
  ShowWindows();
  RunFrames(20);
  const Drawn d = DrawBothWays();
  ASSERT_EQ(d.mine.size(), d.reference.size());
  EXPECT_GE(d.cachedInFrame, 1);  // the log window's text at least
  const Difference diff = Compare(d.frame, d.reference);
  // One rounding of the composite against one a layer: a step or two of 255
  // on a few pixels, never a shape moved or a glyph lost (a stale target is off
  // by 254, a composite that draws nothing by 237). On a heavily loaded machine
  // the software rasteriser has been seen to give up to 6 on some runs, in the
  // frame and in a second draw of the same lists; the cause is not known, so the
  // bound leaves room for that and still fails any wrong picture.
  constexpr int kRounding = 8;
  EXPECT_LE(diff.largest, kRounding) << "first at x " << diff.first % kWidth << " y " << diff.first / kWidth;
  EXPECT_LT(diff.pixels, Changed(d.game, d.reference) / 4);
  std::printf("cached path: %zu of %zu overlay pixels differ, by at most %d\n", diff.pixels,
              Changed(d.game, d.reference), diff.largest);
  EXPECT_EQ(diff.alpha, 0u);
  EXPECT_GT(Changed(d.game, d.reference), 10000u);
  EXPECT_LE(Compare(d.mine, d.reference).largest, kRounding);
}

TEST_F(OverlayPixels, AListThatChangedIsDrawnAnewNotFromItsTarget) {
  ShowWindows();
  RunFrames(20);
  const Drawn before = DrawBothWays();
  ASSERT_GE(before.cached, 1);
  // New lines scroll the log window: its list differs from the kept one, and
  // the stale target would show the old lines.
  for (int i = 0; i < 30; ++i) DebugOverlay_LogSink("ANOTHER LINE OF OTHER TEXT, 0123456789 ... ... ...\n");
  const Drawn after = DrawBothWays();
  EXPECT_LT(after.cachedInFrame, before.cachedInFrame);
  const Difference diff = Compare(after.frame, after.reference);
  EXPECT_LE(diff.largest, 2) << "first at x " << diff.first % kWidth << " y " << diff.first / kWidth;
  EXPECT_GT(Compare(before.reference, after.reference).pixels, 1000u);  // the lines did change
  // Once the window has settled (it scrolls to its new end), its target again.
  RunFrames(3);
  const Drawn again = DrawBothWays();
  EXPECT_GE(again.cachedInFrame, 1);
  EXPECT_LE(Compare(again.frame, again.reference).largest, 2);
}

}  // namespace

// The FPS window's title counts the frame's texture swaps: a frame that changes
// texture at every triangle has one more for each change. The FPS window
// opens 0.8 of the display wide and as high as its content, the texture window
// at 500 x 400.
TEST_F(OverlayPixels, TheFpsWindowCountsTextureSwapsAndTheWindowsOpenAtTheirSizes) {
  g_DebugOverlayIniFile = nullptr;
  g_DebugOverlay = DebugOverlayState();
  g_DebugOverlay.windowFlags = kOverlayShown | kWindowFps | kWindowTexture;
  const uint32_t red = 0xFF0000FFu, green = 0xFF00FF00u;
  Texture* a = GR_D3D_CreateTextureFromPixels(&red, 4, 1, 1, nullptr, kTexFmtRGBA8);
  Texture* b = GR_D3D_CreateTextureFromPixels(&green, 4, 1, 1, nullptr, kTexFmtRGBA8);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  constexpr int kTriangles = 20;
  auto frame = [&](bool alternate) {
    GR_D3D_BeginScene();
    DebugOverlay_Init();
    GR_Draw_Clear(0xFF202020u);
    for (int i = 0; i < kTriangles; ++i) {
      auto* v = GR_D3D_AllocVertsOf<VertexTex>(kPrimTriangleList, alternate && i % 2 == 1 ? b : a, 3);
      const float x = static_cast<float>(i * 10);
      v[0] = VertexTex{0, 0, 0xFFFFFFFFu, x, 0, 0};
      v[1] = VertexTex{1, 0, 0xFFFFFFFFu, x + 8, 0, 0};
      v[2] = VertexTex{0, 1, 0xFFFFFFFFu, x, 8, 0};
    }
    DebugOverlay_DrawMenu();
    GR_D3D_EndScene();
    return DebugOverlay_FrameTextureSwaps();
  };
  // The FPS window shows from its sixth frame; it fits its height in its first two.
  for (int i = 0; i < 10; ++i) frame(false);
  const int32_t same = frame(false), alternating = frame(true);
  // Each change of texture submits the batch before it and binds the next one
  // (the frame's last batch goes with the overlay's own drawing).
  EXPECT_EQ(alternating - same, kTriangles - 1) << same << " " << alternating;

  ImGuiWindow* fps = ImGui::FindWindowByName("###FPS");
  ImGuiWindow* textures = ImGui::FindWindowByName("###Texture");
  ASSERT_NE(fps, nullptr);
  ASSERT_NE(textures, nullptr);
  EXPECT_FLOAT_EQ(fps->Size.x, ImGui::GetIO().DisplaySize.x * 0.8f);
  EXPECT_FLOAT_EQ(fps->Size.y, ImGui::CalcWindowNextAutoFitSize(fps).y);
  EXPECT_NE(fps->Size.y, 250.0f);
  EXPECT_FLOAT_EQ(textures->Size.x, 500.0f);
  EXPECT_FLOAT_EQ(textures->Size.y, 400.0f);
  GR_D3D_FreeTexture(a);
  GR_D3D_FreeTexture(b);
}
