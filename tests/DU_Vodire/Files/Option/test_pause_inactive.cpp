// The "pause while inactive" option: a frame runs no game step while the game
// window is not the active window, and runs it again once it is.
#include <gtest/gtest.h>

#include "DU_Vodire/Files/Option/GameOptions.h"
#include "DU_Vodire/Files/Run/Run_MainLoop.h"
#include "DU_Vodire/Win32/Window.h"
#include "tests/DU_Vodire/Files/Object/world_fixture.h"

namespace {

class PauseInactive : public worldtest::World {
 protected:
  void TearDown() override {
    g_GameOptions = GameOptions();
    g_pSharedRunnerBlock = m_savedBlock;
    World::TearDown();
  }
  SharedRunnerBlock m_block = kSharedRunnerBlockDefaults;
  SharedRunnerBlock* m_savedBlock = g_pSharedRunnerBlock;
};

TEST_F(PauseInactive, NoStepWithoutFocus) {
  CObject* o = Obj(0, "o");
  On(o, kEventStep, 0, "step");
  Prepare();
  SetRooms({{"r0", 100, 100, false, -1, {Rec(0, 100001)}}});
  StartGame();
  g_pSharedRunnerBlock = &m_block;
  g_GameOptions.pauseWhenInactive = true;
  m_block.hasFocus = 0;
  worldtest::g_Trace.clear();
  Run_Frame();
  EXPECT_TRUE(worldtest::g_Trace.empty());
  m_block.hasFocus = 1;
  Run_Frame();
  EXPECT_EQ(worldtest::g_Trace, std::vector<std::string>({"o:step"}));
  g_GameOptions.pauseWhenInactive = false;
  m_block.hasFocus = 0;
  Run_Frame();
  EXPECT_EQ(worldtest::g_Trace.size(), 2u);
}

}  // namespace
