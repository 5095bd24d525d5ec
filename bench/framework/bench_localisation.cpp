// Localised text per call, as the game's draw events make it many times a frame:
// get_loc on the game's own table (built from its language.csv at start-up) for
// keys that exist, and draw_text_ext_transformed_color_loc against the drawing
// built-in called directly. The references, measured in the same run: a lookup
// in a std::unordered_map of std::string keys to per-language std::string
// vectors, and the built-in without the font offset.
//
//   cmake --build build/test --target bench_framework_localisation
//   build/test/bench/bench_framework_localisation   (or the build's bin/ folder)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/common/heap_counter.h"
#include "bench/common/ratio_main.h"
#include "game/link/GameLink.h"
#include "game/link/Kvl.h"
#include "tests/game/harness/GameHarness.h"

namespace {

using game_test::GameHarness;
using game_test::Value;

GameHarness* g_game = nullptr;
CInstance* g_self = nullptr;

// Keys of the hub's and the shop's labels, looked up in turn.
const char* const kKeys[] = {"day", "buy", "soldOut", "discount", "weight", "light", "average", "heavy"};
constexpr int kKeyCount = 8;

bool Boot() {
  if (g_game != nullptr) return g_self != nullptr;
  g_game = new GameHarness();
  game_test::HarnessOptions options;
  options.audio = false;
  if (!g_game->Start(options)) {
    std::fprintf(stderr, "the game did not start: %s\n", g_game->Error().c_str());
    return false;
  }
  g_game->Step(3);
  g_self = g_game->Find("objMusicControl");
  return g_self != nullptr;
}

void ReportHeap(benchmark::State& state, int64_t before, int64_t calls) {
  state.counters["heap_calls_per_call"] =
      static_cast<double>(bench_common::g_HeapCalls.load() - before) / static_cast<double>(std::max<int64_t>(calls, 1));
}

void BM_GetLoc(benchmark::State& state) {
  if (!Boot()) {
    state.SkipWithError("the game did not start");
    return;
  }
  g_game->Call("SetLanguage", {7});
  std::vector<Value> keys(kKeys, kKeys + kKeyCount);
  RValue result;
  RValue_SetUndefined(&result);
  int k = 0;
  int64_t calls = 0;
  const int64_t before = bench_common::g_HeapCalls.load();
  for (auto _ : state) {
    RValue* arg = &keys[k].v;
    kvl_Script_get_loc(g_self, g_self, result, 1, &arg);
    benchmark::DoNotOptimize(result.kind);
    k = (k + 1) % kKeyCount;
    ++calls;
  }
  ReportHeap(state, before, calls);
  RValue_Free(&result);
}
BENCHMARK(BM_GetLoc);

void BM_PlainLookup(benchmark::State& state) {
  std::unordered_map<std::string, std::vector<std::string>> table;
  for (int i = 0; i < 400; ++i) table["key" + std::to_string(i)] = std::vector<std::string>(13, "text");
  for (const char* k : kKeys) table[k] = std::vector<std::string>(13, std::string("text of ") + k);
  std::vector<std::string> keys(kKeys, kKeys + kKeyCount);
  const size_t column = 8;
  int k = 0;
  int64_t calls = 0;
  const int64_t before = bench_common::g_HeapCalls.load();
  for (auto _ : state) {
    auto it = table.find(keys[k]);
    const std::string* text = it != table.end() && !it->second[column].empty() ? &it->second[column] : nullptr;
    benchmark::DoNotOptimize(text);
    k = (k + 1) % kKeyCount;
    ++calls;
  }
  ReportHeap(state, before, calls);
}
BENCHMARK(BM_PlainLookup);

// The 13 arguments of the drawing built-in.
std::vector<Value> DrawArgs() {
  return {100, 200, "Day 3", -1, 480, 1, 2, 0, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 1};
}

void BM_DrawTextLoc(benchmark::State& state) {
  if (!Boot()) {
    state.SkipWithError("the game did not start");
    return;
  }
  g_game->Call("SetLanguage", {9});
  g_game->Call("draw_set_font", {g_game->Global("fnt1")});
  std::vector<Value> args = DrawArgs();
  RValue* argv[13];
  for (int i = 0; i < 13; ++i) argv[i] = &args[i].v;
  RValue result;
  RValue_SetUndefined(&result);
  int64_t calls = 0;
  const int64_t before = bench_common::g_HeapCalls.load();
  for (auto _ : state) {
    kvl_Script_draw_text_ext_transformed_color_loc(g_self, g_self, result, 13, argv);
    ++calls;
  }
  ReportHeap(state, before, calls);
  RValue_Free(&result);
}
BENCHMARK(BM_DrawTextLoc);

void BM_DrawTextDirect(benchmark::State& state) {
  if (!Boot()) {
    state.SkipWithError("the game did not start");
    return;
  }
  g_game->Call("draw_set_font", {g_game->Global("fnt1")});
  std::vector<Value> args = DrawArgs();
  RValue* argv[13];
  for (int i = 0; i < 13; ++i) argv[i] = &args[i].v;
  RValue result;
  RValue_SetUndefined(&result);
  int64_t calls = 0;
  const int64_t before = bench_common::g_HeapCalls.load();
  for (auto _ : state) {
    // As the compiled code calls a built-in: through its bound link symbol.
    kvl::detail::CallSymbol(kvlf_draw_text_ext_transformed_color, 13, argv, &result);
    ++calls;
  }
  ReportHeap(state, before, calls);
  RValue_Free(&result);
}
BENCHMARK(BM_DrawTextDirect);

}  // namespace

int main(int argc, char** argv) {
  bench_common::RatioReporter reporter;
  if (!bench_common::RunWithRatios(&argc, argv, &reporter)) return 1;
  bench_common::PrintRatio(reporter, "BM_GetLoc", "BM_PlainLookup",
                           "a text lookup in the game against a std::unordered_map of std::string");
  bench_common::PrintRatio(reporter, "BM_DrawTextLoc", "BM_DrawTextDirect",
                           "localised drawing against the drawing built-in called through its link symbol");
  if (g_game != nullptr) g_game->Stop();
  return 0;
}
