/*
 * Converts between a flat shader blob and a ShaderBlob of names, numbers and source text. Parse
 * copies the header words, checks that the tables and the text fit in the block, then fills the
 * vectors through a bounds-checked Reader. Write goes the other way: it reserves header and tables
 * as zeros, appends names and text behind them, and patches the offsets in once they are known.
 * Results are copies, so the input block may go once Parse returns.
 */
#include "drivers/gpu/gpu_shader_blob.h"

#include <cstring>

namespace gpu {
namespace {

constexpr uint32_t kHeaderWords = 13;

struct Reader {
  const uint8_t* p;
  size_t size;
  // Tests offset > size first, so that the subtraction cannot wrap. With size 10, offset 8 leaves
  // 2 bytes and fails. The memcpy allows unaligned offsets.
  bool Word(size_t offset, uint32_t* out) const {
    if (offset > size || size - offset < 4) return false;
    std::memcpy(out, p + offset, 4);  // little-endian host
    return true;
  }
  // Offset 0 succeeds with an empty name. Otherwise the terminating zero must lie within the blob,
  // so the search never reads past its end.
  bool Name(uint32_t offset, std::string* out) const {
    out->clear();
    if (offset == 0) return true;
    if (offset >= size) return false;
    const void* end = std::memchr(p + offset, 0, size - offset);
    if (!end) return false;
    out->assign(reinterpret_cast<const char*>(p + offset), static_cast<const uint8_t*>(end) - (p + offset));
    return true;
  }
  // An empty table passes whatever its offset. The sum is taken in 64 bits: offset 4294967280 plus
  // one 20-byte entry gives 4294967300, where 32 bits would wrap to 4.
  bool Table(uint32_t offset, uint32_t count, uint32_t entryBytes) const {
    if (count == 0) return true;
    uint64_t end = uint64_t(offset) + uint64_t(count) * entryBytes;
    return end <= size;
  }
};

// Always returns false, so a caller can report and leave in one statement; error may be null.
bool Fail(std::string* error, const char* what) {
  if (error) *error = what;
  return false;
}

// Overwrites 4 bytes already present in out. It takes an offset, not a pointer, because appending
// names can reallocate the vector.
void Put(std::vector<uint8_t>& out, size_t at, uint32_t v) { std::memcpy(out.data() + at, &v, 4); }

}  // namespace

// Old contents are dropped first, so a failed parse leaves the object empty or partly filled,
// never with its previous values.
bool ShaderBlob::Parse(const void* data, size_t size, std::string* error) {
  *this = ShaderBlob();
  if (!data || size < kHeaderWords * 4) return Fail(error, "shader blob shorter than its header");
  Reader r{static_cast<const uint8_t*>(data), size};
  uint32_t h[kHeaderWords] = {};
  for (uint32_t i = 0; i < kHeaderWords; ++i) r.Word(i * 4, &h[i]);
  headerWord = h[0];
  const uint32_t cbCount = h[1], varCount = h[2], samplerCount = h[3], inputCount = h[5], textSize = h[6];
  const uint32_t cbOff = h[7], varOff = h[8], samplerOff = h[9], inputOff = h[11], textOff = h[12];
  if (!r.Table(cbOff, cbCount, 20)) return Fail(error, "constant-buffer table outside the blob");
  if (!r.Table(varOff, varCount, 32)) return Fail(error, "variable table outside the blob");
  if (!r.Table(samplerOff, samplerCount, 12)) return Fail(error, "sampler table outside the blob");
  if (!r.Table(inputOff, inputCount, 20)) return Fail(error, "input-signature table outside the blob");
  if (uint64_t(textOff) + textSize > size) return Fail(error, "shader text outside the blob");

  // Sized only after the table checks, so a count cannot ask for more entries than the blob has
  // bytes for. Those checks also cover the Word calls below, whose results are not tested.
  constantBuffers.resize(cbCount);
  for (uint32_t i = 0; i < cbCount; ++i) {
    uint32_t w[5] = {};
    for (int k = 0; k < 5; ++k) r.Word(cbOff + i * 20 + k * 4, &w[k]);
    if (!r.Name(w[0], &constantBuffers[i].name)) return Fail(error, "constant-buffer name outside the blob");
    constantBuffers[i].slot = w[1];
    constantBuffers[i].size = w[4];
  }
  variables.resize(varCount);
  for (uint32_t i = 0; i < varCount; ++i) {
    uint32_t w[8] = {};
    for (int k = 0; k < 8; ++k) r.Word(varOff + i * 32 + k * 4, &w[k]);
    BlobVariable& v = variables[i];
    if (!r.Name(w[0], &v.name)) return Fail(error, "variable name outside the blob");
    v.buffer = w[1];
    v.offset = w[2];
    v.size = w[3];
    v.baseType = w[4];
    v.columns = w[5];
    v.rows = w[6];
    v.elements = w[7];
  }
  samplers.resize(samplerCount);
  for (uint32_t i = 0; i < samplerCount; ++i) {
    uint32_t w[2] = {};
    for (int k = 0; k < 2; ++k) r.Word(samplerOff + i * 12 + k * 4, &w[k]);
    if (!r.Name(w[0], &samplers[i].name)) return Fail(error, "sampler name outside the blob");
    samplers[i].slot = w[1];
  }
  inputs.resize(inputCount);
  for (uint32_t i = 0; i < inputCount; ++i) {
    uint32_t w[2] = {};
    for (int k = 0; k < 2; ++k) r.Word(inputOff + i * 20 + k * 4, &w[k]);
    if (!r.Name(w[0], &inputs[i].semantic)) return Fail(error, "semantic name outside the blob");
    inputs[i].index = w[1];
  }
  const char* text = reinterpret_cast<const char*>(r.p + textOff);
  size_t len = textSize;
  while (len > 0 && text[len - 1] == '\0') --len;  // a terminator counted in the size
  source.assign(text, len);
  return true;
}

// With one constant buffer and one variable, the tables start at 52 and 72, and the sampler table
// at 104.
std::vector<uint8_t> ShaderBlob::Write() const {
  // Header, then the four tables, then the names, then the text (with a zero after it,
  // not counted in its size).
  const size_t cbOff = kHeaderWords * 4;
  const size_t varOff = cbOff + constantBuffers.size() * 20;
  const size_t samplerOff = varOff + variables.size() * 32;
  const size_t inputOff = samplerOff + samplers.size() * 12;
  size_t namesOff = inputOff + inputs.size() * 20;
  std::vector<uint8_t> out(namesOff, 0);
  // Returns the offset where the name starts, or 0 for an empty one, which Parse reads back as
  // empty.
  auto addName = [&out](const std::string& s) -> uint32_t {
    if (s.empty()) return 0;
    uint32_t at = static_cast<uint32_t>(out.size());
    out.insert(out.end(), s.begin(), s.end());
    out.push_back(0);
    return at;
  };
  for (size_t i = 0; i < constantBuffers.size(); ++i) {
    const auto& c = constantBuffers[i];
    uint32_t n = addName(c.name);
    size_t at = cbOff + i * 20;
    Put(out, at, n);
    Put(out, at + 4, c.slot);
    Put(out, at + 16, c.size);
  }
  for (size_t i = 0; i < variables.size(); ++i) {
    const auto& v = variables[i];
    uint32_t n = addName(v.name);
    size_t at = varOff + i * 32;
    const uint32_t w[8] = {n, v.buffer, v.offset, v.size, v.baseType, v.columns, v.rows, v.elements};
    for (int k = 0; k < 8; ++k) Put(out, at + k * 4, w[k]);
  }
  for (size_t i = 0; i < samplers.size(); ++i) {
    uint32_t n = addName(samplers[i].name);
    Put(out, samplerOff + i * 12, n);
    Put(out, samplerOff + i * 12 + 4, samplers[i].slot);
  }
  for (size_t i = 0; i < inputs.size(); ++i) {
    uint32_t n = addName(inputs[i].semantic);
    Put(out, inputOff + i * 20, n);
    Put(out, inputOff + i * 20 + 4, inputs[i].index);
  }
  while (out.size() % 4) out.push_back(0);
  // Taken after padding to a multiple of 4: names ending at 109 put the text at 112.
  const size_t textOff = out.size();
  out.insert(out.end(), source.begin(), source.end());
  out.push_back(0);
  const uint32_t header[kHeaderWords] = {
      headerWord,
      static_cast<uint32_t>(constantBuffers.size()),
      static_cast<uint32_t>(variables.size()),
      static_cast<uint32_t>(samplers.size()),
      0,
      static_cast<uint32_t>(inputs.size()),
      static_cast<uint32_t>(source.size()),
      static_cast<uint32_t>(cbOff),
      static_cast<uint32_t>(varOff),
      static_cast<uint32_t>(samplerOff),
      0,
      static_cast<uint32_t>(inputOff),
      static_cast<uint32_t>(textOff),
  };
  // The header goes in last, over the zeros reserved at the front, since the text offset depends
  // on the length of the names.
  for (uint32_t i = 0; i < kHeaderWords; ++i) Put(out, i * 4, header[i]);
  return out;
}

}  // namespace gpu
