// The game's two extension libraries in the program: built beside data.win, they
// are found in the data file's folder (not the program's) and load at start-up
// without a complaint; a folder without them shows the complaint the first test
// looks for.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/common/work_folder.h"
#include "tests/game/game_test_support.h"

namespace fs = std::filesystem;

namespace {

using game_test::ProcessRun;

const fs::path kGameDir = SPD_GAME_DIR;

ProcessRun StartHeadless(const fs::path& data, const fs::path& folder) {
  return game_test::RunProgram(SPD_PROGRAM_PATH, {"-headless", "-game", data.string()}, folder,
                               "XDG_DATA_HOME='" + (folder / "data").string() + "'");
}

// The lines of the extension loader that say a library or one of its functions is missing.
const char* const kComplaints[] = {"LoadLibrary", "failed", "Could not find function"};

class GameExtensions : public test_common::WorkFolderTest {};

TEST_F(GameExtensions, BothLibrariesLoadFromTheGameFolderWithoutAComplaint) {
  ASSERT_TRUE(fs::exists(kGameDir / "display_mouse_lock.so"));
  ASSERT_TRUE(fs::exists(kGameDir / "spindrel_store.so"));
  const ProcessRun r = StartHeadless(kGameDir / "data.win", work_);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("Done Extension_Initialize"), std::string::npos) << r.output;
  for (const char* complaint : kComplaints)
    EXPECT_EQ(r.output.find(complaint), std::string::npos) << complaint << " in:\n" << r.output;
}

TEST_F(GameExtensions, AGameFolderWithoutTheLibrariesSaysSoAndTheGameStillStarts) {
  fs::create_directories(work_ / "game");
  fs::create_symlink(kGameDir / "data.win", work_ / "game" / "data.win");
  // The texts the game starts with (a copy: the bundle area does not follow a link out of it).
  fs::copy_file(kGameDir / "language.csv", work_ / "game" / "language.csv");
  const ProcessRun r = StartHeadless(work_ / "game" / "data.win", work_);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("LoadLibraryW(\"display_mouse_lock.so\") failed"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("LoadLibraryW(\"spindrel_store.so\") failed"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("Entering main loop."), std::string::npos) << r.output;
}

}  // namespace
