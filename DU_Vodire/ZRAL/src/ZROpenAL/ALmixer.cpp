// The mixer: every device period, the playing sources are resampled (linear
// interpolation, 14-bit fractional position) into the bus manager's scratch,
// mixed with per-channel gains that ramp from the previous period into their
// bus, the buses are summed into the output, and the sources are moved on.
#include "DU_Vodire/ZRAL/src/ZRAL_Internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include <emmintrin.h>

using namespace zral;

// Time at which Mixer_Mix last finished a period, 0 until the first one. The next period reads it
// to place a source that was started in between.
std::atomic<int64_t> g_lastMixTime{0};
// Blocks mixed since sources were last moved on. A record borrows the output pointer and owns no
// samples, so it is good only until that buffer is filled again.
MixDebugList g_mixDebug;
MixCapture g_mixCapture;

namespace {
// Appends one record and grows the list by half when it is full: capacities run 0, 2, 3, 4, 6, 9.
// The floor of 2 is needed because half of 0 or 1 adds nothing.
void AppendDebugRecord(const MixDebugRecord& r) {
  MixDebugList& l = g_mixDebug;
  if (l.count == l.capacity) {
    uint32_t grown = std::max<uint32_t>(2, l.capacity + l.capacity / 2);
    auto* bigger = static_cast<MixDebugRecord*>(zral::g_alloc.allocate(sizeof(MixDebugRecord) * grown));
    // Without memory this one record is dropped and the old list stays as it was.
    if (!bigger) return;
    if (l.records) {
      memcpy(bigger, l.records, sizeof(MixDebugRecord) * l.count);
      zral::g_alloc.free(l.records);
    }
    l.records = bigger;
    l.capacity = grown;
  }
  l.records[l.count++] = r;
  // High-water mark of the count; it is kept when Mixer_AdvanceSources sets the count back to 0.
  l.highest = std::max(l.highest, l.count);
}
// The pass's blocks copied for the main thread, unless it is reading them now.
void CaptureDebugRecords() {
  // The flag is only tried, never waited for, so a reader on another thread cannot stall the
  // render thread. When it is taken, the blocks of the earlier pass stay in place and this pass is
  // not captured.
  if (g_mixCapture.busy.test_and_set(std::memory_order_acquire)) return;
  const MixDebugList& l = g_mixDebug;
  g_mixCapture.blocks.resize(l.count);
  for (uint32_t i = 0; i < l.count; ++i) {
    const MixDebugRecord& r = l.records[i];
    MixCaptureBlock& b = g_mixCapture.blocks[i];
    // Whole block in bytes: 1024 frames of 2 channels at 2 bytes give 4096.
    const size_t bytes = size_t(r.frames) * r.channels * r.bytesPerSample;
    const auto* from = static_cast<const uint8_t*>(r.output);
    if (from != nullptr) b.samples.assign(from, from + bytes);
    else b.samples.clear();
    b.frames = r.frames, b.channels = r.channels, b.bytesPerSample = r.bytesPerSample;
  }
  // The release pairs with the acquire above, so whoever takes the flag next sees finished blocks.
  g_mixCapture.busy.clear(std::memory_order_release);
}
}  // namespace

namespace {

// Positions and steps are fixed point with 14 fraction bits: 16384 is one whole source frame, and
// kFracScale is 1/16384, so a fraction of 8192 becomes an interpolation weight of 0.5.
constexpr uint32_t kFracBits = 14;
constexpr uint32_t kFracMask = (1u << kFracBits) - 1;
constexpr float kFracScale = 6.1035156e-5f;

// Sample to float at a nominal range of -1 to 1. Unsigned bytes are centred on 128, so 0 gives -1,
// 128 gives 0 and 255 about 0.992; 16-bit samples are divided by 32768; floats pass unscaled.
template <typename T>
inline float Conv(T v);
template <>
inline float Conv<uint8_t>(uint8_t v) { return (float(v) - 128.0f) * 0.0078125f; }
template <>
inline float Conv<int16_t>(int16_t v) { return float(v) * 3.0517578e-5f; }
template <>
inline float Conv<float>(float v) { return v; }

// Where the resampler reads: the current frame of a buffer, or of its queue
// successor once the position ran past the end.
struct Cursor {
  const ALbuffer* buffer;
  // Counted in frames of `buffer`, not in samples; readers multiply it by the channel count.
  uint32_t pos;
  // Stays within 0 to 16383 between steps; whole frames are carried into pos.
  uint32_t frac;
};

// The frame that follows `c` for interpolation: the loop start at the loop end,
// the successor's first frame past the data, else the frame itself.
inline void NextFrame(const ALsource* s, const Cursor& c, const ALbuffer** nb, uint32_t* npos) {
  const ALbuffer* b = c.buffer;
  uint32_t n = c.pos + 1;
  // The loop applies only to a position still in front of its end; one already past it plays on to
  // the end of the data. With a loop from 100 to 200, frame 199 is followed by frame 100.
  if (s->looping && c.pos < b->loopEnd && n >= b->loopEnd) {
    *nb = b;
    *npos = b->loopStart;
  } else if (n >= b->frames) {
    // Only a streaming source runs on into its queue. Otherwise the last frame is its own
    // neighbour, so interpolation holds its value instead of reading past the data.
    if (b->queueNext && b->queueNext->frames > 0 && s->sourceType == AL_STREAMING) {
      *nb = b->queueNext;
      *npos = 0;
    } else {
      *nb = b;
      *npos = c.pos;
    }
  } else {
    *nb = b;
    *npos = n;
  }
}

// Moves the cursor on by one output frame; false at the end of the data.
inline bool Step(const ALsource* s, Cursor& c, uint32_t step) {
  // With a fraction of 12000 and a step of 24576 the sum is 36576: the position moves on by 2
  // frames and 3808 stays as the fraction.
  c.frac += step;
  uint32_t prev = c.pos;
  c.pos += c.frac >> kFracBits;
  c.frac &= kFracMask;
  const ALbuffer* b = c.buffer;
  // Tests the position before the step as well, so a cursor that began behind the loop end is not
  // pulled back into the loop.
  if (s->looping && prev < b->loopEnd && c.pos >= b->loopEnd) {
    // An empty loop ends the output here, as subtracting a length of 0 would never finish.
    // Otherwise the overshoot is kept: in a loop from 100 to 200, position 205 becomes 105, and a
    // step longer than the loop wraps several times.
    uint32_t len = b->loopEnd - b->loopStart;
    if (len == 0) return false;
    while (c.pos >= b->loopEnd) c.pos -= len;
    return true;
  }
  // A loop and not a single test, because one large step can jump over a whole short buffer. The
  // remainder is carried on as the position in the successor.
  while (c.pos >= c.buffer->frames) {
    const ALbuffer* nb = c.buffer->queueNext;
    if (!nb || s->sourceType != AL_STREAMING || nb->frames == 0) return false;
    c.pos -= c.buffer->frames;
    c.buffer = nb;
  }
  return true;
}

// Where resampled frames go: the scratch block (then mixed with ramping gains),
// or straight into a stereo bus buffer at constant gains (the steady state).
template <uint32_t CH>
struct ToScratch {
  float* out;
  inline void Put(const float* v) {
    for (uint32_t ch = 0; ch < CH; ++ch) out[ch] = v[ch];
    out += CH;
  }
};

// Adds into the bus, so sources on the same bus sum up. v[CH - 1] is the right sample of a stereo
// frame and the single sample of a mono one, which then feeds both sides.
template <uint32_t CH>
struct ToStereo {
  float* out;
  float g0, g1;
  inline void Put(const float* v) {
    out[0] += v[0] * g0;
    out[1] += v[CH - 1] * g1;
    out += 2;
  }
};

// The steady state of a mono source on a stereo bus, four output frames at a
// time: the source frames are fetched one by one (their positions step by a
// fraction), the interpolation, the two gains and the accumulation are done
// four wide. Returns the accumulator after `run` frames and moves `out` on.
template <typename T>
inline uint64_t MonoToStereoRun(uint64_t acc, uint32_t step, uint32_t run, const T* data, float*& out, float g0,
                                float g1) {
  // The caller must make sure that for each output frame the source frame after its position is
  // readable too, since p[1] is fetched without a test; ResampleInto sizes `run` for that. `acc`
  // holds the position shifted left by 14 bits with the fraction below it.
  const __m128 scale = _mm_set1_ps(kFracScale);
  const __m128 vg0 = _mm_set1_ps(g0), vg1 = _mm_set1_ps(g1);
  uint32_t k = 0;
  for (; k + 4 <= run; k += 4) {
    // The multiples are formed in 64 bits, since three times a large step would not fit into 32.
    uint64_t a0 = acc, a1 = acc + step, a2 = acc + 2 * uint64_t(step), a3 = acc + 3 * uint64_t(step);
    const T* p0 = data + (a0 >> kFracBits);
    const T* p1 = data + (a1 >> kFracBits);
    const T* p2 = data + (a2 >> kFracBits);
    const T* p3 = data + (a3 >> kFracBits);
    __m128 x0 = _mm_setr_ps(Conv<T>(p0[0]), Conv<T>(p1[0]), Conv<T>(p2[0]), Conv<T>(p3[0]));
    __m128 x1 = _mm_setr_ps(Conv<T>(p0[1]), Conv<T>(p1[1]), Conv<T>(p2[1]), Conv<T>(p3[1]));
    __m128i fr = _mm_setr_epi32(int32_t(a0 & kFracMask), int32_t(a1 & kFracMask), int32_t(a2 & kFracMask),
                                int32_t(a3 & kFracMask));
    __m128 t = _mm_mul_ps(_mm_cvtepi32_ps(fr), scale);
    __m128 v = _mm_add_ps(x0, _mm_mul_ps(t, _mm_sub_ps(x1, x0)));
    __m128 l = _mm_mul_ps(v, vg0), r = _mm_mul_ps(v, vg1);
    // Unpacking interleaves the two sides: the low half gives left and right of frames 0 and 1,
    // the high half those of frames 2 and 3. The unaligned loads matter because a delayed start
    // can put `out` at any frame of the bus.
    _mm_storeu_ps(out, _mm_add_ps(_mm_loadu_ps(out), _mm_unpacklo_ps(l, r)));
    _mm_storeu_ps(out + 4, _mm_add_ps(_mm_loadu_ps(out + 4), _mm_unpackhi_ps(l, r)));
    out += 8;
    acc += 4 * uint64_t(step);
  }
  // The 0 to 3 frames that do not fill a vector, with the same formula.
  for (; k < run; ++k) {
    float tt = float(uint32_t(acc) & kFracMask) * kFracScale;
    const T* a = data + (acc >> kFracBits);
    float x0 = Conv<T>(a[0]);
    float v = x0 + tt * (Conv<T>(a[1]) - x0);
    out[0] += v * g0;
    out[1] += v * g1;
    out += 2;
    acc += step;
  }
  return acc;
}

// The same for a stereo source: two output frames (left, right, left, right) at
// a time.
template <typename T>
inline uint64_t StereoToStereoRun(uint64_t acc, uint32_t step, uint32_t run, const T* data, float*& out, float g0,
                                  float g1) {
  const __m128 gains = _mm_setr_ps(g0, g1, g0, g1);
  uint32_t k = 0;
  for (; k + 2 <= run; k += 2) {
    uint64_t a0 = acc, a1 = acc + step;
    // Frames are interleaved pairs, so the frame index is doubled; elements 2 and 3 from there are
    // the left and right of the following frame.
    const T* p0 = data + (a0 >> kFracBits) * 2;
    const T* p1 = data + (a1 >> kFracBits) * 2;
    __m128 x0 = _mm_setr_ps(Conv<T>(p0[0]), Conv<T>(p0[1]), Conv<T>(p1[0]), Conv<T>(p1[1]));
    __m128 x1 = _mm_setr_ps(Conv<T>(p0[2]), Conv<T>(p0[3]), Conv<T>(p1[2]), Conv<T>(p1[3]));
    float t0 = float(uint32_t(a0) & kFracMask) * kFracScale, t1 = float(uint32_t(a1) & kFracMask) * kFracScale;
    __m128 t = _mm_setr_ps(t0, t0, t1, t1);
    __m128 v = _mm_add_ps(x0, _mm_mul_ps(t, _mm_sub_ps(x1, x0)));
    _mm_storeu_ps(out, _mm_add_ps(_mm_loadu_ps(out), _mm_mul_ps(v, gains)));
    out += 4;
    acc += 2 * uint64_t(step);
  }
  // At most one frame is left here, when `run` is odd.
  for (; k < run; ++k) {
    float tt = float(uint32_t(acc) & kFracMask) * kFracScale;
    const T* a = data + (acc >> kFracBits) * 2;
    float l0 = Conv<T>(a[0]), r0 = Conv<T>(a[1]);
    out[0] += (l0 + tt * (Conv<T>(a[2]) - l0)) * g0;
    out[1] += (r0 + tt * (Conv<T>(a[3]) - r0)) * g1;
    out += 2;
    acc += step;
  }
  return acc;
}

// Produces up to `frames` output frames from the source's present position and returns how many
// there were; fewer means the data ran out. It works on a copy of the position and leaves the
// source unchanged, so Mixer_AdvanceSources has to move it afterwards. T and CH must fit the
// queued successors as well, as their data is read with the same types.
template <typename T, uint32_t CH, typename Sink>
uint32_t ResampleInto(Sink sink, uint32_t frames, const ALbuffer* buffer, const ALsource* s, uint32_t step) {
  Cursor c{buffer, s->offset, s->offsetFraction};
  if (c.pos >= buffer->frames) return 0;
  float v[CH];
  for (uint32_t i = 0; i < frames;) {
    const ALbuffer* b = c.buffer;
    const T* data = reinterpret_cast<const T*>(b->data);
    // Fast run: while the next frame is plainly pos + 1 inside this buffer and
    // no loop end or buffer end can be crossed by the next step.
    uint32_t limit = (s->looping && c.pos < b->loopEnd) ? b->loopEnd : b->frames;
    // At least one following frame must lie in front of the limit; otherwise the boundary code
    // below takes this frame.
    if (c.pos + 1 < limit) {
      // Output frames whose position stays below limit - 1 after stepping.
      uint64_t room = (uint64_t(limit - 1 - c.pos) << kFracBits) - c.frac;
      // At limit 1000, position 990, fraction 0 and step 16384 there is room for 9 frames: the
      // last one reads frames 998 and 999, and the cursor stops at 999 for the boundary code. A
      // step of 0 repeats the same place, so it may fill the rest without a division.
      uint64_t run = step ? room / step : frames - i;
      if (run > frames - i) run = frames - i;
      // The run is 0 when a single step would already go past the room left.
      if (run > 0) {
        // One 64-bit fixed-point accumulator: the only value carried from frame
        // to frame is a single addition.
        uint64_t acc = (uint64_t(c.pos) << kFracBits) | c.frac;
        // The accumulator functions move sink.out by reference, so a boundary frame put later
        // lands right behind the run.
        if constexpr (std::is_same_v<Sink, ToStereo<1>>) {
          acc = MonoToStereoRun<T>(acc, step, uint32_t(run), data, sink.out, sink.g0, sink.g1);
        } else if constexpr (std::is_same_v<Sink, ToStereo<2>>) {
          acc = StereoToStereoRun<T>(acc, step, uint32_t(run), data, sink.out, sink.g0, sink.g1);
        } else {
        for (uint32_t k = 0; k < run; ++k) {
          float t = float(uint32_t(acc) & kFracMask) * kFracScale;
          const T* a = data + size_t(acc >> kFracBits) * CH;
          for (uint32_t ch = 0; ch < CH; ++ch) {
            float x0 = Conv<T>(a[ch]);
            float x1 = Conv<T>(a[CH + ch]);
            v[ch] = x0 + t * (x1 - x0);
          }
          sink.Put(v);
          acc += step;
        }
        }
        // Back into the cursor form that NextFrame and Step work on.
        c.pos = uint32_t(acc >> kFracBits);
        c.frac = uint32_t(acc) & kFracMask;
        i += uint32_t(run);
        if (i >= frames) break;
      }
    }
    // One careful frame at a boundary; the frame at which the data runs out is
    // not produced.
    const ALbuffer* nb;
    uint32_t npos;
    NextFrame(s, c, &nb, &npos);
    const T* a = data + size_t(c.pos) * CH;
    const T* na = reinterpret_cast<const T*>(nb->data) + size_t(npos) * CH;
    float t = float(c.frac) * kFracScale;
    for (uint32_t ch = 0; ch < CH; ++ch) v[ch] = (1 - t) * Conv<T>(a[ch]) + t * Conv<T>(na[ch]);
    // Step may have moved the cursor into another buffer, which is why `data` is fetched anew at
    // the top of the loop. The sample in v was computed before the step and still belongs to the
    // old position.
    if (!Step(s, c, step)) return i;
    sink.Put(v);
    ++i;
  }
  return frames;
}

template <typename T, uint32_t CH>
uint32_t Resample(float* out, uint32_t frames, const ALbuffer* buffer, const ALsource* s, uint32_t step) {
  return ResampleInto<T, CH>(ToScratch<CH>{out}, frames, buffer, s, step);
}

template <typename T, uint32_t CH>
uint32_t ResampleStereo(float* out, float g0, float g1, uint32_t frames, const ALbuffer* buffer, const ALsource* s,
                        uint32_t step) {
  return ResampleInto<T, CH>(ToStereo<CH>{out, g0, g1}, frames, buffer, s, step);
}

using ResampleStereoFn = uint32_t (*)(float*, float, float, uint32_t, const ALbuffer*, const ALsource*, uint32_t);

// Knows the same formats as PickResampler and must stay in line with it: Mixer_Mix tests only that
// function's result and then calls this one's without a test.
ResampleStereoFn PickStereoResampler(uint32_t channels, uint32_t bytes) {
  if (channels == 1) {
    if (bytes == 1) return ResampleStereo<uint8_t, 1>;
    if (bytes == 2) return ResampleStereo<int16_t, 1>;
    if (bytes == 4) return ResampleStereo<float, 1>;
  } else if (channels == 2) {
    if (bytes == 1) return ResampleStereo<uint8_t, 2>;
    if (bytes == 2) return ResampleStereo<int16_t, 2>;
    if (bytes == 4) return ResampleStereo<float, 2>;
  }
  return nullptr;
}

using ResampleFn = uint32_t (*)(float*, uint32_t, const ALbuffer*, const ALsource*, uint32_t);

// Null for more than two channels or another sample size. Four-byte samples are taken as float.
ResampleFn PickResampler(uint32_t channels, uint32_t bytes) {
  if (channels == 1) {
    if (bytes == 1) return Resample<uint8_t, 1>;
    if (bytes == 2) return Resample<int16_t, 1>;
    if (bytes == 4) return Resample<float, 1>;
  } else if (channels == 2) {
    if (bytes == 1) return Resample<uint8_t, 2>;
    if (bytes == 2) return Resample<int16_t, 2>;
    if (bytes == 4) return Resample<float, 2>;
  }
  return nullptr;
}

// Adds one source block into a bus buffer with per-output-channel gains that
// ramp from `from` to `to` over `rampFrames`.
void MixRamped(const ALCdevice_struct* d, uint32_t srcChannels, const float* src, uint32_t outChannels, float* dst,
               float* from, const float* to, uint32_t rampFrames, uint32_t frames) {
  // Visits each pair of source and output channel, stepping through the interleaved data. A pair
  // whose channel gain is 0 adds nothing.
  for (uint32_t s = 0; s < srcChannels; ++s) {
    for (uint32_t o = 0; o < outChannels; ++o) {
      float m = Mixer_ChannelGain(d, srcChannels, outChannels, s, o);
      float g = m * from[o];
      float target = m * to[o];
      // A ramp length of 0 means no ramp: the block is mixed at the gains in `from`.
      float step = rampFrames >= 1 ? (target - g) / float(rampFrames) : 0.0f;
      uint32_t f = 0;
      if (std::fabs(step) > 1.1920929e-7f) {
        // The source may have delivered fewer frames than the ramp is long, and only those hold
        // valid samples.
        uint32_t n = std::min(rampFrames, frames);
        for (; f < n; ++f) {
          dst[size_t(f) * outChannels + o] += g * src[size_t(f) * srcChannels + s];
          g += step;
        }
        if (n == rampFrames) g = to[o];
        from[o] = g;
      }
      // Gains up to 0.001, which is -60 dB, are treated as silence. The loop goes on at the frame
      // where the ramp ended.
      if (std::fabs(g) > 0.001f) {
        const float* sp = src + s;
        float* dp = dst + o;
        for (; f < frames; ++f) dp[size_t(f) * outChannels] += g * sp[size_t(f) * srcChannels];
      }
    }
  }
}

// The common case, stereo or mono into a stereo output, kept in one pass.
void MixRampedStereoOut(uint32_t srcChannels, const float* src, float* dst, float* from, const float* to,
                        uint32_t rampFrames, uint32_t frames) {
  // Left goes to output 0 and right to output 1 with no look at channelOrder, so the caller has to
  // check that order first. From 0 to 0.5 over 1000 frames the step is 0.0005; after 400 frames
  // the gain is 0.2.
  float g0 = from[0], g1 = from[1];
  float s0 = rampFrames >= 1 ? (to[0] - g0) / float(rampFrames) : 0.0f;
  float s1 = rampFrames >= 1 ? (to[1] - g1) / float(rampFrames) : 0.0f;
  uint32_t f = 0;
  if (std::fabs(s0) > 1.1920929e-7f || std::fabs(s1) > 1.1920929e-7f) {
    uint32_t n = std::min(rampFrames, frames);
    if (srcChannels == 1) {
      for (; f < n; ++f) {
        dst[2 * f] += g0 * src[f];
        dst[2 * f + 1] += g1 * src[f];
        g0 += s0, g1 += s1;
      }
    } else {
      for (; f < n; ++f) {
        dst[2 * f] += g0 * src[2 * f];
        dst[2 * f + 1] += g1 * src[2 * f + 1];
        g0 += s0, g1 += s1;
      }
    }
    // A finished ramp is set to its target exactly, as the repeated additions gather rounding
    // errors.
    if (n == rampFrames) g0 = to[0], g1 = to[1];
    from[0] = g0, from[1] = g1;
  }
  // Both sides must be silent to leave early, since the loops below write them together.
  if (std::fabs(g0) <= 0.001f && std::fabs(g1) <= 0.001f) return;
  if (srcChannels == 1) {
    for (; f < frames; ++f) {
      dst[2 * f] += g0 * src[f];
      dst[2 * f + 1] += g1 * src[f];
    }
  } else {
    for (; f < frames; ++f) {
      dst[2 * f] += g0 * src[2 * f];
      dst[2 * f + 1] += g1 * src[2 * f + 1];
    }
  }
}

}  // namespace

// Weight of source channel s in output channel o, before the source's own gains. Mono goes
// everywhere at 1, so its placing rests on those gains alone; sources with more than two channels
// get 0.
float Mixer_ChannelGain(const ALCdevice_struct* d, uint32_t srcChannels, uint32_t outChannels, uint32_t s, uint32_t o) {
  if (srcChannels == 1) return 1.0f;
  if (srcChannels != 2) return 0.0f;
  // Speaker number at this output: 0 and 1 are front left and right, 2 the centre, 3 the
  // low-frequency channel, 4 and 5 the back pair, 6 the back centre, 7 and 8 the side pair.
  uint32_t t = d->channelOrder[o];
  bool left = s == 0;
  switch (outChannels) {
    case 1: return 0.707f;
    case 2: return (left ? t == 0 : t == 1) ? 1.0f : 0.0f;
    case 4: return (left ? (t == 0 || t == 4) : (t == 1 || t == 5)) ? 1.0f : 0.0f;
    case 6:
      // With six channels, left feeds front left and back left fully and the centre at 0.707,
      // about -3 dB, because the right channel is added there too. The low-frequency channel gets
      // nothing.
      if (left ? (t == 0 || t == 4) : (t == 1 || t == 5)) return 1.0f;
      return t == 2 ? 0.707f : 0.0f;
    case 7:
      if (left ? (t == 0 || t == 4) : (t == 1 || t == 5)) return 1.0f;
      return (t == 2 || t == 6) ? 0.707f : 0.0f;
    case 8:
      if (left ? (t == 0 || t == 4) : (t == 1 || t == 5)) return 1.0f;
      if (t == 2) return 0.707f;
      // The side speakers take their own side at half gain.
      return (left ? t == 7 : t == 8) ? 0.5f : 0.0f;
    default: return 0.0f;
  }
}

// Source frames per output frame in 14-bit fixed point: a 44100 Hz buffer on a 48000 Hz device at
// pitch 1 gives 0.91875 * 16384, cut to 15052.
uint32_t Mixer_Step(const ALsource* s, const ALbuffer* b, const ALCdevice_struct* d, float pitchFactor) {
  float v = pitchFactor * s->pitch * float(b->frequency) / float(d->sampleRate) * 16384.0f;
  // Written as a negation so that a NaN also ends as 0, which holds the source at its place.
  if (!(v > 0)) return 0;
  // Converting a float beyond the range of the integer type is undefined, so it is capped first.
  if (v >= 4294967295.0f) return 0xFFFFFFFFu;
  return uint32_t(v);
}

// Mixes one period into `out`, which must hold `frames` frames in the device's format. Resampling
// does not move the sources; Mixer_AdvanceSources must follow with the same frame count, or the
// next period repeats this one.
void Mixer_Mix(ALCdevice_struct* d, void* out, uint32_t frames, bool spatialise) {
  ALCcontext* ctx = zralcGetCurrentContext();
  AudioBusManager* mgr = g_busManager;
  if (!ctx || !mgr) return;
  // The bus manager is locked before the context; code that needs both must keep this order or
  // risk a deadlock. The context is released before the buses are summed, while the bus lock is
  // held to the end.
  ScopedLock busLock(mgr->mutex);
  uint32_t outChannels = uint32_t(std::max(d->channelCount, 1));
  uint32_t outBytes = Format_BytesPerSample(d->format);
  {
    ScopedLock lock(ctx->mutex);
    for (ALsource* s : ctx->sources)
      if (s->state != AL_INITIAL && s->state != AL_STOPPED) BufferNewData(ctx, s);

    // The scratch block takes up to `frames` frames of any one source, so the widest source has to
    // be known before the buffers are prepared.
    uint32_t maxChannels = 1;
    for (ALsource* s : ctx->playing)
      if ((s->listenerMask & d->listenerMask) && s->currentBuffer)
        maxChannels = std::max(maxChannels, Format_Channels(s->currentBuffer->format));
    mgr->PrepareBuffers(maxChannels, outChannels, frames);
    int64_t lastMix = g_lastMixTime.load(std::memory_order_relaxed);

    for (ALsource* s : ctx->playing) {
      if (!(s->listenerMask & d->listenerMask)) continue;
      if (!s->bus) s->bus = mgr->GetMainBus();
      const ALbuffer* b = s->currentBuffer;
      if (!b) continue;
      float* dst = s->bus->buffer.data();
      uint32_t count = frames;
      // 0 stands for a full period; a late start below puts the shorter count here for
      // Mixer_AdvanceSources.
      s->framesToMix = 0;
      // A source at its very beginning that was started after the last mix begins inside the
      // period. Started 5 ms later with a 48000 Hz buffer, it leaves 240 frames of the bus
      // untouched and mixes the rest. A delay of a whole period or more is not applied.
      if (s->offset == 0 && lastMix > 0) {
        double delay = double(s->startTime - lastMix) / 1e9 * b->frequency;
        if (delay > 0 && delay < frames) {
          uint32_t dl = uint32_t(delay);
          if (dl > 0) {
            dst += size_t(dl) * outChannels;
            count = frames - dl;
            s->framesToMix = count;
          }
        }
      }
      bool reset = s->resetGains != 0;
      // Takes the present gains as the previous ones too, so a source with this flag starts at its
      // level instead of ramping from stale gains.
      if (reset) {
        s->gain = s->targetGain;
        Mixer_CalcSourceGains(s, ctx, d, s->targetGain, s->lastGains, &s->lastPitchFactor, spatialise);
        s->resetGains = 0;
      }
      float gains[9];
      float doppler;
      Mixer_CalcSourceGains(s, ctx, d, s->targetGain, gains, &doppler, spatialise);
      uint32_t srcChannels = Format_Channels(b->format);
      ResampleFn fn = PickResampler(srcChannels, Format_BytesPerSample(b->format));
      // An unsupported format is not heard, but the source stays in the playing set and still
      // moves on.
      if (!fn) {
        ZRAL_LOG(2, "no mixing function for %d source channels %d source bytes\n", int(srcChannels),
                 int(Format_BytesPerSample(b->format)));
        continue;
      }
      // Kept so that Mixer_AdvanceSources derives the same step as the resampler used.
      s->pitchFactor = doppler;
      uint32_t step = Mixer_Step(s, b, d, doppler);
      // The two-channel paths write left to output 0 and right to output 1, so a stereo source
      // needs the speakers in just that order; mono depends on its gains alone.
      bool stereoOut = outChannels == 2 && srcChannels <= 2 &&
                       (srcChannels == 1 || (d->channelOrder[0] == 0 && d->channelOrder[1] == 1));
      // Gains that do not move this period need no ramp: resample straight into the bus.
      bool steady = reset || (std::fabs(gains[0] - s->lastGains[0]) <= 1.1920929e-7f * float(count) &&
                              std::fabs(gains[1] - s->lastGains[1]) <= 1.1920929e-7f * float(count));
      // Steady means the gain change per frame is at most the threshold below which the ramp code
      // does not ramp either. Looking at two gains is enough, as this path has two outputs. Silent
      // gains skip the resampling altogether, and the source still advances.
      if (stereoOut && steady) {
        if (std::fabs(gains[0]) > 0.001f || std::fabs(gains[1]) > 0.001f)
          PickStereoResampler(srcChannels, Format_BytesPerSample(b->format))(dst, gains[0], gains[1], count, b, s,
                                                                             step);
      } else {
        // Here the block passes through scratch, because a ramp needs a new gain for each frame.
        // Where fewer frames came out than asked for, the rest of the bus is left alone.
        uint32_t produced = fn(mgr->scratch.data(), count, b, s, step);
        uint32_t n = std::min(count, produced);
        if (stereoOut)
          MixRampedStereoOut(srcChannels, mgr->scratch.data(), dst, s->lastGains, gains, reset ? 0 : count, n);
        else
          MixRamped(d, srcChannels, mgr->scratch.data(), outChannels, dst, s->lastGains, gains, reset ? 0 : count, n);
      }
      // The next period ramps from these gains.
      std::copy(gains, gains + 9, s->lastGains);
      s->lastPitchFactor = doppler;
      s->gain = s->targetGain;
    }
  }
  mgr->MixBuses(outChannels, frames);
  const float* mix = mgr->mixBuffer.data();
  size_t n = size_t(frames) * outChannels;
  // Clamped before the cast, since a sum of several sources can exceed full scale: 0.5 becomes
  // 16384, while 1.2 would be 39321 and is held at 32767. Float output is copied without a clamp.
  if (outBytes == 2) {
    auto* o = static_cast<int16_t*>(out);
    for (size_t i = 0; i < n; ++i) {
      float v = mix[i] * 32768.0f;
      v = std::min(32767.0f, std::max(-32768.0f, v));
      o[i] = int16_t(v);
    }
  } else if (outBytes == 4) {
    memcpy(out, mix, n * sizeof(float));
  }
  AppendDebugRecord({out, frames, outChannels, outBytes});
  int64_t now = Now();
  g_lastMixTime.store(now, std::memory_order_relaxed);
  // Gives Audio_WaitCatchUpFrames the time from which a replacing device measures the gap it has
  // to skip.
  Audio_SetCatchUpBase(now, int(frames), int(d->sampleRate));
}

// Moves each playing source on by the frames just mixed, follows its loop or queue, and stops
// those that have ended. It can also be run without a mix, to skip time.
void Mixer_AdvanceSources(ALCdevice_struct* d, uint32_t frames) {
  ALCcontext* ctx = zralcGetCurrentContext();
  if (!ctx) return;
  ScopedLock lock(ctx->mutex);
  // Copy: stopping a source changes the playing set.
  for (size_t i = 0; i < ctx->sources.size(); ++i) {
    ALsource* s = ctx->sources[i];
    if (s->state == AL_PLAYING && s->currentBuffer) {
      ALbuffer* b = s->currentBuffer;
      // A source that has not been mixed yet may have no pitch factor; it then moves at its plain
      // pitch.
      uint32_t step = Mixer_Step(s, b, d, s->pitchFactor > 0 ? s->pitchFactor : 1.0f);
      // A source that started late in the period moves only by what was mixed of it. The count is
      // used once and cleared.
      uint32_t n = s->framesToMix >= 1 ? s->framesToMix : frames;
      s->framesToMix = 0;
      // 480 frames at step 15052 make 7224960: 440 whole frames, and a fraction of 16000 kept for
      // the next period.
      uint64_t advance = uint64_t(n) * step + s->offsetFraction;
      uint32_t before = s->offset;
      uint64_t off = uint64_t(s->offset) + (advance >> kFracBits);
      s->offsetFraction = uint32_t(advance & kFracMask);
      for (;;) {
        b = s->currentBuffer;
        // The same rule as in Step: only a source that was in front of the loop end wraps. In a
        // loop from 100 to 200, 350 becomes 150. The length test keeps the modulo from dividing by
        // 0.
        if (s->looping && before < b->loopEnd && off >= b->loopEnd && b->loopEnd > b->loopStart) {
          off = (off - b->loopEnd) % (b->loopEnd - b->loopStart) + b->loopStart;
          s->offset = uint32_t(off);
          break;
        }
        if (off < b->frames) {
          s->offset = uint32_t(off);
          break;
        }
        if (s->sourceType == AL_STREAMING) {
          // What is left of the advance carries into the next buffer, so one period can use up
          // several short ones. That buffer is entered at its start, hence `before` is 0.
          off -= b->frames;
          before = 0;
          ALbuffer* next = b->queueNext;
          // A decoded stream whose decoder fell behind (a busy machine) has not
          // ended: it stays playing, silent, until the next block is queued.
          bool starved = !next && s->bufferQueue &&
                         (!s->bufferQueue->DecoderDone() || s->bufferQueue->FilledCount() > 0);
          if (starved) {
            // The offset is set to the end of the block just for the call that turns it into
            // seconds, and this is done before the block is counted as processed. After that the
            // source waits at 0 for new data.
            s->offset = b->frames;
            s->starvedSeconds = zralGetSecOffset(s);
            s->offset = 0;
            s->offsetFraction = 0;
          }
          s->buffersProcessed++;
          zralUnqueueProcessed(ctx, s);
          if (starved) break;
          // No successor and not starved: the stream is really over.
          if (!next) {
            ALCcontext_StopSource(ctx, s, true);
            break;
          }
          s->currentBuffer = next;
        } else {
          // A source that is not streaming ends with its one buffer.
          ALCcontext_StopSource(ctx, s, true);
          break;
        }
      }
    } else if (s->state == AL_PLAYING && s->bufferQueue && s->queueHead == nullptr &&
               s->bufferQueue->DecoderDone() && s->bufferQueue->FilledCount() == 0) {
      // A stream that ran dry, then heard from its decoder that no block will follow.
      ALCcontext_StopSource(ctx, s, true);
    } else if (s->state == AL_STOPPING && (s->gain == 0 || !s->currentBuffer)) {
      // A stopping source with nothing queued (a starved stream) has nothing to fade.
      ALCcontext_StopSource(ctx, s, true);
    }
  }
  // The capture has to come before the count is cleared, and while the output buffer still holds
  // the period. The list keeps its capacity for the next one.
  CaptureDebugRecords();
  g_mixDebug.count = 0;
  // The names are cleared right after this call, so the receiver must have taken what it needs
  // when it returns. Without a receiver they are dropped.
  if (!ctx->endedSourceNames.empty() && g_playbackEnd) g_playbackEnd->ScheduleEnded(ctx->endedSourceNames);
  ctx->endedSourceNames.clear();
}
