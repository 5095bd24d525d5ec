// The save file: a first start writes the defaults; a hand-edited file never
// stops the game (out-of-range values are clamped or read as their defaults);
// a write cut short leaves the previous file; deleting the save keeps the
// language being read.
#include <signal.h>
#include <sys/resource.h>

#include <string>

#include "tests/game/progression/progression_fixture.h"

namespace progression_test {
namespace {

// Adds nothing to the shared fixture. A test that needs a particular file calls WriteSave before
// Boot, because the values are read during start-up.
class Save : public ProgressionTest {};

TEST_F(Save, FirstStartPlaysWithTheDefaultsAndWritesThem) {
  Boot();
  EXPECT_TRUE(h_.RunUntilRoom(rmLanguage, 10));
  ASSERT_TRUE(fs::exists(SaveFile()));
  const auto keys = SaveKeys();
  // Pins the whole key set. Adding or removing a saved key changes this count, which the
  // hand-edited test below expects as well.
  EXPECT_EQ(keys.size(), 414u);
  EXPECT_EQ(keys.at("Version Number/global.VersionNumber"), "1.000000");
  EXPECT_EQ(keys.at("Settings/global.FirstBoot"), "1.000000");
  EXPECT_EQ(keys.at("Settings/global.Volume_SFX"), "0.600000");
  EXPECT_EQ(keys.at("Settings/global.Language"), "0.000000");
  EXPECT_EQ(keys.at("Meta/global.MetaLevel"), "1.000000");
  EXPECT_EQ(keys.at("Meta/global.Unlock[98]"), "0.000000");
  EXPECT_EQ(keys.at("Meta/global.EpisodeSelected[0]"), "0.000000");
  EXPECT_EQ(keys.at("Achievements/wonBattles"), "0.000000");
  // This key must stay out of the file, so its absence is checked separately from the total.
  EXPECT_EQ(keys.count("Settings/global.TextureFilter"), 0u);
  EXPECT_EQ(G("MetaLevel"), 1);
  EXPECT_EQ(G("MetaEXP"), 0);
  EXPECT_EQ(G("CurrentEpisodeIndex"), -1);
  EXPECT_EQ(G("Funds"), 29);
  EXPECT_EQ(G("Time_Day"), 1);
  // Indices 0 to 98 cover each slot, matching the highest key checked above, Unlock[98].
  for (int i = 0; i < 99; ++i) {
    ASSERT_EQ(G("Unlock", i), 0);
    ASSERT_EQ(G("CompletedEpisodes", i), 0);
  }
}

// One hand-edited file: each line a value a player (or a broken disk) may
// leave, and what the game reads it as.
struct EditedKey {
  const char* section;
  const char* line;  // key=value as written in the file
  const char* global;
  // -1 marks a plain global; the test turns it into kNoIndex before reading.
  int index;
  double expected;
};

// Volumes are clamped to the nearest end: -3 gives 0 and 7.5 gives 1. An out-of-range switch is
// not clamped, so Unlock[5]=3 reads as 0, not 1. Text, nan and the overflowing 1e999 give the
// default, which may be 1, as for Fullscreen. Spaces around a number are accepted, and RunNumber
// drops its fraction, 12.7 becoming 12.
const EditedKey kEdited[] = {
    {"Settings", "global.Language=42", "Language", -1, 0},
    {"Settings", "global.Volume_SFX=-3", "Volume_SFX", -1, 0},
    {"Settings", "global.Volume_Music=7.5", "Volume_Music", -1, 1},
    {"Settings", "global.Vsync=2", "Vsync", -1, 0},
    {"Settings", "global.Fullscreen=abc", "Fullscreen", -1, 1},
    {"Settings", "global.Blur=nan", "Blur", -1, 1},
    {"Settings", "global.Screenshake=1e999", "Screenshake", -1, 1},
    {"Settings", "global.ShowOppSpin=", "ShowOppSpin", -1, 0},
    {"Settings", "global.PSX= 1 ", "PSX", -1, 1},
    {"Settings", "global.FirstBoot=0.5", "FirstBoot", -1, 1},
    {"Settings", "global.MouseLock=-1", "MouseLock", -1, 0},
    {"Settings", "global.Tutorial=-4", "Tutorial", -1, 0},
    {"Run Number", "global.RunNumber=12.7", "RunNumber", -1, 12},
    {"Meta", "global.MetaEXP=-20", "MetaEXP", -1, 0},
    {"Meta", "global.MetaLevel=0", "MetaLevel", -1, 1},
    {"Meta", "global.Unlock[5]=3", "Unlock", 5, 0},
    {"Meta", "global.Unlock[6]=1", "Unlock", 6, 1},
    {"Meta", "global.UnlockSelected[6]=yes", "UnlockSelected", 6, 0},
    {"Meta", "global.CompletedEpisodes[2]=-1", "CompletedEpisodes", 2, 0},
    {"Meta", "global.EpisodeSelected[98]=1.000000", "EpisodeSelected", 98, 1},
    {"Meta", "global.GroundCoinsCollected=-50", "GroundCoinsCollected", -1, 0},
};

TEST_F(Save, HandEditedValuesAreClampedOrReadAsTheirDefaults) {
  // Each section once, its keys in the table's order.
  std::string text;
  // A row whose section is not listed here would never reach the file, yet its expected value
  // would still be checked below.
  for (const char* section : {"Settings", "Run Number", "Meta"}) {
    text += std::string("[") + section + "]\n";
    for (const EditedKey& k : kEdited)
      if (std::string(k.section) == section) text += std::string(k.line) + "\n";
  }
  // Kept out of the table because this count lives on the achievement controller instance, not in
  // a global.
  text += "[Achievements]\nwonBattles=-7\n";
  WriteSave(text);
  Boot();
  EXPECT_TRUE(h_.RunUntilRoom(rmLanguage, 10)) << "room " << h_.Room();
  for (const EditedKey& k : kEdited) {
    SCOPED_TRACE(k.line);
    EXPECT_EQ(G(k.global, k.index < 0 ? game_test::kNoIndex : k.index), k.expected);
  }
  EXPECT_EQ(h_.VarReal(h_.Find("objAchievementController"), "wonBattles"), 0);
  // The file is written back whole and clean.
  const auto keys = SaveKeys();
  // The input held only 22 keys, so the other 392 were filled in by the game.
  EXPECT_EQ(keys.size(), 414u);
  EXPECT_EQ(keys.at("Settings/global.Language"), "0.000000");
  EXPECT_EQ(keys.at("Settings/global.Fullscreen"), "1.000000");
  EXPECT_EQ(keys.at("Meta/global.Unlock[5]"), "0.000000");
  EXPECT_EQ(keys.at("Meta/global.Unlock[6]"), "1.000000");
  EXPECT_EQ(h_.Step(10), 10);
}

TEST_F(Save, ValidValuesComeBackAndTheWonBattlesReachTheController) {
  WriteSave(
      "[Settings]\nglobal.FirstBoot=0.000000\nglobal.Language=3.000000\nglobal.Volume_SFX=0.550000\n"
      "[Meta]\nglobal.MetaEXP=57.250000\nglobal.MetaLevel=7.000000\nglobal.CompletedEpisodes[4]=1.000000\n"
      "[Achievements]\nwonBattles=99.000000\n");
  Boot();
  // FirstBoot=0 skips the language choice, so the splash room comes first here.
  EXPECT_TRUE(h_.RunUntilRoom(rmSplash1, 10)) << "room " << h_.Room();
  EXPECT_EQ(G("Language"), 3);
  EXPECT_DOUBLE_EQ(G("MetaEXP"), 57.25);
  EXPECT_EQ(G("MetaLevel"), 7);
  EXPECT_EQ(G("CompletedEpisodes", 4), 1);
  // The one value that does not return as written: 0.55 becomes 0.6, in memory and in the file.
  EXPECT_NEAR(G("Volume_SFX"), 0.6, 1e-9);
  EXPECT_EQ(SaveKeys().at("Settings/global.Volume_SFX"), "0.600000");
  // The controller existed when initialisation read the file: its count went on.
  CInstance* controller = h_.Find("objAchievementController");
  ASSERT_NE(controller, nullptr);
  EXPECT_EQ(h_.VarReal(controller, "wonBattles"), 99);
  EXPECT_EQ(SaveKeys().at("Achievements/wonBattles"), "99.000000");
}

TEST_F(Save, AWriteCutShortLeavesThePreviousFile) {
  Boot();
  const std::string before = ReadSave();
  // The file has to be well over the 1000-byte limit set below, or the write would finish and the
  // test would prove nothing.
  ASSERT_GT(before.size(), 4000u);
  // Makes the new content differ from the old, so an unchanged file shows that the failed save
  // replaced nothing.
  Set("MetaLevel", 5);
  // The file size limit cuts the write off part-way; the signal it raises is ignored.
  struct sigaction ignore = {}, old = {};
  // By default SIGXFSZ ends the process; ignored, it lets the write fail with an error the game
  // can handle.
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &old);
  rlimit saved = {};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  // Only the soft limit is lowered. The hard limit stays, so the old value can be restored without
  // privileges.
  small.rlim_cur = 1000;
  setrlimit(RLIMIT_FSIZE, &small);
  h_.Call("save_game");
  // The limit applies to the whole process, so it is lifted before any check runs, and before the
  // signal's old action returns.
  setrlimit(RLIMIT_FSIZE, &saved);
  sigaction(SIGXFSZ, &old, nullptr);
  EXPECT_EQ(ReadSave(), before);
  for (const auto& entry : fs::directory_iterator(SaveFolder()))
    EXPECT_EQ(entry.path().filename(), "Spind.save") << "a left-over temporary file";
  EXPECT_EQ(h_.Step(3), 3);
  // The same save succeeds once there is room, so the failure left nothing behind that blocks
  // later writes.
  h_.Call("save_game");
  EXPECT_EQ(SaveKeys().at("Meta/global.MetaLevel"), "5.000000");
}

TEST_F(Save, DeletingTheSaveResetsProgressButKeepsTheLanguage) {
  Boot();
  h_.Call("SetLanguage", {3});
  Set("MetaLevel", 9);
  Set("Unlock", 1, 5);
  Set("FirstBoot", 0);
  h_.Call("save_game");
  // Level 9 is already on disk, so only the deletion can bring level 1 back. The language survives
  // because initialize runs in the same process, where the global still holds 3.
  h_.Call("file_delete", {S("Spind.save")});
  h_.Call("initialize");
  EXPECT_EQ(G("Language"), 3);
  EXPECT_EQ(G("MetaLevel"), 1);
  EXPECT_EQ(G("Unlock", 5), 0);
  EXPECT_EQ(G("FirstBoot"), 1);
  const auto keys = SaveKeys();
  EXPECT_EQ(keys.at("Settings/global.Language"), "3.000000");
  EXPECT_EQ(keys.at("Meta/global.MetaLevel"), "1.000000");
  // Checks the loaded texts too, since the language number alone could be right while the strings
  // were not.
  EXPECT_EQ(h_.Call("get_loc", {S("close")}).Text(), "Zurück");
}

}  // namespace
}  // namespace progression_test
