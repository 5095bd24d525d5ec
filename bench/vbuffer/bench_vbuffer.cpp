// A script vertex buffer of 1,048,576 vertices (position_3d + colour, 16 bytes,
// small triangles over a 512x512 target) submitted every frame, against the same
// vertices drawn with plain OpenGL in the same run.
//
// Submitted: vertex_submit of the unfrozen buffer: the vertices are copied into the
// vertex batch in the largest pieces it takes (16383 vertices), each piece into the
// batch's ring of device buffers and drawn with the built-in shader pair. The
// reference copies the same pieces from the same memory into a ring buffer of the
// same size (mapped with invalidation when it wraps, unsynchronised otherwise) and
// draws them as triangle lists with an equivalent shader pair.
// Frozen: vertex_submit of the frozen buffer (one draw from a device buffer)
// against one draw from a static GL buffer holding the same vertices.
// Both blend; glFinish ends every frame. The ratios printed are renderer / plain GL
// (goal: within 1.2).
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
#include <random>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Graphics/Graphics_Draw.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_FunctionsM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/StateManagerM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexBufferM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexFormatM.h"
#include "bench/common/plain_gl.h"
#include "bench/common/ratio_reporter.h"
#include "drivers/gpu/gpu.h"

namespace {

constexpr uint32_t kVertices = 1u << 20, kTarget = 512, kStride = 16, kRing = 0x90000;
constexpr uint32_t kPiece = 16383;  // what the batch takes of a 16-byte triangle list at once

struct V {
  float x, y, z;
  uint32_t colour;
};
std::vector<V> g_vertices;

void MakeVertices() {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> pos(0.0f, float(kTarget - 4));
  g_vertices.resize(kVertices);
  for (uint32_t i = 0; i < kVertices; i += 3) {
    const float x = pos(rng), y = pos(rng);
    const uint32_t c = (rng() & 0xFFFFFF) | 0xFF000000u;
    const V tri[3] = {{x, y, 0, c}, {x + 3, y, 0, c}, {x, y + 3, 0, c}};
    for (uint32_t k = 0; k < 3 && i + k < kVertices; ++k) g_vertices[i + k] = tri[k];
  }
}

struct RendererRig {
  std::string error;
  int32_t buffer = -1, frozen = -1;
  bool Init() {
    if (!GR_D3D_Init(nullptr, kTarget, kTarget, 0)) return (error = "GR_D3D_Init", false);
    VertexFormat_Begin();
    VertexFormat_Add("vertex_format_add_position_3d", 3, 1);
    VertexFormat_Add("vertex_format_add_colour", 5, 2);
    const uint32_t format = static_cast<uint32_t>(VertexFormat_End());
    // Written through the validating writers, as a script would.
    for (int32_t* b : {&buffer, &frozen}) {
      *b = VertexBuffer_Create(32768);
      VertexBuffer_Begin(*b, format);
      for (const V& v : g_vertices) {
        VertexBuffer_Write("vertex_position_3d", *b, 1, 3, &v.x, 12);
        VertexBuffer_Write("vertex_colour", *b, 2, 5, &v.colour, 4);
      }
      VertexBuffer_End(*b);
    }
    VertexBuffer_Freeze(VertexBuffer_Get(frozen));
    return VertexBuffer_Get(buffer)->vertexCount == int32_t(kVertices) || (error = "vertex count", false);
  }
  void Frame(int32_t which) {
    g_RenderStateManager.ForceApplyAll();
    Start_Frame();
    VertexBuffer_Submit(which, kPrimTriangleList, nullptr, 0, -1);
    GR_D3D_EndScene();
    gpu::WaitForGpu(GR_D3D_Device);
  }
};

const char kVS[] = R"(#version 330 core
layout(std140) uniform Matrices { mat4 wvp; } m;
in vec3 in_Position;
in vec4 in_Colour;
out vec4 v_Colour;
void main() {
  gl_Position = m.wvp * vec4(in_Position, 1.0);
  v_Colour = in_Colour;
}
)";
const char kPS[] = R"(#version 330 core
in vec4 v_Colour;
out vec4 o_Colour;
void main() { o_Colour = v_Colour; }
)";

struct PlainGLRig : bench_common::PlainGLContext {
  GLuint ring = 0, still = 0, ringVao = 0, stillVao = 0;
  uint32_t offset = 0;

  static void Layout() {
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, kStride, nullptr);
    glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, kStride, reinterpret_cast<void*>(12));
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
  }
  bool Init() {
    if (!Open()) return false;
    if (UseProgram(kVS, kPS, {"in_Position", "in_Colour"}) == 0) return false;
    float m[16];
    bench_common::PixelMatrix(m, kTarget);
    BindMatrices(m);
    if (!BindTarget(kTarget)) return false;
    bench_common::NewVertexArray(&ringVao, &ring, kRing, nullptr, GL_DYNAMIC_DRAW);
    Layout();
    bench_common::NewVertexArray(&stillVao, &still, GLsizeiptr(g_vertices.size() * sizeof(V)), g_vertices.data(),
                                 GL_STATIC_DRAW);
    Layout();
    return Ready();
  }
  void Frame() {
    MakeCurrent();
    glBindVertexArray(ringVao);
    glBindBuffer(GL_ARRAY_BUFFER, ring);
    for (uint32_t first = 0; first < kVertices; first += kPiece) {
      const uint32_t n = std::min(kPiece, kVertices - first);
      bench_common::DrawThroughRing(kRing, &offset, &g_vertices[first], n * kStride, kStride);
    }
    glFinish();
  }
  void FrozenFrame() {
    MakeCurrent();
    glBindVertexArray(stillVao);
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(kVertices));
    glFinish();
  }
};

RendererRig g_renderer;
PlainGLRig g_plain;

void BM_VertexSubmit(benchmark::State& state) {
  for (auto _ : state) g_renderer.Frame(g_renderer.buffer);
  state.SetItemsProcessed(int64_t(state.iterations()) * kVertices);
}
void BM_PlainGL(benchmark::State& state) {
  for (auto _ : state) g_plain.Frame();
  state.SetItemsProcessed(int64_t(state.iterations()) * kVertices);
}
void BM_FrozenSubmit(benchmark::State& state) {
  for (auto _ : state) g_renderer.Frame(g_renderer.frozen);
  state.SetItemsProcessed(int64_t(state.iterations()) * kVertices);
}
void BM_PlainGLStatic(benchmark::State& state) {
  for (auto _ : state) g_plain.FrozenFrame();
  state.SetItemsProcessed(int64_t(state.iterations()) * kVertices);
}
BENCHMARK(BM_PlainGL)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VertexSubmit)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainGLStatic)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrozenSubmit)->Unit(benchmark::kMillisecond)->UseRealTime();

// The alternated frames' medians and their ratio, printed.
template <class A, class B>
void Alternate(const char* what, int frames, A ours, B reference) {
  double om = 0, rm = 0;
  bench_common::AlternatedMedians(frames, ours, reference, &om, &rm);
  std::printf("%s (median of %d alternated frames): %.2f ms / %.2f ms = %.3fx (goal <= 1.2x)\n", what, frames, om, rm,
              rm > 0 ? om / rm : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
  if (!bench_common::StartOffscreenBenchmark(&argc, argv)) return 1;
  MakeVertices();
  if (!bench_common::InitRig(g_renderer, "renderer") || !bench_common::InitRig(g_plain, "plain GL")) return 1;
  g_renderer.Frame(g_renderer.buffer);
  g_renderer.Frame(g_renderer.frozen);
  bench_common::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double ratio = 0;
  if (reporter.Ratio("BM_VertexSubmit/real_time", "BM_PlainGL/real_time", &ratio))
    std::printf("benchmark runs: vertex_submit / plain OpenGL: %.3fx\n", ratio);
  if (reporter.Ratio("BM_FrozenSubmit/real_time", "BM_PlainGLStatic/real_time", &ratio))
    std::printf("benchmark runs: frozen vertex_submit / plain OpenGL static buffer: %.3fx\n", ratio);
  const int frames = std::getenv("SPD_BENCH_SMOKE") ? 2 : 20;
  Alternate("vertex_submit of 1M vertices / plain OpenGL", frames, [] { g_renderer.Frame(g_renderer.buffer); },
            [] { g_plain.Frame(); });
  Alternate("frozen vertex_submit of 1M vertices / plain OpenGL static buffer", frames,
            [] { g_renderer.Frame(g_renderer.frozen); }, [] { g_plain.FrozenFrame(); });
  VertexBuffer_FreeAll();
  GR_D3D_End();
  benchmark::Shutdown();
  return 0;
}
