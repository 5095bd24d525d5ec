// Readers of the sound chunks over the game data image and of audio-group files,
// apart from the audio library: they check every offset, count, text and data
// size and give the records, which the audio layer then registers.
#pragma once

#include <cstdint>
#include <vector>

#include "DU_Vodire/Files/Runner/GameDataView.h"

struct SoundRecord {
  bool present = false;           // false: an empty entry
  const char* name = nullptr;     // inside the image
  const char* file = nullptr;     // kind 100 only
  int32_t kind = 102;
  float gain = 1.0f;
  uint32_t group = 0xFFFFFFFFu;
  uint32_t dataIndex = 0xFFFFFFFFu;
  float duration = -1.0f;
};

// SOND: one record per entry. False when a count, an offset or a text does not
// lie inside the chunk and the file.
bool SoundData_ReadSounds(const GameDataChunk& chunk, std::vector<SoundRecord>* out);
// AGRP: the names in entry order ("unused" for an empty entry, "" for a name offset of 0).
bool SoundData_ReadGroups(const GameDataChunk& chunk, std::vector<const char*>* out);
// AUDO: each block's address (its u32 size word, then the bytes) or null; every
// block lies wholly inside the chunk.
bool SoundData_ReadAudioData(const GameDataChunk& chunk, std::vector<const uint8_t*>* out);
// An audio-group file held whole: the tag and chunk size words (for the message),
// and each block's address or null; false when the tag is not "AUDO", the size
// word is 0, or the count or a block does not lie inside the file.
bool SoundData_ReadGroupFile(const uint8_t* image, uint32_t size, uint32_t* tag, uint32_t* chunkSize,
                             std::vector<const uint8_t*>* out);
