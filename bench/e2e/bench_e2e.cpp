// The game's frame budget as a player meets it, on SDL's offscreen driver
// (llvmpipe) at 1280x720 and 1920x1080: whole frames (input, step, room draw,
// present) run by the game harness at a fixed frame time, in
//   BM_Frame/menu_*     the main menu (rings, buttons, the meta bar)
//   BM_Frame/hub_*      the hub with its camera turning (every piece re-sorted)
//   BM_Frame/shop_*     the shop's page open over the hub, an offer under the cursor
//   BM_Frame/battle_*   a battle of two computer-steered tops with power-ups,
//                       auras, three bollards, trails and sparks
//   BM_Frame/empty_*    the reference in the same run: the runner's own frame
//                       of the room with every instance destroyed (run last)
// Real time is the frame time; CPU time is the main thread's (llvmpipe's own
// threads are not in it); process_cpu_ms is every thread's CPU a frame (the
// battle's between-match set-up included). A LÖVE 11.4 empty frame of each size
// is measured too when `love` is installed (bench/e2e/setup.sh), and the start-up from launching
// the program to its main loop, and on to the main menu.
//
//   cmake --build build/test --target bench_e2e
//   build/test/bench_e2e
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/common/ratio_main.h"
#include "drivers/gpu/gpu.h"
#include "tests/game/battle/BattleRig.h"

namespace {

using battle_test::BattleRig;
using battle_test::BattleSetup;

constexpr int kRmMainMenu = 4, kRmMap = 6, kRmArena = 7, kRmLanguage = 14;

enum Scene { kEmpty, kMenu, kHub, kShop, kBattle };

BattleRig* g_rig = nullptr;
uint32_t g_seed = 1;
int g_width = 0;

game_test::GameHarness& Game() { return g_rig->game_; }

bool Boot() {
  if (g_rig != nullptr) return Game().ScriptErrors().empty();
  g_rig = new BattleRig();
  game_test::HarnessOptions o;
  // SPD_BENCH_E2E_NULL: the null GPU instead, so the figures are the game's and
  // the runner's CPU alone (what is left on the main thread with a real GPU).
  o.video = std::getenv("SPD_BENCH_E2E_NULL") == nullptr;
  o.audio = false;
  if (!Game().Start(o)) {
    std::fprintf(stderr, "the game did not start: %s\n", Game().Error().c_str());
    return false;
  }
  return Game().RunUntilRoom(kRmLanguage, 10);
}

void Size(int width, int height) {
  if (g_width == width) return;
  Game().Call("window_set_size", {width, height});
  Game().Step(2);
  g_width = width;
}

void NewBattle() {
  Game().Call("instance_destroy", {g_rig->Obj("objArenaBollard")});
  BattleSetup s;
  s.powerUps = true;
  s.playerBuild = 66 + g_seed % 14;
  s.oppBuild = 66 + (g_seed * 5) % 14;
  g_rig->StartBattle(s, g_seed++);
  const double ring[3][2] = {{-300, -250}, {300, -250}, {0, 350}};
  for (const auto& p : ring) {
    CInstance* b = Game().Create(g_rig->Obj("objArenaBollard"), battle_test::kCentreX + p[0],
                                 battle_test::kCentreY + p[1], "Instances");
    g_rig->Obstacle(b, 99, 0.8);
  }
  std::vector<CInstance*> tops = g_rig->opponents_;
  tops.push_back(g_rig->player_);
  for (CInstance* t : tops) {
    CInstance* a = Game().Create(g_rig->Obj("objBladeAura"), Game().VarReal(t, "x"), Game().VarReal(t, "y"),
                                 "Instances");
    g_rig->Set(a, "target", BattleRig::Id(t));
    g_rig->Set(a, "timer_destroy", 999);
    g_rig->Set(a, "xscale", 2);
    g_rig->Set(a, "yscale", 2);
  }
  Game().Step(90);  // launched, moving, trails and sparks under way
}

bool Enter(Scene scene) {
  game_test::GameHarness& g = Game();
  // The shop scene leaves its page open; a player closes it before going
  // anywhere else. Left open, it freezes every room after it under the pause
  // blur: the battle and the larger menu were timed as a still picture
  // blurred each frame.
  if (scene != kShop) g.SetGlobal("MenuNum", 0);
  switch (scene) {
    case kEmpty:
      // Every instance gone, the persistent controllers too: the runner's own
      // frame of a room with nothing in it (measured last, nothing comes after).
      if (g.Room() != kRmMainMenu) {
        g.Call("room_goto", {kRmMainMenu});
        if (!g.RunUntilRoom(kRmMainMenu, 10)) return false;
      }
      g.Call("instance_destroy", {-3});
      g.Step(2);
      break;
    case kMenu:
      g.Call("room_goto", {kRmMainMenu});
      if (!g.RunUntilRoom(kRmMainMenu, 10)) return false;
      g.Step(60);
      break;
    case kHub:
    case kShop:
      g.Call("new_run_resets");
      g.SetGlobal("RunNumber", 2);
      g.SetGlobal("Time_Day", 3);
      g.SetGlobal("Time_Period", 1);
      g.SetGlobal("Time_Total_Period", 8);
      g.SetGlobal("Funds", 100);
      g.Call("room_goto", {kRmMap});
      if (!g.RunUntilRoom(kRmMap, 10)) return false;
      // The cursor in the left turning zone: the view turns every frame.
      g.MouseMove(g_width / 20, 300);
      g.Step(120);
      if (scene == kShop) {
        // The shop's page over the hub, opened as its node's click opens it;
        // the cursor over the middle offer (its texts in the text box).
        CInstance* shop = g.Find("objMAP_Shop");
        if (shop == nullptr) return false;
        g.Call("event_user", {1}, shop);
        g.MouseMove(g_width * 860 / 1920, g_width * 380 / 1920);
        g.Step(90);
        if (g.GlobalReal("MenuNum") != 1) return false;
      }
      break;
    case kBattle:
      g.Call("room_goto", {kRmArena});
      if (!g.RunUntilRoom(kRmArena, 10)) return false;
      NewBattle();
      break;
  }
  // Only the shop's own page may hold the game still (the empty room has
  // nothing left that reads it).
  if (scene != kShop && scene != kEmpty && g.GlobalReal("Inactive") > 0) return false;
  return g.ScriptErrors().empty();
}

// SPD_BENCH_E2E_SKIP, for finding what a frame's parts cost (never in the
// game): a comma-separated list of objects ("objSpectator") and layers
// ("layer:Crowd") that are not drawn while the scenes are measured. The objects'
// instances are made invisible before every frame (their children's too), the
// layers hidden; both still step.
struct Skips {
  std::vector<int> objects;
  std::vector<std::string> layers;
};
Skips ReadSkips() {
  Skips k;
  const char* env = std::getenv("SPD_BENCH_E2E_SKIP");
  std::string list = env != nullptr ? env : "";
  for (size_t at = 0; at < list.size();) {
    size_t end = list.find(',', at);
    if (end == std::string::npos) end = list.size();
    const std::string name = list.substr(at, end - at);
    at = end + 1;
    if (name.rfind("layer:", 0) == 0) {
      k.layers.push_back(name.substr(6));
    } else if (!name.empty()) {
      const int object = Game().Object(name);
      if (object < 0) std::fprintf(stderr, "SPD_BENCH_E2E_SKIP: no object %s\n", name.c_str());
      else k.objects.push_back(object);
    }
  }
  return k;
}
void ApplySkips(const Skips& k) {
  for (const int object : k.objects)
    for (CInstance* i : Game().All(object)) Game().SetVar(i, "visible", game_test::Value::Bool(false));
  for (const std::string& layer : k.layers) {
    const game_test::Value id = Game().Call("layer_get_id", {layer});
    if (id.Real() >= 0) Game().Call("layer_set_visible", {id, game_test::Value::Bool(false)});
  }
}

// User and system CPU of every thread of the process so far, in ms.
double ProcessCpuMs() {
  struct rusage r;
  getrusage(RUSAGE_SELF, &r);
  return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1e3 + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e3;
}

void BM_Frame(benchmark::State& state, Scene scene, int width, int height) {
  if (!Boot()) {
    state.SkipWithError("the game did not start");
    return;
  }
  Size(width, height);
  if (!Enter(scene)) {
    state.SkipWithError(Game().ScriptErrors().empty() ? "the scene did not open" : Game().ScriptErrors().front().c_str());
    return;
  }
  int inBattle = 0;
  const Skips skips = ReadSkips();
  ApplySkips(skips);
  // SPD_BENCH_E2E_COUNT: the rasteriser's work a frame as counters (counting
  // waits for the GPU once a frame: the times are then not the game's).
  const bool count = std::getenv("SPD_BENCH_E2E_COUNT") != nullptr;
  if (count) gpu::SetDrawCounting(true);
  const gpu::DrawCounts counts0 = gpu::GetDrawCounts();
  const double cpu0 = ProcessCpuMs();
  for (auto _ : state) {
    if (!skips.objects.empty() || !skips.layers.empty()) {
      state.PauseTiming();
      ApplySkips(skips);
      state.ResumeTiming();
    }
    // A game that has ended steps no frame: its "frames" would time nothing.
    if (Game().Step(1) != 1) {
      const auto& console = Game().Console();
      const std::string last = console.empty() ? std::string("the game ended") : "the game ended: " + console.back();
      state.SkipWithError(last.c_str());
      break;
    }
    if (scene == kBattle && (++inBattle > 3000 || g_rig->Judge() != 0 || g_rig->matchTime_ <= 0)) {
      state.PauseTiming();
      NewBattle();
      inBattle = 0;
      state.ResumeTiming();
    }
  }
  // The whole process's CPU a frame, llvmpipe's threads included: the work the
  // frame costs, steadier than its wall time on a machine shared with others.
  if (state.iterations() > 0) state.counters["process_cpu_ms"] = (ProcessCpuMs() - cpu0) / state.iterations();
  state.counters["instances"] = Game().Call("instance_number", {-3}).Real();
  if (count && state.iterations() > 0) {
    const gpu::DrawCounts c = gpu::GetDrawCounts();
    gpu::SetDrawCounting(false);
    const double n = double(state.iterations());
    state.counters["draws"] = double(c.draws - counts0.draws) / n;
    state.counters["triangles"] = double(c.triangles - counts0.triangles) / n;
    state.counters["fragments"] = double(c.fragments - counts0.fragments) / n;
    state.counters["target_switches"] = double(c.targetSwitches - counts0.targetSwitches) / n;
    state.counters["clears"] = double(c.clears - counts0.clears) / n;
    state.counters["copies"] = double(c.copies - counts0.copies) / n;
    state.counters["presents"] = double(c.presents - counts0.presents) / n;
  }
  if (!Game().ScriptErrors().empty()) state.SkipWithError(Game().ScriptErrors().front().c_str());
}

BENCHMARK_CAPTURE(BM_Frame, menu_1280x720, kMenu, 1280, 720)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Frame, hub_1280x720, kHub, 1280, 720)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Frame, shop_1280x720, kShop, 1280, 720)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Frame, battle_1280x720, kBattle, 1280, 720)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Frame, menu_1920x1080, kMenu, 1920, 1080)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Frame, hub_1920x1080, kHub, 1920, 1080)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Frame, shop_1920x1080, kShop, 1920, 1080)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Frame, battle_1920x1080, kBattle, 1920, 1080)->Unit(benchmark::kMillisecond)->UseRealTime();
// The references, after every scene: they leave the game with no instance.
BENCHMARK_CAPTURE(BM_Frame, empty_1280x720, kEmpty, 1280, 720)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Frame, empty_1920x1080, kEmpty, 1920, 1080)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---------------------------------------------------------------- outside the game

// LÖVE's empty frame of the size, in ms, or -1 when love is not installed.
double LoveEmptyFrame(int width, int height) {
  const std::string command = "love " SPD_BENCH_E2E_DIR "/love_empty " + std::to_string(width) + " " +
                              std::to_string(height) + " 300 2>/dev/null";
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return -1;
  char line[256];
  double ms = -1;
  while (std::fgets(line, sizeof line, p) != nullptr) {
    int w = 0, h = 0, f = 0;
    double m = 0;
    if (std::sscanf(line, "width=%d height=%d frames=%d mean_frame_ms=%lf", &w, &h, &f, &m) == 4) ms = m;
  }
  pclose(p);
  return ms;
}

// Seconds from launching the program (a process of its own, offscreen, no sound
// device) to its main loop's first frame, read from its console; -1 on failure.
double LaunchToMainLoop(const std::string& saveArea) {
  int out[2];
  if (pipe(out) != 0) return -1;
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(out[1], 2);
    close(out[0]);
    setenv("XDG_DATA_HOME", saveArea.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    execl(SPD_PROGRAM_PATH, "Spindrel", "-game", SPD_GAME_DIR "/data.win", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  FILE* in = fdopen(out[0], "r");
  char line[512];
  double seconds = -1;
  while (std::fgets(line, sizeof line, in) != nullptr) {
    if (std::string(line).find("Entering main loop.") != std::string::npos) {
      seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      break;
    }
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  fclose(in);
  return seconds;
}

void StartUp() {
  const std::string area = (std::filesystem::temp_directory_path() / ("spd_bench_e2e_" + std::to_string(getpid()))).string();
  std::vector<double> first, later;
  for (int i = 0; i < 5; ++i) {
    std::filesystem::remove_all(area);
    std::filesystem::create_directories(area);
    first.push_back(LaunchToMainLoop(area));  // a first start: no save file
    later.push_back(LaunchToMainLoop(area));  // with the save file the first wrote
  }
  std::filesystem::remove_all(area);
  std::sort(first.begin(), first.end());
  std::sort(later.begin(), later.end());
  std::printf("start-up, launch to the main loop (median of 5): first start %.3f s, later starts %.3f s\n",
              first[2], later[2]);
  // On to the main menu: a returning player's start (the save file says the
  // language was chosen) shows the splash logos first; the frames until the
  // menu at 60 a second, waited out or clicked away.
  auto framesToMenu = [&](bool click) {
    std::filesystem::remove_all(area);
    std::filesystem::create_directories(area + "/Spindrel");
    std::FILE* f = std::fopen((area + "/Spindrel/Spind.save").c_str(), "w");
    if (f == nullptr) return -1;
    std::fputs("[Settings]\nglobal.FirstBoot=0.000000\n", f);
    std::fclose(f);
    game_test::GameHarness g;
    game_test::HarnessOptions o;
    o.audio = false;
    o.saveDir = area;
    if (!g.Start(o)) return -1;
    int frames = 0;
    while (g.Room() != kRmMainMenu && frames < 3000) {
      if (click) g.MouseButton(1, frames % 6 == 5);
      g.Step(1);
      ++frames;
    }
    g.Stop();
    std::filesystem::remove_all(area);
    return frames;
  };
  const int waited = framesToMenu(false), clicked = framesToMenu(true);
  std::printf("start-up, then to the main menu: %d frames (%.2f s) waiting out the logos, %d frames (%.2f s) "
              "clicking them away\n", waited, waited / 60.0, clicked, clicked / 60.0);
  const int frames = clicked;
  std::printf("start-up, launch to the main menu with the logos clicked away: %.2f s (goal 2 s)\n",
              later[2] + frames / 60.0);
}

}  // namespace

int main(int argc, char** argv) {
  // Two seconds a figure unless the command line says otherwise (the suite's
  // smoke run does, and skips the outside references).
  const bool smoke = std::getenv("SPD_BENCH_SMOKE") != nullptr;
  std::vector<char*> args(argv, argv + argc);
  std::string minTime = "--benchmark_min_time=2";
  bool timeGiven = false;
  for (int i = 1; i < argc; ++i) timeGiven |= std::string(argv[i]).rfind("--benchmark_min_time", 0) == 0;
  if (!timeGiven) args.insert(args.begin() + 1, minTime.data());
  int n = static_cast<int>(args.size());
  bench_common::RatioReporter reporter;
  if (!bench_common::RunWithRatios(&n, args.data(), &reporter)) return 1;
  for (const char* size : {"1280x720", "1920x1080"}) {
    for (const char* scene : {"menu", "hub", "shop", "battle"}) {
      const std::string a = std::string("BM_Frame/") + scene + "_" + size + "/real_time";
      const std::string b = std::string("BM_Frame/empty_") + size + "/real_time";
      bench_common::PrintRatio(reporter, a.c_str(), b.c_str(), "a frame of the scene against the runner's empty frame");
    }
  }
  delete g_rig;
  g_rig = nullptr;
  if (!smoke) {
    for (auto [w, h] : {std::pair{1280, 720}, std::pair{1920, 1080}}) {
      const double love = LoveEmptyFrame(w, h);
      if (love < 0) {
        std::printf("LOVE reference not run (bench/e2e/setup.sh installs love)\n");
        break;
      }
      std::printf("LOVE 11.4, empty frame %dx%d: %.3f ms\n", w, h, love);
    }
    StartUp();
  }
  return 0;
}
