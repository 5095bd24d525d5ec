// The distance-field shaders of the game data, looked up once after the game
// data's chunks are read; a shader that is missing stays absent and its text is
// drawn with the built-in pipeline.
#pragma once

#include <cstdint>

void Font_SDF_InitShaders();
bool Font_SDF_HasShader(int32_t slot);
