// The "PATH" chunk of the game data read into plain records over the file image,
// every offset, count and text checked against the file ("Error on load" on bad
// data). Depends on nothing but the file view (the data-file fuzz target
// compiles it alone); the path table (Path.cpp) builds its paths from the records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Runner/GameDataView.h"

struct PathPointRecord {
  float x = 0, y = 0, speed = 100;
};

struct PathRecord {
  bool present = false;  // false: a 0 offset, the slot stays empty
  const char* name = nullptr;
  int32_t kind = 0;
  bool closed = false;
  int32_t precision = 4;
  std::vector<PathPointRecord> points;
};

bool PathData_ReadChunk(const GameDataChunk& chunk, std::vector<PathRecord>* out, std::string* error);
