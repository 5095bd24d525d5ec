// A battle of two computer-steered tops in the running game (the harness, a fixed
// frame time), with three heavy bollards, two auras, power-ups, trails and sparks:
//
// - BM_BattleFrameOffscreen: one whole frame (input, step, room draw) with GL on
//   SDL's offscreen driver, in main-thread CPU time;
// - BM_BattleFrameHeadless: the same frame on the null GPU, with the battle's
//   simulated seconds per second of wall time as a counter (a 60-second battle
//   in under 0.3 s is 200);
// - BM_GameTopSteps: the game logic alone, the two tops' and two markers' Step
//   events called as the runner calls them, against BM_PlainTopSteps, the same
//   motion (spin decay, wobble, steering, the bowl's pull, the rim, the move) in
//   plain C++ on doubles, measured in the same run.
//
// BM_EmptyArenaFrame{Headless,Offscreen} are the references of the two frame
// figures: the same room and frame with every battle instance removed, so the
// ratio says what the battle adds to the runner's own frame.
//
// A battle that ends is set up again outside the timing.
//
//   cmake --build build/test --target bench_battle
//   build/test/bench/bench_battle   (or the build's bin/ folder)
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "bench/common/ratio_main.h"
#include "tests/game/battle/BattleRig.h"

namespace {

using battle_test::BattleRig;
using battle_test::BattleSetup;

BattleRig* g_rig = nullptr;
bool g_video = false;
uint32_t g_seed = 1;

void Dress(BattleRig& r) {
  const double ring[3][2] = {{-300, -250}, {300, -250}, {0, 350}};
  for (const auto& p : ring) {
    CInstance* b = r.game_.Create(r.Obj("objArenaBollard"), battle_test::kCentreX + p[0],
                                  battle_test::kCentreY + p[1], "Instances");
    r.Obstacle(b, 99, 0.8);
  }
  std::vector<CInstance*> tops = r.opponents_;
  tops.push_back(r.player_);
  for (CInstance* t : tops) {
    CInstance* a = r.game_.Create(r.Obj("objBladeAura"), r.game_.VarReal(t, "x"), r.game_.VarReal(t, "y"),
                                  "Instances");
    r.Set(a, "target", BattleRig::Id(t));
    r.Set(a, "timer_destroy", 999);
    r.Set(a, "xscale", 2);
    r.Set(a, "yscale", 2);
  }
}

void NewBattle() {
  for (const char* o : {"objArenaBollard"}) g_rig->game_.Call("instance_destroy", {g_rig->Obj(o)});
  BattleSetup s;
  s.powerUps = true;
  s.playerBuild = 66 + g_seed % 14;
  s.oppBuild = 66 + (g_seed * 5) % 14;
  g_rig->StartBattle(s, g_seed++);
  Dress(*g_rig);
}

bool Boot(bool video) {
  if (g_rig != nullptr && g_video == video) return g_rig->game_.ScriptErrors().empty();
  if (g_rig == nullptr) g_rig = new BattleRig();
  g_video = video;
  battle_test::HarnessOptions o;
  o.video = video;
  o.audio = false;
  if (!g_rig->BootArena(o)) {
    std::fprintf(stderr, "the game did not start: %s\n", g_rig->game_.Error().c_str());
    return false;
  }
  // Every texture page decoded before any timing, as a long run of battles has
  // them: otherwise the first frames to draw a page pay for its decoding.
  g_rig->game_.Call("texture_prefetch", {"Default"});
  NewBattle();
  return g_rig->game_.ScriptErrors().empty();
}

// One timed frame, kept out of line so that callgrind can count the timed
// frames alone (--toggle-collect='*TimedFrame*').
__attribute__((noinline)) void TimedFrame() { g_rig->game_.Step(1); }

// One frame of the battle; a battle that is decided or over is set up anew.
void Frame(benchmark::State& state, int* framesThisBattle) {
  TimedFrame();
  ++*framesThisBattle;
  if (g_rig->Judge() != 0 || g_rig->matchTime_ <= 0 || *framesThisBattle > 4000) {
    state.PauseTiming();
    NewBattle();
    *framesThisBattle = 0;
    state.ResumeTiming();
  }
}

void BM_BattleFrameHeadless(benchmark::State& state) {
  if (!Boot(false)) {
    state.SkipWithError("the game did not start");
    return;
  }
  int inBattle = 0;
  int64_t frames = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    Frame(state, &inBattle);
    ++frames;
  }
  // Wall time includes the set-ups between battles: the figure is conservative.
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  state.counters["x_real_time"] = wall > 0 ? frames / 60.0 / wall : 0;
  if (!g_rig->game_.ScriptErrors().empty()) state.SkipWithError(g_rig->game_.ScriptErrors().front().c_str());
}
BENCHMARK(BM_BattleFrameHeadless)->Unit(benchmark::kMicrosecond);

// A fixed 600 frames from a battle of seed 1, for instruction counts that do
// not depend on how long the run took (valgrind --tool=callgrind
// --toggle-collect='*TimedFrame*' ... --benchmark_filter=BM_BattleFrameHeadlessCounted).
// A battle of the same seed is played first, so that texture pages are
// decoded when they are first drawn there and not in the counted frames.
void BM_BattleFrameHeadlessCounted(benchmark::State& state) {
  if (!Boot(false)) {
    state.SkipWithError("the game did not start");
    return;
  }
  g_seed = 1;
  NewBattle();
  g_rig->game_.Step(600);
  g_seed = 1;
  NewBattle();
  int inBattle = 0;
  for (auto _ : state) Frame(state, &inBattle);
  if (!g_rig->game_.ScriptErrors().empty()) state.SkipWithError(g_rig->game_.ScriptErrors().front().c_str());
}
BENCHMARK(BM_BattleFrameHeadlessCounted)->Iterations(600)->Unit(benchmark::kMicrosecond);


// The arena room's frame with the battle taken out: tops, markers, effects,
// obstacles and auras.
void EmptyArenaFrame(benchmark::State& state, bool video) {
  if (!Boot(video)) {
    state.SkipWithError("the game did not start");
    return;
  }
  for (const char* o : {"objBlade", "objAiPlayer", "objAiAutobattle", "objBladeAura", "objPowerUp", "objSpark",
                        "objBladeTrail", "objDebris", "objBladeBurstPart", "objBurstEffect", "objImpactEffect",
                        "objImpactDirFlash", "objShadow_Circle_Blade", "objArenaBollard", "objDeathEffect"})
    g_rig->game_.Call("instance_destroy", {g_rig->Obj(o)});
  // With the tops gone the controller would judge the match and bring up the
  // results screen, and the frame timed would be that screen's; held over
  // without a result and with its end timer idle it judges, pays and leaves
  // nothing, and the frame stays the arena room's.
  auto quiet = [] {
    if (CInstance* c = g_rig->game_.Find("objFightControl")) {
      g_rig->Set(c, "timer_startMatch", 0);
      g_rig->Set(c, "matchOver", 1);
      g_rig->Set(c, "winner", 0);
      g_rig->Set(c, "timer_endMatch", -99999);
    }
  };
  quiet();
  g_rig->game_.Step(1);
  int64_t n = 0;
  for (auto _ : state) {
    TimedFrame();
    if (++n % 30 == 0) {
      state.PauseTiming();
      quiet();
      state.ResumeTiming();
    }
  }
  if (g_rig->Count("objHUD_Win") + g_rig->Count("objHUD_Lose") > 0)
    state.SkipWithError("the empty frame left the arena's own frame (a results screen)");
  NewBattle();  // for the benchmarks after this one (outside the timed loop)
}
void BM_EmptyArenaFrameHeadless(benchmark::State& state) { EmptyArenaFrame(state, false); }
BENCHMARK(BM_EmptyArenaFrameHeadless)->Unit(benchmark::kMicrosecond);


void BM_GameTopSteps(benchmark::State& state) {
  if (!Boot(false)) {
    state.SkipWithError("the game did not start");
    return;
  }
  NewBattle();
  g_rig->game_.Step(130);  // past the tops' grace period
  const int marker = g_rig->Obj("objAiPlayer"), autobattle = g_rig->Obj("objAiAutobattle");
  CInstance* m1 = g_rig->game_.Find(marker, 0);
  CInstance* m2 = g_rig->game_.Find(autobattle, 0);
  CInstance* p = g_rig->player_;
  CInstance* o = g_rig->opponents_[0];
  int64_t n = 0;
  for (auto _ : state) {
    kvl_Object_objAiAutobattle_Step_0(m2, m2);
    kvl_Object_objAiPlayer_Step_0(m1, m1);
    kvl_Object_objBlade_Step_0(p, p);
    kvl_Object_objBlade_Step_0(o, o);
    if (++n % 20 == 0) {
      // Keeps the battle as it was: full spin, no pause, no burst, and trails and
      // sparks no older than their lives (20 and at most 10 frames).
      state.PauseTiming();
      for (const char* e : {"objBladeTrail", "objSpark", "objDebris", "objImpactEffect", "objImpactDirFlash"})
        g_rig->game_.Call("instance_destroy", {g_rig->Obj(e)});
      g_rig->game_.Step(1);
      for (CInstance* t : {p, o}) {
        g_rig->Set(t, "spinSpeed", g_rig->Get(t, "topSpin"));
        g_rig->Set(t, "bursted", 0);
      }
      g_rig->game_.SetGlobal("Inactive", 0);
      g_rig->game_.SetGlobal("FrameTimeMulti", 1);
      state.ResumeTiming();
    }
  }
  if (!g_rig->game_.ScriptErrors().empty()) state.SkipWithError(g_rig->game_.ScriptErrors().front().c_str());
}
BENCHMARK(BM_GameTopSteps);

void BM_BattleFrameOffscreen(benchmark::State& state) {
  if (!Boot(true)) {
    state.SkipWithError("the game did not start");
    return;
  }
  int inBattle = 0;
  for (auto _ : state) Frame(state, &inBattle);
  if (!g_rig->game_.ScriptErrors().empty()) state.SkipWithError(g_rig->game_.ScriptErrors().front().c_str());
}
BENCHMARK(BM_BattleFrameOffscreen)->Unit(benchmark::kMicrosecond);

void BM_EmptyArenaFrameOffscreen(benchmark::State& state) { EmptyArenaFrame(state, true); }
BENCHMARK(BM_EmptyArenaFrameOffscreen)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------- the plain loop

constexpr double kEps = 0.00001;
constexpr double kPi = 3.14159265358979323846;

struct Top {
  double x, y, tx, ty, xspeed = 0, yspeed = 0, spinSpeed = 90, topSpin = 90, balance = 50, accel = 50,
                       weight = 50, topSpeed = 60, boost = 0, wobble = 0, timerWobble = 20, wDir = 0, wTar = 0,
                       wx = 0, wy = 0, damageFrames = 0, currentSpd = 1, maxMoveSpeed = 100, realDirection = 0;
};
struct Marker {
  double x, y, moveTarX, moveTarY, rotDir = 0;
};

double Clamp(double v, double lo, double hi) { return std::min(std::max(v, lo), hi); }
double NeverZero(double v) { return v <= -1 || v >= 1 ? v : (v < 0 ? -1 : 1); }
double Dir(double x1, double y1, double x2, double y2) {
  const double d = std::atan2(-(y2 - y1), x2 - x1) * 180 / kPi;
  return d < 0 ? d + 360 : d;
}
double AngleDiff(double a, double b) { return std::fmod(std::fmod(a - b, 360) + 540, 360) - 180; }

struct World {
  Top tops[2] = {{533, 1080, 1387, 1080}, {1387, 1080, 533, 1080}};
  Marker markers[2] = {{533, 1080, 700, 1000}, {1387, 1080, 1200, 1100}};
  uint64_t random = 88172645463325252ull;
  double Next() {
    random ^= random << 13;
    random ^= random >> 7;
    random ^= random << 17;
    return static_cast<uint32_t>(random) / 4294967296.0;
  }
};

void PlainStep(World& w) {
  const double dt = 1, ftm = 1, cx = 960, cy = 1080, slope = 100, size = 1280;
  for (int i = 0; i < 2; ++i) {
    Marker& m = w.markers[i];
    m.rotDir += 6.75 * 0.6;
    if (m.rotDir > 360) m.rotDir -= 360;
    m.moveTarX = cx + 240 * std::cos(m.rotDir * kPi / 180);
    m.moveTarY = cy - 240 * std::sin(m.rotDir * kPi / 180);
    m.x += (m.moveTarX - m.x) / 4;
    m.y += (m.moveTarY - m.y) / 4;
  }
  for (int i = 0; i < 2; ++i) {
    Top& t = w.tops[i];
    t.tx = w.markers[i].x;
    t.ty = w.markers[i].y;
    const double tarSpd = Clamp(std::hypot(t.tx - t.x, t.ty - t.y) / 150 * t.topSpeed, 0, t.topSpeed + t.boost);
    t.currentSpd = std::hypot(t.xspeed, t.yspeed);
    t.maxMoveSpeed = Clamp((t.topSpeed + t.boost) / 100 * (t.spinSpeed / t.topSpin) * 314, 0, 35);
    t.realDirection = Dir(t.x, t.y, t.x + t.xspeed, t.y + t.yspeed);
    const double b = t.balance / 10;
    const double a = Clamp((t.accel + t.boost - t.weight / 2.5) / 600, 0.01, 100);
    t.wobble = NeverZero(t.topSpin) / NeverZero(t.spinSpeed) * 200 / (NeverZero(t.currentSpd) / 1.5);
    t.spinSpeed = Clamp(t.spinSpeed - 0.005 / b * dt * ftm, 0, t.topSpin);
    t.boost += (0 - t.boost) / 8 * dt;
    t.timerWobble -= dt * ftm;
    if (t.timerWobble <= kEps) {
      t.timerWobble = 1 + t.wobble / 30;
      t.wDir = std::floor(w.Next() * 361);
      t.wTar = t.wobble / b;
    }
    t.wx += (t.wTar * std::cos(t.wDir * kPi / 180) - t.wx) / 2;
    t.wy += (-t.wTar * std::sin(t.wDir * kPi / 180) - t.wy) / 2;
    const double aim = Dir(t.x, t.y, t.tx + t.wx, t.ty + t.wy);
    const double turn = std::fmod(AngleDiff(aim, t.realDirection), 360);
    const double d = (t.realDirection + turn) * kPi / 180;
    const double vx = tarSpd * std::cos(d), vy = -tarSpd * std::sin(d);
    t.xspeed = Clamp(t.xspeed + (vx - t.xspeed) * a * dt * ftm, -t.maxMoveSpeed, t.maxMoveSpeed);
    t.yspeed = Clamp(t.yspeed + (vy - t.yspeed) * a * dt * ftm, -t.maxMoveSpeed, t.maxMoveSpeed);
    const double dist = std::hypot(cx - t.x, cy - t.y);
    const double pull = Clamp(slope * (dist / size) / 5, 0, slope / 33);
    const double toC = Dir(t.x, t.y, cx, cy) * kPi / 180;
    t.xspeed += pull * std::cos(toC) * dt * ftm;
    t.yspeed += -pull * std::sin(toC) * dt * ftm;
    if (dist > size / 2.1 && t.spinSpeed > kEps) {
      t.damageFrames = 10;
      t.spinSpeed = std::max(t.spinSpeed - 1 * dt * ftm, 0.0);
    }
    if (t.damageFrames > kEps) t.damageFrames -= dt * ftm;
    t.x += t.xspeed * dt * ftm;
    t.y += t.yspeed * dt * ftm;
  }
  const double dx = w.tops[1].x - w.tops[0].x, dy = w.tops[1].y - w.tops[0].y;
  const double dist = std::max(std::hypot(dx, dy), 1.0);
  if (dist < 128) {
    const double nx = dx / dist, ny = dy / dist;
    const double vn = (w.tops[0].xspeed - w.tops[1].xspeed) * nx + (w.tops[0].yspeed - w.tops[1].yspeed) * ny;
    const double j = -1.0025 * vn;
    w.tops[0].xspeed += j * nx - ny * 30;
    w.tops[0].yspeed += j * ny + nx * 30;
    w.tops[1].xspeed -= j * nx - ny * 30;
    w.tops[1].yspeed -= j * ny + nx * 30;
  }
}

void BM_PlainTopSteps(benchmark::State& state) {
  World w;
  int64_t n = 0;
  for (auto _ : state) {
    PlainStep(w);
    benchmark::DoNotOptimize(w);
    if (++n % 4096 == 0) w = World();
  }
}
BENCHMARK(BM_PlainTopSteps);

}  // namespace

int main(int argc, char** argv) {
  bench_common::RatioReporter reporter;
  if (!bench_common::RunWithRatios(&argc, argv, &reporter)) return 1;
  bench_common::PrintRatio(reporter, "BM_BattleFrameHeadless", "BM_EmptyArenaFrameHeadless",
                           "a battle frame against the arena room's own frame, null GPU");
  bench_common::PrintRatio(reporter, "BM_BattleFrameOffscreen", "BM_EmptyArenaFrameOffscreen",
                           "a battle frame against the arena room's own frame, GL offscreen, main-thread CPU", true);
  bench_common::PrintRatio(reporter, "BM_GameTopSteps", "BM_PlainTopSteps",
                           "two tops and two markers, one step in the game against plain C++");
  if (g_rig != nullptr) g_rig->game_.Stop();
  return 0;
}
