// The match controller running a visit: the launch, the result (a loss before a
// win, a time-out before a knock-out), the payout with its experience and time
// bonus, the end pause back to the hub with the clock moved on, and the tops
// that are gone while the match still names them.
#include <cmath>

#include "tests/game/match/MatchFixture.h"

namespace match_test {
namespace {

class Flow : public MatchGame {
 protected:
  // Knocks the named tops out (their spin 0) and runs one step.
  void KnockOut(bool player, bool opponents) {
    if (player) Set(Player(), "spinSpeed", 0);
    if (opponents)
      for (int i = 0; i < 2; ++i)
        if (CInstance* o = Opponent(i)) Set(o, "spinSpeed", 0);
    game_.Step(1);
  }
};

TEST_F(Flow, TheLaunchHoldsTheFreezeAndRipsOnce) {
  Enter({});
  game_.RecordCalls({"audio_play_sound"});
  EXPECT_DOUBLE_EQ(C("timer_startMatch"), 240);
  EXPECT_DOUBLE_EQ(G("Inactive"), 240);
  int rips = 0, frames = 0;
  while (C("timer_startMatch") > 0 && frames < 400) {
    game_.Step(1);
    ++frames;
    // The freeze never runs out before the countdown: the clock stands.
    if (C("timer_startMatch") >= 1) { EXPECT_GE(G("Inactive"), 1) << frames; }
    EXPECT_DOUBLE_EQ(C("matchTime"), 45) << frames;
  }
  EXPECT_EQ(frames, 240);
  for (const auto& c : game_.Calls())
    if (c.args[0].Real() >= 34 && c.args[0].Real() <= 36) ++rips;
  EXPECT_EQ(rips, 1);
  EXPECT_EQ(C("ripSound"), 1);
  // The clock runs once the freeze is over, never faster than real time.
  game_.Step(60);
  EXPECT_LT(C("matchTime"), 45);
  EXPECT_GE(C("matchTime"), 44 - 1e-6);
}

TEST_F(Flow, ALossBeatsAWinInTheSameStep) {
  Enter({});
  Launched();
  game_.Step(2);
  KnockOut(true, true);
  EXPECT_EQ(C("winner"), 2);
  EXPECT_EQ(C("matchOver"), 1);
  EXPECT_NEAR(C("timer_endMatch"), 360, 1.01);
  EXPECT_DOUBLE_EQ(G("AddToFunds"), -4);
  EXPECT_DOUBLE_EQ(G("NextPenalty"), 4);
  EXPECT_DOUBLE_EQ(G("NextPayout"), 7);  // no win: nothing paid or cleared
  EXPECT_EQ(Count("objHUD_Lose"), 1);
  EXPECT_EQ(Count("objHUD_Win"), 0);
  EXPECT_EQ(Count("objHUD_FundsBattle"), 1);
  EXPECT_EQ(Count("objHUD_EXPBattle"), 1);
  EXPECT_EQ(Count("objCoin"), 0);
  EXPECT_EQ(Count("objDeathEffect"), 1);
  // Later steps change nothing of the result.
  game_.Step(5);
  EXPECT_EQ(C("winner"), 2);
  EXPECT_NEAR(G("AddToFunds") + G("Funds"), 46, 1e-6);
}

TEST_F(Flow, ATimeOutBeatsAKnockOutAndPaysNothing) {
  // Money unchanged: no panel; money moved during the visit: both, in grey.
  for (double moved : {0.0, 3.0}) {
    SCOPED_TRACE(moved);
    Enter({});
    Launched();
    game_.Step(1);
    game_.SetGlobal("Funds", 50 + moved);
    Set(control_, "matchTime", 0.01);
    KnockOut(true, true);
    EXPECT_EQ(C("winner"), 0);
    EXPECT_EQ(C("matchOver"), 1);
    EXPECT_DOUBLE_EQ(G("AddToFunds"), 0);
    EXPECT_DOUBLE_EQ(G("AddToEXP"), 0);
    EXPECT_DOUBLE_EQ(G("NextPayout"), 7);
    EXPECT_EQ(Count("objHUD_Win") + Count("objHUD_Lose") + Count("objCoin") + Count("objDeathEffect"), 0);
    const int panels = moved == 0 ? 0 : 1;
    EXPECT_EQ(Count("objHUD_FundsBattle"), panels);
    EXPECT_EQ(Count("objHUD_EXPBattle"), panels);
    if (panels == 1) {
      EXPECT_DOUBLE_EQ(Var(game_.Find("objHUD_FundsBattle"), "col"), kGrey);
      EXPECT_DOUBLE_EQ(Var(game_.Find("objHUD_EXPBattle"), "col"), kGrey);
    }
  }
}

// A win pays the payout as coins and money, the experience as orbs (not under
// the no-experience modifier), reports the win first and counts a finals win.
TEST_F(Flow, AWinPaysOutAndReportsTheWin) {
  const struct {
    double activity, payout, exp;
    bool noExp;
    int coins, orbs;
    double addFunds, addExp, expLeft, finals;
  } rows[] = {
      {0, 7, 3, false, 7, 3, 7, 3, 0, 0},
      {0, 7.9, 2.5, false, 7, 2, 7.9, 2.5, 0, 0},  // the whole part in flyers, the value itself paid
      {0, 0, 3, true, 0, 0, 0, 0, 3, 0},           // nothing to pay; the experience kept
      {2, 12, 4, false, 12, 4, 12, 4, 0, 1},       // the finals
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.payout);
    Visit v;
    v.activity = r.activity;
    v.payout = r.payout;
    v.exp = r.exp;
    if (r.noExp) v.unlocks = {9};
    Enter(v);
    Launched();
    Set(control_, "matchTime", 20);  // no time bonus
    CInstance* achievements = game_.Find("objAchievementController");
    ASSERT_NE(achievements, nullptr);
    const double won = Var(achievements, "wonBattles");
    KnockOut(false, true);
    EXPECT_EQ(C("winner"), 1);
    EXPECT_EQ(C("bonusPayout"), 0);
    EXPECT_DOUBLE_EQ(Var(achievements, "wonBattles"), won + 1);
    EXPECT_EQ(Count("objCoin"), r.coins);
    EXPECT_EQ(Count("objEXP"), r.orbs);
    EXPECT_DOUBLE_EQ(G("AddToFunds"), r.addFunds);
    EXPECT_DOUBLE_EQ(G("AddToEXP"), r.addExp);
    EXPECT_DOUBLE_EQ(G("NextPayout"), 0);
    EXPECT_DOUBLE_EQ(G("EXPGain"), r.expLeft);
    EXPECT_DOUBLE_EQ(G("FinalsCount"), r.finals);
    EXPECT_EQ(Count("objHUD_Win"), 1);
    EXPECT_EQ(Count("objHUD_FundsBattle"), 1);
    // The flyers leave from the beaten top.
    if (r.coins > 0) {
      CInstance* coin = game_.Find("objCoin");
      CInstance* beaten = Opponent();
      ASSERT_NE(beaten, nullptr);
      EXPECT_NEAR(Var(coin, "xstart"), Var(beaten, "x"), 60);
    }
  }
}

// A fast win (30 s or more left) earns 5 coins, a slow one (10 s or less) 5
// experience, a third of the end pause after the win; in between nothing.
TEST_F(Flow, TheTimeBonusWindows) {
  const struct {
    double left;
    bool noExp;
    double coins, exp;
  } rows[] = {{30, false, 5, 0}, {44, false, 5, 0}, {10, false, 0, 5}, {3, true, 0, 5},
              {10.5, false, 0, 0}, {29.9, false, 0, 0}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.left);
    Visit v;
    v.payout = 0;
    v.exp = 0;
    if (r.noExp) v.unlocks = {9};
    Enter(v);
    Launched();
    // The clock takes the step's 1/60 s off before the result is read.
    Set(control_, "matchTime", r.left + 1.0 / 60);
    KnockOut(false, true);
    ASSERT_EQ(C("winner"), 1);
    const double left = C("matchTime");
    // Held while a popup holds the freeze; 120 counted steps after the win.
    int counted = 1;
    while (C("timer_endMatch") > 240.5 && counted < 400) {
      EXPECT_DOUBLE_EQ(G("AddToFunds"), 0);
      EXPECT_DOUBLE_EQ(G("AddToEXP"), 0);
      if (G("Inactive") <= 0) ++counted;
      game_.Step(1);
    }
    game_.Step(1);
    EXPECT_NEAR(counted, 120, 3);
    EXPECT_DOUBLE_EQ(C("matchTime"), left);  // the clock stopped at the win
    EXPECT_DOUBLE_EQ(G("AddToFunds"), r.coins);
    EXPECT_DOUBLE_EQ(G("AddToEXP"), r.exp);
    EXPECT_EQ(Count("objCoin"), static_cast<int>(r.coins));
    EXPECT_EQ(Count("objEXP"), static_cast<int>(r.exp));
    EXPECT_EQ(C("bonusPayout"), 0);
  }
}

// The end pause: about 6 counted seconds after the result the clock moves on one
// period and the hub follows; the room's end stops the loops and clears the
// criminal flag.
TEST_F(Flow, TheEndPauseReturnsToTheHubWithTheClockAdvanced) {
  Visit v;
  v.before = [](GameHarness& g) { g.SetGlobal("BattlingCriminal", Value::Bool(true)); };
  Enter(v);
  Launched();
  game_.RecordCalls({"audio_stop_sound", "room_goto"});
  KnockOut(false, true);
  ASSERT_EQ(C("winner"), 1);
  const double period = G("Time_Total_Period");
  int counted = 0;
  while (game_.Room() == kRmArena && counted < 600) {
    EXPECT_DOUBLE_EQ(G("Time_Total_Period"), period);
    if (G("Inactive") <= 0) ++counted;
    game_.Step(1);
  }
  ASSERT_EQ(game_.Room(), kRmMap);
  EXPECT_NEAR(counted, 360, 3);
  EXPECT_DOUBLE_EQ(G("Time_Total_Period"), period + 1);
  EXPECT_DOUBLE_EQ(G("Time_Period"), 2);
  EXPECT_DOUBLE_EQ(G("Time_Day"), 2);
  EXPECT_FALSE(game_.Global("BattlingCriminal").Real() > 0.5);
  int gotos = 0;
  bool spinStopped = false, grassStopped = false;
  for (const auto& c : game_.Calls()) {
    if (c.name == "room_goto") ++gotos;
    if (c.name == "audio_stop_sound" && c.args[0].Real() == 47) spinStopped = true;
    if (c.name == "audio_stop_sound" && c.args[0].Real() == 37) grassStopped = true;
  }
  EXPECT_EQ(gotos, 1);
  EXPECT_TRUE(spinStopped);
  EXPECT_TRUE(grassStopped);
  // A third period starts a new day.
  Visit late;
  late.before = [](GameHarness& g) {
    g.SetGlobal("Time_Period", 2);
    g.SetGlobal("PrevTime_Period", 2);
  };
  Enter(late);
  Launched();
  KnockOut(true, false);
  ASSERT_TRUE(game_.RunUntilRoom(kRmMap, 900));
  EXPECT_DOUBLE_EQ(G("Time_Day"), 3);
  EXPECT_DOUBLE_EQ(G("Time_Period"), 0);
}

// The lawn visit clears the bowl half a second before its time-out: the player
// slot names a destroyed top until the end, which reads as no top (no loss, no
// script error), and the visit ends by its time-out.
TEST_F(Flow, AGoneTopIsPassedOverAndTheLawnVisitEndsByTimeOut) {
  Visit v;
  v.activity = 1;
  v.unlocks = {10};  // the autobattle mows; a top steered at a still cursor drives off the lawn
  Enter(v);
  Launched();
  ASSERT_NE(Player(), nullptr);
  game_.SetGlobal("Funds", 53);  // cut grass paid during the visit
  ASSERT_TRUE(game_.RunUntil([&] { return Count("objBlade") == 0; }, 11 * 60));
  EXPECT_LE(C("matchTime"), 0.5);
  EXPECT_EQ(C("matchOver"), 0);
  ASSERT_TRUE(game_.RunUntil([&] { return C("matchOver") == 1; }, 60));
  EXPECT_EQ(C("winner"), 0);
  EXPECT_GT(G("AddToFunds"), -1e-3);  // no penalty (cut grass may still be counting in)
  EXPECT_DOUBLE_EQ(G("NextPayout"), 7);
  EXPECT_EQ(Count("objHUD_Lose"), 0);
  EXPECT_EQ(Count("objHUD_FundsBattle"), 1);
  EXPECT_DOUBLE_EQ(Var(game_.Find("objHUD_FundsBattle"), "col"), kGrey);
  ASSERT_TRUE(game_.RunUntilRoom(kRmMap, 900));

  // In a battle, an opponent's top that is gone counts as out (a win); a gone
  // player's top is passed over and the match runs on.
  Enter({});
  Launched();
  game_.Call("instance_destroy", {GameHarness::Id(Opponent())});
  game_.Step(1);
  EXPECT_EQ(C("winner"), 1);
  EXPECT_EQ(Count("objCoin"), 7);  // from the bowl's centre
  EXPECT_DOUBLE_EQ(Var(game_.Find("objCoin"), "xstart"), kBowlX);
  Enter({});
  Launched();
  game_.Call("instance_destroy", {GameHarness::Id(Player())});
  game_.Step(30);
  EXPECT_EQ(C("matchOver"), 0);
}

// The spin total counts every slot that names a top, each time it names it, and
// passes over the slots holding a number equal to 0 (within the epsilon).
TEST_F(Flow, TheSpinTotalCountsEachSlotNamingATop) {
  Enter({});
  Launched();
  CInstance* opp = Opponent();
  ASSERT_NE(opp, nullptr);
  const double id = GameHarness::Id(opp);
  game_.SetGlobal("Inactive", 30);  // the tops hold still
  Set(opp, "spinSpeed", 40.4);
  game_.SetVar(control_, "comp", id, 7);
  game_.SetVar(control_, "comp", 1e-9, 8);
  game_.SetVar(control_, "comp", -0.0, 9);
  game_.Step(1);
  EXPECT_DOUBLE_EQ(Var(opp, "spinSpeed"), 40.4);
  EXPECT_EQ(C("compSpinTotal"), 80);
  EXPECT_EQ(C("matchOver"), 0);
  Set(opp, "spinSpeed", 0.4);
  game_.Step(1);
  EXPECT_EQ(C("compSpinTotal"), 0);
  EXPECT_EQ(C("winner"), 1);
}

// The debug key ends the match as a win only in debug mode.
TEST_F(Flow, TheDebugKeyKnocksTheOpponentsOut) {
  for (double debug : {0.0, 1.0}) {
    SCOPED_TRACE(debug);
    Enter({});
    Launched();
    game_.SetGlobal("DebugMode", debug);
    game_.Key('W', true);
    game_.Step(2);
    game_.Key('W', false);
    game_.Step(3);
    EXPECT_EQ(C("winner"), debug);
  }
}

// The lawn job's end says what the job earned: the patches cut of those grown,
// and the money and experience the cut patches paid (the reward panels count
// the run's totals instead).
TEST_F(Flow, TheLawnJobEndsWithWhatItEarned) {
  Visit v;
  v.activity = 1;
  v.unlocks = {10};  // the autobattle mows
  Enter(v);
  Launched();
  game_.RecordCalls({"instance_create_layer"});
  game_.RecordTexts(true);
  const double funds = G("Funds");
  ASSERT_TRUE(game_.RunUntil([&] { return C("matchOver") == 1; }, 12 * 60));
  game_.Step(30);
  int exp = 0;
  for (const auto& c : game_.Calls())
    if (c.args.size() > 3 && c.args[3].Real() == Obj("objEXP")) ++exp;
  const double paid = G("Funds") + G("AddToFunds") - funds;
  ASSERT_GT(G("CutGrass"), 0);
  const std::string cut = Loc("lawnCut") + " " + std::to_string(static_cast<int>(G("CutGrass"))) + " / " +
                          std::to_string(static_cast<int>(G("SpawnedGrass")));
  const std::string earned = "+$" + std::to_string(static_cast<int>(std::lround(paid))) + "    +" +
                             std::to_string(exp) + " " + game_.Call("string_upper", {Value(Loc("exp"))}).Text();
  bool sawCut = false, sawEarned = false;
  for (const auto& t : game_.Texts()) {
    if (t.frame != game_.Frame()) continue;
    sawCut = sawCut || t.text == cut;
    sawEarned = sawEarned || t.text == earned;
  }
  EXPECT_TRUE(sawCut) << cut;
  EXPECT_TRUE(sawEarned) << earned;
  // A battle's time-out draws no such line.
  Enter({});
  Launched();
  Set(control_, "matchTime", 0.01);
  game_.Step(30);
  for (const auto& t : game_.Texts()) {
    if (t.frame == game_.Frame()) {
      EXPECT_EQ(t.text.find(Loc("lawnCut")), std::string::npos) << t.text;
    }
  }
}

// After a battle the large money count is the run's whole purse, which a loss
// makes smaller: a line under it says what the battle did to it, the prize of
// a win (its time bonus included) or the penalty of a loss, in the language
// chosen. While the result pop-up stands, the counts and the line wait.
// The line also says what experience the battle gave, whatever the large count
// above it shows: after a level-up that count starts again from the remainder.
TEST_F(Flow, ABattlesMoneyCountSaysThePrizeOrThePenalty) {
  const struct {
    bool win;
    int language;
    const char* key;
    const char* change;
    int exp;  // the experience named after the money, 0: none
    double startExp;
  } cases[] = {
      {true, 0, "moneyWon", " +$12", 3, 0},  // 7 paid and the fast win's 5
      {false, 0, "moneyLost", " -$4", 0, 2},
      {false, 6, "moneyLost", " -$4", 0, 2},  // Russian
      {true, 3, "moneyWon", " +$12", 3, 0},   // German
      {true, 1, "moneyWon", " +$12", 3, 0},   // French, the longest word for a win
      // A level gained: 2 + 3 is 4 for the level and 1 left; the level-up pop-up
      // holds the fast win's 5 back past the moment looked at.
      {true, 0, "moneyWon", " +$7", 3, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.win ? "win" : "loss") << " in language " << c.language << " from "
                                    << c.startExp);
    Visit v;
    v.before = [&](GameHarness& g) {
      g.SetGlobal("PlayerExp", c.startExp);
      g.SetGlobal("PlayerLevel", 1);
    };
    Enter(v);
    game_.Call("SetLanguage", {c.language});
    Launched();
    game_.RecordTexts(true);
    KnockOut(!c.win, c.win);
    std::string line = Loc(c.key) + c.change;
    if (c.exp > 0) line += ", +" + std::to_string(c.exp) + " " + Loc("exp");
    auto shown = [&] {
      for (const auto& t : game_.Texts())
        if (t.frame == game_.Frame() && t.text == line) return true;
      return false;
    };
    game_.Step(20);
    EXPECT_FALSE(shown()) << "under the pop-up: " << line;
    game_.Step(160);
    EXPECT_TRUE(shown()) << line;
    // The line's dark plate (32 GUI pixels past the line at each end) stays off
    // the player's spin bar at the window's foot.
    CInstance* bar = game_.Find("objHUD_Blade1Spin");
    ASSERT_NE(bar, nullptr);
    // The GUI (1920 x 1080) fills the window's width, centred in its height.
    const double k = game_.FrameWidth() / 1920.0, down = (game_.FrameHeight() - 1080 * k) / 2;
    const double barLeft = (Var(bar, "x") - Var(bar, "xx")) * k, barRight = barLeft + 480 * k;
    const double barTop = (Var(bar, "y") - Var(bar, "yy") - G("NewsBarY") - 2) * k + down;
    const double barFoot = barTop + (Var(bar, "girth") + 4) * k;
    for (const auto& t : game_.Texts()) {
      if (t.frame != game_.Frame() || t.text != line) continue;
      const bool rows = t.top - 10 * k < barFoot && t.bottom + 10 * k > barTop;
      const bool columns = t.left - 32 * k < barRight && t.right + 32 * k > barLeft;
      EXPECT_FALSE(rows && columns) << "plate [" << t.left - 32 * k << " .. " << t.right + 32 * k << "], bar ["
                                    << barLeft << " .. " << barRight << "]";
    }
    game_.RecordTexts(false);
    game_.ClearTexts();
  }
}

}  // namespace
}  // namespace match_test
