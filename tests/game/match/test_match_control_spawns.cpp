// What the match controller keeps going while a battle runs: the power-up cubes
// and Godzilla's visits, the hit shake, the shrinking arena, the second hint and
// the spin and grass loops.
#include <cmath>

#include "game/link/GameLink.h"
#include "tests/game/match/MatchFixture.h"

namespace match_test {
namespace {

class Spawns : public MatchGame {
 protected:
  // Both tops held (MatchGame::HoldTops); hints go when the test asks.
  void Hold() { HoldTops(dismissHints_); }
  bool dismissHints_ = false;
  void Run(int frames) {
    for (int i = 0; i < frames; ++i) {
      Hold();
      game_.Step(1);
    }
  }
};

// No cube while the tutorial is at 0; from 1 on one at the interval, near the
// centre early in a run; a cube lying in the bowl holds the timer; the second
// cube of the two-cubes modifier; none after the end.
TEST_F(Spawns, PowerUpCubes) {
  dismissHints_ = true;
  const struct {
    double tutorial, totalPeriod;
    bool twoCubes;
    int cubes;
  } rows[] = {{0, 0, false, 0}, {1, 0, false, 1}, {4, 0, true, 2}, {4, 30, false, 1}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.tutorial * 100 + r.totalPeriod + r.twoCubes);
    Visit v;
    v.tutorial = r.tutorial;
    v.totalPeriod = r.totalPeriod;
    v.powerupMax = 120;
    if (r.twoCubes) v.unlocks = {23};
    Enter(v);
    Launched();
    game_.Call("instance_destroy", {Obj("objHUD_TutorialText")});
    Set(control_, "timer_powerupSpawn", 10);
    Run(12);
    EXPECT_EQ(Count("objPowerUp"), r.cubes);
    if (r.cubes == 0) continue;
    EXPECT_DOUBLE_EQ(C("timer_powerupSpawn"), 120);
    CInstance* cube = game_.Find("objPowerUp");
    const double d = std::hypot(Var(cube, "x") - kBowlX, Var(cube, "y") - kBowlY);
    if (r.totalPeriod == 0 && !r.twoCubes) { EXPECT_LE(d, 1.0 + 1e-6); }
    if (r.totalPeriod > 0) { EXPECT_LE(d, 1200 / 2.5); }
    // Held while a cube lies in the bowl.
    Run(200);
    EXPECT_DOUBLE_EQ(C("timer_powerupSpawn"), 120);
    // Taken: the next interval counts.
    game_.Call("instance_destroy", {Obj("objPowerUp")});
    Run(60);
    EXPECT_NEAR(C("timer_powerupSpawn"), 60, 1.01);
    // After the end nothing more drops.
    Set(control_, "matchOver", 1);
    Set(control_, "timer_powerupSpawn", 1);
    Run(10);
    EXPECT_EQ(Count("objPowerUp"), 0);
  }
}

// Godzilla's first visit after 100 counted steps, under its modifier only.
TEST_F(Spawns, GodzillaVisits) {
  for (bool on : {false, true}) {
    SCOPED_TRACE(on);
    Visit v;
    if (on) v.unlocks = {15};
    Enter(v);
    Launched();
    EXPECT_EQ(C("godzillaActive"), on ? 1 : 0);
    Run(98);
    EXPECT_EQ(Count("objGodzilla"), 0);
    Run(4);
    EXPECT_EQ(Count("objGodzilla"), on ? 1 : 0);
    if (on) { EXPECT_DOUBLE_EQ(C("timer_godzillaSpawn"), 160); }
  }
}

// A hit the player's top wins (by the powers of the step before) kicks the
// camera against its travel, stops the game for 9 steps and turns the view at
// 4; a hit the opponent wins turns it at the full strength; with the setting
// off nothing happens.
TEST_F(Spawns, TheHitShake) {
  const struct {
    double setting, atk, oppAtk;
    int turns;
    double inactive, strength, kick;
  } rows[] = {
      {1, 10, 10, 1, 9, 4, 20 * 3.8},  // equal powers count as the player's
      {1, 3, 1, 1, 9, 4, 4 * 3.8},
      {1, 1, 8, 1, 0, 9, 0},
      {1, 30, 40, 1, 0, 20, 0},  // clamped at 20
      {0, 10, 1, 0, 0, 0, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.atk * 100 + r.oppAtk + r.setting * 1000);
    Enter({});
    Launched();
    game_.SetGlobal("Screenshake", r.setting);
    Run(2);
    game_.Call("instance_destroy", {Obj("objShake_Rotate")});
    CInstance* camera = game_.Find("objCameraArena");
    ASSERT_NE(camera, nullptr);
    Set(Player(), "realDirection", 0);  // travelling right: the kick goes left
    Set(control_, "atkPow", r.atk);
    Set(control_, "oppAtkPow", r.oppAtk);
    Set(control_, "shake", 1);
    const double cameraX = Var(camera, "x");
    game_.RecordCalls({"instance_create_depth"});
    game_.SetGlobal("Inactive", 0);
    Hold();
    kvl_Object_objFightControl_Step_0(control_, control_);
    EXPECT_EQ(Count("objShake_Rotate"), r.turns);
    EXPECT_DOUBLE_EQ(G("Inactive"), r.inactive);
    if (r.turns) {
      EXPECT_DOUBLE_EQ(Var(game_.Find("objShake_Rotate"), "shake"), r.strength);
      EXPECT_DOUBLE_EQ(C("shake"), 0);
    }
    EXPECT_NEAR(cameraX - Var(camera, "x"), r.kick, 1e-3);
    // The powers for the next step: speed plus weight of each top.
    if (r.setting > 0) {
      EXPECT_DOUBLE_EQ(C("atkPow"), Var(Player(), "currentSpd") + Var(Player(), "weightGrams"));
      EXPECT_DOUBLE_EQ(C("oppAtkPow"), Var(Opponent(), "currentSpd") + Var(Opponent(), "weightGrams"));
    }
  }
}

// The shrinking arena: a step off the size (a tenth below 10), the slope up by
// a hundredth of a step; held while the game is frozen.
TEST_F(Spawns, TheShrinkingArena) {
  const struct {
    double size, slope, size1, slope1;
  } rows[] = {{1200, 100, 1199, 100.01}, {5, 0.5, 4.5, 0.505}, {0.5, 1, 0.45, 1.01}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.size);
    Visit v;
    v.unlocks = {25};
    Enter(v);
    Launched();
    game_.SetGlobal("ArenaSize", r.size);
    game_.SetGlobal("ArenaSlope", r.slope);
    Hold();
    kvl_Object_objFightControl_Step_0(control_, control_);
    EXPECT_NEAR(G("ArenaSize"), r.size1, 1e-9);
    EXPECT_NEAR(G("ArenaSlope"), r.slope1, 1e-9);
    game_.SetGlobal("Inactive", 5);
    kvl_Object_objFightControl_Step_0(control_, control_);
    EXPECT_NEAR(G("ArenaSize"), r.size1, 1e-9);
  }
}

// The second hint whenever no cube lies in the bowl and no hint shows.
TEST_F(Spawns, TheSecondHint) {
  Visit v;
  v.tutorial = 2;
  v.powerupMax = 9999;
  Enter(v);
  Launched();
  Run(2);
  ASSERT_EQ(Count("objHUD_TutorialText"), 1);
  EXPECT_EQ(game_.Var(game_.Find("objHUD_TutorialText"), "text0").Text(), Loc("tut2"));
  Run(5);
  EXPECT_EQ(Count("objHUD_TutorialText"), 1);
  game_.Call("instance_destroy", {Obj("objHUD_TutorialText")});
  game_.Create(Obj("objPowerUp"), kBowlX, kBowlY, "Instances");
  Run(3);
  EXPECT_EQ(Count("objHUD_TutorialText"), 0);
}

// The spin loop starts at the launch while a top spins and stops once neither
// spins; the grass loop swells while the player's top touches a stack.
TEST_F(Spawns, TheSpinAndGrassLoops) {
  Visit v;
  v.gimmick = 6;
  Enter(v);
  game_.RecordCalls({"audio_play_sound", "audio_stop_sound", "audio_sound_gain"});
  int loops = 0;
  for (int f = 0; f < 260 && C("timer_startMatch") > 0; ++f) Run(1);
  for (const auto& c : game_.Calls())
    if (c.name == "audio_play_sound" && c.args[0].Real() == 47) {
      ++loops;
      EXPECT_TRUE(c.args[2].Real() > 0.5) << "looped";
    }
  EXPECT_EQ(loops, 1);
  EXPECT_TRUE(game_.Call("audio_is_playing", {47}).Real() > 0.5);
  // The grass: a stack under the player's top.
  game_.ClearCalls();
  CInstance* stack = game_.Create(Obj("objArenaGrassStack"), 100, 100, "Instances");
  ASSERT_NE(stack, nullptr);
  Set(stack, "x", Var(Player(), "x"));
  Set(stack, "y", Var(Player(), "y"));
  game_.SetGlobal("Inactive", 0);
  kvl_Object_objFightControl_Step_0(control_, control_);
  ASSERT_FALSE(game_.Calls().empty());
  const auto& swell = game_.Calls().back();
  EXPECT_EQ(swell.name, "audio_sound_gain");
  EXPECT_NEAR(swell.args[1].Real(), G("Volume_SFX") * 1.4, 1e-9);
  EXPECT_EQ(swell.args[2].Real(), 30);
  game_.Call("instance_destroy", {GameHarness::Id(stack)});
  for (CInstance* g : game_.All(Obj("objArenaGrassStack"))) game_.Call("instance_destroy", {GameHarness::Id(g)});
  game_.ClearCalls();
  kvl_Object_objFightControl_Step_0(control_, control_);
  EXPECT_NEAR(game_.Calls().back().args[1].Real(), G("Volume_SFX") * 0.25, 1e-9);
  // Neither top spins: the loop stops.
  Set(Player(), "spinSpeed", 0.5);
  Set(Opponent(), "spinSpeed", 0.5);
  Set(control_, "matchOver", 1);  // no result in the way
  game_.ClearCalls();
  kvl_Object_objFightControl_Step_0(control_, control_);
  bool stopped = false;
  for (const auto& c : game_.Calls())
    if (c.name == "audio_stop_sound" && c.args[0].Real() == 47) stopped = true;
  EXPECT_TRUE(stopped);
}

}  // namespace
}  // namespace match_test
