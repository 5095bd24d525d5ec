// The room draw against LÖVE 11.4 on the same scene: N instances of one object
// with a 32x32 gradient sprite move at random speeds across a 1280x720 room and
// bounce off its edges (the Step event turns the speed, the motion phase moves
// them), one frame = the game step and the room draw pass (views, the
// application surface, layers, every draw event pass) finished on the GPU.
// The reference is /work/shared/anchors/love-sprites run with `love` in this same
// run (bench/roomdraw/setup.sh installs it); its mean frame time is printed
// beside ours and the ratio per sprite.
//
// Runs on SDL's offscreen driver (set when SDL_VIDEODRIVER is unset). Without
// `love`, only our figures are printed.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <GL/gl.h>
#include <SDL.h>

#include <array>
#include <map>
#include <memory>
#include <vector>
#include <cstdio>
#include <cstdlib>
#include <string>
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

constexpr int32_t kWidth = 1280, kHeight = 720;
constexpr float kMaxX = 1248, kMaxY = 688;

// The Step event: turn round at the edges, as the reference's update does.
void StepBounce(CInstance* self, CInstance*) {
  if (self->m_x < 0 || self->m_x > kMaxX) self->SetHSpeed(-self->m_hspeed);
  if (self->m_y < 0 || self->m_y > kMaxY) self->SetVSpeed(-self->m_vspeed);
}
const std::array<CompiledScriptEntry, 1> kScripts = {
    CompiledScriptEntry{"kvl_Object_sprite_Step_0", reinterpret_cast<void*>(&StepBounce), nullptr}};

struct World {
  std::unique_ptr<GameData> data;
  int32_t count = 0;
  std::string error;

  bool Init() {
    if (!GR_D3D_Init(nullptr, kWidth, kHeight, 0)) return (error = "GR_D3D_Init", false);
    GR_Draw_InitCircleTables();
    g_CompiledScripts = kScripts.data();
    g_CompiledScriptCount = static_cast<int32_t>(kScripts.size());
    World_Install();
    // The 32x32 gradient of the reference (r = x/32, g = y/32, b = 0.5).
    CBitmap32 image(32, 32, 0);
    int32_t bytes = 0;
    uint32_t* px = image.GetData(&bytes);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) px[y * 32 + x] = 0xFF000000u | 128u << 16 | uint32_t(y * 8) << 8 | uint32_t(x * 8);
    auto* sprite = new CSprite();
    sprite->pages = {GR_Texture_CreateFromBitmap32(&image)};
    sprite->frameCount = 1;
    sprite->width = sprite->height = 32;
    sprite->ComputeCullRadius();
    const int32_t spr = Sprite_Add(sprite, "spr_gradient");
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
  void SetCount(int32_t n) {
    uint64_t seed = 1;
    auto random = [&seed] {
      seed = seed * 6364136223846793005ull + 1442695040888963407ull;
      return static_cast<float>((seed >> 40) & 0xFFFFFF) / 16777216.0f;
    };
    for (; count < n; ++count) {
      CInstance* i = Instance_Create(random() * kMaxX, random() * kMaxY, 0, 0, false);
      i->SetHSpeed(random() * 4 - 2);
      i->SetVSpeed(random() * 4 - 2);
    }
  }

  void Frame() {
    g_RenderStateManager.ForceApplyAll();
    Start_Frame();
    Run_Update();
    DrawRoom();
    UpdateActiveLists();
    End_Frame(false);
    glFinish();  // the renderer's context is current after its last call
  }
};

World g_world;

void BM_Spindrel(benchmark::State& state) {
  g_world.SetCount(static_cast<int32_t>(state.range(0)));
  for (int i = 0; i < 10; ++i) g_world.Frame();
  const int32_t calls = g_VertexBatchStats.drawCalls;
  g_world.Frame();
  state.counters["draw_calls"] = g_VertexBatchStats.drawCalls - calls;
  const double cpu = ProcessCpuMs();
  for (auto _ : state) g_world.Frame();
  state.counters["cpu_ms"] = (ProcessCpuMs() - cpu) / static_cast<double>(state.iterations());
  state.counters["sprites"] = static_cast<double>(state.range(0));
}

// The reference: LÖVE's mean frame time for N sprites over F frames, or -1.
double RunLove(int32_t n, int32_t frames) {
  const char* anchor = std::getenv("SPD_LOVE_SPRITES");
  const std::string dir = anchor != nullptr ? anchor : "/work/shared/anchors/love-sprites";
  const std::string command = "love " + dir + " " + std::to_string(n) + " " + std::to_string(frames) + " 2>/dev/null";
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return -1;
  char line[256];
  double ms = -1;
  while (std::fgets(line, sizeof line, p) != nullptr) {
    int sprites = 0, f = 0;
    double m = 0;
    if (std::sscanf(line, "sprites=%d frames=%d mean_frame_ms=%lf", &sprites, &f, &m) == 3) ms = m;
  }
  pclose(p);
  return ms;
}

// The ratio reporter, keeping our frame times in milliseconds by sprite count.
class Reporter : public bench_common::RatioReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    RatioReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration || r.error_occurred || r.iterations <= 0) continue;
      auto it = r.counters.find("sprites");
      if (it == r.counters.end()) continue;
      ms[static_cast<int32_t>(it->second.value)] =
          r.GetAdjustedRealTime() * 1e3 / benchmark::GetTimeUnitMultiplier(r.time_unit);
    }
  }
  std::map<int32_t, double> ms;
};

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
  auto* b = benchmark::RegisterBenchmark("BM_Spindrel", BM_Spindrel);
  b->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();
  if (!smoke) b->MinTime(3.0);
  Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (reporter.ms.count(10000) == 0) return 0;
  const double ours = reporter.ms[10000];
  std::printf("Spindrel, 10000 sprites: %.3f ms a frame\n", ours);
  if (reporter.ms.count(20000) != 0) std::printf("Spindrel, 20000 sprites: %.3f ms a frame\n", reporter.ms[20000]);
  if (smoke || std::getenv("SPD_BENCH_NO_REFERENCE") != nullptr) return 0;
  const int32_t frames = std::getenv("SPD_LOVE_FRAMES") != nullptr ? std::atoi(std::getenv("SPD_LOVE_FRAMES")) : 300;
  const double love = RunLove(10000, frames);
  if (love <= 0) {
    std::printf("LOVE reference not run (bench/roomdraw/setup.sh installs love)\n");
    return 0;
  }
  std::printf("LOVE 11.4, 10000 sprites: %.3f ms a frame\n", love);
  std::printf("ratio per sprite (LOVE / Spindrel, 10000 sprites): %.2fx\n", love / ours);
  return 0;
}
