// the render-state cache and the GPU state stack.
//
// RenderStateManager keeps two copies of every render state and sampler state --
// the value last requested and the value last sent to the device state layer
// -- with dirty bits between them, and the 31-level stack behind
// gpu_push_state / gpu_pop_state. There is one instance, g_RenderStateManager,
// constructed at program start; everything runs on the main thread.
#pragma once

#include <cstdint>

struct Texture;  // a device texture

// Render state ids (the "Id" column). Ids not named here have no meaning.
enum RenderStateId : uint32_t {
  eRS_DepthEnable = 1,
  eRS_FillMode = 2,
  eRS_DepthWriteEnable = 4,
  eRS_AlphaTestEnable = 5,
  eRS_SrcBlend = 6,
  eRS_DestBlend = 7,
  eRS_CullMode = 8,
  eRS_DepthFunc = 9,
  eRS_AlphaRef = 10,
  eRS_AlphaFunc = 11,
  eRS_BlendEnable = 12,
  eRS_FogEnable = 13,
  eRS_FogColour = 15,
  eRS_FogStart = 17,  // bits of a float
  eRS_FogEnd = 18,    // bits of a float
  eRS_Lighting = 21,
  eRS_ColourWriteMask = 24,
  eRS_StencilEnable = 25,
  eRS_StencilFail = 26,
  eRS_StencilDepthFail = 27,
  eRS_StencilPass = 28,
  eRS_StencilFunc = 29,
  eRS_StencilRef = 30,
  eRS_StencilReadMask = 31,
  eRS_StencilWriteMask = 32,
  eRS_SeparateAlphaBlend = 33,
  eRS_SrcBlendAlpha = 34,
  eRS_DestBlendAlpha = 35,
  eRS_BlendOp = 36,
  eRS_BlendOpAlpha = 37,
};

// Sampler state numbers (per stage).
enum SamplerStateId : uint32_t {
  eSS_MagFilter = 0,
  eSS_MinFilter = 1,
  eSS_AddressU = 2,
  eSS_AddressV = 3,
  eSS_MipFilter = 4,
  eSS_MinLOD = 5,      // bits of a float
  eSS_MaxLOD = 6,      // bits of a float
  eSS_MipLODBias = 7,  // bits of a float
  eSS_MaxAnisotropy = 8,
  eSS_MipEnable = 9,   // not sent to the device; read by texture preparation
};

constexpr uint32_t kRenderStateCount = 38;
constexpr uint32_t kSamplerStageCount = 8;
constexpr uint32_t kSamplerStatesPerStage = 10;
constexpr uint32_t kSamplerEntryCount = kSamplerStageCount * kSamplerStatesPerStage;  // 80
constexpr int32_t kStateStackLevels = 31;  // usable levels; the stack has 32 blocks

// One block of states, copied as a whole.
struct RenderStateBlock {
  uint32_t render[kRenderStateCount];
  uint32_t sampler[kSamplerEntryCount];  // index = stage x 10 + state
  Texture* textures[kSamplerStageCount];
};

struct RenderStateManager {
  RenderStateManager();  // runs Reset

  void SetRenderState(uint32_t id, uint32_t value);
  void SetSamplerState(uint32_t stage, uint32_t state, uint32_t value);
  // The state of every stage set to the value, as SetSamplerState stage by stage.
  void SetSamplerStateAllStages(uint32_t state, uint32_t value);
  // The mag and min filters of every stage set to the value, as
  // SetSamplerStateAllStages of the one and then of the other.
  void SetFilterAllStages(uint32_t value);
  uint32_t GetRenderState(uint32_t id) const;
  uint32_t GetSamplerState(uint32_t stage, uint32_t state) const;
  uint32_t GetSentSamplerState(uint32_t stage, uint32_t state) const;
  uint32_t PeekPrevState(uint32_t id) const;
  void PushStates();
  void PopStates(bool rebind);
  // Sends the dirty states to the device layer; with none dirty (after most
  // batches) it only clears anyDirty, in line.
  void Flush() {
    if ((renderDirty | samplerDirty[0] | samplerDirty[1]) != 0) {
      FlushDirty();
      return;
    }
    anyDirty = 0;
  }
  void ForceApplyAll();
  void Reset();
  void RecordTexture(uint32_t stage, Texture* texture) {
    if (stage < kSamplerStageCount) sent.textures[stage] = texture;
  }
  void ForgetTexture(Texture* texture);
  // The requested values of ids 1..37 as 37 little-endian words (148 bytes); returns 37.
  int32_t WriteStatesTo(uint8_t* out) const;
  // The same through an engine buffer's byte-write operation (IBuffer::WriteBytes).
  template <class Buffer>
  int32_t WriteStates(Buffer* buffer) const {
    uint8_t words[37 * 4];
    WriteStatesTo(words);
    buffer->WriteBytes(words, 4, 37);
    return 37;
  }

  // Fields, in the order.
  uint64_t renderDirty;
  uint64_t samplerDirty[2];
  RenderStateBlock sent;
  RenderStateBlock requested;  // its textures are not used
  uint64_t anyDirty;           // tested by GR_D3D_AllocVerts
  RenderStateBlock stack[kStateStackLevels + 1];
  int32_t depth;

 private:
  void RequestRender(uint32_t id, uint32_t value);
  void RequestSampler(uint32_t index, uint32_t value);
  bool NoteRender(uint32_t id, uint32_t value);
  bool NoteSampler(uint32_t index, uint32_t value);
  template <uint32_t kState>
  bool NoteAllStages(uint32_t value);
  void FlushDirty();
  void UpdateAnyDirty() { anyDirty = renderDirty | ((samplerDirty[0] | samplerDirty[1]) ? 1u : 0u); }
};

extern RenderStateManager g_RenderStateManager;

// Default values (render ids 0, 36 and 37 have none: Reset keeps them).
uint32_t RenderState_Default(uint32_t id);
uint32_t SamplerState_Default(uint32_t state);

// Composite requests built on the cache.
void GR_D3D_SetInterpolation(bool linear);
bool GR_D3D_GetInterpolation();
void GR_D3D_SetBlendMode(int32_t mode);
void GR_D3D_SetLighting(bool enable);
