// The game's two blur layer effects on a 1920x1080 target against the same passes
// drawn with plain OpenGL, in the same run.
//
// The effects: the structs their constructors make, their layer_begin and
// layer_end called as the room draw calls them in the Draw event (the game code
// computing through the runtime's values, the built-ins called through the link
// table, the runner's surfaces, cameras, shaders and vertex batch), glFinish at
// the end. Gaussian blur with its defaults: two levels (960x540, 480x270), eight
// horizontal and vertical pass pairs each, the last level written over the target
// at full intensity. Recursive blur with its defaults over the whole target: a
// copy into a full-size surface, five passes with growing radii, the composite.
//
// The reference: a GL context of its own, the same textures and sizes, frame
// buffers made once, one full-viewport quad, shaders with the same kernels (plain
// uniforms in place of the runner's blocks) and the same blending; glFinish at
// the end. The ratios printed at the end are effect time / plain GL time (goal:
// within 1.5).
//
// Runs on SDL's offscreen driver (set when SDL_VIDEODRIVER is unset).
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Graphics/Graphics_Draw.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_FunctionsM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/StateManagerM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "bench/common/plain_gl.h"
#include "DU_Vodire/Platform/ObjectRefs.h"
#include "bench/common/ratio_reporter.h"
#include "tests/game/framework/blur/blur_setup.h"

namespace {

// Both sizes divide by four without a remainder, so the half and quarter levels are exact and each
// level texel covers a whole 2x2 block of the one above.
constexpr int32_t kW = 1920, kH = 1080;

// ---------------------------------------------------------------- the effects

struct EffectRig {
  // Names the first step that failed when Init returns false; empty otherwise.
  std::string error;
  std::unique_ptr<GameData> data;
  // Negative until Init has created the surface, and negative again if that creation fails.
  int32_t target = -1;
  EffectInstance* gaussian = nullptr;
  EffectInstance* recursive = nullptr;

  // The order matters: the device has to exist before the surface, and the game code has to be
  // linked and loaded before MakeEffect can build its structs. Each failing exit uses the comma
  // operator to store the message and still yield false.
  bool Init() {
    if (!GR_D3D_Init(nullptr, 64, 64, 0)) return (error = "GR_D3D_Init", false);
    GR_Draw_InitCircleTables();
    error = blurtest::LinkGameOnce();
    // Loading is tried only after a successful link, so a link error is not overwritten.
    if (error.empty()) error = blurtest::LoadBlurEffects(&data);
    if (!error.empty()) return false;
    Start_Frame();
    target = GR_Surface_Create(kW, kH, -1, 6);
    if (target < 0) return (error = "surface_create", false);
    // Bars of colour to blur.
    GR_Surface_SetTarget(0, target, -1);
    GR_Draw_ClearAlpha(0x302010, 1.0f);
    for (int i = 0; i < 24; ++i) {
      // The product is taken before the mask. For i = 4, 0x3F00FF * 5 is 0x13B04FB, and the mask
      // cuts it to the 24-bit colour 0x3B04FB.
      const uint32_t c = 0x3F00FF * static_cast<uint32_t>(i + 1) & 0xFFFFFF;
      // Bars 40 pixels wide start every 80, so 24 of them span the 1920 pixels; the last runs from
      // 1840 to 1880.
      const float x = static_cast<float>(i * 80);
      GR_Draw_RectangleColor(x, 100, x + 40, 980, c, c, c, c, false);
    }
    // Submits the batched bars while the surface is still the bound target.
    GR_D3D_FlushBatch();
    GR_Surface_ResetTarget();
    gaussian = blurtest::MakeEffect("_effect_gaussian_blur", false);
    recursive = blurtest::MakeEffect("_effect_recursive_blur", false);
    if (gaussian == nullptr || recursive == nullptr) return (error = "the effects were not made", false);
    // They stay alive with the collector's globals.
    GC_AddGlobalObject(gaussian);
    GC_AddGlobalObject(recursive);
    return true;
  }
  void Frame(EffectInstance* fx) {
    GR_Surface_SetTarget(0, target, -1);
    blurtest::Around(fx, "layer_begin");
    blurtest::Around(fx, "layer_end");
    GR_Surface_ResetTarget();
    GR_D3D_FlushBatch();
    // Without this wait the timer would stop once the commands were queued, and the effect could
    // not be compared with the plain passes, which end in glFinish.
    gpu::WaitForGpu(GR_D3D_Device);
  }
};

// ---------------------------------------------------------------- plain OpenGL

constexpr char kQuadVS[] = R"(#version 330 core
in vec2 in_Position;
out vec2 v_uv;
void main() {
  v_uv = in_Position * 0.5 + 0.5;
  gl_Position = vec4(in_Position, 0.0, 1.0);
}
)";
// Nine fetches along one axis. The centre weight plus twice the other four adds up to 1, so
// repeated passes keep the overall brightness.
constexpr char kBlurPS[] = R"(#version 330 core
uniform sampler2D tex;
uniform vec2 texel;
uniform vec2 direction;
in vec2 v_uv;
out vec4 o_colour;
void main() {
  const float w[5] = float[](0.2270270, 0.1945946, 0.1216216, 0.0540541, 0.0162162);
  vec2 step = direction * texel;
  vec4 sum = texture(tex, v_uv) * w[0];
  for (int i = 1; i < 5; ++i) {
    sum += texture(tex, v_uv + step * float(i)) * w[i];
    sum += texture(tex, v_uv - step * float(i)) * w[i];
  }
  o_colour = sum;
}
)";
// Only alpha is scaled by value, so with source-alpha blending it acts as the mix amount: 0 leaves
// the target's colour as it was, and 1 replaces it where the source is opaque.
constexpr char kWritePS[] = R"(#version 330 core
uniform sampler2D tex;
uniform float value;
in vec2 v_uv;
out vec4 o_colour;
void main() {
  vec4 c = texture(tex, v_uv);
  o_colour = vec4(c.rgb, c.a * clamp(value, 0.0, 1.0));
}
)";
// Averages the centre and eight points on a ring, 45 degrees apart from 22.5. A negative radius
// turns the ring by 180 degrees, which lands on the same eight points. A gamma of 0 or less counts
// as 1, but the pow calls still run.
constexpr char kRecursivePS[] = R"(#version 330 core
uniform sampler2D tex;
uniform float radius;
uniform float gamma;
uniform vec2 texel;
in vec2 v_uv;
out vec4 o_colour;
void main() {
  float g = gamma > 0.0 ? gamma : 1.0;
  vec2 r = texel * radius;
  vec4 c = texture(tex, v_uv);
  vec4 sum = vec4(pow(c.rgb, vec3(g)), c.a);
  for (int i = 0; i < 8; ++i) {
    float a = float(i) * 0.7853982 + 0.3926991;
    c = texture(tex, v_uv + r * vec2(cos(a), sin(a)));
    sum += vec4(pow(c.rgb, vec3(g)), c.a);
  }
  sum /= 9.0;
  o_colour = vec4(pow(sum.rgb, vec3(1.0 / g)), sum.a);
}
)";
constexpr char kCopyPS[] = R"(#version 330 core
uniform sampler2D tex;
in vec2 v_uv;
out vec4 o_colour;
void main() { o_colour = texture(tex, v_uv); }
)";

// A texture and the frame buffer that draws into it; w and h give the viewport when it is the
// destination.
struct Target {
  GLuint texture = 0, fbo = 0;
  int w = 0, h = 0;
};

struct PlainRig : bench_common::PlainGLContext {
  GLuint vao = 0, vbo = 0;
  GLuint blur = 0, write = 0, recursive = 0, copy = 0;
  GLuint point = 0;  // the recursive blur samples as the runner's default filter does: nearest
  // Each blur level owns two levels entries: the even one takes the horizontal result, the odd one
  // the vertical. The recursive blur alternates between ping and pong.
  Target target, levels[4], ping, pong;

  // A failed link only sets error and the program is still returned, so Init has to check error
  // once everything is built.
  GLuint Program(const char* ps) {
    GLuint p = glCreateProgram();
    glAttachShader(p, Compile(GL_VERTEX_SHADER, kQuadVS));
    glAttachShader(p, Compile(GL_FRAGMENT_SHADER, ps));
    // An attribute binding takes effect at link time, so it must come before glLinkProgram. All
    // programs then share location 0 and one vertex array.
    glBindAttribLocation(p, 0, "in_Position");
    glLinkProgram(p);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) error = "link failed";
    // glUniform1i writes to the current program, hence the switch before tex is tied to texture
    // unit 0.
    glUseProgram(p);
    glUniform1i(glGetUniformLocation(p, "tex"), 0);
    return p;
  }
  // With null pixels the storage is allocated but its contents are undefined, so such a target
  // must be drawn into before it is sampled.
  Target Make(int w, int h, const void* pixels = nullptr) {
    Target t;
    t.w = w;
    t.h = h;
    glGenTextures(1, &t.texture);
    glBindTexture(GL_TEXTURE_2D, t.texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glGenFramebuffers(1, &t.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.texture, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) error = "fbo";
    return t;
  }
  bool Init() {
    if (!Open()) return false;
    blur = Program(kBlurPS);
    write = Program(kWritePS);
    recursive = Program(kRecursivePS);
    copy = Program(kCopyPS);
    // Read as bytes on a little-endian machine, the top 0xFF is alpha. The image starts opaque,
    // which lets the final blended writes replace the colour fully.
    std::vector<uint32_t> pixels(static_cast<size_t>(kW) * kH, 0xFF102030u);
    for (int i = 0; i < 24; ++i)
      for (int y = 100; y < 980; ++y)
        for (int x = i * 80; x < i * 80 + 40; ++x)
          pixels[static_cast<size_t>(y) * kW + static_cast<size_t>(x)] = 0xFF000000u | (0x3F00FFu * uint32_t(i + 1));
    target = Make(kW, kH, pixels.data());
    levels[0] = Make(kW / 2, kH / 2);
    levels[1] = Make(kW / 2, kH / 2);
    levels[2] = Make(kW / 4, kH / 4);
    levels[3] = Make(kW / 4, kH / 4);
    ping = Make(kW, kH);
    pong = Make(kW, kH);
    const float quad[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    bench_common::NewVertexArray(&vao, &vbo, sizeof quad, quad, GL_STATIC_DRAW);
    // The offset is relative to the buffer bound now, so vbo must still be bound here. The stride
    // of 8 bytes is one pair of floats.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
    glEnableVertexAttribArray(0);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glActiveTexture(GL_TEXTURE0);
    // A bound sampler object overrides the filter stored in a texture, so the same target can be
    // read linearly by one blur and by nearest texel in the other.
    glGenSamplers(1, &point);
    glSamplerParameteri(point, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glSamplerParameteri(point, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glSamplerParameteri(point, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(point, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return Ready() && error.empty();
  }
  // Uses whatever program, uniforms, sampler and blend state the caller has set, and relies on the
  // vertex array from Init staying bound. The two targets must differ, since sampling a texture
  // while drawing into it is undefined.
  void Pass(const Target& into, const Target& from) {
    glBindFramebuffer(GL_FRAMEBUFFER, into.fbo);
    glViewport(0, 0, into.w, into.h);
    glBindTexture(GL_TEXTURE_2D, from.texture);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  }
  // Reads target and writes the result back to it, so each call blurs the output of the one
  // before. The number of passes and their sizes stay the same.
  void Gaussian() {
    MakeCurrent();
    // The previous call left blending on, and the blur passes must overwrite their destination.
    glDisable(GL_BLEND);
    glUseProgram(blur);
    const GLint texel = glGetUniformLocation(blur, "texel"), direction = glGetUniformLocation(blur, "direction");
    // Carried across levels: level 0 starts from the full-size target, level 1 from the finished
    // levels[1].
    const Target* source = &target;
    // Size of the texture being sampled, rounded down to even.
    float sw = static_cast<float>(kW / 2 * 2), sh = static_cast<float>(kH / 2 * 2);
    for (int level = 0; level < 2; ++level) {
      const Target& a = levels[2 * level];
      const Target& b = levels[2 * level + 1];
      for (int pass = 0; pass < 8; ++pass) {
        glUniform2f(texel, 1.0f / sw, 1.0f / sh);
        glUniform2f(direction, 1, 0);
        Pass(a, *source);
        // The first horizontal pass reads the larger source, so its step is one source texel:
        // 1/1920 at level 0, 1/960 at level 1. From then on both textures have the level's own
        // size, and the step becomes 1/960 or 1/480.
        if (pass == 0) {
          sw = static_cast<float>(a.w);
          sh = static_cast<float>(a.h);
        }
        glUniform2f(texel, 1.0f / sw, 1.0f / sh);
        glUniform2f(direction, 0, 1);
        Pass(b, a);
        source = &b;
      }
    }
    glUseProgram(write);
    glUniform1f(glGetUniformLocation(write, "value"), 1.0f);
    glEnable(GL_BLEND);
    // Colour is mixed by source alpha, while alpha is added and clamps at 1 in the 8-bit target.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE);
    Pass(target, levels[3]);
    glFinish();
  }
  void Recursive() {
    MakeCurrent();
    glBindSampler(0, point);
    glDisable(GL_BLEND);
    glUseProgram(copy);
    // Works from a copy, so target stays untouched until the composite.
    Pass(ping, target);
    glUseProgram(recursive);
    glUniform2f(glGetUniformLocation(recursive, "texel"), 1.0f / kW, 1.0f / kH);
    glUniform1f(glGetUniformLocation(recursive, "gamma"), 0.0f);
    const GLint radius = glGetUniformLocation(recursive, "radius");
    // The fifth root of 64, about 2.297. Over the five passes the radius goes 2.30, -5.28, 12.13,
    // -27.86, 64.
    const double ratio = std::pow(64.0, 1.0 / 5);
    double r = ratio;
    Target* from = &ping;
    Target* into = &pong;
    for (int pass = 0; pass < 5; ++pass) {
      glUniform1f(radius, static_cast<float>(r));
      Pass(*into, *from);
      r *= -ratio;
      // After the swap, from is the texture just written. With five passes the result ends in
      // pong, but the composite uses from and so holds for any pass count.
      std::swap(from, into);
    }
    glUseProgram(copy);
    glEnable(GL_BLEND);
    // Source colour is added unscaled, as for premultiplied alpha; an opaque result replaces the
    // target's colour.
    glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE);
    Pass(target, *from);
    // Restores the textures' own linear filter, which Gaussian expects on unit 0.
    glBindSampler(0, 0);
    glFinish();
  }
};

// Global because benchmark functions receive only their state; main must initialise both rigs
// before any benchmark runs.
EffectRig g_effects;
PlainRig g_plain;

void BM_GaussianEffect(benchmark::State& state) {
  for (auto _ : state) g_effects.Frame(g_effects.gaussian);
}
void BM_GaussianPlainGL(benchmark::State& state) {
  for (auto _ : state) g_plain.Gaussian();
}
void BM_RecursiveEffect(benchmark::State& state) {
  for (auto _ : state) g_effects.Frame(g_effects.recursive);
}
void BM_RecursivePlainGL(benchmark::State& state) {
  for (auto _ : state) g_plain.Recursive();
}
// Wall time is used because waiting for the GPU may cost little CPU time on this thread. It also
// adds the "/real_time" suffix that main needs to look up the results.
BENCHMARK(BM_GaussianPlainGL)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GaussianEffect)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RecursivePlainGL)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RecursiveEffect)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// Exits with 1 if set-up fails or the surface count changes; missing the 1.5x goal is only
// printed.
int main(int argc, char** argv) {
  if (!bench_common::StartOffscreenBenchmark(&argc, argv)) return 1;
  if (!bench_common::InitRig(g_effects, "effects") || !bench_common::InitRig(g_plain, "plain GL")) return 1;
  // First frames make the surfaces and cameras; after that a frame only uses them.
  g_effects.Frame(g_effects.gaussian);
  g_effects.Frame(g_effects.recursive);
  // Taken after both effects have run once, so surfaces they make on first use are already
  // counted.
  const int32_t surfaces = GR_Surface_Count();

  bench_common::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* which : {"Gaussian", "Recursive"}) {
    double ratio = 0;
    // Nothing is printed when Ratio finds no pair, for example when a filter left one of the two
    // out.
    if (reporter.Ratio(std::string("BM_") + which + "Effect/real_time", std::string("BM_") + which + "PlainGL/real_time",
                       &ratio))
      std::printf("benchmark runs: %s blur effect / plain OpenGL: %.3fx\n", which, ratio);
  }
  // The variable only has to be set; its value is not looked at.
  const int frames = std::getenv("SPD_BENCH_SMOKE") ? 2 : 20;
  double em = 0, pm = 0;
  // Alternating the two contenders spreads clock or load changes over both medians instead of
  // favouring one.
  bench_common::AlternatedMedians(frames, [] { g_effects.Frame(g_effects.gaussian); }, [] { g_plain.Gaussian(); }, &em,
                                  &pm);
  std::printf("Gaussian blur, 1920x1080, 2 levels x 8 passes (median of %d alternated frames): "
              "%.2f ms / %.2f ms = %.3fx (goal <= 1.5x)\n",
              frames, em, pm, pm > 0 ? em / pm : 0.0);
  bench_common::AlternatedMedians(frames, [] { g_effects.Frame(g_effects.recursive); }, [] { g_plain.Recursive(); },
                                  &em, &pm);
  std::printf("recursive blur, 1920x1080, 5 passes (median of %d alternated frames): "
              "%.2f ms / %.2f ms = %.3fx (goal <= 1.5x)\n",
              frames, em, pm, pm > 0 ? em / pm : 0.0);
  // Compares counts, so it shows surfaces piling up or disappearing over the measured frames.
  const bool still = GR_Surface_Count() == surfaces;
  std::printf("surfaces: %d before the measured frames, %d after: %s\n", surfaces, GR_Surface_Count(),
              still ? "reused" : "CHANGED");
  benchmark::Shutdown();
  return still ? 0 : 1;
}
