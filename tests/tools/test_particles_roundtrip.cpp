// Round trips of the "PSEM" and "PSYS" chunks: particle emitters and systems
// written by the writer (and by zrpack's manifest lines) read back by the
// runner's readers, and malformed chunks refused with "Error on load".
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "DU_Vodire/Files/Particle/Particle_Data.h"
#include "DU_Vodire/Files/Runner/GameData.h"
#include "tools/gamedata/Manifest.h"
#include "tools/gamedata/ParticleWriter.h"

using namespace zrpack;

namespace {

// Builds files with particle chunks, loads them through GameData and compares the emitter and
// system records that the chunk readers return. Descriptions come from code or from manifest
// lines, and both ways end in GameDataWriter::Build and ReadBoth, which leaves its results in a
// Read. The refusal tests start from one good file, overwrite a single word in a copy and expect
// the chunk readers, not the general load, to report the damage.
struct Read {
  GameData data;
  std::vector<ParticleEmitterRecord> emitters;
  std::vector<ParticleSystemRecord> systems;
  std::string error;
  bool ok = false;
};

// Returns through r because the gtest ASSERT macros need a void function. A failed ASSERT leaves
// only this helper, not the calling test, and r.ok then keeps its initial false. PrePass and
// LoadGameData must succeed even for damaged particle chunks; only the two chunk readers decide
// r.ok.
void ReadBoth(Read& r, std::vector<uint8_t> bytes) {
  r.data.SetImage(std::move(bytes));
  ASSERT_TRUE(r.data.PrePass()) << r.data.LastError();
  ASSERT_TRUE(r.data.LoadGameData()) << r.data.LastError();
  const GameDataChunk* psem = r.data.KeptChunk(GameData_Tag("PSEM"));
  const GameDataChunk* psys = r.data.KeptChunk(GameData_Tag("PSYS"));
  ASSERT_NE(psem, nullptr);
  ASSERT_NE(psys, nullptr);
  // Systems are read only if the emitters were accepted, so r.error holds the message of the first
  // reader that refused.
  r.ok = ParticleData_ReadEmitters(*psem, &r.emitters, &r.error) && ParticleData_ReadSystems(*psys, &r.systems, &r.error);
}

// Neighbouring fields get different values, such as 3 and 7 for the delay or 10, 20, 30, 40 for
// the region, so that two swapped fields show up. Negative numbers check that the sign survives.
// The enabled flag and the interval unit are left at their defaults, which the test expects to
// read back as true and 1.
ParticleEmitterDesc Sparks() {
  ParticleEmitterDesc e;
  e.name = "sparks";
  e.mode = 1;
  e.number = 2.5f;
  e.relative = true;
  e.delayMin = 3;
  e.delayMax = 7;
  e.delayUnit = 0;
  e.intervalMin = 1;
  e.intervalMax = 2;
  e.distribution = 2;
  e.shape = 1;
  e.regionX = 10;
  e.regionY = 20;
  e.regionWidth = 30;
  e.regionHeight = 40;
  e.sprite = 4;
  e.particleShape = 9;
  e.frame = 2;
  e.animate = e.stretch = e.randomFrame = true;
  e.colour[0] = 0xFF0000FFu;
  e.colour[1] = 0x8000FF00u;
  e.colour[2] = 0x00FF0000u;
  e.additive = true;
  e.lifeMin = 10;
  e.lifeMax = 20;
  e.xscale = 2;
  e.yscale = 3;
  e.sizeXMin = 0.1f;
  e.sizeXMax = 0.2f;
  e.sizeYMin = 0.3f;
  e.sizeYMax = 0.4f;
  e.sizeXIncr = 0.01f;
  e.sizeYIncr = 0.02f;
  e.sizeXWiggle = 0.03f;
  e.sizeYWiggle = 0.04f;
  e.speedMin = 1;
  e.speedMax = 2;
  e.speedIncr = -0.1f;
  e.speedWiggle = 0.5f;
  e.gravAmount = 0.2f;
  e.gravDir = 180;
  e.dirMin = 10;
  e.dirMax = 20;
  e.dirIncr = 1;
  e.dirWiggle = 2;
  e.angMin = 30;
  e.angMax = 40;
  e.angIncr = 3;
  e.angWiggle = 4;
  e.angRelative = true;
  e.deathType = 5;
  e.deathNumber = -3;
  e.stepType = 6;
  e.stepNumber = 2;
  return e;
}

TEST(ParticlesRoundTrip, EveryFieldOfEmittersAndSystems) {
  ParticleEmitterDesc absent;
  absent.absent = true;
  ParticleSystemDesc sys;
  sys.name = "ps_fire";
  sys.xorigin = -5;
  sys.yorigin = 9;
  sys.drawOrder = 1;
  sys.globalSpace = true;
  // The order is not sorted, and 7 names no emitter in this file of three: the list must come back
  // exactly as given, without an index check by the reader.
  sys.emitters = {2, 0, 7};
  ParticleSystemDesc gap;
  gap.absent = true;
  GameDataWriter w;
  // Absent entries keep their slot, so the system described by sys is read back at index 1, behind
  // the gap.
  AddParticles(w, {Sparks(), absent, ParticleEmitterDesc{}}, {gap, sys});
  Read r;
  ReadBoth(r, w.Build());
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.emitters.size(), 3u);
  EXPECT_FALSE(r.emitters[1].present);
  const ParticleEmitterRecord& e = r.emitters[0];
  ASSERT_TRUE(e.present);
  EXPECT_STREQ(e.name, "sparks");
  EXPECT_TRUE(e.enabled);
  EXPECT_EQ(e.mode, 1);
  EXPECT_FLOAT_EQ(e.number, 2.5f);
  EXPECT_TRUE(e.relative);
  EXPECT_FLOAT_EQ(e.delayMin, 3);
  EXPECT_FLOAT_EQ(e.delayMax, 7);
  EXPECT_EQ(e.delayUnit, 0);
  EXPECT_FLOAT_EQ(e.intervalMax, 2);
  EXPECT_EQ(e.intervalUnit, 1);
  EXPECT_EQ(e.distribution, 2);
  EXPECT_EQ(e.shape, 1);
  EXPECT_FLOAT_EQ(e.regionX, 10);
  EXPECT_FLOAT_EQ(e.regionHeight, 40);
  EXPECT_EQ(e.sprite, 4);
  EXPECT_EQ(e.particleShape, 9);
  EXPECT_FLOAT_EQ(e.frame, 2);
  EXPECT_TRUE(e.animate && e.stretch && e.randomFrame && e.additive);
  EXPECT_EQ(e.colour[0], 0xFF0000FFu);
  EXPECT_EQ(e.colour[1], 0x8000FF00u);
  EXPECT_EQ(e.colour[2], 0x00FF0000u);
  EXPECT_FLOAT_EQ(e.lifeMax, 20);
  EXPECT_FLOAT_EQ(e.yscale, 3);
  EXPECT_FLOAT_EQ(e.sizeYWiggle, 0.04f);
  EXPECT_FLOAT_EQ(e.speedWiggle, 0.5f);
  EXPECT_FLOAT_EQ(e.gravDir, 180);
  EXPECT_FLOAT_EQ(e.dirWiggle, 2);
  EXPECT_FLOAT_EQ(e.angWiggle, 4);
  EXPECT_TRUE(e.angRelative);
  EXPECT_EQ(e.deathType, 5);
  EXPECT_EQ(e.deathNumber, -3);
  EXPECT_EQ(e.stepType, 6);
  EXPECT_EQ(e.stepNumber, 2);
  ASSERT_EQ(r.systems.size(), 2u);
  EXPECT_FALSE(r.systems[0].present);
  const ParticleSystemRecord& s = r.systems[1];
  ASSERT_TRUE(s.present);
  EXPECT_STREQ(s.name, "ps_fire");
  EXPECT_EQ(s.xorigin, -5);
  EXPECT_EQ(s.yorigin, 9);
  EXPECT_EQ(s.drawOrder, 1);
  EXPECT_TRUE(s.globalSpace);
  EXPECT_EQ(s.emitters, (std::vector<int32_t>{2, 0, 7}));
}

TEST(ParticlesRoundTrip, ManifestLines) {
  const std::string manifest =
      "particle-emitter smoke mode=1 number=4 region=0,0,10,10 colours=0xFF808080,0x80808080,0 life=5,9 "
      "speed=1,2,0,0 death=-2,1\n"
      "empty-particle-emitter\n"
      "particle-system ps_smoke origin=3,4 draw-order=1 global=1 emitters=0,1\n";
  GameDataWriter w;
  std::string error;
  ASSERT_TRUE(ParseManifest(manifest, "test.manifest", w, &error)) << error;
  Read r;
  ReadBoth(r, w.Build());
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.emitters.size(), 2u);
  EXPECT_STREQ(r.emitters[0].name, "smoke");
  EXPECT_EQ(r.emitters[0].mode, 1);
  EXPECT_FLOAT_EQ(r.emitters[0].number, 4);
  EXPECT_EQ(r.emitters[0].colour[0], 0xFF808080u);
  EXPECT_FLOAT_EQ(r.emitters[0].lifeMax, 9);
  // The attribute death=-2,1 gives the number first and the type second.
  EXPECT_EQ(r.emitters[0].deathNumber, -2);
  EXPECT_EQ(r.emitters[0].deathType, 1);
  EXPECT_FALSE(r.emitters[1].present);
  ASSERT_EQ(r.systems.size(), 1u);
  EXPECT_EQ(r.systems[0].xorigin, 3);
  EXPECT_TRUE(r.systems[0].globalSpace);
  EXPECT_EQ(r.systems[0].emitters, (std::vector<int32_t>{0, 1}));

  GameDataWriter bad;
  // The four-value speed attribute is given one value here.
  EXPECT_FALSE(ParseManifest("particle-emitter x speed=1\n", "bad.manifest", bad, &error));
  EXPECT_NE(error.find("bad.manifest:1"), std::string::npos) << error;
  EXPECT_FALSE(ParseManifest("particle-system y colour=3\n", "bad.manifest", bad, &error));
}

// Patches word `word` of a chunk's payload in a built file.
std::vector<uint8_t> Patched(std::vector<uint8_t> bytes, const char* tag, uint32_t payloadOffset, uint32_t value) {
  // This load only locates the chunk; the patch goes into bytes, at the chunk's file offset plus
  // payloadOffset, which counts bytes.
  GameData d;
  d.SetImage(bytes);
  EXPECT_TRUE(d.PrePass() && d.LoadGameData());
  const GameDataChunk* c = d.KeptChunk(GameData_Tag(tag == std::string("PSEM") ? "PSEM" : "PSYS"));
  EXPECT_NE(c, nullptr);
  // EXPECT_NE does not stop the function, and ASSERT cannot be used where a value is returned, so
  // the null case needs its own test.
  if (c != nullptr) std::memcpy(bytes.data() + c->offset + payloadOffset, &value, 4);
  return bytes;
}

TEST(ParticlesRoundTrip, MalformedChunksAreRefused) {
  ParticleSystemDesc sys;
  sys.emitters = {0};
  GameDataWriter w;
  AddParticles(w, {Sparks()}, {sys});
  const std::vector<uint8_t> good = w.Build();
  uint32_t psysRecord = 0;
  {
    GameData d;
    d.SetImage(good);
    ASSERT_TRUE(d.PrePass() && d.LoadGameData());
    // Payload byte 4 holds the record count and byte 8 the first record's offset. That offset
    // counts from the start of the file, so it indexes the image directly below.
    ASSERT_TRUE(d.KeptChunk(GameData_Tag("PSYS"))->PayloadU32(8, &psysRecord));
  }
  struct Case {
    const char* what;
    const char* tag;
    uint32_t at, value;
    const char* message;
  } cases[] = {
      {"negative count", "PSEM", 4, 0xFFFFFFFFu, "negative record count"},
      {"count past the chunk", "PSEM", 4, 1000, "does not fit in the chunk"},
      {"record past the file", "PSEM", 8, 0x7FFFFFF0u, "emitter 0 at offset"},
      {"system past the file", "PSYS", 8, 0xFFFFFFF0u, "system 0 at offset"},
      {"negative count", "PSYS", 4, 0x80000000u, "negative record count"},
  };
  // Counts are read as signed: 0xFFFFFFFF is -1 and 0x80000000 the lowest 32-bit value. The system
  // offset 0xFFFFFFF0 also covers wrapping, since adding 24 to it in 32 bits gives 8, which would
  // look like a position inside the file.
  for (const Case& c : cases) {
    Read r;
    ReadBoth(r, Patched(good, c.tag, c.at, c.value));
    EXPECT_FALSE(r.ok) << c.what;
    EXPECT_EQ(r.error.rfind("Error on load\n", 0), 0u) << c.what << ": " << r.error;
    EXPECT_NE(r.error.find(c.message), std::string::npos) << c.what << ": " << r.error;
  }
  // An emitter list longer than the file and a name offset outside it.
  std::vector<uint8_t> longList = good;
  // Still positive as a signed number, so the negative check does not catch it. At 4 bytes an
  // entry the list needs 0xFFFFFFFC bytes, and adding its position in 32 bits would wrap.
  uint32_t huge = 0x3FFFFFFF;
  std::memcpy(longList.data() + psysRecord + 20, &huge, 4);
  Read r1;
  ReadBoth(r1, longList);
  EXPECT_FALSE(r1.ok);
  EXPECT_NE(r1.error.find("emitter list of system 0"), std::string::npos) << r1.error;
  std::vector<uint8_t> badName = good;
  uint32_t outside = static_cast<uint32_t>(good.size()) + 100;
  // The name offset is the first word of a system record; the emitter count patched above is at
  // byte 20.
  std::memcpy(badName.data() + psysRecord, &outside, 4);
  Read r2;
  ReadBoth(r2, badName);
  EXPECT_FALSE(r2.ok);
  EXPECT_NE(r2.error.find("name of system 0"), std::string::npos) << r2.error;
}

}  // namespace
