// The per-frame work of the sequence data side, each against plain C++ doing the
// same job in the same run: evaluating a Catmull-Rom curve channel (against a
// binary search and a lerp over the same samples in a std::vector), finding
// per-path state (against std::unordered_map keyed by std::vector paths), and the
// search for the keyframes a playhead passed (against a linear scan of the
// frames). After the run the ratio reference / ours is printed for each pair
// (above 1 means ours is faster).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "DU_Vodire/Files/Sequence/SequenceObjects.h"
#include "DU_Vodire/Files/Variable/Variable.h"
#include "DU_Vodire/Platform/GC.h"
#include "DU_Vodire/Platform/ObjectRefs.h"
#include "bench/common/ratio_reporter.h"

namespace {

// Lookups in one iteration. The 256 paths are each visited four times, and the keyframe windows
// start at 0 to 1023, which covers the last keyframe at 1020.
constexpr int kLookups = 1024;

void SetUpObjects() {
  static bool done = false;
  if (done) return;
  done = true;
  GC_Init();
  GC_SetAllocGeneration(4);
  Object_CreateGlobals(0);
  GC_SetAllocGeneration(0);
}

// Each call makes a new channel from the same constants, so both curve benchmarks work on equal
// curves. It is registered as a global object because the only other reference is a local pointer.
CAnimCurveChannel* Channel() {
  SetUpObjects();
  auto* ch = new CAnimCurveChannel();
  GC_AddGlobalObject(ch);
  ch->type = 1;
  std::vector<CCurvePoint*> points;
  const float values[] = {0, 0.8f, 0.3f, 1, 0.5f, 0.9f, 0.1f, 0.6f};
  for (int i = 0; i < 8; ++i) {
    auto* p = new CCurvePoint();
    // Eight points spread evenly from 0 to 1, both ends included.
    p->posx = static_cast<float>(i) / 7.0f;
    p->value = values[i];
    points.push_back(p);
  }
  ch->SetPoints(points);
  // Evaluating once here keeps any first-call work out of the timed loop, and comes before
  // Reference_CurveEvaluate copies the samples.
  ch->Evaluate(0);
  return ch;
}

void Sequence_CurveEvaluate(benchmark::State& state) {
  CAnimCurveChannel* ch = Channel();
  for (auto _ : state) {
    float acc = 0;
    for (int i = 0; i < kLookups; ++i) acc += ch->Evaluate(static_cast<float>(i) / kLookups);
    benchmark::DoNotOptimize(acc);
  }
  state.SetItemsProcessed(state.iterations() * kLookups);
}

void Reference_CurveEvaluate(benchmark::State& state) {
  const std::vector<CurveSample> samples = Channel()->samples;
  for (auto _ : state) {
    float acc = 0;
    for (int i = 0; i < kLookups; ++i) {
      const float x = static_cast<float>(i) / kLookups;
      auto it = std::upper_bound(samples.begin(), samples.end(), x,
                                 [](float v, const CurveSample& s) { return v < s.x; });
      // upper_bound gives the first sample beyond x. Clamping it to 1 .. size - 1 keeps both hi -
      // 1 and hi valid at the ends of the curve; this needs at least two samples.
      const size_t hi = std::min<size_t>(std::max<size_t>(it - samples.begin(), 1), samples.size() - 1);
      const CurveSample& a = samples[hi - 1];
      const CurveSample& b = samples[hi];
      // Two samples at the same x would divide by zero, so the first one's y is taken instead.
      acc += a.x == b.x ? a.y : a.y + (x - a.x) / (b.x - a.x) * (b.y - a.y);
    }
    benchmark::DoNotOptimize(acc);
  }
  state.SetItemsProcessed(state.iterations() * kLookups);
}

// Sixteen neighbouring paths share their first word, while the second and third differ for each
// path, so a first word alone does not identify an entry. Path 17 adds 64, 1088 and 2176 to the
// three bases.
std::vector<std::vector<uint64_t>> Paths() {
  std::vector<std::vector<uint64_t>> paths;
  for (uint64_t i = 0; i < 256; ++i) paths.push_back({0x7f0000001000 + 64 * (i / 16), 0x7f0000200000 + 64 * i, 0x7f0000400000 + 128 * i});
  return paths;
}

void Sequence_PathFind(benchmark::State& state) {
  const auto paths = Paths();
  PathHashMap<SequenceInstanceState> map(8);
  for (size_t i = 0; i < paths.size(); ++i)
    map.Insert(PathKey::Copy(paths[i].data(), 3), SequenceInstanceState{static_cast<int32_t>(i)});
  for (auto _ : state) {
    int64_t acc = 0;
    // The mask cycles through the 256 inserted paths, so each lookup is a hit and the result is
    // dereferenced without a check. A lookup of a path that was not inserted would need one.
    for (int i = 0; i < kLookups; ++i) acc += map.FindValue(paths[i & 255].data(), 3)->instanceId;
    benchmark::DoNotOptimize(acc);
  }
  state.SetItemsProcessed(state.iterations() * kLookups);
}

// The standard library has no hash for vectors. Multiplying before mixing in each word makes the
// result depend on the order of the words.
struct VectorHash {
  size_t operator()(const std::vector<uint64_t>& v) const {
    size_t h = 0;
    for (uint64_t w : v) h = h * 1099511628211ull ^ std::hash<uint64_t>()(w);
    return h;
  }
};

void Reference_PathFind(benchmark::State& state) {
  const auto paths = Paths();
  std::unordered_map<std::vector<uint64_t>, SequenceInstanceState, VectorHash> map;
  for (size_t i = 0; i < paths.size(); ++i) map[paths[i]] = SequenceInstanceState{static_cast<int32_t>(i)};
  for (auto _ : state) {
    int64_t acc = 0;
    for (int i = 0; i < kLookups; ++i) acc += map.find(paths[i & 255])->second.instanceId;
    benchmark::DoNotOptimize(acc);
  }
  state.SetItemsProcessed(state.iterations() * kLookups);
}

// Keyframes stand at 0, 4, 8 up to 1020 with length 0, so a window one frame wide holds one
// keyframe or none.
CKeyFrameStore* Store() {
  SetUpObjects();
  auto* s = new CKeyFrameStore(kKeyMessage);
  GC_AddGlobalObject(s);
  for (int i = 0; i < 256; ++i) s->AddKeyframe(static_cast<float>(i) * 4, 0, false, false, nullptr);
  return s;
}

void Sequence_KeyframeRanges(benchmark::State& state) {
  CKeyFrameStore* s = Store();
  for (auto _ : state) {
    int32_t acc = 0;
    for (int i = 0; i < kLookups; ++i) {
      int32_t starts[2], ends[2];
      const float from = static_cast<float>(i);
      // The end index is inclusive, hence the + 1. Only the first range is counted, and the arrays
      // are read only when the call reports a result.
      if (s->FindKeyframeRanges(0, 1, 1024, from, from + 1, 1, starts, ends, false, false)) acc += ends[0] - starts[0] + 1;
    }
    benchmark::DoNotOptimize(acc);
  }
  state.SetItemsProcessed(state.iterations() * kLookups);
}

void Reference_KeyframeRanges(benchmark::State& state) {
  std::vector<float> frames;
  // The frame numbers are copied into a flat array, so the scan does not follow a pointer per
  // keyframe.
  for (const Keyframe* k : Store()->keyframes) frames.push_back(k->frame);
  for (auto _ : state) {
    int32_t acc = 0;
    for (int i = 0; i < kLookups; ++i) {
      const float from = static_cast<float>(i), to = from + 1;
      // The window is half open, so a keyframe on the edge between two windows counts once. Over
      // the 1,024 windows the sum is 256, one for each keyframe.
      for (float f : frames) acc += (f >= from && f < to) ? 1 : 0;
    }
    benchmark::DoNotOptimize(acc);
  }
  state.SetItemsProcessed(state.iterations() * kLookups);
}

BENCHMARK(Sequence_CurveEvaluate);
BENCHMARK(Reference_CurveEvaluate);
BENCHMARK(Sequence_PathFind);
BENCHMARK(Reference_PathFind);
BENCHMARK(Sequence_KeyframeRanges);
BENCHMARK(Reference_KeyframeRanges);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench_common::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Each name is the part after Sequence_ and Reference_ in the functions registered above; a new
  // pair needs both functions and an entry here.
  const struct {
    const char* name;
    const char* reference;
  } pairs[] = {{"CurveEvaluate", "binary search and lerp"},
               {"PathFind", "unordered_map<vector>"},
               {"KeyframeRanges", "linear scan"}};
  for (const auto& p : pairs) {
    double ratio = 0;
    // The reference comes first, so the quotient is its time over ours. A pair for which Ratio
    // returns false is skipped and the others are still printed.
    if (!reporter.Ratio(std::string("Reference_") + p.name, std::string("Sequence_") + p.name, &ratio)) continue;
    std::printf("ratio %-16s %s / ours = %.2fx\n", p.name, p.reference, ratio);
  }
  benchmark::Shutdown();
  return 0;
}
