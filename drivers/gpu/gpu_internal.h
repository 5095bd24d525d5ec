// Internals of drivers/gpu shared by the GL and null back ends: the object
// records, the device and context that validate calls and record bound state as
// Direct3D 11 does, and the Backend interface that does the work.
#pragma once

#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "drivers/gpu/gpu.h"
#include "drivers/gpu/gpu_shader_blob.h"

namespace gpu::detail {

// Counted by the back ends that really wait (see GetWaitCounts); the render thread
// counts while the main thread may read.
struct LiveWaitCounts {
  std::atomic<uint64_t> finishes{0}, readBacks{0};
};
struct LiveWindowImageCounts {
  std::atomic<uint64_t> presentsInPlace{0}, copiesBack{0}, copiesIn{0}, surfacesMade{0};
};
struct LiveDrawCounts {
  std::atomic<bool> on{false};
  std::atomic<uint64_t> draws{0}, triangles{0}, fragments{0}, targetSwitches{0}, clears{0}, copies{0}, presents{0};
};
extern LiveDrawCounts g_drawCounts;
extern LiveWaitCounts g_waitCounts;
extern LiveWindowImageCounts g_windowImageCounts;

// ---------------------------------------------------------------------------
// Formats.
struct FormatInfo {
  Format format;
  const char* name;
  uint32_t bytes;       // per pixel, or per 4x4 block when compressed
  bool compressed;
  bool depth;           // a depth-stencil format or its typeless / shader-view relatives
  uint32_t support;     // bind flags the format supports on a texture (vertex buffer: usable in a layout)
  // GL: texture internal format, pixel transfer format and type (0 when none).
  uint32_t glInternal, glFormat, glType;
  // Vertex attribute: component count, GL type, normalised, integer.
  int attribSize;
  uint32_t attribType;
  bool attribNormalized, attribInteger;
};
const FormatInfo* FindFormat(Format format);
// Packs a colour into one pixel of an uncompressed colour format (false otherwise).
bool PackColor(Format format, const float rgba[4], uint8_t* out);
uint16_t FloatToHalf(float f);
float HalfToFloat(uint16_t h);
uint32_t MipCount(uint32_t width, uint32_t height);
inline uint32_t MipDim(uint32_t d, uint32_t level) {
  d >>= level;
  return d ? d : 1;
}

class DeviceImpl;
class Backend;

// A device child: counted references. The device lives until it has been
// released and its last child is gone (so GL objects are always deleted while the
// GL context exists), but children do not keep it from being released.
template <class Base>
class Child : public Base {
 public:
  explicit Child(DeviceImpl* device);
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  uint32_t AddRef() override { return ++refs_; }
  uint32_t Release() override;
  Device* GetDevice() override;
  DeviceImpl* Dev() const { return device_; }
  uint32_t Refs() const { return refs_; }

 protected:
  ~Child() override;
  DeviceImpl* device_;
  uint32_t refs_ = 1;
  uint64_t retiredAt_ = 0;  // see Backend::Retire
};

// ---------------------------------------------------------------------------
// Resources.
class BufferImpl final : public Child<Buffer> {
 public:
  using Child::Child;
  ~BufferImpl() override;
  ResourceKind GetKind() const override { return ResourceKind::Buffer; }
  void GetDesc(BufferDesc* out) const override { *out = desc; }

  BufferDesc desc;
  std::vector<uint8_t> cpu;  // staging buffers, and every buffer of the null back end
  uint32_t gl = 0;
  bool mapped = false;
  bool hasCpu() const { return !cpu.empty(); }
  // The render thread's back end: the main thread's copy of a dynamic buffer, which
  // maps hand out and unmaps send on (empty: maps go to the GL buffer itself), and
  // the type of the map open on it.
  std::vector<uint8_t> staged;
  MapType stagedMap = MapType::WriteDiscard;
};

class TextureImpl final : public Child<Texture2D> {
 public:
  using Child::Child;
  ~TextureImpl() override;
  ResourceKind GetKind() const override { return ResourceKind::Texture2D; }
  void GetDesc(Texture2DDesc* out) const override { *out = desc; }

  Texture2DDesc desc;  // mipLevels resolved (never 0)
  const FormatInfo* info = nullptr;
  // Memory copy of each level: staging and dynamic textures, and every texture of the null back end.
  // Read and write it through Level(), never directly: a level may hold a clear not yet written,
  // and a level made without data is empty (no memory) until Level() first reaches it.
  std::vector<std::vector<uint8_t>> cpu;
  // A full-level clear recorded instead of filling the level: the zero a texture made without
  // data starts as, and the null back end's clears (headless runs clear full-window targets
  // every frame and most are never read back). size 0: none pending.
  struct PendingClear {
    uint8_t pixel[16];
    uint8_t size = 0;
  };
  std::vector<PendingClear> pending;  // one per level once a clear was recorded
  uint32_t gl = 0;
  uint32_t glTarget = 0;
  uint32_t glBaseLevel = 0, glMaxLevel = 0;  // the level range last set on the GL texture
  uint32_t mappedMask = 0;
  bool isBackBuffer = false;
  uint32_t Width(uint32_t level) const { return MipDim(desc.width, level); }
  uint32_t Height(uint32_t level) const { return MipDim(desc.height, level); }
  uint32_t RowPitch(uint32_t level) const { return FormatRowPitch(desc.format, Width(level)); }
  uint32_t LevelSize(uint32_t level) const { return FormatSurfaceSize(desc.format, Width(level), Height(level)); }
  // The memory copy of a level with any pending clear written into it first.
  std::vector<uint8_t>& Level(uint32_t level) {
    if (level < pending.size() && pending[level].size) ApplyPendingClear(level);
    return cpu[level];
  }
  // Records a clear of the whole level to one pixel (size bytes); it replaces a pending one.
  void SetPendingClear(uint32_t level, const uint8_t* pixel, uint32_t size);

 private:
  void ApplyPendingClear(uint32_t level);
};

// Fills the bytes with copies of a pixel of size bytes (a trailing part smaller than a pixel is left).
void FillPixels(std::vector<uint8_t>& bytes, const uint8_t* pixel, size_t size);

// ---------------------------------------------------------------------------
// Views (each holds a reference on its texture).
template <class Base, class Desc>
class ViewImpl final : public Child<Base> {
 public:
  ViewImpl(DeviceImpl* d, TextureImpl* t, const Desc& ds) : Child<Base>(d), tex(t), desc(ds) { tex->AddRef(); }
  ~ViewImpl() override;
  // The texture's reference goes with the view's last, even when the view itself
  // lives on a while (see Backend::Retire).
  uint32_t Release() override {
    if (this->Refs() != 1 || !texHeld) return Child<Base>::Release();
    TextureImpl* t = tex;
    texHeld = false;
    const uint32_t r = Child<Base>::Release();
    t->Release();
    return r;
  }
  Resource* GetResource() override { return tex; }
  void GetDesc(Desc* out) const override { *out = desc; }
  TextureImpl* tex;
  Desc desc;
  uint32_t clearFbo = 0;  // GL: a framebuffer holding only this view (for clears)
  bool texHeld = true;
};
using SrvImpl = ViewImpl<ShaderResourceView, ShaderResourceViewDesc>;
using RtvImpl = ViewImpl<RenderTargetView, RenderTargetViewDesc>;
using DsvImpl = ViewImpl<DepthStencilView, DepthStencilViewDesc>;

// ---------------------------------------------------------------------------
// State objects (one object per distinct description).
template <class Base, class Desc>
class StateImpl final : public Child<Base> {
 public:
  StateImpl(DeviceImpl* d, const Desc& ds, std::string k) : Child<Base>(d), desc(ds), key(std::move(k)) {}
  ~StateImpl() override;
  void GetDesc(Desc* out) const override { *out = desc; }
  Desc desc;
  std::string key;
  uint64_t id = 0;  // unique for the device's lifetime
  uint32_t gl = 0;  // GL sampler object (samplers only)
};
using BlendImpl = StateImpl<BlendState, BlendDesc>;
using DepthImpl = StateImpl<DepthStencilState, DepthStencilDesc>;
using RasterImpl = StateImpl<RasterizerState, RasterizerDesc>;
using SamplerImpl = StateImpl<SamplerState, SamplerDesc>;

// ---------------------------------------------------------------------------
// Shaders and input layouts.
struct ShaderCode {
  int stage = 0;  // 0 vertex, 1 pixel
  ShaderBlob blob;
  std::vector<std::string> inNames;   // global `in` declarations of the GLSL, in order
  std::vector<std::string> outNames;  // global `out` declarations (pixel stage)
  std::string glsl;                   // the text given to GL, with the device's additions
  uint32_t gl = 0;                    // GL shader object
  uint64_t id = 0;
};

class VertexShaderImpl final : public Child<VertexShader> {
 public:
  using Child::Child;
  ~VertexShaderImpl() override;
  ShaderCode code;
};
class PixelShaderImpl final : public Child<PixelShader> {
 public:
  using Child::Child;
  ~PixelShaderImpl() override;
  ShaderCode code;
};

struct LayoutElement {
  std::string semantic;  // upper case
  uint32_t index;
  Format format;
  const FormatInfo* info;
  uint32_t slot;
  uint32_t offset;
};
class InputLayoutImpl final : public Child<InputLayout> {
 public:
  using Child::Child;
  ~InputLayoutImpl() override;
  std::vector<LayoutElement> elements;
  uint32_t slotMask = 0;
  uint64_t id = 0;
};

// Finds the element for a shader input; null when the layout has none.
const LayoutElement* FindElement(const InputLayoutImpl* layout, const std::string& semantic, uint32_t index);
// Upper-cases a semantic name.
std::string UpperSemantic(const std::string& s);
// Reads the global `in` (or `out`) declarations of GLSL text in order.
std::vector<std::string> GlslGlobals(const std::string& source, const char* qualifier);

// ---------------------------------------------------------------------------
// Bound pipeline state of the context.
struct VertexBinding {
  BufferImpl* buffer = nullptr;
  uint32_t stride = 0;
  uint32_t offset = 0;
};
struct IndexBinding {
  BufferImpl* buffer = nullptr;
  Format format = Format::Unknown;  // R16Uint or R32Uint when a buffer is bound
  uint32_t offset = 0;
};
struct PipelineState {
  InputLayoutImpl* layout = nullptr;
  VertexBinding vb[kMaxVertexBuffers];
  IndexBinding ib;
  Topology topology = Topology::Undefined;
  VertexShaderImpl* vs = nullptr;
  PixelShaderImpl* ps = nullptr;
  BufferImpl* cb[2][kConstantBufferSlots] = {};
  SrvImpl* srv[2][kSamplerSlots] = {};
  SamplerImpl* sampler[2][kSamplerSlots] = {};
  RasterImpl* raster = nullptr;
  Viewport viewport;
  uint32_t viewportCount = 0;
  Rect scissor;
  RtvImpl* rtv[kMaxRenderTargets] = {};
  DsvImpl* dsv = nullptr;
  BlendImpl* blend = nullptr;
  float blendFactor[4] = {1, 1, 1, 1};
  uint32_t sampleMask = 0xffffffffu;
  DepthImpl* depth = nullptr;
  uint32_t stencilRef = 0;
};

// Dirty bits the context raises for the back end.
enum Dirty : uint32_t {
  kDirtyLayout = 1u << 0,    // layout, vertex buffers or vertex shader
  kDirtyProgram = 1u << 1,   // vertex or pixel shader
  kDirtyTargets = 1u << 2,
  kDirtyBlend = 1u << 3,
  kDirtyDepth = 1u << 4,
  kDirtyRaster = 1u << 5,
  kDirtyViewport = 1u << 6,
  kDirtyScissor = 1u << 7,
  kDirtyConstants = 1u << 8,
  kDirtyTextures = 1u << 9,
  kDirtySamplers = 1u << 10,
  kDirtyAll = 0x7ff,
};

// ---------------------------------------------------------------------------
// The back end.
class Backend {
 public:
  virtual ~Backend() = default;
  virtual bool IsNull() const = 0;
  virtual FeatureLevel MaxFeatureLevel() const = 0;
  virtual void Describe(AdapterDesc* out) = 0;

  virtual HResult InitBuffer(BufferImpl* b, const SubresourceData* initial) = 0;
  // The ends of buffers, textures and samplers are told by value (the GL names and,
  // for a texture, the address it had): the object may be gone when they are made.
  virtual void FreeBuffer(uint32_t gl) = 0;
  virtual HResult InitTexture(TextureImpl* t, const SubresourceData* initial) = 0;
  virtual void FreeTexture(const TextureImpl* t, uint32_t gl) = 0;
  // *clearFbo: the view's clear framebuffer (0: none), read and zeroed by the back end.
  virtual void FreeView(void* view, uint32_t* clearFbo) = 0;
  virtual HResult InitSampler(SamplerImpl* s) = 0;
  virtual void FreeSampler(uint32_t gl) = 0;
  virtual HResult InitShader(ShaderCode* code, std::string* log) = 0;
  virtual void FreeShader(ShaderCode* code) = 0;
  virtual void FreeLayout(InputLayoutImpl* layout) = 0;
  virtual uint32_t MaxSamples(Format format) = 0;

  // Context work. dirty: the Dirty bits raised since the last draw.
  virtual bool Draw(const PipelineState& s, uint32_t dirty, uint32_t count, uint32_t start, std::string* why) = 0;
  // The same with indices: s.ib holds a checked index buffer and format, and
  // startIndex + count lies within it.
  virtual bool DrawIndexed(const PipelineState& s, uint32_t dirty, uint32_t count, uint32_t startIndex,
                           int32_t baseVertex, std::string* why) = 0;
  virtual void ClearRtv(RtvImpl* v, const float rgba[4]) = 0;
  virtual void ClearDsv(DsvImpl* v, uint32_t flags, float depth, uint8_t stencil) = 0;
  // Buffers and textures without a memory copy (the GL objects).
  virtual HResult MapBuffer(BufferImpl* b, MapType type, MappedSubresource* out) = 0;
  // offset, size: the bytes written since the map (the whole buffer when not told).
  virtual void UnmapBuffer(BufferImpl* b, uint32_t offset, uint32_t size) = 0;
  virtual void WriteBuffer(BufferImpl* b, uint32_t offset, uint32_t size, const void* data) = 0;
  virtual void ReadBuffer(BufferImpl* b, uint32_t offset, uint32_t size, void* out) = 0;
  virtual void CopyBufferGpu(BufferImpl* dst, uint32_t dstOffset, BufferImpl* src, uint32_t srcOffset, uint32_t size) = 0;
  // A box of one level (x, y, w, h in pixels, block-aligned for compressed formats);
  // data rows rowPitch apart, in the resource's own format (D3D byte order).
  virtual void WriteTexture(TextureImpl* t, uint32_t level, uint32_t x, uint32_t y, uint32_t w, uint32_t h,
                            const void* data, uint32_t rowPitch) = 0;
  // The whole level, rows packed (RowPitch(level)).
  virtual void ReadTexture(TextureImpl* t, uint32_t level, void* out) = 0;
  virtual void Resolve(TextureImpl* dst, uint32_t dstLevel, TextureImpl* src) = 0;
  // A box of a source level written into a box of the same size of a destination
  // level, both device textures of one format family. This one reads the source
  // level back and writes the box; a back end that can copy on the device itself
  // does so (the same bytes, no read-back).
  virtual void CopyTexture(TextureImpl* dst, uint32_t dstLevel, uint32_t dx, uint32_t dy, TextureImpl* src,
                           uint32_t srcLevel, uint32_t sx, uint32_t sy, uint32_t w, uint32_t h);
  virtual void Flush(bool finish) = 0;

  // Swap chain.
  virtual HResult AttachWindow(SDL_Window* window) = 0;
  virtual void DetachWindow(SDL_Window* window) = 0;
  virtual HResult Present(SDL_Window* window, TextureImpl* backBuffer, uint32_t syncInterval) = 0;
  // A texture about to be presented in place of the back buffer may keep its pixels
  // in the window from then on (see SetWindowImage); back ends that cannot do
  // nothing.
  virtual void KeepInWindow(SDL_Window* window, TextureImpl* texture) {
    (void)window;
    (void)texture;
  }
  virtual bool HoldsInWindow(const TextureImpl* texture) const {
    (void)texture;
    return false;
  }
  // Lets go of the GL context on the calling thread: GL objects deleted, the context
  // destroyed (the thread that owns it calls this before the back end is deleted).
  virtual void ReleaseContext() {}
  // Waits until every call made so far has been carried out (a no-op where calls are
  // carried out at once).
  virtual void Drain() {}
  // Calls fn(user) with the GL context current, after every call made before.
  virtual void RunWithContext(void (*fn)(void* user), void* user) { fn(user); }
  // Whether a device object released to no references must live on until the calls
  // queued before are done (they may read it): then Retire takes it, and deletes it
  // (del(object)) once they are, unless it was taken again (*refs) or retired again
  // since (*retiredAt). ReapAll waits for every call and deletes what was retired.
  virtual bool Retires() const { return false; }
  virtual void Retire(void* object, const uint32_t* refs, uint64_t* retiredAt, void (*del)(void*)) {
    (void)refs;
    (void)retiredAt;
    del(object);
  }
  virtual void ReapAll() {}
};

std::unique_ptr<Backend> CreateGLBackend(std::string* error);
std::unique_ptr<Backend> CreateNullBackend();
// Runs a GL back end on a thread of its own (gpu_thread.cpp): the calls are queued and
// carried out there in order; calls that answer wait for it.
std::unique_ptr<Backend> CreateThreadBackend(std::unique_ptr<Backend> gl);
// Drains every threaded back end alive (for counters the render thread keeps).
void DrainThreadBackends();

class ContextImpl;

// ---------------------------------------------------------------------------
class DeviceImpl final : public Device {
 public:
  DeviceImpl(std::unique_ptr<Backend> backend, DriverType driver, FeatureLevel level);
  ~DeviceImpl() override;
  uint32_t AddRef() override { return ++refs_; }
  uint32_t Release() override;

  HResult CreateBuffer(const BufferDesc* desc, const SubresourceData* initial, Buffer** out) override;
  HResult CreateTexture2D(const Texture2DDesc* desc, const SubresourceData* initial, Texture2D** out) override;
  HResult CreateShaderResourceView(Resource* resource, const ShaderResourceViewDesc* desc,
                                   ShaderResourceView** out) override;
  HResult CreateRenderTargetView(Resource* resource, const RenderTargetViewDesc* desc, RenderTargetView** out) override;
  HResult CreateDepthStencilView(Resource* resource, const DepthStencilViewDesc* desc, DepthStencilView** out) override;
  HResult CreateBlendState(const BlendDesc* desc, BlendState** out) override;
  HResult CreateDepthStencilState(const DepthStencilDesc* desc, DepthStencilState** out) override;
  HResult CreateRasterizerState(const RasterizerDesc* desc, RasterizerState** out) override;
  HResult CreateSamplerState(const SamplerDesc* desc, SamplerState** out) override;
  HResult CreateVertexShader(const void* blob, size_t size, VertexShader** out) override;
  HResult CreatePixelShader(const void* blob, size_t size, PixelShader** out) override;
  HResult CreateInputLayout(const InputElementDesc* elements, uint32_t count, const void* blob, size_t size,
                            InputLayout** out) override;
  HResult CheckMultisampleQualityLevels(Format format, uint32_t sampleCount, uint32_t* levels) override;
  HResult CheckFormatSupport(Format format, uint32_t* support) override;
  void GetImmediateContext(Context** out) override;
  FeatureLevel GetFeatureLevel() const override { return level_; }
  HResult GetDeviceRemovedReason() override { return removed_ ? kDxgiDeviceRemoved : kOk; }
  void GetAdapterDesc(AdapterDesc* out) override { backend_->Describe(out); }
  DriverType GetDriverType() const override { return driver_; }
  const char* GetLastMessage() const override { return message_.c_str(); }
  void SimulateDeviceRemoved() override { removed_ = true; }

  Backend* backend() const { return backend_.get(); }
  bool removed() const { return removed_; }
  void SetMessage(std::string m) { message_ = std::move(m); }
  HResult Refuse(HResult hr, std::string m) {
    message_ = std::move(m);
    return hr;
  }
  ContextImpl* context() const { return context_; }
  uint64_t NextId() { return ++ids_; }
  void ForgetState(const std::string& key) { states_.erase(key); }
  void ChildBorn() { ++children_; }
  void ChildGone();
  // A child released to no references: deleted now, or when the back end's queued
  // calls no longer need it (see Backend::Retire).
  void Dispose(void* object, const uint32_t* refs, uint64_t* retiredAt, void (*del)(void*));

 private:
  template <class Impl, class Desc, class Out>
  HResult FindOrMakeState(const Desc& desc, const std::string& key, Out** out);
  HResult MakeShader(const void* blob, size_t size, int stage, ShaderCode* code);

  std::unique_ptr<Backend> backend_;
  DriverType driver_;
  FeatureLevel level_;
  uint32_t refs_ = 1;
  uint32_t children_ = 0;
  bool released_ = false;
  bool removed_ = false;
  std::string message_;
  ContextImpl* context_ = nullptr;
  std::unordered_map<std::string, DeviceChild*> states_;
  uint64_t ids_ = 0;
};

// ---------------------------------------------------------------------------
// The immediate context belongs to the device: its references are the device's.
class ContextImpl final : public Context {
 public:
  explicit ContextImpl(DeviceImpl* d) : device_(d) {}
  ~ContextImpl() override;
  uint32_t AddRef() override;
  uint32_t Release() override;
  Device* GetDevice() override;

  void IASetInputLayout(InputLayout* layout) override;
  void IASetVertexBuffers(uint32_t startSlot, uint32_t count, Buffer* const* buffers, const uint32_t* strides,
                          const uint32_t* offsets) override;
  void IASetPrimitiveTopology(Topology topology) override;
  void IASetIndexBuffer(Buffer* buffer, Format format, uint32_t offset) override;
  void VSSetShader(VertexShader* shader) override;
  void PSSetShader(PixelShader* shader) override;
  void VSSetConstantBuffers(uint32_t startSlot, uint32_t count, Buffer* const* buffers) override;
  void PSSetConstantBuffers(uint32_t startSlot, uint32_t count, Buffer* const* buffers) override;
  void VSSetShaderResources(uint32_t startSlot, uint32_t count, ShaderResourceView* const* views) override;
  void PSSetShaderResources(uint32_t startSlot, uint32_t count, ShaderResourceView* const* views) override;
  void VSSetSamplers(uint32_t startSlot, uint32_t count, SamplerState* const* samplers) override;
  void PSSetSamplers(uint32_t startSlot, uint32_t count, SamplerState* const* samplers) override;
  void RSSetState(RasterizerState* state) override;
  void RSSetViewports(uint32_t count, const Viewport* viewports) override;
  void RSSetScissorRects(uint32_t count, const Rect* rects) override;
  void OMSetRenderTargets(uint32_t count, RenderTargetView* const* views, DepthStencilView* depth) override;
  void OMSetBlendState(BlendState* state, const float blendFactor[4], uint32_t sampleMask) override;
  void OMSetDepthStencilState(DepthStencilState* state, uint32_t stencilRef) override;
  void OMGetRenderTargets(uint32_t count, RenderTargetView** views, DepthStencilView** depth) override;
  void RSGetViewports(uint32_t* count, Viewport* viewports) override;
  void Draw(uint32_t vertexCount, uint32_t startVertex) override;
  void DrawIndexed(uint32_t indexCount, uint32_t startIndex, int32_t baseVertex) override;
  void ClearRenderTargetView(RenderTargetView* view, const float rgba[4]) override;
  void ClearDepthStencilView(DepthStencilView* view, uint32_t clearFlags, float depth, uint8_t stencil) override;
  HResult Map(Resource* resource, uint32_t subresource, MapType type, uint32_t flags, MappedSubresource* out) override;
  void Unmap(Resource* resource, uint32_t subresource) override;
  void UnmapWritten(Resource* resource, uint32_t offset, uint32_t size) override;
  void UpdateSubresource(Resource* dst, uint32_t dstSubresource, const Box* dstBox, const void* src,
                         uint32_t srcRowPitch, uint32_t srcDepthPitch) override;
  void CopyResource(Resource* dst, Resource* src) override;
  void CopySubresourceRegion(Resource* dst, uint32_t dstSubresource, uint32_t dstX, uint32_t dstY, uint32_t dstZ,
                             Resource* src, uint32_t srcSubresource, const Box* srcBox) override;
  void ResolveSubresource(Resource* dst, uint32_t dstSubresource, Resource* src, uint32_t srcSubresource,
                          Format format) override;
  void ClearState() override;
  void Flush() override;
  uint64_t DrawCallCount() const override { return draws_; }
  uint64_t SkippedDrawCount() const override { return skipped_; }

  const PipelineState& state() const { return s_; }
  void MarkDirty(uint32_t bits) { dirty_ |= bits; }
  // Drops every binding of a texture as a shader resource (it is being bound as a target).
  void UnbindShaderResourcesOf(TextureImpl* tex);

 private:
  void SetCb(int stage, uint32_t start, uint32_t count, Buffer* const* buffers);
  void SetSrv(int stage, uint32_t start, uint32_t count, ShaderResourceView* const* views);
  // IASetVertexBuffers of every case but the one stream of the usual draw bound to its buffer already.
  void SetVertexBuffers(uint32_t start, uint32_t count, Buffer* const* buffers, const uint32_t* strides,
                        const uint32_t* offsets);
  void SetSamplers(int stage, uint32_t start, uint32_t count, SamplerState* const* samplers);
  // Target views are made only of textures made to be targets: the others are
  // told apart without a look at the targets.
  bool BoundAsTarget(TextureImpl* tex) const {
    return (tex->desc.bindFlags & (kBindRenderTarget | kBindDepthStencil)) != 0 && BoundAsTargetView(tex);
  }
  bool BoundAsTargetView(TextureImpl* tex) const;
  // UpdateSubresource of a texture (constant buffers, updated far more often, stay in that call).
  void UpdateTexture(TextureImpl* t, uint32_t sub, const Box* box, const void* src, uint32_t rowPitch);
  // Counts a draw not made and hands its reason (why, else why_) to the device's message.
  void SkipDraw(const char* why = nullptr);
  bool CopyLevelRegion(TextureImpl* dst, uint32_t dstLevel, uint32_t dx, uint32_t dy, TextureImpl* src,
                       uint32_t srcLevel, uint32_t sx, uint32_t sy, uint32_t w, uint32_t h);

  DeviceImpl* device_;
  PipelineState s_;
  uint32_t srvEnd_[2] = {0, 0};  // no slot of s_.srv from here on has held a view since the state was cleared
  uint32_t dirty_ = kDirtyAll;
  uint64_t draws_ = 0, skipped_ = 0;
  // Why the draw being made would not be made: kept between draws, so that a draw
  // that is made sets up no string.
  std::string why_;
};

// Replaces a counted pointer: takes a reference on the new object, drops the old one.
template <class T>
inline void Assign(T*& slot, T* value) {
  if (slot == value) return;
  if (value) value->AddRef();
  if (slot) slot->Release();
  slot = value;
}

// ---------------------------------------------------------------------------
template <class Base>
Child<Base>::Child(DeviceImpl* device) : device_(device) {
  device_->ChildBorn();
}
template <class Base>
Child<Base>::~Child() {
  device_->ChildGone();
}
template <class Base>
uint32_t Child<Base>::Release() {
  const uint32_t r = --refs_;
  if (r == 0) device_->Dispose(this, &refs_, &retiredAt_, [](void* p) { delete static_cast<Child*>(p); });
  return r;
}
template <class Base>
Device* Child<Base>::GetDevice() {
  return device_;
}
template <class Base, class Desc>
ViewImpl<Base, Desc>::~ViewImpl() {
  this->device_->backend()->FreeView(this, &clearFbo);
  if (texHeld) tex->Release();
}
template <class Base, class Desc>
StateImpl<Base, Desc>::~StateImpl() {
  this->device_->ForgetState(key);
  if constexpr (std::is_same_v<Desc, SamplerDesc>) this->device_->backend()->FreeSampler(gl);
}

}  // namespace gpu::detail
