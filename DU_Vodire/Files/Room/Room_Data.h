// The "ROOM" chunk of the game data: room records with their views, instance
// records and layers (with every element kind and the run-length tile data),
// read once over the file image into plain records. Every offset, count and
// text is checked against the file; a record that does not fit fails the whole
// chunk with a message that starts "Error on load". Texts and tile data stay in
// the image and are used in place; the records below point into it.
//
// This reader depends on nothing but the file view, so the data-file fuzz
// target compiles it alone; the room table (Room_Main) builds CRoom templates
// from what it returns.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Runner/GameDataView.h"

// One view record (14 words).
struct RoomViewRecord {
  bool visible = false;
  int32_t viewX = 0, viewY = 0, viewWidth = 640, viewHeight = 480;
  int32_t portX = 0, portY = 0, portWidth = 640, portHeight = 480;
  int32_t borderH = 32, borderV = 32;
  int32_t speedH = -1, speedV = -1;
  int32_t followObject = -1;
};

// One instance record (12 words, 48 bytes, in the file's order). The two code
// words hold code ids in the file; once the room table registered them they hold
// positions in the instance-code table (Code_GetByIndex).
struct RoomInstanceRecord {
  int32_t x = 0;
  int32_t y = 0;
  int32_t objectIndex = -1;
  int32_t id = 0;
  int32_t creationCode = -1;
  float xscale = 1.0f;
  float yscale = 1.0f;
  float imageSpeed = 1.0f;
  int32_t imageIndex = 0;
  uint32_t colour = 0xFFFFFFFFu;  // blend in the low 24 bits, alpha x 255 in the top byte
  float angle = 0.0f;
  int32_t preCreationCode = -1;
};
static_assert(sizeof(RoomInstanceRecord) == 48, "an instance record is 48 bytes");

// Effect property of a layer: 0 float, 1 colour, 2 sampler.
struct RoomEffectPropertyRecord {
  int32_t type = 0;
  uint32_t nameOffset = 0;  // properties of one parameter share their name offset
  const char* name = nullptr;
  const char* value = nullptr;  // null when the value offset is 0
};

struct RoomBackgroundRecord {
  bool visible = true, foreground = false;
  int32_t spriteIndex = -1;
  bool tileH = false, tileV = false, stretch = false;
  uint32_t colour = 0xFFFFFFFFu;
  float imageIndex = 0.0f, imageSpeed = 0.0f;
  int32_t speedType = 0;
};

struct RoomLegacyTileRecord {
  int32_t x = 0, y = 0, backgroundIndex = -1, sourceX = 0, sourceY = 0, width = 0, height = 0, depth = 0, id = 0;
  float xscale = 1.0f, yscale = 1.0f;
  uint32_t colour = 0xFFFFFFFFu;
};

struct RoomSpriteRecord {
  const char* name = nullptr;
  int32_t spriteIndex = -1, x = 0, y = 0;
  float xscale = 1.0f, yscale = 1.0f;
  uint32_t colour = 0xFFFFFFFFu;
  float imageSpeed = 1.0f;
  int32_t speedType = 0;
  float frameIndex = 0.0f, angle = 0.0f;
};

struct RoomSequenceRecord {
  const char* name = nullptr;
  int32_t sequenceIndex = -1, x = 0, y = 0;
  float xscale = 1.0f, yscale = 1.0f;
  uint32_t colour = 0xFFFFFFFFu;
  float speedScale = 1.0f;
  int32_t speedType = 0;
  float headPosition = 0.0f, angle = 0.0f;
};

struct RoomParticleRecord {
  const char* name = nullptr;
  int32_t systemIndex = -1, x = 0, y = 0;
  float xscale = 1.0f, yscale = 1.0f;
  uint32_t colour = 0xFFFFFFFFu;
  float angle = 0.0f;
};

struct RoomTextRecord {
  const char* name = nullptr;
  int32_t x = 0, y = 0, fontIndex = -1;
  float xscale = 1.0f, yscale = 1.0f, angle = 0.0f;
  uint32_t colour = 0xFFFFFFFFu;
  float xorigin = 0.0f, yorigin = 0.0f;
  const char* text = nullptr;
  int32_t alignment = 0;  // horizontal in the low byte, vertical in the next
  float charSpacing = 0.0f, lineSpacing = 0.0f, frameWidth = -1.0f, frameHeight = -1.0f;
  bool wrap = false;
};

// Layer types of the game data.
constexpr int32_t kRoomLayerBackground = 1;
constexpr int32_t kRoomLayerInstances = 2;
constexpr int32_t kRoomLayerAssets = 3;
constexpr int32_t kRoomLayerTiles = 4;
constexpr int32_t kRoomLayerEffect = 6;

struct RoomLayerRecord {
  const char* name = nullptr;
  int32_t id = 0;
  int32_t type = 0;
  int32_t depth = 0;
  float x = 0.0f, y = 0.0f, hspeed = 0.0f, vspeed = 0.0f;
  bool visible = true;
  bool effectEnabled = true;
  const char* effectType = nullptr;  // null: no effect
  std::vector<RoomEffectPropertyRecord> effectProperties;
  // Type 1.
  RoomBackgroundRecord background;
  // Type 2.
  std::vector<int32_t> instanceIds;
  // Type 3, in the file's order.
  std::vector<RoomLegacyTileRecord> legacyTiles;
  std::vector<RoomSpriteRecord> sprites;
  std::vector<RoomSequenceRecord> sequences;
  std::vector<RoomParticleRecord> particles;
  std::vector<RoomTextRecord> texts;
  // Type 4: the run-length tile data inside the image, checked to produce
  // width x height words within `tileDataSize` bytes.
  int32_t tilesetIndex = -1;
  int32_t tilesWide = 0, tilesHigh = 0;
  const uint8_t* tileData = nullptr;
  uint32_t tileDataSize = 0;
};

// One room record (the first 96 bytes of the file's record, then its lists).
struct RoomRecord {
  uint32_t offset = 0;  // of the record in the file; 0 for records made at run time
  const char* name = nullptr;
  const char* caption = nullptr;
  int32_t width = 640, height = 480, speed = 30;
  bool persistent = false;
  uint32_t colour = 0xC0C0C0;
  bool showColour = true;
  int32_t creationCode = -1;
  uint16_t flags = 0;
  int16_t version = 0;
  bool hasLegacyBackgrounds = false;  // refused by the room table ("Background found")
  bool hasLegacyTiles = false;        // refused ("Room tiles found\n")
  std::vector<RoomViewRecord> views;  // at most 8 are used
  std::vector<RoomInstanceRecord> instances;
  bool codesRegistered = false;  // the code words hold instance-code table positions
  bool physics = false;
  float gravityX = 0.0f, gravityY = 0.0f, pixToMeters = 0.0f;
  uint32_t sequenceListOffset = 0;  // version 3 and later: handed to the sequences
  std::vector<int32_t> sequenceList;  // the sequence numbers that list holds
  std::vector<RoomLayerRecord> layers;  // version 2 and later
};

// Reads a "ROOM" chunk: one slot per entry of the chunk's list, `present` false
// for a 0 offset. False with *error set (text starting "Error on load") on the
// first record that does not fit in the file.
struct RoomChunkSlot {
  bool present = false;
  RoomRecord record;
};
bool RoomData_ReadChunk(const GameDataChunk& chunk, std::vector<RoomChunkSlot>* out, std::string* error);

// Expands run-length tile data of `size` bytes into `count` words. Runs are
// decoded until they produce `count` words; words past `count` are dropped.
// Returns the number of words the runs produced (count when the data fits
// exactly); never reads past `size` bytes or writes past `count` words.
uint32_t RoomData_DecodeRLE(const uint8_t* source, uint32_t size, uint32_t* dest, uint32_t count);
// The number of bytes the runs that produce `count` words take, or -1 when the
// data ends first.
int64_t RoomData_MeasureRLE(const uint8_t* source, uint64_t size, uint64_t count);
