// The device state layer between the render-state cache (StateManagerM.h) and
// the device: one compact description of all fixed-function state, fed one
// state at a time by RenderStateManager::Flush, grouped by the device object each
// state affects. Just before each draw (GR_D3D_CommitStates) only the dirty groups
// are rebuilt -- blend, depth-stencil, rasterizer and sampler objects -- and the
// built-in constant buffers that feed the built-in shaders are uploaded.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "drivers/gpu/gpu.h"

struct GR_D3D_DescBlock {
  uint32_t srcBlend;
  uint32_t destBlend;
  uint32_t srcBlendAlpha;
  uint32_t destBlendAlpha;
  uint32_t blendOp;
  uint32_t blendOpAlpha;
  uint32_t colourWriteMask;
  uint8_t blendEnable;
  uint8_t depthEnable;
  uint32_t depthFunc;
  uint8_t depthWrite;
  uint8_t lighting;
  uint32_t cullMode;
  uint32_t fillMode;
  uint32_t magFilter[8];
  uint32_t minFilter[8];
  uint32_t mipFilter[8];
  uint32_t addressU[8];
  uint32_t addressV[8];
  uint32_t minLOD[8];
  uint32_t maxLOD[8];
  uint32_t lodBias[8];
  uint32_t maxAnisotropy[8];
  uint8_t alphaTestEnable;
  uint32_t alphaRef;
  uint8_t fogEnable;
  uint32_t fogColour;
  float fogStart;
  float fogEnd;
  uint8_t stencilEnable;
  uint32_t stencilRef;
  uint32_t stencilReadMask;
  uint32_t stencilWriteMask;
  uint32_t stencilFunc;
  uint32_t stencilFail;
  uint32_t stencilDepthFail;
  uint32_t stencilPass;
};
extern GR_D3D_DescBlock g_GR_D3D_Desc;

enum StateDirtyBits : uint32_t {
  kDirtyMatrices = 0x1,
  kDirtyBlend = 0x2,
  kDirtyDepthStencil = 0x4,
  kDirtyRasterizer = 0x8,
  kDirtySampler0 = 0x10,   // << stage
  kDirtySamplers = 0xFF0,
  kDirtyPixelConstants = 0x1000,
  kDirtyFog = 0x2000,
  kDirtyLights = 0x4000,
  kDirtyAllButMatricesAndLights = 0x3FFE,
  kDirtyBuiltinBuffers = 0x7001,
};

struct GR_D3D_StateObjects {
  uint32_t dirty = 0xFFFFFFFFu;
  gpu::BlendState* blend = nullptr;
  gpu::RasterizerState* rasterizer = nullptr;
  gpu::DepthStencilState* depthStencil = nullptr;
  gpu::SamplerState* samplers[8] = {};
  gpu::Buffer* matrices = nullptr;
  gpu::Buffer* lights = nullptr;
  gpu::Buffer* pixel = nullptr;
  gpu::Buffer* fog = nullptr;
};
extern GR_D3D_StateObjects g_GR_D3D_States;

// Light table entries the lights buffer is filled from (the light built-ins write them).
struct GR_D3D_Light {
  bool enabled = false;
  int32_t kind = 0;  // 0 directional, 1 point
  float x = 0, y = 0, z = 0, range = 0;
  float colour[4] = {};
};
extern GR_D3D_Light g_GR_D3D_Lights[8];
extern float g_GR_D3D_AmbientColour[4];

void GR_D3D_SetRenderState(uint32_t id, uint32_t value);
// Every render state at once (values[id] for ids 0..37), as GR_D3D_SetRenderState
// id by id would set them.
void GR_D3D_SetRenderStates(const uint32_t values[38]);
void GR_D3D_SetSamplerState(uint32_t stage, uint32_t state, uint32_t value);
// The nine states a stage sends (values[s] for state number s, 0..8) at once, as
// GR_D3D_SetSamplerState state by state would set them.
void GR_D3D_SetSamplerStage(uint32_t stage, const uint32_t values[9]);
// Where each sampler entry of the render-state cache (index stage x 10 + state)
// lands in the description block, with the bit of its stage. The mip enable
// (state 9), which has no field, lands in a word nobody reads, with no stage bit.
// Setting the fields of some entries and then GR_D3D_MarkSamplerStages of their
// stages' bits sets what GR_D3D_SetSamplerState entry by entry would set.
struct GR_D3D_SamplerEntryField {
  uint32_t* field;
  uint32_t stageBit;
};
extern const GR_D3D_SamplerEntryField g_GR_D3D_SamplerEntryFields[80];
// Marks the sampler group of each stage in stages (bit s: stage s) dirty while a
// texture is bound there.
void GR_D3D_MarkSamplerStages(uint32_t stages);
void GR_D3D_MarkStatesDirty(uint32_t bits);
// The dirty bit of the built-in constant buffer GR_D3D_CommitStates binds to the
// slot of the vertex (stage 0) or pixel (1) stage; 0 for a slot none uses.
uint32_t GR_D3D_BuiltinBufferAt(int stage, uint32_t slot);
// Rebuilds the dirty groups and, with the built-in shaders, uploads their buffers.
void GR_D3D_CommitStates(bool builtinShaders);
void GR_D3D_InitStateDescs();
void GR_D3D_SaveStateDescs();
void GR_D3D_RestoreStateDescs();
void GR_D3D_ReleaseStateObjects();

// The maps from engine state values to device values.
uint32_t GR_D3D_MapBlendFactor(uint32_t v);
uint32_t GR_D3D_MapAlphaBlendFactor(uint32_t v);
uint32_t GR_D3D_MapBlendOp(uint32_t v);
uint32_t GR_D3D_MapComparison(uint32_t v);
uint32_t GR_D3D_MapStencilOp(uint32_t v);

// The bytes of the built-in constant buffers as they would be uploaded now.
void GR_D3D_FillFogBuffer(uint8_t out[16]);
void GR_D3D_FillPixelBuffer(uint8_t out[32]);
void GR_D3D_FillMatricesBuffer(float out[48]);
