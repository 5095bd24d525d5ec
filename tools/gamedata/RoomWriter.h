// The game data writer's "ROOM" chunk: room records with their views, instance
// records, creation code ids and layers of every kind (backgrounds, instances,
// assets, run-length-encoded tiles, effects), and the manifest lines that
// describe them for zrpack.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/gamedata/GameDataWriter.h"

namespace zrpack {

struct RoomViewDesc {
  bool visible = false;
  int32_t viewX = 0, viewY = 0, viewWidth = 640, viewHeight = 480;
  int32_t portX = 0, portY = 0, portWidth = 640, portHeight = 480;
  int32_t borderH = 32, borderV = 32;
  int32_t speedH = -1, speedV = -1;
  int32_t followObject = -1;
};

struct RoomInstanceDesc {
  int32_t x = 0, y = 0;
  int32_t objectIndex = 0;
  int32_t id = 100001;
  int32_t creationCode = -1;
  float xscale = 1.0f, yscale = 1.0f, imageSpeed = 1.0f;
  int32_t imageIndex = 0;
  uint32_t colour = 0xFFFFFFFFu;
  float angle = 0.0f;
  int32_t preCreationCode = -1;
};

struct RoomEffectPropertyDesc {
  int32_t type = 0;  // 0 float, 1 colour, 2 sampler
  std::string name;
  std::optional<std::string> value;
};

struct RoomLegacyTileDesc {
  int32_t x = 0, y = 0, backgroundIndex = 0, sourceX = 0, sourceY = 0, width = 16, height = 16, depth = 0, id = 0;
  float xscale = 1.0f, yscale = 1.0f;
  uint32_t colour = 0xFFFFFFFFu;
};

struct RoomSpriteDesc {
  std::optional<std::string> name;
  int32_t spriteIndex = 0, x = 0, y = 0;
  float xscale = 1.0f, yscale = 1.0f;
  uint32_t colour = 0xFFFFFFFFu;
  float imageSpeed = 1.0f;
  int32_t speedType = 0;
  float frameIndex = 0.0f, angle = 0.0f;
};

struct RoomSequenceDesc {
  std::optional<std::string> name;
  int32_t sequenceIndex = 0, x = 0, y = 0;
  float xscale = 1.0f, yscale = 1.0f;
  uint32_t colour = 0xFFFFFFFFu;
  float speedScale = 1.0f;
  int32_t speedType = 0;
  float headPosition = 0.0f, angle = 0.0f;
};

struct RoomParticleDesc {
  std::optional<std::string> name;
  int32_t systemIndex = 0, x = 0, y = 0;
  float xscale = 1.0f, yscale = 1.0f;
  uint32_t colour = 0xFFFFFFFFu;
  float angle = 0.0f;
};

struct RoomTextDesc {
  std::optional<std::string> name;
  int32_t x = 0, y = 0, fontIndex = 0;
  float xscale = 1.0f, yscale = 1.0f, angle = 0.0f;
  uint32_t colour = 0xFFFFFFFFu;
  float xorigin = 0.0f, yorigin = 0.0f;
  std::optional<std::string> text;
  int32_t alignment = 0;
  float charSpacing = 0.0f, lineSpacing = 0.0f, frameWidth = -1.0f, frameHeight = -1.0f;
  bool wrap = false;
};

struct RoomLayerDesc {
  std::optional<std::string> name;
  int32_t id = 0;
  int32_t type = 2;  // 1 background, 2 instances, 3 assets, 4 tiles, 6 effect
  int32_t depth = 0;
  float x = 0.0f, y = 0.0f, hspeed = 0.0f, vspeed = 0.0f;
  bool visible = true;
  bool effectEnabled = true;
  std::optional<std::string> effectType;
  std::vector<RoomEffectPropertyDesc> effectProperties;
  // Type 1.
  bool bgVisible = true, bgForeground = false;
  int32_t bgSprite = -1;
  bool bgTileH = false, bgTileV = false, bgStretch = false;
  uint32_t bgColour = 0xFFFFFFFFu;
  float bgImageIndex = 0.0f, bgImageSpeed = 0.0f;
  int32_t bgSpeedType = 0;
  // Type 2.
  std::vector<int32_t> instanceIds;
  // Type 3.
  std::vector<RoomLegacyTileDesc> legacyTiles;
  std::vector<RoomSpriteDesc> sprites;
  std::vector<RoomSequenceDesc> sequences;
  std::vector<RoomParticleDesc> particles;
  std::vector<RoomTextDesc> texts;
  // Type 4: width x height cells, run-length encoded by the writer (or the raw
  // bytes given, for tests of malformed data).
  int32_t tileset = -1;
  int32_t tilesWide = 0, tilesHigh = 0;
  std::vector<uint32_t> tiles;
  std::optional<std::vector<uint8_t>> rawTileData;
};

struct RoomDesc {
  bool present = true;  // false: offset 0 at this index
  std::optional<std::string> name;
  std::optional<std::string> caption;
  int32_t width = 640, height = 480, speed = 30;
  bool persistent = false;
  uint32_t colour = 0xC0C0C0;
  bool showColour = true;
  int32_t creationCode = -1;
  uint16_t flags = 0;    // bit 0 views, bit 1 clear viewport background, bit 2 keep the display buffer
  int16_t version = 3;   // record version: layers from 2, sequences from 3
  std::vector<RoomViewDesc> views;
  std::vector<RoomInstanceDesc> instances;
  bool physics = false;
  float gravityX = 0.0f, gravityY = 10.0f, pixToMeters = 0.1f;
  std::vector<RoomLayerDesc> layers;
  // Record version 3: the room's own list of sequence numbers (a layer of
  // sequence elements when the room loads); none writes offset 0.
  std::vector<int32_t> sequences;
  // Counts of empty legacy records written into the two legacy lists (the
  // runner refuses rooms that have any).
  uint32_t legacyBackgrounds = 0, legacyTiles = 0;
};

// Run-length code of tile words: a byte b with the top bit set is followed by one
// word repeated (b & 127) + 1 times; otherwise (b & 127) words follow as they are.
std::vector<uint8_t> EncodeTileRLE(const std::vector<uint32_t>& words);

// Fills a "ROOM" chunk with the records of `rooms` (one list entry per room).
void BuildRoomChunk(ChunkBuffer& out, const std::vector<RoomDesc>& rooms);
// Adds a "ROOM" chunk to the writer.
void AddRooms(GameDataWriter& writer, const std::vector<RoomDesc>& rooms);

// Manifest lines of rooms (see Manifest.h). `tokens` are the line's tokens, the
// first naming the line kind; false with *error on a malformed line.
bool RoomManifest_IsLine(const std::string& kind);
bool RoomManifest_ParseLine(const std::vector<std::string>& tokens, std::vector<RoomDesc>* rooms, std::string* error);

}  // namespace zrpack
