// The match clock of a finals battle against the quarter final's top (its
// weight ring turns the clock round at every cube it takes), read once a second
// of game time, beside a street battle's clock.
#include <vector>

#include "tests/game/match/MatchFixture.h"

namespace match_test {
namespace {

class Clock : public MatchGame {
 protected:
  // The quarter final as its node commits it: the finals activity and the
  // build of the Lv 18 top (refill both spins, turn the clock round, shrink
  // the bowl).
  static Visit QuarterFinal() {
    Visit v;
    v.activity = 2;
    v.before = [](GameHarness& h) {
      h.SetGlobal("Opp_bladePart", h.Global("ARing_6"), 0);
      h.SetGlobal("Opp_bladePart", h.Global("WRing_12"), 1);
      h.SetGlobal("Opp_bladePart", h.Global("SpinTip_5"), 2);
      h.SetGlobal("Opp_Level", 18);
    };
    return v;
  }

  // Both tops kept in play where they were launched (a Lv 18 hit would end the
  // match in a frame) and the arena's own cubes out of reach.
  void Hold() { HoldTops(true); }
  void Run(int frames) {
    for (int i = 0; i < frames; ++i) {
      Hold();
      game_.Step(1);
    }
  }
  // Through the launch's countdown, as a player waits for it.
  void Launch() {
    for (int i = 0; i < 400 && C("timer_startMatch") > 0; ++i) Run(1);
    ASSERT_LE(C("timer_startMatch"), 0);
    Run(1);
  }
  // The clock read once a second of game time.
  std::vector<double> Seconds(int n) {
    std::vector<double> read;
    for (int s = 0; s < n && C("matchOver") == 0; ++s) {
      read.push_back(C("matchTime"));
      Run(60);
    }
    return read;
  }
  // The opponent takes a cube laid under it, as in play; the hit pause its
  // burst starts is waited out.
  void OpponentTakesACube() {
    CInstance* o = Opponent();
    ASSERT_NE(o, nullptr);
    game_.Call("instance_destroy", {Obj("objPowerUp")});
    CInstance* cube = game_.Create(Obj("objPowerUp"), Var(o, "xstart"), Var(o, "ystart"), "Instances");
    Set(cube, "iFrames", 0);
    for (int i = 0; i < 5 && Count("objPowerUp") > 0; ++i) {
      Hold();
      game_.Call("instance_destroy", {Obj("objHUD_TutorialText")});
      Set(cube, "iFrames", 0);
      game_.Step(1);
    }
    ASSERT_EQ(Count("objPowerUp"), 0) << "the cube was not taken";
    EXPECT_EQ(Var(o, "timer_abilityGlow") > 0, true);
    for (int i = 0; i < 120 && G("FrameTimeMulti") < 1; ++i) Run(1);
  }
};

// Without cubes a finals battle's clock and a street battle's fall alike, one
// second for every second of game time, from the full 45.
TEST_F(Clock, FallsOneSecondASecondInTheFinalsAsInTheStreet) {
  for (const bool finals : {false, true}) {
    SCOPED_TRACE(finals ? "quarter final" : "street battle");
    Enter(finals ? QuarterFinal() : Visit{});
    Set(control_, "timer_powerupSpawn", 99999);
    Launch();
    const std::vector<double> read = Seconds(30);
    ASSERT_EQ(read.size(), 30u);
    EXPECT_NEAR(read[0], 45 - 1.0 / 60, 1e-6);
    for (size_t s = 1; s < read.size(); ++s) EXPECT_NEAR(read[s - 1] - read[s], 1, 1e-6) << "second " << s;
    EXPECT_EQ(C("matchOver"), 0);
  }
}

// The quarter final's top takes a cube early: its weight ring turns the time
// gone into the time left, so 41 seconds left become 5 and the final times out
// about ten seconds after the launch (the clock players saw jump); taken with
// 6 seconds left, the same ring turns the clock round to 40.
TEST_F(Clock, TheInvertedRingTurnsTheClockRoundAtEveryCube) {
  Enter(QuarterFinal());
  Set(control_, "timer_powerupSpawn", 99999);
  Launch();
  Run(4 * 60);
  const double before = C("matchTime");
  ASSERT_NEAR(before, 41, 0.1);
  OpponentTakesACube();
  EXPECT_NEAR(C("matchTime"), 45 - before + 1, 0.5);
  EXPECT_EQ(C("matchOver"), 0);
  Set(control_, "matchTime", 6);
  OpponentTakesACube();
  EXPECT_NEAR(C("matchTime"), 45 - 6 + 1, 1.0);
  EXPECT_EQ(C("matchOver"), 0);
}

// What a player sees of the turned clock is what the abilities show when they
// fire: in the finals too the opponent's ability panel plays its activation
// when that top takes a cube, and names its weight ring, the one that turns the
// clock, on a label beside it. The clock itself stays a white number.
TEST_F(Clock, TheOpponentsPanelNamesTheRingThatTurnsTheClock) {
  Enter(QuarterFinal());
  Set(control_, "timer_powerupSpawn", 99999);
  Launch();
  Run(60);
  CInstance* panel = game_.Find("objHUD_Blade2Abilities");
  ASSERT_NE(panel, nullptr) << "the finals keep the opponent's ability panel";
  game_.RecordTexts(true);
  game_.ClearTexts();
  const double before = C("matchTime");
  OpponentTakesACube();
  EXPECT_NEAR(C("matchTime"), 45 - before + 1, 0.5);
  const std::string ring = Loc("partW12");
  ASSERT_FALSE(ring.empty());
  int named = 0;
  for (const TextRecord& t : game_.Texts()) named += t.text.find(ring) != std::string::npos ? 1 : 0;
  EXPECT_GT(named, 0) << "no label named \"" << ring << "\"";
}

}  // namespace
}  // namespace match_test
