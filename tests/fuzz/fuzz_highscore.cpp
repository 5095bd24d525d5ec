// libFuzzer target: the high-score file reader on any bytes. A table that was
// read must survive writing and reading back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "DU_Vodire/Files/Function/Function_Platform_HighScore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  HighScoreTable table;
  if (!HighScore_Parse(data, size, &table)) return 0;
  const std::vector<uint8_t> bytes = HighScore_Serialise(table);
  HighScoreTable again;
  if (!HighScore_Parse(bytes.data(), bytes.size(), &again)) std::abort();
  for (int i = 0; i < kHighScoreEntries; ++i) {
    const std::string a = table.entries[i].hasName ? table.entries[i].name : "";
    const std::string b = again.entries[i].hasName ? again.entries[i].name : "";
    if (a != b || table.entries[i].score != again.entries[i].score) std::abort();
  }
  return 0;
}
