#include "tools/gamedata/SoundChunks.h"

#include <cstring>

namespace zrpack {

namespace {
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void PutTag(std::vector<uint8_t>& out, const char* t) { out.insert(out.end(), t, t + 4); }
}  // namespace

void AddSoundChunks(GameDataWriter& w, const std::vector<SoundSpec>& sounds,
                    const std::vector<std::optional<std::string>>& groups,
                    const std::vector<std::optional<std::vector<uint8_t>>>& group0Blocks) {
  if (!sounds.empty()) {
    ChunkBuffer& sond = w.AddChunk(Tag("SOND"));
    std::vector<uint32_t> slots = sond.ReserveList(sounds.size());
    for (size_t i = 0; i < sounds.size(); ++i) {
      const SoundSpec& s = sounds[i];
      if (s.empty) continue;
      sond.PatchRef(slots[i], sond.Here());
      sond.Text(s.name);
      sond.U32(s.kind);
      sond.U32(0);
      sond.Text(s.kind == 100 ? std::optional<std::string>(s.file) : std::nullopt);
      sond.U32(0);
      sond.F32(s.gain);
      sond.F32(1.0f);
      sond.U32(s.group);
      sond.U32(s.dataIndex);
      sond.F32(s.duration);
    }
  }
  if (!groups.empty()) {
    ChunkBuffer& agrp = w.AddChunk(Tag("AGRP"));
    std::vector<uint32_t> slots = agrp.ReserveList(groups.size());
    for (size_t i = 0; i < groups.size(); ++i) {
      if (!groups[i]) continue;
      agrp.PatchRef(slots[i], agrp.Here());
      agrp.Text(*groups[i]);
    }
  }
  if (!group0Blocks.empty()) {
    ChunkBuffer& audo = w.AddChunk(Tag("AUDO"));
    std::vector<uint32_t> slots = audo.ReserveList(group0Blocks.size());
    for (size_t i = 0; i < group0Blocks.size(); ++i) {
      if (!group0Blocks[i]) continue;
      audo.Align(4);
      audo.PatchRef(slots[i], audo.Here());
      audo.U32(uint32_t(group0Blocks[i]->size()));
      audo.Bytes(group0Blocks[i]->data(), group0Blocks[i]->size());
    }
  }
}

std::vector<uint8_t> BuildAudioGroupFile(const std::vector<std::optional<std::vector<uint8_t>>>& blocks) {
  std::vector<uint8_t> out;
  PutTag(out, "FORM");
  Put32(out, 0);  // patched below
  PutTag(out, "AUDO");
  Put32(out, 0);  // chunk size, patched below
  Put32(out, uint32_t(blocks.size()));
  const size_t table = out.size();
  for (size_t i = 0; i < blocks.size(); ++i) Put32(out, 0);
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (!blocks[i]) continue;
    while (out.size() % 4) out.push_back(0);
    const uint32_t at = uint32_t(out.size());
    std::memcpy(out.data() + table + 4 * i, &at, 4);
    Put32(out, uint32_t(blocks[i]->size()));
    out.insert(out.end(), blocks[i]->begin(), blocks[i]->end());
  }
  const uint32_t form = uint32_t(out.size() - 8), chunk = uint32_t(out.size() - 16);
  std::memcpy(out.data() + 4, &form, 4);
  std::memcpy(out.data() + 12, &chunk, 4);
  return out;
}

std::vector<uint8_t> MakeWave(const std::vector<int16_t>& samples, uint32_t rate, uint16_t channels) {
  std::vector<uint8_t> out;
  const uint32_t bytes = uint32_t(samples.size() * 2);
  PutTag(out, "RIFF");
  Put32(out, 36 + bytes);
  PutTag(out, "WAVE");
  PutTag(out, "fmt ");
  Put32(out, 16);
  Put16(out, 1);
  Put16(out, channels);
  Put32(out, rate);
  Put32(out, rate * channels * 2);
  Put16(out, uint16_t(channels * 2));
  Put16(out, 16);
  PutTag(out, "data");
  Put32(out, bytes);
  for (int16_t s : samples) Put16(out, uint16_t(s));
  return out;
}

}  // namespace zrpack
