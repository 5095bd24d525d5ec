// One battle step of the ability effects on the main thread: two tops in the
// arena with four auras (poison, aura drain, timer damage and slow motion, whose
// every-step kinds read and write the tops) and 200 ability particles; per step
// each aura's Step and End Step event and each particle's Step event, called on
// their instances as the runner's step calls them (the particles' Draw events in
// a second figure). The game runs in the harness with the time multiplier at 0,
// so nothing runs out. In a battle a particle flies for the 50 steps of its
// flight and fade and is gone, never slowing to a stop; so every 50 steps the
// particles are launched again at their burst's speed, outside the timing and
// alike in both loops. The reference is the same arithmetic in plain C++ on
// doubles in structs, measured in the same run.
//
//   cmake --build build/test --target bench_parts
//   build/test/bench/bench_parts   (or the build's bin/ folder)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "bench/common/heap_counter.h"
#include "bench/common/ratio_main.h"
#include "game/link/GameLink.h"
#include "game/link/Kvl.h"
#include "tests/game/harness/GameHarness.h"

namespace {

using game_test::GameHarness;
using game_test::Value;

constexpr int kParticles = 200;
// The steps a particle lives in a battle at a frame-time factor of 1: 30 of
// flight, then 20 of fade.
constexpr int kLifeSteps = 50;

GameHarness* g_game = nullptr;
std::vector<CInstance*> g_auras;
std::vector<CInstance*> g_particles;
std::vector<Value> g_launchSpeeds;

bool Boot() {
  if (g_game != nullptr) return !g_particles.empty();
  g_game = new GameHarness();
  game_test::HarnessOptions options;
  options.audio = false;
  if (!g_game->Start(options)) {
    std::fprintf(stderr, "the game did not start: %s\n", g_game->Error().c_str());
    return false;
  }
  g_game->Call("room_goto", {7});
  if (!g_game->RunUntilRoom(7, 10)) return false;
  const int blade = g_game->Object("objBlade");
  CInstance* a = g_game->Create(blade, 700, 1080, "Instances");
  CInstance* b = g_game->Create(blade, 1200, 1080, "Instances");
  for (CInstance* t : {a, b}) {
    for (const char* v : {"spinSpeed", "topSpin", "level", "weightGrams", "xspeed", "yspeed", "spinRate"})
      g_game->SetVar(t, v, 50);
  }
  g_game->SetVar(a, "nearestOpp", GameHarness::Id(b));
  g_game->SetVar(b, "nearestOpp", GameHarness::Id(a));
  CInstance* control = g_game->Find("objFightControl");
  g_game->SetVar(control, "matchTime", 20);
  g_game->SetVar(control, "matchTimeMax", 45);
  const int aura = g_game->Object("objBladeAura");
  const double kinds[] = {8, 6, 5, 3};
  for (int i = 0; i < 4; ++i) {
    CInstance* x = g_game->Create(aura, 700, 1080, "Instances");
    g_game->SetVar(x, "target", GameHarness::Id(i % 2 == 0 ? b : a));
    g_game->SetVar(x, "eachStep", kinds[i]);
    g_game->SetVar(x, "moveLerp", 2);
    g_auras.push_back(x);
  }
  // 13 bursts of 16, of which the first 200 particles are stepped.
  for (int burst = 0; burst < 13; ++burst) g_game->Call("AbilityParticle", {93, burst % 3}, a);
  const auto all = g_game->All(g_game->Object("objAbilityPart1"));
  g_particles.assign(all.begin(), all.begin() + kParticles);
  for (CInstance* p : g_particles) g_launchSpeeds.push_back(g_game->Var(p, "speed"));
  g_game->SetGlobal("FrameTimeMulti", 0);
  g_game->SetGlobal("Inactive", 0);
  return g_game->ScriptErrors().empty();
}

// One step's events, as the runner's step calls them.
[[gnu::always_inline]] inline void StepEvents() {
  for (CInstance* x : g_auras) kvl_Object_objBladeAura_Step_0(x, x);
  for (CInstance* p : g_particles) kvl_Object_objAbilityPart1_Step_0(p, p);
  for (CInstance* x : g_auras) kvl_Object_objBladeAura_Step_2(x, x);
}

[[gnu::noinline]] void GameStep() { StepEvents(); }

// Every particle back at its burst's speed, as a new burst would fly.
void Relaunch() {
  for (int i = 0; i < kParticles; ++i) g_game->SetVar(g_particles[i], "speed", g_launchSpeeds[i]);
}

void RunSteps(benchmark::State& state, bool relaunch) {
  if (!Boot()) {
    state.SkipWithError("the game did not start");
    return;
  }
  if (relaunch) Relaunch();
  int64_t heapCalls = 0;
  int64_t steps = 0;
  for (auto _ : state) {
    const int64_t heapBefore = bench_common::g_HeapCalls.load();
    GameStep();
    heapCalls += bench_common::g_HeapCalls.load() - heapBefore;
    if (relaunch && ++steps % kLifeSteps == 0) {
      state.PauseTiming();
      Relaunch();
      state.ResumeTiming();
    }
  }
  state.counters["heap_calls_per_step"] =
      static_cast<double>(heapCalls) / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
  if (!g_game->ScriptErrors().empty()) state.SkipWithError(g_game->ScriptErrors().front().c_str());
}

void BM_GameBattleStep(benchmark::State& state) { RunSteps(state, true); }
BENCHMARK(BM_GameBattleStep);
// The same for a fixed 120 steps, for instruction counts (run it alone:
// callgrind --toggle-collect='*GameStep*' with
// --benchmark_filter=BM_GameBattleStepCounted).
void BM_GameBattleStepCounted(benchmark::State& state) { BM_GameBattleStep(state); }
BENCHMARK(BM_GameBattleStepCounted)->Iterations(120);

// The same events, stepped until every particle rests, outside GameStep.
[[gnu::noinline]] void StepUntilResting() {
  for (int step = 0; step < 200; ++step) StepEvents();
}
// 120 steps with the particles left to slow to a stop, which they do after
// about 140 steps when nothing launches them again (callgrind
// --toggle-collect='*GameStep*' with --benchmark_filter=BM_GameBattleStepResting).
void BM_GameBattleStepResting(benchmark::State& state) {
  if (!Boot()) {
    state.SkipWithError("the game did not start");
    return;
  }
  StepUntilResting();
  RunSteps(state, false);
}
BENCHMARK(BM_GameBattleStepResting)->Iterations(120);

void BM_GameParticleDraws(benchmark::State& state) {
  if (!Boot()) {
    state.SkipWithError("the game did not start");
    return;
  }
  for (auto _ : state)
    for (CInstance* p : g_particles) kvl_Object_objAbilityPart1_Draw_0(p, p);
}
BENCHMARK(BM_GameParticleDraws);

// The parts of the step: the four auras alone, and the view depth that each
// particle's step takes from the framework (set_depth_relative_to_view).
void BM_GameAurasOnly(benchmark::State& state) {
  if (!Boot()) {
    state.SkipWithError("the game did not start");
    return;
  }
  for (auto _ : state) {
    for (CInstance* x : g_auras) kvl_Object_objBladeAura_Step_0(x, x);
    for (CInstance* x : g_auras) kvl_Object_objBladeAura_Step_2(x, x);
  }
}
BENCHMARK(BM_GameAurasOnly);

void BM_GameParticleViewDepth(benchmark::State& state) {
  if (!Boot()) {
    state.SkipWithError("the game did not start");
    return;
  }
  kvl::Value camera = kvl::global::view_camera[0];
  for (auto _ : state)
    for (CInstance* p : g_particles) {
      kvl::Frame frame("bench", p, p);
      kvl::Call(kvl_Script_set_depth_relative_to_view, camera);
    }
}
BENCHMARK(BM_GameParticleViewDepth);

// ---------------------------------------------------------------- the plain loop

constexpr double kEps = 0.00001;
inline bool Le(double a, double b) { return !(a - b > kEps); }
inline bool Gt(double a, double b) { return a - b > kEps; }

struct Top {
  double x, y, spinSpeed = 50, topSpin = 50, xspeed = 50, yspeed = 50, spinRate = 50, level = 50;
};
struct Aura {
  int target, eachStep;
  double x = 700, y = 1080, imageAngle = 0, imageAlpha = 1, imageXscale = 1, imageYscale = 1, tarAlpha = 1,
         xscale = 1, yscale = 1, rotStep = 4, timerDestroy = 3, iFrames = 6, moveLerp = 2, nuke = 0, sprite = 147;
};
struct Particle {
  double x = 700, y = 1080, depth = 0, timerFade = 30, imageAlpha = 1, speed, direction, imageAngle = 0,
         imageXscale = 1, imageYscale = 1, hspeed = 0, vspeed = 0;
};

// What a write of the direction makes the runtime work out: the direction
// wrapped to [0, 360) and the motion components the particle flies by, both 0
// for a speed that has all but stopped.
void SetDirection(Particle& p, double degrees) {
  double d = degrees >= 0 && degrees < 360 ? degrees : std::fmod(degrees, 360.0);
  if (d < 0) d += 360.0;
  p.direction = d;
  if (std::fabs(p.speed) < 1e-6) {
    p.hspeed = p.vspeed = 0;
    return;
  }
  const double a = d * M_PI / 180.0;
  p.hspeed = p.speed * std::cos(a);
  p.vspeed = -p.speed * std::sin(a);
}
struct World {
  Top tops[2] = {{700, 1080}, {1200, 1080}};
  Aura auras[4] = {{1, 8}, {0, 6}, {1, 5}, {0, 3}};
  Particle particles[kParticles];
  double frameTimeMulti = 0, inactive = 0, deltaTime = 1e6 / 60, matchTime = 20, matchTimeMax = 45;
  double fpsTarget = 60, frameProgress = 0;
  double camX = 0, camY = 0, camAngle = 0, camW = 1920, camH = 2160;
  uint64_t random = 88172645463325252ull;
  int markers = 1;  // the marker the first step made stays
  World() {
    for (int i = 0; i < kParticles; ++i) particles[i].direction = (i % 16) * 22.5;
    Relaunch();
  }
  // Every particle back at its burst's speed, as in the game's loop.
  void Relaunch() {
    for (int i = 0; i < kParticles; ++i) particles[i].speed = 8 + 8 * ((i / 16) % 3 + 1);
  }
  uint32_t Next() {
    random ^= random << 13;
    random ^= random >> 7;
    random ^= random << 17;
    return static_cast<uint32_t>(random);
  }
};

[[gnu::noinline]] void PlainStep(World& w) {
  const double f = w.deltaTime / 1000000 * 60;
  for (Aura& a : w.auras) {
    a.imageAngle += a.rotStep * f;
    a.imageAlpha += (a.tarAlpha - a.imageAlpha) / 8;
    a.imageXscale += (a.xscale - a.imageXscale) / 8;
    a.imageYscale += (a.yscale - a.imageYscale) / 8;
    if (Le(w.inactive, 0)) a.timerDestroy -= w.deltaTime / 1000000 * w.frameTimeMulti;
    if (Le(w.inactive, 0)) {
      Top& t = w.tops[a.target];
      switch (a.eachStep) {
        case 3:
          t.spinRate = 1;
          t.xspeed /= 2;
          t.yspeed /= 2;
          break;
        case 5: t.spinSpeed -= (w.matchTimeMax - w.matchTime) / 400 * f; break;
        case 6: t.spinSpeed += 4.0 / 150 * f; break;
        case 8: t.spinSpeed -= 0.0033 * f; break;
      }
    }
    if (Le(w.inactive, 0)) a.iFrames -= f;
  }
  for (Particle& p : w.particles) {
    // The view depth: two random draws, rounded to 0.2, then the turned view.
    const int lo = static_cast<int>(w.fpsTarget);
    const double gate = std::nearbyint((lo + (w.Next() ^ w.Next()) % 1) / 0.2) * 0.2;
    if (Le(w.frameProgress, gate)) {
      const double rx = p.x - (w.camX + w.camW * 0.5), ry = p.y - (w.camY + w.camH * 0.5);
      const double t = -w.camAngle * M_PI / 180;
      p.depth = -(rx * std::sin(t) + ry * std::cos(t) + w.camH * 0.5);
    }
    p.depth -= 5000;
    p.timerFade -= f * w.frameTimeMulti;
    if (Le(p.timerFade, 0)) p.imageAlpha -= 0.05 * f;
    p.speed -= p.speed / 10;
    if (Le(p.speed, 0)) p.speed = 0;
    p.imageYscale = p.imageXscale;
    p.imageAngle -= std::clamp(p.speed / 4, 1.5, 6.0) * f;
    SetDirection(p, p.direction - 3.6);
  }
  for (Aura& a : w.auras) {
    const Top& t = w.tops[a.target];
    a.x += (t.x - a.x) / a.moveLerp;
    a.y += (t.y - a.y) / a.moveLerp;
  }
}

void BM_PlainBattleStep(benchmark::State& state) {
  World w;
  int64_t steps = 0;
  for (auto _ : state) {
    PlainStep(w);
    benchmark::DoNotOptimize(w);
    if (++steps % kLifeSteps == 0) {
      state.PauseTiming();
      w.Relaunch();
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_PlainBattleStep);
// The same for a fixed 120 steps, as the game's counted figure
// (callgrind --toggle-collect='*PlainStep*' with
// --benchmark_filter=BM_PlainBattleStepCounted).
void BM_PlainBattleStepCounted(benchmark::State& state) { BM_PlainBattleStep(state); }
BENCHMARK(BM_PlainBattleStepCounted)->Iterations(120);

}  // namespace

int main(int argc, char** argv) {
  bench_common::RatioReporter reporter;
  if (!bench_common::RunWithRatios(&argc, argv, &reporter)) return 1;
  bench_common::PrintRatio(reporter, "BM_GameBattleStep", "BM_PlainBattleStep",
                           "four auras and 200 ability particles, one step in the game against plain C++");
  if (g_game != nullptr) g_game->Stop();
  return 0;
}
