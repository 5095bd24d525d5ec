// The shrine's box says what a visit gives before the player pays: the
// experience held is doubled, and at none held one point is given (the gain is
// the experience held, at least 1), in every language.
#include <string>

#include "tests/game/hub/HubFixture.h"

namespace hub_test {
namespace {

TEST_F(HubGame, MeditationsBoxStatesItsRule) {
  Visit v;
  v.level = 1;
  v.exp = 0;
  v.funds = 100;
  v.before = [](GameHarness& g) { g.SetGlobal("ShrineUsed", Value::Bool(false)); };
  Enter(v);
  for (int language = 0; language < 12; ++language) {
    SCOPED_TRACE(testing::Message() << "language " << language);
    game_.Call("SetLanguage", {language});
    CInstance* shrine = Find("objMAP_Meditation");
    ASSERT_NE(shrine, nullptr);
    UserEvent(shrine, 0);
    const std::string line = game_.Var(shrine, "text1").Text();
    // The doubling ("2" or the word) and the least it gives, one point.
    EXPECT_NE(line.find("1"), std::string::npos) << line;
    if (language == 0) {
      EXPECT_NE(line.find("Doubles"), std::string::npos) << line;
    }
    if (language == 7) {
      EXPECT_NE(line.find("2"), std::string::npos) << line;
    }
    EXPECT_EQ(Var(shrine, "gain"), 1) << "at no experience held, one point";
  }
}

}  // namespace
}  // namespace hub_test
