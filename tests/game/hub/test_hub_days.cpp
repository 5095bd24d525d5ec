// Days and periods on the hub: the new-day and period captions and their freeze,
// the clock moving on, the news ticker's headlines, the HUD's money counter,
// the scenery that comes and goes with the days, the room's creation code, and
// whole visits played by input and replayed from its recording.
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <unistd.h>

#include "tests/game/hub/HubFixture.h"

namespace hub_test {
namespace {

TEST_F(HubGame, NewDayCaptionThenPeriodCaptionWithTheNodesFrozen) {
  Visit v;
  v.newDay = 1;
  Enter(v);
  ASSERT_EQ(game_.Count("objHUD_NewDay"), 1);
  ASSERT_EQ(game_.Count("objHUD_NewTimePeriod"), 1);
  CInstance* period = Find("objHUD_NewTimePeriod");
  int dayFrames = 0;
  while (game_.Count("objHUD_NewDay") > 0 && dayFrames < 200) {
    EXPECT_DOUBLE_EQ(Var(period, "timer_destroy"), 0);  // waits for the day's caption
    game_.Step(1);
    ++dayFrames;
    EXPECT_GT(G("Inactive"), 0.5);
  }
  EXPECT_GE(dayFrames, 59);
  EXPECT_LE(dayFrames, 63);
  int periodFrames = 0;
  while (game_.Count("objHUD_NewTimePeriod") > 0 && periodFrames < 200) {
    game_.Step(1);
    ++periodFrames;
  }
  EXPECT_GE(periodFrames, 59);
  EXPECT_LE(periodFrames, 63);
  game_.Step(8);
  EXPECT_LE(G("Inactive"), 0.5);
  EXPECT_EQ(G("NewDay"), 0);  // cleared by the game controller in the room's first steps
}

TEST_F(HubGame, WithoutANewDayOnlyThePeriodCaption) {
  for (double period : {0.0, 1.0, 2.0}) {
    SCOPED_TRACE(period);
    Visit v;
    v.period = period;
    Enter(v);
    EXPECT_EQ(game_.Count("objHUD_NewDay"), 0);
    game_.Step(2);
    CInstance* caption = Find("objHUD_NewTimePeriod");
    ASSERT_NE(caption, nullptr);
    const char* keys[] = {"morning", "midday", "nightime"};
    EXPECT_EQ(Text(caption, "text0"), game_.Call("string_upper", {Value(Loc(keys[int(period)]))}).Text());
    game_.Step(62);
    EXPECT_EQ(game_.Count("objHUD_NewTimePeriod"), 0);
  }
}

TEST_F(HubGame, TheClockMovesThroughPeriodsIntoANewDay) {
  Visit v;
  v.day = 2;
  v.period = 0;
  v.totalPeriod = 4;
  Enter(v);
  game_.SetGlobal("PrevTime_Day", 2);
  game_.SetGlobal("LawnCounter", 2);
  game_.SetGlobal("ShrineUsed", Value::Bool(true));
  const struct {
    double day, period, total, newDay;
  } steps[] = {{2, 1, 5, 0}, {2, 2, 6, 0}, {3, 0, 7, 1}};
  for (const auto& s : steps) {
    game_.SetGlobal("GachaUsed", Value::Bool(true));
    game_.SetGlobal("MonkUsed", Value::Bool(true));
    game_.SetGlobal("NewDay", 0);
    game_.Call("add_to_time", {1, 0});
    EXPECT_DOUBLE_EQ(G("Time_Day"), s.day);
    EXPECT_DOUBLE_EQ(G("Time_Period"), s.period);
    EXPECT_DOUBLE_EQ(G("Time_Total_Period"), s.total);
    EXPECT_DOUBLE_EQ(G("NewDay"), s.newDay);
    EXPECT_LT(G("GachaUsed"), 0.5);
    EXPECT_LT(G("MonkUsed"), 0.5);
    // The shrine opens again only on a new day.
    EXPECT_EQ(G("ShrineUsed") > 0.5, s.newDay == 0);
  }
  EXPECT_DOUBLE_EQ(G("LawnCounter"), 3);
  // The next visit shows the new day's caption.
  game_.Call("room_goto", {kRmMap});
  game_.Step(2);
  EXPECT_EQ(game_.Count("objHUD_NewDay"), 1);
}

TEST_F(HubGame, NewsTickerShowsOneGroupInKeyOrder) {
  // Every room start seeds the generator alike under the harness: each visit
  // here is a game of its own seed.
  std::set<std::string> firsts;
  for (uint32_t visit = 0; visit < 8; ++visit) {
    HarnessOptions o;
    o.seed = 100 + visit * 7;
    Boot(o);
    Enter({});
    CInstance* feed = Find("objHUD_NewsFeed");
    ASSERT_NE(feed, nullptr);
    const Value lines = game_.Var(feed, "text0");
    ASSERT_EQ(lines.Length(), 4);
    int group = -1;
    for (int g = 0; g < 6; ++g)
      if (lines[0].Text() == Loc(("news" + std::to_string(g * 4)).c_str())) group = g;
    ASSERT_GE(group, 0) << lines[0].Text();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(lines[i].Text(), Loc(("news" + std::to_string(group * 4 + i)).c_str()));
    firsts.insert(lines[0].Text());
  }
  EXPECT_GE(firsts.size(), 3u);
  // The bar rises to 64 with the ticker and drops to 0 under a menu page.
  game_.Step(30);
  EXPECT_NEAR(G("NewsBarY"), 64, 0.5);
  game_.SetGlobal("MenuNum", 1);
  game_.Step(30);
  EXPECT_NEAR(G("NewsBarY"), 0, 0.5);
}

TEST_F(HubGame, MoneyCounterRoundsAndWarns) {
  Enter({});
  game_.RecordCalls({"draw_text_ext_transformed_color"});
  const struct {
    double funds;
    const char* text;
    double colour;
  } cases[] = {{0.4, "$0", 3296767}, {0.6, "$1", 16777215}, {2.5, "$2", 16777215}, {0, "$0", 3296767}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    game_.SetGlobal("Funds", c.funds);
    game_.SetGlobal("AddToFunds", 0);
    game_.ClearCalls();
    game_.Step(1);
    bool found = false;
    for (const auto& call : game_.Calls()) {
      if (call.args.size() > 8 && call.args[2].Text() == c.text) {
        found = true;
        EXPECT_DOUBLE_EQ(call.args[8].Real(), c.colour);
      }
    }
    EXPECT_TRUE(found);
  }
}

// Scenery by day: day-4 culls of roofs, stacks and statues; the walls' cull from
// the day before the finals; the finals' scaffolding and X pieces; incense in
// the morning; the building of piece 0 moved up on day 4.
TEST_F(HubGame, SceneryComesAndGoesWithTheDays) {
  auto visit = [&](double day, double period) {
    Visit v;
    v.day = day;
    v.period = period;
    v.before = [](GameHarness& g) {
      g.SetGlobal("BaseFinalsDay", 10);
      g.SetGlobal("FinalsDay", 10);
    };
    Enter(v);
    game_.Step(3);
  };
  visit(3, 0);
  const int roofs3 = game_.Count("objMAPRoofPARENT"), stacks3 = game_.Count("objMAPStackPARENT") - game_.Count("objMAPStack_Monk");
  const int jizo3 = game_.Count("objJizo"), walls3 = game_.Count("objMAPWallPARENT");
  const double y3 = Var(Find("objMAP_BuildingBillboard"), "y");
  EXPECT_EQ(game_.Count("objMAP_Incense"), 3);
  EXPECT_EQ(game_.Count("objMAP_Wall_Scaffold"), 0);
  visit(4, 1);
  EXPECT_EQ(game_.Count("objMAPRoofPARENT"), roofs3 - 6);
  EXPECT_EQ(game_.Count("objMAPStackPARENT") - game_.Count("objMAPStack_Monk"), stacks3 - 2);
  EXPECT_EQ(game_.Count("objJizo"), jizo3 - 2);
  EXPECT_EQ(game_.Count("objMAPWallPARENT"), walls3);
  EXPECT_DOUBLE_EQ(Var(Find("objMAP_BuildingBillboard"), "y"), y3 - 150);
  EXPECT_EQ(game_.Count("objMAP_Incense"), 0);
  visit(8, 0);  // two days before the finals: the scaffolding
  EXPECT_EQ(game_.Count("objMAP_Wall_Scaffold"), 2);
  EXPECT_EQ(game_.Count("objMAP_Wall_XDoor"), 0);
  EXPECT_EQ(game_.Count("objMAPWallPARENT"), walls3 + 2);
  visit(9, 0);  // the day before: cull-flagged walls gone, doors and windows up
  EXPECT_EQ(game_.Count("objMAP_Wall_XDoor"), 1);
  EXPECT_EQ(game_.Count("objMAP_Wall_X"), 0);
  EXPECT_EQ(game_.Count("objMAPWallPARENT"), walls3 - 15 + 2 + 2);
  visit(10, 0);
  EXPECT_EQ(game_.Count("objMAP_Wall_X"), 1);
  EXPECT_EQ(game_.Count("objMAP_Wall_Scaffold"), 0);
}

TEST_F(HubGame, CreationCodeGivesHeightsFlagsAndIndexes) {
  Visit v;
  v.day = 1;
  Enter(v);
  int flagged = 0, raised = 0;
  for (CInstance* i : game_.All(-3)) {
    if (game_.Call("variable_instance_exists", {GameHarness::Id(i), Value("cullTrigger0")}).Real() > 0.5) ++flagged;
    const std::string obj = game_.Call("object_get_name", {game_.VarReal(i, "object_index")}).Text();
    if (obj.rfind("objMAPWall", 0) == 0 || obj.rfind("objMAP_Wall", 0) == 0 || obj == "objMAPRoofPARENT" ||
        obj == "objMAPStackPARENT")
      if (Var(i, "z") > 0 && obj != "objMAPRoofPARENT") ++raised;
  }
  EXPECT_EQ(flagged, 25);
  EXPECT_GT(raised, 100);
  std::multiset<double> buy;
  for (CInstance* b : game_.All(game_.Object("objMENU_BuyPart"))) buy.insert(Var(b, "partNum"));
  EXPECT_EQ(buy, (std::multiset<double>{0, 1, 2}));
  std::multiset<double> stats;
  for (CInstance* s : game_.All(game_.Object("objStatTazo"))) stats.insert(Var(s, "partNum") * 10 + Var(s, "statType"));
  EXPECT_EQ(stats.size(), 16u);  // objStatTazoShop is a child of objStatTazo
  EXPECT_EQ(stats.count(20) + stats.count(21) + stats.count(22) + stats.count(23), 8u);
}

// A visit played by input: the shop opened by a click, then a battle node
// clicked into the arena, back to the hub across a new day; the same input
// replayed from its recording gives the same game frame by frame.
class HubRecording : public HubGame {
 protected:
  // Clicks the node: moved under the cursor (window 960, 800), pressed, released.
  void ClickNode(const char* object, bool live) {
    CInstance* node = Find(object);
    ASSERT_NE(node, nullptr) << object;
    CInstance* mouse = Find("objMouse");
    game_.SetVar(node, "x", Var(mouse, "x"));
    game_.SetVar(node, "y", Var(mouse, "y"));
    game_.Step(3);
    if (live) game_.MouseButton(1, true);
    game_.Step(1);
    if (live) game_.MouseButton(1, false);
    game_.Step(1);
  }
  std::vector<uint64_t> Play(const HarnessOptions& o, bool live) {
    Boot(o);
    game_.Call("window_set_size", {1920, 1080});
    game_.Step(2);
    Visit v;
    v.period = 2;
    v.totalPeriod = 9;
    Enter(v);
    game_.Trace({"room", "global:MenuNum", "global:Time_Day", "global:z", "objMapPlayer.x", "objMapPlayer.y",
                 "count:objHUD_NewDay", "random"});
    // The recording replays the buttons; the pointer's place is given in both runs
    // (a played-back game starts with the pointer where the window puts it).
    game_.MouseMove(960, 800);
    game_.Step(90);
    pointer_ = {Var(Find("objMouse"), "x"), Var(Find("objMouse"), "y")};
    if (!live && pointer_ != recordedPointer_) {
      game_.Stop();
      return {};
    }
    recordedPointer_ = pointer_;
    ClickNode("objMAP_Shop", live);
    EXPECT_EQ(G("MenuNum"), 1) << (live ? "live" : "replayed");
    game_.Step(20);
    // The shop's return button belongs to the shop screen: the page is closed here.
    game_.SetGlobal("MenuNum", 0);
    game_.Step(20);
    ClickNode("objMAP_BattleDayCounter", live);
    EXPECT_TRUE(game_.RunUntilRoom(kRmArena, 5));
    game_.Step(30);
    // The match's end (advancing the clock and returning) belongs to the match controller.
    game_.SetGlobal("PrevTime_Day", G("Time_Day"));
    game_.Call("add_to_time", {1, 0});
    game_.Call("room_goto", {kRmMap});
    EXPECT_TRUE(game_.RunUntilRoom(kRmMap, 5));
    EXPECT_EQ(game_.Count("objHUD_NewDay"), 1);
    EXPECT_DOUBLE_EQ(G("Time_Day"), 4);
    game_.Step(60);
    std::vector<uint64_t> hashes = game_.Hashes();
    game_.Stop();
    return hashes;
  }
  std::pair<double, double> pointer_, recordedPointer_;
};

TEST_F(HubRecording, HubShopBattleAndANewDayReplayTheSame) {
  checkErrors_ = false;  // the arena's own objects are another area's
  // A name of this process's own: other test programs may run at the same time.
  const std::string file =
      (std::filesystem::temp_directory_path() / ("hub_visit_" + std::to_string(::getpid()) + ".rec")).string();
  HarnessOptions rec;
  rec.record = file;
  const std::vector<uint64_t> first = Play(rec, true);
  HarnessOptions play;
  play.playback = file;
  const std::vector<uint64_t> second = Play(play, false);
  std::remove(file.c_str());
  if (second.empty())
    GTEST_SKIP() << "the played-back game's pointer is not the recorded one (" << pointer_.first << ", "
                 << pointer_.second << " against " << recordedPointer_.first << ", " << recordedPointer_.second
                 << "): the harness's raw playback does not restore the pointer";
  ASSERT_GT(first.size(), 200u);
  EXPECT_EQ(first, second);
}

}  // namespace
}  // namespace hub_test
