// The game data writer's "PSEM" (particle emitters, each with the particle type
// it emits) and "PSYS" (particle systems as lists of emitter record numbers)
// chunks, and the manifest lines that add them for zrpack.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/gamedata/GameDataWriter.h"

namespace zrpack {

// One PSEM record (59 words); absent: an empty slot (offset 0).
struct ParticleEmitterDesc {
  bool absent = false;
  std::string name = "emitter";
  bool enabled = true;
  int32_t mode = 0;  // 0 stream, 1 burst
  float number = 1;
  bool relative = false;
  float delayMin = 0, delayMax = 0;
  int32_t delayUnit = 1;
  float intervalMin = 0, intervalMax = 0;
  int32_t intervalUnit = 1;
  int32_t distribution = 0, shape = 0;
  float regionX = 0, regionY = 0, regionWidth = 0, regionHeight = 0;
  int32_t sprite = -1, particleShape = 0;
  float frame = 0;
  bool animate = false, stretch = false, randomFrame = false;
  uint32_t colour[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};  // alpha in the top byte
  bool additive = false;
  float lifeMin = 100, lifeMax = 100;
  float xscale = 1, yscale = 1;
  float sizeXMin = 1, sizeXMax = 1, sizeYMin = 1, sizeYMax = 1;
  float sizeXIncr = 0, sizeYIncr = 0, sizeXWiggle = 0, sizeYWiggle = 0;
  float speedMin = 0, speedMax = 0, speedIncr = 0, speedWiggle = 0;
  float gravAmount = 0, gravDir = 270;
  float dirMin = 0, dirMax = 0, dirIncr = 0, dirWiggle = 0;
  float angMin = 0, angMax = 0, angIncr = 0, angWiggle = 0;
  bool angRelative = false;
  int32_t deathType = 0, deathNumber = 0, stepType = 0, stepNumber = 0;
};

// One PSYS record; absent: an empty slot.
struct ParticleSystemDesc {
  bool absent = false;
  std::string name = "system";
  int32_t xorigin = 0, yorigin = 0;
  int32_t drawOrder = 0;  // 0 old-to-new
  bool globalSpace = false;
  std::vector<int32_t> emitters;  // PSEM record numbers
};

void BuildParticleEmitterChunk(ChunkBuffer& out, const std::vector<ParticleEmitterDesc>& emitters);
void BuildParticleSystemChunk(ChunkBuffer& out, const std::vector<ParticleSystemDesc>& systems);
// Adds both chunks (PSEM, then PSYS).
void AddParticles(GameDataWriter& writer, const std::vector<ParticleEmitterDesc>& emitters,
                  const std::vector<ParticleSystemDesc>& systems);

// Manifest lines:
//   particle-emitter NAME [key=value...]      the next PSEM record; keys are the
//       field names of ParticleEmitterDesc in lower case with dashes (enabled, mode,
//       number, relative, delay=MIN,MAX,UNIT, interval=MIN,MAX,UNIT, distribution,
//       region-shape, region=X,Y,W,H, sprite, shape, frame, animate, stretch, random,
//       colours=C1,C2,C3 (0xAABBGGRR), additive, life=MIN,MAX, scale=X,Y,
//       size-x=MIN,MAX,INCR,WIGGLE, size-y=..., speed=MIN,MAX,INCR,WIGGLE,
//       gravity=AMOUNT,DIR, direction=MIN,MAX,INCR,WIGGLE, orientation=MIN,MAX,INCR,WIGGLE,
//       relative-angle, death=NUMBER,TYPE, step=NUMBER,TYPE)
//   empty-particle-emitter                    an empty PSEM slot
//   particle-system NAME [origin=X,Y] [draw-order=N] [global=0|1] [emitters=A,B,...]
//   empty-particle-system                     an empty PSYS slot
bool ParticleManifest_IsLine(const std::string& kind);
bool ParticleManifest_ParseLine(const std::vector<std::string>& tokens, std::vector<ParticleEmitterDesc>* emitters,
                                std::vector<ParticleSystemDesc>* systems, std::string* error);

}  // namespace zrpack
