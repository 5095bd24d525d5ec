// Helpers for the device-layer tests: a device on SDL's offscreen driver (or the
// null back end), render targets, read-back through staging textures, and the
// built-in shaders drawing quads in pixel coordinates.
#pragma once

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "drivers/gpu/gpu.h"
#include "drivers/gpu/gpu_builtin_shaders.h"
#include "drivers/gpu/gpu_shader_blob.h"

namespace gpu_test {

using namespace gpu;

// Run directly (not through CTest), the tests still use the offscreen driver.
inline const int kOffscreenDriver = setenv("SDL_VIDEODRIVER", "offscreen", 0);

// A 16-byte vertex of the position-colour format.
struct V16 {
  float x, y, z;
  uint32_t colour;  // red in the low byte
};
// A 24-byte vertex of the textured format.
struct V24 {
  // The texture coordinates come first, so the position starts at byte 12; BlobsCarryTheirTables
  // checks the same offset in the built-in layout of stride 24.
  float u, v;
  uint32_t colour;
  float x, y, z;
};

// Packs red into bits 0-7 and alpha into bits 24-31, so RGBA(255, 0, 128, 255) is 0xff8000ff. On a
// little-endian host that has the byte order of an R8G8B8A8 texel, and so compares directly with
// what Pixel returns.
inline uint32_t RGBA(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  return uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16) | (uint32_t(a) << 24);
}

// Plain pointers, each standing for one reference. Copying a Target takes no further references,
// so only one of the copies may be released. The depth members stay null unless a depth target was
// asked for.
struct Target {
  Texture2D* tex = nullptr;
  RenderTargetView* rtv = nullptr;
  ShaderResourceView* srv = nullptr;
  Texture2D* depthTex = nullptr;
  DepthStencilView* dsv = nullptr;
  uint32_t width = 0, height = 0;
  void Release() {
    SafeRelease(tex);
    SafeRelease(rtv);
    SafeRelease(srv);
    SafeRelease(depthTex);
    SafeRelease(dsv);
  }
};

// Fixture that makes a device and context for each test. A test stores the result of MakeTarget in
// `target` and hands other objects to Own, and TearDown releases both.
class GpuTest : public ::testing::Test {
 protected:
  // SetUp reads this, not a constructor, so an override in a derived fixture takes effect.
  virtual DriverType Driver() const { return DriverType::Hardware; }

  void SetUp() override {
    FeatureLevel level{};
    HResult hr = CreateDevice(Driver(), nullptr, 0, &dev, &level, &ctx);
    // A fatal failure here skips the test body but TearDown still runs, which is why it checks ctx
    // and dev for null.
    ASSERT_EQ(hr, kOk) << "CreateDevice failed: " << ResultName(hr)
                       << " (SDL_VIDEODRIVER=" << (getenv("SDL_VIDEODRIVER") ? getenv("SDL_VIDEODRIVER") : "") << ")";
    ASSERT_NE(dev, nullptr);
    ASSERT_NE(ctx, nullptr);
  }
  void TearDown() override {
    // The test's own references go first, then ClearState drops the bindings that may still hold
    // these objects, then the context goes and last the device.
    target.Release();
    for (auto* u : owned) u->Release();
    owned.clear();
    if (ctx) ctx->ClearState();
    SafeRelease(ctx);
    if (dev) {
      // Zero shows that nobody holds a reference to the device itself. It does not show that all
      // its children are gone: ObjectsOutliveAReleasedDeviceSafely gets zero with a buffer still
      // alive.
      EXPECT_EQ(dev->Release(), 0u);
    }
    dev = nullptr;
  }
  template <class T>
  T* Own(T* p) {
    // Takes over the reference the create call returned, so the test must not release p as well. p
    // must not be null, since TearDown calls Release on every entry unchecked.
    owned.push_back(p);
    return p;
  }

  // A hidden window of w x h and the swap chain presenting into it; the caller
  // releases both (call under ASSERT_NO_FATAL_FAILURE).
  void OpenWindow(int w, int h, SDL_Window** window, SwapChain** sc) {
    PrepareWindowAttributes();
    *window = SDL_CreateWindow("gpu test", 0, 0, w, h, WindowFlags() | SDL_WINDOW_HIDDEN);
    ASSERT_NE(*window, nullptr) << SDL_GetError();
    SwapChainDesc sd;
    sd.window = *window;
    *sc = nullptr;
    // If this fails the window already exists and *window is set, so the caller still has to
    // destroy it.
    ASSERT_EQ(CreateSwapChain(dev, &sd, sc), kOk);
  }

  // A w x h texture of `fmt` for sampling only, from rows of `pitch` bytes, and its
  // view; both owned by the test (null, with a failure, when either is refused).
  ShaderResourceView* SampledTexture(uint32_t w, uint32_t h, const void* pixels, uint32_t pitch,
                                     Format fmt = Format::R8G8B8A8Unorm) {
    Texture2DDesc d;
    d.width = w;
    d.height = h;
    d.format = fmt;
    d.bindFlags = kBindShaderResource;
    SubresourceData init{pixels, pitch, 0};
    Texture2D* tex = nullptr;
    EXPECT_EQ(dev->CreateTexture2D(&d, &init, &tex), kOk) << dev->GetLastMessage();
    if (tex == nullptr) return nullptr;
    // Handed over before the view is made, so that the texture is released even when the view is
    // refused.
    Own(tex);
    ShaderResourceView* srv = nullptr;
    EXPECT_EQ(dev->CreateShaderResourceView(tex, nullptr, &srv), kOk) << dev->GetLastMessage();
    return srv != nullptr ? Own(srv) : nullptr;
  }

  // A colour target (and optionally a depth-stencil target) bound with a full viewport.
  Target MakeTarget(uint32_t w, uint32_t h, Format fmt = Format::R8G8B8A8Unorm, bool depth = false, uint32_t samples = 1) {
    // The checks are EXPECT because gtest's ASSERT macros need a function returning void. The
    // returned references belong to the caller, who normally assigns them to `target`.
    Target t;
    t.width = w;
    t.height = h;
    Texture2DDesc d;
    d.width = w;
    d.height = h;
    d.format = fmt;
    d.sampleDesc.count = samples;
    d.bindFlags = kBindRenderTarget | kBindShaderResource;
    EXPECT_EQ(dev->CreateTexture2D(&d, nullptr, &t.tex), kOk) << dev->GetLastMessage();
    EXPECT_EQ(dev->CreateRenderTargetView(t.tex, nullptr, &t.rtv), kOk) << dev->GetLastMessage();
    EXPECT_EQ(dev->CreateShaderResourceView(t.tex, nullptr, &t.srv), kOk) << dev->GetLastMessage();
    if (depth) {
      // Copied from the colour description so that size and sample count are the same in both.
      Texture2DDesc dd = d;
      dd.format = Format::R24G8Typeless;
      dd.bindFlags = kBindDepthStencil | kBindShaderResource;
      EXPECT_EQ(dev->CreateTexture2D(&dd, nullptr, &t.depthTex), kOk) << dev->GetLastMessage();
      // The texture's format is typeless, so the view has to name a concrete one; the colour views
      // can pass a null description.
      DepthStencilViewDesc dv;
      dv.format = Format::D24UnormS8Uint;
      dv.dimension = samples > 1 ? ViewDimension::Texture2DMS : ViewDimension::Texture2D;
      EXPECT_EQ(dev->CreateDepthStencilView(t.depthTex, &dv, &t.dsv), kOk) << dev->GetLastMessage();
    }
    Bind(t);
    return t;
  }
  // Also records the size in pixels, from which the projection is built, so quads drawn afterwards
  // use the coordinates of this target. It may run before or after the first UsePipeline, since
  // each of them calls UploadMatrices.
  void Bind(const Target& t) {
    ctx->OMSetRenderTargets(1, &t.rtv, t.dsv);
    Viewport vp;
    vp.width = float(t.width);
    vp.height = float(t.height);
    ctx->RSSetViewports(1, &vp);
    pixelWidth = t.width;
    pixelHeight = t.height;
    UploadMatrices();
  }

  // Level `level` of a texture, rows packed, through a staging copy.
  std::vector<uint8_t> ReadBack(Texture2D* tex, uint32_t level = 0) {
    Texture2DDesc d;
    tex->GetDesc(&d);
    // The rest of the description is kept, so the copy has the size, format and mip levels that
    // CopyResource needs to match. A staging texture may not have bind flags.
    d.usage = Usage::Staging;
    d.bindFlags = 0;
    d.cpuAccessFlags = kCpuAccessRead;
    d.sampleDesc = SampleDesc();
    Texture2D* staging = nullptr;
    EXPECT_EQ(dev->CreateTexture2D(&d, nullptr, &staging), kOk) << dev->GetLastMessage();
    if (!staging) return {};
    ctx->CopyResource(staging, tex);
    MappedSubresource m;
    std::vector<uint8_t> out;
    EXPECT_EQ(ctx->Map(staging, level, MapType::Read, 0, &m), kOk);
    // depthPitch is the size of the whole level: 24 bytes for a 3 x 2 level of four-byte pixels.
    // The bytes are copied out before Unmap, after which the pointer is no longer valid.
    if (m.data) out.assign(static_cast<uint8_t*>(m.data), static_cast<uint8_t*>(m.data) + m.depthPitch);
    ctx->Unmap(staging, level);
    staging->Release();
    return out;
  }
  // For four-byte formats only; `width` is the width of the level that was read, not of level 0.
  // In a 3-wide image pixel (2, 1) is at (1 * 3 + 2) * 4 = byte 20.
  uint32_t Pixel(const std::vector<uint8_t>& img, uint32_t x, uint32_t y, uint32_t width) {
    uint32_t v;
    std::memcpy(&v, img.data() + (size_t(y) * width + x) * 4, 4);
    return v;
  }

  // Built-in pipelines and their constant buffers.
  void UsePipeline(uint32_t format) {
    // The first call creates everything and later ones only bind. A non-null vsPC marks the
    // objects as made.
    if (!vsPC) {
      const auto& a = BuiltinShaderBlob(BuiltinShader::PositionColourVS);
      const auto& b = BuiltinShaderBlob(BuiltinShader::TexturedVS);
      const auto& c = BuiltinShaderBlob(BuiltinShader::UntexturedPS);
      const auto& e = BuiltinShaderBlob(BuiltinShader::TexturedPS);
      ASSERT_EQ(dev->CreateVertexShader(a.data(), a.size(), &vsPC), kOk) << dev->GetLastMessage();
      ASSERT_EQ(dev->CreateVertexShader(b.data(), b.size(), &vsTex), kOk) << dev->GetLastMessage();
      ASSERT_EQ(dev->CreatePixelShader(c.data(), c.size(), &psUntex), kOk) << dev->GetLastMessage();
      ASSERT_EQ(dev->CreatePixelShader(e.data(), e.size(), &psTex), kOk) << dev->GetLastMessage();
      Own(vsPC), Own(vsTex), Own(psUntex), Own(psTex);
      const InputElementDesc* el;
      uint32_t n;
      BuiltinLayout(16, &el, &n);
      // Each layout is created against the blob of the vertex shader it will feed: `a` for stride
      // 16, `b` for stride 24.
      ASSERT_EQ(dev->CreateInputLayout(el, n, a.data(), a.size(), &layout16), kOk) << dev->GetLastMessage();
      BuiltinLayout(24, &el, &n);
      ASSERT_EQ(dev->CreateInputLayout(el, n, b.data(), b.size(), &layout24), kOk) << dev->GetLastMessage();
      Own(layout16), Own(layout24);
      BufferDesc vb;
      // 65536 bytes, which limits one upload to 4096 vertices of V16 or 2730 of V24.
      vb.byteWidth = 1 << 16;
      vb.usage = Usage::Dynamic;
      vb.bindFlags = kBindVertexBuffer;
      vb.cpuAccessFlags = kCpuAccessWrite;
      ASSERT_EQ(dev->CreateBuffer(&vb, nullptr, &vertexBuffer), kOk);
      Own(vertexBuffer);
      BufferDesc cb;
      cb.bindFlags = kBindConstantBuffer;
      cb.byteWidth = kMatricesBufferBytes;
      ASSERT_EQ(dev->CreateBuffer(&cb, nullptr, &matrices), kOk);
      cb.byteWidth = kVertexMaterialBufferBytes;
      // The initial data must cover the whole buffer, so this array has to be at least
      // kVertexMaterialBufferBytes long, and pmat below at least kPixelMaterialBufferBytes.
      uint32_t vmat[4] = {0, 0, 0, 0x3f800000};
      SubresourceData init{vmat, 0, 0};
      ASSERT_EQ(dev->CreateBuffer(&cb, &init, &vertexMaterial), kOk);
      cb.byteWidth = kPixelMaterialBufferBytes;
      uint32_t pmat[8] = {};
      init.sysMem = pmat;
      ASSERT_EQ(dev->CreateBuffer(&cb, &init, &pixelMaterial), kOk);
      Own(matrices), Own(vertexMaterial), Own(pixelMaterial);
      SamplerDesc sd;
      // Point filtering returns texel values unblended, so tests can compare exact colours.
      sd.filter = Filter::MinMagMipPoint;
      ASSERT_EQ(dev->CreateSamplerState(&sd, &pointSampler), kOk);
      Own(pointSampler);
      RasterizerDesc rd;
      // Without culling a quad is drawn whatever the order of its corners, even with x0 greater
      // than x1.
      rd.cullMode = CullMode::None;
      ASSERT_EQ(dev->CreateRasterizerState(&rd, &noCull), kOk);
      Own(noCull);
      DepthStencilDesc dd;
      // Quads cover each other in draw order whatever their z, even with a depth target bound.
      dd.depthEnable = false;
      ASSERT_EQ(dev->CreateDepthStencilState(&dd, &noDepth), kOk);
      Own(noDepth);
      // A Bind that came before the matrix buffer existed uploaded nothing, so its projection is
      // sent now.
      UploadMatrices();
    }
    ctx->VSSetShader(format == 16 ? vsPC : vsTex);
    ctx->PSSetShader(format == 16 ? psUntex : psTex);
    ctx->IASetInputLayout(format == 16 ? layout16 : layout24);
    Buffer* vcb[2] = {matrices, vertexMaterial};
    ctx->VSSetConstantBuffers(0, 2, vcb);
    ctx->PSSetConstantBuffers(0, 1, &pixelMaterial);
    ctx->PSSetSamplers(0, 1, &pointSampler);
    // Set once only, so that a test can bind its own rasterizer or depth state after the first
    // call and keep it through later Quad and TexQuad calls.
    if (!stateSet) {
      ctx->RSSetState(noCull);
      ctx->OMSetDepthStencilState(noDepth, 0);
      stateSet = true;
    }
  }
  // Matrices that map pixels (y down) to clip space: world = view = identity, projection = pixel ortho.
  void UploadMatrices() {
    // Nothing to do until there is both a buffer to fill and a bound target's size to divide by.
    if (!matrices || pixelWidth == 0) return;
    // Three 4 x 4 matrices in a row: world at 0, view at 16, projection at 32. The update takes
    // the buffer's full size from here, so kMatricesBufferBytes must not exceed these 192 bytes.
    float m[48] = {};
    // Steps of 5 walk the diagonal of a 4 x 4 matrix: 0, 5, 10, 15.
    for (int k = 0; k < 3; ++k)
      for (int i = 0; i < 4; ++i) m[k * 16 + i * 5] = 1.0f;
    float* p = m + 32;
    std::memset(p, 0, 64);
    // With a width of 4 the scale is 0.5, and p[12] shifts by -1, so x = 0 gives -1 and x = 4
    // gives 1. The negative y scale with p[13] takes y = 0 to 1, the top, and y = height to -1. z
    // passes through unchanged.
    p[0] = 2.0f / float(pixelWidth);
    p[5] = -2.0f / float(pixelHeight);
    p[10] = 1.0f;
    p[12] = -1.0f;
    p[13] = 1.0f;
    p[15] = 1.0f;
    ctx->UpdateSubresource(matrices, 0, nullptr, m, 0, 0);
  }
  // Clip-space matrices: every matrix identity.
  void UploadIdentity() {
    // Vertex positions are then clip coordinates. This needs the buffer that UsePipeline creates,
    // and lasts until the next Bind or UploadMatrices.
    float m[48] = {};
    for (int k = 0; k < 3; ++k)
      for (int i = 0; i < 4; ++i) m[k * 16 + i * 5] = 1.0f;
    ctx->UpdateSubresource(matrices, 0, nullptr, m, 0, 0);
  }

  // The vertices written over the vertex buffer's content and the buffer bound at slot 0.
  template <class V>
  void UploadVerts(const std::vector<V>& verts) {
    MappedSubresource m;
    // Discarding gives up the old content, so every upload starts at byte 0 and the bind offset
    // below stays 0.
    ASSERT_EQ(ctx->Map(vertexBuffer, 0, MapType::WriteDiscard, 0, &m), kOk);
    std::memcpy(m.data, verts.data(), verts.size() * sizeof(V));
    ctx->Unmap(vertexBuffer, 0);
    // The stride follows the vertex type, which therefore has to match the layout UsePipeline
    // bound.
    uint32_t stride = sizeof(V), offset = 0;
    ctx->IASetVertexBuffers(0, 1, &vertexBuffer, &stride, &offset);
  }
  template <class V>
  void DrawVerts(const std::vector<V>& verts, Topology topology) {
    UploadVerts(verts);
    // A failed ASSERT only leaves the function it is in, so the failure is looked up here. This
    // also catches one raised in UsePipeline just before.
    if (HasFatalFailure()) return;
    ctx->IASetPrimitiveTopology(topology);
    // Compared as a difference, so draws made earlier in the test do not matter.
    uint64_t before = ctx->DrawCallCount();
    ctx->Draw(uint32_t(verts.size()), 0);
    EXPECT_EQ(ctx->DrawCallCount(), before + 1) << "draw skipped: " << dev->GetLastMessage();
  }
  // An axis-aligned quad in pixels (x0, y0) - (x1, y1) as a triangle strip of format 16.
  void Quad(float x0, float y0, float x1, float y1, uint32_t colour, float z = 0.5f) {
    UsePipeline(16);
    // Corners in the order top left, top right, bottom left, bottom right; the strip's two
    // triangles share the edge from top right to bottom left.
    DrawVerts(std::vector<V16>{{x0, y0, z, colour}, {x1, y0, z, colour}, {x0, y1, z, colour}, {x1, y1, z, colour}},
              Topology::TriangleStrip);
  }
  // A textured quad of format 24 with uv (0,0) at (x0, y0) and (1,1) at (x1, y1).
  void TexQuad(ShaderResourceView* srv, float x0, float y0, float x1, float y1, uint32_t colour = 0xffffffffu) {
    UsePipeline(24);
    // The view stays bound at slot 0 after the draw.
    ctx->PSSetShaderResources(0, 1, &srv);
    DrawVerts(std::vector<V24>{{0, 0, colour, x0, y0, 0.5f}, {1, 0, colour, x1, y0, 0.5f},
                               {0, 1, colour, x0, y1, 0.5f}, {1, 1, colour, x1, y1, 0.5f}},
              Topology::TriangleStrip);
  }
  void Clear(const Target& t, float r, float g, float b, float a) {
    const float c[4] = {r, g, b, a};
    ctx->ClearRenderTargetView(t.rtv, c);
  }

  Device* dev = nullptr;
  Context* ctx = nullptr;
  Target target;
  std::vector<Unknown*> owned;
  // Size of the target bound last through Bind; zero means none yet.
  uint32_t pixelWidth = 0, pixelHeight = 0;
  VertexShader *vsPC = nullptr, *vsTex = nullptr;
  PixelShader *psUntex = nullptr, *psTex = nullptr;
  InputLayout *layout16 = nullptr, *layout24 = nullptr;
  Buffer *vertexBuffer = nullptr, *matrices = nullptr, *vertexMaterial = nullptr, *pixelMaterial = nullptr;
  SamplerState* pointSampler = nullptr;
  RasterizerState* noCull = nullptr;
  DepthStencilState* noDepth = nullptr;
  bool stateSet = false;
};

// The same fixture on the null back end, for tests that need no GL.
class NullGpuTest : public GpuTest {
 protected:
  DriverType Driver() const override { return DriverType::Null; }
};

}  // namespace gpu_test
