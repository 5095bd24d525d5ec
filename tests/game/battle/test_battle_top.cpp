// The battle top in the running game: its creation from the set-up globals, and
// its step one call at a time (the frame time fixed at 1/60 s, so dt is 1) for
// the spin decay, the freeze gate, the bowl's pull, the rim, contacts, the burst
// rule and sequence, hit pauses, sparks, obstacles, power-ups and shields.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>

#include "game/battle/BattleCommon.h"
#include "tests/game/battle/BattleFixture.h"

namespace battle_test {
namespace {

class Top : public BattleGame {
 protected:
  void SetUp() override {
    BattleGame::SetUp();
    BattleSetup s;
    Globals(s);
    Clear();
  }

  void Clear() {
    for (const char* o : {"objBlade", "objAiPlayer", "objAiAutobattle", "objBladeAura", "objPowerUp", "objSpark",
                          "objBladeTrail", "objDebris", "objBladeBurstPart", "objBurstEffect", "objImpactEffect",
                          "objImpactDirFlash", "objShadow_Circle_Blade", "objArenaBollard"})
      game_.Call("instance_destroy", {Obj(o)});
    game_.Step(1);
    control_ = game_.Find("objFightControl");
    for (auto [n, v] : {std::pair{"timer_startMatch", 0.0}, {"timer_powerupSpawn", 300.0}, {"matchTime", 45.0},
                        {"matchTimeMax", 45.0}, {"shake", 0.0}})
      Set(control_, n, v);
    game_.SetGlobal("Inactive", 0);
    game_.SetGlobal("FrameTimeMulti", 1);
  }

  // A top in play at (x, y): its grace over, contacts on, full scale, standing
  // still and aiming at its own place (no steering), on a flat floor.
  CInstance* Ready(double x, double y, bool player) {
    CInstance* t = MakeTop(x, y, Obj("objMouse"), player);
    Set(t, "target", Id(t));
    for (auto [n, v] : {std::pair{"timer_spawnIFrames", 0.0}, {"collideWithOpp", 1.0}, {"image_xscale", 2.0},
                        {"image_yscale", 2.0}, {"xspeed", 0.0}, {"yspeed", 0.0}, {"topSpin", 100.0},
                        {"spinSpeed", 100.0}, {"balance", 50.0}, {"accel", 0.0}, {"weightGrams", 0.0},
                        {"topSpeed", 50.0}, {"boost_speed", 0.0}})
      Set(t, n, v);
    return t;
  }
  void Flat() { game_.SetGlobal("ArenaSlope", 0); }
  void StepTop(CInstance* t) { kvl_Object_objBlade_Step_0(t, t); }
};

// --- creation --------------------------------------------------------------------

TEST_F(Top, PlayerTopTakesTheEffectiveStatsAndItsSpeedIsClamped) {
  const struct {
    double spin, balance, weight, topSpeed;
  } rows[] = {{60, 20, 30, 50}, {10, 10, 40, 35}, {100, 60, 30, 100}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.topSpeed);
    game_.SetGlobal("STAT_topSpin", r.spin);
    game_.SetGlobal("STAT_balance", r.balance);
    game_.SetGlobal("STAT_weightGrams", r.weight);
    game_.SetGlobal("STAT_accel", 7);
    CInstance* t = MakeTop(500, 1080, Obj("objMouse"), true);
    EXPECT_EQ(Get(t, "topSpeed"), r.topSpeed);
    EXPECT_EQ(Get(t, "spinSpeed"), r.spin);
    EXPECT_EQ(Get(t, "accel"), 7);
    EXPECT_EQ(Get(t, "level"), 3);
    EXPECT_EQ(Get(t, "timer_spawnIFrames"), 121);
    EXPECT_EQ(Get(t, "collideWithOpp"), 0);
    game_.Call("instance_destroy", {Id(t)});
  }
}

TEST_F(Top, OpponentOnTheFirstDayHasHalfItsSpinButTheFullSpeed) {
  game_.SetGlobal("Opp_topSpin", 80);
  game_.SetGlobal("Opp_balance", 20);
  game_.SetGlobal("Opp_weightGrams", 40);
  for (double day : {1.0, 2.0}) {
    game_.SetGlobal("Time_Day", day);
    game_.Call("instance_create_layer", {1400, 1080, S("Instances"), Obj("objAiPlayer")});
    CInstance* t = MakeTop(1400, 1080, Obj("objAiPlayer"), false);
    EXPECT_EQ(Get(t, "topSpeed"), 60);
    EXPECT_EQ(Get(t, "topSpin"), day == 1 ? 40 : 80);
    EXPECT_EQ(Get(t, "spinSpeed"), day == 1 ? 40 : 80);
    EXPECT_EQ(Get(t, "level"), 2);
    Clear();
  }
}

TEST_F(Top, ModifiersScaleTheTopsAndHalveThePlayersSpin) {
  const struct {
    bool big, small, half;
    double scale, playerSpin;
  } rows[] = {{false, false, false, 2, 1},
              {true, false, false, 5.32, 1},
              {false, true, false, 2 / 2.66, 1},
              {true, true, false, 2, 1},
              {false, false, true, 2, 0.5}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.scale);
    game_.SetGlobal("Unlock", r.big ? 1 : 0, 5);
    game_.SetGlobal("Unlock", r.small ? 1 : 0, 6);
    game_.SetGlobal("Unlock", r.half ? 1 : 0, 20);
    CInstance* p = MakeTop(500, 1080, Obj("objMouse"), true);
    game_.Call("instance_create_layer", {1400, 1080, S("Instances"), Obj("objAiPlayer")});
    CInstance* o = MakeTop(1400, 1080, Obj("objAiPlayer"), false);
    for (CInstance* t : {p, o}) {
      EXPECT_NEAR(Get(t, "image_xscaleTar"), r.scale, 1e-9);
      EXPECT_NEAR(Get(t, "image_yscaleTar"), r.scale, 1e-9);
      EXPECT_NEAR(Get(t, "image_xscale"), 0.1, 1e-6);  // the tutorial is not at 0: it grows into play
    }
    EXPECT_EQ(Get(p, "spinSpeed"), Get(p, "topSpin") * r.playerSpin);
    EXPECT_EQ(Get(o, "spinSpeed"), Get(o, "topSpin"));
    Clear();
  }
  game_.SetGlobal("Tutorial", 0);
  CInstance* p = MakeTop(500, 1080, Obj("objMouse"), true);
  EXPECT_EQ(Get(p, "image_xscale"), 2);
}

TEST_F(Top, EachOpponentFollowsTheMarkerAtItsOwnStartAndEveryTopGetsOneShadow) {
  game_.SetGlobal("Unlock", 1, 10);
  game_.Call("instance_create_layer", {500, 1080, S("Instances"), Obj("objAiAutobattle")});
  CInstance* p = MakeTop(500, 1080, Obj("objAiAutobattle"), true);
  CInstance* m[2];
  CInstance* o[2];
  for (int i = 0; i < 2; ++i) {
    m[i] = game_.Create(Obj("objAiPlayer"), 1360, 1080 + (i == 0 ? -180 : 180), "Instances");
    o[i] = MakeTop(1360, 1080 + (i == 0 ? -180 : 180), Obj("objAiPlayer"), false);
  }
  EXPECT_EQ(Get(p, "target"), Obj("objAiAutobattle"));
  EXPECT_EQ(Get(p, "level"), 3);
  EXPECT_EQ(Get(o[0], "target"), Id(m[0]));
  EXPECT_EQ(Get(o[1], "target"), Id(m[1]));
  std::multiset<double> shadowed;
  for (CInstance* s : game_.All(Obj("objShadow_Circle_Blade"))) shadowed.insert(Get(s, "target"));
  EXPECT_EQ(shadowed, (std::multiset<double>{Id(p), Id(o[0]), Id(o[1])}));
}

// --- motion, spin and the bowl ---------------------------------------------------------

TEST_F(Top, SpinDecaysByBalanceAndBattleTimeAndStopsWhileFrozen) {
  const struct {
    double balance, ftm, inactive, loss;
  } rows[] = {{50, 1, 0, 0.001}, {10, 1, 0, 0.005}, {50, 0.5, 0, 0.0005},
              {50, 0, 0, 0},     {50, 1, 0.5, 0.001}, {50, 1, 0.51, 0}};
  CInstance* t = Ready(960, 1080, true);
  Flat();
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.balance << " " << r.ftm << " " << r.inactive);
    Set(t, "balance", r.balance);
    Set(t, "spinSpeed", 50);
    game_.SetGlobal("FrameTimeMulti", r.ftm);
    game_.SetGlobal("Inactive", r.inactive);
    StepTop(t);
    EXPECT_NEAR(50 - Get(t, "spinSpeed"), r.loss, 1e-12);
  }
}

// At 30 frames a second every per-frame amount doubles.
TEST_F(Top, ALongerFrameDoublesTheDecayAndTheRimDrain) {
  HarnessOptions o;
  o.frameMultiple = 2;
  Boot(o);
  BattleSetup s;
  Globals(s);
  Clear();
  Flat();
  CInstance* in = Ready(kCentreX + 100, kCentreY, true);
  CInstance* out = Ready(kCentreX + 800, kCentreY, true);
  Set(in, "spinSpeed", 50);
  Set(out, "spinSpeed", 50);
  StepTop(in);
  StepTop(out);
  EXPECT_NEAR(Get(in, "spinSpeed"), 50 - 0.002, 1e-12);
  EXPECT_NEAR(Get(out, "spinSpeed"), 50 - 0.002 - 2, 1e-12);
  EXPECT_EQ(Get(out, "damageFrames"), 8);
}

TEST_F(Top, TheBowlPullsTowardsItsCentreUpToItsLimit) {
  game_.SetGlobal("ArenaSlope", 100);
  game_.SetGlobal("ArenaSize", 1280);
  const struct {
    double dx, dy, pull;
  } rows[] = {{100, 0, 100 * 100.0 / 1280 / 5}, {0, -100, 100 * 100.0 / 1280 / 5}, {500, 0, 100 / 33.0}, {0, 0, 0}};
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.dx << "," << r.dy);
    CInstance* t = Ready(kCentreX + r.dx, kCentreY + r.dy, true);
    StepTop(t);
    const double len = std::hypot(r.dx, r.dy);
    const double ex = len > 0 ? -r.dx / len * r.pull : 0, ey = len > 0 ? -r.dy / len * r.pull : 0;
    EXPECT_NEAR(Get(t, "xspeed"), ex, 1e-5);
    EXPECT_NEAR(Get(t, "yspeed"), ey, 1e-5);
    EXPECT_NEAR(Get(t, "x"), kCentreX + r.dx + ex, 1e-3);  // positions are single precision
    game_.Call("instance_destroy", {Id(t)});
  }
}

TEST_F(Top, OutsideTheRimTheTopLosesSpinAndFlashes) {
  Flat();
  game_.SetGlobal("ArenaBoundaryDecel", 2);
  CInstance* in = Ready(kCentreX + 400, kCentreY, true);
  CInstance* out = Ready(kCentreX + 800, kCentreY, true);
  Set(in, "spinSpeed", 50);
  Set(out, "spinSpeed", 50);
  StepTop(in);
  StepTop(out);
  EXPECT_NEAR(Get(in, "spinSpeed"), 50 - 0.001, 1e-12);
  EXPECT_EQ(Get(in, "damageFrames"), 0);
  EXPECT_NEAR(Get(out, "spinSpeed"), 50 - 0.001 - 2, 1e-12);
  EXPECT_EQ(Get(out, "damageFrames"), 9);  // set to 10, then one frame counted down
  // A top whose spin has run out stays where it is and leaves no trail.
  Set(out, "spinSpeed", 0.5);
  const double x = Get(out, "x");
  StepTop(out);
  EXPECT_EQ(Get(out, "alive"), 0);
  StepTop(out);
  EXPECT_EQ(Get(out, "x"), x);
}

TEST_F(Top, SpinAndBalanceOfZeroGiveFiniteValues) {
  CInstance* t = Ready(kCentreX + 200, kCentreY, true);
  CInstance* u = Ready(kCentreX - 200, kCentreY, false);
  Set(t, "topSpin", 0);
  Set(t, "spinSpeed", 0);
  Set(t, "balance", 0);
  Set(u, "balance", 0);
  Set(u, "weightGrams", 0);
  Set(u, "target", Id(t));
  game_.Step(30);
  for (CInstance* i : {t, u})
    for (const char* v : {"x", "y", "xspeed", "yspeed", "spinSpeed", "maxMoveSpeed", "wobble", "wx", "wy"})
      EXPECT_TRUE(std::isfinite(Get(i, v))) << v << " " << Get(i, v);
  EXPECT_EQ(Get(t, "maxMoveSpeed"), 0);
}

TEST_F(Top, ATargetThatIsGoneLeavesTheLastGoal) {
  CInstance* marker = game_.Create(Obj("objAiPlayer"), 700, 900, "Instances");
  CInstance* t = Ready(900, 1080, false);
  Set(t, "target", Id(marker));
  StepTop(t);
  EXPECT_EQ(Get(t, "tx"), Get(marker, "x"));
  const double tx = Get(t, "tx");
  game_.Call("instance_destroy", {Id(marker)});
  game_.Step(3);
  EXPECT_EQ(Get(t, "tx"), tx);
}

TEST_F(Top, BrokenValuesAreReportedAndLeftInPlace) {
  CInstance* t = Ready(900, 1080, true);
  Set(t, "image_yscale", std::nan(""));
  kvl_Object_objBlade_Step_2(t, t);
  kvl_Object_objBlade_Other_4(t, t);
  EXPECT_TRUE(game_.ConsoleHas("STEP NaN: yscale"));
  EXPECT_TRUE(game_.ConsoleHas("CREATE NaN: yscale"));
  EXPECT_FALSE(game_.ConsoleHas("STEP NaN: x"));
  EXPECT_TRUE(std::isnan(Get(t, "image_yscale")));
  Set(t, "image_yscale", 2);
}

TEST_F(Top, AStompBurstsATopAndLawnMowingLeavesOnlyThePlayers) {
  CInstance* t = Ready(900, 1080, false);
  CInstance* g = game_.Create(Obj("objGodzilla"), 900, 1080, "Instances");
  Set(g, "stomped", 0);
  StepTop(t);
  EXPECT_EQ(Get(t, "bursted"), 0);
  Set(g, "stomped", 1);
  StepTop(t);
  EXPECT_EQ(Get(t, "bursted"), 1);
  game_.Call("instance_destroy", {Id(g)});
  Clear();
  game_.SetGlobal("ActivityType", 1);
  CInstance* mine = Ready(700, 1080, true);
  Ready(1200, 1080, false);
  game_.Step(2);
  EXPECT_EQ(Count("objBlade"), 1);
  EXPECT_EQ(game_.Find("objBlade"), mine);
  game_.SetGlobal("ActivityType", 0);
}

// The top counts as launched once the controller's start timer is down to 1;
// without a controller it keeps what it had.
TEST_F(Top, TheTopIsLaunchedOnceTheStartTimerIsDown) {
  CInstance* t = Ready(900, 1080, true);
  const double rows[][2] = {{5, 0}, {1.5, 0}, {1, 1}, {0, 1}, {-3, 1}, {2, 0}};
  for (const auto& r : rows) {
    Set(control_, "timer_startMatch", r[0]);
    kvl_Object_objBlade_Draw_0(t, t);
    EXPECT_EQ(Get(t, "launched"), r[1]) << "timer " << r[0];
  }
  Set(t, "launched", 7);
  game_.Call("instance_destroy", {Id(control_)});
  game_.Step(1);
  ASSERT_EQ(game_.Find("objFightControl"), nullptr);
  kvl_Object_objBlade_Draw_0(t, t);
  EXPECT_EQ(Get(t, "launched"), 7);
}

TEST_F(Top, TheShowcaseTopInTheMainMenuIsInPlayAtOnceAndNeverRunsDown) {
  game_.Call("room_goto", {kRmMainMenu});
  ASSERT_TRUE(game_.RunUntilRoom(kRmMainMenu, 10));
  game_.Call("instance_destroy", {Obj("objBlade")});
  game_.Step(1);
  // The top puts its shadow on the layer "Shadows", which the menu room must have.
  if (!game_.Call("layer_exists", {S("Shadows")}).Real()) game_.Call("layer_create", {50, S("Shadows")});
  CInstance* t = game_.Create(Obj("objBlade"), 400, 500, "Instances");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(Get(t, "target"), Obj("objMouse"));
  EXPECT_EQ(Get(t, "isPlayer"), 1);
  EXPECT_EQ(Get(t, "collideWithOpp"), 1);
  EXPECT_EQ(Get(t, "timer_spawnIFrames"), 0);
  EXPECT_NEAR(Get(t, "image_xscale"), Get(t, "image_xscaleTar"), 1e-6);
  EXPECT_EQ(G("ArenaSlope"), 1);
  EXPECT_EQ(G("ArenaSize"), 2 * 1920);  // twice the menu room's width
  const Value parts = game_.Var(t, "bladePart");
  EXPECT_TRUE(parts[0].v.pObj == game_.Global("SpinTip_18").v.pObj);
  const double full = Get(t, "topSpin");
  EXPECT_NEAR(Get(t, "topSpeed"), std::clamp(full + Get(t, "balance") - Get(t, "weightGrams"), 35.0, 100.0), 1e-9);
  game_.Step(30);
  EXPECT_EQ(Get(t, "spinSpeed"), full);
}

// --- contact with the other top ------------------------------------------------------------

// Two tops side by side, 40 pixels apart on a flat floor, P moving at the given
// speed and O at its own (O does not step first). They weigh 1 g by default: a
// lighter top would rebound from the 1 g chips of debris a ram leaves under it.
class Contact : public Top {
 protected:
  void Place(double pvx, double ovx, double pWeight = 1, double oWeight = 1) {
    Flat();
    p_ = Ready(900, 1080, true);
    o_ = Ready(940, 1080, false);
    Set(p_, "xspeed", pvx);
    Set(o_, "xspeed", ovx);
    Set(o_, "currentSpd", std::fabs(ovx));
    Set(p_, "weightGrams", pWeight);
    Set(o_, "weightGrams", oWeight);
  }
  CInstance* p_ = nullptr;
  CInstance* o_ = nullptr;
};

// The impulse acts whatever the sign of vn: tops moving apart are pulled back.
TEST_F(Contact, TheImpulseAndTheKickActWhicheverWayTheTopsMove) {
  const struct {
    double pvx, ovx;
  } rows[] = {{5, -3}, {-2, 3}, {0, 0}};
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.pvx << " " << r.ovx);
    Place(r.pvx, r.ovx);
    StepTop(p_);
    // The steering blend (a = 0.01 with no acceleration) first takes 1 % of P's speed.
    const double pv = r.pvx * 0.99;
    const double j = -1.0025 * (pv - r.ovx);
    EXPECT_NEAR(Get(p_, "xspeed"), pv + j, 1e-9);
    EXPECT_NEAR(Get(o_, "xspeed"), r.ovx - j, 1e-9);
    EXPECT_NEAR(Get(p_, "yspeed"), 30, 1e-9);
    EXPECT_NEAR(Get(o_, "yspeed"), -30, 1e-9);
    Clear();
  }
}

TEST_F(Contact, AContactSeenFromBothSidesIsHandledTwice) {
  Place(5, -3);
  StepTop(p_);
  const double px = Get(p_, "xspeed"), py = Get(p_, "yspeed"), ox = Get(o_, "xspeed"), oy = Get(o_, "yspeed");
  game_.SetGlobal("Inactive", 0);  // the hit pause P's contact set would stop O's step
  StepTop(o_);
  // O's side of the same contact moves P again: a second impulse and kick, equal
  // and opposite, on top of O's own steering blend (1 % of its speed, times the
  // battle time factor of 1.2 that P's hit set).
  const double dpx = Get(p_, "xspeed") - px, dpy = Get(p_, "yspeed") - py;
  EXPECT_GT(std::hypot(dpx, dpy), 25);
  EXPECT_NEAR(Get(p_, "xspeed") + Get(o_, "xspeed"), px + 0.988 * ox, 1e-9);
  EXPECT_NEAR(Get(p_, "yspeed") + Get(o_, "yspeed"), py + 0.988 * oy, 1e-9);
}

TEST_F(Contact, ShakeSetsTheSparksAndThePause) {
  const struct {
    double weight;  // each top's weight: the powers add up to 40 × shake
    int shake, sparks;
  } rows[] = {{36, 2, 2}, {56, 3, 9}, {76, 4, 21}, {96, 5, 25}, {196, 10, 25}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.shake);
    Place(5, -3, r.weight, r.weight);
    StepTop(p_);
    EXPECT_EQ(Count("objSpark"), r.sparks);
    EXPECT_EQ(Count("objImpactEffect"), 1);
    EXPECT_EQ(Get(control_, "shake"), r.shake);
    EXPECT_EQ(Get(p_, "shake"), 0);
    if (r.shake < 5) {
      EXPECT_EQ(G("Inactive"), 5);
    } else {
      EXPECT_TRUE(G("Inactive") == 9 || G("Inactive") == 18) << G("Inactive");
      EXPECT_EQ(G("Inactive"), Get(p_, "bigPauseHit"));
    }
    // Spin damage: each loses the other's power / 50; equal powers flash both for 15.
    const double pPower = 5 + r.weight, oPower = 3 + r.weight;
    EXPECT_NEAR(Get(p_, "spinSpeed"), 100 - 0.001 - oPower / 50, 1e-9);
    EXPECT_NEAR(Get(o_, "spinSpeed"), 100 - pPower / 50, 1e-9);
    EXPECT_EQ(Get(o_, "damageFrames"), 15);
    EXPECT_EQ(G("FrameTimeMulti"), 1.2);
    Clear();
  }
}

TEST_F(Contact, AFreshlyHitTopTakesNoSpinAndGivesNoPause) {
  Place(5, -3, 36, 36);
  Set(p_, "damageFrames", 7);
  StepTop(p_);
  EXPECT_NEAR(Get(p_, "spinSpeed"), 100 - 0.001, 1e-9);
  EXPECT_EQ(Get(o_, "spinSpeed"), 100);
  EXPECT_EQ(G("Inactive"), 0);
  EXPECT_NEAR(Get(p_, "yspeed"), 30, 1e-9);
}

TEST_F(Contact, TheBurstRuleAndTheBurst) {
  const struct {
    double pSpin, oSpin, oSpeed;
    bool bursts;
  } rows[] = {{25, 50, 3, true}, {26, 50, 3, false}, {25, 49, 3, false}, {25, 50, 1, false}, {20, 100, 2.5, true}};
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.pSpin << " " << r.oSpin << " " << r.oSpeed);
    Place(5, -r.oSpeed);
    Set(p_, "spinSpeed", r.pSpin);
    Set(o_, "spinSpeed", r.oSpin);
    StepTop(p_);
    EXPECT_EQ(Get(p_, "bursted"), r.bursts ? 1 : 0);
    Clear();
  }
  Place(5, -3);
  Set(p_, "spinSpeed", 25);
  Set(o_, "spinSpeed", 50);
  StepTop(p_);
  ASSERT_EQ(Get(p_, "bursted"), 1);
  game_.SetGlobal("Inactive", 0);
  const int debris = Count("objDebris");
  StepTop(p_);
  EXPECT_EQ(Get(p_, "bursted"), 2);
  EXPECT_EQ(Get(p_, "spinSpeed"), 0);
  EXPECT_EQ(Get(p_, "collideWithOpp"), 0);
  EXPECT_EQ(G("FrameTimeMulti"), 0);
  EXPECT_EQ(Count("objBurstEffect"), 1);
  EXPECT_EQ(Count("objBladeBurstPart"), 3);
  EXPECT_EQ(Count("objDebris") - debris, 8);
  // A burst top is nobody's nearest opponent and bursts only once.
  StepTop(o_);
  EXPECT_EQ(Get(o_, "nearestOpp"), -4);
  StepTop(p_);
  EXPECT_EQ(Count("objBladeBurstPart"), 3);
}

TEST_F(Contact, SlowMotionHintsAndDebris) {
  game_.RecordCalls({"audio_play_sound"});
  // In slow motion: the slow clash sound and the hit-stop flash.
  Place(5, -3);
  game_.SetGlobal("FrameTimeMulti", 0.5);
  StepTop(p_);
  EXPECT_EQ(Count("objImpactDirFlash"), 1);
  ASSERT_FALSE(game_.Calls().empty());
  EXPECT_EQ(game_.Calls().back().args[0].Real(), 0);
  Clear();
  // At full speed one of the eight clashes and no flash; a top at a third of
  // the other's speed throws 2 to 4 pieces of debris; the hint while the
  // tutorial is at 3.
  game_.ClearCalls();
  game_.SetGlobal("Tutorial", 3);
  Place(9, -1);
  StepTop(p_);
  EXPECT_EQ(Count("objImpactDirFlash"), 0);
  const double clash = game_.Calls().back().args[0].Real();
  EXPECT_TRUE(clash >= 1 && clash <= 8) << clash;
  EXPECT_GE(Count("objDebris"), 2);
  EXPECT_LE(Count("objDebris"), 4);
  // (The fixture counts the match as over: the hint waits for a match that is on.)
  EXPECT_EQ(Count("objHUD_TutorialText"), 0);
  Clear();
  CInstance* control = game_.Find("objFightControl");
  ASSERT_NE(control, nullptr);
  Set(control, "matchOver", 0);
  Place(9, -1);
  StepTop(p_);
  Set(control, "matchOver", 1);
  EXPECT_EQ(Count("objHUD_TutorialText"), 1);
  game_.Call("instance_destroy", {Obj("objHUD_TutorialText")});
  game_.SetGlobal("Tutorial", 4);
}

// --- obstacles, power-ups, shields ----------------------------------------------------------------

TEST_F(Top, ALighterTopBouncesOffAnObstacleAndAHeavierOneDoesNot) {
  for (double weight : {10.0, 99.0}) {
    SCOPED_TRACE(weight);
    Flat();
    CInstance* t = Ready(900, 1080, true);
    Set(t, "weightGrams", weight);
    Set(t, "xspeed", 10);
    CInstance* b = game_.Create(Obj("objArenaBollard"), 960, 1080, "Instances");
    Obstacle(b, 99, 0.5);
    StepTop(t);
    if (weight < 99) {
      EXPECT_NEAR(Get(t, "xspeed"), -9.9 * 0.5, 1e-4);
      EXPECT_GE(Count("objSpark"), 24);
      EXPECT_LE(Count("objSpark"), 32);
    } else {
      EXPECT_NEAR(Get(t, "xspeed"), 9.9, 1e-9);
      EXPECT_EQ(Count("objSpark"), 0);
    }
    Clear();
  }
}

TEST_F(Top, APowerUpThatIsReadyStartsTheAbilities) {
  CInstance* t = Ready(900, 1080, true);
  Flat();
  Set(t, "xspeed", 10);
  CInstance* p = game_.Create(Obj("objPowerUp"), 960, 1080, "Instances");
  Set(p, "iFrames", 3);
  StepTop(t);
  EXPECT_EQ(Count("objPowerUp"), 1);  // still cooling: passed over
  Set(p, "iFrames", 0);
  const double cubes = Get(game_.Find("objAchievementController"), "cubesCollectedThisBattle");
  StepTop(t);
  EXPECT_EQ(Get(t, "timer_abilityGlow"), 180);
  EXPECT_EQ(G("FrameTimeMulti"), 0);
  game_.Step(1);
  EXPECT_EQ(Count("objPowerUp"), 0);
  EXPECT_EQ(Get(game_.Find("objAchievementController"), "cubesCollectedThisBattle"), cubes + 1);
}

TEST_F(Top, AnotherTopsShieldPushesTheTopOutAndKicksBoth) {
  Flat();
  CInstance* t = Ready(900, 1080, true);
  CInstance* owner = Ready(1010, 1080, false);
  Set(owner, "collideWithOpp", 0);
  CInstance* a = game_.Create(Obj("objBladeAura"), 1010, 1080, "Instances");
  Set(a, "target", Id(owner));
  Set(a, "image_xscale", 3);
  Set(a, "image_yscale", 3);
  Set(a, "shield", 1);
  StepTop(t);
  // Pushed 8 pixels away from the owner, then bounced off it with a kick of 10.
  EXPECT_NEAR(Get(t, "x"), 892, 1e-4);
  EXPECT_NEAR(Get(t, "yspeed"), 10, 1e-6);
  EXPECT_NEAR(Get(owner, "yspeed"), -10, 1e-6);
  // Its own shield pushes nothing.
  Set(a, "target", Id(t));
  const double x = Get(t, "x");
  StepTop(t);
  EXPECT_NEAR(Get(t, "x"), x + Get(t, "xspeed"), 1e-6);
}

// The top's never_zero of a plain number is worked out in line: it gives the
// script's value, kind and bits under every maths epsilon (the bounds and the
// sign test compare as scripts compare); what is no plain number is the
// script's call.
TEST_F(Top, NeverZeroInLineGivesTheScriptsValue) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  const double numbers[] = {0, -0.0, 0.5, -0.5, -1e-6, -2e-5, 1e-6, 1, -1, 1 - 5e-6, -1 + 5e-6, 0.99, -0.99,
                            1.00001, 2.5, -7, 1e300, -1e300, inf, -inf, nan};
  const double saved = g_MathEpsilon;
  for (double epsilon : {saved, 0.0, 0.25}) {
    g_MathEpsilon = epsilon;
    for (double x : numbers) {
      SCOPED_TRACE(testing::Message() << "never_zero(" << x << "), epsilon " << epsilon);
      kvl::Frame frame("test", nullptr, nullptr);
      const kvl::Value v(x);
      const kvl::Value inLine = kvl::battle::NeverZero(v);
      const kvl::Value script = kvl::Call(kvl_Script_never_zero, v);
      ASSERT_EQ(inLine.Kind(), script.Kind());
      EXPECT_EQ(std::memcmp(&inLine.v.val, &script.v.val, sizeof(double)), 0) << inLine.v.val << " " << script.v.val;
    }
  }
  g_MathEpsilon = saved;
  // A whole number of another kind goes to the script, which compares it as a number.
  kvl::Frame frame("test", nullptr, nullptr);
  kvl::Value whole;
  whole.v.v64 = 0, whole.v.flags = 0, whole.v.kind = VALUE_INT64;
  EXPECT_EQ(kvl::battle::NeverZero(whole).Real(), 1);
}

// The nearest opponent found on the tops' records (their places as fields,
// their burst and spin as the numbers their members hold) is the one found by
// the reads through their ids, which x's getter stood in for (it calls the
// linked one) turns the search to: the nearest other top not burst and not
// below 0 spin, the first found of two as near, the comparisons the runtime's
// (a burst within its epsilon of 1 counts as 1), whole numbers of another kind
// compared as numbers, and noone when none is left.
TGetVarRoutine g_linkedXGetter = nullptr;
bool XThroughAStandIn(CInstance* self, int32_t index, RValue* r) { return g_linkedXGetter(self, index, r); }

TEST_F(Top, TheNearestOpponentOnTheRecordsIsTheOneReadThroughTheIds) {
  Flat();
  enum Pick { kA, kB, kNone, kFirst };
  const struct {
    double ax, bx, aBursted, bBursted, aSpin, bSpin;
    bool aWhole;  // A's burst held as a 64-bit integer
    Pick nearest;
  } rows[] = {
      {700, 900, 0, 0, 50, 50, false, kA},    {700, 900, 1, 0, 50, 50, false, kB},
      {700, 900, 0, 0, -1, 50, false, kB},    {700, 900, 1, 2, 50, 50, false, kNone},
      {700, 300, 0, 0, 50, 50, false, kFirst}, {700, 900, 1, 0, 50, 50, true, kB},
      {700, 900, 0.999995, 0, 50, 50, false, kB}, {700, 900, 0.99, 0, 0, 50, false, kA},
      {900, 700, 0, 0, 50, -1e-6, false, kB}, {900, 700, 0, 0, 50, -1e-4, false, kA},
  };
  g_linkedXGetter = g_BuiltinVariables[kvlv_x.id].getter;
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.ax << " " << r.bx << " " << r.aBursted << " " << r.bBursted << " "
                                    << r.aSpin << " " << r.bSpin);
    int found[2];
    for (int checked = 0; checked < 2; ++checked) {
      CInstance* p = Ready(500, 500, true);
      CInstance* a = Ready(r.ax, 500, false);
      CInstance* b = Ready(r.bx, 500, false);
      Set(a, "bursted", r.aBursted);
      Set(b, "bursted", r.bBursted);
      Set(a, "spinSpeed", r.aSpin);
      Set(b, "spinSpeed", r.bSpin);
      if (r.aWhole) {
        Value whole;
        whole.v.v64 = static_cast<int64_t>(r.aBursted), whole.v.flags = 0, whole.v.kind = VALUE_INT64;
        game_.SetVar(a, "bursted", whole);
      }
      CInstance* first = nullptr;  // of A and B, the one the search meets first
      for (CInstance* t : game_.All(Obj("objBlade")))
        if (first == nullptr && (t == a || t == b)) first = t;
      if (checked)
        Variable_SetBuiltinAccessors(kvlv_x.id, &XThroughAStandIn, g_BuiltinVariables[kvlv_x.id].setter);
      StepTop(p);
      Variable_SetBuiltinAccessors(kvlv_x.id, g_linkedXGetter, g_BuiltinVariables[kvlv_x.id].setter);
      const double nearest = Get(p, "nearestOpp");
      found[checked] = nearest == Id(a) ? kA : nearest == Id(b) ? kB : nearest == -4 ? kNone : -1;
      if (r.nearest == kFirst) {
        EXPECT_EQ(nearest, Id(first));
      }
      Clear();
    }
    if (r.nearest != kFirst) {
      EXPECT_EQ(found[0], r.nearest);
    }
    EXPECT_EQ(found[0], found[1]);
  }
}

// A write on a held spark (the top's draw writes each spark it makes so) leaves
// what the write through the spark's id leaves: a built-in with a typed setter,
// one whose setter takes a reference (the sprite, with the size and sub-images
// it brings), a member, and each value read back with its kind and bits.
TEST_F(Top, AWriteOnAHeldSparkIsTheWriteThroughItsId) {
  const struct {
    const kvl::VarName& name;
    double value;
    const char* alsoRead;
  } rows[] = {{kvl::var::sprite_index, 273, "image_number"}, {kvl::var::sprite_index, 0, "sprite_width"},
              {kvl::var::sprite_index, -1, "bbox_right"},    {kvl::var::image_xscale, 0.75, "bbox_left"},
              {kvl::var::direction, 123.25, "hspeed"},       {kvl::var::shake, 3.5, "x"}};
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.name.symbol->name << " = " << r.value);
    CInstance* held = game_.Create(Obj("objSpark"), 500, 600, "Instances");
    CInstance* byId = game_.Create(Obj("objSpark"), 500, 600, "Instances");
    Set(held, "speed", 20);
    Set(byId, "speed", 20);
    {
      kvl::Frame frame("test", nullptr, nullptr);
      const kvl::Value heldId(Id(held)), byIdId(Id(byId));
      kvl::battle::SetBuiltinOn(kvl::battle::HeldInstance(heldId), heldId, r.name, kvl::Value(r.value));
      r.name.of(byIdId) = kvl::Value(r.value);
    }
    for (const char* v : {r.name.symbol->name, r.alsoRead}) {
      const Value a = game_.Var(held, v), b = game_.Var(byId, v);
      EXPECT_EQ(a.Kind(), b.Kind()) << v;
      EXPECT_EQ(std::memcmp(&a.v.val, &b.v.val, sizeof(double)), 0) << v << ": " << a.Describe() << " " << b.Describe();
    }
    game_.Call("instance_destroy", {Obj("objSpark")});
  }
}

}  // namespace
}  // namespace battle_test
