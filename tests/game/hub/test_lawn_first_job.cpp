// The first lawn job of a run pays: on day 2 of a first run (the node's first
// day), a top steered round the bowl for the job's ten seconds cuts patches,
// and the run's money grows by what the job's result plate says it paid.
#include <cmath>
#include <string>

#include "tests/game/hub/HubFixture.h"

namespace hub_test {
namespace {

TEST_F(HubGame, TheFirstLawnJobOfARunPaysWhatItsPlateSays) {
  HarnessOptions o;
  o.audio = false;
  Boot(o);
  game_.Call("window_set_size", {1920, 1080});
  game_.Step(2);
  Visit v;
  v.run = 1;
  v.day = 2;
  v.totalPeriod = 4;
  v.funds = 29;
  v.level = 2;
  // A new run's count of days grown, one more on its second morning.
  v.before = [](GameHarness& g) {
    g.SetGlobal("LawnCounter", 2);
    g.SetGlobal("Tutorial", 4);
  };
  Enter(v);
  game_.Step(30);
  CInstance* lawn = Find("objMAP_Lawnmowing");
  ASSERT_NE(lawn, nullptr) << "the lawn job stands on day 2 of a first run";
  UserEvent(lawn, 1);
  ASSERT_TRUE(game_.RunUntilRoom(kRmArena, 30));
  ASSERT_EQ(G("ActivityType"), 1);
  CInstance* control = Find("objFightControl");
  ASSERT_NE(control, nullptr);
  const double before = G("Funds") + G("AddToFunds");
  // The pointer swept round the bowl at a hand's pace, the top after it, until
  // the job's time is up.
  int frame = 0;
  ASSERT_TRUE(game_.RunUntil(
      [&] {
        const double a = frame++ * 0.05, r = 150 + 250 * std::fabs(std::sin(frame * 0.011));
        game_.MouseMove(static_cast<int>(960 + r * std::cos(a)), static_cast<int>(540 + r * std::sin(a)));
        return Var(control, "matchOver") == 1;
      },
      60 * 40));
  const double paid = Var(control, "lawnFunds");
  EXPECT_GT(G("CutGrass"), 10) << "patches cut";
  EXPECT_GT(paid, 0) << "of " << G("CutGrass") << " patches cut";
  game_.RecordTexts(true);
  game_.Step(120);
  bool plate = false;
  const std::string line = "+$" + std::to_string(static_cast<int>(std::lround(paid)));
  for (const auto& t : game_.Texts())
    if (t.frame == game_.Frame() && t.text.rfind(line + " ", 0) == 0) plate = true;
  EXPECT_TRUE(plate) << line << " on the result plate";
  EXPECT_NEAR(G("Funds") + G("AddToFunds") - before, paid, 0.01) << "the run's money grows by the job's pay";
}

}  // namespace
}  // namespace hub_test
