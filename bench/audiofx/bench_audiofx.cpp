// The bus effect chain: 8 effects on the main bus over 64 voices at 48 kHz, and
// the effects alone, against a plain biquad chain written here, in the same run.
//
//   BM_bus_chain_64        64 looping voices mixed by the library's mixer into the
//                          main bus, which runs 8 effects (high-pass, low-pass,
//                          peaking, compressor, tremolo, delay, reverb, gain), one
//                          1024-frame stereo period per iteration on the manual
//                          device; x_realtime is audio seconds per second on one core.
//   BM_bus_plain_64        the same voices with no effect in the bus.
//   BM_effect_chain        the 8 effects alone over a 1024-frame stereo block.
//   BM_plain_biquad_chain  8 plain direct-form biquads over the same block: the
//                          least a chain of 8 second-order stages costs.
#include "DU_Vodire/ZRAL/ZRAL.h"
#include "DU_Vodire/ZRAL/src/Audio_Effects.h"
#include "DU_Vodire/ZRAL/src/ZRAL_Internal.h"
#include "common/ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int kVoices = 64;
constexpr uint32_t kFrames = 1024;
constexpr uint32_t kRate = 48000;

void NoLog(int, const char*, ...) {}

// The 8 effects of the chain, in bus-slot order, with their parameter values.
struct ChainEffect {
  uint32_t type;
  std::vector<double> params;
};
const std::vector<ChainEffect>& Chain() {
  static const std::vector<ChainEffect> chain = {
      {3, {0, 80, 1}},                         // high-pass
      {4, {0, 12000, 1}},                      // low-pass
      {7, {0, 2500, 2, 1.5}},                  // peaking
      {11, {0, 1, 0.25, 4, 0.01, 0.2, 1.2}},   // compressor
      {6, {0, 4, 0.3, 0.25, 2}},               // tremolo
      {1, {0, 0.18, 0.35, 0.25}},              // delay
      {5, {0, 0.7, 0.2, 0.3}},                 // reverb
      {2, {0, 0.8}},                           // gain
  };
  return chain;
}

void RunBus(benchmark::State& state, bool effects) {
  ZRAL_LoggingFunctions log{NoLog};
  ZRAL_SetLoggingFunctions(&log);
  ZRAL_SetOutputBackend(ZRAL_OUTPUT_MANUAL, 0x10011, kRate);
  ZRAL_Init();
  ZRAL_EngineSetNumVoices(kVoices);
  std::vector<float> tone(kRate);
  for (uint32_t i = 0; i < kRate; ++i) tone[i] = 0.1f * std::sin(6.2831853f * 220.0f * float(i) / float(kRate));
  uint32_t name = 0;
  zralGenBuffers(1, &name);
  zralBufferData(name, AL_FORMAT_MONO_FLOAT32, tone.data(), int32_t(tone.size() * 4), int32_t(kRate));
  std::vector<uint32_t> sources(kVoices);
  zralGenSources(kVoices, sources.data());
  for (int v = 0; v < kVoices; ++v) {
    zralSourcei(sources[v], AL_BUFFER, int32_t(name));
    zralSourcei(sources[v], AL_LOOPING, 1);
    zralSourcef(sources[v], AL_PITCH, 0.75f + 0.5f * float(v % 5) / 4.0f);
    zralSourcef(sources[v], AL_SEC_OFFSET, float(v) / kVoices);
    zralSourcePlay(sources[v]);
  }
  std::vector<uint32_t> handles;
  if (effects) {
    int slot = 0;
    for (const ChainEffect& e : Chain()) {
      uint32_t h = 0;
      ZRAL_EffectCreate(e.type, e.params.data(), &h);
      ZRAL_BusSetEffect(0, slot++, h);
      handles.push_back(h);
    }
  }
  std::vector<float> out(kFrames * 2);
  ZRAL_DeviceRender(out.data(), kFrames);
  for (auto _ : state) {
    ZRAL_DeviceRender(out.data(), kFrames);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["x_realtime"] =
      benchmark::Counter(double(kFrames) / kRate * double(state.iterations()), benchmark::Counter::kIsRate);
  for (uint32_t h : handles) ZRAL_EffectFree(h);
  zralDeleteSources(kVoices, sources.data());
  ZRAL_Quit();
  ZRAL_SetOutputBackend(ZRAL_OUTPUT_SDL, 0x1103, kRate);
  ZRAL_SetLoggingFunctions(nullptr);
}

void BM_bus_chain_64(benchmark::State& state) { RunBus(state, true); }
BENCHMARK(BM_bus_chain_64)->Unit(benchmark::kMicrosecond);
void BM_bus_plain_64(benchmark::State& state) { RunBus(state, false); }
BENCHMARK(BM_bus_plain_64)->Unit(benchmark::kMicrosecond);

std::vector<float> Block() {
  std::vector<float> b(kFrames * 2);
  for (uint32_t i = 0; i < b.size(); ++i) b[i] = 0.3f * std::sin(0.01f * float(i));
  return b;
}

void BM_effect_chain(benchmark::State& state) {
  std::vector<std::shared_ptr<zral::AudioEffect>> chain;
  for (const ChainEffect& e : Chain()) chain.push_back(zral::AudioEffect_Create(e.type, e.params.data(), kRate, 2));
  const std::vector<float> in = Block();
  std::vector<float> b = in;
  for (auto _ : state) {
    b = in;
    for (auto& e : chain) e->Process(b.data(), 2, kFrames);
    benchmark::DoNotOptimize(b.data());
  }
  state.counters["x_realtime"] =
      benchmark::Counter(double(kFrames) / kRate * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_effect_chain)->Unit(benchmark::kMicrosecond);

// Each effect of the chain alone (the argument is its place in the chain).
void BM_one_effect(benchmark::State& state) {
  const ChainEffect& e = Chain()[size_t(state.range(0))];
  auto fx = zral::AudioEffect_Create(e.type, e.params.data(), kRate, 2);
  const std::vector<float> in = Block();
  std::vector<float> b = in;
  for (auto _ : state) {
    b = in;
    fx->Process(b.data(), 2, kFrames);
    benchmark::DoNotOptimize(b.data());
  }
}
BENCHMARK(BM_one_effect)->DenseRange(0, 7)->Unit(benchmark::kMicrosecond);

// Eight low-pass stages, plain: coefficients once, state per channel, one pass each.
void BM_plain_biquad_chain(benchmark::State& state) {
  struct Stage {
    double b0, b1, b2, a1, a2;
    double s[2][4] = {};
  } stages[8];
  for (int k = 0; k < 8; ++k) {
    const double w = 2 * M_PI * (1000.0 + 500 * k) / kRate, c = std::cos(w), al = std::sin(w) / 2, a0 = 1 + al;
    stages[k] = {(1 - c) / 2 / a0, (1 - c) / a0, (1 - c) / 2 / a0, -2 * c / a0, (1 - al) / a0};
  }
  const std::vector<float> in = Block();
  std::vector<float> b = in;
  for (auto _ : state) {
    b = in;
    for (Stage& st : stages)
      for (int ch = 0; ch < 2; ++ch) {
        double x1 = st.s[ch][0], x2 = st.s[ch][1], y1 = st.s[ch][2], y2 = st.s[ch][3];
        for (uint32_t f = 0; f < kFrames; ++f) {
          const double x = b[f * 2 + ch];
          const double y = st.b0 * x + st.b1 * x1 + st.b2 * x2 - st.a1 * y1 - st.a2 * y2;
          x2 = x1, x1 = x, y2 = y1, y1 = y;
          b[f * 2 + ch] = float(y);
        }
        st.s[ch][0] = x1, st.s[ch][1] = x2, st.s[ch][2] = y1, st.s[ch][3] = y2;
      }
    benchmark::DoNotOptimize(b.data());
  }
  state.counters["x_realtime"] =
      benchmark::Counter(double(kFrames) / kRate * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_plain_biquad_chain)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench_common::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  double r;
  if (reporter.Ratio("BM_effect_chain", "BM_plain_biquad_chain", &r))
    std::printf("BM_effect_chain / BM_plain_biquad_chain = %.2f\n", r);
  if (reporter.Ratio("BM_bus_chain_64", "BM_bus_plain_64", &r))
    std::printf("BM_bus_chain_64 / BM_bus_plain_64 = %.2f (the 8 effects' share of a period)\n", r);
  if (reporter.Ratio("BM_bus_chain_64", "BM_plain_biquad_chain", &r))
    std::printf("BM_bus_chain_64 / BM_plain_biquad_chain = %.2f (goal: BM_bus_chain_64 x_realtime at least 100/s, "
                "that is 100x real time on one core)\n",
                r);
  return 0;
}
