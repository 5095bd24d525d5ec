// Voices: ids, stealing by priority, gain ramps on the injected clock, end
// notifications in their order, the engine settings.
#include "audio_fixture.h"

using namespace audiotest;

namespace {

class VoicesTest : public AudioTest {
 protected:
  uint32_t Tone(const std::string& name, size_t frames = 48000) {
    return AddSound(name, MakeWave(Samples16(Constant(frames, 8000)), 1, 48000, 16), 0, float(frames) / 48000);
  }
};

TEST_F(VoicesTest, InstanceIdsCountUpByOne) {
  uint32_t s = Tone("a");
  Init();
  uint32_t a = Play(s), b = Play(s);
  EXPECT_GE(a, ZRAL_INSTANCE_BASE + 1);
  EXPECT_EQ(b, a + 1);
  // A refused play (no such sound) takes no id.
  EXPECT_EQ(Play(77), 0xFFFFFFFFu);
  EXPECT_EQ(Play(s), b + 1);
}

TEST_F(VoicesTest, StealingTakesTheLowestPriorityLowestIndex) {
  uint32_t s = Tone("a");
  Init();
  ASSERT_EQ(ZRAL_EngineSetNumVoices(3), 0);
  uint32_t v0 = Play(s, 5), v1 = Play(s, 5), v2 = Play(s, 5);
  Render(64);
  EXPECT_EQ(Play(s, 5), 0xFFFFFFFFu);  // equal priority never steals
  uint32_t v3 = Play(s, 6);
  ASSERT_NE(v3, 0xFFFFFFFFu);
  bool playing = true;
  ZRAL_AudioIsPlaying(int32_t(v0), &playing);
  EXPECT_FALSE(playing);
  ZRAL_AudioIsPlaying(int32_t(v1), &playing);
  EXPECT_TRUE(playing);
  // A fading voice goes first, whatever the priority asked.
  ZRAL_AudioStop(int32_t(v2));
  EXPECT_NE(Play(s, -100), 0xFFFFFFFFu);
  // The stolen voice was stopped by a call.
  Render(64);
  ZRAL_Tick();
  auto ended = Ended();
  ASSERT_GE(ended.size(), 1u);
  EXPECT_EQ(ended[0].instanceId, v0);
  EXPECT_EQ(ended[0].wasStopped, 1);
  (void)v3;
}

TEST_F(VoicesTest, CompressedVoicesAreOnlyStolenForCompressedSounds) {
  uint32_t plain = Tone("a");
  uint32_t ogg = AddSound("music", MakeOgg(48000, 1, 48000), 102, 1.0f);
  uint32_t ogg2 = AddSound("music2", MakeOgg(48000, 1, 48000), 102, 1.0f);
  Init();
  ASSERT_EQ(ZRAL_EngineSetNumVoices(1), 0);
  ASSERT_NE(Play(ogg, 0), 0xFFFFFFFFu);
  EXPECT_EQ(Play(plain, 10), 0xFFFFFFFFu);
  EXPECT_NE(Play(ogg2, 10), 0xFFFFFFFFu);
}

TEST_F(VoicesTest, GainRampsFollowTheInjectedClock) {
  uint32_t s = Tone("a");
  Init();
  uint32_t id = Play(s);
  ASSERT_EQ(ZRAL_AudioSetGain(int32_t(id), 0.0f, 1000), 0);
  float g = -1;
  AdvanceMs(250);
  ZRAL_Tick();
  ZRAL_AudioGetGain(int32_t(id), &g);
  EXPECT_NEAR(g, 0.75f, 1e-4f);
  // A new target halfway starts from where the ramp is, and the ramp is listed once.
  AdvanceMs(250);
  ZRAL_Tick();
  ZRAL_AudioSetGain(int32_t(id), 1.0f, 500);
  EXPECT_EQ(zral::GainRamps_RunningCount(), 1u);
  AdvanceMs(250);
  ZRAL_Tick();
  ZRAL_AudioGetGain(int32_t(id), &g);
  EXPECT_NEAR(g, 0.75f, 1e-4f);
  AdvanceMs(250);
  ZRAL_Tick();
  ZRAL_AudioGetGain(int32_t(id), &g);
  EXPECT_EQ(g, 1.0f);
  EXPECT_EQ(zral::GainRamps_RunningCount(), 0u);
  // Immediate targets never list the ramp.
  ZRAL_AudioSetGain(int32_t(id), 0.25f, 0);
  ZRAL_AudioSetGain(int32_t(id), 0.25f, -10);
  EXPECT_EQ(zral::GainRamps_RunningCount(), 0u);
  // The tick pushes the ramp into the source: the mix follows.
  ZRAL_AudioSetGain(int32_t(id), 0.5f, 0);
  std::vector<float> out = Render(64);
  EXPECT_NEAR(out[2 * 63], 8000 / 32768.0f * 0.70710677f * 0.5f, 1e-4f);
  // A voice whose owner goes mid-fade leaves the list.
  ZRAL_AudioSetGain(int32_t(id), 0.0f, 1000);
  EXPECT_EQ(zral::GainRamps_RunningCount(), 1u);
  ZRAL_EngineSetNumVoices(4);
  EXPECT_EQ(zral::GainRamps_RunningCount(), 0u);
}

TEST_F(VoicesTest, EndNotificationsComeInTheirOrder) {
  uint32_t shortSound = Tone("short", 100);
  uint32_t longSound = Tone("long");
  Init();
  ASSERT_EQ(ZRAL_EngineSetNumVoices(1), 0);
  // A plays to its end; before the next tick B starts on the same voice and is stopped.
  uint32_t a = Play(shortSound);
  Render(256);
  // The ended voice is only reaped at the tick: B takes it by priority.
  uint32_t b = Play(longSound, 1);
  ZRAL_AudioStop(int32_t(b));
  ZRAL_Tick();
  auto ended = Ended();
  ASSERT_EQ(ended.size(), 2u);
  EXPECT_EQ(ended[0].instanceId, a);
  EXPECT_EQ(ended[0].assetId, shortSound);
  EXPECT_EQ(ended[0].wasStopped, 0);
  EXPECT_EQ(ended[1].instanceId, b);
  EXPECT_EQ(ended[1].wasStopped, 1);
  ZRAL_EndedRecord untouched{7, 7, 7};
  EXPECT_EQ(ZRAL_AudioPopEnded(&untouched), 8);
  EXPECT_EQ(untouched.instanceId, 7u);
  // Stopping again changes nothing; a looping sound never ends on its own.
  ZRAL_AudioStop(int32_t(b));
  uint32_t c = Play(longSound, 0, true);
  Render(48000 * 2);
  ZRAL_Tick();
  EXPECT_TRUE(Ended().empty());
  // Changing the voice count flushes it as stopped.
  ZRAL_EngineSetNumVoices(2);
  ended = Ended();
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0].instanceId, c);
  EXPECT_EQ(ended[0].wasStopped, 1);
}

TEST_F(VoicesTest, PauseResumeAndQueries) {
  uint32_t s = Tone("a");
  Init();
  uint32_t id = Play(s);
  bool b = false;
  ZRAL_AudioPause(int32_t(id));
  ZRAL_AudioIsPaused(int32_t(id), &b);
  EXPECT_TRUE(b);
  ZRAL_AudioIsPlaying(int32_t(id), &b);
  EXPECT_TRUE(b);
  ZRAL_AudioExists(int32_t(id), &b);
  EXPECT_TRUE(b);
  // A pending source that was paused stays paused when its data arrives.
  std::vector<float> out = Render(64);
  EXPECT_EQ(out[10], 0.0f);
  ZRAL_AudioResume(int32_t(id));
  out = Render(64);
  EXPECT_GT(out[10], 0.0f);
  EXPECT_EQ(ZRAL_AudioPause(int32_t(ZRAL_INSTANCE_BASE + 999999)), 6);
  float f;
  EXPECT_EQ(ZRAL_AudioSetPlaybackPosition(int32_t(s), 1.0f), 7);  // equal to the duration
  EXPECT_EQ(ZRAL_AudioSetGain(int32_t(s), -1.0f, 0), 0);
  ZRAL_AudioGetGain(int32_t(s), &f);
  EXPECT_EQ(f, 0.0f);
  uint32_t mask = 99;
  EXPECT_EQ(ZRAL_AudioGetListenerMask(int32_t(s), &mask), 0);
  EXPECT_EQ(mask, 99u);
}

TEST_F(VoicesTest, EngineSettings) {
  Init();
  EXPECT_EQ(zralcGetCurrentContext()->distanceModel, 0xD001u);
  EXPECT_EQ(zral::g_falloffModel, 0);
  EXPECT_EQ(ZRAL_EngineSetFalloffModel(9), 7);
  EXPECT_EQ(ZRAL_EngineSetFalloffModel(3), 0);
  EXPECT_EQ(zralcGetCurrentContext()->distanceModel, 0xD003u);
  double v;
  ZRAL_DbToLin(-20, &v);
  EXPECT_NEAR(v, 0.1, 1e-12);
  ZRAL_LinToDb(10, &v);
  EXPECT_NEAR(v, 20.0, 1e-12);
  uint32_t n = 0;
  ZRAL_EngineGetNumSources(&n);
  EXPECT_EQ(n, 128u);
  EXPECT_EQ(ZRAL_EngineSetNumVoices(-5), 0);
  ZRAL_EngineGetNumSources(&n);
  EXPECT_EQ(n, 0u);
  uint32_t rate = 0;
  ZRAL_EngineGetSampleRate(&rate);
  EXPECT_EQ(rate, 48000u);
  uint32_t g = 9;
  EXPECT_EQ(ZRAL_GroupPopLoaded(&g), 0);
  EXPECT_EQ(g, 0u);
}

}  // namespace
