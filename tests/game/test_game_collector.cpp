// The collector's thread in the running game: the game data load starts it,
// the incremental sweeps of the frames hand it their dead and it frees them,
// and the end of the game stops it.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "DU_Vodire/Platform/GC.h"
#include "tests/common/work_folder.h"
#include "tests/game/harness/GameHarness.h"

namespace {

using game_test::GameHarness;
using game_test::HarnessOptions;

class GameCollector : public test_common::WorkFolderTest {};

TEST_F(GameCollector, TheGameDataLoadStartsTheThreadThatFreesWhatTheFramesSweepsFind) {
  {
    GameHarness h;
    HarnessOptions o;
    o.saveDir = (work_ / "save").string();
    ASSERT_TRUE(h.Start(o)) << h.Error();
    EXPECT_TRUE(GC_ThreadRunning());
    const GCStats before = GC_GetStats();
    // The language page, then the game's first menus: enough frames for
    // several collections, each sweep handing its batch over.
    ASSERT_EQ(h.Step(900), 900);
    // Every batch but the last one published is done (a sweep waits for the
    // thread), and the thread finishes that one too in its own time.
    EXPECT_GE(GC_GetStats().doneCounter, GC_GetStats().requestCounter - 1);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!GC_ThreadIdle() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const GCStats after = GC_GetStats();
    EXPECT_GT(after.collectionCounter, before.collectionCounter);
    EXPECT_GT(after.requestCounter, before.requestCounter);
    EXPECT_EQ(after.doneCounter, after.requestCounter);
    EXPECT_TRUE(h.ScriptErrors().empty()) << h.ScriptErrors().front();
  }
  // The game ended: its last collections are done and the thread is stopped.
  EXPECT_FALSE(GC_ThreadRunning());
  EXPECT_EQ(GC_GetStats().doneCounter, GC_GetStats().requestCounter);
}

}  // namespace
