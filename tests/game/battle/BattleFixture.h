// The battle tests' fixture: the rig of BattleRig.h on a game booted into the
// arena room for each test, with no script error allowed at its end.
#pragma once

#include <gtest/gtest.h>

#include "tests/game/battle/BattleRig.h"

namespace battle_test {

class BattleGame : public ::testing::Test, public BattleRig {
 protected:
  void SetUp() override { Boot({}); }
  void TearDown() override {
    EXPECT_TRUE(game_.ScriptErrors().empty()) << game_.ScriptErrors().front();
    game_.Stop();
  }
  void Boot(HarnessOptions options) { ASSERT_TRUE(BootArena(options)) << game_.Error() << " room " << game_.Room(); }
};

}  // namespace battle_test
