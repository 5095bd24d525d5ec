// Rendering through the GL back end on SDL's offscreen driver (EGL + llvmpipe),
// checked by reading pixels back: exact where the maths is exact, within 1 per
// channel for blending.
#include <SDL2/SDL.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "drivers/gpu/gpu_fan.h"
#include "drivers/gpu/gpu_internal.h"
#include "tests/drivers/gpu/gpu_test_util.h"

namespace gpu_test {
namespace {

using RenderTest = GpuTest;

TEST_F(RenderTest, DeviceIsOpenGL33CoreOnTheOffscreenDriver) {
  EXPECT_EQ(dev->GetFeatureLevel(), FeatureLevel::L11_0);
  EXPECT_EQ(dev->GetDriverType(), DriverType::Hardware);
  AdapterDesc a;
  dev->GetAdapterDesc(&a);
  EXPECT_NE(std::string(a.description).find("OpenGL"), std::string::npos) << a.description;
  EXPECT_STREQ(SDL_GetCurrentVideoDriver(), "offscreen");
}

TEST_F(RenderTest, ClearColoursReadBackExactly) {
  target = MakeTarget(8, 4);
  const float colours[][4] = {{0, 0, 0, 0}, {1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 0.5f}, {0.2f, 0.4f, 0.6f, 0.8f}};
  for (const auto& c : colours) {
    ctx->ClearRenderTargetView(target.rtv, c);
    auto img = ReadBack(target.tex);
    ASSERT_EQ(img.size(), 8u * 4u * 4u);
    uint8_t want[4];
    for (int i = 0; i < 4; ++i) want[i] = uint8_t(std::floor(c[i] * 255.0f + 0.5f));
    for (size_t p = 0; p < img.size(); p += 4)
      for (int i = 0; i < 4; ++i) ASSERT_EQ(img[p + i], want[i]) << "byte " << p + i;
  }
}

TEST_F(RenderTest, ClearOfABgraTargetStoresBlueFirst) {
  target = MakeTarget(4, 4, Format::B8G8R8A8Unorm);
  Clear(target, 1.0f, 0.5f, 0.0f, 1.0f);
  auto img = ReadBack(target.tex);
  EXPECT_EQ(img[0], 0);
  EXPECT_EQ(img[1], 128);
  EXPECT_EQ(img[2], 255);
  EXPECT_EQ(img[3], 255);
}

TEST_F(RenderTest, ClearsIgnoreScissorAndWriteMasks) {
  target = MakeTarget(8, 8, Format::R8G8B8A8Unorm, true);
  UsePipeline(16);
  RasterizerDesc rd;
  rd.cullMode = CullMode::None;
  rd.scissorEnable = true;
  RasterizerState* rs = nullptr;
  ASSERT_EQ(dev->CreateRasterizerState(&rd, &rs), kOk);
  Own(rs);
  ctx->RSSetState(rs);
  Rect sc{1, 1, 2, 2};
  ctx->RSSetScissorRects(1, &sc);
  BlendDesc bd;
  bd.renderTarget[0].renderTargetWriteMask = 0;
  BlendState* bs = nullptr;
  ASSERT_EQ(dev->CreateBlendState(&bd, &bs), kOk);
  Own(bs);
  ctx->OMSetBlendState(bs, nullptr, 0xffffffffu);
  DepthStencilDesc dd;
  dd.depthWriteMask = DepthWriteMask::Zero;
  dd.stencilEnable = true;
  dd.stencilWriteMask = 0;
  DepthStencilState* ds = nullptr;
  ASSERT_EQ(dev->CreateDepthStencilState(&dd, &ds), kOk);
  Own(ds);
  ctx->OMSetDepthStencilState(ds, 0);
  Quad(0, 0, 8, 8, RGBA(9, 9, 9, 9));  // applies the states; draws nothing visible
  Clear(target, 0, 0, 1, 1);
  ctx->ClearDepthStencilView(target.dsv, kClearDepth | kClearStencil, 0.25f, 7);
  auto img = ReadBack(target.tex);
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < 8; ++x) ASSERT_EQ(Pixel(img, x, y, 8), RGBA(0, 0, 255, 255)) << x << "," << y;
  auto depth = ReadBack(target.depthTex);
  for (size_t i = 0; i < depth.size(); i += 4) {
    uint32_t w;
    std::memcpy(&w, depth.data() + i, 4);
    ASSERT_EQ(w >> 24, 7u);
    ASSERT_NEAR(double(w & 0xffffff) / 16777215.0, 0.25, 1e-6);
  }
  // Drawing afterwards still honours the scissor and the mask.
  Quad(0, 0, 8, 8, RGBA(255, 255, 255, 255));
  EXPECT_EQ(Pixel(ReadBack(target.tex), 1, 1, 8), RGBA(0, 0, 255, 255));
}

TEST_F(RenderTest, OpaqueQuadAtIntegerPositionsReadsBackExactly) {
  target = MakeTarget(16, 12);
  Clear(target, 0, 0, 0, 1);
  const uint32_t colour = RGBA(10, 200, 30, 255);
  Quad(2, 3, 7, 9, colour);
  auto img = ReadBack(target.tex);
  for (uint32_t y = 0; y < 12; ++y)
    for (uint32_t x = 0; x < 16; ++x) {
      bool inside = x >= 2 && x < 7 && y >= 3 && y < 9;
      ASSERT_EQ(Pixel(img, x, y, 16), inside ? colour : RGBA(0, 0, 0, 255)) << x << "," << y;
    }
}

TEST_F(RenderTest, ClipSpaceTopIsRowZero) {
  target = MakeTarget(4, 4);
  Clear(target, 0, 0, 0, 1);
  UsePipeline(16);
  UploadIdentity();
  // Upper half of clip space (y > 0).
  DrawVerts(std::vector<V16>{{-1, 1, 0.5f, RGBA(255, 0, 0, 255)},
                             {1, 1, 0.5f, RGBA(255, 0, 0, 255)},
                             {-1, 0, 0.5f, RGBA(255, 0, 0, 255)},
                             {1, 0, 0.5f, RGBA(255, 0, 0, 255)}},
            Topology::TriangleStrip);
  auto img = ReadBack(target.tex);
  EXPECT_EQ(Pixel(img, 0, 0, 4), RGBA(255, 0, 0, 255));
  EXPECT_EQ(Pixel(img, 3, 1, 4), RGBA(255, 0, 0, 255));
  EXPECT_EQ(Pixel(img, 0, 2, 4), RGBA(0, 0, 0, 255));
  EXPECT_EQ(Pixel(img, 3, 3, 4), RGBA(0, 0, 0, 255));
}

TEST_F(RenderTest, TextureRowZeroIsSampledAtVZero) {
  target = MakeTarget(4, 4);
  // A 2x2 texture: top row red and green, bottom row blue and white.
  const uint32_t px[4] = {RGBA(255, 0, 0, 255), RGBA(0, 255, 0, 255), RGBA(0, 0, 255, 255), RGBA(255, 255, 255, 255)};
  Texture2DDesc d;
  d.width = d.height = 2;
  d.format = Format::R8G8B8A8Unorm;
  d.bindFlags = kBindShaderResource;
  SubresourceData init{px, 8, 0};
  Texture2D* tex = nullptr;
  ASSERT_EQ(dev->CreateTexture2D(&d, &init, &tex), kOk);
  Own(tex);
  ShaderResourceView* srv = nullptr;
  ASSERT_EQ(dev->CreateShaderResourceView(tex, nullptr, &srv), kOk);
  Own(srv);
  TexQuad(srv, 0, 0, 4, 4);
  auto img = ReadBack(target.tex);
  EXPECT_EQ(Pixel(img, 0, 0, 4), px[0]);
  EXPECT_EQ(Pixel(img, 3, 0, 4), px[1]);
  EXPECT_EQ(Pixel(img, 0, 3, 4), px[2]);
  EXPECT_EQ(Pixel(img, 3, 3, 4), px[3]);
}

TEST_F(RenderTest, RenderToTextureKeepsRowZeroAtTheTop) {
  // Draw into texture A: a red band across its top quarter; then draw A onto B.
  Target a = MakeTarget(8, 8);
  Clear(a, 0, 0, 1, 1);
  Quad(0, 0, 8, 2, RGBA(255, 0, 0, 255));
  auto imgA = ReadBack(a.tex);
  EXPECT_EQ(Pixel(imgA, 4, 0, 8), RGBA(255, 0, 0, 255));
  EXPECT_EQ(Pixel(imgA, 4, 7, 8), RGBA(0, 0, 255, 255));
  target = MakeTarget(8, 8);
  Clear(target, 0, 0, 0, 1);
  TexQuad(a.srv, 0, 0, 8, 8);
  auto imgB = ReadBack(target.tex);
  EXPECT_EQ(Pixel(imgB, 4, 0, 8), RGBA(255, 0, 0, 255));
  EXPECT_EQ(Pixel(imgB, 4, 1, 8), RGBA(255, 0, 0, 255));
  EXPECT_EQ(Pixel(imgB, 4, 2, 8), RGBA(0, 0, 255, 255));
  EXPECT_EQ(Pixel(imgB, 4, 7, 8), RGBA(0, 0, 255, 255));
  a.Release();
}

TEST_F(RenderTest, AlphaBlendingWithinOnePerChannel) {
  target = MakeTarget(4, 4);
  BlendDesc bd;
  auto& r = bd.renderTarget[0];
  r.blendEnable = true;
  r.srcBlend = Blend::SrcAlpha;
  r.destBlend = Blend::InvSrcAlpha;
  r.srcBlendAlpha = Blend::SrcAlpha;
  r.destBlendAlpha = Blend::InvSrcAlpha;
  BlendState* bs = nullptr;
  ASSERT_EQ(dev->CreateBlendState(&bd, &bs), kOk);
  Own(bs);
  ctx->OMSetBlendState(bs, nullptr, 0xffffffffu);
  struct Case { uint8_t src[4]; float dst[4]; };
  const Case cases[] = {
      {{255, 0, 0, 128}, {0, 0, 1, 1}},
      {{10, 200, 77, 64}, {0.5f, 0.25f, 0.75f, 1}},
      {{255, 255, 255, 1}, {0, 0, 0, 0}},
      {{100, 50, 25, 250}, {1, 1, 1, 0.5f}},
  };
  for (const Case& c : cases) {
    Clear(target, c.dst[0], c.dst[1], c.dst[2], c.dst[3]);
    Quad(0, 0, 4, 4, RGBA(c.src[0], c.src[1], c.src[2], c.src[3]));
    auto img = ReadBack(target.tex);
    const float a = c.src[3] / 255.0f;
    for (int i = 0; i < 4; ++i) {
      float dst = std::floor(c.dst[i] * 255.0f + 0.5f) / 255.0f;
      float want = (c.src[i] / 255.0f) * a + dst * (1.0f - a);
      EXPECT_NEAR(img[5 * 4 + i], want * 255.0f, 1.0) << "channel " << i;
    }
  }
}

TEST_F(RenderTest, SeparateAlphaBlendAndBlendFactor) {
  target = MakeTarget(4, 4);
  BlendDesc bd;
  auto& r = bd.renderTarget[0];
  r.blendEnable = true;
  r.srcBlend = Blend::BlendFactor;
  r.destBlend = Blend::One;
  r.srcBlendAlpha = Blend::One;
  r.destBlendAlpha = Blend::Zero;
  r.blendOp = BlendOp::Add;
  r.blendOpAlpha = BlendOp::Add;
  BlendState* bs = nullptr;
  ASSERT_EQ(dev->CreateBlendState(&bd, &bs), kOk);
  Own(bs);
  const float factor[4] = {0.5f, 0.5f, 0.5f, 0.5f};
  ctx->OMSetBlendState(bs, factor, 0xffffffffu);
  Clear(target, 0.25f, 0.0f, 0.0f, 1.0f);
  Quad(0, 0, 4, 4, RGBA(200, 100, 0, 40));
  auto img = ReadBack(target.tex);
  EXPECT_NEAR(img[0], 100 + 64, 1);
  EXPECT_NEAR(img[1], 50, 1);
  EXPECT_NEAR(img[2], 0, 1);
  EXPECT_EQ(img[3], 40);  // alpha: one x source + zero x destination
}

TEST_F(RenderTest, BlendOperationsMinMaxAndSubtract) {
  target = MakeTarget(4, 4);
  struct Case { BlendOp op; int want; };
  const Case cases[] = {{BlendOp::Min, 60}, {BlendOp::Max, 200}, {BlendOp::Subtract, 0}, {BlendOp::RevSubtract, 140}};
  for (const Case& c : cases) {
    BlendDesc bd;
    auto& r = bd.renderTarget[0];
    r.blendEnable = true;
    r.srcBlend = r.destBlend = r.srcBlendAlpha = r.destBlendAlpha = Blend::One;
    r.blendOp = r.blendOpAlpha = c.op;
    BlendState* bs = nullptr;
    ASSERT_EQ(dev->CreateBlendState(&bd, &bs), kOk);
    ctx->OMSetBlendState(bs, nullptr, 0xffffffffu);
    bs->Release();
    Clear(target, 200 / 255.0f, 0, 0, 1);
    Quad(0, 0, 4, 4, RGBA(60, 0, 0, 255));
    EXPECT_NEAR(ReadBack(target.tex)[0], c.want, 1) << int(c.op);
  }
}

TEST_F(RenderTest, ColourWriteMaskKeepsMaskedChannels) {
  target = MakeTarget(4, 4);
  BlendDesc bd;
  bd.renderTarget[0].renderTargetWriteMask = kColorWriteRed | kColorWriteAlpha;
  BlendState* bs = nullptr;
  ASSERT_EQ(dev->CreateBlendState(&bd, &bs), kOk);
  Own(bs);
  ctx->OMSetBlendState(bs, nullptr, 0xffffffffu);
  Clear(target, 0, 0.5f, 0.5f, 0);
  Quad(0, 0, 4, 4, RGBA(255, 255, 255, 255));
  EXPECT_EQ(Pixel(ReadBack(target.tex), 2, 2, 4), RGBA(255, 128, 128, 255));
}

TEST_F(RenderTest, ScissorLimitsDrawing) {
  target = MakeTarget(8, 8);
  UsePipeline(16);
  RasterizerDesc rd;
  rd.cullMode = CullMode::None;
  rd.scissorEnable = true;
  RasterizerState* rs = nullptr;
  ASSERT_EQ(dev->CreateRasterizerState(&rd, &rs), kOk);
  Own(rs);
  ctx->RSSetState(rs);
  Rect sc{2, 1, 5, 3};  // left, top, right, bottom
  ctx->RSSetScissorRects(1, &sc);
  Clear(target, 0, 0, 0, 1);
  Quad(0, 0, 8, 8, RGBA(255, 255, 0, 255));
  auto img = ReadBack(target.tex);
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < 8; ++x) {
      bool inside = x >= 2 && x < 5 && y >= 1 && y < 3;
      ASSERT_EQ(Pixel(img, x, y, 8), inside ? RGBA(255, 255, 0, 255) : RGBA(0, 0, 0, 255)) << x << "," << y;
    }
}

TEST_F(RenderTest, ViewportPlacesClipSpaceFromTheTopLeft) {
  target = MakeTarget(8, 8);
  UsePipeline(16);
  Clear(target, 0, 0, 0, 1);
  Viewport vp;
  vp.topLeftX = 1;
  vp.topLeftY = 2;
  vp.width = 4;
  vp.height = 3;
  ctx->RSSetViewports(1, &vp);
  UploadIdentity();
  DrawVerts(std::vector<V16>{{-1, 1, 0.5f, RGBA(0, 255, 0, 255)},
                             {1, 1, 0.5f, RGBA(0, 255, 0, 255)},
                             {-1, -1, 0.5f, RGBA(0, 255, 0, 255)},
                             {1, -1, 0.5f, RGBA(0, 255, 0, 255)}},
            Topology::TriangleStrip);
  auto img = ReadBack(target.tex);
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < 8; ++x) {
      bool inside = x >= 1 && x < 5 && y >= 2 && y < 5;
      ASSERT_EQ(Pixel(img, x, y, 8), inside ? RGBA(0, 255, 0, 255) : RGBA(0, 0, 0, 255)) << x << "," << y;
    }
}

TEST_F(RenderTest, StencilMasksASecondDraw) {
  target = MakeTarget(8, 8, Format::R8G8B8A8Unorm, true);
  UsePipeline(16);
  Clear(target, 0, 0, 0, 1);
  ctx->ClearDepthStencilView(target.dsv, kClearDepth | kClearStencil, 1.0f, 0);
  // Pass 1: write stencil 1 where a quad is, no colour.
  DepthStencilDesc write;
  write.depthEnable = false;
  write.stencilEnable = true;
  write.frontFace.stencilFunc = write.backFace.stencilFunc = Comparison::Always;
  write.frontFace.stencilPassOp = write.backFace.stencilPassOp = StencilOp::Replace;
  DepthStencilState* ws = nullptr;
  ASSERT_EQ(dev->CreateDepthStencilState(&write, &ws), kOk);
  Own(ws);
  BlendDesc noColour;
  noColour.renderTarget[0].renderTargetWriteMask = 0;
  BlendState* nc = nullptr;
  ASSERT_EQ(dev->CreateBlendState(&noColour, &nc), kOk);
  Own(nc);
  ctx->OMSetDepthStencilState(ws, 1);
  ctx->OMSetBlendState(nc, nullptr, 0xffffffffu);
  Quad(2, 2, 6, 5, RGBA(255, 255, 255, 255));
  // Pass 2: full-target quad only where stencil equals 1.
  DepthStencilDesc test = write;
  test.frontFace.stencilFunc = test.backFace.stencilFunc = Comparison::Equal;
  test.frontFace.stencilPassOp = test.backFace.stencilPassOp = StencilOp::Keep;
  DepthStencilState* ts = nullptr;
  ASSERT_EQ(dev->CreateDepthStencilState(&test, &ts), kOk);
  Own(ts);
  ctx->OMSetDepthStencilState(ts, 1);
  ctx->OMSetBlendState(nullptr, nullptr, 0xffffffffu);
  Quad(0, 0, 8, 8, RGBA(255, 0, 255, 255));
  auto img = ReadBack(target.tex);
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < 8; ++x) {
      bool inside = x >= 2 && x < 6 && y >= 2 && y < 5;
      ASSERT_EQ(Pixel(img, x, y, 8), inside ? RGBA(255, 0, 255, 255) : RGBA(0, 0, 0, 255)) << x << "," << y;
    }
  auto ds = ReadBack(target.depthTex);
  uint32_t w;
  std::memcpy(&w, ds.data() + (3 * 8 + 3) * 4, 4);
  EXPECT_EQ(w >> 24, 1u);
  std::memcpy(&w, ds.data(), 4);
  EXPECT_EQ(w >> 24, 0u);
}

TEST_F(RenderTest, StencilIncrementSaturatesAndWraps) {
  target = MakeTarget(4, 4, Format::R8G8B8A8Unorm, true);
  UsePipeline(16);
  for (auto [op, start, want] : {std::tuple{StencilOp::IncrSat, 255, 255}, std::tuple{StencilOp::Incr, 255, 0},
                                 std::tuple{StencilOp::DecrSat, 0, 0}, std::tuple{StencilOp::Decr, 0, 255},
                                 std::tuple{StencilOp::Invert, 0x0f, 0xf0}, std::tuple{StencilOp::Zero, 9, 0}}) {
    ctx->ClearDepthStencilView(target.dsv, kClearStencil, 1.0f, uint8_t(start));
    DepthStencilDesc d;
    d.depthEnable = false;
    d.stencilEnable = true;
    d.frontFace.stencilPassOp = d.backFace.stencilPassOp = op;
    DepthStencilState* s = nullptr;
    ASSERT_EQ(dev->CreateDepthStencilState(&d, &s), kOk);
    ctx->OMSetDepthStencilState(s, 0);
    s->Release();
    Quad(0, 0, 4, 4, RGBA(1, 1, 1, 255));
    auto ds = ReadBack(target.depthTex);
    uint32_t w;
    std::memcpy(&w, ds.data(), 4);
    EXPECT_EQ(int(w >> 24), want) << "op " << int(op);
  }
}

TEST_F(RenderTest, DepthTestKeepsTheNearerQuad) {
  target = MakeTarget(8, 8, Format::R8G8B8A8Unorm, true);
  UsePipeline(16);
  DepthStencilDesc d;
  d.depthEnable = true;
  d.depthFunc = Comparison::Less;
  DepthStencilState* ds = nullptr;
  ASSERT_EQ(dev->CreateDepthStencilState(&d, &ds), kOk);
  Own(ds);
  ctx->OMSetDepthStencilState(ds, 0);
  Clear(target, 0, 0, 0, 1);
  ctx->ClearDepthStencilView(target.dsv, kClearDepth, 1.0f, 0);
  Quad(0, 0, 6, 6, RGBA(255, 0, 0, 255), 0.25f);
  Quad(2, 2, 8, 8, RGBA(0, 255, 0, 255), 0.75f);  // behind the red one where they overlap
  auto img = ReadBack(target.tex);
  EXPECT_EQ(Pixel(img, 1, 1, 8), RGBA(255, 0, 0, 255));
  EXPECT_EQ(Pixel(img, 3, 3, 8), RGBA(255, 0, 0, 255));
  EXPECT_EQ(Pixel(img, 7, 7, 8), RGBA(0, 255, 0, 255));
  // Depth 0..1 of clip space reaches the depth buffer unchanged.
  auto depth = ReadBack(target.depthTex);
  uint32_t w;
  std::memcpy(&w, depth.data() + (3 * 8 + 3) * 4, 4);
  EXPECT_NEAR(double(w & 0xffffff) / 16777215.0, 0.25, 1e-5);
  std::memcpy(&w, depth.data() + (7 * 8 + 7) * 4, 4);
  EXPECT_NEAR(double(w & 0xffffff) / 16777215.0, 0.75, 1e-5);
  // Greater-or-equal with writes off: the far quad wins, the buffer keeps its values.
  DepthStencilDesc g = d;
  g.depthFunc = Comparison::GreaterEqual;
  g.depthWriteMask = DepthWriteMask::Zero;
  DepthStencilState* gs = nullptr;
  ASSERT_EQ(dev->CreateDepthStencilState(&g, &gs), kOk);
  Own(gs);
  ctx->OMSetDepthStencilState(gs, 0);
  Quad(0, 0, 8, 8, RGBA(0, 0, 255, 255), 0.5f);
  img = ReadBack(target.tex);
  EXPECT_EQ(Pixel(img, 3, 3, 8), RGBA(0, 0, 255, 255));  // 0.5 >= 0.25
  EXPECT_EQ(Pixel(img, 7, 7, 8), RGBA(0, 255, 0, 255));  // 0.5 < 0.75
  depth = ReadBack(target.depthTex);
  std::memcpy(&w, depth.data() + (3 * 8 + 3) * 4, 4);
  EXPECT_NEAR(double(w & 0xffffff) / 16777215.0, 0.25, 1e-5);
}

// A whole depth-stencil clear of a texture outside the window waits for the
// texture's first use and is replaced by the next whole clear before it: what a
// draw tests against, what a draw samples and what a read-back after the view's
// release sees are the values of the last clear.
TEST_F(RenderTest, WholeDepthClearsReachTheirFirstUse) {
  target = MakeTarget(4, 4, Format::R8G8B8A8Unorm, true);
  Target other = MakeTarget(4, 4);
  Bind(target);
  UsePipeline(16);
  DepthStencilDesc d;
  d.depthEnable = true;
  d.depthFunc = Comparison::Less;
  d.depthWriteMask = DepthWriteMask::Zero;
  d.stencilEnable = true;
  d.frontFace.stencilFunc = d.backFace.stencilFunc = Comparison::Equal;
  DepthStencilState* ds = nullptr;
  ASSERT_EQ(dev->CreateDepthStencilState(&d, &ds), kOk);
  Own(ds);
  struct Case {
    float firstDepth;
    uint8_t firstStencil;
    float depth;
    uint8_t stencil;
    bool elsewhere;  // a draw into another target comes between the clears and the draw
    bool drawn;      // a quad at depth 0.5 with stencil reference 7
  };
  const Case cases[] = {
      {0.25f, 7, 1.0f, 7, false, true},  {1.0f, 7, 0.25f, 7, false, false}, {1.0f, 7, 1.0f, 6, true, false},
      {0.25f, 6, 1.0f, 7, true, true},   {1.0f, 7, 0.25f, 7, true, false},  {1.0f, 6, 1.0f, 7, false, true},
  };
  for (size_t c = 0; c < std::size(cases); ++c) {
    SCOPED_TRACE(c);
    const Case& k = cases[c];
    Clear(target, 0, 0, 0, 1);
    ctx->ClearDepthStencilView(target.dsv, kClearDepth | kClearStencil, k.firstDepth, k.firstStencil);
    ctx->ClearDepthStencilView(target.dsv, kClearDepth | kClearStencil, k.depth, k.stencil);
    if (k.elsewhere) {
      Bind(other);
      ctx->OMSetDepthStencilState(noDepth, 0);
      Quad(0, 0, 4, 4, RGBA(0, 0, 255, 255));
      Bind(target);
    }
    ctx->OMSetDepthStencilState(ds, 7);
    Quad(0, 0, 4, 4, RGBA(255, 0, 0, 255), 0.5f);
    const auto img = ReadBack(target.tex);
    for (uint32_t i = 0; i < 16; ++i)
      ASSERT_EQ(Pixel(img, i % 4, i / 4, 4), k.drawn ? RGBA(255, 0, 0, 255) : RGBA(0, 0, 0, 255)) << i;
  }

  // Sampled: the depth reads as red.
  ShaderResourceViewDesc sv;
  sv.format = Format::R24UnormX8Typeless;
  ShaderResourceView* depthSrv = nullptr;
  ASSERT_EQ(dev->CreateShaderResourceView(target.depthTex, &sv, &depthSrv), kOk) << dev->GetLastMessage();
  Own(depthSrv);
  for (const float depth : {1.0f, 0.0f, 1.0f}) {
    SCOPED_TRACE(depth);
    ctx->ClearDepthStencilView(target.dsv, kClearDepth | kClearStencil, 1.0f - depth, 0);
    ctx->ClearDepthStencilView(target.dsv, kClearDepth | kClearStencil, depth, 0);
    Bind(other);
    ctx->OMSetDepthStencilState(noDepth, 0);
    TexQuad(depthSrv, 0, 0, 4, 4);
    const auto img = ReadBack(other.tex);
    EXPECT_EQ(Pixel(img, 2, 2, 4) & 0xff, depth == 1.0f ? 0xffu : 0u);
  }
  ShaderResourceView* none = nullptr;
  ctx->PSSetShaderResources(0, 1, &none);

  // Cleared through a second view that goes away before any use.
  DepthStencilViewDesc dv;
  dv.format = Format::D24UnormS8Uint;
  DepthStencilView* second = nullptr;
  ASSERT_EQ(dev->CreateDepthStencilView(target.depthTex, &dv, &second), kOk);
  ctx->ClearDepthStencilView(second, kClearDepth | kClearStencil, 0.0f, 9);
  second->Release();
  const auto words = ReadBack(target.depthTex);
  ASSERT_EQ(words.size(), 64u);
  for (uint32_t i = 0; i < 16; ++i) {
    uint32_t w;
    std::memcpy(&w, words.data() + i * 4, 4);
    EXPECT_EQ(w, 0x09000000u) << i;
  }
  other.Release();
}

TEST_F(RenderTest, CullModesFollowDirect3DWinding) {
  target = MakeTarget(4, 4);
  UsePipeline(16);
  // On screen (y down): (0,0) -> (4,0) -> (0,4) is clockwise.
  std::vector<V16> cw{{0, 0, 0.5f, RGBA(255, 0, 0, 255)}, {4, 0, 0.5f, RGBA(255, 0, 0, 255)}, {0, 4, 0.5f, RGBA(255, 0, 0, 255)}};
  struct Case { CullMode cull; bool ccwFront; bool drawn; };
  for (const Case& c : {Case{CullMode::Back, false, true}, Case{CullMode::Front, false, false},
                        Case{CullMode::Back, true, false}, Case{CullMode::None, false, true}}) {
    RasterizerDesc rd;
    rd.cullMode = c.cull;
    rd.frontCounterClockwise = c.ccwFront;
    RasterizerState* rs = nullptr;
    ASSERT_EQ(dev->CreateRasterizerState(&rd, &rs), kOk);
    ctx->RSSetState(rs);
    rs->Release();
    Clear(target, 0, 0, 0, 1);
    DrawVerts(cw, Topology::TriangleList);
    EXPECT_EQ(Pixel(ReadBack(target.tex), 0, 0, 4), c.drawn ? RGBA(255, 0, 0, 255) : RGBA(0, 0, 0, 255))
        << "cull " << int(c.cull) << " ccw " << c.ccwFront;
  }
}

TEST_F(RenderTest, FiveTopologiesAndFans) {
  target = MakeTarget(8, 8);
  UsePipeline(16);
  const uint32_t w = RGBA(255, 255, 255, 255), k = RGBA(0, 0, 0, 255);
  // Points at pixel centres.
  Clear(target, 0, 0, 0, 1);
  DrawVerts(std::vector<V16>{{1.5f, 1.5f, 0.5f, w}, {6.5f, 2.5f, 0.5f, w}}, Topology::PointList);
  auto img = ReadBack(target.tex);
  EXPECT_EQ(Pixel(img, 1, 1, 8), w);
  EXPECT_EQ(Pixel(img, 6, 2, 8), w);
  EXPECT_EQ(Pixel(img, 2, 2, 8), k);
  // A horizontal line list along row 4 and a line strip down column 1.
  Clear(target, 0, 0, 0, 1);
  DrawVerts(std::vector<V16>{{0.0f, 4.5f, 0.5f, w}, {8.0f, 4.5f, 0.5f, w}}, Topology::LineList);
  img = ReadBack(target.tex);
  for (uint32_t x = 0; x < 8; ++x) EXPECT_EQ(Pixel(img, x, 4, 8), w) << x;
  EXPECT_EQ(Pixel(img, 3, 3, 8), k);
  Clear(target, 0, 0, 0, 1);
  DrawVerts(std::vector<V16>{{1.5f, 0.0f, 0.5f, w}, {1.5f, 4.0f, 0.5f, w}, {1.5f, 8.0f, 0.5f, w}}, Topology::LineStrip);
  img = ReadBack(target.tex);
  for (uint32_t y = 0; y < 8; ++y) EXPECT_EQ(Pixel(img, 1, y, 8), w) << y;
  // A triangle list covering the left half.
  Clear(target, 0, 0, 0, 1);
  DrawVerts(std::vector<V16>{{0, 0, 0.5f, w}, {4, 0, 0.5f, w}, {0, 8, 0.5f, w},
                             {4, 0, 0.5f, w}, {4, 8, 0.5f, w}, {0, 8, 0.5f, w}},
            Topology::TriangleList);
  img = ReadBack(target.tex);
  EXPECT_EQ(Pixel(img, 3, 7, 8), w);
  EXPECT_EQ(Pixel(img, 4, 0, 8), k);
  // A fan of 5 vertices becomes 9 list vertices: (0,1,2), (0,2,3), (0,3,4).
  std::vector<V16> fan{{4, 4, 0.5f, w}, {0, 0, 0.5f, w}, {8, 0, 0.5f, w}, {8, 8, 0.5f, w}, {0, 8, 0.5f, w}};
  std::vector<V16> list(FanListCount(5));
  ASSERT_EQ(list.size(), 9u);
  EXPECT_EQ(FanToList(fan.data(), 5, sizeof(V16), list.data()), 9u);
  const int order[9] = {0, 1, 2, 0, 2, 3, 0, 3, 4};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(list[i].x, fan[order[i]].x) << i;
  Clear(target, 0, 0, 0, 1);
  DrawVerts(list, Topology::TriangleList);
  img = ReadBack(target.tex);
  EXPECT_EQ(Pixel(img, 4, 1, 8), w);   // first triangle (top)
  EXPECT_EQ(Pixel(img, 6, 4, 8), w);   // second (right)
  EXPECT_EQ(Pixel(img, 4, 6, 8), w);   // third (bottom)
  EXPECT_EQ(Pixel(img, 0, 4, 8), k);   // the fourth side is open
  EXPECT_EQ(FanListCount(2), 0u);
}

// Quads as the vertex batch draws them: four vertices each and a static index
// buffer. Each indexed draw must give the pixels of the same triangles drawn as a
// list, for both index sizes, with a base vertex and a start index, and for a draw
// longer than the pieces the software rasteriser is given.
TEST_F(RenderTest, IndexedDrawsGiveThePixelsOfTheirListDraws) {
  target = MakeTarget(16, 16);
  UsePipeline(16);
  // A 16x16 grid of one-pixel quads, then one skewed quad with four corner
  // colours over it: a wrong index shows as a missing cell or another diagonal.
  std::vector<V16> verts{{0, 0, 0.5f, 0}, {0, 0, 0.5f, 0}};  // two unused: the base vertex is 2
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const uint32_t c = RGBA(uint8_t(x * 16), uint8_t(y * 16), 128, 255);
      const float x0 = float(x), y0 = float(y);
      const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
      for (const auto& k : corners) verts.push_back({x0 + k[0], y0 + k[1], 0.5f, c});
    }
  for (const V16& v : {V16{2, 1, 0.5f, RGBA(255, 0, 0, 255)}, V16{14, 3, 0.5f, RGBA(0, 255, 0, 255)},
                       V16{12, 15, 0.5f, RGBA(0, 0, 255, 255)}, V16{1, 11, 0.5f, RGBA(255, 255, 255, 255)}})
    verts.push_back(v);
  const uint32_t quads = 16 * 16 + 1;
  struct {
    Format format;
    uint32_t offset;      // bytes
    uint32_t startIndex;  // after two unused indices at the start of the buffer
    int order[6];
  } cases[] = {
      {Format::R16Uint, 0, 2, {0, 1, 2, 2, 3, 0}},
      {Format::R32Uint, 0, 2, {0, 1, 2, 0, 2, 3}},
      {Format::R16Uint, 4, 0, {0, 1, 3, 3, 1, 2}},
  };
  for (const auto& c : cases) {
    const bool wide = c.format == Format::R32Uint;
    std::vector<uint8_t> indices(wide ? 8 : 4, 0xEE);  // the two unused indices
    std::vector<V16> list;
    for (uint32_t q = 0; q < quads; ++q)
      for (int k : c.order) {
        const uint32_t i = q * 4 + uint32_t(k);
        indices.insert(indices.end(), reinterpret_cast<const uint8_t*>(&i),
                       reinterpret_cast<const uint8_t*>(&i) + (wide ? 4 : 2));
        list.push_back(verts[2 + i]);
      }
    BufferDesc bd;
    bd.byteWidth = uint32_t(indices.size());
    bd.usage = Usage::Immutable;
    bd.bindFlags = kBindIndexBuffer;
    SubresourceData init{indices.data(), 0, 0};
    Buffer* ib = nullptr;
    ASSERT_EQ(dev->CreateBuffer(&bd, &init, &ib), kOk);
    Own(ib);

    Clear(target, 0, 0, 0, 1);
    DrawVerts(list, Topology::TriangleList);
    const auto want = ReadBack(target.tex);
    EXPECT_NE(Pixel(want, 7, 7, 16), Pixel(want, 0, 15, 16));

    Clear(target, 0, 0, 0, 1);
    ASSERT_NO_FATAL_FAILURE(UploadVerts(verts));
    ctx->IASetIndexBuffer(ib, c.format, c.offset);
    const uint64_t before = ctx->DrawCallCount();
    ctx->DrawIndexed(quads * 6, c.startIndex, 2);
    EXPECT_EQ(ctx->DrawCallCount(), before + 1) << dev->GetLastMessage();
    EXPECT_EQ(ReadBack(target.tex), want) << "index size " << (wide ? 4 : 2) << ", offset " << c.offset;
  }
}

// An indexed draw is skipped, with a reason, when its indices cannot be read.
TEST_F(RenderTest, IndexedDrawsAreCheckedAgainstTheIndexBuffer) {
  target = MakeTarget(4, 4);
  UsePipeline(16);
  uint32_t stride = sizeof(V16), offset = 0;
  ctx->IASetVertexBuffers(0, 1, &vertexBuffer, &stride, &offset);
  ctx->IASetPrimitiveTopology(Topology::TriangleList);
  const uint16_t six[6] = {0, 1, 2, 2, 1, 3};
  auto make = [&](uint32_t bind) {
    BufferDesc bd;
    bd.byteWidth = sizeof six;
    bd.bindFlags = bind;
    SubresourceData init{six, 0, 0};
    Buffer* b = nullptr;
    EXPECT_EQ(dev->CreateBuffer(&bd, &init, &b), kOk);
    return Own(b);
  };
  Buffer* ib = make(kBindIndexBuffer);
  Buffer* vb = make(kBindVertexBuffer);
  struct {
    Buffer* buffer;
    Format format;
    uint32_t offset, count, start;
    const char* why;  // nullptr: drawn
  } cases[] = {
      {ib, Format::R16Uint, 0, 6, 0, nullptr},
      {ib, Format::R16Uint, 6, 3, 0, nullptr},  // up to the last index
      {nullptr, Format::R16Uint, 0, 6, 0, "no index buffer"},
      {vb, Format::R16Uint, 0, 6, 0, "no index buffer"},       // not made for indices: not bound
      {ib, Format::R32Float, 0, 3, 0, "no index buffer"},      // not an index format: not bound
      {ib, Format::R16Uint, 0, 6, 1, "past the end"},
      {ib, Format::R16Uint, 2, 6, 0, "past the end"},
      {ib, Format::R32Uint, 0, 3, 1, "past the end"},
      {ib, Format::R16Uint, 1, 3, 0, "multiple of the index size"},
  };
  for (const auto& c : cases) {
    ctx->IASetIndexBuffer(c.buffer, c.format, c.offset);
    const uint64_t drawn = ctx->DrawCallCount(), skipped = ctx->SkippedDrawCount();
    ctx->DrawIndexed(c.count, c.start, 0);
    EXPECT_EQ(ctx->DrawCallCount() - drawn, c.why ? 0u : 1u) << c.why;
    EXPECT_EQ(ctx->SkippedDrawCount() - skipped, c.why ? 1u : 0u) << c.why;
    if (c.why) {
      EXPECT_NE(std::string(dev->GetLastMessage()).find(c.why), std::string::npos) << dev->GetLastMessage();
    }
  }
  // ClearState unbinds the index buffer.
  ctx->IASetIndexBuffer(ib, Format::R16Uint, 0);
  ctx->ClearState();
  UsePipeline(16);
  ctx->IASetPrimitiveTopology(Topology::TriangleList);
  ctx->DrawIndexed(6, 0, 0);
  EXPECT_NE(std::string(dev->GetLastMessage()).find("no index buffer"), std::string::npos);
}

TEST_F(RenderTest, VertexAndPixelConstantBufferSlotsAreSeparate) {
  // Both built-in stages have a "MaterialConstantBuffer" at a different slot; the
  // pixel one (slot 0) turns alpha test on, the vertex one (slot 1) holds fog off.
  target = MakeTarget(4, 4);
  UsePipeline(16);
  uint32_t pmat[8] = {};
  pmat[4] = 1;  // alpha test on
  float ref = 0.5f;
  std::memcpy(&pmat[5], &ref, 4);
  ctx->UpdateSubresource(pixelMaterial, 0, nullptr, pmat, 0, 0);
  Clear(target, 0, 0, 0, 1);
  Quad(0, 0, 2, 4, RGBA(255, 0, 0, 100));  // alpha 100/255 <= 0.5: discarded
  Quad(2, 0, 4, 4, RGBA(255, 0, 0, 200));  // kept
  auto img = ReadBack(target.tex);
  EXPECT_EQ(Pixel(img, 0, 0, 4), RGBA(0, 0, 0, 255));
  EXPECT_EQ(Pixel(img, 3, 0, 4), RGBA(255, 0, 0, 200));
  // Fog from the pixel buffer's colour and the vertex buffer's range.
  pmat[4] = 0;
  pmat[0] = 1;
  float fog[3] = {0, 0, 1};
  std::memcpy(&pmat[1], fog, 12);
  ctx->UpdateSubresource(pixelMaterial, 0, nullptr, pmat, 0, 0);
  uint32_t vmat[4] = {0, 1, 0, 0};
  float start = 0.0f, rcp = 1.0f;
  std::memcpy(&vmat[2], &start, 4);
  std::memcpy(&vmat[3], &rcp, 4);
  ctx->UpdateSubresource(vertexMaterial, 0, nullptr, vmat, 0, 0);
  Quad(0, 0, 4, 4, RGBA(255, 0, 0, 255), 0.5f);  // fog = (z 0.5 - 0) x 1
  img = ReadBack(target.tex);
  uint32_t p = Pixel(img, 1, 1, 4);
  EXPECT_NEAR(int(p & 0xff), 128, 1);
  EXPECT_NEAR(int((p >> 16) & 0xff), 128, 1);
}

TEST_F(RenderTest, DynamicBufferNoOverwriteBatchesLikeTheRenderer) {
  // The vertex batch's pattern: one ring buffer, discard once, then append with
  // NO_OVERWRITE at offsets a whole number of vertices apart.
  target = MakeTarget(8, 8);
  UsePipeline(16);
  Clear(target, 0, 0, 0, 1);
  uint32_t offset = 0;
  for (int i = 0; i < 4; ++i) {
    MappedSubresource m;
    ASSERT_EQ(ctx->Map(vertexBuffer, 0, i == 0 ? MapType::WriteDiscard : MapType::WriteNoOverwrite, 0, &m), kOk);
    const float x0 = float(i * 2), x1 = x0 + 2;
    const uint32_t c = RGBA(uint8_t(60 * (i + 1)), 0, 0, 255);
    V16 quad[4] = {{x0, 0, 0.5f, c}, {x1, 0, 0.5f, c}, {x0, 8, 0.5f, c}, {x1, 8, 0.5f, c}};
    std::memcpy(static_cast<uint8_t*>(m.data) + offset, quad, sizeof quad);
    ctx->Unmap(vertexBuffer, 0);
    uint32_t stride = sizeof(V16);
    ctx->IASetVertexBuffers(0, 1, &vertexBuffer, &stride, &offset);
    ctx->IASetPrimitiveTopology(Topology::TriangleStrip);
    ctx->Draw(4, 0);
    offset += sizeof quad;
  }
  auto img = ReadBack(target.tex);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Pixel(img, uint32_t(i * 2 + 1), 4, 8), RGBA(uint8_t(60 * (i + 1)), 0, 0, 255)) << i;
}

TEST_F(RenderTest, MultisampledTargetResolves) {
  uint32_t levels = 0;
  ASSERT_EQ(dev->CheckMultisampleQualityLevels(Format::R8G8B8A8Unorm, 4, &levels), kOk);
  if (levels == 0) GTEST_SKIP() << "4x multisampling not offered by this GL";
  target = MakeTarget(8, 8, Format::R8G8B8A8Unorm, false, 4);
  Clear(target, 0, 0, 0, 1);
  Quad(0, 0, 4, 8, RGBA(255, 255, 255, 255));
  Texture2DDesc d;
  d.width = d.height = 8;
  d.format = Format::R8G8B8A8Unorm;
  d.bindFlags = kBindShaderResource;
  Texture2D* resolved = nullptr;
  ASSERT_EQ(dev->CreateTexture2D(&d, nullptr, &resolved), kOk);
  Own(resolved);
  ctx->ResolveSubresource(resolved, 0, target.tex, 0, Format::R8G8B8A8Unorm);
  auto img = ReadBack(resolved);
  EXPECT_EQ(Pixel(img, 1, 1, 8), RGBA(255, 255, 255, 255));
  EXPECT_EQ(Pixel(img, 6, 1, 8), RGBA(0, 0, 0, 255));
}

TEST_F(RenderTest, IncompletePipelinesAreSkippedNotDrawn) {
  target = MakeTarget(4, 4);
  ctx->IASetPrimitiveTopology(Topology::TriangleList);
  ctx->Draw(3, 0);
  EXPECT_EQ(ctx->SkippedDrawCount(), 1u);
  EXPECT_NE(std::string(dev->GetLastMessage()).find("shader"), std::string::npos);
  UsePipeline(16);
  ctx->IASetInputLayout(nullptr);
  ctx->Draw(3, 0);
  EXPECT_EQ(ctx->SkippedDrawCount(), 2u);
  EXPECT_NE(std::string(dev->GetLastMessage()).find("POSITION"), std::string::npos) << dev->GetLastMessage();
}

TEST_F(RenderTest, SwapChainPresentsAndRefusesResizeWhileTheBufferIsHeld) {
  SDL_Window* window = nullptr;
  SwapChain* sc = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenWindow(64, 48, &window, &sc));
  SwapChainDesc got;
  sc->GetDesc(&got);
  EXPECT_EQ(got.width, 64u);
  EXPECT_EQ(got.height, 48u);
  Texture2D* bb = nullptr;
  ASSERT_EQ(sc->GetBuffer(0, &bb), kOk);
  RenderTargetView* rtv = nullptr;
  ASSERT_EQ(dev->CreateRenderTargetView(bb, nullptr, &rtv), kOk);
  const float red[4] = {1, 0, 0, 1};
  ctx->ClearRenderTargetView(rtv, red);
  EXPECT_EQ(sc->Present(0, 0), kOk);
  EXPECT_EQ(sc->PresentCount(), 1u);
  auto img = ReadBack(bb);
  EXPECT_EQ(img[0], 0);  // B8G8R8A8: blue first
  EXPECT_EQ(img[2], 255);
  EXPECT_EQ(sc->ResizeBuffers(0, 32, 32, Format::Unknown, 0), kDxgiInvalidCall);
  rtv->Release();
  bb->Release();
  EXPECT_EQ(sc->ResizeBuffers(0, 32, 32, Format::Unknown, 0), kOk);
  sc->GetDesc(&got);
  EXPECT_EQ(got.width, 32u);
  sc->Release();
  SDL_DestroyWindow(window);
  // The device still draws after the window is gone.
  target = MakeTarget(4, 4);
  Quad(0, 0, 4, 4, RGBA(1, 2, 3, 255));
  EXPECT_EQ(Pixel(ReadBack(target.tex), 0, 0, 4), RGBA(1, 2, 3, 255));
}

// Frames drawn into a texture, copied to the window's back buffer and presented
// leave the CPU free of the GPU: only reading pixels back waits for it.
TEST_F(RenderTest, FramesWaitForTheGpuOnlyWhenPixelsAreReadBack) {
  SDL_Window* window = nullptr;
  SwapChain* sc = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenWindow(32, 32, &window, &sc));
  Texture2D* bb = nullptr;
  ASSERT_EQ(sc->GetBuffer(0, &bb), kOk);
  RenderTargetView* rtv = nullptr;
  ASSERT_EQ(dev->CreateRenderTargetView(bb, nullptr, &rtv), kOk);
  target = MakeTarget(32, 32);
  const WaitCounts before = GetWaitCounts();
  ShaderResourceView* none = nullptr;
  for (int frame = 0; frame < 3; ++frame) {
    ctx->PSSetShaderResources(0, 1, &none);
    Bind(target);
    Quad(0, 0, 32, 32, RGBA(uint8_t(frame * 40), 2, 3, 255));
    ctx->OMSetRenderTargets(1, &rtv, nullptr);
    TexQuad(target.srv, 0, 0, 32, 32);
    ASSERT_EQ(sc->Present(0, 0), kOk);
  }
  const WaitCounts frames = GetWaitCounts();
  EXPECT_EQ(frames.finishes, before.finishes);
  EXPECT_EQ(frames.readBacks, before.readBacks);
  EXPECT_EQ(Pixel(ReadBack(target.tex), 5, 5, 32), RGBA(80, 2, 3, 255));
  EXPECT_GT(GetWaitCounts().readBacks, frames.readBacks);
  rtv->Release();
  bb->Release();
  sc->Release();
  SDL_DestroyWindow(window);
}

// A texture of the back buffer's size is presented in its place, without a wait
// and without touching the back buffer; anything else is refused.
// The frame counters count only while counting is on: each draw and the
// triangles it makes (clipped ones too), the fragments shaded (a frame with the
// draws against the same frame without them gives exactly the pixels they
// cover, whatever the present itself costs), clears and changes of the
// framebuffer drawn into.
TEST_F(RenderTest, DrawCountsCountTheFrameWhileCountingIsOn) {
  SDL_Window* window = nullptr;
  SwapChain* sc = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenWindow(16, 8, &window, &sc));
  Target frame = MakeTarget(16, 8);
  Target side = MakeTarget(8, 8);
  auto draw = [&](bool quads) {
    Bind(side);
    Clear(side, 0, 0, 0, 0);
    if (quads) Quad(1, 1, 4, 3, RGBA(1, 2, 3, 255));  // 6 pixels
    Bind(frame);
    Clear(frame, 0, 0, 0, 1);
    // Outside the target: a triangle, no fragment (and a frame drawn into).
    DrawVerts(std::vector<V16>{{20, 0, 0.5f, 0}, {20, 4, 0.5f, 0}, {24, 0, 0.5f, 0}}, Topology::TriangleList);
    if (quads) {
      Quad(0, 0, 5, 4, RGBA(9, 8, 7, 255));  // 20 pixels
      Quad(2, 2, 6, 4, RGBA(9, 8, 7, 128));  // 8 more, over them
    }
    ASSERT_EQ(sc->PresentTexture(frame.tex, 0), kOk);
  };
  const DrawCounts off0 = GetDrawCounts();
  draw(true);
  const DrawCounts off1 = GetDrawCounts();
  EXPECT_EQ(off1.draws, off0.draws);
  EXPECT_EQ(off1.fragments, off0.fragments);
  EXPECT_EQ(off1.presents, off0.presents);

  SetDrawCounting(true);
  draw(false);  // the path of the present settles
  const DrawCounts c0 = GetDrawCounts();
  draw(false);
  const DrawCounts c1 = GetDrawCounts();
  draw(true);
  const DrawCounts c2 = GetDrawCounts();
  SetDrawCounting(false);
  EXPECT_EQ((c2.draws - c1.draws) - (c1.draws - c0.draws), 3u);
  EXPECT_EQ((c2.triangles - c1.triangles) - (c1.triangles - c0.triangles), 6u);
  EXPECT_GE(c1.draws - c0.draws, 1u);
  EXPECT_GE(c1.triangles - c0.triangles, 1u);
  EXPECT_EQ((c2.fragments - c1.fragments) - (c1.fragments - c0.fragments), 6u + 20u + 8u);
  EXPECT_GE(c2.clears - c1.clears, 2u);
  EXPECT_GE(c2.targetSwitches - c1.targetSwitches, 2u);
  EXPECT_EQ(c2.presents - c1.presents, 1u);
  EXPECT_EQ(c2.copies - c1.copies, c1.copies - c0.copies);
  frame.Release();
  side.Release();
  sc->Release();
  SDL_DestroyWindow(window);
}

// A target that a frame clears, colour and depth, and then draws into takes its
// clears through the framebuffer its draws use (each change of framebuffer ends
// a batch of the software rasteriser's work), also when another target was
// drawn into last: one change to the target, one to the presented texture, one
// to the window (made a framebuffer apiece, the clears took two more). The pixels
// are those of the clears and the draw.
TEST_F(RenderTest, ClearsAtTheStartOfAFrameUseTheFramebufferItsDrawsUse) {
  SDL_Window* window = nullptr;
  SwapChain* sc = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenWindow(16, 8, &window, &sc));
  Target frame = MakeTarget(16, 8, Format::R8G8B8A8Unorm, true);
  Target shown = MakeTarget(16, 8);
  for (int k = 0; k < 3; ++k) {
    const DrawCounts before = GetDrawCounts();
    SetDrawCounting(true);
    Clear(frame, 0.0f, 0.2f, 0.4f, 1.0f);
    ctx->ClearDepthStencilView(frame.dsv, kClearDepth | kClearStencil, 1.0f, 0);
    Bind(frame);
    Quad(2, 2, 6, 4, RGBA(200, 100, 50, 255), 0.5f);
    Bind(shown);  // drawn into last, and presented
    Quad(0, 0, 16, 8, RGBA(1, 2, 3, 255));
    ASSERT_EQ(sc->PresentTexture(shown.tex, 0), kOk);
    SetDrawCounting(false);
    const DrawCounts after = GetDrawCounts();
    if (k > 0) { EXPECT_LE(after.targetSwitches - before.targetSwitches, 3u) << "frame " << k; }
    const std::vector<uint8_t> img = ReadBack(frame.tex);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 16; ++x) {
        const bool in = x >= 2 && x < 6 && y >= 2 && y < 4;
        const uint8_t* p = &img[(size_t(y) * 16 + x) * 4];
        const uint8_t want[4] = {uint8_t(in ? 200 : 0), uint8_t(in ? 100 : 51), uint8_t(in ? 50 : 102), 255};
        ASSERT_EQ(std::vector<uint8_t>(p, p + 4), std::vector<uint8_t>(want, want + 4)) << x << "," << y << " frame " << k;
      }
  }
  frame.Release();
  shown.Release();
  sc->Release();
  SDL_DestroyWindow(window);
}

TEST_F(RenderTest, PresentTextureTakesAOneSampleTextureOfTheBackBuffersSize) {
  SDL_Window* window = nullptr;
  SwapChain* sc = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenWindow(16, 8, &window, &sc));
  Texture2D* bb = nullptr;
  ASSERT_EQ(sc->GetBuffer(0, &bb), kOk);
  RenderTargetView* rtv = nullptr;
  ASSERT_EQ(dev->CreateRenderTargetView(bb, nullptr, &rtv), kOk);
  const float blue[4] = {0, 0, 1, 1};
  ctx->ClearRenderTargetView(rtv, blue);
  Target frame = MakeTarget(16, 8);
  Quad(0, 0, 16, 8, RGBA(9, 8, 7, 255));
  const WaitCounts before = GetWaitCounts();
  EXPECT_EQ(sc->PresentTexture(frame.tex, 0), kOk);
  EXPECT_EQ(sc->PresentCount(), 1u);
  EXPECT_EQ(GetWaitCounts().finishes, before.finishes);
  EXPECT_EQ(GetWaitCounts().readBacks, before.readBacks);
  Target small = MakeTarget(8, 8);
  Target multi = MakeTarget(16, 8, Format::R8G8B8A8Unorm, false, 4);
  EXPECT_EQ(sc->PresentTexture(small.tex, 0), kDxgiInvalidCall);
  EXPECT_EQ(sc->PresentTexture(multi.tex, 0), kDxgiInvalidCall);
  EXPECT_EQ(sc->PresentTexture(nullptr, 0), kDxgiInvalidCall);
  EXPECT_EQ(sc->PresentTexture(frame.tex, 5), kDxgiInvalidCall);
  EXPECT_EQ(sc->PresentCount(), 1u);
  // The back buffer kept its own contents (B8G8R8A8: blue first).
  EXPECT_EQ(Pixel(ReadBack(bb), 3, 3, 16), RGBA(255, 0, 0, 255));
  EXPECT_EQ(Pixel(ReadBack(frame.tex), 3, 3, 16), RGBA(9, 8, 7, 255));
  frame.Release();
  small.Release();
  multi.Release();
  rtv->Release();
  bb->Release();
  sc->Release();
  SDL_DestroyWindow(window);
}

// The window's pixels after a present, top row first, as R, G, B (read with GL
// itself, where the device's context is current: nothing in the device layer reads
// the window).
std::vector<uint8_t> WindowPixelsHere(int w, int h) {
  using GetIntegerv = void (*)(uint32_t, int32_t*);
  using BindFramebuffer = void (*)(uint32_t, uint32_t);
  using ReadBuffer = void (*)(uint32_t);
  using ReadPixels = void (*)(int32_t, int32_t, int32_t, int32_t, uint32_t, uint32_t, void*);
  auto getIntegerv = reinterpret_cast<GetIntegerv>(SDL_GL_GetProcAddress("glGetIntegerv"));
  auto bindFramebuffer = reinterpret_cast<BindFramebuffer>(SDL_GL_GetProcAddress("glBindFramebuffer"));
  auto readBuffer = reinterpret_cast<ReadBuffer>(SDL_GL_GetProcAddress("glReadBuffer"));
  auto readPixels = reinterpret_cast<ReadPixels>(SDL_GL_GetProcAddress("glReadPixels"));
  if (!getIntegerv || !bindFramebuffer || !readBuffer || !readPixels) return {};
  constexpr uint32_t kReadFramebuffer = 0x8CA8, kReadFramebufferBinding = 0x8CAA, kBack = 0x0405, kRgb = 0x1907,
                     kUnsignedByte = 0x1401;
  int32_t bound = 0;
  getIntegerv(kReadFramebufferBinding, &bound);
  bindFramebuffer(kReadFramebuffer, 0);
  readBuffer(kBack);
  std::vector<uint8_t> bottomUp(size_t(w) * h * 3);
  readPixels(0, 0, w, h, kRgb, kUnsignedByte, bottomUp.data());
  bindFramebuffer(kReadFramebuffer, uint32_t(bound));
  std::vector<uint8_t> out(bottomUp.size());
  for (int y = 0; y < h; ++y)
    std::memcpy(out.data() + size_t(y) * w * 3, bottomUp.data() + size_t(h - 1 - y) * w * 3, size_t(w) * 3);
  return out;
}
std::vector<uint8_t> WindowPixels(Device* dev, int w, int h) {
  struct Read {
    int w, h;
    std::vector<uint8_t> out;
  } read{w, h, {}};
  RunWithContext(dev, [](void* p) { auto* r = static_cast<Read*>(p); r->out = WindowPixelsHere(r->w, r->h); }, &read);
  return read.out;
}

// A present shows the frame in the window texel for texel, whatever states the
// frame left bound (blending, scissor, write mask, culling), and those states still
// hold for the next frame's drawing. Both ways in: the swap chain's back buffer and
// a texture presented in its place, in both 8-bit orders.
TEST_F(RenderTest, PresentShowsTheFrameInTheWindowTexelForTexelAndKeepsTheStates) {
  constexpr int kW = 13, kH = 7;
  SDL_Window* window = nullptr;
  SwapChain* sc = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenWindow(kW, kH, &window, &sc));
  Texture2D* bb = nullptr;
  ASSERT_EQ(sc->GetBuffer(0, &bb), kOk);
  // Every texel different, every channel of every texel different.
  auto texel = [](int x, int y, int c) { return uint8_t((x * 19 + y * 53 + c * 101 + x * y * 7) & 0xff); };
  std::vector<uint8_t> rgba(size_t(kW) * kH * 4);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      for (int c = 0; c < 4; ++c) rgba[(size_t(y) * kW + x) * 4 + c] = texel(x, y, c);
  // Odd states left bound by the frame.
  RasterizerDesc rd;
  rd.cullMode = CullMode::Front;
  rd.scissorEnable = true;
  RasterizerState* rs = nullptr;
  ASSERT_EQ(dev->CreateRasterizerState(&rd, &rs), kOk);
  Own(rs);
  BlendDesc bd;
  bd.renderTarget[0].blendEnable = true;
  bd.renderTarget[0].srcBlend = Blend::One;
  bd.renderTarget[0].destBlend = Blend::One;
  bd.renderTarget[0].renderTargetWriteMask = kColorWriteRed;
  BlendState* bs = nullptr;
  ASSERT_EQ(dev->CreateBlendState(&bd, &bs), kOk);
  Own(bs);
  for (const Format format : {Format::R8G8B8A8Unorm, Format::B8G8R8A8Unorm})
    for (const bool ownBackBuffer : {false, true}) {
      SCOPED_TRACE(std::string(FormatName(format)) + (ownBackBuffer ? ", the back buffer" : ", a texture"));
      std::vector<uint8_t> data = rgba;
      if (format == Format::B8G8R8A8Unorm)
        for (size_t i = 0; i < data.size(); i += 4) std::swap(data[i], data[i + 2]);
      Texture2D* frame = bb;
      if (!ownBackBuffer) {
        Texture2DDesc d;
        d.width = kW;
        d.height = kH;
        d.format = format;
        d.bindFlags = kBindRenderTarget | kBindShaderResource;
        frame = nullptr;
        SubresourceData init{data.data(), kW * 4, 0};
        ASSERT_EQ(dev->CreateTexture2D(&d, &init, &frame), kOk) << dev->GetLastMessage();
      } else {
        if (format != Format::B8G8R8A8Unorm) continue;  // the back buffer's own format
        ctx->UpdateSubresource(bb, 0, nullptr, data.data(), kW * 4, 0);
      }
      target = MakeTarget(4, 4);
      Quad(0, 0, 4, 4, RGBA(10, 20, 30, 40));
      // Wound one way a quad is culled, the other way it adds red inside the
      // scissor rectangle only.
      const std::vector<V16> culled = {{0, 0, 0.5f, RGBA(5, 5, 5, 5)}, {4, 0, 0.5f, RGBA(5, 5, 5, 5)},
                                       {0, 4, 0.5f, RGBA(5, 5, 5, 5)}, {4, 4, 0.5f, RGBA(5, 5, 5, 5)}};
      const std::vector<V16> drawn = {{0, 0, 0.5f, RGBA(1, 1, 1, 1)}, {0, 4, 0.5f, RGBA(1, 1, 1, 1)},
                                      {4, 0, 0.5f, RGBA(1, 1, 1, 1)}, {4, 4, 0.5f, RGBA(1, 1, 1, 1)}};
      ctx->RSSetState(rs);
      const Rect scissor{1, 1, 3, 3};
      ctx->RSSetScissorRects(1, &scissor);
      ctx->OMSetBlendState(bs, nullptr, 0xffffffffu);
      DrawVerts(culled, Topology::TriangleStrip);
      DrawVerts(drawn, Topology::TriangleStrip);  // the states are the device's now
      if (ownBackBuffer) {
        ASSERT_EQ(sc->Present(0, 0), kOk);
      } else {
        ASSERT_EQ(sc->PresentTexture(frame, 0), kOk);
      }
      const std::vector<uint8_t> shown = WindowPixels(dev, kW, kH);
      ASSERT_EQ(shown.size(), size_t(kW) * kH * 3);
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
          for (int c = 0; c < 3; ++c)
            ASSERT_EQ(shown[(size_t(y) * kW + x) * 3 + c], texel(x, y, c)) << x << "," << y << " channel " << c;
      // The next frame draws with the states the last one left, as the device
      // has them.
      DrawVerts(culled, Topology::TriangleStrip);
      DrawVerts(drawn, Topology::TriangleStrip);
      const auto img = ReadBack(target.tex);
      for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x) {
          const bool inside = x >= 1 && x < 3 && y >= 1 && y < 3;
          EXPECT_EQ(Pixel(img, x, y, 4), inside ? RGBA(12, 20, 30, 40) : RGBA(10, 20, 30, 40)) << x << "," << y;
        }
      ctx->RSSetState(noCull);
      ctx->OMSetBlendState(nullptr, nullptr, 0xffffffffu);
      target.Release();
      if (!ownBackBuffer) frame->Release();
    }
  bb->Release();
  sc->Release();
  SDL_DestroyWindow(window);
}

// The pixels (4 bytes each) of two images that differ: their count and the first few.
std::string Differences(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, uint32_t width) {
  if (a.size() != b.size()) return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
  std::string first;
  int n = 0;
  for (size_t i = 0; i + 4 <= a.size(); i += 4) {
    if (std::memcmp(&a[i], &b[i], 4) == 0) continue;
    if (++n > 4) continue;
    uint32_t u, v;
    std::memcpy(&u, &a[i], 4);
    std::memcpy(&v, &b[i], 4);
    char text[96];
    std::snprintf(text, sizeof text, " (%u,%u): %08x vs %08x", unsigned(i / 4 % width), unsigned(i / 4 / width), u, v);
    first += text;
  }
  return n == 0 ? std::string() : std::to_string(n) + " pixels differ," + first;
}

// With the window image on, the device is made (and its windows asked for depth
// and stencil) with it on.
class WindowImageTest : public GpuTest {
 protected:
  void SetUp() override {
    SetWindowImage(true);
    GpuTest::SetUp();
  }
  void TearDown() override {
    GpuTest::TearDown();
    SetWindowImage(false);
  }
};

// A presented texture drawn in the window frame after frame reads back (colour,
// depth and stencil) as a texture that never was, whatever is done to it in
// between: the viewport, scissor rectangle, winding, depth and stencil tests and
// the pixel position in the window are those of a texture, and what reads or
// writes it otherwise finds its pixels. Frames that only swap are counted.
TEST_F(WindowImageTest, FramesDrawnInTheWindowReadAsFramesDrawnInATexture) {
  constexpr uint32_t kW = 40, kH = 24;
  SDL_Window* window = nullptr;
  SwapChain* sc = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenWindow(kW, kH, &window, &sc));
  Target shown = MakeTarget(kW, kH, Format::R8G8B8A8Unorm, true);
  Target plain = MakeTarget(kW, kH, Format::R8G8B8A8Unorm, true);
  Target other = MakeTarget(kW, kH);
  UsePipeline(16);
  // A pixel shader that shows its pixel position and the sign of dFdy.
  ShaderBlob blob;
  blob.source =
      "#version 330 core\n"
      "out vec4 colour;\n"
      "void main() {\n"
      "  colour = vec4(fract(gl_FragCoord.x / 8.0), fract(gl_FragCoord.y / 8.0),\n"
      "                dFdy(gl_FragCoord.y) > 0.0 ? 1.0 : 0.25, 1.0);\n"
      "}\n";
  const std::vector<uint8_t> bytes = blob.Write();
  PixelShader* position = nullptr;
  ASSERT_EQ(dev->CreatePixelShader(bytes.data(), bytes.size(), &position), kOk) << dev->GetLastMessage();
  Own(position);
  RasterizerDesc rd;
  rd.cullMode = CullMode::Back;
  rd.scissorEnable = true;
  RasterizerState* cullBack = nullptr;
  ASSERT_EQ(dev->CreateRasterizerState(&rd, &cullBack), kOk);
  Own(cullBack);
  DepthStencilDesc dd;
  dd.depthFunc = Comparison::Less;
  dd.stencilEnable = true;
  dd.frontFace.stencilPassOp = dd.backFace.stencilPassOp = StencilOp::IncrSat;
  DepthStencilState* depthStencil = nullptr;
  ASSERT_EQ(dev->CreateDepthStencilState(&dd, &depthStencil), kOk);
  Own(depthStencil);
  BlendDesc bd;
  bd.renderTarget[0].blendEnable = true;
  bd.renderTarget[0].srcBlend = Blend::SrcAlpha;
  bd.renderTarget[0].destBlend = Blend::InvSrcAlpha;
  BlendState* blend = nullptr;
  ASSERT_EQ(dev->CreateBlendState(&bd, &blend), kOk);
  Own(blend);
  // One frame's drawing, moved by k: quads wound both ways at fractional
  // positions, nearer and farther, blended, in a viewport and a scissor rectangle
  // off the corner, and one quad that shows its pixel position.
  auto draw = [&](int k) {
    const float o = float(k % 5) + 0.5f;
    Viewport vp;
    vp.topLeftX = 3;
    vp.topLeftY = 2;
    vp.width = kW - 5;
    vp.height = kH - 3;
    ctx->RSSetViewports(1, &vp);
    ctx->RSSetState(cullBack);
    const Rect scissor{1, 5, int32_t(kW) - 4, int32_t(kH) - 6};
    ctx->RSSetScissorRects(1, &scissor);
    ctx->OMSetDepthStencilState(depthStencil, 0);
    ctx->OMSetBlendState(blend, nullptr, 0xffffffffu);
    Quad(o, 1.5f, o + 13.25f, 11.75f, RGBA(200, 40, 10, 160), 0.6f);
    UsePipeline(16);
    DrawVerts(std::vector<V16>{{o + 6, 4, 0.3f, RGBA(20, 220, 90, 200)},
                               {o + 6, 17.5f, 0.3f, RGBA(20, 220, 90, 200)},
                               {o + 22.5f, 4, 0.3f, RGBA(20, 220, 90, 200)},
                               {o + 22.5f, 17.5f, 0.3f, RGBA(20, 220, 90, 200)}},
              Topology::TriangleStrip);  // wound the other way: culled
    Quad(o + 4, 6.5f, o + 20, 14, RGBA(90, 90, 250, 128), 0.45f);
    Quad(2, 2, 30, 20, RGBA(255, 255, 255, 255), 0.9f);  // behind: only where the depth was clear
    ctx->PSSetShader(position);
    DrawVerts(std::vector<V16>{{20, 1, 0.1f, 0}, {33, 1, 0.1f, 0}, {20, 9.5f, 0.1f, 0}, {33, 9.5f, 0.1f, 0}},
              Topology::TriangleStrip);
    ctx->RSSetState(noCull);
    ctx->OMSetDepthStencilState(noDepth, 0);
    ctx->OMSetBlendState(nullptr, nullptr, 0xffffffffu);
  };
  enum class Between { Nothing, ReadBack, Sampled, BoxWritten, DepthCleared, CopiedOver, BoxCopied };
  struct Frame {
    const char* name;
    bool clear;
    Between between;  // done after the first half of the frame's drawing
  };
  const Frame frames[] = {
      {"first frame, copied into the window", true, Between::Nothing},
      {"cleared and drawn in the window", true, Between::Nothing},
      {"drawn over the last frame", false, Between::Nothing},
      {"read back in the middle", true, Between::ReadBack},
      {"sampled into another target in the middle", false, Between::Sampled},
      {"a box written in the middle", true, Between::BoxWritten},
      {"drawn over a frame that was written to", false, Between::Nothing},
      {"depth and stencil cleared alone in the middle", true, Between::DepthCleared},
      {"cleared again", true, Between::Nothing},
      {"replaced by a copy in the middle", false, Between::CopiedOver},
      {"drawn over a copy", false, Between::Nothing},
      {"a box copied in the middle", true, Between::BoxCopied},
  };
  const WindowImageCounts before = GetWindowImageCounts();
  int k = 0;
  for (const Frame& f : frames) {
    SCOPED_TRACE(f.name);
    for (Target* t : {&shown, &plain}) {
      Bind(*t);
      if (f.clear) {
        Clear(*t, 0.1f, 0.2f, 0.3f, 0.4f);
        ctx->ClearDepthStencilView(t->dsv, kClearDepth | kClearStencil, 1.0f, 0);
      }
      draw(k);
      switch (f.between) {
        case Between::Nothing:
          break;
        case Between::ReadBack:
          ReadBack(t->tex);
          break;
        case Between::Sampled:
          Bind(other);
          TexQuad(t->srv, 0, 0, kW, kH);
          ctx->PSSetShaderResources(0, 1, std::array<ShaderResourceView*, 1>{}.data());
          Bind(*t);
          break;
        case Between::BoxWritten: {
          const std::vector<uint32_t> box(6 * 5, RGBA(7, 77, 177, 255));
          const Box b{9, 4, 0, 15, 9, 1};
          ctx->UpdateSubresource(t->tex, 0, &b, box.data(), 6 * 4, 0);
          break;
        }
        case Between::DepthCleared:
          ctx->ClearDepthStencilView(t->dsv, kClearDepth | kClearStencil, 0.5f, 3);
          break;
        case Between::CopiedOver:
          ctx->CopyResource(t->tex, other.tex);
          break;
        case Between::BoxCopied: {
          const Box b{2, 3, 0, 19, 11, 1};
          ctx->CopySubresourceRegion(t->tex, 0, 5, 6, 0, other.tex, 0, &b);
          break;
        }
      }
      draw(k + 2);
    }
    ASSERT_EQ(sc->PresentTexture(shown.tex, 0), kOk);
    EXPECT_EQ(Differences(ReadBack(shown.tex), ReadBack(plain.tex), kW), "") << "colour";
    EXPECT_EQ(Differences(ReadBack(shown.depthTex), ReadBack(plain.depthTex), kW), "") << "depth and stencil";
    if (f.between == Between::Sampled) { EXPECT_EQ(ReadBack(other.tex).size(), size_t(kW) * kH * 4); }
    ++k;
  }
  const WindowImageCounts after = GetWindowImageCounts();
  // Every frame but the first only swapped (the reads after each frame copy it
  // back, and the next frame's draws find it in both places).
  EXPECT_EQ(after.presentsInPlace - before.presentsInPlace, std::size(frames) - 1);
  EXPECT_TRUE(sc->HoldsInWindow(shown.tex));
  EXPECT_FALSE(sc->HoldsInWindow(plain.tex));
  // Presenting another texture puts the first back in its texture.
  ASSERT_EQ(sc->PresentTexture(plain.tex, 0), kOk);
  EXPECT_FALSE(sc->HoldsInWindow(shown.tex));
  EXPECT_TRUE(sc->HoldsInWindow(plain.tex));
  shown.Release();
  plain.Release();
  other.Release();
  sc->Release();
  SDL_DestroyWindow(window);
}

// A window resized shows its frames at its new size, texel for texel, through
// the back buffer and through a texture presented in its place (SDL's offscreen
// driver keeps a window's surface at the size it was made, so the back end draws
// through one of its own there); with the window image on, the frames after the
// first at a size are kept in the window and only swap. The surface changes once
// per size, back to the window's first size included, and never for a frame at
// the same size.
class ResizedWindowTest : public GpuTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    SetWindowImage(GetParam());
    GpuTest::SetUp();
  }
  void TearDown() override {
    GpuTest::TearDown();
    SetWindowImage(false);
  }
};
TEST_P(ResizedWindowTest, ShowsItsFramesAtItsNewSize) {
  const bool windowImage = GetParam();
  SDL_Window* window = nullptr;
  SwapChain* sc = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenWindow(24, 16, &window, &sc));
  struct Size {
    int w, h;
  };
  const Size sizes[] = {{24, 16}, {40, 20}, {40, 20}, {12, 30}, {24, 16}, {41, 17}};
  // No texel of any frame is zero, nor the same as its neighbours or the last frame's.
  auto texel = [](int x, int y, int c, int k) { return uint8_t(1 + (x * 19 + y * 53 + c * 101 + k * 37) % 254); };
  const WindowImageCounts before = GetWindowImageCounts();
  Size last = sizes[0];
  uint64_t changes = 0;
  for (int k = 0; k < int(std::size(sizes)); ++k) {
    const auto [w, h] = sizes[k];
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    changes += w != last.w || h != last.h;
    last = sizes[k];
    SDL_SetWindowSize(window, w, h);
    ASSERT_EQ(sc->ResizeBuffers(0, 0, 0, Format::Unknown, 0), kOk);  // the window's size
    SwapChainDesc got;
    sc->GetDesc(&got);
    ASSERT_EQ(int(got.width), w);
    ASSERT_EQ(int(got.height), h);
    std::vector<uint8_t> bgra(size_t(w) * h * 4), rgba(bgra.size());
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < 4; ++c) {
          const size_t at = (size_t(y) * w + x) * 4;
          rgba[at + c] = texel(x, y, c, k);
          bgra[at + (c < 3 ? 2 - c : 3)] = texel(x, y, c, k);
        }
    auto shows = [&](const char* how, int frame) {
      const std::vector<uint8_t> shown = WindowPixels(dev, w, h);
      ASSERT_EQ(shown.size(), size_t(w) * h * 3) << how;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          for (int c = 0; c < 3; ++c)
            ASSERT_EQ(shown[(size_t(y) * w + x) * 3 + c], texel(x, y, c, frame))
                << how << ": " << x << "," << y << " channel " << c;
    };
    Texture2D* bb = nullptr;
    ASSERT_EQ(sc->GetBuffer(0, &bb), kOk);
    ctx->UpdateSubresource(bb, 0, nullptr, bgra.data(), uint32_t(w) * 4, 0);
    ASSERT_EQ(sc->Present(0, 0), kOk);
    shows("the back buffer", k);
    bb->Release();
    Texture2DDesc d;
    d.width = uint32_t(w);
    d.height = uint32_t(h);
    d.format = Format::R8G8B8A8Unorm;
    d.bindFlags = kBindRenderTarget | kBindShaderResource;
    Texture2D* frame = nullptr;
    ASSERT_EQ(dev->CreateTexture2D(&d, nullptr, &frame), kOk);
    ctx->UpdateSubresource(frame, 0, nullptr, rgba.data(), uint32_t(w) * 4, 0);
    const uint64_t inPlace = GetWindowImageCounts().presentsInPlace;
    ASSERT_EQ(sc->PresentTexture(frame, 0), kOk);
    shows("a texture", k);
    ASSERT_EQ(sc->PresentTexture(frame, 0), kOk);
    shows("a texture again", k);
    EXPECT_EQ(GetWindowImageCounts().presentsInPlace - inPlace, windowImage ? 1u : 0u);
    EXPECT_EQ(sc->HoldsInWindow(frame), windowImage);
    // Whatever the window holds of it reads back as the texture.
    EXPECT_EQ(ReadBack(frame), rgba);
    frame->Release();
    EXPECT_EQ(GetWindowImageCounts().surfacesMade - before.surfacesMade, changes);
  }
  sc->Release();
  SDL_DestroyWindow(window);
}
INSTANTIATE_TEST_SUITE_P(WindowImage, ResizedWindowTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "On" : "Off"; });

// A clear made through the framebuffer drawn into last clears the view asked for
// and nothing else: not the depth of that framebuffer, not another target, and
// the draws after it still land in the targets bound.
TEST_F(RenderTest, ClearsThroughTheFramebufferDrawnLastTouchOnlyTheirView) {
  Target a = MakeTarget(4, 4, Format::R8G8B8A8Unorm, true);
  Target b = MakeTarget(4, 4);
  UsePipeline(16);
  DepthStencilDesc dd;
  dd.depthFunc = Comparison::Less;
  DepthStencilState* depthLess = nullptr;
  ASSERT_EQ(dev->CreateDepthStencilState(&dd, &depthLess), kOk);
  Own(depthLess);
  ctx->OMSetDepthStencilState(depthLess, 0);
  Bind(b);
  Quad(0, 0, 4, 4, RGBA(7, 7, 7, 255));
  Bind(a);
  ctx->ClearDepthStencilView(a.dsv, kClearDepth, 1.0f, 0);
  Quad(0, 0, 4, 4, RGBA(200, 0, 0, 255), 0.5f);  // depth 0.5 written
  Clear(a, 0, 1, 0, 1);                          // colour only
  Quad(0, 0, 4, 4, RGBA(0, 0, 200, 255), 0.75f);  // behind the kept depth: not drawn
  EXPECT_EQ(Pixel(ReadBack(a.tex), 1, 1, 4), RGBA(0, 255, 0, 255));
  ctx->ClearDepthStencilView(a.dsv, kClearDepth, 1.0f, 0);  // depth only
  EXPECT_EQ(Pixel(ReadBack(a.tex), 1, 1, 4), RGBA(0, 255, 0, 255));
  Quad(0, 0, 4, 4, RGBA(0, 0, 200, 255), 0.75f);
  EXPECT_EQ(Pixel(ReadBack(a.tex), 1, 1, 4), RGBA(0, 0, 200, 255));
  // A target not in the framebuffer drawn last, cleared between two draws into it.
  Clear(b, 1, 0, 0, 1);
  Quad(0, 0, 2, 4, RGBA(0, 100, 0, 255), 0.25f);
  EXPECT_EQ(Pixel(ReadBack(b.tex), 1, 1, 4), RGBA(255, 0, 0, 255));
  EXPECT_EQ(Pixel(ReadBack(b.tex), 3, 1, 4), RGBA(255, 0, 0, 255));
  EXPECT_EQ(Pixel(ReadBack(a.tex), 1, 1, 4), RGBA(0, 100, 0, 255));
  EXPECT_EQ(Pixel(ReadBack(a.tex), 3, 1, 4), RGBA(0, 0, 200, 255));
  // A depth target not in the framebuffer drawn last.
  Bind(b);
  Quad(0, 0, 4, 4, RGBA(1, 2, 3, 255), 0.5f);
  ctx->ClearDepthStencilView(a.dsv, kClearDepth, 0.0f, 0);
  Bind(a);
  Quad(0, 0, 4, 4, RGBA(50, 50, 50, 255), 0.1f);  // behind depth 0: not drawn
  EXPECT_EQ(Pixel(ReadBack(a.tex), 1, 1, 4), RGBA(0, 100, 0, 255));
  EXPECT_EQ(Pixel(ReadBack(b.tex), 1, 1, 4), RGBA(1, 2, 3, 255));
  a.Release();
  b.Release();
}

TEST_F(RenderTest, LitBuiltinShaderLightsWithADirectionalLight) {
  target = MakeTarget(4, 4);
  UsePipeline(16);  // creates the shared buffers
  const auto& vsb = BuiltinShaderBlob(BuiltinShader::FullLitVS);
  VertexShader* vs = nullptr;
  ASSERT_EQ(dev->CreateVertexShader(vsb.data(), vsb.size(), &vs), kOk) << dev->GetLastMessage();
  Own(vs);
  const InputElementDesc* el;
  uint32_t n;
  BuiltinLayout(36, &el, &n);
  InputLayout* layout = nullptr;
  ASSERT_EQ(dev->CreateInputLayout(el, n, vsb.data(), vsb.size(), &layout), kOk) << dev->GetLastMessage();
  Own(layout);
  float lights[132] = {};
  // Directional light 0 pointing along +z (towards the viewer's back), white.
  lights[4 + 2] = 1.0f;
  lights[4 + 4] = lights[4 + 5] = lights[4 + 6] = lights[4 + 7] = 1.0f;
  lights[0] = lights[1] = lights[2] = 0.25f;  // ambient
  BufferDesc cb;
  cb.bindFlags = kBindConstantBuffer;
  cb.byteWidth = kLightingBufferBytes;
  SubresourceData init{lights, 0, 0};
  Buffer* lb = nullptr;
  ASSERT_EQ(dev->CreateBuffer(&cb, &init, &lb), kOk);
  Own(lb);
  uint32_t vmat[4] = {1, 0, 0, 0x3f800000};  // lighting on
  ctx->UpdateSubresource(vertexMaterial, 0, nullptr, vmat, 0, 0);
  const uint32_t white = 0xffffffffu;
  ShaderResourceView* wsrv = SampledTexture(1, 1, &white, 4);
  ASSERT_NE(wsrv, nullptr);
  ctx->VSSetShader(vs);
  ctx->PSSetShader(psTex);
  ctx->IASetInputLayout(layout);
  ctx->VSSetConstantBuffers(2, 1, &lb);
  ctx->PSSetShaderResources(0, 1, &wsrv);
  struct V36 { float x, y, z, nx, ny, nz; uint32_t c; float u, v; };
  const uint32_t grey = RGBA(128, 128, 128, 255);
  std::vector<V36> q{{0, 0, 0.5f, 0, 0, -1, grey, 0, 0}, {4, 0, 0.5f, 0, 0, -1, grey, 0, 0},
                     {0, 4, 0.5f, 0, 0, -1, grey, 0, 0}, {4, 4, 0.5f, 0, 0, -1, grey, 0, 0}};
  DrawVerts(q, Topology::TriangleStrip);
  // light = max(dot(-N, dir), 0) = 1; colour = min(1 x 0.502 + 0.25, 1).
  uint32_t p = Pixel(ReadBack(target.tex), 2, 2, 4);
  EXPECT_NEAR(int(p & 0xff), 192, 1);
  EXPECT_EQ(p >> 24, 255u);
}

}  // namespace
}  // namespace gpu_test

namespace gpu_test {
namespace {

// A texture bound as a colour or depth target is not bound for input at the same
// time (the slot is left empty, with a message); any other texture is, whether or
// not it was made to be a target.
TEST_F(RenderTest, OnlyATextureBoundAsATargetIsRefusedForInput) {
  target = MakeTarget(4, 4, Format::R8G8B8A8Unorm, true);
  Target other = MakeTarget(2, 2);  // made to be a target, not bound as one
  Bind(target);
  ShaderResourceView* depthSrv = nullptr;
  ShaderResourceViewDesc sv;
  sv.format = Format::R24UnormX8Typeless;
  sv.dimension = ViewDimension::Texture2D;
  ASSERT_EQ(dev->CreateShaderResourceView(target.depthTex, &sv, &depthSrv), kOk) << dev->GetLastMessage();
  Own(depthSrv);
  const uint32_t white = 0xffffffffu;
  ShaderResourceView* plainSrv = SampledTexture(1, 1, &white, 4);
  ASSERT_NE(plainSrv, nullptr);
  auto* impl = static_cast<detail::ContextImpl*>(ctx);
  const struct {
    ShaderResourceView* view;
    bool refused;
  } cases[] = {{target.srv, true}, {depthSrv, true}, {other.srv, false}, {plainSrv, false}};
  for (const auto& c : cases) {
    static_cast<detail::DeviceImpl*>(dev)->SetMessage("");
    ctx->PSSetShaderResources(1, 1, &c.view);
    const auto* bound = impl->state().srv[1][1];
    EXPECT_EQ(bound == nullptr, c.refused);
    EXPECT_EQ(std::string(dev->GetLastMessage()).find("bound as a target") != std::string::npos, c.refused)
        << dev->GetLastMessage();
  }
  other.Release();
}

// Binding a texture as a target takes its views out of every input slot they are
// in, whichever slots were used before, and leaves the views of other textures.
TEST_F(RenderTest, BindingATargetEmptiesEveryInputSlotOfItsTexture) {
  target = MakeTarget(4, 4);
  Target other = MakeTarget(2, 2);
  auto* impl = static_cast<detail::ContextImpl*>(ctx);
  struct Slot {
    int stage;  // 0 vertex, 1 pixel
    uint32_t slot;
    bool ofTarget;  // a view of the texture about to be bound as a target, else of the other
  };
  const struct {
    const char* name;
    std::vector<Slot> slots;
  } cases[] = {
      {"the first pixel slot", {{1, 0, true}}},
      {"the last slots of both stages", {{0, kSamplerSlots - 1, true}, {1, kSamplerSlots - 1, true}}},
      {"among the other's views", {{1, 2, false}, {1, 5, true}, {0, 3, false}, {0, 9, true}, {1, 11, false}}},
      {"a high slot after the low ones were used", {{1, 12, true}}},
  };
  for (const auto& c : cases) {
    ctx->ClearState();
    for (const Slot& s : c.slots) {
      ShaderResourceView* v = s.ofTarget ? target.srv : other.srv;
      if (s.stage == 0)
        ctx->VSSetShaderResources(s.slot, 1, &v);
      else
        ctx->PSSetShaderResources(s.slot, 1, &v);
    }
    Bind(target);
    for (const Slot& s : c.slots) {
      const auto* bound = impl->state().srv[s.stage][s.slot];
      EXPECT_EQ(bound == nullptr, s.ofTarget) << c.name << ": stage " << s.stage << " slot " << s.slot;
    }
  }
  other.Release();
}

TEST_F(RenderTest, SamplersFilterAndAddressAsDirect3D) {
  target = MakeTarget(8, 2);
  // A 2x1 texture: red | blue.
  const uint32_t px[2] = {RGBA(255, 0, 0, 255), RGBA(0, 0, 255, 255)};
  Texture2DDesc d;
  d.width = 2;
  d.height = 1;
  d.format = Format::R8G8B8A8Unorm;
  d.bindFlags = kBindShaderResource;
  SubresourceData init{px, 8, 0};
  Texture2D* tex = nullptr;
  ASSERT_EQ(dev->CreateTexture2D(&d, &init, &tex), kOk);
  Own(tex);
  ShaderResourceView* srv = nullptr;
  ASSERT_EQ(dev->CreateShaderResourceView(tex, nullptr, &srv), kOk);
  Own(srv);
  UsePipeline(24);
  auto drawU = [&](float u0, float u1) {
    const uint32_t w = 0xffffffffu;
    ctx->PSSetShaderResources(0, 1, &srv);
    DrawVerts(std::vector<V24>{{u0, 0, w, 0, 0, 0.5f}, {u1, 0, w, 8, 0, 0.5f}, {u0, 1, w, 0, 2, 0.5f}, {u1, 1, w, 8, 2, 0.5f}},
              Topology::TriangleStrip);
  };
  // Point sampling with wrap: u 0..2 shows red, blue, red, blue over 8 pixels.
  SamplerDesc pw;
  pw.filter = Filter::MinMagMipPoint;
  pw.addressU = pw.addressV = AddressMode::Wrap;
  SamplerState* s = nullptr;
  ASSERT_EQ(dev->CreateSamplerState(&pw, &s), kOk);
  ctx->PSSetSamplers(0, 1, &s);
  s->Release();
  drawU(0, 2);
  auto img = ReadBack(target.tex);
  const uint32_t want[8] = {px[0], px[0], px[1], px[1], px[0], px[0], px[1], px[1]};
  for (uint32_t x = 0; x < 8; ++x) EXPECT_EQ(Pixel(img, x, 0, 8), want[x]) << x;
  // Point sampling with clamp: beyond u = 1 stays blue.
  SamplerDesc pc = pw;
  pc.addressU = pc.addressV = AddressMode::Clamp;
  ASSERT_EQ(dev->CreateSamplerState(&pc, &s), kOk);
  ctx->PSSetSamplers(0, 1, &s);
  s->Release();
  drawU(0, 2);
  img = ReadBack(target.tex);
  for (uint32_t x = 4; x < 8; ++x) EXPECT_EQ(Pixel(img, x, 0, 8), px[1]) << x;
  // Linear magnification with clamp: pixel centres between the texels blend.
  SamplerDesc lc = pc;
  lc.filter = Filter::MinMagMipLinear;
  ASSERT_EQ(dev->CreateSamplerState(&lc, &s), kOk);
  ctx->PSSetSamplers(0, 1, &s);
  s->Release();
  drawU(0, 1);
  img = ReadBack(target.tex);
  EXPECT_EQ(Pixel(img, 0, 0, 8), px[0]);  // u = 1/16: clamped to the red texel's centre side
  EXPECT_EQ(Pixel(img, 7, 0, 8), px[1]);
  const uint32_t mid = Pixel(img, 3, 0, 8);  // u = 7/16: 5/8 red, 3/8 blue
  EXPECT_NEAR(int(mid & 0xff), 159, 1);
  EXPECT_NEAR(int((mid >> 16) & 0xff), 96, 1);
}

}  // namespace
}  // namespace gpu_test
