// A new player on the hub, who knows only what the screen shows, plays a whole
// run from a first start (NewPlayer.h): each kind of node opened within ten
// seconds of game time of the last one, the battles fought from the screen, the
// finals entered and the run played on to its end, in two windows.
#include <cstdlib>
#include <string>

#include "tests/game/hub_e2e/NewPlayer.h"

namespace e2e_test {
namespace {

// A window, the turning arrow the player uses to look round (as a share of
// the width: the right one or the left one), and the run's seed.
struct Size {
  int w, h;
  double arrow;
  int seed;
};

class HubNewPlayer : public ::testing::TestWithParam<Size> {
 protected:
  void TearDown() override {
    if (h_.Started()) h_.Stop();
    fs::remove_all(area_);
  }
  GameHarness h_;
  std::string area_ = Scratch("hub_new_player");
};

TEST_P(HubNewPlayer, ReachesEveryKindOfNodeInTenSecondsAndPlaysARunThroughTheFinals) {
  HarnessOptions o;
  o.saveDir = area_;
  // The run does not hang on its seed (seeds 1 to 30 played through in both
  // windows): SPD_E2E_SEED plays another one.
  o.seed = std::getenv("SPD_E2E_SEED") != nullptr ? std::atoi(std::getenv("SPD_E2E_SEED")) : GetParam().seed;
  ASSERT_TRUE(h_.Start(o)) << h_.Error();
  h_.Call("window_set_size", {GetParam().w, GetParam().h});
  NewPlayer p(h_);
  p.arrow_ = GetParam().arrow;
  RunReport r;
  PlayARun(h_, p, &r);
  if (HasFatalFailure()) return;
  EXPECT_GT(r.finals, 0) << "the finals were never entered; day " << h_.GlobalReal("Time_Day");
  EXPECT_TRUE(r.Ended(h_)) << "the run is not over after " << r.battles << " battles";
  for (const char* kind : {"objMAP_Shop", "objMAP_Gacha", "objMAP_BuyLevel", "objMAP_Lawnmowing",
                           "objMAP_Meditation", "objMAP_BattleLevelCounter", "objMAP_BattleDayCounter",
                           "objMAP_BattleFinalBoss"})
    EXPECT_TRUE(r.took.count(kind)) << kind << " was never opened";
  EXPECT_TRUE(h_.ScriptErrors().empty()) << h_.ScriptErrors().front();
}

INSTANTIATE_TEST_SUITE_P(Windows, HubNewPlayer, ::testing::Values(Size{1920, 1080, 0.95, 3}, Size{1280, 720, 0.05, 10}),
                         [](const auto& info) { return std::to_string(info.param.w) + "x" + std::to_string(info.param.h); });

}  // namespace
}  // namespace e2e_test
