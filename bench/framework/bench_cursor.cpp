// The framework's per-frame cost on the main thread outside the game controller:
// the cursor's step (stick mode on the hub, with its two overlap queries, and
// mouse mode with the confinement rule), its Draw GUI End in a menu room (three
// part pictures and the cursor, on the null GPU), the GUI twin's step, the three
// camera conversions, and the pseudo-3D depth of 200 instances on a turned view.
// The real game runs under the test harness; the events and scripts are called
// as the runner calls them. The reference is the same arithmetic in plain C++ on
// doubles, measured in the same run; the framework frame is one cursor step and
// draw, one twin step and 200 depths.
//
//   cmake --build build/test --target bench_framework_cursor
//   build/test/bench_framework_cursor
//
// Goal: the framework frame plus the controller's step (bench_framework_control)
// under 0.5 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "bench/common/heap_counter.h"
#include "bench/common/ratio_main.h"
#include "game/link/GameLink.h"
#include "tests/game/harness/GameHarness.h"

namespace {

using game_test::GameHarness;
using game_test::Value;

constexpr int kRmMap = 6, kRmCredits = 15;
constexpr int kDepthInstances = 200;

struct World {
  GameHarness game;
  CInstance* mouse = nullptr;
  CInstance* twin = nullptr;
  std::vector<CInstance*> scenery;
  Value camera;
};
World* g_world = nullptr;

Value Text(const char* text) { return Value(text); }

// The game on the hub with the cursor, its twin, the input controller and the
// hub's nodes active (nothing else runs: the events are called directly), and
// 200 upright things on the view turned by the game's starting angle.
World* Boot() {
  if (g_world != nullptr) return g_world->mouse != nullptr ? g_world : nullptr;
  g_world = new World();
  GameHarness& game = g_world->game;
  game_test::HarnessOptions options;
  options.audio = false;
  if (!game.Start(options)) {
    std::fprintf(stderr, "the game did not start: %s\n", game.Error().c_str());
    return nullptr;
  }
  game.Call("room_goto", {kRmMap});
  if (!game.RunUntilRoom(kRmMap, 30)) return nullptr;
  game.Call("instance_deactivate_all", {Value::Bool(false)});
  for (const char* object : {"objMouse", "objGUIMouseClone", "objInputController", "objMAPNodeParent"})
    game.Call("instance_activate_object", {game.Object(object)});
  g_world->mouse = game.Find("objMouse");
  g_world->twin = game.Find("objGUIMouseClone");
  g_world->camera = game.Call("view_get_camera", {0});
  game.Call("camera_set_view_angle", {g_world->camera, 339});
  game.SetGlobal("Deadzone", 0.22);
  game.SetGlobal("ControllerSpeed", 1);
  game.SetGlobal("FPSTarget", 60);
  game.SetGlobal("FrameProgress", 0);
  game.SetGlobal("TextureFilter", 1);
  game.SetGlobal("ActivePart", game.Call("json_parse", {Text("[{\"sprite\":12},{\"sprite\":13},{\"sprite\":14}]")}));
  game.PadAxis(0, 0.7);
  game.PadAxis(1, -0.4);
  game.Step(1);
  std::mt19937 random(3);
  std::uniform_real_distribution<double> coord(0, 3840);
  for (int i = 0; i < kDepthInstances; ++i)
    g_world->scenery.push_back(game.Create(game.Object("objShadowBake_PARENT"), coord(random), coord(random), 0));
  return g_world->mouse != nullptr && g_world->twin != nullptr ? g_world : nullptr;
}

void SetMode(World& w, bool stick) {
  w.game.SetVar(w.game.Find("objInputController"), "usingController", Value::Bool(stick));
}

// Heap calls per iteration, as a counter.
struct HeapCount {
  int64_t before = bench_common::g_HeapCalls.load();
  void Report(benchmark::State& state) const {
    state.counters["heap_calls"] = benchmark::Counter(static_cast<double>(bench_common::g_HeapCalls.load() - before),
                                                      benchmark::Counter::kAvgIterations);
  }
};

void CursorStep(World& w) { kvl_Object_objMouse_Step_0(w.mouse, w.mouse); }
void CursorDraw(World& w) { kvl_Object_objMouse_Draw_75(w.mouse, w.mouse); }
void TwinStep(World& w) { kvl_Object_objGUIMouseClone_Step_0(w.twin, w.twin); }
void Depths(World& w) {
  RValue* args[] = {&w.camera.v};
  for (CInstance* i : w.scenery) {
    RValue result;
    RValue_SetUndefined(&result);
    kvl_Script_set_depth_relative_to_view(i, i, result, 1, args);
    RValue_Free(&result);
  }
}

#define BOOT_OR_SKIP(w)                             \
  World* w = Boot();                                \
  if (w == nullptr) {                               \
    state.SkipWithError("the game did not start"); \
    return;                                         \
  }

void BM_ours_cursor_step_stick(benchmark::State& state) {
  BOOT_OR_SKIP(w);
  SetMode(*w, true);
  HeapCount heap;
  for (auto _ : state) CursorStep(*w);
  heap.Report(state);
}

void BM_ours_cursor_step_mouse(benchmark::State& state) {
  BOOT_OR_SKIP(w);
  SetMode(*w, false);
  HeapCount heap;
  for (auto _ : state) CursorStep(*w);
  heap.Report(state);
  SetMode(*w, true);
}

void BM_ours_cursor_draw_menu(benchmark::State& state) {
  BOOT_OR_SKIP(w);
  HeapCount heap;
  for (auto _ : state) CursorDraw(*w);
  heap.Report(state);
}

void BM_ours_gui_twin_step(benchmark::State& state) {
  BOOT_OR_SKIP(w);
  HeapCount heap;
  for (auto _ : state) TwinStep(*w);
  heap.Report(state);
}

void BM_ours_camera_conversions(benchmark::State& state) {
  BOOT_OR_SKIP(w);
  RValue px, py;
  RValue_FromReal(&px, 1234.5);
  RValue_FromReal(&py, 987.25);
  RValue* args[] = {&px, &py, &w->camera.v};
  HeapCount heap;
  for (auto _ : state) {
    RValue r;
    RValue_SetUndefined(&r);
    kvl_Script_world_to_camera_space(w->mouse, w->mouse, r, 3, args);
    kvl_Script_camera_to_world_space(w->mouse, w->mouse, r, 3, args);
    kvl_Script_world_to_gui_space(w->mouse, w->mouse, r, 3, args);
    RValue_Free(&r);
  }
  heap.Report(state);
}

void BM_ours_depth_200(benchmark::State& state) {
  BOOT_OR_SKIP(w);
  HeapCount heap;
  for (auto _ : state) Depths(*w);
  heap.Report(state);
}

// One frame of the framework outside the controller: cursor step and draw, the
// twin's step, 200 depths.
void BM_ours_framework_frame(benchmark::State& state) {
  BOOT_OR_SKIP(w);
  SetMode(*w, true);
  HeapCount heap;
  for (auto _ : state) {
    CursorStep(*w);
    TwinStep(*w);
    Depths(*w);
    CursorDraw(*w);
  }
  heap.Report(state);
}

// --- the same arithmetic in plain C++ -------------------------------------------------------

struct View {
  double x = 960, y = 1380, w = 1920, h = 1080, angle = 339;
};
struct Cursor {
  double x = 1920, y = 1920, cursorX = 0, cursorY = 0, hsp = 0, vsp = 0, lx = 0, ly = 0, angle = 0;
};
struct Thing {
  double x, y, depth;
};

double Deg(double a) { return a * M_PI / 180; }
void ToWorld(const View& v, double qx, double qy, double* wx, double* wy) {
  const double c = std::cos(Deg(v.angle)), s = std::sin(Deg(v.angle));
  *wx = v.x + v.w / 2 + qx * c - qy * s;
  *wy = v.y + v.h / 2 + qx * s + qy * c;
}
void ToGui(const View& v, double px, double py, double* gx, double* gy) {
  const double dx = px - (v.x + v.w / 2), dy = py - (v.y + v.h / 2);
  const double c = std::cos(Deg(-v.angle)), s = std::sin(Deg(-v.angle));
  *gx = (dx * c - dy * s + v.w * 0.5) * (1920 / v.w);
  *gy = (dx * s + dy * c + v.h * 0.5) * (1080 / v.h);
}

void ReferenceCursorStep(const View& v, Cursor& c, double a, double b) {
  if (std::fabs(a) < 0.22) a = 0;
  if (std::fabs(b) < 0.22) b = 0;
  const double accel = 6, maxSpd = 80, yOffset = v.h / v.w * 1.77;
  c.hsp = std::clamp(c.hsp + a * accel, -maxSpd, maxSpd) * 0.75;
  c.vsp = std::clamp(c.vsp + b * accel, -maxSpd, maxSpd) * 0.75;
  c.cursorX = std::clamp(c.cursorX + c.hsp, -v.w * 0.5, v.w * 0.5);
  c.cursorY = std::clamp(c.cursorY + c.vsp * yOffset, -v.h * 0.5, v.h * 0.5);
  ToWorld(v, c.cursorX, c.cursorY, &c.x, &c.y);
  c.x = std::clamp(c.x, 0.0, 3840.0);
  c.y = std::clamp(c.y, 0.0, 3840.0);
  c.angle -= 2;
}

void ReferenceFrame(const View& v, Cursor& c, std::vector<Thing>& things, double* twin) {
  ReferenceCursorStep(v, c, 0.7, -0.4);
  ToGui(v, c.x, c.y, &twin[0], &twin[1]);
  const double t = -Deg(v.angle);
  for (Thing& i : things)
    i.depth = -((i.x - (v.x + v.w * 0.5)) * std::sin(t) + (i.y - (v.y + v.h * 0.5)) * std::cos(t) + v.h * 0.5);
  double gx, gy;
  ToGui(v, c.x, c.y, &gx, &gy);
  c.lx += (gx - c.lx) / 1.2;
  c.ly += (gy - c.ly) / 1.2;
}

void BM_reference_framework_frame(benchmark::State& state) {
  View v;
  Cursor c;
  std::vector<Thing> things;
  std::mt19937 random(3);
  std::uniform_real_distribution<double> coord(0, 3840);
  for (int i = 0; i < kDepthInstances; ++i) things.push_back({coord(random), coord(random), 0});
  double twin[2];
  for (auto _ : state) {
    benchmark::DoNotOptimize(v);
    ReferenceFrame(v, c, things, twin);
    benchmark::DoNotOptimize(things.data());
    benchmark::DoNotOptimize(twin);
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_ours_cursor_step_stick)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ours_cursor_step_mouse)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ours_cursor_draw_menu)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ours_gui_twin_step)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ours_camera_conversions)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ours_depth_200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ours_framework_frame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_reference_framework_frame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  bench_common::RatioReporter reporter;
  if (!bench_common::RunWithRatios(&argc, argv, &reporter)) return 1;
  bench_common::PrintRatio(reporter, "BM_ours_framework_frame", "BM_reference_framework_frame",
                           "goal: with the controller's step under 0.5 ms a frame");
  if (g_world != nullptr) g_world->game.Stop();
  return 0;
}
