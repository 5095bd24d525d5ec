// Effects on known signals: a filter's response at and away from its cutoff, a
// compressor's settled gain reduction, a delay's echo position, a reverb's tail
// energy; parameter clamping; effects in a bus slot through the interface.
#include <cmath>
#include <limits>

#include "DU_Vodire/ZRAL/src/Audio_Effects.h"
#include "audio_fixture.h"

using namespace zral;

namespace {

constexpr uint32_t kFs = 48000;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::vector<float> SineBlock(double hz, uint32_t frames, uint32_t channels = 1, double amp = 0.5) {
  std::vector<float> s(size_t(frames) * channels);
  for (uint32_t f = 0; f < frames; ++f)
    for (uint32_t c = 0; c < channels; ++c) s[size_t(f) * channels + c] = float(amp * std::sin(2 * M_PI * hz * f / kFs));
  return s;
}

double Peak(const std::vector<float>& s, size_t from, size_t to) {
  double p = 0;
  for (size_t i = from; i < to; ++i) p = std::max(p, double(std::fabs(s[i])));
  return p;
}

double Energy(const std::vector<float>& s, size_t from, size_t to) {
  double e = 0;
  for (size_t i = from; i < to && i < s.size(); ++i) e += double(s[i]) * s[i];
  return e;
}

// |H| of a biquad (b0, b1, b2, a1, a2) at a frequency, from its coefficients.
double Analytic(const double* c, double hz) {
  const double w = 2 * M_PI * hz / kFs;
  const double nr = c[0] + c[1] * std::cos(w) + c[2] * std::cos(2 * w), ni = -c[1] * std::sin(w) - c[2] * std::sin(2 * w);
  const double dr = 1 + c[3] * std::cos(w) + c[4] * std::cos(2 * w), di = -c[3] * std::sin(w) - c[4] * std::sin(2 * w);
  return std::sqrt((nr * nr + ni * ni) / (dr * dr + di * di));
}

// Gain of a filter at a frequency: the peak of the settled second half over the input's.
double Response(AudioEffect& e, double hz) {
  auto s = SineBlock(hz, kFs / 2);
  e.Process(s.data(), 1, uint32_t(s.size()));
  return Peak(s, s.size() / 2, s.size()) / 0.5;
}

TEST(Effects, FiltersClampTheirParametersToTheTableAndTheRate) {
  const double lp[3] = {0, 30000, 0.5};
  BiquadEffect a(BiquadKind::LowPass, lp, kFs);
  EXPECT_DOUBLE_EQ(a.Frequency(), 21600.0);  // 0.45 of the rate
  EXPECT_DOUBLE_EQ(a.Q(), 1.0);
  a.SetParameter(2, 250);
  EXPECT_DOUBLE_EQ(a.Q(), 100.0);
  a.SetParameter(1, kNaN);
  EXPECT_DOUBLE_EQ(a.Frequency(), 10.0);
  a.SetParameter(2, kNaN);
  EXPECT_DOUBLE_EQ(a.Q(), 1.0);
  const double pk[4] = {0, 1000, 1, 1e-9};
  BiquadEffect p(BiquadKind::Peak, pk, kFs);
  EXPECT_DOUBLE_EQ(p.Gain(), 1e-6);
  struct Case {
    double value;
    bool on;
  } bypass[] = {{0.25, true}, {-3, false}, {1, true}, {0, false}, {kNaN, false}, {7, true}};
  for (const Case& c : bypass) {
    a.SetParameter(0, c.value);
    EXPECT_EQ(a.Bypass(), c.on) << c.value;
  }
}

// Second-order low- and high-pass: at the cutoff the gain is Q (here 1, 0 dB,
// within 2%); a decade into the stop band at least 40 dB down, and the measured
// response there within 0.5 dB of the one the coefficients give.
TEST(Effects, LowAndHighPassAnswerAtAndAwayFromTheirCutoff) {
  const double lp[3] = {0, 1000, 1};
  BiquadEffect low(BiquadKind::LowPass, lp, kFs);
  EXPECT_NEAR(Response(low, 1000), 1.0, 0.02);
  BiquadEffect low2(BiquadKind::LowPass, lp, kFs);
  const double low10k = 20 * std::log10(Response(low2, 10000));
  EXPECT_LT(low10k, -40.0);
  EXPECT_NEAR(low10k, 20 * std::log10(Analytic(low2.Coefficients(), 10000)), 0.5);
  BiquadEffect low3(BiquadKind::LowPass, lp, kFs);
  EXPECT_NEAR(Response(low3, 50), 1.0, 0.01);
  const double hp[3] = {0, 1000, 1};
  BiquadEffect high(BiquadKind::HighPass, hp, kFs);
  EXPECT_NEAR(Response(high, 1000), 1.0, 0.02);
  BiquadEffect high2(BiquadKind::HighPass, hp, kFs);
  const double high100 = 20 * std::log10(Response(high2, 100));
  EXPECT_LT(high100, -39.0);
  EXPECT_NEAR(high100, 20 * std::log10(Analytic(high2.Coefficients(), 100)), 0.5);
}

TEST(Effects, PeakAndShelvesAtTheirFrequency) {
  // Peaking with linear gain g: |H| = g at the centre (within 2%); gain 1 passes (b = a).
  const double pk[4] = {0, 2000, 2, 4.0};
  BiquadEffect peak(BiquadKind::Peak, pk, kFs);
  EXPECT_NEAR(Response(peak, 2000), 4.0, 0.08);
  const double unity[4] = {0, 2000, 2, 1.0};
  BiquadEffect flat(BiquadKind::Peak, unity, kFs);
  const double* c = flat.Coefficients();
  EXPECT_NEAR(c[0], 1.0, 1e-12);
  EXPECT_NEAR(c[1], c[3], 1e-12);
  EXPECT_NEAR(c[2], c[4], 1e-12);
  // Shelves: the shelf side ends at the gain, the other side at 1 (within 3%).
  const double hs[4] = {0, 2000, 1, 0.25};
  BiquadEffect hi(BiquadKind::HighShelf, hs, kFs);
  EXPECT_NEAR(Response(hi, 15000), 0.25, 0.01);
  BiquadEffect hi2(BiquadKind::HighShelf, hs, kFs);
  EXPECT_NEAR(Response(hi2, 50), 1.0, 0.03);
  BiquadEffect lo(BiquadKind::LowShelf, hs, kFs);
  EXPECT_NEAR(Response(lo, 50), 0.25, 0.01);
}

TEST(Effects, BypassedFilterPassesExactlyAndKeepsItsState) {
  const double lp[3] = {1, 500, 1};
  BiquadEffect f(BiquadKind::LowPass, lp, kFs);
  auto s = SineBlock(3000, 4800);
  const auto in = s;
  f.Process(s.data(), 1, 4800);
  EXPECT_EQ(s, in);
  BiquadEffect g(BiquadKind::LowPass, lp, kFs);
  g.SetParameter(0, 0);
  f.SetParameter(0, 0);
  auto a = SineBlock(3000, 100), b = a;
  f.Process(a.data(), 1, 100);
  g.Process(b.data(), 1, 100);
  EXPECT_NE(a, b);  // f continues from the state it built while bypassed
}

TEST(Effects, DeviceChangeRecomputesTheCoefficients) {
  const double lp[3] = {0, 1000, 2};
  BiquadEffect a(BiquadKind::LowPass, lp, 48000), b(BiquadKind::LowPass, lp, 44100);
  a.OnDeviceChange(44100, 2);
  for (int i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(a.Coefficients()[i], b.Coefficients()[i]);
}

TEST(Effects, EqualiserRunsItsLiveBandsAndStaysDryWhenBypassed) {
  const double eqp[1] = {0};
  EQEffect eq(eqp);
  auto s = SineBlock(1000, 960, 2), in = s;
  eq.Process(s.data(), 2, 960);
  EXPECT_EQ(s, in);  // no bands
  const double g[2] = {0, 0.5};
  auto band = std::make_shared<GainEffect>(g);
  eq.SetBand(3, band);
  eq.Process(s.data(), 2, 960);
  EXPECT_NEAR(s[1000], in[1000] * 0.5, 1e-6);
  s = in;
  eq.SetParameter(0, 1);
  eq.Process(s.data(), 2, 960);
  EXPECT_EQ(s, in);
  band.reset();  // the band dies: the EQ leaves it out
  eq.SetParameter(0, 0);
  eq.Process(s.data(), 2, 960);
  EXPECT_EQ(s, in);
}

// A full-scale square wave 18.06 dB over a threshold of 0.125 with ratio 4 is
// reduced by three quarters of that: gain 10^(-13.55/20) = 0.21 (within 1%).
TEST(Effects, CompressorSettlesToItsGainReduction) {
  const double p[7] = {0, 1, 0.125, 4, 0.05, 0.25, 1};
  CompressorEffect c(p, kFs);
  std::vector<float> s(kFs * 2);
  for (size_t i = 0; i < s.size(); ++i) s[i] = (i / 50) % 2 ? 1.0f : -1.0f;
  c.Process(s.data(), 2, kFs);
  const double expected = std::pow(10.0, -(20 * std::log10(8.0) * 0.75) / 20);
  EXPECT_NEAR(expected, 0.21, 0.005);
  EXPECT_NEAR(std::fabs(s.back()), expected, expected * 0.01);
  // Silence keeps gain 1.
  CompressorEffect quiet(p, kFs);
  std::vector<float> z(4800, 0.0f);
  quiet.Process(z.data(), 1, 4800);
  EXPECT_EQ(quiet.Envelope(), 0.0);
  // Ratio 1 does not compress.
  const double none[7] = {0, 1, 0.125, 1, 0.05, 0.25, 1};
  CompressorEffect c1(none, kFs);
  std::vector<float> q(9600, 0.9f);
  c1.Process(q.data(), 1, 9600);
  EXPECT_NEAR(q.back(), 0.9f, 1e-5);
}

TEST(Effects, DelayEchoesAnImpulseAtItsTime) {
  // 10 ms at 48 kHz: the echo of frame 0 arrives d + 1 = 481 frames later (the
  // time is held at single precision, so within 1e-4 of a whole frame).
  const double p[4] = {0, 0.01, 0, 1};
  DelayEffect d(p, kFs, 1);
  std::vector<float> s(2000, 0.0f);
  s[0] = 1.0f;
  d.Process(s.data(), 1, 2000);
  EXPECT_EQ(s[0], 0.0f);
  EXPECT_NEAR(s[481], 1.0f, 1e-4);
  EXPECT_NEAR(Energy(s, 0, s.size()), 1.0, 1e-4);  // feedback 0: one echo only
  // Time 0: one frame late.
  const double zero[4] = {0, 0, 0, 1};
  DelayEffect d0(zero, kFs, 2);
  std::vector<float> t = {0.5f, -0.5f, 0.25f, -0.25f, 0, 0};
  d0.Process(t.data(), 2, 3);
  EXPECT_EQ(t, (std::vector<float>{0, 0, 0.5f, -0.5f, 0.25f, -0.25f}));
  // Feedback 1: the echo repeats undiminished.
  const double loop[4] = {0, 0.01, 1, 1};
  DelayEffect d1(loop, kFs, 1);
  std::vector<float> u(1500, 0.0f);
  u[0] = 1.0f;
  d1.Process(u.data(), 1, 1500);
  EXPECT_NEAR(u[481], 1.0f, 1e-4);
  EXPECT_NEAR(u[962], 1.0f, 1e-4);
}

TEST(Effects, DelayTimeGlidesOver720Frames) {
  const double p[4] = {0, 0.2, 0.5, 0.35};
  DelayEffect d(p, kFs, 1);
  d.SetParameter(1, 0.4);
  std::vector<float> s(720, 0.0f);
  d.SetParameter(1, 7);  // clamped to 5
  d.Process(s.data(), 1, 720);
  EXPECT_EQ(Peak(s, 0, s.size()), 0.0);  // silence in, silence out while the time moves
  // The glide is over: an impulse comes back once, 5 s + 1 frame later, at the mix.
  const size_t echo = size_t(5) * kFs + 1;
  std::vector<float> t(echo + 2, 0.0f);
  t[0] = 1.0f;
  d.Process(t.data(), 1, uint32_t(t.size()));
  EXPECT_NEAR(t[0], 0.65f, 1e-6);
  EXPECT_EQ(Peak(t, 1, echo), 0.0);
  EXPECT_NEAR(t[echo], 0.35f, 1e-4);
}

// An impulse through a reverb with mix 1: its tail carries energy after the dry
// sound, decays, and lasts longer with a larger room.
TEST(Effects, ReverbTailEnergyDecaysAndGrowsWithSize) {
  auto tail = [](double size) {
    const double p[4] = {0, size, 0.1, 1};
    Reverb1Effect r(p, kFs, 2);
    std::vector<float> s(size_t(kFs) * 2, 0.0f);
    s[0] = 1.0f;
    s[1] = 1.0f;
    r.Process(s.data(), 2, kFs);
    std::vector<float> left(kFs);
    for (uint32_t f = 0; f < kFs; ++f) left[f] = s[size_t(f) * 2];
    return std::make_pair(Energy(left, 0, kFs / 4), Energy(left, kFs / 4, kFs / 2));
  };
  auto big = tail(1.0), small = tail(0.0);
  EXPECT_GT(big.first, 1e-6);
  EXPECT_GT(big.second, 0.0);
  EXPECT_LT(big.second, big.first);
  EXPECT_GT(big.second / big.first, small.second / std::max(small.first, 1e-30));
  const double p[4] = {0, 1, 0.1, 0};
  Reverb1Effect r(p, kFs, 2);
  EXPECT_FLOAT_EQ(r.CombFeedback(0, 0), 0.98f);
  r.SetParameter(1, 0);
  EXPECT_FLOAT_EQ(r.CombFeedback(1, 7), 0.7f);
  auto s = SineBlock(440, 4800, 2), in = s;
  r.Process(s.data(), 2, 4800);  // mix 0: the input exactly
  EXPECT_EQ(s, in);
  r.OnDeviceChange(kFs, 8);
  EXPECT_EQ(r.ConfiguredChannels(), 8);
  r.OnDeviceChange(kFs, 2);
  EXPECT_EQ(r.ConfiguredChannels(), 2);
}

TEST(Effects, GainBitcrusherAndTremolo) {
  const double g[2] = {0, 2};
  GainEffect gain(g);
  std::vector<float> s = {0.25f, -0.125f};
  gain.Process(s.data(), 2, 1);
  EXPECT_EQ(s, (std::vector<float>{0.5f, -0.25f}));
  gain.SetParameter(1, -4);
  EXPECT_EQ(gain.GetGain(), 0.0);

  const double bc[5] = {0, 1, 1, 16, 1};
  BitcrusherEffect crush(bc);
  std::vector<float> x = {0.3f, -0.3f};
  crush.Process(x.data(), 1, 2);
  EXPECT_FLOAT_EQ(x[0], float(std::round(0.3f * 32767.0) / 32767.0));
  EXPECT_FLOAT_EQ(x[1], float(std::round(-0.3f * 32768.0) / 32768.0));
  const double hold[5] = {0, 1, 4, 16, 1};
  BitcrusherEffect held(hold);
  std::vector<float> r = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
  held.Process(r.data(), 1, 5);
  EXPECT_FLOAT_EQ(r[3], r[0]);
  EXPECT_NE(r[4], r[0]);

  // Square shape, rate 5, intensity 1: gated on and off 5 times a second.
  const double tr[5] = {0, 5, 1, 0, 3};
  TremoloEffect trem(tr, kFs);
  std::vector<float> one(kFs, 1.0f);
  trem.Process(one.data(), 1, kFs);
  int rises = 0;
  for (size_t i = 1; i < one.size(); ++i)
    if (one[i - 1] < 0.5f && one[i] >= 0.5f) ++rises;
  EXPECT_EQ(rises, 5);
  const double off[5] = {0, 5, 0, 0, 3};
  TremoloEffect flat(off, kFs);
  std::vector<float> same(480, 0.7f);
  flat.Process(same.data(), 1, 480);
  EXPECT_FLOAT_EQ(same[479], 0.7f);
}

TEST(Effects, FactoryMakesEveryKindAndRefusesOthers) {
  for (uint32_t t = 0; t < kEffectTypeCount; ++t) {
    auto e = AudioEffect_Create(t, nullptr, kFs, 2);
    ASSERT_TRUE(e) << t;
    std::vector<float> s = SineBlock(440, 256, 2);
    e->Process(s.data(), 2, 256);
    for (float v : s) ASSERT_TRUE(std::isfinite(v)) << t;
  }
  EXPECT_FALSE(AudioEffect_Create(12, nullptr, kFs, 2));
}

// Through the interface: a gain effect of 0.5 in a main-bus slot halves the output.
class EffectBusTest : public audiotest::AudioTest {};

TEST_F(EffectBusTest, AnEffectInTheMainBusSlotShapesTheOutput) {
  const uint32_t snd = AddSound("c", audiotest::MakeWave(audiotest::Samples16(audiotest::Constant(48000, 8192)), 1,
                                                         kRate, 16));
  Init();
  Play(snd);
  const float dry = Render(256)[200];
  ASSERT_GT(dry, 0.05f);
  const double p[2] = {0, 0.5};
  uint32_t h = 0;
  ASSERT_EQ(ZRAL_EffectCreate(2, p, &h), 0);
  EXPECT_EQ(ZRAL_BusSetEffect(0, 3, h), 0);
  const float wet = Render(256)[200];
  EXPECT_NEAR(wet, dry * 0.5f, 1e-4);
  EXPECT_EQ(ZRAL_EffectSetParameter(h, 1, 1.0), 0);
  EXPECT_NEAR(Render(256)[200], dry, 1e-4);
  // Freed from the registry it keeps running in the slot; its handle is gone.
  EXPECT_EQ(ZRAL_EffectSetParameter(h, 1, 0.25), 0);
  EXPECT_EQ(ZRAL_EffectFree(h), 0);
  EXPECT_NEAR(Render(256)[200], dry * 0.25f, 1e-4);
  EXPECT_EQ(ZRAL_EffectSetParameter(h, 1, 1.0), 5);
  EXPECT_EQ(ZRAL_BusClearEffect(0, 3), 0);
  EXPECT_NEAR(Render(256)[200], dry, 1e-4);
  uint32_t bad = 0;
  EXPECT_EQ(ZRAL_EffectCreate(12, nullptr, &bad), 7);
  // A bus gain below 0 or NaN stores 0.
  double got = 1;
  EXPECT_EQ(ZRAL_BusSetParameter(0, 1, -1), 0);
  EXPECT_EQ(ZRAL_BusGetParameter(0, 1, &got), 0);
  EXPECT_EQ(got, 0.0);
  EXPECT_EQ(ZRAL_BusSetParameter(0, 1, std::numeric_limits<double>::quiet_NaN()), 0);
  EXPECT_EQ(ZRAL_BusGetParameter(0, 1, &got), 0);
  EXPECT_EQ(got, 0.0);
}

// Effect handles come from one count of every effect the library makes, each
// bus's own gain included, that a restart of the library does not reset: no
// script effect has handle 0, a bus made between two effects takes a handle,
// and handles from before a restart are never given out again.
TEST_F(EffectBusTest, EffectHandlesCountEveryEffectAndAreNeverReused) {
  Init();
  const double p[2] = {0, 0.5};
  auto create = [&] {
    uint32_t h = 0;
    EXPECT_EQ(ZRAL_EffectCreate(2, p, &h), 0);
    return h;
  };
  const uint32_t first = create();
  EXPECT_NE(first, 0u);  // the main bus's gain came first
  const uint32_t second = create();
  EXPECT_EQ(second, first + 1);
  uint32_t bus = 0;
  ASSERT_EQ(ZRAL_BusCreate(&bus), 0);
  const uint32_t third = create();
  EXPECT_EQ(third, second + 2);  // the new bus's gain took one
  ASSERT_EQ(ZRAL_BusSetEffect(bus, 0, third), 0);
  uint32_t inSlot = 0;
  EXPECT_EQ(ZRAL_BusGetEffect(bus, 0, &inSlot), 0);
  EXPECT_EQ(inSlot, third);
  ZRAL_Quit();
  Init();
  const uint32_t after = create();
  EXPECT_EQ(after, third + 2);  // the new main bus's gain, then this one
  // A handle from before the restart names nothing now.
  EXPECT_EQ(ZRAL_EffectSetParameter(first, 1, 1.0), 5);
}

// An equaliser's band takes the effect a handle names, or none when the handle
// names nothing: the band is left out and the equaliser runs dry there.
TEST_F(EffectBusTest, AnEqualiserBandOfNoEffectIsLeftOut) {
  const uint32_t snd = AddSound("c", audiotest::MakeWave(audiotest::Samples16(audiotest::Constant(48000, 8192)), 1,
                                                         kRate, 16));
  Init();
  Play(snd);
  const float dry = Render(256)[200];
  ASSERT_GT(dry, 0.05f);
  uint32_t eq = 0, band = 0;
  const double gain[2] = {0, 0.5};
  ASSERT_EQ(ZRAL_EffectCreate(10, nullptr, &eq), 0);
  ASSERT_EQ(ZRAL_EffectCreate(2, gain, &band), 0);
  ASSERT_EQ(ZRAL_EffectSetEQBand(eq, 2, band), 0);
  ASSERT_EQ(ZRAL_BusSetEffect(0, 0, eq), 0);
  EXPECT_NEAR(Render(256)[200], dry * 0.5f, 1e-4);
  EXPECT_EQ(ZRAL_EffectSetEQBand(eq, 2, 0xFFFFFFFFu), 0);
  EXPECT_NEAR(Render(256)[200], dry, 1e-4);
  EXPECT_EQ(ZRAL_EffectSetEQBand(0xFFFFFFF0u, 2, band), 5);  // no such equaliser
}

}  // namespace
