// Shaders for drawing tests: a vertex shader passing the colour and texture
// coordinates through, and a loader that puts shaders in the shader table.
#pragma once

#include <string>
#include <vector>

#include "DU_Vodire/Files/Graphics_API/DirectX11/ShaderM.h"
#include "DU_Vodire/Files/Runner/GameData.h"
#include "tools/gamedata/ShaderWriter.h"

namespace rtest {

inline const char* const kPassVertexGlsl = R"(#version 330
in vec3 in_Position;  // POSITION
in vec4 in_Colour;    // COLOR
in vec2 in_TextureCoord;  // TEXCOORD0
uniform Matrices { mat4 kv_Matrices[5]; } m;
out vec4 v_colour;
out vec2 v_uv;
void main() {
  gl_Position = m.kv_Matrices[4] * vec4(in_Position, 1.0);
  v_colour = in_Colour;
  v_uv = in_TextureCoord;
}
)";

// A shader of the pass-through vertex shader and `pixelGlsl`, loaded as shader 0
// onward in the given order; false with the reason when the data does not load.
inline bool LoadPixelShaders(const std::vector<std::string>& pixelGlsl, std::string* error) {
  std::vector<zrpack::ShaderDesc> shaders;
  for (const std::string& pixel : pixelGlsl) {
    zrpack::ShaderDesc d;
    d.name = "sh_test" + std::to_string(shaders.size());
    d.vertexGlsl = kPassVertexGlsl;
    d.pixelGlsl = pixel;
    shaders.push_back(d);
  }
  zrpack::GameDataWriter w;
  w.SetVersion(15);
  zrpack::AddShaders(w, shaders);
  GameData data;
  data.SetImage(w.Build());
  Shader_InstallReader(data);
  if (data.PrePass() && data.LoadGameData()) return true;
  *error = data.LastError();
  return false;
}

}  // namespace rtest
