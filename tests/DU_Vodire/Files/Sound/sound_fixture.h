// Shared by the runner audio tests: the library on the manual device behind the
// runner's audio layer, a console that keeps its lines, a recorder of the
// asynchronous events with their maps, and game data made with the writer.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Code/code_test_util.h"
#include "DU_Vodire/Files/Function/Function_Sound.h"
#include "DU_Vodire/Files/IO/Async_Request.h"
#include "DU_Vodire/Files/Object/Object_AsyncEvents.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Runner/GameData.h"
#include "DU_Vodire/Files/Sound/Audio_Interface.h"
#include "DU_Vodire/Files/Support/DS_Manager.h"
#include "DU_Vodire/ZRAL/ZRAL.h"
#include "tools/gamedata/GameDataWriter.h"
#include "tools/gamedata/SoundChunks.h"

namespace soundtest {

struct LineConsole : tagIConsole {
  bool Flush() override { return true; }
  void Output(const char* format, ...) override __attribute__((format(printf, 2, 3))) {
    char text[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    text_ += text;
  }
  std::string text_;
};

// One delivered event: its sub-type and the map's entries as text "key=value;", by key.
struct Event {
  int32_t subType;
  std::string map;
};
inline std::vector<Event> g_events;

inline std::string MapText(int32_t map) {
  std::vector<std::string> entries;
  CDS_Map* m = DS_GetMap(map);
  if (m == nullptr) return "";
  m->ForEach([&](DsMapPair* p) {
    std::string e = RValue_StringText(&p->key);
    e += "=";
    if (RValue_Kind(p->value) == VALUE_STRING) e += RValue_StringText(&p->value);
    else e += std::to_string(int64_t(p->value.val));
    entries.push_back(e + ";");
  });
  std::sort(entries.begin(), entries.end());
  std::string out;
  for (const std::string& e : entries) out += e;
  return out;
}

inline void Record(int32_t subType) { g_events.push_back({subType, MapText(Async_CurrentMap())}); }

constexpr uint32_t kRate = 48000;

class SoundTest : public codetest::CodeTest {
 protected:
  void SetUp() override {
    CodeTest::SetUp();
    Audio_ResetForTests();
    saved_ = g_MainConsole;
    g_MainConsole = &console;
    g_events.clear();
    Async_SetDispatch(Record);
    ZRAL_Quit();
    ZRAL_SetOutputBackend(ZRAL_OUTPUT_MANUAL, 0x10011, kRate);
  }
  void TearDown() override {
    if (g_AudioInitialised) Audio_Quit();
    ZRAL_Quit();  // the library's tables too, which the chunk readers fill before any start
    Audio_ResetForTests();
    Async_FreeAll();
    Async_SetDispatch(nullptr);
    ZRAL_SetOutputBackend(ZRAL_OUTPUT_SDL, 0x1103, 48000);
    g_MainConsole = saved_;
    CodeTest::TearDown();
  }

  // Delivers the posted events to the recorder.
  std::vector<Event> Deliver() {
    g_events.clear();
    AsyncEvents_Deliver();
    return g_events;
  }

  std::vector<float> Render(uint32_t frames) {
    std::vector<float> out(size_t(frames) * 2);
    EXPECT_TRUE(ZRAL_DeviceRender(out.data(), frames));
    return out;
  }

  LineConsole console;

 private:
  tagIConsole* saved_ = nullptr;
};

// A mono 16-bit sine of `frames` frames at amplitude `amp` (0..1).
inline std::vector<int16_t> Sine(size_t frames, double hz, double amp, uint32_t rate = kRate) {
  std::vector<int16_t> s(frames);
  for (size_t i = 0; i < frames; ++i) s[i] = int16_t(32767.0 * amp * std::sin(6.283185307179586 * hz * double(i) / rate));
  return s;
}

// Loads the image through a game data container with the audio readers set.
inline bool LoadImage(GameData& data, std::vector<uint8_t> bytes) {
  Audio_InstallReaders(data);
  data.SetImage(std::move(bytes));
  return data.PrePass() && data.LoadGameData();
}

}  // namespace soundtest
