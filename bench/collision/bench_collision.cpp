// The collision pass: 2,000 moving instances whose object has a Collision event
// with itself, one pass a frame (every instance moved, its box recomputed and
// its tree entry moved, the pairs found and their events run), against Box2D
// 2.4's broad phase (its dynamic tree) moving the same boxes and finding the
// same overlapping pairs, and against testing every pair (brute force), in the
// same run. Then 100,000 place_meeting calls against the same number of box
// queries of Box2D's tree.
//
// Allocations are counted where the memory manager's large blocks come from
// (the C heap, counted by the wrappers below); a frame after warm-up should
// make none.
#include <benchmark/benchmark.h>
#include <box2d/b2_broad_phase.h>
#include <box2d/b2_dynamic_tree.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Code/Code_CCode.h"
#include "DU_Vodire/Files/Object/Collision.h"
#include "DU_Vodire/Files/Object/Instance_Shape.h"
#include "DU_Vodire/Files/Object/Object_World.h"
#include "DU_Vodire/Files/Room/Room_Main.h"
#include "DU_Vodire/Files/Run/Run_Control.h"
#include "DU_Vodire/Files/Runner/GameData.h"
#include "DU_Vodire/Files/Sprite/Sprite_Class.h"
#include "DU_Vodire/Platform/Instance.h"
#include "bench/common/heap_counter.h"
#include "bench/common/ratio_reporter.h"
#include "bench/common/room_world.h"
#include "tools/gamedata/RoomWriter.h"

namespace {

constexpr int kCount = 2000;
constexpr float kWorld = 1400.0f;  // about one overlapping pair per instance at any time
constexpr float kHalf = 8.0f;      // 16 x 16 boxes centred on the position
constexpr int kPlaceCalls = 100000;

int64_t g_Events = 0;
void CollisionEvent(CInstance*, CInstance*) { ++g_Events; }

const CompiledScriptEntry g_Table[] = {
    {"kvl_Object_oBall_Collision_0", reinterpret_cast<void*>(&CollisionEvent), nullptr},
};

// The balls' sprite: 16 x 16 with its origin at the centre and a rectangle mask.
int32_t AddBallSprite() {
  auto* s = new CSprite();
  s->width = s->height = 16;
  s->xorigin = s->yorigin = 8;
  s->frameCount = 1;
  s->bboxRight = s->bboxBottom = 15;
  s->maskKind = 0;
  return Sprite_Add(s, "spr_ball");
}

// Positions and velocities, the same for every contender.
struct Motion {
  std::vector<float> x, y, vx, vy;
  Motion() {
    std::mt19937 rng(12345);
    std::uniform_real_distribution<float> pos(0, kWorld), dir(0, 6.2831853f), speed(0.5f, 3.0f);
    for (int i = 0; i < kCount; ++i) {
      x.push_back(std::floor(pos(rng)));
      y.push_back(std::floor(pos(rng)));
      const float a = dir(rng), s = speed(rng);
      vx.push_back(std::cos(a) * s);
      vy.push_back(std::sin(a) * s);
    }
  }
  void Step(int i) {
    x[i] += vx[i];
    y[i] += vy[i];
    if (x[i] < 0) x[i] += kWorld;
    if (x[i] >= kWorld) x[i] -= kWorld;
    if (y[i] < 0) y[i] += kWorld;
    if (y[i] >= kWorld) y[i] -= kWorld;
  }
};

// Boxes [x - 8, x + 8) meet when their overlap covers a pixel centre both ways.
inline bool Meet(float ax, float ay, float bx, float by) {
  const float l = std::fmax(ax, bx) - kHalf, r = std::fmin(ax, bx) + kHalf;
  const float t = std::fmax(ay, by) - kHalf, b = std::fmin(ay, by) + kHalf;
  if (!(l < r) || !(t < b)) return false;
  return std::floor(l + 0.49999f) != std::floor(r + 0.5f) && std::floor(t + 0.49999f) != std::floor(b + 0.5f);
}

// A room of kCount balls of object 0 (a Collision event with itself).
struct World {
  std::unique_ptr<GameData> data;
  std::vector<CInstance*> balls;

  World() {
    g_CompiledScripts = g_Table;
    g_CompiledScriptCount = 1;
    CObject* o = Object_AddForTest(0, "oBall", -1);
    o->spriteIndex = AddBallSprite();
    Object_AddEventForTest(o, kEventCollision, 0, 0);
    Object_ResolveHierarchy();
    Motion m;
    zrpack::RoomDesc room;
    room.name = "rBalls";
    room.width = room.height = static_cast<int32_t>(kWorld);
    for (int i = 0; i < kCount; ++i) {
      zrpack::RoomInstanceDesc r;
      r.objectIndex = 0;
      r.id = 100001 + i;
      r.x = static_cast<int32_t>(m.x[i]);
      r.y = static_cast<int32_t>(m.y[i]);
      room.instances.push_back(r);
    }
    data = bench_common::StartWithRooms({room}, {0}, "the room");
    for (int i = 0; i < kCount; ++i) balls.push_back(Instance_Find(100001 + i));
  }
  ~World() { bench_common::FreeRoomWorld(); }
};

World& TheWorld() {
  static World* world = new World();
  return *world;
}

// ---------------------------------------------------------------- one frame each

void BM_CollisionPass(benchmark::State& state) {
  World& w = TheWorld();
  Motion m;
  auto frame = [&] {
    for (int i = 0; i < kCount; ++i) {
      m.Step(i);
      w.balls[static_cast<size_t>(i)]->SetPosition(m.x[i], m.y[i]);
    }
    HandleCollision();
  };
  for (int k = 0; k < 20; ++k) frame();  // warm-up: the tree, pools and pair array grow
  const int64_t events0 = g_Events;
  int64_t frames = 0, heap = 0;
  for (auto _ : state) {
    // Counted around the frame alone: the benchmark library may allocate between iterations.
    const int64_t before = bench_common::g_HeapCalls.load();
    frame();
    heap += bench_common::g_HeapCalls.load() - before;
    ++frames;
  }
  state.counters["pairs/frame"] = static_cast<double>(g_Events - events0) / 2.0 / static_cast<double>(frames);
  state.counters["heap/frame"] = static_cast<double>(heap) / static_cast<double>(frames);
}
BENCHMARK(BM_CollisionPass)->Unit(benchmark::kMicrosecond);

struct PairCounter {
  b2BroadPhase* bp;
  const Motion* m;
  int64_t pairs = 0;
  void AddPair(void* a, void* b) {
    const int i = static_cast<int>(reinterpret_cast<intptr_t>(a)), j = static_cast<int>(reinterpret_cast<intptr_t>(b));
    if (Meet(m->x[i], m->y[i], m->x[j], m->y[j])) ++pairs;
  }
};

b2AABB BoxAt(float x, float y) {
  b2AABB box;
  box.lowerBound.Set(x - kHalf, y - kHalf);
  box.upperBound.Set(x + kHalf, y + kHalf);
  return box;
}

void BM_Box2DBroadPhase(benchmark::State& state) {
  Motion m;
  b2BroadPhase bp;
  std::vector<int32> proxies;
  for (int i = 0; i < kCount; ++i)
    proxies.push_back(bp.CreateProxy(BoxAt(m.x[i], m.y[i]), reinterpret_cast<void*>(static_cast<intptr_t>(i))));
  PairCounter counter{&bp, &m};
  auto frame = [&] {
    for (int i = 0; i < kCount; ++i) {
      const float ox = m.x[i], oy = m.y[i];
      m.Step(i);
      bp.MoveProxy(proxies[static_cast<size_t>(i)], BoxAt(m.x[i], m.y[i]), b2Vec2(m.x[i] - ox, m.y[i] - oy));
    }
    bp.UpdatePairs(&counter);
  };
  for (int k = 0; k < 20; ++k) frame();
  counter.pairs = 0;
  int64_t frames = 0;
  for (auto _ : state) {
    frame();
    ++frames;
  }
  state.counters["pairs/frame"] = static_cast<double>(counter.pairs) / static_cast<double>(frames);
}
BENCHMARK(BM_Box2DBroadPhase)->Unit(benchmark::kMicrosecond);

void BM_BruteForce(benchmark::State& state) {
  Motion m;
  int64_t pairs = 0, frames = 0;
  for (auto _ : state) {
    for (int i = 0; i < kCount; ++i) m.Step(i);
    for (int i = 0; i < kCount; ++i)
      for (int j = i + 1; j < kCount; ++j)
        if (Meet(m.x[i], m.y[i], m.x[j], m.y[j])) ++pairs;
    ++frames;
  }
  state.counters["pairs/frame"] = static_cast<double>(pairs) / static_cast<double>(frames);
}
BENCHMARK(BM_BruteForce)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------- 100,000 place_meeting calls

std::vector<float> PlacePoints() {
  std::mt19937 rng(99);
  std::uniform_real_distribution<float> pos(0, kWorld);
  std::vector<float> p;
  for (int k = 0; k < 2 * kPlaceCalls; ++k) p.push_back(pos(rng));
  return p;
}

void BM_PlaceMeeting100k(benchmark::State& state) {
  World& w = TheWorld();
  const std::vector<float> p = PlacePoints();
  CInstance* self = w.balls[0];
  int64_t hits = 0, heap = 0, rounds = 0;
  for (auto _ : state) {
    const int64_t before = bench_common::g_HeapCalls.load();
    for (int k = 0; k < kPlaceCalls; ++k)
      if (Command_InstancePlace(self, p[2 * k], p[2 * k + 1], 0, nullptr) != nullptr) ++hits;
    heap += bench_common::g_HeapCalls.load() - before;
    ++rounds;
  }
  state.counters["hits/call"] = static_cast<double>(hits) / static_cast<double>(rounds * kPlaceCalls);
  state.counters["heap/round"] = static_cast<double>(heap) / static_cast<double>(rounds);
}
BENCHMARK(BM_PlaceMeeting100k)->Unit(benchmark::kMillisecond);

struct FirstHit {
  const b2DynamicTree* tree;
  const Motion* m;
  float x, y;
  bool hit = false;
  bool QueryCallback(int32 proxy) {
    const int i = static_cast<int>(reinterpret_cast<intptr_t>(tree->GetUserData(proxy)));
    if (i == 0 || !Meet(m->x[i], m->y[i], x, y)) return true;
    hit = true;
    return false;
  }
};

void BM_Box2DQuery100k(benchmark::State& state) {
  Motion m;
  b2DynamicTree tree;
  for (int i = 0; i < kCount; ++i) tree.CreateProxy(BoxAt(m.x[i], m.y[i]), reinterpret_cast<void*>(static_cast<intptr_t>(i)));
  const std::vector<float> p = PlacePoints();
  int64_t hits = 0, rounds = 0;
  for (auto _ : state) {
    for (int k = 0; k < kPlaceCalls; ++k) {
      FirstHit q{&tree, &m, p[2 * k], p[2 * k + 1]};
      tree.Query(&q, BoxAt(q.x, q.y));
      if (q.hit) ++hits;
    }
    ++rounds;
  }
  state.counters["hits/call"] = static_cast<double>(hits) / static_cast<double>(rounds * kPlaceCalls);
}
BENCHMARK(BM_Box2DQuery100k)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench_common::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double r = 0;
  if (reporter.Ratio("BM_CollisionPass", "BM_Box2DBroadPhase", &r))
    std::printf("collision pass / Box2D broad phase: %.2fx (goal: within 1.5x)\n", r);
  if (reporter.Ratio("BM_CollisionPass", "BM_BruteForce", &r))
    std::printf("collision pass / brute force: %.3fx\n", r);
  if (reporter.Ratio("BM_PlaceMeeting100k", "BM_Box2DQuery100k", &r))
    std::printf("100,000 place_meeting / 100,000 Box2D tree queries: %.2fx\n", r);
  benchmark::Shutdown();
  return 0;
}
