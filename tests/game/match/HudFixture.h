// The running game in the arena room for the battle HUD's tests: booted through
// the harness, a battle set up by the battle rig (the player's top and one or two
// opponent tops, the room's match controller kept from judging), and the match
// controller's variables the HUD reads written as it leaves them during a battle.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/game/battle/BattleRig.h"

namespace hud_test {

using battle_test::BattleSetup;
using game_test::GameHarness;
using game_test::HarnessOptions;
using game_test::RecordedCall;
using game_test::Value;

constexpr int kRmArena = 7;

class HudGame : public ::testing::Test {
 protected:
  void TearDown() override {
    if (checkErrors_ && game_.Started()) {
      EXPECT_TRUE(game_.ScriptErrors().empty()) << game_.ScriptErrors().front();
    }
    game_.Stop();
  }

  // Boots into the arena with a battle of the rig's making and the controller's
  // variables set: the launch over, 45 seconds to go, no result yet.
  void Enter(BattleSetup s = {}, HarnessOptions o = {}, double showOppSpin = 1) {
    o.beforeFirstRoom = [this] { game_.SetGlobal("Tutorial", 4); };
    ASSERT_TRUE(rig_.BootArena(o)) << game_.Error();
    if (!recorded_.empty()) game_.RecordCalls(recorded_);
    rig_.StartBattle(s, 5);
    control_ = game_.Find("objFightControl");
    ASSERT_NE(control_, nullptr);
    player_ = rig_.player_;
    opps_ = rig_.opponents_;
    kvl::Value comp = kvl::MakeArray(99);
    for (size_t i = 0; i < opps_.size(); ++i) comp.SetAt(static_cast<int32_t>(i), GameHarness::Id(opps_[i]));
    SetC("player", GameHarness::Id(player_));
    SetC("comp", battle_test::Of(comp));
    SetC("timer_startMatch", 0);
    SetC("startMatchPauseTime", 240);
    SetC("matchTime", 45);
    SetC("matchTimeMax", 45);
    SetC("timer_endMatch", -99999);
    SetC("endMatchPauseTime", 360);
    SetC("startFunds", game_.GlobalReal("Funds"));
    SetC("startEXP", game_.GlobalReal("PlayerExp"));
    SetC("startLevel", game_.GlobalReal("PlayerLevel"));
    game_.SetGlobal("Inactive", 0);
    // The opponents' bars decided in their Create, on the controller's own
    // set-up and the first start's setting (off): placed again (at the room's
    // places) they follow the rig's tops under the test's setting.
    game_.SetGlobal("ShowOppSpin", showOppSpin);
    for (const char* bar : {"objHUD_Blade2Spin", "objHUD_Blade3Spin"}) game_.Call("instance_destroy", {game_.Object(bar)});
    game_.Create(game_.Object("objHUD_Blade2Spin"), 1400, 130, "HUD");
    game_.Create(game_.Object("objHUD_Blade3Spin"), 1400, 190, "HUD");
    // So is the preview card, which went in its Create under the first start's
    // tutorial (not begun); the rig's battle is past the tutorial.
    if (Count("objHUD_OppPreview") == 0) game_.Create(game_.Object("objHUD_OppPreview"), 1560, 740, "HUD");
  }

  // Built-ins whose calls the test reads (set before Enter).
  void Record(std::vector<std::string> names) { recorded_ = std::move(names); }
  std::vector<const RecordedCall*> CallsOf(const std::string& name) const {
    std::vector<const RecordedCall*> out;
    for (const RecordedCall& c : game_.Calls())
      if (c.name == name) out.push_back(&c);
    return out;
  }

  void SetC(const char* name, const Value& v) { game_.SetVar(control_, name, v); }
  CInstance* Find(const char* object, int n = 0) { return game_.Find(object, n); }
  int Count(const char* object) { return game_.Count(object); }
  double Var(CInstance* i, const char* name) { return game_.VarReal(i, name); }
  std::string Text(CInstance* i, const char* name) { return game_.Var(i, name).Text(); }
  void Set(CInstance* i, const char* name, const Value& v) { game_.SetVar(i, name, v); }
  double G(const char* name, int32_t index = game_test::kNoIndex) { return game_.GlobalReal(name, index); }
  std::string Loc(const char* key) { return game_.Call("get_loc", {Value(key)}).Text(); }
  // A pop-up or panel made by code, as the match flow makes it: on the HUD layer.
  CInstance* Make(const char* object, double x, double y) {
    return game_.Create(game_.Object(object), x, y, "HUD");
  }

  battle_test::BattleRig rig_;
  GameHarness& game_ = rig_.game_;
  CInstance* control_ = nullptr;
  CInstance* player_ = nullptr;
  std::vector<CInstance*> opps_;
  std::vector<std::string> recorded_;
  bool checkErrors_ = true;
};

}  // namespace hud_test
