/*
 * Builds the blobs of the engine's own shaders and describes the vertex layouts that feed them.
 * Make picks a case, fills in the reflection tables, joins GLSL fragments into one source text and
 * serialises both. BuiltinShaderBlob does this for every shader on its first call and afterwards
 * only hands out references. The tables are written by hand beside the GLSL, so a change to a
 * uniform block, sampler or input must be made in both places.
 */
#include "drivers/gpu/gpu_builtin_shaders.h"

#include "drivers/gpu/gpu_shader_blob.h"

namespace gpu {
namespace {

// Under std140 the matrices lie at bytes 0, 64 and 128 and the four material scalars at 0, 4, 8
// and 12, the offsets AddVertexTables lists. FogValue is left unclamped, since Finish clamps it
// after interpolation: with fogstart 10 and rcpfogrange 0.1, a view z of 15 gives 0.5.
const char kVertexBlocks[] = R"(
layout(std140) uniform ModelViewProjectionConstantBuffer {
  mat4 worldmat;
  mat4 worldviewmat;
  mat4 worldviewprojmat;
} mvp;
layout(std140) uniform MaterialConstantBuffer {
  uint lightingenable;
  uint fogenable;
  float fogstart;
  float rcpfogrange;
} vmat;
// The engine's matrices are row-major with points as row vectors; read as GLSL's
// column-major matrices they are transposed, so M * v is the engine's v x M.
float FogValue(vec4 p) {
  return vmat.fogenable != 0u ? ((mvp.worldviewmat * p).z - vmat.fogstart) * vmat.rcpfogrange : 0.0;
}
)";

// The fog colour is three floats because std140 would move a vec3 to byte 16, while the table puts
// fogcol at byte 4. The alpha test also discards alpha equal to alpharef, so a reference of 0
// still drops fully transparent pixels.
const char kPixelBlock[] = R"(
layout(std140) uniform MaterialConstantBuffer {
  uint fogenable;
  float fogcol_r;
  float fogcol_g;
  float fogcol_b;
  uint alphatestenable;
  float alpharef;
  vec2 pad;
} pmat;
out vec4 o_Colour;
void Finish(vec4 c, float fog) {
  if (pmat.alphatestenable != 0u && c.a <= pmat.alpharef) discard;
  float f = clamp(fog, 0.0, 1.0);
  vec3 fogcol = vec3(pmat.fogcol_r, pmat.fogcol_g, pmat.fogcol_b);
  o_Colour = vec4(pmat.fogenable != 0u ? c.rgb + f * (fogcol - c.rgb) : c.rgb, c.a);
}
)";

const char kPositionColourVS[] = R"(
in vec3 in_Position;
in vec4 in_Colour;
out vec4 v_Colour;
out float v_Fog;
void main() {
  vec4 p = vec4(in_Position, 1.0);
  gl_Position = mvp.worldviewprojmat * p;
  v_Colour = in_Colour;
  v_Fog = FogValue(p);
}
)";

const char kTexturedVS[] = R"(
in vec3 in_Position;
in vec4 in_Colour;
in vec2 in_TexCoord;
out vec4 v_Colour;
out vec2 v_TexCoord;
out float v_Fog;
void main() {
  vec4 p = vec4(in_Position, 1.0);
  gl_Position = mvp.worldviewprojmat * p;
  v_Colour = in_Colour;
  v_TexCoord = in_TexCoord;
  v_Fog = FogValue(p);
}
)";

// Light is not defined here: kLit or kUnlit must come before this fragment in the joined text.
const char kFullVS[] = R"(
in vec3 in_Position;
in vec3 in_Normal;
in vec4 in_Colour;
in vec2 in_TexCoord;
out vec4 v_Colour;
out vec2 v_TexCoord;
out float v_Fog;
void main() {
  vec4 p = vec4(in_Position, 1.0);
  gl_Position = mvp.worldviewprojmat * p;
  v_Colour = Light(p, in_Normal, in_Colour);
  v_TexCoord = in_TexCoord;
  v_Fog = FogValue(p);
}
)";

// The normal goes unused, but FullUnlitVS still lists NORMAL, so the lit and unlit variants take
// the same vertex layout.
const char kUnlit[] = R"(
vec4 Light(vec4 p, vec3 n, vec4 c) { return c; }
)";

// Lighting is done in world space. Directions run from the light towards the surface, hence the
// dot product with -N. A point light has no falloff: full strength below its range, nothing at or
// beyond it; the len test avoids dividing by zero when a vertex sits on the light. Ambient is
// added after the vertex colour is multiplied in: sum 0.5, colour 0.8 and ambient 0.2 give 0.6.
const char kLit[] = R"(
struct LightEntry {
  vec4 posrange;  // direction (directional) or position (point) and range
  vec4 colour;
};
layout(std140) uniform LightingConstantBuffer {
  vec4 ambientcol;
  LightEntry m_dirlights[8];
  LightEntry m_pointlights[8];
} lights;
vec4 Light(vec4 p, vec3 n, vec4 c) {
  if (vmat.lightingenable == 0u) return c;
  vec3 N = normalize(mat3(mvp.worldmat) * n);
  vec3 P = (mvp.worldmat * p).xyz;
  vec3 sum = vec3(0.0);
  for (int i = 0; i < 8; ++i) {
    sum += max(dot(-N, lights.m_dirlights[i].posrange.xyz), 0.0) * lights.m_dirlights[i].colour.rgb;
    vec3 d = P - lights.m_pointlights[i].posrange.xyz;
    float len = length(d);
    float inRange = len < lights.m_pointlights[i].posrange.w ? 1.0 : 0.0;
    vec3 dir = len > 0.0 ? d / len : vec3(0.0);
    sum += inRange * max(dot(-N, dir), 0.0) * lights.m_pointlights[i].colour.rgb;
  }
  return vec4(min(sum * c.rgb + lights.ambientcol.rgb, vec3(1.0)), c.a);
}
)";

const char kUntexturedPS[] = R"(
in vec4 v_Colour;
in float v_Fog;
void main() { Finish(v_Colour, v_Fog); }
)";

const char kTexturedPS[] = R"(
uniform sampler2D simpleTexture;
in vec4 v_Colour;
in vec2 v_TexCoord;
in float v_Fog;
void main() { Finish(texture(simpleTexture, v_TexCoord) * v_Colour, v_Fog); }
)";

// Declares its own o_Colour because it is joined without kPixelBlock, which would declare it a
// second time.
const char kUntexturedPlainPS[] = R"(
out vec4 o_Colour;
in vec4 v_Colour;
void main() { o_Colour = v_Colour; }
)";

const char kTexturedPlainPS[] = R"(
out vec4 o_Colour;
uniform sampler2D simpleTexture;
in vec4 v_Colour;
in vec2 v_TexCoord;
void main() { o_Colour = texture(simpleTexture, v_TexCoord) * v_Colour; }
)";

// Writes neither v_Colour nor v_Fog, so of the pixel shaders here it links only with
// kTexturedWhitePS, which reads neither.
const char kTexturedWhiteVS[] = R"(
in vec3 in_Position;
in vec2 in_TexCoord;
out vec2 v_TexCoord;
void main() {
  gl_Position = mvp.worldviewprojmat * vec4(in_Position, 1.0);
  v_TexCoord = in_TexCoord;
}
)";

const char kTexturedWhitePS[] = R"(
out vec4 o_Colour;
uniform sampler2D simpleTexture;
in vec2 v_TexCoord;
void main() { o_Colour = texture(simpleTexture, v_TexCoord); }
)";

void AddVertexTables(ShaderBlob& b, bool lit) {
  b.constantBuffers = {{"ModelViewProjectionConstantBuffer", 0, kMatricesBufferBytes},
                       {"MaterialConstantBuffer", 1, kVertexMaterialBufferBytes}};
  b.variables = {
      {"worldmat", 0, 0, 64, kBlobFloat, 4, 4, 0},       {"worldviewmat", 0, 64, 64, kBlobFloat, 4, 4, 0},
      {"worldviewprojmat", 0, 128, 64, kBlobFloat, 4, 4, 0}, {"lightingenable", 1, 0, 4, kBlobUint, 1, 1, 0},
      {"fogenable", 1, 4, 4, kBlobUint, 1, 1, 0},         {"fogstart", 1, 8, 4, kBlobFloat, 1, 1, 0},
      {"rcpfogrange", 1, 12, 4, kBlobFloat, 1, 1, 0},
  };
  if (lit) {
    // A light entry is two vec4s, 32 bytes, so eight take 256: the directional lights start at 16
    // after ambientcol, the point lights at 16 + 256 = 272, and the block ends at 528.
    b.constantBuffers.push_back({"LightingConstantBuffer", 2, kLightingBufferBytes});
    b.variables.push_back({"ambientcol", 2, 0, 16, kBlobFloat, 4, 1, 0});
    b.variables.push_back({"m_dirlights", 2, 16, 256, kBlobFloat, 4, 2, 8});
    b.variables.push_back({"m_pointlights", 2, 272, 256, kBlobFloat, 4, 2, 8});
  }
}

void AddPixelTables(ShaderBlob& b, bool textured) {
  b.constantBuffers = {{"MaterialConstantBuffer", 0, kPixelMaterialBufferBytes}};
  // fogcol is one 12-byte variable covering the GLSL's fogcol_r, fogcol_g and fogcol_b.
  b.variables = {
      {"fogenable", 0, 0, 4, kBlobUint, 1, 1, 0},       {"fogcol", 0, 4, 12, kBlobFloat, 3, 1, 0},
      {"alphatestenable", 0, 16, 4, kBlobUint, 1, 1, 0}, {"alpharef", 0, 20, 4, kBlobFloat, 1, 1, 0},
      {"pad", 0, 24, 8, kBlobFloat, 2, 1, 0},
  };
  if (textured) b.samplers = {{"simpleTexture", 0}};
}

std::vector<uint8_t> Make(BuiltinShader which) {
  ShaderBlob b;
  // GLSL requires the version directive before any other code, so every fragment is appended after
  // it.
  std::string text = "#version 330 core\n";
  switch (which) {
    case BuiltinShader::FullUnlitVS:
    case BuiltinShader::FullLitVS: {
      bool lit = which == BuiltinShader::FullLitVS;
      AddVertexTables(b, lit);
      b.inputs = {{"POSITION", 0}, {"NORMAL", 0}, {"COLOR", 0}, {"TEXCOORD", 0}};
      // The order matters: kLit reads the blocks declared in kVertexBlocks, and kFullVS calls
      // Light.
      text += std::string(kVertexBlocks) + (lit ? kLit : kUnlit) + kFullVS;
      break;
    }
    case BuiltinShader::PositionColourVS:
      AddVertexTables(b, false);
      b.inputs = {{"POSITION", 0}, {"COLOR", 0}};
      text += std::string(kVertexBlocks) + kPositionColourVS;
      break;
    case BuiltinShader::TexturedVS:
      AddVertexTables(b, false);
      b.inputs = {{"POSITION", 0}, {"COLOR", 0}, {"TEXCOORD", 0}};
      text += std::string(kVertexBlocks) + kTexturedVS;
      break;
    case BuiltinShader::UntexturedPS:
      AddPixelTables(b, false);
      text += std::string(kPixelBlock) + kUntexturedPS;
      break;
    case BuiltinShader::TexturedPS:
      AddPixelTables(b, true);
      text += std::string(kPixelBlock) + kTexturedPS;
      break;
    // The plain shaders have no uniform block, so their constant-buffer tables stay empty.
    case BuiltinShader::UntexturedPlainPS:
      text += kUntexturedPlainPS;
      break;
    case BuiltinShader::TexturedPlainPS:
      b.samplers = {{"simpleTexture", 0}};
      text += kTexturedPlainPS;
      break;
    case BuiltinShader::TexturedWhiteVS:
      AddVertexTables(b, false);
      b.inputs = {{"POSITION", 0}, {"TEXCOORD", 0}};
      text += std::string(kVertexBlocks) + kTexturedWhiteVS;
      break;
    case BuiltinShader::TexturedWhitePS:
      b.samplers = {{"simpleTexture", 0}};
      text += kTexturedWhitePS;
      break;
  }
  b.source = text;
  return b.Write();
}

// The number in each layout's name is its vertex size in bytes, here 12 + 4. The Unorm colour
// reaches the shader as a vec4 in 0..1.
const InputElementDesc kLayout16[] = {
    {"POSITION", 0, Format::R32G32B32Float, 0, 0},
    {"COLOR", 0, Format::R8G8B8A8Unorm, 0, 12},
};
// Elements follow memory order, not the shader's declaration order; semantic names do the
// matching.
const InputElementDesc kLayout24[] = {
    {"TEXCOORD", 0, Format::R32G32Float, 0, 0},
    {"COLOR", 0, Format::R8G8B8A8Unorm, 0, 8},
    {"POSITION", 0, Format::R32G32B32Float, 0, 12},
};
const InputElementDesc kLayout36[] = {
    {"POSITION", 0, Format::R32G32B32Float, 0, 0},
    {"NORMAL", 0, Format::R32G32B32Float, 0, 12},
    {"COLOR", 0, Format::R8G8B8A8Unorm, 0, 24},
    {"TEXCOORD", 0, Format::R32G32Float, 0, 28},
};

}  // namespace

// The array is indexed by enum value, so its entries must stay in the order of BuiltinShader. The
// returned reference stays valid until the program's statics are destroyed.
const std::vector<uint8_t>& BuiltinShaderBlob(BuiltinShader which) {
  static const std::vector<uint8_t> blobs[] = {
      Make(BuiltinShader::FullUnlitVS),  Make(BuiltinShader::FullLitVS),    Make(BuiltinShader::PositionColourVS),
      Make(BuiltinShader::TexturedVS),   Make(BuiltinShader::UntexturedPS), Make(BuiltinShader::TexturedPS),
      Make(BuiltinShader::UntexturedPlainPS), Make(BuiltinShader::TexturedPlainPS),
      Make(BuiltinShader::TexturedWhiteVS),   Make(BuiltinShader::TexturedWhitePS),
  };
  return blobs[static_cast<int>(which)];
}

// The format is the vertex size in bytes. Success points the caller at a static array it must not
// free; for other sizes both outputs are left untouched. Each count must equal its array's length.
bool BuiltinLayout(uint32_t format, const InputElementDesc** elements, uint32_t* count) {
  switch (format) {
    case 16: *elements = kLayout16; *count = 2; return true;
    case 24: *elements = kLayout24; *count = 3; return true;
    case 36: *elements = kLayout36; *count = 4; return true;
    default: return false;
  }
}

}  // namespace gpu
