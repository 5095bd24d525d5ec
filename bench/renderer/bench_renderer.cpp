// 100,000 draw_rectangle calls a frame through the renderer's vertex batch against
// the same rectangles drawn with plain OpenGL, in the same run.
//
// The renderer: GR_Draw_SetColor and GR_Draw_Rectangle (filled, 8x8 pixels, one of
// 256 colours each) per rectangle into a 512x512 frame target, the batch submitted
// whenever it is full, glFinish at the end. The reference: a GL context of its
// own, the same six 24-byte vertices per rectangle written into a system-memory
// block of the batch's size, each full block copied into a ring buffer (mapped
// with invalidation when it wraps, unsynchronised otherwise) and drawn as a
// triangle list with an equivalent shader pair, glFinish at the end. Both blend.
// The ratio printed at the end is renderer time / plain GL time (goal: within
// 1.3). It also checks that a frame allocates nothing once the batch memory and the
// ring have grown: the batch memory, its size and the ring's buffer count must be
// the same after the measured frames.
//
// Runs on SDL's offscreen driver (set when SDL_VIDEODRIVER is unset).
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Graphics/Graphics_Draw.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_FunctionsM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/StateManagerM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "bench/common/plain_gl.h"
#include "bench/common/ratio_reporter.h"
#include "drivers/gpu/gpu.h"

namespace {

constexpr uint32_t kRects = 100000, kTarget = 512, kRing = 0x90000, kStride = 24;
constexpr uint32_t kBatchVerts = 524288 / kStride / 6 * 6;  // what the renderer's batch holds once grown

struct Rect {
  float x, y;
  uint32_t colour;
};
std::vector<Rect> g_rects;

void MakeScene() {
  std::mt19937 rng(42);
  std::uniform_real_distribution<float> pos(0.0f, float(kTarget - 8));
  g_rects.resize(kRects);
  for (Rect& r : g_rects) {
    r.x = std::floor(pos(rng));
    r.y = std::floor(pos(rng));
    r.colour = rng() & 0xFFFFFF;
  }
}

// ---------------------------------------------------------------------------
struct RendererRig {
  std::string error;
  bool Init() {
    if (!GR_D3D_Init(nullptr, kTarget, kTarget, 0)) return (error = "GR_D3D_Init", false);
    GR_Draw_InitCircleTables();
    return true;
  }
  void Frame() {
    g_RenderStateManager.ForceApplyAll();
    Start_Frame();
    for (const Rect& r : g_rects) {
      GR_Draw_SetColor(r.colour);
      GR_Draw_Rectangle(r.x, r.y, r.x + 7, r.y + 7, false);
    }
    GR_D3D_EndScene();
    gpu::WaitForGpu(GR_D3D_Device);
  }
};

// ---------------------------------------------------------------------------
struct PlainGLRig : bench_common::PlainGLContext {
  GLuint vbo = 0, vao = 0;
  uint32_t offset = 0;
  std::vector<uint8_t> block;  // the system-memory batch

  bool Init() {
    block.resize(size_t(kBatchVerts) * kStride);
    if (!Open()) return false;
    const GLuint p = UseProgram(bench_common::kTexturedVS, bench_common::kTexturedPS,
                                {"in_Position", "in_Colour", "in_TexCoord"});
    if (p == 0) return false;
    glUniform1i(glGetUniformLocation(p, "tex"), 0);
    float m[16];
    bench_common::PixelMatrix(m, kTarget);
    BindMatrices(m);
    if (!BindTarget(kTarget)) return false;
    const uint32_t white = 0xFFFFFFFFu;
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    bench_common::NewVertexArray(&vao, &vbo, kRing, nullptr, GL_DYNAMIC_DRAW);
    bench_common::TexturedLayout(kStride);
    return Ready();
  }
  void Submit(uint32_t verts) { bench_common::DrawThroughRing(kRing, &offset, block.data(), verts * kStride, kStride); }
  void Frame() {
    MakeCurrent();
    struct V {
      float u, v;
      uint32_t c;
      float x, y, z;
    };
    V* out = reinterpret_cast<V*>(block.data());
    uint32_t n = 0;
    for (const Rect& r : g_rects) {
      if (n + 6 > kBatchVerts) {
        Submit(n);
        n = 0;
      }
      const uint32_t c = r.colour | 0xFF000000u;
      const float x1 = r.x, y1 = r.y, x2 = r.x + 8.01f, y2 = r.y + 8.01f;
      V* v = out + n;
      v[0] = V{0, 0, c, x1, y1, 0};
      v[1] = V{0, 0, c, x2, y1, 0};
      v[2] = V{0, 0, c, x2, y2, 0};
      v[3] = V{0, 0, c, x2, y2, 0};
      v[4] = V{0, 0, c, x1, y2, 0};
      v[5] = V{0, 0, c, x1, y1, 0};
      n += 6;
    }
    if (n > 0) Submit(n);
    glFinish();
  }
};

RendererRig g_renderer;
PlainGLRig g_plain;

void BM_Renderer(benchmark::State& state) {
  for (auto _ : state) g_renderer.Frame();
  state.SetItemsProcessed(int64_t(state.iterations()) * kRects);
}
void BM_PlainGL(benchmark::State& state) {
  for (auto _ : state) g_plain.Frame();
  state.SetItemsProcessed(int64_t(state.iterations()) * kRects);
}
BENCHMARK(BM_PlainGL)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Renderer)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (!bench_common::StartOffscreenBenchmark(&argc, argv)) return 1;
  MakeScene();
  if (!bench_common::InitRig(g_renderer, "renderer") || !bench_common::InitRig(g_plain, "plain GL")) return 1;
  // Two frames grow the batch memory and the ring; after that a frame allocates nothing.
  g_renderer.Frame();
  g_renderer.Frame();
  const uint8_t* memory = g_VertexBatch.memory;
  const int32_t bytes = g_VertexBatch.bytes, rings = g_VertexBatchStats.ringBuffers;

  bench_common::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double ratio = 0;
  if (reporter.Ratio("BM_Renderer/real_time", "BM_PlainGL/real_time", &ratio))
    std::printf("benchmark runs: renderer / plain OpenGL: %.3fx\n", ratio);

  // Frames of the two alternated (the order swapped every frame), so that a change of
  // machine load hits both alike.
  const int frames = std::getenv("SPD_BENCH_SMOKE") ? 2 : 30;
  double rm = 0, pm = 0;
  bench_common::AlternatedMedians(frames, [] { g_renderer.Frame(); }, [] { g_plain.Frame(); }, &rm, &pm);
  std::printf("renderer / plain OpenGL, %u draw_rectangle calls a frame (median of %d alternated frames): "
              "%.2f ms / %.2f ms = %.3fx (goal <= 1.3x)\n",
              kRects, frames, rm, pm, pm > 0 ? rm / pm : 0.0);
  const bool still = g_VertexBatch.memory == memory && g_VertexBatch.bytes == bytes &&
                     g_VertexBatchStats.ringBuffers == rings;
  std::printf("batch memory %d bytes, %d ring buffer(s): %s after the measured frames\n", bytes, rings,
              still ? "unchanged" : "CHANGED");
  GR_D3D_End();
  benchmark::Shutdown();
  return still ? 0 : 1;
}
