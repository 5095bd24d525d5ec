// The gimmicks: grass stacks and lawn mowing, the stomp's timeline, power-ups
// and their pick-up, and the nuke that hits only its target.
#include <algorithm>

#include "tests/game/arena/ArenaFixture.h"

namespace arena_test {
namespace {

// Whether the achievement controller's record of the key is marked achieved.
int Achieved(const GameHarness& g, const std::string& key) {
  CInstance* controller = g.Find("objAchievementController");
  if (controller == nullptr) return -1;
  const Value records = g.Var(controller, "achievements");
  for (int i = 0; i < records.Length(); ++i)
    if (records[i].Member("steamApiKey").Text() == key) return records[i].Member("achieved").Real() > 0.5 ? 1 : 0;
  return -1;
}

class Gimmicks : public ArenaGame {
 protected:
  void SetUp() override {
    ArenaGame::SetUp();
    Clear();
  }
};

// A cut pays the player: experience flyers worth clamp(round(level / 4), 1, 999)
// on one roll in five, a coin on another, nothing on the rest; every cut counts.
TEST_F(Gimmicks, GrassPayout) {
  const struct {
    double level, amount;
  } rows[] = {{1, 1}, {2, 1}, {6, 2}, {10, 2}, {14, 4}, {5000, 999}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.level);
    game_.SetGlobal("PlayerLevel", r.level);
    game_.SetGlobal("AddToEXP", 0);
    game_.SetGlobal("AddToFunds", 0);
    game_.SetGlobal("CutGrass", 0);
    game_.SetGlobal("SpawnedGrass", 99999);
    const int cuts = 40;
    for (int i = 0; i < cuts; ++i) {
      CInstance* g = Make("objArenaGrassStack", 300 + i * 30, 400);
      EXPECT_GE(Get(g, "hp"), 30);
      EXPECT_LE(Get(g, "hp"), 35);
      kvl_Object_objArenaGrassStack_Other_10(g, g);
    }
    const double exp = G("AddToEXP"), funds = G("AddToFunds");
    EXPECT_EQ(std::fmod(exp, r.amount), 0);
    EXPECT_GT(exp, 0);
    EXPECT_GT(funds, 0);
    EXPECT_LT(exp / r.amount + funds, cuts) << "some cuts pay nothing";
    EXPECT_EQ(Count("objEXP"), exp);
    EXPECT_EQ(Count("objCoin"), funds);
    EXPECT_EQ(G("CutGrass"), cuts);
    EXPECT_EQ(Achieved(game_, "GrassWinner"), 0) << "outside the lawn visit";
    game_.Call("instance_destroy", {Obj("objEXP")});
    game_.Call("instance_destroy", {Obj("objCoin")});
    game_.Call("instance_destroy", {Obj("objImpactEffect")});
    game_.Step(1);
  }
}

// Mowing costs the top spin and throws three clippings a step while the stack
// still stands; a frozen battle or a short frame throws none.
TEST_F(Gimmicks, MowingCostsSpinAndThrowsClippings) {
  CInstance* top = MakeTop(900, 1080, true);
  Pose(top, 50, 0.5, 100);
  CInstance* g = Make("objArenaGrassStack", 1300, 1080);
  kvl_Object_objArenaGrassStack_Collision_11(g, top);
  EXPECT_NEAR(Get(top, "spinSpeed"), 100 - 0.025, 1e-9);
  EXPECT_EQ(Count("objGrassClipping"), 3);
  EXPECT_GT(Get(g, "hp"), 0);
  game_.SetGlobal("Inactive", 2);
  kvl_Object_objArenaGrassStack_Collision_11(g, top);
  EXPECT_EQ(Count("objGrassClipping"), 3);
  // A clipping lives 40 frames: its scale runs out at 0.2 a frame.
  game_.SetGlobal("Inactive", 0);
  game_.Call("instance_destroy", {Id(top)});
  game_.Step(39);
  EXPECT_EQ(Count("objGrassClipping"), 3);
  game_.Step(2);
  EXPECT_EQ(Count("objGrassClipping"), 0);
}

// The lawn-mowing visit with autobattle: the stacks are spawned around the
// bowl by the controller, the player's top mows every one, each cut counts and
// the last completes the cut-all award once.
TEST_F(Gimmicks, LawnMowingWithAutobattle) {
  ArenaSetup s;
  s.activity = 1;
  s.autobattle = true;
  s.arenaSlope = 1;
  s.friction = 2;
  Boot({}, s);
  Clear();
  EXPECT_EQ(Count("objLawnExitSign"), 0) << "made at the room start before the visit was set";
  CInstance* control = game_.Find("objFightControl");
  const int stacks = 6;
  game_.SetGlobal("SpawnedGrass", stacks);
  game_.SetGlobal("CutGrass", 0);
  game_.Call("spawn_circle_filled", {Obj("objArenaGrassStack"), kCentreX, kCentreY, 1280 / 2.15 / 2, stacks}, control);
  ASSERT_EQ(Count("objArenaGrassStack"), stacks);
  CInstance* top = MakeTop(kCentreX - 500, kCentreY, true);
  Controller(top, {});
  Set(top, "spinSpeed", 5000);
  Set(top, "topSpin", 5000);
  const bool done = game_.RunUntil([&] { return Count("objArenaGrassStack") == 0; }, 60 * 60);
  EXPECT_TRUE(done) << Count("objArenaGrassStack") << " stacks left";
  EXPECT_EQ(G("CutGrass"), stacks);
  EXPECT_EQ(Achieved(game_, "GrassWinner"), 1);
}

// A stack made too close to a top removes itself and is not counted: the
// visit's other stacks still reach the cut-all award.
TEST_F(Gimmicks, AStackRemovedAtCreationLeavesTheAwardReachable) {
  game_.SetGlobal("ActivityType", 1);
  CInstance* top = MakeTop(900, 1080, true);
  game_.SetGlobal("SpawnedGrass", 3);
  game_.SetGlobal("CutGrass", 0);
  Make("objArenaGrassStack", 920, 1080);
  CInstance* a = Make("objArenaGrassStack", 300, 300);
  CInstance* b = Make("objArenaGrassStack", 1600, 300);
  game_.Step(1);
  EXPECT_EQ(Count("objArenaGrassStack"), 2);
  EXPECT_EQ(G("SpawnedGrass"), 2);
  kvl_Object_objArenaGrassStack_Other_10(a, a);
  EXPECT_EQ(Achieved(game_, "GrassWinner"), 0);
  kvl_Object_objArenaGrassStack_Other_10(b, b);
  EXPECT_EQ(Achieved(game_, "GrassWinner"), 1);
  // Outside the visit the count is not kept: a removed stack changes nothing.
  game_.SetGlobal("SpawnedGrass", 99999);
  Make("objArenaGrassStack", 910, 1080);
  EXPECT_EQ(G("SpawnedGrass"), 99999);
  (void)top;
}

// The stomp: 120 frames of growing shadow, the landing (shake, 32 chips, the
// crash), 15 frames of danger, then gone; its paw comes down and leaves 60
// frames after it started. A freeze holds the build-up only.
TEST_F(Gimmicks, StompTimeline) {
  CInstance* st = Make("objGodzilla", 900, 1200);
  ASSERT_EQ(Count("objDogPaw"), 1);
  CInstance* paw = game_.Find("objDogPaw");
  EXPECT_DOUBLE_EQ(Get(paw, "y"), 0);
  EXPECT_NEAR(Get(paw, "travTime"), 80, 1e-9);
  EXPECT_EQ(Get(paw, "image_xscale") < 0, Get(st, "image_angle") == -20);
  game_.Step(60);
  EXPECT_NEAR(Get(st, "image_xscale"), 0.9, 1e-5);
  EXPECT_NEAR(Get(st, "image_alpha"), 0.2, 1e-5);
  // Frozen frames hold the build-up (the game controller counts the freeze
  // down within the same frames, so ten set give nine or ten).
  const int64_t start = game_.Frame() - 60;
  game_.SetGlobal("Inactive", 10);
  ASSERT_TRUE(game_.RunUntil([&] { return Get(st, "stomped") == 1; }, 200));
  EXPECT_GE(game_.Frame() - start, 129);
  EXPECT_LE(game_.Frame() - start, 130);
  EXPECT_EQ(Count("objDebris"), 32);
  EXPECT_DOUBLE_EQ(Get(st, "image_xscale"), 2);
  EXPECT_NEAR(Get(st, "image_alpha"), 0.9, 1e-6);
  EXPECT_EQ(Count("objShake_Rotate"), 1);
  // Fifteen frames of danger counting the landing frame.
  game_.Step(13);
  EXPECT_EQ(Count("objGodzilla"), 1);
  game_.Step(1);
  EXPECT_EQ(Count("objGodzilla"), 0);
  // The paw reached the stomp's height and leaves upwards 60 frames after it
  // started down, then hovers at the top edge.
  EXPECT_NEAR(Get(paw, "y"), 1200, 80);
  game_.Step(44);
  EXPECT_DOUBLE_EQ(Get(paw, "stomped"), 1);
  game_.Step(1);
  EXPECT_DOUBLE_EQ(Get(paw, "stomped"), 2);
  game_.Step(30);
  EXPECT_LE(Get(paw, "y"), 60);
  // A new stomp replaces the old paw.
  Make("objGodzilla", 500, 900);
  EXPECT_EQ(Count("objDogPaw"), 1);
}

// With the screen shake off the stomp's landing and a bomb's blast still play
// out: the shake each creates removes itself at once, and neither sets its
// strength on it afterwards.
TEST_F(Gimmicks, StompAndBlastWithTheScreenShakeOff) {
  game_.SetGlobal("Screenshake", 0);
  CInstance* st = Make("objGodzilla", 900, 1200);
  ASSERT_TRUE(game_.RunUntil([&] { return Get(st, "stomped") == 1; }, 200));
  EXPECT_EQ(Count("objDebris"), 32);
  CInstance* bomb = Make("objArenaBomb", 600, 600);
  game_.SetGlobal("Inactive", 0);
  kvl_Object_objArenaBomb_Other_10(bomb, bomb);
  EXPECT_EQ(Count("objImpactEffect"), 1);
  EXPECT_EQ(Count("objShake_Rotate"), 0);
  EXPECT_TRUE(game_.ScriptErrors().empty()) << game_.ScriptErrors().front();
}

// A power-up cannot be taken during its first 60 steps; then the top that runs
// into it collects it and starts its abilities.
TEST_F(Gimmicks, PowerUpPickup) {
  CInstance* top = MakeTop(900, 1080, true);
  Controller(top, {});
  CInstance* p = Make("objPowerUp", 900, 1080);
  EXPECT_EQ(Count("objShadow_Circle_Blade"), 2) << "the top's and the cube's";
  EXPECT_DOUBLE_EQ(Get(p, "iFrames"), 60);
  game_.Step(58);
  EXPECT_EQ(Count("objPowerUp"), 1);
  EXPECT_NEAR(Get(p, "iFrames"), 2, 1e-6);
  // It has started to fade in (4 steps before it can be taken).
  EXPECT_GT(Get(p, "image_alpha"), 0.1);
  Set(top, "x", 900);
  Set(top, "y", 1080);
  const bool taken = game_.RunUntil([&] { return Count("objPowerUp") == 0; }, 10);
  EXPECT_TRUE(taken);
  EXPECT_GE(game_.Frame(), 60);
}

// Only the first power-up's tutorial shows the hint, while Tutorial is 1.
TEST_F(Gimmicks, PowerUpTutorialHint) {
  game_.SetGlobal("Tutorial", 1);
  Make("objPowerUp", 600, 600);
  EXPECT_EQ(Count("objHUD_TutorialText"), 1);
  game_.SetGlobal("Tutorial", 2);
  Make("objPowerUp", 800, 600);
  EXPECT_EQ(Count("objHUD_TutorialText"), 1);
}

// A nuke zeroes the spin of its target only; an opponent's knock-out by it
// completes the award, the player's does not.
TEST_F(Gimmicks, NukeHitsOnlyItsTarget) {
  CInstance* player = MakeTop(960, 1080, true);
  CInstance* opp = MakeTop(960, 1080, false);
  Pose(player, 50, 1, 80);
  Pose(opp, 50, 1, 90);
  CInstance* nuke = Make("objNuke", 960, 1080);
  EXPECT_DOUBLE_EQ(Get(nuke, "image_xscale"), 3);
  Set(nuke, "target", Id(player));
  kvl_Object_objNuke_Collision_11(nuke, opp);
  kvl_Object_objNuke_Collision_11(nuke, player);
  EXPECT_DOUBLE_EQ(Get(opp, "spinSpeed"), 90);
  EXPECT_DOUBLE_EQ(Get(player, "spinSpeed"), 0);
  EXPECT_EQ(Achieved(game_, "Nuke"), 0);
  Set(nuke, "target", Id(opp));
  kvl_Object_objNuke_Collision_11(nuke, player);
  Set(player, "spinSpeed", 70);
  kvl_Object_objNuke_Collision_11(nuke, player);
  EXPECT_DOUBLE_EQ(Get(player, "spinSpeed"), 70);
  kvl_Object_objNuke_Collision_11(nuke, opp);
  kvl_Object_objNuke_Collision_11(nuke, opp);
  EXPECT_DOUBLE_EQ(Get(opp, "spinSpeed"), 0);
  EXPECT_EQ(Achieved(game_, "Nuke"), 1);
  // A blast whose target is gone harms nobody; the blast ends with its animation.
  Set(nuke, "target", 123456);
  Set(player, "spinSpeed", 60);
  kvl_Object_objNuke_Collision_11(nuke, player);
  EXPECT_DOUBLE_EQ(Get(player, "spinSpeed"), 60);
  // Its animation's end removes it (the event the runner sends when the
  // animation passes its last frame).
  kvl_Object_objNuke_Other_7(nuke, nuke);
  game_.Step(1);
  EXPECT_EQ(Count("objNuke"), 0);
  // A bomb's blast is larger in the bomb arena.
  game_.SetGlobal("ArenaGimmick", 2);
  EXPECT_NEAR(Get(Make("objNukeNoDamage", 300, 300), "image_xscale"), 2.25, 1e-6);
  game_.SetGlobal("ArenaGimmick", 0);
  EXPECT_NEAR(Get(Make("objNukeNoDamage", 300, 300), "image_xscale"), 1.8, 1e-6);
}

}  // namespace
}  // namespace arena_test

namespace arena_test {
namespace {

// The main menu's poppers (made by the game controller at the room's start):
// a top run through them pops them, they grow back, and nothing fails.
TEST(MainMenuPoppers, PopAndGrowBack) {
  GameHarness game;
  HarnessOptions o;
  ASSERT_TRUE(game.Start(o)) << game.Error();
  ASSERT_TRUE(game.RunUntilRoom(kRmLanguage, 10));
  game.SetGlobal("MetaLevel", 2);
  game.Call("room_goto", {4});
  ASSERT_TRUE(game.RunUntilRoom(4, 10));
  game.Step(1);
  const int poppers = game.Count("objArenaPopper");
  EXPECT_GT(poppers, 0);
  EXPECT_LE(poppers, 40);
  // Burst them all at once, as a top's contact would.
  for (CInstance* p : game.All(game.Object("objArenaPopper"))) {
    game.SetVar(p, "hp", 0);
    game.SetVar(p, "damageFrames", 0);
  }
  game.Step(1);
  EXPECT_EQ(game.Count("objArenaPopper"), 0);
  EXPECT_EQ(game.Count("objArenaPopperPopped"), poppers);
  game.Step(215);
  EXPECT_EQ(game.Count("objArenaPopperPopped"), 0);
  EXPECT_EQ(game.Count("objArenaPopper"), poppers);
  EXPECT_TRUE(game.ScriptErrors().empty()) << game.ScriptErrors().front();
}

}  // namespace
}  // namespace arena_test
