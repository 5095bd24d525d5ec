// The running game for the match controller's tests: booted through the harness,
// a run set up, the battle's set-up written into the globals a hub node leaves,
// then the arena room entered so that the controller's Create sees them.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/game/harness/GameHarness.h"

namespace match_test {

using game_test::GameHarness;
using game_test::HarnessOptions;
using game_test::Value;

constexpr int kRmMap = 6, kRmArena = 7, kRmLanguage = 14;
constexpr double kBowlX = 960, kBowlY = 1080;
constexpr double kGrey = 0x34362C;

// One visit's set-up: the activity, the arena and the modifiers switched on.
struct Visit {
  double activity = 0, size = 1200, slope = 100, gimmick = 0, powerupMax = 480, passive = 1;
  double tutorial = 4, lawnCounter = 1, payout = 7, penalty = 4, exp = 3, totalPeriod = 4;
  double funds = 50;
  std::vector<int> unlocks;
  std::function<void(GameHarness&)> before;
};

class MatchGame : public ::testing::Test {
 protected:
  void TearDown() override {
    if (checkErrors_ && game_.Started()) {
      EXPECT_TRUE(game_.ScriptErrors().empty()) << game_.ScriptErrors().front();
    }
    game_.Stop();
  }

  void Boot(const HarnessOptions& options = {}) {
    game_.Stop();
    ASSERT_TRUE(game_.Start(options)) << game_.Error();
    ASSERT_TRUE(game_.RunUntilRoom(kRmLanguage, 10)) << "room " << game_.Room();
  }

  void Write(const Visit& v) {
    game_.Call("new_run_resets");
    for (int u = 0; u < 40; ++u) game_.SetGlobal("Unlock", 0, u);
    for (int u : v.unlocks) game_.SetGlobal("Unlock", 1, u);
    game_.SetGlobal("ActivityType", v.activity);
    game_.SetGlobal("ArenaSize", v.size);
    game_.SetGlobal("ArenaSlope", v.slope);
    game_.SetGlobal("ArenaGimmick", v.gimmick);
    game_.SetGlobal("ArenaPowerupTimerMax", v.powerupMax);
    game_.SetGlobal("Passive_PowerUpTimeDown", v.passive);
    game_.SetGlobal("Tutorial", v.tutorial);
    game_.SetGlobal("LawnCounter", v.lawnCounter);
    game_.SetGlobal("NextPayout", v.payout);
    game_.SetGlobal("NextPenalty", v.penalty);
    game_.SetGlobal("EXPGain", v.exp);
    game_.SetGlobal("Time_Total_Period", v.totalPeriod);
    game_.SetGlobal("Time_Day", 2);
    game_.SetGlobal("Time_Period", 1);
    game_.SetGlobal("PrevTime_Day", 2);
    game_.SetGlobal("PrevTime_Period", 1);
    game_.SetGlobal("Funds", v.funds);
    game_.SetGlobal("AddToFunds", 0);
    game_.SetGlobal("AddToEXP", 0);
    game_.SetGlobal("FinalsCount", 0);
    game_.SetGlobal("MenuNum", 0);
    game_.SetGlobal("FrameTimeMulti", 1);
    game_.SetGlobal("DebugMode", 0);
    // Both sides' stats as the hub leaves them (the parts are the run's defaults).
    for (const char* side : {"STAT_", "Opp_"}) {
      game_.SetGlobal(std::string(side) + "accel", 40);
      game_.SetGlobal(std::string(side) + "topSpin", 100);
      game_.SetGlobal(std::string(side) + "balance", 40);
      game_.SetGlobal(std::string(side) + "weightGrams", 30);
    }
    game_.SetGlobal("Opp_Level", 2);
    if (v.before) v.before(game_);
  }

  // Boots (once) and enters the arena with the visit's set-up.
  void Enter(const Visit& v, const HarnessOptions& options = {}) {
    if (!game_.Started()) Boot(options);
    // A visit after another leaves the arena first, so that it starts afresh.
    if (game_.Room() == kRmArena) {
      game_.Call("room_goto", {kRmLanguage});
      ASSERT_TRUE(game_.RunUntilRoom(kRmLanguage, 10));
    }
    Write(v);
    game_.Call("room_goto", {kRmArena});
    ASSERT_TRUE(game_.RunUntilRoom(kRmArena, 10)) << "room " << game_.Room();
    control_ = game_.Find("objFightControl");
    ASSERT_NE(control_, nullptr);
  }

  // The launch over: the countdown and its freeze ended.
  void Launched() {
    Set(control_, "timer_startMatch", 0);
    game_.SetGlobal("Inactive", 0);
  }

  CInstance* Top(const char* slot, int i = -1) {
    const Value v = i < 0 ? game_.Var(control_, slot) : game_.Var(control_, slot, i);
    for (CInstance* t : game_.All(game_.Object("objBlade")))
      if (GameHarness::Id(t) == static_cast<int32_t>(v.Real())) return t;
    return nullptr;
  }
  CInstance* Player() { return Top("player"); }
  CInstance* Opponent(int i = 0) { return Top("comp", i); }

  int Obj(const char* name) const { return game_.Object(name); }
  int Count(const char* o) const { return game_.Count(o); }
  double C(const char* name) { return game_.VarReal(control_, name); }
  double G(const char* name, int32_t index = game_test::kNoIndex) { return game_.GlobalReal(name, index); }
  double Var(CInstance* i, const char* name) { return game_.VarReal(i, name); }
  void Set(CInstance* i, const char* name, const Value& v) { game_.SetVar(i, name, v); }
  std::string Loc(const char* key) { return game_.Call("get_loc", {Value(key)}).Text(); }
  // Keeps both tops in play where they were launched and still (their own
  // steps would move and drain them) and the cubes out of their reach (a cube
  // is taken only once its appearing time is over); hints, which hold the
  // freeze until a button dismisses them, go when `dismissHints` is set.
  void HoldTops(bool dismissHints) {
    for (CInstance* t : {Player(), Opponent()}) {
      if (t == nullptr) continue;
      Set(t, "spinSpeed", 100);
      Set(t, "x", Var(t, "xstart"));
      Set(t, "y", Var(t, "ystart"));
      Set(t, "xspeed", 0);
      Set(t, "yspeed", 0);
    }
    for (CInstance* c : game_.All(Obj("objPowerUp"))) Set(c, "iFrames", 60);
    if (dismissHints) game_.Call("instance_destroy", {Obj("objHUD_TutorialText")});
  }

  GameHarness game_;
  CInstance* control_ = nullptr;
  bool checkErrors_ = true;
};

}  // namespace match_test
