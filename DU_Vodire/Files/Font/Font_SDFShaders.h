// The distance-field shaders of the game data, looked up once after the game
// data's chunks are read; a shader that is missing stays absent and its text is
// drawn with the built-in pipeline.
#pragma once

#include <cstdint>

struct FontSDFUniforms;

void Font_SDF_InitShaders();
bool Font_SDF_HasShader(int32_t slot);
// Whether a shader of the game's own (not one of the three) is applied.
bool Font_SDF_ScriptShaderApplied();
// Applies the slot's shader with the uniforms and linear filtering; false when the
// slot's shader is missing (the text is drawn with the built-in pipeline).
bool Font_SDF_ApplyShader(const FontSDFUniforms& u);
// Ends the pass Font_SDF_ApplyShader began: the sampler filters and no shader.
void Font_SDF_RestoreShader();
