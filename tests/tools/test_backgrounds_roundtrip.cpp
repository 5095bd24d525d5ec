// Round trips of the "BGND" chunk: backgrounds written by the writer (and by
// zrpack's manifest line) read back by the runner's reader, and malformed
// records refused with "Error on load".
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "DU_Vodire/Files/Background/Background_Data.h"
#include "DU_Vodire/Files/Runner/GameData.h"
#include "tools/gamedata/BackgroundWriter.h"
#include "tools/gamedata/Manifest.h"

using namespace zrpack;

namespace {

// Checks how background records survive the trip from descriptions to the runner's records. Build
// turns BackgroundDesc values into a file image, or ParseManifest fills the writer from text.
// ReadBackgrounds then loads that image into a Read and parses the kept chunk, and the tests
// compare the records with what went in. The later tests start from bad counts or overwrite
// offsets in a good image, and expect an error instead of records.
struct Read {
  GameData data;
  std::vector<BackgroundRecord> records;
  std::string error;
  bool ok = false;
};

// The ASSERTs end only this helper, not the test that called it. A load that fails here leaves
// r.ok false and r.error empty, so a caller has to look at r.ok before it uses the records.
void ReadBackgrounds(Read& r, std::vector<uint8_t> bytes) {
  r.data.SetImage(std::move(bytes));
  ASSERT_TRUE(r.data.PrePass()) << r.data.LastError();
  ASSERT_TRUE(r.data.LoadGameData()) << r.data.LastError();
  const GameDataChunk* chunk = r.data.KeptChunk(GameData_Tag("BGND"));
  ASSERT_NE(chunk, nullptr);
  r.ok = BackgroundData_ReadChunk(*chunk, &r.records, &r.error);
}

std::vector<uint8_t> Build(const std::vector<BackgroundDesc>& backgrounds) {
  GameDataWriter w;
  AddBackgrounds(w, backgrounds);
  return w.Build();
}

// The table is stored tile by tile, four bytes a word. With a frameCount of 3, tile 1 frame 1 is
// word 1 * 3 + 1 = 4, at byte 16. No bounds are checked, so tile and frame must lie below the
// record's counts. The memcpy spares the pointer any alignment.
uint32_t Frame(const BackgroundRecord& r, int32_t tile, int32_t frame) {
  uint32_t word = 0;
  std::memcpy(&word, r.frames + (static_cast<size_t>(tile) * r.frameCount + frame) * 4, 4);
  return word;
}

TEST(BackgroundsRoundTrip, TileSetsWithFramesAndAnimation) {
  BackgroundDesc animated;
  animated.name = "tiles_water";
  animated.transparent = true;
  animated.preload = true;
  animated.pageEntry = std::vector<int16_t>{1, 2, 64, 32, 0, 0, 64, 32, 64, 32, 0};
  animated.tileWidth = 16;
  animated.tileHeight = 8;
  animated.tileHSep = 2;
  animated.tileVSep = 1;
  animated.tileColumns = 4;
  animated.frameCount = 3;
  animated.tileCount = 2;
  animated.collisionSprite = 7;
  animated.frameLength = 250000;
  // Two rows of three: tile 0 shows 0, 1, 2 and tile 1 shows 1, 3, 5. The length has to agree with
  // tileCount * frameCount.
  animated.frames = {0, 1, 2, 1, 3, 5};
  BackgroundDesc empty;
  // An absent background still takes its place in the list, so the one after it keeps index 2.
  empty.present = false;
  BackgroundDesc old;
  old.name = "legacy";
  old.version = 1;
  Read r;
  ReadBackgrounds(r, Build({animated, empty, old}));
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.records.size(), 3u);
  const BackgroundRecord& a = r.records[0];
  EXPECT_STREQ(a.name, "tiles_water");
  EXPECT_TRUE(a.transparent);
  EXPECT_FALSE(a.smooth);
  EXPECT_TRUE(a.preload);
  EXPECT_EQ(a.width, 64);
  EXPECT_EQ(a.height, 32);
  EXPECT_EQ(a.version, 2);
  EXPECT_EQ(a.tileWidth, 16);
  EXPECT_EQ(a.tileHeight, 8);
  EXPECT_EQ(a.tileHSep, 2);
  EXPECT_EQ(a.tileVSep, 1);
  EXPECT_EQ(a.tileColumns, 4);
  EXPECT_EQ(a.frameCount, 3);
  EXPECT_EQ(a.tileCount, 2);
  EXPECT_EQ(a.collisionSprite, 7);
  EXPECT_EQ(a.frameLength, 250000);
  ASSERT_NE(a.frames, nullptr);
  EXPECT_EQ(Frame(a, 0, 2), 2u);
  EXPECT_EQ(Frame(a, 1, 1), 3u);
  // The last word of the table, index 5, so a table cut short or read with the wrong stride shows
  // up here.
  EXPECT_EQ(Frame(a, 1, 2), 5u);
  EXPECT_FALSE(r.records[1].present);
  // A record of version 1 keeps no tile set, and without a page entry no size.
  const BackgroundRecord& o = r.records[2];
  EXPECT_TRUE(o.present);
  EXPECT_EQ(o.frameCount, 0);
  EXPECT_EQ(o.tileWidth, 0);
  EXPECT_EQ(o.width, 0);
  EXPECT_EQ(o.height, 0);
  EXPECT_EQ(o.frames, nullptr);
}

TEST(BackgroundsRoundTrip, ManifestLines) {
  GameDataWriter w;
  std::string error;
  ASSERT_TRUE(ParseManifest("background tiles tile=32,32 separation=1,1 columns=8 frames=2 count=3 "
                            "frame-length=100000 table=0,1,1,2,2,0 page-entry=0,0,256,96,0,0,256,96,256,96,0\n"
                            "background gone absent=1\n"
                            "background plain version=1 smooth=1\n",
                            "t.manifest", w, &error))
      << error;
  Read r;
  ReadBackgrounds(r, w.Build());
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.records.size(), 3u);
  EXPECT_STREQ(r.records[0].name, "tiles");
  EXPECT_EQ(r.records[0].tileWidth, 32);
  EXPECT_EQ(r.records[0].tileColumns, 8);
  EXPECT_EQ(r.records[0].width, 256);
  // The rows are 0,1 then 1,2 then 2,0. This reads word 2 * 2 + 0 = 4 and the next line word 1 * 2
  // + 1 = 3; both hold 2.
  EXPECT_EQ(Frame(r.records[0], 2, 0), 2u);
  EXPECT_EQ(Frame(r.records[0], 1, 1), 2u);
  EXPECT_FALSE(r.records[1].present);
  EXPECT_TRUE(r.records[2].smooth);
  // A table that does not match count x frames is refused by the packer.
  GameDataWriter w2;
  // Two tiles of two frames need four words, and this table gives three.
  EXPECT_FALSE(ParseManifest("background t frames=2 count=2 table=1,2,3\n", "t.manifest", w2, &error));
  EXPECT_NE(error.find("table"), std::string::npos) << error;
}

TEST(BackgroundsRoundTrip, MalformedRecordsAreRefused) {
  struct Case {
    // Serves twice: as the label of a failed check and as text the reader's error must contain.
    const char* what;
    BackgroundDesc desc;
  };
  std::vector<Case> cases;
  {
    BackgroundDesc b;
    // 1000 * 1000 words of four bytes make a claim of 4,000,000 bytes.
    b.tileCount = 1000;
    b.frameCount = 1000;
    b.rawFrameWords = 4;  // the table claimed does not lie in the file
    cases.push_back({"frame table", b});
  }
  {
    BackgroundDesc b;
    b.tileCount = -1;
    b.rawFrameWords = 0;
    cases.push_back({"negative", b});
  }
  {
    BackgroundDesc b;
    b.frameCount = -5;
    b.rawFrameWords = 0;
    cases.push_back({"negative", b});
  }
  for (const Case& c : cases) {
    Read r;
    ReadBackgrounds(r, Build({c.desc}));
    EXPECT_FALSE(r.ok) << c.what;
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(r.error.rfind("Error on load\n", 0), 0u) << r.error;
    EXPECT_NE(r.error.find(c.what), std::string::npos) << r.error;
    EXPECT_TRUE(r.records.empty());
  }
}

TEST(BackgroundsRoundTrip, OffsetsOutsideTheFileAreRefused) {
  BackgroundDesc b;
  b.pageEntry = std::vector<int16_t>(11, 4);
  const std::vector<uint8_t> good = Build({b});
  // Find the chunk and point its first record (then its page entry) outside the file.
  Read probe;
  ReadBackgrounds(probe, good);
  ASSERT_TRUE(probe.ok) << probe.error;
  const GameDataChunk* chunk = probe.data.KeptChunk(GameData_Tag("BGND"));
  // The first record's offset lies four bytes into the chunk's data.
  const uint32_t recordSlot = chunk->offset + 4;
  uint32_t record = 0;
  std::memcpy(&record, good.data() + recordSlot, 4);
  // One offset is spoiled per pass: the slot that leads to the record, the word 16 bytes into the
  // record that leads to the page entry, and the record's first word. Each pass patches a new copy
  // of the good image, so no refusal can come from an earlier patch.
  for (uint32_t patchAt : {recordSlot, record + 16, record}) {
    std::vector<uint8_t> bad = good;
    const uint32_t outside = static_cast<uint32_t>(bad.size()) + 100;
    std::memcpy(bad.data() + patchAt, &outside, 4);
    Read r;
    ReadBackgrounds(r, bad);
    EXPECT_FALSE(r.ok) << patchAt;
    EXPECT_EQ(r.error.rfind("Error on load\nChunk BGND", 0), 0u) << r.error;
  }
}

}  // namespace
