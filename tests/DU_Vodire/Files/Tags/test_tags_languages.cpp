// Asset tags and languages: the TAGS and LANG readers from written chunks, the tag
// store's add, remove, clear and queries, and malformed chunks.
#include <gtest/gtest.h>

#include "DU_Vodire/Files/Language/Language.h"
#include "DU_Vodire/Files/Option/WorldReaders.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Runner/GameData.h"
#include "DU_Vodire/Files/Tags/TagManager.h"
#include "tools/gamedata/WorldChunks.h"

using namespace zrpack;

namespace {

// The tag store is the global g_TagManager, so TearDown empties it and no test sees tags left by
// the one before. Load takes a description the whole way: written into an image, read back by
// GameData, and the kept TAGS chunk handed to the store.
class Tags : public ::testing::Test {
 protected:
  void TearDown() override { g_TagManager.Clear(); }
  bool Load(const TagsDesc& desc, std::string* error = nullptr) {
    GameDataWriter w;
    AddTags(w, desc);
    m_data.SetImage(w.Build());
    // EXPECT and not ASSERT, because an ASSERT macro returns without a value and would not compile
    // in a method returning bool.
    EXPECT_TRUE(m_data.PrePass() && m_data.LoadGameData());
    std::string e;
    // The text is gathered locally so callers may pass no error string; one that is passed gets
    // overwritten on success too.
    const bool ok = g_TagManager.Load(*m_data.KeptChunk(GameData_Tag("TAGS")), &e);
    if (error) *error = e;
    return ok;
  }
  GameData m_data;
};

TEST_F(Tags, GameDataTagsAndQueries) {
  TagsDesc desc;
  desc.tags = {"enemy", "boss", "ui"};
  // Records give the type before the asset's id, while the queries below take the id first: {0, 3,
  // ...} is asked for as (3, 0). Id 3 appears under types 0 and 1 with different tags, so a store
  // keyed by id alone would fail.
  desc.assets = {{0, 3, {"enemy", "boss"}}, {1, 3, {"ui"}}, {0, 5, {"enemy"}}};
  ASSERT_TRUE(Load(desc));
  EXPECT_TRUE(g_TagManager.HasTags(3, 0, {"enemy", "boss"}, true));
  EXPECT_FALSE(g_TagManager.HasTags(3, 0, {"enemy", "nope"}, true));  // an unknown name fails all
  EXPECT_FALSE(g_TagManager.HasTags(3, 0, {"nope"}, false));
  EXPECT_EQ(g_TagManager.GetAssetIds({"enemy"}, 0), std::vector<int32_t>({3, 5}));
  // With -1 the search spans the types: 3 and 5 come from type 0, then 3 again from type 1. Equal
  // ids of different types are not merged.
  EXPECT_EQ(g_TagManager.GetAssetIds({"enemy", "ui"}, -1), std::vector<int32_t>({3, 5, 3}));
  // Clearing keeps the entry without tags, which the walk skips.
  EXPECT_TRUE(g_TagManager.ClearTags(5, 0));
  ASSERT_NE(g_TagManager.GetTags(5, 0), nullptr);
  EXPECT_EQ(g_TagManager.GetAssetIds({"enemy"}, 0), std::vector<int32_t>({3}));
  EXPECT_FALSE(g_TagManager.ClearTags(9, 0));
  EXPECT_FALSE(g_TagManager.ClearTags(-1, 0));
}

TEST_F(Tags, AddAndRemove) {
  ASSERT_TRUE(Load(TagsDesc()));
  // A name repeated within one call is stored once, and the call still returns true because
  // something was added. The same name in a later call adds nothing and returns false.
  EXPECT_TRUE(g_TagManager.AddTags(2, 1, {"new", "new"}));
  EXPECT_EQ(g_TagManager.GetTags(2, 1)->tags.size(), 1u);
  EXPECT_FALSE(g_TagManager.AddTags(2, 1, {"new"}));
  EXPECT_FALSE(g_TagManager.AddTags(-1, 1, {"x"}));
  EXPECT_FALSE(g_TagManager.AddTags(2, 1, {""}));
  // The list is now new, b, c; removing "new" below moves c into its slot, so the order of tags is
  // not kept across a removal.
  g_TagManager.AddTags(2, 1, {"b", "c"});
  EXPECT_FALSE(g_TagManager.RemoveTags(2, 1, {"never"}));
  EXPECT_TRUE(g_TagManager.RemoveTags(2, 1, {"new"}));
  const auto& tags = g_TagManager.GetTags(2, 1)->tags;
  ASSERT_EQ(tags.size(), 2u);
  EXPECT_STREQ(tags[0], "c");  // the last took the first's place
  EXPECT_STREQ(tags[1], "b");
}

// A chunk of another version is refused with its console line, leaves the store
// empty and does not stop the game's load; a malformed chunk does.
TEST_F(Tags, OtherVersionsAndBadRecordsFail) {
  TagsDesc v2;
  v2.version = 2;
  v2.tags = {"enemy"};
  v2.assets = {{0, 3, {"enemy"}}};
  std::string error;
  EXPECT_FALSE(Load(v2, &error));
  // False with an empty error marks a refused version; a malformed chunk also returns false but
  // fills in the text, as the end of this test checks.
  EXPECT_EQ(error, "");
  {
    TErrStreamConsole console;
    tagIConsole* saved = g_MainConsole;
    // The console is a local, so the saved pointer goes back before the expectations and before
    // the block ends. No ASSERT may stand in between, since its early return would leave the
    // global pointing at a dead object.
    g_MainConsole = &console;
    GameDataWriter w;
    AddTags(w, v2);
    GameData data;
    data.SetImage(w.Build());
    // With the readers installed, LoadGameData itself reads the TAGS chunk, which shows that the
    // refusal does not fail the whole load.
    WorldData_InstallReaders(data, false);
    const bool loaded = data.PrePass() && data.LoadGameData();
    g_MainConsole = saved;
    EXPECT_TRUE(loaded) << data.LastError();
    EXPECT_STREQ(console.Text(), "unknown TAGS_VERSION:2 expected:1\n");
    EXPECT_EQ(g_TagManager.GetTags(3, 0), nullptr);
  }
  GameDataWriter w;
  ChunkBuffer& c = w.AddChunk(Tag("TAGS"));
  // Version 1 passes the version check, so the failure has to come from the numbers after it,
  // which have no data behind them.
  c.U32(1);
  c.U32(3);
  c.U32(0x7FFFFFF0u);
  m_data.SetImage(w.Build());
  ASSERT_TRUE(m_data.PrePass() && m_data.LoadGameData());
  EXPECT_FALSE(g_TagManager.Load(*m_data.KeptChunk(GameData_Tag("TAGS")), &error));
  EXPECT_EQ(error.rfind("Error on load", 0), 0u);
}

TEST(Languages, TableAndEmptyChunks) {
  LanguagesDesc desc;
  desc.keys = {"hello", "bye"};
  // Texts line up with desc.keys by position. English has no text for "bye", and that gap must
  // read back as a null pointer, not as an empty string.
  desc.languages = {{"English", "GB", {std::string("Hello"), std::nullopt}}, {"Deutsch", "DE", {std::string("Hallo"), std::string("Tschuess")}}};
  GameDataWriter w;
  AddLanguages(w, desc);
  GameData data;
  data.SetImage(w.Build());
  ASSERT_TRUE(data.PrePass() && data.LoadGameData());
  std::string error;
  ASSERT_TRUE(Language_Load(*data.KeptChunk(GameData_Tag("LANG")), &error)) << error;
  EXPECT_EQ(g_LanguageManager.state, 0);
  EXPECT_STREQ(g_LanguageManager.keys[1], "bye");
  EXPECT_STREQ(g_LanguageManager.languages[1].region, "DE");
  EXPECT_EQ(g_LanguageManager.languages[0].texts[1], nullptr);
  EXPECT_STREQ(g_LanguageManager.languages[1].texts[1], "Tschuess");

  LanguagesDesc none;
  // A language without keys still loads successfully; only the state tells it apart, -1 here
  // against 0 for the filled table.
  none.languages = {{"English", "GB", {}}};
  GameDataWriter w2;
  AddLanguages(w2, none);
  GameData d2;
  d2.SetImage(w2.Build());
  ASSERT_TRUE(d2.PrePass() && d2.LoadGameData());
  ASSERT_TRUE(Language_Load(*d2.KeptChunk(GameData_Tag("LANG")), &error));
  EXPECT_EQ(g_LanguageManager.state, -1);

  // Two counts of 1000 with nothing after them: the reader must report failure when the chunk ends
  // early.
  GameDataWriter w3;
  ChunkBuffer& c = w3.AddChunk(Tag("LANG"));
  c.U32(1);
  c.I32(1000);
  c.I32(1000);
  GameData d3;
  d3.SetImage(w3.Build());
  ASSERT_TRUE(d3.PrePass() && d3.LoadGameData());
  EXPECT_FALSE(Language_Load(*d3.KeptChunk(GameData_Tag("LANG")), &error));
  // No fixture cleans up here, so the global table is reset by hand for the tests that follow.
  g_LanguageManager = LanguageTable();
}

}  // namespace
