// The game data container and chunk walk, on files built byte by
// byte. Round trips of every chunk with the writer are in tests/tools.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Runner/GameData.h"

namespace {

// Builds a container image in memory: the tag FORM, a size word, then chunks of tag, size and
// payload. The size word stays 0 until done() fills it in, so a test can append chunks freely
// before that.
struct File {
  std::vector<uint8_t> b;
  File() {
    tag("FORM");
    u32(0);
  }
  // Lowest byte first: 15 << 8 is stored as 00 0F 00 00.
  void u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void tag(const char* t) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(t[i]));
  }
  void chunk(const char* t, const std::vector<uint32_t>& words) {
    tag(t);
    // The size counts the payload without the chunk's own 8 header bytes, so 44 words give 176.
    u32(static_cast<uint32_t>(words.size() * 4));
    for (uint32_t w : words) u32(w);
  }
  std::vector<uint8_t> done() {
    // The container's size leaves out its first 8 bytes. One header chunk of 176 bytes makes a
    // 192-byte image with 184 in the size word.
    uint32_t size = static_cast<uint32_t>(b.size() - 8);
    std::memcpy(b.data() + 4, &size, 4);
    return b;
  }
};

// A version-15 header with no names and no rooms (44 words).
std::vector<uint32_t> Header15(uint32_t width = 800, uint32_t height = 600) {
  std::vector<uint32_t> w(44, 0);
  // The version sits above the low byte of the first word, so 15 << 8 is read back as 15.
  w[0] = 15 << 8;
  w[15] = width;
  w[16] = height;
  return w;
}

// Catches console lines for as long as it lives, then restores the settings and turns the verbose
// console off. Create it before the call whose output is checked. The text is static because the
// listener captures nothing, and each new instance clears it.
struct Listen {
  Listen() {
    saved = g_ConsoleSettings;
    heard().clear();
    g_ConsoleSettings.logListener = [](const char* line) { heard() += line; };
  }
  ~Listen() {
    g_ConsoleSettings = saved;
    Console_EnableVerbose(false);
  }
  static std::string& heard() {
    static std::string s;
    return s;
  }
  ConsoleSettings saved;
};

}  // namespace

TEST(GameDataContainer, EightByteFileHoldsNoChunks) {
  File f;
  GameData d;
  d.SetImage(f.done());
  EXPECT_TRUE(d.PrePass());
  EXPECT_TRUE(d.LoadGameData());
  EXPECT_TRUE(d.Chunks().empty());
  EXPECT_FALSE(d.HasHeader());
}

TEST(GameDataContainer, TooShortForTheContainer) {
  for (size_t n : {0, 1, 7}) {
    GameData d;
    d.SetImage(std::vector<uint8_t>(n, 0));
    EXPECT_FALSE(d.PrePass());
    EXPECT_NE(d.LastError().find("Error attempting to load wad file with unexpected size " + std::to_string(n)),
              std::string::npos);
  }
}

TEST(GameDataContainer, WrongSizeWordLoadsNoChunk) {
  File f;
  f.chunk("GEN8", Header15());
  std::vector<uint8_t> b = f.done();
  // The true value would be 184. The message quotes the full file size, 192, then the tag and the
  // wrong word.
  uint32_t wrong = 5;
  std::memcpy(b.data() + 4, &wrong, 4);
  Listen l;
  GameData d;
  d.SetImage(b);
  EXPECT_FALSE(d.PrePass());
  EXPECT_EQ(d.LastError(), "Error attempting to load wad file with unexpected size " + std::to_string(b.size()) +
                               " szFORM 5\n");
  EXPECT_NE(Listen::heard().find(d.LastError()), std::string::npos);  // on the main console
  EXPECT_FALSE(d.HasHeader());
}

TEST(GameDataContainer, ZeroSizeChunkIsSkippedAndTheWalkGoesOn) {
  File f;
  f.chunk("GEN8", Header15(320, 240));
  f.chunk("GLOB", {});  // size 0
  // A count of 2, then the two script numbers. Reading them proves the walk stepped over the empty
  // chunk before it, which still counts among the three chunks.
  f.chunk("KVEN", {2, 7, 8});
  GameData d;
  d.SetImage(f.done());
  ASSERT_TRUE(d.PrePass()) << d.LastError();
  ASSERT_TRUE(d.LoadGameData()) << d.LastError();
  EXPECT_EQ(d.Chunks().size(), 3u);
  EXPECT_EQ(d.Header().windowWidth, 320u);
  EXPECT_EQ(d.GameEndScripts(), (std::vector<uint32_t>{7, 8}));
}

TEST(GameDataContainer, TruncatedChunkHeaderAndPayload) {
  {
    File f;
    f.chunk("GEN8", Header15());
    f.tag("GLOB");  // 4 bytes: no room for the size word
    GameData d;
    d.SetImage(f.done());
    EXPECT_FALSE(d.PrePass());
    // 192 is where the second chunk starts: 8 bytes of container header, 8 of chunk header and 176
    // of payload.
    EXPECT_NE(d.LastError().find("truncated chunk header at offset 192"), std::string::npos) << d.LastError();
  }
  {
    File f;
    f.tag("GLOB");
    f.u32(12);
    // The file ends at 20, while a 12-byte payload starting at 16 would need it to reach 28.
    f.u32(2);  // 4 of the 12 bytes
    GameData d;
    d.SetImage(f.done());
    EXPECT_FALSE(d.PrePass());
    EXPECT_NE(d.LastError().find("chunk GLOB at offset 8 has size 12, past the end of the file (size 20)"),
              std::string::npos)
        << d.LastError();
  }
}

TEST(GameDataContainer, HeaderTooShortForItsVersion) {
  File f;
  std::vector<uint32_t> h = Header15();
  h.resize(40);  // version 15 needs 44 words
  f.chunk("GEN8", h);
  GameData d;
  d.SetImage(f.done());
  EXPECT_FALSE(d.PrePass());
  EXPECT_NE(d.LastError().find("header of version 15 with 0 rooms needs 176 bytes, the chunk holds 160"),
            std::string::npos)
      << d.LastError();
}

TEST(GameDataContainer, NoImage) {
  GameData d;
  EXPECT_FALSE(d.LoadGameData());
  EXPECT_FALSE(d.PrePass());
  EXPECT_FALSE(d.ReadFile("/nonexistent/data.win"));
  EXPECT_FALSE(d.HasImage());
}

TEST(GameDataContainer, OldHeaderTagsAreReadByThePrePassOnly) {
  // "GEN7" and "GENL" are headers for the pre-pass; the main walk knows only
  // "GEN8" and treats them as unknown chunks.
  File f;
  std::vector<uint32_t> h(14, 0);
  h[0] = 7 << 8;
  // The room count for this version, followed by that many room numbers, which come back as
  // roomOrder.
  h[11] = 2;
  h[12] = 4;
  h[13] = 5;
  f.chunk("GEN7", h);
  Listen l;
  GameData d;
  d.SetImage(f.done());
  ASSERT_TRUE(d.PrePass()) << d.LastError();
  EXPECT_EQ(d.Version(), 7);
  EXPECT_EQ(d.Header().roomOrder, (std::vector<uint32_t>{4, 5}));
  EXPECT_FALSE(d.LoadGameData());
  EXPECT_NE(Listen::heard().find("unknown Chunk GEN7:"), std::string::npos);
}

TEST(GameDataContainer, SkippedChunksAndNineSlice) {
  File f;
  f.chunk("GEN8", Header15());
  // Taken as a count, this payload would run far past its chunk. The load still succeeds and logs
  // no unknown chunk, so these tags are known but their contents are not parsed.
  for (const char* t : {"DAFL", "HELP", "RASP", "PSPS", "STAT"}) f.chunk(t, {0xFFFFFFFF});
  f.chunk("NINE", {1});
  Listen l;
  GameData d;
  d.SetImage(f.done());
  ASSERT_TRUE(d.PrePass());
  EXPECT_TRUE(d.LoadGameData()) << d.LastError();
  EXPECT_NE(Listen::heard().find("Nine-slice resource type not handled yet\n"), std::string::npos);
  EXPECT_EQ(Listen::heard().find("unknown Chunk"), std::string::npos);
}

TEST(GameDataContainer, PrePassLogsItsStepsOnTheVerboseConsole) {
  File f;
  f.chunk("GEN8", Header15());
  f.chunk("STRG", {0});
  f.chunk("CODE", {0});
  f.chunk("VARI", {0, 0, 0});
  Listen l;
  Console_EnableVerbose(true);
  GameData d;
  int builtins = 0;
  // The hook has to be set before PrePass, which calls it once, between reading the header and the
  // strings as the log order shows.
  d.Hooks().initBuiltins = [&] { ++builtins; };
  d.SetImage(f.done());
  ASSERT_TRUE(d.PrePass()) << d.LastError();
  EXPECT_EQ(Listen::heard(), "Get Header Information\nInitKVLFunctions\nID_STRG\nCode_Load()\nVARI_Load()\n");
  EXPECT_EQ(builtins, 1);
  EXPECT_TRUE(d.Variables().present);
  EXPECT_TRUE(d.Variables().variables.empty());  // 12 bytes: no variables
}

TEST(GameDataView, BoundsChecks) {
  const uint8_t bytes[] = {1, 0, 0, 0, 'a', 'b', 0, 'c'};
  GameDataView v(bytes, sizeof bytes);
  uint32_t x = 0;
  EXPECT_TRUE(v.U32(0, &x));
  EXPECT_EQ(x, 1u);
  EXPECT_TRUE(v.U32(4, &x));
  EXPECT_FALSE(v.U32(5, &x));
  // Adding 4 to this offset wraps round to 2, so a plain end-of-range sum would wrongly accept it.
  EXPECT_FALSE(v.U32(UINT64_MAX - 1, &x));
  // An empty range may start right at the end, but not one byte beyond it.
  EXPECT_TRUE(v.Contains(8, 0));
  EXPECT_FALSE(v.Contains(9, 0));
  EXPECT_FALSE(v.Contains(4, UINT64_MAX));
  const char* t = nullptr;
  uint32_t len = 0;
  EXPECT_TRUE(v.Text(4, &t, &len));
  EXPECT_STREQ(t, "ab");
  EXPECT_EQ(len, 2u);
  EXPECT_FALSE(v.Text(7, &t));  // no terminating zero before the end
  EXPECT_FALSE(v.Text(8, &t));
  EXPECT_TRUE(v.ContainsWords(0, 2));
  EXPECT_FALSE(v.ContainsWords(0, 3));
  // This count times 4 wraps to 4 in 64 bits, and 4 bytes at offset 4 would fit. The check must
  // refuse it by the count itself.
  EXPECT_FALSE(v.ContainsWords(4, 0x4000000000000001ull));
  EXPECT_STREQ(GameDataTagText(GameData_Tag("GEN8")).c_str(), "GEN8");
  // The first letter lands in the lowest byte: G is 0x47 and 8 is 0x38.
  EXPECT_EQ(GameData_Tag("GEN8"), 0x384E4547u);
}

TEST(GameDataDebugSymbols, ListsAreRecorded) {
  File f;
  f.chunk("DBGI", {2, 10, 20, 99, 1});
  f.chunk("SCPT", {3, 1, 2, 3});
  f.chunk("INST", {0});
  GameDataDebugSymbols d;
  std::string error;
  ASSERT_TRUE(GameData::ReadDebugSymbols(f.done(), &d, &error)) << error;
  EXPECT_TRUE(d.loaded);
  EXPECT_EQ(d.dbgiCount, 2u);
  // These are file offsets: the payload starts at 16, the entries follow the count at 20, and two
  // 4-byte entries end at 28, where the rest begins.
  EXPECT_EQ(d.dbgiEntries, 20u);
  EXPECT_EQ(d.dbgiRest, 28u);
  EXPECT_EQ(d.scptCount, 3u);
  EXPECT_EQ(d.instCount, 0u);

  File bad;
  // Claims five entries but holds one. The same d is passed again, so loaded must fall back from
  // true to false.
  bad.chunk("DBGI", {5, 1});
  EXPECT_FALSE(GameData::ReadDebugSymbols(bad.done(), &d, &error));
  EXPECT_FALSE(d.loaded);
  EXPECT_FALSE(GameData::ReadDebugSymbols({1, 2, 3}, &d, &error));
}

TEST(GameDataGlobal, NamedEntriesUseTheRunnersGameData) {
  File f;
  f.chunk("GEN8", Header15(1024, 768));
  g_GameData.SetImage(f.done());
  EXPECT_TRUE(GameData_PrePass());
  EXPECT_TRUE(LoadGameData());
  EXPECT_EQ(g_GameData.Header().windowWidth, 1024u);
  // g_GameData is shared by the whole program, so the image is dropped before another test can see
  // it.
  g_GameData.Clear();
}
