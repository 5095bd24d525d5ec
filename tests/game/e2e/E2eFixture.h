// The whole game under the test harness, as a player meets it: room numbers,
// the save file read as text, the process's memory, and the helpers the walks
// and the long random runs share.
#pragma once

#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/game/harness/GameHarness.h"

namespace e2e_test {

using game_test::GameHarness;
using game_test::HarnessOptions;
using game_test::Value;

enum Room {
  rmBoot = 0,
  rmSplash1 = 1,
  rmSplash2 = 2,
  rmSplash3 = 3,
  rmMainMenu = 4,
  rmIntroCutscene = 5,
  rmMap = 6,
  rmArena = 7,
  rmSettings = 8,
  rmRunEnd = 9,
  rmPauseMenu = 10,
  rmModifiers = 11,
  rmEnding = 12,
  rmEndingCutscene = 13,
  rmLanguage = 14,
  rmCredits = 15,
  kRoomCount = 16,
};

inline const char* RoomName(int room) {
  static const char* names[] = {"rmBoot",    "rmSplash1",  "rmSplash2",    "rmSplash3",        "rmMainMenu",
                                "rmIntroCutscene", "rmMap", "rmArena",      "rmSettings",       "rmRunEnd",
                                "rmPauseMenu", "rmModifiers", "rmEnding", "rmEndingCutscene", "rmLanguage",
                                "rmCredits"};
  return room >= 0 && room < kRoomCount ? names[room] : "(none)";
}

namespace fs = std::filesystem;

// A folder of the test's own under the temporary folder, empty.
inline std::string Scratch(const std::string& name) {
  fs::path dir = fs::temp_directory_path() / ("spd_e2e_" + name + "_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir.string();
}

inline std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The save file's path in a save area ("" when there is none yet).
inline std::string SavePath(const std::string& area) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(area, ec); it != fs::recursive_directory_iterator(); ++it)
    if (it->path().filename() == "Spind.save") return it->path().string();
  return "";
}

// The number a key holds in the save file's text (NaN when it has none).
inline double Saved(const std::string& text, const std::string& key) {
  const std::string needle = "\n" + key + "=";
  size_t at = text.find(needle);
  if (at == std::string::npos) return std::numeric_limits<double>::quiet_NaN();
  size_t v = at + needle.size();
  if (v < text.size() && text[v] == '"') ++v;
  return std::strtod(text.c_str() + v, nullptr);
}

// The process's resident memory in bytes.
inline int64_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  int64_t size = 0, resident = 0;
  statm >> size >> resident;
  return resident * static_cast<int64_t>(::sysconf(_SC_PAGESIZE));
}

// The C heap's bytes in use (every runner allocation ends there).
inline int64_t HeapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return static_cast<int64_t>(m.uordblks + m.hblkhd);
}

}  // namespace e2e_test
