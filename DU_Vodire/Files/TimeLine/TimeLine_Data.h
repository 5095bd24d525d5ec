// The "TMLN" chunk of the game data read into plain records over the file image,
// every offset, count and text checked ("Error on load" on bad data). Depends on
// nothing but the file view, so the data-file fuzz target compiles it alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Runner/GameDataView.h"

struct TimeLineMomentRecord {
  int32_t time = 0;
  int32_t codeIndex = -1;  // the moment's event code; -1 none
};

struct TimeLineRecord {
  bool present = false;
  const char* name = nullptr;
  std::vector<TimeLineMomentRecord> moments;  // as stored
};

bool TimeLineData_ReadChunk(const GameDataChunk& chunk, std::vector<TimeLineRecord>* out, std::string* error);
