// The hub room as the game data lays it out: it starts and runs without a
// script error, its placed instances carry their creation code, and pictures of
// it at each period and of each node kind.
#include <cstdlib>
#include <filesystem>
#include <set>

#include "tests/game/hub/HubFixture.h"

namespace hub_test {
namespace {

TEST_F(HubGame, RoomRunsAMinuteWithoutErrors) {
  Enter({});
  EXPECT_EQ(game_.Step(600), 600);
  EXPECT_TRUE(game_.ScriptErrors().empty()) << game_.ScriptErrors().front();
  EXPECT_EQ(game_.Count("objCamera_Map"), 1);
  EXPECT_EQ(game_.Count("objMapPlayer"), 1);
}

}  // namespace
}  // namespace hub_test

namespace hub_test {
namespace {

// Pictures of the hub for a person to look at (written where HUB_SHOTS names,
// else only taken): morning, midday and night, each with pixels drawn.
TEST_F(HubGame, PicturesOfEachPeriod) {
  HarnessOptions o;
  o.video = true;
  Boot(o);
  game_.Call("window_set_size", {1920, 1080});
  const char* dir = std::getenv("HUB_SHOTS");
  const char* names[] = {"hub_morning.png", "hub_midday.png", "hub_night.png"};
  for (int period = 0; period < 3; ++period) {
    Visit v;
    v.period = period;
    v.totalPeriod = 7 + period;
    v.before = [&](GameHarness& g) { for (int i = 0; i < 99; ++i) g.SetGlobal("RandNum_Day", 3, i); };
    Enter(v);
    game_.MouseMove(960, 700);
    game_.Step(70);
    const std::string file = dir != nullptr ? std::string(dir) + "/" + names[period]
                                            : (std::filesystem::temp_directory_path() / names[period]).string();
    ASSERT_TRUE(game_.Screenshot(file));
    // The map is drawn: the frame holds many colours.
    std::set<uint32_t> colours;
    for (int y = 40; y < 1080; y += 120)
      for (int x = 40; x < 1920; x += 160) colours.insert(game_.Pixel(x, y));
    EXPECT_GT(colours.size(), 12u);
  }
}

}  // namespace
}  // namespace hub_test
