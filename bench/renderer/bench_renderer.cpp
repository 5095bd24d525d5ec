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
    glFinish();  // the layer's context is current after its last call
  }
};

// ---------------------------------------------------------------------------
const char kVS[] = R"(#version 330 core
layout(std140) uniform Matrices { mat4 wvp; } m;
in vec3 in_Position;
in vec4 in_Colour;
in vec2 in_TexCoord;
out vec4 v_Colour;
out vec2 v_TexCoord;
void main() {
  gl_Position = m.wvp * vec4(in_Position, 1.0);
  v_Colour = in_Colour;
  v_TexCoord = in_TexCoord;
}
)";
const char kPS[] = R"(#version 330 core
uniform sampler2D tex;
in vec4 v_Colour;
in vec2 v_TexCoord;
out vec4 o_Colour;
void main() { o_Colour = texture(tex, v_TexCoord) * v_Colour; }
)";

struct PlainGLRig {
  SDL_Window* window = nullptr;
  SDL_GLContext gl = nullptr;
  GLuint vbo = 0;
  uint32_t offset = 0;
  std::vector<uint8_t> block;  // the system-memory batch
  std::string error;

  GLuint Compile(GLenum type, const char* src) {
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) error = "compile failed";
    return s;
  }
  bool Init() {
    block.resize(size_t(kBatchVerts) * kStride);
    gpu::PrepareWindowAttributes();
    window = SDL_CreateWindow("plain gl", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window) return (error = SDL_GetError(), false);
    gl = SDL_GL_CreateContext(window);
    if (!gl) return (error = SDL_GetError(), false);
    SDL_GL_MakeCurrent(window, gl);
    GLuint p = glCreateProgram();
    glAttachShader(p, Compile(GL_VERTEX_SHADER, kVS));
    glAttachShader(p, Compile(GL_FRAGMENT_SHADER, kPS));
    glBindAttribLocation(p, 0, "in_Position");
    glBindAttribLocation(p, 1, "in_Colour");
    glBindAttribLocation(p, 2, "in_TexCoord");
    glLinkProgram(p);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) return (error = "link failed", false);
    glUseProgram(p);
    glUniformBlockBinding(p, glGetUniformBlockIndex(p, "Matrices"), 0);
    glUniform1i(glGetUniformLocation(p, "tex"), 0);
    // Pixels (y down) to clip space, as a row-major matrix read column-major.
    float m[16] = {};
    m[0] = 2.0f / kTarget;
    m[5] = -2.0f / kTarget;
    m[10] = 1.0f;
    m[12] = -1.0f;
    m[13] = 1.0f;
    m[15] = 1.0f;
    GLuint ubo = 0;
    glGenBuffers(1, &ubo);
    glBindBuffer(GL_UNIFORM_BUFFER, ubo);
    glBufferData(GL_UNIFORM_BUFFER, 64, m, GL_STATIC_DRAW);
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, ubo);
    const uint32_t white = 0xFFFFFFFFu;
    GLuint tex = 0, rt = 0, fbo = 0, vao = 0;
    glGenTextures(1, &tex);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glGenTextures(1, &rt);
    glBindTexture(GL_TEXTURE_2D, rt);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kTarget, kTarget, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, tex);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, rt, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return (error = "fbo", false);
    glViewport(0, 0, kTarget, kTarget);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, kRing, nullptr, GL_DYNAMIC_DRAW);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, kStride, reinterpret_cast<void*>(12));
    glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, kStride, reinterpret_cast<void*>(8));
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, kStride, reinterpret_cast<void*>(0));
    for (GLuint i = 0; i < 3; ++i) glEnableVertexAttribArray(i);
    return glGetError() == GL_NO_ERROR || (error = "gl error", false);
  }
  void Submit(uint32_t verts) {
    const uint32_t bytes = verts * kStride;
    if (offset + bytes > kRing) offset = 0;
    void* p = glMapBufferRange(GL_ARRAY_BUFFER, 0, kRing,
                               GL_MAP_WRITE_BIT | (offset == 0 ? GL_MAP_INVALIDATE_BUFFER_BIT : GL_MAP_UNSYNCHRONIZED_BIT));
    std::memcpy(static_cast<uint8_t*>(p) + offset, block.data(), bytes);
    glUnmapBuffer(GL_ARRAY_BUFFER);
    glDrawArrays(GL_TRIANGLES, GLint(offset / kStride), GLsizei(verts));
    offset += bytes;
  }
  void Frame() {
    SDL_GL_MakeCurrent(window, gl);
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

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  benchmark::Initialize(&argc, argv);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
    return 1;
  }
  MakeScene();
  if (!g_renderer.Init()) {
    std::fprintf(stderr, "renderer: %s\n", g_renderer.error.c_str());
    return 1;
  }
  if (!g_plain.Init()) {
    std::fprintf(stderr, "plain GL: %s\n", g_plain.error.c_str());
    return 1;
  }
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
  std::vector<double> tr, tp;
  using clock = std::chrono::steady_clock;
  for (int i = 0; i < frames; ++i)
    for (int k = 0; k < 2; ++k) {
      const bool rendererNow = (k == 0) == (i % 2 == 0);
      const auto t0 = clock::now();
      if (rendererNow) g_renderer.Frame();
      else g_plain.Frame();
      (rendererNow ? tr : tp).push_back(std::chrono::duration<double, std::milli>(clock::now() - t0).count());
    }
  const double rm = Median(tr), pm = Median(tp);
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
