// The game's data file as the build makes it (build/.../game): it loads in the
// program with its chunks, binds the game's compiled functions and starts the
// first room; the localisation table holds every key the game's code uses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "game/link/GameLink.h"
#include "tests/common/work_folder.h"
#include "tests/game/game_test_support.h"
#include "tools/gamegen/Csv.h"
#include "tools/gamegen/GameGen.h"
#include "tools/gamegen/LinkNames.h"

namespace fs = std::filesystem;

namespace {

using game_test::ProcessRun;
using test_common::ReadFile;

ProcessRun Start(const std::vector<std::string>& args, const fs::path& folder) {
  return game_test::RunProgram(SPD_PROGRAM_PATH, args, folder);
}

// The four-character chunk tags of a data file, in order.
std::vector<std::string> ChunkTags(const std::string& bytes) {
  std::vector<std::string> tags;
  if (bytes.size() < 8 || bytes.compare(0, 4, "FORM") != 0) return tags;
  size_t at = 8;
  while (at + 8 <= bytes.size()) {
    uint32_t size = 0;
    std::memcpy(&size, bytes.data() + at + 4, 4);
    tags.push_back(bytes.substr(at, 4));
    at += 8 + static_cast<size_t>(size);
  }
  return tags;
}

const fs::path kGameDir = SPD_GAME_DIR;

class GameData : public test_common::WorkFolderTest {};

TEST_F(GameData, HoldsTheChunksOfTheGameAndTheMusicGroupFile) {
  const std::string bytes = ReadFile(kGameDir / "data.win");
  const std::vector<std::string> tags = ChunkTags(bytes);
  const std::set<std::string> have(tags.begin(), tags.end());
  for (const char* tag : {"GEN8", "OPTN", "EXTN", "SOND", "AGRP", "SPRT", "SCPT", "GLOB", "SHDR", "FONT", "OBJT",
                          "FEDS", "ROOM", "TPAG", "CODE", "VARI", "FUNC", "STRG", "TXTR", "AUDO", "FEAT"})
    EXPECT_TRUE(have.count(tag)) << "no " << tag << " chunk";
  EXPECT_EQ(tags.size(), have.size()) << "a chunk appears twice";
  EXPECT_TRUE(fs::file_size(kGameDir / "audiogroup1.dat") > 0);
  EXPECT_EQ(ReadFile(kGameDir / "language.csv"), ReadFile(fs::path(SPD_GAME_ASSETS) / "language.csv"));
}

// Every chunk the runner has a reader for is in the file and not empty (the
// loader passes over a chunk of size 0): the world's lists even where the game
// has none yet, the texture groups, and the runner's language table made from
// language.csv (its keys and its twelve languages). A headless start reads them
// all without a load error or an unknown chunk.
TEST_F(GameData, CarriesEveryChunkTheRunnerReadsAndStartsWithoutLoadComplaints) {
  const std::string bytes = ReadFile(kGameDir / "data.win");
  std::map<std::string, std::pair<size_t, uint32_t>> chunks;  // tag -> payload offset, size
  size_t at = 8;
  while (at + 8 <= bytes.size()) {
    uint32_t size = 0;
    std::memcpy(&size, bytes.data() + at + 4, 4);
    chunks[bytes.substr(at, 4)] = {at + 8, size};
    at += 8 + static_cast<size_t>(size);
  }
  for (const char* tag : {"GEN8", "OPTN", "LANG", "EXTN", "SOND", "AGRP", "AUDO", "SPRT", "BGND", "PATH", "SCPT",
                          "FUNC", "SHDR", "FONT", "TMLN", "OBJT", "FEDS", "TAGS", "ROOM", "EMBI", "TGIN", "PSEM",
                          "PSYS", "TXTR", "TPAG", "GLOB", "KVEN", "FEAT", "CODE", "STRG", "VARI", "ACRV", "SEQN"}) {
    auto it = chunks.find(tag);
    ASSERT_NE(it, chunks.end()) << "no " << tag << " chunk";
    EXPECT_GT(it->second.second, 0u) << tag << " is empty and would be passed over";
  }
  auto word = [&](const char* tag, uint32_t offset) {
    uint32_t v = 0;
    const auto& [payload, size] = chunks.at(tag);
    if (offset + 4 <= size) std::memcpy(&v, bytes.data() + payload + offset, 4);
    return v;
  };
  gamegen::Csv csv;
  std::string error;
  ASSERT_TRUE(gamegen::Csv_Parse(ReadFile(kGameDir / "language.csv"), &csv, &error)) << error;
  EXPECT_EQ(word("LANG", 0), 1u);
  EXPECT_EQ(word("LANG", 4), 12u) << "languages";
  EXPECT_EQ(word("LANG", 8), csv.size() - 1) << "keys";
  EXPECT_EQ(word("TGIN", 0), 1u);
  EXPECT_EQ(word("TGIN", 4), 1u) << "texture groups";
  {
    // The one group lists every texture page of the file.
    auto fileWord = [&](uint32_t offset) {
      uint32_t v = 0;
      if (offset + 4 <= bytes.size()) std::memcpy(&v, bytes.data() + offset, 4);
      return v;
    };
    const uint32_t group = word("TGIN", 8);
    const uint32_t pages = fileWord(group + 16);
    EXPECT_EQ(fileWord(pages), word("TXTR", 0)) << "pages of the texture group";
  }
  EXPECT_EQ(word("EMBI", 0), 1u);
  for (const char* list : {"PATH", "TMLN", "BGND", "KVEN"}) EXPECT_EQ(word(list, 0), 0u) << list;
  for (const char* list : {"ACRV", "SEQN"}) EXPECT_EQ(word(list, 4), 0u) << list;

  const ProcessRun r = Start({"-headless", "-game", (kGameDir / "data.win").string()}, work_);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  for (const char* complaint : {"unknown Chunk", "Error on load", "could not be read", "Error attempting to load"})
    EXPECT_EQ(r.output.find(complaint), std::string::npos) << complaint << " in:\n" << r.output;
  EXPECT_NE(r.output.find("Entering main loop."), std::string::npos) << r.output;
}

// The program reads the data file, links every compiled function of the game's
// table (a name that does not resolve stops it) and starts the first room.
TEST_F(GameData, LoadsInTheProgramBindsTheCompiledCodeAndStartsTheFirstRoom) {
  const ProcessRun r = Start({"-headless", "-game", (kGameDir / "data.win").string()}, work_);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  size_t at = 0;
  for (const char* line : {"Audio group 0 -> Loaded", "Script_Prepare()", "Object_Prepare()", "Room_Prepare()",
                           "Finished PrepareGame()", "About to startroom", "Entering main loop."}) {
    const size_t found = r.output.find(line, at);
    ASSERT_NE(found, std::string::npos) << "missing \"" << line << "\" in:\n" << r.output;
    at = found;
  }
  EXPECT_EQ(r.output.find("Error"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("Unable to find"), std::string::npos) << r.output;
}

// The generator run on the real sources with the real table: every resource the
// code names is at its index, and every compiled function lands where the table says.
TEST_F(GameData, TheGameSourcesExpandWithTheGamesLinkTable) {
  gamegen::Options o;
  o.manifest = std::string(SPD_GAME_ASSETS) + "/game.manifest";
  o.cacheDir = (kGameDir / "cache").string();
  o.outDir = work_.string();
  std::string text, error;
  gamegen::Report report;
  const gamegen::LinkNames link = gamegen::GameLinkNames();
  ASSERT_TRUE(gamegen::Expand(o, link, &text, &report, &error)) << error;
  EXPECT_EQ(report.rooms, 16u);
  EXPECT_EQ(report.code, link.compiled.size());
  for (size_t i = 0; i < link.compiled.size(); ++i)
    EXPECT_NE(text.find("code " + link.compiled[i]), std::string::npos) << link.compiled[i];
  // A name the game's table asks for that the sources lack is refused by name.
  gamegen::LinkNames broken = link;
  broken.compiled.push_back("kvl_Object_objNotInTheGame_Create_0");
  EXPECT_FALSE(gamegen::Expand(o, broken, &text, &report, &error));
  EXPECT_NE(error.find("objNotInTheGame"), std::string::npos) << error;
  broken = link;
  broken.required.push_back({"sprite", 9999, ""});
  EXPECT_FALSE(gamegen::Expand(o, broken, &text, &report, &error));
  EXPECT_NE(error.find("sprite 9999"), std::string::npos) << error;
}

// language.csv: the key column and the twelve language columns by their titles,
// a text in every language for every row, valid UTF-8, and every key the game's
// code passes to the localisation functions (game/link/localisation_keys.inc).
TEST(GameLanguage, TableHoldsEveryLanguageAndEveryKeyTheCodeUses) {
  gamegen::Csv csv;
  std::string error;
  ASSERT_TRUE(gamegen::Csv_Parse(ReadFile(fs::path(SPD_GAME_ASSETS) / "language.csv"), &csv, &error)) << error;
  ASSERT_FALSE(csv.empty());
  const std::vector<std::string> titles = {"key", "english", "french", "italian", "german", "spanish (Spain)",
                                           "spanish (LatAm)", "russian", "japanese", "(Simplified) chinese",
                                           "(Traditional) Chinese", "Korean", "Portuguese (Brazil)"};
  EXPECT_EQ(csv[0], titles);
  std::set<std::string> keys;
  for (size_t r = 1; r < csv.size(); ++r) {
    ASSERT_EQ(csv[r].size(), titles.size()) << "row " << r << " (" << csv[r][0] << ")";
    EXPECT_TRUE(keys.insert(csv[r][0]).second) << "key " << csv[r][0] << " appears twice";
    for (size_t c = 1; c < csv[r].size(); ++c) {
      EXPECT_FALSE(csv[r][c].empty()) << csv[r][0] << " has no " << titles[c] << " text";
      EXPECT_TRUE(gamegen::Utf8_Valid(csv[r][c])) << csv[r][0] << " / " << titles[c];
    }
  }
  size_t count = 0;
  const char* const* used = Game_LocalisationKeys(&count);
  EXPECT_GT(count, 0u);
  for (size_t i = 0; i < count; ++i) EXPECT_TRUE(keys.count(used[i])) << "language.csv lacks the key \"" << used[i] << "\"";
}

}  // namespace

namespace {

// The objects, parents and rooms of the expanded sources, as the packer reads them.
struct Layout {
  std::vector<std::string> objects;  // by index
  std::vector<int> parents;
  std::vector<std::string> rooms;
  std::vector<std::vector<std::string>> roomLayers;        // layer names per room
  std::vector<std::vector<std::string>> roomInstances;     // object names per room
};

Layout ReadLayout(const std::string& text) {
  Layout l;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string kind;
    ls >> kind;
    if (kind == "object") {
      std::string name, tok;
      ls >> name;
      int parent = -1;
      while (ls >> tok)
        if (tok.rfind("parent=", 0) == 0) parent = std::stoi(tok.substr(7));
      l.objects.push_back(name);
      l.parents.push_back(parent);
    } else if (kind == "room") {
      std::string name;
      ls >> name;
      l.rooms.push_back(name);
      l.roomLayers.emplace_back();
      l.roomInstances.emplace_back();
    } else if (kind == "room-layer" && !l.rooms.empty()) {
      std::string name;
      ls >> name;
      l.roomLayers.back().push_back(name);
    } else if (kind == "room-instance" && !l.rooms.empty()) {
      int x = 0, y = 0, object = 0;
      ls >> x >> y >> object;
      l.roomInstances.back().push_back(std::to_string(object));
    }
  }
  for (auto& list : l.roomInstances)
    for (std::string& o : list) o = l.objects.at(static_cast<size_t>(std::stoi(o)));
  return l;
}

int IndexOf(const std::vector<std::string>& v, const std::string& name) {
  for (size_t i = 0; i < v.size(); ++i)
    if (v[i] == name) return static_cast<int>(i);
  return -1;
}

bool DescendsFrom(const Layout& l, const std::string& child, const std::string& ancestor) {
  int at = IndexOf(l.objects, child);
  for (int guard = 0; at >= 0 && guard < 64; ++guard) {
    at = l.parents[static_cast<size_t>(at)];
    if (at >= 0 && l.objects[static_cast<size_t>(at)] == ancestor) return true;
  }
  return false;
}

size_t CountIn(const std::vector<std::string>& v, const std::string& name) {
  return static_cast<size_t>(std::count(v.begin(), v.end(), name));
}

TEST_F(GameData, ObjectsRoomsAndLayersAreWhereTheGameExpectsThem) {
  gamegen::Options o;
  o.manifest = std::string(SPD_GAME_ASSETS) + "/game.manifest";
  o.cacheDir = (kGameDir / "cache").string();
  o.outDir = work_.string();
  std::string text, error;
  ASSERT_TRUE(gamegen::Expand(o, gamegen::GameLinkNames(), &text, nullptr, &error)) << error;
  const Layout l = ReadLayout(text);
  // Parent chains.
  const std::pair<const char*, const char*> chains[] = {
      {"objMENU_NewGame", "objMENUButtonParent"}, {"objMENUButtonParent", "objMENUElementParent"},
      {"objStatTazoShop", "objStatTazo"}, {"objUNLOCK_Nuke", "objUNLOCK_BUTTONPARENT"},
      {"objUNLOCK_DoubleBattles", "objMENUButtonParent"}, {"obj_kv_button", "obj_kv_text"},
      {"obj_kv_textbox", "obj_kv_text"}, {"objSETTINGS_Blur", "objMENUButtonParent"},
      {"objArenaPopper", "objArenaObstacleParent"}, {"objDebris", "objArenaObstacleParent"},
      {"objMAP_Shop", "objMAPNodeParent"}, {"objMAP_Wall_Gym", "objMAPWallPARENT"},
      {"objHUD_Cutscene", "objMENUElementParent"}, {"objTextBox", "objMENUElementParent"}};
  for (const auto& [child, parent] : chains) EXPECT_TRUE(DescendsFrom(l, child, parent)) << child << " -> " << parent;
  // Rooms and what they hold.
  ASSERT_EQ(l.rooms.size(), 16u);
  EXPECT_EQ(l.rooms[0], "rmBoot");
  EXPECT_EQ(CountIn(l.roomInstances[0], "objControl"), 1u);
  EXPECT_EQ(l.roomInstances[0].front(), "objAchievementController");
  EXPECT_EQ(CountIn(l.roomInstances[1], "objQBLogo"), 1u);
  EXPECT_EQ(CountIn(l.roomInstances[4], "objMENU_NewGame"), 1u);
  EXPECT_EQ(CountIn(l.roomInstances[4], "objHUD_MetaExp"), 1u);
  EXPECT_EQ(CountIn(l.roomInstances[7], "objSpectator"), 12u);
  EXPECT_EQ(CountIn(l.roomInstances[15], "objCreditsRenderer"), 1u);
  for (const std::string& o : l.objects)
    if (o.rfind("objUNLOCK_", 0) == 0 && o != "objUNLOCK_BUTTONPARENT") {
      EXPECT_EQ(CountIn(l.roomInstances[11], o), 1u) << o;
    }
  EXPECT_EQ(CountIn(l.roomInstances[11], "objMODIFIER_EpisodeParent"), 17u);
  for (const char* s : {"objSETTINGS_Blur", "objSETTINGS_DeleteSave", "objSETTINGS_VOL_SFXUp"})
    EXPECT_EQ(CountIn(l.roomInstances[8], s), 1u) << s;
  for (const char* node : {"objMAP_Shop", "objMAP_Gacha", "objMAP_BattleFinalBoss", "objCamera_Map", "objMapPlayer",
                           "objHUD_NewsFeed"})
    EXPECT_EQ(CountIn(l.roomInstances[6], node), 1u) << node;
  // Layers the code finds by name.
  for (int r : {4, 5, 6, 7, 13}) EXPECT_GE(IndexOf(l.roomLayers[static_cast<size_t>(r)], "HUD"), 0) << l.rooms[r];
  EXPECT_GE(IndexOf(l.roomLayers[4], "Poppers"), 0);
  EXPECT_GE(IndexOf(l.roomLayers[6], "Map_Nodes"), 0);
  for (const char* name : {"Instances", "Shadows", "arena", "shd_Slowmo", "shd_Shake", "shd_Zoomblur"})
    EXPECT_GE(IndexOf(l.roomLayers[7], name), 0) << name;
  for (const char* name : {"shd_Atmosphere_Morning", "shd_Atmosphere_Day", "shd_Atmosphere_Night", "shd_SunRight",
                           "shd_SunLeft", "shd_Night_Tint", "shd_Tiltshift", "shd_LoDBlur", "shd_PauseBlur", "shd_Ps1",
                           "shd_Ps1_2", "shd_Ps1_3", "shd_Ps1_4"})
    EXPECT_GE(IndexOf(l.roomLayers[6], name), 0) << name;
}

}  // namespace
