// The sound render tool: a fixture game's two sounds rendered to a WAVE file,
// read back for its length and level. The file stays in the build folder
// (soundrender_fixture.wav) for a person to listen to.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "DU_Vodire/Files/Sound/sound_fixture.h"
#include "tools/soundrender/SoundRender.h"

using namespace soundtest;

namespace {

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(SoundTest, RendersAFixtureGameToAWaveFileOfTheExpectedLengthAndLevel) {
  const char* bin = std::getenv("SPD_BINARY_DIR");
  const std::string dir = bin != nullptr ? bin : ::testing::TempDir();
  zrpack::GameDataWriter w;
  zrpack::SoundDesc a, b;
  a.name = "snd_a";
  a.duration = 0.5f;
  b.name = "snd_b";
  b.dataIndex = 1;
  b.duration = 0.25f;
  zrpack::AddSoundChunks(w, {a, b}, {std::string("audiogroup_default")},
                         {zrpack::MakeWave(Sine(24000, 440, 0.5), kRate, 1),
                          zrpack::MakeWave(Sine(12000, 660, 0.25), kRate, 1)});
  w.WriteFile(dir + "/soundrender_fixture.win");

  SoundRenderOptions o;
  o.dataFile = dir + "/soundrender_fixture.win";
  o.outFile = dir + "/soundrender_fixture.wav";
  SoundRenderResult r;
  std::string error;
  ASSERT_TRUE(SoundRender_Run(o, &r, &error)) << error;
  // 0.5 s + 0.25 s gap + 0.25 s + 0.5 s tail.
  EXPECT_EQ(r.frames, 72000u);
  const auto wav = ReadAll(o.outFile);
  ASSERT_EQ(wav.size(), 44u + 72000u * 4u);
  ASSERT_EQ(std::memcmp(wav.data(), "RIFF", 4), 0);
  auto sample = [&](size_t frame, int ch) {
    int16_t s;
    std::memcpy(&s, &wav[44 + frame * 4 + size_t(ch) * 2], 2);
    return s / 32767.0;
  };
  auto peakOf = [&](double from, double to) {
    double p = 0;
    for (size_t f = size_t(from * kRate); f < size_t(to * kRate); ++f)
      p = std::max({p, std::fabs(sample(f, 0)), std::fabs(sample(f, 1))});
    return p;
  };
  // The first sound at its amplitude (0.5, within the panning of a mono voice on
  // two channels: 0.3 to 0.55), the second about half of it, silence between and after.
  const double first = peakOf(0.05, 0.45), second = peakOf(0.8, 0.95);
  EXPECT_GT(first, 0.3);
  EXPECT_LT(first, 0.55);
  EXPECT_NEAR(second / first, 0.5, 0.05);
  EXPECT_LT(peakOf(0.55, 0.7), 0.01);
  EXPECT_LT(peakOf(1.05, 1.5), 0.01);
  EXPECT_NEAR(r.peak, first, 0.01);

  o.sounds = {"nothing"};
  EXPECT_FALSE(SoundRender_Run(o, &r, &error));
  EXPECT_EQ(error, "no sound named nothing");
}

}  // namespace
