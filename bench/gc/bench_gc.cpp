// The collector's per-frame step with 100k, 1M and 4M live objects under a steady
// rate of creation, and allocation + collection throughput against Lua 5.4's
// collector on the same allocation pattern.
//
// Frame step: the live objects are structs held by arrays that hang off the
// global struct. Every frame replaces a share of them with new structs (the old
// ones die) and makes some short-lived ones, then runs GC_Collect(-1) with the
// threaded sweep and the GC thread on, as the frame does; between frames the GC
// thread is given the time to finish its batch, as the rest of a real frame
// would give it. The p50, the p99 and the largest step (with the phase that
// took most of it) and the total pause are reported; the goal is on the largest
// step: at most 1 ms up to 1.1M live objects and 2 ms with 4M ("goal_ratio"
// below 1), since one long step is a dropped frame that a p99 does not show. The p99 of the
// step's processor time on its thread is printed beside it, and so is the
// largest step's: on a loaded machine
// the wall time of a step includes the time other processes ran, the processor
// time does not. The reference measured in the same run is the frame's own
// allocation work.
//
// Frame churn: a few hundred structs with two members made and dropped every
// frame, the collector's step after them, against Lua doing the same.
//
// Throughput: N small objects are made, each stored into a ring of R live slots
// (so most die); the collector runs every 1000 objects and fully at the end. Lua
// runs the same pattern as a script with its incremental collector. The ratio
// printed is Lua's time divided by ours (above 1: ours is faster), in wall time
// and in the processor time of the process (which leaves out what other
// processes took on a shared machine). Each side runs the phase three times by
// turns and is judged on its fastest round; every round is printed.
//
// SPD_BENCH_SMOKE=1 scales every size down by 100.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <thread>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "DU_Vodire/Files/Variable/Array.h"
#include "DU_Vodire/Platform/GC.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Platform/ObjectRefs.h"

namespace {

using Clock = std::chrono::steady_clock;

bool Smoke() {
  const char* s = std::getenv("SPD_BENCH_SMOKE");
  return s != nullptr && s[0] == '1';
}
int64_t Scaled(int64_t n) { return Smoke() ? std::max<int64_t>(n / 100, 1) : n; }

double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// The processor time of the whole process (every thread), in microseconds. On a
// machine shared with other work the wall time of a run includes the time the
// system gave to other processes; the processor time does not.
double ProcessCpuMicros() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// The processor time of the calling thread, in microseconds: a step's own cost,
// without the time the system gave other processes while it ran.
double ThreadCpuMicros() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

struct Timing {
  double wall = -1;  // microseconds
  double cpu = -1;
};

// A clean collector with the global objects made as the game data load makes them.
void StartWorld(bool thread) {
  GC_ResetForTests();
  GC_SetThreadedSweep(true);
  GC_SetAllocGeneration(4);
  Object_CreateGlobals(0);
  Struct_GetPrototype();
  GC_SetAllocGeneration(0);
  if (thread) GC_StartThread();
}

void EndWorld() {
  GC_StopThread();
  GC_ReleaseGlobals();
  GC_SetThreadedSweep(false);
  GC_CollectAll();
  GC_ResetForTests();
}

inline ZRObjectBase* NewStruct() { return ZRObjectBase::AllocPooled(0, VALUE_UNSET, OBJECT_KIND_STRUCT); }

inline void StoreObject(RValue* arrayValue, int32_t index, ZRObjectBase* o) {
  RValue v;
  v.flags = 0;
  RValue_FromObject(&v, o);
  Array_SetElement(arrayValue, &v, nullptr, index);
}

double Percentile(std::vector<double> samples, double p) {
  if (samples.empty()) return 0.0;
  std::sort(samples.begin(), samples.end());
  const size_t i = std::min(samples.size() - 1, static_cast<size_t>(p * static_cast<double>(samples.size() - 1) + 0.5));
  return samples[i];
}

constexpr int32_t kArraySize = 1000;

void BM_FrameStep(benchmark::State& state) {
  const int64_t live = Scaled(state.range(0));
  const int64_t perFrame = Scaled(400);  // new objects per frame (24k a second at 60): half replace live ones, half die young
  StartWorld(true);
  // The live set: arrays of structs, each array a global member.
  const int32_t arrays = static_cast<int32_t>((live + kArraySize - 1) / kArraySize);
  std::vector<RValue*> cells;
  GC_PushContainer(g_GlobalStruct);
  for (int32_t a = 0; a < arrays; ++a) {
    RValue* cell = g_GlobalStruct->GetOrAddSlot(200000 + a);
    for (int32_t i = kArraySize - 1; i >= 0; --i) StoreObject(cell, i, NewStruct());
    cells.push_back(cell);
  }
  GC_PopContainers(1);
  // Settle: the live set is collected and promoted once, as a running game's would be.
  GC_CollectAll();
  GC_Collect(2);
  GC_Collect(2);

  std::mt19937 rng(12345);
  std::uniform_int_distribution<int64_t> pick(0, static_cast<int64_t>(arrays) * kArraySize - 1);
  std::vector<double> steps, stepsCpu;
  double allocationMicros = 0;
  int32_t collections = 0;
  double worstRoots = 0, worstMark = 0, worstSweep = 0, worstCompact = 0;
  struct FrameRecord {
    double step;
    int64_t roots, mark, sweep, freedLists, compact;
    int32_t state;
    // The phase that took most of the step.
    const char* Phase() const {
      const char* name = "roots";
      int64_t most = roots;
      if (mark > most) name = "marking", most = mark;
      if (sweep > most) name = freedLists * 2 > sweep ? "freed lists" : "sweep", most = sweep;
      if (compact > most) name = "promotion/compaction";
      return name;
    }
  };
  std::vector<FrameRecord> worstFrames;
  for (auto _ : state) {
    const auto a0 = Clock::now();
    for (int64_t i = 0; i < perFrame / 2; ++i) {
      const int64_t k = pick(rng);
      StoreObject(cells[static_cast<size_t>(k / kArraySize)], static_cast<int32_t>(k % kArraySize), NewStruct());
      benchmark::DoNotOptimize(NewStruct());  // dies young
    }
    const auto a1 = Clock::now();
    const double c1 = ThreadCpuMicros();
    GC_Collect(-1);
    const double c2 = ThreadCpuMicros();
    const auto a2 = Clock::now();
    stepsCpu.push_back(c2 - c1);
    const GCStats st = GC_GetStats();
    if (st.collectedThisFrame) ++collections;
    worstRoots = std::max<double>(worstRoots, st.stepRootsMicros);
    worstMark = std::max<double>(worstMark, st.stepMarkMicros);
    worstSweep = std::max<double>(worstSweep, st.stepSweepMicros);
    worstCompact = std::max<double>(worstCompact, st.stepCompactMicros);
    allocationMicros += Micros(a1 - a0);
    // The rest of a frame gives the GC thread its time: it finishes its batch
    // before the next frame (not counted in the step).
    while (!GC_ThreadIdle()) std::this_thread::yield();
    const double step = Micros(a2 - a1);
    steps.push_back(step);
    worstFrames.push_back({step, st.stepRootsMicros, st.stepMarkMicros, st.stepSweepMicros, st.stepFreedListsMicros,
                           st.stepCompactMicros, st.state});
    state.SetIterationTime(step / 1e6);
  }
  const double p50 = Percentile(steps, 0.50);
  const double p99 = Percentile(steps, 0.99);
  const double p99Cpu = Percentile(stepsCpu, 0.99);
  double total = 0;
  for (double s : steps) total += s;
  const double maxStep = steps.empty() ? 0.0 : *std::max_element(steps.begin(), steps.end());
  const double maxCpu = stepsCpu.empty() ? 0.0 : *std::max_element(stepsCpu.begin(), stepsCpu.end());
  const double frames = static_cast<double>(steps.size());
  const double goalMicros = live > Scaled(2000000) ? 2000.0 : 1000.0;
  state.counters["live"] = static_cast<double>(GC_GetStats().liveObjects);
  state.counters["p50_us"] = p50;
  state.counters["p99_us"] = p99;
  state.counters["p99_cpu_us"] = p99Cpu;
  state.counters["max_us"] = maxStep;
  state.counters["max_cpu_us"] = maxCpu;
  state.counters["total_pause_ms"] = total / 1000.0;
  state.counters["collections"] = collections;
  state.counters["goal_ratio"] = maxStep / goalMicros;
  state.counters["alloc_us_per_frame"] = allocationMicros / std::max(frames, 1.0);
  // The frames that set the p99: where their time went.
  std::sort(worstFrames.begin(), worstFrames.end(), [](const FrameRecord& a, const FrameRecord& b) { return a.step > b.step; });
  const char* maxPhase = worstFrames.empty() ? "none" : worstFrames.front().Phase();
  if (worstFrames.size() > 8) worstFrames.resize(8);
  for (const FrameRecord& f : worstFrames)
    std::printf("  slow frame %.0f us: roots %lld, marking %lld, sweep %lld (freed lists %lld), compaction %lld, state after %d\n",
                f.step, static_cast<long long>(f.roots), static_cast<long long>(f.mark), static_cast<long long>(f.sweep),
                static_cast<long long>(f.freedLists), static_cast<long long>(f.compact), f.state);
  std::printf("  worst phases: roots %.0f us, marking %.0f us, sweep %.0f us, promotion/compaction %.0f us\n",
              worstRoots, worstMark, worstSweep, worstCompact);
  std::printf("frame step, %lld live: p50 %.1f us, p99 %.1f us (thread processor time %.1f us), max %.1f us (%s; "
              "thread processor time %.1f us), "
              "total pause %.2f ms over %d frames, %d collections; goal max <= %.0f us: ratio %.2f; "
              "frame allocation work %.1f us (step/alloc %.2f)\n",
              static_cast<long long>(GC_GetStats().liveObjects), p50, p99, p99Cpu, maxStep, maxPhase, maxCpu, total / 1000.0,
              static_cast<int>(frames), collections, goalMicros, maxStep / goalMicros,
              allocationMicros / std::max(frames, 1.0), (total / std::max(frames, 1.0)) / std::max(allocationMicros / std::max(frames, 1.0), 1e-9));
  EndWorld();
}

const char* kLuaPattern = R"(
local n, r = ...
local ring = {}
for i = 1, n do
  ring[i % r + 1] = { }
end
collectgarbage()
return #ring
)";

Timing RunLua(int64_t n, int64_t r) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  if (luaL_loadstring(L, kLuaPattern) != LUA_OK) {
    lua_close(L);
    return {};
  }
  lua_pushinteger(L, static_cast<lua_Integer>(n));
  lua_pushinteger(L, static_cast<lua_Integer>(r));
  const double c0 = ProcessCpuMicros();
  const auto t0 = Clock::now();
  const int status = lua_pcall(L, 2, 1, 0);
  const auto t1 = Clock::now();
  const double c1 = ProcessCpuMicros();
  lua_close(L);
  if (status != LUA_OK) return {};
  return {Micros(t1 - t0), c1 - c0};
}

Timing RunOurs(int64_t n, int64_t r) {
  StartWorld(true);
  RValue* ring = g_GlobalStruct->GetOrAddSlot(300000);
  const double c0 = ProcessCpuMicros();
  const auto t0 = Clock::now();
  for (int64_t i = 1; i <= n; ++i) {
    StoreObject(ring, static_cast<int32_t>(i % r), NewStruct());
    if (i % 1000 == 0) GC_Collect(-1);
  }
  GC_CollectAll();
  const auto t1 = Clock::now();
  const double c1 = ProcessCpuMicros();
  EndWorld();
  return {Micros(t1 - t0), c1 - c0};
}

// Run after the frame steps, this phase takes its structs from the struct pool
// those phases filled (every object they freed, ~1.2M, in the order the sweeps
// pushed them; the pool is never trimmed). The ring keeps ~4000 objects in
// circulation; when the top of the pool is scattered (one object per 4 KiB page
// over tens of MB) the whole phase, allocation and collection alike, runs up to
// 2x slower than in a fresh process. That is the pool's own cost after a big
// phase, not the benchmark's, so it is left in the figure.
void BM_AllocCollectVsLua(benchmark::State& state) {
  const int64_t n = Scaled(1000000);
  const int64_t r = Scaled(1000);
  // Each side runs the phase in a few rounds taken by turns (the order swapped
  // every round) and is judged on its fastest: a round that lost its processor
  // to another program on a shared machine does not decide the figure. Every
  // round's own ratio is printed too. SPD_GC_ROUNDS sets the count (1: a single
  // round each, Lua first).
  int rounds = 3;
  if (const char* env = std::getenv("SPD_GC_ROUNDS")) rounds = std::max(1, std::atoi(env));
  Timing ours{1e300, 1e300};
  Timing lua{1e300, 1e300};
  for (auto _ : state) {
    for (int k = 0; k < rounds; ++k) {
      Timing l, o;
      if (k % 2 == 0) {
        l = RunLua(n, r);
        o = RunOurs(n, r);
      } else {
        o = RunOurs(n, r);
        l = RunLua(n, r);
      }
      if (l.wall < 0 || o.wall < 0) {
        state.SkipWithError("the allocation phase did not run");
        return;
      }
      std::printf("  round %d: ours %.2f ms, Lua %.2f ms, ratio %.2f; processor time ours %.2f ms, Lua %.2f ms, ratio %.2f\n",
                  k + 1, o.wall / 1000.0, l.wall / 1000.0, o.wall > 0 ? l.wall / o.wall : 0.0, o.cpu / 1000.0,
                  l.cpu / 1000.0, o.cpu > 0 ? l.cpu / o.cpu : 0.0);
      ours = {std::min(ours.wall, o.wall), std::min(ours.cpu, o.cpu)};
      lua = {std::min(lua.wall, l.wall), std::min(lua.cpu, l.cpu)};
    }
    state.SetIterationTime(ours.wall / 1e6);
  }
  const double ratio = ours.wall > 0 ? lua.wall / ours.wall : 0.0;
  const double cpuRatio = ours.cpu > 0 ? lua.cpu / ours.cpu : 0.0;
  state.counters["ours_ms"] = ours.wall / 1000.0;
  state.counters["lua_ms"] = lua.wall / 1000.0;
  state.counters["lua_over_ours"] = ratio;
  state.counters["cpu_lua_over_ours"] = cpuRatio;
  std::printf("allocation + collection of %lld objects (ring of %lld), fastest of %d rounds: ours %.2f ms, Lua 5.4 %.2f ms, "
              "ratio Lua/ours %.2f; processor time ours %.2f ms, Lua %.2f ms, ratio %.2f\n",
              static_cast<long long>(n), static_cast<long long>(r), rounds, ours.wall / 1000.0, lua.wall / 1000.0, ratio,
              ours.cpu / 1000.0, lua.cpu / 1000.0, cpuRatio);
}

// The game's frame-sized churn: every frame makes a few hundred small structs
// (two number members, as a camera conversion or a HUD layout returns) and
// drops them, then runs the collector's frame step; the GC thread has the rest
// of the frame. Lua makes and drops the same tables per frame with its own
// incremental collector. The main thread's time per frame is compared.
constexpr int32_t kChurnPerFrame = 300;
constexpr int32_t kChurnSlotX = 150001;
constexpr int32_t kChurnSlotY = 150002;

const char* kLuaChurn = R"(
local per = ...
local sink
return function(frame)
  for i = 1, per do
    local p = { x = frame + i, y = i * 0.5 }
    sink = p
  end
  return sink.x
end
)";

double ChurnLua(int64_t frames) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  if (luaL_loadstring(L, kLuaChurn) != LUA_OK) {
    lua_close(L);
    return -1;
  }
  lua_pushinteger(L, kChurnPerFrame);
  if (lua_pcall(L, 1, 1, 0) != LUA_OK) {
    lua_close(L);
    return -1;
  }
  const int fn = lua_gettop(L);
  double total = 0;
  for (int64_t f = 0; f < frames; ++f) {
    const auto t0 = Clock::now();
    lua_pushvalue(L, fn);
    lua_pushinteger(L, static_cast<lua_Integer>(f));
    lua_call(L, 1, 1);
    lua_pop(L, 1);
    total += Micros(Clock::now() - t0);
  }
  lua_close(L);
  return total / static_cast<double>(frames);
}

double ChurnOurs(int64_t frames) {
  StartWorld(true);
  RValue* sink = g_GlobalStruct->GetOrAddSlot(300001);
  double total = 0;
  for (int64_t f = 0; f < frames; ++f) {
    const auto t0 = Clock::now();
    for (int32_t i = 1; i <= kChurnPerFrame; ++i) {
      ZRObjectBase* p = NewStruct();
      ZRObjectBase::SetSlotReal(p, kChurnSlotX, static_cast<double>(f + i), 0);
      ZRObjectBase::SetSlotReal(p, kChurnSlotY, i * 0.5, 0);
      GC_PushContainer(g_GlobalStruct);
      RValue v;
      v.flags = 0;
      RValue_FromObject(&v, p);
      RValue_AssignValue(sink, &v);
      GC_PopContainers(1);
    }
    GC_Collect(-1);
    total += Micros(Clock::now() - t0);
    while (!GC_ThreadIdle()) std::this_thread::yield();  // the rest of the frame
  }
  EndWorld();
  return total / static_cast<double>(frames);
}

void BM_FrameChurnVsLua(benchmark::State& state) {
  const int64_t frames = Scaled(3000);
  double ours = 0;
  double lua = 0;
  for (auto _ : state) {
    lua = ChurnLua(frames);
    ours = ChurnOurs(frames);
    state.SetIterationTime(ours * static_cast<double>(frames) / 1e6);
  }
  state.counters["ours_us_per_frame"] = ours;
  state.counters["lua_us_per_frame"] = lua;
  state.counters["lua_over_ours"] = ours > 0 ? lua / ours : 0.0;
  std::printf("frame churn, %d structs made and dropped per frame over %lld frames: ours %.2f us, Lua 5.4 %.2f us "
              "per frame (main thread), ratio Lua/ours %.2f\n",
              kChurnPerFrame, static_cast<long long>(frames), ours, lua, ours > 0 ? lua / ours : 0.0);
}

}  // namespace

BENCHMARK(BM_FrameStep)->Arg(100000)->Iterations(600)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameStep)->Arg(1000000)->Iterations(600)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameStep)->Arg(4000000)->Iterations(3000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AllocCollectVsLua)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameChurnVsLua)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
