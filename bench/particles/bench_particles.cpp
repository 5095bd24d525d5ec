// 100,000 live particles updated and drawn a frame, against LÖVE 11.4's
// ParticleSystem with the same count, size, colour change and lifetime, run in the
// same go (bench/particles/love-particles; LÖVE comes from bench/particles/setup.sh).
//
// The scene: one system kept at 100,000 particles by a stream emitter over the
// whole 1280x720 target (about 833 new particles a step, each living 120 steps),
// every particle an 8-pixel disk moving at 1 to 3 pixels a step in any direction
// and changing colour from orange to blue over its life. A frame is one update and
// one draw, then a wait for the GPU. LÖVE runs in a window of a virtual X server
// (xvfb-run), ours on the offscreen driver, both on the same Mesa software
// rasteriser. The ratio printed at the end is LÖVE's frame time / ours (goal: at
// least 1.5). The update alone is measured too, with the C heap calls it makes
// once the pools are warm (expected: none).
//
// Runs on SDL's offscreen driver (set when SDL_VIDEODRIVER is unset).
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "DU_Vodire/Files/Graphics/Graphics_Draw.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_FunctionsM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/StateManagerM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "DU_Vodire/Files/Particle/Particle_Draw.h"
#include "DU_Vodire/Files/Particle/Particle_Main.h"
#include "DU_Vodire/Files/Run/Random.h"
#include "bench/common/heap_counter.h"
#include "bench/common/presented_frames.h"
#include "bench/common/ratio_reporter.h"

namespace {

constexpr int32_t kParticles = 100000;
constexpr int32_t kLife = 120;
bool g_ready = false;
int32_t g_system = -1;
double g_loveMs = -1;
double g_loveUpdateMs = -1;
double g_loveUpdateCpuMs = -1;  // its thread's processor time
double g_ourUpdateCpuMs = -1;

// The calling thread's processor time, ms.
double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

bool InitOurs() {
  // A window the frames are presented into (the sustained benchmark presents).
  SDL_Window* window = bench_common::OpenPresentWindow(1280, 720);
  if (window == nullptr || !GR_D3D_Init(window, 1280, 720, 0)) return false;
  GR_Draw_InitCircleTables();
  GR_D3D_SetView2D(0, 0, 1280, 720, 0);  // room coordinates are pixels of the target
  Particle_InitTextures();
  Random_SetSeed(1);
  g_system = ParticleSystem_CreateOnLayer(-1, false);  // no room: drawn directly
  const int32_t t = ParticleType_Create();
  ParticleType_SetShape(t, 1);
  ParticleType_SetSize(t, 0.125f, 0.125f, 0, 0);
  ParticleType_SetLife(t, kLife, kLife);
  ParticleType_SetSpeed(t, 1, 3, 0, 0);
  ParticleType_SetDirection(t, 0, 360, 0, 0);
  ParticleType_SetColour2(t, 0x0080FF, 0xFF4000);
  const int32_t e = ParticleEmitter_Create(g_system);
  ParticleEmitter_SetRegion(g_system, e, 0, 1280, 0, 720, 0, 0);
  ParticleEmitter_Stream(g_system, e, t, float(kParticles) / float(kLife));
  for (int k = 0; k < kLife + 10; ++k) ParticleSystem_Update(g_system);  // steady count
  return ParticleSystem_CountParticles(g_system) > kParticles * 9 / 10;
}

void UpdateAndDraw() {
  g_RenderStateManager.ForceApplyAll();
  Start_Frame();
  GR_Draw_Clear(0xFF000000u);
  ParticleSystem_Update(g_system);
  ParticleSystem_Draw(g_system, 0xFFFFFF, 1.0f);
}

void Frame() {
  UpdateAndDraw();
  GR_D3D_EndScene();
  gpu::WaitForGpu(GR_D3D_Device);
}

void BM_ParticlesFrame(benchmark::State& state) {
  if (!g_ready) {
    state.SkipWithError("renderer did not start");
    return;
  }
  Frame();
  for (auto _ : state) Frame();
  state.counters["particles"] = ParticleSystem_CountParticles(g_system);
  state.SetItemsProcessed(state.iterations() * ParticleSystem_CountParticles(g_system));
}
BENCHMARK(BM_ParticlesFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// As a player sees it: each frame presented into the window, frames back to back
// without waiting for the GPU, one finish after a run of 50.
void BM_ParticlesPresented(benchmark::State& state) {
  if (!g_ready) {
    state.SkipWithError("renderer did not start");
    return;
  }
  double thread = 0;
  for (auto _ : state) {
    state.SetIterationTime(bench_common::SustainedFrameSeconds(
        50, [] { UpdateAndDraw(), End_Frame(true); }, [] { gpu::WaitForGpu(GR_D3D_Device); }, &thread));
  }
  state.counters["main_thread_ms"] = thread;
}
BENCHMARK(BM_ParticlesPresented)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The update alone, and the C heap calls it makes per step.
void BM_ParticlesUpdate(benchmark::State& state) {
  if (!g_ready) {
    state.SkipWithError("renderer did not start");
    return;
  }
  const int64_t before = bench_common::g_HeapCalls.load();
  const double c0 = ThreadCpuMs();
  for (auto _ : state) ParticleSystem_Update(g_system);
  g_ourUpdateCpuMs = (ThreadCpuMs() - c0) / double(state.iterations() > 0 ? state.iterations() : 1);
  state.counters["cpu_ms"] = g_ourUpdateCpuMs;
  state.counters["heap_calls_per_step"] =
      double(bench_common::g_HeapCalls.load() - before) / double(state.iterations() > 0 ? state.iterations() : 1);
  state.counters["particles"] = ParticleSystem_CountParticles(g_system);
}
BENCHMARK(BM_ParticlesUpdate)->Unit(benchmark::kMillisecond)->UseRealTime();

// The draw alone: the batch writes and submissions, then the wait for the GPU outside the timing.
void BM_ParticlesDrawSubmit(benchmark::State& state) {
  if (!g_ready) {
    state.SkipWithError("renderer did not start");
    return;
  }
  for (auto _ : state) {
    g_RenderStateManager.ForceApplyAll();
    Start_Frame();
    GR_Draw_Clear(0xFF000000u);
    ParticleSystem_Draw(g_system, 0xFFFFFF, 1.0f);
    GR_D3D_FlushBatch();
    state.PauseTiming();
    GR_D3D_EndScene();
    gpu::WaitForGpu(GR_D3D_Device);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ParticlesDrawSubmit)->Unit(benchmark::kMillisecond)->UseRealTime();

// LÖVE's mean frame time from its own measurement; -1 when it does not run.
double RunLove(int frames) {
  const std::string dir = std::string(SPD_BENCH_PARTICLES_DIR) + "/love-particles";
  const std::string cmd = "timeout 600 xvfb-run -a -s '-screen 0 1280x720x24' love '" + dir + "' " +
                          std::to_string(kParticles) + " " + std::to_string(frames) + " 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return -1;
  char line[256];
  double ms = -1;
  while (std::fgets(line, sizeof line, p) != nullptr) {
    std::fputs(line, stdout);
    const char* at = std::strstr(line, "mean_frame_ms=");
    if (at != nullptr) ms = std::atof(at + std::strlen("mean_frame_ms="));
    const char* up = std::strstr(line, "mean_update_ms=");
    if (up != nullptr) g_loveUpdateMs = std::atof(up + std::strlen("mean_update_ms="));
    const char* cpu = std::strstr(line, "mean_update_cpu_ms=");
    if (cpu != nullptr) g_loveUpdateCpuMs = std::atof(cpu + std::strlen("mean_update_cpu_ms="));
  }
  pclose(p);
  return ms;
}

void BM_LoveParticles(benchmark::State& state) {
  if (std::getenv("SPD_BENCH_SMOKE") != nullptr) {
    state.SkipWithError("not run in the smoke test");
    return;
  }
  if (g_loveMs < 0) g_loveMs = RunLove(200);
  if (g_loveMs <= 0) {
    state.SkipWithError("LOVE did not run (bench/particles/setup.sh installs it)");
    return;
  }
  for (auto _ : state) state.SetIterationTime(g_loveMs / 1000.0);
}
BENCHMARK(BM_LoveParticles)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// LÖVE's update alone (its ParticleSystem:update), from the same run.
void BM_LoveParticlesUpdate(benchmark::State& state) {
  if (g_loveUpdateMs <= 0) {
    state.SkipWithError("LOVE did not run");
    return;
  }
  for (auto _ : state) state.SetIterationTime(g_loveUpdateMs / 1000.0);
}
BENCHMARK(BM_LoveParticlesUpdate)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  g_ready = InitOurs();
  benchmark::Initialize(&argc, argv);
  bench_common::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double ratio = 0;
  if (reporter.Ratio("BM_LoveParticles/iterations:1/manual_time", "BM_ParticlesFrame/real_time", &ratio))
    std::printf("LOVE ParticleSystem / our particles (100,000 live, update and draw a frame): %.2fx (goal: at least 1.5x)\n",
                ratio);
  if (reporter.Ratio("BM_LoveParticles/iterations:1/manual_time", "BM_ParticlesPresented/iterations:3/manual_time", &ratio))
    std::printf("LOVE ParticleSystem / our particles presented, sustained (100,000 live): %.2fx (goal: at least 1.25x)\n",
                ratio);
  if (reporter.Ratio("BM_LoveParticlesUpdate/iterations:1/manual_time", "BM_ParticlesUpdate/real_time", &ratio))
    std::printf("LOVE ParticleSystem:update / our update (100,000 live): %.2fx\n", ratio);
  // The same in each update's processor time on its thread: on a machine
  // shared with other work the wall times take in what the others ran.
  if (g_loveUpdateCpuMs > 0 && g_ourUpdateCpuMs > 0)
    std::printf("LOVE ParticleSystem:update / our update in processor time (100,000 live): %.3f ms / %.3f ms = %.2fx\n",
                g_loveUpdateCpuMs, g_ourUpdateCpuMs, g_loveUpdateCpuMs / g_ourUpdateCpuMs);
  benchmark::Shutdown();
  return 0;
}
