// The packer's sound lines: WAVE and Ogg Vorbis files packed into SOND, AGRP and
// AUDO and into an audio-group file, read back by the runner and played.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <unistd.h>

#include "DU_Vodire/Files/File/LoadSave.h"
#include "DU_Vodire/Files/Sound/sound_fixture.h"
#include "DU_Vodire/ZRAL/audio_fixture.h"
#include "tools/gamedata/Manifest.h"

using namespace soundtest;
using zrpack::GameDataWriter;

namespace {

// Follows sounds from files on disk to rendered samples. SetUp writes one WAVE and two Ogg files
// into a private folder, ParseManifest finds them relative to the manifest path, and the built
// image is loaded and played by the runner. The round trip covers three sources: data inside the
// image, a file streamed from beside it, and an audio-group file loaded on request.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

class SoundPackTest : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    // One folder a test: the cases of this fixture run in parallel processes.
    dir = std::string(::testing::TempDir()) + "/sound_pack_" +
          ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" + std::to_string(::getpid());
    // Process ids are reused, so a folder from an earlier run that ended badly may still be there.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    wave = zrpack::MakeWave(Sine(24000, 440, 0.5), kRate, 1);  // 0.5 s
    ogg = audiotest::MakeOgg(kRate, 2, 48000, 330.0f);        // 1 s stereo
    WriteFile(dir + "/hit.wav", wave);
    WriteFile(dir + "/music.ogg", ogg);
    WriteFile(dir + "/theme.ogg", ogg);
  }
  void TearDown() override {
    // The error_code overload keeps a failed delete from throwing out of the teardown.
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    SoundTest::TearDown();
  }
  std::string dir;
  std::vector<uint8_t> wave, ogg;
};

TEST_F(SoundPackTest, DurationsOfWaveAndOggImages) {
  EXPECT_FLOAT_EQ(zrpack::SoundDurationOf(wave), 0.5f);
  EXPECT_NEAR(zrpack::SoundDurationOf(ogg), 1.0f, 1e-3);
  // -1 marks bytes of neither format, which cannot be mistaken for a real length.
  EXPECT_EQ(zrpack::SoundDurationOf({1, 2, 3}), -1.0f);
}

TEST_F(SoundPackTest, ManifestSoundsRoundTripThroughTheRunner) {
  // Indices follow line order, and the empty sound takes one too: snd_hit is 0, the gap 1,
  // snd_theme 2 and snd_music 3. Sounds after the audio-group line belong to group 1.
  const std::string manifest =
      "sound snd_hit hit.wav gain=0.75\n"
      "empty-sound\n"
      "sound snd_theme theme.ogg kind=100\n"
      "audio-group music\n"
      "sound snd_music music.ogg kind=103\n";
  GameDataWriter w;
  std::string error;
  ASSERT_TRUE(zrpack::ParseManifest(manifest, dir + "/game.manifest", w, &error)) << error;
  // Parsing itself writes the group file, next to the manifest and numbered by group.
  ASSERT_TRUE(std::filesystem::exists(dir + "/audiogroup1.dat"));
  // Set before anything is streamed or loaded from the folder.
  LoadSave_SetBundleDirectory((dir + "/").c_str());
  GameData data;
  ASSERT_TRUE(LoadImage(data, w.Build())) << data.LastError();
  Audio_Init();
  EXPECT_EQ(Audio_SoundGetName(0), "snd_hit");
  EXPECT_EQ(Audio_SoundGetName(1), "unused");
  EXPECT_EQ(Audio_SoundGetName(2), "snd_theme");
  EXPECT_EQ(Audio_SoundGetName(3), "snd_music");
  EXPECT_FLOAT_EQ(float(Audio_SoundGetDuration(0)), 0.5f);
  EXPECT_NEAR(Audio_SoundGetDuration(3), 1.0, 1e-3);
  EXPECT_EQ(Audio_SoundGetGroupId(3), 1);
  EXPECT_EQ(Audio_GroupGetName(1), "music");

  // The WAVE sound of group 0 plays at its gain.
  AudioPlayParams p;
  p.sound = 0;
  const int32_t hit = Audio_SoundPlay(p);
  ASSERT_GE(hit, 400000);
  auto out = Render(4800);
  double peak = 0;
  for (float s : out) peak = std::max(peak, double(std::fabs(s)));
  // Amplitude 0.5 times gain 0.75 is 0.375 before panning, well clear of this bound.
  EXPECT_GT(peak, 0.1);
  Audio_SoundStop(hit);

  // The streamed sound reads its Ogg file beside the game data.
  p.sound = 2;
  EXPECT_GE(Audio_SoundPlay(p), 400000);
  // Silences the stream, so the energy summed below comes from the group 1 sound.
  Audio_SoundStopAll(true);

  // Group 1 loads from its file; then its Ogg sound plays.
  ASSERT_TRUE(Audio_GroupLoad(1));
  // The group does not have to be ready when the load call returns, so the loop ticks and waits up
  // to 400 x 5 ms, or 2 s.
  for (int i = 0; i < 400 && !Audio_GroupIsLoaded(1); ++i) {
    Audio_Tick();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(Audio_GroupIsLoaded(1));
  p.sound = 3;
  ASSERT_GE(Audio_SoundPlay(p), 400000);
  double energy = 0;
  // Summing ten blocks tolerates a quiet beginning.
  for (int i = 0; i < 10; ++i) {
    Audio_SubTick();
    for (float s : Render(1024)) energy += double(s) * s;
  }
  EXPECT_GT(energy, 1.0);
}

TEST_F(SoundPackTest, ManifestErrorsNameTheLine) {
  // Each error is matched as a fragment. hit.wav exists, so the group and attribute cases get past
  // reading the file.
  struct Case {
    const char* manifest;
    const char* error;
  } cases[] = {
      {"sound a\n", "game.manifest:1: sound: a name and a file are needed"},
      {"sound a missing.wav\n", "cannot read"},
      {"sound a hit.wav group=3\n", "no audio group 3"},
      {"sound a hit.wav volume=2\n", "unknown attribute volume"},
      {"audio-group\n", "audio-group: a name is needed"},
  };
  for (const Case& c : cases) {
    GameDataWriter w;
    std::string error;
    EXPECT_FALSE(zrpack::ParseManifest(c.manifest, dir + "/game.manifest", w, &error)) << c.manifest;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
  // The file can be read but its tag is one letter off RIFF, so the failure is about format.
  WriteFile(dir + "/bad.wav", {'R', 'I', 'F', 'X'});
  GameDataWriter w;
  std::string error;
  EXPECT_FALSE(zrpack::ParseManifest("sound a bad.wav\n", dir + "/game.manifest", w, &error));
  EXPECT_NE(error.find("neither WAVE nor Ogg Vorbis"), std::string::npos) << error;
}

}  // namespace
