// draw_text of 10,000 glyphs a frame (100 lines of 100 characters, glyphs already
// in the glyph cache) through the font and the renderer's vertex batch, against
// LÖVE 11.4's love.graphics.print of the same text in the same font and size, run
// in the same go (bench/text/love-text; LÖVE comes from bench/text/setup.sh).
//
// Both draw into a 1280x720 target without vsync and wait for the GPU at the end
// of every frame, both on SDL's offscreen driver and the same Mesa software
// rasteriser (LOVE under a virtual X server only when it cannot start offscreen:
// there its every frame also pays for the copy to the X server). The ratio printed at the end is LÖVE's frame time / ours (goal:
// at least 1.5). Without LÖVE (or when it cannot start) only our figure is shown.
//
// Runs on SDL's offscreen driver (set when SDL_VIDEODRIVER is unset).
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "DU_Vodire/Files/File/LoadSave.h"
#include "DU_Vodire/Files/Font/Font_Class.h"
#include "DU_Vodire/Files/Font/Font_Main.h"
#include "DU_Vodire/Files/Graphics/Graphics_Draw.h"
#include "DU_Vodire/Files/Graphics/Graphics_Text.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_FunctionsM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/StateManagerM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "DU_Vodire/Files/Graphics_API/JPEG_Main.h"
#include "bench/common/presented_frames.h"
#include "bench/common/ratio_reporter.h"

namespace {

// CPU time of the whole process (every thread, the rasteriser's included) in
// milliseconds: the work a frame costs, steadier than its wall time on a busy machine.
double ProcessCpuMs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

constexpr int kLines = 100, kColumns = 100;
std::vector<std::string> g_lines;
bool g_ready = false;
double g_loveMs = -1;

void MakeText() {
  for (int i = 1; i <= kLines; ++i) {
    std::string s;
    for (int k = 1; k <= kColumns; ++k) s += static_cast<char>(33 + (i * 7 + k * 13) % 94);
    g_lines.push_back(s);
  }
}

bool InitOurs() {
  // A window the frames are presented into (the sustained benchmark presents).
  SDL_Window* window = bench_common::OpenPresentWindow(1280, 720);
  if (window == nullptr || !GR_D3D_Init(window, 1280, 720, 0)) return false;
  Image_InstallDecoders();
  GR_Draw_InitCircleTables();
  LoadSave_Reset();
  LoadSave_SetBundleDirectory("/usr/share/fonts/truetype/dejavu/");
  Font_Init();
  const int32_t f = Font_AddFromFile("DejaVuSansMono.ttf", 12.0f, false, false, 32, 127);
  if (f < 0) return false;
  GR_Text_SetFont(f);
  GR_Draw_SetColor(0xFFFFFF);
  return true;
}

void DrawLines() {
  g_RenderStateManager.ForceApplyAll();
  Start_Frame();
  GR_Draw_Clear(0xFF000000u);
  for (int i = 0; i < kLines; ++i) GR_Text_Draw(0, static_cast<float>(i * 7), g_lines[static_cast<size_t>(i)].c_str(), -1, -1);
}

void Frame() {
  DrawLines();
  GR_D3D_EndScene();
  gpu::WaitForGpu(GR_D3D_Device);
}

void BM_DrawText(benchmark::State& state) {
  if (!g_ready) {
    state.SkipWithError("renderer or font did not start");
    return;
  }
  Frame();  // the glyphs enter the cache
  const double cpu = ProcessCpuMs();
  for (auto _ : state) Frame();
  state.counters["cpu_ms"] = (ProcessCpuMs() - cpu) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations() * kLines * kColumns);
}
BENCHMARK(BM_DrawText)->Unit(benchmark::kMillisecond)->UseRealTime();

// As a player sees it: each frame presented into the window, frames back to back
// without waiting for the GPU, one finish after a run of 50.
void BM_DrawTextPresented(benchmark::State& state) {
  if (!g_ready) {
    state.SkipWithError("renderer or font did not start");
    return;
  }
  double thread = 0;
  for (auto _ : state) {
    state.SetIterationTime(bench_common::SustainedFrameSeconds(
        50, [] { DrawLines(), End_Frame(true); }, [] { gpu::WaitForGpu(GR_D3D_Device); }, &thread));
  }
  state.counters["main_thread_ms"] = thread;
}
BENCHMARK(BM_DrawTextPresented)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// LÖVE's mean frame time from its own measurement; -1 when it does not run.
double RunLove(int frames, bool xvfb) {
  const std::string dir = std::string(SPD_BENCH_TEXT_DIR) + "/love-text";
  // The offscreen driver comes from our own environment (set in main).
  const std::string cmd = std::string("timeout 600 ") + (xvfb ? "xvfb-run -a " : "") + "love '" + dir + "' " +
                          std::to_string(kLines) + " " + std::to_string(frames) + " 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return -1;
  char line[256];
  double ms = -1;
  while (std::fgets(line, sizeof line, p) != nullptr) {
    const char* at = std::strstr(line, "mean_frame_ms=");
    if (at != nullptr) ms = std::atof(at + std::strlen("mean_frame_ms="));
  }
  pclose(p);
  return ms;
}

// The reference: LÖVE runs once as a program of its own; each iteration reports its mean frame.
void BM_LovePrint(benchmark::State& state) {
  if (std::getenv("SPD_BENCH_SMOKE") != nullptr) {
    state.SkipWithError("not run in the smoke test");
    return;
  }
  if (g_loveMs < 0) g_loveMs = RunLove(200, false);
  if (g_loveMs <= 0) g_loveMs = RunLove(200, true);
  if (g_loveMs <= 0) {
    state.SkipWithError("LOVE did not run (bench/text/setup.sh installs it)");
    return;
  }
  for (auto _ : state) state.SetIterationTime(g_loveMs / 1000.0);
  state.SetItemsProcessed(state.iterations() * kLines * kColumns);
}
BENCHMARK(BM_LovePrint)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  MakeText();
  g_ready = InitOurs();
  benchmark::Initialize(&argc, argv);
  bench_common::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double ratio = 0;
  if (reporter.Ratio("BM_LovePrint/iterations:1/manual_time", "BM_DrawText/real_time", &ratio))
    std::printf("LOVE love.graphics.print / our draw_text (10,000 glyphs a frame): %.2fx (goal: at least 1.5x)\n", ratio);
  if (reporter.Ratio("BM_LovePrint/iterations:1/manual_time", "BM_DrawTextPresented/iterations:3/manual_time", &ratio))
    std::printf("LOVE love.graphics.print / our draw_text presented, sustained (10,000 glyphs a frame): %.2fx (goal: at least 1.25x)\n", ratio);
  benchmark::Shutdown();
  return 0;
}
