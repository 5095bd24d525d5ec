// Rollback: saving and restoring a frame of 500 managed instances of 20
// members each against a plain memcpy of the same bytes (one copy out, one
// back), and the whole frame of a two-player sync test (the step, its second
// run from the saved frame, two saves, a load and the checksums) against the
// normal frame of the same room, in the same run. The sync-test frame also
// counts its calls into the C heap.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Code/Code_CCode.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Object/Object_World.h"
#include "DU_Vodire/Files/Room/Room_Layers.h"
#include "DU_Vodire/Files/Run/Run_Control.h"
#include "DU_Vodire/Files/Run/Run_MainLoop.h"
#include "DU_Vodire/Files/Variable/Variable.h"
#include "DU_Vodire/Platform/GC.h"
#include "DU_Vodire/Platform/Instance.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/multiplayer/rollback_session.h"
#include "bench/common/heap_counter.h"
#include "bench/common/ratio_reporter.h"
#include "bench/common/room_world.h"

namespace {

constexpr int kInstances = 500;
constexpr int kMembers = 20;
constexpr uint32_t kMember = MEMBER_ENUMERABLE | MEMBER_CONFIGURABLE | MEMBER_WRITABLE;

int32_t g_Slot0 = -1;

// The Step event of every instance: x += 1 and its first member += 1.
void StepEvent(CInstance* self, CInstance*) {
  self->m_x = self->m_x + 1.0f;
  if (RValue* v = self->FindMemberInMap(g_Slot0)) v->val += 1.0;
}

const CompiledScriptEntry g_Table[] = {
    {"kvl_Object_oUnit_Step_0", reinterpret_cast<void*>(&StepEvent), nullptr},
};

struct World {
  std::unique_ptr<GameData> data;

  World() {
    g_CompiledScripts = g_Table;
    g_CompiledScriptCount = 1;
    if (g_GlobalStruct == nullptr) {
      // As the game data loader makes them: in the oldest generation, the global
      // struct the root of the collector (it holds the container that keeps the
      // room's instances alive). Made young and unremembered, the container and
      // every instance were garbage to the first collection that finished.
      GC_SetAllocGeneration(4);
      GC_Init();
      Object_CreateGlobals(0);
      GC_RememberGlobalStruct(g_GlobalStruct);
      GC_SetAllocGeneration(0);
    }
    Variable_Global_Init();
    g_VariableBytecodeVersion = 15;
    CObject* o = Object_AddForTest(0, "oUnit", -1);
    o->flags |= OBJECT_FLAG_MANAGED;
    Object_AddEventForTest(o, kEventStep, 0, 0);
    Object_ResolveHierarchy();
    ObjectLists_Build();
    zrpack::RoomDesc room;
    room.name = "rArena";
    for (int i = 0; i < kInstances; ++i) {
      zrpack::RoomInstanceDesc r;
      r.objectIndex = 0;
      r.id = 100001 + i;
      r.x = i % 25;
      r.y = i / 25;
      room.instances.push_back(r);
    }
    Room_SetLastInstanceId(100000 + kInstances + 1);
    data = bench_common::StartWithRooms({room}, {0}, "the arena");
    g_RunState.presentFlag = false;
    // The players' layer that a rollback game looks for.
    Layer_Create(World_CurrentRoom(), 0, "Instances");
    for (CInstance* i = World_CurrentRoom()->m_active.m_first; i != nullptr; i = i->m_roomNext)
      for (int m = 0; m < kMembers; ++m)
        ZRObjectBase::AddReal(i, ("m" + std::to_string(m)).c_str(), i->m_id * 0.5 + m, kMember);
    g_Slot0 = Variable_FindOrAddSlot("m0");
    Rollback_DefaultInputDefinition();
    Rollback_InitInputs(2);
  }
  ~World() {
    if (Rollback_State().session) Rollback_Reset();
    Rollback_ClearInputDefinitions();
    Run_SetFrameHook(nullptr);
    bench_common::FreeRoomWorld();
  }
};

void BM_Rollback_SaveRestore500(benchmark::State& state) {
  World world;
  std::vector<uint8_t> block, ids;
  std::string error;
  for (auto _ : state) {
    Rollback_SaveGameState(&block, &ids);
    if (!Rollback_LoadGameState(block.data(), static_cast<int32_t>(block.size()), ids.data(),
                                static_cast<int32_t>(ids.size()), &error)) {
      state.SkipWithError(error.c_str());
      break;
    }
  }
  state.counters["state_bytes"] = static_cast<double>(block.size());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(block.size()));
}

// The reference: the same number of bytes copied out and back in.
void BM_Memcpy_SameBytes(benchmark::State& state) {
  size_t size = 0;
  {
    World world;
    std::vector<uint8_t> block, ids;
    Rollback_SaveGameState(&block, &ids);
    size = block.size();
  }
  std::vector<uint8_t> live(size, 1), saved(size, 0);
  for (auto _ : state) {
    std::memcpy(saved.data(), live.data(), size);
    benchmark::ClobberMemory();
    std::memcpy(live.data(), saved.data(), size);
    benchmark::ClobberMemory();
  }
  state.counters["state_bytes"] = static_cast<double>(size);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
}

void StartSyncTest() {
  static bool registered = false;
  if (!registered) {
    Rollback_RegisterFunctions();
    registered = true;
  }
  int32_t id = -1;
  Function_Find("rollback_create_game", &id);
  RValue args[1];
  RValue_FromReal(&args[0], 2);
  RValue result;
  g_BuiltinFunctions[id].function(result, nullptr, nullptr, 1, args);
  Run_Frame();  // running: the start event and the first frame
}

void BM_Rollback_SyncTestFrame500(benchmark::State& state) {
  World world;
  StartSyncTest();
  Run_Frame();
  const int64_t before = bench_common::g_HeapCalls.load();
  for (auto _ : state) Run_Frame();
  const int64_t calls = bench_common::g_HeapCalls.load() - before;
  state.counters["rollback_frame"] = static_cast<double>(Rollback_State().frame);
  state.counters["heap_allocs_per_frame"] =
      state.iterations() > 0 ? static_cast<double>(calls) / static_cast<double>(state.iterations()) : 0;
}

void BM_NormalFrame500(benchmark::State& state) {
  World world;
  for (auto _ : state) Run_Frame();
}

BENCHMARK(BM_Rollback_SaveRestore500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Memcpy_SameBytes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Rollback_SyncTestFrame500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NormalFrame500)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench_common::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double ratio = 0;
  if (reporter.Ratio("BM_Rollback_SaveRestore500", "BM_Memcpy_SameBytes", &ratio))
    std::printf("ratio save+restore of 500 managed instances x 20 members: ours / memcpy of the same bytes = %.1fx\n",
                ratio);
  if (reporter.Ratio("BM_Rollback_SyncTestFrame500", "BM_NormalFrame500", &ratio))
    std::printf("ratio sync-test frame / normal frame at 500 instances = %.2fx (goal: sync-test frame under 4 ms)\n",
                ratio);
  benchmark::Shutdown();
  return 0;
}
