// The service nodes: when each stands on the map, what each charges and gives,
// and the mended amounts: coins, the shrine and the monk add to the money and
// experience still being counted; the gacha never sells an owned part and a
// short pool is no error; a coin off the pixel grid reads inside the table.
#include "tests/game/hub/HubFixture.h"

namespace hub_test {
namespace {

TEST_F(HubGame, ServiceNodesStandByRunDayAndPeriod) {
  const struct {
    double run, day, period, total, noShop;
    int shop, gacha, buyLevel, lawn, meditation;
  } cases[] = {
      {1, 1, 0, 1, 0, 1, 0, 0, 0, 0},  // the run's first period
      {1, 2, 0, 4, 0, 1, 1, 0, 1, 1},
      {1, 3, 1, 8, 0, 1, 1, 1, 1, 0},  // the shrine is a morning place
      {2, 1, 0, 2, 1, 0, 1, 1, 1, 1},  // a later run; the no-shop modifier
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "run " << c.run << " day " << c.day << " period " << c.period);
    Visit v;
    v.run = c.run;
    v.day = c.day;
    v.period = c.period;
    v.totalPeriod = c.total;
    v.before = [&](GameHarness& g) { g.SetGlobal("Unlock", c.noShop, 22); };
    Enter(v);
    game_.Step(1);
    EXPECT_EQ(game_.Count("objMAP_Shop"), c.shop);
    EXPECT_EQ(game_.Count("objMAP_Gacha"), c.gacha);
    EXPECT_EQ(game_.Count("objMAP_BuyLevel"), c.buyLevel);
    EXPECT_EQ(game_.Count("objMAP_Lawnmowing"), c.lawn);
    EXPECT_EQ(game_.Count("objMAP_Meditation"), c.meditation);
  }
}

TEST_F(HubGame, LevelPurchaseCountsMoneyOnItsWay) {
  Enter({});
  CInstance* n = Find("objMAP_BuyLevel");
  ASSERT_NE(n, nullptr);
  const struct {
    double level, funds, pending, spenny, cost;
    bool buys;
  } cases[] = {
      {1, 10, 5, 0, 13, true},     // 10 + 5 on its way pays 13
      {1, 10, -5, 0, 13, false},
      {5, 100, 0, 0, 25, true},
      {20, 100, 0, 0, 70, true},
      {3, 101, 0, 1, 50, true},    // half the money: round(50.5) = 50
      {3, 25, 0, 1, 15, true},     // half is 12, at least 15 once the frame's event ran
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.level << " " << c.funds << " " << c.pending);
    game_.SetGlobal("PlayerLevel", c.level);
    game_.SetGlobal("Funds", c.funds);
    game_.SetGlobal("AddToFunds", c.pending);
    game_.SetGlobal("Unlock", c.spenny, 24);
    UserEvent(n, 0);
    UserEvent(n, 3);
    EXPECT_DOUBLE_EQ(Var(n, "cost"), c.cost);
    UserEvent(n, 1);
    EXPECT_DOUBLE_EQ(G("PlayerLevel"), c.level + (c.buys ? 1 : 0));
    EXPECT_DOUBLE_EQ(G("AddToFunds"), c.pending - (c.buys ? c.cost : 0));
  }
  EXPECT_GE(game_.Count("objHUD_LevelUp"), 1);
}

TEST_F(HubGame, ShrineAndMonkAddToWhatIsStillCounted) {
  Visit v;
  v.level = 3;
  v.exp = 7;
  v.before = [](GameHarness& g) {
    g.SetGlobal("ShrineUsed", Value::Bool(false));
    g.SetGlobal("MonkUsed", Value::Bool(false));
    g.SetGlobal("Passive_PowerUpTimeDown", 1);
    for (int i = 0; i < 99; ++i) g.SetGlobal("RandNum_Day", 10, i);
  };
  Enter(v);
  CInstance* shrine = Find("objMAP_Meditation");
  ASSERT_NE(shrine, nullptr);
  EXPECT_DOUBLE_EQ(Var(shrine, "cost"), 5);
  EXPECT_DOUBLE_EQ(Var(shrine, "gain"), 7);
  // 12 from a battle and 3 experience still being counted stay counted.
  game_.SetGlobal("AddToFunds", 12);
  game_.SetGlobal("AddToEXP", 3);
  const int flyers = game_.Count("objEXP");
  UserEvent(shrine, 1);
  EXPECT_DOUBLE_EQ(G("AddToFunds"), 12 - 5);
  EXPECT_DOUBLE_EQ(G("AddToEXP"), 3 + 7);
  EXPECT_EQ(game_.Count("objEXP") - flyers, 7);
  EXPECT_TRUE(game_.Global("ShrineUsed").Real() > 0.5);
  EXPECT_EQ(Var(shrine, "used"), 1);
  UserEvent(shrine, 1);  // closed for the day
  EXPECT_DOUBLE_EQ(G("AddToEXP"), 10);

  CInstance* monk = Find("objMAP_Monk");
  ASSERT_NE(monk, nullptr);
  EXPECT_EQ(game_.Count("objMAPStack_Monk"), 1);
  UserEvent(monk, 1);
  EXPECT_DOUBLE_EQ(G("Passive_PowerUpTimeDown"), 2);
  EXPECT_DOUBLE_EQ(G("AddToFunds"), 7);
  EXPECT_TRUE(game_.Global("MonkUsed").Real() > 0.5);
  UserEvent(monk, 1);  // once a period
  EXPECT_DOUBLE_EQ(G("Passive_PowerUpTimeDown"), 2);
}

TEST_F(HubGame, MonkStandsByRollRunAndMorningBlessing) {
  const struct {
    double run, period, passive, roll;
    int node, figure;
  } cases[] = {
      {2, 0, 1, 10, 1, 1},
      {2, 0, 1, 80, 0, 0},   // the roll fails
      {1, 0, 1, 10, 0, 1},   // the first run: the figure but no node
      {2, 1, 1, 10, 0, 1},   // midday without a morning blessing
      {2, 1, 2, 10, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.run << " " << c.period << " " << c.passive << " " << c.roll);
    Visit v;
    v.run = c.run;
    v.period = c.period;
    v.before = [&](GameHarness& g) {
      g.SetGlobal("MonkUsed", Value::Bool(false));
      g.SetGlobal("Passive_PowerUpTimeDown", c.passive);
      for (int i = 0; i < 99; ++i) g.SetGlobal("RandNum_Day", c.roll, i);
    };
    Enter(v);
    game_.Step(2);
    EXPECT_EQ(game_.Count("objMAP_Monk"), c.node);
    EXPECT_EQ(game_.Count("objMAPStack_Monk"), c.figure);
  }
}

TEST_F(HubGame, FloorCoinsLieByTheDayAndAddWhatTheyPay) {
  Visit v;
  v.before = [](GameHarness& g) {
    for (int i = 0; i < 99; ++i) g.SetGlobal("RandNum_Day", 5, i);  // round(0.5) = 0: every coin lies
    g.SetGlobal("PauseMenuOpenedThisTimePeriod", Value::Bool(false));
    g.SetGlobal("GroundCoinsCollected", 49);
  };
  Enter(v);
  const int coins = game_.Count("objMAP_FloorFunds");
  ASSERT_EQ(coins, 10);
  CInstance* coin = Find("objMAP_FloorFunds");
  const double gain = Var(coin, "gain");
  EXPECT_TRUE(gain == 2 || gain == 10);
  // 7 from a battle still being counted is kept.
  game_.SetGlobal("AddToFunds", 7);
  const int flyers = game_.Count("objCoin");
  UserEvent(coin, 1);
  EXPECT_DOUBLE_EQ(G("AddToFunds"), 7 + gain);
  EXPECT_DOUBLE_EQ(G("GroundCoinsCollected"), 50);
  EXPECT_EQ(game_.Count("objCoin") - flyers, gain);
  game_.Step(1);
  EXPECT_EQ(game_.Count("objMAP_FloorFunds"), coins - 1);

  // A coin at a fractional place reads an entry inside the table: (x + y) x 3
  // mod 99 is 98.7 here, which rounds to 99, one past the last entry.
  game_.SetGlobal("Time_Total_Period", 3);
  CInstance* odd = game_.Create(game_.Object("objMAP_FloorFunds"), 4018.9, 4000, "Map_Nodes");
  ASSERT_NE(odd, nullptr);
  EXPECT_DOUBLE_EQ(Var(odd, "randNum"), 98);
}

TEST_F(HubGame, FloorCoinsFollowThePeriodAndTheRun) {
  const struct {
    double run, entry, pause;
    int coins;
  } cases[] = {{2, 6, 0, 0}, {2, 0, 0, 10}, {0, 0, 0, 0}, {2, 0, 1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.run << " " << c.entry << " " << c.pause);
    Visit v;
    v.run = c.run;
    v.before = [&](GameHarness& g) {
      for (int i = 0; i < 99; ++i) g.SetGlobal("RandNum_Day", c.entry, i);
      g.SetGlobal("PauseMenuOpenedThisTimePeriod", Value::Bool(c.pause > 0));
    };
    Enter(v);
    game_.Step(1);
    EXPECT_EQ(game_.Count("objMAP_FloorFunds"), c.coins);
  }
}

class HubGacha : public HubGame {
 protected:
  // The pool: every shop part, the first `owned` of them from index 3 owned.
  void MakePool(int length, int owned) {
    game_.Call("variable_global_set", {Value("GachaPart"), game_.Call("array_create", {0})});
    const Value shop = game_.Call("GetItemsWithAllAttributes", {game_.Call("json_parse", {Value("[7]")})});
    for (int i = 0; i < length; ++i) {
      const Value part = shop[i];
      game_.Call("variable_struct_set", {part, Value("inventoryNum"), (i >= 3 && i < 3 + owned) ? 1 : 0});
      game_.SetGlobal("GachaPart", part, i);
    }
    game_.SetGlobal("GachaLength", length);
  }
};

TEST_F(HubGacha, SellsTheFirstUnownedPartOncePerPeriod) {
  Enter({});
  MakePool(10, 2);
  CInstance* g = Find("objMAP_Gacha");
  ASSERT_NE(g, nullptr);
  game_.SetGlobal("GachaUsed", Value::Bool(false));
  game_.SetVar(g, "used", 0);
  UserEvent(g, 3);
  const Value part = game_.Var(g, "part");
  EXPECT_EQ(part.Member("inventoryNum").Real(), 0);
  game_.SetGlobal("Funds", 10);
  UserEvent(g, 1);
  EXPECT_DOUBLE_EQ(G("AddToFunds"), -10);
  EXPECT_EQ(game_.Var(g, "part").Member("inventoryNum").Real(), 1);
  EXPECT_TRUE(game_.Global("GachaUsed").Real() > 0.5);
  EXPECT_EQ(game_.Count("objHUD_Gachaball"), 1);
  UserEvent(g, 1);
  EXPECT_DOUBLE_EQ(G("AddToFunds"), -10);
  // The next period: the next unowned part.
  game_.SetGlobal("GachaUsed", Value::Bool(false));
  game_.SetVar(g, "used", 0);
  UserEvent(g, 3);
  EXPECT_EQ(game_.Var(g, "part").Member("inventoryNum").Real(), 0);
}

TEST_F(HubGacha, AnOwnedOrShortPoolShowsSoldOutAndTakesNothing) {
  Enter({});
  CInstance* g = Find("objMAP_Gacha");
  ASSERT_NE(g, nullptr);
  game_.SetGlobal("GachaUsed", Value::Bool(false));
  for (int length : {10, 3, 2, 0}) {
    SCOPED_TRACE(length);
    MakePool(length, 99);  // everything from index 3 on owned
    game_.SetVar(g, "used", 0);
    game_.SetGlobal("Funds", 50);
    game_.SetGlobal("AddToFunds", 0);
    UserEvent(g, 3);
    EXPECT_EQ(Text(g, "text1"), Loc("soldOut"));
    UserEvent(g, 1);
    EXPECT_DOUBLE_EQ(G("AddToFunds"), 0);
    EXPECT_EQ(Var(g, "used"), 0);
  }
  // A pool that was never an array.
  game_.SetGlobal("GachaPart", 0);
  game_.SetGlobal("GachaLength", 5);
  UserEvent(g, 3);
  UserEvent(g, 1);
  EXPECT_DOUBLE_EQ(G("AddToFunds"), 0);
  EXPECT_EQ(game_.Count("objHUD_Gachaball"), 0);
}

TEST_F(HubGame, ShopAndLawnJob) {
  Visit v;
  v.before = [](GameHarness& g) { g.SetGlobal("LawnCounter", 5); };
  Enter(v);
  CInstance* shop = Find("objMAP_Shop");
  ASSERT_NE(shop, nullptr);
  UserEvent(shop, 1);
  EXPECT_EQ(G("MenuNum"), 1);
  EXPECT_NE(Find("objMAP_Shop"), nullptr);
  game_.SetGlobal("MenuNum", 0);
  CInstance* lawn = Find("objMAP_Lawnmowing");
  ASSERT_NE(lawn, nullptr);
  EXPECT_EQ(Text(lawn, "text2"), Loc("node2Lawnmowing") + " 5 " + Loc("node3Lawnmowing"));
  game_.SetGlobal("Opp_Level", 9);
  UserEvent(lawn, 1);
  EXPECT_EQ(G("ActivityType"), 1);
  EXPECT_EQ(G("EXPGain"), 0);
  EXPECT_EQ(G("NextPayout"), 0);
  EXPECT_EQ(G("ArenaPowerupTimerMax"), 99999);
  EXPECT_EQ(G("ArenaSize"), game_.Call("camera_get_view_width", {game_.Call("view_get_camera", {0})}).Real());
  EXPECT_TRUE(G("ArenaGimmick") == 0 || G("ArenaGimmick") == 2);
  EXPECT_EQ(G("Opp_Level"), 9);  // the opponent's set-up is left alone
  checkErrors_ = false;
  EXPECT_TRUE(game_.RunUntilRoom(kRmArena, 5));
}

}  // namespace
}  // namespace hub_test
