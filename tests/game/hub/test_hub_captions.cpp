// A lit node says what it is: the nodes without a title of their own (the
// coins on the ground, the finals before their day) are named above their ring
// by their first line, turned to every side, and the line gives way to the
// hovered box's as a title does.
#include <set>
#include <string>

#include "tests/game/hub/HubFixture.h"

namespace hub_test {
namespace {

TEST_F(HubGame, ANodeWithoutATitleIsNamedWhileItsRingIsLit) {
  Visit v;
  v.day = 3;
  v.before = [](GameHarness& g) {
    // Every coin lies on the ground this visit; the finals are two days off.
    for (int i = 0; i < 99; ++i) g.SetGlobal("RandNum_Day", 0, i);
    g.SetGlobal("BaseFinalsDay", 5);
    g.SetGlobal("FinalsDay", 5);
  };
  Enter(v);
  // One coin kept, so that the inner ring's captions do not all crowd each other.
  const std::vector<CInstance*> coins = game_.All(game_.Object("objMAP_FloorFunds"));
  ASSERT_GE(coins.size(), 2u);
  for (size_t i = 1; i < coins.size(); ++i) game_.Call("instance_destroy", {}, coins[i]);
  CInstance* finals = Find("objMAP_BattleFinalBoss");
  ASSERT_NE(finals, nullptr);
  ASSERT_EQ(Text(finals, "text0"), "");
  game_.Call("window_set_size", {1920, 1080});
  game_.RecordTexts(true);
  std::set<std::string> named;
  for (int angle = 0; angle < 360; angle += 30) {
    SCOPED_TRACE(testing::Message() << "turned " << angle);
    game_.SetGlobal("z", angle);
    game_.MouseMove(960, 230);
    game_.Step(90);
    for (CInstance* n : {coins[0], finals}) {
      const std::string kind = game_.Call("object_get_name", {game_.Var(n, "object_index")}).Text();
      if (Var(n, "active") != 1 || Var(n, "image_alpha") < 0.95 || Var(n, "hover") == 1) continue;
      // The coins by their first line, the finals by the name their title will have.
      const std::string line =
          n == finals ? game_.Call("string_upper", {Loc("node0LeagueBattle1")}).Text() : Text(n, "text1");
      ASSERT_NE(line, "") << kind;
      bool drawn = false;
      for (const TextRecord& t : game_.Texts())
        if (t.frame == game_.Frame() && t.text == line && t.alpha >= 0.5) drawn = true;
      // A caption may give way to a higher title it would touch, as titles do.
      if (!drawn && Var(n, "titleShown") == 0) continue;
      EXPECT_TRUE(drawn) << kind << " is lit but unnamed";
      named.insert(kind);
    }
  }
  EXPECT_EQ(named.size(), 2u) << "the coin and the finals were each named in some view";
}

// Hovered, the finals before their day keep their name over the countdown and
// the fee: a box of lines alone does not say what the node is.
TEST_F(HubGame, TheFinalsBeforeTheirDayAreNamedOverTheirCountdown) {
  Visit v;
  v.day = 3;
  v.before = [](GameHarness& g) {
    g.SetGlobal("BaseFinalsDay", 5);
    g.SetGlobal("FinalsDay", 5);
  };
  Enter(v);
  game_.Call("window_set_size", {1920, 1080});
  CInstance* finals = Find("objMAP_BattleFinalBoss");
  ASSERT_NE(finals, nullptr);
  ASSERT_EQ(Text(finals, "text0"), "");
  const std::string name = game_.Call("string_upper", {Loc("node0LeagueBattle1")}).Text();
  // The finals alone, under the cursor.
  for (CInstance* other : game_.All(game_.Object("objMAPNodeParent")))
    if (other != finals) game_.SetVar(other, "x", 100);
  CInstance* mouse = Find("objMouse");
  game_.MouseMove(960, 560);
  game_.RecordTexts(true);
  for (int f = 0; f < 120; ++f) {
    game_.SetVar(finals, "x", Var(mouse, "x"));
    game_.SetVar(finals, "y", Var(mouse, "y"));
    game_.ClearTexts();
    game_.Step(1);
  }
  ASSERT_EQ(Var(finals, "hover"), 1);
  bool named = false, countdown = false;
  for (const TextRecord& t : game_.Texts()) {
    if (t.frame != game_.Frame() || t.alpha < 0.5) continue;
    if (t.text == name) named = true;
    if (t.text == Text(finals, "text1")) countdown = true;
  }
  EXPECT_TRUE(countdown) << Text(finals, "text1");
  EXPECT_TRUE(named) << "the hovered finals say they are the " << name;
  game_.RecordTexts(false);
}

}  // namespace
}  // namespace hub_test
