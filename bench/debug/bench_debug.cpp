// Debugging and profiling costs, each against its reference in the same run:
//  - the profiler switched on around the Step phase over 10,000 instances (the
//    step dispatch benchmark, with the frame and phase markers the main loop
//    places), against the same frames with the profiler off (one flag test);
//  - a frame with the debug overlay shown and its FPS and log windows open,
//    against the same frame without the overlay: main-thread CPU time, on GL over
//    SDL's offscreen driver (goal: under 0.5 ms added).
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "DU_Vodire/Files/Code/Code_CCode.h"
#include "DU_Vodire/Files/Debug/Profiler.h"
#include "DU_Vodire/Files/DebugOverlay/DebugOverlay.h"
#include "DU_Vodire/Files/Function/Function_Debug.h"
#include "DU_Vodire/Files/Graphics/Graphics_Draw.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_FunctionsM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "DU_Vodire/Files/Object/Object_World.h"
#include "DU_Vodire/Files/Run/Run_MainLoop.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Platform/Instance.h"
#include "bench/common/ratio_reporter.h"
#include "bench/common/room_world.h"

namespace {

constexpr int kStepInstances = 10000;

void StepEvent(CInstance* self, CInstance*) { self->m_x = self->m_x + 1.0f; }
void NoEvent(CInstance*, CInstance*) {}

const CompiledScriptEntry g_Table[] = {
    {"kvl_Object_oBench_Step_0", reinterpret_cast<void*>(&StepEvent), nullptr},
    {"kvl_Object_oBench_Create_0", reinterpret_cast<void*>(&NoEvent), nullptr},
};

struct World {
  std::unique_ptr<GameData> data;
  World() {
    g_CompiledScripts = g_Table;
    g_CompiledScriptCount = 2;
    CObject* o = Object_AddForTest(0, "oBench", -1);
    Object_AddEventForTest(o, kEventStep, 0, 0);
    Object_AddEventForTest(o, kEventCreate, 0, 1);
    Object_ResolveHierarchy();
    zrpack::RoomDesc full;
    full.name = "rFull";
    for (int i = 0; i < kStepInstances; ++i) {
      zrpack::RoomInstanceDesc r;
      r.objectIndex = 0;
      r.id = 100001 + i;
      r.x = i % 100;
      r.y = i / 100;
      full.instances.push_back(r);
    }
    data = bench_common::StartWithRooms({full}, {0}, "the room");
  }
  ~World() { bench_common::FreeRoomWorld(); }
};

// One frame's step as the main loop brackets it.
void StepFrame() {
  Profiler::StartFrame();
  if (g_ProfilerActive) Profiler::BeginStep();
  {
    ProfileScope phase(kProfilePhase, kPhaseHandleStep);
    HandleStep(kStepNormal);
  }
  if (g_ProfilerActive) Profiler::EndStep();
  Profiler::EndFrame();
}

void BM_StepDispatch_ProfilerOff(benchmark::State& state) {
  World world;
  Profiler::Init(nullptr, 0);  // made, never enabled: the idle profiler
  for (auto _ : state) StepFrame();
  Profiler::Free();
  state.SetItemsProcessed(state.iterations() * kStepInstances);
}

void BM_StepDispatch_ProfilerOn(benchmark::State& state) {
  World world;
  const std::string path = std::string(std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "/tmp") +
                           "/bench_debug_profile.txt";
  Profiler::Init(path.c_str(), 0);  // enabled; the report only at the end
  for (auto _ : state) StepFrame();
  state.counters["frames"] = Profiler::FrameCount();
  Profiler::Free();
  std::remove(path.c_str());
  state.SetItemsProcessed(state.iterations() * kStepInstances);
}

// ---------------------------------------------------------------- overlay

double ThreadSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Device {
  explicit Device(bool nullGpu) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    // The null device: the overlay's own work, without a software GPU's.
    if (nullGpu)
      setenv("SPD_GPU_DRIVER", "null", 1);
    else
      unsetenv("SPD_GPU_DRIVER");
    if (!GR_D3D_Init(nullptr, 1280, 720, 0)) {
      std::fprintf(stderr, "bench_debug: no graphics device\n");
      std::abort();
    }
    GR_Draw_InitCircleTables();
  }
  ~Device() { GR_D3D_End(); }
};

// The submissions the overlay made in the last frame.
int32_t g_OverlayDraws = 0;

// A frame of the game's kind: a few hundred rectangles, then the overlay's steps
// when it is wanted.
void Frame(bool overlay) {
  GR_D3D_BeginScene();
  if (overlay) DebugOverlay_Init();
  for (int i = 0; i < 300; ++i) {
    const float x = static_cast<float>(i % 30) * 40, y = static_cast<float>(i / 30) * 40;
    GR_Draw_RectangleColor(x, y, x + 30, y + 30, 0xFF3366CCu, 0xFF3366CCu, 0xFF3366CCu, 0xFF3366CCu, false);
  }
  if (overlay) {
    const int32_t before = g_VertexBatchStats.drawCalls;
    DebugOverlay_DrawMenu();
    g_OverlayDraws = g_VertexBatchStats.drawCalls - before;
  }
  GR_D3D_EndScene();
}

void RunFrames(benchmark::State& state, bool overlay, bool nullGpu, bool cache = true) {
  Device device(nullGpu);
  g_DebugOverlayCacheLists = cache;
  g_DebugOverlayIniFile = nullptr;
  g_DebugOverlay = DebugOverlayState();
  if (overlay) {
    g_DebugOverlay.windowFlags = kOverlayShown | kWindowFps | kWindowLog;
    for (int i = 0; i < 200; ++i) DebugOverlay_LogSink("a line of the runner console in the log window\n");
  }
  for (int i = 0; i < 30; ++i) Frame(overlay);  // the atlas, windows and buffers made
  for (auto _ : state) {
    const double t0 = ThreadSeconds();
    Frame(overlay);
    state.SetIterationTime(ThreadSeconds() - t0);
  }
  if (overlay) {
    state.counters["overlay_draws"] = g_OverlayDraws;
    state.counters["cached_lists"] = DebugOverlay_CachedDraws();
  }
  DebugOverlay_Shutdown();
  g_DebugOverlayCacheLists = true;
  g_DebugOverlay = DebugOverlayState();
}

void BM_Frame_Plain(benchmark::State& state) { RunFrames(state, false, false); }
void BM_Frame_OverlayFpsLog(benchmark::State& state) { RunFrames(state, true, false); }
// Every list drawn as triangles each frame (no window drawn from its target).
void BM_Frame_OverlayFpsLogUncached(benchmark::State& state) { RunFrames(state, true, false, false); }
void BM_NullGpuFrame_Plain(benchmark::State& state) { RunFrames(state, false, true); }
void BM_NullGpuFrame_OverlayFpsLog(benchmark::State& state) { RunFrames(state, true, true); }

BENCHMARK(BM_StepDispatch_ProfilerOff)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StepDispatch_ProfilerOn)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Frame_Plain)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Frame_OverlayFpsLog)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Frame_OverlayFpsLogUncached)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NullGpuFrame_Plain)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NullGpuFrame_OverlayFpsLog)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench_common::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double ratio = 0;
  if (reporter.Ratio("BM_StepDispatch_ProfilerOn", "BM_StepDispatch_ProfilerOff", &ratio))
    std::printf("ratio step dispatch, profiler on / off = %.3fx (goal < 1.05x)\n", ratio);
  for (const char* device : {"Frame", "NullGpuFrame"}) {
    const std::string plainName = std::string("BM_") + device + "_Plain/manual_time";
    const std::string withName = std::string("BM_") + device + "_OverlayFpsLog/manual_time";
    double plain = 0, with = 0;
    if (!reporter.Time(plainName, &plain) || !reporter.Time(withName, &with) || plain <= 0) continue;
    std::printf("ratio %s with overlay (FPS, log) / without = %.2fx, added %.3f ms of main-thread CPU (goal < 0.5 ms)%s\n",
                device, with / plain, (with - plain) / 1e6,
                std::string(device) == "Frame" ? " [GL on llvmpipe: its vertex work runs on this thread]" : " [null device]");
  }
  double plain = 0, uncached = 0;
  if (reporter.Time("BM_Frame_Plain/manual_time", &plain) &&
      reporter.Time("BM_Frame_OverlayFpsLogUncached/manual_time", &uncached) && plain > 0)
    std::printf("  every list drawn as triangles: added %.3f ms (%.2fx)\n", (uncached - plain) / 1e6, uncached / plain);
  benchmark::Shutdown();
  return 0;
}
