// The runner's built-in shaders as GLSL 330 in shader blobs, and
// the input layouts of the three built-in vertex formats.
//
// Constant buffers (std140, row-major matrices as the engine stores them, points
// as row vectors):
//   vertex slot 0 ModelViewProjectionConstantBuffer (192 bytes): worldmat,
//     worldviewmat, worldviewprojmat
//   vertex slot 1 MaterialConstantBuffer (16 bytes): u32 lightingenable,
//     u32 fogenable, f32 fogstart, f32 rcpfogrange
//   vertex slot 2 LightingConstantBuffer (528 bytes, lit shader only): ambientcol,
//     m_dirlights[8], m_pointlights[8], each light {x, y, z, range; r, g, b, a}
//   pixel slot 0 MaterialConstantBuffer (32 bytes): u32 fogenable, f32 fog red,
//     green, blue, u32 alphatestenable, f32 alpharef, two unused words
// Textured pixel shaders sample `simpleTexture` at slot 0.
#pragma once

#include <cstdint>
#include <vector>

#include "drivers/gpu/gpu.h"

namespace gpu {

enum class BuiltinShader {
  FullUnlitVS,      // POSITION, NORMAL, COLOR, TEXCOORD
  FullLitVS,        // the same, lit by LightingConstantBuffer
  PositionColourVS, // POSITION, COLOR
  TexturedVS,       // POSITION, COLOR, TEXCOORD
  UntexturedPS,
  TexturedPS,
  // The same two for fog and alpha test both off: no material reads, no
  // discard, nothing per pixel beyond the colour (and the texel).
  UntexturedPlainPS,
  TexturedPlainPS,
  // The textured pair for vertices that are all opaque white (the colour would
  // multiply every texel by one): the colour is neither read nor passed on, so
  // there is one interpolated value fewer for each triangle and pixel.
  TexturedWhiteVS,  // POSITION, TEXCOORD
  TexturedWhitePS,
};

// The blob of a built-in shader (made once, kept for the run).
const std::vector<uint8_t>& BuiltinShaderBlob(BuiltinShader which);

// The input layout of a built-in vertex format (16, 24 or 36 bytes); false for others.
bool BuiltinLayout(uint32_t format, const InputElementDesc** elements, uint32_t* count);

// Byte sizes of the built-in constant buffers.
constexpr uint32_t kMatricesBufferBytes = 192;
constexpr uint32_t kVertexMaterialBufferBytes = 16;
constexpr uint32_t kLightingBufferBytes = 528;
constexpr uint32_t kPixelMaterialBufferBytes = 32;

}  // namespace gpu
