// The game's compiled scripts run in the program: the placed instances' creation
// code in the room-start order (a tiny game of its own, tests/game/ccgame), the
// live-reload interface's fallback and the save file (the game with a probe,
// tests/game/probe, run on the built data file).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/work_folder.h"
#include "tests/game/game_test_support.h"
#include "tools/gamegen/GameGen.h"

namespace fs = std::filesystem;

namespace {

using game_test::ProcessRun;
using test_common::ReadFile;

// Runs a program headless in `folder` with the save area under folder/data.
ProcessRun Start(const std::string& program, const std::vector<std::string>& args, const fs::path& folder,
                 const std::string& env = "") {
  std::vector<std::string> all = {"-headless"};
  all.insert(all.end(), args.begin(), args.end());
  return game_test::RunProgram(program, all, folder,
                               "XDG_DATA_HOME='" + (folder / "data").string() + "' " + env);
}

// The lines starting with `prefix`, without it, in order.
std::vector<std::string> Lines(const std::string& output, const std::string& prefix) {
  std::vector<std::string> lines;
  std::istringstream in(output);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(prefix, 0) == 0) lines.push_back(line.substr(prefix.size()));
  return lines;
}

class GameScripts : public test_common::WorkFolderTest {
 protected:
  // The probe run on the game's data file; its "probe: " lines.
  std::vector<std::string> Probe(const std::string& which, std::string* output = nullptr,
                                 const std::string& env = "") {
    const ProcessRun r = Start(SPD_GAME_PROBE_PATH, {"-game", std::string(SPD_GAME_DIR) + "/data.win"}, work_,
                               "SPD_GAME_PROBE=" + which + " " + env);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    if (output != nullptr) *output = r.output;
    std::vector<std::string> lines = Lines(r.output, "probe: ");
    EXPECT_FALSE(lines.empty() || lines.back() != "done " + which) << r.output;
    return lines;
  }

  fs::path SaveFile() const { return work_ / "data" / "Spindrel" / "Spind.save"; }
};

// --- creation code of placed instances ------------------------------------------------

gamegen::LinkNames CcLink() {
  gamegen::LinkNames l;
#define CC_FUNCTION(symbol) l.compiled.push_back(#symbol);
#include "tests/game/ccgame/cc_game.inc"
#undef CC_FUNCTION
  l.functions = {"show_debug_message"};
  return l;
}

bool BuildCcGame(const fs::path& folder, const std::string& manifest, const gamegen::LinkNames& link,
                 std::string* error) {
  fs::create_directories(folder);
  std::ofstream(folder / "cc.manifest", std::ios::binary) << manifest;
  gamegen::Options o;
  o.manifest = (folder / "cc.manifest").string();
  o.outDir = folder.string();
  o.cacheDir = (folder / "cache").string();
  return gamegen::Build(o, link, nullptr, error);
}

// Each placed instance runs pre-create, create and then its own creation code
// before the next instance is made; the game-start events, the room's creation
// code and the room-start events follow once all exist. The data file refers to
// each piece by its code index, which the generator took from the link table
// (listed there out of order), and the runner's linker checked.
TEST_F(GameScripts, PlacedInstancesRunTheirCreationCodeAfterCreateAndBeforeRoomStart) {
  std::string error;
  ASSERT_TRUE(BuildCcGame(work_ / "game", ReadFile(fs::path(SPD_CC_GAME_DIR) / "cc.manifest"), CcLink(), &error))
      << error;
  const ProcessRun r = Start(SPD_CC_RUNNER_PATH, {"-game", (work_ / "game" / "data.win").string()}, work_);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const std::vector<std::string> expected = {
      "pre-create event 100001", "create event 100001", "creation code 0 of 100001",
      "pre-create event 100002", "create event 100002", "creation code 1 of 100002",
      "pre-create event 100003", "create event 100003",
      "game start event 100001", "game start event 100002", "game start event 100003",
      "room creation code",
      "room start event 100001", "room start event 100002", "room start event 100003"};
  EXPECT_EQ(Lines(r.output, "cc: "), expected) << r.output;
}

// A compiled instance creation code that no placed instance of its room refers
// to stops the start with the linker's message (the data file was made for
// another table), while a room named like an instance's code keeps its room code.
TEST_F(GameScripts, TheLinkerRefusesAnInstanceCreationCodeNoPlacedInstanceRefersTo) {
  std::string manifest = ReadFile(fs::path(SPD_CC_GAME_DIR) / "cc.manifest");
  manifest.replace(manifest.find(" cc=0"), 5, "");
  gamegen::LinkNames link = CcLink();
  for (std::string& n : link.compiled)
    if (n == "kvl_RoomCC_rmOne_0_Create") n = "kvl_Object_oProbe_Step_0";
  std::string error;
  ASSERT_TRUE(BuildCcGame(work_ / "game", manifest, link, &error)) << error;
  const ProcessRun r = Start(SPD_CC_RUNNER_PATH, {"-game", (work_ / "game" / "data.win").string()}, work_);
  EXPECT_NE(r.output.find("Unable to find the placed instance of kvl_RoomCC_rmOne_0_Create"), std::string::npos)
      << r.output;
  EXPECT_EQ(r.output.find("cc: "), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("rmTwo_5"), std::string::npos) << "the room's own creation code was taken for an instance's";
}

// --- the live-reload interface -----------------------------------------------------------

// obj_hotwick, placed in the first room, logs the two fallback lines with the
// date and time between brackets.
TEST_F(GameScripts, HotwickLogsItsTwoFallbackLinesWhenTheFirstRoomStarts) {
  const ProcessRun r = Start(SPD_PROGRAM_PATH, {"-game", std::string(SPD_GAME_DIR) + "/data.win"}, work_);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const std::vector<std::string> lines = Lines(r.output, "[Hotwick][");
  ASSERT_EQ(lines.size(), 2u) << r.output;
  const std::regex stamp(R"(^[^\]]*\d\d:\d\d:\d\d[^\]]*\] (.*)$)");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(lines[0], m, stamp)) << lines[0];
  EXPECT_EQ(m[1], "Hotwick.kvl fallback v0.0.1");
  ASSERT_TRUE(std::regex_match(lines[1], m, stamp)) << lines[1];
  EXPECT_EQ(m[1], "Please re-import Hotwick script from the asset package if you intend to use live-reload functions.");
}

TEST_F(GameScripts, LiveReloadFunctionsGiveTheirFallbackResults) {
  const std::vector<std::string> lines = Probe("live");
  std::map<std::string, std::string> got;
  for (const std::string& l : lines) {
    const size_t space = l.find(' ');
    got[l.substr(0, space)] = space == std::string::npos ? "" : l.substr(space + 1);
  }
  auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
  EXPECT_EQ(got["live_call"], "false");
  EXPECT_EQ(got["live_defcall_ext"], "false");
  EXPECT_EQ(got["live_execute_string"], "false");
  EXPECT_EQ(got["live_snippet_call"], "false");
  EXPECT_EQ(got["live_snippet_create"], "undefined");
  EXPECT_EQ(got["live_update"], "undefined");
  // The script asset "live_init" exists; live_script_get_index gives what asset_get_index does.
  EXPECT_NE(got["asset_get_index"], "-1");
  EXPECT_EQ(got["live_script_get_index"], got["asset_get_index"]);
  EXPECT_EQ(got["display_mouse_lock"], "0 id extension");
  EXPECT_EQ(got["live_result"], "\"Hotwick is amiss\"");
  EXPECT_EQ(got["live_name"], "\"?\"");
  for (const char* bound : {"live_init", "live_call", "live_room_updated", "live_preinit_api",
                            "instance_deactivate_all_hook", "save_game", "load_game"})
    EXPECT_TRUE(has(std::string("bound ") + bound + " callable")) << bound;
  // live_init routes both lines to whatever live_log_script holds, with 0 as second argument.
  std::vector<std::string> logs;
  for (const std::string& l : lines)
    if (l.rfind("log ", 0) == 0) logs.push_back(l);
  EXPECT_EQ(logs, (std::vector<std::string>{
                      "log \"Hotwick.kvl fallback v0.0.1\" 0 (2 arguments)",
                      "log \"Please re-import Hotwick script from the asset package if you intend to use live-reload "
                      "functions.\" 0 (2 arguments)"}));
  // Deactivating everything but the caller through the hook: the caller and obj_hotwick stay, the others go.
  EXPECT_EQ(got["hotwick"], "before 1");
  EXPECT_TRUE(has("after the hook: mouse 1 control 0 hotwick 1")) << ::testing::PrintToString(lines);
}

// --- the save file ------------------------------------------------------------------

// save_game writes all 414 keys into "Spind.save" in the game's own folder of
// the save area, as "%f" texts; load_game brings every one back (each value in
// its key's range: the checks of what is read are tested in tests/game/progression).
TEST_F(GameScripts, SaveFileRoundTripsEveryKeyThroughTheSaveArea) {
  const std::vector<std::string> lines = Probe("roundtrip");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "round trip checked 413 globals, 0 differ"), lines.end())
      << ::testing::PrintToString(lines);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "version read 0.25"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "wonBattles 7"), lines.end());
  ASSERT_TRUE(fs::exists(SaveFile()));
  // Sections and keys as the ini writer lays them out.
  std::map<std::string, std::map<std::string, std::string>> ini;
  std::string section;
  size_t keys = 0;
  std::istringstream in(ReadFile(SaveFile()));
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > 2 && line.front() == '[') {
      section = line.substr(1, line.size() - 2);
    } else if (const size_t eq = line.find('='); eq != std::string::npos) {
      std::string value = line.substr(eq + 1);
      if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
      ini[section][line.substr(0, eq)] = value;
      ++keys;
    }
  }
  EXPECT_EQ(keys, 414u);
  EXPECT_EQ(ini["Version Number"]["global.VersionNumber"], "0.250000");
  EXPECT_EQ(ini["Run Number"]["global.RunNumber"], "2.000000");
  EXPECT_EQ(ini["Settings"]["global.MouseLock"], "1.000000");
  EXPECT_EQ(ini["Meta"]["global.MetaLevel"], "17.000000");
  EXPECT_EQ(ini["Meta"]["global.Unlock[0]"], "1.000000");
  EXPECT_EQ(ini["Meta"]["global.EpisodeSelected[98]"], "0.000000");
  EXPECT_EQ(ini["Meta"]["global.GroundCoinsCollected"], "17.000000");
  EXPECT_EQ(ini["Achievements"]["wonBattles"], "7.000000");
  EXPECT_EQ(ini["Meta"].size(), 3u + 396u);
}

// load_game over globals the game already set: a missing file changes nothing; a
// file with one key leaves the globals whose default is their current value and
// sets the fixed defaults (FirstBoot 1, MouseLock 0, the switches, the won
// battles); a value that is no number leaves the global as it was.
TEST_F(GameScripts, LoadGameKeepsTheGlobalsWithoutAFileAndTakesDefaultsForMissingKeys) {
  // Before load_game: pass 1 values (RunNumber -2, Tutorial -3, Language -11, MetaEXP -15,
  // MetaLevel -16, Unlock[3] -21, EpisodeSelected[98] -413), FirstBoot 0, MouseLock 1,
  // the loaded version 42, the won battles 5.
  const std::map<std::string, std::string> untouched = {
      {"VersionNumberLoadedUser", "42"}, {"RunNumber", "-2"}, {"Tutorial", "-3"},  {"Language", "-11"},
      {"FirstBoot", "0"},   {"MouseLock", "1"}, {"MetaEXP", "-15"}, {"MetaLevel", "-16"},
      {"Unlock[3]", "-21"}, {"EpisodeSelected[98]", "-413"}, {"wonBattles", "5"}};
  struct Case {
    const char* what;
    const char* file;  // null: no file
    std::map<std::string, std::string> changed;
  } cases[] = {
      {"no file", nullptr, {}},
      {"only the meta level", "[Meta]\nglobal.MetaLevel=3.000000\n",
       {{"MetaLevel", "3"}, {"VersionNumberLoadedUser", "0"}, {"FirstBoot", "1"}, {"MouseLock", "0"},
        {"Unlock[3]", "0"}, {"EpisodeSelected[98]", "0"}, {"wonBattles", "0"}}},
      {"a value that is no number", "[Meta]\nglobal.MetaLevel=abc\nglobal.MetaEXP=57.25\n[Settings]\nglobal.FirstBoot=0\n"
       "[Achievements]\nwonBattles=12.000000\n",
       {{"MetaEXP", "57.25"}, {"VersionNumberLoadedUser", "0"}, {"MouseLock", "0"},
        {"Unlock[3]", "0"}, {"EpisodeSelected[98]", "0"}, {"wonBattles", "12"}}},
  };
  for (const Case& c : cases) {
    fs::remove_all(work_ / "data");
    // The probe puts the file in place once the game's start-up has written its own.
    std::string env = "SPD_GAME_PROBE_SAVE_PATH='" + SaveFile().string() + "'";
    if (c.file != nullptr) env += " SPD_GAME_PROBE_SAVE_TEXT='" + std::string(c.file) + "'";
    std::map<std::string, std::string> expected = untouched;
    for (const auto& [k, v] : c.changed) expected[k] = v;
    std::map<std::string, std::string> got;
    for (const std::string& l : Probe("load", nullptr, env)) {
      const size_t space = l.rfind(' ');
      if (space != std::string::npos && l.rfind("done", 0) != 0) got[l.substr(0, space)] = l.substr(space + 1);
    }
    EXPECT_EQ(got, expected) << c.what;
    if (c.file == nullptr) {
      EXPECT_FALSE(fs::exists(SaveFile())) << "load_game made a file";
    }
  }
}

}  // namespace
