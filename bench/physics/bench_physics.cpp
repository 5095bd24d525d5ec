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
//   3: a third of the position work) are printed beside, for information.
//   The comparison with LÖVE runs its pile in a process of its own that steps
//   on request: every pile of each side is stepped in short runs of steps by
//   turns (LÖVE, ours, Box2D alone, LÖVE at its defaults, the order turning
//   each run), both processes pinned to the same processor, so that every side
//   sees the same machine at the same point of its pile. Each pile gives one
//   ratio of the sides' total processor times (wall-clock ratios printed
//   beside); the goal is judged on the median of the piles' ratios, printed
//   with their spread;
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
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include "DU_Vodire/Files/Object/Motion.h"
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
    for (int s = 0; s < kSteps; ++s) Motion_PhysicsUpdate(w, 60, false);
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

// A love.physics pile in a process of its own (bench/physics/love/main.lua in
// its serving mode), built and stepped on request.
class LovePile {
 public:
  // Starts love with n boxes; iterations below 0: world:update(dt) with its own
  // defaults. False when love or the script is missing.
  bool Start(int boxes, int iterations) {
    const char* dir = std::getenv("SPD_LOVE_PHYSICS");
    const std::string folder = dir != nullptr ? dir : SPD_LOVE_PHYSICS_DIR;
    // love shows its no-game screen (and waits for a window) when the folder has no script.
    if (FILE* script = std::fopen((folder + "/main.lua").c_str(), "r")) std::fclose(script);
    else return false;
    int in[2], out[2];
    if (pipe(in) != 0) return false;
    if (pipe(out) != 0) {
      close(in[0]);
      close(in[1]);
      return false;
    }
    const std::string n = std::to_string(boxes), it = std::to_string(iterations);
    m_pid = fork();
    if (m_pid == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      const int null = open("/dev/null", O_WRONLY);
      if (null >= 0) dup2(null, 2);
      for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
      if (iterations >= 0)
        execlp("love", "love", folder.c_str(), "serve", n.c_str(), it.c_str(), it.c_str(), static_cast<char*>(nullptr));
      else
        execlp("love", "love", folder.c_str(), "serve", n.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    if (m_pid < 0) {
      close(in[1]);
      close(out[0]);
      return false;
    }
    m_to = fdopen(in[1], "w");
    m_from = fdopen(out[0], "r");
    return m_to != nullptr && m_from != nullptr && Build();
  }
  // A fresh pile.
  bool Build() {
    std::string reply;
    return Ask("build", &reply) && reply == "ok";
  }
  // Steps the pile k steps: the milliseconds they took and the processor
  // milliseconds its process spent in them (both timed by the script); false
  // when it does not answer.
  bool Steps(int k, double* ms, double* cpu) {
    std::string reply;
    if (!Ask("step " + std::to_string(k), &reply) || reply.compare(0, 3, "ms=") != 0) return false;
    const size_t at = reply.find(" cpu=");
    if (at == std::string::npos) return false;
    *ms = std::atof(reply.c_str() + 3);
    *cpu = std::atof(reply.c_str() + at + 5);
    return true;
  }
  ~LovePile() {
    if (m_to != nullptr) {
      std::fputs("quit\n", m_to);
      std::fclose(m_to);
    }
    if (m_from != nullptr) std::fclose(m_from);
    if (m_pid > 0) waitpid(m_pid, nullptr, 0);
  }

 private:
  bool Ask(const std::string& command, std::string* reply) {
    if (m_to == nullptr || m_from == nullptr) return false;
    std::fprintf(m_to, "%s\n", command.c_str());
    std::fflush(m_to);
    char line[256];
    if (std::fgets(line, sizeof line, m_from) == nullptr) return false;
    *reply = line;
    while (!reply->empty() && (reply->back() == '\n' || reply->back() == '\r')) reply->pop_back();
    return true;
  }
  pid_t m_pid = -1;
  FILE* m_to = nullptr;
  FILE* m_from = nullptr;
};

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
    Motion_PhysicsUpdate(w, 60, false);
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
    Motion_PhysicsUpdate(w, 60, false);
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


std::string LoadAverage() {
  char text[128] = "";
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fgets(text, sizeof text, f) == nullptr) text[0] = '\0';
    std::fclose(f);
  }
  std::string s = text;
  while (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

// "median m (quartiles a-b, range c-d, n values)" of a set of ratios.
std::string Spread(std::vector<double> v) {
  if (v.empty()) return "none";
  std::sort(v.begin(), v.end());
  const auto at = [&](double q) { return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1) + 0.5)]; };
  char text[160];
  std::snprintf(text, sizeof text, "median %.3f (quartiles %.3f-%.3f, range %.3f-%.3f, %zu values)", Median(v),
                at(0.25), at(0.75), v.front(), v.back(), v.size());
  return text;
}

// The processor time of this process, milliseconds (what os.clock gives LOVE's).
double ProcessCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

// Our update, Box2D alone and love.physics (at our iterations, and at its own
// defaults) on piles of their own, stepped in runs of kRun steps by turns, the
// order of the sides turning each run. LOVE's process inherits this process's
// affinity: both run on the one processor pinned here (SPD_BENCH_CPU, or the one
// this process is on), one at a time. Each side's runs are timed by the
// processor time of its process (the time another program on that processor
// takes in the middle of a run is not counted) and by the wall clock; the
// goal is judged on processor time.
void CompareWithLove() {
  int cpu = sched_getcpu();
  if (const char* c = std::getenv("SPD_BENCH_CPU")) cpu = std::atoi(c);
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  const bool pinned = cpu >= 0 && sched_setaffinity(0, sizeof set, &set) == 0;
  LovePile love, loveDefaults;
  if (!love.Start(kBoxes, g_Iterations) || !loveDefaults.Start(kBoxes, -1)) {
    std::printf("LOVE reference not run (bench/physics/setup.sh installs love)\n");
    return;
  }
  int piles = 9;
  if (const char* p = std::getenv("SPD_PHYSICS_PILES")) piles = std::max(1, std::atoi(p));
  constexpr int kRun = 50;
  std::printf("LOVE comparison: %d piles of %d steps, in runs of %d steps by turns; %s processor %d; load %s\n", piles,
              kSteps, kRun, pinned ? "both processes pinned to" : "NOT pinned (affinity refused), on", cpu,
              LoadAverage().c_str());
  enum { kLove, kOurs, kAlone, kLoveDefaults, kSides };
  std::vector<double> oursToLove, aloneToLove, oursToAlone, oursToLoveDefaults, runOursToLove, wallOursToLove;
  std::vector<double> perStep[kSides];  // processor ms a step
  bool failed = false;
  for (int pile = 0; pile < piles && !failed; ++pile) {
    if (pile > 0 && (!love.Build() || !loveDefaults.Build())) {
      failed = true;
      break;
    }
    auto scene = std::make_unique<EngineScene>();
    CPhysicsWorld* w = Physics_CurrentWorld();
    auto world = std::make_unique<b2World>(b2Vec2(0, 10));
    BuildBox2DPile(world.get());
    double total[kSides] = {}, wall[kSides] = {};
    for (int run = 0, done = 0; done < kSteps; ++run, done += kRun) {
      const int k = std::min(kRun, kSteps - done);
      double ms[kSides] = {}, cpu[kSides] = {};
      for (int t = 0; t < kSides; ++t) {
        const int side = (run + t) % kSides;
        if (side == kLove || side == kLoveDefaults) {
          if (!(side == kLove ? love : loveDefaults).Steps(k, &ms[side], &cpu[side])) failed = true;
          continue;
        }
        const double c0 = ProcessCpuMs();
        const auto t0 = std::chrono::steady_clock::now();
        if (side == kOurs)
          for (int s = 0; s < k; ++s) Motion_PhysicsUpdate(w, 60, false);
        else
          for (int s = 0; s < k; ++s) world->Step(1.0f / 60, g_Iterations, g_Iterations);
        ms[side] = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        cpu[side] = ProcessCpuMs() - c0;
      }
      if (failed) break;
      for (int side = 0; side < kSides; ++side) {
        total[side] += cpu[side];
        wall[side] += ms[side];
      }
      runOursToLove.push_back(cpu[kOurs] / cpu[kLove]);
    }
    if (failed) break;
    for (int side = 0; side < kSides; ++side) perStep[side].push_back(total[side] / kSteps);
    oursToLove.push_back(total[kOurs] / total[kLove]);
    aloneToLove.push_back(total[kAlone] / total[kLove]);
    oursToAlone.push_back(total[kOurs] / total[kAlone]);
    oursToLoveDefaults.push_back(total[kOurs] / total[kLoveDefaults]);
    wallOursToLove.push_back(wall[kOurs] / wall[kLove]);
    std::printf("pile %d: processor ms a step LOVE %.4f (%d/%d iterations), Spindrel %.4f, Box2D alone %.4f, LOVE %.4f "
                "(its defaults); Spindrel / LOVE %.3f, Box2D alone / LOVE %.3f, Spindrel / Box2D alone %.3f; by the "
                "wall clock Spindrel / LOVE %.3f\n",
                pile + 1, total[kLove] / kSteps, g_Iterations, g_Iterations, total[kOurs] / kSteps,
                total[kAlone] / kSteps, total[kLoveDefaults] / kSteps, oursToLove.back(), aloneToLove.back(),
                oursToAlone.back(), wallOursToLove.back());
  }
  if (failed) {
    std::printf("LOVE reference stopped answering: comparison not finished\n");
    if (oursToLove.empty()) return;
  }
  std::printf("load after: %s\n", LoadAverage().c_str());
  std::printf("Processor time: Spindrel world update, %d boxes, %d velocity and position iterations (its default): "
              "%.4f ms a step "
              "(median of %zu piles)\n",
              kBoxes, g_Iterations, Median(perStep[kOurs]), perStep[kOurs].size());
  std::printf("Debian's Box2D alone, the same iterations: %.4f ms a step\n", Median(perStep[kAlone]));
  std::printf("LOVE 11.4 love.physics, %d boxes, positions read back: %.4f ms a step at %d/%d iterations; %.4f ms as "
              "world:update(dt) steps (its defaults, 8 velocity and 3 position iterations)\n",
              kBoxes, Median(perStep[kLove]), g_Iterations, g_Iterations, Median(perStep[kLoveDefaults]));
  std::printf("Spindrel / LOVE at the same iterations, per pile: %s (goal: median below 1)\n",
              Spread(oursToLove).c_str());
  std::printf("Box2D alone / LOVE at the same iterations, per pile: %s\n", Spread(aloneToLove).c_str());
  std::printf("Spindrel / Box2D alone, per pile: %s\n", Spread(oursToAlone).c_str());
  std::printf("Spindrel / LOVE per run of %d steps: %s\n", kRun, Spread(runOursToLove).c_str());
  std::printf("Spindrel / LOVE by the wall clock, per pile: %s\n", Spread(wallOursToLove).c_str());
  std::printf("Spindrel / LOVE with LOVE at its default 8/3 iterations (less solver work a step), per pile: %s, for "
              "information\n",
              Spread(oursToLoveDefaults).c_str());
}

// SPD_PHYSICS_PROFILE=ours or alone: one pile of kSteps steps on that side only
// and nothing else, for a profiler (callgrind's --toggle-collect=Motion_PhysicsUpdate
// or b2World::Step keeps the building out).
int ProfileOneSide(const char* side) {
  if (std::strcmp(side, "ours") == 0) {
    auto scene = std::make_unique<EngineScene>();
    CPhysicsWorld* w = Physics_CurrentWorld();
    for (int s = 0; s < kSteps; ++s) Motion_PhysicsUpdate(w, 60, false);
    std::printf("ours: box 1 at y %.6f\n", static_cast<double>(Instance_Find(100001)->m_y));
    return 0;
  }
  if (std::strcmp(side, "alone") == 0) {
    auto world = std::make_unique<b2World>(b2Vec2(0, 10));
    BuildBox2DPile(world.get());
    for (int s = 0; s < kSteps; ++s) world->Step(1.0f / 60, g_Iterations, g_Iterations);
    std::printf("alone: last body at y %.6f\n", static_cast<double>(world->GetBodyList()->GetPosition().y));
    return 0;
  }
  std::fprintf(stderr, "SPD_PHYSICS_PROFILE is ours or alone\n");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* side = std::getenv("SPD_PHYSICS_PROFILE")) {
    g_GameClock.SetFPS(60);
    g_Iterations = CPhysicsWorld(kScale, 60).iterations;
    return ProfileOneSide(side);
  }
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
  std::vector<double> turns;
  for (int r = 0; r < 3; ++r) turns.push_back(InterleavedRatio());
  std::printf("Stepped by turns, Spindrel / Box2D alone = %.3f (median of %zu piles; goal: at most 1.25)\n",
              Median(turns), turns.size());
  CompareWithLove();
  return 0;
}
