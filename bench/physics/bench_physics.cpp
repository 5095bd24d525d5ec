// Physics against its references, measured in the same run:
// - a pile of 1,000 boxes falling onto a ground, stepped 600 game steps: the
//   room's world update (Box2D's step plus the engine's own work each step: the
//   contact stack, collision event dispatch, instance positions and angles)
//   against the same world stepped by Box2D alone (goal: at most 1.25x), and
//   against LÖVE 11.4's love.physics on the same scene with its bodies'
//   positions read back each step (bench/physics/setup.sh installs love; goal:
//   faster than LÖVE on the same scene). Each world steps one step of 1/60 s
//   per update, sleeping allowed, warm starting and continuous collision on
//   (Box2D's defaults; neither side changes them). The scene is the same only
//   at the same solver iterations, so the goal is judged there: ours 10
//   velocity and 10 position iterations (a new world's), and love.physics
//   stepped with world:update(dt, 10, 10). Its world:update(dt) defaults (8 and
//   3: a third of the position work) are printed beside, for information;
// - 10,000 particles in a block above a static box, stepped 120 times: our
//   particle system against a plain C++ uniform-grid step of the same particles
//   doing the same work (goal: within 1.5x).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Object/Object.h"
#include "DU_Vodire/Files/Physics/PhysicsFixture_Class.h"
#include "DU_Vodire/Files/Physics/PhysicsObject.h"
#include "DU_Vodire/Files/Physics/PhysicsWorld_Class.h"
#include "DU_Vodire/Platform/Instance.h"
#include "DU_Vodire/Win32/Clock.h"
#include "common/ratio_main.h"
#include "common/room_world.h"
#include "libs/particles/FluidParticles.h"

namespace {

constexpr int kBoxes = 1000;
constexpr int kColumns = 25;
int kSteps = 600;  // fewer in the smoke run
// Metres per room unit: a power of two, so that room units times the scale are
// exactly the metres the other worlds start from. A pile is chaotic: bodies a
// millionth of a metre apart at the start make piles that differ within a
// hundred steps and settle at different times, and the engine would be timed
// on another pile than its references.
constexpr float kScale = 1.0f / 16;
// The engine world's velocity and position iterations as a new world has them
// (set in main); Box2D alone steps with the same.
int g_Iterations = 10;

// Where box i starts, in metres (the same in every world).
b2Vec2 BoxStart(int i) {
  const int c = i % kColumns, r = i / kColumns;
  return b2Vec2(-12.5f + static_cast<float>(c) * 1.0f + static_cast<float>(r % 2) * 0.05f,
                19.0f - 1.0f - static_cast<float>(r) * 0.6f);
}

// ---------------------------------------------------------------- the engine


// A physics room of kBoxes + 1 instances; the ground and the boxes get their
// bodies from fixture definitions, as scripts bind them.
struct EngineScene {
  std::unique_ptr<GameData> data;
  EngineScene() {
    CObject* ground = Object_AddForTest(0, "oGround", -1);
    CObject* box = Object_AddForTest(1, "oBox", -1);
    ground->usesPhysics = box->usesPhysics = true;  // the collision pairs are kept for physics games
    Object_AddEventForTest(box, kEventCollision, 0, -1);
    Object_AddEventForTest(box, kEventCollision, 1, -1);
    Object_ResolveHierarchy();
    ObjectLists_Build();
    zrpack::RoomDesc room;
    room.name = "rPile";
    room.physics = true;
    room.gravityX = 0;
    room.gravityY = 10;
    room.pixToMeters = kScale;
    zrpack::RoomInstanceDesc g;
    g.objectIndex = 0;
    g.id = 100000;
    g.x = 0;
    g.y = static_cast<int32_t>(20 / kScale);
    room.instances.push_back(g);
    for (int i = 0; i < kBoxes; ++i) {
      zrpack::RoomInstanceDesc d;
      d.objectIndex = 1;
      d.id = 100001 + i;
      room.instances.push_back(d);
    }
    data = bench_common::StartWithRooms({room}, {0}, "the pile");
    // Box positions are not whole room units: place them exactly before binding.
    CPhysicsWorld* w = Physics_CurrentWorld();
    CPhysicsFixture groundDef, boxDef;
    groundDef.SetBoxShape(50, 0.5f);
    boxDef.SetBoxShape(0.25f, 0.25f);
    boxDef.def.density = 1;
    boxDef.def.friction = 0.5f;
    w->BindFixture(&groundDef, Instance_Find(100000), 0, 0, 0);
    for (int i = 0; i < kBoxes; ++i) {
      CInstance* inst = Instance_Find(100001 + i);
      inst->m_x = BoxStart(i).x / kScale;
      inst->m_y = BoxStart(i).y / kScale;
      w->BindFixture(&boxDef, inst, 0, 0, 0);
    }
  }
  ~EngineScene() { bench_common::FreeRoomWorld(); }
};

void BM_EngineWorldUpdate(benchmark::State& state) {
  g_GameClock.SetFPS(60);
  for (auto _ : state) {
    state.PauseTiming();
    auto scene = std::make_unique<EngineScene>();
    CPhysicsWorld* w = Physics_CurrentWorld();
    state.ResumeTiming();
    for (int s = 0; s < kSteps; ++s) w->Update(60, false);
    state.PauseTiming();
    benchmark::DoNotOptimize(Instance_Find(100001)->m_y);
    scene.reset();
    state.ResumeTiming();
  }
  state.SetLabel("per 600 steps");
}

// ---------------------------------------------------------------- Box2D alone

void BuildBox2DPile(b2World* world) {
  b2BodyDef gd;
  gd.position.Set(0, 20);
  b2PolygonShape groundShape;
  groundShape.SetAsBox(50, 0.5f);
  world->CreateBody(&gd)->CreateFixture(&groundShape, 0.0f);
  b2PolygonShape boxShape;
  boxShape.SetAsBox(0.25f, 0.25f);
  for (int i = 0; i < kBoxes; ++i) {
    b2BodyDef bd;
    bd.type = b2_dynamicBody;
    bd.position = BoxStart(i);
    b2FixtureDef fd;
    fd.shape = &boxShape;
    fd.density = 1;
    fd.friction = 0.5f;
    world->CreateBody(&bd)->CreateFixture(&fd);
  }
}

void BM_Box2DAlone(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto world = std::make_unique<b2World>(b2Vec2(0, 10));
    BuildBox2DPile(world.get());
    state.ResumeTiming();
    for (int s = 0; s < kSteps; ++s) world->Step(1.0f / 60, g_Iterations, g_Iterations);
    state.PauseTiming();
    benchmark::DoNotOptimize(world->GetBodyList()->GetPosition());
    world.reset();
    state.ResumeTiming();
  }
  state.SetLabel("per 600 steps");
}

// ---------------------------------------------------------------- particles

constexpr int kParticles = 10000;
int kParticleSteps = 120;
constexpr float kRadius = 0.05f;

struct ParticleScene {
  b2World world{b2Vec2(0, 10)};
  ParticleScene() {
    b2BodyDef bd;
    bd.position.Set(0, 10);
    b2PolygonShape box;
    box.SetAsBox(20, 0.5f);
    world.CreateBody(&bd)->CreateFixture(&box, 0.0f);
  }
  static b2Vec2 Start(int i) {
    const float stride = 0.75f * 2 * kRadius;
    return b2Vec2(-5 + static_cast<float>(i % 100) * stride, 9.4f - static_cast<float>(i / 100) * stride);
  }
};

void BM_ParticleSystem(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto scene = std::make_unique<ParticleScene>();
    fluid::ParticleSystem ps(&scene->world);
    ps.GetSettings().radius = kRadius;
    fluid::ParticleDef def;
    for (int i = 0; i < kParticles; ++i) {
      def.position = ParticleScene::Start(i);
      ps.CreateParticle(def);
    }
    state.ResumeTiming();
    for (int s = 0; s < kParticleSteps; ++s) ps.Step(1.0f / 60, scene->world.GetGravity());
    state.PauseTiming();
    benchmark::DoNotOptimize(ps.Positions()[0]);
    state.ResumeTiming();
  }
  state.SetLabel("per 120 steps");
}

// The reference: the same particles and forces in plain arrays, neighbours from a
// hashed uniform grid of linked cells, and the motion cast against the box by
// hand (the box is the scene's only fixture).
struct PlainParticles {
  std::vector<float> px, py, vx, vy, weight;
  std::vector<int> head, next;
  struct Pair {
    int a, b;
    float w, nx, ny;
  };
  std::vector<Pair> pairs;
  static constexpr int kCells = 1 << 16;

  void Step(float dt, float gx, float gy) {
    const int n = static_cast<int>(px.size());
    const float d = 2 * kRadius, inv = 1 / d;
    for (int i = 0; i < n; ++i) {
      vx[i] += dt * gx;
      vy[i] += dt * gy;
    }
    head.assign(kCells, -1);
    next.resize(static_cast<size_t>(n));
    const auto cell = [&](int cx, int cy) { return ((cx * 73856093) ^ (cy * 19349663)) & (kCells - 1); };
    for (int i = 0; i < n; ++i) {
      const int c = cell(static_cast<int>(std::floor(px[i] * inv)), static_cast<int>(std::floor(py[i] * inv)));
      next[i] = head[c];
      head[c] = i;
    }
    pairs.clear();
    for (int i = 0; i < n; ++i) {
      const int cx = static_cast<int>(std::floor(px[i] * inv)), cy = static_cast<int>(std::floor(py[i] * inv));
      for (int oy = -1; oy <= 1; ++oy)
        for (int ox = -1; ox <= 1; ++ox)
          for (int j = head[cell(cx + ox, cy + oy)]; j != -1; j = next[j]) {
            if (j <= i) continue;
            const float dx = px[j] - px[i], dy = py[j] - py[i];
            const float d2 = dx * dx + dy * dy;
            if (d2 >= d * d) continue;
            const float dist = std::sqrt(d2), k = dist > 0 ? 1 / dist : 0;
            pairs.push_back({i, j, 1 - dist * inv, dx * k, dy * k});
          }
    }
    weight.assign(static_cast<size_t>(n), 0);
    for (const Pair& p : pairs) {
      weight[p.a] += p.w;
      weight[p.b] += p.w;
    }
    const float cv = d / dt, ppw = 0.05f * cv * cv, vpp = dt / d;
    for (int i = 0; i < n; ++i) weight[i] = ppw * std::max(0.0f, std::min(weight[i], 5.0f) - 1.0f);
    for (const Pair& p : pairs) {
      const float f = vpp * p.w * (weight[p.a] + weight[p.b]);
      vx[p.a] -= f * p.nx;
      vy[p.a] -= f * p.ny;
      vx[p.b] += f * p.nx;
      vy[p.b] += f * p.ny;
    }
    for (const Pair& p : pairs) {
      const float vn = (vx[p.b] - vx[p.a]) * p.nx + (vy[p.b] - vy[p.a]) * p.ny;
      if (vn >= 0) continue;
      const float f = 0.5f * std::min(1.0f, p.w) * vn;
      vx[p.a] += f * p.nx;
      vy[p.a] += f * p.ny;
      vx[p.b] -= f * p.nx;
      vy[p.b] -= f * p.ny;
    }
    for (int i = 0; i < n; ++i) {
      const float v2 = vx[i] * vx[i] + vy[i] * vy[i];
      if (v2 > cv * cv) {
        const float k = cv / std::sqrt(v2);
        vx[i] *= k;
        vy[i] *= k;
      }
      // The box's top face at y = 9.5, from x = -20 to 20.
      const float ny = py[i] + dt * vy[i];
      if (py[i] <= 9.5f && ny > 9.5f && std::fabs(px[i]) <= 20) vy[i] = (9.5f - 0.005f - py[i]) / dt;
      px[i] += dt * vx[i];
      py[i] += dt * vy[i];
    }
  }
};

void BM_PlainParticles(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    PlainParticles p;
    for (int i = 0; i < kParticles; ++i) {
      const b2Vec2 s = ParticleScene::Start(i);
      p.px.push_back(s.x);
      p.py.push_back(s.y);
      p.vx.push_back(0);
      p.vy.push_back(0);
    }
    state.ResumeTiming();
    for (int s = 0; s < kParticleSteps; ++s) p.Step(1.0f / 60, 0, 10);
    state.PauseTiming();
    benchmark::DoNotOptimize(p.px[0]);
    state.ResumeTiming();
  }
  state.SetLabel("per 120 steps");
}

BENCHMARK(BM_EngineWorldUpdate)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Box2DAlone)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ParticleSystem)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PlainParticles)->Unit(benchmark::kMillisecond)->Iterations(5);

// love.physics on the same pile; the mean step in milliseconds, or -1. With
// iterations below 0 it steps with its own defaults.
double RunLove(int boxes, int steps, int iterations) {
  const char* dir = std::getenv("SPD_LOVE_PHYSICS");
  const std::string folder = dir != nullptr ? dir : SPD_LOVE_PHYSICS_DIR;
  // love shows its no-game screen (and waits for a window) when the folder has no script.
  if (FILE* script = std::fopen((folder + "/main.lua").c_str(), "r")) std::fclose(script);
  else return -1;
  const std::string command =
      "love " + folder + " " + std::to_string(boxes) + " " + std::to_string(steps) +
      (iterations >= 0 ? " " + std::to_string(iterations) + " " + std::to_string(iterations) : std::string()) +
      " 2>/dev/null";
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return -1;
  char line[256];
  double ms = -1;
  while (std::fgets(line, sizeof line, p) != nullptr) {
    const char* at = std::strstr(line, "mean_step_ms=");
    if (at != nullptr) ms = std::atof(at + 13);
  }
  pclose(p);
  return ms;
}


// The world update and Box2D alone on piles of their own, stepped by turns and
// each step timed: both sides see the same machine load. Returns the ratio of
// their total times.
double InterleavedRatio() {
  auto scene = std::make_unique<EngineScene>();
  CPhysicsWorld* w = Physics_CurrentWorld();
  auto world = std::make_unique<b2World>(b2Vec2(0, 10));
  BuildBox2DPile(world.get());
  double engine = 0, alone = 0;
  for (int s = 0; s < kSteps; ++s) {
    const auto t0 = std::chrono::steady_clock::now();
    w->Update(60, false);
    const auto t1 = std::chrono::steady_clock::now();
    world->Step(1.0f / 60, g_Iterations, g_Iterations);
    const auto t2 = std::chrono::steady_clock::now();
    engine += std::chrono::duration<double>(t1 - t0).count();
    alone += std::chrono::duration<double>(t2 - t1).count();
  }
  return engine / alone;
}

// The largest distance between a body of the engine's pile and its twin in
// Box2D's after kSteps: 0 when the engine is timed on the same pile.
float PileDifference() {
  auto scene = std::make_unique<EngineScene>();
  CPhysicsWorld* w = Physics_CurrentWorld();
  auto world = std::make_unique<b2World>(b2Vec2(0, 10));
  BuildBox2DPile(world.get());
  for (int s = 0; s < kSteps; ++s) {
    w->Update(60, false);
    world->Step(1.0f / 60, g_Iterations, g_Iterations);
  }
  float most = 0;
  const b2Body* a = w->world->GetBodyList();
  const b2Body* b = world->GetBodyList();
  for (; a != nullptr && b != nullptr; a = a->GetNext(), b = b->GetNext())
    most = std::max({most, (a->GetPosition() - b->GetPosition()).Length(), std::fabs(a->GetAngle() - b->GetAngle())});
  return a == nullptr && b == nullptr ? most : INFINITY;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("SPD_BENCH_SMOKE") != nullptr) {
    kSteps = 30;
    kParticleSteps = 5;
  }
  g_Iterations = CPhysicsWorld(kScale, 60).iterations;
  bench_common::RatioReporter reporter;
  if (!bench_common::RunWithRatios(&argc, argv, &reporter)) return 1;
  bench_common::PrintRatio(reporter, "BM_EngineWorldUpdate/iterations:5", "BM_Box2DAlone/iterations:5",
                           "goal: at most 1.25");
  bench_common::PrintRatio(reporter, "BM_ParticleSystem/iterations:5", "BM_PlainParticles/iterations:5",
                           "goal: at most 1.5");
  if (std::getenv("SPD_BENCH_SMOKE") != nullptr) return 0;
  std::printf("Engine pile against Box2D's after %d steps: largest difference %g m\n", kSteps, PileDifference());
  // Rounds of LOVE, our update and Box2D alone, each on a fresh pile and timed
  // the way the LOVE script times its own; medians of the rounds.
  constexpr int kRounds = 5;
  std::vector<double> love, loveSame, ours, alone, turns, oursToLove, oursToLoveSame, aloneToLoveSame;
  for (int r = 0; r < kRounds; ++r) {
    const double l = RunLove(kBoxes, kSteps, -1);
    const double ls = RunLove(kBoxes, kSteps, g_Iterations);
    if (l > 0) love.push_back(l);
    if (ls > 0) loveSame.push_back(ls);
    {
      auto scene = std::make_unique<EngineScene>();
      CPhysicsWorld* w = Physics_CurrentWorld();
      const auto t0 = std::chrono::steady_clock::now();
      for (int s = 0; s < kSteps; ++s) w->Update(60, false);
      ours.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / kSteps);
    }
    {
      auto world = std::make_unique<b2World>(b2Vec2(0, 10));
      BuildBox2DPile(world.get());
      const auto t0 = std::chrono::steady_clock::now();
      for (int s = 0; s < kSteps; ++s) world->Step(1.0f / 60, g_Iterations, g_Iterations);
      alone.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / kSteps);
    }
    turns.push_back(InterleavedRatio());
    if (l > 0) oursToLove.push_back(ours.back() / l);
    if (ls > 0) {
      oursToLoveSame.push_back(ours.back() / ls);
      aloneToLoveSame.push_back(alone.back() / ls);
    }
    std::printf("round %d: LOVE %.4f (its defaults), %.4f (%d/%d iterations), Spindrel %.4f, Box2D alone %.4f ms a step; "
                "stepped by turns Spindrel / Box2D %.3f\n",
                r + 1, l, ls, g_Iterations, g_Iterations, ours.back(), alone.back(), turns.back());
  }
  std::printf("Spindrel world update, %d boxes, %d velocity and position iterations (its default): %.4f ms a step "
              "(median of %d)\n",
              kBoxes, g_Iterations, Median(ours), kRounds);
  std::printf("Debian's Box2D alone, %d boxes, the same iterations: %.4f ms a step\n", kBoxes, Median(alone));
  std::printf("Stepped by turns, Spindrel / Box2D alone = %.3f (goal: at most 1.25)\n", Median(turns));
  if (love.empty() || loveSame.empty()) {
    std::printf("LOVE reference not run (bench/physics/setup.sh installs love)\n");
    return 0;
  }
  std::printf("LOVE 11.4 love.physics, %d boxes, positions read back: %.4f ms a step as world:update(dt) steps (its "
              "defaults, 8 velocity and 3 position iterations); %.4f ms at %d/%d iterations\n",
              kBoxes, Median(love), Median(loveSame), g_Iterations, g_Iterations);
  std::printf("Spindrel / LOVE at the same iterations = %.2f (median of the rounds' ratios; goal: below 1); Box2D alone "
              "/ LOVE at the same iterations = %.2f\n",
              Median(oursToLoveSame), Median(aloneToLoveSame));
  std::printf("Spindrel / LOVE with LOVE at its default 8/3 iterations (less solver work a step) = %.2f, for "
              "information\n",
              Median(oursToLove));
  return 0;
}
