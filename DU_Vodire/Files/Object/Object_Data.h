// The "OBJT" chunk of the game data read into plain records over the file
// image: every offset, count and text is checked against the file, and a
// record that does not fit fails the whole chunk with a message starting
// "Error on load". Names stay in the image. This reader depends on nothing but
// the file view, so the data-file fuzz target compiles it alone; the object
// table (Object.cpp) builds its objects from what it returns.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Runner/GameDataView.h"

struct ObjectEventRecord {
  int32_t type = 0;     // the position in the record's event table
  int32_t subtype = 0;
  int32_t codeIndex = -1;  // -1: no code
};

struct ObjectRecord {
  bool present = false;  // false: a 0 offset, the index has no object
  const char* name = nullptr;
  int32_t sprite = -1;
  bool visible = false, managed = false, solid = false, persistent = false;
  int32_t depth = 0, parent = -1, mask = -1;
  bool usesPhysics = false, isSensor = false, awake = true, kinematic = false;
  int32_t collisionShape = 0, physicsGroup = 0, vertexCount = 0;
  float density = 0, restitution = 0, linearDamping = 0, angularDamping = 0, friction = 0.2f;
  std::vector<float> vertices;  // x, y pairs
  std::vector<ObjectEventRecord> events;  // in file order (a later equal key replaces an earlier one)
};

// Reads the chunk with the data version's record form (physics block from 6,
// its friction, awake and kinematic from 9). False with *error set on bad data.
bool ObjectData_ReadChunk(const GameDataChunk& chunk, uint32_t version, std::vector<ObjectRecord>* out,
                          std::string* error);
