// The "PSEM" (particle emitters, each with the particle type it emits) and
// "PSYS" (particle systems as lists of emitters) chunks of the game data, read
// once over the file image into plain records. Every offset, count and text is
// checked against the file; a record that does not fit fails the whole chunk
// with a message that starts "Error on load". Names stay in the image.
//
// It depends on nothing but the file view, so the data-file fuzz target compiles
// it alone; the particle assets (Particle_Assets.cpp) build types, emitter
// templates and system assets from the records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Runner/GameDataView.h"

constexpr uint32_t kParticleEmitterRecordBytes = 236;  // 59 words
constexpr uint32_t kParticleSystemHeaderBytes = 24;    // before the emitter list

struct ParticleEmitterRecord {
  bool present = false;  // false: offset 0
  const char* name = nullptr;
  bool enabled = false;
  int32_t mode = 0;
  float number = 0;
  bool relative = false;
  float delayMin = 0, delayMax = 0;
  int32_t delayUnit = 0;
  float intervalMin = 0, intervalMax = 0;
  int32_t intervalUnit = 0;
  int32_t distribution = 0, shape = 0;
  float regionX = 0, regionY = 0, regionWidth = 0, regionHeight = 0;
  int32_t sprite = -1, particleShape = 0;
  float frame = 0;
  bool animate = false, stretch = false, randomFrame = false;
  uint32_t colour[3] = {};  // alpha in the top byte
  bool additive = false;
  float lifeMin = 0, lifeMax = 0;
  float xscale = 1, yscale = 1;
  float sizeXMin = 0, sizeXMax = 0, sizeYMin = 0, sizeYMax = 0;
  float sizeXIncr = 0, sizeYIncr = 0, sizeXWiggle = 0, sizeYWiggle = 0;
  float speedMin = 0, speedMax = 0, speedIncr = 0, speedWiggle = 0;
  float gravAmount = 0, gravDir = 0;
  float dirMin = 0, dirMax = 0, dirIncr = 0, dirWiggle = 0;
  float angMin = 0, angMax = 0, angIncr = 0, angWiggle = 0;
  bool angRelative = false;
  int32_t deathType = 0, deathNumber = 0, stepType = 0, stepNumber = 0;
};

struct ParticleSystemRecord {
  bool present = false;
  const char* name = nullptr;
  int32_t xorigin = 0, yorigin = 0;
  int32_t drawOrder = 0;
  bool globalSpace = false;
  std::vector<int32_t> emitters;  // PSEM record numbers
};

// False with *error ("Error on load\n...") when the count is negative or does not
// fit in the chunk, or a record or its name does not lie in the file.
bool ParticleData_ReadEmitters(const GameDataChunk& chunk, std::vector<ParticleEmitterRecord>* out,
                               std::string* error);
bool ParticleData_ReadSystems(const GameDataChunk& chunk, std::vector<ParticleSystemRecord>* out, std::string* error);
