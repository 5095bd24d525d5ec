// The room draw against LÖVE 11.4 on the same scene: N instances of one object
// with an S x S gradient sprite move at random speeds across a 1280x720 room and
// bounce off its edges (the Step event turns the speed, the motion phase moves
// them); a frame is the game step, the room draw pass (views, the application
// surface, layers, every draw event pass) and the runner's own present into a
// window, as a player sees it: frames follow each other without waiting for the
// GPU and one finish ends the run, so the figure is the sustained frame time.
// The reference is bench/roomdraw/love-sprites (the same scene) run with `love`
// in this same run (bench/roomdraw/setup.sh installs it); its mean frame time is
// printed beside ours. Sprites of 32x32 and of 1x1 (the cost per sprite with next
// to no pixel work); the two sides alternate over SPD_ROUNDS rounds (default 3)
// and the medians are compared. Our main thread's CPU time per frame (its thread
// clock) is printed too: the part of the frame the rasteriser cannot overlap.
// So is the largest single frame beside the median one, over all rounds: each
// frame call timed on its own, in wall time (a software driver may block one
// present for many queued frames) and in its main thread's processor time.
//
// Runs on SDL's offscreen driver (set when SDL_VIDEODRIVER is unset). Without
// `love`, only our figures are printed. SPD_FRAMES sets the frames a measurement
// runs (default 300, LÖVE's too).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>

#include <GL/gl.h>
#include <SDL.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <map>
#include <memory>
#include <vector>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>
#include <utility>

#include "DU_Vodire/Files/Code/Code_CCode.h"
#include "DU_Vodire/Files/Graphics/Graphics_Bitmap32.h"
#include "DU_Vodire/Files/Graphics/Graphics_Draw.h"
#include "DU_Vodire/Files/Graphics/Graphics_RoomDraw.h"
#include "DU_Vodire/Files/Graphics/Graphics_Support.h"
#include "DU_Vodire/Files/Graphics/Graphics_Texture.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_FunctionsM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/StateManagerM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "DU_Vodire/Files/Object/Object.h"
#include "DU_Vodire/Files/Object/Object_World.h"
#include "DU_Vodire/Files/Room/Room_Class.h"
#include "DU_Vodire/Files/Room/Room_Main.h"
#include "DU_Vodire/Files/Run/Run_Control.h"
#include "DU_Vodire/Files/Run/Run_MainLoop.h"
#include "DU_Vodire/Files/Runner/GameData.h"
#include "DU_Vodire/Files/Sprite/Sprite_Class.h"
#include "DU_Vodire/Platform/Instance.h"
#include "bench/common/ratio_reporter.h"
#include "tools/gamedata/RoomWriter.h"

namespace {

// CPU time of the whole process (every thread, the rasteriser's included) in
// milliseconds: the work a frame costs, steadier than its wall time on a busy machine.
double ProcessCpuMs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// CPU time of the calling thread in milliseconds.
double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

constexpr int32_t kWidth = 1280, kHeight = 720;
constexpr float kMaxX = 1248, kMaxY = 688;

// The Step event: turn round at the edges, as the reference's update does.
void StepBounce(CInstance* self, CInstance*) {
  if (self->m_x < 0 || self->m_x > kMaxX) self->SetHSpeed(-self->m_hspeed);
  if (self->m_y < 0 || self->m_y > kMaxY) self->SetVSpeed(-self->m_vspeed);
}
const std::array<CompiledScriptEntry, 1> kScripts = {
    CompiledScriptEntry{"kvl_Object_sprite_Step_0", reinterpret_cast<void*>(&StepBounce), nullptr}};

// The reference's S x S gradient (r = x/S, g = y/S, b = 0.5) as a sprite.
int32_t MakeGradient(int32_t size) {
  CBitmap32 image(size, size, 0);
  int32_t bytes = 0;
  uint32_t* px = image.GetData(&bytes);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x)
      px[y * size + x] = 0xFF000000u | 128u << 16 | uint32_t(y * 256 / size) << 8 | uint32_t(x * 256 / size);
  auto* sprite = new CSprite();
  sprite->pages = {GR_Texture_CreateFromBitmap32(&image)};
  sprite->frameCount = 1;
  sprite->width = sprite->height = size;
  sprite->ComputeCullRadius();
  return Sprite_Add(sprite, ("spr_gradient" + std::to_string(size)).c_str());
}

struct World {
  std::unique_ptr<GameData> data;
  SDL_Window* window = nullptr;
  std::map<int32_t, int32_t> sprites;  // by size
  std::vector<CInstance*> instances;
  int32_t size = 32;
  std::string error;

  bool Init() {
    gpu::PrepareWindowAttributes();
    window = SDL_CreateWindow("bench_roomdraw", 0, 0, kWidth, kHeight, gpu::WindowFlags());
    if (window == nullptr) return (error = SDL_GetError(), false);
    if (!GR_D3D_Init(window, kWidth, kHeight, 0)) return (error = "GR_D3D_Init", false);
    GR_Draw_InitCircleTables();
    g_CompiledScripts = kScripts.data();
    g_CompiledScriptCount = static_cast<int32_t>(kScripts.size());
    for (const int32_t size : {32, 1}) sprites[size] = MakeGradient(size);
    const int32_t spr = sprites[32];
    CObject* o = Object_AddForTest(0, "sprite", -1);
    o->spriteIndex = spr;
    Object_AddEventForTest(o, 3, 0, 0);
    Object_ResolveHierarchy();
    ObjectLists_Build();
    zrpack::RoomDesc room;
    room.name = "room";
    room.width = kWidth;
    room.height = kHeight;
    zrpack::GameDataWriter w;
    w.SetVersion(15);
    zrpack::AddRooms(w, {room});
    data = std::make_unique<GameData>();
    data->SetImage(w.Build());
    if (!data->PrePass() || !data->LoadGameData()) return (error = data->LastError(), false);
    std::string e;
    if (!Room_ReadChunk(*data->KeptChunk(GameData_Tag("ROOM")), 15, &e)) return (error = e, false);
    Room_ReadOrder({0});
    g_RunState.running = true;
    g_RunState.roomCode = kRoomCodeNone;
    Run_InitGame();
    g_RunRoom->m_colour = 0;
    return true;
  }

  // Instances up to n, placed and sped as the reference does (its own generator).
  void SetCount(int32_t n, int32_t spriteSize) {
    uint64_t seed = 1;
    auto random = [&seed] {
      seed = seed * 6364136223846793005ull + 1442695040888963407ull;
      return static_cast<float>((seed >> 40) & 0xFFFFFF) / 16777216.0f;
    };
    for (size_t k = 0; k < instances.size(); ++k) random(), random(), random(), random();  // the ones made already
    while (static_cast<int32_t>(instances.size()) < n) {
      CInstance* i = Instance_Create(random() * kMaxX, random() * kMaxY, 0, 0, false);
      i->SetHSpeed(random() * 4 - 2);
      i->SetVSpeed(random() * 4 - 2);
      i->SetSpriteIndex(sprites[size]);
      instances.push_back(i);
    }
    if (spriteSize != size) {
      size = spriteSize;
      for (CInstance* i : instances) i->SetSpriteIndex(sprites[size]);
    }
  }

  void Frame() {
    g_RenderStateManager.ForceApplyAll();
    Start_Frame();
    Run_Update();
    DrawRoom();
    UpdateActiveLists();
    End_Frame(true);
  }
};

World g_world;

int32_t Frames() {
  const char* f = std::getenv("SPD_FRAMES");
  return f != nullptr && std::atoi(f) > 0 ? std::atoi(f) : 300;
}

// One measurement: sprites range(0) of size range(1), 10 frames to settle, then
// Frames() frames in a row and one finish; the time is the sustained frame time.
void BM_Spindrel(benchmark::State& state) {
  const int32_t frames = Frames();
  g_world.SetCount(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
  for (int i = 0; i < 10; ++i) g_world.Frame();
  const int32_t calls = g_VertexBatchStats.drawCalls;
  g_world.Frame();
  state.counters["draw_calls"] = g_VertexBatchStats.drawCalls - calls;
  gpu::WaitForGpu(GR_D3D_Device);
  double process = 0, thread = 0;
  const gpu::WindowImageCounts window0 = gpu::GetWindowImageCounts();
  // Every frame call's own time, ms: its wall time (which takes in whatever
  // wait the driver puts in the present once its queue is full) and its main
  // thread's processor time (the frame's own work).
  std::vector<double> each, eachCpu;
  each.reserve(static_cast<size_t>(frames));
  eachCpu.reserve(static_cast<size_t>(frames));
  for (auto _ : state) {
    const double p0 = ProcessCpuMs(), t0 = ThreadCpuMs();
    const auto start = std::chrono::steady_clock::now();
    for (int32_t f = 0; f < frames; ++f) {
      const auto f0 = std::chrono::steady_clock::now();
      const double c0 = ThreadCpuMs();
      g_world.Frame();
      eachCpu.push_back(ThreadCpuMs() - c0);
      each.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - f0).count());
    }
    gpu::WaitForGpu(GR_D3D_Device);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    process += ProcessCpuMs() - p0;
    thread += ThreadCpuMs() - t0;
    state.SetIterationTime(took.count() / frames);
  }
  const double n = static_cast<double>(state.iterations()) * frames;
  // Frames drawn straight into the window, and copies between it and the frame's texture.
  const gpu::WindowImageCounts window1 = gpu::GetWindowImageCounts();
  state.counters["in_window"] = static_cast<double>(window1.presentsInPlace - window0.presentsInPlace) / n;
  state.counters["window_copies"] =
      static_cast<double>(window1.copiesBack - window0.copiesBack + window1.copiesIn - window0.copiesIn);
  state.counters["cpu_ms"] = process / n;
  state.counters["main_thread_ms"] = thread / n;
  // The largest frame beside the median.
  if (!each.empty()) {
    std::sort(each.begin(), each.end());
    std::sort(eachCpu.begin(), eachCpu.end());
    state.counters["frame_median_ms"] = each[each.size() / 2];
    state.counters["frame_max_ms"] = each.back();
    state.counters["frame_cpu_median_ms"] = eachCpu[eachCpu.size() / 2];
    state.counters["frame_cpu_max_ms"] = eachCpu.back();
  }
  state.counters["sprites"] = static_cast<double>(state.range(0));
  state.counters["size"] = static_cast<double>(state.range(1));
}

// The reference: LÖVE's mean frame time for N sprites of size S over F frames, or -1.
double RunLove(int32_t n, int32_t frames, int32_t size) {
  const char* anchor = std::getenv("SPD_LOVE_SPRITES");
  const std::string dir = anchor != nullptr ? anchor : SPD_BENCH_ROOMDRAW_DIR "/love-sprites";
  const std::string command = "love '" + dir + "' " + std::to_string(n) + " " + std::to_string(frames) + " " +
                              std::to_string(size) + " 2>/dev/null";
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return -1;
  char line[256];
  double ms = -1;
  while (std::fgets(line, sizeof line, p) != nullptr) {
    int sprites = 0, f = 0, s = 0;
    double m = 0;
    if (std::sscanf(line, "sprites=%d frames=%d size=%d mean_frame_ms=%lf", &sprites, &f, &s, &m) == 4) ms = m;
  }
  pclose(p);
  return ms;
}

void BM_Love(benchmark::State& state) {
  const double ms = RunLove(static_cast<int32_t>(state.range(0)), Frames(), static_cast<int32_t>(state.range(1)));
  if (ms <= 0) {
    state.SkipWithError("LOVE did not run (bench/roomdraw/setup.sh installs love)");
    return;
  }
  for (auto _ : state) state.SetIterationTime(ms / 1e3);
  state.counters["sprites"] = static_cast<double>(state.range(0));
  state.counters["size"] = static_cast<double>(state.range(1));
  state.counters["love"] = 1;
}

// Frame times in milliseconds of every round, by side, sprite count and size.
class Reporter : public bench_common::RatioReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    RatioReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration || r.error_occurred || r.iterations <= 0) continue;
      auto n = r.counters.find("sprites"), s = r.counters.find("size");
      if (n == r.counters.end() || s == r.counters.end()) continue;
      const Key key{r.counters.count("love") != 0, static_cast<int32_t>(n->second.value),
                    static_cast<int32_t>(s->second.value)};
      ms[key].push_back(r.GetAdjustedRealTime() * 1e3 / benchmark::GetTimeUnitMultiplier(r.time_unit));
      auto t = r.counters.find("main_thread_ms");
      if (t != r.counters.end()) thread[key].push_back(t->second.value);
      for (const auto& [name, median, max] : {std::tuple{"frame_median_ms", &frameMedian, &frameMax},
                                               std::tuple{"frame_cpu_median_ms", &frameCpuMedian, &frameCpuMax}}) {
        const std::string base(name, std::strlen(name) - std::strlen("median_ms"));
        auto m = r.counters.find(name), x = r.counters.find(base + "max_ms");
        if (m != r.counters.end()) (*median)[key].push_back(m->second.value);
        if (x != r.counters.end()) (*max)[key] = std::max((*max)[key], x->second.value);
      }
    }
  }
  using Key = std::tuple<bool, int32_t, int32_t>;  // LÖVE?, sprites, size
  static double Median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v.size() % 2 != 0 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
  }
  std::map<Key, std::vector<double>> ms, thread, frameMedian, frameCpuMedian;
  std::map<Key, double> frameMax, frameCpuMax;  // the largest frame of all rounds
  // "frame call median M ms, largest X ms; main thread median m ms, largest x ms"
  std::string Frames(const Key& k) {
    char text[160];
    std::snprintf(text, sizeof text, "frame call median %.3f ms, largest %.3f ms; its main thread median %.3f ms, largest %.3f ms",
                  Median(frameMedian[k]), frameMax[k], Median(frameCpuMedian[k]), frameCpuMax[k]);
    return text;
  }
};

// One run of Frames() frames is one measurement.
void Measure(benchmark::internal::Benchmark* b) {
  b->ArgNames({"sprites", "size"})->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  benchmark::Initialize(&argc, argv);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
    return 1;
  }
  if (!g_world.Init()) {
    std::fprintf(stderr, "world: %s\n", g_world.error.c_str());
    return 1;
  }
  const bool smoke = std::getenv("SPD_BENCH_SMOKE") != nullptr;
  const bool reference = !smoke && std::getenv("SPD_BENCH_NO_REFERENCE") == nullptr;
  const int32_t rounds =
      smoke ? 1 : std::max(1, std::getenv("SPD_ROUNDS") != nullptr ? std::atoi(std::getenv("SPD_ROUNDS")) : 3);
  if (smoke) setenv("SPD_FRAMES", "5", 0);
  // The sides alternate, so a change of load on the machine falls on both.
  for (int32_t round = 0; round < rounds; ++round)
    for (const int32_t size : {32, 1}) {
      Measure(benchmark::RegisterBenchmark("BM_Spindrel", BM_Spindrel)->Args({10000, size}));
      if (reference) Measure(benchmark::RegisterBenchmark("BM_Love", BM_Love)->Args({10000, size}));
    }
  Measure(benchmark::RegisterBenchmark("BM_Spindrel", BM_Spindrel)->Args({20000, 32}));
  Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("(medians of %d interleaved rounds of %d frames)\n", rounds, Frames());
  for (const int32_t size : {32, 1}) {
    const double ours = Reporter::Median(reporter.ms[{false, 10000, size}]);
    const double main = Reporter::Median(reporter.thread[{false, 10000, size}]);
    if (ours <= 0) continue;
    std::printf("Spindrel, 10000 %dx%d sprites: %.3f ms a frame, main thread %.3f ms a frame; %s\n", size, size, ours,
                main, reporter.Frames({false, 10000, size}).c_str());
    const double love = Reporter::Median(reporter.ms[{true, 10000, size}]);
    if (love <= 0) {
      if (reference) std::printf("LOVE reference not run (bench/roomdraw/setup.sh installs love)\n");
      continue;
    }
    std::printf("LOVE 11.4, 10000 %dx%d sprites: %.3f ms a frame\n", size, size, love);
    std::printf("frame rate ratio (LOVE frame time / Spindrel frame time, 10000 %dx%d sprites): %.2fx (goal: %s)\n",
                size, size, love / ours, size == 32 ? "at least 1.25x" : "at least 2x");
  }
  const double big = Reporter::Median(reporter.ms[{false, 20000, 32}]);
  if (big > 0)
    std::printf("Spindrel, 20000 32x32 sprites: %.3f ms a frame; %s\n", big, reporter.Frames({false, 20000, 32}).c_str());
  return 0;
}
