// The overlay's renderer back end on GL (SDL's offscreen driver): its frame,
// drawn in joined batches, has the pixels of every command drawn on its own
// under its own clip rectangle, with fewer submissions.
#include <gtest/gtest.h>

#include <imgui.h>

#include <algorithm>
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
  rs.SetRenderState(eRS_SeparateAlphaBlend, 0);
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

TEST(OverlayPixels, JoinedBatchesDrawThePixelsOfEachCommandUnderItsOwnClip) {
  ASSERT_TRUE(GR_D3D_Init(nullptr, kWidth, kHeight, 0));
  GR_Draw_InitCircleTables();
  g_DebugOverlayIniFile = nullptr;
  g_DebugOverlay = DebugOverlayState();
  // The FPS, log and memory windows over the game: text clipped by its window,
  // plots, title bars and buttons that lie inside their clip rectangles.
  g_DebugOverlay.windowFlags = kOverlayShown | kWindowFps | kWindowLog | kWindowMemory;
  for (int i = 0; i < 200; ++i) DebugOverlay_LogSink("a line of the runner console in the log window\n");
  for (int frame = 0; frame < 20; ++frame) {
    GR_D3D_BeginScene();
    DebugOverlay_Init();
    DrawGame();
    DebugOverlay_DrawMenu();
    GR_D3D_EndScene();
  }
  GR_D3D_BeginScene();
  DebugOverlay_Init();
  DrawGame();
  DebugOverlay_DrawMenu();
  ImDrawData* data = ImGui::GetDrawData();
  ASSERT_NE(data, nullptr);
  ASSERT_GT(data->CmdListsCount, 2);

  DrawGame();
  GR_D3D_FlushBatch();
  const int32_t before = g_VertexBatchStats.drawCalls;
  DebugOverlay_RenderDrawData(data);
  const int32_t joined = g_VertexBatchStats.drawCalls - before;
  const std::vector<uint32_t> mine = rtest::FramePixels();

  DrawGame();
  GR_D3D_FlushBatch();
  const int32_t start = g_VertexBatchStats.drawCalls;
  DrawCommandByCommand(data);
  const int32_t plain = g_VertexBatchStats.drawCalls - start;
  const std::vector<uint32_t> reference = rtest::FramePixels();
  GR_D3D_EndScene();

  ASSERT_EQ(mine.size(), reference.size());
  size_t differ = 0, first = mine.size();
  for (size_t i = 0; i < mine.size(); ++i)
    if (mine[i] != reference[i]) {
      ++differ;
      first = std::min(first, i);
    }
  EXPECT_EQ(differ, 0u) << "first at x " << first % kWidth << " y " << first / kWidth;
  // The overlay drew something over the game, and in fewer submissions.
  size_t overlay = 0;
  DrawGame();
  const std::vector<uint32_t> game = rtest::FramePixels();
  for (size_t i = 0; i < game.size(); ++i) overlay += game[i] != reference[i] ? 1 : 0;
  EXPECT_GT(overlay, 10000u);
  EXPECT_LT(joined, plain);
  DebugOverlay_Shutdown();
  g_DebugOverlay = DebugOverlayState();
  GR_D3D_End();
}

}  // namespace
