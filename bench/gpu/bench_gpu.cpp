// Draw throughput of drivers/gpu against plain OpenGL, in the same run.
//
// Both draw the same 100,000 textured quads (6 vertices of the 24-byte format
// each, alpha blended, 8x8 pixels in a 512x512 target) in batches the way the
// renderer's vertex batch does: each batch is copied into a 0x90000-byte ring
// buffer mapped with discard when it wraps and without overwrite otherwise, then
// drawn as a triangle list. The layer goes through Device/Context calls with the
// same shader pair (as a shader blob); the reference calls GL directly on a GL
// context of its own. Each iteration ends with glFinish. The ratio printed at the
// end is layer time / plain GL time per batch size (goal: within 1.2).
//
// Runs on SDL's offscreen driver (set when SDL_VIDEODRIVER is unset).
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/common/plain_gl.h"
#include "drivers/gpu/gpu.h"
#include "drivers/gpu/gpu_shader_blob.h"

namespace {

// One quad takes 6 * 24 = 144 bytes, so the ring holds 4096 quads. A batch of 1000 is 144000 bytes
// and four fit before a wrap; a batch of 100 is 14400 bytes and forty fit.
constexpr uint32_t kQuads = 100000, kTarget = 512, kRing = 0x90000, kStride = 24;

// The member order is the vertex format itself: texture coordinates at byte 0, colour at 8,
// position at 12, 24 bytes in all. The input layout in LayerRig::Init repeats these offsets and
// kStride the size, so they change together.
struct V24 {
  float u, v;
  uint32_t c;
  float x, y, z;
};

using bench_common::kTexturedPS;
using bench_common::kTexturedVS;

// Scene, texels and matrix are shared by both rigs, so the two draw identical data. MakeScene
// fills them before either Init, which uploads the texels and the matrix.
std::vector<V24> g_scene;
std::vector<uint32_t> g_texels(16 * 16);
float g_matrix[16];

void MakeScene() {
  // The fixed seed gives the same quads in every run, so figures from separate runs stay
  // comparable.
  std::mt19937 rng(42);
  // Stopping 8 short of the target's edge keeps each 8x8 quad wholly inside it, so no quad is
  // clipped.
  std::uniform_real_distribution<float> pos(0.0f, float(kTarget - 8));
  g_scene.reserve(size_t(kQuads) * 6);
  for (uint32_t i = 0; i < kQuads; ++i) {
    const float x = std::floor(pos(rng)), y = std::floor(pos(rng));
    // The top byte is alpha, 0x80 or about one half, so each quad really blends with what lies
    // under it; the low 24 bits are a random colour.
    const uint32_t c = 0x80000000u | (rng() & 0xffffff);
    const V24 a{0, 0, c, x, y, 0.5f}, b{1, 0, c, x + 8, y, 0.5f}, d{0, 1, c, x, y + 8, 0.5f}, e{1, 1, c, x + 8, y + 8, 0.5f};
    // Two triangles share the diagonal b-d and wind the same way: a, b, d and then b, e, d.
    g_scene.insert(g_scene.end(), {a, b, d, b, e, d});
  }
  // A checkerboard of single texels: adding the row number i / 16 shifts each row by one. Texel 0
  // gives 0 (grey), texel 1 gives 1 (white), and texel 16, which starts row 1, gives 17 (white).
  for (uint32_t i = 0; i < g_texels.size(); ++i) g_texels[i] = ((i + i / 16) & 1) ? 0xffffffffu : 0xff808080u;
  // Pixels (y down) to clip space, as the engine's row-major matrix.
  bench_common::PixelMatrix(g_matrix, kTarget);
}

// ---------------------------------------------------------------------------
struct LayerRig {
  gpu::Device* dev = nullptr;
  gpu::Context* ctx = nullptr;
  gpu::Buffer* ring = nullptr;
  gpu::ShaderResourceView* srv = nullptr;
  // The write position carries over from one Frame to the next, even when the batch size changes,
  // so a frame need not begin with a discard.
  uint32_t offset = 0;
  std::string error;

  // Creates and binds everything that stays the same between draws, leaving Frame only the ring,
  // the texture view and the draw. Stops at the first failure, with the reason in error.
  bool Init() {
    using namespace gpu;
    if (Failed(CreateDevice(DriverType::Hardware, nullptr, 0, &dev, nullptr, &ctx))) return Fail("CreateDevice");
    ShaderBlob vs, ps;
    vs.constantBuffers = {{"Matrices", 0, 64}};
    vs.variables = {{"wvp", 0, 0, 64, kBlobFloat, 4, 4, 0}};
    vs.inputs = {{"POSITION", 0}, {"COLOR", 0}, {"TEXCOORD", 0}};
    vs.source = kTexturedVS;
    ps.samplers = {{"tex", 0}};
    ps.source = kTexturedPS;
    // The blobs have to outlive shader creation: the input layout below is made from the vertex
    // shader's blob as well.
    auto vsb = vs.Write(), psb = ps.Write();
    VertexShader* v = nullptr;
    PixelShader* p = nullptr;
    if (Failed(dev->CreateVertexShader(vsb.data(), vsb.size(), &v))) return Fail("CreateVertexShader");
    if (Failed(dev->CreatePixelShader(psb.data(), psb.size(), &p))) return Fail("CreatePixelShader");
    const InputElementDesc layout[] = {{"TEXCOORD", 0, Format::R32G32Float, 0, 0},
                                       {"COLOR", 0, Format::R8G8B8A8Unorm, 0, 8},
                                       {"POSITION", 0, Format::R32G32B32Float, 0, 12}};
    InputLayout* il = nullptr;
    if (Failed(dev->CreateInputLayout(layout, 3, vsb.data(), vsb.size(), &il))) return Fail("CreateInputLayout");
    BufferDesc bd;
    bd.byteWidth = kRing;
    bd.usage = Usage::Dynamic;
    bd.bindFlags = kBindVertexBuffer;
    bd.cpuAccessFlags = kCpuAccessWrite;
    if (Failed(dev->CreateBuffer(&bd, nullptr, &ring))) return Fail("CreateBuffer");
    BufferDesc cd;
    cd.byteWidth = 64;
    cd.bindFlags = kBindConstantBuffer;
    SubresourceData init{g_matrix, 0, 0};
    Buffer* cb = nullptr;
    if (Failed(dev->CreateBuffer(&cd, &init, &cb))) return Fail("CreateBuffer (constants)");
    Texture2DDesc td;
    td.width = td.height = 16;
    td.format = Format::R8G8B8A8Unorm;
    td.bindFlags = kBindShaderResource;
    // The row pitch is 16 texels * 4 bytes = 64.
    SubresourceData ti{g_texels.data(), 64, 0};
    Texture2D* tex = nullptr;
    if (Failed(dev->CreateTexture2D(&td, &ti, &tex))) return Fail("CreateTexture2D");
    if (Failed(dev->CreateShaderResourceView(tex, nullptr, &srv))) return Fail("CreateShaderResourceView");
    // The description is reused for the render target: the format carries over, while size and
    // bind flags are replaced.
    td.width = td.height = kTarget;
    td.bindFlags = kBindRenderTarget;
    Texture2D* rt = nullptr;
    RenderTargetView* rtv = nullptr;
    if (Failed(dev->CreateTexture2D(&td, nullptr, &rt)) || Failed(dev->CreateRenderTargetView(rt, nullptr, &rtv)))
      return Fail("render target");
    BlendDesc bl;
    bl.renderTarget[0].blendEnable = true;
    bl.renderTarget[0].srcBlend = bl.renderTarget[0].srcBlendAlpha = Blend::SrcAlpha;
    bl.renderTarget[0].destBlend = bl.renderTarget[0].destBlendAlpha = Blend::InvSrcAlpha;
    BlendState* bs = nullptr;
    // All quads lie at z 0.5 and blend in submission order, so depth testing has no part in the
    // picture.
    DepthStencilDesc dd;
    dd.depthEnable = false;
    DepthStencilState* ds = nullptr;
    RasterizerDesc rd;
    rd.cullMode = CullMode::None;
    RasterizerState* rs = nullptr;
    SamplerDesc sd;
    SamplerState* ss = nullptr;
    if (Failed(dev->CreateBlendState(&bl, &bs)) || Failed(dev->CreateDepthStencilState(&dd, &ds)) ||
        Failed(dev->CreateRasterizerState(&rd, &rs)) || Failed(dev->CreateSamplerState(&sd, &ss)))
      return Fail("states");
    ctx->OMSetRenderTargets(1, &rtv, nullptr);
    Viewport vp;
    vp.width = vp.height = float(kTarget);
    ctx->RSSetViewports(1, &vp);
    ctx->OMSetBlendState(bs, nullptr, 0xffffffffu);
    ctx->OMSetDepthStencilState(ds, 0);
    ctx->RSSetState(rs);
    ctx->VSSetShader(v);
    ctx->PSSetShader(p);
    ctx->IASetInputLayout(il);
    ctx->VSSetConstantBuffers(0, 1, &cb);
    ctx->PSSetSamplers(0, 1, &ss);
    ctx->IASetPrimitiveTopology(Topology::TriangleList);
    // The context holds what is bound; the rig keeps the ring and the view.
    for (Unknown* u : std::initializer_list<Unknown*>{v, p, il, cb, tex, rt, rtv, bs, ds, rs, ss}) u->Release();
    return true;
  }
  // Returns false so that Init can fail in one statement. The device's message is added only when
  // there is a device, since CreateDevice itself may be what failed.
  bool Fail(const char* what) {
    error = std::string(what) + " failed" + (dev ? std::string(": ") + dev->GetLastMessage() : std::string());
    return false;
  }

  // quadsPerBatch must divide kQuads, or the last copy would read past the end of g_scene, and
  // must be at most 4096, or a batch would not fit the ring even from offset 0.
  void Frame(uint32_t quadsPerBatch) {
    const uint32_t verts = quadsPerBatch * 6, bytes = verts * kStride;
    for (uint32_t q = 0; q < kQuads; q += quadsPerBatch) {
      // With batches of 1000 the offsets run 0, 144000, 288000, 432000; at 576000 another batch
      // would end at 720000, past 589824, so writing starts again at 0.
      if (offset + bytes > kRing) offset = 0;
      gpu::MappedSubresource m;
      // Offset 0 means a fresh start, so the old contents may be dropped. At any other offset the
      // bytes ahead have not been written since the last discard, so earlier draws still in flight
      // are not disturbed.
      ctx->Map(ring, 0, offset == 0 ? gpu::MapType::WriteDiscard : gpu::MapType::WriteNoOverwrite, 0, &m);
      std::memcpy(static_cast<uint8_t*>(m.data) + offset, g_scene.data() + size_t(q) * 6, bytes);
      ctx->UnmapWritten(ring, offset, bytes);
      const uint32_t stride = kStride;
      // The batch's position goes in as the buffer offset, which is why Draw starts at vertex 0.
      // The offset may move on only after the draw.
      ctx->IASetVertexBuffers(0, 1, &ring, &stride, &offset);
      ctx->PSSetShaderResources(0, 1, &srv);
      ctx->Draw(verts, 0);
      offset += bytes;
    }
    // Waiting here makes the frame's time cover the drawing itself and not just the submission,
    // matching glFinish in the plain rig.
    gpu::WaitForGpu(dev);
  }
};

// ---------------------------------------------------------------------------
struct PlainGLRig : bench_common::PlainGLContext {
  GLuint vbo = 0, vao = 0;
  uint32_t offset = 0;

  bool Init() {
    if (!Open()) return false;
    const GLuint p = UseProgram(kTexturedVS, kTexturedPS, {"in_Position", "in_Colour", "in_TexCoord"});
    if (p == 0) return false;
    glUniform1i(glGetUniformLocation(p, "tex"), 0);
    BindMatrices(g_matrix);
    if (!BindTarget(kTarget)) return false;
    GLuint tex, sampler;
    glGenTextures(1, &tex);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, tex);
    // The texture has one level but the sampler's minifying filter uses mipmaps. Without this
    // limit GL would treat the texture as incomplete and not sample the image.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, g_texels.data());
    glGenSamplers(1, &sampler);
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Unit 0 ties three things together: the "tex" uniform, the active texture and this sampler.
    glBindSampler(0, sampler);
    bench_common::NewVertexArray(&vao, &vbo, kRing, nullptr, GL_DYNAMIC_DRAW);
    bench_common::TexturedLayout(kStride);
    return Ready();
  }
  void Frame(uint32_t quadsPerBatch) {
    // The layer may have drawn last on its own context, and GL calls go to whichever context is
    // current.
    MakeCurrent();
    const uint32_t bytes = quadsPerBatch * 6 * kStride;
    for (uint32_t q = 0; q < kQuads; q += quadsPerBatch)
      bench_common::DrawThroughRing(kRing, &offset, g_scene.data() + size_t(q) * 6, bytes, kStride);
    glFinish();
  }
};

LayerRig g_layer;
PlainGLRig g_plain;

void BM_Layer(benchmark::State& state) {
  // One Frame issues kQuads / batch draws: 100 for batches of 1000, 1000 for batches of 100. The
  // smaller batch therefore weighs the cost per call more heavily.
  const uint32_t batch = uint32_t(state.range(0));
  for (auto _ : state) g_layer.Frame(batch);
  state.SetItemsProcessed(int64_t(state.iterations()) * kQuads);
  state.counters["draws"] = double(g_layer.ctx->DrawCallCount());
}
void BM_PlainGL(benchmark::State& state) {
  const uint32_t batch = uint32_t(state.range(0));
  for (auto _ : state) g_plain.Frame(batch);
  state.SetItemsProcessed(int64_t(state.iterations()) * kQuads);
}
// Alternated so that both see the same machine state.
BENCHMARK(BM_PlainGL)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
// UseRealTime measures wall time and also adds "/real_time" to the benchmark's name, which main
// relies on when it looks results up.
BENCHMARK(BM_Layer)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainGL)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Layer)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

// Frames of the two alternated (the order swapped every frame), so that a change
// of machine load hits both alike; returns the ratio of the median frame times.
double AlternatingRatio(uint32_t batch, int frames, double* layerMs, double* plainMs) {
  bench_common::AlternatedMedians(frames, [batch] { g_layer.Frame(batch); }, [batch] { g_plain.Frame(batch); },
                                  layerMs, plainMs);
  // Reads the medians the call above has just stored; a plain time of zero gives 0.0 instead of a
  // division by zero.
  return *plainMs > 0 ? *layerMs / *plainMs : 0.0;
}

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // The base call keeps the normal console output. Aggregates and failed runs are left out of the
  // map, and a repeated run overwrites the earlier time under the same name.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration && !r.error_occurred) times[r.benchmark_name()] = r.GetAdjustedRealTime();
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  if (!bench_common::StartOffscreenBenchmark(&argc, argv)) return 1;
  MakeScene();
  // Both rigs need the scene's matrix and texels, so MakeScene comes first.
  if (!bench_common::InitRig(g_layer, "layer") || !bench_common::InitRig(g_plain, "plain GL")) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* batch : {"1000", "100"}) {
    // The keys must match the registered names exactly, for example "BM_Layer/1000/real_time". If
    // a filter left either benchmark out, its ratio is simply not printed.
    auto l = reporter.times.find(std::string("BM_Layer/") + batch + "/real_time");
    auto p = reporter.times.find(std::string("BM_PlainGL/") + batch + "/real_time");
    if (l != reporter.times.end() && p != reporter.times.end() && p->second > 0)
      std::printf("benchmark runs: layer / plain OpenGL, batches of %s: %.3fx\n", batch, l->second / p->second);
  }
  // Only the variable's presence counts here, so any value, even 0, selects the short run.
  const int frames = std::getenv("SPD_BENCH_SMOKE") ? 2 : 40;
  for (uint32_t batch : {1000u, 100u}) {
    double lm = 0, pm = 0;
    const double r = AlternatingRatio(batch, frames, &lm, &pm);
    std::printf("layer / plain OpenGL, %u textured quads in batches of %u (median of %d alternated frames): "
                "%.2f ms / %.2f ms = %.3fx (goal <= 1.2x)\n",
                kQuads, batch, frames, lm, pm, r);
  }
  benchmark::Shutdown();
  return 0;
}
