// The game data writer's "SHDR" chunk: one record per shader with its name, kind,
// attribute names and the two stage blobs of the device: the reflection tables
// (constant buffers with std140 offsets, uniforms, samplers, vertex inputs)
// followed by the GLSL 330 text, built here from the GLSL sources.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/gamedata/GameDataWriter.h"

namespace zrpack {

// Reflection of one GLSL stage:
//   * uniform blocks `uniform Name { members } instance;` -> constant buffers in
//     the order written (register slot = order), members laid out by std140;
//   * `uniform sampler2D name;` -> samplers (register slot = order);
//   * vertex stage: global `in TYPE name;` declarations -> the input signature, the
//     semantic from a trailing comment `// SEMANTIC` or `// SEMANTIC1`, else from
//     the name (Position, Colour/Color, Normal, TexCoord/TextureCoord, UV).
// A declaration it cannot read (an unknown member type) fails with *error.
bool BuildShaderBlob(const std::string& glsl, bool vertexStage, std::vector<uint8_t>* blob, std::string* error);

struct ShaderDesc {
  bool present = true;  // false: offset 0 at this index
  std::string name = "shader";
  int32_t kind = 4;
  std::string vertexGlsl, pixelGlsl;
  // Stage blocks written as given instead of being built (compiler messages,
  // broken data); an empty optional with empty GLSL leaves the block out.
  std::optional<std::vector<uint8_t>> vertexBlock, pixelBlock;
  std::vector<std::string> attributes;
  std::optional<uint32_t> extraVersion;  // sets bit 31 of the kind word
};

// Throws WriterError when a GLSL source cannot be reflected.
void BuildShaderChunk(ChunkBuffer& out, const std::vector<ShaderDesc>& shaders);
void AddShaders(GameDataWriter& writer, const std::vector<ShaderDesc>& shaders);

// Manifest line:
//   shader NAME vertex=FILE pixel=FILE [kind=N] [attributes=a,b,...]
// FILE is relative to the manifest's folder.
bool ShaderManifest_IsLine(const std::string& kind);
bool ShaderManifest_ParseLine(const std::vector<std::string>& tokens, const std::string& folder,
                              std::vector<ShaderDesc>* shaders, std::string* error);

}  // namespace zrpack
