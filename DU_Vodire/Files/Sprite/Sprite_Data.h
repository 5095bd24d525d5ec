// The "SPRT" chunk of the game data read once over the file image into plain
// records. Every offset, count and text is checked against the file; a record
// that does not fit fails the whole chunk with a message that starts "Error on
// load". Names, page entries and stored masks stay in the image and are used in
// place.
//
// It depends on nothing but the file view and the vector data reader, so the
// data-file fuzz target compiles them alone; the sprite table (Sprite_Class) builds CSprite records from it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Runner/GameDataView.h"
#include "DU_Vodire/Files/Sprite/Sprite_VectorData.h"

constexpr uint32_t kSpritePageEntryBytes = 22;

struct SpriteRecord {
  bool present = false;  // false: offset 0 (an empty slot)
  const char* name = nullptr;
  int32_t width = 0, height = 0;
  int32_t bboxLeft = 0, bboxRight = 0, bboxBottom = 0, bboxTop = 0;
  bool transparent = false, smooth = false, preload = false;
  int32_t bboxMode = 0, maskKind = 0;
  int32_t xorigin = 0, yorigin = 0;
  bool versioned = false;
  int32_t version = 0;
  int32_t kind = 0;
  float playbackSpeed = 30.0f;
  int32_t playbackSpeedType = 0;
  uint32_t sequenceOffset = 0;  // 0: none
  bool hasNineSlice = false;
  int32_t nineSlice[10] = {};   // left, top, right, bottom, enabled, five tile modes
  int32_t frameCount = 0;
  // Page entries (22-byte records in the image; null for offset 0), one per frame
  // for bitmap sprites, the listed entries for the other kinds.
  std::vector<uint8_t*> entries;
  int32_t storedMaskCount = 0;
  const uint8_t* storedMasks = nullptr;
  uint32_t maskBytes = 0;       // bytes of one stored mask
  // Kind 2: the skeleton block after the atlas page entries (texts still scrambled).
  int32_t skeletonVersion = -1;  // -1: no block
  const uint8_t* skeletonJson = nullptr;
  uint32_t skeletonJsonBytes = 0;
  const uint8_t* skeletonAtlas = nullptr;
  uint32_t skeletonAtlasBytes = 0;
  // Kinds 1 and 3: the vector data, read and checked (its bitmap bytes stay in the image).
  std::shared_ptr<VectorSWF> swf;
  std::shared_ptr<VectorSVG> svg;
};

// Rows and row bytes of a mask over the box (0 when the box is empty).
inline uint32_t SpriteMask_RowBytes(int32_t left, int32_t right) {
  return right < left ? 0u : static_cast<uint32_t>((int64_t{right} - left + 1 + 7) / 8);
}
inline uint32_t SpriteMask_Rows(int32_t top, int32_t bottom) {
  return bottom < top ? 0u : static_cast<uint32_t>(int64_t{bottom} - top + 1);
}

// Reads every record of the chunk. False with *error ("Error on load\n...") when a
// record, its name, a page entry, its nine-slice or sequence block or its stored
// masks do not lie in the file, or a count is negative.
bool SpriteData_ReadChunk(const GameDataChunk& chunk, std::vector<SpriteRecord>* out, std::string* error);
