// The game controller's step on the main thread, per frame: the real game booted
// through the test harness (its first room), then the controller's Step event
// called on its instance as the runner's step calls it, with money and experience
// pending so that every branch of the counting runs. The reference is the same
// arithmetic in plain C++ on doubles in a struct (the three part records as
// structs too), measured in the same run.
//
//   cmake --build build/test --target bench_framework_control
//   build/test/bench/bench_framework_control   (or the build's bin/ folder)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "bench/common/heap_counter.h"
#include "bench/common/ratio_main.h"
#include "game/link/GameLink.h"
#include "tests/game/harness/GameHarness.h"

namespace {

using game_test::GameHarness;
using game_test::Value;

GameHarness* g_game = nullptr;
CInstance* g_control = nullptr;

bool Boot() {
  if (g_game != nullptr) return g_control != nullptr;
  g_game = new GameHarness();
  game_test::HarnessOptions options;
  options.audio = false;
  if (!g_game->Start(options)) {
    std::fprintf(stderr, "the game did not start: %s\n", g_game->Error().c_str());
    return false;
  }
  g_game->Step(3);
  g_control = g_game->Find("objControl");
  return g_control != nullptr;
}

// Work for every branch: money and experience pending again every 100 steps,
// a speed-up to decay, the view angle to wrap.
void Refill(GameHarness& game) {
  game.SetGlobal("AddToFunds", 10);
  game.SetGlobal("AddToEXP", 0.5);
  game.SetGlobal("FrameTimeMulti", 1.5);
  game.SetGlobal("z", 365);
  game.SetGlobal("Inactive", 3);
}

void BM_ControlStep(benchmark::State& state) {
  if (!Boot()) {
    state.SkipWithError("the game did not start");
    return;
  }
  Refill(*g_game);
  int n = 0;
  const int64_t heapBefore = bench_common::g_HeapCalls.load();
  int64_t steps = 0;
  for (auto _ : state) {
    kvl_Object_objControl_Step_0(g_control, g_control);
    ++steps;
    if (++n == 100) {
      state.PauseTiming();
      Refill(*g_game);
      n = 0;
      state.ResumeTiming();
    }
  }
  state.counters["heap_calls_per_step"] =
      static_cast<double>(bench_common::g_HeapCalls.load() - heapBefore) / static_cast<double>(std::max<int64_t>(steps, 1));
}
BENCHMARK(BM_ControlStep);

// The same arithmetic in plain C++.
struct Part {
  double accel, topSpin, balance, weight;
};
struct State {
  double z = 365, inactive = 3, menuNum = 0, frameTimeMulti = 1.5, camDiv = 1, camDivTar = 1, frameProgress = 0,
         fpsTarget = 60, gameOver = 0, funds = 29, addToFunds = 10, exp = 0, addToExp = 0.5, level = 1,
         timerNewDay = 0, newDay = 0, timerExp = 0, showLevelUp = 0, newsBarY = 0, allBoost = 0;
  double baseAccel = 50, baseSpin = 50, baseBalance = 50, baseWeight = 50;
  double accel = 0, spin = 0, balance = 0, weight = 0, speed = 0;
  Part parts[3] = {{1, 2, 3, 4}, {0, 1, 0, 5}, {2, 0, 1, -1}};
};

constexpr double kEps = 0.00001;
inline bool Gt(double a, double b) { return a - b > kEps; }
inline bool Lt(double a, double b) { return b - a > kEps; }
inline bool Ne(double a, double b) { return std::fabs(a - b) > kEps; }
inline double Lerp(double a, double b, double t) { return a + (b - a) * t; }

void PlainStep(State& s, double f) {
  if (Gt(s.z, 359)) s.z -= 360;
  if (!Gt(s.z, 0)) s.z += 360;
  if (Gt(s.inactive, 0)) s.inactive -= f;
  if (Lt(s.frameTimeMulti, 0.25)) {
    s.frameTimeMulti += 0.00175 * f;
    s.camDivTar = 1.15;
  }
  if (!Lt(s.frameTimeMulti, 0.25) && Lt(s.frameTimeMulti, 1)) {
    s.frameTimeMulti = 1;
    s.camDivTar = 1;
  }
  if (Gt(s.frameTimeMulti, 1)) {
    s.frameTimeMulti += (1 - s.frameTimeMulti) / 32 * f;
    s.camDivTar = 1;
  }
  s.frameTimeMulti = std::clamp(s.frameTimeMulti, 0.1, 2.0);
  s.frameProgress = std::fmod(s.frameProgress + f, s.fpsTarget);
  s.camDiv += (s.camDivTar - s.camDiv) / 12 * f;
  s.camDivTar = 1;
  if (!Ne(s.gameOver, 1)) s.inactive = 6;
  if (Gt(s.menuNum, 0)) s.inactive = 6;
  if (Lt(s.timerNewDay, 10)) {
    s.timerNewDay += f;
    s.newDay = 0;
  }
  if (Ne(s.addToFunds, 0)) {
    s.funds = Lerp(s.funds, s.funds + s.addToFunds, 0.1);
    s.addToFunds = Lerp(s.addToFunds, 0, 0.1);
  } else {
    s.funds = std::nearbyint(s.funds);
  }
  if (Ne(s.addToExp, 0)) {
    s.exp = Lerp(s.exp, s.exp + s.addToExp, 0.1);
    s.addToExp = Lerp(s.addToExp, 0, 0.1);
  } else {
    s.exp = std::nearbyint(s.exp);
  }
  if (Gt(std::nearbyint(s.addToExp / 0.1) * 0.1, 0)) {
    s.timerExp -= std::clamp(s.addToExp, 0.0, 4.0) * f;
    if (!Gt(s.timerExp, 0)) s.timerExp = 7;
  }
  if (!Lt(s.exp, s.level * 4 - 0.1)) {
    s.exp -= s.level * 4;
    s.level += 1;
    s.showLevelUp = 1;
  }
  if (Lt(s.exp, 0)) s.exp = 0;
  s.allBoost = s.level;
  const Part* p = s.parts;
  s.accel = s.baseAccel + p[0].accel + p[1].accel + p[2].accel + s.allBoost;
  s.spin = s.baseSpin + p[0].topSpin + p[1].topSpin + p[2].topSpin + s.allBoost;
  s.balance = s.baseBalance + p[0].balance + p[1].balance + p[2].balance + s.allBoost;
  s.weight = s.baseWeight + p[0].weight + p[1].weight + p[2].weight + s.allBoost;
  s.speed = s.spin + s.balance - s.weight;
  s.newsBarY += (-12 - s.newsBarY) / 4;
}

void BM_PlainStep(benchmark::State& state) {
  State s;
  int n = 0;
  double f = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(f);
    PlainStep(s, f);
    benchmark::DoNotOptimize(s);
    if (++n == 100) {
      s.addToFunds = 10;
      s.addToExp = 0.5;
      s.frameTimeMulti = 1.5;
      s.z = 365;
      s.inactive = 3;
      n = 0;
    }
  }
}
BENCHMARK(BM_PlainStep);

}  // namespace

int main(int argc, char** argv) {
  bench_common::RatioReporter reporter;
  if (!bench_common::RunWithRatios(&argc, argv, &reporter)) return 1;
  bench_common::PrintRatio(reporter, "BM_ControlStep", "BM_PlainStep",
                           "the controller's step in the game against the same arithmetic in plain C++");
  // The runner is left as it is: its shutdown at exit is the harness's.
  if (g_game != nullptr) g_game->Stop();
  return 0;
}
