// The "BGND" chunk of the game data: backgrounds, which are also tile sets, read
// once over the file image into plain records. Every offset, count and text is
// checked against the file; a record that does not fit fails the whole chunk with
// a message that starts "Error on load". Names, page entries and frame tables stay
// in the image and are used in place.
//
// Like the room reader, this depends on nothing but the file view, so the
// data-file fuzz target compiles it alone; the background table
// (Background_Main) builds CBackground records from what it returns.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Runner/GameDataView.h"

// Bytes of one background record before its frame table (record version 2 on).
constexpr uint32_t kBackgroundRecordBytes = 64;
// Bytes of a record of version 1 (no tile set fields).
constexpr uint32_t kBackgroundRecordBytesV1 = 24;
constexpr uint32_t kBackgroundPageEntryBytes = 22;

struct BackgroundRecord {
  bool present = false;  // false: offset 0 (an empty slot)
  const char* name = nullptr;
  bool transparent = false, smooth = false, preload = false;
  uint32_t pageEntryOffset = 0;  // 0: none
  const uint8_t* pageEntry = nullptr;  // the 22-byte entry inside the image
  int32_t width = 0, height = 0;  // from the page entry (0 without one)
  int32_t version = 0;
  int32_t tileWidth = 0, tileHeight = 0;
  int32_t tileHSep = 0, tileVSep = 0;
  int32_t tileColumns = 0;
  int32_t frameCount = 0;
  int32_t tileCount = 0;
  int32_t collisionSprite = -1;
  int64_t frameLength = 0;  // microseconds
  const uint8_t* frames = nullptr;  // tileCount x frameCount u32 words in the image (not aligned)
};

// Reads every record of the chunk. False with *error ("Error on load\n...") when
// a record, its name, its page entry or its frame table does not lie in the file,
// or when its tile set fields are negative.
bool BackgroundData_ReadChunk(const GameDataChunk& chunk, std::vector<BackgroundRecord>* out, std::string* error);
