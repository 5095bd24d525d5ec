// the render-state cache and the GPU state stack.
#include "DU_Vodire/Files/Graphics_API/DirectX11/StateManagerM.h"

#include <cstring>

#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_StatesM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/TexturesM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "DU_Vodire/Files/Runner/Console.h"

RenderStateManager g_RenderStateManager;

namespace {

constexpr uint32_t kFloat0 = 0x00000000u;
constexpr uint32_t kFloat1 = 0x3f800000u;
constexpr uint32_t kFloat16 = 0x41800000u;

// Defaults of ids 0..37; ids 0, 36 and 37 are never reset (their entries are unused).
constexpr uint32_t kRenderDefaults[kRenderStateCount] = {
    0,           // 0  no meaning (not reset)
    0,           // 1  depth test enable
    3,           // 2  fill mode
    2,           // 3  no meaning
    1,           // 4  depth write enable
    0,           // 5  alpha test enable
    5,           // 6  colour source blend: source alpha
    6,           // 7  colour destination blend: inverse source alpha
    0,           // 8  cull mode: none
    4,           // 9  depth function: less or equal
    0,           // 10 alpha reference
    5,           // 11 alpha function: greater
    1,           // 12 blend enable
    0,           // 13 fog enable
    0,           // 14 no meaning
    0,           // 15 fog colour
    1,           // 16 no meaning
    kFloat0,     // 17 fog start
    kFloat1,     // 18 fog end
    0,           // 19 no meaning
    0,           // 20 no meaning
    0,           // 21 lighting
    0,           // 22 no meaning
    3,           // 23 no meaning
    15,          // 24 colour write mask
    0,           // 25 stencil enable
    1,           // 26 stencil fail: keep
    1,           // 27 stencil depth fail: keep
    1,           // 28 stencil pass: keep
    8,           // 29 stencil function: always
    0,           // 30 stencil reference
    0xFFFFFFFFu, // 31 stencil read mask
    0xFFFFFFFFu, // 32 stencil write mask
    0,           // 33 separate alpha blend enable
    5,           // 34 alpha source blend
    6,           // 35 alpha destination blend
    0,           // 36 colour blend operation (not reset)
    0,           // 37 alpha blend operation (not reset)
};

constexpr uint32_t kSamplerDefaults[kSamplerStatesPerStage] = {
    1, 1, 1, 1, 1,  // mag, min linear; U, V clamp; mip linear
    kFloat0,        // min LOD
    kFloat16,       // max LOD
    kFloat0,        // LOD bias
    16,             // max anisotropy
    2,              // mip enable: only textures marked for mipmaps
};

// The dirty bits that name states (a reset marks all 64 and 128).
constexpr uint64_t kRenderBits = (uint64_t(1) << kRenderStateCount) - 1;
constexpr uint64_t kSamplerBits[2] = {~uint64_t(0), (uint64_t(1) << (kSamplerEntryCount - 64)) - 1};

}  // namespace

uint32_t RenderState_Default(uint32_t id) { return id < kRenderStateCount ? kRenderDefaults[id] : 0; }
uint32_t SamplerState_Default(uint32_t state) { return state < kSamplerStatesPerStage ? kSamplerDefaults[state] : 0; }

RenderStateManager::RenderStateManager() {
  // A static object starts zeroed; the constructor is Reset, and depth starts at 0.
  std::memset(static_cast<void*>(this), 0, sizeof *this);
  Reset();
}

// The dirty rule: notes the value asked of a render state, marking it dirty while
// it differs from what was sent; false when that value was asked already (anyDirty
// is left for the caller to bring up to date).
[[gnu::always_inline]] inline bool RenderStateManager::NoteRender(uint32_t id, uint32_t value) {
  if (value == requested.render[id]) return false;
  const uint64_t bit = uint64_t(1) << id;
  if (value != sent.render[id]) renderDirty |= bit;
  else renderDirty &= ~bit;
  requested.render[id] = value;
  return true;
}

void RenderStateManager::RequestRender(uint32_t id, uint32_t value) {
  if (NoteRender(id, value)) UpdateAnyDirty();
}

// Notes the value asked of a sampler entry, marking the entry dirty while it
// differs from what was sent; false when that value was asked already (anyDirty
// is left for the caller to bring up to date).
[[gnu::always_inline]] inline bool RenderStateManager::NoteSampler(uint32_t index, uint32_t value) {
  if (value == requested.sampler[index]) return false;
  const uint64_t bit = uint64_t(1) << (index % 64);
  uint64_t& word = samplerDirty[index / 64];
  if (value != sent.sampler[index]) word |= bit;
  else word &= ~bit;
  requested.sampler[index] = value;
  return true;
}

void RenderStateManager::RequestSampler(uint32_t index, uint32_t value) {
  if (NoteSampler(index, value)) UpdateAnyDirty();
}

void RenderStateManager::SetRenderState(uint32_t id, uint32_t value) {
  // Ids outside 0..37 are ignored (every caller passes a constant in range).
  if (id >= kRenderStateCount) return;
  RequestRender(id, value);
}

void RenderStateManager::SetSamplerState(uint32_t stage, uint32_t state, uint32_t value) {
  if (stage >= kSamplerStageCount || state >= kSamplerStatesPerStage) return;
  RequestSampler(stage * kSamplerStatesPerStage + state, value);
}

// NoteSampler of one state of every stage, the entries and their dirty bits known
// at compile time; true when any changed.
template <uint32_t kState>
[[gnu::always_inline]] inline bool RenderStateManager::NoteAllStages(uint32_t value) {
  bool changed = false;
#pragma GCC unroll 8
  for (uint32_t index = kState; index < kSamplerEntryCount; index += kSamplerStatesPerStage)
    changed |= NoteSampler(index, value);
  return changed;
}

void RenderStateManager::SetSamplerStateAllStages(uint32_t state, uint32_t value) {
  // RequestSampler stage by stage, anyDirty brought up to date once at the end
  // (it is worked out from the dirty words alone).
  bool changed = false;
  switch (state) {
    case 0: changed = NoteAllStages<0>(value); break;
    case 1: changed = NoteAllStages<1>(value); break;
    case 2: changed = NoteAllStages<2>(value); break;
    case 3: changed = NoteAllStages<3>(value); break;
    case 4: changed = NoteAllStages<4>(value); break;
    case 5: changed = NoteAllStages<5>(value); break;
    case 6: changed = NoteAllStages<6>(value); break;
    case 7: changed = NoteAllStages<7>(value); break;
    case 8: changed = NoteAllStages<8>(value); break;
    case 9: changed = NoteAllStages<9>(value); break;
    default: return;  // above the range
  }
  if (changed) UpdateAnyDirty();
}

void RenderStateManager::SetFilterAllStages(uint32_t value) {
  // The two states' entries are apart, so one after the other notes what the two
  // calls note; anyDirty is brought up to date once for both.
  const bool mag = NoteAllStages<eSS_MagFilter>(value);
  const bool min = NoteAllStages<eSS_MinFilter>(value);
  if (mag || min) UpdateAnyDirty();
}

uint32_t RenderStateManager::GetRenderState(uint32_t id) const {
  return id < kRenderStateCount ? requested.render[id] : 0;
}

uint32_t RenderStateManager::GetSamplerState(uint32_t stage, uint32_t state) const {
  if (stage >= kSamplerStageCount || state >= kSamplerStatesPerStage) return 0;
  return requested.sampler[stage * kSamplerStatesPerStage + state];
}

uint32_t RenderStateManager::GetSentSamplerState(uint32_t stage, uint32_t state) const {
  if (stage >= kSamplerStageCount || state >= kSamplerStatesPerStage) return 0;
  return sent.sampler[stage * kSamplerStatesPerStage + state];
}

uint32_t RenderStateManager::PeekPrevState(uint32_t id) const {
  if (depth < 1) {
    g_MainConsole->Output("RenderStateManager::PeekPrevState() - state stack is empty so nothing to read\n");
    return 0;
  }
  if (id >= kRenderStateCount) return 0;
  return stack[depth - 1].render[id];
}

void RenderStateManager::PushStates() {
  RenderStateBlock& b = stack[depth];
  std::memcpy(b.render, requested.render, sizeof b.render);
  std::memcpy(b.sampler, requested.sampler, sizeof b.sampler);
  std::memcpy(b.textures, sent.textures, sizeof b.textures);
  if (depth >= kStateStackLevels) {
    g_MainConsole->Output("GPU state stack has run out of space\n");
    depth = kStateStackLevels;  // the block just written is overwritten by the next push
  } else {
    ++depth;
  }
}

void RenderStateManager::PopStates(bool rebind) {
  int32_t index;
  if (depth < 1) {
    g_MainConsole->Output("Attempting to drop below bottom of GPU state stack\n");
    index = 0;
  } else {
    index = --depth;
  }
  // Copied first: the requests below may flush, and rebinding records textures.
  RenderStateBlock b;
  std::memcpy(&b, &stack[index], sizeof b);
  // A request of the value already requested changes nothing: a group pushed and
  // popped unchanged (the usual case) is passed over whole. anyDirty, worked out
  // from the dirty words alone, is brought up to date once after the requests.
  bool changed = false;
  if (std::memcmp(b.render, requested.render, sizeof b.render) != 0)
    for (uint32_t id = 0; id < kRenderStateCount; ++id) changed |= NoteRender(id, b.render[id]);
  if (std::memcmp(b.sampler, requested.sampler, sizeof b.sampler) != 0)
    for (uint32_t i = 0; i < kSamplerEntryCount; ++i) changed |= NoteSampler(i, b.sampler[i]);
  if (changed) UpdateAnyDirty();
  if (rebind) {
    GR_D3D_FlushBatch();
    for (uint32_t stage = 0; stage < kSamplerStageCount; ++stage) GR_D3D_SetTexture(stage, b.textures[stage]);
  }
}

void RenderStateManager::FlushDirty() {
  // The dirty states in increasing order, found a set bit at a time.
  for (uint64_t bits = renderDirty & kRenderBits; bits != 0; bits &= bits - 1) {
    const uint32_t id = static_cast<uint32_t>(__builtin_ctzll(bits));
    GR_D3D_SetRenderState(id, requested.render[id]);
    sent.render[id] = requested.render[id];
  }
  renderDirty = 0;
  // The dirty sampler entries in increasing order, as GR_D3D_SetSamplerState
  // entry by entry would set them: their fields, then their stages' groups.
  const uint64_t low = samplerDirty[0] & kSamplerBits[0], high = samplerDirty[1] & kSamplerBits[1];
  if ((low | high) != 0) {
    uint32_t stages = 0;
    for (uint64_t bits = low; bits != 0; bits &= bits - 1) {
      const uint32_t i = static_cast<uint32_t>(__builtin_ctzll(bits));
      const GR_D3D_SamplerEntryField& f = g_GR_D3D_SamplerEntryFields[i];
      *f.field = sent.sampler[i] = requested.sampler[i];
      stages |= f.stageBit;
    }
    for (uint64_t bits = high; bits != 0; bits &= bits - 1) {
      const uint32_t i = 64 + static_cast<uint32_t>(__builtin_ctzll(bits));
      const GR_D3D_SamplerEntryField& f = g_GR_D3D_SamplerEntryFields[i];
      *f.field = sent.sampler[i] = requested.sampler[i];
      stages |= f.stageBit;
    }
    GR_D3D_MarkSamplerStages(stages);
  }
  samplerDirty[0] = samplerDirty[1] = 0;
  anyDirty = 0;
}

void RenderStateManager::ForceApplyAll() {
  // What FlushDirty does with every state dirty: the render states in increasing
  // order, then the sampler entries, here a stage at a time (a stage's states land
  // in fields of their own, and its tenth, the mip enable, is not sent). The
  // device layer does not read the cache, so the sent words are copied whole
  // first, and the render states go in one call.
  static_assert(kRenderStateCount == 38);
  std::memcpy(sent.render, requested.render, sizeof sent.render);
  GR_D3D_SetRenderStates(requested.render);
  for (uint32_t stage = 0; stage < kSamplerStageCount; ++stage)
    GR_D3D_SetSamplerStage(stage, requested.sampler + stage * kSamplerStatesPerStage);
  std::memcpy(sent.sampler, requested.sampler, sizeof sent.sampler);
  renderDirty = 0;
  samplerDirty[0] = samplerDirty[1] = 0;
  anyDirty = 0;
}

void RenderStateManager::Reset() {
  renderDirty = ~uint64_t(0);
  samplerDirty[0] = samplerDirty[1] = ~uint64_t(0);
  for (uint32_t id = 1; id <= 35; ++id) sent.render[id] = kRenderDefaults[id];
  for (uint32_t id = 0; id < kRenderStateCount; ++id) {
    const bool copied = id == 0 || id == 17 || id == 18 || id == 36 || id == 37;
    requested.render[id] = copied ? sent.render[id] : kRenderDefaults[id];
  }
  for (uint32_t stage = 0; stage < kSamplerStageCount; ++stage) {
    for (uint32_t s = 0; s < kSamplerStatesPerStage; ++s) {
      const uint32_t i = stage * kSamplerStatesPerStage + s;
      sent.sampler[i] = kSamplerDefaults[s];
      requested.sampler[i] = (s >= 5 && s <= 7) ? sent.sampler[i] : kSamplerDefaults[s];
    }
  }
  for (auto& t : sent.textures) t = nullptr;
  anyDirty = 1 | renderDirty;
}

void RenderStateManager::ForgetTexture(Texture* texture) {
  if (!texture) return;
  for (auto& t : sent.textures)
    if (t == texture) t = nullptr;
  for (int32_t level = 0; level < depth; ++level)
    for (auto& t : stack[level].textures)
      if (t == texture) t = nullptr;
}

int32_t RenderStateManager::WriteStatesTo(uint8_t* out) const {
  for (uint32_t id = 1; id <= 37; ++id) {
    const uint32_t v = requested.render[id];
    uint8_t* p = out + (id - 1) * 4;
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
  }
  return 37;
}

// ---------------------------------------------------------------------------
void GR_D3D_SetInterpolation(bool linear) { g_RenderStateManager.SetFilterAllStages(linear ? 1 : 0); }

bool GR_D3D_GetInterpolation() { return g_RenderStateManager.GetSamplerState(0, eSS_MagFilter) == 1; }

void GR_D3D_SetBlendMode(int32_t mode) {
  uint32_t src, dst;
  switch (mode) {
    case 1: src = 5; dst = 2; break;  // source alpha / one
    case 2: src = 5; dst = 4; break;  // source alpha / inverse source colour
    case 3: src = 1; dst = 4; break;  // zero / inverse source colour
    default: src = 5; dst = 6; break; // source alpha / inverse source alpha
  }
  g_RenderStateManager.SetRenderState(eRS_SrcBlend, src);
  g_RenderStateManager.SetRenderState(eRS_DestBlend, dst);
  g_RenderStateManager.SetRenderState(eRS_SrcBlendAlpha, src);
  g_RenderStateManager.SetRenderState(eRS_DestBlendAlpha, dst);
}

void GR_D3D_SetLighting(bool enable) { g_RenderStateManager.SetRenderState(eRS_Lighting, enable ? 1 : 0); }
