// The PSEM and PSYS readers over the file image.
#include "DU_Vodire/Files/Particle/Particle_Data.h"

#include <cstring>

namespace {

// The chunk's record count and offset list: word 0 unused, word 1 the count,
// then one offset per record. False when the list does not fit in the chunk.
bool ReadList(const GameDataChunk& chunk, const char* tag, int32_t* count, std::string* error) {
  // This test has to come first. A chunk that fails it cannot hold the two leading words, and the
  // unsigned chunk.size - 8 further down would then wrap to a huge limit.
  uint32_t word = 0;
  if (!chunk.PayloadU32(4, &word)) return GameData_Fail(error, "Error on load\nChunk %s: too short for its count\n", tag);
  const auto n = static_cast<int32_t>(word);
  if (n < 0) return GameData_Fail(error, "Error on load\nChunk %s: negative record count %d\n", tag, n);
  // Dividing the room left by 4 avoids multiplying the count, which could overflow. A chunk of 20
  // bytes has room for (20 - 8) / 4 = 3 offsets, so a count of 3 passes and 4 fails. The limit
  // also bounds the callers' resize by the chunk's size.
  if (static_cast<uint64_t>(n) > (chunk.size - 8) / 4)
    return GameData_Fail(error, "Error on load\nChunk %s: record count %d does not fit in the chunk (%u bytes)\n", tag, n,
                         chunk.size);
  *count = n;
  return true;
}

inline float F(const uint8_t* p, uint32_t at) {
  float v;
  std::memcpy(&v, p + at, 4);
  return v;
}
inline int32_t I(const uint8_t* p, uint32_t at) {
  int32_t v;
  std::memcpy(&v, p + at, 4);
  return v;
}
inline uint32_t U(const uint8_t* p, uint32_t at) {
  uint32_t v;
  std::memcpy(&v, p + at, 4);
  return v;
}

}  // namespace

// Slot i of the result is record i of the list, absent ones included, since systems refer to
// emitters by that number. On failure the result is left empty, never partly filled.
bool ParticleData_ReadEmitters(const GameDataChunk& chunk, std::vector<ParticleEmitterRecord>* out,
                               std::string* error) {
  // Emptying before the resize makes every slot a fresh default, so a reused vector keeps no old
  // present flag.
  out->clear();
  int32_t count = 0;
  if (!ReadList(chunk, "PSEM", &count, error)) return false;
  out->resize(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    uint32_t at = 0;
    // Offsets start after the two leading words: record 0 at byte 8, record 3 at byte 20. ReadList
    // has shown that they all fit, so the result is not tested here.
    chunk.PayloadU32(8 + 4 * static_cast<uint32_t>(i), &at);
    // The slot stays with present false, which keeps the numbers of later records unchanged.
    if (at == 0) continue;
    // One test covers the whole record; the last field read starts at byte 232 and ends at 236,
    // exactly the record size.
    if (!chunk.file.Contains(at, kParticleEmitterRecordBytes)) {
      out->clear();
      return GameData_Fail(error, "Error on load\nChunk PSEM: emitter %d at offset %u lies outside the file (size %llu)\n", i,
                           at, static_cast<unsigned long long>(chunk.file.Size()));
    }
    const uint8_t* p = chunk.file.Base() + at;
    ParticleEmitterRecord& r = (*out)[static_cast<size_t>(i)];
    // The first word is the file offset of the name. The pointer stored leads into the image, so
    // the image must outlive the records.
    if (!chunk.file.Text(U(p, 0), &r.name)) {
      out->clear();
      return GameData_Fail(error, "Error on load\nChunk PSEM: name of emitter %d at offset %u lies outside the file\n", i,
                           U(p, 0));
    }
    // Set only after the range and name checks have passed.
    r.present = true;
    r.enabled = U(p, 4) != 0;
    r.mode = I(p, 8);
    r.number = F(p, 12);
    r.relative = U(p, 16) != 0;
    r.delayMin = F(p, 20);
    r.delayMax = F(p, 24);
    r.delayUnit = I(p, 28);
    r.intervalMin = F(p, 32);
    r.intervalMax = F(p, 36);
    r.intervalUnit = I(p, 40);
    r.distribution = I(p, 44);
    r.shape = I(p, 48);
    r.regionX = F(p, 52);
    r.regionY = F(p, 56);
    r.regionWidth = F(p, 60);
    r.regionHeight = F(p, 64);
    r.sprite = I(p, 72);
    r.particleShape = I(p, 76);
    r.frame = F(p, 80);
    r.animate = U(p, 84) != 0;
    r.stretch = U(p, 88) != 0;
    r.randomFrame = U(p, 92) != 0;
    r.colour[0] = U(p, 96);
    r.colour[1] = U(p, 100);
    r.colour[2] = U(p, 104);
    r.additive = U(p, 108) != 0;
    r.lifeMin = F(p, 112);
    r.lifeMax = F(p, 116);
    r.xscale = F(p, 120);
    r.yscale = F(p, 124);
    r.sizeXMin = F(p, 128);
    r.sizeXMax = F(p, 132);
    r.sizeYMin = F(p, 136);
    r.sizeYMax = F(p, 140);
    r.sizeXIncr = F(p, 144);
    r.sizeYIncr = F(p, 148);
    r.sizeXWiggle = F(p, 152);
    r.sizeYWiggle = F(p, 156);
    r.speedMin = F(p, 160);
    r.speedMax = F(p, 164);
    r.speedIncr = F(p, 168);
    r.speedWiggle = F(p, 172);
    r.gravAmount = F(p, 176);
    r.gravDir = F(p, 180);
    r.dirMin = F(p, 184);
    r.dirMax = F(p, 188);
    r.dirIncr = F(p, 192);
    r.dirWiggle = F(p, 196);
    r.angMin = F(p, 200);
    r.angMax = F(p, 204);
    r.angIncr = F(p, 208);
    r.angWiggle = F(p, 212);
    r.angRelative = U(p, 216) != 0;
    r.deathType = I(p, 220);
    r.deathNumber = I(p, 224);
    r.stepType = I(p, 228);
    r.stepNumber = I(p, 232);
  }
  return true;
}

// Follows the same steps as the emitter reader, with a list of variable length behind each fixed
// header.
bool ParticleData_ReadSystems(const GameDataChunk& chunk, std::vector<ParticleSystemRecord>* out, std::string* error) {
  out->clear();
  int32_t count = 0;
  if (!ReadList(chunk, "PSYS", &count, error)) return false;
  out->resize(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    uint32_t at = 0;
    chunk.PayloadU32(8 + 4 * static_cast<uint32_t>(i), &at);
    if (at == 0) continue;
    if (!chunk.file.Contains(at, kParticleSystemHeaderBytes)) {
      out->clear();
      return GameData_Fail(error, "Error on load\nChunk PSYS: system %d at offset %u lies outside the file (size %llu)\n", i,
                           at, static_cast<unsigned long long>(chunk.file.Size()));
    }
    const uint8_t* p = chunk.file.Base() + at;
    ParticleSystemRecord& r = (*out)[static_cast<size_t>(i)];
    if (!chunk.file.Text(U(p, 0), &r.name)) {
      out->clear();
      return GameData_Fail(error, "Error on load\nChunk PSYS: name of system %d at offset %u lies outside the file\n", i,
                           U(p, 0));
    }
    const int32_t n = I(p, 20);
    // The sign is tested before the cast, which would turn -1 into a huge count. The sum is done
    // in 64 bits so that a large offset cannot wrap. For a system at 1000 with 3 emitters, the
    // list runs from 1024 to 1036.
    if (n < 0 || !chunk.file.ContainsWords(uint64_t{at} + kParticleSystemHeaderBytes, static_cast<uint64_t>(n))) {
      out->clear();
      return GameData_Fail(error, "Error on load\nChunk PSYS: emitter list of system %d (%d emitters) lies outside the file\n",
                           i, n);
    }
    r.present = true;
    r.xorigin = I(p, 4);
    r.yorigin = I(p, 8);
    r.drawOrder = I(p, 12);
    r.globalSpace = U(p, 16) != 0;
    // Sized only after the list was found to fit, so a damaged count cannot ask for a huge
    // allocation.
    r.emitters.resize(static_cast<size_t>(n));
    for (int32_t k = 0; k < n; ++k) r.emitters[static_cast<size_t>(k)] = I(p, kParticleSystemHeaderBytes + 4u * k);
  }
  return true;
}
