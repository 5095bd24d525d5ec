// The match controller's set-up: what the modifiers and the arena's gimmick
// place around the bowl (counted by the creations the set-up asks for), the
// power-up interval, the lawn visit, the start positions and the first hint.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>

#include "tests/game/match/MatchFixture.h"

namespace match_test {
namespace {

class SetUp : public MatchGame {
 protected:
  // Enters the arena recording the creations and sounds of the set-up.
  void EnterRecording(const Visit& v) {
    if (!game_.Started()) Boot();
    game_.RecordCalls({"instance_create_layer", "instance_create_depth", "audio_play_sound"});
    Enter(v);
  }
  // Creations of an object during the set-up (by layer or by depth).
  int Made(const char* object) const {
    const int o = game_.Object(object);
    int n = 0;
    for (const auto& c : game_.Calls())
      if ((c.name == "instance_create_layer" || c.name == "instance_create_depth") && c.args.size() >= 4 &&
          static_cast<int>(c.args[3].Real()) == o)
        ++n;
    return n;
  }
  int Played(int sound) const {
    int n = 0;
    for (const auto& c : game_.Calls())
      if (c.name == "audio_play_sound" && c.args[0].Real() == sound) ++n;
    return n;
  }
};

// The hazards of the modifiers and the gimmicks, one visit per row.
TEST_F(SetUp, ModifiersAndGimmicksPlaceTheirHazards) {
  const double smallArena = 1920 / 3.8;
  const struct {
    const char* name;
    std::vector<int> unlocks;
    double gimmick, activity, size;
    int posts, bombs, cans, fires;
    std::set<int> grass;
    int grassLoops;
  } rows[] = {
      {"nothing", {}, 0, 0, 1200, 0, 0, 0, 0, {0}, 0},
      {"unknown gimmick", {}, 7, 0, 1200, 0, 0, 0, 0, {0}, 0},
      {"post ring", {}, 1, 0, 1200, 43, 0, 0, 0, {0}, 0},
      {"post ring, smaller arena", {}, 1, 0, 900, 58, 0, 0, 0, {0}, 0},
      {"eight bombs", {}, 2, 0, 1200, 0, 8, 0, 0, {0}, 0},
      {"can", {}, 3, 0, 1200, 0, 0, 1, 0, {0}, 0},
      {"bomb ring", {}, 4, 0, 1200, 0, 1 + 43, 0, 0, {0}, 0},
      {"one bomb", {}, 5, 0, 1200, 0, 1, 0, 0, {0}, 0},
      {"lawn gimmick", {}, 6, 0, 1200, 0, 0, 0, 0, {35}, 1},
      {"lawn gimmick on the lawn visit", {}, 6, 1, 1200, 0, 0, 0, 0, {35}, 1},  // the visit's own 35
      {"lawn modifier", {16}, 0, 0, 1200, 0, 0, 0, 0, {8, 10, 12, 20, 100}, 1},
      {"lawn modifier with the lawn gimmick", {16}, 6, 0, 1200, 0, 0, 0, 0, {35}, 1},
      {"lawn modifier on the lawn visit", {16}, 0, 1, 1200, 0, 0, 0, 0, {35}, 1},
      {"bomb modifier", {19}, 0, 0, 700, 0, 1 + 9, 0, 0, {0}, 0},
      {"bomb modifier and bomb ring", {19}, 4, 0, 1200, 0, 1 + 9 + 1 + 43, 0, 0, {0}, 0},
      {"fire modifier, small arena", {18}, 0, 0, smallArena, 0, 0, 0, 1, {0}, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    Visit v;
    v.unlocks = r.unlocks;
    v.gimmick = r.gimmick;
    v.activity = r.activity;
    v.size = r.size;
    EnterRecording(v);
    EXPECT_EQ(Made("objArenaBollard"), r.posts);
    EXPECT_EQ(Made("objArenaBomb"), r.bombs);
    EXPECT_EQ(Made("objArenaCan"), r.cans);
    EXPECT_EQ(Made("objArenaFire"), r.fires);
    EXPECT_TRUE(r.grass.count(Made("objArenaGrassStack"))) << Made("objArenaGrassStack");
    EXPECT_EQ(Played(37), r.grassLoops);
    EXPECT_EQ(G("CutGrass"), 0);
    if (r.activity != 1) { EXPECT_EQ(G("SpawnedGrass"), 99999); }
    // Ring places stand on their circle, unmoved, pointing at 0 degrees.
    const bool ring = r.gimmick == 1 || r.gimmick == 4 || r.unlocks == std::vector<int>{19};
    for (const char* o : {"objArenaBollard", "objArenaBomb"})
      for (CInstance* i : game_.All(Obj(o))) {
        const double d = std::hypot(Var(i, "x") - kBowlX, Var(i, "y") - kBowlY);
        if (!ring || d < 300) continue;  // the single bombs near the centre
        const double radius = r.gimmick == 1                    ? r.size / 1.74
                              : r.gimmick == 4 && d > r.size / 2 ? r.size / 1.85
                                                                 : std::clamp(r.size / 2.15, 360.0, 9999.0);
        EXPECT_NEAR(d, radius, 1.5) << o;
        EXPECT_EQ(Var(i, "direction"), 0);
      }
    if (r.cans == 1) {
      CInstance* can = game_.Find("objArenaCan");
      ASSERT_NE(can, nullptr);
      EXPECT_EQ(Var(can, "weightGrams"), 85);
      EXPECT_EQ(Var(can, "x"), kBowlX);
      EXPECT_EQ(Var(can, "y"), kBowlY + 100);
    }
    game_.ClearCalls();
  }
  // A larger fire field outside the small arena.
  Visit fire;
  fire.unlocks = {18};
  fire.size = 600;
  EnterRecording(fire);
  EXPECT_TRUE((std::set<int>{2, 5, 6, 7, 35}).count(Made("objArenaFire"))) << Made("objArenaFire");
}

// An arena of size 0 (or below) makes a ring's angle step 0 or no number: the
// set-up places the ring's first post and goes on instead of never ending.
TEST_F(SetUp, ARingOnAnArenaWithoutSizeEnds) {
  for (double size : {0.0, -50.0}) {
    for (const auto& [gimmick, unlocks] : {std::pair{1.0, std::vector<int>{}}, {4.0, std::vector<int>{}},
                                            {0.0, std::vector<int>{19}}}) {
      SCOPED_TRACE(std::to_string(size) + " " + std::to_string(gimmick));
      Visit v;
      v.size = size;
      v.gimmick = gimmick;
      v.unlocks = unlocks;
      EnterRecording(v);
      // The modifier's ring step divides the size by itself: only 0 leaves it no number.
      const int expected = gimmick == 1 ? 1 : gimmick == 4 || size == 0 ? 2 : 10;
      EXPECT_EQ(Made("objArenaBollard") + Made("objArenaBomb"), expected);
      EXPECT_NE(Player(), nullptr);
      EXPECT_NE(Opponent(), nullptr);
      game_.ClearCalls();
    }
  }
}

// The power-up interval from the bought speed-up and the arena's base, and the
// first timer's four choices (half the interval rounded half to even).
TEST_F(SetUp, ThePowerUpInterval) {
  const struct {
    double passive, base, interval;
    std::set<double> first;
  } rows[] = {
      {1, 480, 480, {90, 240, 480}},          {2, 480, 480 / 1.7, {90, 141, 480 / 1.7}},
      {5, 480, 120, {90, 60, 120}},           {1, 20000, 9999, {90, 5000, 9999}},
      {1, 121, 121, {90, 60, 121}},           {1, 123, 123, {90, 62, 123}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.base * 10 + r.passive);
    std::set<double> seen;
    for (int i = 0; i < 12; ++i) {
      Visit v;
      v.passive = r.passive;
      v.powerupMax = r.base;
      Enter(v);
      EXPECT_NEAR(C("powerUpSpawnTimeMax"), r.interval, 1e-9);
      seen.insert(C("timer_powerupSpawn"));
    }
    for (double t : seen) EXPECT_TRUE(r.first.count(t) || std::fabs(t - r.interval) < 1e-9) << t;
    EXPECT_GE(seen.size(), 2u);
  }
}

// The lawn visit: its grass by the days since the last one (and the growth
// modifier), no opponent, no battle reported, ten seconds, no early cube.
TEST_F(SetUp, TheLawnVisit) {
  const struct {
    double days;
    bool growth;
    int stacks;
  } rows[] = {{0, false, 15}, {1, false, 35}, {3, true, 140}, {7, false, 245}, {7, true, 250}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.stacks);
    Visit v;
    v.activity = 1;
    v.lawnCounter = r.days;
    v.unlocks = {26, 17};  // the 10-second timer gives 10 anyway; the nukes still change the opponent's build
    if (r.growth) v.unlocks.push_back(27);
    double battles = 0;
    v.before = [&](GameHarness& g) {
      if (CInstance* a = g.Find("objAchievementController")) battles = g.VarReal(a, "battlesThisDay");
    };
    EnterRecording(v);
    EXPECT_EQ(Made("objArenaGrassStack"), r.stacks);
    EXPECT_LE(G("SpawnedGrass"), r.stacks);  // stacks removed at creation are not counted
    EXPECT_EQ(Count("objArenaGrassStack"), static_cast<int>(G("SpawnedGrass")));
    EXPECT_EQ(G("LawnCounter"), 0);
    EXPECT_EQ(C("matchTimeMax"), 10);
    EXPECT_EQ(C("matchTime"), 10);
    EXPECT_EQ(C("timer_powerupSpawn"), 999);
    for (int i = 0; i < 99; ++i) ASSERT_EQ(game_.Var(control_, "comp", i).Real(), 0) << i;
    EXPECT_EQ(Made("objAiPlayer"), 0);
    EXPECT_EQ(Count("objHUD_Blade1Abilities") + Count("objHUD_Blade2Abilities") + Count("objHUD_Blade2NameTag"), 0);
    EXPECT_EQ(game_.VarReal(game_.Find("objAchievementController"), "battlesThisDay"), battles);
    EXPECT_TRUE(game_.Global("Opp_bladePart")[0].v.pObj == game_.Global("SpinTip_6").v.pObj);
    EXPECT_TRUE(game_.Global("Opp_bladePart")[2].v.pObj == game_.Global("ARing_8").v.pObj);
    game_.ClearCalls();
  }
  // In a battle the panels stay, the battle is reported, the 10-second timer holds.
  Visit battle;
  battle.unlocks = {26};
  double before = 0;
  battle.before = [&](GameHarness& g) { before = g.VarReal(g.Find("objAchievementController"), "battlesThisDay"); };
  Enter(battle);
  EXPECT_EQ(C("matchTimeMax"), 10);
  EXPECT_EQ(C("matchTime"), 10);
  EXPECT_EQ(game_.VarReal(game_.Find("objAchievementController"), "battlesThisDay"), before + 1);
  EXPECT_EQ(Count("objHUD_Blade1Abilities"), 1);
}

// The tops at their start points with their steering, one or two opponents.
TEST_F(SetUp, TheTopsAndTheirSteering) {
  const struct {
    std::vector<int> unlocks;
    int opponents;
    bool autobattle;
  } rows[] = {{{}, 1, false}, {{31}, 2, false}, {{10}, 1, true}, {{10, 31}, 2, true}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.opponents * 10 + r.autobattle);
    Visit v;
    v.unlocks = r.unlocks;
    v.size = 1200;
    Enter(v);
    CInstance* p = Player();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Var(p, "x"), kBowlX - 400);
    EXPECT_EQ(Var(p, "y"), kBowlY);
    EXPECT_EQ(Var(p, "isPlayer"), 1);
    EXPECT_EQ(Var(p, "target"), Obj(r.autobattle ? "objAiAutobattle" : "objMouse"));
    EXPECT_EQ(C("plaTar"), Obj(r.autobattle ? "objAiAutobattle" : "objMouse"));
    EXPECT_EQ(Count("objAiAutobattle"), r.autobattle ? 1 : 0);
    EXPECT_EQ(Count("objAiPlayer"), r.opponents);
    EXPECT_EQ(Count("objBlade"), 1 + r.opponents);
    for (int i = 0; i < r.opponents; ++i) {
      CInstance* o = Opponent(i);
      ASSERT_NE(o, nullptr);
      EXPECT_EQ(Var(o, "isPlayer"), 0);
      EXPECT_NEAR(Var(o, "x"), r.opponents == 1 ? kBowlX + 400 : kBowlX + 1200 / 3.2, 1e-9);
      EXPECT_EQ(Var(o, "y"), r.opponents == 1 ? kBowlY : kBowlY + (i == 0 ? -180 : 180));
      // Each steers at the AI marker made at its own start.
      CInstance* marker = nullptr;
      for (CInstance* m : game_.All(Obj("objAiPlayer")))
        if (GameHarness::Id(m) == static_cast<int32_t>(Var(o, "target"))) marker = m;
      ASSERT_NE(marker, nullptr);
      EXPECT_EQ(Var(marker, "x"), Var(o, "x"));
    }
    EXPECT_EQ(game_.Var(control_, "comp", r.opponents).Real(), 0);
    EXPECT_EQ(C("winner"), 0);
    EXPECT_EQ(C("matchOver"), 0);
    EXPECT_EQ(C("timer_endMatch"), -99999);
  }
}

// The first hint while the tutorial has not begun: the pad's wording with a pad.
TEST_F(SetUp, TheFirstHint) {
  const struct {
    double tutorial;
    bool pad;
    const char* key;
  } rows[] = {{0, false, "tut0"}, {0, true, "tut0A"}, {1, false, nullptr}, {4, false, nullptr}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.tutorial * 10 + r.pad);
    if (!game_.Started()) Boot();
    if (r.pad) {
      game_.PadConnect();
      game_.Step(1);
    }
    Visit v;
    v.tutorial = r.tutorial;
    Enter(v);
    ASSERT_EQ(Count("objHUD_TutorialText"), r.key ? 1 : 0);
    if (r.key) {
      CInstance* hint = game_.Find("objHUD_TutorialText");
      EXPECT_EQ(game_.Var(hint, "text0").Text(), Loc(r.key));
      EXPECT_EQ(Var(hint, "x"), 960);
      EXPECT_EQ(Var(hint, "y"), 288);
    }
    if (r.pad) {
      game_.PadDisconnect();
      game_.Step(1);
    }
  }
}

}  // namespace
}  // namespace match_test
