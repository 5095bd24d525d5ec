// The "TAGS" chunk: tag names and the tags attached to assets, read over the file
// image with every offset and count checked ("Error on load" on bad data). Names
// stay in the image. Depends on nothing but the file view.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Runner/GameDataView.h"

struct AssetTagsRecord {
  uint32_t key = 0;  // (index & 0xFFFFFF) | type << 24
  std::vector<const char*> tags;
};

struct TagsRecord {
  uint32_t version = 0;
  std::vector<const char*> names;
  std::vector<AssetTagsRecord> assets;
};

// A version other than 1 reads nothing further and succeeds (the caller reports it).
bool TagsData_ReadChunk(const GameDataChunk& chunk, TagsRecord* out, std::string* error);
