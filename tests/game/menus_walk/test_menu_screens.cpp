// Every page drawn (GL on the offscreen driver) in English and in Japanese:
// the first-start language page, the three logos, the main menu, the
// settings, the credits, the pause menu, the run's end and both cutscenes.
// SPD_SCREENSHOT_DIR keeps the pictures for a person.
#include <set>
#include <string>

#include "tests/game/menus/menus_fixture.h"

namespace menus_test {
namespace {

class MenuScreens : public MenusTest, public ::testing::WithParamInterface<int> {
 protected:
  HarnessOptions Options() const override {
    HarnessOptions o;
    o.video = true;
    return o;
  }
  // How many different colours a coarse grid of the frame holds.
  int Colours() {
    std::set<uint32_t> seen;
    for (int y = 0; y < h_.FrameHeight(); y += 90)
      for (int x = 0; x < h_.FrameWidth(); x += 90) seen.insert(h_.Pixel(x, y) & 0xF0F0F0);
    return static_cast<int>(seen.size());
  }
};

TEST_P(MenuScreens, EveryPageDrawsItsContent) {
  const int language = GetParam();
  const std::string tag = language == 0 ? "en" : "ja";
  h_.Call("SetLanguage", {language});
  Point(1500, 300);
  struct Page {
    int room;
    const char* name;
    int frames;
  } pages[] = {
      {rmLanguage, "language", 14},   {rmSplash1, "splash1", 14},     {rmSplash2, "splash2", 20},
      {rmSplash3, "splash3", 20},     {rmMainMenu, "mainmenu", 14},   {rmSettings, "settings", 14},
      {rmCredits, "credits", 14},     {rmPauseMenu, "pausemenu", 14}, {rmRunEnd, "runend", 14},
      {rmIntroCutscene, "intro", 14}, {rmEndingCutscene, "ending", 14},
  };
  for (const Page& p : pages) {
    Enter(p.room);
    h_.Step(p.frames);
    ASSERT_EQ(h_.Room(), p.room) << p.name;
    EXPECT_GT(Colours(), 2) << p.name << ": the page draws more than its background";
    Keep("menus_" + std::string(p.name) + "_" + tag);
  }
  // The settings page with the cursor on a button: the disc and the sub-box.
  Enter(rmSettings);
  h_.Step(10);
  Hover(h_.Find("objSETTINGS_VOL_MusicUp"));
  h_.Step(8);
  Keep("menus_settings_hover_" + tag);
}

INSTANTIATE_TEST_SUITE_P(Languages, MenuScreens, ::testing::Values(0, 7),
                         [](const ::testing::TestParamInfo<int>& i) { return i.param == 0 ? "English" : "Japanese"; });

}  // namespace
}  // namespace menus_test
