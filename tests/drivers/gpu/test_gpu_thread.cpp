// The GL back end on its render thread: the same pixels as without it, read-backs
// that see every draw before them, objects released while draws that use them are
// still queued, draw failures reported at the call, and maps of dynamic buffers
// that keep what earlier maps wrote.
#include <array>
#include <functional>

#include "tests/drivers/gpu/gpu_test_util.h"

namespace gpu_test {
namespace {

// A device made with the render thread on or off (the switch is read at creation).
class ThreadSwitch {
 public:
  explicit ThreadSwitch(bool on) : was_(RenderThreadOn()) { SetRenderThread(on); }
  ~ThreadSwitch() { SetRenderThread(was_); }

 private:
  bool was_;
};

class ThreadTest : public GpuTest {
 public:
  explicit ThreadTest(bool thread = true) : switch_(thread) {}
  void TestBody() override {}
  using GpuTest::SetUp;
  using GpuTest::TearDown;

  // A quad of a colour at pixels (x0, y0) - (x1, y1), its vertices written at byte
  // `offset` of the vertex buffer by a map of `type`, unmapped whole or telling the
  // bytes written.
  void QuadAt(uint32_t offset, MapType type, bool tell, float x0, float y0, float x1, float y1, uint32_t colour) {
    UsePipeline(16);
    const V16 v[4] = {{x0, y0, 0.5f, colour}, {x1, y0, 0.5f, colour}, {x0, y1, 0.5f, colour}, {x1, y1, 0.5f, colour}};
    MappedSubresource m;
    ASSERT_EQ(ctx->Map(vertexBuffer, 0, type, 0, &m), kOk);
    std::memcpy(static_cast<uint8_t*>(m.data) + offset, v, sizeof v);
    if (tell) ctx->UnmapWritten(vertexBuffer, offset, sizeof v);
    else ctx->Unmap(vertexBuffer, 0);
    DrawFrom(offset);
  }
  void DrawFrom(uint32_t offset) {
    const uint32_t stride = sizeof(V16);
    ctx->IASetVertexBuffers(0, 1, &vertexBuffer, &stride, &offset);
    ctx->IASetPrimitiveTopology(Topology::TriangleStrip);
    const uint64_t before = ctx->DrawCallCount();
    ctx->Draw(4, 0);
    EXPECT_EQ(ctx->DrawCallCount(), before + 1) << dev->GetLastMessage();
  }
  // A texture of w x h filled with one colour, and its view.
  void SolidTexture(uint32_t w, uint32_t h, uint32_t colour, Usage usage, Texture2D** tex, ShaderResourceView** srv) {
    Texture2DDesc d;
    d.width = w;
    d.height = h;
    d.format = Format::R8G8B8A8Unorm;
    d.usage = usage;
    d.bindFlags = kBindShaderResource;
    if (usage == Usage::Dynamic) d.cpuAccessFlags = kCpuAccessWrite;
    std::vector<uint32_t> texels(size_t(w) * h, colour);
    SubresourceData init{texels.data(), w * 4, 0};
    ASSERT_EQ(dev->CreateTexture2D(&d, usage == Usage::Dynamic ? nullptr : &init, tex), kOk) << dev->GetLastMessage();
    if (usage == Usage::Dynamic) {
      MappedSubresource m;
      ASSERT_EQ(ctx->Map(*tex, 0, MapType::WriteDiscard, 0, &m), kOk);
      for (uint32_t y = 0; y < h; ++y) std::memcpy(static_cast<uint8_t*>(m.data) + y * m.rowPitch, texels.data(), w * 4);
      ctx->Unmap(*tex, 0);
    }
    ASSERT_EQ(dev->CreateShaderResourceView(*tex, nullptr, srv), kOk) << dev->GetLastMessage();
  }

  // A scene of uploads, target switches, read-backs in the middle and objects
  // released between draws; every read-back, in order.
  std::vector<std::vector<uint8_t>> Scene() {
    std::vector<std::vector<uint8_t>> reads;
    Target a = MakeTarget(32, 32);
    Clear(a, 0.1f, 0.2f, 0.3f, 1.0f);
    Quad(2, 2, 20, 12, RGBA(200, 10, 10, 255));
    Texture2D* tex = nullptr;
    ShaderResourceView* srv = nullptr;
    SolidTexture(8, 8, RGBA(10, 200, 30, 255), Usage::Default, &tex, &srv);
    // A part of the texture written over, rows further apart than the texels.
    std::vector<uint32_t> patch(4 * 3, RGBA(250, 250, 0, 255));
    const Box box{2, 2, 0, 4, 5, 1};
    ctx->UpdateSubresource(tex, 0, &box, patch.data(), 4 * 4, 0);
    TexQuad(srv, 8, 8, 24, 24);
    tex->Release();  // the view keeps it; the view goes while its draw may be queued
    ctx->PSSetShaderResources(0, 1, std::array<ShaderResourceView*, 1>{nullptr}.data());
    srv->Release();
    reads.push_back(ReadBack(a.tex));
    // Another target, drawn with the first one sampled, which then goes.
    Target b = MakeTarget(16, 16);
    Clear(b, 0, 0, 0, 0);
    TexQuad(a.srv, 0, 0, 16, 16, RGBA(255, 128, 255, 255));
    QuadAt(256, MapType::WriteNoOverwrite, true, 4, 4, 8, 8, RGBA(0, 0, 255, 255));
    ctx->PSSetShaderResources(0, 1, std::array<ShaderResourceView*, 1>{nullptr}.data());
    a.Release();
    Texture2D* dyn = nullptr;
    ShaderResourceView* dynSrv = nullptr;
    SolidTexture(4, 4, RGBA(90, 60, 30, 255), Usage::Dynamic, &dyn, &dynSrv);
    TexQuad(dynSrv, 10, 0, 16, 6);
    ctx->PSSetShaderResources(0, 1, std::array<ShaderResourceView*, 1>{nullptr}.data());
    dyn->Release();
    dynSrv->Release();
    reads.push_back(ReadBack(b.tex));
    QuadAt(512, MapType::WriteNoOverwrite, false, 0, 10, 6, 16, RGBA(40, 40, 40, 255));
    reads.push_back(ReadBack(b.tex));
    b.Release();
    return reads;
  }

 private:
  ThreadSwitch switch_;
};

// The scene on a device of its own, the render thread on or off.
std::vector<std::vector<uint8_t>> SceneWith(bool thread) {
  ThreadTest t(thread);
  t.SetUp();
  std::vector<std::vector<uint8_t>> reads = t.Scene();
  t.TearDown();
  return reads;
}

TEST(RenderThread, DrawsTheSamePixelsAsTheDirectPath) {
  const auto direct = SceneWith(false);
  const auto threaded = SceneWith(true);
  ASSERT_EQ(direct.size(), 3u);
  ASSERT_EQ(threaded.size(), direct.size());
  for (size_t i = 0; i < direct.size(); ++i) {
    ASSERT_FALSE(direct[i].empty()) << "read " << i;
    EXPECT_TRUE(threaded[i] == direct[i]) << "read " << i << " differs";
  }
  // The scene is what it means to be: the patch, the sampled target, the quads.
  auto pixel = [](const std::vector<uint8_t>& img, uint32_t x, uint32_t y, uint32_t w) {
    uint32_t v;
    std::memcpy(&v, img.data() + (size_t(y) * w + x) * 4, 4);
    return v;
  };
  EXPECT_EQ(pixel(direct[0], 3, 3, 32), RGBA(200, 10, 10, 255));
  EXPECT_EQ(pixel(direct[0], 22, 22, 32), RGBA(10, 200, 30, 255));
  EXPECT_EQ(pixel(direct[0], 13, 13, 32), RGBA(250, 250, 0, 255));  // texel (2, 2) of the patch
  EXPECT_EQ(pixel(direct[1], 5, 5, 16), RGBA(0, 0, 255, 255));
  EXPECT_EQ(pixel(direct[1], 12, 2, 16), RGBA(90, 60, 30, 255));
  EXPECT_EQ(pixel(direct[2], 2, 12, 16), RGBA(40, 40, 40, 255));
  EXPECT_NE(pixel(direct[1], 2, 12, 16), RGBA(40, 40, 40, 255));
}

class RenderThreadTest : public ThreadTest {
 public:
  RenderThreadTest() : ThreadTest(true) {}
};

// Each read-back comes after draws at places of their own: it shows every one of
// them, and none of the draws after it.
TEST_F(RenderThreadTest, AReadBackInTheMiddleOfAFrameSeesEveryEarlierDraw) {
  target = MakeTarget(40, 8);
  Clear(target, 0, 0, 0, 1);
  const uint32_t black = RGBA(0, 0, 0, 255);
  for (uint32_t round = 0; round < 4; ++round) {
    for (uint32_t k = 0; k < 10; ++k) {
      const uint32_t x = round * 10 + k;
      Quad(float(x), 0, float(x + 1), 8, RGBA(uint8_t(10 + x * 5), uint8_t(round * 60), 7, 255));
    }
    const auto img = ReadBack(target.tex);
    ASSERT_EQ(img.size(), 40u * 8 * 4);
    for (uint32_t x = 0; x < 40; ++x) {
      const uint32_t want = x < (round + 1) * 10 ? RGBA(uint8_t(10 + x * 5), uint8_t((x / 10) * 60), 7, 255) : black;
      EXPECT_EQ(Pixel(img, x, 4, 40), want) << "round " << round << ", column " << x;
    }
  }
}

// A caller that waits behind a long queue of draws is woken when the render
// thread has carried out what it waits for, not at each call on the way. The
// render thread signals again for each record it carries out after that point
// while the caller has not yet run to clear its wait (a loaded machine may keep
// it off a core for a while), so a few signals per wait are allowed; waking at
// each call on the way gives hundreds.
TEST_F(RenderThreadTest, AWaitBehindAQueueOfDrawsWakesTheCallerOnce) {
  target = MakeTarget(256, 256);
  Clear(target, 0, 0, 0, 1);
  Quad(0, 0, 1, 1, RGBA(1, 2, 3, 255));  // the first draw of its kind waits for GL's answer
  WaitForPresents();
  for (uint32_t round = 0; round < 3; ++round) {
    for (uint32_t k = 0; k < 300; ++k) Quad(0, 0, 256, 256, RGBA(uint8_t(k), uint8_t(round * 80), 9, 255));
    const uint64_t before = RenderThreadWakes();
    WaitForPresents();
    EXPECT_LE(RenderThreadWakes() - before, 8u) << "round " << round;
  }
  EXPECT_EQ(Pixel(ReadBack(target.tex), 128, 128, 256), RGBA(uint8_t(299), 160, 9, 255));
}

// Objects of every kind a draw reads, released right after the draw that uses
// them while it may still wait in the queue; fresh objects may come at the same
// addresses. Every quad is drawn with its own.
TEST_F(RenderThreadTest, ObjectsReleasedWhileTheirDrawsAreQueuedAreDrawnWith) {
  target = MakeTarget(24, 4);
  Clear(target, 0, 0, 0, 1);
  UsePipeline(24);
  for (uint32_t i = 0; i < 24; ++i) {
    Texture2D* tex = nullptr;
    ShaderResourceView* srv = nullptr;
    SolidTexture(2, 2, RGBA(uint8_t(i * 10), 100, uint8_t(255 - i * 10), 255), Usage::Default, &tex, &srv);
    SamplerDesc sd;
    sd.filter = Filter::MinMagMipPoint;
    sd.mipLODBias = float(i + 1) / 64.0f;  // a sampler of its own
    SamplerState* sampler = nullptr;
    ASSERT_EQ(dev->CreateSamplerState(&sd, &sampler), kOk);
    BlendDesc bd;
    bd.independentBlendEnable = (i % 3) == 0;  // two blend states taken and let go in turn
    BlendState* blend = nullptr;
    ASSERT_EQ(dev->CreateBlendState(&bd, &blend), kOk);
    const V24 v[4] = {{0, 0, 0xffffffffu, float(i), 0, 0.5f},
                      {1, 0, 0xffffffffu, float(i + 1), 0, 0.5f},
                      {0, 1, 0xffffffffu, float(i), 4, 0.5f},
                      {1, 1, 0xffffffffu, float(i + 1), 4, 0.5f}};
    BufferDesc vd;
    vd.byteWidth = sizeof v;
    vd.bindFlags = kBindVertexBuffer;
    SubresourceData init{v, 0, 0};
    Buffer* vb = nullptr;
    ASSERT_EQ(dev->CreateBuffer(&vd, &init, &vb), kOk);
    UsePipeline(24);
    const uint32_t stride = sizeof(V24), offset = 0;
    ctx->IASetVertexBuffers(0, 1, &vb, &stride, &offset);
    ctx->PSSetShaderResources(0, 1, &srv);
    ctx->PSSetSamplers(0, 1, &sampler);
    ctx->OMSetBlendState(blend, nullptr, 0xffffffffu);
    ctx->IASetPrimitiveTopology(Topology::TriangleStrip);
    ctx->Draw(4, 0);
    // Unbound and released: the context held the last references.
    ctx->IASetVertexBuffers(0, 1, std::array<Buffer*, 1>{nullptr}.data(), &stride, &offset);
    ctx->PSSetShaderResources(0, 1, std::array<ShaderResourceView*, 1>{nullptr}.data());
    ctx->PSSetSamplers(0, 1, std::array<SamplerState*, 1>{nullptr}.data());
    ctx->OMSetBlendState(nullptr, nullptr, 0xffffffffu);
    EXPECT_EQ(vb->Release(), 0u);
    EXPECT_EQ(srv->Release(), 0u);
    EXPECT_EQ(tex->Release(), 0u);
    EXPECT_EQ(sampler->Release(), 0u);
    EXPECT_EQ(blend->Release(), 0u);
  }
  EXPECT_EQ(ctx->SkippedDrawCount(), 0u) << dev->GetLastMessage();
  const auto img = ReadBack(target.tex);
  ASSERT_EQ(img.size(), 24u * 4 * 4);
  for (uint32_t i = 0; i < 24; ++i)
    EXPECT_EQ(Pixel(img, i, 2, 24), RGBA(uint8_t(i * 10), 100, uint8_t(255 - i * 10), 255)) << "quad " << i;
}

// A draw that cannot be made is skipped and said at the call, the first time its
// pipeline is seen and after a good draw with the same objects.
TEST_F(RenderThreadTest, DrawFailuresAreReportedAtTheCall) {
  target = MakeTarget(4, 4);
  UsePipeline(16);
  struct Case {
    const char* name;
    std::function<void()> breakIt, mendIt;
    const char* message;
  };
  const Viewport full = [] {
    Viewport v;
    v.width = v.height = 4;
    return v;
  }();
  const std::vector<Case> cases = {
      {"no viewport", [&] { ctx->RSSetViewports(0, nullptr); }, [&] { ctx->RSSetViewports(1, &full); }, "no viewport"},
      {"no input layout", [&] { ctx->IASetInputLayout(nullptr); },
       [&] { ctx->IASetInputLayout(layout16); }, "input layout has no element"},
      {"no pixel shader", [&] { ctx->PSSetShader(nullptr); }, [&] { ctx->PSSetShader(psUntex); }, "no vertex or pixel shader"},
      {"no target", [&] { ctx->OMSetRenderTargets(0, nullptr, nullptr); },
       [&] { ctx->OMSetRenderTargets(1, &target.rtv, nullptr); }, "no render target"},
  };
  for (int pass = 0; pass < 2; ++pass)
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (pass ? ", again" : ""));
      UploadVerts(std::vector<V16>{{0, 0, 0.5f, 1}, {4, 0, 0.5f, 1}, {0, 4, 0.5f, 1}, {4, 4, 0.5f, 1}});
      ctx->IASetPrimitiveTopology(Topology::TriangleStrip);
      ctx->Draw(4, 0);
      const uint64_t drawn = ctx->DrawCallCount(), skipped = ctx->SkippedDrawCount();
      c.breakIt();
      ctx->Draw(4, 0);
      EXPECT_EQ(ctx->DrawCallCount(), drawn);
      EXPECT_EQ(ctx->SkippedDrawCount(), skipped + 1);
      EXPECT_NE(std::string(dev->GetLastMessage()).find(c.message), std::string::npos) << dev->GetLastMessage();
      c.mendIt();
      ctx->Draw(4, 0);
      EXPECT_EQ(ctx->DrawCallCount(), drawn + 1) << dev->GetLastMessage();
      EXPECT_EQ(ctx->SkippedDrawCount(), skipped + 1);
    }
}

// Maps without overwrite keep the bytes earlier maps wrote, whether the unmap says
// what was written or not, and after a copy into the buffer made by the GPU.
TEST_F(RenderThreadTest, MapsWithoutOverwriteKeepWhatEarlierMapsWrote) {
  enum Way { kTell, kWhole, kAfterCopy };
  for (const Way way : {kTell, kWhole, kAfterCopy}) {
    SCOPED_TRACE(way == kTell ? "written range told" : way == kWhole ? "unmapped whole" : "after a copy");
    target = MakeTarget(12, 4);
    Clear(target, 0, 0, 0, 1);
    UsePipeline(16);
    if (way == kAfterCopy) {
      // The vertex buffer's bytes replaced by a copy from a default buffer holding
      // the first quad at byte 0.
      std::vector<uint8_t> bytes(1 << 16, 0);
      const V16 v[4] = {{0, 0, 0.5f, RGBA(255, 0, 0, 255)}, {4, 0, 0.5f, RGBA(255, 0, 0, 255)},
                        {0, 4, 0.5f, RGBA(255, 0, 0, 255)}, {4, 4, 0.5f, RGBA(255, 0, 0, 255)}};
      std::memcpy(bytes.data(), v, sizeof v);
      BufferDesc d;
      d.byteWidth = 1 << 16;
      d.bindFlags = kBindVertexBuffer;
      SubresourceData init{bytes.data(), 0, 0};
      Buffer* source = nullptr;
      ASSERT_EQ(dev->CreateBuffer(&d, &init, &source), kOk);
      ctx->CopyResource(vertexBuffer, source);
      source->Release();
      DrawFrom(0);
    } else {
      QuadAt(0, MapType::WriteDiscard, way == kTell, 0, 0, 4, 4, RGBA(255, 0, 0, 255));
    }
    QuadAt(1024, MapType::WriteNoOverwrite, way == kTell, 4, 0, 8, 4, RGBA(0, 255, 0, 255));
    QuadAt(2048, MapType::WriteNoOverwrite, way == kTell, 8, 0, 12, 4, RGBA(0, 0, 255, 255));
    // The first two again, from the bytes the later maps did not touch.
    Clear(target, 0, 0, 0, 1);
    DrawFrom(0);
    DrawFrom(1024);
    const auto img = ReadBack(target.tex);
    ASSERT_EQ(img.size(), 12u * 4 * 4);
    EXPECT_EQ(Pixel(img, 1, 1, 12), RGBA(255, 0, 0, 255));
    EXPECT_EQ(Pixel(img, 5, 1, 12), RGBA(0, 255, 0, 255));
    EXPECT_EQ(Pixel(img, 9, 1, 12), RGBA(0, 0, 0, 255));
    target.Release();
  }
}

}  // namespace
}  // namespace gpu_test
