// The node base (activation by the near half of the view, the freeze, the
// click), the battle nodes' offers and presence, the opponents' builds (every
// slot and family the commits use finds a part, on every day) and the battle
// set-up each commit writes before it changes to the arena.
#include <cmath>
#include <set>

#include "tests/game/hub/HubFixture.h"

namespace hub_test {
namespace {

// Whether a node stands in the near half of the turned view.
bool NearHalf(GameHarness& g, CInstance* node) {
  const Value p = g.Call("world_to_camera_space", {g.VarReal(node, "x"), g.VarReal(node, "y"),
                                                     g.Call("view_get_camera", {0})});
  return g.Call("variable_struct_get", {p, Value("y")}).Real() >= 0;
}

TEST_F(HubGame, NodesAreActiveInTheNearHalfAndNotWhileFrozen) {
  Enter({});
  // The cursor on the walker: the walker and the view stay; the pop-ups' freeze ends.
  game_.Call("window_set_size", {1920, 1080});
  game_.MouseMove(960, 540);
  game_.Step(120);
  const int nodes = game_.Count("objMAPNodeParent");
  ASSERT_GT(nodes, 8);
  int active = 0;
  for (CInstance* n : game_.All(game_.Object("objMAPNodeParent"))) {
    const bool near = NearHalf(game_, n);
    EXPECT_EQ(Var(n, "active"), near ? 1 : 0);
    if (near) {
      EXPECT_GT(Var(n, "image_alpha"), 0.9);
    }
    active += near;
  }
  EXPECT_GT(active, 0);
  EXPECT_LT(active, nodes);
  // 0.4 counts as not frozen; 6 takes every node out of play.
  game_.SetGlobal("Inactive", 6);
  game_.Step(1);
  for (CInstance* n : game_.All(game_.Object("objMAPNodeParent"))) EXPECT_EQ(Var(n, "active"), 0);
}

TEST_F(HubGame, AReleasedButtonOverAHoveredNodeClicksIt) {
  Enter({});
  game_.Call("window_set_size", {1920, 1080});
  game_.MouseMove(960, 800);
  game_.Step(90);
  CInstance* shop = Find("objMAP_Shop");
  ASSERT_NE(shop, nullptr);
  CInstance* mouse = Find("objMouse");
  // The shop under the cursor, in the near half.
  game_.SetVar(shop, "x", Var(mouse, "x"));
  game_.SetVar(shop, "y", Var(mouse, "y"));
  game_.Step(2);
  EXPECT_EQ(Var(shop, "hover"), 1);
  EXPECT_EQ(G("MenuNum"), 0);
  game_.MouseButton(1, true);
  game_.Step(1);
  EXPECT_EQ(G("MenuNum"), 0);  // pressing is no click
  game_.MouseButton(1, false);
  game_.Step(1);
  EXPECT_EQ(G("MenuNum"), 1);
  EXPECT_EQ(Var(shop, "fillRad") < 1, true);
}

struct OfferCase {
  const char* node;
  double total, level, funds, r10, r21, r11, r1, doubleBets;
  double expLevel, expPayout, expPenalty, expExp, skull;
};

TEST_F(HubGame, BattleOffersFollowTheClockLevelAndDayNumbers) {
  Visit v;
  v.period = 2;
  v.before = [](GameHarness& g) { g.SetGlobal("Unlock", 1, 28); };
  Enter(v);
  const OfferCase cases[] = {
      {"objMAP_BattleDayCounter", 4, 3, 100, 50, 30, 70, 0, 0, 4, 7, 7, 12, 0},
      {"objMAP_BattleDayCounter", 4, 3, 100, 50, 30, 70, 0, 1, 4, 14, 14, 24, 0},
      {"objMAP_BattleDayCounter", 4, 3, 7, 50, 30, 70, 0, 0, 4, 7, 7, 12, 0},   // a bet equal to the money
      {"objMAP_BattleDayCounter", 4, 3, 6, 50, 30, 70, 0, 0, 4, 7, 7, 12, 1},   // one more than the money
      {"objMAP_BattleLevelCounter", 4, 3, 100, 0, 30, 70, 50, 0, 5, 12, 12, 7, 0},
      {"objMAP_BattleCriminal", 4, 1, 57.5, 0, 0, 0, 0, 0, 5, 15, 58, 5, 0},
      {"objMAP_BattleCriminal", 4, 10, 58.5, 0, 0, 0, 0, 0, 35, 105, 58, 35, 0},
  };
  for (const OfferCase& c : cases) {
    SCOPED_TRACE(c.node);
    game_.SetGlobal("Time_Total_Period", c.total);
    game_.SetGlobal("PlayerLevel", c.level);
    game_.SetGlobal("Funds", c.funds);
    SetRandom(0, {{10, c.r10}, {21, c.r21}, {11, c.r11}, {1, c.r1}, {75, c.level == 10 ? 100 : 0}});
    game_.SetGlobal("Unlock", c.doubleBets, 11);
    CInstance* n = Find(c.node);
    ASSERT_NE(n, nullptr);
    UserEvent(n, 0);
    EXPECT_DOUBLE_EQ(Var(n, "level"), c.expLevel);
    EXPECT_DOUBLE_EQ(Var(n, "payout"), c.expPayout);
    EXPECT_DOUBLE_EQ(Var(n, "penalty"), c.expPenalty);
    EXPECT_DOUBLE_EQ(Var(n, "expPayout"), c.expExp);
    if (std::string(c.node) != "objMAP_BattleCriminal") {
      EXPECT_DOUBLE_EQ(Var(n, "skull"), c.skull);
    }
  }
  game_.SetGlobal("Unlock", 0, 11);
  // The texts show the values as they stand.
  CInstance* day = Find("objMAP_BattleDayCounter");
  game_.SetGlobal("Time_Total_Period", 4);
  game_.SetGlobal("PlayerLevel", 3);
  SetRandom(0, {{10, 50}, {21, 30}, {11, 70}});
  UserEvent(day, 0);
  EXPECT_EQ(Text(day, "levelText"), Loc("lv") + " 4");
  EXPECT_EQ(Text(day, "text1"), "+12 " + game_.Call("string_upper", {Value(Loc("exp"))}).Text());
  EXPECT_EQ(Text(day, "text2"), Loc("bet") + ": $7");
  // The illegal battle's level is one of three, its experience the same.
  CInstance* illegal = Find("objMAP_BattleIllegal");
  ASSERT_NE(illegal, nullptr);
  std::set<double> levels;
  for (int i = 0; i < 40; ++i) {
    UserEvent(illegal, 0);
    levels.insert(Var(illegal, "level"));
    EXPECT_DOUBLE_EQ(Var(illegal, "expPayout"), Var(illegal, "level"));
  }
  EXPECT_EQ(levels, (std::set<double>{7, 7.5, 4}));
}

TEST_F(HubGame, TheFinalCountsDownOpensAndWarns) {
  Enter({});
  CInstance* fin = Find("objMAP_BattleFinalBoss");
  ASSERT_NE(fin, nullptr);
  game_.SetGlobal("FinalsDay", 5);
  game_.SetGlobal("EndGameDay", 20);
  game_.SetGlobal("Time_Day", 2);
  game_.SetGlobal("FinalsCount", 0);
  game_.SetGlobal("Time_Total_Period", 1);
  UserEvent(fin, 0);
  EXPECT_DOUBLE_EQ(Var(fin, "level"), 15);
  EXPECT_DOUBLE_EQ(Var(fin, "cost"), 40);
  EXPECT_DOUBLE_EQ(Var(fin, "payout"), 20);
  EXPECT_EQ(Var(fin, "timed"), 0);
  EXPECT_EQ(Text(fin, "text1"), Loc("preFinals0") + " 3 " + Loc("preFinals1"));
  EXPECT_EQ(Text(fin, "text0"), "");
  game_.SetGlobal("Time_Day", 5);
  game_.SetGlobal("EndGameDay", 7);
  game_.SetGlobal("FinalsCount", 3);
  UserEvent(fin, 0);
  EXPECT_DOUBLE_EQ(Var(fin, "level"), 20);
  EXPECT_DOUBLE_EQ(Var(fin, "cost"), 100);
  EXPECT_DOUBLE_EQ(Var(fin, "payout"), 80);
  EXPECT_EQ(Text(fin, "text1"), Loc("grandFinal"));
  EXPECT_EQ(Text(fin, "text4"), Loc("node0Warning") + " 2 " + Loc("preFinals1"));
}

// Which battle nodes stand on the map, by run, day, period and modifier.
TEST_F(HubGame, BattleNodesStandByRunDayAndPeriod) {
  const struct {
    double run, day, period, total, crimeSpree, r75;
    int dayCounter, illegal, criminal;
  } cases[] = {
      {1, 1, 0, 1, 0, 0, 0, 0, 0},   // the first period of the first run
      {1, 1, 1, 2, 0, 0, 1, 0, 0},   // first run: no criminal without the modifier
      {2, 1, 0, 1, 0, 0, 1, 0, 0},   // later run, day 1: no criminal yet
      {2, 2, 0, 4, 0, 0, 1, 0, 1},   // round(0 / 20) + 0 = 0: the morning
      {2, 2, 2, 6, 0, 40, 1, 1, 1},  // round(40 / 20) + 2 = 4: the night
      {2, 2, 1, 5, 0, 40, 1, 0, 0},
      {1, 1, 1, 2, 1, 20, 1, 0, 1},  // crime spree: always
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "run " << c.run << " day " << c.day << " period " << c.period);
    Visit v;
    v.run = c.run;
    v.day = c.day;
    v.period = c.period;
    v.totalPeriod = c.total;
    v.before = [&](GameHarness& g) {
      g.SetGlobal("Unlock", c.crimeSpree, 28);
      for (int i = 0; i < 99; ++i) g.SetGlobal("RandNum_Day", 50, i);
      g.SetGlobal("RandNum_Day", c.r75, 75);
    };
    Enter(v);
    game_.Step(1);
    EXPECT_EQ(game_.Count("objMAP_BattleDayCounter"), c.dayCounter);
    EXPECT_EQ(game_.Count("objMAP_BattleIllegal"), c.illegal);
    EXPECT_EQ(game_.Count("objMAP_BattleCriminal"), c.criminal);
    // Companions stand beside each battle node but the final, even a removed day counter's.
    EXPECT_GE(game_.Count("objMAP_NPCParent"), 1 + c.illegal + c.criminal);
    EXPECT_EQ(game_.Count("objMAP_NPCParent"), game_.Count("objWok"));
  }
}

// Every family a commit passes, on every day: three parts of the right slots,
// each carrying the family where the catalogue has such a part of that slot.
TEST_F(HubGame, OpponentBuildsFindAPartForEverySlotAndFamily) {
  Enter({});
  CInstance* node = Find("objMAP_BattleDayCounter");
  ASSERT_NE(node, nullptr);
  const double families[] = {10, 11, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79};
  const double slots[] = {5, 4, 3};
  for (double day : {1.0, 2.0, 3.0, 6.0}) {
    game_.SetGlobal("Time_Day", day);
    for (double family : families) {
      SCOPED_TRACE(testing::Message() << "day " << day << " family " << family);
      game_.SetVar(node, "Opp_bladePart", Value());
      game_.Call("SetOppBladeParts", {family}, node);
      const Value parts = game_.Var(node, "Opp_bladePart");
      ASSERT_EQ(parts.Length(), 3);
      for (int i = 0; i < 3; ++i) {
        const Value part = parts[i];
        ASSERT_FALSE(part.IsUndefined()) << "slot " << i;
        EXPECT_TRUE(game_.Call("ItemHasAttribute", {part, slots[i]}).Real() > 0.5) << "slot " << i;
        const bool familySlot = day >= 3 || (day == 2 && i > 0) || i == 2;
        const double wanted = familySlot ? family : 8;
        const double available =
            game_.Call("array_length", {game_.Call("GetItemsWithAllAttributes",
                                                   {game_.Call("json_parse", {Value("[" + std::to_string(int(slots[i])) +
                                                                                    "," + std::to_string(int(wanted)) + "]")})})})
                .Real();
        if (available > 0) {
          EXPECT_TRUE(game_.Call("ItemHasAttribute", {part, wanted}).Real() > 0.5) << "slot " << i;
        }
      }
    }
  }
  // Day 1, family 67: the build's name is the last table entry's.
  game_.SetGlobal("Time_Day", 1);
  game_.Call("SetOppBladeParts", {67}, node);
  // The key of the name: the battle card reads it in the language of the moment.
  EXPECT_EQ(game_.Global("OppBuildType").Text(), "setPower0");
  EXPECT_TRUE(game_.ScriptErrors().empty());
}

// The set-up each commit writes, read after the room change to the arena.
TEST_F(HubGame, CommitsWriteTheBattleSetUpAndEnterTheArena) {
  const struct {
    const char* node;
    double period, day, activity, slope, divisor, decel, col, criminal;
  } cases[] = {
      {"objMAP_BattleDayCounter", 0, 2, 0, 60, 1.15, 100, 0, 0},
      {"objMAP_BattleLevelCounter", 0, 3, 0, 60, 1.15, 100, 3, 0},
      {"objMAP_BattleCriminal", 0, 3, 0, 100, 1.5, 0.1, 2, 1},
      {"objMAP_BattleFinalBoss", 0, 5, 2, 85, 1.25, 0.1, 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.node);
    Visit v;
    v.period = c.period;
    v.day = c.day;
    v.funds = 40;
    v.before = [](GameHarness& g) {
      g.SetGlobal("Unlock", 1, 28);
      g.SetGlobal("FinalsDay", 5);
      g.SetGlobal("FinalsCount", 0);
      g.SetGlobal("BattlingCriminal", Value::Bool(false));
    };
    Enter(v);
    game_.Step(1);
    CInstance* n = Find(c.node);
    ASSERT_NE(n, nullptr);
    const double level = Var(n, "level"), payout = Var(n, "payout"), penalty = Var(n, "penalty");
    const double exp = Var(n, "expPayout");
    const double width = game_.Call("camera_get_view_width", {game_.Call("view_get_camera", {0})}).Real();
    UserEvent(n, 1);
    EXPECT_DOUBLE_EQ(G("Opp_Level"), level);
    EXPECT_DOUBLE_EQ(G("NextPayout"), payout);
    EXPECT_DOUBLE_EQ(G("NextPenalty"), penalty);
    EXPECT_DOUBLE_EQ(G("EXPGain"), c.criminal ? 0 : exp);
    EXPECT_DOUBLE_EQ(G("ActivityType"), c.activity);
    EXPECT_DOUBLE_EQ(G("ArenaSlope"), c.slope);
    EXPECT_NEAR(G("ArenaSize"), width / c.divisor, 1e-6);
    EXPECT_DOUBLE_EQ(G("ArenaBoundaryDecel"), c.decel);
    EXPECT_DOUBLE_EQ(G("ArenaCol"), c.col);
    EXPECT_EQ(G("BattlingCriminal"), c.criminal);
    if (c.day <= 2) {
      EXPECT_DOUBLE_EQ(G("ArenaGimmick"), 0);
    }
    // The opponent's stats: base + level + the three parts' bonuses.
    const Value parts = game_.Global("Opp_bladePart");
    double weight = G("OppBase_weightGrams") + level;
    for (int i = 0; i < 3; ++i) weight += parts[i].Member("add_weightGrams").Real();
    EXPECT_DOUBLE_EQ(G("Opp_weightGrams"), weight);
    if (std::string(c.node) == "objMAP_BattleFinalBoss") {
      EXPECT_DOUBLE_EQ(G("Funds"), 0);  // the fee was all of it
    }
    checkErrors_ = false;  // the arena's own objects are another area's
    EXPECT_TRUE(game_.RunUntilRoom(kRmArena, 5));
    game_.Stop();
  }
}

TEST_F(HubGame, TheFinalNeedsItsDayAndFeeAndKeepsTheBowlsColours) {
  Visit v;
  v.day = 5;
  v.funds = 39;
  v.before = [](GameHarness& g) {
    g.SetGlobal("FinalsDay", 5);
    g.SetGlobal("FinalsCount", 0);
  };
  Enter(v);
  CInstance* fin = Find("objMAP_BattleFinalBoss");
  ASSERT_NE(fin, nullptr);
  game_.SetGlobal("ArenaSlope", 1);
  UserEvent(fin, 1);  // one short of the fee
  EXPECT_DOUBLE_EQ(G("Funds"), 39);
  EXPECT_DOUBLE_EQ(G("ArenaSlope"), 1);
  game_.Step(2);
  EXPECT_EQ(game_.Room(), kRmMap);
  // A fourth final: family 71 and the last colour set the bowl has.
  game_.SetGlobal("FinalsCount", 3);
  game_.SetGlobal("Funds", 500);
  UserEvent(fin, 0);
  UserEvent(fin, 1);
  EXPECT_DOUBLE_EQ(G("Funds"), 400);
  EXPECT_DOUBLE_EQ(G("ArenaCol"), 4);
  const Value parts = game_.Global("Opp_bladePart");
  EXPECT_TRUE(game_.Call("ItemHasAttribute", {parts[2], 71}).Real() > 0.5);
  checkErrors_ = false;
}

TEST_F(HubGame, IllegalArenaVariantsByDay) {
  // A commit requests the arena; the hub is entered again for each draw.
  std::set<double> day1, later;
  for (int i = 0; i < 48; ++i) {
    Visit v;
    v.period = 2;
    v.day = i < 8 ? 1 : 2;
    Enter(v);
    CInstance* n = Find("objMAP_BattleIllegal");
    ASSERT_NE(n, nullptr);
    UserEvent(n, 1);
    const double t = Var(n, "arenaType");
    (i < 8 ? day1 : later).insert(t);
    const double divisor[] = {1.45, 5.5, 1.5, 4.0};
    const double slope[] = {1, 1, 100, 100};
    ASSERT_GE(t, 0);
    ASSERT_LE(t, 3);
    EXPECT_NEAR(G("ArenaSize"), game_.Call("camera_get_view_width", {game_.Call("view_get_camera", {0})}).Real() /
                                    divisor[int(t)], 1e-6);
    EXPECT_DOUBLE_EQ(G("ArenaSlope"), slope[int(t)]);
    ASSERT_TRUE(game_.RunUntilRoom(kRmArena, 5));
  }
  EXPECT_EQ(day1, (std::set<double>{0, 2}));
  EXPECT_EQ(later, (std::set<double>{0, 1, 2, 3}));
  checkErrors_ = false;
}

}  // namespace
}  // namespace hub_test
