// The SHDR chunk reader.
#include "DU_Vodire/Files/Graphics_API/DirectX11/ShaderData.h"

#include "DU_Vodire/Files/Runner/GameDataView.h"

// Reads the SHDR chunk into one ShaderRecord per list entry, keeping list positions so that a
// shader's index is its place in the list. Each record starts with eleven words (name, kind, eight
// block offsets, attribute count), followed by the attribute names and, when the kind's top bit is
// set, an extra block. Names and blocks are pointers into the file image, which must outlive the
// records. A failed check empties the list, so no partial result is left.
bool ShaderData_ReadChunk(const GameDataChunk& chunk, std::vector<ShaderRecord>* records, std::string* error) {
  records->clear();
  const GameDataView& file = chunk.file;
  auto fail = [&](const char* what, uint64_t at) {
    *error = "Error on load\nChunk SHDR: " + std::string(what) + " at offset " + std::to_string(at) +
             " lies outside the file\n";
    records->clear();
    return false;
  };
  uint32_t count = 0;
  if (!chunk.PayloadU32(0, &count)) return fail("the shader count", chunk.offset);
  // Multiplied in 64 bits: a count of 0x40000001 would wrap to 4 in 32 bits and pass, then reach
  // the resize.
  if (uint64_t{count} * 4 > chunk.size - 4) return fail("the shader list", uint64_t{chunk.offset} + 4);
  records->resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t at = 0;
    chunk.PayloadU32(4 + 4 * i, &at);
    if (at == 0) continue;
    ShaderRecord& r = (*records)[i];
    if (!file.ContainsWords(at, 11)) return fail("a shader record", at);
    uint32_t w[11] = {};
    for (uint32_t k = 0; k < 11; ++k) file.U32(uint64_t{at} + 4 * k, &w[k]);
    if (!file.Text(w[0], &r.name)) return fail("a shader name", w[0]);
    r.kindWord = w[1];
    for (int b = 0; b < 8; ++b) {
      if (w[2 + b] == 0) continue;
      if (w[2 + b] >= file.Size()) return fail("a shader data block", w[2 + b]);
      r.blocks[b] = file.Base() + w[2 + b];
      r.blockSizes[b] = static_cast<uint32_t>(file.Size() - w[2 + b]);
    }
    const uint32_t attributes = w[10];
    if (!file.ContainsWords(uint64_t{at} + 44, attributes)) return fail("a shader attribute list", uint64_t{at} + 44);
    for (uint32_t a = 0; a < attributes; ++a) {
      uint32_t nameAt = 0;
      const char* name = nullptr;
      file.U32(uint64_t{at} + 44 + 4 * a, &nameAt);
      if (!file.Text(nameAt, &name)) return fail("a shader attribute name", nameAt);
      r.attributes.push_back(name);
    }
    if (w[1] & 0x80000000u) {
      // The extra block follows the attribute list: a record at 1000 with 3 attributes has names
      // at 1044 and the extra block at 1056. Version 0 carries no blocks.
      const uint64_t extra = uint64_t{at} + 44 + 4 * uint64_t{attributes};
      uint32_t version = 0;
      if (!file.U32(extra, &version)) return fail("a shader's extra block", extra);
      if (version >= 1) {
        if (!file.ContainsWords(extra + 4, 8)) return fail("a shader's extra block", extra + 4);
        for (int k = 0; k < 4; ++k) {
          uint32_t offset = 0, size = 0;
          file.U32(extra + 4 + 8 * k, &offset);
          file.U32(extra + 8 + 8 * k, &size);
          if (offset != 0 && !file.Contains(offset, size)) return fail("a shader's extra data block", offset);
          r.extraBlocks[k] = offset == 0 ? nullptr : file.Base() + offset;
          r.extraSizes[k] = offset == 0 ? 0 : size;
        }
      }
    }
    r.present = true;
  }
  return true;
}
