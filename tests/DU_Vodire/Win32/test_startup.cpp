// Start-up pieces: the '@'-path unpacking, the game file beside the program,
// absolute paths, the scheduler resolution and the restart on the exit game.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "DU_Vodire/Win32/Clock.h"
#include "DU_Vodire/Win32/CommandLine.h"
#include "DU_Vodire/Win32/WinMain.h"

namespace fs = std::filesystem;

namespace {

class StartupFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("spd_startup_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir_);
  }
  void Touch(const std::string& name) { std::ofstream(dir_ / name) << name; }
  fs::path dir_;
};

TEST_F(StartupFolder, AtPathsBecomeFoldersAndOtherEntriesStay) {
  Touch("first@second@last");
  Touch("sounds@hit.ogg");
  Touch("plain.txt");
  Touch(".hidden@x");
  Touch("locked@x");
  ::chmod((dir_ / "locked@x").c_str(), 0444);
  fs::create_directories(dir_ / "folder@x");
  EXPECT_EQ(Startup_UnpackAtPaths(dir_.string()), 2);
  struct Expect {
    const char* path;
    bool exists;
  };
  const Expect expects[] = {
      {"first/second/last", true}, {"first@second@last", false}, {"sounds/hit.ogg", true},
      {"sounds@hit.ogg", false},   {"plain.txt", true},          {".hidden@x", true},
      {"locked@x", true},          {"locked", false},            {"folder@x", true},
  };
  for (const Expect& e : expects) EXPECT_EQ(fs::exists(dir_ / e.path), e.exists) << e.path;
  EXPECT_EQ(Startup_UnpackAtPaths((dir_ / "missing").string()), 0);
  EXPECT_EQ(Startup_UnpackAtPaths(""), 0);
}

TEST_F(StartupFolder, GameBesideTheProgram) {
  const std::string folder = dir_.string() + "/";
  EXPECT_EQ(Startup_FindGameBesideProgram(folder), "");
  fs::create_directories(dir_ / "data.win");
  EXPECT_EQ(Startup_FindGameBesideProgram(folder), "");  // a folder is no game
  fs::remove(dir_ / "data.win");
  Touch("data.win");
  EXPECT_EQ(Startup_FindGameBesideProgram(folder), folder + "data.win");
  EXPECT_EQ(Startup_FindGameBesideProgram(""), "");
}

TEST(Startup, PathsOfTheProgram) {
  const std::string self = Startup_ProgramPath();
  ASSERT_FALSE(self.empty());
  EXPECT_EQ(self[0], '/');
  EXPECT_EQ(Startup_FolderOf("/a/b/prog"), "/a/b/");
  EXPECT_EQ(Startup_FolderOf("prog"), "");
  EXPECT_EQ(Startup_AbsolutePath("/x/y.win"), "/x/y.win");
  const std::string cwd = fs::current_path().string();
  EXPECT_EQ(Startup_AbsolutePath("./game/data.win"), cwd + "/game/data.win");
  EXPECT_EQ(Startup_AbsolutePath("data.win"), cwd + "/data.win");
}

TEST(Startup, SchedulerResolutionLowersTheSleepMarginAndGivesItBack) {
  const uint32_t saved = Clock_GetSleepMargin();
  Clock_SetSleepMargin(10);
  EXPECT_EQ(Timer_GetSchedulerPeriod(), 0xFFFFFFFFu);  // none requested
  Timer_SetSchedulerResolution(1);
  EXPECT_EQ(g_RunnerStartup.schedulerPeriod, 1);
  EXPECT_EQ(Timer_GetSchedulerPeriod(), 1u);
  EXPECT_EQ(Clock_GetSleepMargin(), 1u);
  Timer_SetSchedulerResolution(50, TimerCaps{5, 20});  // clamped to the caps
  EXPECT_EQ(g_RunnerStartup.schedulerPeriod, 20);
  EXPECT_EQ(Clock_GetSleepMargin(), 10u);  // never above the margin it had
  Timer_SetSchedulerResolution(2, TimerCaps{5, 20});
  EXPECT_EQ(g_RunnerStartup.schedulerPeriod, 5);
  EXPECT_EQ(Clock_GetSleepMargin(), 5u);
  Timer_ReleaseSchedulerResolution();
  EXPECT_EQ(g_RunnerStartup.schedulerPeriod, 0);
  EXPECT_EQ(Timer_GetSchedulerPeriod(), 0xFFFFFFFFu);
  EXPECT_EQ(Clock_GetSleepMargin(), 10u);
  Timer_SetSchedulerResolution(0);
  EXPECT_EQ(g_RunnerStartup.schedulerPeriod, 0);
  Clock_SetSleepMargin(saved);
}

TEST(Startup, ExitGameRestartsOnceWithItsCommandLine) {
  g_CommandLine.exitGame = "/games/other game.win";
  g_RunnerStartup.restart = false;
  Runner_PrepareRestart();
  EXPECT_TRUE(g_RunnerStartup.restart);
  EXPECT_EQ(g_RunnerStartup.commandLine, "-game \"/games/other game.win\"");
  EXPECT_FALSE(g_CommandLine.exitGame.has_value());
  // The restart text parses back to the game file.
  CommandLineSettings settings;
  CommandLineTokens tokens;
  CommandLine_ParseInto(g_RunnerStartup.commandLine.c_str(), settings, tokens);
  EXPECT_EQ(settings.gameFile.value_or(""), "/games/other game.win");
  g_RunnerStartup.restart = false;
  Runner_PrepareRestart();
  EXPECT_FALSE(g_RunnerStartup.restart);
  g_RunnerStartup = RunnerStartupState();
}

}  // namespace
