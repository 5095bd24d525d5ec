// One frame of the hub (rmMap: about 380 placed instances, of which some 300
// pseudo-3D scenery pieces, nodes and figures sort themselves by the turned
// view every begin step and draw as billboards, walls and stacks; the HUD, the
// node boxes and the ticker in the GUI pass), run by the game harness as the
// runner runs a frame: input, step, room draw.
//   BM_HubFrameCpu        the null GPU: the main thread's CPU time of a frame
//   BM_HubFrameOffscreen  GL on SDL's offscreen driver at 1280 x 720: the whole frame
//   BM_PlainHubFrame      the reference: the same instances' per-frame arithmetic
//                         (view depth, billboard and wall corners, a sort by
//                         depth) in plain C++ on doubles, in the same run
// The camera turns all the time (the cursor rests in the left turning zone), so
// every frame re-sorts and redraws everything.
//
//   cmake --build build/test --target bench_hub
//   build/test/bench_hub
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "bench/common/heap_counter.h"
#include "bench/common/ratio_main.h"
#include "tests/game/harness/GameHarness.h"

namespace {

using game_test::GameHarness;
using game_test::Value;

GameHarness* g_game = nullptr;
bool g_video = false;
int g_instances = 0;

bool Boot(bool video, int width, int height) {
  if (g_game != nullptr && g_video == video) return true;
  delete g_game;
  g_game = new GameHarness();
  g_video = video;
  game_test::HarnessOptions options;
  options.audio = false;
  options.video = video;
  if (!g_game->Start(options)) {
    std::fprintf(stderr, "the game did not start: %s\n", g_game->Error().c_str());
    return false;
  }
  if (!g_game->RunUntilRoom(14, 10)) return false;
  g_game->Call("window_set_size", {width, height});
  g_game->Call("new_run_resets");
  g_game->SetGlobal("RunNumber", 2);
  g_game->SetGlobal("Time_Day", 3);
  g_game->SetGlobal("Time_Period", 1);
  g_game->SetGlobal("Time_Total_Period", 8);
  g_game->SetGlobal("Funds", 100);
  for (int i = 0; i < 99; ++i) g_game->SetGlobal("RandNum_Day", 3, i);
  g_game->Call("room_goto", {6});
  if (!g_game->RunUntilRoom(6, 10)) return false;
  // The cursor in the left turning zone: the view turns every frame.
  g_game->MouseMove(width / 20, height / 3);
  g_game->Step(120);
  g_instances = g_game->Count(-3);
  return g_game->ScriptErrors().empty();
}

void RunFrames(benchmark::State& state, bool video) {
  if (!Boot(video, 1280, 720)) {
    state.SkipWithError("the hub did not start");
    return;
  }
  const int64_t heapBefore = bench_common::g_HeapCalls.load();
  int64_t frames = 0;
  for (auto _ : state) {
    g_game->Step(1);
    ++frames;
  }
  state.counters["instances"] = g_instances;
  state.counters["heap_calls_per_frame"] =
      static_cast<double>(bench_common::g_HeapCalls.load() - heapBefore) / static_cast<double>(std::max<int64_t>(frames, 1));
  if (!g_game->ScriptErrors().empty()) state.SkipWithError(g_game->ScriptErrors().front().c_str());
}

void BM_HubFrameCpu(benchmark::State& state) { RunFrames(state, false); }
BENCHMARK(BM_HubFrameCpu)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_HubFrameOffscreen(benchmark::State& state) { RunFrames(state, true); }
BENCHMARK(BM_HubFrameOffscreen)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// ---------------------------------------------------------------- the plain frame

struct Piece {
  double x, y, z, angle, xscale, yscale, depth;
  int kind;  // 0 billboard, 1 wall, 2 stack
  double out[8];
};

void PlainFrame(std::vector<Piece>& pieces, double viewAngle, std::vector<Piece*>& order) {
  const double cx = 3200, cy = 3200, w = 1920, h = 3072;
  const double a = -viewAngle * M_PI / 180, s = std::sin(a), c = std::cos(a);
  const double k = h / w * 1.77;
  for (Piece& p : pieces) {
    p.depth = -((p.x - cx) * s + (p.y - cy) * c + h / 2);
    const double up = (viewAngle - 90) * M_PI / 180;
    if (p.kind == 0) {
      const double lift = p.z * k;
      p.out[0] = p.x + lift * std::cos(up);
      p.out[1] = p.y - lift * std::sin(up);
    } else if (p.kind == 1) {
      if (std::hypot(p.x - cx, p.y - cy) > w * k + 200) continue;
      const double wa = p.angle * M_PI / 180, hw = 80 * p.xscale, ih = 160 * p.yscale * k;
      const double bx = hw * std::cos(wa), by = hw * std::sin(wa);
      const double tx = ih * std::cos(up), ty = ih * std::sin(up);
      p.out[0] = p.x - bx - tx;
      p.out[1] = p.y + by - ty;
      p.out[2] = p.x + bx - tx;
      p.out[3] = p.y - by - ty;
      p.out[4] = p.x + bx;
      p.out[5] = p.y - by;
      p.out[6] = p.x - bx;
      p.out[7] = p.y + by;
    } else {
      for (int i = 0; i < 5; ++i) {
        const double lift = (i * 0.2 + p.z) * k;
        p.out[i % 8] = p.x + lift * std::cos(up) + p.y - lift * std::sin(up);
      }
    }
  }
  order.clear();
  for (Piece& p : pieces) order.push_back(&p);
  std::sort(order.begin(), order.end(), [](const Piece* l, const Piece* r) { return l->depth > r->depth; });
}

void BM_PlainHubFrame(benchmark::State& state) {
  std::vector<Piece> pieces;
  for (int i = 0; i < 380; ++i) {
    const double t = i * 0.37;
    pieces.push_back({3200 + 1500 * std::cos(t), 3200 + 1500 * std::sin(t), double(i % 3) * 192, double(i % 4) * 90,
                      1, 1.2, 0, i % 3, {}});
  }
  std::vector<Piece*> order;
  order.reserve(pieces.size());
  double angle = 0;
  for (auto _ : state) {
    PlainFrame(pieces, angle, order);
    angle += 0.7;
    benchmark::DoNotOptimize(order.data());
  }
}
BENCHMARK(BM_PlainHubFrame)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  bench_common::RatioReporter reporter;
  if (!bench_common::RunWithRatios(&argc, argv, &reporter)) return 1;
  bench_common::PrintRatio(reporter, "BM_HubFrameCpu/min_time:2.000", "BM_PlainHubFrame",
                           "a hub frame in the game against its scenery arithmetic in plain C++");
  delete g_game;
  return 0;
}
