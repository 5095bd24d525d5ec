// The game walked as a player walks it, with nothing but input: from a fresh
// machine's first start (language page) through the splash logos, the main
// menu, the settings and credits, a new run with its intro, the hub, the pause
// menu, the run's end and its meta experience, to quitting; once with mouse and
// keyboard, once with the virtual gamepad alone. The rooms passed and the save
// file's values at the end are checked.
#include <cstdio>

#include "tests/game/e2e/Walker.h"

namespace e2e_test {
namespace {

struct Walk {
  bool pad;
};

class FullPath : public ::testing::TestWithParam<Walk> {
 protected:
  void TearDown() override {
    if (h_.Started()) h_.Stop();
    fs::remove_all(area_);
  }
  GameHarness h_;
  std::string area_ = Scratch(GetParam().pad ? "path_pad" : "path_mouse");
};

#define WALK(step) ASSERT_TRUE(step) << w.failure << "\n  rooms so far: " << RoomList(w.rooms)

TEST_P(FullPath, FromTheFirstStartThroughARunToQuitting) {
  const bool pad = GetParam().pad;
  HarnessOptions o;
  o.saveDir = area_;
  ASSERT_TRUE(h_.Start(o)) << h_.Error();
  h_.Call("window_set_size", {1920, 1080});
  Walker w(h_, pad);
  if (pad) {
    h_.PadConnect();
    w.Frame(2);
    w.PadButton(kPadA);  // the first press of A hands the cursor to the pad
  }
  w.Frame();
  ASSERT_EQ(h_.Room(), rmLanguage);
  // First start: the language chosen (French), then on.
  WALK(w.Press("objSETTINGS_ChangeLanguage"));
  EXPECT_EQ(h_.GlobalReal("Language"), 1);
  WALK(w.Press("objMENU_CloseInitLanguage"));
  WALK(w.Until(rmSplash2, 90));
  w.Frame(5);
  w.Confirm();  // the logos skipped
  WALK(w.Until(rmSplash3, 10));
  w.Frame(5);
  w.Confirm();
  WALK(w.Until(rmMainMenu, 10));
  w.Frame(12);
  // Settings: the screen shake off.
  WALK(w.Press("objMENU_OpenSettings"));
  WALK(w.Until(rmSettings, 10));
  w.Frame(12);
  WALK(w.Press("objSETTINGS_Screenshake"));
  EXPECT_EQ(h_.GlobalReal("Screenshake"), 0);
  WALK(w.Press("objMENU_CloseSettings"));
  WALK(w.Until(rmMainMenu, 10));
  w.Frame(12);
  WALK(w.Press("objMENU_OpenCredits"));
  WALK(w.Until(rmCredits, 10));
  w.Frame(60);
  WALK(w.Press("objMENU_CloseCredits"));
  WALK(w.Until(rmMainMenu, 10));
  w.Frame(12);
  // A new run: the intro's three slides, then the hub.
  WALK(w.Press("objMENU_NewGame"));
  WALK(w.Until(rmIntroCutscene, 10));
  for (int slide = 0; slide < 3; ++slide) w.HoldConfirm();
  WALK(w.Until(rmMap, 120));
  EXPECT_EQ(h_.GlobalReal("RunNumber"), 1);
  w.Frame(60);
  // The pause menu (Escape, or the pad's Start), its settings and back.
  if (pad) w.PadButton(kPadStart);
  else w.Key(kVkEscape);
  WALK(w.Until(rmPauseMenu, 10));
  w.Frame(12);
  WALK(w.Press("objMENU_CloseMiniMenu"));
  WALK(w.Until(rmMap, 10));
  w.Frame(60);  // Escape opens the pause menu from the 41st draw of the hub on
  if (pad) w.PadButton(kPadStart);
  else w.Key(kVkEscape);
  WALK(w.Until(rmPauseMenu, 10));
  w.Frame(12);
  WALK(w.Press("objMENU_EndRun"));
  WALK(w.Until(rmRunEnd, 10));
  w.Frame(30);
  // The run's end pays its meta experience out on the main menu; quit there.
  WALK(w.Press("objMENU_Restart"));
  WALK(w.Until(rmMainMenu, 10));
  ASSERT_TRUE(h_.RunUntil([&] { return h_.GlobalReal("MetaEXPAdd") == 0 && h_.GlobalReal("MetaEXP") > 0; }, 600));
  w.Frame(120);
  WALK(w.Press("objMENU_QuitGame"));
  w.Frame(2);
  EXPECT_TRUE(h_.GameEnded());
  EXPECT_EQ(h_.ExitCode(), 0);
  EXPECT_TRUE(h_.ScriptErrors().empty()) << h_.ScriptErrors().front();
  const std::vector<int> expected = {rmLanguage, rmSplash1,  rmSplash2,   rmSplash3,       rmMainMenu, rmSettings,
                                     rmMainMenu, rmCredits,  rmMainMenu,  rmIntroCutscene, rmMap,      rmPauseMenu,
                                     rmMap,      rmPauseMenu, rmRunEnd,        rmMainMenu};
  EXPECT_EQ(RoomList(w.rooms), RoomList(expected));
  h_.Stop();
  // What the save file kept: the choices and the run's count, not the run.
  const std::string text = ReadText(SavePath(area_));
  EXPECT_EQ(Saved(text, "global.Language"), 1);
  EXPECT_EQ(Saved(text, "global.Screenshake"), 0);
  EXPECT_EQ(Saved(text, "global.FirstBoot"), 0);
  EXPECT_EQ(Saved(text, "global.RunNumber"), 1);
  EXPECT_GT(Saved(text, "global.MetaEXP"), 0);
  EXPECT_EQ(Saved(text, "global.MetaLevel"), 1);
}

INSTANTIATE_TEST_SUITE_P(Hands, FullPath, ::testing::Values(Walk{false}, Walk{true}),
                         [](const auto& info) { return info.param.pad ? "Gamepad" : "MouseAndKeyboard"; });

}  // namespace
}  // namespace e2e_test
