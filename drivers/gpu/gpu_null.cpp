// The null back end: every resource keeps its bytes in memory (the device layer
// makes the memory copies), so uploads, read-backs, copies and clears work;
// draws check that the pipeline is complete and draw nothing.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "drivers/gpu/gpu_internal.h"

namespace gpu::detail {
namespace {

class NullBackend final : public Backend {
 public:
  bool IsNull() const override { return true; }
  FeatureLevel MaxFeatureLevel() const override { return FeatureLevel::L11_0; }
  void Describe(AdapterDesc* out) override {
    *out = AdapterDesc();
    std::snprintf(out->description, sizeof out->description, "Spindrel null device");
  }

  HResult InitBuffer(BufferImpl* b, const SubresourceData* initial) override {
    b->cpu.assign(b->desc.byteWidth, 0);
    if (initial) std::memcpy(b->cpu.data(), initial->sysMem, b->desc.byteWidth);
    return kOk;
  }
  void FreeBuffer(uint32_t) override {}
  HResult InitTexture(TextureImpl*, const SubresourceData*) override { return kOk; }
  void FreeTexture(const TextureImpl*, uint32_t) override {}
  void FreeView(void*, uint32_t* clearFbo) override { *clearFbo = 0; }
  HResult InitSampler(SamplerImpl*) override { return kOk; }
  void FreeSampler(uint32_t) override {}
  HResult InitShader(ShaderCode*, std::string*) override { return kOk; }
  void FreeShader(ShaderCode*) override {}
  void FreeLayout(InputLayoutImpl*) override {}
  uint32_t MaxSamples(Format) override { return 4; }

  bool DrawIndexed(const PipelineState& s, uint32_t dirty, uint32_t count, uint32_t, int32_t,
                   std::string* why) override {
    return Draw(s, dirty, count, 0, why);
  }
  bool Draw(const PipelineState& s, uint32_t, uint32_t, uint32_t, std::string* why) override {
    if (!s.vs || !s.ps) {
      *why = "Draw: no vertex or pixel shader";
      return false;
    }
    bool target = s.dsv != nullptr;
    for (auto* r : s.rtv) {
      if (target) break;
      target = r != nullptr;
    }
    if (!target) {
      *why = "Draw: no render target";
      return false;
    }
    return true;
  }

  // Full-level clears only record the pixel on the texture; the level is filled the first
  // time anything touches its bytes (TextureImpl::Level), and most never are.
  void ClearRtv(RtvImpl* v, const float rgba[4]) override {
    TextureImpl* t = v->tex;
    uint8_t px[16];
    if (!PackColor(t->desc.format, rgba, px)) return;
    t->SetPendingClear(v->desc.mipSlice, px, t->info->bytes);
  }

  void ClearDsv(DsvImpl* v, uint32_t flags, float depth, uint8_t stencil) override {
    float d = depth < 0 ? 0 : depth > 1 ? 1 : depth;
    // In double: in float, 1.0 * 16777215 + 0.5 rounds up to 2^24 and spills into the stencil byte.
    const uint32_t d24 = uint32_t(double(d) * 16777215.0 + 0.5);
    if ((flags & kClearDepth) && (flags & kClearStencil)) {
      const uint32_t w = d24 | (uint32_t(stencil) << 24);
      uint8_t px[4];
      std::memcpy(px, &w, 4);
      v->tex->SetPendingClear(v->desc.mipSlice, px, 4);
      return;
    }
    // Only depth or only stencil: the other half of each word stays, so the level is needed.
    auto& level = v->tex->Level(v->desc.mipSlice);
    for (size_t i = 0; i + 4 <= level.size(); i += 4) {
      uint32_t w;
      std::memcpy(&w, level.data() + i, 4);
      if (flags & kClearDepth) w = (w & 0xff000000u) | d24;
      if (flags & kClearStencil) w = (w & 0x00ffffffu) | (uint32_t(stencil) << 24);
      std::memcpy(level.data() + i, &w, 4);
    }
  }

  // Everything has a memory copy here, so the device layer never asks for these.
  HResult MapBuffer(BufferImpl*, MapType, MappedSubresource*) override { return kEFail; }
  void UnmapBuffer(BufferImpl*, uint32_t, uint32_t) override {}
  void WriteBuffer(BufferImpl*, uint32_t, uint32_t, const void*) override {}
  void ReadBuffer(BufferImpl*, uint32_t, uint32_t, void*) override {}
  void CopyBufferGpu(BufferImpl*, uint32_t, BufferImpl*, uint32_t, uint32_t) override {}
  void WriteTexture(TextureImpl*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, const void*, uint32_t) override {}
  void ReadTexture(TextureImpl*, uint32_t, void*) override {}
  void Resolve(TextureImpl* dst, uint32_t level, TextureImpl* src) override {
    if (dst->Level(level).size() == src->Level(0).size()) dst->cpu[level] = src->cpu[0];
  }
  void Flush(bool) override {}

  HResult AttachWindow(SDL_Window*) override { return kOk; }
  void DetachWindow(SDL_Window*) override {}
  HResult Present(SDL_Window*, TextureImpl*, uint32_t) override { return kOk; }
};

}  // namespace

std::unique_ptr<Backend> CreateNullBackend() { return std::make_unique<NullBackend>(); }

}  // namespace gpu::detail
