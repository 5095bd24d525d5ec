// The scenery's own rules: a wall's shade by its facing against the light, the
// stacks' and statues' sorting, the trees' growth under photosynthesis, and the
// opponent figures' wander.
#include <cmath>

#include "tests/game/hub/HubFixture.h"

namespace hub_test {
namespace {

TEST_F(HubGame, WallsAreShadedByTheirFacingAgainstTheLight) {
  Enter({});
  game_.Call("window_set_size", {1920, 1080});
  game_.MouseMove(960, 540);
  game_.Step(2);
  CInstance* walker = Find("objMapPlayer");
  CInstance* wall = game_.Create(game_.Object("objMAP_Wall_Milkbar"), Var(walker, "x"), Var(walker, "y"), "Instances");
  ASSERT_NE(wall, nullptr);
  game_.RecordCalls({"gpu_set_fog"});
  const struct {
    double angleFromLight, shade;  // image_angle - ShadowAngle; expected shdA in thirds of ShadowAlpha
  } cases[] = {{90, 0}, {-90, 3}, {90 + 120, 2}, {90 + 60, 1}};
  // The fog is switched on once by each shaded wall of the town that the light
  // turns away; the test wall adds one or none.
  auto fogOn = [&] {
    int on = 0;
    for (const auto& call : game_.Calls())
      if (call.name == "gpu_set_fog" && call.args[0].Real() > 0.5) ++on;
    return on;
  };
  int town = -1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.angleFromLight);
    game_.SetGlobal("ShadowAngle", 30);
    game_.SetGlobal("ShadowAlpha", 0.3);
    game_.SetVar(wall, "image_angle", 30 + c.angleFromLight);
    game_.ClearCalls();
    game_.Step(1);
    EXPECT_NEAR(Var(wall, "shdA"), 0.1 * c.shade, 1e-9);
    // The overlay (fog on, then off) only beyond a third of the shadow's alpha.
    if (town < 0) town = fogOn();
    EXPECT_EQ(fogOn() - town, c.shade >= 2 ? 1 : 0);
  }
  // A wall that is never shaded leaves the fog alone.
  CInstance* fence = game_.Create(game_.Object("objMAP_Wall_Fence"), Var(walker, "x"), Var(walker, "y"), "Instances");
  game_.SetVar(fence, "image_angle", 30 - 90);
  game_.Call("instance_destroy", {GameHarness::Id(wall)});
  game_.ClearCalls();
  game_.Step(1);
  EXPECT_EQ(fogOn(), town);
}

TEST_F(HubGame, StacksStatuesAndXPiecesSortInFront) {
  Visit v;
  v.before = [](GameHarness& g) {
    g.SetGlobal("BaseFinalsDay", 3);
    g.SetGlobal("FinalsDay", 3);
  };
  Enter(v);
  game_.Step(2);
  const Value camera = game_.Call("view_get_camera", {0});
  auto plainDepth = [&](CInstance* i) {
    CInstance* probe = game_.Create(game_.Object("objMAPBillboardParent"), Var(i, "x"), Var(i, "y"), "Instances");
    game_.Call("set_depth_relative_to_view", {camera}, probe);
    const double d = Var(probe, "depth");
    game_.Call("instance_destroy", {GameHarness::Id(probe)});
    return d;
  };
  CInstance* jizo = Find("objJizo");
  ASSERT_NE(jizo, nullptr);
  game_.Call("set_depth_relative_to_view", {camera}, jizo);
  EXPECT_NEAR(Var(jizo, "depth"), plainDepth(jizo), 1e-6);  // the view's depth alone, before its Begin Step
  CInstance* stack = Find("objMAPStackPARENT");
  ASSERT_NE(stack, nullptr);
  game_.SetVar(stack, "z", 100);
  game_.SetVar(stack, "image_yscale", 2);
  game_.Step(1);
  // Compared with the view after the frame: the camera's step moves it a little
  // after the Begin Step sorted.
  EXPECT_NEAR(Var(stack, "depth"), plainDepth(stack) - 200, 5.0);
  EXPECT_NEAR(Var(jizo, "depth"), plainDepth(jizo) - 50, 5.0);
  CInstance* x = Find("objMAP_Wall_X");
  ASSERT_NE(x, nullptr);
  EXPECT_NEAR(Var(x, "depth"), plainDepth(x) - 100, 5.0);
}

TEST_F(HubGame, TreesGrowWithPhotosynthesis) {
  Visit v;
  v.totalPeriod = 7;
  v.before = [](GameHarness& g) { g.SetGlobal("Unlock", 1, 27); };
  Enter(v);
  CInstance* tree = Find("objMAP_Tree");
  ASSERT_NE(tree, nullptr);
  // Placed at 2.2: vertical + 7 / 7, horizontal + 7 / 18.
  EXPECT_NEAR(Var(tree, "image_yscale"), 2.2 + 1, 1e-6);
  EXPECT_NEAR(Var(tree, "image_xscale"), 2.2 + 7.0 / 18, 1e-6);
  const double sprite = Var(tree, "sprite_index");
  EXPECT_GE(sprite, 341);
  EXPECT_LE(sprite, 344);
}

TEST_F(HubGame, OpponentFiguresWanderNearTheirSpot) {
  Enter({});
  CInstance* npc = Find("objMAP_NPCParent");
  ASSERT_NE(npc, nullptr);
  const double ax = Var(npc, "anchX"), ay = Var(npc, "anchY");
  EXPECT_DOUBLE_EQ(Var(npc, "image_xscale"), 5);
  for (int i = 0; i < 400; ++i) {
    game_.Step(1);
    EXPECT_LE(std::fabs(Var(npc, "xTar") - ax), 128);
    EXPECT_LE(std::fabs(Var(npc, "yTar") - ay), 128);
    EXPECT_LE(Var(npc, "spd"), 6 + 1e-9);
    if (Var(npc, "image_speed") < 0.05) {
      EXPECT_DOUBLE_EQ(Var(npc, "image_index"), 0);
    }
  }
  // Far from its target, a sixteenth of the distance, at most 6 a frame.
  game_.SetVar(npc, "timer_move", 100);
  game_.SetVar(npc, "xTar", Var(npc, "x") + 400);
  game_.SetVar(npc, "yTar", Var(npc, "y"));
  game_.Step(1);
  EXPECT_DOUBLE_EQ(Var(npc, "spd"), 6);
}

}  // namespace
}  // namespace hub_test
