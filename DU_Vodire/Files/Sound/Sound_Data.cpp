#include "DU_Vodire/Files/Sound/Sound_Data.h"

#include <cstring>

namespace {

constexpr uint32_t kAudoTag = 0x4F445541u;  // "AUDO"

// The offset list at the start of a payload: count, then count offsets, all
// inside the chunk.
bool ReadList(const GameDataChunk& c, std::vector<uint32_t>* offsets) {
  uint32_t n = 0;
  if (!c.PayloadU32(0, &n)) return false;
  if (uint64_t(n) > (uint64_t(c.size) - 4) / 4) return false;
  offsets->resize(n);
  for (uint32_t i = 0; i < n; ++i)
    if (!c.PayloadU32(4 + 4 * i, &(*offsets)[i])) return false;
  return true;
}

bool InChunk(const GameDataChunk& c, uint64_t offset, uint64_t length) {
  const uint64_t end = uint64_t(c.offset) + c.size;
  return offset >= c.offset && offset <= end && length <= end - offset;
}

// A block (u32 size, then the bytes) wholly inside [start, end) of base.
bool BlockFits(uint64_t offset, uint64_t start, uint64_t end, const uint8_t* base) {
  if (offset < start || offset > end || end - offset < 4) return false;
  uint32_t size = 0;
  std::memcpy(&size, base + offset, 4);
  return uint64_t(size) <= end - offset - 4;
}

}  // namespace

bool SoundData_ReadSounds(const GameDataChunk& c, std::vector<SoundRecord>* out) {
  std::vector<uint32_t> offsets;
  if (!ReadList(c, &offsets)) return false;
  out->assign(offsets.size(), SoundRecord{});
  for (size_t i = 0; i < offsets.size(); ++i) {
    SoundRecord& r = (*out)[i];
    if (offsets[i] == 0) continue;
    const uint64_t at = offsets[i];
    if (!InChunk(c, at, 40)) return false;
    uint32_t nameAt = 0, kind = 0, fileAt = 0;
    if (!c.file.U32(at, &nameAt) || !c.file.U32(at + 4, &kind) || !c.file.U32(at + 12, &fileAt) ||
        !c.file.F32(at + 20, &r.gain) || !c.file.U32(at + 28, &r.group) || !c.file.U32(at + 32, &r.dataIndex) ||
        !c.file.F32(at + 36, &r.duration))
      return false;
    if (!c.file.Text(nameAt, &r.name)) return false;
    r.kind = int32_t(kind);
    if (kind == 100 && !c.file.Text(fileAt, &r.file)) return false;
    r.present = true;
  }
  return true;
}

bool SoundData_ReadGroups(const GameDataChunk& c, std::vector<const char*>* out) {
  std::vector<uint32_t> offsets;
  if (!ReadList(c, &offsets)) return false;
  out->assign(offsets.size(), "unused");
  for (size_t i = 0; i < offsets.size(); ++i) {
    if (offsets[i] == 0) continue;
    uint32_t nameAt = 0;
    if (!InChunk(c, offsets[i], 4) || !c.file.U32(offsets[i], &nameAt)) return false;
    if (nameAt == 0) (*out)[i] = "";
    else if (!c.file.Text(nameAt, &(*out)[i])) return false;
  }
  return true;
}

bool SoundData_ReadAudioData(const GameDataChunk& c, std::vector<const uint8_t*>* out) {
  std::vector<uint32_t> offsets;
  if (!ReadList(c, &offsets)) return false;
  const uint8_t* base = c.file.Base();
  out->assign(offsets.size(), nullptr);
  for (size_t i = 0; i < offsets.size(); ++i) {
    if (offsets[i] == 0) continue;
    if (!BlockFits(offsets[i], c.offset, uint64_t(c.offset) + c.size, base)) return false;
    (*out)[i] = base + offsets[i];
  }
  return true;
}

bool SoundData_ReadGroupFile(const uint8_t* image, uint32_t size, uint32_t* tag, uint32_t* chunkSize,
                             std::vector<const uint8_t*>* out) {
  *tag = *chunkSize = 0;
  out->clear();
  if (size >= 12) std::memcpy(tag, image + 8, 4);
  if (size >= 16) std::memcpy(chunkSize, image + 12, 4);
  if (*tag != kAudoTag || *chunkSize == 0 || size < 20) return false;
  uint32_t count = 0;
  std::memcpy(&count, image + 16, 4);
  if (uint64_t(count) > (uint64_t(size) - 20) / 4) return false;
  out->assign(count, nullptr);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t at = 0;
    std::memcpy(&at, image + 20 + 4 * size_t(i), 4);
    if (at == 0) continue;
    if (!BlockFits(at, 0, size, image)) return false;
    (*out)[i] = image + at;
  }
  return true;
}
