// The running game in the arena room, set up as the match controller sets up a
// battle, the fixture standing in for its judging: the set-up globals written,
// the room's own tops and obstacles cleared, tops made with their spawn presets
// and the controller's player, opponents and countdown filled in. Events are
// called directly on set-up instances where a test pins one formula, and whole
// frames are stepped where the order of the runner's phases matters.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/link/GameLink.h"
#include "game/link/Kvl.h"
#include "tests/game/harness/GameHarness.h"

namespace arena_test {

using game_test::GameHarness;
using game_test::HarnessOptions;
using game_test::Value;

constexpr int kRmLanguage = 14, kRmArena = 7;
constexpr double kCentreX = 960, kCentreY = 1080;

inline Value Of(const kvl::Value& v) { return Value::Of(v.v); }
inline Value S(const std::string& text) {
  Value v;
  RValue_SetStringCopy(&v.v, text.c_str());
  return v;
}

struct ArenaSetup {
  double arenaSize = 1280, arenaSlope = 100, friction = 0.05, colour = 0, gimmick = 0;
  double activity = 0, level = 3;
  bool autobattle = false;
};

class ArenaGame : public ::testing::Test {
 protected:
  void SetUp() override { Boot({}); }
  void TearDown() override {
    EXPECT_TRUE(game_.ScriptErrors().empty()) << game_.ScriptErrors().front();
    game_.Stop();
  }

  // Starts the game and goes to the arena room with the set-up globals written
  // before the room starts (the bowl and the crowd read them in their Create).
  void Boot(HarnessOptions options, const ArenaSetup& s = {}) {
    game_.Stop();
    ASSERT_TRUE(game_.Start(options)) << game_.Error();
    ASSERT_TRUE(game_.RunUntilRoom(kRmLanguage, 10)) << "room " << game_.Room();
    Globals(s);
    game_.Call("room_goto", {kRmArena});
    ASSERT_TRUE(game_.RunUntilRoom(kRmArena, 10));
    Globals(s);
    setup_ = s;
    // The room's match controller is kept from holding the launch freeze,
    // judging, paying, spawning and leaving: the launch is over and the match
    // counts as over without a result.
    if (CInstance* c = game_.Find("objFightControl")) {
      Set(c, "timer_startMatch", 0);
      Set(c, "matchOver", 1);
      Set(c, "timer_endMatch", -99999);
    }
  }

  int Obj(const char* name) const { return game_.Object(name); }
  void Set(CInstance* i, const char* n, const Value& v) { game_.SetVar(i, n, v); }
  double Get(CInstance* i, const char* n) const { return game_.VarReal(i, n); }
  double G(const char* n, int32_t index = game_test::kNoIndex) const { return game_.GlobalReal(n, index); }
  int Count(const char* o) const { return game_.Count(o); }
  static double Id(CInstance* i) { return GameHarness::Id(i); }
  CInstance* Make(const char* object, double x, double y, const char* layer = "Instances") {
    return game_.Create(Obj(object), x, y, layer);
  }

  void Globals(const ArenaSetup& s) {
    for (int u = 0; u < 40; ++u) game_.SetGlobal("Unlock", 0, u);
    game_.SetGlobal("Unlock", s.autobattle ? 1 : 0, 10);
    game_.SetGlobal("ActivityType", s.activity);
    game_.SetGlobal("Tutorial", 4);
    game_.SetGlobal("ArenaSize", s.arenaSize);
    game_.SetGlobal("ArenaSlope", s.arenaSlope);
    game_.SetGlobal("ArenaFriction", s.friction);
    game_.SetGlobal("ArenaBoundaryDecel", 1);
    game_.SetGlobal("ArenaCol", s.colour);
    game_.SetGlobal("ArenaGimmick", s.gimmick);
    game_.SetGlobal("Inactive", 0);
    game_.SetGlobal("FrameTimeMulti", 1);
    game_.SetGlobal("PlayerLevel", s.level);
    game_.SetGlobal("Opp_Level", 2);
    for (const char* side : {"ActivePart", "Opp_bladePart"}) game_.SetGlobal(side, Parts(0));
    const char* stats[4] = {"accel", "topSpin", "balance", "weightGrams"};
    for (const char* st : stats) {
      game_.SetGlobal(std::string("STAT_") + st, 50);
      game_.SetGlobal(std::string("Opp_") + st, 50);
    }
  }

  // Three catalogue parts, spin tip, weight ring, attack ring; the attack ring
  // carries `attackTag` when it is not 0.
  Value Parts(int attackTag) {
    kvl::Value list = kvl::MakeArray(3);
    const int slots[3] = {5, 4, 3};
    for (int i = 0; i < 3; ++i) {
      kvl::Value tags = i == 2 && attackTag != 0 ? kvl::Array({kvl::int64(slots[i]), kvl::int64(attackTag)})
                                                 : kvl::Array({kvl::int64(slots[i])});
      list.SetAt(i, kvl::Call(kvl_Script_GetRandomItemWithAllAttributes, tags));
    }
    return Of(list);
  }

  // Removes what the room or an earlier case left on the floor.
  void Clear() {
    for (const char* o : {"objBlade", "objAiPlayer", "objAiAutobattle", "objArenaObstacleParent", "objPowerUp",
                          "objArenaPopperPopped", "objGrassClipping", "objGodzilla", "objDogPaw", "objNuke",
                          "objNukeNoDamage", "objImpactEffect", "objSpark", "objBladeTrail", "objShake_Rotate",
                          "objShadow_Circle_Blade", "objCoin", "objEXP", "objArm", "objBladeAura",
                          "objAbilityPart1", "objHUD_TutorialText", "objBlocker"})
      game_.Call("instance_destroy", {Obj(o)});
    game_.Step(1);
    game_.SetGlobal("Inactive", 0);
    game_.SetGlobal("FrameTimeMulti", 1);
  }

  // A top as the match controller makes one: its steering marker, then the top
  // with its spawn presets; its grace period after creation is over.
  CInstance* MakeTop(double x, double y, bool player) {
    const int marker = player ? (setup_.autobattle ? Obj("objAiAutobattle") : Obj("objMouse")) : Obj("objAiPlayer");
    if (!player || setup_.autobattle) game_.Create(marker, x, y, "Instances");
    kvl::Value args = kvl::MakeStruct();
    args.Set(kvl::var::target, marker);
    args.Set(kvl::var::isPlayer, player ? 1 : 0);
    game_.Call("instance_create_layer", {x, y, S("Instances"), Obj("objBlade"), Of(args)});
    CInstance* t = game_.Find(Obj("objBlade"), game_.Count("objBlade") - 1);
    Set(t, "timer_spawnIFrames", 0);
    Set(t, "image_xscale", 2);
    Set(t, "image_yscale", 2);
    return t;
  }

  // The controller's share of the set-up: its player, its opponents, the launch over.
  void Controller(CInstance* player, const std::vector<CInstance*>& opponents) {
    CInstance* c = game_.Find("objFightControl");
    ASSERT_NE(c, nullptr);
    if (player != nullptr) Set(c, "player", Id(player));
    kvl::Value comp = kvl::MakeArray(static_cast<int32_t>(opponents.size()));
    for (size_t i = 0; i < opponents.size(); ++i) comp.SetAt(static_cast<int32_t>(i), Id(opponents[i]));
    Set(c, "comp", Of(comp));
    Set(c, "timer_startMatch", 0);
    Set(c, "matchTime", 45);
    Set(c, "matchTimeMax", 45);
    Set(c, "shake", 0);
    Set(c, "timer_powerupSpawn", 300);
  }

  // A top standing still at a point with a given weight, speed and spin, as the
  // obstacle formulas read it.
  void Pose(CInstance* t, double weight, double speed, double spin, double vx = 0, double vy = 0) {
    Set(t, "weightGrams", weight);
    Set(t, "currentSpd", speed);
    Set(t, "spinSpeed", spin);
    Set(t, "xspeed", vx);
    Set(t, "yspeed", vy);
  }

  GameHarness game_;
  ArenaSetup setup_;
};

}  // namespace arena_test
