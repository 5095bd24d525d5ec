// Instances: the Step phase over 10,000 instances whose object has a Step event
// against a Lua 5.4 loop over 10,000 tables calling one method each, doing the
// same work (read a field, add one, write it back), in the same run; and the
// time and the allocations of changing into a room of 5,000 instances.
//
// Allocations are counted where the memory manager's large blocks come from
// (the C heap, counted by the wrappers below); cells of the manager's pools are
// not allocations in this sense.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <lua.hpp>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Code/Code_CCode.h"
#include "DU_Vodire/Files/Object/Object_World.h"
#include "DU_Vodire/Files/Room/Room_Main.h"
#include "DU_Vodire/Files/Run/Run_Control.h"
#include "DU_Vodire/Files/Run/Run_MainLoop.h"
#include "DU_Vodire/Files/Runner/GameData.h"
#include "DU_Vodire/Platform/GC.h"
#include "DU_Vodire/Platform/Instance.h"
#include "bench/common/heap_counter.h"
#include "bench/common/ratio_reporter.h"
#include "bench/common/room_world.h"
#include "tools/gamedata/RoomWriter.h"

namespace {

constexpr int kStepInstances = 10000;
constexpr int kRoomInstances = 5000;

// The Step event: x = x + 1.
void StepEvent(CInstance* self, CInstance*) { self->m_x = self->m_x + 1.0f; }
void NoEvent(CInstance*, CInstance*) {}

const CompiledScriptEntry g_Table[] = {
    {"kvl_Object_oBench_Step_0", reinterpret_cast<void*>(&StepEvent), nullptr},
    {"kvl_Object_oBench_Create_0", reinterpret_cast<void*>(&NoEvent), nullptr},
};

// A world of two rooms: room 0 empty, room 1 with `count` instances of object 0.
struct World {
  std::unique_ptr<GameData> data;

  explicit World(int count) {
    g_CompiledScripts = g_Table;
    g_CompiledScriptCount = 2;
    CObject* o = Object_AddForTest(0, "oBench", -1);
    Object_AddEventForTest(o, kEventStep, 0, 0);
    Object_AddEventForTest(o, kEventCreate, 0, 1);
    Object_ResolveHierarchy();
    zrpack::RoomDesc empty, full;
    empty.name = "rEmpty";
    full.name = "rFull";
    for (int i = 0; i < count; ++i) {
      zrpack::RoomInstanceDesc r;
      r.objectIndex = 0;
      r.id = 100001 + i;
      r.x = i % 100;
      r.y = i / 100;
      full.instances.push_back(r);
    }
    data = bench_common::StartWithRooms({empty, full}, {1, 0}, "the rooms");
  }
  ~World() { bench_common::FreeRoomWorld(); }
};

// ---------------------------------------------------------------- step dispatch

void BM_Ours_StepDispatch(benchmark::State& state) {
  World world(kStepInstances);
  for (auto _ : state) HandleStep(kStepNormal);
  const CInstance* first = Instance_Find(100001);
  state.counters["x_of_first"] = first != nullptr ? first->m_x : -1;
  state.SetItemsProcessed(state.iterations() * kStepInstances);
}

const char* kLuaSetup = R"(
local Obj = {}
Obj.__index = Obj
function Obj:step() self.x = self.x + 1 end
objs = {}
for i = 1, 10000 do objs[i] = setmetatable({x = (i - 1) % 100, y = (i - 1) // 100}, Obj) end
function run()
  local o = objs
  for i = 1, #o do o[i]:step() end
end
)";

void BM_Lua_StepLoop(benchmark::State& state) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  if (luaL_dostring(L, kLuaSetup) != LUA_OK) {
    state.SkipWithError(lua_tostring(L, -1));
    lua_close(L);
    return;
  }
  lua_getglobal(L, "run");
  const int run = luaL_ref(L, LUA_REGISTRYINDEX);
  for (auto _ : state) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, run);
    lua_call(L, 0, 0);
  }
  state.SetItemsProcessed(state.iterations() * kStepInstances);
  lua_close(L);
}

// ---------------------------------------------------------------- room change

// Changing from the empty room into the room of 5,000 instances (their Create
// events run), timed; leaving it again is outside the timing.
void BM_Ours_RoomChange5000(benchmark::State& state) {
  World world(kRoomInstances);
  Room_Switch(0);
  // Once to warm the pools, the id table and the lists.
  Room_Switch(1);
  Room_Switch(0);
  GC_Collect(4);
  int64_t heapCalls = 0;
  for (auto _ : state) {
    const int64_t before = bench_common::g_HeapCalls.load();
    Room_Switch(1);
    heapCalls += bench_common::g_HeapCalls.load() - before;
    state.PauseTiming();
    Room_Switch(0);
    GC_Collect(4);  // a frame's collection lets the instances of the room go
    state.ResumeTiming();
  }
  state.counters["instances"] = static_cast<double>(Instance_Count());
  state.counters["heap_allocs_per_change"] =
      state.iterations() > 0 ? static_cast<double>(heapCalls) / static_cast<double>(state.iterations()) : 0;
}

BENCHMARK(BM_Ours_StepDispatch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Lua_StepLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Ours_RoomChange5000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench_common::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double ratio = 0;
  if (reporter.Ratio("BM_Lua_StepLoop", "BM_Ours_StepDispatch", &ratio))
    std::printf("ratio step of 10,000 instances: Lua 5.4 / ours = %.2fx (goal >= 3x)\n", ratio);
  benchmark::Shutdown();
  return 0;
}
