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
      const std::string line = Text(n, "text1");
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

}  // namespace
}  // namespace hub_test
