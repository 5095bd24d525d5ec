// An arena frame with every obstacle kind at work, in the running game (the
// harness, a fixed frame time): two computer-steered tops among 8 poppers, 3
// webs, 3 fires, 60 grass stacks, 40 chips of debris, bollards, cans and a
// power-up, with the bowl, its cracks and the crowd.
//
// - BM_ArenaFrameHeadless / BM_ArenaFrameOffscreen: one whole frame (input,
//   step, room draw) on the null GPU and with GL on SDL's offscreen driver, in
//   main-thread CPU time (the goal: under 2 ms with the tops);
// - BM_ArenaFrameHeadlessCold: the headless frame with the caches swept between
//   frames (a pass over a buffer of the last-level cache's size, outside the
//   timing), as the offscreen main thread finds them after the GL driver's
//   threads ran while it waited: the figure closest to the offscreen main
//   thread's without a GPU;
// - BM_EmptyArenaFrame{Headless,Offscreen}: their references, the arena room's
//   own frame: every battle instance removed and the match controller held
//   undecided-and-quiet (over without a result, its end timer idle), so no
//   results screen comes up;
// Counters: heap_calls_per_frame (calls into the C heap) and
// surface_work_per_frame (surfaces made, targeted, reset or freed in the
// frames timed: the crowd's and the shadows' baking belongs to the room's
// start, and the slow-motion layers are off, so this stays 0).
// - BM_GameObstacleEvents: the obstacles' own events alone (each one's Step and
//   Draw as the runner calls them, the contacts of the tops with the stacks they
//   stand in), against BM_PlainObstacles, the same arithmetic in plain C++ on
//   doubles in structs, measured in the same run. Its counter heap_calls_per_frame
//   counts calls into the C heap.
//
// Whatever the tops use up (spin, the stacks' hit points, burst poppers) is put
// back outside the timing every 30 frames.
//
//   cmake --build build/test --target bench_arena
//   build/test/bench/bench_arena   (or the build's bin/ folder)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/common/heap_counter.h"
#include "DU_Vodire/Files/Object/Object.h"
#include "DU_Vodire/Files/Object/Object_Dispatch.h"
#include "bench/common/ratio_main.h"
#include "game/arena/ArenaCommon.h"
#include "game/link/GameLink.h"
#include "game/link/Kvl.h"
#include "tests/game/harness/GameHarness.h"

namespace {

using game_test::GameHarness;
using game_test::Value;

constexpr double kCx = 960, kCy = 1080;
constexpr int kStacks = 60, kDebris = 40, kPoppers = 8, kWebs = 3, kFires = 3;

GameHarness* g_game = nullptr;
// The built-ins of surface baking, recorded from the first room on.
const std::vector<std::string> kBakeCalls = {"surface_create", "surface_set_target", "surface_reset_target",
                                             "surface_free"};
bool g_video = false;
std::vector<CInstance*> g_tops;

int Obj(const char* n) { return g_game->Object(n); }
void Set(CInstance* i, const char* n, double v) { g_game->SetVar(i, n, v); }
CInstance* Make(const char* o, double x, double y, const char* layer = "Instances") {
  return g_game->Create(Obj(o), x, y, layer);
}

void Globals() {
  for (int u = 0; u < 40; ++u) g_game->SetGlobal("Unlock", 0, u);
  g_game->SetGlobal("Unlock", 1, 10);
  g_game->SetGlobal("ActivityType", 0);
  g_game->SetGlobal("Tutorial", 4);
  g_game->SetGlobal("ArenaSize", 1280);
  g_game->SetGlobal("ArenaSlope", 100);
  g_game->SetGlobal("ArenaFriction", 0.05);
  g_game->SetGlobal("ArenaBoundaryDecel", 1);
  g_game->SetGlobal("ArenaCol", 2);
  g_game->SetGlobal("ArenaGimmick", 0);
  g_game->SetGlobal("PlayerLevel", 5);
  g_game->SetGlobal("Opp_Level", 3);
  kvl::Value parts = kvl::MakeArray(3);
  const int slots[3] = {5, 4, 3};
  for (int i = 0; i < 3; ++i)
    parts.SetAt(i, kvl::Call(kvl_Script_GetRandomItemWithAllAttributes, kvl::Array({kvl::int64(slots[i])})));
  for (const char* side : {"ActivePart", "Opp_bladePart"}) g_game->SetGlobal(side, Value::Of(parts.v));
  for (const char* st : {"accel", "topSpin", "balance", "weightGrams"}) {
    g_game->SetGlobal(std::string("STAT_") + st, 50);
    g_game->SetGlobal(std::string("Opp_") + st, 50);
  }
}

CInstance* Top(double x, double y, bool player) {
  const int marker = player ? Obj("objAiAutobattle") : Obj("objAiPlayer");
  Make(player ? "objAiAutobattle" : "objAiPlayer", x, y);
  kvl::Value args = kvl::MakeStruct();
  args.Set(kvl::var::target, marker);
  args.Set(kvl::var::isPlayer, player ? 1 : 0);
  Value layer;
  RValue_SetStringCopy(&layer.v, "Instances");
  g_game->Call("instance_create_layer", {x, y, layer, Obj("objBlade"), Value::Of(args.v)});
  CInstance* t = g_game->Find(Obj("objBlade"), g_game->Count("objBlade") - 1);
  Set(t, "timer_spawnIFrames", 0);
  return t;
}

void Remove(std::initializer_list<const char*> objects) {
  for (const char* o : objects) g_game->Call("instance_destroy", {Obj(o)});
}

// The obstacle field, laid out afresh.
void Field() {
  Remove({"objArenaObstacleParent", "objArenaPopperPopped", "objGrassClipping", "objPowerUp", "objImpactEffect",
          "objSpark", "objBladeTrail", "objNukeNoDamage", "objShake_Rotate", "objEXP", "objCoin"});
  g_game->Step(1);
  for (int i = 0; i < kStacks; ++i) {
    const double a = i * 2.39996, r = 560 * std::sqrt((i + 0.5) / kStacks);
    Make("objArenaGrassStack", kCx + r * std::cos(a), kCy + r * std::sin(a));
  }
  for (int i = 0; i < kPoppers; ++i) Make("objArenaPopper", kCx - 420 + i * 120, kCy - 380, "Poppers");
  for (int i = 0; i < kWebs; ++i) Make("objArenaWeb", kCx - 300 + i * 300, kCy + 380);
  for (int i = 0; i < kFires; ++i) Make("objArenaFire", kCx - 450 + i * 450, kCy);
  for (int i = 0; i < kDebris; ++i) {
    CInstance* d = Make("objDebris", kCx - 400 + (i % 10) * 90, kCy - 200 + (i / 10) * 130);
    Set(d, "direction", (i * 37) % 360);
    Set(d, "speed", 3);
  }
  for (int i = 0; i < 4; ++i) Make("objArenaBollard", kCx + 500 * std::cos(i * 1.5708 + 0.7), kCy + 500 * std::sin(i * 1.5708 + 0.7));
  Make("objArenaCan", kCx - 200, kCy + 200);
  Make("objArenaCan", kCx + 200, kCy - 200);
  CInstance* p = Make("objPowerUp", kCx, kCy + 150);
  Set(p, "iFrames", 99999);  // stays on the field
}

constexpr int kRmLanguage = 14, kRmArena = 7;
constexpr double kEndIdle = -99999;  // the match controller's end timer before the end pause

// Whether the arena room is the one running, with the layers the field needs.
bool InArena() {
  if (g_game->Room() != kRmArena) return false;
  Value layer;
  RValue_SetStringCopy(&layer.v, "Poppers");
  return g_game->Call("layer_exists", {layer}).Real() > 0.5;
}

// The match kept undecided: a top that ran out of spin or burst between two
// refills ends the match, and the end pause then leaves the arena for the map.
void KeepMatchGoing() {
  CInstance* c = g_game->Find("objFightControl");
  if (c == nullptr) return;
  if (g_game->VarReal(c, "matchOver") > 0.5) {
    Remove({"objHUD_Win", "objHUD_Lose", "objDeathEffect"});
    Set(c, "matchOver", 0);
    Set(c, "winner", 0);
  }
  Set(c, "timer_endMatch", kEndIdle);
  Set(c, "matchTime", 45);
}

// A burst slows time and shows the slow-motion layers, whose blur then draws
// every frame until the time scale has climbed back, some 90 frames on; in a
// match the burst ends it. The time scale is put back at once, and with it the
// layers the game would hide then (set straight back to 1 and left alone, they
// would stay on for good).
void EndSlowMotion() {
  g_game->SetGlobal("FrameTimeMulti", 1);
  for (const char* name : {"shd_Slowmo", "shd_Shake"}) {
    Value layer;
    RValue_SetStringCopy(&layer.v, name);
    if (g_game->Call("layer_exists", {layer}).Real() > 0.5) g_game->Call("layer_set_visible", {layer, 0});
  }
}

// What a frame uses up put back: spin, the stacks' and fires' hit points.
void Refill() {
  for (CInstance* t : g_tops) {
    Set(t, "spinSpeed", g_game->VarReal(t, "topSpin"));
    Set(t, "bursted", 0);
  }
  for (CInstance* g : g_game->All(Obj("objArenaGrassStack"))) Set(g, "hp", 33);
  for (CInstance* f : g_game->All(Obj("objArenaFire"))) Set(f, "hp", 600);
  for (CInstance* w : g_game->All(Obj("objArenaWeb"))) Set(w, "hp", 70);
  Remove({"objGrassClipping", "objImpactEffect", "objSpark", "objBladeTrail", "objEXP", "objCoin"});
  g_game->SetGlobal("Inactive", 0);
  EndSlowMotion();
  KeepMatchGoing();
}

// Whether a burst slowed time in the frame just run (a cheap read: the name is
// made once).
bool SlowedDown() {
  static const std::string kTimeScale = "FrameTimeMulti";
  return g_game->GlobalReal(kTimeScale) < 1;
}

bool Boot(bool video) {
  if (g_game != nullptr && g_video == video) return g_game->ScriptErrors().empty();
  if (g_game != nullptr) {
    g_game->Stop();
    delete g_game;
  }
  g_game = new GameHarness();
  g_video = video;
  game_test::HarnessOptions o;
  o.video = video;
  o.audio = false;
  o.beforeFirstRoom = [] { g_game->RecordCalls(kBakeCalls); };
  if (!g_game->Start(o)) {
    std::fprintf(stderr, "the game did not start: %s\n", g_game->Error().c_str());
    return false;
  }
  // The first room, the language choice, then the arena: a room change asked for
  // from here waits for the frame's end, and one the game asks for in that frame
  // wins, so the arena is asked for again until it is the room running, a frame
  // after it started, with its layers.
  if (!g_game->RunUntilRoom(kRmLanguage, 60)) {
    std::fprintf(stderr, "the game did not reach its first room (room %d)\n", g_game->Room());
    return false;
  }
  Globals();
  bool arena = false;
  for (int attempt = 0; attempt < 5 && !arena; ++attempt) {
    g_game->Call("room_goto", {kRmArena});
    if (!g_game->RunUntilRoom(kRmArena, 10)) continue;
    Globals();
    g_game->Step(1);
    arena = InArena();
  }
  if (!arena) {
    std::fprintf(stderr, "the arena room did not start (room %d)\n", g_game->Room());
    return false;
  }
  CInstance* c = g_game->Find("objFightControl");
  g_tops.clear();
  Remove({"objArm"});
  g_tops.push_back(Top(kCx - 300, kCy, true));
  g_tops.push_back(Top(kCx + 300, kCy, false));
  Set(c, "player", GameHarness::Id(g_tops[0]));
  kvl::Value comp = kvl::Array({GameHarness::Id(g_tops[1])});
  g_game->SetVar(c, "comp", Value::Of(comp.v));
  for (auto [n, v] : {std::pair{"timer_startMatch", 0.0}, {"timer_powerupSpawn", 300.0}, {"matchTime", 45.0},
                      {"matchTimeMax", 45.0}, {"shake", 0.0}})
    Set(c, n, v);
  Field();
  Refill();
  g_game->Step(2);
  return g_game->ScriptErrors().empty() && InArena();
}

// The last-level cache's size (64 MB when the system does not say).
size_t LastLevelCacheBytes() {
  long bytes = sysconf(_SC_LEVEL3_CACHE_SIZE);
  if (bytes <= 0) {
    std::ifstream f("/sys/devices/system/cpu/cpu0/cache/index3/size");
    std::string text;
    if (f >> text && !text.empty()) {
      bytes = std::atol(text.c_str());
      if (text.back() == 'K') bytes *= 1024;
      if (text.back() == 'M') bytes *= 1024 * 1024;
    }
  }
  return bytes > 0 ? static_cast<size_t>(bytes) : size_t{64} << 20;
}

// Writes every cache line of a buffer the last-level cache's size, pushing the
// frame's code and data out of every level.
void SweepCaches() {
  static std::vector<uint8_t> buffer(LastLevelCacheBytes());
  for (size_t i = 0; i < buffer.size(); i += 64) buffer[i] = static_cast<uint8_t>(buffer[i] + 1);
  benchmark::DoNotOptimize(buffer.data());
  benchmark::ClobberMemory();
}

// One timed frame, kept out of line so that callgrind can count the timed
// frames alone (--toggle-collect='*TimedFrame*').
__attribute__((noinline)) void TimedFrame() { g_game->Step(1); }

void SurfaceBakeCounter(benchmark::State& state, int64_t firstFrame) {
  int64_t bakes = 0;
  for (const auto& c : g_game->Calls()) bakes += c.frame > firstFrame ? 1 : 0;
  const int64_t frames = std::max<int64_t>(g_game->Frame() - firstFrame, 1);
  state.counters["surface_work_per_frame"] = static_cast<double>(bakes) / static_cast<double>(frames);
}

// The next Boot starts the game afresh.
void Shutdown() {
  if (g_game == nullptr) return;
  g_game->Stop();
  delete g_game;
  g_game = nullptr;
}

// bowlKept false: the bowl drawn from its primitives every frame (the reference
// of its kept drawing). warmFrames: frames run before the timed ones, untimed.
void ArenaFrame(benchmark::State& state, bool video, bool cold = false, bool bowlKept = true, int warmFrames = 0) {
  kvl::arena::KeepBowlDrawing(bowlKept);
  if (!Boot(video)) {
    state.SkipWithError("the game did not start");
    return;
  }
  // Warm frames go as timed ones do, refills included: the first frames after a
  // refill draw what the refill brought back.
  for (int k = 1; k <= warmFrames; ++k) {
    g_game->Step(1);
    if (SlowedDown()) EndSlowMotion();
    if (k % 30 == 0) {
      if (g_game->Count("objArenaGrassStack") < kStacks || g_game->Count("objBlade") < 2) Field();
      Refill();
    }
  }
  const int64_t firstFrame = g_game->Frame();
  int64_t n = 0, heap = 0, mainHeap = 0, slowed = 0;
  for (auto _ : state) {
    const int64_t heapBefore = bench_common::g_HeapCalls.load(), mainBefore = bench_common::t_HeapCalls;
    TimedFrame();
    heap += bench_common::g_HeapCalls.load() - heapBefore;
    mainHeap += bench_common::t_HeapCalls - mainBefore;
    // The frames timed are frames of play: slow motion after a burst is ended
    // before the next one.
    if (SlowedDown()) {
      state.PauseTiming();
      EndSlowMotion();
      ++slowed;
      state.ResumeTiming();
    }
    if (cold) {
      state.PauseTiming();
      SweepCaches();
      state.ResumeTiming();
    }
    if (++n % 30 == 0) {
      state.PauseTiming();
      if (!InArena()) {
        state.ResumeTiming();
        state.SkipWithError("the game left the arena room");
        break;
      }
      if (g_game->Count("objArenaGrassStack") < kStacks || g_game->Count("objBlade") < 2) Field();
      Refill();
      state.ResumeTiming();
    }
  }
  state.counters["instances"] = g_game->Count("objArenaObstacleParent");
  state.counters["bursts"] = static_cast<double>(slowed);
  state.counters["heap_calls_per_frame"] = static_cast<double>(heap) / static_cast<double>(std::max<int64_t>(n, 1));
  state.counters["main_heap_calls_per_frame"] =
      static_cast<double>(mainHeap) / static_cast<double>(std::max<int64_t>(n, 1));
  SurfaceBakeCounter(state, firstFrame);
  if (!g_game->ScriptErrors().empty()) state.SkipWithError(g_game->ScriptErrors().front().c_str());
  kvl::arena::KeepBowlDrawing(true);
}
void BM_ArenaFrameHeadless(benchmark::State& state) { ArenaFrame(state, false); }
BENCHMARK(BM_ArenaFrameHeadless)->Unit(benchmark::kMicrosecond);
void BM_ArenaFrameHeadlessCold(benchmark::State& state) { ArenaFrame(state, false, true); }
BENCHMARK(BM_ArenaFrameHeadlessCold)->Unit(benchmark::kMicrosecond);
// The headless frame for a fixed 240 frames from a fresh start, after 150 frames
// run untimed (which load the textures they draw): for instruction counts
// that do not depend on how long the run took (run it alone: callgrind
// --toggle-collect='*TimedFrame*' --benchmark_filter=BM_ArenaFrameHeadlessCounted).
// With SPD_BENCH_ARENA_HASHES set, every instance's place, angle, frame, motion,
// hit points and spin and the random generator are hashed after each frame and
// one hash of them all printed: two builds that print the same ran the same game.
void BM_ArenaFrameHeadlessCounted(benchmark::State& state) {
  Shutdown();
  const bool hashes = std::getenv("SPD_BENCH_ARENA_HASHES") != nullptr;
  if (hashes) {
    if (!Boot(false)) {
      state.SkipWithError("the game did not start");
      return;
    }
    g_game->Trace({"all.x", "all.y", "all.image_angle", "all.image_index", "all.speed", "all.direction", "all.hp",
                   "all.spinSpeed", "random", "instances"});
  }
  ArenaFrame(state, false, false, true, 150);
  if (hashes && g_game != nullptr) {
    uint64_t all = 1469598103934665603ull;
    for (uint64_t h : g_game->Hashes()) all = (all ^ h) * 1099511628211ull;
    std::fprintf(stderr, "arena hashes: %016llx over %zu frames\n", static_cast<unsigned long long>(all),
                 g_game->Hashes().size());
  }
  Shutdown();
}
BENCHMARK(BM_ArenaFrameHeadlessCounted)->Iterations(240)->Unit(benchmark::kMicrosecond);
void BM_ArenaFrameHeadlessBowlFromPrimitives(benchmark::State& state) { ArenaFrame(state, false, false, false); }
BENCHMARK(BM_ArenaFrameHeadlessBowlFromPrimitives)->Unit(benchmark::kMicrosecond);
void BM_ArenaFrameHeadlessColdBowlFromPrimitives(benchmark::State& state) { ArenaFrame(state, false, true, false); }
BENCHMARK(BM_ArenaFrameHeadlessColdBowlFromPrimitives)->Unit(benchmark::kMicrosecond);

void EmptyArenaFrame(benchmark::State& state, bool video) {
  if (!Boot(video)) {
    state.SkipWithError("the game did not start");
    return;
  }
  Remove({"objBlade", "objAiPlayer", "objAiAutobattle", "objArenaObstacleParent", "objArenaPopperPopped",
          "objGrassClipping", "objPowerUp", "objImpactEffect", "objSpark", "objBladeTrail", "objShadow_Circle_Blade",
          "objNukeNoDamage", "objDebris"});
  // With the tops gone the controller would judge the match and bring up the
  // results screen; held over without a result and with its end timer idle it
  // judges, pays and leaves nothing, and the frame stays the arena room's.
  auto quiet = [] {
    if (CInstance* c = g_game->Find("objFightControl")) {
      Set(c, "timer_startMatch", 0);
      Set(c, "matchOver", 1);
      Set(c, "winner", 0);
      Set(c, "timer_endMatch", kEndIdle);
    }
  };
  quiet();
  g_game->Step(1);
  const int64_t firstFrame = g_game->Frame();
  int64_t n = 0, heap = 0;
  for (auto _ : state) {
    const int64_t heapBefore = bench_common::g_HeapCalls.load();
    TimedFrame();
    heap += bench_common::g_HeapCalls.load() - heapBefore;
    if (++n % 30 == 0) {
      state.PauseTiming();
      quiet();
      state.ResumeTiming();
    }
  }
  state.counters["heap_calls_per_frame"] = static_cast<double>(heap) / static_cast<double>(std::max<int64_t>(n, 1));
  SurfaceBakeCounter(state, firstFrame);
  if (!InArena() || g_game->Count("objHUD_Win") + g_game->Count("objHUD_Lose") > 0)
    state.SkipWithError("the empty frame left the arena's own frame (results screen or another room)");
  // The next benchmark boots a fresh field.
  Shutdown();
}
void BM_EmptyArenaFrameHeadless(benchmark::State& state) { EmptyArenaFrame(state, false); }
BENCHMARK(BM_EmptyArenaFrameHeadless)->Unit(benchmark::kMicrosecond);

// The obstacles' own events, performed on their instances as the runner does
// (the children's events with the obstacle base's under them): every obstacle's
// Step and Draw, and the contacts of a top standing in two stacks, a fire, a web
// and a chip of debris.
void BM_GameObstacleEvents(benchmark::State& state) {
  if (!Boot(false)) {
    state.SkipWithError("the game did not start");
    return;
  }
  Refill();
  const auto stacks = g_game->All(Obj("objArenaGrassStack"));
  const auto debris = g_game->All(Obj("objDebris"));
  const auto webs = g_game->All(Obj("objArenaWeb"));
  const auto fires = g_game->All(Obj("objArenaFire"));
  std::vector<CInstance*> all = g_game->All(Obj("objArenaObstacleParent"));
  CInstance* top = g_tops[0];
  const int64_t heapBefore = bench_common::g_HeapCalls.load();
  int64_t frames = 0;
  for (auto _ : state) {
    for (CInstance* o : all) Instance_PerformEvent(o, o, kEventStep, 0);
    // The player's top standing in two stacks, a fire and a web this frame.
    Instance_PerformEvent(stacks[0], top, kEventCollision, kvl::objBlade);
    Instance_PerformEvent(stacks[1], top, kEventCollision, kvl::objBlade);
    Instance_PerformEvent(fires[0], top, kEventCollision, kvl::objBlade);
    Instance_PerformEvent(webs[0], top, kEventCollision, kvl::objBlade);
    Instance_PerformEvent(debris[0], top, kEventCollision, kvl::objBlade);
    for (CInstance* o : all) Instance_PerformEvent(o, o, kEventDraw, 0);
    if (++frames % 30 == 0) {
      state.PauseTiming();
      Refill();
      state.ResumeTiming();
    }
  }
  state.counters["heap_calls_per_frame"] =
      static_cast<double>(bench_common::g_HeapCalls.load() - heapBefore) / static_cast<double>(std::max<int64_t>(frames, 1));
  if (!g_game->ScriptErrors().empty()) state.SkipWithError(g_game->ScriptErrors().front().c_str());
}
BENCHMARK(BM_GameObstacleEvents)->Unit(benchmark::kMicrosecond);

void BM_ArenaFrameOffscreen(benchmark::State& state) { ArenaFrame(state, true); }
BENCHMARK(BM_ArenaFrameOffscreen)->Unit(benchmark::kMicrosecond);
void BM_ArenaFrameOffscreenBowlFromPrimitives(benchmark::State& state) { ArenaFrame(state, true, false, false); }
BENCHMARK(BM_ArenaFrameOffscreenBowlFromPrimitives)->Unit(benchmark::kMicrosecond);
void BM_EmptyArenaFrameOffscreen(benchmark::State& state) { EmptyArenaFrame(state, true); }
BENCHMARK(BM_EmptyArenaFrameOffscreen)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------- the plain loop

constexpr double kPi = 3.14159265358979323846;
struct Obstacle {
  double x, y, hp, damageFrames = 0, weight = 1, friction = 0.05, hspeed = 0, vspeed = 0, leanX = 0, leanY = 0,
                  depth = 0, col = 16777215, angle = 0, speed = 0, direction = 0, stackSep = 0.5;
  int drawType = 0, frames = 4;
};
struct Sprite {
  double frame, x, y, xs, ys, angle, col, alpha;
};
struct PlainTop {
  double x = 660, y = 1080, weight = 50, currentSpd = 8, spin = 90, xspeed = 6, yspeed = 1;
};
struct PlainWorld {
  std::vector<Obstacle> stacks, debris, poppers, webs, fires, all;
  PlainTop top;
  std::vector<Sprite> drawn;
  uint64_t random = 88172645463325252ull;
  double Next() {
    random ^= random << 13;
    random ^= random >> 7;
    random ^= random << 17;
    return static_cast<uint32_t>(random) / 4294967296.0;
  }
};
double Clamp(double v, double lo, double hi) { return std::min(std::max(v, lo), hi); }
double Dir(double x1, double y1, double x2, double y2) {
  const double d = std::atan2(-(y2 - y1), x2 - x1) * 180 / kPi;
  return d < 0 ? d + 360 : d;
}

void Step(Obstacle& o) {
  if (o.damageFrames > 0) o.damageFrames -= 1;
  if (o.hp <= 0 && o.damageFrames <= 0) o.hp = 33;
  o.friction = 0.05 * o.weight;
}
void Hit(PlainWorld& w, Obstacle& o) {
  PlainTop& t = w.top;
  if (!(o.weight <= t.weight)) return;
  if (o.hp > 0 && o.damageFrames <= 0) {
    o.hp -= Clamp((t.weight - o.weight) / 100, 0, 100) * t.currentSpd;
    o.damageFrames += 2 + std::nearbyint(t.currentSpd / 2000);
  }
}
void Draw(PlainWorld& w, Obstacle& o, bool stack) {
  o.depth = -o.y;
  o.col = o.damageFrames <= 0 ? 16777215 : 255;
  const double dx = o.x - 960, dy = o.y - 1080;
  if (std::hypot(dx, dy) < 640) {
    const double k = 100.0 / 100 * 48;
    o.leanX = o.hspeed / 32 + k * (o.x / 1920 - 0.5);
    o.leanY = o.vspeed / 32 + k * (o.y / 2160 - 0.5);
  } else {
    o.leanX = o.leanY = 0;
  }
  const double s = Clamp(std::floor(w.Next() * 1) * 2, -12, 12);
  if (stack) {
    const double layers = std::nearbyint(o.hp / 5);
    for (double i = 0; i < layers; i += o.stackSep)
      w.drawn.push_back({i, o.x - o.leanX * i, o.y - 12 * i - o.leanY * i, 3, 3, o.angle, o.col, 1});
  } else {
    w.drawn.push_back({0, o.x + s, o.y + s / 2, 2, 2 - o.leanY / 8, o.angle + o.leanX, o.col, 1});
  }
}

void PlainFrame(PlainWorld& w) {
  w.drawn.clear();
  for (Obstacle& o : w.all) Step(o);
  Hit(w, w.stacks[0]);
  Hit(w, w.stacks[1]);
  if (w.stacks[0].hp > 0) {
    w.top.spin -= 0.025;
    for (int i = 0; i < 3; ++i) w.drawn.push_back({0, w.Next() * 128, w.Next() * 192, 8, 6, 0, 0, 1});
  }
  Hit(w, w.fires[0]);
  w.top.spin -= 0.2;
  w.fires[0].hp -= 0.5;
  Hit(w, w.webs[0]);
  w.top.xspeed /= 2;
  w.top.yspeed /= 2;
  w.top.x += (w.webs[0].x - w.top.x) / 64;
  Obstacle& d = w.debris[0];
  d.speed = std::nearbyint(w.top.currentSpd * 25) / 20;
  d.direction = Dir(w.top.x, w.top.y, w.top.x + w.top.xspeed, w.top.y + w.top.yspeed);
  const double away = Dir(d.x, d.y, w.top.x, w.top.y) + 180;
  d.x += d.speed * std::cos(away * kPi / 180);
  d.y -= d.speed * std::sin(away * kPi / 180);
  for (Obstacle& s : w.stacks) Draw(w, s, true);
  for (Obstacle& o : w.debris) Draw(w, o, false);
  for (Obstacle& o : w.poppers) Draw(w, o, false);
  for (Obstacle& o : w.webs) Draw(w, o, false);
  for (Obstacle& o : w.fires) Draw(w, o, false);
  w.top.xspeed = 6;
  w.top.spin = 90;
}

void BM_PlainObstacles(benchmark::State& state) {
  PlainWorld w;
  for (int i = 0; i < kStacks; ++i) w.stacks.push_back({kCx + (i % 10) * 50, kCy + (i / 10) * 50, 33});
  for (int i = 0; i < kDebris; ++i) w.debris.push_back({kCx + i * 10, kCy, 999999});
  for (int i = 0; i < kPoppers; ++i) w.poppers.push_back({kCx - 420 + i * 120, kCy - 380, 1});
  for (int i = 0; i < kWebs; ++i) w.webs.push_back({kCx - 300 + i * 300, kCy + 380, 70});
  for (int i = 0; i < kFires; ++i) w.fires.push_back({kCx - 450 + i * 450, kCy, 600});
  w.all.insert(w.all.end(), w.stacks.begin(), w.stacks.end());
  w.all.insert(w.all.end(), w.debris.begin(), w.debris.end());
  w.drawn.reserve(2048);
  for (auto _ : state) {
    PlainFrame(w);
    benchmark::DoNotOptimize(w.drawn.data());
    for (Obstacle& s : w.stacks) s.hp = 33;
  }
}
BENCHMARK(BM_PlainObstacles)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  bench_common::RatioReporter reporter;
  if (!bench_common::RunWithRatios(&argc, argv, &reporter)) return 1;
  bench_common::PrintRatio(reporter, "BM_ArenaFrameHeadless", "BM_EmptyArenaFrameHeadless",
                           "an arena frame with every obstacle kind against the room's own frame, null GPU");
  bench_common::PrintRatio(reporter, "BM_ArenaFrameOffscreen", "BM_EmptyArenaFrameOffscreen",
                           "the same, GL offscreen, main-thread CPU", true);
  bench_common::PrintRatio(reporter, "BM_GameObstacleEvents", "BM_PlainObstacles",
                           "the obstacles' events in the game against plain C++");
  if (g_game != nullptr) g_game->Stop();
  return 0;
}
