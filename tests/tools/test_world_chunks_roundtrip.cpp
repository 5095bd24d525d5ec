// Round trips of the world chunks (OPTN, PATH): written by the writer and by
// zrpack's manifest lines, read back by the runner's readers over the file image.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "DU_Vodire/Files/Option/GameOptions_Data.h"
#include "DU_Vodire/Files/Language/Language_Data.h"
#include "DU_Vodire/Files/Path/Path_Data.h"
#include "DU_Vodire/Files/Tags/Tags_Data.h"
#include "DU_Vodire/Files/TimeLine/TimeLine_Data.h"
#include "DU_Vodire/Files/Runner/GameData.h"
#include "tools/gamedata/Manifest.h"
#include "tools/gamedata/WorldChunks.h"

using namespace zrpack;

namespace {

// Keeps a loaded image alive while a test reads its chunks. The tests write a file through a
// manifest or the writer, load it with no readers registered, and then hand single chunks to the
// data readers. The chunk pointers come from `data`, so they must not be used after this object is
// gone.
struct Loaded {
  GameData data;
  // The array type takes exactly four letters and the closing zero, so a tag of another length
  // does not compile. The result can be null when there is no such chunk.
  const GameDataChunk* Chunk(const char (&tag)[5]) { return data.KeptChunk(GameData_Tag(tag)); }
};

// Only checks that the file as a whole is well formed. What is inside a chunk is judged later by
// its own reader, so even a chunk with bad contents gets through here.
void Load(Loaded& l, std::vector<uint8_t> bytes) {
  l.data.SetImage(std::move(bytes));
  ASSERT_TRUE(l.data.PrePass()) << l.data.LastError();
  ASSERT_TRUE(l.data.LoadGameData()) << l.data.LastError();
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value; after a refused
// manifest the test is marked as failed but goes on with whatever was written.
std::vector<uint8_t> FromManifest(const std::string& text) {
  GameDataWriter w;
  std::string error;
  EXPECT_TRUE(ParseManifest(text, "world.manifest", w, &error)) << error;
  return w.Build();
}

TEST(WorldChunksRoundTrip, OptionsFromWriterAndManifest) {
  Loaded l;
  Load(l, FromManifest("options flags=0x40000210 window-colour=0x123456\n"
                       "options-constant @@SleepMargin 3\n"
                       "options-constant @@DrawColour 0xFF00FF00\n"));
  const GameDataChunk* c = l.Chunk("OPTN");
  ASSERT_NE(c, nullptr);
  GameOptionsRecord r;
  std::string error;
  ASSERT_TRUE(GameOptionsData_ReadChunk(*c, &r, &error)) << error;
  EXPECT_TRUE(r.versioned);
  EXPECT_EQ(r.version, 2);
  EXPECT_EQ(r.flags, 0x40000210u);
  EXPECT_EQ(r.windowColour, 0x123456u);
  ASSERT_EQ(r.constants.size(), 2u);
  EXPECT_STREQ(r.constants[0].name, "@@SleepMargin");
  // The value of a constant is kept as text exactly as it stood in the manifest and is not turned
  // into a number.
  EXPECT_STREQ(r.constants[1].value, "0xFF00FF00");

  // The writer's defaults leave every flag clear: the sandbox stays on.
  Loaded d;
  GameDataWriter w;
  AddOptions(w, OptionsDesc());
  Load(d, w.Build());
  // The record of the first read is used again, so the flags checked next must have been
  // overwritten by this one.
  ASSERT_TRUE(GameOptionsData_ReadChunk(*d.Chunk("OPTN"), &r, &error));
  EXPECT_EQ(r.flags & optn::kSandboxOff, 0u);
}

// Three lines give three slots: a full path, an empty slot that keeps the numbering of later paths
// intact, and a path that exists but has no points.
TEST(WorldChunksRoundTrip, PathsFromManifest) {
  Loaded l;
  // The numbers are taken in threes as x, y and speed, so these nine make three points: (0, 0) at
  // 100, (50, 0) at 100 and (50, 50) at 25.
  Load(l, FromManifest("path walk kind=1 closed=1 precision=6 points=0,0,100,50,0,100,50,50,25\n"
                       "empty-path\n"
                       "path line\n"));
  const GameDataChunk* c = l.Chunk("PATH");
  ASSERT_NE(c, nullptr);
  std::vector<PathRecord> paths;
  std::string error;
  ASSERT_TRUE(PathData_ReadChunk(*c, &paths, &error)) << error;
  ASSERT_EQ(paths.size(), 3u);
  EXPECT_STREQ(paths[0].name, "walk");
  EXPECT_EQ(paths[0].kind, 1);
  EXPECT_TRUE(paths[0].closed);
  EXPECT_EQ(paths[0].precision, 6);
  ASSERT_EQ(paths[0].points.size(), 3u);
  EXPECT_FLOAT_EQ(paths[0].points[2].speed, 25);
  EXPECT_FALSE(paths[1].present);
  EXPECT_TRUE(paths[2].present);
  EXPECT_TRUE(paths[2].points.empty());

  GameDataWriter w;
  std::string why;
  // Two numbers do not make a whole point, and the message has to say that they come in threes.
  EXPECT_FALSE(ParseManifest("path p points=1,2\n", "m", w, &why));
  EXPECT_NE(why.find("threes"), std::string::npos) << why;
}

TEST(WorldChunksRoundTrip, TruncatedPathListIsRefused) {
  GameDataWriter w;
  // The chunk is written by hand because the normal path lines would always give a count that
  // fits.
  ChunkBuffer& c = w.AddChunk(Tag("PATH"));
  c.U32(50);  // fifty offsets promised, none written
  Loaded l;
  Load(l, w.Build());
  std::vector<PathRecord> paths;
  std::string error;
  EXPECT_FALSE(PathData_ReadChunk(*l.Chunk("PATH"), &paths, &error));
  // True only when the message begins with these words.
  EXPECT_EQ(error.rfind("Error on load", 0), 0u) << error;
}

TEST(WorldChunksRoundTrip, TimeLinesLanguagesAndTagsFromManifest) {
  Loaded l;
  // A moment line belongs to the timeline above it and gives a time and a code index. The texts of
  // a language follow the order of the keys, so "Hello" goes with hello and "Bye" with bye.
  Load(l, FromManifest("timeline walk\n"
                       "moment 0 3\n"
                       "moment 30 4\n"
                       "empty-timeline\n"
                       "language-key hello\n"
                       "language-key bye\n"
                       "language English GB Hello Bye\n"
                       "tag enemy\n"
                       "tag boss\n"
                       "asset-tags 0 7 enemy boss\n"));
  std::string error;
  std::vector<TimeLineRecord> lines;
  ASSERT_TRUE(TimeLineData_ReadChunk(*l.Chunk("TMLN"), &lines, &error)) << error;
  ASSERT_EQ(lines.size(), 2u);
  ASSERT_EQ(lines[0].moments.size(), 2u);
  EXPECT_EQ(lines[0].moments[1].time, 30);
  EXPECT_EQ(lines[0].moments[1].codeIndex, 4);
  // The empty timeline still takes up index 1, but is marked as not present.
  EXPECT_FALSE(lines[1].present);
  LanguageTable table;
  ASSERT_TRUE(LanguageData_ReadChunk(*l.Chunk("LANG"), &table, &error)) << error;
  EXPECT_EQ(table.state, 0);
  EXPECT_STREQ(table.languages[0].texts[1], "Bye");
  TagsRecord tags;
  ASSERT_TRUE(TagsData_ReadChunk(*l.Chunk("TAGS"), &tags, &error)) << error;
  ASSERT_EQ(tags.assets.size(), 1u);
  // Asset type 0 with number 7 gives the key 7.
  EXPECT_EQ(tags.assets[0].key, 7u);
  // The asset's tags are the same pooled texts the name list gives.
  EXPECT_EQ(tags.assets[0].tags[1], tags.names[1]);

  GameDataWriter w;
  std::string why;
  // A moment with no timeline before it has nothing to belong to and is refused.
  EXPECT_FALSE(ParseManifest("moment 1 2\n", "m", w, &why));
}

}  // namespace
