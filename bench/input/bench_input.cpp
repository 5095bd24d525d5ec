// Input benchmarks, each against a reference measured in the same run:
// - the per-frame roll-over of the input state (with a key going down and up, a
//   character and a mouse move each frame) against copying the same arrays with
//   memcpy, the least any roll-over has to do;
// - finding a controller's mapping among 800 lines against a plain
//   case-insensitive compare of the GUID texts.
#include <benchmark/benchmark.h>
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "DU_Vodire/Files/IO/IO_Gamepad.h"
#include "DU_Vodire/Files/IO/IO_InputState.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Win32/Window.h"
#include "bench/common/ratio_reporter.h"

namespace {

// Times two pairs of benchmarks and prints each as our time over the reference's, so a value above
// 1 means ours is slower. The roll-over benchmark resets the global input state once, then feeds
// messages and rolls the frame in each iteration; its reference touches two static structs of the
// same types and leaves the global state alone. The lookup pair shares one list of generated GUID
// texts and one visiting order, so both search for the same entries.
void BM_io_rollover(benchmark::State& state) {
  IO_ResetState();
  Window_ClearTouchPointers();
  IO_UpdateState();
  int32_t i = 0;
  for (auto _ : state) {
    const int32_t key = 'A' + (i % 26);
    IO_OnKeyDown(key, 0, false);
    IO_OnKeyUp(key, 0);
    IO_OnChar(static_cast<uint32_t>(key));
    IO_SetMessageMousePosition(i & 511, (i >> 3) & 511);
    IO_ClearFrameEdges();
    IO_UpdateState();
    IO_UpdateMouseDelta();
    benchmark::DoNotOptimize(g_IOState.frame.keyPressed[key]);
    ++i;
  }
}
BENCHMARK(BM_io_rollover);

void BM_memcpy_rollover(benchmark::State& state) {
  // Static storage starts zeroed and keeps these large structs off the stack.
  static IOMessageState m;
  static IOFrameState f;
  int32_t i = 0;
  for (auto _ : state) {
    const int32_t key = 'A' + (i % 26);
    m.keyPressed[key] = 1;
    m.keyReleased[key] = 1;
    m.text[i & 1023] = static_cast<uint32_t>(key);
    // The sizes are those of the destination arrays, so the source arrays must be at least as
    // large.
    std::memcpy(f.keyHeld, m.keyHeld, sizeof f.keyHeld);
    std::memcpy(f.keyPressed, m.keyPressed, sizeof f.keyPressed);
    std::memcpy(f.keyReleased, m.keyReleased, sizeof f.keyReleased);
    std::memcpy(f.text, m.text, sizeof f.text);
    // Pressed and released are cleared after the copy; clearing them first would lose the key set
    // in this iteration.
    std::memset(m.keyPressed, 0, sizeof m.keyPressed);
    std::memset(m.keyReleased, 0, sizeof m.keyReleased);
    // Makes the compiler assume that memory is read here, so the copies and clears can't be
    // dropped as dead stores.
    benchmark::ClobberMemory();
    benchmark::DoNotOptimize(f.keyPressed[key]);
    ++i;
  }
}
BENCHMARK(BM_memcpy_rollover);

std::vector<std::string> Guids() {
  std::vector<std::string> g;
  char buf[40];
  for (int i = 0; i < 800; ++i) {
    // Each text has 32 characters and fits buf with its terminator. Both numbers stay within four
    // hex digits (at most 15da and 2898), and i = 1 gives 0008 and 0012. The first number differs
    // for each i, so there are no duplicates.
    std::snprintf(buf, sizeof buf, "03000000%04x0000%04x000000000000", i * 7 + 1, i * 13 + 5);
    g.emplace_back(buf);
  }
  return g;
}

void BM_mapping_lookup(benchmark::State& state) {
  // Swallows console output, so that no printing gets into the timing. It is static because
  // g_MainConsole still points to it after this function returns.
  static struct Quiet : tagIConsole {
    bool Flush() override { return true; }
    void Output(const char*, ...) override {}
  } quiet;
  g_MainConsole = &quiet;
  Gamepad_ClearDatabase();
  const std::vector<std::string> guids = Guids();
  for (const std::string& g : guids) Gamepad_AddDatabaseLine((g + ",Pad,a:b0,b:b1,leftx:a0,lefty:a1,").c_str());
  size_t i = 0;
  for (auto _ : state) {
    // 97 shares no factor with 800, so all entries are visited before one repeats, in scattered
    // order: 0, 97, 194, and after 776 comes 73.
    benchmark::DoNotOptimize(Gamepad_FindMappingByGuidText(guids[(i * 97) % guids.size()].c_str()));
    ++i;
  }
  Gamepad_ClearDatabase();
}
BENCHMARK(BM_mapping_lookup);

void BM_strcasecmp_lookup(benchmark::State& state) {
  const std::vector<std::string> guids = Guids();
  size_t i = 0;
  for (auto _ : state) {
    const char* want = guids[(i * 97) % guids.size()].c_str();
    const std::string* found = nullptr;
    // The search runs from the last entry to the first: entry 799 takes one compare, entry 0 takes
    // 800, about 400 on average.
    for (auto it = guids.rbegin(); it != guids.rend(); ++it)
      if (strcasecmp(it->c_str(), want) == 0) {
        found = &*it;
        break;
      }
    benchmark::DoNotOptimize(found);
    ++i;
  }
}
BENCHMARK(BM_strcasecmp_lookup);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench_common::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  auto ratio = [&](const char* a, const char* b) {
    double r = 0;
    // Prints nothing if either result is absent, as when a filter selects one benchmark.
    if (!reporter.Ratio(a, b, &r)) return;
    std::printf("%s / %s = %.2f\n", a, b, r);
  };
  ratio("BM_io_rollover", "BM_memcpy_rollover");
  ratio("BM_mapping_lookup", "BM_strcasecmp_lookup");
  return 0;
}
