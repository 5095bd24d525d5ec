// WAVE images: accepted layouts, refused formats, and cut or damaged files that
// are refused without reading past the data.
#include "audio_fixture.h"

using namespace audiotest;

namespace {

class WaveTest : public AudioTest {
 protected:
  void SetUp() override {
    AudioTest::SetUp();
    Init();
  }
  ALbuffer* Read(const std::vector<uint8_t>& image) {
    uint32_t name = ReadWaveImage(image.data(), image.size());
    return name ? zralGetBufferObject(name) : nullptr;
  }
};

TEST_F(WaveTest, PcmLayouts) {
  struct Case {
    uint16_t channels, bits;
    uint32_t format;
  } cases[] = {{1, 8, 0x1100}, {1, 16, 0x1101}, {2, 8, 0x1102}, {2, 16, 0x1103}};
  for (const Case& c : cases) {
    std::vector<uint8_t> data(size_t(c.channels) * c.bits / 8 * 100, 0x40);
    ALbuffer* b = Read(MakeWave(data, c.channels, 44100, c.bits));
    ASSERT_NE(b, nullptr) << c.format;
    EXPECT_EQ(b->format, c.format);
    EXPECT_EQ(b->frequency, 44100u);
    EXPECT_EQ(b->size, data.size());
    EXPECT_EQ(b->frames, 100u);
  }
}

TEST_F(WaveTest, ChunksAreFoundByTag) {
  std::vector<uint8_t> w = MakeWave(std::vector<uint8_t>(400, 0), 2, 44100, 16);
  // A LIST chunk of odd size (with its pad byte) between "fmt " and "data".
  std::vector<uint8_t> list = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
  w.insert(w.begin() + 36, list.begin(), list.end());
  EXPECT_NE(Read(w), nullptr);
  // An 18-byte "fmt " chunk with its extension.
  std::vector<uint8_t> x = MakeWave(std::vector<uint8_t>(400, 0), 1, 22050, 16);
  x[16] = 18;
  x.insert(x.begin() + 36, {0, 0});
  ALbuffer* b = Read(x);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->frequency, 22050u);
}

TEST_F(WaveTest, RefusedFormatsAndOrders) {
  std::vector<uint8_t> data(600, 0);
  EXPECT_EQ(Read(MakeWave(data, 2, 44100, 16, 3)), nullptr);       // float
  EXPECT_EQ(Read(MakeWave(data, 2, 44100, 16, 0xFFFE)), nullptr);  // extensible
  EXPECT_EQ(Read(MakeWave(data, 2, 44100, 24)), nullptr);
  EXPECT_EQ(Read(MakeWave(data, 6, 44100, 16)), nullptr);
  EXPECT_EQ(Read(MakeWave(data, 1, 0, 16)), nullptr);  // a rate of 0 would never advance
  std::vector<uint8_t> w = MakeWave(data, 1, 44100, 16);
  w[0] = 'X';
  EXPECT_EQ(Read(w), nullptr);
  w = MakeWave(data, 1, 44100, 16);
  w[9] = 'X';
  EXPECT_EQ(Read(w), nullptr);
  // "data" before "fmt ".
  std::vector<uint8_t> swapped(w.begin(), w.begin() + 12);
  swapped.insert(swapped.end(), w.begin() + 36, w.end());
  swapped.insert(swapped.end(), w.begin() + 12, w.begin() + 36);
  EXPECT_EQ(Read(swapped), nullptr);
}

TEST_F(WaveTest, CutImagesAreRefusedAtEveryLength) {
  std::vector<uint8_t> w = MakeWave(Samples16(Ramp(50)), 1, 8000, 16);
  for (size_t n = 0; n < w.size(); ++n) {
    // Each prefix in a block of its own size, so a read past it is caught by the sanitizers.
    std::vector<uint8_t> cut(w.begin(), w.begin() + n);
    EXPECT_EQ(ReadWaveImage(cut.data(), cut.size()), 0u) << n;
  }
  EXPECT_NE(ReadWaveImage(w.data(), w.size()), 0u);
}

TEST_F(WaveTest, ChunkSizesPastTheEnd) {
  std::vector<uint8_t> w = MakeWave(Samples16(Ramp(50)), 1, 8000, 16);
  std::vector<uint8_t> big = w;
  big[40] = 0xFF, big[41] = 0xFF, big[42] = 0xFF, big[43] = 0xFF;  // data size
  EXPECT_EQ(ReadWaveImage(big.data(), big.size()), 0u);
  big = w;
  big[16] = 0xF0, big[17] = 0xFF, big[18] = 0xFF, big[19] = 0xFF;  // fmt size
  EXPECT_EQ(ReadWaveImage(big.data(), big.size()), 0u);
  big = w;
  big[16] = 8;  // fmt too short
  EXPECT_EQ(ReadWaveImage(big.data(), big.size()), 0u);
}

TEST_F(WaveTest, DamagedSoundGetsNoBufferAndNeverPlays) {
  std::vector<uint8_t> w = MakeWave(Samples16(Ramp(50)), 1, 8000, 16);
  w.resize(30);
  ZRAL_Quit();
  Start(0x10011, 48000);
  uint32_t s = AddSound("cut", w);
  Init();
  EXPECT_TRUE(Logged("Error: Failed to create AL buffer from file image\n"));
  ZRAL_PlayParams p;
  ZRAL_PlayParams_Init(&p, int32_t(s), 0, false);
  uint32_t id = 0;
  ASSERT_EQ(ZRAL_AudioPlay(&p, &id), 0);
  EXPECT_EQ(id, 0xFFFFFFFFu);
}

}  // namespace
