// The GL back end: OpenGL 3.3 core through SDL2.
//
// Orientation: GL keeps texture row 0 at t = 0, which is where Direct3D's v = 0
// reads, so texture data goes up unchanged. For render targets the vertex-shader
// epilogue negates clip-space y, so Direct3D's top (y = +1) lands in GL window row
// 0 -- memory row 0 of the target -- and GL window coordinates equal Direct3D's
// pixel coordinates from the top left: viewports and scissor rectangles go to GL
// unchanged, gl_FragCoord matches SV_Position, and read-backs come out top row
// first. Negating y mirrors the winding, so Direct3D's clockwise front faces are
// GL's counter-clockwise ones. The epilogue also maps clip z 0..w onto GL's -w..w
// (window depth stays z/w). The swap chain's back buffer is a texture like any
// other; Present copies it to the window with one vertical flip (by a draw when
// it is the window's size and 8-bit, see DrawToWindow, else by a blit).
#include <GL/glcorearb.h>
#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>

#include "drivers/gpu/gpu_internal.h"

#ifndef GL_TEXTURE_MAX_ANISOTROPY_EXT
#define GL_TEXTURE_MAX_ANISOTROPY_EXT 0x84FE
#endif
#ifndef GL_MIRROR_CLAMP_TO_EDGE
#define GL_MIRROR_CLAMP_TO_EDGE 0x8743
#endif

namespace gpu::detail {
namespace {

#define SPD_GL_REQUIRED(X)                                                             \
  X(PFNGLGETSTRINGPROC, GetString)                                                     \
  X(PFNGLGETSTRINGIPROC, GetStringi)                                                   \
  X(PFNGLGETINTEGERVPROC, GetIntegerv)                                                 \
  X(PFNGLGETERRORPROC, GetError)                                                       \
  X(PFNGLENABLEPROC, Enable)                                                           \
  X(PFNGLDISABLEPROC, Disable)                                                         \
  X(PFNGLENABLEIPROC, Enablei)                                                         \
  X(PFNGLDISABLEIPROC, Disablei)                                                       \
  X(PFNGLVIEWPORTPROC, Viewport)                                                       \
  X(PFNGLDEPTHRANGEPROC, DepthRange)                                                   \
  X(PFNGLSCISSORPROC, Scissor)                                                         \
  X(PFNGLCLEARBUFFERFVPROC, ClearBufferfv)                                             \
  X(PFNGLCLEARPROC, Clear)                                                             \
  X(PFNGLCLEARCOLORPROC, ClearColor)                                                   \
  X(PFNGLCLEARDEPTHPROC, ClearDepth)                                                   \
  X(PFNGLCLEARSTENCILPROC, ClearStencil)                                               \
  X(PFNGLCLEARBUFFERFIPROC, ClearBufferfi)                                             \
  X(PFNGLCLEARBUFFERIVPROC, ClearBufferiv)                                             \
  X(PFNGLCOLORMASKPROC, ColorMask)                                                     \
  X(PFNGLCOLORMASKIPROC, ColorMaski)                                                   \
  X(PFNGLDEPTHMASKPROC, DepthMask)                                                     \
  X(PFNGLDEPTHFUNCPROC, DepthFunc)                                                     \
  X(PFNGLSTENCILFUNCSEPARATEPROC, StencilFuncSeparate)                                 \
  X(PFNGLSTENCILOPSEPARATEPROC, StencilOpSeparate)                                     \
  X(PFNGLSTENCILMASKSEPARATEPROC, StencilMaskSeparate)                                 \
  X(PFNGLBLENDFUNCSEPARATEPROC, BlendFuncSeparate)                                     \
  X(PFNGLBLENDEQUATIONSEPARATEPROC, BlendEquationSeparate)                             \
  X(PFNGLBLENDCOLORPROC, BlendColor)                                                   \
  X(PFNGLSAMPLEMASKIPROC, SampleMaski)                                                 \
  X(PFNGLCULLFACEPROC, CullFace)                                                       \
  X(PFNGLFRONTFACEPROC, FrontFace)                                                     \
  X(PFNGLPOLYGONMODEPROC, PolygonMode)                                                 \
  X(PFNGLPOLYGONOFFSETPROC, PolygonOffset)                                             \
  X(PFNGLPIXELSTOREIPROC, PixelStorei)                                                 \
  X(PFNGLPOINTSIZEPROC, PointSize)                                                     \
  X(PFNGLFINISHPROC, Finish)                                                           \
  X(PFNGLFLUSHPROC, Flush)                                                             \
  X(PFNGLGENBUFFERSPROC, GenBuffers)                                                   \
  X(PFNGLDELETEBUFFERSPROC, DeleteBuffers)                                             \
  X(PFNGLBINDBUFFERPROC, BindBuffer)                                                   \
  X(PFNGLBUFFERDATAPROC, BufferData)                                                   \
  X(PFNGLBUFFERSUBDATAPROC, BufferSubData)                                             \
  X(PFNGLGETBUFFERSUBDATAPROC, GetBufferSubData)                                       \
  X(PFNGLMAPBUFFERRANGEPROC, MapBufferRange)                                           \
  X(PFNGLUNMAPBUFFERPROC, UnmapBuffer)                                                 \
  X(PFNGLBINDBUFFERBASEPROC, BindBufferBase)                                           \
  X(PFNGLCOPYBUFFERSUBDATAPROC, CopyBufferSubData)                                     \
  X(PFNGLGENTEXTURESPROC, GenTextures)                                                 \
  X(PFNGLDELETETEXTURESPROC, DeleteTextures)                                           \
  X(PFNGLBINDTEXTUREPROC, BindTexture)                                                 \
  X(PFNGLACTIVETEXTUREPROC, ActiveTexture)                                             \
  X(PFNGLTEXIMAGE2DPROC, TexImage2D)                                                   \
  X(PFNGLTEXSUBIMAGE2DPROC, TexSubImage2D)                                             \
  X(PFNGLCOMPRESSEDTEXIMAGE2DPROC, CompressedTexImage2D)                               \
  X(PFNGLCOMPRESSEDTEXSUBIMAGE2DPROC, CompressedTexSubImage2D)                         \
  X(PFNGLTEXPARAMETERIPROC, TexParameteri)                                             \
  X(PFNGLGETTEXIMAGEPROC, GetTexImage)                                                 \
  X(PFNGLGETCOMPRESSEDTEXIMAGEPROC, GetCompressedTexImage)                             \
  X(PFNGLTEXIMAGE2DMULTISAMPLEPROC, TexImage2DMultisample)                             \
  X(PFNGLGENSAMPLERSPROC, GenSamplers)                                                 \
  X(PFNGLDELETESAMPLERSPROC, DeleteSamplers)                                           \
  X(PFNGLBINDSAMPLERPROC, BindSampler)                                                 \
  X(PFNGLSAMPLERPARAMETERIPROC, SamplerParameteri)                                     \
  X(PFNGLSAMPLERPARAMETERFPROC, SamplerParameterf)                                     \
  X(PFNGLSAMPLERPARAMETERFVPROC, SamplerParameterfv)                                   \
  X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers)                                         \
  X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers)                                   \
  X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)                                         \
  X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D)                               \
  X(PFNGLDRAWBUFFERSPROC, DrawBuffers)                                                 \
  X(PFNGLREADBUFFERPROC, ReadBuffer)                                                   \
  X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus)                           \
  X(PFNGLBLITFRAMEBUFFERPROC, BlitFramebuffer)                                         \
  X(PFNGLCREATESHADERPROC, CreateShader)                                               \
  X(PFNGLSHADERSOURCEPROC, ShaderSource)                                               \
  X(PFNGLCOMPILESHADERPROC, CompileShader)                                             \
  X(PFNGLGETSHADERIVPROC, GetShaderiv)                                                 \
  X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog)                                       \
  X(PFNGLDELETESHADERPROC, DeleteShader)                                               \
  X(PFNGLCREATEPROGRAMPROC, CreateProgram)                                             \
  X(PFNGLATTACHSHADERPROC, AttachShader)                                               \
  X(PFNGLBINDATTRIBLOCATIONPROC, BindAttribLocation)                                   \
  X(PFNGLBINDFRAGDATALOCATIONPROC, BindFragDataLocation)                               \
  X(PFNGLLINKPROGRAMPROC, LinkProgram)                                                 \
  X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                                               \
  X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog)                                     \
  X(PFNGLDELETEPROGRAMPROC, DeleteProgram)                                             \
  X(PFNGLUSEPROGRAMPROC, UseProgram)                                                   \
  X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)                                   \
  X(PFNGLUNIFORM1IPROC, Uniform1i)                                                     \
  X(PFNGLUNIFORM2FPROC, Uniform2f)                                                     \
  X(PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVPROC, GetFramebufferAttachmentParameteriv) \
  X(PFNGLGETUNIFORMBLOCKINDEXPROC, GetUniformBlockIndex)                               \
  X(PFNGLUNIFORMBLOCKBINDINGPROC, UniformBlockBinding)                                 \
  X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays)                                         \
  X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays)                                   \
  X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)                                         \
  X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray)                         \
  X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, DisableVertexAttribArray)                       \
  X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer)                                 \
  X(PFNGLVERTEXATTRIBIPOINTERPROC, VertexAttribIPointer)                               \
  X(PFNGLDRAWARRAYSPROC, DrawArrays)                                                   \
  X(PFNGLDRAWELEMENTSBASEVERTEXPROC, DrawElementsBaseVertex)                           \
  X(PFNGLGENQUERIESPROC, GenQueries)                                                   \
  X(PFNGLDELETEQUERIESPROC, DeleteQueries)                                             \
  X(PFNGLBEGINQUERYPROC, BeginQuery)                                                   \
  X(PFNGLENDQUERYPROC, EndQuery)                                                       \
  X(PFNGLGETQUERYOBJECTUI64VPROC, GetQueryObjectui64v)

struct GLApi {
#define SPD_GL_MEMBER(type, name) type name = nullptr;
  SPD_GL_REQUIRED(SPD_GL_MEMBER)
#undef SPD_GL_MEMBER
  PFNGLBLENDFUNCSEPARATEIPROC BlendFuncSeparatei = nullptr;          // GL 4.0 / ARB_draw_buffers_blend
  PFNGLBLENDEQUATIONSEPARATEIPROC BlendEquationSeparatei = nullptr;
  PFNGLCLIPCONTROLPROC ClipControl = nullptr;                         // GL 4.5 / ARB_clip_control
  // EGL, where the window system is EGL's: the size of the window's own surface,
  // which the offscreen driver keeps when the window is resized, and the surface
  // drawn into in its place there (see WindowSurface).
  void* (*eglGetCurrentDisplay)() = nullptr;
  void* (*eglGetCurrentSurface)(int32_t readDraw) = nullptr;
  void* (*eglGetCurrentContext)() = nullptr;
  unsigned (*eglQuerySurface)(void* display, void* surface, int32_t attribute, int32_t* value) = nullptr;
  unsigned (*eglChooseConfig)(void* display, const int32_t* attributes, void** configs, int32_t size,
                              int32_t* count) = nullptr;
  void* (*eglCreatePbufferSurface)(void* display, void* config, const int32_t* attributes) = nullptr;
  unsigned (*eglDestroySurface)(void* display, void* surface) = nullptr;
  unsigned (*eglMakeCurrent)(void* display, void* draw, void* read, void* context) = nullptr;
  unsigned (*eglSwapBuffers)(void* display, void* surface) = nullptr;
};

// The EGL names used (EGL/egl.h).
constexpr int32_t kEglConfigId = 0x3028, kEglHeight = 0x3056, kEglWidth = 0x3057, kEglNone = 0x3038,
                  kEglDraw = 0x3059;
GLApi g;

bool LoadGL(std::string* error) {
#define SPD_GL_LOAD(type, name)                                                   \
  g.name = reinterpret_cast<type>(SDL_GL_GetProcAddress("gl" #name));              \
  if (!g.name) {                                                                  \
    *error = "OpenGL function gl" #name " is missing";                             \
    return false;                                                                 \
  }
  SPD_GL_REQUIRED(SPD_GL_LOAD)
#undef SPD_GL_LOAD
  g.BlendFuncSeparatei = reinterpret_cast<PFNGLBLENDFUNCSEPARATEIPROC>(SDL_GL_GetProcAddress("glBlendFuncSeparatei"));
  if (!g.BlendFuncSeparatei)
    g.BlendFuncSeparatei = reinterpret_cast<PFNGLBLENDFUNCSEPARATEIPROC>(SDL_GL_GetProcAddress("glBlendFuncSeparateiARB"));
  g.BlendEquationSeparatei =
      reinterpret_cast<PFNGLBLENDEQUATIONSEPARATEIPROC>(SDL_GL_GetProcAddress("glBlendEquationSeparatei"));
  if (!g.BlendEquationSeparatei)
    g.BlendEquationSeparatei =
        reinterpret_cast<PFNGLBLENDEQUATIONSEPARATEIPROC>(SDL_GL_GetProcAddress("glBlendEquationSeparateiARB"));
  g.ClipControl = reinterpret_cast<PFNGLCLIPCONTROLPROC>(SDL_GL_GetProcAddress("glClipControl"));
  g.eglGetCurrentDisplay = reinterpret_cast<void* (*)()>(SDL_GL_GetProcAddress("eglGetCurrentDisplay"));
  g.eglGetCurrentSurface = reinterpret_cast<void* (*)(int32_t)>(SDL_GL_GetProcAddress("eglGetCurrentSurface"));
  g.eglQuerySurface =
      reinterpret_cast<unsigned (*)(void*, void*, int32_t, int32_t*)>(SDL_GL_GetProcAddress("eglQuerySurface"));
  g.eglGetCurrentContext = reinterpret_cast<void* (*)()>(SDL_GL_GetProcAddress("eglGetCurrentContext"));
  g.eglChooseConfig = reinterpret_cast<unsigned (*)(void*, const int32_t*, void**, int32_t, int32_t*)>(
      SDL_GL_GetProcAddress("eglChooseConfig"));
  g.eglCreatePbufferSurface =
      reinterpret_cast<void* (*)(void*, void*, const int32_t*)>(SDL_GL_GetProcAddress("eglCreatePbufferSurface"));
  g.eglDestroySurface = reinterpret_cast<unsigned (*)(void*, void*)>(SDL_GL_GetProcAddress("eglDestroySurface"));
  g.eglMakeCurrent =
      reinterpret_cast<unsigned (*)(void*, void*, void*, void*)>(SDL_GL_GetProcAddress("eglMakeCurrent"));
  g.eglSwapBuffers = reinterpret_cast<unsigned (*)(void*, void*)>(SDL_GL_GetProcAddress("eglSwapBuffers"));
  return true;
}

GLenum MapBlend(Blend b) {
  switch (b) {
    case Blend::Zero: return GL_ZERO;
    case Blend::One: return GL_ONE;
    case Blend::SrcColor: return GL_SRC_COLOR;
    case Blend::InvSrcColor: return GL_ONE_MINUS_SRC_COLOR;
    case Blend::SrcAlpha: return GL_SRC_ALPHA;
    case Blend::InvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case Blend::DestAlpha: return GL_DST_ALPHA;
    case Blend::InvDestAlpha: return GL_ONE_MINUS_DST_ALPHA;
    case Blend::DestColor: return GL_DST_COLOR;
    case Blend::InvDestColor: return GL_ONE_MINUS_DST_COLOR;
    case Blend::SrcAlphaSat: return GL_SRC_ALPHA_SATURATE;
    case Blend::BlendFactor: return GL_CONSTANT_COLOR;
    case Blend::InvBlendFactor: return GL_ONE_MINUS_CONSTANT_COLOR;
    case Blend::Src1Color: return GL_SRC1_COLOR;
    case Blend::InvSrc1Color: return GL_ONE_MINUS_SRC1_COLOR;
    case Blend::Src1Alpha: return GL_SRC1_ALPHA;
    case Blend::InvSrc1Alpha: return GL_ONE_MINUS_SRC1_ALPHA;
  }
  return GL_ZERO;
}
GLenum MapOp(BlendOp o) {
  switch (o) {
    case BlendOp::Add: return GL_FUNC_ADD;
    case BlendOp::Subtract: return GL_FUNC_SUBTRACT;
    case BlendOp::RevSubtract: return GL_FUNC_REVERSE_SUBTRACT;
    case BlendOp::Min: return GL_MIN;
    case BlendOp::Max: return GL_MAX;
  }
  return GL_FUNC_ADD;
}
GLenum MapCmp(Comparison c) {
  static const GLenum k[] = {GL_NEVER, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
  uint32_t v = uint32_t(c);
  return v <= 8 ? k[v] : GL_ALWAYS;
}
GLenum MapStencil(StencilOp o) {
  static const GLenum k[] = {GL_KEEP, GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
  uint32_t v = uint32_t(o);
  return v <= 8 ? k[v] : GL_KEEP;
}
GLenum MapAddress(AddressMode a, bool mirrorClamp) {
  switch (a) {
    case AddressMode::Wrap: return GL_REPEAT;
    case AddressMode::Mirror: return GL_MIRRORED_REPEAT;
    case AddressMode::Clamp: return GL_CLAMP_TO_EDGE;
    case AddressMode::Border: return GL_CLAMP_TO_BORDER;
    case AddressMode::MirrorOnce: return mirrorClamp ? GL_MIRROR_CLAMP_TO_EDGE : GL_MIRRORED_REPEAT;
  }
  return GL_CLAMP_TO_EDGE;
}
GLenum MapTopology(Topology t) {
  switch (t) {
    case Topology::PointList: return GL_POINTS;
    case Topology::LineList: return GL_LINES;
    case Topology::LineStrip: return GL_LINE_STRIP;
    case Topology::TriangleList: return GL_TRIANGLES;
    case Topology::TriangleStrip: return GL_TRIANGLE_STRIP;
    default: return GL_POINTS;
  }
}

// Depth-stencil words: Direct3D keeps depth in the low 24 bits and stencil in the
// top 8; GL's UNSIGNED_INT_24_8 keeps depth in the top 24.
inline uint32_t D3DToGLDepth(uint32_t w) { return (w << 8) | (w >> 24); }
inline uint32_t GLToD3DDepth(uint32_t w) { return (w >> 8) | (w << 24); }

constexpr GLenum kScratchUnit = GL_TEXTURE0 + 47;  // transfers; never a shader's unit
constexpr uint32_t kUnits = kVertexSamplerUnitBase + kSamplerSlots;  // 32
constexpr uint32_t kBindings = kPixelConstantBufferBase + kConstantBufferSlots;  // 28

std::string GlslName(const std::string& tableName) {
  std::string s = tableName;
  for (char& c : s)
    if (c == '$') c = '_';
  return s;
}

struct Program {
  uint64_t vs = 0, ps = 0;
  GLuint gl = 0;
  bool ok = false;
  std::string log;
  // The pixel shader's pixel-position mapping (see kFragFlip): its location, or -1
  // when the shader reads no pixel position, and the target height it was set for
  // (0: a texture, where GL's window rows are the target's rows).
  GLint flipLoc = -1;
  GLint flipFor = 0;
};

// A pixel shader that reads its pixel position or a vertical derivative sees them
// as on a texture target when drawing into the window (rows counted from the
// other end there): the position's y and dFdy go through this mapping.
constexpr const char* kFragFlip =
    "uniform vec2 spd_ps_flip;\n"
    "#define gl_FragCoord vec4(gl_FragCoord.x, spd_ps_flip.x + spd_ps_flip.y * gl_FragCoord.y, gl_FragCoord.zw)\n"
    "#define dFdy(p) (spd_ps_flip.y * dFdy(p))\n";

struct FboEntry {
  const void* rtv[kMaxRenderTargets];
  const void* dsv;
  GLuint fbo;
  bool complete;
};

class GLBackend final : public Backend {
 public:
  bool Init(std::string* error) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      *error = std::string("SDL video: ") + SDL_GetError();
      return false;
    }
    sdl_ = true;
    PrepareWindowAttributes();
    hidden_ = SDL_CreateWindow("spd-gpu", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!hidden_) {
      *error = std::string("SDL_CreateWindow: ") + SDL_GetError();
      return false;
    }
    ctx_ = SDL_GL_CreateContext(hidden_);
    if (!ctx_) {
      *error = std::string("SDL_GL_CreateContext (OpenGL 3.3 core): ") + SDL_GetError();
      return false;
    }
    current_ = hidden_;
    if (SDL_GL_MakeCurrent(hidden_, ctx_) != 0) {
      *error = std::string("SDL_GL_MakeCurrent: ") + SDL_GetError();
      return false;
    }
    if (!LoadGL(error)) return false;
    GLint major = 0, minor = 0;
    g.GetIntegerv(GL_MAJOR_VERSION, &major);
    g.GetIntegerv(GL_MINOR_VERSION, &minor);
    if (major * 10 + minor < 33) {
      *error = "OpenGL 3.3 is needed";
      return false;
    }
    GLint n = 0;
    g.GetIntegerv(GL_NUM_EXTENSIONS, &n);
    for (GLint i = 0; i < n; ++i) {
      const char* e = reinterpret_cast<const char*>(g.GetStringi(GL_EXTENSIONS, GLuint(i)));
      if (!e) continue;
      if (!std::strcmp(e, "GL_EXT_texture_filter_anisotropic") || !std::strcmp(e, "GL_ARB_texture_filter_anisotropic"))
        anisotropy_ = true;
      if (!std::strcmp(e, "GL_ARB_texture_mirror_clamp_to_edge") || !std::strcmp(e, "GL_EXT_texture_mirror_clamp"))
        mirrorClamp_ = true;
    }
    if (major * 10 + minor >= 44) mirrorClamp_ = true;
    g.GetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture_);
    g.GetIntegerv(GL_MAX_SAMPLES, &maxSamples_);
    g.GetIntegerv(GL_MAX_COLOR_TEXTURE_SAMPLES, &maxColorSamples_);
    g.GetIntegerv(GL_MAX_DEPTH_TEXTURE_SAMPLES, &maxDepthSamples_);
    g.GenVertexArrays(1, &vao_);
    g.BindVertexArray(vao_);
    g.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    g.PixelStorei(GL_PACK_ALIGNMENT, 1);
    const char* renderer = reinterpret_cast<const char*>(g.GetString(GL_RENDERER));
    splitTriangles_ = renderer != nullptr && std::strncmp(renderer, "llvmpipe", 8) == 0;
    const char* driver = SDL_GetCurrentVideoDriver();
    offscreen_ = driver != nullptr && std::strcmp(driver, "offscreen") == 0 && g.eglGetCurrentDisplay &&
                 g.eglGetCurrentSurface && g.eglGetCurrentContext && g.eglQuerySurface && g.eglChooseConfig &&
                 g.eglCreatePbufferSurface && g.eglDestroySurface && g.eglMakeCurrent && g.eglSwapBuffers;
    g.PointSize(1.0f);
    g.Enable(GL_MULTISAMPLE);
    defaultSampler_ = MakeSampler(SamplerDesc());
    g.GenFramebuffers(1, &readFbo_);
    g.GenFramebuffers(1, &drawFbo2_);
    return true;
  }

  ~GLBackend() override {
    ReleaseContext();
    if (hidden_) SDL_DestroyWindow(hidden_);
    if (sdl_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  void ReleaseContext() override {
    if (ctx_) {
      Current();
      for (auto& p : programs_) g.DeleteProgram(p.second.gl);
      for (auto& f : fbos_) g.DeleteFramebuffers(1, &f.fbo);
      if (vao_) g.DeleteVertexArrays(1, &vao_);
      if (defaultSampler_) g.DeleteSamplers(1, &defaultSampler_);
      if (readFbo_) g.DeleteFramebuffers(1, &readFbo_);
      if (drawFbo2_) g.DeleteFramebuffers(1, &drawFbo2_);
      if (presentProgram_) g.DeleteProgram(presentProgram_);
      if (presentSampler_) g.DeleteSamplers(1, &presentSampler_);
      if (fragmentQuery_) g.EndQuery(GL_SAMPLES_PASSED);
      if (fragmentQueryName_) g.DeleteQueries(1, &fragmentQueryName_);
      fragmentQuery_ = false;
      fragmentQueryName_ = 0;
      SDL_GL_MakeCurrent(nullptr, nullptr);
      DropWindowSurface();
      SDL_GL_DeleteContext(ctx_);
      ctx_ = nullptr;
    }
  }

  // Makes this back end's context current again when another one (another
  // device, or GL used directly by other code on this thread) took its place.
  void Current() {
    if (SDL_GL_GetCurrentContext() != ctx_) MakeCurrent(current_);
  }

  bool IsNull() const override { return false; }
  void RunWithContext(void (*fn)(void* user), void* user) override {
    Current();
    fn(user);
  }
  FeatureLevel MaxFeatureLevel() const override {
    return maxTexture_ >= 16384 ? FeatureLevel::L11_0 : FeatureLevel::L10_0;
  }
  void Describe(AdapterDesc* out) override {
    Current();
    *out = AdapterDesc();
    const char* r = reinterpret_cast<const char*>(g.GetString(GL_RENDERER));
    const char* v = reinterpret_cast<const char*>(g.GetString(GL_VERSION));
    std::snprintf(out->description, sizeof out->description, "%s (OpenGL %s)", r ? r : "?", v ? v : "?");
  }
  uint32_t MaxSamples(Format format) override {
    const FormatInfo* f = FindFormat(format);
    int m = maxSamples_;
    m = std::min(m, f && f->depth ? maxDepthSamples_ : maxColorSamples_);
    return m > 0 ? uint32_t(m) : 1;
  }

  // ---------------------------------------------------------------- buffers
  HResult InitBuffer(BufferImpl* b, const SubresourceData* initial) override {
    if (b->desc.usage == Usage::Staging) {
      b->cpu.assign(b->desc.byteWidth, 0);
      if (initial) std::memcpy(b->cpu.data(), initial->sysMem, b->desc.byteWidth);
      return kOk;
    }
    Current();
    g.GenBuffers(1, &b->gl);
    g.BindBuffer(GL_COPY_WRITE_BUFFER, b->gl);
    std::vector<uint8_t> zeros;
    const void* data = initial ? initial->sysMem : nullptr;
    if (!data) {
      zeros.assign(b->desc.byteWidth, 0);
      data = zeros.data();
    }
    g.BufferData(GL_COPY_WRITE_BUFFER, b->desc.byteWidth, data,
                 b->desc.usage == Usage::Dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    if (g.GetError() == GL_OUT_OF_MEMORY) return kEOutOfMemory;
    return kOk;
  }
  void FreeBuffer(uint32_t gl) override {
    if (!gl) return;
    Current();
    for (auto& n : cbBound_)
      if (n == gl) n = ~0u;
    if (vtxBuffer_ == gl) vertexInvalid_ = true;
    if (indexBuffer_ == gl) indexBuffer_ = 0;  // GL unbinds it from the vertex array
    g.DeleteBuffers(1, &gl);
  }
  HResult MapBuffer(BufferImpl* b, MapType type, MappedSubresource* out) override {
    Current();
    g.BindBuffer(GL_COPY_WRITE_BUFFER, b->gl);
    GLbitfield access = GL_MAP_WRITE_BIT |
                        (type == MapType::WriteNoOverwrite ? GL_MAP_UNSYNCHRONIZED_BIT : GL_MAP_INVALIDATE_BUFFER_BIT);
    void* p = g.MapBufferRange(GL_COPY_WRITE_BUFFER, 0, b->desc.byteWidth, access);
    if (!p) return kEOutOfMemory;
    out->data = p;
    out->rowPitch = out->depthPitch = b->desc.byteWidth;
    return kOk;
  }
  void UnmapBuffer(BufferImpl* b, uint32_t, uint32_t) override {
    Current();
    g.BindBuffer(GL_COPY_WRITE_BUFFER, b->gl);
    g.UnmapBuffer(GL_COPY_WRITE_BUFFER);
  }
  void WriteBuffer(BufferImpl* b, uint32_t offset, uint32_t size, const void* data) override {
    Current();
    g.BindBuffer(GL_COPY_WRITE_BUFFER, b->gl);
    g.BufferSubData(GL_COPY_WRITE_BUFFER, offset, size, data);
  }
  void ReadBuffer(BufferImpl* b, uint32_t offset, uint32_t size, void* out) override {
    Current();
    ++g_waitCounts.readBacks;
    g.BindBuffer(GL_COPY_READ_BUFFER, b->gl);
    g.GetBufferSubData(GL_COPY_READ_BUFFER, offset, size, out);
  }
  void CopyBufferGpu(BufferImpl* d, uint32_t dOff, BufferImpl* s, uint32_t sOff, uint32_t size) override {
    Current();
    g.BindBuffer(GL_COPY_READ_BUFFER, s->gl);
    g.BindBuffer(GL_COPY_WRITE_BUFFER, d->gl);
    g.CopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, sOff, dOff, size);
  }

  // ---------------------------------------------------------------- textures
  void BindScratch(TextureImpl* t) {
    g.ActiveTexture(kScratchUnit);
    g.BindTexture(t->glTarget, t->gl);
    activeUnit_ = kScratchUnit;
  }

  HResult InitTexture(TextureImpl* t, const SubresourceData* initial) override {
    if (t->desc.usage == Usage::Staging) return kOk;  // memory only
    Current();
    const FormatInfo* f = t->info;
    g.GenTextures(1, &t->gl);
    if (t->desc.sampleDesc.count > 1) {
      t->glTarget = GL_TEXTURE_2D_MULTISAMPLE;
      BindScratch(t);
      g.TexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, GLsizei(t->desc.sampleDesc.count), f->glInternal,
                              GLsizei(t->desc.width), GLsizei(t->desc.height), GL_TRUE);
    } else {
      t->glTarget = GL_TEXTURE_2D;
      BindScratch(t);
      g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
      g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(t->desc.mipLevels - 1));
      t->glBaseLevel = 0;
      t->glMaxLevel = t->desc.mipLevels - 1;
      std::vector<uint8_t> zeros;
      for (uint32_t l = 0; l < t->desc.mipLevels; ++l) {
        const uint32_t w = t->Width(l), h = t->Height(l), size = t->LevelSize(l);
        if (f->compressed) {
          const void* data = nullptr;
          std::vector<uint8_t> packed;
          if (initial) {
            data = Pack(t, l, initial[l].sysMem, initial[l].sysMemPitch, w, h, &packed);
          } else {
            zeros.assign(size, 0);
            data = zeros.data();
          }
          g.CompressedTexImage2D(GL_TEXTURE_2D, GLint(l), f->glInternal, GLsizei(w), GLsizei(h), 0, GLsizei(size), data);
        } else {
          zeros.assign(size, 0);
          g.TexImage2D(GL_TEXTURE_2D, GLint(l), GLint(f->glInternal), GLsizei(w), GLsizei(h), 0, f->glFormat, f->glType,
                       zeros.data());
          if (initial) WriteTexture(t, l, 0, 0, w, h, initial[l].sysMem, initial[l].sysMemPitch);
        }
      }
    }
    GLenum e = g.GetError();
    if (e == GL_OUT_OF_MEMORY) return kEOutOfMemory;
    if (e != GL_NO_ERROR) return kEInvalidArg;
    return kOk;
  }

  // Rows of a (part of a) level packed at their tight pitch, converted for GL.
  const void* Pack(TextureImpl* t, uint32_t level, const void* src, uint32_t pitch, uint32_t w, uint32_t h,
                   std::vector<uint8_t>* tmp) {
    (void)level;
    const FormatInfo* f = t->info;
    const uint32_t rowBytes = FormatRowPitch(t->desc.format, w);
    const uint32_t rows = f->compressed ? (h + 3) / 4 : h;
    if (pitch == 0) pitch = rowBytes;
    const bool depth = f->glFormat == GL_DEPTH_STENCIL;
    if (pitch == rowBytes && !depth) return src;
    tmp->resize(size_t(rowBytes) * rows);
    for (uint32_t r = 0; r < rows; ++r)
      std::memcpy(tmp->data() + size_t(r) * rowBytes, static_cast<const uint8_t*>(src) + size_t(r) * pitch, rowBytes);
    if (depth)
      for (size_t i = 0; i + 4 <= tmp->size(); i += 4) {
        uint32_t v;
        std::memcpy(&v, tmp->data() + i, 4);
        v = D3DToGLDepth(v);
        std::memcpy(tmp->data() + i, &v, 4);
      }
    return tmp->data();
  }

  void WriteTexture(TextureImpl* t, uint32_t level, uint32_t x, uint32_t y, uint32_t w, uint32_t h, const void* data,
                    uint32_t rowPitch) override {
    if (!t->gl || t->glTarget != GL_TEXTURE_2D) return;
    Current();
    if (!waitingClears_.empty()) SettleClears(t);
    if (IsImage(t)) ImageWritten(t);
    BindScratch(t);
    std::vector<uint8_t> tmp;
    const void* p = Pack(t, level, data, rowPitch, w, h, &tmp);
    const FormatInfo* f = t->info;
    if (f->compressed) {
      const uint32_t size = FormatSurfaceSize(t->desc.format, w, h);
      g.CompressedTexSubImage2D(GL_TEXTURE_2D, GLint(level), GLint(x), GLint(y), GLsizei(w), GLsizei(h), f->glInternal,
                                GLsizei(size), p);
    } else {
      g.TexSubImage2D(GL_TEXTURE_2D, GLint(level), GLint(x), GLint(y), GLsizei(w), GLsizei(h), f->glFormat, f->glType, p);
    }
  }

  void ReadTexture(TextureImpl* t, uint32_t level, void* out) override {
    if (!t->gl || t->glTarget != GL_TEXTURE_2D) return;
    Current();
    if (!waitingClears_.empty()) SettleClears(t);
    if (IsImage(t)) ImageToTexture(t);
    ++g_waitCounts.readBacks;
    BindScratch(t);
    const FormatInfo* f = t->info;
    if (f->compressed) {
      g.GetCompressedTexImage(GL_TEXTURE_2D, GLint(level), out);
      return;
    }
    g.GetTexImage(GL_TEXTURE_2D, GLint(level), f->glFormat, f->glType, out);
    if (f->glFormat == GL_DEPTH_STENCIL) {
      uint8_t* p = static_cast<uint8_t*>(out);
      for (size_t i = 0, n = t->LevelSize(level); i + 4 <= n; i += 4) {
        uint32_t v;
        std::memcpy(&v, p + i, 4);
        v = GLToD3DDepth(v);
        std::memcpy(p + i, &v, 4);
      }
    }
  }

  void FreeTexture(const TextureImpl* t, uint32_t gl) override {
    DropClears(t, ~0u);
    if (!gl) return;
    Current();
    if (image_.colour == t) {
      ImageToTexture(image_.depth);
      image_ = WindowImage();
      targetsInvalid_ = true;
    } else if (image_.colour && image_.depth == t) {
      image_.depth = nullptr;  // the image is drawn with another depth buffer from now on, or in its texture
      image_.depthAt = kInTexture;
      targetsInvalid_ = true;
    }
    for (auto& u : units_)
      if (u.tex == gl) u = Unit{~0u, 0, ~0u};
    g.DeleteTextures(1, &gl);
  }

  void Resolve(TextureImpl* dst, uint32_t level, TextureImpl* src) override {
    Current();
    if (!waitingClears_.empty()) {
      SettleClears(src);
      SettleClears(dst);
    }
    if (IsImage(src)) ImageToTexture(src);
    if (IsImage(dst)) ImageWritten(dst);
    const bool depth = src->info->depth;
    const GLenum attach = depth ? GL_DEPTH_STENCIL_ATTACHMENT : GL_COLOR_ATTACHMENT0;
    g.BindFramebuffer(GL_READ_FRAMEBUFFER, readFbo_);
    g.FramebufferTexture2D(GL_READ_FRAMEBUFFER, attach, src->glTarget, src->gl, 0);
    BindDrawTarget(drawFbo2_);
    g.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, attach, dst->glTarget, dst->gl, GLint(level));
    curDrawFbo_ = drawFbo2_;
    targetsInvalid_ = true;
    g.Disable(GL_SCISSOR_TEST);
    rasterInvalid_ = true;
    const GLint w = GLint(src->desc.width), h = GLint(src->desc.height);
    Blit(0, 0, w, h, 0, 0, w, h, depth ? (GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT) : GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
    g.FramebufferTexture2D(GL_READ_FRAMEBUFFER, attach, src->glTarget, 0, 0);
    g.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, attach, dst->glTarget, 0, 0);
  }

  void CopyTexture(TextureImpl* dst, uint32_t dl, uint32_t dx, uint32_t dy, TextureImpl* src, uint32_t sl, uint32_t sx,
                   uint32_t sy, uint32_t w, uint32_t h) override {
    if (!dst->gl || !src->gl) return;
    // A blit of one format to the same, unscaled, is the copy of the bytes. The
    // rest read the level back: a texture's own box may overlap its destination,
    // compressed blocks do not blit, depth goes through its byte order, and a
    // level other than the base one may not make a complete framebuffer.
    if (dst == src || src->desc.format != dst->desc.format || src->glTarget != GL_TEXTURE_2D ||
        dst->glTarget != GL_TEXTURE_2D || src->info->compressed || src->info->depth || src->desc.mipLevels != 1 ||
        dst->desc.mipLevels != 1) {
      Backend::CopyTexture(dst, dl, dx, dy, src, sl, sx, sy, w, h);
      return;
    }
    Current();
    if (!waitingClears_.empty()) {
      SettleClears(src);
      SettleClears(dst);
    }
    if (IsImage(src)) ImageToTexture(src);
    // The window's image replaced whole goes straight into the window (row 0 at
    // its top), where the next draws into it and the present find it.
    const bool intoWindow = dst == image_.colour && dx == 0 && dy == 0 && w == dst->desc.width &&
                            h == dst->desc.height;
    if (intoWindow) {
      image_.colourAt = kInWindow;
      imageMoved_ = true;
    } else if (IsImage(dst)) {
      ImageWritten(dst);
    }
    g.BindFramebuffer(GL_READ_FRAMEBUFFER, readFbo_);
    g.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, src->gl, GLint(sl));
    g.ReadBuffer(GL_COLOR_ATTACHMENT0);
    if (intoWindow) {
      BindDrawFbo(0);
    } else {
      BindDrawTarget(drawFbo2_);
      g.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, dst->gl, GLint(dl));
      curDrawFbo_ = drawFbo2_;
    }
    targetsInvalid_ = true;
    g.Disable(GL_SCISSOR_TEST);
    rasterInvalid_ = true;
    if (intoWindow)
      Blit(0, 0, GLint(w), GLint(h), 0, GLint(h), GLint(w), 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    else
      Blit(GLint(sx), GLint(sy), GLint(sx + w), GLint(sy + h), GLint(dx), GLint(dy), GLint(dx + w),
                        GLint(dy + h), GL_COLOR_BUFFER_BIT, GL_NEAREST);
    g.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    if (!intoWindow) g.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  }

  // ---------------------------------------------------------------- samplers
  GLuint MakeSampler(const SamplerDesc& d) {
    GLuint s = 0;
    g.GenSamplers(1, &s);
    const uint32_t f = uint32_t(d.filter);
    const bool aniso = f & 0x40, mip = (f & 0x1) || aniso, mag = (f & 0x4) || aniso, min = (f & 0x10) || aniso;
    GLenum minF = min ? (mip ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST)
                      : (mip ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST);
    g.SamplerParameteri(s, GL_TEXTURE_MIN_FILTER, GLint(minF));
    g.SamplerParameteri(s, GL_TEXTURE_MAG_FILTER, mag ? GL_LINEAR : GL_NEAREST);
    g.SamplerParameteri(s, GL_TEXTURE_WRAP_S, GLint(MapAddress(d.addressU, mirrorClamp_)));
    g.SamplerParameteri(s, GL_TEXTURE_WRAP_T, GLint(MapAddress(d.addressV, mirrorClamp_)));
    g.SamplerParameteri(s, GL_TEXTURE_WRAP_R, GLint(MapAddress(d.addressW, mirrorClamp_)));
    g.SamplerParameterf(s, GL_TEXTURE_LOD_BIAS, d.mipLODBias);
    g.SamplerParameterf(s, GL_TEXTURE_MIN_LOD, std::max(d.minLOD, -1000.0f));
    g.SamplerParameterf(s, GL_TEXTURE_MAX_LOD, std::min(d.maxLOD, 1000.0f));
    g.SamplerParameterfv(s, GL_TEXTURE_BORDER_COLOR, d.borderColor);
    if (f & 0x80) {
      g.SamplerParameteri(s, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
      g.SamplerParameteri(s, GL_TEXTURE_COMPARE_FUNC, GLint(MapCmp(d.comparisonFunc)));
    } else {
      g.SamplerParameteri(s, GL_TEXTURE_COMPARE_MODE, GL_NONE);
    }
    if (anisotropy_) g.SamplerParameterf(s, GL_TEXTURE_MAX_ANISOTROPY_EXT, aniso ? float(std::max(1u, d.maxAnisotropy)) : 1.0f);
    return s;
  }
  HResult InitSampler(SamplerImpl* s) override {
    Current();
    s->gl = MakeSampler(s->desc);
    return s->gl ? kOk : kEFail;
  }
  void FreeSampler(uint32_t gl) override {
    if (!gl) return;
    Current();
    for (auto& u : units_)
      if (u.sampler == gl) u.sampler = ~0u;
    g.DeleteSamplers(1, &gl);
  }

  // ---------------------------------------------------------------- shaders
  HResult InitShader(ShaderCode* code, std::string* log) override {
    Current();
    const std::string& src = code->blob.source;
    std::string version = "#version 330 core\n", body = src;
    int firstLine = 1;
    size_t p = src.find_first_not_of(" \t\r\n");
    if (p != std::string::npos && src.compare(p, 8, "#version") == 0) {
      size_t e = src.find('\n', p);
      version = src.substr(0, e == std::string::npos ? src.size() : e + 1);
      if (e == std::string::npos) version += "\n";
      body = e == std::string::npos ? std::string() : src.substr(e + 1);
      firstLine = 1 + int(std::count(version.begin(), version.end(), '\n'));
    }
    const char* prefix = code->stage == 0 ? "spd_vs_" : "spd_ps_";
    std::string text = version;
    if (code->stage == 0) text += "#define main spd_vs_main\n";
    for (const auto& cb : code->blob.constantBuffers) {
      std::string n = GlslName(cb.name);
      if (!n.empty()) text += "#define " + n + " " + prefix + n + "\n";
    }
    // The pixel-position mapping goes after the body's #extension lines, which
    // must come before anything else.
    const bool flips =
        code->stage == 1 && (body.find("gl_FragCoord") != std::string::npos || body.find("dFdy") != std::string::npos);
    size_t cut = 0;
    if (flips) {
      const size_t e = body.rfind("#extension");
      if (e != std::string::npos) {
        const size_t nl = body.find('\n', e);
        cut = nl == std::string::npos ? body.size() : nl + 1;
      }
    }
    text += "#line " + std::to_string(firstLine) + "\n";
    text.append(body, 0, cut);
    if (flips) {
      if (cut != 0 && body[cut - 1] != '\n') text += "\n";
      text += kFragFlip;
      text += "#line " + std::to_string(firstLine + int(std::count(body.begin(), body.begin() + long(cut), '\n'))) + "\n";
    }
    text.append(body, cut, std::string::npos);
    if (code->stage == 0)
      text +=
          "\n#undef main\n"
          "void main() {\n"
          "  spd_vs_main();\n"
          "  gl_Position.y = -gl_Position.y;\n"
          "  gl_Position.z = 2.0 * gl_Position.z - gl_Position.w;\n"
          "}\n";
    code->glsl = text;
    GLuint s = g.CreateShader(code->stage == 0 ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
    const char* str = text.c_str();
    g.ShaderSource(s, 1, &str, nullptr);
    g.CompileShader(s);
    GLint ok = 0;
    g.GetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
      GLint len = 0;
      g.GetShaderiv(s, GL_INFO_LOG_LENGTH, &len);
      std::string l(size_t(std::max(len, 1)), '\0');
      g.GetShaderInfoLog(s, len, nullptr, l.data());
      *log = l.c_str();
      g.DeleteShader(s);
      return kEInvalidArg;
    }
    code->gl = s;
    return kOk;
  }
  void FreeShader(ShaderCode* code) override {
    if (!code->gl) return;
    Current();
    for (auto it = programs_.begin(); it != programs_.end();) {
      if (it->second.vs == code->id || it->second.ps == code->id) {
        if (curProgram_ == it->second.gl) curProgram_ = ~0u;
        g.DeleteProgram(it->second.gl);
        it = programs_.erase(it);
      } else {
        ++it;
      }
    }
    lastProgram_ = nullptr;
    g.DeleteShader(code->gl);
    code->gl = 0;
  }
  void FreeLayout(InputLayoutImpl*) override {}

  Program* GetProgram(const ShaderCode& vs, const ShaderCode& ps) {
    if (lastProgram_ && lastProgram_->vs == vs.id && lastProgram_->ps == ps.id) return lastProgram_;
    const uint64_t key = (vs.id << 32) | (ps.id & 0xffffffffu);
    auto it = programs_.find(key);
    if (it == programs_.end() || it->second.vs != vs.id || it->second.ps != ps.id) {
      Program pr;
      pr.vs = vs.id;
      pr.ps = ps.id;
      Link(vs, ps, &pr);
      it = programs_.insert_or_assign(key, pr).first;
    }
    lastProgram_ = &it->second;
    return lastProgram_;
  }

  void Link(const ShaderCode& vs, const ShaderCode& ps, Program* pr) {
    GLuint p = g.CreateProgram();
    g.AttachShader(p, vs.gl);
    g.AttachShader(p, ps.gl);
    for (size_t i = 0; i < vs.inNames.size(); ++i) g.BindAttribLocation(p, GLuint(i), vs.inNames[i].c_str());
    for (size_t i = 0; i < ps.outNames.size(); ++i) g.BindFragDataLocation(p, GLuint(i), ps.outNames[i].c_str());
    g.LinkProgram(p);
    GLint ok = 0;
    g.GetProgramiv(p, GL_LINK_STATUS, &ok);
    pr->gl = p;
    if (!ok) {
      GLint len = 0;
      g.GetProgramiv(p, GL_INFO_LOG_LENGTH, &len);
      std::string l(size_t(std::max(len, 1)), '\0');
      g.GetProgramInfoLog(p, len, nullptr, l.data());
      pr->log = "linking the vertex and pixel shader failed: " + std::string(l.c_str());
      pr->ok = false;
      return;
    }
    g.UseProgram(p);
    curProgram_ = p;
    for (int stage = 0; stage < 2; ++stage) {
      const ShaderCode& c = stage == 0 ? vs : ps;
      const std::string prefix = stage == 0 ? "spd_vs_" : "spd_ps_";
      for (const auto& cb : c.blob.constantBuffers) {
        GLuint idx = g.GetUniformBlockIndex(p, (prefix + GlslName(cb.name)).c_str());
        if (idx != GL_INVALID_INDEX && cb.slot < kConstantBufferSlots)
          g.UniformBlockBinding(p, idx, (stage == 0 ? 0 : kPixelConstantBufferBase) + cb.slot);
      }
      for (const auto& s : c.blob.samplers) {
        GLint loc = g.GetUniformLocation(p, s.name.c_str());
        if (loc >= 0 && s.slot < kSamplerSlots) g.Uniform1i(loc, GLint((stage == 0 ? kVertexSamplerUnitBase : 0) + s.slot));
      }
    }
    pr->flipLoc = g.GetUniformLocation(p, "spd_ps_flip");
    if (pr->flipLoc >= 0) g.Uniform2f(pr->flipLoc, 0.0f, 1.0f);
    pr->flipFor = 0;
    pr->ok = true;
  }

  // ---------------------------------------------------------------- targets
  void FreeView(void* view, uint32_t* clearFboSlot) override {
    Current();
    for (const WaitingClear& w : waitingClears_)
      if (w.view == view) {
        // The texture outlives its view: its clear is made now (the view's own
        // framebuffer, made for it if need be, goes below).
        SettleClears(w.view->tex);
        break;
      }
    uint32_t clearFbo = *clearFboSlot;
    *clearFboSlot = 0;
    if (clearFbo) {
      if (curDrawFbo_ == clearFbo) {
        curDrawFbo_ = ~0u;
        targetsInvalid_ = true;
      }
      g.DeleteFramebuffers(1, &clearFbo);
    }
    for (size_t i = 0; i < fbos_.size();) {
      bool uses = fbos_[i].dsv == view;
      for (auto* r : fbos_[i].rtv) uses = uses || r == view;
      if (uses) {
        if (curDrawFbo_ == fbos_[i].fbo) {
          curDrawFbo_ = ~0u;
          targetsInvalid_ = true;
        }
        g.DeleteFramebuffers(1, &fbos_[i].fbo);
        fbos_[i] = fbos_.back();
        fbos_.pop_back();
        lastFbo_ = ~size_t(0);
        curFbo_ = nullptr;
        targetsInvalid_ = true;
      } else {
        ++i;
      }
    }
  }

  const FboEntry* FindFbo(const PipelineState& s) {
    auto same = [&](const FboEntry& e) {
      if (e.dsv != s.dsv) return false;
      for (uint32_t i = 0; i < kMaxRenderTargets; ++i)
        if (e.rtv[i] != s.rtv[i]) return false;
      return true;
    };
    if (lastFbo_ < fbos_.size() && same(fbos_[lastFbo_])) return &fbos_[lastFbo_];
    for (size_t i = 0; i < fbos_.size(); ++i)
      if (same(fbos_[i])) {
        lastFbo_ = i;
        return &fbos_[i];
      }
    FboEntry e{};
    for (uint32_t i = 0; i < kMaxRenderTargets; ++i) e.rtv[i] = s.rtv[i];
    e.dsv = s.dsv;
    g.GenFramebuffers(1, &e.fbo);
    BindDrawTarget(e.fbo);
    curDrawFbo_ = e.fbo;
    GLenum bufs[kMaxRenderTargets];
    GLsizei n = 0;
    for (uint32_t i = 0; i < kMaxRenderTargets; ++i) {
      bufs[i] = GL_NONE;
      if (RtvImpl* r = s.rtv[i]) {
        g.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, r->tex->glTarget, r->tex->gl,
                               GLint(r->desc.mipSlice));
        bufs[i] = GL_COLOR_ATTACHMENT0 + i;
        n = GLsizei(i + 1);
      }
    }
    if (s.dsv)
      g.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, s.dsv->tex->glTarget, s.dsv->tex->gl,
                             GLint(s.dsv->desc.mipSlice));
    if (n) g.DrawBuffers(n, bufs);
    else {
      GLenum none = GL_NONE;
      g.DrawBuffers(1, &none);
    }
    e.complete = g.CheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    fbos_.push_back(e);
    lastFbo_ = fbos_.size() - 1;
    return &fbos_.back();
  }

  // Binds fbo as the draw framebuffer, counting a change of it.
  void BindDrawTarget(GLuint fbo) {
    g.BindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    if (g_drawCounts.on && fbo != countedFbo_) {
      ++g_drawCounts.targetSwitches;
      countedFbo_ = fbo;
    }
  }
  // A copy between the bound framebuffers, counted.
  void Blit(GLint sx0, GLint sy0, GLint sx1, GLint sy1, GLint dx0, GLint dy0, GLint dx1, GLint dy1, GLbitfield mask,
            GLenum filter) {
    if (g_drawCounts.on) ++g_drawCounts.copies;
    g.BlitFramebuffer(sx0, sy0, sx1, sy1, dx0, dy0, dx1, dy1, mask, filter);
  }
  void CountDraw(Topology t, uint32_t count) {
    ++g_drawCounts.draws;
    if (t == Topology::TriangleList) g_drawCounts.triangles += count / 3;
    else if (t == Topology::TriangleStrip && count >= 3) g_drawCounts.triangles += count - 2;
    if (!fragmentQuery_) {
      if (!fragmentQueryName_) g.GenQueries(1, &fragmentQueryName_);
      g.BeginQuery(GL_SAMPLES_PASSED, fragmentQueryName_);
      fragmentQuery_ = true;
    }
  }
  // Ends the frame's fragment count (at a present) and adds it up.
  void EndFragmentCount() {
    if (!fragmentQuery_) return;
    g.EndQuery(GL_SAMPLES_PASSED);
    fragmentQuery_ = false;
    GLuint64 n = 0;
    g.GetQueryObjectui64v(fragmentQueryName_, GL_QUERY_RESULT, &n);
    g_drawCounts.fragments += n;
  }

  void BindDrawFbo(GLuint fbo) {
    if (curDrawFbo_ != fbo) {
      BindDrawTarget(fbo);
      curDrawFbo_ = fbo;
    }
  }

  GLuint ClearFbo(TextureImpl* t, uint32_t mip, bool depth, uint32_t* slot) {
    if (!*slot) {
      g.GenFramebuffers(1, slot);
      BindDrawTarget(*slot);
      g.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, depth ? GL_DEPTH_STENCIL_ATTACHMENT : GL_COLOR_ATTACHMENT0, t->glTarget,
                             t->gl, GLint(mip));
      GLenum b = depth ? GL_NONE : GL_COLOR_ATTACHMENT0;
      g.DrawBuffers(1, &b);
    } else {
      BindDrawTarget(*slot);
    }
    curDrawFbo_ = *slot;
    targetsInvalid_ = true;
    return *slot;
  }

  // The framebuffer drawn into last when the view is its first colour target (or
  // its depth target), else null. A clear made through it leaves the framebuffer
  // the draws after it use bound: the software rasteriser ends a batch of work at
  // every change of framebuffer and can only run a few batches ahead of this
  // thread, so a framebuffer of the clear's own would cost it a batch a frame.
  // Otherwise the framebuffer bound now, or any made before, that has the view
  // so: the draws that follow a target's clears at the start of a frame draw
  // into it, and the clears and the draws become one batch of work.
  const FboEntry* LastFboWith(const void* colour, const void* depth) {
    auto fits = [&](const FboEntry& e) {
      return e.complete && (!colour || e.rtv[0] == colour) && (!depth || e.dsv == depth);
    };
    if (lastFbo_ < fbos_.size() && fits(fbos_[lastFbo_])) return &fbos_[lastFbo_];
    for (size_t i = fbos_.size(); i-- > 0;)
      if (fbos_[i].fbo == curDrawFbo_ && fits(fbos_[i])) {
        lastFbo_ = i;
        return &fbos_[i];
      }
    for (size_t i = fbos_.size(); i-- > 0;)
      if (fits(fbos_[i])) {
        lastFbo_ = i;
        return &fbos_[i];
      }
    return nullptr;
  }

  void ClearRtv(RtvImpl* v, const float rgba[4]) override {
    Current();
    imageCleared_ = image_.colour && v->tex == image_.colour;
    if (imageCleared_) {
      BindDrawFbo(0);  // the window's back buffer
      targetsInvalid_ = true;
      image_.colourAt = kInWindow;
      imageMoved_ = true;
    } else if (const FboEntry* e = LastFboWith(v, nullptr)) {
      BindDrawFbo(e->fbo);  // draw buffer 0 is colour attachment 0, the view
      targetsInvalid_ = true;
    } else {
      ClearFbo(v->tex, v->desc.mipSlice, false, &v->clearFbo);
    }
    // Clears ignore the scissor rectangle and the write masks.
    g.Disable(GL_SCISSOR_TEST);
    g.ColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    rasterInvalid_ = blendInvalid_ = true;
    if (imageCleared_) {
      // The window is cleared as a whole: llvmpipe leaves the window of the
      // offscreen driver as it was for a clear of its draw buffer 0.
      g.ClearColor(rgba[0], rgba[1], rgba[2], rgba[3]);
      g.Clear(GL_COLOR_BUFFER_BIT);
    } else {
      g.ClearBufferfv(GL_COLOR, 0, rgba);
    }
    if (g_drawCounts.on) ++g_drawCounts.clears;
  }

  void ClearDsv(DsvImpl* v, uint32_t flags, float depth, uint8_t stencil) override {
    Current();
    const bool whole = (flags & kClearDepth) && (flags & kClearStencil);
    // The image's depth buffer is cleared in the window unless part of it stays
    // and the texture holds that.
    if (imageCleared_ && whole && v->tex != image_.depth && (!image_.depth || image_.depthAt != kInWindow) &&
        DepthFitsImage(v)) {
      // Cleared whole right after the image: its depth buffer from now on.
      image_.depth = v->tex;
      image_.depthAt = kInTexture;
    }
    imageCleared_ = false;
    const bool window = image_.depth && v->tex == image_.depth && (whole || image_.depthAt != kInTexture);
    depth = std::min(1.0f, std::max(0.0f, depth));
    if (!whole) {
      SettleClears(v->tex);
    } else {
      DropClears(v->tex, v->desc.mipSlice);  // replaced whole
      if (!window) {
        waitingClears_.push_back(WaitingClear{v, depth, stencil});
        return;
      }
    }
    ClearDepthNow(v, flags, depth, stencil, window);
  }

  // A whole clear of a depth-stencil view outside the window waits for the first
  // use of its texture (a draw with it or sampling it, a read-back, a write, a
  // resolve, the view's end) and is dropped when the view is cleared whole again
  // first. The depth buffer of a frame target that the application surface is
  // shown on is cleared every frame and never drawn with; made at once, its clear
  // bound a framebuffer of its own, and the software rasteriser ends a batch of
  // work at every change of framebuffer and runs only a few ahead of this thread.
  struct WaitingClear {
    DsvImpl* view;
    float depth;
    uint8_t stencil;
  };
  // Makes the waiting clears of t now, in the order they were made.
  void SettleClears(const TextureImpl* t) {
    for (size_t i = 0; i < waitingClears_.size();) {
      if (waitingClears_[i].view->tex != t) {
        ++i;
        continue;
      }
      const WaitingClear w = waitingClears_[i];
      waitingClears_.erase(waitingClears_.begin() + ptrdiff_t(i));
      ClearDepthNow(w.view, kClearDepth | kClearStencil, w.depth, w.stencil, false);
    }
  }
  // Forgets the waiting clears of level mip of t (every level for ~0u).
  void DropClears(const TextureImpl* t, uint32_t mip) {
    for (size_t i = 0; i < waitingClears_.size();) {
      const DsvImpl* v = waitingClears_[i].view;
      if (v->tex == t && (mip == ~0u || v->desc.mipSlice == mip)) waitingClears_.erase(waitingClears_.begin() + ptrdiff_t(i));
      else ++i;
    }
  }
  // Before a draw with these targets and textures.
  void SettleClears(const PipelineState& s) {
    if (s.dsv) SettleClears(s.dsv->tex);
    for (int st = 0; st < 2 && !waitingClears_.empty(); ++st)
      for (uint32_t i = 0; i < kSamplerSlots; ++i)
        if (s.srv[st][i]) SettleClears(s.srv[st][i]->tex);
  }

  // depth: already clamped to 0..1.
  void ClearDepthNow(DsvImpl* v, uint32_t flags, float depth, uint8_t stencil, bool window) {
    if (window) {
      BindDrawFbo(0);
      targetsInvalid_ = true;
      image_.depthAt = kInWindow;
      imageMoved_ = true;
    } else if (const FboEntry* e = LastFboWith(nullptr, v)) {
      BindDrawFbo(e->fbo);
      targetsInvalid_ = true;
    } else {
      ClearFbo(v->tex, v->desc.mipSlice, true, &v->clearFbo);
    }
    g.Disable(GL_SCISSOR_TEST);
    g.DepthMask(GL_TRUE);
    g.StencilMaskSeparate(GL_FRONT_AND_BACK, 0xff);
    if (g_drawCounts.on) ++g_drawCounts.clears;
    rasterInvalid_ = depthInvalid_ = true;
    if (window) {
      g.ClearDepth(depth);
      g.ClearStencil(GLint(stencil));
      g.Clear(((flags & kClearDepth) ? GL_DEPTH_BUFFER_BIT : 0) | ((flags & kClearStencil) ? GL_STENCIL_BUFFER_BIT : 0));
    } else if ((flags & kClearDepth) && (flags & kClearStencil)) {
      g.ClearBufferfi(GL_DEPTH_STENCIL, 0, depth, GLint(stencil));
    } else if (flags & kClearDepth) {
      g.ClearBufferfv(GL_DEPTH, 0, &depth);
    } else {
      GLint s = stencil;
      g.ClearBufferiv(GL_STENCIL, 0, &s);
    }
  }

  // ---------------------------------------------------------------- draw
  void ApplyBlend(const PipelineState& s) {
    static const BlendDesc kDefault;
    const BlendDesc& d = s.blend ? s.blend->desc : kDefault;
    const bool perTarget = d.independentBlendEnable && g.BlendFuncSeparatei && g.BlendEquationSeparatei;
    for (uint32_t i = 0; i < kMaxRenderTargets; ++i) {
      const RenderTargetBlendDesc& r = d.renderTarget[d.independentBlendEnable ? i : 0];
      if (r.blendEnable) g.Enablei(GL_BLEND, i);
      else g.Disablei(GL_BLEND, i);
      const uint8_t m = r.renderTargetWriteMask;
      g.ColorMaski(i, (m & 1) != 0, (m & 2) != 0, (m & 4) != 0, (m & 8) != 0);
      if (perTarget) {
        g.BlendFuncSeparatei(i, MapBlend(r.srcBlend), MapBlend(r.destBlend), MapBlend(r.srcBlendAlpha),
                             MapBlend(r.destBlendAlpha));
        g.BlendEquationSeparatei(i, MapOp(r.blendOp), MapOp(r.blendOpAlpha));
      }
    }
    if (!perTarget) {
      const RenderTargetBlendDesc& r = d.renderTarget[0];
      g.BlendFuncSeparate(MapBlend(r.srcBlend), MapBlend(r.destBlend), MapBlend(r.srcBlendAlpha), MapBlend(r.destBlendAlpha));
      g.BlendEquationSeparate(MapOp(r.blendOp), MapOp(r.blendOpAlpha));
    }
    g.BlendColor(s.blendFactor[0], s.blendFactor[1], s.blendFactor[2], s.blendFactor[3]);
    if (d.alphaToCoverageEnable) g.Enable(GL_SAMPLE_ALPHA_TO_COVERAGE);
    else g.Disable(GL_SAMPLE_ALPHA_TO_COVERAGE);
    if (s.sampleMask != 0xffffffffu) {
      g.Enable(GL_SAMPLE_MASK);
      g.SampleMaski(0, s.sampleMask);
    } else {
      g.Disable(GL_SAMPLE_MASK);
    }
  }

  void ApplyDepth(const PipelineState& s) {
    static const DepthStencilDesc kDefault;
    const DepthStencilDesc& d = s.depth ? s.depth->desc : kDefault;
    if (d.depthEnable) {
      g.Enable(GL_DEPTH_TEST);
      g.DepthFunc(MapCmp(d.depthFunc));
      g.DepthMask(d.depthWriteMask == DepthWriteMask::All ? GL_TRUE : GL_FALSE);
    } else {
      g.Disable(GL_DEPTH_TEST);
      g.DepthMask(GL_FALSE);
    }
    if (d.stencilEnable) {
      g.Enable(GL_STENCIL_TEST);
      const GLint ref = GLint(s.stencilRef & 0xff);
      g.StencilFuncSeparate(GL_FRONT, MapCmp(d.frontFace.stencilFunc), ref, d.stencilReadMask);
      g.StencilFuncSeparate(GL_BACK, MapCmp(d.backFace.stencilFunc), ref, d.stencilReadMask);
      g.StencilOpSeparate(GL_FRONT, MapStencil(d.frontFace.stencilFailOp), MapStencil(d.frontFace.stencilDepthFailOp),
                          MapStencil(d.frontFace.stencilPassOp));
      g.StencilOpSeparate(GL_BACK, MapStencil(d.backFace.stencilFailOp), MapStencil(d.backFace.stencilDepthFailOp),
                          MapStencil(d.backFace.stencilPassOp));
      g.StencilMaskSeparate(GL_FRONT_AND_BACK, d.stencilWriteMask);
    } else {
      g.Disable(GL_STENCIL_TEST);
    }
  }

  void ApplyRaster(const PipelineState& s) {
    static const RasterizerDesc kDefault;
    const RasterizerDesc& r = s.raster ? s.raster->desc : kDefault;
    g.PolygonMode(GL_FRONT_AND_BACK, r.fillMode == FillMode::Wireframe ? GL_LINE : GL_FILL);
    if (r.cullMode == CullMode::None) {
      g.Disable(GL_CULL_FACE);
    } else {
      g.Enable(GL_CULL_FACE);
      g.CullFace(r.cullMode == CullMode::Front ? GL_FRONT : GL_BACK);
    }
    g.FrontFace(r.frontCounterClockwise ? GL_CW : GL_CCW);  // y is mirrored (see the top of the file)
    if (r.depthBias != 0 || r.slopeScaledDepthBias != 0.0f) {
      g.Enable(GL_POLYGON_OFFSET_FILL);
      g.Enable(GL_POLYGON_OFFSET_LINE);
      g.PolygonOffset(r.slopeScaledDepthBias, float(r.depthBias));
    } else {
      g.Disable(GL_POLYGON_OFFSET_FILL);
      g.Disable(GL_POLYGON_OFFSET_LINE);
    }
    if (r.depthClipEnable) g.Disable(GL_DEPTH_CLAMP);
    else g.Enable(GL_DEPTH_CLAMP);
    if (r.scissorEnable) g.Enable(GL_SCISSOR_TEST);
    else g.Disable(GL_SCISSOR_TEST);
    scissorOn_ = r.scissorEnable;
  }

  bool SetupVertices(const PipelineState& s, uint32_t dirty, GLint* first, std::string* why) {
    const ShaderCode& vs = s.vs->code;
    const InputLayoutImpl* layout = s.layout;
    *first = 0;
    // The steady case of the vertex batch: one buffer in slot 0, offsets a whole
    // number of vertices apart: attribute pointers stay, the offset becomes `first`.
    const bool slot0Only = layout && layout->slotMask == 1 && s.vb[0].stride > 0;
    const VertexBinding& v0 = s.vb[0];
    if (slot0Only) {
      const uint32_t base = v0.offset % v0.stride;
      *first = GLint(v0.offset / v0.stride);
      const GLuint buf = v0.buffer ? v0.buffer->gl : 0;
      if (!vertexInvalid_ && !(dirty & kDirtyLayout) ) return vertexOk_;
      if (!vertexInvalid_ && vtxLayout_ == layout->id && vtxShader_ == vs.id && vtxBuffer_ == buf &&
          vtxStride_ == v0.stride && vtxBase_ == base)
        return vertexOk_;
      vtxLayout_ = layout->id;
      vtxShader_ = vs.id;
      vtxBuffer_ = buf;
      vtxStride_ = v0.stride;
      vtxBase_ = base;
    } else {
      if (!vertexInvalid_ && !(dirty & kDirtyLayout)) return vertexOk_;
      vtxLayout_ = ~0ull;
      vtxBuffer_ = ~0u;
    }
    vertexInvalid_ = false;
    uint32_t enabled = 0;
    vertexOk_ = true;
    for (size_t i = 0; i < vs.blob.inputs.size(); ++i) {
      const BlobInput& in = vs.blob.inputs[i];
      std::string sem = UpperSemantic(in.semantic);
      if (sem.rfind("SV_", 0) == 0) continue;
      const LayoutElement* e = layout ? FindElement(layout, sem, in.index) : nullptr;
      if (!e) {
        *why = "Draw: the input layout has no element for the vertex shader's input " + in.semantic +
               std::to_string(in.index);
        vertexOk_ = false;
        break;
      }
      const VertexBinding& vb = s.vb[e->slot];
      if (!vb.buffer || !vb.buffer->gl) continue;  // reads as (0, 0, 0, 1)
      const GLuint loc = GLuint(i);
      const uint32_t offset = (slot0Only ? v0.offset % v0.stride : vb.offset) + e->offset;
      g.BindBuffer(GL_ARRAY_BUFFER, vb.buffer->gl);
      const void* ptr = reinterpret_cast<const void*>(uintptr_t(offset));
      if (e->info->attribInteger)
        g.VertexAttribIPointer(loc, e->info->attribSize, e->info->attribType, GLsizei(vb.stride), ptr);
      else
        g.VertexAttribPointer(loc, e->info->attribSize, e->info->attribType, e->info->attribNormalized ? GL_TRUE : GL_FALSE,
                              GLsizei(vb.stride), ptr);
      enabled |= 1u << loc;
    }
    for (uint32_t loc = 0; loc < 32; ++loc) {
      const uint32_t bit = 1u << loc;
      if ((enabled & bit) && !(attribsOn_ & bit)) g.EnableVertexAttribArray(loc);
      if (!(enabled & bit) && (attribsOn_ & bit)) g.DisableVertexAttribArray(loc);
    }
    attribsOn_ = enabled;
    if (!vertexOk_) vertexInvalid_ = true;
    return vertexOk_;
  }

  bool Draw(const PipelineState& s, uint32_t dirty, uint32_t count, uint32_t start, std::string* why) override {
    GLint first = 0;
    if (!Prepare(s, dirty, &first, why)) return false;
    if (g_drawCounts.on) CountDraw(s.topology, count);
    if (splitTriangles_ && s.topology == Topology::TriangleList) {
      // Whole triangles per piece, in order: the same pixels as one draw.
      for (uint32_t k = 0; k < count; k += kSoftwareTrianglePiece)
        g.DrawArrays(GL_TRIANGLES, first + GLint(start + k), GLsizei(std::min(kSoftwareTrianglePiece, count - k)));
      return true;
    }
    g.DrawArrays(MapTopology(s.topology), first + GLint(start), GLsizei(count));
    return true;
  }

  bool DrawIndexed(const PipelineState& s, uint32_t dirty, uint32_t count, uint32_t startIndex, int32_t baseVertex,
                   std::string* why) override {
    GLint first = 0;
    if (!Prepare(s, dirty, &first, why)) return false;
    if (g_drawCounts.on) CountDraw(s.topology, count);
    if (indexBuffer_ != s.ib.buffer->gl) {
      g.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, s.ib.buffer->gl);
      indexBuffer_ = s.ib.buffer->gl;
    }
    const bool wide = s.ib.format == Format::R32Uint;
    const GLenum type = wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
    const uintptr_t size = wide ? 4 : 2;
    const GLint base = first + GLint(baseVertex);
    auto at = [&](uint32_t index) { return reinterpret_cast<const void*>(s.ib.offset + uintptr_t(index) * size); };
    if (splitTriangles_ && s.topology == Topology::TriangleList) {
      for (uint32_t k = 0; k < count; k += kSoftwareTrianglePiece)
        g.DrawElementsBaseVertex(GL_TRIANGLES, GLsizei(std::min(kSoftwareTrianglePiece, count - k)), type,
                                 at(startIndex + k), base);
      return true;
    }
    g.DrawElementsBaseVertex(MapTopology(s.topology), GLsizei(count), type, at(startIndex), base);
    return true;
  }

  // Everything a draw needs bound but its vertex range; *first: the vertex the
  // slot-0 buffer offset stands for.
  bool Prepare(const PipelineState& s, uint32_t dirty, GLint* first, std::string* why) {
    Current();
    if (!waitingClears_.empty()) SettleClears(s);
    imageCleared_ = false;
    if (image_.colour && (imageMoved_ || (dirty & kDirtyTextures))) {
      // The image sampled while the window holds its pixels: they go back first.
      for (int st = 0; st < 2; ++st)
        for (uint32_t i = 0; i < kSamplerSlots; ++i)
          if (s.srv[st][i] && IsImage(s.srv[st][i]->tex)) ImageToTexture(s.srv[st][i]->tex);
      imageMoved_ = false;
    }
    if (!s.vs || !s.ps) {
      *why = "Draw: no vertex or pixel shader";
      return false;
    }
    if (!s.vs->code.gl || !s.ps->code.gl) {
      *why = "Draw: shader not compiled";
      return false;
    }
    if (s.viewportCount == 0) {
      *why = "Draw: no viewport";
      return false;
    }
    // Targets.
    if ((dirty & kDirtyTargets) || targetsInvalid_ || curFbo_ == nullptr) {
      bool any = s.dsv != nullptr;
      for (auto* r : s.rtv) any = any || r;
      if (!any) {
        curFbo_ = nullptr;
        *why = "Draw: no render target";
        return false;
      }
      curFbo_ = FindFbo(s);
      const bool window = image_.colour && curFbo_->complete && ImageDrawnInWindow(s);
      BindDrawFbo(window ? 0 : curFbo_->fbo);
      DrawIntoWindow(window);
      targetsInvalid_ = false;
    }
    if (toWindow_ && (image_.colourAt != kInWindow || image_.depthAt != kInWindow)) {
      image_.colourAt = image_.depthAt = kInWindow;
      imageMoved_ = true;
    }
    if (!curFbo_->complete) {
      *why = "Draw: the render targets do not make a complete framebuffer";
      return false;
    }
    // Program.
    Program* p = GetProgram(s.vs->code, s.ps->code);
    if (!p->ok) {
      *why = p->log;
      return false;
    }
    if (curProgram_ != p->gl) {
      g.UseProgram(p->gl);
      curProgram_ = p->gl;
    }
    if (p->flipLoc >= 0) {
      const GLint height = toWindow_ ? windowHeight_ : 0;
      if (p->flipFor != height) {
        g.Uniform2f(p->flipLoc, float(height), height ? -1.0f : 1.0f);
        p->flipFor = height;
      }
    }
    // Fixed-function state.
    const uint64_t blendId = s.blend ? s.blend->id : 0, depthId = s.depth ? s.depth->id : 0,
                   rasterId = s.raster ? s.raster->id : 0;
    if (blendInvalid_ || ((dirty & kDirtyBlend) && (blendId != blendId_ || std::memcmp(s.blendFactor, blendFactor_, 16) ||
                                                    s.sampleMask != sampleMask_))) {
      ApplyBlend(s);
      blendId_ = blendId;
      std::memcpy(blendFactor_, s.blendFactor, 16);
      sampleMask_ = s.sampleMask;
      blendInvalid_ = false;
    }
    if (depthInvalid_ || ((dirty & kDirtyDepth) && (depthId != depthId_ || s.stencilRef != stencilRef_))) {
      ApplyDepth(s);
      depthId_ = depthId;
      stencilRef_ = s.stencilRef;
      depthInvalid_ = false;
    }
    if (rasterInvalid_ || ((dirty & kDirtyRaster) && rasterId != rasterId_)) {
      ApplyRaster(s);
      rasterId_ = rasterId;
      rasterInvalid_ = false;
      scissorInvalid_ = true;
    }
    if (scissorOn_ && (scissorInvalid_ || (dirty & kDirtyScissor))) {
      const Rect& r = s.scissor;
      g.Scissor(r.left, toWindow_ ? windowHeight_ - r.bottom : r.top, std::max(0, r.right - r.left),
                std::max(0, r.bottom - r.top));
      scissorInvalid_ = false;
    }
    if (dirty & kDirtyViewport || viewportInvalid_) {
      const Viewport& v = s.viewport;
      const GLint top = GLint(v.topLeftY);
      const GLsizei height = GLsizei(v.height);
      g.Viewport(GLint(v.topLeftX), toWindow_ ? windowHeight_ - top - height : top, GLsizei(v.width), height);
      g.DepthRange(v.minDepth, v.maxDepth);
      viewportInvalid_ = false;
    }
    // Constant buffers.
    if (dirty & kDirtyConstants) {
      for (int st = 0; st < 2; ++st)
        for (uint32_t i = 0; i < kConstantBufferSlots; ++i) {
          const uint32_t binding = (st ? kPixelConstantBufferBase : 0) + i;
          const GLuint name = s.cb[st][i] ? s.cb[st][i]->gl : 0;
          if (cbBound_[binding] != name) {
            g.BindBufferBase(GL_UNIFORM_BUFFER, binding, name);
            cbBound_[binding] = name;
          }
        }
    }
    // Textures and samplers.
    if (dirty & (kDirtyTextures | kDirtySamplers)) {
      for (int st = 0; st < 2; ++st)
        for (uint32_t i = 0; i < kSamplerSlots; ++i) {
          const uint32_t unit = (st ? 0 : kVertexSamplerUnitBase) + i;
          SrvImpl* v = s.srv[st][i];
          TextureImpl* t = v ? v->tex : nullptr;
          const GLuint tex = t ? t->gl : 0;
          const GLenum target = t ? t->glTarget : GL_TEXTURE_2D;
          const GLuint smp = s.sampler[st][i] ? s.sampler[st][i]->gl : defaultSampler_;
          Unit& u = units_[unit];
          if (u.tex != tex || u.target != target) {
            if (u.tex && u.tex != ~0u && u.target != target) {
              Active(unit);
              g.BindTexture(u.target, 0);
            }
            Active(unit);
            g.BindTexture(target, tex);
            u.tex = tex;
            u.target = target;
          }
          if (t && target == GL_TEXTURE_2D) {
            const uint32_t lo = v->desc.mostDetailedMip, hi = lo + v->desc.mipLevels - 1;
            if (t->glBaseLevel != lo || t->glMaxLevel != hi) {
              Active(unit);
              g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, GLint(lo));
              g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(hi));
              t->glBaseLevel = lo;
              t->glMaxLevel = hi;
            }
          }
          if (u.sampler != smp) {
            g.BindSampler(unit, smp);
            u.sampler = smp;
          }
        }
    }
    return SetupVertices(s, dirty, first, why);
  }

  void Active(uint32_t unit) {
    const GLenum u = GL_TEXTURE0 + unit;
    if (activeUnit_ != u) {
      g.ActiveTexture(u);
      activeUnit_ = u;
    }
  }

  void Flush(bool finish) override {
    Current();
    if (finish) {
      ++g_waitCounts.finishes;
      g.Finish();
    } else {
      g.Flush();
    }
  }

  // ---------------------------------------------------------------- windows
  HResult AttachWindow(SDL_Window* window) override {
    if (!(SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL)) return kDxgiInvalidCall;
    if (current_ != window) EndImage();
    if (!MakeCurrent(window)) return kDxgiInvalidCall;
    current_ = window;
    return kOk;
  }
  void DetachWindow(SDL_Window* window) override {
    if (window && current_ == window) {
      EndImage();
      SDL_GL_MakeCurrent(hidden_, ctx_);
      current_ = hidden_;
    }
    if (window && surface_.window == window) DropWindowSurface();
  }
  HResult Present(SDL_Window* window, TextureImpl* bb, uint32_t sync) override {
    Current();
    if (!window || !bb) return kDxgiInvalidCall;
    if (current_ != window) AttachWindow(window);
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(window, &dw, &dh);
    FitWindowSurface(window, dw, dh);
    DrawIntoWindow(false);
    if (image_.colour) {
      GLint sw = 0, sh = 0;
      if (!WindowSurfaceSize(&sw, &sh) || GLint(image_.colour->desc.width) != sw ||
          GLint(image_.colour->desc.height) != sh)
        EndImage();
    }
    if (image_.colour && bb == image_.colour) {
      // The frame the window holds already needs no copy.
      if (image_.colourAt != kInTexture) {
        ++g_windowImageCounts.presentsInPlace;
        Swap(window, sync);
        return kOk;
      }
      image_.colourAt = kInBoth;  // by the copy below
    } else if (image_.colour) {
      ImageToTexture(image_.colour);
      image_.colourAt = kInTexture;  // the copy below replaces it in the window
    }
    g.BindFramebuffer(GL_READ_FRAMEBUFFER, readFbo_);
    g.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, bb->gl, 0);
    g.ReadBuffer(GL_COLOR_ATTACHMENT0);
    BindDrawTarget(0);
    curDrawFbo_ = 0;
    targetsInvalid_ = true;
    g.Disable(GL_SCISSOR_TEST);
    rasterInvalid_ = true;
    const GLint w = GLint(bb->desc.width), h = GLint(bb->desc.height);
    if (!(w == dw && h == dh && DrawToWindow(bb, dw, dh))) {
      // Row 0 of the back buffer is the top of the window.
      Blit(0, 0, w, h, 0, dh, dw, 0, GL_COLOR_BUFFER_BIT, (w == dw && h == dh) ? GL_NEAREST : GL_LINEAR);
    }
    g.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    Swap(window, sync);
    return kOk;
  }
  void Swap(SDL_Window* window, uint32_t sync) {
    if (fragmentQuery_) EndFragmentCount();
    if (g_drawCounts.on) ++g_drawCounts.presents;
    if (int(sync) != swapInterval_) {
      SDL_GL_SetSwapInterval(sync ? 1 : 0);
      swapInterval_ = int(sync);
    }
    if (surface_.own && surface_.window == window) g.eglSwapBuffers(surface_.display, surface_.own);
    else SDL_GL_SwapWindow(window);
  }

  // ---------------------------------------------------------------- the window's surface
  // SDL's offscreen driver gives a window an EGL pbuffer of the size it was made
  // at and never resizes it: a frame presented after a resize would be copied
  // into a surface of the old size, cut off or scaled, and could not be kept in
  // the window (KeepInWindow). There the window is drawn through a pbuffer of the
  // back end's own while its size differs from SDL's surface: made with the
  // window surface's configuration at the window's size, which is what SDL makes
  // for a window of that size, and made again when the size changes. The window
  // (SDL's handle, its events, the swap chain's hold on it) stays as it is.

  // Makes the context current with the window, through its own surface if it has one.
  bool MakeCurrent(SDL_Window* window) {
    if (SDL_GL_MakeCurrent(window, ctx_) != 0) return false;
    // SDL takes the window for current already when it has the back end's own
    // surface, and makes nothing current then.
    if (surface_.own && surface_.window == window)
      g.eglMakeCurrent(surface_.display, surface_.own, surface_.own, g.eglGetCurrentContext());
    return true;
  }

  // The current window's surface made to fit its drawable size (dw x dh).
  void FitWindowSurface(SDL_Window* window, int dw, int dh) {
    if (!offscreen_ || window != current_ || dw <= 0 || dh <= 0) return;
    if (surface_.window != window) {
      DropWindowSurface();
      void* display = g.eglGetCurrentDisplay();
      void* sdl = g.eglGetCurrentSurface(kEglDraw);
      int32_t w = 0, h = 0;
      if (!display || !sdl || !g.eglQuerySurface(display, sdl, kEglWidth, &w) ||
          !g.eglQuerySurface(display, sdl, kEglHeight, &h))
        return;
      surface_ = WindowSurface{window, display, sdl, nullptr, w, h};
    }
    if (dw == surface_.width && dh == surface_.height) return;
    int32_t sw = 0, sh = 0;
    if (!g.eglQuerySurface(surface_.display, surface_.sdl, kEglWidth, &sw) ||
        !g.eglQuerySurface(surface_.display, surface_.sdl, kEglHeight, &sh))
      return;
    void* own = nullptr;
    if (sw != dw || sh != dh) {
      int32_t id = 0, count = 0;
      void* config = nullptr;
      const int32_t size[] = {kEglWidth, dw, kEglHeight, dh, kEglNone};
      if (!g.eglQuerySurface(surface_.display, surface_.sdl, kEglConfigId, &id)) return;
      const int32_t byId[] = {kEglConfigId, id, kEglNone};
      if (!g.eglChooseConfig(surface_.display, byId, &config, 1, &count) || count != 1) return;
      own = g.eglCreatePbufferSurface(surface_.display, config, size);
      if (!own) return;
    }
    // What the window holds of a texture goes back to it from the old surface.
    EndImage();
    void* drawn = own ? own : surface_.sdl;
    if (!g.eglMakeCurrent(surface_.display, drawn, drawn, g.eglGetCurrentContext())) {
      if (own) g.eglDestroySurface(surface_.display, own);
      MakeCurrent(window);
      return;
    }
    if (surface_.own) g.eglDestroySurface(surface_.display, surface_.own);
    surface_.own = own;
    surface_.width = dw;
    surface_.height = dh;
    ++g_windowImageCounts.surfacesMade;
    swapInterval_ = -1;  // a setting of the surface
    curDrawFbo_ = ~0u;
    targetsInvalid_ = viewportInvalid_ = scissorInvalid_ = true;
  }

  // The back end's own surface goes (its window no longer current).
  void DropWindowSurface() {
    if (surface_.own) g.eglDestroySurface(surface_.display, surface_.own);
    surface_ = WindowSurface();
  }

  // ---------------------------------------------------------------- the window image
  // A texture presented with PresentTexture can keep its pixels in the window's
  // back buffer from then on, when the window is of its size and format and keeps
  // its back buffer over a swap: draws into it (with the depth buffer chosen with
  // it, kept in the window's depth buffer) go straight to the window, and its
  // next present only swaps, one framebuffer a frame for the rasteriser instead of
  // two. Whatever reads the texture or its depth buffer otherwise (sampling,
  // read-backs, copies, resolves) gets their pixels copied back first; a write of
  // another kind, or a draw that needs them with other targets, finds them copied
  // back and draws into the texture from then on. A whole clear of the image puts
  // it in the window again.
  //
  // Drawing into the window: GL's window rows count from the bottom, its texture
  // rows from the top, and the vertex epilogue puts Direct3D's top in GL row 0.
  // The upper-left clip origin turns the window's rows round and, with them, the
  // sense of the winding and the rasteriser's edge rule, so the rasteriser sees a
  // draw as it does on a texture; viewports and scissor rectangles are given from
  // the window's bottom, and pixel shaders that read their position get it mapped
  // back (kFragFlip).
  void KeepInWindow(SDL_Window* window, TextureImpl* t) override {
    if (!g.ClipControl || !window || !t || image_.colour == t) return;
    Current();
    if (current_ != window) AttachWindow(window);
    EndImage();
    int ww = 0, wh = 0;
    SDL_GL_GetDrawableSize(window, &ww, &wh);
    FitWindowSurface(window, ww, wh);
    if (!WindowHoldsImages(window)) return;
    GLint dw = 0, dh = 0;
    if (!WindowSurfaceSize(&dw, &dh)) return;
    if (t->glTarget != GL_TEXTURE_2D || t->desc.mipLevels != 1 || t->desc.sampleDesc.count != 1 ||
        (t->desc.format != Format::R8G8B8A8Unorm && t->desc.format != Format::B8G8R8A8Unorm) ||
        GLint(t->desc.width) != dw || GLint(t->desc.height) != dh)
      return;
    image_ = WindowImage();
    image_.colour = t;
    windowHeight_ = dh;
  }

  // True when the window's back buffer can stand in for a texture and its depth
  // buffer: 8-bit RGBA, 24-bit depth and 8-bit stencil, one sample (sRGB writes are
  // never turned on), and
  // kept as it is over a swap (the offscreen driver's window is a single pbuffer).
  bool WindowHoldsImages(SDL_Window* window) {
    if (window == checkedWindow_) return windowFits_;
    checkedWindow_ = window;
    windowFits_ = false;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "offscreen") != 0) return false;
    BindDrawFbo(0);
    targetsInvalid_ = true;
    auto param = [](GLenum attachment, GLenum what) {
      GLint v = -1;
      g.GetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, attachment, what, &v);
      return v;
    };
    GLint samples = -1;
    g.GetIntegerv(GL_SAMPLES, &samples);
    windowFits_ = samples == 0 && param(GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE) == 8 &&
                  param(GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_GREEN_SIZE) == 8 &&
                  param(GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_BLUE_SIZE) == 8 &&
                  param(GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE) == 8 &&
                  param(GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE) == GL_UNSIGNED_NORMALIZED &&
                  param(GL_DEPTH, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE) == 24 &&
                  param(GL_STENCIL, GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE) == 8;
    while (g.GetError() != GL_NO_ERROR) {
    }
    return windowFits_;
  }

  // The size of the current window's surface (not the window's: see GLApi).
  static bool WindowSurfaceSize(GLint* w, GLint* h) {
    if (!g.eglGetCurrentDisplay || !g.eglGetCurrentSurface || !g.eglQuerySurface) return false;
    void* display = g.eglGetCurrentDisplay();
    void* surface = g.eglGetCurrentSurface(kEglDraw);
    int32_t sw = 0, sh = 0;
    if (!display || !surface || !g.eglQuerySurface(display, surface, kEglWidth, &sw) ||
        !g.eglQuerySurface(display, surface, kEglHeight, &sh))
      return false;
    *w = sw;
    *h = sh;
    return true;
  }

  bool DepthFitsImage(const DsvImpl* v) const {
    const TextureImpl* d = v->tex;
    return v->desc.mipSlice == 0 && d->glTarget == GL_TEXTURE_2D && d->desc.mipLevels == 1 &&
           d->desc.sampleDesc.count == 1 && d->info->glInternal == GL_DEPTH24_STENCIL8 &&
           d->desc.width == image_.colour->desc.width && d->desc.height == image_.colour->desc.height;
  }

  bool HoldsInWindow(const TextureImpl* t) const override { return t && t == image_.colour; }

  bool IsImage(const TextureImpl* t) const {
    return image_.colour && t && (t == image_.colour || t == image_.depth);
  }

  // Whether a draw into these targets goes to the window. When it does not, the
  // image's textures among them get their pixels back and are drawn into.
  bool ImageDrawnInWindow(const PipelineState& s) {
    bool touches = s.dsv && IsImage(s.dsv->tex);
    bool shape = s.rtv[0] && s.rtv[0]->tex == image_.colour && s.rtv[0]->desc.mipSlice == 0 && s.dsv;
    for (uint32_t i = 0; i < kMaxRenderTargets; ++i)
      if (s.rtv[i]) {
        touches = touches || IsImage(s.rtv[i]->tex);
        shape = shape && i == 0;
      }
    if (!touches) return false;
    if (shape && s.dsv->tex != image_.depth && (!image_.depth || image_.depthAt != kInWindow) &&
        DepthFitsImage(s.dsv)) {
      image_.depth = s.dsv->tex;  // the depth buffer drawn with the image from now on
      image_.depthAt = kInTexture;
    }
    if (shape && s.dsv->tex == image_.depth) {
      ImageToWindow(image_.colour);
      ImageToWindow(image_.depth);
      return true;
    }
    for (uint32_t i = 0; i < kMaxRenderTargets; ++i)
      if (s.rtv[i] && IsImage(s.rtv[i]->tex)) ImageWritten(s.rtv[i]->tex);
    if (s.dsv && IsImage(s.dsv->tex)) ImageWritten(s.dsv->tex);
    return false;
  }

  // Sets what drawing into the window needs (see KeepInWindow), or puts it back.
  void DrawIntoWindow(bool on) {
    if (on == toWindow_) return;
    toWindow_ = on;
    g.ClipControl(on ? GL_UPPER_LEFT : GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
    viewportInvalid_ = scissorInvalid_ = true;
  }

  // The texture (the image or its depth buffer) holds its pixels again.
  void ImageToTexture(TextureImpl* t) {
    if (!t || !image_.colour) return;
    const bool colour = t == image_.colour;
    if (!colour && t != image_.depth) return;
    Place& at = colour ? image_.colourAt : image_.depthAt;
    if (at != kInWindow) return;
    DropClears(t, ~0u);
    ++g_windowImageCounts.copiesBack;
    const GLenum attach = colour ? GL_COLOR_ATTACHMENT0 : GL_DEPTH_STENCIL_ATTACHMENT;
    g.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    if (colour) g.ReadBuffer(GL_BACK);
    BindDrawTarget(drawFbo2_);
    g.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, attach, GL_TEXTURE_2D, t->gl, 0);
    if (colour) {
      const GLenum b = GL_COLOR_ATTACHMENT0;
      g.DrawBuffers(1, &b);
    }
    curDrawFbo_ = drawFbo2_;
    targetsInvalid_ = true;
    g.Disable(GL_SCISSOR_TEST);
    rasterInvalid_ = true;
    const GLint w = GLint(t->desc.width), h = GLint(t->desc.height);
    // The window's bottom row is the texture's last.
    Blit(0, 0, w, h, 0, h, w, 0,
                      colour ? GL_COLOR_BUFFER_BIT : (GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT), GL_NEAREST);
    g.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, attach, GL_TEXTURE_2D, 0, 0);
    at = kInBoth;
  }
  // The texture is to be written other than by a draw into the window.
  void ImageWritten(TextureImpl* t) {
    ImageToTexture(t);
    if (t == image_.colour) image_.colourAt = kInTexture;
    else if (t == image_.depth) image_.depthAt = kInTexture;
    targetsInvalid_ = true;
  }
  // The window holds the texture's pixels too (a draw of them for the colour, a
  // copy for the depth buffer, which waits for the rasteriser: only after a write
  // to the depth texture itself).
  void ImageToWindow(TextureImpl* t) {
    const bool colour = t == image_.colour;
    Place& at = colour ? image_.colourAt : image_.depthAt;
    if (at != kInTexture) return;
    if (!waitingClears_.empty()) SettleClears(t);
    ++g_windowImageCounts.copiesIn;
    DrawIntoWindow(false);
    BindDrawFbo(0);
    targetsInvalid_ = true;
    g.Disable(GL_SCISSOR_TEST);
    rasterInvalid_ = true;
    const GLint w = GLint(t->desc.width), h = GLint(t->desc.height);
    if (!colour || !DrawToWindow(t, w, h)) {
      const GLenum attach = colour ? GL_COLOR_ATTACHMENT0 : GL_DEPTH_STENCIL_ATTACHMENT;
      g.BindFramebuffer(GL_READ_FRAMEBUFFER, readFbo_);
      g.FramebufferTexture2D(GL_READ_FRAMEBUFFER, attach, GL_TEXTURE_2D, t->gl, 0);
      if (colour) g.ReadBuffer(GL_COLOR_ATTACHMENT0);
      Blit(0, 0, w, h, 0, h, w, 0,
                        colour ? GL_COLOR_BUFFER_BIT : (GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT), GL_NEAREST);
      g.FramebufferTexture2D(GL_READ_FRAMEBUFFER, attach, GL_TEXTURE_2D, 0, 0);
    }
    at = kInBoth;
  }
  // The textures hold their pixels and the window stands in for them no more.
  void EndImage() {
    if (!image_.colour) return;
    DrawIntoWindow(false);
    ImageToTexture(image_.colour);
    ImageToTexture(image_.depth);
    image_ = WindowImage();
    targetsInvalid_ = true;
  }

  // Copies a window-sized back buffer into the window by drawing it, one texel a
  // pixel: the same pixels as the flipped blit, but the software rasteriser takes a
  // draw into its queue like any other, while it does a blit between two 8-bit
  // surfaces as a copy on this thread after waiting for every draw before it. False
  // (nothing done) when the back buffer is not a plain one-level 8-bit texture or
  // the program cannot be made; the caller blits then.
  bool DrawToWindow(TextureImpl* bb, GLint dw, GLint dh) {
    if (bb->glTarget != GL_TEXTURE_2D || bb->glBaseLevel != 0 ||
        (bb->desc.format != Format::R8G8B8A8Unorm && bb->desc.format != Format::B8G8R8A8Unorm))
      return false;
    if (presentProgram_ == 0 && !MakePresentProgram()) return false;
    g.UseProgram(presentProgram_);
    curProgram_ = presentProgram_;
    g.ActiveTexture(kScratchUnit);
    g.BindTexture(GL_TEXTURE_2D, bb->gl);
    activeUnit_ = kScratchUnit;
    g.BindSampler(kScratchUnit - GL_TEXTURE0, presentSampler_);
    g.Disable(GL_BLEND);
    g.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    g.Disable(GL_SAMPLE_ALPHA_TO_COVERAGE);
    g.Disable(GL_SAMPLE_MASK);
    g.Disable(GL_DEPTH_TEST);
    g.Disable(GL_STENCIL_TEST);
    g.Disable(GL_CULL_FACE);
    g.PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    g.Viewport(0, 0, dw, dh);
    blendInvalid_ = depthInvalid_ = rasterInvalid_ = viewportInvalid_ = scissorInvalid_ = true;
    if (g_drawCounts.on) CountDraw(Topology::TriangleList, 6);
    g.DrawArrays(GL_TRIANGLES, 0, 6);
    return true;
  }
  bool MakePresentProgram() {
    // Two triangles over the window; texture row 0 at its top (window y = +1).
    static const char* kVs =
        "#version 330 core\n"
        "out vec2 uv;\n"
        "const vec2 kCorner[6] = vec2[6](vec2(-1, 1), vec2(1, 1), vec2(-1, -1), vec2(-1, -1), vec2(1, 1), vec2(1, -1));\n"
        "void main() {\n"
        "  vec2 p = kCorner[gl_VertexID];\n"
        "  uv = vec2(p.x * 0.5 + 0.5, 0.5 - p.y * 0.5);\n"
        "  gl_Position = vec4(p, 0.0, 1.0);\n"
        "}\n";
    static const char* kPs =
        "#version 330 core\n"
        "uniform sampler2D image;\n"
        "in vec2 uv;\n"
        "out vec4 colour;\n"
        "void main() { colour = texture(image, uv); }\n";
    GLuint shaders[2] = {g.CreateShader(GL_VERTEX_SHADER), g.CreateShader(GL_FRAGMENT_SHADER)};
    const char* sources[2] = {kVs, kPs};
    bool ok = true;
    GLuint p = g.CreateProgram();
    for (int i = 0; i < 2; ++i) {
      g.ShaderSource(shaders[i], 1, &sources[i], nullptr);
      g.CompileShader(shaders[i]);
      GLint compiled = 0;
      g.GetShaderiv(shaders[i], GL_COMPILE_STATUS, &compiled);
      ok = ok && compiled;
      g.AttachShader(p, shaders[i]);
    }
    g.BindFragDataLocation(p, 0, "colour");
    if (ok) g.LinkProgram(p);
    GLint linked = 0;
    if (ok) g.GetProgramiv(p, GL_LINK_STATUS, &linked);
    for (GLuint s : shaders) g.DeleteShader(s);
    if (!linked) {
      g.DeleteProgram(p);
      return false;
    }
    g.UseProgram(p);
    curProgram_ = p;
    g.Uniform1i(g.GetUniformLocation(p, "image"), GLint(kScratchUnit - GL_TEXTURE0));
    g.GenSamplers(1, &presentSampler_);
    g.SamplerParameteri(presentSampler_, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    g.SamplerParameteri(presentSampler_, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    g.SamplerParameteri(presentSampler_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    g.SamplerParameteri(presentSampler_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    presentProgram_ = p;
    return true;
  }

 private:
  GLuint presentProgram_ = 0, presentSampler_ = 0;
  enum Place : uint8_t { kInTexture, kInWindow, kInBoth };  // where a texture's current pixels are
  struct WindowImage {
    TextureImpl* colour = nullptr;  // null: none
    TextureImpl* depth = nullptr;   // the depth buffer drawn with it, once one is
    Place colourAt = kInTexture, depthAt = kInTexture;
  };
  WindowImage image_;
  std::vector<WaitingClear> waitingClears_;
  bool toWindow_ = false;     // draws go to the window standing in for the image
  bool imageMoved_ = false;   // the window took the image's pixels since the last look at the bound textures
  bool imageCleared_ = false;  // the last clear was the image's colour
  GLint windowHeight_ = 0;
  SDL_Window* checkedWindow_ = nullptr;
  bool windowFits_ = false;
  struct WindowSurface {
    SDL_Window* window = nullptr;  // the window it is for (current_ or none)
    void* display = nullptr;
    void* sdl = nullptr;  // SDL's surface of the window
    void* own = nullptr;  // drawn into in its place, or null: SDL's is
    int32_t width = 0, height = 0;  // the size of the surface drawn into
  };
  WindowSurface surface_;
  bool offscreen_ = false;  // SDL's offscreen driver, and every EGL call the window's surface needs
  struct Unit {
    GLuint tex = ~0u;
    GLenum target = 0;
    GLuint sampler = ~0u;
  };
  bool sdl_ = false;
  SDL_Window* hidden_ = nullptr;
  SDL_Window* current_ = nullptr;
  SDL_GLContext ctx_ = nullptr;
  GLuint indexBuffer_ = 0;  // the element array buffer of vao_
  GLuint vao_ = 0, defaultSampler_ = 0, readFbo_ = 0, drawFbo2_ = 0;
  GLint maxTexture_ = 0, maxSamples_ = 0, maxColorSamples_ = 0, maxDepthSamples_ = 0;
  bool anisotropy_ = false, mirrorClamp_ = false;
  // Mesa's software rasteriser walks every vertex of a draw each time its vertex
  // queue fills, so a draw costs it the square of its size: big triangle lists, plain
  // or indexed, go to it in pieces (a multiple of 3 and of 6, whole sprite quads).
  static constexpr uint32_t kSoftwareTrianglePiece = 768;
  bool splitTriangles_ = false;
  int swapInterval_ = -1;

  std::unordered_map<uint64_t, Program> programs_;
  Program* lastProgram_ = nullptr;
  std::vector<FboEntry> fbos_;
  size_t lastFbo_ = ~size_t(0);
  const FboEntry* curFbo_ = nullptr;

  // What GL has now.
  GLuint curDrawFbo_ = ~0u, curProgram_ = ~0u;
  GLuint countedFbo_ = ~0u, fragmentQueryName_ = 0;
  bool fragmentQuery_ = false;
  GLenum activeUnit_ = 0;
  bool targetsInvalid_ = true, blendInvalid_ = true, depthInvalid_ = true, rasterInvalid_ = true;
  bool scissorInvalid_ = true, viewportInvalid_ = true, vertexInvalid_ = true, vertexOk_ = false, scissorOn_ = false;
  uint64_t blendId_ = ~0ull, depthId_ = ~0ull, rasterId_ = ~0ull;
  float blendFactor_[4] = {};
  uint32_t sampleMask_ = 0, stencilRef_ = 0;
  GLuint cbBound_[kBindings] = {};
  Unit units_[kUnits];
  uint64_t vtxLayout_ = ~0ull, vtxShader_ = ~0ull;
  GLuint vtxBuffer_ = ~0u;
  uint32_t vtxStride_ = 0, vtxBase_ = 0, attribsOn_ = 0;
};

}  // namespace

std::unique_ptr<Backend> CreateGLBackend(std::string* error) {
  auto b = std::make_unique<GLBackend>();
  if (!b->Init(error)) return nullptr;
  return b;
}

}  // namespace gpu::detail
