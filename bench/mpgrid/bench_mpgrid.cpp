// mp_grid_path's search on a 256 x 256 grid with 30% walls against a plain
// breadth-first search over the same cells, in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <vector>

#include "DU_Vodire/Files/Motion/MotionGrid.h"
#include "DU_Vodire/Files/Path/Path.h"
#include "bench/common/ratio_reporter.h"

namespace {

// Times the engine's grid path search and a hand-written breadth-first search on one shared maze,
// then prints the ratio of the two times. The wall map and the goal are built once and kept in
// function statics, so both benchmarks solve the same problem. A cell is stored as column * kSide
// + row, so the start 128 * 256 + 128 = 32896 splits back into column 128 and row 128.
constexpr int kSide = 256;
constexpr int32_t kStart = 128 * kSide + 128;  // the centre cell, kept free

// The fixed seed repeats the same walls on each run with the same standard library.
std::vector<int8_t> Walls() {
  std::vector<int8_t> walls(kSide * kSide, 0);
  std::mt19937 rng(12345);
  std::uniform_real_distribution<double> u(0, 1);
  for (int8_t& w : walls) w = u(rng) < 0.3 ? 1 : 0;
  walls[kStart] = 0;
  return walls;
}

const std::vector<int8_t>& TheWalls() {
  static const std::vector<int8_t> w = Walls();
  return w;
}

// The goal: the reachable cell furthest from the centre (so the search finds a long path).
int32_t TheGoal() {
  static const int32_t goal = [] {
    const std::vector<int8_t>& walls = TheWalls();
    std::vector<int32_t> dist(kSide * kSide, -1), queue;
    dist[kStart] = 0;
    queue.push_back(kStart);
    for (size_t h = 0; h < queue.size(); ++h) {
      const int32_t c = queue[h], cx = c / kSide, cy = c % kSide;
      // A neighbour beyond the border becomes -1, so a step from row 255 cannot wrap into row 0 of
      // the next column.
      const int32_t next[4] = {cx > 0 ? c - kSide : -1, cx < kSide - 1 ? c + kSide : -1, cy > 0 ? c - 1 : -1,
                               cy < kSide - 1 ? c + 1 : -1};
      for (int32_t n : next)
        if (n >= 0 && !walls[n] && dist[n] < 0) dist[n] = dist[c] + 1, queue.push_back(n);
    }
    // Cells enter the queue in order of distance, so the last one is a furthest one. The start is
    // queued first, so back() has an element even if walls enclose it.
    return queue.back();
  }();
  return goal;
}

void BM_MpGridPath(benchmark::State& state) {
  const int32_t g = MPGrid_Create(0, 0, kSide, kSide, 1, 1);
  for (int c = 0; c < kSide; ++c)
    for (int r = 0; r < kSide; ++r)
      if (TheWalls()[c * kSide + r]) MPGrid_SetCell(g, c, r, -1);
  Path_FreeAll();
  CPath* path = Path_Find(Path_Add());
  bool found = false;
  for (auto _ : state) {
    found = MPGrid_FindPath(g, path, 128, 128, TheGoal() / kSide, TheGoal() % kSide, false);
    benchmark::DoNotOptimize(found);
  }
  state.counters["found"] = found ? 1 : 0;
  state.counters["points"] = path->GetNumber();
  MPGrid_FreeAll();
  Path_FreeAll();
}
BENCHMARK(BM_MpGridPath)->Unit(benchmark::kMicrosecond);

// The reference: a plain breadth-first search with a distance array and a
// std::vector queue, and the walk back to a list of cells.
void BM_PlainBfs(benchmark::State& state) {
  const std::vector<int8_t>& walls = TheWalls();
  std::vector<int32_t> dist(kSide * kSide);
  // A cell gets its distance when it is queued and is then skipped, so it enters at most once and
  // tail cannot pass the array's end.
  std::vector<int32_t> queue(kSide * kSide);
  std::vector<int32_t> route;
  bool found = false;
  for (auto _ : state) {
    std::fill(dist.begin(), dist.end(), -1);
    size_t head = 0, tail = 0;
    const int32_t start = kStart, goal = TheGoal();
    dist[start] = 0;
    queue[tail++] = start;
    found = false;
    while (head < tail) {
      const int32_t c = queue[head++];
      if (c == goal) {
        found = true;
        break;
      }
      const int32_t cx = c / kSide, cy = c % kSide;
      const int32_t next[4] = {cx > 0 ? c - kSide : -1, cx < kSide - 1 ? c + kSide : -1, cy > 0 ? c - 1 : -1,
                               cy < kSide - 1 ? c + 1 : -1};
      for (int32_t n : next) {
        if (n < 0 || walls[n] || dist[n] >= 0) continue;
        dist[n] = dist[c] + 1;
        queue[tail++] = n;
      }
    }
    route.clear();
    if (found) {
      // Walks from the goal to a neighbour one step nearer until the start, which is left out:
      // route holds dist[goal] cells, goal first. Each reached cell got its distance from such a
      // neighbour, so the walk cannot stall.
      for (int32_t c = goal; c != start;) {
        route.push_back(c);
        const int32_t cx = c / kSide, cy = c % kSide;
        const int32_t next[4] = {cx > 0 ? c - kSide : -1, cx < kSide - 1 ? c + kSide : -1, cy > 0 ? c - 1 : -1,
                                 cy < kSide - 1 ? c + 1 : -1};
        for (int32_t n : next)
          if (n >= 0 && dist[n] == dist[c] - 1) {
            c = n;
            break;
          }
      }
    }
    benchmark::DoNotOptimize(route.data());
  }
  state.counters["found"] = found ? 1 : 0;
  state.counters["points"] = static_cast<double>(route.size());
}
BENCHMARK(BM_PlainBfs)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench_common::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double r = 0;
  // The 1.2x goal is only printed; a slower result does not change the exit code.
  if (reporter.Ratio("BM_MpGridPath", "BM_PlainBfs", &r))
    std::printf("mp_grid_path on 256x256 with 30%% walls / plain breadth-first search: %.2fx (goal: within 1.2x)\n", r);
  benchmark::Shutdown();
  return 0;
}
