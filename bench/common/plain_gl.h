// The plain OpenGL reference of the drawing benchmarks: a context of its own on a
// hidden window, a shader pair made current, a square colour target, and vertices
// streamed through a ring buffer the way a careful hand-written renderer does it.
// Also the median the benchmarks report over alternated frames.
#pragma once

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/glcorearb.h>
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "drivers/gpu/gpu.h"

namespace bench_common {

// The textured, coloured shader pair of the 24-byte vertex (u, v, colour, x, y, z).
inline constexpr char kTexturedVS[] = R"(#version 330 core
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
inline constexpr char kTexturedPS[] = R"(#version 330 core
uniform sampler2D tex;
in vec4 v_Colour;
in vec2 v_TexCoord;
out vec4 o_Colour;
void main() { o_Colour = texture(tex, v_TexCoord) * v_Colour; }
)";

// Sets SDL's offscreen driver (unless SDL_VIDEODRIVER says otherwise), reads the
// benchmark flags and starts SDL's video; false (reported) when SDL does not start.
inline bool StartOffscreenBenchmark(int* argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  benchmark::Initialize(argc, argv);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
    return false;
  }
  return true;
}

inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

// Frames of the two alternated (the order swapped every frame), so that a change of
// machine load hits both alike: the median frame times in milliseconds.
template <class A, class B>
void AlternatedMedians(int frames, A first, B second, double* firstMs, double* secondMs) {
  std::vector<double> ta, tb;
  using clock = std::chrono::steady_clock;
  for (int i = 0; i < frames; ++i)
    for (int k = 0; k < 2; ++k) {
      const bool firstNow = (k == 0) == (i % 2 == 0);
      const auto t0 = clock::now();
      if (firstNow) first();
      else second();
      (firstNow ? ta : tb).push_back(std::chrono::duration<double, std::milli>(clock::now() - t0).count());
    }
  *firstMs = Median(ta);
  *secondMs = Median(tb);
}

// Sets up one side of the comparison; false, reported as "<what>: <error>", when it fails.
template <class Rig>
bool InitRig(Rig& rig, const char* what) {
  if (rig.Init()) return true;
  std::fprintf(stderr, "%s: %s\n", what, rig.error.c_str());
  return false;
}

// Pixels (y down) to clip space for a square target, as a row-major matrix read column-major.
inline void PixelMatrix(float m[16], uint32_t size) {
  std::memset(m, 0, 16 * sizeof(float));
  m[0] = 2.0f / size;
  m[5] = -2.0f / size;
  m[10] = 1.0f;
  m[12] = -1.0f;
  m[13] = 1.0f;
  m[15] = 1.0f;
}

// The 24-byte vertex's attributes: position at 0, colour at 1, texture coordinate at 2.
inline void TexturedLayout(GLsizei stride) {
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(12));
  glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(8));
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(0));
  for (GLuint i = 0; i < 3; ++i) glEnableVertexAttribArray(i);
}

// A new vertex array with a new array buffer of `bytes` (from `data` when given), both left bound.
inline void NewVertexArray(GLuint* vao, GLuint* buffer, GLsizeiptr bytes, const void* data, GLenum usage) {
  glGenVertexArrays(1, vao);
  glBindVertexArray(*vao);
  glGenBuffers(1, buffer);
  glBindBuffer(GL_ARRAY_BUFFER, *buffer);
  glBufferData(GL_ARRAY_BUFFER, bytes, data, usage);
}

// Copies `bytes` of vertices into the bound ring buffer of `ringBytes` at *offset (from
// the start when they would not fit: mapped with invalidation then, unsynchronised
// otherwise) and draws them as a triangle list.
inline void DrawThroughRing(uint32_t ringBytes, uint32_t* offset, const void* vertices, uint32_t bytes,
                            uint32_t stride) {
  if (*offset + bytes > ringBytes) *offset = 0;
  void* p = glMapBufferRange(GL_ARRAY_BUFFER, 0, ringBytes,
                             GL_MAP_WRITE_BIT | (*offset == 0 ? GL_MAP_INVALIDATE_BUFFER_BIT : GL_MAP_UNSYNCHRONIZED_BIT));
  std::memcpy(static_cast<uint8_t*>(p) + *offset, vertices, bytes);
  glUnmapBuffer(GL_ARRAY_BUFFER);
  glDrawArrays(GL_TRIANGLES, GLint(*offset / stride), GLsizei(bytes / stride));
  *offset += bytes;
}

// The reference's own context on a hidden 1x1 window made with the GPU layer's attributes.
struct PlainGLContext {
  SDL_Window* window = nullptr;
  SDL_GLContext gl = nullptr;
  std::string error;

  bool Open() {
    gpu::PrepareWindowAttributes();
    window = SDL_CreateWindow("plain gl", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window) return (error = SDL_GetError(), false);
    gl = SDL_GL_CreateContext(window);
    if (!gl) return (error = SDL_GetError(), false);
    SDL_GL_MakeCurrent(window, gl);
    return true;
  }
  void MakeCurrent() { SDL_GL_MakeCurrent(window, gl); }

  GLuint Compile(GLenum type, const char* src) {
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) error = "compile failed";
    return s;
  }
  // The program of the pair, the attributes named at 0, 1, ..., made current with its
  // "Matrices" block at binding 0; 0 ("link failed") when it does not build.
  GLuint UseProgram(const char* vs, const char* ps, std::initializer_list<const char*> attributes) {
    GLuint p = glCreateProgram();
    glAttachShader(p, Compile(GL_VERTEX_SHADER, vs));
    glAttachShader(p, Compile(GL_FRAGMENT_SHADER, ps));
    GLuint at = 0;
    for (const char* name : attributes) glBindAttribLocation(p, at++, name);
    glLinkProgram(p);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok || !error.empty()) return (error = "link failed", 0);
    glUseProgram(p);
    glUniformBlockBinding(p, glGetUniformBlockIndex(p, "Matrices"), 0);
    return p;
  }
  // The 64-byte matrix as the uniform block at binding 0.
  void BindMatrices(const float m[16]) {
    GLuint ubo = 0;
    glGenBuffers(1, &ubo);
    glBindBuffer(GL_UNIFORM_BUFFER, ubo);
    glBufferData(GL_UNIFORM_BUFFER, 64, m, GL_STATIC_DRAW);
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, ubo);
  }
  // A size x size colour target as the frame buffer with its viewport; alpha
  // blending, no depth test, no culling. The target's texture is left bound.
  bool BindTarget(uint32_t size) {
    GLuint rt = 0, fbo = 0;
    glGenTextures(1, &rt);
    glBindTexture(GL_TEXTURE_2D, rt);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(size), GLsizei(size), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, rt, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return (error = "fbo", false);
    glViewport(0, 0, GLsizei(size), GLsizei(size));
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    return true;
  }
  // After set-up: true unless GL reported an error ("gl error").
  bool Ready() { return glGetError() == GL_NO_ERROR || (error = "gl error", false); }
};

}  // namespace bench_common
