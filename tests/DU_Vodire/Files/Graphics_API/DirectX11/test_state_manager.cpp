// the render-state cache, its dirty bits and the GPU state stack. What the cache
// sends is read from the device state layer's description block, which starts
// each check filled with a marker value: a field that no longer holds the marker
// was sent.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_StatesM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/StateManagerM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/TexturesM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "DU_Vodire/Files/Runner/Console.h"

namespace {

using Pairs = std::vector<std::pair<uint32_t, uint32_t>>;

constexpr uint8_t kMarkerByte = 0xAB;
constexpr uint32_t kMarker = 0xABABABABu;

struct Sent {
  std::string console;
};
Sent g_sent;

void OnConsole(const char* line) { g_sent.console += line; }

Texture* FakeTexture(int n) { return reinterpret_cast<Texture*>(uintptr_t(0x1000 * n)); }

void MarkDescriptions() { std::memset(static_cast<void*>(&g_GR_D3D_Desc), kMarkerByte, sizeof g_GR_D3D_Desc); }

// The device field a render state lands in, with its width; null for ids without one.
const void* RenderField(uint32_t id, bool* byte) {
  GR_D3D_DescBlock& d = g_GR_D3D_Desc;
  *byte = false;
  switch (id) {
    case 1: *byte = true; return &d.depthEnable;
    case 2: return &d.fillMode;
    case 4: *byte = true; return &d.depthWrite;
    case 5: *byte = true; return &d.alphaTestEnable;
    case 6: return &d.srcBlend;
    case 7: return &d.destBlend;
    case 8: return &d.cullMode;
    case 9: return &d.depthFunc;
    case 10: return &d.alphaRef;
    case 12: *byte = true; return &d.blendEnable;
    case 13: *byte = true; return &d.fogEnable;
    case 15: return &d.fogColour;
    case 17: return &d.fogStart;
    case 18: return &d.fogEnd;
    case 21: *byte = true; return &d.lighting;
    case 24: return &d.colourWriteMask;
    case 25: *byte = true; return &d.stencilEnable;
    case 26: return &d.stencilFail;
    case 27: return &d.stencilDepthFail;
    case 28: return &d.stencilPass;
    case 29: return &d.stencilFunc;
    case 30: return &d.stencilRef;
    case 31: return &d.stencilReadMask;
    case 32: return &d.stencilWriteMask;
    case 34: return &d.srcBlendAlpha;
    case 35: return &d.destBlendAlpha;
    case 36: return &d.blendOp;
    case 37: return &d.blendOpAlpha;
    default: return nullptr;
  }
}
constexpr uint32_t kRenderFields = 28;     // ids with a device field
constexpr uint32_t kSamplerFields = 72;    // states 0..8 of 8 stages

// (id, value) of every render state that reached the device layer, ascending.
Pairs SentRender() {
  Pairs out;
  for (uint32_t id = 0; id < kRenderStateCount; ++id) {
    bool byte = false;
    const void* f = RenderField(id, &byte);
    if (f == nullptr) continue;
    uint32_t v = 0;
    if (byte) {
      const uint8_t b = *static_cast<const uint8_t*>(f);
      if (b == kMarkerByte) continue;
      v = b;
    } else {
      std::memcpy(&v, f, 4);
      if (v == kMarker) continue;
    }
    out.push_back({id, v});
  }
  return out;
}

// (stage x 10 + state, value) of every sampler state that reached the device layer.
Pairs SentSampler() {
  GR_D3D_DescBlock& d = g_GR_D3D_Desc;
  const uint32_t* fields[9] = {d.magFilter, d.minFilter, d.addressU, d.addressV, d.mipFilter,
                               d.minLOD,    d.maxLOD,    d.lodBias,  d.maxAnisotropy};
  Pairs out;
  for (uint32_t stage = 0; stage < 8; ++stage)
    for (uint32_t state = 0; state < 9; ++state)
      if (fields[state][stage] != kMarker) out.push_back({stage * 10 + state, fields[state][stage]});
  return out;
}

class StateManagerTest : public ::testing::Test {
 protected:
  RenderStateManager& m = g_RenderStateManager;
  void SetUp() override {
    saved_ = g_ConsoleSettings;
    g_ConsoleSettings.logListener = OnConsole;
    m.depth = 0;
    keptSent_ = m.sent;
    m.Reset();
    m.Flush();
    MarkDescriptions();
    g_sent = Sent();
  }
  void TearDown() override {
    g_ConsoleSettings = saved_;
    m.depth = 0;
    // Reset keeps a few sent states (the blend ops, state 0, the fog range, the
    // samplers' level-of-detail values): put back what the test found, or a
    // test that set them hands them on to every later test of the program (a
    // reverse-subtract blend op left on draws nothing but black).
    m.sent = keptSent_;
    m.Reset();
    for (uint32_t stage = 0; stage < 8; ++stage) m.RecordTexture(stage, nullptr);
  }
  RenderStateBlock keptSent_;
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
  MarkDescriptions();
  m.Flush();
  EXPECT_EQ(SentRender().size(), kRenderFields);
  EXPECT_EQ(SentSampler().size(), kSamplerFields);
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
  EXPECT_TRUE(SentRender().empty());
  EXPECT_TRUE(SentSampler().empty());
}

TEST_F(StateManagerTest, FlushSendsOnlyDirtyStates) {
  m.SetRenderState(eRS_StencilRef, 7);
  m.SetRenderState(eRS_BlendEnable, 0);
  m.SetRenderState(eRS_DepthEnable, 1);
  m.SetSamplerState(7, eSS_MaxAnisotropy, 4);   // index 78: second word
  m.SetSamplerState(0, eSS_MagFilter, 0);
  m.SetRenderState(eRS_FogEnable, 0);           // already 0: nothing
  EXPECT_EQ(m.samplerDirty[1], uint64_t(1) << (78 - 64));
  m.Flush();
  Pairs render{{1, 1}, {12, 0}, {30, 7}}, sampler{{0, 0}, {78, 4}};
  EXPECT_EQ(SentRender(), render);
  EXPECT_EQ(SentSampler(), sampler);
  EXPECT_EQ(m.renderDirty, 0u);
  EXPECT_EQ(m.samplerDirty[0] | m.samplerDirty[1], 0u);
  EXPECT_EQ(m.anyDirty, 0u);
  EXPECT_EQ(m.GetSentSamplerState(7, eSS_MaxAnisotropy), 4u);
  MarkDescriptions();
  m.Flush();
  EXPECT_TRUE(SentRender().empty());
  EXPECT_TRUE(SentSampler().empty());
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

// Every stage at once leaves the cache as the same request stage by stage does:
// the same requested values, dirty words and anyDirty, after each of a run of
// requests that change some stages, undo others and change none. The filters of
// every stage (the mag and min filter at once) are one of those requests.
TEST_F(StateManagerTest, AllStagesAtOnceMatchesStageByStage) {
  struct Step {
    uint32_t stage;  // 8: every stage; 9: the mag and min filters of every stage (state unused)
    uint32_t state, value;
  };
  const Step steps[] = {
      {2, eSS_MagFilter, 0},   // one stage away from the sent value first
      {8, eSS_MagFilter, 0},   // then all: stage 2 unchanged, the others dirty
      {8, eSS_MagFilter, 0},   // again: nothing changes
      {8, eSS_MagFilter, 1},   // back to the sent value: clean again
      {3, eSS_MinFilter, 0},
      {9, 0, 0},  // both filters of every stage: stage 3's min unchanged
      {9, 0, 0},  // again: nothing changes
      {9, 0, 1},  // back to the sent values: clean again
      {7, eSS_MaxAnisotropy, 4},
      {8, eSS_MaxAnisotropy, 16},  // the sent value: stage 7 undone, the others unchanged
      {8, eSS_MaxAnisotropy, 8},   // the second dirty word
      {8, eSS_MipEnable, 1},
      {8, eSS_AddressV, 0},
      {8, 10, 3},  // above the range: nothing
  };
  auto copy = std::make_unique<RenderStateManager>(m);
  RenderStateManager& other = *copy;
  for (const Step& s : steps) {
    if (s.stage == 8) {
      m.SetSamplerStateAllStages(s.state, s.value);
      for (uint32_t stage = 0; stage < 8; ++stage) other.SetSamplerState(stage, s.state, s.value);
    } else if (s.stage == 9) {
      m.SetFilterAllStages(s.value);
      for (uint32_t stage = 0; stage < 8; ++stage) {
        other.SetSamplerState(stage, eSS_MagFilter, s.value);
        other.SetSamplerState(stage, eSS_MinFilter, s.value);
      }
    } else {
      m.SetSamplerState(s.stage, s.state, s.value);
      other.SetSamplerState(s.stage, s.state, s.value);
    }
    SCOPED_TRACE(testing::Message() << "state " << s.state << " value " << s.value);
    EXPECT_EQ(m.samplerDirty[0], other.samplerDirty[0]);
    EXPECT_EQ(m.samplerDirty[1], other.samplerDirty[1]);
    EXPECT_EQ(m.anyDirty, other.anyDirty);
    EXPECT_EQ(std::memcmp(m.requested.sampler, other.requested.sampler, sizeof m.requested.sampler), 0);
  }
  EXPECT_NE(m.anyDirty, 0u);
  m.Flush();
  EXPECT_EQ(SentSampler().size(), 8u * 2);  // address V and max anisotropy of every stage
}

TEST_F(StateManagerTest, ForceApplyAllSendsEveryStateEvenWhenNothingIsDirty) {
  m.ForceApplyAll();
  const Pairs render = SentRender(), sampler = SentSampler();
  ASSERT_EQ(render.size(), kRenderFields);
  ASSERT_EQ(sampler.size(), kSamplerFields);
  float fogEnd = 0;
  std::memcpy(&fogEnd, &g_GR_D3D_Desc.fogEnd, 4);
  EXPECT_EQ(fogEnd, 1.0f);
  EXPECT_EQ(g_GR_D3D_Desc.maxLOD[1], 0x41800000u);  // stage 1, max LOD 16.0
  EXPECT_EQ(m.anyDirty, 0u);
}

// ForceApplyAll sets a stage's samplers at once: the description fields, the
// states' dirty groups (a stage's only while a texture is bound there) and the
// cache's words are those of a flush of every state marked dirty.
TEST_F(StateManagerTest, ForceApplyAllSetsWhatAFlushOfEveryStateSets) {
  m.SetRenderState(eRS_FogEnable, 1);
  m.SetRenderState(eRS_CullMode, 2);
  m.SetRenderState(eRS_StencilRef, 9);
  for (uint32_t stage = 0; stage < kSamplerStageCount; ++stage) {
    m.SetSamplerState(stage, stage % kSamplerStatesPerStage, 7 + stage);
    m.SetSamplerState(stage, eSS_MipEnable, stage % 3);
  }
  Texture* saved[kSamplerStageCount];
  std::memcpy(saved, g_GR_D3D_StageTextures, sizeof saved);
  const uint32_t savedDirty = g_GR_D3D_States.dirty;
  for (uint32_t stage = 0; stage < kSamplerStageCount; ++stage)
    g_GR_D3D_StageTextures[stage] = stage == 3 || stage == 6 ? FakeTexture(1 + static_cast<int>(stage)) : nullptr;
  struct After {
    std::vector<uint8_t> desc;
    uint32_t dirty;
    RenderStateBlock sent;
    uint64_t words[4];
  };
  auto run = [&](bool force) {
    MarkDescriptions();
    g_GR_D3D_States.dirty = 0;
    if (force) {
      m.ForceApplyAll();
    } else {
      m.renderDirty = m.samplerDirty[0] = m.samplerDirty[1] = ~uint64_t(0);
      m.Flush();
    }
    const auto* d = reinterpret_cast<const uint8_t*>(&g_GR_D3D_Desc);
    return After{{d, d + sizeof g_GR_D3D_Desc}, g_GR_D3D_States.dirty, m.sent,
                 {m.renderDirty, m.samplerDirty[0], m.samplerDirty[1], m.anyDirty}};
  };
  const After forced = run(true), flushed = run(false);
  std::memcpy(g_GR_D3D_StageTextures, saved, sizeof saved);
  g_GR_D3D_States.dirty = savedDirty;
  EXPECT_EQ(forced.desc, flushed.desc);
  EXPECT_EQ(forced.dirty, flushed.dirty);
  EXPECT_EQ(forced.dirty & kDirtySamplers, (kDirtySampler0 << 3) | (kDirtySampler0 << 6));
  EXPECT_EQ(std::memcmp(&forced.sent, &flushed.sent, sizeof forced.sent), 0);
  EXPECT_EQ(std::memcmp(forced.words, flushed.words, sizeof forced.words), 0);
  EXPECT_EQ(forced.words[3], 0u);
  EXPECT_EQ(g_GR_D3D_Desc.magFilter[0], 7u);  // stage s asked state s for 7 + s
  EXPECT_EQ(g_GR_D3D_Desc.lodBias[7], 14u);
  EXPECT_EQ(g_GR_D3D_Desc.maxAnisotropy[7], 16u);
}

TEST_F(StateManagerTest, PushAndPopRestoreRequestedStates) {
  m.SetRenderState(eRS_ColourWriteMask, 3);
  m.SetSamplerState(2, eSS_MipFilter, 2);
  m.PushStates();
  EXPECT_EQ(m.depth, 1);
  m.SetRenderState(eRS_ColourWriteMask, 15);
  m.SetSamplerState(2, eSS_MipFilter, 0);
  m.Flush();
  MarkDescriptions();
  m.PopStates(false);
  EXPECT_EQ(m.depth, 0);
  EXPECT_EQ(m.GetRenderState(eRS_ColourWriteMask), 3u);
  EXPECT_EQ(m.GetSamplerState(2, eSS_MipFilter), 2u);
  EXPECT_TRUE(SentRender().empty());  // no rebind: nothing flushed
  m.Flush();
  Pairs render{{24, 3}}, sampler{{24, 2}};
  EXPECT_EQ(SentRender(), render);
  EXPECT_EQ(SentSampler(), sampler);
}

// A pop restores the pushed requests whichever groups changed since the push, and
// leaves to send only what differs from what was sent.
TEST_F(StateManagerTest, APopRestoresEachGroupThatChangedAndOnlyThose) {
  struct Case {
    const char* name;
    bool render, sampler, flushed;  // changed after the push; sent before the pop
    bool renderLeft, samplerLeft;   // left to send after the pop
  } cases[] = {
      {"nothing changed", false, false, false, false, false},
      {"a render state, not sent", true, false, false, false, false},
      {"a sampler state, not sent", false, true, false, false, false},
      {"both, sent", true, true, true, true, true},
      {"a render state, sent", true, false, true, true, false},
      {"a sampler state, sent", false, true, true, false, true},
  };
  for (const Case& c : cases) {
    m.SetRenderState(eRS_AlphaRef, 40);
    m.SetSamplerState(3, eSS_MaxAnisotropy, 4);
    m.Flush();
    m.PushStates();
    if (c.render) m.SetRenderState(eRS_AlphaRef, 90);
    if (c.sampler) m.SetSamplerState(3, eSS_MaxAnisotropy, 8);
    if (c.flushed) m.Flush();
    m.PopStates(false);
    EXPECT_EQ(m.GetRenderState(eRS_AlphaRef), 40u) << c.name;
    EXPECT_EQ(m.GetSamplerState(3, eSS_MaxAnisotropy), 4u) << c.name;
    EXPECT_EQ(m.renderDirty != 0, c.renderLeft) << c.name;
    EXPECT_EQ((m.samplerDirty[0] | m.samplerDirty[1]) != 0, c.samplerLeft) << c.name;
    EXPECT_EQ(m.anyDirty != 0, c.renderLeft || c.samplerLeft) << c.name;
    m.Flush();
  }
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
  MarkDescriptions();
  m.PopStates(true);
  EXPECT_EQ(m.sent.textures[0], FakeTexture(1));
  EXPECT_EQ(m.sent.textures[3], FakeTexture(2));
  EXPECT_EQ(m.sent.textures[1], nullptr);
  // The flush ran after the states were restored: the cull mode requested after the
  // push never left the cache.
  EXPECT_TRUE(SentRender().empty());
  EXPECT_EQ(m.renderDirty, 0u);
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
  m.PopStates(true);
  EXPECT_EQ(m.sent.textures[2], nullptr);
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

TEST_F(StateManagerTest, TheBatchFlushEndsWithTheCacheFlush) {
  m.SetRenderState(eRS_FogEnable, 1);
  GR_D3D_FlushBatch();
  EXPECT_EQ(SentRender(), (Pairs{{13, 1}}));
}

}  // namespace
