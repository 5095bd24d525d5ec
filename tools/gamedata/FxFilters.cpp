// Our filters for layer effects (see FxFilters.h).
#include "tools/gamedata/FxFilters.h"

namespace zrpack {

namespace {

const char* const kVertex = R"(#version 330
in vec3 in_Position;      // POSITION
in vec4 in_Colour;        // COLOR
in vec2 in_TextureCoord;  // TEXCOORD
uniform Matrices { mat4 kv_Matrices[5]; } m;
out vec4 v_colour;
out vec2 v_uv;
void main() {
  gl_Position = m.kv_Matrices[4] * vec4(in_Position, 1.0);
  v_colour = in_Colour;
  v_uv = in_TextureCoord;
}
)";

// The common head of the pixel shaders: the filter's block is spliced in.
std::string PixelShader(const std::string& block, const std::string& samplers, const std::string& body) {
  return "#version 330\nuniform FilterGlobals {\n  float kv_vTime;\n  vec2 kv_pSurfaceDimensions;\n"
         "  vec2 kv_pSurfaceTexelSize;\n  vec2 kv_pCamOffset;\n  float kv_pPreMultiplyAlpha;\n" +
         block + "} u;\nuniform sampler2D kv_BaseTexture;\n" + samplers +
         "in vec4 v_colour;\nin vec2 v_uv;\nout vec4 out_colour;\nvoid main() {\n"
         "  vec4 c = texture(kv_BaseTexture, v_uv) * v_colour;\n" +
         body + "}\n";
}

struct Filter {
  const char* name;
  const char* displayName;
  const char* parameters;  // the JSON array
  const char* block;       // uniform members
  const char* samplers;
  const char* body;        // from c to out_colour
};

const Filter kFilters[] = {
    {"_filter_tint", "Tint",
     R"([{"name":"g_TintCol","displayname":"Colour","type":"float","elements":4,"defaults":[1,1,1,1]}])",
     "  vec4 g_TintCol;\n", "",
     "  vec4 t = u.g_TintCol;\n"
     "  vec3 rgb = c.rgb * t.rgb * mix(1.0, t.a, u.kv_pPreMultiplyAlpha);\n"
     "  out_colour = vec4(rgb, c.a * t.a);\n"},
    {"_filter_greyscale", "Greyscale",
     R"([{"name":"g_Intensity","displayname":"Intensity","type":"float","elements":1,"default":1,"min":0,"max":1}])",
     "  float g_Intensity;\n", "",
     "  float l = dot(c.rgb, vec3(0.299, 0.587, 0.114));\n"
     "  out_colour = vec4(mix(c.rgb, vec3(l), clamp(u.g_Intensity, 0.0, 1.0)), c.a);\n"},
    {"_filter_invert", "Invert",
     R"([{"name":"g_Strength","displayname":"Strength","type":"float","elements":1,"default":1,"min":0,"max":1}])",
     "  float g_Strength;\n", "",
     "  vec3 full = mix(vec3(1.0), vec3(c.a), u.kv_pPreMultiplyAlpha);\n"
     "  out_colour = vec4(mix(c.rgb, full - c.rgb, clamp(u.g_Strength, 0.0, 1.0)), c.a);\n"},
    {"_filter_overlay", "Overlay",
     R"([{"name":"g_OverlayTexture","displayname":"Texture","type":"sampler","elements":1,"default":"","options":"repeat"},
         {"name":"g_OverlayAlpha","displayname":"Alpha","type":"float","elements":1,"default":1,"min":0,"max":1}])",
     "  float g_OverlayAlpha;\n  vec2 g_OverlayTextureDimensions;\n", "uniform sampler2D g_OverlayTexture;\n",
     "  vec4 o = texture(g_OverlayTexture, v_uv);\n"
     "  float a = o.a * clamp(u.g_OverlayAlpha, 0.0, 1.0);\n"
     "  out_colour = vec4(mix(c.rgb, o.rgb * mix(1.0, c.a, u.kv_pPreMultiplyAlpha), a), c.a);\n"},
};

}  // namespace

const std::vector<std::string>& FxFilter_Names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const Filter& f : kFilters) out.emplace_back(f.name);
    return out;
  }();
  return names;
}

bool FxFilter_Make(const std::string& name, FxDefinitionDesc* definition, ShaderDesc* shader) {
  for (const Filter& f : kFilters) {
    if (name != f.name) continue;
    definition->name = f.name;
    definition->json = std::string(R"({"name":")") + f.name + R"(","displayname":")" + f.displayName +
                       R"(","type":"filter","parameters":)" + f.parameters + "}";
    shader->name = std::string(f.name) + "_shader";
    shader->vertexGlsl = kVertex;
    shader->pixelGlsl = PixelShader(f.block, f.samplers, f.body);
    return true;
  }
  return false;
}

bool FxFilterManifest_IsLine(const std::string& kind) { return kind == "fx-filter"; }

bool FxFilterManifest_ParseLine(const std::vector<std::string>& tokens, std::vector<FxDefinitionDesc>* definitions,
                                std::vector<ShaderDesc>* shaders, std::string* error) {
  if (tokens.size() != 2) {
    *error = "fx-filter takes a filter name";
    return false;
  }
  FxDefinitionDesc d;
  ShaderDesc s;
  if (!FxFilter_Make(tokens[1], &d, &s)) {
    *error = "no filter named " + tokens[1];
    return false;
  }
  definitions->push_back(std::move(d));
  shaders->push_back(std::move(s));
  return true;
}

}  // namespace zrpack
