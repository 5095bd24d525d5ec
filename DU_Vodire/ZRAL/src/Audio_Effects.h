// The effect kinds of the buses: second-order filters (high-pass, low-pass,
// peaking, high and low shelf) and the equaliser chaining up to eight of them;
// gain, bitcrusher, compressor and tremolo; delay and reverb. Each processes
// interleaved float blocks in place, keeps running its state while bypassed, and
// clamps every parameter to its table range (a NaN becomes the minimum).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "DU_Vodire/ZRAL/src/ZRAL_Internal.h"

namespace zral {

enum AudioEffectType : uint32_t {
  kEffectBitcrusher = 0,
  kEffectDelay = 1,
  kEffectGain = 2,
  kEffectHPF2 = 3,
  kEffectLPF2 = 4,
  kEffectReverb1 = 5,
  kEffectTremolo = 6,
  kEffectPeakEQ = 7,
  kEffectHiShelf = 8,
  kEffectLoShelf = 9,
  kEffectEQ = 10,
  kEffectCompressor = 11,
  kEffectTypeCount = 12,
};

struct AudioEffectParamDesc {
  const char* name;
  double min;
  double max;
  double def;
  bool whole;
};

// The parameter table of a type (bypass first) and its size; null for a bad type.
const AudioEffectParamDesc* AudioEffect_ParamDescs(uint32_t type, uint32_t* count);
// min when v is not above min (NaN included), max when v is above max.
double AudioEffect_Clamp(double v, double min, double max);

// Makes an effect of the type from its parameter values (table order, bypass
// first; null for the defaults) for the device format; null for a type above 11.
std::shared_ptr<AudioEffect> AudioEffect_Create(uint32_t type, const double* params, uint32_t sampleRate,
                                                uint32_t channels);

// Bypass from a parameter value: clamped to [0, 1], on when not 0.
inline bool AudioEffect_BypassFrom(double v) { return AudioEffect_Clamp(v, 0.0, 1.0) != 0.0; }

// Per-frame glide of a parameter towards its target, the same at every rate.
struct OnePoleSmoother {
  double target = 0, a = 0, b = 0, current = 0;
  OnePoleSmoother();
  void Set(double v) { target = current = v; }
  double Step() { return current = a * target + b * current; }
};

// A change spread evenly over 720 frames.
struct LinearRamp {
  float target = 0, current = 0, step = 0;
  int32_t left = 0, length = 720;
  void Reset(float v) {
    target = current = v;
    step = 0;
    left = 0;
  }
  void Set(float v) {
    target = v;
    left = length;
    step = (target - current) / float(length);
  }
  float Step() {
    if (left > 0) {
      current += step;
      --left;
    } else {
      current = target;
      step = 0;
    }
    return current;
  }
};

enum class BiquadKind { HighPass, LowPass, Peak, HighShelf, LowShelf };

class BiquadEffect : public AudioEffect {
 public:
  BiquadEffect(BiquadKind kind, const double* params, uint32_t sampleRate);
  void Process(float* samples, uint32_t channels, uint32_t frames) override;
  void SetParameter(int32_t index, double value) override;
  void OnDeviceChange(uint32_t sampleRate, uint32_t channels) override;
  double Frequency() const { return m_freq; }
  double Q() const { return m_q; }
  double Gain() const { return m_gain; }
  // b0, b1, b2, a1, a2 (tests).
  const double* Coefficients() const { return m_c; }

 private:
  void Compute();
  BiquadKind m_kind;
  int32_t m_rate;
  double m_freq = 0, m_q = 1, m_gain = 1;
  double m_c[5] = {1, 0, 0, 0, 0};
  float m_state[8][4] = {};  // x1, x2, y1, y2
};

class EQEffect : public AudioEffect {
 public:
  explicit EQEffect(const double* params);
  void Process(float* samples, uint32_t channels, uint32_t frames) override;
  void SetParameter(int32_t index, double value) override;
  void SetBand(int32_t index, const std::shared_ptr<AudioEffect>& band);

 private:
  std::weak_ptr<AudioEffect> m_bands[8];
  std::vector<float> m_scratch;
};

class GainEffect : public AudioEffect {
 public:
  explicit GainEffect(const double* params);
  GainEffect();
  void Process(float* samples, uint32_t channels, uint32_t frames) override;
  void SetParameter(int32_t index, double value) override;
  double GetGain() const { return m_gain.target; }
  void SetGain(double g);

 private:
  OnePoleSmoother m_gain;
};

class BitcrusherEffect : public AudioEffect {
 public:
  explicit BitcrusherEffect(const double* params);
  void Process(float* samples, uint32_t channels, uint32_t frames) override;
  void SetParameter(int32_t index, double value) override;

 private:
  OnePoleSmoother m_gain;
  int32_t m_factor = 20, m_resolution = 8;
  LinearRamp m_mix;
  double m_held[8] = {};
  int32_t m_counter = 0;
};

struct EnvelopeFollower {
  double attackCoef = 0;
  int32_t attackRate = 0;
  double releaseCoef = 0;
  int32_t releaseRate = 0;
  double attackTime = 0.05, releaseTime = 0.25;
  void Init(int32_t rate);
  void SetAttack(double t);
  void SetRelease(double t);
};

class CompressorEffect : public AudioEffect {
 public:
  CompressorEffect(const double* params, uint32_t sampleRate);
  void Process(float* samples, uint32_t channels, uint32_t frames) override;
  void SetParameter(int32_t index, double value) override;
  double Envelope() const { return m_envelope; }

 private:
  OnePoleSmoother m_in;
  std::atomic<double> m_threshold{0.125}, m_ratio{4}, m_attack{0.05}, m_release{0.25};
  OnePoleSmoother m_out;
  double m_envelope = 0;
  EnvelopeFollower m_follower;
};

struct TremoloLfo {
  int32_t rate = 48000;
  int32_t shape = 0;
  double freq = 1.0, phase = 0, inc = 1.0 / 48000, offset = 0;
  double Next();
  void SetRate(double hz);
  void SetSampleRate(int32_t r);
  void SetOffset(double v);
  void Align(double p);
  void SetShape(int32_t s);
};

class TremoloEffect : public AudioEffect {
 public:
  TremoloEffect(const double* params, uint32_t sampleRate);
  void Process(float* samples, uint32_t channels, uint32_t frames) override;
  void SetParameter(int32_t index, double value) override;
  void OnDeviceChange(uint32_t sampleRate, uint32_t channels) override;

 private:
  OnePoleSmoother m_intensity;
  TremoloLfo m_lfo[8];
};

class DelayEffect : public AudioEffect {
 public:
  DelayEffect(const double* params, uint32_t sampleRate, uint32_t channels);
  void Process(float* samples, uint32_t channels, uint32_t frames) override;
  void SetParameter(int32_t index, double value) override;
  void OnDeviceChange(uint32_t sampleRate, uint32_t channels) override;

 private:
  LinearRamp m_time, m_feedback, m_mix;
  std::vector<float> m_line;
  std::vector<int32_t> m_pos;
  uint32_t m_channels = 0;
  int64_t m_length = 1;
  uint32_t m_rate = 0;
};

class Reverb1Effect : public AudioEffect {
 public:
  Reverb1Effect(const double* params, uint32_t sampleRate, uint32_t channels);
  void Process(float* samples, uint32_t channels, uint32_t frames) override;
  void SetParameter(int32_t index, double value) override;
  void OnDeviceChange(uint32_t sampleRate, uint32_t channels) override;
  float CombFeedback(int ch, int i) const { return m_comb[ch][i].feedback; }
  int32_t ConfiguredChannels() const { return m_configured; }

 private:
  struct Comb {
    std::vector<float> buf;
    int32_t index = 0;
    float damp1 = 0, damp2 = 1, feedback = 0, store = 0;
  };
  struct Allpass {
    std::vector<float> buf;
    int32_t index = 0;
    float feedback = 0.5f;
  };
  void SetSize(double s);
  void SetDamp(double v);
  Comb m_comb[8][8];
  Allpass m_allpass[8][4];
  LinearRamp m_mix;
  float m_room = 0, m_damping = 0;
  int32_t m_configured = 0;
};

}  // namespace zral
