// The mixer against a plain linear-interpolation float mixing loop written here,
// and Ogg Vorbis decoding through the engine against libvorbisfile alone, in the
// same run.
//
//   BM_engine_mix_256     256 looping voices (44.1 kHz mono float, positioned
//                         around the listener, several pitches) resampled, panned
//                         and mixed to 48 kHz stereo by the library's mixer, one
//                         1024-frame period per iteration, on the manual device.
//   BM_plain_mix_256      the same voices by a plain loop: fractional position,
//                         linear interpolation, two gains, accumulate.
//                         Each period is timed: its largest time is printed
//                         beside the median, for the mixer and the plain loop.
//   BM_engine_vorbis      one Ogg Vorbis image decoded whole through the engine's
//                         stream decoder.
//   BM_plain_vorbis       the same image through libvorbisfile's own read loop.
#include "DU_Vodire/ZRAL/ZRAL.h"
#include "DU_Vodire/ZRAL/src/ZRAL_Internal.h"
#include "common/ratio_reporter.h"

#include <benchmark/benchmark.h>
#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace {

constexpr int kVoices = 256;
constexpr uint32_t kFrames = 1024;
// One second of sound: a 440 Hz tone fits 440 whole cycles into it, so a looping voice wraps
// without a step in the waveform.
constexpr uint32_t kSourceFrames = 44100;

// The divisor is fixed at 44100, so the pitch is right only for data played as 44.1 kHz; frames
// sets just the length.
std::vector<float> Tone(uint32_t frames, float freq) {
  std::vector<float> s(frames);
  for (uint32_t i = 0; i < frames; ++i) s[i] = 0.25f * std::sin(6.2831853f * freq * float(i) / 44100.0f);
  return s;
}

// Runs from 0.75 to 1.25 in seven steps and then repeats: v = 0 gives 0.75, v = 3 gives 1.0, v = 6
// gives 1.25, v = 7 gives 0.75 again. Both mixing benchmarks take their pitches from here, so they
// resample at the same ratios.
float PitchOf(int v) { return 0.75f + 0.5f * float(v % 7) / 6.0f; }

void NoLog(int, const char*, ...) {}

// Each period's own time: the largest beside the median (a period that runs
// long is a gap in the sound, which a mean does not show).
struct PeriodFigures {
  // A negative median means no figures were stored; main tests for it before printing.
  double median = -1, max = -1;  // microseconds
};
// The benchmark library may call a benchmark function several times while it settles on an
// iteration count. Each Report overwrites these, so main sees the figures of the last call.
PeriodFigures g_EngineMixPeriods, g_PlainMixPeriods;

struct PeriodTimes {
  std::vector<double> micros;
  // The clock is read before push_back runs, so growth of the vector is not part of the sample
  // being stored, though it still counts in the benchmark's own total.
  void Add(std::chrono::steady_clock::time_point start) {
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  // Sorts the samples in place, so their time order is lost. With an even count the median is the
  // upper of the two middle samples: 4 samples give index 2, the third smallest. With no samples,
  // out keeps its negative markers.
  void Report(benchmark::State& state, PeriodFigures* out) {
    if (micros.empty()) return;
    std::sort(micros.begin(), micros.end());
    out->median = micros[micros.size() / 2];
    out->max = micros.back();
    state.counters["period_median_us"] = out->median;
    state.counters["period_max_us"] = out->max;
  }
};

void BM_engine_mix_256(benchmark::State& state) {
  ZRAL_LoggingFunctions log{NoLog};
  ZRAL_SetLoggingFunctions(&log);
  ZRAL_SetOutputBackend(ZRAL_OUTPUT_MANUAL, 0x10011, 48000);
  ZRAL_Init();
  ZRAL_EngineSetNumVoices(kVoices);
  std::vector<float> tone = Tone(kSourceFrames, 440.0f);
  // One float buffer shared by every voice, played through the source core.
  uint32_t name = 0;
  zralGenBuffers(1, &name);
  // The size is in bytes: 44100 floats make 176400.
  zralBufferData(name, AL_FORMAT_MONO_FLOAT32, tone.data(), int32_t(tone.size() * 4), 44100);
  std::vector<uint32_t> sources(kVoices);
  zralGenSources(kVoices, sources.data());
  for (int v = 0; v < kVoices; ++v) {
    uint32_t s = sources[v];
    zralSourcei(s, AL_BUFFER, int32_t(name));
    zralSourcei(s, AL_LOOPING, 1);
    zralSourcef(s, AL_PITCH, PitchOf(v));
    // Spreads the voices evenly over a circle of radius 10 in the plane y = 0.
    float angle = 6.2831853f * float(v) / kVoices;
    zralSource3f(s, AL_POSITION, 10 * std::cos(angle), 0, 10 * std::sin(angle));
    // Staggers the starts by 1/256 s per voice. The largest offset, 255/256 s, still lies inside
    // the one-second buffer.
    zralSourcef(s, AL_SEC_OFFSET, float(v) / kVoices);
    zralSourcePlay(s);
  }
  std::vector<float> out(kFrames * 2);
  // One period is rendered before the loop, so work done only on the first render stays out of the
  // samples.
  ZRAL_DeviceRender(out.data(), kFrames);
  PeriodTimes periods;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    ZRAL_DeviceRender(out.data(), kFrames);
    periods.Add(t0);
    benchmark::DoNotOptimize(out.data());
  }
  periods.Report(state, &g_EngineMixPeriods);
  double seconds = double(kFrames) / 48000.0;
  // The library divides this total of audio seconds by the measured time. A period holds 1024 /
  // 48000 = 0.0213 s, so 300x real time means about 71 us per period.
  state.counters["x_realtime"] =
      benchmark::Counter(seconds * double(state.iterations()), benchmark::Counter::kIsRate);
  zralDeleteSources(kVoices, sources.data());
  ZRAL_Quit();
  // The backend and the logging functions are process-wide settings that outlive this benchmark,
  // so both are set again here. log is a local, so its address must not stay registered after the
  // return.
  ZRAL_SetOutputBackend(ZRAL_OUTPUT_SDL, 0x1103, 48000);
  ZRAL_SetLoggingFunctions(nullptr);
}
BENCHMARK(BM_engine_mix_256)->Unit(benchmark::kMicrosecond);

// pos is a fractional index into data and stays in [0, frames) between periods; step is how many
// source frames one output frame advances.
struct PlainVoice {
  const float* data;
  uint32_t frames;
  double pos;
  double step;
  float gainL, gainR;
};

void BM_plain_mix_256(benchmark::State& state) {
  std::vector<float> tone = Tone(kSourceFrames, 440.0f);
  std::vector<PlainVoice> voices(kVoices);
  for (int v = 0; v < kVoices; ++v) {
    float angle = 6.2831853f * float(v) / kVoices;
    float pan = 0.5f + 0.5f * std::cos(angle);
    // Voice 128 starts at frame 22050. A pitch of 1.0 gives a step of 0.91875. The squares of the
    // two gains always sum to 0.01, so a voice has equal power wherever it is panned: at v = 0 all
    // of it goes right.
    voices[v] = {tone.data(), kSourceFrames, double(v) / kVoices * 44100, PitchOf(v) * 44100.0 / 48000.0,
                 0.1f * std::sqrt(1 - pan), 0.1f * std::sqrt(pan)};
  }
  std::vector<float> out(kFrames * 2);
  PeriodTimes periods;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    // The voices add into out, so the last period must be cleared first; that cost belongs to the
    // period and is timed.
    std::fill(out.begin(), out.end(), 0.0f);
    for (PlainVoice& v : voices) {
      double pos = v.pos;
      for (uint32_t i = 0; i < kFrames; ++i) {
        uint32_t p = uint32_t(pos);
        float t = float(pos - p);
        // The last frame interpolates towards frame 0, which joins the loop: p = 44099 gives n =
        // 0.
        uint32_t n = p + 1 < v.frames ? p + 1 : 0;
        float s = v.data[p] + t * (v.data[n] - v.data[p]);
        out[2 * i] += s * v.gainL;
        out[2 * i + 1] += s * v.gainR;
        pos += v.step;
        // One subtraction is enough because the largest step, 1.25 * 0.91875 = 1.15, is far below
        // the source length. It also keeps p a valid index on the next pass.
        if (pos >= v.frames) pos -= v.frames;
      }
      v.pos = pos;
    }
    benchmark::DoNotOptimize(out.data());
    periods.Add(t0);
  }
  periods.Report(state, &g_PlainMixPeriods);
  double seconds = double(kFrames) / 48000.0;
  state.counters["x_realtime"] =
      benchmark::Counter(seconds * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_plain_mix_256)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------------------
std::vector<uint8_t> MakeOgg(uint32_t rate, int channels, size_t frames) {
  std::vector<uint8_t> out;
  vorbis_info vi;
  vorbis_info_init(&vi);
  vorbis_encode_init_vbr(&vi, channels, long(rate), 0.4f);
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block vb;
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 7);
  ogg_packet h, hc, hcode;
  vorbis_analysis_headerout(&vd, &vc, &h, &hc, &hcode);
  ogg_stream_packetin(&os, &h);
  ogg_stream_packetin(&os, &hc);
  ogg_stream_packetin(&os, &hcode);
  ogg_page og;
  // The page points into memory owned by the ogg stream, so its bytes are copied out before the
  // next call on that stream.
  auto put = [&] {
    out.insert(out.end(), og.header, og.header + og.header_len);
    out.insert(out.end(), og.body, og.body + og.body_len);
  };
  while (ogg_stream_flush(&os, &og)) put();
  size_t done = 0;
  for (;;) {
    // For 220500 frames this gives 215 chunks of 1024, one of 340, and then a pass with n = 0,
    // which tells the encoder that the input has ended.
    size_t n = std::min<size_t>(1024, frames - done);
    if (n == 0) {
      vorbis_analysis_wrote(&vd, 0);
    } else {
      float** buf = vorbis_analysis_buffer(&vd, int(n));
      for (size_t i = 0; i < n; ++i)
        for (int c = 0; c < channels; ++c)
          buf[c][i] = 0.3f * std::sin(0.05f * float(done + i) * float(c + 1)) + 0.1f * std::sin(0.31f * float(done + i));
      vorbis_analysis_wrote(&vd, int(n));
      done += n;
    }
    // One chunk may yield no block or several, so each level is drained until it has nothing more
    // to give.
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet op;
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        while (ogg_stream_pageout(&os, &og)) put();
      }
    }
    // The exit comes after the draining loop, so the blocks released by the end-of-input mark are
    // still encoded.
    if (n == 0) break;
  }
  while (ogg_stream_flush(&os, &og)) put();
  // The block goes before the dsp state it was made from, and the info, which the dsp state refers
  // to, goes last.
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

// Encoded on the first call and then shared, so both decoders read identical bytes. The callers
// fetch it before their timing loops.
const std::vector<uint8_t>& Image() {
  static std::vector<uint8_t> image = MakeOgg(44100, 2, 44100 * 5);
  return image;
}

void BM_engine_vorbis(benchmark::State& state) {
  const std::vector<uint8_t>& ogg = Image();
  for (auto _ : state) {
    auto block = zral::DecodeWholeMemoryStream(ogg.data(), ogg.size());
    benchmark::DoNotOptimize(block->data);
    // The decoded block is released in every iteration, so allocation and release are timed here,
    // as the pcm vector is in the plain version.
    zral::g_alloc.free(block->data);
  }
  // Counts compressed bytes, not decoded samples; the plain version does the same, so the two
  // rates compare.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(ogg.size()));
}
BENCHMARK(BM_engine_vorbis)->Unit(benchmark::kMillisecond);

struct Mem {
  const uint8_t* data;
  size_t size, pos;
};
// Keeps pos at or below size, so the subtraction cannot wrap. At the end it returns 0, which
// libvorbisfile takes as end of file.
size_t MemRead(void* p, size_t s, size_t n, void* src) {
  Mem* m = static_cast<Mem*>(src);
  size_t k = std::min(s * n, m->size - m->pos);
  memcpy(p, m->data + m->pos, k);
  m->pos += k;
  return k;
}
// A target outside [0, size] returns -1 and leaves pos alone. Exactly size is allowed: seeking to
// the end and then asking MemTell yields the length.
int MemSeek(void* src, ogg_int64_t off, int whence) {
  Mem* m = static_cast<Mem*>(src);
  int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? int64_t(m->pos) : int64_t(m->size);
  int64_t t = base + off;
  if (t < 0 || size_t(t) > m->size) return -1;
  m->pos = size_t(t);
  return 0;
}
long MemTell(void* src) { return long(static_cast<Mem*>(src)->pos); }

void BM_plain_vorbis(benchmark::State& state) {
  const std::vector<uint8_t>& ogg = Image();
  for (auto _ : state) {
    Mem m{ogg.data(), ogg.size(), 0};
    OggVorbis_File vf;
    // The close callback is null because the image is not owned by the reader. The seek and tell
    // callbacks make the stream seekable, which ov_pcm_total needs.
    ov_open_callbacks(&m, &vf, nullptr, 0, ov_callbacks{MemRead, MemSeek, nullptr, MemTell});
    // Two bytes per sample: 220500 stereo frames take 882000 bytes.
    size_t bytes = size_t(ov_pcm_total(&vf, -1)) * size_t(ov_info(&vf, -1)->channels) * 2;
    std::vector<char> pcm(bytes);
    size_t used = 0;
    int section;
    while (used < bytes) {
      // A call returns only a small piece of the sound, whatever room is left, hence the loop. The
      // arguments ask for little-endian, 16-bit, signed samples. Zero (end of stream) or a
      // negative code stops the loop.
      long r = ov_read(&vf, pcm.data() + used, int(bytes - used), 0, 2, 1, &section);
      if (r <= 0) break;
      used += size_t(r);
    }
    benchmark::DoNotOptimize(pcm.data());
    ov_clear(&vf);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(ogg.size()));
}
BENCHMARK(BM_plain_vorbis)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench_common::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // Prints nothing when the reporter has no ratio for the pair.
  auto ratio = [&](const char* a, const char* b, const char* goal) {
    double r;
    if (!reporter.Ratio(a, b, &r)) return;
    std::printf("%s / %s = %.2f (goal: %s)\n", a, b, r, goal);
  };
  ratio("BM_engine_mix_256", "BM_plain_mix_256", "at most 1.5, and at least 300x real time");
  const double period = 1e6 * double(kFrames) / 48000.0;
  // The figures are copied into the list here, so this must follow the benchmark run that fills
  // them. The period they are set against is 21333 us.
  for (const auto& [name, f] : {std::pair{"engine mixer", g_EngineMixPeriods}, std::pair{"plain loop", g_PlainMixPeriods}})
    if (f.median >= 0)
      std::printf("%s, 256 voices, one %u-frame period: median %.1f us, largest %.1f us (the period lasts %.0f us)\n",
                  name, unsigned(kFrames), f.median, f.max, period);
  ratio("BM_engine_vorbis", "BM_plain_vorbis", "at most 1.1");
  return 0;
}
