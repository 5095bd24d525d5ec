// The objects chunk "OBJT" of the game data: object records with their parent,
// sprite, flags, physics block and event table. Fixtures and the packer
// describe objects with ObjectDesc; WriteObjectChunk adds the chunk to a writer
// (the physics block follows the writer's data version: from 6, friction,
// awake and kinematic from 9).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/gamedata/GameDataWriter.h"

namespace zrpack {

struct ObjectEventDesc {
  int32_t type = 0;
  int32_t subtype = 0;
  int32_t codeIndex = -1;  // -1: a handler without code
  bool noAction = false;   // an event record without actions
};

struct ObjectDesc {
  std::optional<std::string> name;  // nullopt: an empty slot (offset 0)
  int32_t sprite = -1;
  bool visible = true;
  bool managed = false;
  bool solid = false;
  int32_t depth = 0;
  bool persistent = false;
  int32_t parent = -1;
  int32_t mask = -1;
  bool usesPhysics = false, isSensor = false;
  int32_t collisionShape = 1;
  float density = 0.5f, restitution = 0.1f;
  int32_t physicsGroup = 0;
  float linearDamping = 0.1f, angularDamping = 0.1f;
  std::vector<float> vertices;  // x, y pairs
  float friction = 0.2f;
  bool awake = true, kinematic = false;
  std::vector<ObjectEventDesc> events;
};

// Adds the "OBJT" chunk with one slot per description, in order (slot i is object index i).
void WriteObjectChunk(GameDataWriter& writer, const std::vector<ObjectDesc>& objects);

}  // namespace zrpack
