// The game walked as a player walks it, with nothing but input: from a fresh
// machine's first start (language page) through the splash logos, the main
// menu, the settings and credits, a new run with its intro, the hub, the pause
// menu, the run's end and its meta experience, to quitting; once with mouse and
// keyboard, once with the virtual gamepad alone. The rooms passed and the save
// file's values at the end are checked.
#include <algorithm>
#include <set>
#include <cstdio>
#include <cstdlib>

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
  WALK(w.ThroughTheLogos());  // the logos skipped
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
  WALK(w.Press("objMENU_EndRun"));  // the first click asks, the second ends the run
  w.Frame(2);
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

namespace e2e_test {
namespace {

// A returning player (meta level 12, the tutorial done) starts a run with a
// modifier chosen on the modifier screen, buys a part in the shop, plays battles from the hub's
// nodes until it has won one, lost one and seen a new day dawn, spends the
// winnings at the capsule machine, and ends the run. The run's modifier is Autobattle, so that the battles are fought by the
// tops' own steering and the seed decides them; the walk records each result.
class RunWithModifiers : public ::testing::TestWithParam<Walk> {
 protected:
  void TearDown() override {
    if (h_.Started()) h_.Stop();
    fs::remove_all(area_);
  }
  GameHarness h_;
  std::string area_ = Scratch(GetParam().pad ? "run_pad" : "run_mouse");
};

TEST_P(RunWithModifiers, BattlesFromTheHubToANewDayThenTheRunsEnd) {
  const bool pad = GetParam().pad;
  fs::create_directories(area_ + "/Spindrel");
  std::ofstream(area_ + "/Spindrel/Spind.save")
      << "[Run Number]\nglobal.RunNumber=4.000000\n[Settings]\nglobal.FirstBoot=0.000000\nglobal.Tutorial=4.000000\n"
         "[Meta]\nglobal.MetaLevel=12.000000\nglobal.MetaEXP=10.000000\n[Achievements]\nwonBattles=2.000000\n";
  HarnessOptions o;
  o.saveDir = area_;
  o.seed = std::getenv("SPD_E2E_RUN_SEED") != nullptr ? std::atoi(std::getenv("SPD_E2E_RUN_SEED")) : 1;
  ASSERT_TRUE(h_.Start(o)) << h_.Error();
  h_.Call("window_set_size", {1920, 1080});
  Walker w(h_, pad);
  if (pad) {
    h_.PadConnect();
    w.Frame(2);
    w.PadButton(kPadA);
  }
  w.Frame();
  WALK(w.ThroughTheLogos());
  WALK(w.Press("objMENU_NewGame"));
  WALK(w.Until(rmModifiers, 10));
  w.Frame(20);
  WALK(w.Press("objUNLOCK_Autobattle"));
  EXPECT_EQ(h_.GlobalReal("Unlock", 10), 1);
  WALK(w.Press("objUNLOCKS_NewGame"));
  WALK(w.Until(rmMap, 10));
  // The main menu's new-game button counted the run before the modifier
  // screen, whose start button counts it again (the run count rises by 2).
  EXPECT_EQ(h_.GlobalReal("RunNumber"), 6);
  w.Frame(60);
  // The shop (by mouse): opened from its node, a part bought with the run's
  // first money, left by its return button.
  if (!pad) {
    WALK(w.PressNode("objMAP_Shop"));
    EXPECT_EQ(h_.GlobalReal("MenuNum"), 1);
    w.Frame(50);
    const double purse = h_.GlobalReal("Funds") + h_.GlobalReal("AddToFunds");
    WALK(w.Press("objMENU_BuyPart", 1));
    w.Frame(20);
    EXPECT_LT(h_.GlobalReal("Funds") + h_.GlobalReal("AddToFunds"), purse) << "the part was paid for";
    WALK(w.Press("objMENU_ReturnToMap"));
    EXPECT_EQ(h_.GlobalReal("MenuNum"), 0);
    w.Frame(60);
  }
  // Battles until the day turns: a battle node pressed, the match watched to its
  // end and back on the hub.
  std::vector<int> results;
  const double day = h_.GlobalReal("Time_Day");
  auto played = [&](int who) { return std::count(results.begin(), results.end(), who) > 0; };
  for (int battle = 0; battle < 12 && !(played(1) && played(2) && h_.GlobalReal("Time_Day") > day); ++battle) {
    const char* node = nullptr;
    for (const char* n : {"objMAP_BattleLevelCounter", "objMAP_BattleDayCounter", "objMAP_BattleCriminal"})
      if (h_.Find(n) != nullptr && h_.VarReal(h_.Find(n), "used") == 0) {
        node = n;
        break;
      }
    ASSERT_NE(node, nullptr) << "no battle on the hub, battle " << battle;
    const double funds = h_.GlobalReal("Funds");
    WALK(w.PressNode(node));
    WALK(w.Until(rmArena, 30)) << " MenuNum " << h_.GlobalReal("MenuNum") << " Inactive " << h_.GlobalReal("Inactive");
    int winner = 0;
    w.Frame(2);
    // The modifier reaches the match: the player's top is steered by the
    // autobattle marker, not the cursor.
    CInstance* control = h_.Find("objFightControl");
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(h_.VarReal(control, "plaTar"), h_.Object("objAiAutobattle"));
    for (int f = 0; f < 60 * 120 && h_.Room() == rmArena; ++f) {
      if (CInstance* c = h_.Find("objFightControl")) winner = static_cast<int>(h_.VarReal(c, "winner"));
      w.Frame();
    }
    ASSERT_EQ(h_.Room(), rmMap) << "battle " << battle << " never ended";
    results.push_back(winner);
    w.Frame(90);
    std::printf("battle %d at %s: winner %d, funds %g -> %g\n", battle, node, winner, funds,
                h_.GlobalReal("Funds"));
    // A win pays, a loss costs the node's penalty.
    if (winner == 1) {
      EXPECT_GT(h_.GlobalReal("Funds"), funds) << "battle " << battle;
    } else if (winner == 2) {
      EXPECT_LT(h_.GlobalReal("Funds"), funds) << "battle " << battle;
    }
  }
  // Three battles a day: each moves the clock on one period.
  EXPECT_EQ(h_.GlobalReal("Time_Day"), day + static_cast<double>(results.size() / 3)) << "days";
  EXPECT_EQ(h_.GlobalReal("Time_Period"), static_cast<double>(results.size() % 3));
  EXPECT_TRUE(std::count(results.begin(), results.end(), 1) >= 1) << "no battle won";
  EXPECT_TRUE(std::count(results.begin(), results.end(), 2) >= 1) << "no battle lost";
  const int won = static_cast<int>(std::count(results.begin(), results.end(), 1));
  // The winnings spent at the capsule machine: a part not owned yet, paid for.
  w.Frame(60);
  const double before = h_.GlobalReal("Funds");
  WALK(w.PressNode("objMAP_Gacha"));
  w.Frame(60);
  EXPECT_EQ(h_.GlobalReal("GachaUsed"), 1);
  EXPECT_LT(h_.GlobalReal("Funds"), before);
  // The run ends from the pause menu; its meta experience is paid on the menu.
  w.Frame(60);
  if (pad) w.PadButton(kPadStart);
  else w.Key(kVkEscape);
  WALK(w.Until(rmPauseMenu, 10));
  w.Frame(12);
  WALK(w.Press("objMENU_EndRun"));  // the first click asks, the second ends the run
  w.Frame(2);
  WALK(w.Press("objMENU_EndRun"));
  WALK(w.Until(rmRunEnd, 10));
  w.Frame(30);
  WALK(w.Press("objMENU_Restart"));
  WALK(w.Until(rmMainMenu, 10));
  ASSERT_TRUE(h_.RunUntil([&] { return h_.GlobalReal("MetaEXPAdd") == 0; }, 900));
  w.Frame(120);
  WALK(w.Press("objMENU_QuitGame"));
  w.Frame(2);
  EXPECT_TRUE(h_.GameEnded());
  EXPECT_TRUE(h_.ScriptErrors().empty()) << h_.ScriptErrors().front();
  h_.Stop();
  const std::string text = ReadText(SavePath(area_));
  EXPECT_EQ(Saved(text, "global.RunNumber"), 6);
  EXPECT_EQ(Saved(text, "global.Unlock[10]"), 1);
  EXPECT_EQ(Saved(text, "wonBattles"), 2 + won);
  EXPECT_GT(Saved(text, "global.MetaEXP") + 100 * (Saved(text, "global.MetaLevel") - 12), 10);
}

INSTANTIATE_TEST_SUITE_P(Hands, RunWithModifiers, ::testing::Values(Walk{false}, Walk{true}),
                         [](const auto& info) { return info.param.pad ? "Gamepad" : "MouseAndKeyboard"; });

}  // namespace
}  // namespace e2e_test

namespace e2e_test {
namespace {

// How many different colours a coarse grid of the frame holds.
int Colours(GameHarness& h) {
  std::set<uint32_t> seen;
  for (int y = 0; y < h.FrameHeight(); y += 40)
    for (int x = 0; x < h.FrameWidth(); x += 40) seen.insert(h.Pixel(x, y) & 0xF0F0F0);
  return static_cast<int>(seen.size());
}

// The pictures of the README's "Playing" section, drawn by GL on the offscreen
// driver at 1280x720 along a player's way: the main menu, the hub, a battle.
// SPD_SCREENSHOT_DIR keeps them (docs/ holds the README's copies).
TEST(PlayingPictures, TheMainMenuTheHubAndABattle) {
  const std::string area = Scratch("pictures");
  fs::create_directories(area + "/Spindrel");
  std::ofstream(area + "/Spindrel/Spind.save")
      << "[Run Number]\nglobal.RunNumber=2.000000\n[Settings]\nglobal.FirstBoot=0.000000\nglobal.Tutorial=4.000000\n"
         "[Meta]\nglobal.MetaLevel=1.000000\nglobal.MetaEXP=40.000000\n";
  GameHarness h;
  HarnessOptions o;
  o.video = true;
  o.saveDir = area;
  o.seed = 6;
  ASSERT_TRUE(h.Start(o)) << h.Error();
  h.Call("window_set_size", {1280, 720});
  Walker w(h, false);
  auto keep = [&](const char* name) {
    EXPECT_GT(Colours(h), 12) << name << " looks empty";
    if (const char* dir = std::getenv("SPD_SCREENSHOT_DIR")) {
      EXPECT_TRUE(h.Screenshot(std::string(dir) + "/" + name + ".png"));
    }
  };
  ASSERT_TRUE(w.Until(rmMainMenu, 900));
  h.MouseMove(900, 250);
  w.Frame(90);
  keep("playing-main-menu");
  h.Call("scrStartNewGame");
  h.Call("room_goto", {rmMap});
  ASSERT_TRUE(w.Until(rmMap, 10));
  h.MouseMove(640, 420);
  w.Frame(150);
  keep("playing-hub");
  WALK(w.PressNode("objMAP_BattleLevelCounter"));
  ASSERT_TRUE(w.Until(rmArena, 30));
  h.MouseMove(700, 300);
  w.Frame(60 * 5);
  keep("playing-battle");
  EXPECT_TRUE(h.ScriptErrors().empty()) << h.ScriptErrors().front();
  h.Stop();
  fs::remove_all(area);
}

}  // namespace
}  // namespace e2e_test
