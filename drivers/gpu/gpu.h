// drivers/gpu: the device layer the renderer (subsystem 6) draws through.
//
// It is shaped like the Direct3D 11 calls the renderer makes -- a device that
// creates resources, views, state objects, shaders and input layouts, an
// immediate context that binds them and draws, and a swap chain on the game
// window -- with our own names and types. Two back ends stand behind the same
// interface:
//
//   * GL: OpenGL 3.3 core through SDL2 (SDL_VIDEODRIVER=offscreen gives EGL with
//     Mesa's llvmpipe and no X server; under X11 or Xvfb a real window).
//   * Null: no GL at all. Resources keep their bytes in memory, so uploads,
//     read-backs, copies and colour clears work; draws do nothing. Used for
//     headless runs (SPD_GPU_DRIVER=null) and tests that need no pixels.
//
// Conventions, as on the original device:
//   * Row 0 is the top of every texture and render target: data uploaded row 0
//     first is sampled at v = 0, and clip-space y = +1 lands in row 0 of the
//     target. (The GL back end flips y in a vertex-shader epilogue that it puts
//     around the game's GLSL, maps clip z 0..1 onto GL's -1..1, and presents the
//     back buffer flipped into the window: a window-sized 8-bit one by drawing
//     it, texel for texel, anything else with one flipped blit.)
//   * Viewports and scissor rectangles are in target pixels from the top left.
//   * Clears ignore the scissor rectangle and every write mask.
//   * Every call that can fail returns an HRESULT-style code (negative = failure)
//     with the numeric values the renderer checks (E_INVALIDARG, DXGI errors...).
//
// Shader "bytecode": the blob -- the engine's reflection tables
// (constant buffers, variables, samplers, vertex inputs) followed by GLSL 330
// source (see gpu_shader_blob.h). Like Direct3D bytecode it carries its own
// reflection, which the device uses for constant-buffer and sampler bindings and
// to check input layouts. One GL program is linked per vertex/pixel pair.
// Constant buffers become uniform blocks: vertex-stage slot s binds to uniform
// buffer binding s, pixel-stage slot s to binding kPixelConstantBufferBase + s;
// the device renames each stage's blocks so equal cbuffer names in the two stages
// stay two buffers, as on Direct3D. Samplers: pixel slot s is texture unit s,
// vertex slot s is unit kVertexSamplerUnitBase + s.
//
// Threading: one thread (the renderer's main thread) uses a device and its
// context. Objects are reference counted (AddRef/Release); the context holds a
// reference to everything bound to it (as on Direct3D), and the device, once
// released, lives on until its last object is gone (so GL objects are always
// deleted while their GL context exists).
#pragma once

#include <cstddef>
#include <cstdint>

struct SDL_Window;

namespace gpu {

// ---------------------------------------------------------------------------
// Result codes (values of the HRESULTs the renderer tests).
using HResult = int32_t;
constexpr HResult kOk = 0;
constexpr HResult kFalse = 1;
constexpr HResult kENotImpl = static_cast<HResult>(0x80004001u);
constexpr HResult kEPointer = static_cast<HResult>(0x80004003u);
constexpr HResult kEFail = static_cast<HResult>(0x80004005u);
constexpr HResult kEOutOfMemory = static_cast<HResult>(0x8007000Eu);
constexpr HResult kEInvalidArg = static_cast<HResult>(0x80070057u);
constexpr HResult kDxgiInvalidCall = static_cast<HResult>(0x887A0001u);
constexpr HResult kDxgiNotFound = static_cast<HResult>(0x887A0002u);
constexpr HResult kDxgiUnsupported = static_cast<HResult>(0x887A0004u);
constexpr HResult kDxgiDeviceRemoved = static_cast<HResult>(0x887A0005u);
constexpr HResult kDxgiDeviceHung = static_cast<HResult>(0x887A0006u);
constexpr HResult kDxgiDeviceReset = static_cast<HResult>(0x887A0007u);
constexpr HResult kDxgiWasStillDrawing = static_cast<HResult>(0x887A000Au);
constexpr HResult kDxgiNotCurrentlyAvailable = static_cast<HResult>(0x887A0022u);
constexpr HResult kDxgiStatusOccluded = static_cast<HResult>(0x087A0001u);
inline bool Failed(HResult hr) { return hr < 0; }
inline bool Succeeded(HResult hr) { return hr >= 0; }
// The symbolic name of a code ("E_INVALIDARG", "DXGI_ERROR_DEVICE_REMOVED"...).
const char* ResultName(HResult hr);

// ---------------------------------------------------------------------------
// Enumerations (numeric values as on Direct3D 11 / DXGI).
enum class Format : uint32_t {
  Unknown = 0,
  R32G32B32A32Float = 2,
  R32G32B32A32Uint = 3,
  R32G32B32Float = 6,
  R16G16B16A16Float = 10,
  R32G32Float = 16,
  R8G8B8A8Unorm = 28,
  R8G8B8A8Uint = 30,
  R32Float = 41,
  R32Uint = 42,  // index buffers only
  R24G8Typeless = 44,
  D24UnormS8Uint = 45,
  R24UnormX8Typeless = 46,
  R8G8Unorm = 49,
  R16Float = 54,
  R16Uint = 57,  // index buffers only
  R8Unorm = 61,
  BC1Unorm = 71,
  BC2Unorm = 74,
  BC3Unorm = 77,
  B8G8R8A8Unorm = 87,
  BC7Unorm = 98,
  B4G4R4A4Unorm = 115,
};

enum class DriverType : uint32_t { Unknown = 0, Hardware = 1, Reference = 2, Null = 3, Software = 4, Warp = 5 };
enum class FeatureLevel : uint32_t {
  L9_1 = 0x9100, L9_2 = 0x9200, L9_3 = 0x9300, L10_0 = 0xa000, L10_1 = 0xa100, L11_0 = 0xb000, L11_1 = 0xb100
};
enum class Usage : uint32_t { Default = 0, Immutable = 1, Dynamic = 2, Staging = 3 };
enum BindFlag : uint32_t {
  kBindVertexBuffer = 0x1, kBindIndexBuffer = 0x2, kBindConstantBuffer = 0x4, kBindShaderResource = 0x8,
  kBindRenderTarget = 0x20, kBindDepthStencil = 0x40,
};
enum CpuAccessFlag : uint32_t { kCpuAccessWrite = 0x10000, kCpuAccessRead = 0x20000 };
// Further answers of CheckFormatSupport, beside the bind flags (no bind flag shares their bits).
constexpr uint32_t kSupportTexture2D = 0x1000000, kSupportBlendable = 0x2000000;
enum class MapType : uint32_t { Read = 1, Write = 2, ReadWrite = 3, WriteDiscard = 4, WriteNoOverwrite = 5 };
constexpr uint32_t kMapFlagDoNotWait = 0x100000;
enum ClearFlag : uint32_t { kClearDepth = 0x1, kClearStencil = 0x2 };
enum class Topology : uint32_t { Undefined = 0, PointList = 1, LineList = 2, LineStrip = 3, TriangleList = 4, TriangleStrip = 5 };
enum class Blend : uint32_t {
  Zero = 1, One = 2, SrcColor = 3, InvSrcColor = 4, SrcAlpha = 5, InvSrcAlpha = 6, DestAlpha = 7, InvDestAlpha = 8,
  DestColor = 9, InvDestColor = 10, SrcAlphaSat = 11, BlendFactor = 14, InvBlendFactor = 15,
  Src1Color = 16, InvSrc1Color = 17, Src1Alpha = 18, InvSrc1Alpha = 19,
};
enum class BlendOp : uint32_t { Add = 1, Subtract = 2, RevSubtract = 3, Min = 4, Max = 5 };
enum ColorWrite : uint8_t { kColorWriteRed = 1, kColorWriteGreen = 2, kColorWriteBlue = 4, kColorWriteAlpha = 8, kColorWriteAll = 15 };
enum class Comparison : uint32_t { Never = 1, Less = 2, Equal = 3, LessEqual = 4, Greater = 5, NotEqual = 6, GreaterEqual = 7, Always = 8 };
enum class DepthWriteMask : uint32_t { Zero = 0, All = 1 };
enum class StencilOp : uint32_t { Keep = 1, Zero = 2, Replace = 3, IncrSat = 4, DecrSat = 5, Invert = 6, Incr = 7, Decr = 8 };
enum class FillMode : uint32_t { Wireframe = 2, Solid = 3 };
enum class CullMode : uint32_t { None = 1, Front = 2, Back = 3 };
// Filter bits as on Direct3D: 0x1 linear mip, 0x4 linear magnification, 0x10 linear
// minification, 0x40 anisotropic, 0x80 comparison.
enum class Filter : uint32_t {
  MinMagMipPoint = 0x0, MinMagPointMipLinear = 0x1, MinPointMagLinearMipPoint = 0x4, MinPointMagMipLinear = 0x5,
  MinLinearMagMipPoint = 0x10, MinLinearMagPointMipLinear = 0x11, MinMagLinearMipPoint = 0x14, MinMagMipLinear = 0x15,
  Anisotropic = 0x55, ComparisonMinMagMipPoint = 0x80, ComparisonMinMagMipLinear = 0x95, ComparisonAnisotropic = 0xd5,
};
enum class AddressMode : uint32_t { Wrap = 1, Mirror = 2, Clamp = 3, Border = 4, MirrorOnce = 5 };
enum class InputClass : uint32_t { PerVertex = 0, PerInstance = 1 };
constexpr uint32_t kAppendAlignedElement = 0xffffffffu;
enum class ViewDimension : uint32_t { Unknown = 0, Texture2D = 4, Texture2DMS = 6 };
enum class ResourceKind : uint32_t { Buffer = 1, Texture2D = 3 };

constexpr uint32_t kConstantBufferSlots = 14;       // per stage, as on Direct3D 11
constexpr uint32_t kPixelConstantBufferBase = 14;   // GL uniform-buffer binding of pixel slot 0
constexpr uint32_t kSamplerSlots = 16;              // per stage
constexpr uint32_t kVertexSamplerUnitBase = 16;     // GL texture unit of vertex sampler slot 0
constexpr uint32_t kMaxRenderTargets = 8;
constexpr uint32_t kMaxVertexBuffers = 16;
constexpr uint32_t kMaxTextureDimension = 16384;

// ---------------------------------------------------------------------------
// Descriptions.
struct BufferDesc {
  uint32_t byteWidth = 0;
  Usage usage = Usage::Default;
  uint32_t bindFlags = 0;
  uint32_t cpuAccessFlags = 0;
  uint32_t miscFlags = 0;
  uint32_t structureByteStride = 0;
};
struct SubresourceData {
  const void* sysMem = nullptr;
  uint32_t sysMemPitch = 0;       // bytes from one row (of blocks, when compressed) to the next
  uint32_t sysMemSlicePitch = 0;
};
struct SampleDesc {
  uint32_t count = 1;
  uint32_t quality = 0;
};
struct Texture2DDesc {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t mipLevels = 1;  // 0: the full chain
  uint32_t arraySize = 1;
  Format format = Format::Unknown;
  SampleDesc sampleDesc;
  Usage usage = Usage::Default;
  uint32_t bindFlags = 0;
  uint32_t cpuAccessFlags = 0;
  uint32_t miscFlags = 0;
};
struct ShaderResourceViewDesc {
  Format format = Format::Unknown;
  ViewDimension dimension = ViewDimension::Texture2D;
  uint32_t mostDetailedMip = 0;
  uint32_t mipLevels = 0xffffffffu;  // all levels from mostDetailedMip on
};
struct RenderTargetViewDesc {
  Format format = Format::Unknown;
  ViewDimension dimension = ViewDimension::Texture2D;
  uint32_t mipSlice = 0;
};
struct DepthStencilViewDesc {
  Format format = Format::Unknown;
  ViewDimension dimension = ViewDimension::Texture2D;
  uint32_t flags = 0;
  uint32_t mipSlice = 0;
};
struct RenderTargetBlendDesc {
  bool blendEnable = false;
  Blend srcBlend = Blend::One;
  Blend destBlend = Blend::Zero;
  BlendOp blendOp = BlendOp::Add;
  Blend srcBlendAlpha = Blend::One;
  Blend destBlendAlpha = Blend::Zero;
  BlendOp blendOpAlpha = BlendOp::Add;
  uint8_t renderTargetWriteMask = kColorWriteAll;
};
struct BlendDesc {
  bool alphaToCoverageEnable = false;
  bool independentBlendEnable = false;
  RenderTargetBlendDesc renderTarget[kMaxRenderTargets];
};
struct DepthStencilOpDesc {
  StencilOp stencilFailOp = StencilOp::Keep;
  StencilOp stencilDepthFailOp = StencilOp::Keep;
  StencilOp stencilPassOp = StencilOp::Keep;
  Comparison stencilFunc = Comparison::Always;
};
struct DepthStencilDesc {
  bool depthEnable = true;
  DepthWriteMask depthWriteMask = DepthWriteMask::All;
  Comparison depthFunc = Comparison::Less;
  bool stencilEnable = false;
  uint8_t stencilReadMask = 0xff;
  uint8_t stencilWriteMask = 0xff;
  DepthStencilOpDesc frontFace;
  DepthStencilOpDesc backFace;
};
struct RasterizerDesc {
  FillMode fillMode = FillMode::Solid;
  CullMode cullMode = CullMode::Back;
  bool frontCounterClockwise = false;
  int32_t depthBias = 0;
  float depthBiasClamp = 0.0f;
  float slopeScaledDepthBias = 0.0f;
  bool depthClipEnable = true;
  bool scissorEnable = false;
  bool multisampleEnable = false;
  bool antialiasedLineEnable = false;
};
struct SamplerDesc {
  Filter filter = Filter::MinMagMipLinear;
  AddressMode addressU = AddressMode::Clamp;
  AddressMode addressV = AddressMode::Clamp;
  AddressMode addressW = AddressMode::Clamp;
  float mipLODBias = 0.0f;
  uint32_t maxAnisotropy = 1;
  Comparison comparisonFunc = Comparison::Never;
  float borderColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  float minLOD = -3.402823466e+38f;
  float maxLOD = 3.402823466e+38f;
};
struct InputElementDesc {
  const char* semanticName = nullptr;
  uint32_t semanticIndex = 0;
  Format format = Format::Unknown;
  uint32_t inputSlot = 0;
  uint32_t alignedByteOffset = 0;
  InputClass inputSlotClass = InputClass::PerVertex;
  uint32_t instanceDataStepRate = 0;
};
struct Viewport {
  float topLeftX = 0, topLeftY = 0, width = 0, height = 0, minDepth = 0, maxDepth = 1;
};
struct Rect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};
struct Box {
  uint32_t left = 0, top = 0, front = 0, right = 0, bottom = 0, back = 1;
};
struct MappedSubresource {
  void* data = nullptr;
  uint32_t rowPitch = 0;
  uint32_t depthPitch = 0;
};
struct SwapChainDesc {
  uint32_t width = 0;   // 0: the window's drawable size
  uint32_t height = 0;
  Format format = Format::B8G8R8A8Unorm;
  uint32_t bufferCount = 1;
  SDL_Window* window = nullptr;  // created with SDL_WINDOW_OPENGL (see WindowFlags)
  bool windowed = true;
};
struct AdapterDesc {
  char description[128] = {};
  uint32_t vendorId = 0;
  uint32_t deviceId = 0;
  uint64_t dedicatedVideoMemory = 0;
};

// ---------------------------------------------------------------------------
// Objects.
class Device;

class Unknown {
 public:
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
 protected:
  virtual ~Unknown() = default;
};

class DeviceChild : public Unknown {
 public:
  virtual Device* GetDevice() = 0;  // no reference added
};

class Resource : public DeviceChild {
 public:
  virtual ResourceKind GetKind() const = 0;
};
class Buffer : public Resource {
 public:
  virtual void GetDesc(BufferDesc* out) const = 0;
};
class Texture2D : public Resource {
 public:
  virtual void GetDesc(Texture2DDesc* out) const = 0;
};
class View : public DeviceChild {
 public:
  virtual Resource* GetResource() = 0;  // no reference added
};
class ShaderResourceView : public View {
 public:
  virtual void GetDesc(ShaderResourceViewDesc* out) const = 0;
};
class RenderTargetView : public View {
 public:
  virtual void GetDesc(RenderTargetViewDesc* out) const = 0;
};
class DepthStencilView : public View {
 public:
  virtual void GetDesc(DepthStencilViewDesc* out) const = 0;
};
class BlendState : public DeviceChild {
 public:
  virtual void GetDesc(BlendDesc* out) const = 0;
};
class DepthStencilState : public DeviceChild {
 public:
  virtual void GetDesc(DepthStencilDesc* out) const = 0;
};
class RasterizerState : public DeviceChild {
 public:
  virtual void GetDesc(RasterizerDesc* out) const = 0;
};
class SamplerState : public DeviceChild {
 public:
  virtual void GetDesc(SamplerDesc* out) const = 0;
};
class InputLayout : public DeviceChild {};
class VertexShader : public DeviceChild {};
class PixelShader : public DeviceChild {};

class Context : public DeviceChild {
 public:
  // Input assembler.
  virtual void IASetInputLayout(InputLayout* layout) = 0;
  virtual void IASetVertexBuffers(uint32_t startSlot, uint32_t count, Buffer* const* buffers, const uint32_t* strides,
                                  const uint32_t* offsets) = 0;
  virtual void IASetPrimitiveTopology(Topology topology) = 0;
  // format: R16Uint or R32Uint; offset in bytes, a multiple of the index size.
  // The buffer must have been made with kBindIndexBuffer.
  virtual void IASetIndexBuffer(Buffer* buffer, Format format, uint32_t offset) = 0;
  // Shaders and their resources.
  virtual void VSSetShader(VertexShader* shader) = 0;
  virtual void PSSetShader(PixelShader* shader) = 0;
  virtual void VSSetConstantBuffers(uint32_t startSlot, uint32_t count, Buffer* const* buffers) = 0;
  virtual void PSSetConstantBuffers(uint32_t startSlot, uint32_t count, Buffer* const* buffers) = 0;
  virtual void VSSetShaderResources(uint32_t startSlot, uint32_t count, ShaderResourceView* const* views) = 0;
  virtual void PSSetShaderResources(uint32_t startSlot, uint32_t count, ShaderResourceView* const* views) = 0;
  virtual void VSSetSamplers(uint32_t startSlot, uint32_t count, SamplerState* const* samplers) = 0;
  virtual void PSSetSamplers(uint32_t startSlot, uint32_t count, SamplerState* const* samplers) = 0;
  // Rasterizer and output merger. A null state means Direct3D's default state.
  virtual void RSSetState(RasterizerState* state) = 0;
  virtual void RSSetViewports(uint32_t count, const Viewport* viewports) = 0;
  virtual void RSSetScissorRects(uint32_t count, const Rect* rects) = 0;
  virtual void OMSetRenderTargets(uint32_t count, RenderTargetView* const* views, DepthStencilView* depth) = 0;
  virtual void OMSetBlendState(BlendState* state, const float blendFactor[4], uint32_t sampleMask) = 0;
  virtual void OMSetDepthStencilState(DepthStencilState* state, uint32_t stencilRef) = 0;
  // Reading back what is bound (references added, as on Direct3D).
  virtual void OMGetRenderTargets(uint32_t count, RenderTargetView** views, DepthStencilView** depth) = 0;
  virtual void RSGetViewports(uint32_t* count, Viewport* viewports) = 0;
  // Work.
  virtual void Draw(uint32_t vertexCount, uint32_t startVertex) = 0;
  // Draws indexCount indices of the bound index buffer from startIndex on; each
  // index has baseVertex added before the vertex is fetched. Indices past the end
  // of the index buffer make the draw be skipped.
  virtual void DrawIndexed(uint32_t indexCount, uint32_t startIndex, int32_t baseVertex) = 0;
  virtual void ClearRenderTargetView(RenderTargetView* view, const float rgba[4]) = 0;
  virtual void ClearDepthStencilView(DepthStencilView* view, uint32_t clearFlags, float depth, uint8_t stencil) = 0;
  virtual HResult Map(Resource* resource, uint32_t subresource, MapType type, uint32_t flags, MappedSubresource* out) = 0;
  virtual void Unmap(Resource* resource, uint32_t subresource) = 0;
  // Unmaps a buffer mapped for writing, of which only bytes offset .. offset + size
  // were written since the map: only they need to reach the buffer (after
  // WRITE_DISCARD the bytes outside them are undefined, as always).
  virtual void UnmapWritten(Resource* resource, uint32_t offset, uint32_t size) = 0;
  virtual void UpdateSubresource(Resource* dst, uint32_t dstSubresource, const Box* dstBox, const void* src,
                                 uint32_t srcRowPitch, uint32_t srcDepthPitch) = 0;
  virtual void CopyResource(Resource* dst, Resource* src) = 0;
  virtual void CopySubresourceRegion(Resource* dst, uint32_t dstSubresource, uint32_t dstX, uint32_t dstY,
                                     uint32_t dstZ, Resource* src, uint32_t srcSubresource, const Box* srcBox) = 0;
  virtual void ResolveSubresource(Resource* dst, uint32_t dstSubresource, Resource* src, uint32_t srcSubresource,
                                  Format format) = 0;
  virtual void ClearState() = 0;
  virtual void Flush() = 0;
  // Counters (draw calls made, draws skipped because the pipeline was incomplete).
  virtual uint64_t DrawCallCount() const = 0;
  virtual uint64_t SkippedDrawCount() const = 0;

  // What the input assembler and the shader stages have bound now, read without a
  // call: setting any of these to what is bound changes nothing, so a caller that
  // sets them for every draw may leave those calls out.
  struct Bound {
    InputLayout* layout = nullptr;
    Topology topology = Topology::Undefined;
    VertexShader* vs = nullptr;
    PixelShader* ps = nullptr;
    Buffer* indexBuffer = nullptr;  // with the format and offset it was bound with
    Format indexFormat = Format::Unknown;
    uint32_t indexOffset = 0;
    Buffer* constants[2][kConstantBufferSlots] = {};  // the vertex stage's, the pixel stage's
  };
  const Bound& bound() const { return bound_; }

 protected:
  Bound bound_;  // kept by the implementation as it binds
};

class Device : public Unknown {
 public:
  virtual HResult CreateBuffer(const BufferDesc* desc, const SubresourceData* initial, Buffer** out) = 0;
  virtual HResult CreateTexture2D(const Texture2DDesc* desc, const SubresourceData* initial, Texture2D** out) = 0;
  virtual HResult CreateShaderResourceView(Resource* resource, const ShaderResourceViewDesc* desc,
                                           ShaderResourceView** out) = 0;
  virtual HResult CreateRenderTargetView(Resource* resource, const RenderTargetViewDesc* desc,
                                         RenderTargetView** out) = 0;
  virtual HResult CreateDepthStencilView(Resource* resource, const DepthStencilViewDesc* desc,
                                         DepthStencilView** out) = 0;
  // State objects: an identical description gives back the same object (with a
  // new reference), as Direct3D 11 does.
  virtual HResult CreateBlendState(const BlendDesc* desc, BlendState** out) = 0;
  virtual HResult CreateDepthStencilState(const DepthStencilDesc* desc, DepthStencilState** out) = 0;
  virtual HResult CreateRasterizerState(const RasterizerDesc* desc, RasterizerState** out) = 0;
  virtual HResult CreateSamplerState(const SamplerDesc* desc, SamplerState** out) = 0;
  // Shaders from a shader blob (gpu_shader_blob.h).
  virtual HResult CreateVertexShader(const void* blob, size_t size, VertexShader** out) = 0;
  virtual HResult CreatePixelShader(const void* blob, size_t size, PixelShader** out) = 0;
  // An input layout checked against the input signature of a vertex-shader blob:
  // every input the shader declares (other than SV_ system values) must have an
  // element with the same semantic name (case-insensitive) and index, or the
  // layout is refused with E_INVALIDARG, as Direct3D refuses it.
  virtual HResult CreateInputLayout(const InputElementDesc* elements, uint32_t count, const void* vertexShaderBlob,
                                    size_t size, InputLayout** out) = 0;
  virtual HResult CheckMultisampleQualityLevels(Format format, uint32_t sampleCount, uint32_t* levels) = 0;
  // The bind flags the format supports on a texture, with kSupportTexture2D when it can be
  // a 2D texture at all and kSupportBlendable when a render target of it blends.
  virtual HResult CheckFormatSupport(Format format, uint32_t* support) = 0;
  virtual void GetImmediateContext(Context** out) = 0;
  virtual FeatureLevel GetFeatureLevel() const = 0;
  virtual HResult GetDeviceRemovedReason() = 0;
  virtual void GetAdapterDesc(AdapterDesc* out) = 0;
  virtual DriverType GetDriverType() const = 0;
  // Text of the last failure (shader compiler log, validation reason); "" when none.
  virtual const char* GetLastMessage() const = 0;
  // Test support: every later call that can fail reports device removed.
  virtual void SimulateDeviceRemoved() = 0;
};

class SwapChain : public Unknown {
 public:
  virtual HResult GetBuffer(uint32_t index, Texture2D** out) = 0;
  // Shows the back buffer: syncInterval 0 presents at once, 1 waits for the vertical blank.
  virtual HResult Present(uint32_t syncInterval, uint32_t flags) = 0;
  // Every reference to the old back buffer must be released first (DXGI_ERROR_INVALID_CALL otherwise).
  virtual HResult ResizeBuffers(uint32_t bufferCount, uint32_t width, uint32_t height, Format format,
                                uint32_t flags) = 0;
  virtual HResult SetFullscreenState(bool fullscreen) = 0;
  virtual HResult GetFullscreenState(bool* fullscreen) = 0;
  virtual void GetDesc(SwapChainDesc* out) const = 0;
  virtual uint64_t PresentCount() const = 0;
  // Presents `source` in place of the back buffer, which keeps its contents: for a
  // frame drawn into a texture of the swap chain's size, the copy into the back
  // buffer that Present would need is saved. kDxgiInvalidCall when the source is
  // not a one-sample 2D texture of the device in the back buffer's size.
  virtual HResult PresentTexture(Texture2D* source, uint32_t syncInterval) = 0;
  // True when the window holds the texture's pixels (see SetWindowImage).
  virtual bool HoldsInWindow(const Texture2D* texture) const = 0;
};

// ---------------------------------------------------------------------------
// Creation.
//
// DriverType::Hardware and ::Warp give the GL back end (Mesa's llvmpipe is the
// software rasteriser, the counterpart of WARP); ::Null the null back end;
// ::Reference and others DXGI_ERROR_UNSUPPORTED. SPD_GPU_DRIVER=null in the
// environment turns every request into the null back end. levels lists the
// feature levels acceptable, highest first (null: 11.0 down to 9.1); the device
// reports 11.0 when textures of 16384 pixels are supported, else 10.0. The GL
// context lives on a hidden 1x1 window of the device's own until a swap chain
// puts it on the game window. device and context may each be null.
HResult CreateDevice(DriverType driver, const FeatureLevel* levels, uint32_t levelCount, Device** device,
                     FeatureLevel* obtained, Context** context);
HResult CreateSwapChain(Device* device, const SwapChainDesc* desc, SwapChain** out);

// Sets the SDL_GL attributes (GL 3.3 core, 8-bit RGBA, double buffering) that
// windows drawn by this layer need; call before creating such a window.
void PrepareWindowAttributes();
// SDL window flags a window drawn by this layer must be created with.
uint32_t WindowFlags();

// The times this layer has made the CPU wait for the GPU since the program
// started: finishes (glFinish) and read-backs of texture or buffer contents into
// memory, each of which waits for the drawing queued before it. A frame that
// nobody reads pixels from needs neither; presenting is not counted (the driver
// may queue it).
struct WaitCounts {
  uint64_t finishes = 0;
  uint64_t readBacks = 0;
};
WaitCounts GetWaitCounts();

// Frames drawn straight into the window. When on, a texture presented with
// PresentTexture keeps its pixels in the window's back buffer from then on where
// the back end can do that (GL on the offscreen driver: the window keeps its back
// buffer over a swap): draws into it and its depth buffer go to the window, and
// its next present only swaps. Anything that reads or writes it otherwise finds
// its pixels in the texture, as always. On unless SPD_GPU_WINDOW_IMAGE=0; set it
// before creating the device and its windows (it asks windows for a depth and a
// stencil buffer).
void SetWindowImage(bool on);
bool WindowImageOn();
struct WindowImageCounts {
  uint64_t presentsInPlace = 0;  // presents that only swapped
  uint64_t copiesBack = 0;       // the window's pixels copied into the texture or its depth buffer
  uint64_t copiesIn = 0;         // the texture's pixels copied into the window
  uint64_t surfacesMade = 0;     // the window's surface changed for one of its new size (offscreen driver)
};
WindowImageCounts GetWindowImageCounts();

// What the GL back end's frames cost the rasteriser, counted only while counting
// is on (SetDrawCounting; off by default, for benchmarks and tests): draw calls,
// the triangles they make, the fragments they shade (an occlusion query over each
// frame, read back at its present: counting waits for the GPU once a frame),
// changes of the framebuffer drawn into, colour and depth clears, copies between
// framebuffers and presents.
void SetDrawCounting(bool on);
struct DrawCounts {
  uint64_t draws = 0;
  uint64_t triangles = 0;
  uint64_t fragments = 0;
  uint64_t targetSwitches = 0;
  uint64_t clears = 0;
  uint64_t copies = 0;
  uint64_t presents = 0;
};
DrawCounts GetDrawCounts();

// The GL back end's render thread: a thread of its own owns the GL context and
// carries out the device's calls in order, queued by the calling thread, which
// waits only for calls that answer (creation, read-backs, a finish) and when it is
// a frame ahead at a present. On unless SPD_GPU_THREAD=0; read when a device is
// created. The null back end never has one.
void SetRenderThread(bool on);
bool RenderThreadOn();
// How many times a render thread has woken a caller waiting for it (counted over
// the run): once for each wait that had to sleep.
uint64_t RenderThreadWakes();
// Waits until the GPU has carried out every call made on the device so far (a
// glFinish on the GL back end; counted as a finish).
void WaitForGpu(Device* device);
// Waits until every render thread has carried out the calls made so far, presents
// included: for code that looks at a window from outside (screen captures).
void WaitForPresents();
// Calls fn(user) where the device's GL context is current (on its render thread when
// it has one), after every call made on the device before, and waits for it: for
// code that reads GL itself (tests, tools).
void RunWithContext(Device* device, void (*fn)(void* user), void* user);

// Helpers -------------------------------------------------------------------
// Bytes of one pixel, or of one 4x4 block for block-compressed formats (then
// *blockCompressed is set); 0 for Unknown.
uint32_t FormatBytes(Format format, bool* blockCompressed = nullptr);
// Row pitch and whole size of one level of a 2D surface in a format.
uint32_t FormatRowPitch(Format format, uint32_t width);
uint32_t FormatSurfaceSize(Format format, uint32_t width, uint32_t height);
const char* FormatName(Format format);
// Subresource index of a mip level (array slice 0).
inline uint32_t CalcSubresource(uint32_t mip, uint32_t slice, uint32_t mipLevels) { return mip + slice * mipLevels; }

// Releases *p and sets it to null.
template <class T>
inline void SafeRelease(T*& p) {
  if (p) {
    p->Release();
    p = nullptr;
  }
}

}  // namespace gpu
