// The computer's steering in the running game: the opponent's marker and the
// autobattle marker, their starting acts, their decisions and the goal of each
// act, the power-up switch, lawn mowing, and what they do when what they
// follow is gone. The markers' steps are called one at a time.
#include <cmath>
#include <set>

#include "tests/game/battle/BattleFixture.h"

namespace battle_test {
namespace {

class Ai : public BattleGame {
 protected:
  void SetUp() override {
    BattleGame::SetUp();
    BattleSetup s;
    Globals(s);
    for (const char* o : {"objBlade", "objAiPlayer", "objAiAutobattle", "objPowerUp", "objArenaGrassStack"})
      game_.Call("instance_destroy", {Obj(o)});
    game_.Step(1);
  }
  CInstance* Marker(double x, double y) { return game_.Create(Obj("objAiPlayer"), x, y, "Instances"); }
  void StepAi(CInstance* m) { kvl_Object_objAiPlayer_Step_0(m, m); }
  void StepAuto(CInstance* m) { kvl_Object_objAiAutobattle_Step_0(m, m); }
  // Forces a decision on the next step without a random draw of the act.
  void Decide(CInstance* m, double act) {
    Set(m, "act", act);
    Set(m, "reroll", 0);
    Set(m, "timer_setTar", 0);
  }
  CInstance* PlayerTop(double x, double y) {
    CInstance* t = MakeTop(x, y, Obj("objMouse"), true);
    return t;
  }
};

TEST_F(Ai, TheStartingActFollowsTheStartAgainstTheBowl) {
  const struct {
    double dy, act, prevAct, spinDir;
  } rows[] = {{0, 1, 3, -0.6}, {10, 1, 3, -0.6}, {180, 4, 4, -0.6}, {-180, 4, 4, 0.6}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.dy);
    CInstance* m = Marker(1400, kCentreY + r.dy);
    EXPECT_EQ(Get(m, "act"), r.act);
    EXPECT_EQ(Get(m, "prevAct"), r.prevAct);
    EXPECT_EQ(Get(m, "spinDir"), r.spinDir);
    EXPECT_EQ(Get(m, "timer_setTar"), 45);
    EXPECT_EQ(Get(m, "arenaCentY"), kCentreY + 2 * 100);
  }
}

TEST_F(Ai, DecisionsNeverRepeatTheLastActAndNeverCircleOnTheFirstDay) {
  PlayerTop(500, 1080);
  for (double day : {1.0, 3.0}) {
    SCOPED_TRACE(day);
    game_.SetGlobal("Time_Day", day);
    CInstance* m = Marker(1400, kCentreY);
    std::set<int> seen;
    for (int i = 0; i < 400; ++i) {
      const double before = Get(m, "prevAct");
      Set(m, "timer_setTar", 0);
      StepAi(m);
      const int act = static_cast<int>(Get(m, "act"));
      seen.insert(act);
      // A draw that repeats the act before it is drawn again (acts 1 and 2 may
      // also come from a drawn 0, which becomes one of them after the exclusion).
      if (act >= 3) { EXPECT_NE(act, before); }
    }
    if (day == 1) {
      EXPECT_EQ(seen.count(0), 0u);
      EXPECT_EQ(Get(m, "tarSpread"), 200);
    } else {
      EXPECT_EQ(Get(m, "tarSpread"), 0);
      EXPECT_EQ(Get(m, "tarXOff"), 0);
    }
    EXPECT_TRUE(seen.count(1) && seen.count(2) && seen.count(3) && seen.count(4));
    const double t = Get(m, "timeToChangeTar");
    EXPECT_GE(t, day == 1 ? 41 : 25);
    EXPECT_LE(t, day == 1 ? 51 : 35);
    game_.Call("instance_destroy", {Id(m)});
  }
}

TEST_F(Ai, EachActsGoalPoint) {
  game_.SetGlobal("Time_Day", 3);  // no scatter
  CInstance* p = PlayerTop(700, 900);
  Set(p, "xspeed", 6);
  Set(p, "yspeed", -2);
  Set(p, "realDirection", 30);
  CInstance* m = Marker(1400, kCentreY);
  const double cx = kCentreX, cy = kCentreY + 200;

  Decide(m, 2);  // the mirror through the centre, fixed at the decision
  StepAi(m);
  EXPECT_NEAR(Get(m, "moveTarX"), cx - (700 - cx) + 6, 1e-9);
  EXPECT_NEAR(Get(m, "moveTarY"), cy - (900 - cy) - 2, 1e-9);
  EXPECT_NEAR(Get(m, "x"), 1400 + (Get(m, "moveTarX") - 1400) / 4, 1e-3);
  Set(p, "x", 100);
  StepAi(m);  // act 2 keeps its point between decisions
  EXPECT_NEAR(Get(m, "moveTarX"), cx - (700 - cx) + 6, 1e-9);

  Decide(m, 1);  // the chase leads the target by four steps along its motion
  StepAi(m);
  EXPECT_NEAR(Get(m, "moveTarX"), 100 + 6 * 4 * std::cos(30 * M_PI / 180), 1e-3);
  EXPECT_NEAR(Get(m, "moveTarY"), 900 - (-2 * 4) * std::sin(30 * M_PI / 180), 1e-3);

  Decide(m, 3);  // the player's own steering point: the cursor
  StepAi(m);
  CInstance* mouse = game_.Find("objMouse");
  EXPECT_EQ(Get(m, "moveTarX"), Get(mouse, "x"));

  Decide(m, 4);  // the orbit: 15 × clamp(slope, 16, 1000) around the centre
  Set(m, "rotDir", 0);
  StepAi(m);
  const double step = 6.75 * Get(m, "spinDir");
  EXPECT_NEAR(Get(m, "rotDir"), step, 1e-9);
  EXPECT_NEAR(Get(m, "moveTarX"), cx + 1500 * std::cos(step * M_PI / 180), 1e-2);
}

TEST_F(Ai, APowerUpTurnsChaseShadowAndOrbitIntoCircling) {
  game_.SetGlobal("Time_Day", 3);
  PlayerTop(700, 900);
  CInstance* m = Marker(1400, kCentreY);
  for (double act : {1.0, 3.0, 4.0}) {
    SCOPED_TRACE(act);
    Decide(m, act);
    StepAi(m);
    EXPECT_EQ(Get(m, "act"), act);
    CInstance* pu = game_.Create(Obj("objPowerUp"), kCentreX + 300, kCentreY + 200, "Instances");
    Set(pu, "iFrames", 0);
    Set(m, "timer_setTar", 100);
    StepAi(m);
    EXPECT_EQ(Get(m, "act"), 0);
    EXPECT_EQ(Get(m, "timer_setTar"), 0);
    // Act 0 circles the centre on the power-up's ring while the power-up stays.
    Decide(m, 0);
    StepAi(m);
    EXPECT_EQ(Get(m, "act"), 0);
    const double r = std::hypot(Get(m, "moveTarX") - kCentreX, Get(m, "moveTarY") - (kCentreY + 200));
    EXPECT_NEAR(r, 300, 1e-2);
    game_.Call("instance_destroy", {Id(pu)});
    game_.Step(1);
    StepAi(m);  // without the power-up act 0 becomes 1 or 2
    EXPECT_TRUE(Get(m, "act") == 1 || Get(m, "act") == 2);
  }
}

TEST_F(Ai, WithNoTopLeftTheMarkerStaysStill) {
  CInstance* m = Marker(1400, kCentreY);
  Set(m, "moveTarX", 1400);
  Set(m, "moveTarY", kCentreY);
  for (double act : {1.0, 2.0, 3.0, 0.0}) {
    Decide(m, act);
    StepAi(m);
    StepAi(m);
    EXPECT_NEAR(Get(m, "x"), 1400, 1e-3) << act;
  }
  EXPECT_TRUE(game_.ScriptErrors().empty());
}

TEST_F(Ai, TheAutobattleMarkerGoesWithoutTheModifierAndPlaysTheFirstOpponent) {
  game_.SetGlobal("Unlock", 0, 10);
  game_.Create(Obj("objAiAutobattle"), 500, kCentreY, "Instances");
  game_.Step(1);
  EXPECT_EQ(Count("objAiAutobattle"), 0);
  game_.SetGlobal("Unlock", 1, 10);
  CInstance* a = game_.Create(Obj("objAiAutobattle"), 500, kCentreY, "Instances");
  EXPECT_EQ(Get(a, "act"), 4);
  EXPECT_EQ(Get(a, "timer_setTar"), 0);
  PlayerTop(500, kCentreY);
  CInstance* o1 = MakeTop(1400, 900, Obj("objMouse"), false);
  MakeTop(1400, 1260, Obj("objMouse"), false);
  StepAuto(a);
  EXPECT_EQ(Get(a, "target"), Id(o1));
  // The first step decides at once; act 4 is the act before it, so it is not drawn.
  EXPECT_NE(Get(a, "act"), 4);
  // With no opponent left it keeps deciding and steering, reading nothing gone.
  game_.Call("instance_destroy", {Obj("objBlade")});
  game_.Step(1);
  for (int i = 0; i < 200; ++i) StepAuto(a);
  EXPECT_TRUE(std::isfinite(Get(a, "x")));
  EXPECT_TRUE(game_.ScriptErrors().empty());
}

TEST_F(Ai, LawnMowingUsesOnlyItsTwoActsAndIdlesWhenTheGrassIsGone) {
  game_.SetGlobal("Unlock", 1, 10);
  game_.SetGlobal("ActivityType", 1);
  CInstance* a = game_.Create(Obj("objAiAutobattle"), 500, kCentreY, "Instances");
  CInstance* near = game_.Create(Obj("objArenaGrassStack"), 600, kCentreY, "Instances");
  game_.Create(Obj("objArenaGrassStack"), 1500, kCentreY, "Instances");
  std::set<int> acts;
  for (int i = 0; i < 300; ++i) {
    if (i % 3 == 0) Set(a, "timer_setTar", 0);
    StepAuto(a);
    acts.insert(static_cast<int>(Get(a, "act")));
    if (Get(a, "act") == 69) {
      EXPECT_GE(Get(a, "slopedUp"), 8);
      EXPECT_LE(Get(a, "slopedUp"), 48);
    }
  }
  EXPECT_EQ(acts, (std::set<int>{69, 70}));
  // Back beside the near stack (the wandering above follows the random draws).
  Set(a, "x", 500);
  Set(a, "y", kCentreY);
  Decide(a, 70);
  StepAuto(a);
  EXPECT_EQ(Get(a, "target"), Id(near));
  EXPECT_EQ(Get(a, "moveTarX"), 600);
  // Every stack cut: act 70 idles where it is.
  game_.Call("instance_destroy", {Obj("objArenaGrassStack")});
  game_.Step(1);
  Set(a, "moveTarX", Get(a, "x"));
  Set(a, "moveTarY", Get(a, "y"));
  const double x = Get(a, "x");
  Decide(a, 70);
  StepAuto(a);
  StepAuto(a);
  EXPECT_EQ(Get(a, "act"), 70);
  EXPECT_NEAR(Get(a, "x"), x, 1e-3);
}

}  // namespace
}  // namespace battle_test
