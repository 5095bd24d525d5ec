// Clears followed by every way of reaching a level's bytes (read-back, copy, resolve,
// box update, partial depth/stencil clear), on both back ends: the null back end
// defers full clears, and what anything sees afterwards must be what GL shows.
// A texture made without data starts as a deferred zero clear the same way.
#include "drivers/gpu/gpu_internal.h"
#include "tests/drivers/gpu/gpu_test_util.h"

namespace gpu_test {
namespace {

class Clears : public GpuTest, public ::testing::WithParamInterface<DriverType> {
 protected:
  DriverType Driver() const override { return GetParam(); }

  // A 2-level render target of the format with a view on each level.
  Texture2D* TwoLevelTarget(Format f, RenderTargetView* views[2]) {
    Texture2DDesc d;
    d.width = 6;
    d.height = 4;
    d.mipLevels = 2;
    d.format = f;
    d.bindFlags = kBindRenderTarget | kBindShaderResource;
    Texture2D* t = nullptr;
    EXPECT_EQ(dev->CreateTexture2D(&d, nullptr, &t), kOk) << dev->GetLastMessage();
    Own(t);
    for (uint32_t l = 0; l < 2; ++l) {
      RenderTargetViewDesc v;
      v.format = f;
      v.mipSlice = l;
      EXPECT_EQ(dev->CreateRenderTargetView(t, &v, &views[l]), kOk) << dev->GetLastMessage();
      Own(views[l]);
    }
    return t;
  }
};

std::vector<uint8_t> Filled(size_t bytes, const std::vector<uint8_t>& pixel) {
  std::vector<uint8_t> v(bytes);
  for (size_t i = 0; i < bytes; ++i) v[i] = pixel[i % pixel.size()];
  return v;
}

struct ColourCase {
  Format format;
  float first[4], second[4], third[4];
  std::vector<uint8_t> secondBytes, thirdBytes;  // the packed pixels of the second and third clear
};

TEST_P(Clears, ColourClearsAreSeenByEveryReader) {
  const ColourCase cases[] = {
      {Format::R8G8B8A8Unorm, {1, 1, 1, 1}, {1, 0, 0, 1}, {0, 0, 1, 0}, {255, 0, 0, 255}, {0, 0, 255, 0}},
      {Format::B8G8R8A8Unorm, {0, 1, 0, 1}, {1, 0, 0, 1}, {0, 0, 1, 0}, {0, 0, 255, 255}, {255, 0, 0, 0}},
      {Format::R32Float, {5, 0, 0, 0}, {0.5f, 0, 0, 0}, {-2, 0, 0, 0}, {0, 0, 0, 0x3f}, {0, 0, 0, 0xc0}},
  };
  for (const ColourCase& c : cases) {
    SCOPED_TRACE(FormatName(c.format));
    RenderTargetView* rtv[2] = {};
    Texture2D* t = TwoLevelTarget(c.format, rtv);
    const size_t px = c.secondBytes.size();
    const size_t size0 = 6 * 4 * px, size1 = 3 * 2 * px;

    // Clear after clear: the last one wins; a level never cleared stays zero.
    ctx->ClearRenderTargetView(rtv[0], c.first);
    ctx->ClearRenderTargetView(rtv[0], c.second);
    EXPECT_EQ(ReadBack(t, 0), Filled(size0, c.secondBytes));
    EXPECT_EQ(ReadBack(t, 1), std::vector<uint8_t>(size1, 0));

    // A box written over a clear keeps the clear around it.
    ctx->ClearRenderTargetView(rtv[0], c.third);
    std::vector<uint8_t> box(2 * 2 * px, 0x11);
    Box b;
    b.left = 1, b.top = 1, b.right = 3, b.bottom = 3;
    ctx->UpdateSubresource(t, 0, &b, box.data(), uint32_t(2 * px), 0);
    auto want = Filled(size0, c.thirdBytes);
    for (uint32_t y = 1; y < 3; ++y) std::memset(want.data() + (y * 6 + 1) * px, 0x11, 2 * px);
    EXPECT_EQ(ReadBack(t, 0), want);

    // A cleared level copied into another texture's level, and a box copied out of one.
    ctx->ClearRenderTargetView(rtv[1], c.second);
    RenderTargetView* rtv2[2] = {};
    Texture2D* u = TwoLevelTarget(c.format, rtv2);
    ctx->ClearRenderTargetView(rtv2[0], c.first);  // pending under the copy's box
    ctx->CopySubresourceRegion(u, 1, 0, 0, 0, t, 1, nullptr);
    Box from;
    from.left = 0, from.top = 0, from.right = 2, from.bottom = 1;
    ctx->CopySubresourceRegion(u, 0, 4, 3, 0, t, 1, &from);
    ctx->ClearRenderTargetView(rtv[1], c.third);  // the source changing later must not reach the copy
    EXPECT_EQ(ReadBack(u, 1), Filled(size1, c.secondBytes));
    auto got = ReadBack(u, 0);
    ASSERT_EQ(got.size(), size0);
    for (uint32_t y = 0; y < 4; ++y)
      for (uint32_t x = 0; x < 6; ++x) {
        std::vector<uint8_t> one(got.begin() + (y * 6 + x) * px, got.begin() + (y * 6 + x + 1) * px);
        if (y == 3 && x >= 4) EXPECT_EQ(one, c.secondBytes) << x << "," << y;
        else EXPECT_NE(one, c.secondBytes) << x << "," << y;
      }
    EXPECT_EQ(ReadBack(t, 1), Filled(size1, c.thirdBytes));

    // A clear never read: the texture goes away with it still pending.
    RenderTargetView* rtv3[2] = {};
    TwoLevelTarget(c.format, rtv3);
    ctx->ClearRenderTargetView(rtv3[1], c.second);
  }
}

uint32_t Word(const std::vector<uint8_t>& img, size_t i) {
  uint32_t w;
  std::memcpy(&w, img.data() + i * 4, 4);
  return w;
}

TEST_P(Clears, DepthStencilClearsFullAndPartial) {
  target = MakeTarget(5, 3, Format::R8G8B8A8Unorm, true);
  struct Step {
    uint32_t flags;
    float depth;
    uint8_t stencil;
    uint32_t want;  // every word afterwards: depth in the low 24 bits, stencil on top
  };
  const Step steps[] = {
      {kClearDepth | kClearStencil, 0.25f, 7, 0x07400000u},
      {kClearDepth | kClearStencil, 1.0f, 3, 0x03ffffffu},  // replaces the one before
      {kClearStencil, 0.0f, 9, 0x09ffffffu},                // keeps the depth of the clear before
      {kClearDepth, 0.0f, 200, 0x09000000u},                // keeps the stencil
      {kClearDepth | kClearStencil, 0.5f, 1, 0x01800000u},
      {kClearDepth | kClearStencil, 0.0f, 2, 0x02000000u},
      {kClearDepth, 1.0f, 0, 0x02ffffffu},
  };
  for (size_t s = 0; s < std::size(steps); ++s) {
    SCOPED_TRACE(s);
    ctx->ClearDepthStencilView(target.dsv, steps[s].flags, steps[s].depth, steps[s].stencil);
    // Odd steps are read back; even ones are followed straight by the next clear.
    if (s % 2 == 0 && s + 1 < std::size(steps)) continue;
    auto img = ReadBack(target.depthTex);
    ASSERT_EQ(img.size(), 5u * 3 * 4);
    for (size_t i = 0; i < 15; ++i) ASSERT_EQ(Word(img, i), steps[s].want) << i;
  }
}

TEST_P(Clears, ResolveSeesTheClearOfBothSides) {
  uint32_t levels = 0;
  ASSERT_EQ(dev->CheckMultisampleQualityLevels(Format::R8G8B8A8Unorm, 4, &levels), kOk);
  if (levels == 0) GTEST_SKIP() << "4x multisampling not offered by this GL";
  target = MakeTarget(4, 4, Format::R8G8B8A8Unorm, false, 4);
  RenderTargetView* rtv[2] = {};
  Texture2D* dst = TwoLevelTarget(Format::R8G8B8A8Unorm, rtv);
  Texture2DDesc d;
  dst->GetDesc(&d);
  const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1}, blue[4] = {0, 0, 1, 1};
  ctx->ClearRenderTargetView(rtv[0], blue);  // overwritten by the resolve while pending
  ctx->ClearRenderTargetView(target.rtv, green);
  ctx->ClearRenderTargetView(target.rtv, red);
  // The 4x4 source resolves into a 6x4 level only through a level of its size: use a 4x4 one.
  Texture2DDesc sd = d;
  sd.width = sd.height = 4;
  sd.mipLevels = 1;
  Texture2D* same = nullptr;
  ASSERT_EQ(dev->CreateTexture2D(&sd, nullptr, &same), kOk) << dev->GetLastMessage();
  Own(same);
  RenderTargetView* sameRtv = nullptr;
  ASSERT_EQ(dev->CreateRenderTargetView(same, nullptr, &sameRtv), kOk);
  Own(sameRtv);
  ctx->ClearRenderTargetView(sameRtv, blue);
  ctx->ResolveSubresource(same, 0, target.tex, 0, Format::R8G8B8A8Unorm);
  auto img = ReadBack(same);
  ASSERT_EQ(img.size(), 4u * 4 * 4);
  for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(Pixel(img, i % 4, i / 4, 4), RGBA(255, 0, 0, 255)) << i;
  // The other target's pending clear was untouched by all this.
  EXPECT_EQ(Pixel(ReadBack(dst), 5, 3, 6), RGBA(0, 0, 255, 255));
}

TEST_P(Clears, ATextureMadeWithoutDataIsZeroToEveryReader) {
  const float red[4] = {1, 0, 0, 1};
  // Never cleared: both levels read back as zero.
  RenderTargetView* rtv[2] = {};
  Texture2D* t = TwoLevelTarget(Format::R8G8B8A8Unorm, rtv);
  EXPECT_EQ(ReadBack(t, 0), std::vector<uint8_t>(6 * 4 * 4, 0));
  EXPECT_EQ(ReadBack(t, 1), std::vector<uint8_t>(3 * 2 * 4, 0));

  // A box of a fresh level copied into a cleared one brings zeros; a box written into a
  // fresh level keeps zeros around it.
  RenderTargetView* rtv2[2] = {};
  Texture2D* fresh = TwoLevelTarget(Format::R8G8B8A8Unorm, rtv2);
  RenderTargetView* rtv3[2] = {};
  Texture2D* cleared = TwoLevelTarget(Format::R8G8B8A8Unorm, rtv3);
  ctx->ClearRenderTargetView(rtv3[0], red);
  Box from;
  from.left = 0, from.top = 0, from.right = 2, from.bottom = 2;
  ctx->CopySubresourceRegion(cleared, 0, 1, 1, 0, fresh, 0, &from);
  const uint32_t box[2] = {RGBA(1, 2, 3, 4), RGBA(5, 6, 7, 8)};
  Box b;
  b.left = 4, b.top = 3, b.right = 6, b.bottom = 4;
  ctx->UpdateSubresource(fresh, 0, &b, box, 8, 0);
  const auto got = ReadBack(cleared, 0), written = ReadBack(fresh, 0);
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 6; ++x) {
      const bool inCopy = x >= 1 && x < 3 && y >= 1 && y < 3;
      EXPECT_EQ(Pixel(got, x, y, 6), inCopy ? 0u : RGBA(255, 0, 0, 255)) << x << "," << y;
      const uint32_t want = y == 3 && x == 4 ? box[0] : y == 3 && x == 5 ? box[1] : 0u;
      EXPECT_EQ(Pixel(written, x, y, 6), want) << x << "," << y;
    }

  // A stencil-only clear of a fresh depth texture leaves its depth at zero.
  target = MakeTarget(3, 2, Format::R8G8B8A8Unorm, true);
  ctx->ClearDepthStencilView(target.dsv, kClearStencil, 1.0f, 5);
  auto depth = ReadBack(target.depthTex);
  ASSERT_EQ(depth.size(), 3u * 2 * 4);
  for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(Pixel(depth, i % 3, i / 3, 3), 0x05000000u) << i;

  // A fresh staging texture mapped for writing hands out zeros, and keeps what was written.
  Texture2DDesc d;
  d.width = 2, d.height = 2, d.format = Format::R8G8B8A8Unorm;
  d.usage = Usage::Staging;
  d.bindFlags = 0;
  d.cpuAccessFlags = kCpuAccessRead | kCpuAccessWrite;
  Texture2D* staging = nullptr;
  ASSERT_EQ(dev->CreateTexture2D(&d, nullptr, &staging), kOk) << dev->GetLastMessage();
  Own(staging);
  MappedSubresource m;
  ASSERT_EQ(ctx->Map(staging, 0, MapType::ReadWrite, 0, &m), kOk);
  EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t*>(m.data), static_cast<uint8_t*>(m.data) + 16),
            std::vector<uint8_t>(16, 0));
  static_cast<uint8_t*>(m.data)[5] = 9;
  ctx->Unmap(staging, 0);
  ASSERT_EQ(ctx->Map(staging, 0, MapType::Read, 0, &m), kOk);
  EXPECT_EQ(static_cast<uint8_t*>(m.data)[5], 9);
  ctx->Unmap(staging, 0);
}

// The null back end gives a level made without data no memory while it is only
// cleared and drawn on, and reaching it then shows the last clear.
TEST(NullClears, ALevelGetsMemoryOnlyWhenItsBytesAreReached) {
  Device* dev = nullptr;
  Context* ctx = nullptr;
  FeatureLevel level{};
  ASSERT_EQ(CreateDevice(DriverType::Null, nullptr, 0, &dev, &level, &ctx), kOk);
  Texture2DDesc d;
  d.width = 64, d.height = 32, d.mipLevels = 1, d.format = Format::R8G8B8A8Unorm;
  d.bindFlags = kBindRenderTarget | kBindShaderResource;
  Texture2D* t = nullptr;
  ASSERT_EQ(dev->CreateTexture2D(&d, nullptr, &t), kOk);
  RenderTargetView* rtv = nullptr;
  ASSERT_EQ(dev->CreateRenderTargetView(t, nullptr, &rtv), kOk);
  auto* impl = static_cast<detail::TextureImpl*>(t);
  EXPECT_TRUE(impl->cpu[0].empty());
  const float green[4] = {0, 1, 0, 1};
  ctx->ClearRenderTargetView(rtv, green);
  EXPECT_TRUE(impl->cpu[0].empty());
  const auto& bytes = impl->Level(0);
  ASSERT_EQ(bytes.size(), 64u * 32 * 4);
  for (size_t i = 0; i < bytes.size(); i += 4) ASSERT_EQ(bytes[i + 1], 255) << i;
  rtv->Release();
  t->Release();
  ctx->Release();
  EXPECT_EQ(dev->Release(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Gpu, Clears, ::testing::Values(DriverType::Hardware, DriverType::Null),
                         [](const ::testing::TestParamInfo<DriverType>& i) {
                           return std::string(i.param == DriverType::Null ? "Null" : "GL");
                         });

}  // namespace
}  // namespace gpu_test
