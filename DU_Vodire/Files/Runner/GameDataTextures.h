// The game data's texture chunks, read over the file image once at load:
//   "TXTR"  u32 count, count u32 offsets of 28-byte entries {u32 flags (bit 0: the
//           image may be scaled by the global texture scale), u32 generated mip
//           levels, u32 data size, i16 width (low half of a u32), i16 height (low
//           half of a u32), u32 index in group, u32 data offset (0: the image is in
//           an external file)}
//   "TPAG"  u32 count, count u32 offsets of 22-byte page entries (i16 source x, y,
//           width, height; target x, y, width, height; bounding width, height;
//           texture page: the TXTR entry number)
//   "EMBI"  u32 version (1), u32 count, count pairs of u32 offsets {name, entry}
//   "TGIN"  u32 version (at most 1), u32 count, count u32 offsets of group records
//           {name, directory, extension (text offsets), u32 load type (0 default,
//           1 dynamic), then the offsets of four lists (pages: TXTR entry numbers,
//           sprites, fonts, tile sets), each a u32 count and that many i32}
// Every offset, size and count is checked against the file; a page entry must
// name an existing TXTR entry and an embedded image an existing page entry (both
// checked by whichever of the chunks is read second). Bad data fails the load with
// the error on the main console.
#pragma once

#include <cstdint>
#include <vector>

class GameData;
struct GameDataChunk;

constexpr uint32_t kTxtrEntryBytes = 28;
constexpr uint32_t kTpagEntryBytes = 22;
constexpr uint32_t kEmbiVersion = 1;

struct GameDataTexture {
  uint32_t offset = 0;
  uint32_t flags = 0;
  uint32_t mipLevels = 0;
  uint32_t dataSize = 0;
  int16_t width = 0;
  int16_t height = 0;
  uint32_t indexInGroup = 0;
  uint32_t dataOffset = 0;
  const uint8_t* data = nullptr;  // into the image; null for an external file
};

struct GameDataEmbeddedImage {
  const char* name = nullptr;  // null when the record names none
  uint32_t entryOffset = 0;    // file offset of its page entry; 0 for none
};

struct GameDataTextureGroup {
  const char* name = nullptr;
  const char* directory = nullptr;  // may be null
  const char* extension = nullptr;  // may be null
  uint32_t loadType = 0;
  // The four lists (pages, sprites, fonts, tile sets), copied out of the image
  // (their words need not be aligned there).
  std::vector<int32_t> lists[4];
};

struct GameDataTextureChunks {
  bool hasGroups = false;
  std::vector<GameDataTextureGroup> groups;
  bool hasTextures = false;
  bool hasEntries = false;
  bool hasEmbedded = false;
  std::vector<GameDataTexture> textures;
  std::vector<uint32_t> entryOffsets;  // file offsets of the TPAG entries, in order
  std::vector<GameDataEmbeddedImage> embedded;

  void Clear() { *this = GameDataTextureChunks(); }
  // The index of the page entry at a file offset, or -1.
  int32_t EntryIndex(uint32_t offset) const;
};

bool GameData_ReadTextures(GameData& data, const GameDataChunk& chunk, GameDataTextureChunks* out);
bool GameData_ReadPageEntries(GameData& data, const GameDataChunk& chunk, GameDataTextureChunks* out);
bool GameData_ReadEmbeddedImages(GameData& data, const GameDataChunk& chunk, GameDataTextureChunks* out);
bool GameData_ReadTextureGroups(GameData& data, const GameDataChunk& chunk, GameDataTextureChunks* out);
