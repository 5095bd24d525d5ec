// Shader blobs: the engine's reflection tables followed by the
// shader text, which on this platform is GLSL 330 source.
//
// Layout (little-endian). Header of 13 u32 words:
//   0 header word (kept, not used)       28 offset of the constant-buffer table
//   4 constant-buffer count              32 offset of the variable table
//   8 variable count                     36 offset of the sampler table
//  12 sampler count                      40 offset of the fourth table (ignored)
//  16 count of the fourth table (ignored) 44 offset of the input-signature table
//  20 input-signature element count      48 offset of the shader text
//  24 shader text size in bytes
// Tables (each entry starts with a name offset; 0 = no name; names are
// zero-terminated; offsets count from the start of the blob):
//   constant buffer, 20 bytes: name, register slot, unused, unused, byte size
//   variable, 32 bytes: name, constant-buffer index, byte offset (std140), byte
//     size, base-type code, columns, rows, array element count (0: no array)
//   sampler, 12 bytes: name, register slot, unused
//   input-signature element, 20 bytes: semantic name, semantic index, 3 unused
//
// GLSL conventions the device relies on:
//   * a constant buffer is a uniform block whose block name is the table name
//     ('$' in a table name stands for '_' in GLSL, so "$Globals" is "_Globals");
//     give blocks an instance name so that members of two stages never collide;
//   * a sampler is a `uniform sampler2D` (or sampler2DMS) named as in the table;
//   * the vertex inputs are the global `in` declarations of the vertex shader, in
//     the order of the input-signature table (element i is attribute location i);
//   * the vertex shader writes clip space as Direct3D defines it (z 0..w, y up);
//     the device adds the epilogue that turns it into GL's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace gpu {

struct BlobConstantBuffer {
  std::string name;
  uint32_t slot = 0;
  uint32_t size = 0;
};
struct BlobVariable {
  std::string name;
  uint32_t buffer = 0;
  uint32_t offset = 0;
  uint32_t size = 0;
  uint32_t baseType = 0;
  uint32_t columns = 0;
  uint32_t rows = 0;
  uint32_t elements = 0;
};
struct BlobSampler {
  std::string name;
  uint32_t slot = 0;
};
struct BlobInput {
  std::string semantic;
  uint32_t index = 0;
};

// A parsed blob.
struct ShaderBlob {
  uint32_t headerWord = 0;
  std::vector<BlobConstantBuffer> constantBuffers;
  std::vector<BlobVariable> variables;
  std::vector<BlobSampler> samplers;
  std::vector<BlobInput> inputs;
  std::string source;  // the GLSL text

  // Parses a blob; false (and *error set) when a count, offset or name lies
  // outside the block.
  bool Parse(const void* data, size_t size, std::string* error = nullptr);
  // Writes the blob in the layout above.
  std::vector<uint8_t> Write() const;
};

// Base-type codes the built-in shaders and the writer use for variables.
enum BlobBaseType : uint32_t { kBlobBool = 1, kBlobInt = 2, kBlobFloat = 3, kBlobUint = 19 };

}  // namespace gpu
