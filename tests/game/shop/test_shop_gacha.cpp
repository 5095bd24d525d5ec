// The capsule reveal of a gacha pull: it freezes the hub while young, equips
// and flies the won part when its animation ends, and goes after about 80
// sixtieths of a second; a capsule whose animation outlasts it still hands the
// part over; a battle result popup stops its clock.
#include <algorithm>

#include "tests/game/shop/ShopFixture.h"

namespace shop_test {
namespace {

class Gacha : public ShopGame {
 protected:
  int SlotOf(int part) { return HasTag(part, 5) ? 0 : HasTag(part, 4) ? 1 : 2; }
  // A capsule made as the gacha node makes it, carrying catalogue place `part`.
  CInstance* Capsule(int part) {
    CInstance* c = game_.Create(game_.Object("objHUD_Gachaball"), 960, 476, "HUD");
    game_.SetVar(c, "part", Item(part));
    return c;
  }
};

TEST_F(Gacha, ThePullRevealsEquipsAndFliesItsPart) {
  Enter(100, 0);
  CInstance* node = Find("objMAP_Gacha");
  ASSERT_NE(node, nullptr);
  game_.SetGlobal("GachaUsed", Value::Bool(false));
  game_.SetVar(node, "used", 0);
  UserEvent(node, 3);
  const int part = Index(game_.Var(node, "part"));
  ASSERT_GE(part, 0);
  const int slot = SlotOf(part);
  ASSERT_NE(Equipped(slot), part);
  UserEvent(node, 1);
  ASSERT_EQ(game_.Count("objHUD_Gachaball"), 1);
  CInstance* capsule = Find("objHUD_Gachaball");
  EXPECT_EQ(Index(game_.Var(capsule, "part")), part);
  EXPECT_EQ(game_.Count("objMetaLevelFlash"), 1);
  game_.Step(3);
  EXPECT_EQ(G("Inactive"), 6);
  EXPECT_NE(Equipped(slot), part) << "only once the animation has ended";
  // The capsule rocks, then opens: the animation ends, and hands the part
  // over, some 48 steps in, with the capsule at its full size and before it
  // fades at 70.
  int frames = 0;
  while (game_.Count("objBladeGet") == 0 && frames < 80) frames += game_.Step(1);
  EXPECT_GT(frames, 36) << "the player sees the capsule before it opens";
  EXPECT_LT(frames, 60);
  EXPECT_EQ(Equipped(slot), part);
  EXPECT_NEAR(Var(capsule, "image_xscale"), 0.7, 0.01);
  EXPECT_LT(Var(capsule, "timer_destroy"), 70);
  CInstance* flyer = Find("objBladeGet");
  ASSERT_NE(flyer, nullptr);
  EXPECT_EQ(Var(flyer, "sprite_index"), Item(part).Member("sprite").Real());
  // The capsule holds its open frame and goes after about 80 steps.
  EXPECT_EQ(Var(capsule, "image_speed"), 0);
  game_.Step(12);
  EXPECT_EQ(game_.Count("objHUD_Gachaball"), 1);
  game_.Step(30);
  EXPECT_EQ(game_.Count("objHUD_Gachaball"), 0);
  game_.Step(60);
  EXPECT_EQ(game_.Count("objBladeGet"), 0) << "the flyer has gone into the preview";
  EXPECT_LT(G("Inactive"), 0.5);
}

// A capsule whose animation never ends within its life still equips the part
// that was paid for, with its flyer, as it goes.
TEST_F(Gacha, AnAnimationOutlastingTheCapsuleStillEquips) {
  Enter(100, 0);
  const std::vector<int> weights = WithTag(4);
  const int part = weights[3];
  CInstance* c = Capsule(part);
  game_.SetVar(c, "image_speed", 0);
  game_.Step(70);
  EXPECT_EQ(game_.Count("objBladeGet"), 0);
  EXPECT_NE(Equipped(1), part);
  game_.Step(15);
  EXPECT_EQ(game_.Count("objHUD_Gachaball"), 0);
  EXPECT_EQ(Equipped(1), part);
  EXPECT_EQ(game_.Count("objBladeGet"), 1);
}

// While a battle result popup exists the capsule's clock stands still (it
// keeps the hub frozen); after the lawn job the hub is not frozen by it.
TEST_F(Gacha, AResultPopupStopsTheClockAndTheLawnJobIsNotFrozen) {
  Enter(100, 0);
  CInstance* popup = game_.Create(game_.Object("objHUD_Win"), 0, 0, "HUD");
  CInstance* c = Capsule(WithTag(3)[2]);
  game_.Step(58);  // the popup itself lasts a second
  EXPECT_EQ(game_.Count("objHUD_Gachaball"), 1);
  EXPECT_EQ(Var(c, "timer_destroy"), 0);
  EXPECT_EQ(G("Inactive"), 6);
  EXPECT_EQ(Equipped(2), WithTag(3)[2]) << "the animation still hands the part over";
  game_.Call("instance_destroy", {game_.Var(popup, "id")});
  game_.Step(85);
  EXPECT_EQ(game_.Count("objHUD_Gachaball"), 0);
  game_.SetGlobal("ActivityType", 1);
  game_.SetGlobal("Inactive", 0);
  Capsule(WithTag(5)[1]);
  game_.Step(5);
  EXPECT_LT(G("Inactive"), 0.5);
}

// The capsule dims the hub down to the news bar's top: the bar's white line,
// dimmed with the rest, would no longer stand out from its dark bar. With the
// bar down (a page open) the dim reaches the window's foot.
TEST_F(Gacha, TheDimStopsAtTheNewsBar) {
  Enter(100, 0);
  game_.RecordCalls({"draw_rectangle_color"});
  for (double page : {0.0, 1.0}) {
    SCOPED_TRACE(page);
    Open(page);
    game_.Step(30);
    CInstance* c = Capsule(WithTag(4)[1]);
    game_.Step(2);
    game_.ClearCalls();
    game_.Step(1);
    const double bar = G("NewsBarY");
    if (page == 0) {
      EXPECT_GT(bar, 50) << "the bar is up on the free hub";
    } else {
      EXPECT_LT(bar, 1) << "and down under a page";
    }
    bool dimmed = false;
    for (const auto& call : game_.Calls()) {
      // The dim: across the whole width from the top, in the page's ink.
      if (call.frame != game_.Frame() || call.args.size() < 8 || call.args[0].Real() != 0 ||
          call.args[1].Real() != 0 || call.args[2].Real() != 1920 || call.args[4].Real() != 3421740)
        continue;
      dimmed = true;
      EXPECT_NEAR(call.args[3].Real(), 1080 - std::max(0.0, bar), 0.5) << "the dim's foot";
    }
    EXPECT_TRUE(dimmed);
    game_.Call("instance_destroy", {game_.Var(c, "id")});
    game_.Step(1);
  }
}

}  // namespace
}  // namespace shop_test
