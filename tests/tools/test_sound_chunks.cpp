// Sound chunks: SOND, AGRP and AUDO written by the writer library and by the
// packer (manifest and zrpack), and audio-group files, read back by the runner's
// sound chunk readers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "DU_Vodire/Files/Runner/GameData.h"
#include "DU_Vodire/Files/Sound/Sound_Data.h"
#include "tools/gamedata/Manifest.h"
#include "tools/gamedata/SoundChunks.h"

using namespace zrpack;

namespace {

// Writes sounds, groups and audio blocks, then reads them back through the runner's sound readers
// and compares the results. SoundLoad registers one reader per chunk before it loads the image, so
// its vectors are filled during LoadGameData; the readers capture this, so the object must stay
// where it was built. Block turns a stored block back into plain bytes for comparison. Audio-group
// files do not pass through GameData: SoundData_ReadGroupFile reads them from a byte buffer.
struct SoundLoad {
  GameData data;
  std::vector<SoundRecord> sounds;
  std::vector<const char*> groups;
  std::vector<const uint8_t*> blocks;
  bool ok = false;
  explicit SoundLoad(std::vector<uint8_t> bytes) {
    data.SetChunkReader(GameData_Tag("SOND"), [this](const GameDataChunk& c) { return SoundData_ReadSounds(c, &sounds); });
    data.SetChunkReader(GameData_Tag("AGRP"), [this](const GameDataChunk& c) { return SoundData_ReadGroups(c, &groups); });
    data.SetChunkReader(GameData_Tag("AUDO"), [this](const GameDataChunk& c) { return SoundData_ReadAudioData(c, &blocks); });
    data.SetImage(std::move(bytes));
    // PrePass has to succeed before LoadGameData runs; the && keeps that order and skips the load
    // after a failure.
    ok = data.PrePass() && data.LoadGameData();
  }
};

// A block is a 32-bit length followed by that many bytes. The length is not checked here, so b
// must be non-null and come from a reader that accepted it. memcpy avoids needing b to be aligned.
std::vector<uint8_t> Block(const uint8_t* b) {
  uint32_t n;
  std::memcpy(&n, b, 4);
  return std::vector<uint8_t>(b + 4, b + 4 + n);
}

TEST(SoundChunks, WriterRoundTrip) {
  GameDataWriter w;
  std::vector<SoundDesc> s(3);
  s[0].name = "snd_hit";
  s[0].gain = 0.5f;
  s[0].duration = 0.25f;
  s[1].empty = true;
  s[2].name = "snd_theme";
  s[2].kind = 100;
  s[2].file = "theme.ogg";
  s[2].group = 1;
  // Only two audio blocks are written, yet index 3 must come back as it is: the readers do not
  // match a sound's index against AUDO.
  s[2].dataIndex = 3;
  const std::vector<uint8_t> wave = MakeWave({1, -1, 2, -2}, 22050, 1);
  AddSoundChunks(w, s, {std::string("audiogroup_default"), std::nullopt, std::string("music")}, {wave, std::nullopt});
  SoundLoad l(w.Build());
  ASSERT_TRUE(l.ok) << l.data.LastError();
  ASSERT_EQ(l.sounds.size(), 3u);
  EXPECT_STREQ(l.sounds[0].name, "snd_hit");
  // The kind was left unset in s[0], so 101 is the default of SoundDesc.
  EXPECT_EQ(l.sounds[0].kind, 101);
  EXPECT_EQ(l.sounds[0].gain, 0.5f);
  EXPECT_EQ(l.sounds[0].duration, 0.25f);
  EXPECT_EQ(l.sounds[0].group, 0u);
  EXPECT_EQ(l.sounds[0].file, nullptr);
  EXPECT_FALSE(l.sounds[1].present);
  EXPECT_STREQ(l.sounds[2].file, "theme.ogg");
  EXPECT_EQ(l.sounds[2].group, 1u);
  EXPECT_EQ(l.sounds[2].dataIndex, 3u);
  ASSERT_EQ(l.groups.size(), 3u);
  EXPECT_STREQ(l.groups[0], "audiogroup_default");
  // A group without a name reads back as the text "unused", while an audio block without data
  // reads back as a null pointer.
  EXPECT_STREQ(l.groups[1], "unused");
  EXPECT_STREQ(l.groups[2], "music");
  ASSERT_EQ(l.blocks.size(), 2u);
  EXPECT_EQ(Block(l.blocks[0]), wave);
  EXPECT_EQ(l.blocks[1], nullptr);
  // Four samples at 22050 per second last about 0.18 ms.
  EXPECT_FLOAT_EQ(SoundDurationOf(wave), 4.0f / 22050.0f);
}

TEST(SoundChunks, GroupFileRoundTripAndDamage) {
  // The lengths 3 and 1 are no multiples of four, so a length rounded up for padding would show in
  // the comparison.
  const std::vector<uint8_t> a = {1, 2, 3}, b = {9};
  std::vector<uint8_t> file = BuildAudioGroupFile({a, std::nullopt, b});
  uint32_t tag = 0, size = 0;
  std::vector<const uint8_t*> blocks;
  ASSERT_TRUE(SoundData_ReadGroupFile(file.data(), uint32_t(file.size()), &tag, &size, &blocks));
  EXPECT_EQ(tag, 0x4F445541u);
  // The size word counts what follows the first 16 bytes of the file. The count is at 16, three
  // offsets at 20, 24 and 28, and the first block therefore starts at 32 with its own size word.
  EXPECT_EQ(size, file.size() - 16);
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(Block(blocks[0]), a);
  EXPECT_EQ(blocks[1], nullptr);
  EXPECT_EQ(Block(blocks[2]), b);
  // Each damage alone is refused: the size word 0, the tag, the count, a block's
  // offset and a block's size word; a file shorter than its header too.
  for (auto damage : {std::make_pair(12u, 0u), std::make_pair(8u, 0x41414141u), std::make_pair(16u, 0x10000000u),
                      std::make_pair(20u, 0xFFFFFFF0u), std::make_pair(32u, 0x7FFFFFFFu)}) {
    // A fresh copy for each turn keeps the damages from adding up.
    std::vector<uint8_t> bad = file;
    std::memcpy(&bad[damage.first], &damage.second, 4);
    EXPECT_FALSE(SoundData_ReadGroupFile(bad.data(), uint32_t(bad.size()), &tag, &size, &blocks)) << damage.first;
  }
  // The buffer is whole here and only the stated length is short, so the reader has to go by that
  // argument.
  EXPECT_FALSE(SoundData_ReadGroupFile(file.data(), 10, &tag, &size, &blocks));
}

#ifdef SPD_ZRPACK_PATH
TEST(SoundChunks, ZrpackPacksSoundsAndGroupFiles) {
  const std::string dir = std::string(::testing::TempDir()) + "/zrpack_sounds";
  // Clears the results of an earlier run, so an old data.win cannot be taken for a new one.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir + "/groups");
  const std::vector<uint8_t> wave = MakeWave(std::vector<int16_t>(4410, 100), 44100, 1);
  std::ofstream(dir + "/a.wav", std::ios::binary).write(reinterpret_cast<const char*>(wave.data()), std::streamsize(wave.size()));
  // The audio-group line applies to the sounds after it: snd_a stays in data.win, while snd_b goes
  // to group 1 and its data to a file in the groups folder.
  std::ofstream(dir + "/game.manifest") << "sound snd_a a.wav\naudio-group music out=groups\nsound snd_b a.wav gain=0.5\n";
  const std::string cmd = std::string(SPD_ZRPACK_PATH) + " " + dir + "/game.manifest -o " + dir + "/data.win > /dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream in(dir + "/data.win", std::ios::binary);
  SoundLoad l(std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
  ASSERT_TRUE(l.ok) << l.data.LastError();
  ASSERT_EQ(l.sounds.size(), 2u);
  // 4410 samples at 44100 per second make 0.1 s, which has no exact binary form, hence the
  // tolerance.
  EXPECT_NEAR(l.sounds[0].duration, 0.1f, 1e-6);
  EXPECT_EQ(l.sounds[1].group, 1u);
  EXPECT_EQ(l.sounds[1].gain, 0.5f);
  ASSERT_EQ(l.blocks.size(), 1u);
  EXPECT_EQ(Block(l.blocks[0]), wave);
  std::ifstream g(dir + "/groups/audiogroup1.dat", std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  std::vector<uint8_t> group((std::istreambuf_iterator<char>(g)), std::istreambuf_iterator<char>());
  uint32_t tag = 0, size = 0;
  std::vector<const uint8_t*> blocks;
  ASSERT_TRUE(SoundData_ReadGroupFile(group.data(), uint32_t(group.size()), &tag, &size, &blocks));
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(Block(blocks[0]), wave);
}
#endif

}  // namespace
