// The running game for the hub tests: booted through the harness, a run set up
// (the run's resets, a later run so that every node may stand), then the hub
// room entered with the clock and money a test chooses.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/game/harness/GameHarness.h"

namespace hub_test {

using game_test::GameHarness;
using game_test::HarnessOptions;
using game_test::Value;

constexpr int kRmMap = 6, kRmArena = 7, kRmLanguage = 14;

// The clock and the run a hub visit starts from.
struct Visit {
  double day = 3, period = 0, totalPeriod = 7, run = 2, funds = 100, level = 3, exp = 0;
  double newDay = 0;
  // Sets further globals after the run's resets, before the hub's instances exist.
  std::function<void(GameHarness&)> before;
};

class HubGame : public ::testing::Test {
 protected:
  void TearDown() override {
    if (checkErrors_ && game_.Started()) {
      EXPECT_TRUE(game_.ScriptErrors().empty()) << game_.ScriptErrors().front();
    }
    game_.Stop();
  }

  void Boot(HarnessOptions options = {}) {
    game_.Stop();
    ASSERT_TRUE(game_.Start(options)) << game_.Error();
    ASSERT_TRUE(game_.RunUntilRoom(kRmLanguage, 10)) << "room " << game_.Room();
  }

  // Sets the run up and enters the hub; the hub's Create events see the visit.
  void Enter(const Visit& v, HarnessOptions options = {}) {
    if (!game_.Started()) Boot(options);
    game_.Call("new_run_resets");
    game_.SetGlobal("RunNumber", v.run);
    game_.SetGlobal("Time_Day", v.day);
    game_.SetGlobal("Time_Period", v.period);
    game_.SetGlobal("Time_Total_Period", v.totalPeriod);
    game_.SetGlobal("Funds", v.funds);
    game_.SetGlobal("AddToFunds", 0);
    game_.SetGlobal("AddToEXP", 0);
    game_.SetGlobal("PlayerLevel", v.level);
    game_.SetGlobal("PlayerExp", v.exp);
    game_.SetGlobal("NewDay", v.newDay);
    game_.SetGlobal("MenuNum", 0);
    game_.SetGlobal("Inactive", 0);
    if (v.before) v.before(game_);
    game_.Call("room_goto", {kRmMap});
    ASSERT_TRUE(game_.RunUntilRoom(kRmMap, 10)) << "room " << game_.Room();
  }

  // Fills the day's random numbers with one value, then sets some entries.
  void SetRandom(double all, std::initializer_list<std::pair<int, double>> entries = {}) {
    for (int i = 0; i < 99; ++i) game_.SetGlobal("RandNum_Day", all, i);
    for (auto [i, v] : entries) game_.SetGlobal("RandNum_Day", v, i);
  }

  CInstance* Find(const char* object, int n = 0) { return game_.Find(object, n); }
  double Var(CInstance* i, const char* name) { return game_.VarReal(i, name); }
  std::string Text(CInstance* i, const char* name) { return game_.Var(i, name).Text(); }
  double G(const char* name, int32_t index = game_test::kNoIndex) { return game_.GlobalReal(name, index); }
  std::string Loc(const char* key) { return game_.Call("get_loc", {Value(key)}).Text(); }
  // Runs a user event on an instance (as the node base does).
  void UserEvent(CInstance* i, int n) { game_.Call("event_user", {n}, i); }

  GameHarness game_;
  bool checkErrors_ = true;
};

}  // namespace hub_test
