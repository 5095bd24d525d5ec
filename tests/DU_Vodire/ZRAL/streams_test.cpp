// Compressed sounds: loop-region rules of the streams, Ogg Vorbis decoded whole
// and while playing on the decoder threads, streams from files, buffer queues,
// and damaged data that stops its voice cleanly.
#include "audio_fixture.h"

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <thread>

using namespace audiotest;

namespace {

TEST(StreamLoopTest, LoopRegionRules) {
  zral::TestLoopStream s;
  s.SetForTest(441000, 44100);
  s.SetLoopEnd(0);
  EXPECT_EQ(s.LoopEnd(), 441000);
  s.SetLoopEnd(20);
  EXPECT_EQ(s.LoopEnd(), 441000);
  s.SetLoopEnd(-1);
  EXPECT_EQ(s.LoopEnd(), 1);
  s.SetLoopEnd(0);
  s.SetLoopStart(2);
  EXPECT_EQ(s.LoopStart(), 88200);
  s.SetLoopEnd(1);
  EXPECT_EQ(s.LoopEnd(), 88201);
  s.SetLoopEnd(0);
  s.SetLoopStart(10);
  EXPECT_EQ(s.LoopStart(), 440999);
  s.SetLoopStart(-3);
  EXPECT_EQ(s.LoopStart(), 0);
  // At its end, a looping stream outside its loop region stays at its end.
  s.SetLoopStart(100.0 / 44100);
  s.SetLoopEnd(200.0 / 44100);
  s.SetPositionForTest(441000, 3);
  s.SetLooping(true);
  EXPECT_EQ(s.State(), 3u);
  s.SetPositionForTest(150, 3);
  s.SetLooping(true);
  EXPECT_EQ(s.State(), 2u);
}

TEST(VorbisTest, DecodesWholeImagesAndRefusesDamagedOnes) {
  ZRAL_LoggingFunctions log{RecordLog};
  ZRAL_SetLoggingFunctions(&log);
  std::vector<uint8_t> ogg = MakeOgg(44100, 2, 22050);
  auto block = zral::DecodeWholeMemoryStream(ogg.data(), ogg.size());
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->format, 0x1103);
  EXPECT_EQ(block->sampleRate, 44100u);
  EXPECT_EQ(block->used, 22050u * 4);
  zral::g_alloc.free(block->data);
  zral::StreamInfo info;
  ASSERT_TRUE(zral::ReadStreamInfoFromMemory(ogg.data(), ogg.size(), &info));
  EXPECT_NEAR(info.duration, 0.5, 1e-9);
  EXPECT_EQ(info.channels, 2);
  // Every cut of the image is refused or decodes what it has; nothing reads past it.
  for (size_t n = 0; n < ogg.size(); n += 97) {
    std::vector<uint8_t> cut(ogg.begin(), ogg.begin() + n);
    auto b = zral::DecodeWholeMemoryStream(cut.data(), cut.size());
    if (b) zral::g_alloc.free(b->data);
  }
  // Garbage in the middle.
  std::vector<uint8_t> bad = ogg;
  for (size_t i = bad.size() / 2; i < bad.size() / 2 + 200; ++i) bad[i] ^= 0x5A;
  auto b = zral::DecodeWholeMemoryStream(bad.data(), bad.size());
  if (b) zral::g_alloc.free(b->data);
  std::vector<uint8_t> junk(500, 7);
  EXPECT_EQ(zral::DecodeWholeMemoryStream(junk.data(), junk.size()), nullptr);
  ZRAL_SetLoggingFunctions(nullptr);
}

class StreamsTest : public AudioTest {
 protected:
  // Renders periods until the condition holds (decoders run on their own
  // threads); false after 5 seconds.
  template <typename F>
  bool RenderUntil(F done, uint32_t frames = 1024) {
    for (int i = 0; i < 2000; ++i) {
      AdvanceMs(20);
      Render(frames);
      ZRAL_Tick();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  bool Playing(uint32_t id) {
    bool b = false;
    ZRAL_AudioIsPlaying(int32_t(id), &b);
    return b;
  }
  // A file of this process (runs of the program in parallel use their own).
  static std::string TempPath(const std::string& stem) {
    return std::string(getenv("SPD_BINARY_DIR") ? getenv("SPD_BINARY_DIR") : ".") + "/" + stem + "_" +
           std::to_string(getpid()) + ".ogg";
  }
};

// File reads that can be held back: a decoder thread that falls behind, as on a
// heavily loaded machine, made to happen on demand.
struct HeldReads {
  std::mutex mutex;
  std::condition_variable changed;
  bool hold = false;
  int waiting = 0;
  ZRAL_FilesystemFunctions defaults{};
};
HeldReads g_held;

size_t HeldRead(void* buffer, size_t size, size_t count, void* file) {
  {
    std::unique_lock<std::mutex> lock(g_held.mutex);
    ++g_held.waiting;
    g_held.changed.notify_all();
    // Bounded, so that a failed check cannot hang the program.
    g_held.changed.wait_for(lock, std::chrono::seconds(30), [] { return !g_held.hold; });
    --g_held.waiting;
  }
  return g_held.defaults.read(buffer, size, count, file);
}

class StalledDecoderTest : public StreamsTest {
 protected:
  void SetUp() override {
    StreamsTest::SetUp();
    ZRAL_GetDefaultFileFunctions(&g_held.defaults);
    ZRAL_FilesystemFunctions held = g_held.defaults;
    held.read = HeldRead;
    ZRAL_SetFilesystemFunctions(&held);  // before the decoder threads start
  }
  void TearDown() override {
    Hold(false);
    StreamsTest::TearDown();  // joins the decoder threads
    ZRAL_SetFilesystemFunctions(nullptr);
    if (!m_path.empty()) std::remove(m_path.c_str());
    if (!m_longPath.empty()) std::remove(m_longPath.c_str());
  }
  void Hold(bool on) {
    std::lock_guard<std::mutex> lock(g_held.mutex);
    g_held.hold = on;
    g_held.changed.notify_all();
  }
  bool ReadHeld() {
    std::lock_guard<std::mutex> lock(g_held.mutex);
    return g_held.waiting > 0;
  }
  std::string m_path, m_longPath;
};

TEST_F(StreamsTest, DecompressOnLoadMakesABufferThatPlays) {
  uint32_t s = AddSound("whole", MakeOgg(48000, 1, 4800), 103, 0.1f);
  Init();
  EXPECT_TRUE(Logged("Decoding whole...\n"));
  zral::ZRAL_AudioAsset* a = zral::Audio_GetAsset(s);
  ASSERT_NE(a->bufferName, 0u);
  ASSERT_NE(a->bufferName, 0xFFFFFFFFu);
  uint32_t id = Play(s);
  std::vector<float> out = Render(2048);
  float peak = 0;
  for (float v : out) peak = std::max(peak, std::fabs(v));
  EXPECT_GT(peak, 0.2f);
  Render(4096);
  ZRAL_Tick();
  EXPECT_FALSE(Playing(id));
}

TEST_F(StreamsTest, CompressedInMemoryPlaysThroughADecodingTask) {
  uint32_t s = AddSound("music", MakeOgg(48000, 2, 48000), 102, -1.0f);
  Init();
  EXPECT_EQ(zral::Audio_GetAsset(s)->bufferName, 0u);
  zral::Audio_ReadStreamInfo(zral::Audio_GetAsset(s));
  EXPECT_EQ(zral::Audio_GetAsset(s)->duration, 1.0);
  uint32_t id = Play(s);
  float peak = 0;
  ASSERT_TRUE(RenderUntil([&] {
    std::vector<float> out = Render(256);
    for (float v : out) peak = std::max(peak, std::fabs(v));
    return peak > 0.2f;
  }));
  // It plays to its end and reports it once, not stopped.
  ASSERT_TRUE(RenderUntil([&] { return !Playing(id); }, 4096));
  std::vector<ZRAL_EndedRecord> ended = Ended();
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0].instanceId, id);
  EXPECT_EQ(ended[0].wasStopped, 0);
}

TEST_F(StreamsTest, LoopingCompressedSoundKeepsPlaying) {
  uint32_t s = AddSound("loop", MakeOgg(48000, 1, 9600), 102, 0.2f);
  Init();
  uint32_t id = Play(s, 0, true);
  int periods = 0;
  ASSERT_TRUE(RenderUntil([&] { return ++periods > 40; }, 1024));  // 0.85 s of a 0.2 s sound
  EXPECT_TRUE(Playing(id));
  float pos = -1;
  ZRAL_AudioGetPlaybackPosition(int32_t(id), &pos);
  EXPECT_GE(pos, 0.0f);
  EXPECT_LT(pos, 0.2f);
  ZRAL_AudioStop(int32_t(id));
  ASSERT_TRUE(RenderUntil([&] { return !Playing(id); }));
}

// A looping stream whose decoder falls behind runs dry: it stays playing (silent,
// its position inside the sound) and picks up again when the decoder catches up,
// instead of ending. A plain stream that runs dry likewise does not end early.
TEST_F(StalledDecoderTest, StreamThatRunsDryWaitsForItsDecoder) {
  m_path = TempPath("zral_stalled_stream");
  std::vector<uint8_t> ogg = MakeOgg(48000, 1, 9600);
  std::ofstream(m_path, std::ios::binary).write(reinterpret_cast<const char*>(ogg.data()), std::streamsize(ogg.size()));
  Init();
  uint32_t stream = 0;
  ASSERT_EQ(ZRAL_StreamCreate(m_path.c_str(), &stream), 0);
  uint32_t id = Play(stream, 0, true);
  auto loud = [&] {
    std::vector<float> out = Render(256);
    float peak = 0;
    for (float v : out) peak = std::max(peak, std::fabs(v));
    return peak > 0.2f;
  };
  ASSERT_TRUE(RenderUntil(loud));
  // Hold the decoder in its next read; keep mixing until it waits there.
  Hold(true);
  ASSERT_TRUE(RenderUntil([&] { return ReadHeld(); }));
  // Two blocks at most are in hand (0.34 s); mix well past them.
  bool silent = false;
  for (int i = 0; i < 60; ++i) {
    AdvanceMs(20);
    std::vector<float> out = Render(1024);
    ZRAL_Tick();
    silent = std::all_of(out.begin(), out.end(), [](float v) { return v == 0.0f; });
    ASSERT_TRUE(Playing(id)) << "period " << i;
    float pos = -1;
    ZRAL_AudioGetPlaybackPosition(int32_t(id), &pos);
    ASSERT_GE(pos, 0.0f) << "period " << i;
    ASSERT_LT(pos, 0.2f) << "period " << i;
  }
  EXPECT_TRUE(silent);
  EXPECT_TRUE(Ended().empty());
  // The decoder catches up: the loop is heard again.
  Hold(false);
  ASSERT_TRUE(RenderUntil(loud));
  EXPECT_TRUE(Playing(id));
  // Stopped while dry, it ends at once (nothing to fade).
  Hold(true);
  ASSERT_TRUE(RenderUntil([&] { return ReadHeld(); }));
  for (int i = 0; i < 30; ++i) Render(1024);
  ASSERT_TRUE(Playing(id));
  ZRAL_AudioStop(int32_t(id));
  ASSERT_TRUE(RenderUntil([&] { return !Playing(id); }));
  Hold(false);
  // A stream that is not looping runs dry the same way and still plays to its
  // end, reported once. It is long enough for its decoder to read the file again
  // while it plays (the reader takes the file in large chunks).
  m_longPath = TempPath("zral_stalled_long");
  const std::string& longPath = m_longPath;
  std::vector<uint8_t> longOgg = MakeOgg(48000, 2, 48000 * 16);
  ASSERT_GT(longOgg.size(), 100000u);
  std::ofstream(longPath, std::ios::binary)
      .write(reinterpret_cast<const char*>(longOgg.data()), std::streamsize(longOgg.size()));
  uint32_t longStream = 0;
  ASSERT_EQ(ZRAL_StreamCreate(longPath.c_str(), &longStream), 0);
  Ended();
  uint32_t once = Play(longStream);
  ASSERT_TRUE(RenderUntil(loud));
  Hold(true);
  ASSERT_TRUE(RenderUntil([&] { return ReadHeld(); }, 4096));
  for (int i = 0; i < 30; ++i) Render(1024);
  ZRAL_Tick();
  EXPECT_TRUE(Playing(once));
  EXPECT_TRUE(Ended().empty());
  Hold(false);
  ASSERT_TRUE(RenderUntil([&] { return !Playing(once); }, 4096));
  ZRAL_Tick();
  std::vector<ZRAL_EndedRecord> ended = Ended();
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0].instanceId, once);
  EXPECT_EQ(ended[0].wasStopped, 0);
}

TEST_F(StreamsTest, DamagedCompressedSoundStopsItsVoiceCleanly) {
  std::vector<uint8_t> ogg = MakeOgg(48000, 1, 48000);
  ogg.resize(ogg.size() / 3);
  for (size_t i = 200; i < ogg.size(); i += 7) ogg[i] ^= 0xA5;
  uint32_t s = AddSound("broken", ogg, 102, 1.0f);
  std::vector<uint8_t> junk(300, 0x11);
  uint32_t j = AddSound("junk", junk, 102, 1.0f);
  Init();
  uint32_t a = Play(s), b = Play(j);
  ASSERT_TRUE(RenderUntil([&] { return !Playing(a) && !Playing(b); }));
  // The junk image fails to open: its task fails and the tick stops its voice.
  EXPECT_TRUE(Logged("Error: Bitstream/page/packet is not Vorbis data.\n") ||
              Logged("Error: Invalid Vorbis bitstream header.\n"));
  // Its record reaches the output at the next tick.
  ZRAL_Tick();
  auto ended = Ended();
  bool sawB = false;
  for (auto& e : ended)
    if (e.instanceId == b) {
      sawB = true;
      EXPECT_EQ(e.wasStopped, 1);
    }
  EXPECT_TRUE(sawB);
}

TEST_F(StreamsTest, StreamsPlayFromFilesAndAMissingFileFailsItsTask) {
  std::string path = TempPath("zral_stream_test");
  std::vector<uint8_t> ogg = MakeOgg(22050, 1, 11025);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(ogg.data()), std::streamsize(ogg.size()));
  Init();
  uint32_t stream = 0, missing = 0;
  ASSERT_EQ(ZRAL_StreamCreate(path.c_str(), &stream), 0);
  float duration = 0;
  ZRAL_AudioGetDuration(int32_t(stream), &duration);
  EXPECT_NEAR(duration, 0.5f, 1e-6f);
  ASSERT_EQ(ZRAL_StreamCreate("/no/such/file.ogg", &missing), 0);
  EXPECT_TRUE(Logged("Error: Failed to open file stream\n"));
  uint32_t a = Play(stream), b = Play(missing);
  ASSERT_TRUE(RenderUntil([&] { return !Playing(a) && !Playing(b); }, 2048));
  EXPECT_TRUE(Logged("Error: Failed to open file stream"));
  std::remove(path.c_str());
}

TEST_F(StreamsTest, BufferQueuesHandBlocksOver) {
  Init();
  zral::BufferQueuePool& pool = *zral::g_engineState->pool;
  EXPECT_EQ(pool.AvailableCount(), 64u);
  zral::BufferQueue* q = pool.Acquire();
  EXPECT_EQ(q->FreeCount(), 2u);
  EXPECT_EQ(q->Buffer(1).data - q->Buffer(0).data, 16384);
  q->AddRef();
  EXPECT_EQ(q->GetFree(), nullptr);  // one holder: no data flows
  q->AddRef();
  zral::StreamBuffer* b = q->GetFree();
  ASSERT_NE(b, nullptr);
  b->Advance(100);
  q->QueueFilled(b);
  EXPECT_EQ(q->FilledCount(), 1u);
  q->BufferDone(0xDEAD);  // not one of its buffers
  EXPECT_EQ(q->FreeCount(), 1u);
  q->Release();
  // With one holder left, filled blocks come back free and empty.
  zral::StreamBuffer* c = q->GetFree();
  EXPECT_EQ(c, nullptr);
  q->Release();
  EXPECT_EQ(q->FreeCount(), 2u);
  EXPECT_EQ(q->FilledCount(), 0u);
  EXPECT_EQ(pool.AvailableCount(), 64u);
  // Sixty-five at once grow the pool; the voice count resizes it.
  std::vector<zral::BufferQueue*> held;
  for (int i = 0; i < 65; ++i) held.push_back(pool.Acquire());
  EXPECT_EQ(pool.TotalCount(), 65u);
  for (auto* h : held) {
    h->AddRef();
    h->Release();
  }
  ZRAL_EngineSetNumVoices(40);
  EXPECT_EQ(pool.TotalCount(), 32u);
  ZRAL_EngineSetNumVoices(256);
  EXPECT_EQ(pool.TotalCount(), 128u);
}

}  // namespace
