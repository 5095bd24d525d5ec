// One step of sequence playback: 1,000 playing sequence instances, each of a
// sequence with 8 tracks whose position, rotation and scale sub-tracks are keyed
// (two keyframes, linear), advanced, wrapped and evaluated into their node trees;
// against plain C++ doing the same per step over the same keyframes (head
// advance and wrap, a binary search and a lerp per channel, the node transform
// and its product with the root). The ratio ours / reference is printed (goal:
// within 2x).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Room/Room_Layers.h"
#include "DU_Vodire/Files/Sequence/Playback/SequencePlayback.h"
#include "DU_Vodire/Files/Sequence/SequenceMatrix.h"
#include "DU_Vodire/Files/Variable/Variable.h"
#include "DU_Vodire/Platform/GC.h"
#include "DU_Vodire/Platform/ObjectRefs.h"
#include "bench/common/ratio_reporter.h"

namespace {

constexpr int kInstances = 1000;
constexpr int kTracks = 8;
// Past the last keyframe at frame 100, so heads from 100 up to 120 take the branch that holds the
// last value.
constexpr float kLength = 120;

// Allocation generation 4 applies to the globals alone; it is put back to 0 before the benchmark
// allocates its sequence objects. The static flag makes later calls do nothing.
void SetUpObjects() {
  static bool done = false;
  if (done) return;
  done = true;
  GC_Init();
  GC_SetAllocGeneration(4);
  Object_CreateGlobals(0);
  GC_SetAllocGeneration(0);
  Layer_InitPools();
  g_SequenceFrameRate = [] { return 60.0; };
}

// The keyframes of sub-track kind k (0 position, 1 rotation, 2 scale) of track t:
// frame 0 and frame 100, channel values.
float Value(int t, int k, int frame, int channel) {
  // Both sides take their keys from here, so they interpolate the same numbers. Track 2, rotation,
  // channel 0 has base 17: 17 at frame 0 and 17 * 2 + 10 = 44 at frame 100.
  const float base = static_cast<float>(t * 7 + k * 3 + channel);
  return frame == 0 ? base : base * 2 + 10;
}
const char* const kNames[3] = {"position", "rotation", "scale"};
// Indexed by the same k as kNames. The sum, 2 + 1 + 2, has to stay equal to the five channels of
// RefTrack and RefNode.
const int kChannels[3] = {2, 1, 2};

// Builds one sub-track of kind k. The name is set before SetSubTypeFromName, which works from it.
CSequenceBaseTrack* Param(int t, int k) {
  auto* p = new CSequenceBaseTrack(kTrackReal);
  p->name = std::string(kNames[k]);
  p->SetSubTypeFromName();
  p->interpolation = 1;
  for (int frame : {0, 100}) {
    // Each keyframe gets a map of its own, with one key per channel under the channel's number:
    // position fills 0 and 1, rotation just 0.
    IntHashMap map{};
    map.capacity = 4;
    map.Init();
    for (int c = 0; c < kChannels[k]; ++c) {
      auto* key = new CTrackKey(kTrackReal);
      key->channel = c;
      key->value = Value(t, k, frame, c);
      IntHashMap_Insert(&map, c, key);
    }
    p->keyframes->AddKeyframe(static_cast<float>(frame), 1, false, false, &map);
  }
  return p;
}

struct Playing {
  std::vector<CLayerSequenceElement*> elements;
};

// The benchmark library may call a benchmark function several times while it settles on an
// iteration count. The scene is therefore built once and kept for the whole process, and later
// calls carry on with the same elements.
Playing* Build() {
  static Playing* built = nullptr;
  if (built != nullptr) return built;
  SetUpObjects();
  CSequence* s = g_SequenceManager.NewSequence();
  s->loopmode = 1;
  s->length = kLength;
  s->playbackSpeed = 1;
  s->playbackSpeedType = 1;
  for (int t = 0; t < kTracks; ++t) {
    auto* group = new CSequenceBaseTrack(kTrackGroup);
    // Each insertion goes to the front, so counting k down leaves the order position, rotation,
    // scale.
    for (int k = 2; k >= 0; --k) group->AddSubTrackFront(Param(t, k));
    s->AddTrackFront(group);
  }
  built = new Playing();
  for (int i = 0; i < kInstances; ++i) {
    CSequenceInstance* si = g_SequenceManager.NewSequenceInstance();
    si->sequence = s->index;
    // Staggers the heads: instance 250 starts at frame 50, and each start from 0 to 99 is shared
    // by ten instances. A step thus meets many points of the curve, and wraps are spread over
    // different steps.
    si->headPosition = static_cast<float>(i % 100);
    CLayerSequenceElement* e = Layer_NewSequenceElement();
    e->m_instanceId = si->index;
    e->m_x = static_cast<float>(i % 40) * 10;
    e->m_y = static_cast<float>(i / 40) * 10;
    built->elements.push_back(e);
  }
  return built;
}

// One iteration steps all 1,000 elements, so the reported time is for the whole set and not for
// one instance.
void Sequence_PlaybackStep(benchmark::State& state) {
  Playing* p = Build();
  for (auto _ : state) {
    for (CLayerSequenceElement* e : p->elements) Sequence_EvaluateElement(nullptr, e, false);
  }
  // Reads a result of the evaluation back through instance 0, which has to exist and have its
  // active tracks by then.
  benchmark::DoNotOptimize(g_SequenceManager.GetSequenceInstance(0)->activeTracks->matrix[12]);
  state.counters["tracks"] = kInstances * kTracks;
}

// ---------------------------------------------------------------- the plain C++ reference

struct Sample {
  float x, y;
};
struct RefChannel {
  std::vector<Sample> samples;
  // Needs at least one sample, sorted by x. The two early returns clamp the head and leave s[lo].x
  // <= head < s[hi].x for the search, so the division below never has a zero divisor. With samples
  // (0, 17) and (100, 44), head 25 gives t = 0.25 and 23.75.
  float At(float head) const {
    const Sample* s = samples.data();
    const size_t n = samples.size();
    if (head <= s[0].x) return s[0].y;
    if (head >= s[n - 1].x) return s[n - 1].y;
    size_t lo = 0, hi = n - 1;
    while (hi - lo > 1) {
      const size_t mid = (lo + hi) / 2;
      if (s[mid].x <= head) lo = mid; else hi = mid;
    }
    const float t = (head - s[lo].x) / (s[hi].x - s[lo].x);
    return s[lo].y + t * (s[hi].y - s[lo].y);
  }
};
struct RefTrack {
  RefChannel channels[5];  // x, y, rotation, xscale, yscale
};
struct RefNode {
  float matrix[16];
  float values[5];
};
struct RefInstance {
  float head, x, y;
  RefNode nodes[kTracks];
};

void Reference_PlaybackStep(benchmark::State& state) {
  std::vector<RefTrack> tracks(kTracks);
  for (int t = 0; t < kTracks; ++t) {
    // Runs on across the three kinds, giving slots 0 and 1 to position, 2 to rotation, 3 and 4 to
    // scale. The matrix code below relies on this order.
    int c = 0;
    for (int k = 0; k < 3; ++k)
      for (int ch = 0; ch < kChannels[k]; ++ch, ++c)
        tracks[static_cast<size_t>(t)].channels[c].samples = {{0, Value(t, k, 0, ch)}, {100, Value(t, k, 100, ch)}};
  }
  std::vector<RefInstance> instances(kInstances);
  for (int i = 0; i < kInstances; ++i) {
    instances[static_cast<size_t>(i)].head = static_cast<float>(i % 100);
    instances[static_cast<size_t>(i)].x = static_cast<float>(i % 40) * 10;
    instances[static_cast<size_t>(i)].y = static_cast<float>(i / 40) * 10;
  }
  for (auto _ : state) {
    for (RefInstance& in : instances) {
      in.head += 1;
      // Keeps the head in [0, 120): 119 advances to 120 and wraps to 0.
      if (in.head >= kLength) in.head = std::fmod(in.head, kLength);
      float root[16];
      std::memcpy(root, kSequenceIdentity, sizeof root);
      root[12] = in.x;
      root[13] = in.y;
      for (int t = 0; t < kTracks; ++t) {
        RefNode& n = in.nodes[t];
        for (int c = 0; c < 5; ++c) n.values[c] = tracks[static_cast<size_t>(t)].channels[c].At(in.head);
        const float r = n.values[2] * 0.017453292f;
        const float cs = std::cos(r), sn = std::sin(r);
        float local[16];
        std::memcpy(local, kSequenceIdentity, sizeof local);
        // Scale and rotation share the upper 2x2 part, and the translation sits in 12 and 13. With
        // rotation 90 and x scale 2 the first row is about (0, -2), so a positive angle turns the
        // x axis towards negative y.
        local[0] = n.values[3] * cs;
        local[1] = -n.values[3] * sn;
        local[4] = n.values[4] * sn;
        local[5] = n.values[4] * cs;
        local[12] = n.values[0];
        local[13] = n.values[1];
        SequenceMatrix_MulAffine(n.matrix, local, root);
      }
    }
    // Nothing else reads the matrices, so without this pair the compiler could drop the stores
    // being timed.
    benchmark::DoNotOptimize(instances.data());
    benchmark::ClobberMemory();
  }
  state.counters["tracks"] = kInstances * kTracks;
}

BENCHMARK(Sequence_PlaybackStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(Reference_PlaybackStep)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench_common::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double ratio = 0;
  // Ours comes first, so a figure above 1 means ours is slower. The names must match the
  // registered functions; when Ratio returns false, no line is printed.
  if (reporter.Ratio("Sequence_PlaybackStep", "Reference_PlaybackStep", &ratio))
    std::printf("ratio PlaybackStep ours / plain C++ = %.2fx (goal: within 2x)\n", ratio);
  benchmark::Shutdown();
  return 0;
}
