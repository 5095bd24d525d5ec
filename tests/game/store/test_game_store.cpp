// The game's store calls through the runner's extension mechanism: the store
// library beside data.win receives them (its log, SPD_STORE_LOG) with the texts
// the game passes, and answers as a store that is not there.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "tests/common/test_files.h"
#include "tests/common/work_folder.h"
#include "tests/game/harness/GameHarness.h"

namespace {

using game_test::GameHarness;
using game_test::HarnessOptions;
using game_test::Value;

class GameStore : public test_common::WorkFolderTest {
 protected:
  void SetUp() override {
    WorkFolderTest::SetUp();
    log_ = (work_ / "store.log").string();
    setenv("SPD_STORE_LOG", log_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("SPD_STORE_LOG");
    WorkFolderTest::TearDown();
  }
  std::string log_;
};

TEST_F(GameStore, TheStoreCallsReachTheLibraryWithTheirTextsAndAnswerZero) {
  GameHarness h;
  HarnessOptions o;
  o.saveDir = (work_ / "save").string();
  ASSERT_TRUE(h.Start(o)) << h.Error();
  EXPECT_FALSE(h.ConsoleHas("LoadLibrary")) << "a library did not load";

  EXPECT_EQ(h.Call("steam_set_achievement", {"WinBattle"}).Real(), 0.0);
  EXPECT_EQ(h.Call("steam_update").Real(), 0.0);
  // A number where the record wants a text reaches the library as no text.
  EXPECT_EQ(h.Call("steam_set_achievement", {5}).Real(), 0.0);
  // The wrong number of arguments: the runner calls nothing.
  EXPECT_EQ(h.Call("steam_set_achievement", {"A", "B"}).Real(), 0.0);
  h.Stop();  // the game end: the achievement controller closes the store connection

  EXPECT_EQ(test_common::ReadFile(log_),
            "store: steam_set_achievement \"WinBattle\" (no store platform)\n"
            "store: steam_update (no store platform)\n"
            "store: steam_set_achievement \"\" (no store platform)\n"
            "store: steam_shutdown (no store platform)\n");
  EXPECT_TRUE(h.ScriptErrors().empty()) << h.ScriptErrors().front();
}

}  // namespace
