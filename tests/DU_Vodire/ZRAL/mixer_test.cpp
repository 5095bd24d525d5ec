// The mixer on the manual device: resampling steps, channel layouts, loop points,
// pitch, fades that end after one period, delayed starts inside a period.
#include "audio_fixture.h"

using namespace audiotest;

namespace {

constexpr float kAmbient2 = 0.70710677f;  // a sound at the listener on two speakers

class MixerTest : public AudioTest {};

TEST_F(MixerTest, Resamples44100To48000WithTheFixedPointStep) {
  uint32_t s = AddSound("ramp", MakeWave(Samples16(Ramp(44100, 1)), 1, 44100, 16));
  Init();
  Play(s);
  std::vector<float> out = Render(1024);
  // Step trunc(44100 / 48000 * 16384) = 15052: output frame k reads position
  // k * 15052 / 16384 of the ramp, interpolated.
  for (uint32_t k : {0u, 1u, 2u, 100u, 1000u}) {
    uint64_t p = uint64_t(k) * 15052;
    float expect = (float(p >> 14) + float(p & 0x3FFF) * 6.1035156e-5f) / 32768.0f * kAmbient2;
    EXPECT_NEAR(out[2 * k], expect, 2e-6f) << k;
    EXPECT_NEAR(out[2 * k + 1], expect, 2e-6f) << k;
  }
  float pos = 0;
  uint32_t inst = 0;
  ASSERT_EQ(ZRAL_AudioGetIdFromVoice(int32_t(zral::g_voices[0]->instanceId), &inst), 0);
  ASSERT_EQ(ZRAL_AudioGetPlaybackPosition(int32_t(zral::g_voices[0]->instanceId), &pos), 0);
  EXPECT_FLOAT_EQ(pos, float(1024ull * 15052 >> 14) / 44100.0f);  // 940 frames
}

TEST_F(MixerTest, EveryPeriodLeavesADebugRecord) {
  Init();
  std::vector<float> out = Render(256);
  // The source pass after the mix starts the list again; the highest count stays.
  EXPECT_EQ(g_mixDebug.count, 0u);
  EXPECT_EQ(g_mixDebug.highest, 1u);
  ASSERT_NE(g_mixDebug.records, nullptr);
  EXPECT_EQ(g_mixDebug.records[0].output, out.data());
  EXPECT_EQ(g_mixDebug.records[0].frames, 256u);
  EXPECT_EQ(g_mixDebug.records[0].channels, 2u);
  EXPECT_EQ(g_mixDebug.records[0].bytesPerSample, 4u);
}

TEST_F(MixerTest, ThePeriodsBlockIsCopiedForTheMainThread) {
  uint32_t s = AddSound("ramp", MakeWave(Samples16(Ramp(44100, 1)), 1, 44100, 16));
  Init();
  Play(s);
  const std::vector<float> out = Render(256);
  ZRAL_MixCaptureInfo info{};
  ASSERT_EQ(ZRAL_EngineGetMixCapture(0, &info, nullptr, 0), 0);
  EXPECT_EQ(info.frames, 256u);
  EXPECT_EQ(info.channels, 2u);
  EXPECT_EQ(info.bytesPerSample, 4u);
  // The samples as mixed, kept after the next period reuses the output buffer.
  std::vector<float> copy(512, -9);
  ASSERT_EQ(ZRAL_EngineGetMixCapture(0, &info, copy.data(), 512 * 4), 0);
  EXPECT_EQ(copy, out);
  // Only what fits is copied; past the last block there is none.
  std::vector<float> part(4, -9);
  ASSERT_EQ(ZRAL_EngineGetMixCapture(0, &info, part.data(), 2 * 4), 0);
  EXPECT_EQ(part, (std::vector<float>{out[0], out[1], -9, -9}));
  EXPECT_EQ(ZRAL_EngineGetMixCapture(1, &info, nullptr, 0), ZRAL_NOT_FOUND);
  EXPECT_EQ(ZRAL_EngineGetMixCapture(0, nullptr, nullptr, 0), ZRAL_NULL_ARGUMENT);
}

TEST_F(MixerTest, StereoSourcesKeepTheirSidesThroughTheResampler) {
  std::vector<int16_t> lr(2 * 44100);
  for (size_t i = 0; i < 44100; ++i) lr[2 * i] = int16_t(i % 30000), lr[2 * i + 1] = int16_t(-int(i % 30000));
  uint32_t s = AddSound("stereo", MakeWave(Samples16(lr), 2, 44100, 16));
  Init();
  Play(s);
  Render(1024);
  std::vector<float> out = Render(1024);  // the steady state: gains hold still
  for (uint32_t k : {0u, 1u, 2u, 3u, 500u, 1023u}) {
    uint64_t p = uint64_t(1024 + k) * 15052;
    float expect = (float(p >> 14) + float(p & 0x3FFF) * 6.1035156e-5f) / 32768.0f * kAmbient2;
    EXPECT_NEAR(out[2 * k], expect, 4e-6f) << k;
    EXPECT_NEAR(out[2 * k + 1], -expect, 4e-6f) << k;
  }
}

TEST_F(MixerTest, PitchScalesTheStep) {
  uint32_t s = AddSound("ramp", MakeWave(Samples16(Ramp(48000, 1)), 1, 48000, 16));
  Init();
  uint32_t id = Play(s);
  ASSERT_EQ(ZRAL_AudioSetPitch(int32_t(id), 2.0f), 0);
  Render(1000);
  float pos = 0;
  ASSERT_EQ(ZRAL_AudioGetPlaybackPosition(int32_t(id), &pos), 0);
  EXPECT_FLOAT_EQ(pos, 2000.0f / 48000.0f);
  // Below the lowest pitch the voice is clipped with a warning.
  ASSERT_EQ(ZRAL_AudioSetPitch(int32_t(id), 0.001f), 0);
  EXPECT_TRUE(Logged("Warning: Source pitch was clipped to 0.003906"));
}

TEST_F(MixerTest, LoopPointsWrapThePosition) {
  // 1000 frames at 48 kHz; loop between frames 200 and 400.
  uint32_t s = AddSound("ramp", MakeWave(Samples16(Ramp(1000, 10)), 1, 48000, 16), 0, 1000.0f / 48000);
  Init();
  uint32_t id = Play(s, 0, true);
  ASSERT_EQ(ZRAL_AudioSetLoopEnd(int32_t(id), 400.0 / 48000), 0);
  ASSERT_EQ(ZRAL_AudioSetLoopStart(int32_t(id), 200.0 / 48000), 0);
  std::vector<float> out = Render(450);
  // Frame 399 is the last before the jump, frame 400 is the loop start again.
  EXPECT_NEAR(out[2 * 399], 3990 / 32768.0f * kAmbient2, 1e-5f);
  EXPECT_NEAR(out[2 * 400], 2000 / 32768.0f * kAmbient2, 1e-5f);
  EXPECT_NEAR(out[2 * 449], 2490 / 32768.0f * kAmbient2, 1e-5f);
  float pos = 0;
  ZRAL_AudioGetPlaybackPosition(int32_t(id), &pos);
  EXPECT_FLOAT_EQ(pos, 250.0f / 48000);
  bool playing = false;
  Render(48000);
  ZRAL_Tick();
  ZRAL_AudioIsPlaying(int32_t(id), &playing);
  EXPECT_TRUE(playing);
}

TEST_F(MixerTest, LoopEndBehindThePositionPlaysOnToTheEnd) {
  uint32_t s = AddSound("ramp", MakeWave(Samples16(Ramp(1000, 1)), 1, 48000, 16), 0, 1000.0f / 48000);
  Init();
  uint32_t id = Play(s, 0, true);
  Render(600);
  ZRAL_AudioSetLoopEnd(int32_t(id), 300.0 / 48000);
  Render(600);
  ZRAL_Tick();
  bool playing = true;
  ZRAL_AudioIsPlaying(int32_t(id), &playing);
  EXPECT_FALSE(playing);
}

TEST_F(MixerTest, FadeOutEndsAfterOnePeriod) {
  uint32_t s = AddSound("tone", MakeWave(Samples16(Constant(48000, 16384)), 1, 48000, 16));
  Init();
  uint32_t id = Play(s);
  Render(256);
  ASSERT_EQ(ZRAL_AudioStop(int32_t(id)), 0);
  // A stopping voice is no longer found by its id.
  float gain;
  EXPECT_EQ(ZRAL_AudioGetGain(int32_t(id), &gain), 6);
  std::vector<float> out = Render(256);
  EXPECT_NEAR(out[0], 0.5f * kAmbient2, 1e-4f);
  for (int k = 1; k < 256; ++k) EXPECT_LT(out[2 * k], out[2 * (k - 1)]);
  EXPECT_LT(out[2 * 255], 0.01f);
  // The source is stopped at the end of that period: the next one is silent.
  out = Render(256);
  for (float v : out) EXPECT_EQ(v, 0.0f);
  ZRAL_Tick();
  auto ended = Ended();
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0].instanceId, id);
  EXPECT_EQ(ended[0].wasStopped, 1);
}

TEST_F(MixerTest, SoundStartedMidPeriodBeginsAtItsTickTime) {
  uint32_t s = AddSound("tone", MakeWave(Samples16(Constant(48000, 16384)), 1, 44100, 16));
  Init();
  Render(1024);
  AdvanceMs(10);
  ZRAL_Tick();
  Play(s);
  std::vector<float> out = Render(1024);
  // 10 ms after the last mix at the buffer's 44100 Hz: 441 frames in.
  EXPECT_EQ(out[2 * 440], 0.0f);
  EXPECT_NEAR(out[2 * 441], 0.5f * kAmbient2, 1e-4f);
}

struct Layout {
  uint32_t format;
  int channels;
  int sourceChannels;
  std::vector<float> gains;  // per output channel for a full-scale left = right source
};

class ChannelLayoutTest : public AudioTest, public ::testing::WithParamInterface<Layout> {
 protected:
  void SetUp() override { Start(GetParam().format, 48000); }
};

TEST_P(ChannelLayoutTest, SourceAtTheListenerReachesEverySpeaker) {
  const Layout& l = GetParam();
  std::vector<int16_t> samples(size_t(4800) * l.sourceChannels, 16384);
  uint32_t s = AddSound("tone", MakeWave(Samples16(samples), uint16_t(l.sourceChannels), 48000, 16));
  Init();
  Play(s);
  std::vector<float> out = Render(64, l.channels);
  for (int c = 0; c < l.channels; ++c) EXPECT_NEAR(out[size_t(10) * l.channels + c], 0.5f * l.gains[c], 1e-4f) << c;
}

const float kR6 = 1.0f / std::sqrt(6.0f);
INSTANTIATE_TEST_SUITE_P(
    Layouts, ChannelLayoutTest,
    ::testing::Values(
        // Mono device: a stereo source is mixed at 0.707 per channel into the one speaker.
        Layout{0x10010, 1, 2, {2 * 0.707f}}, Layout{0x10010, 1, 1, {1.0f}},
        // Stereo: ambient 1/sqrt(2) on each side; a stereo source keeps its sides.
        Layout{0x10011, 2, 1, {kAmbient2, kAmbient2}}, Layout{0x10011, 2, 2, {kAmbient2, kAmbient2}},
        // 5.1: every speaker 1/sqrt(6), the low-frequency channel the plain gain.
        Layout{0x120C, 6, 1, {kR6, kR6, kR6, 1.0f, kR6, kR6}},
        // 5.1 with a stereo source: fronts and backs from their side, the centre 0.707 of both.
        Layout{0x120C, 6, 2, {kR6, kR6, 2 * 0.707f * kR6, 0.0f, kR6, kR6}}));

}  // namespace
