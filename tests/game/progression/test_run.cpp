// Starting a run: the modifier screen (its switches, episode cards, clear and
// start buttons), the chosen modifiers at the next room start, the day clock
// with its periods and the day's offer.
#include <string>
#include <vector>

#include "tests/game/progression/progression_fixture.h"

namespace progression_test {
namespace {

class Run : public ProgressionTest {
 protected:
  // The game past its language choice, with a meta level that unlocks every
  // modifier (saved: the screen's bar reloads it), on the modifier screen.
  void OpenModifiers(int metaLevel = 30) {
    Boot();
    if (!ButtonBaseReady()) GTEST_SKIP() << "the menu button base is not in this game yet";
    Set("FirstBoot", 0);
    Set("MetaLevel", metaLevel);
    h_.Call("save_game");
    h_.Call("window_set_size", {1920, 1080});
    h_.Step(1);
    Enter(rmModifiers);
    h_.Step(2);
  }
  CInstance* Card(int episode) {
    for (CInstance* c : h_.All(h_.Object("objMODIFIER_EpisodeParent")))
      if (h_.VarReal(c, "episodeNumber") == episode) return c;
    return nullptr;
  }
  std::vector<int> SwitchesOn() {
    std::vector<int> on;
    for (int i = 0; i < 99; ++i)
      if (G("Unlock", i) == 1) on.push_back(i);
    return on;
  }
  // The saves written since the last call: each save writes the version key first.
  int SavesSince() {
    int n = 0;
    for (const game_test::RecordedCall& c : h_.Calls())
      if (c.name == "ini_write_real" && c.args.size() > 1 && c.args[1].Text() == "global.VersionNumber") ++n;
    h_.ClearCalls();
    return n;
  }
};

TEST_F(Run, OpeningTheModifierScreenClearsTheChoiceAndSavesOnce) {
  Boot();
  if (!ButtonBaseReady()) GTEST_SKIP() << "the menu button base is not in this game yet";
  Set("FirstBoot", 0);
  Set("MetaLevel", 30);
  Set("Unlock", 1, 9);
  h_.Call("save_game");
  h_.RecordCalls({"ini_write_real"});
  Enter(rmModifiers);
  h_.Step(3);
  EXPECT_EQ(SavesSince(), 1);
  EXPECT_EQ(SwitchesOn(), std::vector<int>{});
  EXPECT_EQ(SaveKeys().at("Meta/global.Unlock[9]"), "0.000000");
  // A click on a usable switch flips it and saves once; a second flips it back.
  CInstance* noExp = h_.Find("objUNLOCK_NoExp");
  UserEvent(noExp, 1);
  EXPECT_EQ(G("Unlock", 9), 1);
  EXPECT_EQ(G("UnlockSelected", 9), 1);
  EXPECT_EQ(SavesSince(), 1);
  UserEvent(noExp, 1);
  EXPECT_EQ(G("Unlock", 9), 0);
  EXPECT_EQ(G("UnlockSelected", 9), 1);
  EXPECT_EQ(SavesSince(), 1);
  EXPECT_EQ(h_.Var(noExp, "text1").Text(), h_.Call("string_upper", {h_.Call("get_loc", {S("unlockNoExp")})}).Text());
}

TEST_F(Run, ALockedSwitchSoundsAndSavesButNeverChanges) {
  OpenModifiers(3);
  if (IsSkipped()) return;
  CInstance* nuke = h_.Find("objUNLOCK_Nuke");
  EXPECT_EQ(h_.VarReal(nuke, "usable"), 0);
  h_.RecordCalls({"ini_write_real"});
  UserEvent(nuke, 1);
  EXPECT_EQ(G("Unlock", 2), 0);
  EXPECT_EQ(SavesSince(), 1);
}

TEST_F(Run, AnEpisodeCardChoosesItsSetAndTheStartButtonStartsItsRun) {
  OpenModifiers();
  if (IsSkipped()) return;
  CInstance* card = Card(6);  // "ep7": modifiers 21, 11 and 12
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(h_.VarReal(card, "usable"), 1);
  UserEvent(card, 1);
  EXPECT_EQ(SwitchesOn(), (std::vector<int>{11, 12, 21}));
  EXPECT_EQ(G("EpisodeSelected", 6), 1);
  EXPECT_EQ(G("UnlockSelected", 21), 1);
  h_.Step(1);
  EXPECT_EQ(h_.VarReal(card, "highlight"), 1);
  EXPECT_NEAR(h_.VarReal(card, "xScale"), 1.1, 1e-9);
  EXPECT_EQ(h_.VarReal(Card(5), "highlight"), 0);
  // One more switch: the choice is no longer the episode's.
  UserEvent(h_.Find("objUNLOCK_BigBlades"), 1);
  h_.Step(1);
  EXPECT_EQ(h_.VarReal(card, "highlight"), 0);
  UserEvent(h_.Find("objUNLOCK_BigBlades"), 1);
  h_.Step(1);
  ASSERT_EQ(h_.VarReal(card, "highlight"), 1);

  const double runs = G("RunNumber");
  Set("GachaUsed", Value::Bool(true));
  CInstance* start = h_.Find("objUNLOCKS_NewGame");
  ASSERT_NE(start, nullptr);
  UserEvent(start, 1);
  EXPECT_EQ(G("CurrentEpisodeIndex"), 6);
  EXPECT_EQ(G("RunNumber"), runs + 1);
  EXPECT_EQ(G("GachaUsed"), 0);
  EXPECT_EQ(G("GameOver"), 0);
  // Every modifier of the screen has its record, the locked texts included.
  const Value data = h_.Global("ModifierData");
  for (int n = 2; n <= 31; ++n) ASSERT_FALSE(Member(data[n], "name").Text().empty()) << n;
  EXPECT_EQ(Member(data[21], "name").Text(),
            h_.Call("string_upper", {h_.Call("get_loc", {S("unlockResetLevel")})}).Text());
  EXPECT_EQ(Member(data[21], "icon").Real(), h_.Call("asset_get_index", {S("sprMod_ResetLevel")}).Real());
  EXPECT_EQ(SaveKeys().at("Meta/global.Unlock[21]"), "1.000000");
  ASSERT_TRUE(h_.RunUntilRoom(rmIntroCutscene, 5));

  // The run's text box: the three icons in a row, the episode's title.
  CInstance* box = h_.Create(h_.Object("objEpisodeTextbox"), 960, 200, -100);
  ASSERT_NE(box, nullptr);
  std::vector<CInstance*> icons = h_.All(h_.Object("objUnlockIcon"));
  ASSERT_EQ(icons.size(), 3u);
  const char* keys[] = {"unlockDoubleBets1", "unlockMoneyFromEXP1", "unlockResetLevel1"};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(h_.VarReal(icons[k], "x"), 880 + 80 * k);
    EXPECT_EQ(h_.VarReal(icons[k], "y"), 230);
    EXPECT_EQ(h_.Var(icons[k], "description").Text(), h_.Call("get_loc", {S(keys[k])}).Text());
  }
  EXPECT_EQ(h_.Var(box, "textToRender").Text(), h_.Call("get_loc", {S("ep7")}).Text());
  h_.Step(2);
}

TEST_F(Run, ClickingTheHighlightedCardClearsEverything) {
  OpenModifiers();
  if (IsSkipped()) return;
  CInstance* card = Card(16);  // ten modifiers
  UserEvent(card, 1);
  EXPECT_EQ(SwitchesOn().size(), 10u);
  h_.Step(1);
  UserEvent(card, 1);
  EXPECT_EQ(SwitchesOn(), std::vector<int>{});
  h_.Step(1);
  // Nothing highlighted: the run belongs to no episode.
  UserEvent(h_.Find("objUNLOCKS_NewGame"), 1);
  EXPECT_EQ(G("CurrentEpisodeIndex"), -1);
}

TEST_F(Run, ALockedCardIgnoresClicks) {
  OpenModifiers(5);
  if (IsSkipped()) return;
  CInstance* card = Card(16);
  EXPECT_EQ(h_.VarReal(card, "usable"), 0);
  UserEvent(card, 1);
  EXPECT_EQ(SwitchesOn(), std::vector<int>{});
  EXPECT_EQ(G("EpisodeSelected", 16), 0);
}

// The cards set the switches' highlight while hovered; the switches draw after
// the cards, so the highlight disc shows in the same frame.
TEST_F(Run, HoveringACardShowsItsSwitches) {
  OpenModifiers();
  if (IsSkipped()) return;
  CInstance* card = Card(0);  // "ep1": Godzilla (15) and BigBlades (5)
  h_.MouseMove(static_cast<int>(h_.VarReal(card, "x")) + 60, static_cast<int>(h_.VarReal(card, "y")) + 20);
  h_.Step(3);
  ASSERT_EQ(h_.VarReal(card, "hover"), 1);
  h_.RecordCalls({"draw_circle"});
  h_.Step(1);
  EXPECT_LT(h_.VarReal(h_.Find("objUNLOCK_Godzilla"), "depth"), h_.VarReal(card, "depth"));
  int discs = 0;
  for (const game_test::RecordedCall& c : h_.Calls())
    if (c.args.size() > 2 && c.args[2].Real() == 32) ++discs;
  EXPECT_EQ(discs, 2);
}

TEST_F(Run, TheDayClockMovesByPeriods) {
  Boot();
  struct Step {
    int periods, days;
    int day, period, total;
    bool newDay;
  };
  // From day 1 morning.
  const Step steps[] = {
      {1, 0, 1, 1, 2, false}, {1, 0, 1, 2, 3, false}, {1, 0, 2, 0, 4, true},
      {2, 0, 2, 2, 6, false}, {2, 0, 3, 0, 8, true},  {0, 1, 4, 0, 8, true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::to_string(s.periods) + "," + std::to_string(s.days));
    Set("NewDay", 0);
    Set("ShopSet", 1);
    h_.Call("add_to_time", {s.periods, s.days});
    EXPECT_EQ(G("Time_Day"), s.day);
    EXPECT_EQ(G("Time_Period"), s.period);
    EXPECT_EQ(G("Time_Total_Period"), s.total);
    EXPECT_EQ(G("NewDay"), s.newDay ? 1 : 0);
    EXPECT_EQ(G("ShopSet"), s.newDay ? 0 : 1);
    EXPECT_EQ(G("PrevTime_Day"), s.day);
  }
  // The money modifiers: the experience is paid after the money was lost.
  Set("Unlock", 1, 12);
  Set("Unlock", 1, 14);
  Set("Funds", 50);
  Set("AddToFunds", 0);
  Set("PlayerExp", 7);
  h_.Call("add_to_time", {3, 0});
  EXPECT_EQ(G("Funds"), 0);
  EXPECT_EQ(G("AddToFunds"), 7);
  for (int i = 0; i < 99; ++i) {
    ASSERT_GE(G("RandNum_Day", i), 0);
    ASSERT_LE(G("RandNum_Day", i), 100);
  }
}

TEST_F(Run, TheOfferIsRolledOnceADay) {
  Boot();
  Set("ShopSet", 0);
  h_.Call("scrShopSet");
  const int length = static_cast<int>(G("ShopLength"));
  ASSERT_GT(length, 3);
  EXPECT_EQ(G("GachaLength"), length - 3);
  const std::string shop = h_.Call("json_stringify", {h_.Global("ShopPart")}).Text();
  for (int k = 0; k + 3 < length; ++k)
    EXPECT_EQ(h_.Call("json_stringify", {h_.Global("GachaPart", k)}).Text(),
              h_.Call("json_stringify", {h_.Global("ShopPart", k + 3)}).Text());
  h_.Call("scrShopSet");
  EXPECT_EQ(h_.Call("json_stringify", {h_.Global("ShopPart")}).Text(), shop);
  h_.Call("add_to_time", {3, 0});
  EXPECT_EQ(G("ShopSet"), 0);
  h_.Call("scrShopSet");
  EXPECT_EQ(G("ShopSet"), 1);
  EXPECT_EQ(G("ShopLength"), length);
}

// The random starting parts with a catalogue that holds no attack ring: the
// standard one stays, and the game goes on.
TEST_F(Run, RandomPartsFallBackToTheStandardPartOfAnEmptySlot) {
  Boot();
  const Value all = h_.Global("AllItems");
  Value kept = h_.Call("array_create", {0});
  for (int i = 0; i < all.Length(); ++i)
    if (h_.Call("array_get_index", {Member(all[i], "itemAttributes"), 3}).Real() < 0)
      h_.Call("array_push", {kept, all[i]});
  Set("AllItems", kept);
  Set("Unlock", 1, 29);
  Set("PartsRandomized", Value::Bool(false));
  Set("Time_Total_Period", 1);
  Set("FirstBoot", 0);
  h_.Call("room_goto", {rmMap});
  ASSERT_TRUE(h_.RunUntilRoom(rmMap, 10));
  EXPECT_EQ(G("PartsRandomized"), 1);
  EXPECT_EQ(h_.Call("json_stringify", {h_.Global("ActivePart", 2)}).Text(),
            h_.Call("json_stringify", {h_.Global("ARing_1")}).Text());
  EXPECT_EQ(Member(h_.Global("ARing_1"), "inventoryNum").Real(), 1);
}

}  // namespace
}  // namespace progression_test

namespace progression_test {
namespace {

// The numbered switch numbers itself by placement: switch n is Unlock[n] and
// unlocks at meta level n; it shows the episode highlight the cards set.
TEST_F(Run, NumberedSwitchesTakeTheirPlacementOrder) {
  OpenModifiers(3);
  if (IsSkipped()) return;
  const int object = h_.Object("objMODIFIER_Parent");
  std::vector<CInstance*> made;
  for (int k = 0; k < 4; ++k) made.push_back(h_.Create(object, 100 + 50 * k, 950, "HUD"));
  for (int k = 0; k < 4; ++k) {
    ASSERT_NE(made[k], nullptr);
    EXPECT_EQ(h_.VarReal(made[k], "uNum"), k + 1);
    EXPECT_LT(h_.VarReal(made[k], "depth"), -9999);
  }
  EXPECT_EQ(h_.VarReal(made[2], "usable"), 1);
  EXPECT_EQ(h_.VarReal(made[3], "usable"), 0);
  EXPECT_EQ(h_.Var(made[3], "text0").Text(), "Unlocked at level 4");
  UserEvent(made[2], 1);
  EXPECT_EQ(G("Unlock", 3), 1);
  UserEvent(made[2], 1);
  EXPECT_EQ(G("Unlock", 3), 0);
  UserEvent(made[3], 1);
  EXPECT_EQ(G("Unlock", 4), 0);
  h_.Step(2);
}

TEST_F(Run, TheClearButtonEmptiesTheChoiceAndTheCloseButtonGoesBack) {
  OpenModifiers();
  if (IsSkipped()) return;
  UserEvent(Card(2), 1);
  ASSERT_EQ(SwitchesOn().size(), 3u);
  UserEvent(h_.Find("objMODIFIER_Clear"), 1);
  EXPECT_EQ(SwitchesOn(), std::vector<int>{});
  EXPECT_EQ(SaveKeys().at("Meta/global.Unlock[2]"), "0.000000");
  // The modifier screen was entered from the language choice of the first start.
  const double previous = G("PrevRoom");
  UserEvent(h_.Find("objMODIFIER_Close"), 1);
  ASSERT_TRUE(h_.RunUntilRoom(static_cast<int>(previous), 5)) << previous;
}

}  // namespace
}  // namespace progression_test
