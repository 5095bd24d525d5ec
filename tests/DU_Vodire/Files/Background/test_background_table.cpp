// The background (tile set) table read from the game data: lookups, names, tile
// animation, and tile sets whose frame count or frame length is 0.
#include <gtest/gtest.h>

#include "DU_Vodire/Files/Background/Background_Main.h"
#include "DU_Vodire/Files/Runner/GameData.h"
#include "tools/gamedata/BackgroundWriter.h"

using namespace zrpack;

namespace {

class BackgroundTable : public ::testing::Test {
 protected:
  void Load(const std::vector<BackgroundDesc>& descs) {
    GameDataWriter w;
    AddBackgrounds(w, descs);
    data.SetImage(w.Build());
    ASSERT_TRUE(data.PrePass()) << data.LastError();
    ASSERT_TRUE(data.LoadGameData()) << data.LastError();
    const GameDataChunk* chunk = data.KeptChunk(GameData_Tag("BGND"));
    ASSERT_NE(chunk, nullptr);
    std::string error;
    ASSERT_TRUE(Background_ReadChunk(*chunk, &error)) << error;
  }
  void TearDown() override { Background_FreeAll(); }
  GameData data;
};

TEST_F(BackgroundTable, LookupsAndNames) {
  BackgroundDesc a;
  a.name = "ts_grass";
  a.pageEntry = std::vector<int16_t>{0, 0, 128, 64, 0, 0, 128, 64, 128, 64, 0};
  BackgroundDesc gap;
  gap.present = false;
  BackgroundDesc b;
  b.name = "bg_sky";
  b.version = 1;
  Load({a, gap, b});
  EXPECT_EQ(Background_Count(), 3);
  ASSERT_NE(Background_Find(0), nullptr);
  EXPECT_EQ(Background_Find(0)->GetWidth(), 128);
  EXPECT_EQ(Background_Find(0)->GetHeight(), 64);
  EXPECT_EQ(Background_Find(1), nullptr);
  EXPECT_EQ(Background_Find(-1), nullptr);
  EXPECT_EQ(Background_Find(3), nullptr);
  EXPECT_TRUE(Background_Exists(2));
  EXPECT_FALSE(Background_Exists(1));
  EXPECT_STREQ(Background_GetName(0), "ts_grass");
  EXPECT_STREQ(Background_GetName(1), "<undefined>");
  EXPECT_STREQ(Background_GetName(-1), "<undefined>");
  EXPECT_EQ(Background_FindByName("bg_sky"), 2);
  EXPECT_EQ(Background_FindByName("BG_SKY"), -1);
  std::vector<int32_t> ids;
  Background_ListIndices(&ids);
  EXPECT_EQ(ids, (std::vector<int32_t>{0, 2}));
  // The game data's page entry is the texture; without one, the texture index (-1).
  EXPECT_EQ(Background_GetTexture(Background_Find(0)), reinterpret_cast<intptr_t>(Background_Find(0)->pageEntry));
  EXPECT_EQ(Background_GetTexture(Background_Find(2)), -1);
  EXPECT_EQ(Background_Find(2)->frame_count, 0);
  EXPECT_EQ(Background_Find(2)->tile_width, 0);
}

TEST_F(BackgroundTable, TileAnimation) {
  BackgroundDesc a;
  a.tileCount = 2;
  a.frameCount = 3;
  a.frameLength = 100000;
  a.frames = {0, 4, 5, 1, 6, 7};
  Load({a});
  const CBackground* b = Background_Find(0);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->FrameLengthMs(), 100);
  EXPECT_EQ(b->FrameAtTime(0), 0);
  EXPECT_EQ(b->FrameAtTime(150000), 1);
  EXPECT_EQ(b->FrameAtTime(250000), 2);
  EXPECT_EQ(b->FrameAtTime(300000), 0);
  EXPECT_EQ(b->AnimatedTile(0, 1), 4);
  EXPECT_EQ(b->AnimatedTile(1, 2), 7);
  EXPECT_EQ(b->AnimatedTile(1, 5), 7);   // frames wrap
  EXPECT_EQ(b->AnimatedTile(9, 1), 9);   // a tile the set does not define shows itself
  EXPECT_EQ(b->AnimatedTile(-3, 1), -3);
}

TEST_F(BackgroundTable, ZeroFrameCountOrFrameLengthNeverDivides) {
  BackgroundDesc noFrames;
  noFrames.tileCount = 4;
  noFrames.frameCount = 0;
  BackgroundDesc noLength;
  noLength.tileCount = 2;
  noLength.frameCount = 2;
  noLength.frameLength = 0;
  noLength.frames = {1, 0, 0, 1};
  Load({noFrames, noLength});
  const CBackground* a = Background_Find(0);
  const CBackground* b = Background_Find(1);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->FrameAtTime(123456789), 0);
  EXPECT_EQ(a->AnimatedTile(3, 7), 3);
  EXPECT_EQ(b->FrameAtTime(123456789), 0);
  EXPECT_EQ(b->AnimatedTile(0, b->FrameAtTime(999999)), 1);
}

}  // namespace
