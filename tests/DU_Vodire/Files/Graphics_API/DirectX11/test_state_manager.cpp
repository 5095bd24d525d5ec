// the render-state cache, its dirty bits and the GPU state stack.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_Seams.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/StateManagerM.h"
#include "DU_Vodire/Files/Runner/Console.h"

namespace {

struct Sent {
  std::vector<std::pair<uint32_t, uint32_t>> render;       // id, value
  std::vector<std::pair<uint32_t, uint32_t>> sampler;      // stage x 10 + state, value
  std::vector<std::string> order;                          // "flush", "tex<stage>"
  std::vector<std::pair<uint32_t, Texture*>> textures;
  std::string console;
};
Sent g_sent;

void OnRender(uint32_t id, uint32_t v) { g_sent.render.push_back({id, v}); }
void OnSampler(uint32_t stage, uint32_t state, uint32_t v) { g_sent.sampler.push_back({stage * 10 + state, v}); }
void OnFlush() { g_sent.order.push_back("flush"); }
void OnTexture(uint32_t stage, Texture* t) {
  g_sent.order.push_back("tex" + std::to_string(stage));
  g_sent.textures.push_back({stage, t});
}
void OnConsole(const char* line) { g_sent.console += line; }

Texture* FakeTexture(int n) { return reinterpret_cast<Texture*>(uintptr_t(0x1000 * n)); }

class StateManagerTest : public ::testing::Test {
 protected:
  RenderStateManager& m = g_RenderStateManager;
  void SetUp() override {
    saved_ = g_ConsoleSettings;
    g_ConsoleSettings.logListener = OnConsole;
    g_GR_D3D_SeamHooks.setRenderState = OnRender;
    g_GR_D3D_SeamHooks.setSamplerState = OnSampler;
    g_GR_D3D_SeamHooks.flushBatch = OnFlush;
    g_GR_D3D_SeamHooks.setTexture = OnTexture;
    m.depth = 0;
    m.Reset();
    m.Flush();
    g_sent = Sent();
  }
  void TearDown() override {
    g_GR_D3D_SeamHooks = GR_D3D_SeamHooks();
    g_ConsoleSettings = saved_;
    m.depth = 0;
    m.Reset();
  }
  ConsoleSettings saved_;
};

TEST_F(StateManagerTest, ResetGivesTheDefaultsOfTheTable) {
  struct { uint32_t id, value; } table[] = {
      {1, 0}, {2, 3}, {3, 2}, {4, 1}, {5, 0}, {6, 5}, {7, 6}, {8, 0}, {9, 4}, {10, 0}, {11, 5}, {12, 1},
      {13, 0}, {14, 0}, {15, 0}, {16, 1}, {17, 0x00000000}, {18, 0x3f800000}, {19, 0}, {20, 0}, {21, 0},
      {22, 0}, {23, 3}, {24, 15}, {25, 0}, {26, 1}, {27, 1}, {28, 1}, {29, 8}, {30, 0}, {31, 0xFFFFFFFF},
      {32, 0xFFFFFFFF}, {33, 0}, {34, 5}, {35, 6},
  };
  for (auto& row : table) EXPECT_EQ(m.GetRenderState(row.id), row.value) << "id " << row.id;
  const uint32_t sampler[10] = {1, 1, 1, 1, 1, 0, 0x41800000, 0, 16, 2};
  for (uint32_t stage = 0; stage < 8; ++stage)
    for (uint32_t s = 0; s < 10; ++s) EXPECT_EQ(m.GetSamplerState(stage, s), sampler[s]) << stage << "/" << s;
  EXPECT_EQ(m.GetRenderState(38), 0u);
  EXPECT_EQ(m.GetSamplerState(8, 0), 0u);
  EXPECT_EQ(m.GetSamplerState(0, 10), 0u);
}

TEST_F(StateManagerTest, ResetMarksEverythingDirtyAndKeepsIds0_36_37) {
  m.SetRenderState(0, 9);
  m.SetRenderState(36, 3);
  m.SetRenderState(37, 4);
  m.SetRenderState(6, 2);
  m.Flush();
  m.Reset();
  EXPECT_EQ(m.renderDirty, ~uint64_t(0));
  EXPECT_EQ(m.samplerDirty[0], ~uint64_t(0));
  EXPECT_EQ(m.samplerDirty[1], ~uint64_t(0));
  EXPECT_NE(m.anyDirty, 0u);
  EXPECT_EQ(m.GetRenderState(0), 9u);
  EXPECT_EQ(m.GetRenderState(36), 3u);
  EXPECT_EQ(m.GetRenderState(37), 4u);
  EXPECT_EQ(m.GetRenderState(6), 5u);
  g_sent = Sent();
  m.Flush();
  EXPECT_EQ(g_sent.render.size(), 38u);
  EXPECT_EQ(g_sent.sampler.size(), 80u);
}

TEST_F(StateManagerTest, ARequestUndoneBeforeTheNextBatchSendsNothing) {
  EXPECT_EQ(m.anyDirty, 0u);
  m.SetRenderState(eRS_SrcBlend, 2);
  EXPECT_EQ(m.renderDirty, uint64_t(1) << 6);
  EXPECT_NE(m.anyDirty, 0u);
  m.SetRenderState(eRS_SrcBlend, 5);  // back to the sent value
  EXPECT_EQ(m.renderDirty, 0u);
  EXPECT_EQ(m.anyDirty, 0u);
  m.SetSamplerState(3, eSS_AddressU, 0);
  EXPECT_EQ(m.samplerDirty[0], uint64_t(1) << 32);
  EXPECT_EQ(m.anyDirty, 1u);
  m.SetSamplerState(3, eSS_AddressU, 1);
  EXPECT_EQ(m.anyDirty, 0u);
  m.Flush();
  EXPECT_TRUE(g_sent.render.empty());
  EXPECT_TRUE(g_sent.sampler.empty());
}

TEST_F(StateManagerTest, FlushSendsOnlyDirtyStatesInAscendingOrder) {
  m.SetRenderState(eRS_StencilRef, 7);
  m.SetRenderState(eRS_BlendEnable, 0);
  m.SetRenderState(eRS_DepthEnable, 1);
  m.SetSamplerState(7, eSS_MaxAnisotropy, 4);   // index 78: second word
  m.SetSamplerState(0, eSS_MagFilter, 0);
  m.SetRenderState(eRS_FogEnable, 0);           // already 0: nothing
  EXPECT_EQ(m.samplerDirty[1], uint64_t(1) << (78 - 64));
  m.Flush();
  std::vector<std::pair<uint32_t, uint32_t>> render{{1, 1}, {12, 0}, {30, 7}}, sampler{{0, 0}, {78, 4}};
  EXPECT_EQ(g_sent.render, render);
  EXPECT_EQ(g_sent.sampler, sampler);
  EXPECT_EQ(m.renderDirty, 0u);
  EXPECT_EQ(m.samplerDirty[0] | m.samplerDirty[1], 0u);
  EXPECT_EQ(m.anyDirty, 0u);
  EXPECT_EQ(m.GetSentSamplerState(7, eSS_MaxAnisotropy), 4u);
  g_sent = Sent();
  m.Flush();
  EXPECT_TRUE(g_sent.render.empty());
  EXPECT_TRUE(g_sent.sampler.empty());
}

TEST_F(StateManagerTest, RequestsAboveTheRangeChangeNothing) {
  m.SetSamplerState(0, 10, 5);
  m.SetSamplerState(8, 0, 5);
  m.SetRenderState(38, 5);
  m.SetRenderState(63, 5);
  EXPECT_EQ(m.anyDirty, 0u);
  EXPECT_EQ(m.samplerDirty[0] | m.samplerDirty[1], 0u);
  EXPECT_EQ(m.GetSentSamplerState(8, 0), 0u);
}

TEST_F(StateManagerTest, ForceApplyAllSendsEveryStateEvenWhenNothingIsDirty) {
  m.ForceApplyAll();
  ASSERT_EQ(g_sent.render.size(), 38u);
  ASSERT_EQ(g_sent.sampler.size(), 80u);
  for (uint32_t i = 0; i < 38; ++i) EXPECT_EQ(g_sent.render[i].first, i);
  for (uint32_t i = 0; i < 80; ++i) EXPECT_EQ(g_sent.sampler[i].first, i);
  EXPECT_EQ(g_sent.render[18].second, 0x3f800000u);
  EXPECT_EQ(g_sent.sampler[16].second, 0x41800000u);  // stage 1, max LOD 16.0
  EXPECT_EQ(m.anyDirty, 0u);
}

TEST_F(StateManagerTest, PushAndPopRestoreRequestedStates) {
  m.SetRenderState(eRS_ColourWriteMask, 3);
  m.SetSamplerState(2, eSS_MipFilter, 2);
  m.PushStates();
  EXPECT_EQ(m.depth, 1);
  m.SetRenderState(eRS_ColourWriteMask, 15);
  m.SetSamplerState(2, eSS_MipFilter, 0);
  m.Flush();
  g_sent = Sent();
  m.PopStates(false);
  EXPECT_EQ(m.depth, 0);
  EXPECT_EQ(m.GetRenderState(eRS_ColourWriteMask), 3u);
  EXPECT_EQ(m.GetSamplerState(2, eSS_MipFilter), 2u);
  EXPECT_TRUE(g_sent.order.empty());  // no rebind: nothing flushed or bound
  m.Flush();
  std::vector<std::pair<uint32_t, uint32_t>> render{{24, 3}}, sampler{{24, 2}};
  EXPECT_EQ(g_sent.render, render);
  EXPECT_EQ(g_sent.sampler, sampler);
}

TEST_F(StateManagerTest, PeekPrevStateReadsThePushedValue) {
  EXPECT_EQ(m.PeekPrevState(eRS_AlphaRef), 0u);
  EXPECT_EQ(g_sent.console, "RenderStateManager::PeekPrevState() - state stack is empty so nothing to read\n");
  m.SetRenderState(eRS_AlphaRef, 40);
  m.PushStates();
  m.SetRenderState(eRS_AlphaRef, 90);
  EXPECT_EQ(m.PeekPrevState(eRS_AlphaRef), 40u);
  EXPECT_EQ(m.GetRenderState(eRS_AlphaRef), 90u);
  EXPECT_EQ(m.PeekPrevState(38), 0u);
}

TEST_F(StateManagerTest, APopWithoutAPushLogsAndRestoresBlockZero) {
  m.SetRenderState(eRS_FillMode, 1);
  m.PushStates();  // block 0 holds fill mode 1
  m.PopStates(false);
  m.SetRenderState(eRS_FillMode, 3);
  g_sent.console.clear();
  m.PopStates(false);
  EXPECT_EQ(g_sent.console, "Attempting to drop below bottom of GPU state stack\n");
  EXPECT_EQ(m.depth, 0);
  EXPECT_EQ(m.GetRenderState(eRS_FillMode), 1u);
}

TEST_F(StateManagerTest, The32ndPushOverflowsAndThePopRestoresThe31st) {
  for (uint32_t i = 1; i <= 31; ++i) {
    m.SetRenderState(eRS_AlphaRef, i);
    m.PushStates();
  }
  EXPECT_EQ(m.depth, 31);
  EXPECT_TRUE(g_sent.console.empty());
  m.SetRenderState(eRS_AlphaRef, 32);
  m.PushStates();
  EXPECT_EQ(g_sent.console, "GPU state stack has run out of space\n");
  EXPECT_EQ(m.depth, 31);
  m.SetRenderState(eRS_AlphaRef, 99);
  m.PopStates(false);
  EXPECT_EQ(m.GetRenderState(eRS_AlphaRef), 31u);
  EXPECT_EQ(m.depth, 30);
  for (uint32_t i = 30; i >= 1; --i) {
    m.PopStates(false);
    EXPECT_EQ(m.GetRenderState(eRS_AlphaRef), i);
  }
  EXPECT_EQ(m.depth, 0);
}

TEST_F(StateManagerTest, PushSavesTheBoundTexturesAndPopRebindsThemAfterAFlush) {
  GR_D3D_SetTexture(0, FakeTexture(1));
  GR_D3D_SetTexture(3, FakeTexture(2));
  EXPECT_EQ(m.sent.textures[3], FakeTexture(2));
  m.PushStates();
  GR_D3D_SetTexture(0, FakeTexture(5));
  m.SetRenderState(eRS_CullMode, 2);
  g_sent = Sent();
  m.PopStates(true);
  std::vector<std::string> order{"flush", "tex0", "tex1", "tex2", "tex3", "tex4", "tex5", "tex6", "tex7"};
  EXPECT_EQ(g_sent.order, order);
  EXPECT_EQ(g_sent.textures[0].second, FakeTexture(1));
  EXPECT_EQ(g_sent.textures[3].second, FakeTexture(2));
  EXPECT_EQ(g_sent.textures[1].second, nullptr);
  // The flush ran after the states were restored, so they reached the device layer.
  EXPECT_TRUE(g_sent.render.empty() || g_sent.render[0].first == 8);
  EXPECT_EQ(m.renderDirty, 0u);
  EXPECT_EQ(m.sent.textures[0], FakeTexture(1));
}

TEST_F(StateManagerTest, AForgottenTextureIsNotRebound) {
  GR_D3D_SetTexture(2, FakeTexture(7));
  m.PushStates();
  m.PushStates();
  m.ForgetTexture(FakeTexture(7));
  EXPECT_EQ(m.sent.textures[2], nullptr);
  EXPECT_EQ(m.stack[0].textures[2], nullptr);
  EXPECT_EQ(m.stack[1].textures[2], nullptr);
  m.ForgetTexture(nullptr);
  g_sent = Sent();
  m.PopStates(true);
  ASSERT_EQ(g_sent.textures.size(), 8u);
  EXPECT_EQ(g_sent.textures[2].second, nullptr);
}

TEST_F(StateManagerTest, RecordTextureIgnoresStagesAbove7) {
  m.RecordTexture(8, FakeTexture(1));
  for (auto* t : m.sent.textures) EXPECT_EQ(t, nullptr);
}

struct FakeBuffer {
  std::vector<uint8_t> bytes;
  int32_t WriteBytes(const void* src, int32_t size, int32_t count) {
    bytes.insert(bytes.end(), static_cast<const uint8_t*>(src), static_cast<const uint8_t*>(src) + size * count);
    return size * count;
  }
};

TEST_F(StateManagerTest, WriteStatesWrites37LittleEndianWords) {
  m.SetRenderState(eRS_DepthEnable, 0x01020304);
  m.SetRenderState(eRS_BlendOpAlpha, 4);
  FakeBuffer b;
  EXPECT_EQ(m.WriteStates(&b), 37);
  ASSERT_EQ(b.bytes.size(), 148u);
  EXPECT_EQ(b.bytes[0], 0x04);
  EXPECT_EQ(b.bytes[3], 0x01);
  EXPECT_EQ(b.bytes[(2 - 1) * 4], 3);   // fill mode
  EXPECT_EQ(b.bytes[(37 - 1) * 4], 4);  // alpha blend operation
}

TEST_F(StateManagerTest, CompositeRequests) {
  struct { int mode; uint32_t src, dst; } modes[] = {{0, 5, 6}, {1, 5, 2}, {2, 5, 4}, {3, 1, 4}, {7, 5, 6}};
  for (auto& c : modes) {
    m.SetRenderState(eRS_BlendEnable, 0);
    GR_D3D_SetBlendMode(c.mode);
    EXPECT_EQ(m.GetRenderState(eRS_SrcBlend), c.src) << c.mode;
    EXPECT_EQ(m.GetRenderState(eRS_DestBlend), c.dst) << c.mode;
    EXPECT_EQ(m.GetRenderState(eRS_SrcBlendAlpha), c.src) << c.mode;
    EXPECT_EQ(m.GetRenderState(eRS_DestBlendAlpha), c.dst) << c.mode;
    EXPECT_EQ(m.GetRenderState(eRS_BlendEnable), 0u);  // left alone
  }
  EXPECT_TRUE(GR_D3D_GetInterpolation());
  GR_D3D_SetInterpolation(false);
  EXPECT_FALSE(GR_D3D_GetInterpolation());
  for (uint32_t stage = 0; stage < 8; ++stage) {
    EXPECT_EQ(m.GetSamplerState(stage, eSS_MagFilter), 0u);
    EXPECT_EQ(m.GetSamplerState(stage, eSS_MinFilter), 0u);
  }
  GR_D3D_SetLighting(true);
  EXPECT_EQ(m.GetRenderState(eRS_Lighting), 1u);
}

TEST_F(StateManagerTest, TheBatchFlushAtTheSeamEndsWithTheCacheFlush) {
  m.SetRenderState(eRS_FogEnable, 1);
  GR_D3D_FlushBatch();
  EXPECT_EQ(g_sent.order, std::vector<std::string>{"flush"});
  EXPECT_EQ(g_sent.render, (std::vector<std::pair<uint32_t, uint32_t>>{{13, 1}}));
}

}  // namespace
