// The shrine's result plate: a visit that paid shows, for three seconds, the
// experience it gave and the money it took, in the chosen language; a visit
// that could not pay, or a page open over the hub, shows none.
#include <string>

#include "tests/game/hub/HubFixture.h"

namespace hub_test {
namespace {

TEST_F(HubGame, MeditationShowsWhatItGaveAndCost) {
  const struct {
    int language;
    double funds, menu;
    bool shown;
  } cases[] = {
      {0, 100, 0, true},   // English
      {3, 100, 0, true},   // German
      {7, 100, 0, true},   // Japanese
      {0, 2, 0, false},    // the cost of 5 unpaid: nothing happened, nothing to show
      {0, 100, 1, false},  // the shop's page open over the hub covers it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "language " << c.language << ", money " << c.funds << ", page " << c.menu);
    Visit v;
    v.level = 3;
    v.exp = 7;
    v.funds = c.funds;
    v.before = [](GameHarness& g) { g.SetGlobal("ShrineUsed", Value::Bool(false)); };
    Enter(v);
    game_.Call("SetLanguage", {c.language});
    game_.Step(2);
    CInstance* shrine = Find("objMAP_Meditation");
    ASSERT_NE(shrine, nullptr);
    game_.RecordTexts(true);
    UserEvent(shrine, 1);
    game_.SetGlobal("MenuNum", c.menu);
    game_.Step(30);
    const std::string gave = Loc("medResult");
    const std::string line = "+7 " + game_.Call("string_upper", {Value(Loc("exp"))}).Text() + "    -$5";
    auto drawn = [&](const std::string& text) {
      for (const auto& t : game_.Texts())
        if (t.frame == game_.Frame() && t.text == text && t.alpha > 0.5) return true;
      return false;
    };
    EXPECT_EQ(drawn(gave), c.shown) << gave;
    EXPECT_EQ(drawn(line), c.shown) << line;
    // Gone after its three seconds, and not back.
    game_.Step(170);
    EXPECT_FALSE(drawn(gave));
    EXPECT_FALSE(drawn(line));
    game_.ClearTexts();
    game_.RecordTexts(false);
    game_.SetGlobal("MenuNum", 0);
  }
}

}  // namespace
}  // namespace hub_test
