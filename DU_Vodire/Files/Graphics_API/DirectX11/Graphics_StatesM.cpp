// The device state layer: state descriptions, device state objects and the
// built-in constant buffers.
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_StatesM.h"

#include <cfloat>
#include <cstring>
#include <initializer_list>

#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_Matrix.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/TexturesM.h"

GR_D3D_DescBlock g_GR_D3D_Desc{};
GR_D3D_StateObjects g_GR_D3D_States;
// Light 0 starts with the colour (1, 0, 0, 0), every other entry with zeros.
GR_D3D_Light g_GR_D3D_Lights[8] = {{false, 0, 0, 0, 0, 0, {1, 0, 0, 0}}};
float g_GR_D3D_AmbientColour[4] = {0, 0, 0, 1};

namespace {

GR_D3D_DescBlock g_SavedDesc{};

inline float AsFloat(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

void Mark(uint32_t bits) { g_GR_D3D_States.dirty |= bits; }

// The bytes a built-in constant buffer holds (the last upload to it). A group is
// marked dirty far more often than its bytes change (fog switched on and back off
// between two draws), and the same bytes again change nothing on the device.
struct BufferBytes {
  const gpu::Buffer* buffer = nullptr;  // the buffer they are in; null: not known
  uint32_t size = 0;
  uint8_t bytes[528];
};
BufferBytes g_MatricesBytes, g_FogBytes, g_LightsBytes, g_PixelBytes;

// Creates a constant buffer on first use and replaces its contents whole, unless
// it holds those bytes already.
template <uint32_t bytes>
void Upload(gpu::Buffer*& buffer, BufferBytes& held, const void* data) {
  static_assert(sizeof held.bytes >= bytes);
  if (buffer == nullptr) {
    held.buffer = nullptr;
    gpu::BufferDesc desc;
    desc.byteWidth = bytes;
    desc.usage = gpu::Usage::Default;
    desc.bindFlags = gpu::kBindConstantBuffer;
    GR_D3D_CHECK(GR_D3D_Device->CreateBuffer(&desc, nullptr, &buffer), "GR_D3D_Device->CreateBuffer");
    if (buffer == nullptr) return;
  }
  if (held.buffer == buffer && held.size == bytes && std::memcmp(held.bytes, data, bytes) == 0) return;
  GR_D3D_Context->UpdateSubresource(buffer, 0, nullptr, data, 0, 0);
  held.buffer = buffer;
  held.size = bytes;
  std::memcpy(held.bytes, data, bytes);
}

void FillLightsBuffer(float out[132]) {
  std::memcpy(out, g_GR_D3D_AmbientColour, 16);
  static const float kUnused[8] = {0, 1, 0, 1, 0, 0, 0, 0};
  for (int i = 0; i < 8; ++i) {
    const GR_D3D_Light& l = g_GR_D3D_Lights[i];
    const float entry[8] = {l.x, l.y, l.z, l.range, l.colour[0], l.colour[1], l.colour[2], l.colour[3]};
    const bool dir = l.enabled && l.kind == 0;
    const bool point = l.enabled && l.kind == 1;
    std::memcpy(out + 4 + i * 8, dir ? entry : kUnused, 32);
    std::memcpy(out + 4 + 64 + i * 8, point ? entry : kUnused, 32);
  }
}

// The description fields a state object was last built from. Drawing code marks a
// group dirty far more often than it changes it (a filter switched on and back off
// around each draw); an object whose fields are the same is kept, not released and
// made again: the device would give back an object of the same description.
struct SamplerInputs {
  uint32_t f[9];
  bool level9;
  bool operator==(const SamplerInputs& o) const {
    return std::memcmp(f, o.f, sizeof f) == 0 && level9 == o.level9;
  }
};
SamplerInputs g_SamplerBuiltFrom[8];

SamplerInputs SamplerInputsOf(const GR_D3D_DescBlock& d, uint32_t stage, bool level9) {
  return {{d.magFilter[stage], d.minFilter[stage], d.mipFilter[stage], d.addressU[stage], d.addressV[stage],
           d.minLOD[stage], d.maxLOD[stage], d.lodBias[stage], d.maxAnisotropy[stage]},
          level9};
}

struct BlendInputs {
  uint32_t f[8];
  bool operator==(const BlendInputs& o) const { return std::memcmp(f, o.f, sizeof f) == 0; }
};
BlendInputs g_BlendBuiltFrom;

BlendInputs BlendInputsOf(const GR_D3D_DescBlock& d) {
  return {{d.blendEnable, d.srcBlend, d.destBlend, d.blendOp, d.srcBlendAlpha, d.destBlendAlpha, d.blendOpAlpha,
           d.colourWriteMask}};
}

struct DepthStencilInputs {
  uint32_t f[10];
  bool operator==(const DepthStencilInputs& o) const { return std::memcmp(f, o.f, sizeof f) == 0; }
};
DepthStencilInputs DepthStencilInputsOf(const GR_D3D_DescBlock& d) {
  return {{d.depthEnable, d.depthWrite, d.depthFunc, d.stencilEnable, d.stencilReadMask & 0xFF,
           d.stencilWriteMask & 0xFF, d.stencilFail, d.stencilDepthFail, d.stencilPass, d.stencilFunc}};
}

struct RasterizerInputs {
  uint32_t fillMode, cullMode;
  bool operator==(const RasterizerInputs& o) const { return fillMode == o.fillMode && cullMode == o.cullMode; }
};
RasterizerInputs RasterizerInputsOf(const GR_D3D_DescBlock& d) { return {d.fillMode, d.cullMode}; }

// The objects made lately of each kind, with the description fields each was
// made from, each holding a reference. A group switched between a few
// descriptions (a blend mode set and put back around a few draws) takes the
// object the device made for that description before instead of asking the
// device again, which would give back an object of the same description. The
// least lately used goes when a new one needs its place.
template <class Inputs, class Object>
struct StateKeep {
  static constexpr int kSize = 8;
  struct Entry {
    Inputs in;
    Object* object = nullptr;
    uint64_t used = 0;
  };
  Entry entries[kSize];
  uint64_t clock = 0;

  // The kept object of the description, with a reference for the caller; null if none.
  Object* Take(const Inputs& in) {
    for (Entry& e : entries)
      if (e.object != nullptr && e.in == in) {
        e.used = ++clock;
        e.object->AddRef();
        return e.object;
      }
    return nullptr;
  }
  // Keeps an object the device just made (a reference of its own).
  void Keep(const Inputs& in, Object* object) {
    if (object == nullptr) return;
    Entry* slot = &entries[0];
    for (Entry& e : entries) {
      if (e.object == nullptr) {
        slot = &e;
        break;
      }
      if (e.used < slot->used) slot = &e;
    }
    gpu::SafeRelease(slot->object);
    object->AddRef();
    *slot = Entry{in, object, ++clock};
  }
  void Clear() {
    for (Entry& e : entries) gpu::SafeRelease(e.object);
  }
};
StateKeep<BlendInputs, gpu::BlendState> g_BlendKeep;
StateKeep<DepthStencilInputs, gpu::DepthStencilState> g_DepthStencilKeep;
StateKeep<RasterizerInputs, gpu::RasterizerState> g_RasterizerKeep;
StateKeep<SamplerInputs, gpu::SamplerState> g_SamplerKeep;  // any stage

// Rebuilds the sampler objects of the dirty stages; 1 + the highest stage rebuilt.
uint32_t CommitSamplers() {
  const GR_D3D_DescBlock& d = g_GR_D3D_Desc;
  uint32_t result = 0;
  const bool level9 = GR_D3D_Device->GetFeatureLevel() < gpu::FeatureLevel::L10_0;
  // The dirty stages in increasing order.
  for (uint32_t stages = (g_GR_D3D_States.dirty & kDirtySamplers) / kDirtySampler0; stages != 0;
       stages &= stages - 1) {
    const uint32_t stage = static_cast<uint32_t>(__builtin_ctz(stages));
    const uint32_t bit = kDirtySampler0 << stage;
    const SamplerInputs in = SamplerInputsOf(d, stage, level9);
    if (g_GR_D3D_States.samplers[stage] != nullptr && in == g_SamplerBuiltFrom[stage]) {
      g_GR_D3D_States.dirty &= ~bit;
      result = stage + 1;
      continue;
    }
    gpu::SafeRelease(g_GR_D3D_States.samplers[stage]);
    g_SamplerBuiltFrom[stage] = in;
    g_GR_D3D_States.dirty &= ~bit;
    result = stage + 1;
    if ((g_GR_D3D_States.samplers[stage] = g_SamplerKeep.Take(in)) != nullptr) continue;
    gpu::SamplerDesc s;
    if (d.mipFilter[stage] == 2) {
      s.filter = gpu::Filter::Anisotropic;
    } else {
      uint32_t f = 0;
      if (d.magFilter[stage] == 1) f |= 0x4;
      if (d.minFilter[stage] == 1) f |= 0x10;
      if (d.mipFilter[stage] == 1) f |= 0x1;
      s.filter = static_cast<gpu::Filter>(f);
    }
    s.addressU = d.addressU[stage] != 0 ? gpu::AddressMode::Clamp : gpu::AddressMode::Wrap;
    s.addressV = d.addressV[stage] != 0 ? gpu::AddressMode::Clamp : gpu::AddressMode::Wrap;
    s.addressW = gpu::AddressMode::Clamp;
    s.mipLODBias = AsFloat(d.lodBias[stage]);
    s.maxAnisotropy = d.maxAnisotropy[stage];
    s.minLOD = AsFloat(d.minLOD[stage]);
    s.maxLOD = level9 ? FLT_MAX : AsFloat(d.maxLOD[stage]);
    s.comparisonFunc = gpu::Comparison::Never;
    for (float& c : s.borderColor) c = 0.0f;
    GR_D3D_CHECK(GR_D3D_Device->CreateSamplerState(&s, &g_GR_D3D_States.samplers[stage]), "");
    g_SamplerKeep.Keep(in, g_GR_D3D_States.samplers[stage]);
  }
  return result;
}

}  // namespace

uint32_t GR_D3D_MapBlendFactor(uint32_t v) {
  if ((v >= 2 && v <= 11) || v == 14 || v == 15) return v;
  return 1;
}

uint32_t GR_D3D_MapAlphaBlendFactor(uint32_t v) {
  switch (v) {
    case 3: case 5: return 5;
    case 4: case 6: return 6;
    case 7: case 9: return 7;
    case 8: case 10: return 8;
    case 2: case 11: case 14: case 15: return v;
    default: return 1;
  }
}

uint32_t GR_D3D_MapBlendOp(uint32_t v) {
  switch (v) {
    case 1: return static_cast<uint32_t>(gpu::BlendOp::RevSubtract);
    case 2: return static_cast<uint32_t>(gpu::BlendOp::Subtract);
    case 3: return static_cast<uint32_t>(gpu::BlendOp::Min);
    case 4: return static_cast<uint32_t>(gpu::BlendOp::Max);
    default: return static_cast<uint32_t>(gpu::BlendOp::Add);
  }
}

uint32_t GR_D3D_MapComparison(uint32_t v) { return v >= 1 && v <= 7 ? v : 8; }
uint32_t GR_D3D_MapStencilOp(uint32_t v) { return v >= 1 && v <= 8 ? v : 1; }

namespace {
// Sets the description field of a render state; the groups that field feeds,
// which the caller marks (none for an id without a field). In line, so that a
// constant id leaves only its own store.
[[gnu::always_inline]] inline uint32_t SetDescField(GR_D3D_DescBlock& d, uint32_t id, uint32_t value) {
  const uint8_t flag = value != 0 ? 1 : 0;
  switch (id) {
    case 6: d.srcBlend = value; return kDirtyBlend;
    case 7: d.destBlend = value; return kDirtyBlend;
    case 34: d.srcBlendAlpha = value; return kDirtyBlend;
    case 35: d.destBlendAlpha = value; return kDirtyBlend;
    case 36: d.blendOp = value; return kDirtyBlend;
    case 37: d.blendOpAlpha = value; return kDirtyBlend;
    case 24: d.colourWriteMask = value; return kDirtyBlend;
    case 12: d.blendEnable = flag; return kDirtyBlend;
    case 1: d.depthEnable = flag; return kDirtyDepthStencil;
    case 9: d.depthFunc = value; return kDirtyDepthStencil;
    case 4: d.depthWrite = flag; return kDirtyDepthStencil;
    case 21: d.lighting = flag; return kDirtyFog;
    case 8: d.cullMode = value; return kDirtyRasterizer;
    case 2: d.fillMode = value; return kDirtyRasterizer;
    case 5: d.alphaTestEnable = flag; return kDirtyPixelConstants;
    case 10: d.alphaRef = value; return kDirtyPixelConstants;
    case 13: d.fogEnable = flag; return kDirtyPixelConstants | kDirtyFog;
    case 15: d.fogColour = value; return kDirtyPixelConstants;
    case 17: d.fogStart = AsFloat(value); return kDirtyFog;
    case 18: d.fogEnd = AsFloat(value); return kDirtyFog;
    case 25: d.stencilEnable = flag; return kDirtyDepthStencil;
    case 30: d.stencilRef = value; return kDirtyDepthStencil;
    case 31: d.stencilReadMask = value; return kDirtyDepthStencil;
    case 32: d.stencilWriteMask = value; return kDirtyDepthStencil;
    case 29: d.stencilFunc = value; return kDirtyDepthStencil;
    case 26: d.stencilFail = value; return kDirtyDepthStencil;
    case 27: d.stencilDepthFail = value; return kDirtyDepthStencil;
    case 28: d.stencilPass = value; return kDirtyDepthStencil;
    default: return 0;  // 0, 3, 11, 14, 16, 19, 20, 22, 23, 33 have no field
  }
}

}  // namespace

void GR_D3D_SetRenderState(uint32_t id, uint32_t value) { Mark(SetDescField(g_GR_D3D_Desc, id, value)); }

void GR_D3D_SetRenderStates(const uint32_t values[38]) {
  // Unrolled, each id is a constant: the stores alone, and the groups of all
  // the ids marked at once.
  uint32_t marks = 0;
#pragma GCC unroll 38
  for (uint32_t id = 0; id < 38; ++id) marks |= SetDescField(g_GR_D3D_Desc, id, values[id]);
  Mark(marks);
}

namespace {
// The description field of each sampler state number.
using SamplerField = uint32_t (GR_D3D_DescBlock::*)[8];
constexpr SamplerField kSamplerFields[9] = {&GR_D3D_DescBlock::magFilter, &GR_D3D_DescBlock::minFilter,
                                            &GR_D3D_DescBlock::addressU,  &GR_D3D_DescBlock::addressV,
                                            &GR_D3D_DescBlock::mipFilter, &GR_D3D_DescBlock::minLOD,
                                            &GR_D3D_DescBlock::maxLOD,    &GR_D3D_DescBlock::lodBias,
                                            &GR_D3D_DescBlock::maxAnisotropy};
}  // namespace

void GR_D3D_SetSamplerState(uint32_t stage, uint32_t state, uint32_t value) {
  if (stage >= 8 || state > 8) return;
  (g_GR_D3D_Desc.*kSamplerFields[state])[stage] = value;
  if (GR_D3D_GetStageTexture(stage) != nullptr) Mark(kDirtySampler0 << stage);
}

void GR_D3D_SetSamplerStage(uint32_t stage, const uint32_t values[9]) {
  if (stage >= 8) return;
  // Unrolled, each field is known at compile time (every stage of every frame
  // comes here from RenderStateManager::ForceApplyAll).
#pragma GCC unroll 9
  for (uint32_t state = 0; state < 9; ++state) (g_GR_D3D_Desc.*kSamplerFields[state])[stage] = values[state];
  if (GR_D3D_GetStageTexture(stage) != nullptr) Mark(kDirtySampler0 << stage);
}

namespace {
uint32_t g_NoSamplerField;  // where the mip enable lands (see GR_D3D_SamplerEntryField)
}  // namespace

const GR_D3D_SamplerEntryField g_GR_D3D_SamplerEntryFields[80] = {
#define GR_D3D_SAMPLER_STAGE(s)                                                                       \
  {&g_GR_D3D_Desc.magFilter[s], 1u << s}, {&g_GR_D3D_Desc.minFilter[s], 1u << s},                     \
      {&g_GR_D3D_Desc.addressU[s], 1u << s}, {&g_GR_D3D_Desc.addressV[s], 1u << s},                   \
      {&g_GR_D3D_Desc.mipFilter[s], 1u << s}, {&g_GR_D3D_Desc.minLOD[s], 1u << s},                    \
      {&g_GR_D3D_Desc.maxLOD[s], 1u << s}, {&g_GR_D3D_Desc.lodBias[s], 1u << s},                      \
      {&g_GR_D3D_Desc.maxAnisotropy[s], 1u << s}, {&g_NoSamplerField, 0}
    GR_D3D_SAMPLER_STAGE(0), GR_D3D_SAMPLER_STAGE(1), GR_D3D_SAMPLER_STAGE(2), GR_D3D_SAMPLER_STAGE(3),
    GR_D3D_SAMPLER_STAGE(4), GR_D3D_SAMPLER_STAGE(5), GR_D3D_SAMPLER_STAGE(6), GR_D3D_SAMPLER_STAGE(7),
#undef GR_D3D_SAMPLER_STAGE
};

void GR_D3D_MarkSamplerStages(uint32_t stages) {
  for (; stages != 0; stages &= stages - 1) {
    const uint32_t stage = static_cast<uint32_t>(__builtin_ctz(stages));
    if (GR_D3D_GetStageTexture(stage) != nullptr) Mark(kDirtySampler0 << stage);
  }
}

void GR_D3D_MarkStatesDirty(uint32_t bits) { Mark(bits); }

uint32_t GR_D3D_BuiltinBufferAt(int stage, uint32_t slot) {
  if (stage == 1) return slot == 0 ? uint32_t{kDirtyPixelConstants} : 0u;
  switch (slot) {
    case 0: return kDirtyMatrices;
    case 1: return kDirtyFog;
    case 2: return kDirtyLights;
    default: return 0;
  }
}

void GR_D3D_FillFogBuffer(uint8_t out[16]) {
  const GR_D3D_DescBlock& d = g_GR_D3D_Desc;
  const uint32_t lighting = d.lighting, fog = d.fogEnable;
  const float range = d.fogEnd - d.fogStart;
  const float scale = range > 0.0f ? 1.0f / range : 1.0f;
  std::memcpy(out, &lighting, 4);
  std::memcpy(out + 4, &fog, 4);
  std::memcpy(out + 8, &d.fogStart, 4);
  std::memcpy(out + 12, &scale, 4);
}

void GR_D3D_FillPixelBuffer(uint8_t out[32]) {
  const GR_D3D_DescBlock& d = g_GR_D3D_Desc;
  const uint32_t fog = d.fogEnable, test = d.alphaTestEnable;
  const float words[3] = {(d.fogColour & 0xFF) / 255.0f, ((d.fogColour >> 8) & 0xFF) / 255.0f,
                          ((d.fogColour >> 16) & 0xFF) / 255.0f};
  const float ref = static_cast<float>(d.alphaRef) / 255.0f;
  std::memcpy(out, &fog, 4);
  std::memcpy(out + 4, words, 12);
  std::memcpy(out + 16, &test, 4);
  std::memcpy(out + 20, &ref, 4);
}

void GR_D3D_FillMatricesBuffer(float out[48]) {
  // World, world x view and their product with the projection: the matrix table
  // keeps the two products, made by the same multiplication whenever one of the
  // three is set.
  GR_D3D_GetMatrix(kMatrixWorld, out);
  GR_D3D_GetMatrix(kMatrixWorldView, out + 16);
  GR_D3D_GetMatrix(kMatrixWorldViewProjection, out + 32);
}

namespace {

// A built-in constant buffer to a slot of the vertex (stage 0) or pixel (1) stage,
// unless it is bound there already (a user shader's buffers may have taken the slot).
inline void BindConstants(gpu::Context* ctx, int stage, uint32_t slot, gpu::Buffer* buffer) {
  if (ctx->bound().constants[stage][slot] == buffer) return;
  if (stage == 0)
    ctx->VSSetConstantBuffers(slot, 1, &buffer);
  else
    ctx->PSSetConstantBuffers(slot, 1, &buffer);
}

}  // namespace

void GR_D3D_CommitStates(bool builtinShaders) {
  GR_D3D_StateObjects& s = g_GR_D3D_States;
  if (s.dirty == 0 || GR_D3D_Device == nullptr) return;
  const GR_D3D_DescBlock& d = g_GR_D3D_Desc;
  gpu::Context* ctx = GR_D3D_Context;
  if (builtinShaders) {
    if (s.dirty & kDirtyMatrices) {
      float m[48];
      GR_D3D_FillMatricesBuffer(m);
      Upload<sizeof m>(s.matrices, g_MatricesBytes, m);
      BindConstants(ctx, 0, 0, s.matrices);
    }
    if (s.dirty & kDirtyFog) {
      uint8_t b[16];
      GR_D3D_FillFogBuffer(b);
      Upload<sizeof b>(s.fog, g_FogBytes, b);
      BindConstants(ctx, 0, 1, s.fog);
    }
    if (s.dirty & kDirtyLights) {
      float b[132];
      FillLightsBuffer(b);
      Upload<sizeof b>(s.lights, g_LightsBytes, b);
      BindConstants(ctx, 0, 2, s.lights);
    }
    if (s.dirty & kDirtyPixelConstants) {
      uint8_t b[32] = {};
      GR_D3D_FillPixelBuffer(b);
      Upload<sizeof b>(s.pixel, g_PixelBytes, b);
      BindConstants(ctx, 1, 0, s.pixel);
    }
  }
  if (s.dirty & kDirtyBlend) {
    const BlendInputs in = BlendInputsOf(d);
    if (s.blend == nullptr || !(in == g_BlendBuiltFrom)) {
      gpu::SafeRelease(s.blend);
      g_BlendBuiltFrom = in;
      s.blend = g_BlendKeep.Take(in);
    }
    if (s.blend == nullptr) {
      gpu::BlendDesc b;
      for (auto& rt : b.renderTarget) rt = gpu::RenderTargetBlendDesc{false, gpu::Blend::One, gpu::Blend::Zero,
                                                                      gpu::BlendOp::Add, gpu::Blend::One,
                                                                      gpu::Blend::Zero, gpu::BlendOp::Add, 0};
      gpu::RenderTargetBlendDesc& rt = b.renderTarget[0];
      rt.blendEnable = d.blendEnable != 0;
      rt.srcBlend = static_cast<gpu::Blend>(GR_D3D_MapBlendFactor(d.srcBlend));
      rt.destBlend = static_cast<gpu::Blend>(GR_D3D_MapBlendFactor(d.destBlend));
      rt.blendOp = static_cast<gpu::BlendOp>(GR_D3D_MapBlendOp(d.blendOp));
      rt.srcBlendAlpha = static_cast<gpu::Blend>(GR_D3D_MapAlphaBlendFactor(d.srcBlendAlpha));
      rt.destBlendAlpha = static_cast<gpu::Blend>(GR_D3D_MapAlphaBlendFactor(d.destBlendAlpha));
      rt.blendOpAlpha = static_cast<gpu::BlendOp>(GR_D3D_MapBlendOp(d.blendOpAlpha));
      rt.renderTargetWriteMask = static_cast<uint8_t>(d.colourWriteMask & 15);
      GR_D3D_CHECK(GR_D3D_Device->CreateBlendState(&b, &s.blend), "GR_D3D_Device->CreateBlendState");
      g_BlendKeep.Keep(in, s.blend);
    }
    const float factor[4] = {0, 0, 0, 0};
    ctx->OMSetBlendState(s.blend, factor, 0xFFFFFFFFu);
  }
  if (s.dirty & kDirtyDepthStencil) {
    gpu::SafeRelease(s.depthStencil);
    const DepthStencilInputs in = DepthStencilInputsOf(d);
    s.depthStencil = g_DepthStencilKeep.Take(in);
  }
  if ((s.dirty & kDirtyDepthStencil) && s.depthStencil == nullptr) {
    const DepthStencilInputs in = DepthStencilInputsOf(d);
    gpu::DepthStencilDesc ds;
    ds.depthEnable = d.depthEnable != 0;
    ds.depthWriteMask = d.depthWrite ? gpu::DepthWriteMask::All : gpu::DepthWriteMask::Zero;
    ds.depthFunc = static_cast<gpu::Comparison>(GR_D3D_MapComparison(d.depthFunc));
    ds.stencilEnable = d.stencilEnable != 0;
    ds.stencilReadMask = static_cast<uint8_t>(d.stencilReadMask);
    ds.stencilWriteMask = static_cast<uint8_t>(d.stencilWriteMask);
    gpu::DepthStencilOpDesc face;
    face.stencilFailOp = static_cast<gpu::StencilOp>(GR_D3D_MapStencilOp(d.stencilFail));
    face.stencilDepthFailOp = static_cast<gpu::StencilOp>(GR_D3D_MapStencilOp(d.stencilDepthFail));
    face.stencilPassOp = static_cast<gpu::StencilOp>(GR_D3D_MapStencilOp(d.stencilPass));
    face.stencilFunc = static_cast<gpu::Comparison>(GR_D3D_MapComparison(d.stencilFunc));
    ds.frontFace = ds.backFace = face;
    GR_D3D_CHECK(GR_D3D_Device->CreateDepthStencilState(&ds, &s.depthStencil),
                 "GR_D3D_Device->CreateDepthStencilState");
    g_DepthStencilKeep.Keep(in, s.depthStencil);
  }
  if (s.dirty & kDirtyDepthStencil) ctx->OMSetDepthStencilState(s.depthStencil, d.stencilRef);
  if (s.dirty & kDirtyRasterizer) {
    gpu::SafeRelease(s.rasterizer);
    s.rasterizer = g_RasterizerKeep.Take(RasterizerInputsOf(d));
  }
  if ((s.dirty & kDirtyRasterizer) && s.rasterizer == nullptr) {
    gpu::RasterizerDesc r;
    r.fillMode = (d.fillMode == 1 || d.fillMode == 2) ? gpu::FillMode::Wireframe : gpu::FillMode::Solid;
    r.cullMode = d.cullMode == 1 ? gpu::CullMode::Front : d.cullMode == 2 ? gpu::CullMode::Back : gpu::CullMode::None;
    r.frontCounterClockwise = false;
    r.depthClipEnable = true;
    r.scissorEnable = true;
    GR_D3D_CHECK(GR_D3D_Device->CreateRasterizerState(&r, &s.rasterizer), "GR_D3D_Device->CreateRasterizerState");
    g_RasterizerKeep.Keep(RasterizerInputsOf(d), s.rasterizer);
  }
  if (s.dirty & kDirtyRasterizer) ctx->RSSetState(s.rasterizer);
  if (s.dirty & kDirtySamplers) {
    const uint32_t n = CommitSamplers();
    if (n > 0) ctx->PSSetSamplers(0, n, s.samplers);
  }
  s.dirty = builtinShaders ? 0 : (s.dirty & kDirtyBuiltinBuffers);
}

void GR_D3D_InitStateDescs() {
  GR_D3D_DescBlock& d = g_GR_D3D_Desc;
  Mark(kDirtyAllButMatricesAndLights);
  d.srcBlend = d.srcBlendAlpha = 2;
  d.destBlend = d.destBlendAlpha = 1;
  d.cullMode = 0;
  d.lighting = 1;
  d.blendEnable = 0;
  d.depthEnable = 1;
  d.fillMode = 3;
}

void GR_D3D_SaveStateDescs() { g_SavedDesc = g_GR_D3D_Desc; }

void GR_D3D_RestoreStateDescs() {
  // A description the restore leaves as it is (a clear of whole targets sets only
  // the write mask, most often to the value it had) marks no group: a group not marked already is what
  // the device has, as every change of its fields marks it. The sampler groups are
  // marked either way: stages without a texture are brought up to date by this
  // mark alone (their fields change unmarked).
  if (std::memcmp(&g_GR_D3D_Desc, &g_SavedDesc, sizeof g_SavedDesc) == 0) {
    Mark(kDirtySamplers);
    return;
  }
  g_GR_D3D_Desc = g_SavedDesc;
  Mark(kDirtyAllButMatricesAndLights);
}

void GR_D3D_ReleaseStateObjects() {
  GR_D3D_StateObjects& s = g_GR_D3D_States;
  gpu::SafeRelease(s.blend);
  gpu::SafeRelease(s.rasterizer);
  gpu::SafeRelease(s.depthStencil);
  for (auto& sampler : s.samplers) gpu::SafeRelease(sampler);
  g_BlendKeep.Clear();
  g_DepthStencilKeep.Clear();
  g_RasterizerKeep.Clear();
  g_SamplerKeep.Clear();
  gpu::SafeRelease(s.matrices);
  gpu::SafeRelease(s.lights);
  gpu::SafeRelease(s.pixel);
  gpu::SafeRelease(s.fog);
  for (BufferBytes* held : {&g_MatricesBytes, &g_FogBytes, &g_LightsBytes, &g_PixelBytes}) held->buffer = nullptr;
}
