// The running game set up for a battle the way the match controller sets one up:
// the set-up globals written, then in the arena room the autobattle marker and
// the player's top at the player's start point, and for each opponent its AI
// marker and its top at that opponent's start point. The fixture judges the
// match itself (a knock-out on either side, or the time-out after the match
// length in battle time): the room's match controller is told the tops but kept
// from ending the match, dropping cubes or leaving the room.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "game/link/GameLink.h"
#include "game/link/Kvl.h"
#include "tests/game/harness/GameHarness.h"

namespace battle_test {

using game_test::GameHarness;
using game_test::HarnessOptions;
using game_test::Value;

constexpr int kRmMainMenu = 4, kRmArena = 7, kRmLanguage = 14;
constexpr double kCentreX = 960, kCentreY = 1080;

inline Value Of(const kvl::Value& v) { return Value::Of(v.v); }
inline Value S(const std::string& text) {
  Value v;
  RValue_SetStringCopy(&v.v, text.c_str());
  return v;
}

// One battle's set-up: the builds of both sides (an opponent build tag 66..79,
// or 0 for the catalogue's random parts), the modifiers, the arena.
struct BattleSetup {
  const char* name = "plain";
  int playerBuild = 0;
  int oppBuild = 0;
  bool autobattle = true;
  bool big = false, small = false, doubleBattle = false, halfSpin = false;
  bool powerUps = false, twoPowerUps = false, grass = false, stomp = false;
  int gimmick = 0;  // the arena's gimmick, 0 to 6, placed as the match controller places it
  int colour = 0;   // the bowl's colour set, 0 to 4
  double day = 3;
  double arenaSize = 1280, arenaSlope = 100, friction = 0.05, rimDecel = 1;
};

struct Outcome {
  int winner = 0;  // 1 the player, 2 the opponents, 0 a time-out
  int frames = 0;
  std::string failure;  // the first broken rule seen, empty when none
};

// The set-up, the judging and the run of battles on a harness; the tests' fixture
// and the benchmark share it.
struct BattleRig {
  GameHarness game_;

  // Boots the game and goes to the arena room; false (Error() says why) when it fails.
  bool BootArena(const HarnessOptions& options) {
    game_.Stop();
    if (!game_.Start(options)) return false;
    if (!game_.RunUntilRoom(kRmLanguage, 10)) return false;
    game_.Call("room_goto", {kRmArena});
    if (!game_.RunUntilRoom(kRmArena, 10)) return false;
    Sideline();
    return true;
  }

  // The match controller as the fixture's bystander: the launch over and the
  // match counted as over without a result, so it neither holds the freeze,
  // judges, pays, spawns nor leaves the room. The first hint it showed (the
  // fixture's tutorial is past it) goes.
  void Sideline() {
    CInstance* c = game_.Find("objFightControl");
    if (c == nullptr) return;
    Set(c, "timer_startMatch", 0);
    Set(c, "matchOver", 1);
    Set(c, "winner", 0);
    Set(c, "bonusPayout", 0);
    Set(c, "timer_endMatch", -99999);
    game_.SetGlobal("Inactive", 0);
    game_.Call("instance_destroy", {Obj("objHUD_TutorialText")});
  }

  int Obj(const char* name) const { return game_.Object(name); }
  void Set(CInstance* i, const char* n, const Value& v) { game_.SetVar(i, n, v); }
  double Get(CInstance* i, const char* n) const { return game_.VarReal(i, n); }
  double G(const char* n, int32_t index = game_test::kNoIndex) const { return game_.GlobalReal(n, index); }
  int Count(const char* o) const { return game_.Count(o); }
  static double Id(CInstance* i) { return GameHarness::Id(i); }

  // The three parts of a build: spin tip, weight ring, attack ring, each the
  // catalogue's part of that slot carrying the build tag (or any part of the slot).
  Value BuildParts(int build) {
    kvl::Value list = kvl::MakeArray(3);
    const int slots[3] = {5, 4, 3};
    for (int i = 0; i < 3; ++i) {
      kvl::Value tags = build > 0 ? kvl::Array({kvl::int64(slots[i]), kvl::int64(build)})
                                  : kvl::Array({kvl::int64(slots[i])});
      list.SetAt(i, kvl::Call(kvl_Script_GetRandomItemWithAllAttributes, tags));
    }
    return Of(list);
  }
  double PartSum(const Value& parts, const char* field) {
    double sum = 0;
    for (int i = 0; i < 3; ++i) sum += game_.Call("variable_struct_get", {parts[i], S(field)}).Real();
    return sum;
  }

  // Writes the set-up globals as the hub and the match controller leave them.
  void Globals(const BattleSetup& s) {
    for (int u : {5, 6, 10, 15, 16, 20, 23, 31}) game_.SetGlobal("Unlock", 0, u);
    game_.SetGlobal("Unlock", s.big ? 1 : 0, 5);
    game_.SetGlobal("Unlock", s.small ? 1 : 0, 6);
    game_.SetGlobal("Unlock", s.autobattle ? 1 : 0, 10);
    game_.SetGlobal("Unlock", s.halfSpin ? 1 : 0, 20);
    game_.SetGlobal("Unlock", s.twoPowerUps ? 1 : 0, 23);
    game_.SetGlobal("Unlock", s.doubleBattle ? 1 : 0, 31);
    game_.SetGlobal("Unlock", s.grass ? 1 : 0, 16);
    game_.SetGlobal("ActivityType", 0);
    game_.SetGlobal("Tutorial", 4);
    game_.SetGlobal("Time_Day", s.day);
    game_.SetGlobal("ArenaSize", s.arenaSize);
    game_.SetGlobal("ArenaSlope", s.arenaSlope);
    game_.SetGlobal("ArenaFriction", s.friction);
    game_.SetGlobal("ArenaBoundaryDecel", s.rimDecel);
    game_.SetGlobal("ArenaCol", s.colour);
    game_.SetGlobal("ArenaGimmick", s.gimmick);
    game_.SetGlobal("Unlock", s.stomp ? 1 : 0, 15);
    game_.SetGlobal("Inactive", 0);
    game_.SetGlobal("FrameTimeMulti", 1);
    const Value mine = BuildParts(s.playerBuild);
    game_.SetGlobal("ActivePart", mine);
    const char* stats[4] = {"accel", "topSpin", "balance", "weightGrams"};
    for (const char* st : stats) {
      const std::string base = std::string("STATBase_") + st;
      game_.SetGlobal(std::string("STAT_") + st, G(base.c_str()) + PartSum(mine, (std::string("add_") + st).c_str()));
    }
    const Value theirs = BuildParts(s.oppBuild);
    game_.SetGlobal("Opp_bladePart", theirs);
    for (const char* st : stats) {
      const std::string base = std::string("OppBase_") + st;
      game_.SetGlobal(std::string("Opp_") + st, G(base.c_str()) + PartSum(theirs, (std::string("add_") + st).c_str()));
    }
    game_.SetGlobal("Opp_Level", 2);
    game_.SetGlobal("PlayerLevel", 3);
  }

  // A top made as the match controller makes one, with its spawn presets.
  CInstance* MakeTop(double x, double y, int target, bool player) {
    kvl::Value args = kvl::MakeStruct();
    args.Set(kvl::var::target, target);
    args.Set(kvl::var::isPlayer, player ? 1 : 0);
    const Value made = game_.Call("instance_create_layer", {x, y, S("Instances"), Obj("objBlade"), Of(args)});
    return game_.Find(Obj("objBlade"), game_.Count("objBlade") - 1);
  }

  // Clears the previous battle and sets up a new one; the launch countdown is
  // left out (the tops' grace period still runs).
  void StartBattle(const BattleSetup& s, uint32_t seed) {
    Sideline();
    for (const char* o : {"objBlade", "objAiPlayer", "objAiAutobattle", "objBladeAura", "objPowerUp", "objSpark",
                          "objBladeTrail", "objDebris", "objBladeBurstPart", "objBurstEffect", "objImpactEffect",
                          "objImpactDirFlash", "objDeathEffect", "objArenaGrassStack", "objShadow_Circle_Blade",
                          "objStatChangeParticle", "objCoin", "objEXP", "objAbilityPart1", "objArenaBomb",
                          "objArenaCan", "objArenaWeb", "objNuke", "objHUD_TutorialText"})
      game_.Call("instance_destroy", {Obj(o)});
    game_.Step(1);
    game_.Call("random_set_seed", {static_cast<double>(seed)});
    Globals(s);
    const double third = s.arenaSize / 3;
    game_.Call("instance_create_layer", {kCentreX - third, kCentreY, S("Instances"), Obj("objAiAutobattle")});
    player_ = MakeTop(kCentreX - third, kCentreY, s.autobattle ? Obj("objAiAutobattle") : Obj("objMouse"), true);
    opponents_.clear();
    const int n = s.doubleBattle ? 2 : 1;
    for (int i = 0; i < n; ++i) {
      const double ox = n == 1 ? kCentreX + third : kCentreX + s.arenaSize / 3.2;
      const double oy = n == 1 ? kCentreY : kCentreY + (i == 0 ? -180 : 180);
      game_.Call("instance_create_layer", {ox, oy, S("Instances"), Obj("objAiPlayer")});
      opponents_.push_back(MakeTop(ox, oy, Obj("objAiPlayer"), false));
    }
    if (s.grass) {
      for (int i = 0; i < 12; ++i) {
        const double a = game_.Call("random", {360}).Real();
        const double r = s.arenaSize / 2.25 * std::sqrt(game_.Call("random", {1}).Real());
        CInstance* g = game_.Create(Obj("objArenaGrassStack"), kCentreX + r * std::cos(a), kCentreY + r * std::sin(a),
                                    "Instances");
        Obstacle(g, 1, 1);
      }
    }
    setup_ = s;
    control_ = game_.Find("objFightControl");
    Gimmick(s);
    // The match controller's variables that abilities, auras and the tops read.
    if (control_ != nullptr) {
      Set(control_, "timer_startMatch", 0);
      Set(control_, "timer_powerupSpawn", 300);
      Set(control_, "matchTimeMax", 45);
      Set(control_, "matchTime", 45);
      Set(control_, "shake", 0);
      Set(control_, "player", Id(player_));
      kvl::Value comp = kvl::MakeArray(99);
      for (size_t i = 0; i < opponents_.size(); ++i) comp.SetAt(static_cast<int32_t>(i), Id(opponents_[i]));
      Set(control_, "comp", Of(comp));
    }
    matchTime_ = 45;
    powerUpTimer_ = 300;
    stompTimer_ = 100;
  }

  // The obstacles of the arena's gimmick, by the match controller's table: a ring
  // of posts, fields or rings of bombs, one can, one bomb, or a lawn.
  void Gimmick(const BattleSetup& s) {
    for (const char* o : {"objArenaBollard", "objArenaBomb", "objArenaCan", "objArenaFire", "objArenaWeb",
                          "objGodzilla", "objDogPaw", "objNuke", "objNukeNoDamage"})
      game_.Call("instance_destroy", {Obj(o)});
    const double bx = kCentreX, by = kCentreY, size = s.arenaSize;
    auto spawn = [&](const char* o, double radius, int n) {
      game_.Call("spawn_circle_filled", {Obj(o), bx, by, radius, n}, control_);
    };
    auto ring = [&](const char* o, double radius) {
      const double step = size * 3.14 / 450;
      for (double a = 0; a < 360; a += step) {
        const double r = a * M_PI / 180;
        CInstance* i = game_.Create(Obj(o), bx + radius * std::cos(r), by - radius * std::sin(r), -9999);
        if (i == nullptr) continue;
        if (game_.Call("place_meeting", {Get(i, "x"), Get(i, "y"), Obj("objArenaBollard")}, i).Real() > 0.5) {
          game_.Call("instance_destroy", {Id(i)});
          continue;
        }
        Set(i, "direction", 0);
      }
    };
    switch (s.gimmick) {
      case 1: ring("objArenaBollard", size / 1.74); break;
      case 2: spawn("objArenaBomb", std::nearbyint(size / 2.1), 8); break;
      case 3: {
        CInstance* can = game_.Create(Obj("objArenaCan"), bx, by + s.arenaSlope, 0);
        if (can != nullptr) Set(can, "weightGrams", 85);
        break;
      }
      case 4:
        spawn("objArenaBomb", std::nearbyint(size / 6), 1);
        ring("objArenaBomb", size / 1.85);
        break;
      case 5: game_.Create(Obj("objArenaBomb"), bx, by + s.arenaSlope, 0); break;
      case 6: spawn("objArenaGrassStack", size / 2.25, 35); break;
      default: break;
    }
  }

  // What the obstacle base gives every obstacle, for the ones placed here.
  void Obstacle(CInstance* o, double weight, double bounciness) {
    Set(o, "weightGrams", weight);
    Set(o, "bounciness", bounciness);
  }

  // The match controller's per-frame share: power-ups while none lies on the
  // field, the match clock in battle time, the knock-outs.
  int Judge() {
    if (setup_.powerUps && Count("objPowerUp") == 0 && G("Inactive") <= 0) {
      powerUpTimer_ -= game_.DeltaTime() / 1e6 * 60;
      if (powerUpTimer_ <= 0) {
        powerUpTimer_ = 300;
        for (int k = 0; k < (setup_.twoPowerUps ? 2 : 1); ++k) {
          const double a = game_.Call("random", {360}).Real() * M_PI / 180;
          const double r = setup_.arenaSize / 2.5 * std::sqrt(game_.Call("random", {1}).Real());
          CInstance* p = game_.Create(Obj("objPowerUp"), kCentreX + r * std::cos(a), kCentreY + r * std::sin(a),
                                      "Instances");
          Set(p, "iFrames", 0);
        }
      }
    }
    // The stomp: a visit every 160 steps while none is on the field.
    if (setup_.stomp && G("Inactive") <= 0 && Count("objGodzilla") == 0) {
      if (stompTimer_ > 0) stompTimer_ -= game_.DeltaTime() / 1e6 * 60;
      if (std::nearbyint(stompTimer_) <= 0) {
        stompTimer_ = 160;
        game_.Call("spawn_circle_filled", {Obj("objGodzilla"), kCentreX, kCentreY, setup_.arenaSize / 2, 1}, control_);
      }
    }
    if (G("Inactive") <= 0) matchTime_ -= game_.DeltaTime() / 1e6 * G("FrameTimeMulti");
    if (control_ != nullptr) Set(control_, "matchTime", matchTime_);
    if (std::nearbyint(Get(player_, "spinSpeed")) <= 0) return 2;
    double total = 0;
    for (CInstance* o : opponents_) total += std::nearbyint(Get(o, "spinSpeed"));
    if (total <= 0) return 1;
    return 0;
  }

  // Runs the battle to its end, checking after every frame that each top's
  // values are finite, its spin within its bounds and its burst never undone.
  Outcome RunBattle(int maxFrames = 60 * 60) {
    Outcome out;
    std::vector<CInstance*> tops = opponents_;
    tops.insert(tops.begin(), player_);
    std::vector<double> bursted(tops.size(), 0);
    for (int f = 0; f < maxFrames; ++f) {
      if (game_.Step(1) != 1) {
        out.failure = "the game ended";
        break;
      }
      ++out.frames;
      for (size_t i = 0; i < tops.size(); ++i) {
        CInstance* t = tops[i];
        const double spin = Get(t, "spinSpeed"), full = Get(t, "topSpin");
        for (const char* v : {"x", "y", "xspeed", "yspeed", "spinSpeed", "image_xscale", "image_angle"})
          if (!std::isfinite(Get(t, v)) && out.failure.empty())
            out.failure = std::string("top ") + std::to_string(i) + " " + v + " not finite at frame " +
                          std::to_string(f);
        // Contact damage and bombs may leave spin below 0 until the top's next
        // step clamps it, and an ability may raise it above full spin until then:
        // the bound allows one frame's worth of either.
        if ((spin < -kSpinSlack || spin > full + kSpinGainSlack) && out.failure.empty())
          out.failure = "top " + std::to_string(i) + " spin " + std::to_string(spin) + " of " + std::to_string(full) +
                        " at frame " + std::to_string(f);
        const double b = Get(t, "bursted");
        if (b < bursted[i] && out.failure.empty()) out.failure = "bursted went back at frame " + std::to_string(f);
        bursted[i] = b;
      }
      out.winner = Judge();
      if (out.winner != 0) break;
      if (matchTime_ <= 0) break;
    }
    if (out.failure.empty() && !game_.ScriptErrors().empty()) out.failure = game_.ScriptErrors().front();
    if (out.failure.empty() && (game_.ConsoleHas("STEP NaN") || game_.ConsoleHas("CREATE NaN")))
      out.failure = "a NaN report";
    return out;
  }

  // Two contacts' damage at the fastest, heaviest, and up to four bombs set off
  // in one frame (each takes 10 spin in the collision pass, after the top's step).
  static constexpr double kSpinSlack = 48;
  static constexpr double kSpinGainSlack = 400;  // abilities add spin once per pickup

  CInstance* player_ = nullptr;
  CInstance* control_ = nullptr;
  std::vector<CInstance*> opponents_;
  BattleSetup setup_;
  double matchTime_ = 45;
  double powerUpTimer_ = 300;
  double stompTimer_ = 100;
};

}  // namespace battle_test
