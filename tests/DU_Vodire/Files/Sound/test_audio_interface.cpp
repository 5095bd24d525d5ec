// The runner's audio layer: the guard, the result mapping, the events of the tick,
// buffer sounds and queues, and the sound chunks of the game data read back from
// files made with the writer.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <thread>
#include <cstring>
#include <fstream>
#include <limits>

#include "DU_Vodire/Files/Buffer/Buffer.h"
#include "DU_Vodire/Files/Buffer/Buffer_Table.h"
#include "DU_Vodire/Files/File/LoadSave.h"
#include "DU_Vodire/Files/Object/Object_AsyncEvents.h"
#include "DU_Vodire/Files/Sound/sound_fixture.h"
#include "DU_Vodire/ZRAL/ZRAL.h"
#include "DU_Vodire/ZRAL/src/ZROpenAL/ZROpenAL.h"
#include "drivers/audio/audio.h"

#include <SDL.h>

using namespace soundtest;
using zrpack::GameDataWriter;
using zrpack::SoundDesc;

namespace {

// The warning's fixed part; the name of the called function and a line end follow it. Tests that
// expect it compare the whole line, so a wrong name in a guard shows up.
constexpr const char* kUninit = "Warning: Prevented call into an uninitialised zral from ";

TEST_F(SoundTest, WithAudioSwitchedOffEveryCallAnswersItsDefaultSilently) {
  // Set before Audio_Init, which then must leave the library unstarted. The defaults depend on the
  // call: -1 for a handle or a duration, 1 for a pitch or a listener mask, and a fixed text for a
  // name.
  g_AudioDisabled = true;
  AudioPlayParams p;
  p.sound = 0;
  EXPECT_EQ(Audio_SoundPlay(p), -1);
  EXPECT_EQ(Audio_SoundGetDuration(0), -1.0);
  EXPECT_EQ(Audio_LinToDb(0.5), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(Audio_SoundGetName(0), "<undefined>");
  EXPECT_EQ(Audio_EmitterGetListenerMask(0), 1u);
  EXPECT_EQ(Audio_SoundGetPitch(0), 1.0);
  EXPECT_FALSE(Audio_GroupLoad(1));
  Audio_Init();
  EXPECT_FALSE(g_AudioInitialised);
  EXPECT_EQ(console.text_, "");
  // The status event is posted even with audio off, so a game that waits for it still gets an
  // answer, here "unavailable".
  Audio_PostSystemStatus();
  auto events = Deliver();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].subType, 75);
  EXPECT_EQ(events[0].map, "event_type=audio_system_status;status=unavailable;");
}

// SetUp leaves the library stopped and the audio switched on, which is the state that warns. The
// console text is cleared between calls because LineConsole appends.
TEST_F(SoundTest, BeforeStartEveryCallWarnsWithItsOwnName) {
  AudioPlayParams p;
  EXPECT_EQ(Audio_SoundPlay(p), -1);
  EXPECT_EQ(console.text_, std::string(kUninit) + "Audio_SoundPlay\n");
  console.text_.clear();
  EXPECT_EQ(Audio_SoundGetType(3), -1);
  EXPECT_EQ(console.text_, std::string(kUninit) + "Audio_SoundGetType\n");
  console.text_.clear();
  Audio_Tick();
  EXPECT_EQ(console.text_, std::string(kUninit) + "Audio_Tick\n");
}

TEST_F(SoundTest, OutputDeviceEventsRaiseTheDeviceChangeFlag) {
  // The test brings up SDL's event subsystem itself, before Audio_Init, so that the pushed events
  // reach the library's watch. SDL runs event watches inside SDL_PushEvent, so no event loop is
  // needed here.
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0);
  Audio_Init();
  // Drops a flag that the start itself may have raised, so the checks below see only the events
  // pushed by the test.
  Audio_ResetDeviceChangeState();
  EXPECT_FALSE(Audio_TakeDeviceChange());
  SDL_Event e{};
  e.type = SDL_AUDIODEVICEADDED;
  e.adevice.iscapture = 1;  // a capture device is not the output
  SDL_PushEvent(&e);
  EXPECT_FALSE(Audio_TakeDeviceChange());
  e.type = SDL_AUDIODEVICEREMOVED;
  e.adevice.iscapture = 0;
  SDL_PushEvent(&e);
  EXPECT_TRUE(Audio_TakeDeviceChange());
  Audio_Quit();
  // The same removal event raised the flag a moment ago. Now it must not, which also shows that
  // the earlier raise was used up and does not linger past Audio_Quit.
  SDL_PushEvent(&e);  // the watch is gone with the library
  EXPECT_FALSE(Audio_TakeDeviceChange());
  // Watched events stay in SDL's queue as well, so they are flushed before the subsystem is
  // released and cannot reach a later test.
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

TEST_F(SoundTest, ResultCodesBecomeConsoleLinesOrScriptErrors) {
  Audio_Init();
  // Has to run before the table, whose codes 1, 5 and 6 report whatever the last error text is.
  ZRAL_EmitterGetGain(12345, nullptr);  // leaves "A given parameter was nullptr\n" as the last error
  struct Case {
    int32_t code;
    bool fatal;
    const char* console;
    const char* error;
  } cases[] = {
      {0, true, "", ""},
      {8, true, "", ""},
      {1, true, "Error: A given parameter was nullptr\n", ""},
      {6, true, "Error: A given parameter was nullptr\n", ""},
      {5, true, "", "A given parameter was nullptr\n"},
      {5, false, "Error: A given parameter was nullptr\n", ""},
      {9, true, "", "Unknown zral error - please report this as a bug!\n"},
      {9, false, "Error: Unknown zral error - please report this as a bug!\n", ""},
  };
  for (const Case& c : cases) {
    console.text_.clear();
    Audio_SetErrorsFatal(c.fatal);
    // ErrorOf gives an empty text when nothing is raised, so each row can check both outlets and
    // show that a message went to one of them only.
    const std::string err = ErrorOf([&] { Audio_CheckResult(c.code); });
    EXPECT_EQ(console.text_, c.console) << c.code;
    EXPECT_EQ(err, c.error) << c.code;
  }
}

// Three sounds (the second an empty entry), two groups and one data block of
// group 0; the sounds of group 1 live in audiogroup1.dat.
std::vector<uint8_t> SampleGame(const std::vector<uint8_t>& wave) {
  GameDataWriter w;
  // There are four entries: 0, 2 and 3 are named, and the empty one at 1 still takes up its index.
  // Tests use these indexes directly, so a new sound belongs at the end.
  std::vector<SoundDesc> sounds(4);
  sounds[0].name = "snd_hit";
  sounds[0].duration = 0.25f;
  sounds[0].gain = 0.5f;
  sounds[1].empty = true;
  sounds[2].name = "snd_music";
  sounds[2].group = 1;
  // Data indexes count within a group, so this 0 means the first block of the group's own file and
  // not the wave stored in the game data.
  sounds[2].dataIndex = 0;
  sounds[2].kind = 103;
  sounds[2].duration = 1.0f;
  sounds[3].name = "snd_spin";
  // Points at the second data entry, which is passed as std::nullopt below. The sound has a name
  // and a duration but no wave in the image.
  sounds[3].dataIndex = 1;
  sounds[3].duration = 0.5f;
  zrpack::AddSoundChunks(w, sounds, {std::string("audiogroup_default"), std::string("music")},
                         {wave, std::nullopt});
  return w.Build();
}

TEST_F(SoundTest, SoundChunksRegisterSoundsAndGroupsInTheirOrder) {
  // 12000 frames at 48000 Hz last 0.25 s, matching the duration SampleGame gives to snd_hit.
  const auto wave = zrpack::MakeWave(Sine(12000, 440, 0.5), kRate, 1);
  GameData data;
  ASSERT_TRUE(LoadImage(data, SampleGame(wave))) << data.LastError();
  Audio_Init();
  EXPECT_EQ(Audio_SoundGetName(0), "snd_hit");
  // The empty entry keeps its place under a stock name with a duration of -1. If it were dropped,
  // snd_music and snd_spin would move down by one and script references to them would be wrong.
  EXPECT_EQ(Audio_SoundGetName(1), "unused");
  EXPECT_EQ(Audio_SoundGetDuration(1), -1.0);
  EXPECT_EQ(Audio_SoundGetName(2), "snd_music");
  EXPECT_EQ(Audio_SoundGetGroupId(2), 1);
  EXPECT_DOUBLE_EQ(Audio_SoundGetDuration(3), 0.5);
  EXPECT_EQ(Audio_GroupGetName(0), "audiogroup_default");
  EXPECT_EQ(Audio_GroupGetName(1), "music");
  EXPECT_EQ(Audio_Find("snd_spin"), 3);
  EXPECT_EQ(Audio_Find("nothing"), -1);
  EXPECT_EQ(console.text_.find("Error"), std::string::npos) << console.text_;
  // Group 0 is loaded from the game data; its event comes with the first tick.
  Audio_Tick();
  auto events = Deliver();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events[0].subType, 72);
  EXPECT_EQ(events[0].map, "group_id=0;type=audiogroup_load;");
  EXPECT_TRUE(Audio_GroupIsLoaded(0));
  // Group 0 is already in, and with two groups the id 2 is the first one past the end. Both
  // requests are refused.
  EXPECT_FALSE(Audio_GroupLoad(0));
  EXPECT_FALSE(Audio_GroupLoad(2));
}

// Damages one word of the image at the offset that `find` picks.
struct Damage {
  const char* what;
  // Gets the image and the payload offsets of the three chunks, and changes the image in place.
  std::function<void(std::vector<uint8_t>&, uint32_t sond, uint32_t agrp, uint32_t audo)> apply;
};

// Walks the chunks and gives the offset of the payload with this tag. The first chunk starts after
// the 8-byte file header, and each has a 4-byte tag and a 4-byte size before its data. A chunk at
// 8 with size 100 puts the next at 8 + 8 + 100 = 116. The result 0 means not found, as no payload
// can start before 16.
uint32_t ChunkPayload(const std::vector<uint8_t>& image, const char* tag) {
  uint32_t pos = 8;
  while (pos + 8 <= image.size()) {
    uint32_t size;
    std::memcpy(&size, &image[pos + 4], 4);
    if (std::memcmp(&image[pos], tag, 4) == 0) return pos + 8;
    pos += 8 + size;
  }
  return 0;
}
// Put and Get copy bytes with memcpy, so the offset need not be aligned. It must leave four bytes
// inside the image, as neither of them checks it.
void Put(std::vector<uint8_t>& v, uint32_t at, uint32_t word) { std::memcpy(&v[at], &word, 4); }
uint32_t Get(const std::vector<uint8_t>& v, uint32_t at) {
  uint32_t w;
  std::memcpy(&w, &v[at], 4);
  return w;
}

TEST_F(SoundTest, DamagedSoundChunksFailTheLoad) {
  const auto wave = zrpack::MakeWave(Sine(1000, 440, 0.5), kRate, 1);
  // A chunk's payload starts with a count, followed by the file offsets of its entries. So s + 4
  // holds the first entry's offset, and Get(v, s + 4) is where that entry begins, with its name
  // offset first; a data block begins with its size. The size 0xFFFFFFFF is there for sums in 32
  // bits: 0x1004 + 0xFFFFFFFF wraps to 0x1003 and would look in range.
  const std::vector<Damage> cases = {
      {"sound count past the chunk", [](auto& v, uint32_t s, uint32_t, uint32_t) { Put(v, s, 0x40000000); }},
      {"sound entry outside the file", [](auto& v, uint32_t s, uint32_t, uint32_t) { Put(v, s + 4, 0xFFFFFF00); }},
      {"sound entry in another chunk", [](auto& v, uint32_t s, uint32_t a, uint32_t) { Put(v, s + 4, a); }},
      {"sound name outside the file", [](auto& v, uint32_t s, uint32_t, uint32_t) { Put(v, Get(v, s + 4), 0x7FFFFFFF); }},
      {"group name outside the file", [](auto& v, uint32_t, uint32_t a, uint32_t) { Put(v, Get(v, a + 4), 0x7FFFFFF0); }},
      {"group count past the chunk", [](auto& v, uint32_t, uint32_t a, uint32_t) { Put(v, a, 1000); }},
      {"data block size past the chunk",
       [](auto& v, uint32_t, uint32_t, uint32_t d) { Put(v, Get(v, d + 4), 0x00FFFFFF); }},
      {"data block size word wrapping round",
       [](auto& v, uint32_t, uint32_t, uint32_t d) { Put(v, Get(v, d + 4), 0xFFFFFFFF); }},
      {"data block before the chunk", [](auto& v, uint32_t s, uint32_t, uint32_t d) { Put(v, d + 4, s); }},
  };
  for (const Damage& c : cases) {
    // Each case must load from nothing, so the runner's state and the library's tables are emptied
    // first. The image is also built anew, because the damage is done in place.
    Audio_ResetForTests();
    ZRAL_Quit();
    std::vector<uint8_t> image = SampleGame(wave);
    c.apply(image, ChunkPayload(image, "SOND"), ChunkPayload(image, "AGRP"), ChunkPayload(image, "AUDO"));
    GameData data;
    EXPECT_FALSE(LoadImage(data, image)) << c.what;
    EXPECT_NE(data.LastError().find("Error on load"), std::string::npos) << c.what << ": " << data.LastError();
  }
}

TEST_F(SoundTest, NoAudioPassesOverTheSoundChunks) {
  g_AudioDisabled = true;
  std::vector<uint8_t> image = SampleGame(zrpack::MakeWave(Sine(100, 440, 0.5), kRate, 1));
  // The same damage fails the load when audio is on, so a successful load shows that the chunk was
  // skipped and not merely accepted.
  Put(image, ChunkPayload(image, "SOND"), 0x40000000);  // not even looked at
  GameData data;
  EXPECT_TRUE(LoadImage(data, image)) << data.LastError();
}

// ---------------------------------------------------------------- playback and events

class SoundGameTest : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    wave = zrpack::MakeWave(Sine(4800, 440, 0.5), kRate, 1);  // 0.1 s
    ASSERT_TRUE(LoadImage(data, SampleGame(wave))) << data.LastError();
    Audio_Init();
    // This tick and delivery use up the load event of group 0. Without them it would turn up among
    // the events that the tests below count.
    Audio_Tick();
    Deliver();
  }
  // The wave lasts 0.1 s while the entry for sound 0 states 0.25 s; playback tests go by the wave.
  std::vector<uint8_t> wave;
  GameData data;
};

TEST_F(SoundGameTest, TwoSoundsEndingInOneTickGiveTwoEventsInOrder) {
  AudioPlayParams p;
  p.sound = 0;
  const int32_t a = Audio_SoundPlay(p);
  const int32_t b = Audio_SoundPlay(p);
  ASSERT_GE(a, 400000);
  ASSERT_GE(b, 400000);
  EXPECT_TRUE(Audio_SoundIsPlaying(a));
  // Stopped before anything is rendered, while the other sound plays out. The one tick after the
  // rendering then finds both finished, one stopped and one ended by itself.
  Audio_SoundStop(b);
  for (int i = 0; i < 20; ++i) Render(1024);  // past the end of the 0.1 s sound
  Audio_Tick();
  auto events = Deliver();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].subType, 80);
  EXPECT_EQ(events[1].subType, 80);
  std::vector<std::string> maps = {events[0].map, events[1].map};
  // Sorted so that the check does not depend on which event came first. The texts differ first in
  // the sound id, and ids with the same number of digits sort by value, so the earlier handle
  // comes first.
  std::sort(maps.begin(), maps.end());
  EXPECT_EQ(maps[0], "asset_id=0;sound_id=" + std::to_string(a) + ";was_stopped=0;");
  EXPECT_EQ(maps[1], "asset_id=0;sound_id=" + std::to_string(b) + ";was_stopped=1;");
}

TEST_F(SoundGameTest, PlayedSoundReachesTheOutputAtItsGain) {
  AudioPlayParams p;
  p.sound = 0;
  p.gain = 0.5;
  ASSERT_GE(Audio_SoundPlay(p), 400000);
  // 2400 frames are 0.05 s, half the wave, so the sound is still playing at the end of the block.
  // The result is stereo, 4800 samples, and the peak is taken over both channels.
  auto out = Render(2400);
  double peak = 0;
  for (float s : out) peak = std::max(peak, double(std::fabs(s)));
  // A sine of amplitude 0.5 at gain 0.5 peaks at 0.25 before any further scaling by the mixer. The
  // wide limits rule out silence and clipping without fixing the exact mix.
  EXPECT_GT(peak, 0.05);
  EXPECT_LT(peak, 0.5);
}

TEST_F(SoundGameTest, AGroupLoadsFromItsFileAndReportsOnce) {
  const std::string home = std::string(::testing::TempDir()) + "/sound_groups/";
  std::filesystem::create_directories(home);
  // The group's file is looked up by name in the bundle directory, so this has to be set before
  // the load is asked for.
  LoadSave_SetBundleDirectory(home.c_str());
  const auto file = zrpack::BuildAudioGroupFile({zrpack::MakeWave(Sine(4800, 220, 0.5), kRate, 1)});
  // The stream is a temporary, so it is flushed and closed at the end of this statement and the
  // file is complete before Audio_GroupLoad reads it.
  std::ofstream(home + "audiogroup1.dat", std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                                  std::streamsize(file.size()));
  ASSERT_TRUE(Audio_GroupLoad(1));
  // Asked again while it loads (or once it has loaded): refused with the state line.
  console.text_.clear();
  EXPECT_FALSE(Audio_GroupLoad(1));
  EXPECT_NE(console.text_.find("audio_group_load() -> Group 'music' is "), std::string::npos) << console.text_;
  std::vector<Event> events;
  // The load finishes in its own time and is reported by a later tick, so the test polls. It gives
  // up after 200 rounds of 5 ms, about a second, and the count check below then fails.
  for (int i = 0; i < 200 && events.empty(); ++i) {
    Audio_Tick();
    events = Deliver();
    if (events.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].map, "group_id=1;type=audiogroup_load;");
  EXPECT_TRUE(Audio_GroupIsLoaded(1));
  EXPECT_TRUE(Audio_GroupUnload(1));
}

TEST_F(SoundGameTest, BadGroupFilesAreRefusedWithTheirLine) {
  const std::string home = std::string(::testing::TempDir()) + "/sound_badgroups/";
  // Clears files left by an earlier run, since the first check needs audiogroup1.dat to be
  // missing.
  std::filesystem::remove_all(home);
  std::filesystem::create_directories(home);
  LoadSave_SetBundleDirectory(home.c_str());
  // These lines go to standard output and not to the runner's console, so they are caught with
  // gtest's capture.
  testing::internal::CaptureStdout();
  EXPECT_FALSE(Audio_GroupLoad(1));
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "Failed to load audiogroup1.dat\n");
  struct Case {
    const char* what;
    // The words changed are the chunk tag at 8, its size at 12, the block count at 16 and the
    // first block's offset at 20; Get(v, 20) leads to the block's own size word. A count of
    // 0x3FFFFFFF would need 0xFFFFFFFC bytes of 4-byte offsets, almost the whole 32-bit range.
    std::function<void(std::vector<uint8_t>&)> damage;
  } cases[] = {
      {"size word 0", [](auto& v) { Put(v, 12, 0); }},
      {"wrong tag", [](auto& v) { Put(v, 8, 0x12345678); }},
      {"block offset outside the file", [](auto& v) { Put(v, 20, 0x7FFFFFFF); }},
      {"block size past the file", [](auto& v) { Put(v, Get(v, 20), 0x7FFFFFFF); }},
      {"count past the file", [](auto& v) { Put(v, 16, 0x3FFFFFFF); }},
  };
  for (const Case& c : cases) {
    auto file = zrpack::BuildAudioGroupFile({zrpack::MakeWave(Sine(480, 220, 0.5), kRate, 1)});
    c.damage(file);
    std::ofstream(home + "audiogroup1.dat", std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                                    std::streamsize(file.size()));
    testing::internal::CaptureStdout();
    // A damaged file differs from a missing one: the call answers true, but the group does not
    // become loaded. It also stays free to be asked for again, as each round of this loop does.
    EXPECT_TRUE(Audio_GroupLoad(1)) << c.what;
    out = testing::internal::GetCapturedStdout();
    // rfind with position 0 tests only the start of the text, so the check covers the prefix and
    // leaves the id after it open.
    EXPECT_EQ(out.rfind("Format error loading audiogroup1.dat, id=", 0), 0u) << c.what << ": " << out;
    EXPECT_FALSE(Audio_GroupIsLoaded(1)) << c.what;
  }
}

TEST_F(SoundGameTest, BufferSoundChecksItsArgumentsAndCountsItsBuffer) {
  const int32_t buf = Buffer_Create(1000, eBuffer_Fixed, 1);
  IBuffer* b = Buffer_Get(buf);
  // The used size is set by hand, as if 1000 bytes had been written. The other two buffers keep a
  // used size of 0, which is what makes the fixed one count as empty.
  b->m_UsedSize = 1000;
  const int32_t grow = Buffer_Create(16, eBuffer_Grow, 1);
  const int32_t empty = Buffer_Create(16, eBuffer_Fixed, 1);
  struct Case {
    int32_t buffer, format, rate, offset, length, channels;
    // Some rows break two rules and so fix the order of the checks: the grow buffer is empty too
    // but its type is reported, and the rate 7999 is reported before the offset -1. For the
    // length, 200 + 801 = 1001 is one byte past the 1000 used, and 200 + 0x7FFFFFF0 is past the
    // largest 32-bit signed value.
    std::string error;
  } cases[] = {
      {99999, 4, 8000, 0, 10, 0, "audio_create_buffer_sound: invalid buffer id: 99999\n"},
      {grow, 4, 8000, 0, 10, 0, "audio_create_buffer_sound: unsupported buffer type (buffer_grow)\n"},
      {empty, 4, 8000, 0, 10, 0, "audio_create_buffer_sound: buffer with index " + std::to_string(empty) + " is empty\n"},
      {buf, 5, 8000, 0, 10, 0, "audio_create_buffer_sound: unsupported format (use buffer_u8 or buffer_s16)\n"},
      {buf, 4, 7999, -1, 10, 0,
       "audio_create_buffer_sound: unsupported sample rate (use a value between 8kHz and 48kHz)\n"},
      {buf, 4, 48001, 0, 10, 0,
       "audio_create_buffer_sound: unsupported sample rate (use a value between 8kHz and 48kHz)\n"},
      {buf, 4, 8000, -1, 10, 0, "audio_create_buffer_sound: offset cannot be a negative value\n"},
      {buf, 4, 8000, 200, 801, 0,
       "audio_create_buffer_sound: not enough data in buffer to create sound with offset 200 length 801"},
      // A length that would wrap the 32-bit sum round is refused as well.
      {buf, 4, 8000, 200, 0x7FFFFFF0, 0,
       "audio_create_buffer_sound: not enough data in buffer to create sound with offset 200 length 2147483632"},
      {buf, 4, 8000, 0, 10, 3, "audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d"},
      {buf, 4, 8000, 0, 0, 0, "audio_create_buffer_sound: length must be greater than zero"},
  };
  for (const Case& c : cases) {
    int32_t id = -1;
    EXPECT_EQ(ErrorOf([&] { id = Audio_BufferSoundCreate(c.buffer, c.format, c.rate, c.offset, c.length, c.channels); }),
              c.error);
    EXPECT_EQ(id, -1);
  }
  // A refused call must not keep a reference, or the buffer would stay counted with no sound to
  // release it.
  EXPECT_EQ(b->m_RefCount, 0);
  // 200 + 800 ends exactly at the 1000 used bytes, the largest length allowed at this offset. The
  // second sound uses the other accepted format and the highest rate.
  const int32_t s1 = Audio_BufferSoundCreate(buf, 4, 8000, 200, 800, 0);
  const int32_t s2 = Audio_BufferSoundCreate(buf, 1, 48000, 0, 1000, 1);
  EXPECT_GE(s1, 100000);
  EXPECT_GE(s2, 100000);
  EXPECT_EQ(b->m_RefCount, 2);
  EXPECT_TRUE(Audio_BufferSoundFree(s1));
  EXPECT_TRUE(Audio_BufferSoundFree(s2));
  EXPECT_EQ(b->m_RefCount, 0);
  // Freed only after both sounds have let go and the reference count is back to 0.
  Buffer_Free(buf);
  Buffer_Free(grow);
  Buffer_Free(empty);
}

TEST_F(SoundGameTest, FreeingAQueueReportsItsBlocksBeforeItReturns) {
  const int32_t buf = Buffer_Create(4000, eBuffer_Fixed, 1);
  IBuffer* b = Buffer_Get(buf);
  b->m_UsedSize = 4000;
  EXPECT_EQ(ErrorOf([] { Audio_QueueCreate(4, 8000, 3, true); }),
            "audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3d");
  const int32_t q = Audio_QueueCreate(4, 16000, 0, true);
  ASSERT_GE(q, 200000);
  // Both blocks come from one buffer, bytes 0 to 1999 and 2000 to 3999, and each holds its own
  // reference, hence the count of 2.
  EXPECT_GE(Audio_QueueBuffer(q, buf, 0, 2000), 400000);
  EXPECT_GE(Audio_QueueBuffer(q, buf, 2000, 2000), 400000);
  EXPECT_EQ(b->m_RefCount, 2);
  EXPECT_TRUE(Audio_QueueFree(q));
  EXPECT_EQ(b->m_RefCount, 0);
  // No Audio_Tick comes between the free and the delivery, so the two events must have been posted
  // by Audio_QueueFree itself. There is one for each block, even though both name the same buffer.
  auto events = Deliver();
  ASSERT_EQ(events.size(), 2u);
  const std::string qs = std::to_string(q), bs = std::to_string(buf);
  EXPECT_EQ(events[0].subType, 74);
  EXPECT_EQ(events[0].map, "buffer_id=" + bs + ";queue_id=" + qs + ";queue_shutdown=1;");
  EXPECT_EQ(events[1].map, "buffer_id=" + bs + ";queue_id=" + qs + ";queue_shutdown=1;");
  Buffer_Free(buf);
}

}  // namespace

namespace {

TEST_F(SoundTest, EmitterCountsAndVoiceRecordsForTheDebugViews) {
  // Start values that no answer below uses, so the checks prove that both outputs are written even
  // when the call is turned away.
  int32_t maxIndex = 7, size = 7;
  EXPECT_EQ(Audio_EngineGetNumEmitters(&maxIndex, &size), 0);  // before the start: defaults and a warning
  EXPECT_EQ(maxIndex, -1);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(console.text_, std::string(kUninit) + "Audio_EngineGetNumEmitters\n");
  EXPECT_TRUE(Audio_EngineGetDebugInfo().empty());
  Audio_Init();
  const int32_t a = Audio_EmitterCreate(), b = Audio_EmitterCreate(), c = Audio_EmitterCreate();
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  // Freeing the last emitter lowers the count to 2, but its slot stays: the highest index is still
  // 2 and the table still has 3 entries. A view that walks the table has to expect free slots.
  Audio_EmitterFree(c);
  EXPECT_EQ(Audio_EngineGetNumEmitters(&maxIndex, &size), 2);
  EXPECT_EQ(maxIndex, 2);
  EXPECT_EQ(size, 3);
}

TEST_F(SoundGameTest, EveryVoiceHasADebugRecord) {
  AudioPlayParams p;
  p.sound = 0;
  ASSERT_GE(Audio_SoundPlay(p), 400000);
  ASSERT_GE(Audio_SoundPlay(p), 400000);
  const std::vector<ZRAL_SourceDebugInfo> voices = Audio_EngineGetDebugInfo();
  // Only lower limits are checked, here and for the live count, as the list may also hold records
  // of voices that are not in use.
  ASSERT_GE(voices.size(), 2u);
  int32_t live = 0;
  for (const ZRAL_SourceDebugInfo& v : voices) live += (v.state >= 1 && v.state <= 5) ? 1 : 0;
  EXPECT_GE(live, 2);
}

// Gives the same defaults as a call before the start, but without the warning.
TEST_F(SoundTest, NoAudioLeavesTheEmitterCountsAtTheirDefaults) {
  g_AudioDisabled = true;
  int32_t maxIndex = 3, size = 3;
  EXPECT_EQ(Audio_EngineGetNumEmitters(&maxIndex, &size), 0);
  EXPECT_EQ(maxIndex, -1);
  EXPECT_EQ(size, 0);
  EXPECT_TRUE(Audio_EngineGetDebugInfo().empty());
  EXPECT_EQ(console.text_, "");
}


// ---------------------------------------------------------------- recording

// The recording event as the game's objects see it: the map's entries, and the
// bytes of the buffer it names while the event runs.
struct Recorded {
  int32_t subType;
  std::string map;
  std::vector<uint8_t> bytes;
};
// Kept apart from g_events because this recorder also copies the buffer's bytes, which the
// fixture's own recorder does not.
std::vector<Recorded> g_recorded;

// Runs as the dispatch function, while the event's map and buffer are still there, so it copies
// what it needs. If the map has no buffer_id or the buffer is gone, the event is kept with no
// bytes, and the length check in the test fails on it.
void RecordWithBuffer(int32_t subType) {
  Recorded r{subType, MapText(Async_CurrentMap()), {}};
  if (CDS_Map* m = DS_GetMap(Async_CurrentMap())) {
    RValue key;
    RValue_SetUndefined(&key);  // the copy releases what the value held first
    RValue_SetStringCopy(&key, "buffer_id");
    if (const DsMapPair* id = m->Find(&key)) {
      if (IBuffer* b = Buffer_Get(int32_t(id->value.val))) r.bytes.assign(b->m_pData, b->m_pData + b->m_UsedSize);
    }
    // The key owns its string copy, so it is released once the lookup is done.
    RValue_Free(&key);
  }
  g_recorded.push_back(std::move(r));
}

class RecordingTest : public SoundGameTest {
 protected:
  void SetUp() override {
    // The device list must be in place before the base SetUp, which starts the library.
    audiodrv::SetNullCaptureDevices({"Test Microphone", "Line In"});
    SoundGameTest::SetUp();
    g_recorded.clear();
    // Must follow the base SetUp, which installs the plain recorder; in the other order that one
    // would replace this one.
    Async_SetDispatch(RecordWithBuffer);
  }
  void TearDown() override {
    // The library is shut down first, so the device list is not emptied while an input may still
    // be running.
    SoundGameTest::TearDown();
    audiodrv::SetNullCaptureDevices({});
  }
};

TEST_F(RecordingTest, TheTickPostsWhatTheInputRecordedWithItsChannelAndLength) {
  ASSERT_EQ(Audio_InputGetCount(), 2);
  // Opens the second device but expects handle 0: the handle is the slot among the active inputs
  // and not the device's index. The events carry the same 0 as their channel.
  const int32_t handle = Audio_InputStart(1);
  ASSERT_EQ(handle, 0);
  size_t total = 0;
  // Recording runs in real time, so the test polls until 640 bytes, 320 samples, have come in. The
  // limit of 4000 rounds of 2 ms is at least 8 s, which leaves room for a slow machine. The total
  // is counted afresh in each round.
  for (int i = 0; i < 4000 && total < 640; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    Audio_Tick();
    AsyncEvents_Deliver();
    total = 0;
    for (const Recorded& r : g_recorded) total += r.bytes.size();
  }
  ASSERT_GE(total, 640u);
  // Each event: "buffer_id=N;channel_index=0;data_len=M;" (the channel is the active
  // input's slot) with a buffer of M bytes; the buffers follow one another.
  std::vector<uint8_t> bytes;
  for (const Recorded& r : g_recorded) {
    EXPECT_EQ(r.subType, kAudioEventRecording);
    const size_t lenAt = r.map.find(";data_len=");
    ASSERT_NE(lenAt, std::string::npos) << r.map;
    EXPECT_EQ(r.map.compare(0, 10, "buffer_id="), 0) << r.map;
    EXPECT_NE(r.map.find(";channel_index=0;"), std::string::npos) << r.map;
    // The text ";data_len=" is 10 characters long, so the number starts there, and stoul stops at
    // the semicolon after it.
    const size_t length = std::stoul(r.map.substr(lenAt + 10));
    EXPECT_GT(length, 0u);
    EXPECT_EQ(length % 2, 0u);
    ASSERT_EQ(r.bytes.size(), length) << r.map;
    // Joined in the order of delivery, so the sample check below also catches a gap or an overlap
    // between two buffers.
    bytes.insert(bytes.end(), r.bytes.begin(), r.bytes.end());
  }
  // The device's 16-bit samples: each one 37 above the one before (its counting
  // signal), once the silence before its start is past.
  std::vector<int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  size_t first = 0;
  while (first < samples.size() && samples[first] == 0) ++first;
  // Leaves at least three samples from the first one that is not silent, so the loop compares at
  // least two steps and cannot pass on nothing.
  ASSERT_LT(first + 2, samples.size());
  // The difference is taken in 15 bits because the signal wraps there: after 32760 comes 32797 -
  // 32768 = 29, and (29 - 32760) & 0x7FFF is again 37.
  for (size_t k = first + 1; k < samples.size(); ++k)
    ASSERT_EQ((uint16_t(samples[k]) - uint16_t(samples[k - 1])) & 0x7FFF, 37) << "sample " << k;
  EXPECT_EQ(Audio_InputStop(handle), 0);
}

}  // namespace
