// The real output devices: SDL audio (under SDL_AUDIODRIVER=dummy in the tests),
// the null device that keeps time without a sound card, device changes survived
// by closing and reopening the output, and the catch-up after a change.
#include "audio_fixture.h"
#include "drivers/audio/audio.h"

#include <chrono>
#include <thread>

using namespace audiotest;

namespace {

class DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Tests play on SDL's dummy driver (a real-time device without a sound card).
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    ClearLog();
    ZRAL_LoggingFunctions log{RecordLog};
    ZRAL_SetLoggingFunctions(&log);
    Audio_ResetDeviceChangeState();
    uint32_t g = 0;
    ZRAL_GroupCreate("audiogroup_default", &g);
    // Two seconds of tone.
    m_image = WithSize(MakeWave(Samples16(Constant(96000, 8000)), 1, 48000, 16));
    ZRAL_AudioAddParams p{};
    p.name = "tone";
    p.gain = 1;
    p.duration = 2.0f;
    ZRAL_AudioAdd(&p, &m_sound);
    ZRAL_AudioSetData(0, 0, m_image.data());
  }
  void TearDown() override {
    ZRAL_Quit();
    ZRAL_SetOutputBackend(ZRAL_OUTPUT_SDL, 0x1103, 48000);
    ZRAL_SetLoggingFunctions(nullptr);
  }
  float Position(uint32_t id) {
    float pos = -1;
    ZRAL_AudioGetPlaybackPosition(int32_t(id), &pos);
    return pos;
  }
  uint32_t Play() {
    ZRAL_PlayParams p;
    ZRAL_PlayParams_Init(&p, int32_t(m_sound), 0, false);
    uint32_t id = 0;
    ZRAL_AudioPlay(&p, &id);
    return id;
  }
  // Ticks until the position passes `seconds`; false after 5 s.
  bool WaitForPosition(uint32_t id, float seconds) {
    for (int i = 0; i < 2000; ++i) {
      ZRAL_Tick();
      if (Position(id) > seconds) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  std::vector<uint8_t> m_image;
  uint32_t m_sound = 0;
};

TEST_F(DeviceTest, SdlDevicePlaysAndSurvivesAChangeOfDevice) {
  ZRAL_SetOutputBackend(ZRAL_OUTPUT_SDL, 0, 48000);
  ASSERT_EQ(ZRAL_Init(), 0);
  ALCdevice_struct* first = zralcGetContextsDevice(zralcGetCurrentContext());
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(first->isNull) << "SDL's dummy driver should open";
  EXPECT_FALSE(Logged("Falling back to dummy device"));
  EXPECT_EQ(first->format, 0x10011u);
  EXPECT_EQ(first->channelCount, 2);
  EXPECT_FALSE(first->catchUpPending);
  uint32_t id = Play();
  ASSERT_TRUE(WaitForPosition(id, 0.1f));
  // Three change signals between two ticks reopen once; the sound keeps its place.
  float before = Position(id);
  ZRAL_SignalDeviceChange();
  ZRAL_SignalDeviceChange();
  ZRAL_SignalDeviceChange();
  ZRAL_Tick();
  ALCdevice_struct* second = zralcGetContextsDevice(zralcGetCurrentContext());
  ASSERT_NE(second, nullptr);
  EXPECT_FALSE(second->isNull);
  EXPECT_FALSE(Audio_TakeDeviceChange());
  ASSERT_TRUE(WaitForPosition(id, before + 0.1f));
  bool playing = false;
  ZRAL_AudioIsPlaying(int32_t(id), &playing);
  EXPECT_TRUE(playing);
  uint32_t rate = 0;
  ZRAL_EngineGetSampleRate(&rate);
  EXPECT_EQ(rate, 48000u);
}

TEST_F(DeviceTest, NullDeviceKeepsTimeAndSoundsEnd) {
  ZRAL_SetOutputBackend(ZRAL_OUTPUT_NULL, 0, 0);
  ASSERT_EQ(ZRAL_Init(), 0);
  // The audio layer's reason, then the warning and its note.
  EXPECT_TRUE(Logged("Audio output device: "));
  EXPECT_TRUE(Logged("Warning: Could not initialize audio output device. Falling back to dummy device.\n"));
  EXPECT_TRUE(Logged("Note: No audio will be heard.\n"));
  ALCdevice_struct* d = zralcGetContextsDevice(zralcGetCurrentContext());
  ASSERT_TRUE(d->isNull);
  EXPECT_EQ(d->format, 0x1103u);
  EXPECT_EQ(d->sampleRate, 48000u);
  EXPECT_EQ(d->channelOrder[0], 0u);
  EXPECT_EQ(d->channelOrder[1], 1u);
  uint32_t id = Play();
  ASSERT_TRUE(WaitForPosition(id, 0.05f));
  // The null device too is replaced on a change, and the sound goes on.
  ZRAL_SignalDeviceChange();
  ZRAL_Tick();
  EXPECT_TRUE(zralcGetContextsDevice(zralcGetCurrentContext())->isNull);
  float before = Position(id);
  ASSERT_TRUE(WaitForPosition(id, before + 0.05f));
  // Stopped: one record, marked stopped.
  ZRAL_AudioStop(int32_t(id));
  ZRAL_EndedRecord r{};
  for (int i = 0; i < 2000; ++i) {
    ZRAL_Tick();
    if (ZRAL_AudioPopEnded(&r) == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(r.instanceId, id);
  EXPECT_EQ(r.wasStopped, 1);
}

TEST_F(DeviceTest, LostDeviceIsReplacedAndSoundsGoOn) {
  // The audio layer's null back end gives a real-time output that can be unplugged.
  audiodrv::SetNullOutputAvailable(true);
  ZRAL_SetOutputBackend(ZRAL_OUTPUT_NULL, 0, 48000);
  ASSERT_EQ(ZRAL_Init(), 0);
  ALCdevice_struct* first = zralcGetContextsDevice(zralcGetCurrentContext());
  ASSERT_FALSE(first->isNull);
  uint32_t id = Play();
  ASSERT_TRUE(WaitForPosition(id, 0.05f));
  // Unplugged: the render thread reports the loss, the tick opens the output again.
  audiodrv::LoseNullOutputs();
  uint32_t firstSerial = first->serial;
  ALCdevice_struct* next = first;
  for (int i = 0; i < 4000 && next->serial == firstSerial; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ZRAL_Tick();
    next = zralcGetContextsDevice(zralcGetCurrentContext());
  }
  ASSERT_NE(next->serial, firstSerial);
  EXPECT_FALSE(next->isNull);
  float before = Position(id);
  ASSERT_TRUE(WaitForPosition(id, before + 0.05f));
  // With no output left at all, the silent null device takes over and keeps time.
  audiodrv::SetNullOutputAvailable(false);
  audiodrv::LoseNullOutputs();
  for (int i = 0; i < 4000 && !zralcGetContextsDevice(zralcGetCurrentContext())->isNull; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ZRAL_Tick();
  }
  EXPECT_TRUE(zralcGetContextsDevice(zralcGetCurrentContext())->isNull);
  EXPECT_TRUE(Logged("Falling back to dummy device.\n"));
  before = Position(id);
  EXPECT_TRUE(WaitForPosition(id, before + 0.05f));
}

TEST_F(DeviceTest, DeviceOpenedAfterAChangeCatchesUp) {
  ZRAL_SetOutputBackend(ZRAL_OUTPUT_MANUAL, 0x10011, 48000);
  ZRAL_SetClock(TestClock);
  ASSERT_EQ(ZRAL_Init(), 0);
  ZRAL_Tick();
  uint32_t id = Play();
  std::vector<float> out(2048);
  ZRAL_DeviceRender(out.data(), 1024);
  // The switch takes 250 ms: the new device skips about 12000 - 1024 frames
  // before its first period, so the sound is where it would have been.
  ZRAL_SignalDeviceChange();
  ZRAL_Tick();
  ALCdevice_struct* d = zralcGetContextsDevice(zralcGetCurrentContext());
  EXPECT_TRUE(d->catchUpPending);
  AdvanceMs(250);
  ZRAL_DeviceRender(out.data(), 1024);
  EXPECT_FALSE(d->catchUpPending);
  EXPECT_NEAR(Position(id), (1024 + 12000) / 48000.0f, 2.0f / 48000);
  ZRAL_SetClock(nullptr);
}

TEST_F(DeviceTest, DeviceQueries) {
  ZRAL_SetOutputBackend(ZRAL_OUTPUT_MANUAL, 0x10011, 48000);
  ASSERT_EQ(ZRAL_Init(), 0);
  ALCdevice_struct* d = zralcGetContextsDevice(zralcGetCurrentContext());
  EXPECT_STREQ(zralcGetString(d, 0x1005), "ZROpenAL Device");
  EXPECT_EQ(zralcGetString(d, 0x1004), nullptr);
  EXPECT_TRUE(Logged("ZROpenAl zralcGetString currently does not support parameter 4100\n"));
  int32_t v = 77;
  zralcGetIntegerv(d, 0x312, 0, &v);
  EXPECT_EQ(v, 77);
}

}  // namespace
