// Sync groups, play queues and buffer sounds, audio groups, emitters, the
// listener, buses and audio inputs through the interface.
#include "audio_fixture.h"
#include "drivers/audio/audio.h"

#include <cmath>
#include <chrono>
#include <thread>

using namespace audiotest;

namespace {

class GroupsTest : public AudioTest {
 protected:
  uint32_t Tone(const std::string& name, size_t frames = 4800, uint32_t group = 0) {
    return AddSound(name, MakeWave(Samples16(Constant(frames, 8000)), 1, 48000, 16), 0, float(frames) / 48000,
                    group);
  }
  // Starts the sound looping on an emitter; the voice's id (0xFFFFFFFF when none).
  static uint32_t PlayOnEmitter(uint32_t sound, uint32_t emitter) {
    ZRAL_PlayParams p;
    ZRAL_PlayParams_Init(&p, int32_t(sound), 0, true);
    p.kind = 2;
    p.emitterIndex = int32_t(emitter);
    uint32_t voice = 0;
    ZRAL_AudioPlay(&p, &voice);
    return voice;
  }
};

TEST_F(GroupsTest, SyncGroupStartsItsTracksOnOnePeriod) {
  uint32_t a = Tone("a"), b = Tone("b"), c = Tone("c");
  Init();
  uint32_t g = 0, pos = 0;
  ASSERT_EQ(ZRAL_SyncGroupCreate(false, &g), 0);
  ZRAL_SyncGroupPause(int32_t(g));
  EXPECT_TRUE(Logged("Error: Cannot pause a sync group that isn't playing\n"));
  for (uint32_t s : {a, b, c}) ASSERT_EQ(ZRAL_SyncGroupAddAudio(int32_t(g), int32_t(s), &pos), 0);
  EXPECT_EQ(pos, 2u);
  ASSERT_EQ(ZRAL_SyncGroupPlay(int32_t(g)), 0);
  zral::SyncGroup* group = zral::SyncGroup_Find(int32_t(g));
  ASSERT_EQ(group->SourceNames().size(), 3u);
  uint32_t leader = group->SourceNames()[0];
  for (size_t i = 1; i < 3; ++i) {
    int32_t link = 0;
    zralGetSourcei(group->SourceNames()[i], AL_SYNC_LINK, &link);
    EXPECT_EQ(uint32_t(link), leader);
  }
  // All three start in the same period: three times the one tone.
  std::vector<float> out = Render(64);
  EXPECT_NEAR(out[0], 3 * 8000 / 32768.0f * 0.70710677f, 1e-4f);
  ZRAL_SyncGroupAddAudio(int32_t(g), int32_t(a), &pos);
  EXPECT_TRUE(Logged("Error: Cannot add assets to a sync group that isn't stopped\n"));
  EXPECT_EQ(group->Count(), 3u);
  float p = 0;
  ZRAL_SyncGroupGetPlaybackPosition(int32_t(g), &p);
  EXPECT_FLOAT_EQ(p, 64.0f / 48000);
  // Paused: playing and paused both; stop then releases every source at once.
  bool playing = false, paused = false;
  ZRAL_SyncGroupPause(int32_t(g));
  ZRAL_SyncGroupIsPlaying(int32_t(g), &playing);
  ZRAL_SyncGroupIsPaused(int32_t(g), &paused);
  EXPECT_TRUE(playing && paused);
  ZRAL_SyncGroupStop(int32_t(g));
  EXPECT_EQ(group->State(), 0u);
  // Playing and audible: stop fades, the group is stopping until the tick reaps it.
  ZRAL_SyncGroupPlay(int32_t(g));
  Render(64);
  ZRAL_SyncGroupStop(int32_t(g));
  EXPECT_EQ(group->State(), 3u);
  Render(64);
  ZRAL_Tick();
  EXPECT_EQ(group->State(), 0u);
  ZRAL_Tick();
  EXPECT_EQ(Ended().size(), 6u);
  // Slots are reused; unknown handles are refused.
  EXPECT_EQ(ZRAL_SyncGroupFree(7), 5);
  uint32_t g2 = 0, g3 = 0;
  ZRAL_SyncGroupCreate(true, &g2);
  ZRAL_SyncGroupFree(int32_t(g));
  ZRAL_SyncGroupCreate(true, &g3);
  EXPECT_EQ(g3, g);
}

TEST_F(GroupsTest, SyncGroupWaitsForItsSlowestTrack) {
  uint32_t a = Tone("a");
  uint32_t m = AddSound("music", MakeOgg(48000, 1, 48000), 102, 1.0f);
  Init();
  uint32_t g = 0, pos = 0;
  ZRAL_SyncGroupCreate(false, &g);
  ZRAL_SyncGroupAddAudio(int32_t(g), int32_t(a), &pos);
  ZRAL_SyncGroupAddAudio(int32_t(g), int32_t(m), &pos);
  ZRAL_SyncGroupPlay(int32_t(g));
  zral::SyncGroup* group = zral::SyncGroup_Find(int32_t(g));
  uint32_t plain = group->SourceNames()[0];
  // The plain track has its data at once but waits in the starting state until
  // the decoded track has its first block; then both play from the same period.
  for (int i = 0; i < 2000; ++i) {
    Render(16);
    int32_t state = 0;
    zralGetSourcei(plain, AL_SOURCE_STATE, &state);
    if (uint32_t(state) == AL_PLAYING) break;
    EXPECT_EQ(uint32_t(state), AL_PENDING);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  int32_t s1 = 0, s2 = 0;
  zralGetSourcei(plain, AL_SOURCE_STATE, &s1);
  zralGetSourcei(group->SourceNames()[1], AL_SOURCE_STATE, &s2);
  EXPECT_EQ(uint32_t(s1), AL_PLAYING);
  EXPECT_EQ(uint32_t(s2), AL_PLAYING);
  float p1 = 0, p2 = 0;
  zralGetSourcef(plain, AL_SEC_OFFSET, &p1);
  zralGetSourcef(group->SourceNames()[1], AL_SEC_OFFSET, &p2);
  EXPECT_FLOAT_EQ(p1, p2);
}

TEST_F(GroupsTest, PlayQueuesPlayTheirBlocksInOrderAndReportThem) {
  Init();
  uint32_t q = 0;
  ASSERT_EQ(ZRAL_QueueCreate(2, 48000, 0, true, &q), 0);
  EXPECT_EQ(q, 200000u);
  std::vector<int16_t> b1(100, 1000), b2(100, 2000), b3(100, 3000);
  uint32_t inst = 0, inst2 = 0, n = 9;
  ZRAL_QueueGetNumBuffers(int32_t(q), &n);
  EXPECT_EQ(n, 0u);
  ASSERT_EQ(ZRAL_QueueBuffer(int32_t(q), b1.data(), 11, 0, 200, &inst), 0);
  ASSERT_EQ(ZRAL_QueueBuffer(int32_t(q), b2.data(), 12, 0, 200, &inst2), 0);
  EXPECT_EQ(inst, inst2);
  ZRAL_QueueGetNumBuffers(int32_t(q), &n);
  EXPECT_EQ(n, 2u);
  ZRAL_PlayParams p;
  ZRAL_PlayParams_Init(&p, int32_t(q), 0, false);
  uint32_t played = 0;
  ZRAL_AudioPlay(&p, &played);
  EXPECT_NE(played, 0xFFFFFFFFu);
  ZRAL_AudioPlay(&p, &played);
  EXPECT_EQ(played, 0xFFFFFFFFu);
  EXPECT_TRUE(Logged("Warning: Can only play one instance of each audio queue.\n"));
  ASSERT_EQ(ZRAL_QueueBuffer(int32_t(q), b3.data(), 13, 0, 200, &inst2), 0);
  std::vector<float> out = Render(300);
  const float k = 0.70710677f / 32768.0f;
  EXPECT_NEAR(out[2 * 50], 1000 * k, 1e-5f);
  EXPECT_NEAR(out[2 * 150], 2000 * k, 1e-5f);
  EXPECT_NEAR(out[2 * 250], 3000 * k, 1e-5f);
  ZRAL_Tick();
  uint32_t count = 0;
  ZRAL_QueueGetNumEvents(&count);
  ASSERT_EQ(count, 3u);
  std::vector<ZRAL_QueueEvent> ev(count);
  ZRAL_QueueGetEvents(ev.data());
  EXPECT_EQ(ev[0].bufferId, 11);
  EXPECT_EQ(ev[1].bufferId, 12);
  EXPECT_EQ(ev[2].bufferId, 13);
  EXPECT_EQ(ev[2].shutdown, 0);
  // Playing ended queues keep no end-of-playback record.
  EXPECT_TRUE(Ended().empty());
  // Freeing a queue with waiting blocks reports each with the shutdown flag.
  for (int i = 0; i < 3; ++i) ZRAL_QueueBuffer(int32_t(q), b1.data(), uint32_t(20 + i), 0, 200, &inst2);
  ASSERT_EQ(ZRAL_QueueFree(int32_t(q)), 0);
  ZRAL_QueueGetNumEvents(&count);
  ASSERT_EQ(count, 3u);
  ZRAL_QueueGetEvents(ev.data());
  EXPECT_EQ(ev[0].shutdown, 1);
  EXPECT_EQ(ev[2].bufferId, 22);
  EXPECT_EQ(ZRAL_QueueFree(int32_t(q)), 5);
}

TEST_F(GroupsTest, BufferSounds) {
  Init();
  std::vector<uint8_t> data(4000, 0);
  uint32_t id = 0, again = 0, engineBuffer = 0;
  ASSERT_EQ(ZRAL_BufferSoundCreate(data.data(), 5, 2, 1000, 0, 4000, 1, &id), 0);
  float d = 0;
  ZRAL_AudioGetDuration(int32_t(id), &d);
  EXPECT_FLOAT_EQ(d, 1.0f);
  ASSERT_EQ(ZRAL_BufferSoundFree(int32_t(id), &engineBuffer), 0);
  EXPECT_EQ(engineBuffer, 5u);
  ASSERT_EQ(ZRAL_BufferSoundCreate(data.data(), 6, 1, 8000, 0, 4000, 2, &again), 0);
  EXPECT_EQ(again, id);
  ZRAL_AudioGetDuration(int32_t(again), &d);
  EXPECT_FLOAT_EQ(d, 0.5f);
  EXPECT_EQ(zral::Audio_GetAsset(again)->channelCount, 1u);
  // A length that is not whole frames is refused and leaves the slot empty.
  uint32_t bad = 0;
  EXPECT_EQ(ZRAL_BufferSoundCreate(data.data(), 7, 2, 1000, 0, 3, 0, &bad), 1);
  EXPECT_STREQ(ZRAL_GetLastError(), "Failed to buffer the given data\n");
  EXPECT_EQ(ZRAL_BufferSoundFree(100001, &engineBuffer), 5);
}

TEST_F(GroupsTest, AudioGroupsLoadOnTheirThreadAndUnloadAfterTheFade) {
  Tone("boot");
  uint32_t group = 0;
  ASSERT_EQ(ZRAL_GroupCreate("music", &group), 0);
  EXPECT_EQ(group, 1u);
  uint32_t s = Tone("m", 48000, group);
  Init();
  uint32_t loaded = 9;
  EXPECT_EQ(ZRAL_GroupPopLoaded(&loaded), 0);
  EXPECT_EQ(loaded, 0u);
  EXPECT_EQ(Play(s), 0xFFFFFFFFu);
  EXPECT_TRUE(Logged("Error: Audio group for m (1) is not loaded\n"));
  uint32_t pos;
  EXPECT_EQ(ZRAL_SyncGroupAddAudio(0, int32_t(s), &pos), 4);
  static const int data = 0;
  ASSERT_EQ(ZRAL_GroupLoad(int32_t(group), &data), 0);
  EXPECT_EQ(ZRAL_GroupLoad(int32_t(group), &data), 4);
  // The progress reaches 100 on the loader thread alone; the next tick then
  // marks the group loaded.
  double progress = -1;
  for (int i = 0; i < 10000 && progress < 100; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ZRAL_GroupGetLoadProgress(int32_t(group), &progress);
  }
  ASSERT_EQ(progress, 100.0);
  uint32_t state = 0;
  ZRAL_GroupGetState(int32_t(group), &state);
  EXPECT_EQ(state, 1u);
  ZRAL_Tick();
  ZRAL_GroupGetState(int32_t(group), &state);
  ASSERT_EQ(state, 2u);
  EXPECT_EQ(ZRAL_GroupPopLoaded(&loaded), 0);
  EXPECT_EQ(loaded, group);
  EXPECT_EQ(ZRAL_GroupPopLoaded(&loaded), 8);
  uint32_t id = Play(s);
  ASSERT_NE(id, 0xFFFFFFFFu);
  Render(64);
  ASSERT_EQ(ZRAL_GroupUnload(int32_t(group)), 0);
  ZRAL_Tick();
  ZRAL_GroupGetState(int32_t(group), &state);
  EXPECT_EQ(state, 3u);
  const void* released = nullptr;
  EXPECT_EQ(ZRAL_GroupPopReleasedData(&released), 8);
  Render(64);
  ZRAL_Tick();
  ZRAL_Tick();
  ZRAL_GroupGetState(int32_t(group), &state);
  EXPECT_EQ(state, 0u);
  ASSERT_EQ(ZRAL_GroupPopReleasedData(&released), 0);
  EXPECT_EQ(released, &data);
  EXPECT_EQ(ZRAL_GroupUnload(0), 4);
  const char* name = "x";
  ZRAL_GroupGetName(42, &name);
  EXPECT_STREQ(name, "");
  progress = 0;
  ZRAL_GroupGetLoadProgress(0, &progress);
  EXPECT_EQ(progress, 100.0);
}

TEST_F(GroupsTest, EmittersPositionTheirVoices) {
  uint32_t s = Tone("a", 48000);
  Init();
  uint32_t e0, e1, e2, again;
  ZRAL_EmitterCreate(&e0);
  ZRAL_EmitterCreate(&e1);
  ZRAL_EmitterCreate(&e2);
  ZRAL_EmitterFree(int32_t(e1));
  ZRAL_EmitterCreate(&again);
  EXPECT_EQ(again, e1);
  ZRAL_EmitterFree(int32_t(e2));
  uint32_t last, slots, inUse;
  ZRAL_EngineGetNumEmitters(&last, &slots, &inUse);
  EXPECT_EQ(last, 2u);
  EXPECT_EQ(slots, 3u);
  EXPECT_EQ(inUse, 2u);
  float g;
  EXPECT_EQ(ZRAL_EmitterGetGain(int32_t(e2), &g), 5);
  ZRAL_EmitterSetPitch(int32_t(e0), 0);
  ZRAL_EmitterGetPitch(int32_t(e0), &g);
  EXPECT_GT(g, 0.0f);
  ZRAL_EmitterSetPitch(int32_t(e0), 1);
  // The listener looks along +z with y up (the library's start-up orientation),
  // so an emitter at +x is heard on the left.
  ZRAL_EngineSetFalloffModel(0);
  ZRAL_EmitterSetPosition(int32_t(e0), 1000, 0, 0);
  ZRAL_PlayParams p;
  ZRAL_PlayParams_Init(&p, int32_t(s), 0, false);
  p.kind = 2;
  p.emitterIndex = int32_t(e0);
  uint32_t id = 0;
  ZRAL_AudioPlay(&p, &id);
  ASSERT_NE(id, 0xFFFFFFFFu);
  std::vector<float> out = Render(64);
  EXPECT_NEAR(out[2 * 10], 8000 / 32768.0f, 1e-4f);
  EXPECT_NEAR(out[2 * 10 + 1], 0.0f, 1e-5f);
  // Turned to look along -z, the same emitter is on the right; the tick hands the
  // listener and the emitter to the source core, the next period ramps over.
  ZRAL_ListenerSetOrientation(0, 0, 0, -1, 0, 1, 0);
  ZRAL_Tick();
  Render(64);
  out = Render(64);
  EXPECT_NEAR(out[2 * 10], 0.0f, 1e-5f);
  EXPECT_NEAR(out[2 * 10 + 1], 8000 / 32768.0f, 1e-4f);
  // Moved to the left of that listener.
  ZRAL_EmitterSetPosition(int32_t(e0), -1000, 0, 0);
  ZRAL_Tick();
  Render(64);
  out = Render(64);
  EXPECT_NEAR(out[2 * 10], 8000 / 32768.0f, 1e-4f);
  // An inactive emitter refuses the play.
  p.emitterIndex = int32_t(e2);
  ZRAL_AudioPlay(&p, &id);
  EXPECT_EQ(id, 0xFFFFFFFFu);
  EXPECT_TRUE(Logged("Error: Emitter 2 is inactive\n"));
}

TEST_F(GroupsTest, ListenerAndBuses) {
  uint32_t s = Tone("a", 48000);
  Init();
  EXPECT_EQ(ZRAL_ListenerSetGain(0, -2), 0);
  float g = 1;
  ZRAL_ListenerGetGain(0, &g);
  EXPECT_EQ(g, 0.0f);
  ZRAL_ListenerSetGain(0, 1);
  ZRAL_ListenerInfo info;
  EXPECT_EQ(ZRAL_ListenerGetInfo(1, &info), 5);
  EXPECT_EQ(ZRAL_BusDestroy(0), 4);
  uint32_t effect = 0;
  EXPECT_EQ(ZRAL_BusClearEffect(0, 8), 7);
  EXPECT_EQ(ZRAL_BusClearEffect(0, -1), 4);
  ZRAL_BusGetEffect(0, 9, &effect);
  EXPECT_EQ(effect, 0xFFFFFFFFu);
  double v = 0;
  EXPECT_EQ(ZRAL_BusGetParameter(0, 2, &v), 4);
  ZRAL_BusSetParameter(0, 0, 0.5);
  ZRAL_BusGetParameter(0, 0, &v);
  EXPECT_EQ(v, 1.0);
  ZRAL_BusSetParameter(0, 0, 0);
  // The main bus gain scales the output; an emitter on a bus of its own goes through it.
  ZRAL_BusSetParameter(0, 1, 0.5);
  Play(s);
  std::vector<float> out = Render(64);
  EXPECT_NEAR(out[20], 0.5f * 8000 / 32768.0f * 0.70710677f, 1e-4f);
  uint32_t bus = 0, e = 0, n = 0;
  ASSERT_EQ(ZRAL_BusCreate(&bus), 0);
  ZRAL_EmitterCreate(&e);
  ASSERT_EQ(ZRAL_EmitterSetBus(int32_t(e), bus), 0);
  ZRAL_BusGetNumEmitters(bus, &n);
  EXPECT_EQ(n, 1u);
  EXPECT_EQ(ZRAL_BusClearEmitters(0), 4);
  ZRAL_BusClearEmitters(bus);
  ZRAL_BusGetNumEmitters(bus, &n);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(ZRAL_BusDestroy(bus), 0);
  EXPECT_EQ(ZRAL_BusDestroy(bus), 5);
}

TEST_F(GroupsTest, AudioInputsRecordFromTheCaptureDevice) {
  audiodrv::SetNullCaptureDevices({"Test Microphone", "Line In"});
  Init();
  uint32_t count = 0;
  ZRAL_InputGetCount(&count);
  ASSERT_EQ(count, 2u);
  const char* name = nullptr;
  ZRAL_InputGetInfo(1, &name);
  EXPECT_STREQ(name, "Line In");
  char buf[8];
  EXPECT_EQ(ZRAL_InputReadData(0, buf, 7), 7);
  EXPECT_STREQ(ZRAL_GetLastError(), "Requested audio input data size must be a multiple of 2\n");
  EXPECT_EQ(ZRAL_InputReadData(0, buf, -2), 7);
  EXPECT_STREQ(ZRAL_GetLastError(), "Requested audio input data size cannot be less than 0\n");
  EXPECT_EQ(ZRAL_InputStop(3), 5);
  uint32_t h = 9, h2 = 9, h3 = 9;
  ASSERT_EQ(ZRAL_InputStart(0, &h), 0);
  EXPECT_EQ(h, 0u);
  EXPECT_EQ(ZRAL_InputStart(0, &h2), 4);
  uint32_t bytes = 0;
  for (int i = 0; i < 4000 && bytes < 640; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ZRAL_InputGetAvailable(int32_t(h), &bytes);
  }
  ASSERT_GE(bytes, 640u);
  std::vector<int16_t> samples(320);
  ASSERT_EQ(ZRAL_InputReadData(int32_t(h), samples.data(), 640), 0);
  // The recording is the device's signal from its start (silence came before the start).
  size_t first = 0;
  while (first < samples.size() && samples[first] == 0) ++first;
  ASSERT_LT(first + 1, samples.size());
  EXPECT_EQ(uint16_t(samples[first + 1] - samples[first]) % 37, 0);
  ASSERT_EQ(ZRAL_InputStop(int32_t(h)), 0);
  ASSERT_EQ(ZRAL_InputStart(1, &h2), 0);
  EXPECT_EQ(h2, 0u);
  ASSERT_EQ(ZRAL_InputStart(0, &h3), 0);
  EXPECT_EQ(h3, 1u);
  audiodrv::SetNullCaptureDevices({});
}

}  // namespace

// Routing an emitter moves its playing voice through the bus it is routed to; the
// bus's gain applies unless the bus is bypassed; destroying the bus hands its
// emitters back to the main bus, which then lists them.
TEST_F(GroupsTest, EmitterRoutingThroughBuses) {
  uint32_t s = Tone("a", 48000);
  Init();
  uint32_t e0 = 0, e1 = 0, bus = 0, n = 0;
  ZRAL_EmitterCreate(&e0);
  ZRAL_EmitterCreate(&e1);
  uint32_t ids[4] = {};
  ZRAL_BusGetNumEmitters(0, &n);
  EXPECT_EQ(n, 2u);
  const uint32_t voice = PlayOnEmitter(s, e1);
  ASSERT_NE(voice, 0xFFFFFFFFu);
  Render(64);
  const float level = Render(64)[20];
  ASSERT_GT(level, 0.01f);

  ASSERT_EQ(ZRAL_BusCreate(&bus), 0);
  ZRAL_BusSetParameter(bus, 1, 0.5);
  ASSERT_EQ(ZRAL_EmitterSetBus(int32_t(e1), bus), 0);
  uint32_t onBus = 99;
  ZRAL_EmitterGetBus(int32_t(e1), &onBus);
  EXPECT_EQ(onBus, bus);
  ZRAL_BusGetNumEmitters(0, &n);
  EXPECT_EQ(n, 1u);
  ZRAL_BusGetEmitterIds(bus, ids);
  EXPECT_EQ(ids[0], e1);
  Render(64);
  EXPECT_NEAR(Render(64)[20], 0.5f * level, 1e-5f);
  // Bypassed: neither effects nor gain.
  ZRAL_BusSetParameter(bus, 0, 1);
  EXPECT_NEAR(Render(64)[20], level, 1e-5f);
  ZRAL_BusSetParameter(bus, 0, 0);
  // Routing to the same bus again lists it once.
  ZRAL_EmitterSetBus(int32_t(e1), bus);
  ZRAL_BusGetNumEmitters(bus, &n);
  EXPECT_EQ(n, 1u);

  // A second bus with no emitters adds nothing and leaves the first alone.
  uint32_t empty = 0;
  ZRAL_BusCreate(&empty);
  ZRAL_BusSetParameter(empty, 1, 4);
  EXPECT_NEAR(Render(64)[20], 0.5f * level, 1e-5f);

  ASSERT_EQ(ZRAL_BusDestroy(bus), 0);
  ZRAL_EmitterGetBus(int32_t(e1), &onBus);
  EXPECT_EQ(onBus, 0u);
  ZRAL_BusGetNumEmitters(0, &n);
  EXPECT_EQ(n, 2u);
  ZRAL_BusGetEmitterIds(0, ids);
  EXPECT_EQ(ids[0], e0);
  EXPECT_EQ(ids[1], e1);
  Render(64);
  EXPECT_NEAR(Render(64)[20], level, 1e-5f);
  // A new bus gets a fresh handle.
  uint32_t next = 0;
  ZRAL_BusCreate(&next);
  EXPECT_EQ(next, empty + 1);
  // A freed emitter is no longer listed.
  ZRAL_EmitterFree(int32_t(e0));
  ZRAL_BusGetNumEmitters(0, &n);
  EXPECT_EQ(n, 1u);
}

// A voice that is fading out still follows its emitter to another bus: its tail
// is mixed there (here silenced by the bus's gain of 0) from the next period on.
TEST_F(GroupsTest, AFadingVoiceMovesWithItsEmitter) {
  uint32_t s = Tone("a", 48000);
  Init();
  uint32_t e = 0, bus = 0;
  ZRAL_EmitterCreate(&e);
  const uint32_t voice = PlayOnEmitter(s, e);
  ASSERT_NE(voice, 0xFFFFFFFFu);
  Render(64);
  ASSERT_GT(std::fabs(Render(64)[20]), 0.01f);
  ASSERT_EQ(ZRAL_BusCreate(&bus), 0);
  ZRAL_BusSetParameter(bus, 1, 0.0);
  ZRAL_AudioStop(int32_t(voice));  // the fade runs over the next period
  ASSERT_EQ(ZRAL_EmitterSetBus(int32_t(e), bus), 0);
  const std::vector<float> out = Render(64);
  for (float f : out) EXPECT_EQ(f, 0.0f);
}
