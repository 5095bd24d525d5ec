// What the paying and rewarding nodes say: the criminal battle's stake written
// as the money counter writes a loss, and the meditation plate's experience the
// same figure as the experience it added, even while earlier experience is
// still easing into the counter.
#include <algorithm>
#include <cmath>
#include <string>

#include "tests/game/hub/HubFixture.h"

namespace hub_test {
namespace {

TEST_F(HubGame, CriminalRiskReadsAsALossOfMoney) {
  Visit v;
  v.period = 2;
  v.before = [](GameHarness& g) { g.SetGlobal("Unlock", 1, 28); };
  Enter(v);
  const struct {
    double funds, doubleBets;
    const char* shown;
  } cases[] = {
      {44, 0, "-$44"},
      {57.5, 0, "-$58"},  // all of the money, rounded
      {9, 1, "-$18"},     // twice that with double bets
      {0, 0, "$0"},       // nothing to lose: no minus sign at all
  };
  for (int language : {0, 6, 7}) {
    game_.Call("SetLanguage", {language});
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << "language " << language << ", money " << c.funds);
      game_.SetGlobal("Funds", c.funds);
      game_.SetGlobal("Unlock", c.doubleBets, 11);
      CInstance* n = Find("objMAP_BattleCriminal");
      ASSERT_NE(n, nullptr);
      UserEvent(n, 0);
      EXPECT_EQ(Text(n, "text2"), Loc("risk") + ": " + c.shown);
      // The reward line keeps its own form.
      EXPECT_EQ(Text(n, "text1"), Loc("reward") + ": $" + std::to_string(static_cast<int>(Var(n, "payout"))));
    }
  }
  game_.SetGlobal("Unlock", 0, 11);
}

TEST_F(HubGame, MeditationPlateShowsTheExperienceItAdds) {
  // Experience that has eased in nearly to a whole number (the counter shows
  // the whole number; at level 5 the second is enough for a level), a whole
  // number, and less than one (the shrine gives at least 1).
  const double cases[] = {3.9999, 13.99, 7, 0.4};
  for (double exp : cases) {
    SCOPED_TRACE(testing::Message() << "experience " << exp);
    Visit v;
    v.level = 5;
    v.before = [exp](GameHarness& g) {
      g.SetGlobal("ShrineUsed", Value::Bool(false));
      // A little still to count in: the counter rounds only what has come in.
      g.SetGlobal("PlayerExp", exp);
      g.SetGlobal("AddToEXP", 0.0001);
    };
    Enter(v);
    game_.Call("SetLanguage", {0});
    game_.Step(2);
    CInstance* shrine = Find("objMAP_Meditation");
    ASSERT_NE(shrine, nullptr);
    game_.RecordTexts(true);
    const double before = G("AddToEXP") + G("PlayerExp");
    UserEvent(shrine, 1);
    const double added = G("AddToEXP") + G("PlayerExp") - before;
    EXPECT_NEAR(added, std::max(exp, 1.0), 1e-9);
    game_.Step(30);
    const std::string line = "+" + std::to_string(static_cast<int>(std::lround(added))) + " " +
                             game_.Call("string_upper", {Value(Loc("exp"))}).Text() + "    -$7";
    bool shown = false;
    for (const auto& t : game_.Texts()) shown = shown || (t.frame == game_.Frame() && t.text == line);
    EXPECT_TRUE(shown) << line;
    game_.RecordTexts(false);
  }
}


// The shrine's offering: its box said what it asks, and after the blessing
// says, under its sleeping state, what the blessing does, in every language;
// drawn in the box while the cursor is on it.
TEST_F(HubGame, ShrineSaysWhatItsBlessingDid) {
  Visit v;
  v.before = [](GameHarness& g) {
    g.SetGlobal("MonkUsed", Value::Bool(false));
    g.SetGlobal("Passive_PowerUpTimeDown", 1);
    for (int i = 0; i < 99; ++i) g.SetGlobal("RandNum_Day", 10, i);
  };
  Enter(v);
  CInstance* monk = Find("objMAP_Monk");
  ASSERT_NE(monk, nullptr);
  EXPECT_EQ(Text(monk, "text2"), Loc("node2Fairy"));
  UserEvent(monk, 1);
  EXPECT_DOUBLE_EQ(G("Passive_PowerUpTimeDown"), 2);
  for (int language = 0; language < 12; ++language) {
    SCOPED_TRACE(testing::Message() << "language " << language);
    game_.Call("SetLanguage", {language});
    UserEvent(monk, 0);
    EXPECT_EQ(Text(monk, "text1"), Loc("sleeping"));
    EXPECT_EQ(Text(monk, "text2"), Loc("blessedFairy"));
    EXPECT_NE(Loc("blessedFairy"), "blessedFairy");
  }
  // Under the cursor the box unfolds and draws the line.
  game_.Call("SetLanguage", {0});
  UserEvent(monk, 0);
  // The cursor in the near half of the view, where nodes are in play.
  game_.Call("window_set_size", {1920, 1080});
  game_.MouseMove(960, 800);
  game_.Step(90);
  CInstance* mouse = Find("objMouse");
  ASSERT_NE(mouse, nullptr);
  game_.SetVar(monk, "x", game_.Var(mouse, "x"));
  game_.SetVar(monk, "y", game_.Var(mouse, "y"));
  game_.RecordTexts(true);
  bool drawn = false;
  for (int i = 0; i < 60 && !drawn; ++i) {
    game_.Step(1);
    for (const auto& t : game_.Texts())
      drawn = drawn || (t.frame == game_.Frame() && t.text == Loc("blessedFairy") && t.alpha > 0.5);
  }
  EXPECT_TRUE(drawn) << "hover " << Var(monk, "hover") << ", alpha " << Var(monk, "image_alpha");
  game_.RecordTexts(false);
}

}  // namespace
}  // namespace hub_test
