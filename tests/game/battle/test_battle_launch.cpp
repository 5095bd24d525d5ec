// The first battle of a new save as a new player meets it: the street battle's
// arena, the tutorial's first hint up at the start, closed by holding the left
// button with the pointer wherever the hand left it, at 60 and at 10 frames a
// second. The launch countdown (and the arm pointing at the cursor) must follow
// the hint, so the player sees where the top will go before it goes.
#include <algorithm>
#include <cmath>
#include <string>

#include "tests/game/battle/BattleFixture.h"

namespace battle_test {
namespace {

class Launch : public ::testing::Test, public BattleRig {
 protected:
  void TearDown() override {
    EXPECT_TRUE(game_.ScriptErrors().empty()) << game_.ScriptErrors().front();
    game_.Stop();
  }

  // Boots at `multiple` 60ths of a second a frame into the first street battle
  // with the tutorial at its start: the real match controller lays it out.
  void FirstBattle(int multiple) {
    HarnessOptions o;
    o.frameMultiple = multiple;
    game_.Stop();
    ASSERT_TRUE(game_.Start(o)) << game_.Error();
    ASSERT_TRUE(game_.RunUntilRoom(kRmLanguage, 10));
    game_.Call("window_set_size", {1920, 1080});
    game_.Step(1);
    BattleSetup s;
    s.autobattle = false;
    s.day = 1;
    s.arenaSize = 1920 / 1.15;
    s.arenaSlope = 60;
    s.friction = 0.01;
    s.rimDecel = 100;
    Globals(s);
    game_.SetGlobal("Tutorial", 0);
    game_.SetGlobal("Inactive", 0);
    game_.Call("room_goto", {kRmArena});
    ASSERT_TRUE(game_.RunUntilRoom(kRmArena, 10));
    control_ = game_.Find("objFightControl");
    ASSERT_NE(control_, nullptr);
    ASSERT_EQ(Count("objHUD_TutorialText"), 1);
  }

  int Frames(double seconds) const { return static_cast<int>(std::lround(seconds * 60 / multiple_)); }

  CInstance* control_ = nullptr;
  int multiple_ = 1;
};

struct Place {
  const char* name;
  int x, y;  // window pixels of a 1920x1080 window
};

// The hint is read for six seconds (longer than the launch countdown), then held
// closed at a place; the countdown has not run under it, the arm and the
// countdown follow the hint, and a player who then brings the pointer into the
// bowl during the countdown is still spinning three seconds after the launch.
TEST_F(Launch, TheCountdownWaitsForTheHintAndThePlayerCanAimBeforeTheLaunch) {
  const Place places[] = {{"centre", 960, 540}, {"right edge", 1915, 540}, {"corner", 1915, 1075}, {"top", 960, 4}};
  for (int multiple : {1, 6}) {
    for (const Place& p : places) {
      SCOPED_TRACE(std::string(p.name) + " at " + std::to_string(60 / multiple) + " frames a second");
      multiple_ = multiple;
      FirstBattle(multiple);
      if (HasFatalFailure()) return;
      game_.MouseMove(p.x, p.y);
      game_.Step(Frames(6));
      EXPECT_EQ(Count("objHUD_TutorialText"), 1);
      EXPECT_GT(Get(control_, "timer_startMatch"), 200) << "the countdown ran under the hint";
      game_.MouseButton(1, true);
      game_.Step(Frames(0.7));
      game_.MouseButton(1, false);
      // Nothing hurts the top while the hint is up.
      double hurt = 0;
      ASSERT_TRUE(game_.RunUntil(
          [&] {
            CInstance* top = game_.Find("objBlade", 0);
            if (top != nullptr) hurt = std::max(hurt, Get(top, "damageFrames"));
            return Count("objHUD_TutorialText") == 0;
          },
          Frames(3)));
      EXPECT_LE(hurt, 0);
      // Still before the launch: the whole countdown is ahead.
      EXPECT_GT(Get(control_, "timer_startMatch"), 120);
      EXPECT_EQ(Count("objArm"), 2);
      CInstance* player = game_.Find("objBlade", 0);
      ASSERT_NE(player, nullptr);
      ASSERT_EQ(Get(player, "isPlayer"), 1);
      // The player sees the arm and brings the pointer to the bowl's middle;
      // the tops stand still until the launch.
      const double startX = Get(player, "x"), startY = Get(player, "y");
      game_.MouseMove(960, 560);
      game_.Step(Frames(1));
      EXPECT_GT(Get(control_, "timer_startMatch"), 0);
      EXPECT_EQ(Get(player, "x"), startX);
      EXPECT_EQ(Get(player, "y"), startY);
      ASSERT_TRUE(game_.RunUntil([&] { return Get(control_, "timer_startMatch") <= 0; }, Frames(5)));
      game_.Step(Frames(3));
      EXPECT_GT(Get(player, "spinSpeed"), 0.5) << "lost at the launch";
      EXPECT_EQ(Get(control_, "winner"), 0);
    }
  }
}

}  // namespace
}  // namespace battle_test
