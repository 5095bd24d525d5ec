// The source core directly: source states and properties, sample buffers and
// their loop points, the context's listener, and the playback-end queue.
#include "audio_fixture.h"

using namespace audiotest;

namespace {

// Drives sources, buffers, the listener and the playback-end queue directly, without registering
// sounds. Each CoreTest case starts on the manual device with one source and one filled buffer,
// not yet attached to each other. Work done by the mixer shows only after Render, so the tests
// call it between a request and the state they expect. Reading an error with zralGetError also
// clears it, which lets one test check several calls in turn. The queue test needs no device and
// sets the global source names itself.
class CoreTest : public AudioTest {
 protected:
  void SetUp() override {
    AudioTest::SetUp();
    Init();
    zralGenBuffers(1, &m_buffer);
    // 4800 frames last 100 ms at 48000 Hz, far longer than the 16-frame renders, so a source does
    // not run out in the middle of a test.
    m_pcm.assign(4800, 1000);
    zralBufferData(m_buffer, AL_FORMAT_MONO16, m_pcm.data(), int32_t(m_pcm.size() * 2), 48000);
    zralGenSources(1, &m_source);
  }
  int32_t State() {
    int32_t v = 0;
    zralGetSourcei(m_source, AL_SOURCE_STATE, &v);
    return v;
  }
  uint32_t m_buffer = 0, m_source = 0;
  std::vector<int16_t> m_pcm;
};

TEST_F(CoreTest, PlayWaitsForTheNextPeriod) {
  zralSourcei(m_source, AL_BUFFER, int32_t(m_buffer));
  zralSourcePlay(m_source);
  EXPECT_EQ(uint32_t(State()), AL_PENDING);
  // The source is taken up when a period is mixed; until then it stays pending.
  Render(16);
  EXPECT_EQ(uint32_t(State()), AL_PLAYING);
  // The buffer cannot change under a playing source.
  zralSourcei(m_source, AL_BUFFER, 0);
  EXPECT_EQ(zralGetError(), AL_INVALID_VALUE);
  // Pausing a pending source keeps it paused when its data arrives.
  zralSourceStop(m_source);
  zralSourcei(m_source, AL_BUFFER, int32_t(m_buffer));
  zralSourcePlay(m_source);
  zralSourcePause(m_source);
  Render(16);
  EXPECT_EQ(uint32_t(State()), AL_PAUSED);
  // Resuming needs no Render, unlike the first play, since the data has already arrived.
  zralSourcePlay(m_source);
  EXPECT_EQ(uint32_t(State()), AL_PLAYING);
}

TEST_F(CoreTest, StoppingSourceIgnoresNewGains) {
  zralSourcei(m_source, AL_BUFFER, int32_t(m_buffer));
  zralSourcePlay(m_source);
  Render(16);
  // Preset to true, so the check below proves that the fade wrote false: the source still has to
  // fade out in the next period.
  bool now = true;
  zralSourceFade(m_source, &now);
  EXPECT_FALSE(now);
  EXPECT_EQ(uint32_t(State()), AL_STOPPING);
  // A new gain must not revive the source; the next period still ends it.
  zralSourcef(m_source, AL_GAIN, 1.0f);
  Render(16);
  EXPECT_EQ(uint32_t(State()), AL_STOPPED);
}

TEST_F(CoreTest, PropertiesAndErrors) {
  struct Case {
    uint32_t property;
    float value;
    int32_t error;
  } cases[] = {{AL_PITCH, -1, AL_INVALID_VALUE},         {AL_GAIN, NAN, AL_INVALID_VALUE},
               {AL_CONE_INNER_ANGLE, 361, AL_INVALID_VALUE}, {AL_MIN_GAIN, 1.5f, AL_INVALID_VALUE},
               {AL_DOPPLER_FACTOR, 0.5f, 0},             {0x9999, 1, AL_INVALID_ENUM},
               {AL_REFERENCE_DISTANCE, 3, 0}};
  // The accepted doppler factor follows rejected values, so its 0 also shows that no earlier error
  // lingers.
  for (const Case& c : cases) {
    zralSourcef(m_source, c.property, c.value);
    EXPECT_EQ(zralGetError(), c.error) << std::hex << c.property;
  }
  float v = 0;
  zralGetSourcef(9999, AL_GAIN, &v);
  EXPECT_EQ(zralGetError(), AL_INVALID_NAME);
  zralSourcei(m_source, AL_LOOPING, 2);
  EXPECT_EQ(zralGetError(), AL_INVALID_VALUE);
  zralSourcei(m_source, AL_SYNC_LINK, 9999);
  EXPECT_EQ(zralGetError(), AL_INVALID_VALUE);
  // A deleted and regenerated source keeps its name and settings.
  zralSourcei(m_source, AL_DISTANCE_MODEL, int32_t(AL_LINEAR_DISTANCE));
  uint32_t old = m_source;
  zralDeleteSources(1, &m_source);
  zralGenSources(1, &m_source);
  EXPECT_EQ(m_source, old);
  int32_t model = 0;
  zralGetSourcei(m_source, AL_DISTANCE_MODEL, &model);
  EXPECT_EQ(uint32_t(model), AL_LINEAR_DISTANCE);
  // The 3 was set by the last entry of the table above, so it too has outlived the delete.
  zralGetSourcef(m_source, AL_REFERENCE_DISTANCE, &v);
  EXPECT_EQ(v, 3.0f);
}

TEST_F(CoreTest, BuffersAndLoopPoints) {
  // Three bytes are one and a half 16-bit samples; the call is refused and the old contents stay.
  uint8_t three[3] = {};
  zralBufferData(m_buffer, AL_FORMAT_MONO16, three, 3, 48000);
  EXPECT_EQ(zralGetError(), AL_INVALID_VALUE);
  ALbuffer* b = zralGetBufferObject(m_buffer);
  EXPECT_EQ(b->frames, 4800u);  // unchanged
  zralBufferData(m_buffer, 0x1205, m_pcm.data(), 16, 48000);
  EXPECT_EQ(zralGetError(), AL_INVALID_ENUM);
  Buffer_SetLoopEndSeconds(b, 0.05);  // frame 2400
  // One second would be frame 48000, past the loop end at 2400, so the start is held one frame
  // before the end.
  Buffer_SetLoopStartSeconds(b, 1.0);
  EXPECT_EQ(b->loopStart, 2399u);
  // An end of zero means the whole buffer, not an empty loop.
  Buffer_SetLoopEndSeconds(b, 0);
  EXPECT_EQ(b->loopEnd, 4800u);
  EXPECT_EQ(Format_Channels(0x120C), 6u);
  // The arguments are channels and bytes per sample; a pair with no format, such as three
  // channels, gives -1.
  EXPECT_EQ(LookupBufferFormat(2, 2), 0x1103);
  EXPECT_EQ(LookupBufferFormat(6, 4), 0x120C);
  EXPECT_EQ(LookupBufferFormat(8, 1), 0x1210);
  EXPECT_EQ(LookupBufferFormat(3, 2), -1);
  EXPECT_EQ(LookupBufferFormat(4, 8), -1);
  // A buffer that owns its data frees it when deleted (checked by the sanitizers).
  uint32_t owned = 0;
  zralGenBuffers(1, &owned);
  // Taken from the library's own allocator because the buffer will release it; after the owned
  // flag is set the test must not free it.
  void* data = zral::g_alloc.allocate(64);
  zralBufferData(owned, AL_FORMAT_STEREO16, data, 64, 22050);
  zralBufferFlagOwned(owned);
  zralDeleteBuffers(1, &owned);
  EXPECT_FALSE(zralIsBuffer(owned));
  // A 64-bit buffer is stored but has no resampler.
  uint32_t dbl = 0;
  zralGenBuffers(1, &dbl);
  std::vector<double> d(100, 0.5);
  zralBufferData(dbl, AL_FORMAT_MONO_DOUBLE, d.data(), 800, 48000);
  EXPECT_EQ(zralGetError(), 0);
  zralSourcei(m_source, AL_BUFFER, int32_t(dbl));
  zralSourcePlay(m_source);
  // The missing resampler comes to light only while mixing, and as a log line, so a period has to
  // be rendered first.
  Render(16);
  EXPECT_TRUE(Logged("no mixing function for 1 source channels 8 source bytes\n"));
}

TEST_F(CoreTest, ContextListener) {
  ALCcontext fresh;
  EXPECT_EQ(fresh.listenerAt[2], -1.0f);
  EXPECT_EQ(fresh.speedOfSound, 343.3f);
  EXPECT_EQ(fresh.playListenerMask, 1u);
  zralListenerf(AL_GAIN, -0.5f);
  EXPECT_EQ(zralGetError(), AL_INVALID_VALUE);
  // Position needs three values, so the single-value setter rejects the property itself, whereas
  // the bad gain above was a wrong value.
  zralListenerf(AL_POSITION, 1.0f);
  EXPECT_EQ(zralGetError(), AL_INVALID_ENUM);
  // The first three values are the facing direction and the last three the up vector.
  float o[6] = {1, 2, 3, 4, 5, 6};
  zralListenerfv(AL_ORIENTATION, o);
  ALCcontext* c = zralcGetCurrentContext();
  EXPECT_EQ(c->listenerAt[1], 2.0f);
  EXPECT_EQ(c->listenerUp[2], 6.0f);
}

// Slots 0, 1 and 2 have the names 30, 10 and 20. Flushing goes by name, not by slot or posting
// order: 10 gives 402 and 404 in the order posted, 20 gives 403 and 30 gives 401.
TEST(PlaybackEndQueueTest, FlushOrdersBySourceName) {
  zral::g_sourceNames = {30, 10, 20};
  zral::PlaybackEndQueue q;
  q.Post(0, 401, 1);
  q.Post(1, 402, 2);
  q.Post(2, 403, 3);
  q.Post(1, 404, 4);
  std::vector<uint32_t> ended = {20};
  q.ScheduleEnded(ended);
  EXPECT_TRUE(ended.empty());
  q.FlushAll();
  std::vector<uint32_t> order;
  ZRAL_EndedRecord r;
  while (q.Pop(&r)) {
    order.push_back(r.instanceId);
    EXPECT_EQ(r.wasStopped, 1);
  }
  EXPECT_EQ(order, (std::vector<uint32_t>{402, 404, 403, 401}));
  // The names are global, so they are emptied again for the tests that follow.
  zral::g_sourceNames.clear();
}

}  // namespace
