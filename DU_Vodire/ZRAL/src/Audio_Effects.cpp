// The effect kinds of the buses and their factory.
#include "DU_Vodire/ZRAL/src/Audio_Effects.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace zral {

namespace {

// The top of parameters without a practical upper limit. Clamping to it still turns an infinite
// value into a finite one.
constexpr double kMax = DBL_MAX;

// Fields run name, minimum, maximum, default, whole-number flag. Bypass is entry 0 of each table
// below, because the constructors read it from params[0] and the SetParameter methods from index
// 0.
const AudioEffectParamDesc kBypass = {"bypass", 0, 1, 0, true};
// An entry's position is its parameter index, in the params array at creation and in SetParameter
// alike, so reordering a table changes what callers set.
const AudioEffectParamDesc kBitcrusher[] = {
    kBypass, {"gain", 0, kMax, 1, false}, {"factor", 1, 100, 20, true}, {"resolution", 2, 16, 8, true},
    {"mix", 0, 1, 0.8, false}};
const AudioEffectParamDesc kDelay[] = {
    kBypass, {"time", 0, 5, 0.2, false}, {"feedback", 0, 1, 0.5, false}, {"mix", 0, 1, 0.35, false}};
const AudioEffectParamDesc kGain[] = {kBypass, {"gain", 0, kMax, 0.5, false}};
const AudioEffectParamDesc kHPF2[] = {kBypass, {"cutoff", 10, 21600, 1500, false}, {"q", 1, 100, 1.5, false}};
const AudioEffectParamDesc kLPF2[] = {kBypass, {"cutoff", 10, 21600, 500, false}, {"q", 1, 100, 1.5, false}};
const AudioEffectParamDesc kReverb1[] = {
    kBypass, {"size", 0, 1, 0.7, false}, {"damp", 0, 1, 0.1, false}, {"mix", 0, 1, 0.35, false}};
const AudioEffectParamDesc kTremolo[] = {kBypass,
                                         {"rate", 0, 20, 5, false},
                                         {"intensity", 0, 1, 1, false},
                                         {"offset", 0, 1, 0, false},
                                         {"shape", 0, 4, 0, true}};
// Gain is linear and starts at 1e-6 rather than 0: the peak filter divides by its square root in
// BiquadEffect::Compute.
const AudioEffectParamDesc kPeakEQ[] = {
    kBypass, {"freq", 10, 21600, 1500, false}, {"q", 1, 100, 1, false}, {"gain", 1e-6, kMax, 0.01, false}};
const AudioEffectParamDesc kHiShelf[] = {
    kBypass, {"freq", 10, 21600, 5000, false}, {"q", 1, 100, 1, false}, {"gain", 1e-6, kMax, 0.01, false}};
const AudioEffectParamDesc kLoShelf[] = {
    kBypass, {"freq", 10, 21600, 500, false}, {"q", 1, 100, 1, false}, {"gain", 1e-6, kMax, 0.01, false}};
const AudioEffectParamDesc kEQ[] = {kBypass};
const AudioEffectParamDesc kCompressor[] = {kBypass,
                                            {"ingain", 0, kMax, 1, false},
                                            {"threshold", 0.001, 1, 0.125, false},
                                            {"ratio", 1, kMax, 4, false},
                                            {"attack", 0.001, 0.1, 0.05, false},
                                            {"release", 0.01, 1, 0.25, false},
                                            {"outgain", 0, kMax, 1, false}};

// The tables differ in length, so each pointer travels with its count.
struct TableRef {
  const AudioEffectParamDesc* descs;
  uint32_t count;
};
// The element count comes from sizeof, so the argument must be a real array, not a pointer.
#define TABLE(t) {t, uint32_t(sizeof t / sizeof t[0])}
// Indexed directly by effect type, so the rows must stand in the order of the kEffect values.
// Inserting a type in the middle of one without the other gives effects each other's ranges.
const TableRef kTables[kEffectTypeCount] = {TABLE(kBitcrusher), TABLE(kDelay),   TABLE(kGain),    TABLE(kHPF2),
                                            TABLE(kLPF2),       TABLE(kReverb1), TABLE(kTremolo), TABLE(kPeakEQ),
                                            TABLE(kHiShelf),    TABLE(kLoShelf), TABLE(kEQ),      TABLE(kCompressor)};
#undef TABLE

// Parameter i of a type from the values given (clamped, whole numbers truncated),
// or its default.
double Param(uint32_t type, const double* params, uint32_t i) {
  // The type is not range-checked here, and a non-null params must reach at least to index i.
  // Clamping comes before truncation, which is harmless because whole parameters have whole
  // limits: a factor of 2.7 becomes 2, and 0.3 is first raised to 1.
  const AudioEffectParamDesc& d = kTables[type].descs[i];
  double v = params ? params[i] : d.def;
  v = AudioEffect_Clamp(v, d.min, d.max);
  return d.whole ? std::trunc(v) : v;
}
// The counterpart of Param for a single new value at run time: same range and truncation, but no
// default to fall back on.
double ParamOf(uint32_t type, uint32_t i, double v) {
  const AudioEffectParamDesc& d = kTables[type].descs[i];
  v = AudioEffect_Clamp(v, d.min, d.max);
  return d.whole ? std::trunc(v) : v;
}

// Zero or subnormal: exponent bits all 0.
inline float Flush(float v) {
  // Copying the bits with memcpy avoids aliasing trouble. The reverb's feedback loops decay
  // towards zero and would otherwise linger in subnormals, which many processors handle slowly.
  // Negative zero also becomes 0, while infinities and NaN have exponent bits set and pass
  // through.
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  return (bits & 0x7F800000u) == 0 ? 0.0f : v;
}

}  // namespace

// The comparisons are arranged so that NaN fails both and comes out as min. If the limits cross,
// min wins as well.
double AudioEffect_Clamp(double v, double min, double max) {
  const double x = v > max ? max : v;
  return x > min ? x : min;
}

// An unknown type gives nullptr and leaves count untouched; count itself may be null.
const AudioEffectParamDesc* AudioEffect_ParamDescs(uint32_t type, uint32_t* count) {
  if (type >= kEffectTypeCount) return nullptr;
  if (count) *count = kTables[type].count;
  return kTables[type].descs;
}

OnePoleSmoother::OnePoleSmoother() {
  // The two weights add up to 1, about 0.9742 for b and 0.0258 for a. Change b alone and a
  // follows.
  b = std::exp(-0.02617993950843811);
  a = 1.0 - b;
}

// ------------------------------------------------------------ biquads

BiquadEffect::BiquadEffect(BiquadKind kind, const double* params, uint32_t sampleRate)
    : m_kind(kind), m_rate(int32_t(sampleRate)) {
  // The kind decides which table supplies the defaults and whether a fourth parameter, the gain,
  // exists.
  const uint32_t type = kind == BiquadKind::HighPass  ? kEffectHPF2
                        : kind == BiquadKind::LowPass ? kEffectLPF2
                        : kind == BiquadKind::Peak    ? kEffectPeakEQ
                        : kind == BiquadKind::HighShelf ? kEffectHiShelf
                                                        : kEffectLoShelf;
  m_bypass = AudioEffect_BypassFrom(params ? params[0] : 0.0);
  const double def[4] = {0, kTables[type].descs[1].def, kTables[type].descs[2].def,
                         kTables[type].count > 3 ? kTables[type].descs[3].def : 1.0};
  const double* p = params ? params : def;
  // The frequency must stay below half the sample rate for the filter to make sense. At 48000 Hz
  // the limit is 21600, the same as the tables' maximum; at 44100 Hz it drops to 19845.
  const double fmax = m_rate > 0 ? 0.45 * m_rate : 21600.0;
  m_freq = AudioEffect_Clamp(p[1], 10.0, fmax);
  m_q = AudioEffect_Clamp(p[2], 1.0, 100.0);
  // Pass filters never read p[3], so a caller's array of three values is enough for them.
  if (kTables[type].count > 3) m_gain = AudioEffect_Clamp(p[3], 1e-6, kMax);
  Compute();
}

// Turns frequency, q and gain into the five coefficients Process uses. The filter history in
// m_state is left alone, so a parameter change carries on from the running signal instead of
// restarting from silence.
void BiquadEffect::Compute() {
  // With no device rate yet, 48000 stands in so that the division below is defined.
  const double fs = m_rate > 0 ? double(m_rate) : 48000.0;
  // The constant is 2 pi in single precision, so w is the filter frequency in radians per sample.
  const double w = m_freq * double(float(6.2831854820251465)) / fs;
  const double c = std::cos(w), s = std::sin(w), alpha = s / (2.0 * m_q);
  double b0, b1, b2, a1, a2;
  switch (m_kind) {
    case BiquadKind::HighPass: {
      // Each case divides by its own a0, which saves Process a division per sample. The three b
      // terms here cancel out, so a constant input fades to zero.
      const double a0 = 1 + alpha;
      b0 = (1 + c) / 2 / a0, b1 = -(1 + c) / a0, b2 = b0, a1 = -2 * c / a0, a2 = (1 - alpha) / a0;
      break;
    }
    case BiquadKind::LowPass: {
      // The b terms add up to the same as 1 + a1 + a2, so a constant input passes at gain 1.
      const double a0 = 1 + alpha;
      b0 = (1 - c) / 2 / a0, b1 = (1 - c) / a0, b2 = b0, a1 = -2 * c / a0, a2 = (1 - alpha) / a0;
      break;
    }
    case BiquadKind::Peak: {
      // A is the square root of the gain because it acts in both numerator and denominator, giving
      // A * A at the centre frequency. With a gain of 1, A is 1, the b and a terms match and the
      // signal passes unchanged.
      const double A = std::sqrt(m_gain), a0 = 1 + alpha / A;
      b0 = (1 + alpha * A) / a0, b1 = -2 * c / a0, b2 = (1 - alpha * A) / a0, a1 = -2 * c / a0,
      a2 = (1 - alpha / A) / a0;
      break;
    }
    case BiquadKind::HighShelf: {
      // Low frequencies keep gain 1 and the top reaches A * A, the full gain: a gain of 4 gives A
      // = 2. beta sets how the transition between the two is shaped by q.
      const double A = std::sqrt(m_gain), beta = 2 * std::sqrt(A) * alpha;
      const double a0 = (A + 1) - (A - 1) * c + beta;
      b0 = A * ((A + 1) + (A - 1) * c + beta) / a0, b1 = -2 * A * ((A - 1) + (A + 1) * c) / a0,
      b2 = A * ((A + 1) + (A - 1) * c - beta) / a0, a1 = 2 * ((A - 1) - (A + 1) * c) / a0,
      a2 = ((A + 1) - (A - 1) * c - beta) / a0;
      break;
    }
    default: {
      // The low shelf, with the signs of the c terms mirrored from the high shelf: here the bottom
      // gets the full gain and the top stays at 1.
      const double A = std::sqrt(m_gain), beta = 2 * std::sqrt(A) * alpha;
      const double a0 = (A + 1) + (A - 1) * c + beta;
      b0 = A * ((A + 1) - (A - 1) * c + beta) / a0, b1 = 2 * A * ((A - 1) - (A + 1) * c) / a0,
      b2 = A * ((A + 1) - (A - 1) * c - beta) / a0, a1 = -2 * ((A - 1) + (A + 1) * c) / a0,
      a2 = ((A + 1) + (A - 1) * c - beta) / a0;
      break;
    }
  }
  // This order, b0 b1 b2 a1 a2, is what Process unpacks.
  m_c[0] = b0, m_c[1] = b1, m_c[2] = b2, m_c[3] = a1, m_c[4] = a2;
}

void BiquadEffect::SetParameter(int32_t index, double v) {
  switch (index) {
    // Bypass does not enter the coefficients, so this returns before Compute, as an unknown index
    // does.
    case 0: m_bypass = AudioEffect_BypassFrom(v); return;
    case 1: m_freq = AudioEffect_Clamp(v, 10.0, m_rate > 0 ? 0.45 * m_rate : 21600.0); break;
    case 2: m_q = AudioEffect_Clamp(v, 1.0, 100.0); break;
    case 3:
      // The pass filters have no gain, so index 3 is ignored for them.
      if (m_kind == BiquadKind::HighPass || m_kind == BiquadKind::LowPass) return;
      m_gain = AudioEffect_Clamp(v, 1e-6, kMax);
      break;
    default: return;
  }
  Compute();
}

void BiquadEffect::OnDeviceChange(uint32_t sampleRate, uint32_t) {
  // The coefficients depend on frequency relative to the sample rate, so the same cutoff needs new
  // ones at a new rate.
  m_rate = int32_t(sampleRate);
  Compute();
}

void BiquadEffect::Process(float* samples, uint32_t channels, uint32_t frames) {
  // History exists for eight channels; further channels are left as they came, though the frame
  // stride still counts them.
  const uint32_t n = std::min(channels, 8u);
  const double b0 = m_c[0], b1 = m_c[1], b2 = m_c[2], a1 = m_c[3], a2 = m_c[4];
  // Under bypass the filter still computes and only the write is skipped, so the history stays
  // current and switching bypass off does not start from stale samples.
  const bool write = !m_bypass;
  uint32_t k = 0;
  // Two channels at a time: their recurrences are independent and overlap.
  for (; k + 1 < n; k += 2) {
    // Each channel's state holds its last two inputs, then its last two outputs.
    float* sa = m_state[k];
    float* sb = m_state[k + 1];
    double ax1 = sa[0], ax2 = sa[1], ay1 = sa[2], ay2 = sa[3];
    double bx1 = sb[0], bx2 = sb[1], by1 = sb[2], by2 = sb[3];
    float* p = samples + k;
    for (uint32_t f = 0; f < frames; ++f, p += channels) {
      const double xa = p[0], xb = p[1];
      // The output is rounded to float before it is fed back, so the recurrence works with the
      // very value written to the buffer.
      const float ya = float(b0 * xa + b1 * ax1 + b2 * ax2 - a1 * ay1 - a2 * ay2);
      const float yb = float(b0 * xb + b1 * bx1 + b2 * bx2 - a1 * by1 - a2 * by2);
      ax2 = ax1, ax1 = xa, ay2 = ay1, ay1 = ya;
      bx2 = bx1, bx1 = xb, by2 = by1, by1 = yb;
      if (write) p[0] = ya, p[1] = yb;
    }
    // The doubles hold values that were floats to begin with, so storing them back loses nothing
    // between blocks.
    sa[0] = float(ax1), sa[1] = float(ax2), sa[2] = float(ay1), sa[3] = float(ay2);
    sb[0] = float(bx1), sb[1] = float(bx2), sb[2] = float(by1), sb[3] = float(by2);
  }
  // Takes the last channel of an odd count: with three channels, 0 and 1 run above and 2 runs
  // here.
  for (; k < n; ++k) {
    float* st = m_state[k];
    double x1 = st[0], x2 = st[1], y1 = st[2], y2 = st[3];
    float* p = samples + k;
    for (uint32_t f = 0; f < frames; ++f, p += channels) {
      const double x = *p;
      const float y = float(b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2);
      x2 = x1, x1 = x;
      y2 = y1, y1 = y;
      if (write) *p = y;
    }
    st[0] = float(x1), st[1] = float(x2), st[2] = float(y1), st[3] = float(y2);
  }
}

// ------------------------------------------------------------ equaliser

EQEffect::EQEffect(const double* params) { m_bypass = AudioEffect_BypassFrom(params ? params[0] : 0.0); }

// Only bypass belongs to the equaliser itself. A band's frequency, q and gain are set through the
// band's own handle.
void EQEffect::SetParameter(int32_t index, double v) {
  if (index == 0) m_bypass = AudioEffect_BypassFrom(v);
}

void EQEffect::SetBand(int32_t index, const std::shared_ptr<AudioEffect>& band) {
  // A null band empties the position. An index outside the eight is ignored.
  if (index >= 0 && index < 8) m_bands[index] = band;
}

void EQEffect::Process(float* samples, uint32_t channels, uint32_t frames) {
  const uint32_t n = std::min(channels, 8u);
  // The bands work in place and must keep running under bypass to hold their histories current, so
  // the input is saved here and put back afterwards.
  if (m_bypass) {
    m_scratch.resize(size_t(channels) * frames);
    std::memcpy(m_scratch.data(), samples, m_scratch.size() * sizeof(float));
  }
  // Bands run in series, each on the previous one's output. They are held weakly: when a band is
  // freed and nothing else owns it, lock() gives null and the band is skipped.
  for (auto& weak : m_bands)
    if (auto band = weak.lock()) band->Process(samples, channels, frames);
  (void)n;
  if (m_bypass) std::memcpy(samples, m_scratch.data(), m_scratch.size() * sizeof(float));
}

// ------------------------------------------------------------ gain

GainEffect::GainEffect(const double* params) {
  m_bypass = AudioEffect_BypassFrom(params ? params[0] : 0.0);
  // Without params the gain is the table default of 0.5, unlike the default constructor below.
  m_gain.Set(Param(kEffectGain, params, 1));
}
// Used for a bus's own gain, which must leave the level unchanged until someone sets it.
GainEffect::GainEffect() { m_gain.Set(1.0); }

void GainEffect::SetGain(double g) { m_gain.Set(AudioEffect_Clamp(g, 0.0, kMax)); }

void GainEffect::SetParameter(int32_t index, double v) {
  if (index == 0) m_bypass = AudioEffect_BypassFrom(v);
  else if (index == 1) m_gain.Set(ParamOf(kEffectGain, 1, v));
}

void GainEffect::Process(float* samples, uint32_t channels, uint32_t frames) {
  // At rest (current on its target) the smoother's step is exact: one multiply per sample.
  for (uint32_t f = 0; f < frames; ++f) {
    // Stepped before the bypass check, so a gain change made during bypass keeps progressing.
    const float g = float(m_gain.Step());
    if (m_bypass) continue;
    float* p = samples + size_t(f) * channels;
    for (uint32_t c = 0; c < channels; ++c) p[c] *= g;
  }
}

// ------------------------------------------------------------ bitcrusher

BitcrusherEffect::BitcrusherEffect(const double* params) {
  m_bypass = AudioEffect_BypassFrom(params ? params[0] : 0.0);
  m_gain.Set(Param(kEffectBitcrusher, params, 1));
  m_factor = int32_t(Param(kEffectBitcrusher, params, 2));
  m_resolution = int32_t(Param(kEffectBitcrusher, params, 3));
  m_mix.Reset(float(Param(kEffectBitcrusher, params, 4)));
}

void BitcrusherEffect::SetParameter(int32_t index, double v) {
  switch (index) {
    case 0: m_bypass = AudioEffect_BypassFrom(v); break;
    // Only the target moves; the smoother's current value is left for the steps in Process to
    // bring there.
    case 1: m_gain.target = ParamOf(kEffectBitcrusher, 1, v); break;
    case 2: m_factor = int32_t(ParamOf(kEffectBitcrusher, 2, v)); break;
    case 3: m_resolution = int32_t(ParamOf(kEffectBitcrusher, 3, v)); break;
    case 4: m_mix.Set(float(ParamOf(kEffectBitcrusher, 4, v))); break;
    default: break;
  }
}

void BitcrusherEffect::Process(float* samples, uint32_t channels, uint32_t frames) {
  const uint32_t n = std::min(channels, 8u);
  for (uint32_t f = 0; f < frames; ++f) {
    const double g = m_gain.Step();
    const double m = m_mix.Step();
    // Half the number of steps of a signed sample with this many bits: a resolution of 8 gives
    // 128.
    const double levels = std::ldexp(1.0, m_resolution - 1);
    float* p = samples + size_t(f) * channels;
    for (uint32_t k = 0; k < n; ++k) {
      const double x = p[k];
      // One counter serves all channels and moves once per frame, so they take new samples
      // together. With a factor of 20, each value is held for 20 frames.
      if (m_counter == 0) {
        double h = x * g;
        // Limits the driven sample to the range the quantiser covers. NaN fails both tests and
        // becomes -1.
        m_held[k] = h > 1 ? 1 : (h > -1 ? h : -1);
      }
      if (!m_bypass) {
        double& h = m_held[k];
        // Like signed integers, the positive side has one step fewer: 127 up and 128 down at 8
        // bits. Held 0.5 becomes round(63.5) / 127, about 0.504. Later frames quantise the held
        // value again, which gives the same result.
        const double q = h > 0 ? levels - 1 : levels;
        h = std::round(h * q) / q;
        p[k] = float(double(float((1 - m) * x)) + m * h);
      }
    }
    // The max keeps the modulo from dividing by zero. A lowered factor takes effect at once:
    // counter 15 with a factor of 10 goes on at 6.
    m_counter = (m_counter + 1) % std::max(m_factor, 1);
  }
}

// ------------------------------------------------------------ compressor

void EnvelopeFollower::Init(int32_t rate) {
  attackRate = releaseRate = rate;
  // With this coefficient the distance to the goal shrinks to 1/e in attackTime seconds. At 48000
  // Hz and 0.05 s that is 2400 samples, a coefficient of about 0.99958. The time must be above 0,
  // which the parameter table ensures.
  attackCoef = std::exp(-1.0 / (double(rate) * attackTime));
  releaseCoef = std::exp(-1.0 / (double(rate) * releaseTime));
}
void EnvelopeFollower::SetAttack(double t) {
  attackTime = t;
  attackCoef = std::exp(-1.0 / (double(attackRate) * t));
}
void EnvelopeFollower::SetRelease(double t) {
  releaseTime = t;
  releaseCoef = std::exp(-1.0 / (double(releaseRate) * t));
}

CompressorEffect::CompressorEffect(const double* params, uint32_t sampleRate) {
  // Starts from the follower's own times; the first Process call replaces them where they differ
  // from m_attack and m_release.
  m_follower.Init(sampleRate > 0 ? int32_t(sampleRate) : 48000);
  m_bypass = AudioEffect_BypassFrom(params ? params[0] : 0.0);
  m_threshold = Param(kEffectCompressor, params, 2);
  m_ratio = Param(kEffectCompressor, params, 3);
  m_attack = Param(kEffectCompressor, params, 4);
  m_release = Param(kEffectCompressor, params, 5);
  m_in.Set(Param(kEffectCompressor, params, 1));
  m_out.Set(Param(kEffectCompressor, params, 6));
}

void CompressorEffect::SetParameter(int32_t index, double v) {
  switch (index) {
    case 0: m_bypass = AudioEffect_BypassFrom(v); break;
    case 1: m_in.target = ParamOf(kEffectCompressor, 1, v); break;
    // The next four are plain stores. Process loads them once at its start, so a change applies
    // from the following block and recomputes the coefficients there.
    case 2: m_threshold = ParamOf(kEffectCompressor, 2, v); break;
    case 3: m_ratio = ParamOf(kEffectCompressor, 3, v); break;
    case 4: m_attack = ParamOf(kEffectCompressor, 4, v); break;
    case 5: m_release = ParamOf(kEffectCompressor, 5, v); break;
    case 6: m_out.target = ParamOf(kEffectCompressor, 6, v); break;
    default: break;
  }
}

namespace {
// Turns decibels into an exponent of e: 10^(x / 20) equals exp(x * this).
const double kLn10Over20 = std::log(10.0) / 20.0;
}  // namespace

void CompressorEffect::Process(float* samples, uint32_t channels, uint32_t frames) {
  const uint32_t n = std::min(channels, 8u);
  const double threshold = m_threshold.load(std::memory_order_relaxed);
  const double thresholdDb = 20.0 * std::log10(threshold);
  const double ratio = m_ratio.load(std::memory_order_relaxed);
  const double attack = m_attack.load(std::memory_order_relaxed), release = m_release.load(std::memory_order_relaxed);
  // The exponentials are recomputed only when a time has changed, not on each block.
  if (attack != m_follower.attackTime) m_follower.SetAttack(attack);
  if (release != m_follower.releaseTime) m_follower.SetRelease(release);
  double s[8];
  for (uint32_t f = 0; f < frames; ++f) {
    const double in = m_in.Step();
    float* p = samples + size_t(f) * channels;
    // One peak across the channels drives one gain for all of them, so a loud left side does not
    // shift the stereo image.
    double peak = 0;
    for (uint32_t k = 0; k < n; ++k) {
      s[k] = p[k] * in;
      peak = std::max(peak, std::fabs(s[k]));
    }
    // A peak at or below the threshold has no excess: no logarithm needed.
    double over = peak > threshold ? 20.0 * std::log10(peak) - thresholdDb : 0.0;
    // Rounding can make the difference of logarithms zero or slightly negative for a peak just
    // above the threshold; NaN ends up here too.
    if (!(over > 0)) over = 0;
    // A rising excess uses the attack time, a falling one the release time.
    const double coef = over > m_envelope ? m_follower.attackCoef : m_follower.releaseCoef;
    m_envelope = over + (m_envelope - over) * coef;
    // The envelope has already been updated, so compression resumes at the right depth when bypass
    // ends.
    if (m_bypass) continue;
    // 10^((e / ratio - e) / 20), as an exponential; exactly 1 without excess.
    const double gain = m_envelope == 0 ? 1.0 : std::exp((m_envelope / ratio - m_envelope) * kLn10Over20);
    const double out = m_out.Step();
    for (uint32_t k = 0; k < n; ++k) p[k] = float(gain * s[k] * out);
  }
}

// ------------------------------------------------------------ tremolo

namespace {
// One period of each of the five shapes, shared by all tremolos.
double g_waveTables[5][512];
bool g_waveTablesBuilt = false;
void BuildWaveTables() {
  if (g_waveTablesBuilt) return;
  for (int i = 0; i < 512; ++i) {
    const double x = i / 512.0;
    // Falling ramp, rising ramp, sine starting at its lowest point, square that is low first, and
    // triangle. All stay within 0 to 1, so the modulation only ever lowers the level.
    g_waveTables[0][i] = 1 - x;
    g_waveTables[1][i] = x;
    g_waveTables[2][i] = (std::sin(2 * M_PI * x - M_PI / 2) + 1) / 2;
    g_waveTables[3][i] = x < 0.5 ? 0 : 1;
    g_waveTables[4][i] = x < 0.5 ? 2 * x : 2 - 2 * x;
  }
  g_waveTablesBuilt = true;
}
}  // namespace

double TremoloLfo::Next() {
  const double* t = g_waveTables[shape];
  const double pos = phase * 512.0;
  // The mask wraps the index, and the neighbour read below wraps too, so entry 511 blends into
  // entry 0. That blend softens the ramps' jump over one table step.
  const int i = int(pos) & 511;
  const double fr = pos - std::floor(pos);
  const double v = t[i] + (t[(i + 1) & 511] - t[i]) * fr;
  phase += inc;
  while (phase >= 1) phase -= 1;
  return v;
}
void TremoloLfo::SetRate(double hz) {
  // Limits the rate to 0 to 20 Hz; negative values and NaN give 0, which freezes the phase.
  freq = hz > 0 && hz <= 20 ? hz : (hz > 20 ? 20 : 0);
  inc = freq / rate;
}
void TremoloLfo::SetSampleRate(int32_t r) {
  rate = r > 0 ? r : 48000;
  inc = freq / rate;
}
void TremoloLfo::SetOffset(double v) {
  // Moves the running phase by the change only, so the oscillation is shifted rather than
  // restarted.
  phase += v - offset;
  offset = v;
  // floor also brings negative phases into range: 0.1 with the offset lowered from 0.5 to 0.2
  // gives -0.2, which becomes 0.8.
  phase -= std::floor(phase);
}
void TremoloLfo::Align(double p) {
  // fmod keeps the sign of its argument, hence the correction that follows.
  phase = std::fmod(p + offset, 1.0);
  if (phase < 0) phase += 1;
}
// The shape indexes g_waveTables in Next, so it must stay within the five tables.
void TremoloLfo::SetShape(int32_t s) { shape = std::clamp(s, 0, 4); }

TremoloEffect::TremoloEffect(const double* params, uint32_t sampleRate) {
  // The tables must exist before the first Next call.
  BuildWaveTables();
  for (TremoloLfo& l : m_lfo) l.SetSampleRate(int32_t(sampleRate));
  for (TremoloLfo& l : m_lfo) l.Align(m_lfo[0].phase);
  m_bypass = AudioEffect_BypassFrom(params ? params[0] : 0.0);
  for (TremoloLfo& l : m_lfo) l.SetRate(Param(kEffectTremolo, params, 1));
  // Only odd channels are offset, so in stereo an offset of 0.5 puts left and right half a period
  // apart.
  for (int k = 1; k < 8; k += 2) m_lfo[k].SetOffset(Param(kEffectTremolo, params, 3));
  for (TremoloLfo& l : m_lfo) l.SetShape(int32_t(Param(kEffectTremolo, params, 4)));
  m_intensity.Set(Param(kEffectTremolo, params, 2));
}

void TremoloEffect::SetParameter(int32_t index, double v) {
  switch (index) {
    case 0: m_bypass = AudioEffect_BypassFrom(v); break;
    case 1:
      for (TremoloLfo& l : m_lfo) l.SetRate(ParamOf(kEffectTremolo, 1, v));
      break;
    case 2: m_intensity.target = ParamOf(kEffectTremolo, 2, v); break;
    case 3:
      for (int k = 1; k < 8; k += 2) m_lfo[k].SetOffset(ParamOf(kEffectTremolo, 3, v));
      break;
    case 4:
      for (TremoloLfo& l : m_lfo) l.SetShape(int32_t(ParamOf(kEffectTremolo, 4, v)));
      break;
    default: break;
  }
}

void TremoloEffect::OnDeviceChange(uint32_t sampleRate, uint32_t) {
  for (TremoloLfo& l : m_lfo) l.SetSampleRate(int32_t(sampleRate));
  // Channel 0's phase without its offset is the common reference. Oscillators beyond the current
  // channel count do not advance in Process, so all are realigned here before a new layout uses
  // them.
  const double p0 = m_lfo[0].phase - m_lfo[0].offset;
  for (TremoloLfo& l : m_lfo) l.Align(p0);
}

void TremoloEffect::Process(float* samples, uint32_t channels, uint32_t frames) {
  const uint32_t n = std::min(channels, 8u);
  for (uint32_t f = 0; f < frames; ++f) {
    const double I = m_intensity.Step();
    float* p = samples + size_t(f) * channels;
    for (uint32_t k = 0; k < n; ++k) {
      // Advances under bypass as well, which keeps the oscillation in time.
      const double l = m_lfo[k].Next();
      // The sample's gain is (1 - I) + I * l: with intensity 0.5 it swings between 0.5 and 1.
      if (!m_bypass) p[k] = float(double(float((1 - I) * p[k])) + p[k] * l * I);
    }
  }
}

// ------------------------------------------------------------ delay

DelayEffect::DelayEffect(const double* params, uint32_t sampleRate, uint32_t channels) {
  m_bypass = AudioEffect_BypassFrom(params ? params[0] : 0.0);
  m_time.Reset(float(Param(kEffectDelay, params, 1)));
  m_feedback.Reset(float(Param(kEffectDelay, params, 2)));
  m_mix.Reset(float(Param(kEffectDelay, params, 3)));
  OnDeviceChange(sampleRate, channels);
}

void DelayEffect::OnDeviceChange(uint32_t sampleRate, uint32_t channels) {
  m_channels = std::max(channels, 1u);
  // Five seconds, the longest time allowed, plus one frame so that the older neighbour used for
  // interpolation still lies in the line. At 48000 Hz this is 240001 frames.
  m_length = int64_t(5) * sampleRate + 1;
  // Clears the line too, so a device change drops the echoes still in it.
  m_line.assign(size_t(m_channels) * size_t(m_length), 0.0f);
  if (m_pos.size() < m_channels) m_pos.resize(m_channels, 0);
  m_rate = sampleRate;
}

void DelayEffect::SetParameter(int32_t index, double v) {
  switch (index) {
    case 0: m_bypass = AudioEffect_BypassFrom(v); break;
    case 1: m_time.Set(float(ParamOf(kEffectDelay, 1, v))); break;
    case 2: m_feedback.Set(float(ParamOf(kEffectDelay, 2, v))); break;
    case 3: m_mix.Set(float(ParamOf(kEffectDelay, 3, v))); break;
    default: break;
  }
}


void DelayEffect::Process(float* samples, uint32_t channels, uint32_t frames) {
  // Blocks wider than the line (never handed by the buses) leave the extra channels dry.
  const uint32_t n = std::min(channels, m_channels);
  for (uint32_t f = 0; f < frames; ++f) {
    const double T = m_time.Step(), F = m_feedback.Step();
    double M = m_mix.Step();
    // With the mix at 0 the output is the dry signal, while the line keeps being fed and echoes
    // are there when bypass ends.
    if (m_bypass) M = 0;
    const double d = double(m_rate) * T;
    // The delay in frames is split into a whole part, which picks the frame, and a fraction, which
    // blends it with the one before.
    const int64_t whole = int64_t(d);
    float* p = samples + size_t(f) * channels;
    for (uint32_t c = 0; c < n; ++c) {
      const double x = p[c];
      // m_pos is the frame last written, so a time of 0 reads the previous frame. For example,
      // position 100 less 9600 is -9500, which wraps to 230501 in a line of 240001.
      int64_t r1 = m_pos[c] - whole, r2 = r1 - 1;
      if (r1 < 0) r1 += m_length;  // n is at most 5 s of frames: one lap at most
      if (r2 < 0) r2 += m_length;
      // r1 and r2 lie in [0, length) and c below the line's channels: direct reads.
      const double a = m_line[size_t(r1) * m_channels + c], b = m_line[size_t(r2) * m_channels + c];
      const float delayed = float(a + (b - a) * (d - double(whole)));
      // Advance and write come after the reads: at the longest delay the older neighbour is the
      // very frame overwritten here.
      if (++m_pos[c] >= m_length) m_pos[c] = 0;
      m_line[size_t(m_pos[c]) * m_channels + c] = float(x + delayed * F);
      p[c] = float(double(float((1 - M) * x)) + delayed * M);
    }
  }
}

// ------------------------------------------------------------ reverb

namespace {
// Lengths in samples. They all differ, so the echoes of the parallel combs do not fall together.
const int32_t kCombLengths[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
const int32_t kAllpassLengths[4] = {556, 441, 341, 225};
}  // namespace

Reverb1Effect::Reverb1Effect(const double* params, uint32_t sampleRate, uint32_t channels) {
  m_bypass = AudioEffect_BypassFrom(params ? params[0] : 0.0);
  // Size and damping are set before OnDeviceChange because it copies them into the combs it sets
  // up.
  SetSize(Param(kEffectReverb1, params, 1));
  SetDamp(Param(kEffectReverb1, params, 2));
  m_mix.Reset(float(Param(kEffectReverb1, params, 3)));
  OnDeviceChange(sampleRate, channels);
}

void Reverb1Effect::SetSize(double s) {
  // Maps size 0 to 1 onto a feedback of 0.7 to 0.98, below 1 so the tail dies away. The default
  // 0.7 gives 0.896.
  m_room = float(s) * 0.28f + 0.7f;
  for (int c = 0; c < m_configured; ++c)
    for (Comb& cb : m_comb[c]) cb.feedback = std::clamp(m_room, 0.0f, 1.0f);
}

void Reverb1Effect::SetDamp(double v) {
  m_damping = float(v) * 0.4f;
  for (int c = 0; c < m_configured; ++c)
    for (Comb& cb : m_comb[c]) {
      cb.damp1 = std::clamp(m_damping, 0.0f, 1.0f);
      // The two weights add up to 1, so damping dulls the tail without adding level in the comb's
      // loop.
      cb.damp2 = 1 - cb.damp1;
    }
}

void Reverb1Effect::SetParameter(int32_t index, double v) {
  switch (index) {
    case 0: m_bypass = AudioEffect_BypassFrom(v); break;
    case 1: SetSize(ParamOf(kEffectReverb1, 1, v)); break;
    case 2: SetDamp(ParamOf(kEffectReverb1, 2, v)); break;
    case 3: m_mix.Set(float(ParamOf(kEffectReverb1, 3, v))); break;
    default: break;
  }
}

void Reverb1Effect::OnDeviceChange(uint32_t, uint32_t channels) {
  const int32_t n = int32_t(std::min(channels, 8u));
  // Only newly added channels are set up; those already running keep their buffers and their
  // tails.
  for (int32_t c = m_configured; c < n; ++c) {
    const int32_t extra = (c & 1) ? 23 : 0;
    for (int i = 0; i < 8; ++i) {
      Comb& cb = m_comb[c][i];
      cb.buf.assign(size_t(kCombLengths[i] + extra), 0.0f);
      cb.index = 0;
      cb.store = 0;
      cb.feedback = std::clamp(m_room, 0.0f, 1.0f);
      cb.damp1 = std::clamp(m_damping, 0.0f, 1.0f);
      cb.damp2 = 1 - cb.damp1;
    }
    for (int i = 0; i < 4; ++i) {
      Allpass& ap = m_allpass[c][i];
      ap.buf.assign(size_t(kAllpassLengths[i] + extra), 0.0f);
      ap.index = 0;
      ap.feedback = 0.5f;
    }
  }
  // Channels no longer used give their memory back. If they return, the loop above builds them
  // afresh.
  for (int32_t c = n; c < m_configured; ++c) {
    for (Comb& cb : m_comb[c]) cb.buf = {};
    for (Allpass& ap : m_allpass[c]) ap.buf = {};
  }
  // Set last, since both loops compare against the old count.
  m_configured = n;
}

void Reverb1Effect::Process(float* samples, uint32_t channels, uint32_t frames) {
  // The frame stride is the block's channel count; the configured channels are processed.
  const int32_t n = std::min<int32_t>(m_configured, int32_t(channels));
  for (uint32_t f = 0; f < frames; ++f) {
    float M = m_mix.Step();
    if (m_bypass) M = 0;
    float* p = samples + size_t(f) * channels;
    for (int32_t c = 0; c < n; ++c) {
      const float x = p[c];
      // Scaled down because eight combs with high feedback add up to far more than the input.
      const float in = x * 0.015f;
      float acc = 0;
      for (Comb& cb : m_comb[c]) {
        // Read before it is overwritten, so the slot holds the value from one full buffer length
        // ago.
        const float out = Flush(cb.buf[size_t(cb.index)]);
        // A one-pole low-pass inside the loop: each round trip loses more treble than bass.
        cb.store = Flush(out * cb.damp2 + cb.store * cb.damp1);
        cb.buf[size_t(cb.index)] = in + cb.store * cb.feedback;
        if (++cb.index >= int32_t(cb.buf.size())) cb.index = 0;
        acc += out;
      }
      // The allpasses run in series on the combs' sum, multiplying the echoes into a denser tail.
      for (Allpass& ap : m_allpass[c]) {
        const float b = Flush(ap.buf[size_t(ap.index)]);
        ap.buf[size_t(ap.index)] = acc + b * ap.feedback;
        if (++ap.index >= int32_t(ap.buf.size())) ap.index = 0;
        // Must follow the buffer write above, which needs the stage's input before acc becomes its
        // output.
        acc = b - acc;
      }
      p[c] = (1 - M) * x + acc * M;
    }
  }
}

// ------------------------------------------------------------ factory

std::shared_ptr<AudioEffect> AudioEffect_Create(uint32_t type, const double* params, uint32_t rate,
                                                uint32_t channels) {
  // Only effects that depend on time or channel layout receive the rate and channels. A new type
  // needs a case here as well as a row in kTables.
  switch (type) {
    case kEffectBitcrusher: return std::make_shared<BitcrusherEffect>(params);
    case kEffectDelay: return std::make_shared<DelayEffect>(params, rate, channels);
    case kEffectGain: return std::make_shared<GainEffect>(params);
    case kEffectHPF2: return std::make_shared<BiquadEffect>(BiquadKind::HighPass, params, rate);
    case kEffectLPF2: return std::make_shared<BiquadEffect>(BiquadKind::LowPass, params, rate);
    case kEffectReverb1: return std::make_shared<Reverb1Effect>(params, rate, channels);
    case kEffectTremolo: return std::make_shared<TremoloEffect>(params, rate);
    case kEffectPeakEQ: return std::make_shared<BiquadEffect>(BiquadKind::Peak, params, rate);
    case kEffectHiShelf: return std::make_shared<BiquadEffect>(BiquadKind::HighShelf, params, rate);
    case kEffectLoShelf: return std::make_shared<BiquadEffect>(BiquadKind::LowShelf, params, rate);
    case kEffectEQ: return std::make_shared<EQEffect>(params);
    case kEffectCompressor: return std::make_shared<CompressorEffect>(params, rate);
    // CreateEffect turns this null into the handle 0xFFFFFFFF.
    default: return nullptr;
  }
}

}  // namespace zral
