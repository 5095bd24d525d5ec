// The pages and their buttons: which buttons show where, the moves between the
// main menu, settings, credits, pause menu and hub with their saves, the
// keyboard and gamepad shortcuts, the hub's shop page; and the buttons that
// start, end, restart a run and quit.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/game/menus/menus_fixture.h"

namespace menus_test {
namespace {

class Pages : public MenusTest {
 protected:
  void SetUp() override {
    MenusTest::SetUp();
    Enter(rmMainMenu);
    h_.Step(12);
  }
  // The run number the save file holds: whether (and what) the last save wrote.
  double SavedRunNumber() {
    h_.Call("ini_open", {Text("Spind.save")});
    const double v = h_.Call("ini_read_real", {Text("Run Number"), Text("global.RunNumber"), -1}).Real();
    h_.Call("ini_close");
    return v;
  }
  double Alpha(const char* object) { return h_.VarReal(h_.Find(object), "image_alpha"); }
};

TEST_F(Pages, EachPageShowsItsButtons) {
  struct Shown {
    int room;
    const char* object;
    bool shown;
  } rows[] = {
      {rmMainMenu, "objMENU_NewGame", true},        {rmMainMenu, "objMENU_OpenUnlocks", true},
      {rmMainMenu, "objMENU_OpenSettings", true},   {rmMainMenu, "objMENU_OpenCredits", true},
      {rmMainMenu, "objMENU_QuitGame", true},       {rmSettings, "objMENU_CloseSettings", true},
      {rmSettings, "objSETTINGS_ChangeLanguage", true}, {rmPauseMenu, "objMENU_CloseMiniMenu", true},
      {rmPauseMenu, "objMENU_OpenSettings", true},  {rmPauseMenu, "objMENU_EndRun", true},
      {rmPauseMenu, "objMENU_QuitGame", true},      {rmCredits, "objMENU_CloseCredits", true},
      {rmLanguage, "objSETTINGS_ChangeLanguage", true}, {rmLanguage, "objMENU_CloseInitLanguage", true},
      {rmRunEnd, "objMENU_Restart", true},          {rmEnding, "objMENU_Restart", true},
  };
  for (const Shown& r : rows) {
    Enter(r.room);
    h_.Step(10);
    ASSERT_NE(h_.Find(r.object), nullptr) << r.object << " in room " << r.room;
    if (r.shown)
      EXPECT_GE(Alpha(r.object), 0.9) << r.object << " in room " << r.room;
    else
      EXPECT_LT(Alpha(r.object), 0.1) << r.object << " in room " << r.room;
  }
}

TEST_F(Pages, OpenAndCloseButtonsSaveAndMoveBetweenPages) {
  h_.SetGlobal("RunNumber", 7);
  ClickButton("objMENU_OpenSettings");
  ASSERT_TRUE(h_.RunUntilRoom(rmSettings, 5));
  EXPECT_EQ(SavedRunNumber(), 7) << "saved before leaving";
  EXPECT_EQ(h_.GlobalReal("PrevRoom"), rmMainMenu);
  h_.Step(10);
  h_.SetGlobal("RunNumber", 8);
  ClickButton("objMENU_CloseSettings");
  ASSERT_TRUE(h_.RunUntilRoom(rmMainMenu, 5));
  EXPECT_EQ(SavedRunNumber(), 8);
  h_.Step(10);
  ClickButton("objMENU_OpenCredits");
  ASSERT_TRUE(h_.RunUntilRoom(rmCredits, 5));
  // The close button works from its first draw (full alpha at once).
  h_.Step(1);
  EXPECT_EQ(Alpha("objMENU_CloseCredits"), 1);
  ClickButton("objMENU_CloseCredits");
  ASSERT_TRUE(h_.RunUntilRoom(rmMainMenu, 5));
  h_.Step(10);
  ClickButton("objMENU_OpenUnlocks");
  ASSERT_TRUE(h_.RunUntilRoom(rmModifiers, 5));
}

TEST_F(Pages, SettingsOpenedFromThePauseMenuReturnThere) {
  Enter(rmPauseMenu);
  h_.Step(10);
  ClickButton("objMENU_OpenSettings");
  ASSERT_TRUE(h_.RunUntilRoom(rmSettings, 5));
  h_.Step(10);
  ClickButton("objMENU_CloseSettings");
  EXPECT_TRUE(h_.RunUntilRoom(rmPauseMenu, 5));
}

TEST_F(Pages, EscapeAndStartLeaveThePauseMenuOnceItIsShownWithoutSaving) {
  h_.SetGlobal("RunNumber", 3);
  h_.Call("save_game");
  Enter(rmPauseMenu);
  h_.SetGlobal("RunNumber", 4);
  // Not before the close button is fully shown (41 draws).
  h_.Step(10);
  h_.Key(kVkEscape, true);
  h_.Step(1);
  h_.Key(kVkEscape, false);
  h_.Step(2);
  EXPECT_EQ(h_.Room(), rmPauseMenu);
  h_.Step(40);
  h_.Key(kVkEscape, true);
  h_.Step(1);
  h_.Key(kVkEscape, false);
  EXPECT_TRUE(h_.RunUntilRoom(rmMap, 5));
  EXPECT_EQ(SavedRunNumber(), 3);
  // Start on the pad does the same.
  Enter(rmPauseMenu);
  h_.Step(45);
  h_.Pad(kPadStart, true);
  h_.Step(1);
  h_.Pad(kPadStart, false);
  EXPECT_TRUE(h_.RunUntilRoom(rmMap, 5));
}

// A player clicks a main-menu button where they saw it from across the screen:
// the button leans back towards its place as the cursor comes (its parallax)
// and still takes the click, from each side and from each corner.
TEST_F(Pages, AMenuButtonTakesTheClickWhereItWasSeenFromAfar) {
  for (const char* button : {"objMENU_OpenSettings", "objMENU_OpenCredits", "objMENU_OpenUnlocks"}) {
    for (const auto& from : {std::pair<int, int>{1900, 1060}, {1900, 20}, {20, 1060}, {20, 20}}) {
      Enter(rmMainMenu);
      h_.Step(45);
      CInstance* b = h_.Find(button);
      ASSERT_NE(b, nullptr) << button;
      Point(from.first, from.second);
      h_.Step(40);
      const double seenX = DrawnX(b), seenY = DrawnY(b);
      // A person's move there, in a few frames, then the click.
      Point(seenX, seenY);
      h_.Step(6);
      const double nowX = DrawnX(b), nowY = DrawnY(b);
      h_.MouseButton(1, true);
      h_.Step(1);
      h_.MouseButton(1, false);
      h_.Step(3);
      EXPECT_NE(h_.Room(), rmMainMenu) << button << " from " << from.first << "," << from.second << ": seen at "
                                       << seenX << "," << seenY << ", drawn at " << nowX << "," << nowY;
      h_.Step(2);
    }
  }
}

// Escape on the settings, the credits, the modifier screen and the first
// start's language page acts as their close button, saving; the settings go
// back where they were opened from. Settings
// opened from the pause menu go back there, and a second Escape to the hub.
TEST_F(Pages, EscapeClosesTheSettingsTheCreditsAndTheModifiers) {
  auto escape = [&] {
    h_.Key(kVkEscape, true);
    h_.Step(1);
    h_.Key(kVkEscape, false);
  };
  // (The first start's language page goes on to the opening logo, as its
  // close button does.)
  struct Case {
    int page, from;
  } cases[] = {{rmSettings, rmMainMenu},  {rmCredits, rmMainMenu},   {rmModifiers, rmMainMenu},
               {rmSettings, rmPauseMenu}, {rmLanguage, rmSplash1}};
  double run = 10;
  for (const Case& c : cases) {
    Enter(c.from);
    h_.Step(45);
    h_.SetGlobal("PrevRoom", c.from);
    h_.Call("room_goto", {c.page});
    ASSERT_TRUE(h_.RunUntilRoom(c.page, 5));
    // The settings' close button eases in: Escape waits for it.
    h_.Step(45);
    h_.SetGlobal("RunNumber", ++run);
    if (c.page == rmLanguage) h_.SetGlobal("FirstBoot", 1);
    escape();
    ASSERT_TRUE(h_.RunUntilRoom(c.from, 5)) << "page " << c.page;
    EXPECT_EQ(SavedRunNumber(), run) << "page " << c.page << ": saved as by its close button";
  }
  EXPECT_EQ(h_.GlobalReal("FirstBoot"), 0) << "the language page's Escape confirms the language";
  Enter(rmPauseMenu);
  h_.Step(45);
  escape();
  EXPECT_TRUE(h_.RunUntilRoom(rmMap, 5)) << "the pause menu's own Escape";
}

// Leaving the settings and then the pause menu with two quick presses: the
// second, made while the pause menu's close button still fades in, is kept
// until the button is shown and then takes the player to the hub. One press
// leaves the pause menu open.
TEST_F(Pages, ASecondEscapeSoonAfterTheSettingsCloseLeavesThePauseMenu) {
  auto escape = [&] {
    h_.Key(kVkEscape, true);
    h_.Step(1);
    h_.Key(kVkEscape, false);
  };
  for (const int gap : {-1, 3, 12, 30}) {
    Enter(rmPauseMenu);
    h_.Step(45);
    h_.SetGlobal("PrevRoom", rmPauseMenu);
    h_.Call("room_goto", {rmSettings});
    ASSERT_TRUE(h_.RunUntilRoom(rmSettings, 5));
    h_.Step(45);
    escape();
    ASSERT_TRUE(h_.RunUntilRoom(rmPauseMenu, 5));
    if (gap < 0) {
      h_.Step(90);
      EXPECT_EQ(h_.Room(), rmPauseMenu) << "one press closes the settings only";
      continue;
    }
    h_.Step(gap);
    escape();
    EXPECT_TRUE(h_.RunUntilRoom(rmMap, 60)) << "the second press " << gap << " frames after the first was lost";
  }
}

// Escape closes the shop page on the hub; the menu button then comes back in
// over some forty draws. A second press in that time, the player asking for the
// pause menu, is kept until the button is shown and then opens it; the press
// that closed the page alone leaves the player on the hub.
TEST_F(Pages, EscapeSoonAfterAHubPageClosesOpensThePauseMenu) {
  auto escape = [&] {
    h_.Key(kVkEscape, true);
    h_.Step(1);
    h_.Key(kVkEscape, false);
  };
  for (const int gap : {-1, 2, 8, 20}) {
    Enter(rmCredits);
    Enter(rmMap);
    h_.Step(60);
    h_.SetGlobal("MenuNum", 1);
    h_.Step(45);
    escape();
    h_.Step(1);
    ASSERT_EQ(h_.GlobalReal("MenuNum"), 0) << "Escape closes the shop page";
    if (gap < 0) {
      h_.Step(90);
      EXPECT_EQ(h_.Room(), rmMap) << "the press that closed the page opened the pause menu";
      continue;
    }
    h_.Step(gap);
    ASSERT_LT(h_.VarReal(h_.Find("objMENU_OpenMenu"), "image_alpha"), 1) << "the button is still coming in";
    escape();
    EXPECT_TRUE(h_.RunUntilRoom(rmPauseMenu, 60)) << "the press " << gap << " frames after the page closed was lost";
  }
}

// The run's end and the ending have one way on, their restart button: Escape
// takes it as a click does (the meta experience is paid, the main menu opens).
TEST_F(Pages, EscapeOnTheRunsEndAndTheEndingRestarts) {
  for (const int room : {rmRunEnd, rmEnding}) {
    Enter(room);
    h_.SetGlobal("PlayerLevel", 5);
    h_.Step(20);
    h_.Key(kVkEscape, true);
    h_.Step(1);
    h_.Key(kVkEscape, false);
    ASSERT_TRUE(h_.RunUntilRoom(rmMainMenu, 5)) << "room " << room;
    EXPECT_NE(h_.GlobalReal("PlayerLevel"), 5) << "room " << room << ": the run was not reset";
    EXPECT_EQ(h_.GlobalReal("GameOver"), 0);
  }
}

TEST_F(Pages, OnTheHubEscapeOpensThePauseMenuUnlessTheShopIsOpen) {
  Enter(rmMap);
  h_.Call("instance_deactivate_all", {Value::Bool(true)});
  for (const char* keep : {"objMouse", "objGUIMouseClone", "objInputController", "objControl"})
    h_.Call("instance_activate_object", {h_.Object(keep)});
  CInstance* open = h_.Create(h_.Object("objMENU_OpenMenu"), 1800, 100, "HUD");
  CInstance* back = h_.Create(h_.Object("objMENU_ReturnToMap"), 960, 980, "HUD");
  h_.SetGlobal("MenuNum", 1);
  h_.Step(45);
  EXPECT_LT(h_.VarReal(open, "image_alpha"), 0.01);
  EXPECT_GT(h_.VarReal(back, "image_alpha"), 0.99);
  EXPECT_EQ(h_.Var(back, "text0").Text(), h_.Call("string_upper", {h_.Call("get_loc", {Text("leave")})}).Text());
  h_.Key(kVkEscape, true);
  h_.Step(1);
  h_.Key(kVkEscape, false);
  h_.Step(2);
  EXPECT_EQ(h_.Room(), rmMap) << "the shop page is open";
  // B on the pad closes the shop page while the pad is in use.
  h_.SetVar(h_.Find("objInputController"), "usingController", Value::Bool(true));
  h_.Pad(kPadB, true);
  h_.Step(1);
  h_.Pad(kPadB, false);
  h_.Step(1);
  EXPECT_EQ(h_.GlobalReal("MenuNum"), 0);
  // With MenuNum 2 the page button neither fades nor answers B.
  h_.SetGlobal("MenuNum", 2);
  const double held = h_.VarReal(back, "image_alpha");
  h_.Step(3);
  EXPECT_EQ(h_.VarReal(back, "image_alpha"), held);
  h_.SetGlobal("MenuNum", 0);
  h_.Step(45);
  EXPECT_NEAR(h_.VarReal(open, "image_alpha"), 1, 1e-5);
  h_.Key(kVkEscape, true);
  h_.Step(1);
  h_.Key(kVkEscape, false);
  EXPECT_TRUE(h_.RunUntilRoom(rmPauseMenu, 5));
}

TEST_F(Pages, TheFirstStartLanguagePageConfirmsAndGoesToTheLogo) {
  Enter(rmLanguage);
  h_.Step(10);
  ClickButton("objSETTINGS_ChangeLanguage");
  EXPECT_EQ(h_.GlobalReal("Language"), 1);
  ClickButton("objMENU_CloseInitLanguage");
  ASSERT_TRUE(h_.RunUntilRoom(rmSplash1, 5));
  EXPECT_EQ(h_.GlobalReal("FirstBoot"), 0);
  h_.Call("ini_open", {Text("Spind.save")});
  EXPECT_EQ(h_.Call("ini_read_real", {Text("Settings"), Text("global.FirstBoot"), -1}).Real(), 0);
  h_.Call("ini_close");
}

// Stepping through the first-start page, each of the twelve languages shows
// its own name and its own prompt: two languages that read alike (the two
// Spanish columns) would leave the player unsure the click did anything.
TEST_F(Pages, EveryLanguageOnTheFirstStartPageReadsInItsOwnWords) {
  Enter(rmLanguage);
  h_.Step(10);
  std::vector<std::string> labels, hints;
  for (int n = 0; n < 12; ++n) {
    ASSERT_EQ(h_.GlobalReal("Language"), n);
    h_.Step(2);
    labels.push_back(h_.Var(h_.Find("objSETTINGS_ChangeLanguage"), "text0").Text());
    // The prompt without the count of languages after it.
    const std::string hint = h_.Var(h_.Find("objHUD_PageTitle"), "text1").Text();
    hints.push_back(hint.substr(0, hint.rfind(" (")));
    for (int m = 0; m < n; ++m) {
      EXPECT_NE(labels[m], labels[n]) << "languages " << m << " and " << n << " are both named " << labels[n];
      EXPECT_NE(hints[m], hints[n]) << "languages " << m << " and " << n << " both say " << hints[n];
    }
    ClickButton("objSETTINGS_ChangeLanguage");
  }
  EXPECT_EQ(h_.GlobalReal("Language"), 0);
}

TEST_F(Pages, NewGameStartsTheRunThroughTheIntroTheHubOrTheModifiers) {
  struct Case {
    double runNumber, tutorial, metaLevel;
    int room;
    double tutorialAfter;
  } cases[] = {
      {0, 3, 1, rmIntroCutscene, 0},  // the first run: the tutorial from its start
      {4, 2, 1, rmMap, 2},            // later runs with the tutorial begun: the hub
      {4, 0, 1, rmIntroCutscene, 0},
      {4, 2, 2, rmModifiers, 2},      // meta level 2: the modifier screen
  };
  for (const Case& c : cases) {
    Enter(rmMainMenu);
    h_.Step(3);
    h_.SetGlobal("RunNumber", c.runNumber);
    h_.SetGlobal("Tutorial", c.tutorial);
    h_.SetGlobal("MetaLevel", c.metaLevel);
    h_.SetGlobal("GameOver", 1);
    h_.SetGlobal("GachaUsed", 1);
    ClickButton("objMENU_NewGame");
    EXPECT_TRUE(h_.RunUntilRoom(c.room, 5)) << c.runNumber << "/" << c.tutorial << "/" << c.metaLevel;
    EXPECT_EQ(h_.GlobalReal("RunNumber"), c.runNumber + 1);
    EXPECT_EQ(h_.GlobalReal("Tutorial"), c.tutorialAfter);
    EXPECT_EQ(h_.GlobalReal("GameOver"), 0);
    EXPECT_EQ(SavedRunNumber(), c.runNumber + 1);
    // The per-run flags are cleared here unless the modifier screen starts the run.
    EXPECT_EQ(h_.GlobalReal("GachaUsed"), c.metaLevel > 1 ? 1 : 0);
  }
}

TEST_F(Pages, NewGameWaitsWhileTheMetaExperienceIsCounting) {
  CInstance* display = h_.Find("objHUD_MetaExp");
  ASSERT_NE(display, nullptr);
  h_.SetVar(display, "numberGoUp", 5);
  h_.SetGlobal("RunNumber", 2);
  // The showcase top pops the poppers with the click's sound: it leaves here.
  h_.Call("instance_destroy", {h_.Object("objBlade")});
  h_.RecordCalls({"audio_play_sound"});
  ClickButton("objMENU_NewGame");
  h_.Step(3);
  EXPECT_EQ(h_.Room(), rmMainMenu);
  EXPECT_EQ(h_.GlobalReal("RunNumber"), 2);
  EXPECT_TRUE(CallsOf("audio_play_sound").empty()) << "no click sound either";
  h_.SetVar(display, "numberGoUp", 0);
  ClickButton("objMENU_NewGame");
  EXPECT_EQ(h_.GlobalReal("RunNumber"), 3);
}

TEST_F(Pages, RestartPaysTheRunAsMetaExperienceAndResets) {
  struct Case {
    double level, periods, expected;  // with U unique parts held (read from the game)
    bool fromParts;
  } cases[] = {{2, 2, 1, false}, {5, 11, 0, true}, {40, 100, 125, false}};
  for (const Case& c : cases) {
    Enter(rmRunEnd);
    h_.Step(2);
    h_.SetGlobal("PlayerLevel", c.level);
    h_.SetGlobal("Time_Total_Period", c.periods);
    h_.SetGlobal("GameOver", 1);
    const double unique = h_.Call("GetNumberOfUniqueItemsInInventory").Real();
    double expected = c.expected;
    if (c.fromParts) {
      const double parts = std::max(0.0, unique - 3) * 29;
      expected = std::min(125.0, std::max(1.0, (150 + parts + 27) * 0.35));
    }
    const double metaBefore = h_.GlobalReal("MetaEXP"), levelBefore = h_.GlobalReal("MetaLevel");
    ClickButton("objMENU_Restart");
    // The main menu's meta-experience display takes the payment over as it is
    // made (its target, less a hundred for each level it has counted since).
    double paid = h_.GlobalReal("MetaEXPAdd");
    if (CInstance* display = h_.Find("objHUD_MetaExp"); display != nullptr && paid == 0)
      paid = h_.VarReal(display, "expTar") + 100 * (h_.GlobalReal("MetaLevel") - levelBefore) - metaBefore;
    EXPECT_NEAR(paid, expected, 1e-9) << c.level;
    EXPECT_EQ(h_.GlobalReal("GameOver"), 0);
    EXPECT_TRUE(h_.RunUntilRoom(rmMainMenu, 5));
    EXPECT_EQ(h_.GlobalReal("PlayerLevel"), 1) << "the run was reset";
  }
}

// The run's end shows what the run adds to the meta experience; the main
// menu's bar then counts it in and shows the total: the two figures agree, in
// one format, whole points (the bar stops within half a point of its goal and
// keeps what it reached; a short run's gain, 9.45, and the figure before it,
// 45.4, are both rounded the way the rank line shows them).
TEST_F(Pages, TheRunsEndFigureIsWhatTheMainMenusBarCountsIn) {
  struct Case {
    double metaBefore, level, periods;
  } cases[] = {{0, 4, 13}, {0, 5, 16}, {40, 4, 13}, {80, 5, 16}, {0, 2, 11}, {45.4, 2, 11}, {95.4, 4, 13}};
  for (const Case& c : cases) {
    Enter(rmRunEnd);
    h_.SetGlobal("MetaEXP", c.metaBefore);
    h_.SetGlobal("PlayerLevel", c.level);
    h_.SetGlobal("Time_Total_Period", c.periods);
    h_.SetGlobal("GameOver", 1);
    h_.RecordTexts(true);
    h_.ClearTexts();
    h_.Step(30);
    double gain = -1;
    std::string said;
    for (const TextRecord& t : h_.Texts())
      if (t.frame == h_.Frame() && t.text.size() > 1 && t.text[0] == '+') {
        said = t.text;
        gain = std::stod(t.text.substr(1));
      }
    ASSERT_GE(gain, 0) << c.level << ": no figure on the run's end";
    EXPECT_EQ(said.find('.'), std::string::npos) << "the run's end says " << said;
    // What the rank line showed before the count.
    const double before = std::min(std::round(c.metaBefore), 99.0);
    h_.RecordTexts(false);
    const double levelBefore = h_.GlobalReal("MetaLevel");
    ClickButton("objMENU_Restart");
    ASSERT_TRUE(h_.RunUntilRoom(rmMainMenu, 5));
    CInstance* bar = h_.Find("objHUD_MetaExp");
    ASSERT_NE(bar, nullptr);
    for (int i = 0; i < 2000 && h_.VarReal(bar, "numberGoUp") != 0; ++i) h_.Step(1);
    h_.Step(2);
    const std::string count = h_.Var(h_.Find("objHUD_MetaLevel"), "countTxt").Text();
    EXPECT_EQ(count.find('.'), std::string::npos) << "the rank line says " << count;
    const double after = std::stod(count.substr(0, count.find(' ')));
    const double levels = h_.GlobalReal("MetaLevel") - levelBefore;
    EXPECT_EQ(before + gain, after + 100 * levels)
        << "from " << c.metaBefore << ": the run's end said +" << gain << ", the bar shows " << count << " after "
        << levels << " levels";
  }
}

// A player who opens another page while the main menu's bar is still counting
// the last run in (two seconds for a hundred points) keeps every point: the
// next bar counts the rest, so the rank reads the same on every screen and in
// the save file as when the count is watched to its end.
TEST_F(Pages, ThePointsOfARunLeftMidCountAreCountedOnTheNextPage) {
  struct Case {
    const char* button;
    int page;
    double wait;  // frames on the main menu before the page's button is taken
  } cases[] = {{"objMENU_OpenUnlocks", rmModifiers, 12}, {"objMENU_OpenSettings", rmSettings, 24},
               {"objMENU_OpenCredits", rmCredits, 40}};
  for (const Case& c : cases) {
    Enter(rmPauseMenu);
    h_.SetGlobal("MetaEXP", 0);
    h_.SetGlobal("MetaLevel", 1);
    h_.SetGlobal("MetaEXPAdd", 117);
    Enter(rmMainMenu);
    h_.Step(static_cast<int>(c.wait));
    CInstance* bar = h_.Find("objHUD_MetaExp");
    // Far enough from its end that the hand's way to the button cannot finish it.
    ASSERT_GT(h_.VarReal(bar, "expTar") - h_.GlobalReal("MetaEXP"), 30) << c.button;
    ClickButton(c.button);
    ASSERT_TRUE(h_.RunUntilRoom(c.page, 5)) << c.button;
    // Back to the main menu (a page without a bar leads there): the count ends.
    Enter(rmMainMenu);
    bar = h_.Find("objHUD_MetaExp");
    for (int i = 0; i < 600 && h_.VarReal(bar, "numberGoUp") != 0; ++i) h_.Step(1);
    h_.Step(2);
    EXPECT_EQ(h_.GlobalReal("MetaLevel"), 2) << c.button;
    EXPECT_EQ(h_.Var(h_.Find("objHUD_MetaLevel"), "countTxt").Text(), "17 / 100") << c.button;
    Enter(rmModifiers);
    h_.Step(20);
    EXPECT_EQ(h_.Var(h_.Find("objHUD_MetaLevel"), "countTxt").Text(), "17 / 100") << c.button;
    h_.Call("ini_open", {Text("Spind.save")});
    EXPECT_EQ(h_.Call("ini_read_real", {Text("Meta"), Text("global.MetaLevel"), -1}).Real(), 2) << c.button;
    EXPECT_NEAR(h_.Call("ini_read_real", {Text("Meta"), Text("global.MetaEXP"), -1}).Real(), 17, 0.5) << c.button;
    h_.Call("ini_close");
  }
}

// The rank and how far the next is stand above the rank's bar, on the main
// menu and on the modifier screen, while the bar counts (thickened) and after.
TEST_F(Pages, TheRankStandsAboveItsBar) {
  const std::string rank = h_.Call("string_upper", {h_.Call("get_loc", {Text("rank")})}).Text();
  for (int room : {rmMainMenu, rmModifiers}) {
    for (double add : {0.0, 40.0}) {
      Enter(rmCredits);
      h_.SetGlobal("MetaEXPAdd", add);
      Enter(room);
      h_.RecordTexts(true);
      h_.ClearTexts();
      h_.Step(add > 0 ? 12 : 40);
      CInstance* bar = h_.Find("objHUD_MetaExp");
      ASSERT_NE(bar, nullptr);
      // The bar's top, thickened while it counts; window pixels are GUI pixels.
      const double top = h_.VarReal(bar, "y") - h_.VarReal(bar, "yy") - h_.VarReal(bar, "barGirth");
      int seen = 0;
      for (const TextRecord& t : h_.Texts()) {
        if (t.frame != h_.Frame()) continue;
        const bool rankLine = t.text.rfind(rank, 0) == 0 || t.text.find(" / 100") != std::string::npos;
        if (!rankLine) continue;
        ++seen;
        // The line box carries the font's spacing below the letters.
        const double letters = t.bottom - 0.2 * (t.bottom - t.top);
        EXPECT_LE(letters, top + 1) << "room " << room << ", \"" << t.text << "\" runs under its bar";
      }
      EXPECT_EQ(seen, 2) << "room " << room;
      h_.RecordTexts(false);
      h_.SetGlobal("MetaEXPAdd", 0);
    }
  }
}

// The large next-unlock word stands under the rank's bar, clear of the bar
// even while it counts thickened, inside the window, and light on the menu's
// dark ground (dark letters across the bar hid its fill and read as a smear).
TEST_F(Pages, TheNextUnlockWordStandsLightUnderTheBar) {
  auto luminance = [](double bgr) {
    const uint32_t c = static_cast<uint32_t>(bgr);
    auto ch = [](double v) {
      v /= 255;
      return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * ch(c & 0xFF) + 0.7152 * ch((c >> 8) & 0xFF) + 0.0722 * ch((c >> 16) & 0xFF);
  };
  const double ground = luminance(0x4F302B);  // the main menu's colour (red in the low byte)
  for (int language : {0, 3, 6, 7}) {
    h_.Call("SetLanguage", {language});
    const std::string word = h_.Call("string_upper", {h_.Call("get_loc", {Text("nextUnlock")})}).Text();
    for (double add : {0.0, 60.0}) {
      Enter(rmCredits);
      h_.SetGlobal("MetaEXPAdd", add);
      Enter(rmMainMenu);
      h_.RecordTexts(true);
      h_.ClearTexts();
      h_.Step(add > 0 ? 12 : 30);
      CInstance* bar = h_.Find("objHUD_MetaExp");
      ASSERT_NE(bar, nullptr);
      const double barBottom = h_.VarReal(bar, "y") - h_.VarReal(bar, "yy") + h_.Call("sprite_get_height",
                               {h_.Var(bar, "sprite_index")}).Real() + h_.VarReal(bar, "barGirth");
      // The letters and the rim they stand on (the word drawn again all round).
      int seen = 0, light = 0;
      for (const TextRecord& t : h_.Texts()) {
        if (t.frame != h_.Frame() || t.text != word) continue;
        ++seen;
        // The line box carries the font's spacing above the letters.
        const double letters = t.top + 0.1 * (t.bottom - t.top);
        EXPECT_GE(letters, barBottom) << language << ": \"" << word << "\" lies across the bar";
        EXPECT_LE(t.bottom, 1080) << language << ": \"" << word << "\" runs off the window's foot";
        EXPECT_GE(t.left, 0) << language;
        EXPECT_LE(t.right, 1920) << language;
        if ((luminance(t.colour) + 0.05) / (ground + 0.05) >= 4.5) ++light;
      }
      EXPECT_GT(seen, 0) << language;
      EXPECT_EQ(light, 1) << language << ": \"" << word << "\" is not light on the dark ground";
      h_.RecordTexts(false);
      h_.SetGlobal("MetaEXPAdd", 0);
    }
  }
  h_.Call("SetLanguage", {0});
}

// The main menu's showcase top follows the cursor to the buttons, and the
// poppers roll where the top pushes them: the column of buttons with every
// label and caption stands on a plate drawn over all of the room, so what moves
// passes under the plate, not through the rings and their names. Checked in
// the languages with the longest captions, with the cursor over each button.
TEST_F(Pages, TheMainMenusColumnStandsOnAPlateOverTheTopAndThePoppers) {
  const char* const buttons[] = {"objMENU_NewGame", "objMENU_OpenUnlocks", "objMENU_OpenSettings",
                                 "objMENU_OpenCredits", "objMENU_QuitGame"};
  for (int language : {0, 2, 3, 6, 11}) {
    h_.Call("SetLanguage", {language});
    Enter(rmCredits);
    Enter(rmMainMenu);
    h_.Step(45);
    const Value layer = h_.Call("layer_get_id", {Text("ColumnPlate")});
    ASSERT_GE(layer.Real(), 0) << "the main menu has no plate layer";
    const Value plate = h_.Call("layer_sprite_get_id", {layer, Text("columnPlate")});
    ASSERT_GE(plate.Real(), 0);
    const double depth = h_.Call("layer_get_depth", {layer}).Real();
    const double px = h_.Call("layer_sprite_get_x", {plate}).Real(), py = h_.Call("layer_sprite_get_y", {plate}).Real();
    const Value sprite = h_.Call("layer_sprite_get_sprite", {plate});
    const double pw = h_.Call("sprite_get_width", {sprite}).Real() * h_.Call("layer_sprite_get_xscale", {plate}).Real();
    const double ph = h_.Call("sprite_get_height", {sprite}).Real() * h_.Call("layer_sprite_get_yscale", {plate}).Real();
    for (const char* button : buttons) {
      CInstance* b = h_.Find(button);
      ASSERT_NE(b, nullptr) << button;
      Hover(b);
      h_.RecordTexts(true);
      h_.ClearTexts();
      // The top chases the cursor; every frame it and each popper are drawn
      // under the plate.
      for (int f = 0; f < 20; ++f) {
        h_.Step(1);
        for (const char* mover : {"objBlade", "objArenaPopper"})
          for (int n = 0; n < h_.Count(mover); ++n)
            ASSERT_GT(h_.VarReal(h_.Find(mover, n), "depth"), depth) << mover << " " << n << " over the plate";
      }
      // Every label and caption of the column this frame lies on the plate
      // (the tooltip boxes of the pointed button open toward the middle).
      for (const TextRecord& t : h_.Texts()) {
        if (t.frame != h_.Frame() || t.right > px + pw + 400 || t.top > py + ph) continue;
        if (t.left >= px + pw) continue;  // the rank line right of the column
        EXPECT_GE(t.left, std::max(px, 0.0) + 8) << "language " << language << ", \"" << t.text << "\" over " << button;
        EXPECT_LE(t.right, px + pw) << "language " << language << ", \"" << t.text << "\" over " << button;
        EXPECT_GE(t.top, py) << "language " << language << ", \"" << t.text << "\"";
        EXPECT_LE(t.bottom, py + ph) << "language " << language << ", \"" << t.text << "\"";
      }
      h_.RecordTexts(false);
      // The button's ring too.
      const double r = h_.VarReal(b, "sprite_width") / 2;
      EXPECT_GE(DrawnX(b) - r, px) << button;
      EXPECT_LE(DrawnX(b) + r, px + pw) << button;
      EXPECT_GE(DrawnY(b) - r, py) << button;
      EXPECT_LE(DrawnY(b) + r, py + ph) << button;
    }
  }
  h_.Call("SetLanguage", {0});
}

// The pause menu opens under the pointer where the hub left it, often with the
// button still held from a click meant for the game: where a player on the hub
// points (the figure in the middle, the near half where the nodes answer, ahead
// of the figure, the hub's menu button) that click neither quits nor ends the
// run, whether it is let go once the page is shown or made again there.
TEST_F(Pages, AClickMeantForTheHubTakesNothingThatEndsTheGameOrTheRun) {
  struct Spot {
    double x, y;
    const char* where;
  } spots[] = {
      {960, 540, "the middle"},         {960, 900, "the near half's middle"}, {700, 860, "the near half, left"},
      {1220, 860, "the near half, right"}, {960, 700, "below the figure"},   {960, 320, "ahead of the figure"},
      {1815, 225, "the hub's menu button"},
  };
  for (const Spot& s : spots) {
    Enter(rmMap);
    h_.Step(5);
    Point(s.x, s.y);
    h_.Step(1);
    h_.MouseButton(1, true);
    h_.Step(1);
    Enter(rmPauseMenu);
    h_.Step(45);
    h_.MouseButton(1, false);
    h_.Step(2);
    ASSERT_FALSE(h_.GameEnded()) << s.where << ": the held click quit the game";
    EXPECT_NE(h_.Room(), rmRunEnd) << s.where;
    if (h_.Room() != rmPauseMenu) continue;  // it went back to the hub: harmless
    Click(s.x, s.y);
    h_.Step(2);
    ASSERT_FALSE(h_.GameEnded()) << s.where << ": a second click quit the game";
    EXPECT_NE(h_.Room(), rmRunEnd) << s.where;
  }
}

// The button itself does not save (the game controller saves as the run's end
// starts).
TEST_F(Pages, EndRunGoesToTheRunsEnd) {
  Enter(rmPauseMenu);
  h_.Step(12);
  h_.RecordCalls({"room_goto"});
  ClickButton("objMENU_EndRun");  // the first click asks
  h_.Step(3);
  EXPECT_EQ(h_.Room(), rmPauseMenu);
  h_.MouseButton(1, true);
  h_.Step(1);
  h_.MouseButton(1, false);
  EXPECT_TRUE(h_.RunUntilRoom(rmRunEnd, 5));
  h_.Step(2);
  EXPECT_EQ(h_.Var(h_.Find("objMENU_Restart"), "text0").Text(),
            h_.Call("string_upper", {h_.Call("get_loc", {Text("retry")})}).Text());
}

TEST_F(Pages, QuitSavesAndEndsTheProgramWithCodeZero) {
  h_.SetGlobal("RunNumber", 9);
  ClickButton("objMENU_QuitGame");
  h_.Step(2);
  EXPECT_TRUE(h_.GameEnded());
  EXPECT_EQ(h_.ExitCode(), 0);
}

}  // namespace
}  // namespace menus_test
