// One activation pass of a top's abilities: every ability of its three parts,
// attack ring first, applied once in a fixed order. The top's user event runs it
// for every power-up the top collects, so the effects add up over a battle.
#include "game/link/Kvl.h"
#include "game/parts/AuraPresets.h"
#include "game/parts/PartsCommon.h"

namespace kvl {
namespace {

using parts::CreateAura;
using parts::OpponentIntact;

bool Has(const Value& part, int tag) { return Call(kvl_Script_ItemHasAttribute, part, tag).Truth(); }

Value AuraCount() { return instance_number(objBladeAura); }

// PlayerExp / (PlayerLevel * 4 / 100) / 100, in this order.
Value BarFraction() { return global::PlayerExp / (global::PlayerLevel * 4 / 100) / 100; }

bool IsPlayer() { return var::isPlayer == 1; }
bool IsComputer() { return var::isPlayer == 0; }

// Flyers on the HUD layer at the top's position, `count` cut towards zero.
void Flyers(const Value& count, int32_t object) {
  const int32_t n = count.Int();
  for (int32_t k = 0; k < n; ++k) instance_create_layer(var::x, var::y, "HUD", object);
}

// The arena's centre in the battle room.
Value CentreX() { return global::room_width / 2; }
Value CentreY() { return global::room_height / 2 + global::ArenaSlope / 2; }

void CreateBomb() {
  const Value d = irandom(360);
  const Value length = global::ArenaSize / 3.8;
  const Value bx = var::x.of(objArena_Bowl) + lengthdir_x(length, d);
  const Value by = var::y.of(objArena_Bowl) + lengthdir_y(length, d);
  instance_create_depth(bx, by, var::depth - 999, objArenaBomb);
}

// A ring of heavy cans; a can that would lie on another is taken away again. The
// angle steps by a share of the arena's size, so a size of 0 or less (which no
// battle sets up) would never close the ring: then no ring is made.
void CreateBarrier() {
  if (Value(global::ArenaSize) <= 0) return;
  Value a = 0;
  while (a < 360) {
    const Value cx = var::x + irandom(100);
    const Value cy = var::y + irandom(100);
    const Value can = instance_create_depth(cx, cy, -9999, objArenaCan);
    with(can, [&] {
      var::weightGrams = 99;
      const Value length = global::ArenaSize / 2.6;
      var::x = CentreX() + lengthdir_x(length, a);
      var::y = CentreY() + lengthdir_y(length, a);
      if (place_meeting(var::x, var::y, objArenaCan).Truth()) instance_destroy();
    });
    a += global::ArenaSize * 3.14 / 288;
  }
}

// Webs around the arena's centre at angles scattered by the top's rOffset; the
// same refusal of a size of 0 or less as the barrier.
void WebBomb() {
  var::rOffset = irandom(360);
  if (Value(global::ArenaSize) <= 0) return;
  const Value offset = var::rOffset;
  const Value depth = var::depth + 256;
  Value a = 0;
  while (a < 360) {
    const Value wx = var::x + irandom(100);
    const Value wy = var::y + irandom(100);
    const Value web = instance_create_depth(wx, wy, depth, objArenaWeb);
    with(web, [&] {
      var::image_xscale = global::ArenaSize / 500;
      var::image_yscale = global::ArenaSize / 500;
      const Value e = a * offset;
      const Value length = global::ArenaSize / 3.6;
      var::x = CentreX() + lengthdir_x(length, e);
      var::y = CentreY() + lengthdir_y(length, e);
    });
    a += global::ArenaSize * 3.14 / 36;
  }
}

// The purchase of BuySpin on the player's top.
void BuySpin() {
  if (!(global::Funds >= round(var::spinSpeed) - 1)) return;
  if (var::spinSpeed > 0) var::spinSpeed = Value(var::topSpin);
  global::Funds -= round(var::spinSpeed);
  if (global::Funds <= 0) global::Funds = 0;
}

// Every ability of one part, in the order of the ability table.
void ApplyPart(const Value& part) {
  const Value opp = var::nearestOpp;
  auto oppSpin = [&] { return var::spinSpeed.of(opp); };

  // 8 Basic: no effect.
  if (Has(part, 9) && var::spinSpeed > 0) var::spinSpeed += 5;
  if (Has(part, 10) && var::spinSpeed > 0) var::spinSpeed += 10;
  if (Has(part, 11) && OpponentIntact(opp) && Value(oppSpin()) > 0) oppSpin() -= 10;
  if (Has(part, 61) && var::spinSpeed > 0) var::spinSpeed += Value(var::level);
  if (Has(part, 62) && OpponentIntact(opp) && Value(oppSpin()) > 0) oppSpin() -= Value(var::level);
  if (Has(part, 12) && var::spinSpeed > 0) {  // SpinUp
    var::spinSpeed += 5;
    if (var::spinSpeed > 0) var::spinSpeed += 20 * AuraCount();
  }
  if (Has(part, 13) && OpponentIntact(opp) && Value(oppSpin()) > 0) oppSpin() -= 2 * Value(var::level);
  if (IsPlayer() && Has(part, 14) && OpponentIntact(opp)) {  // GetMoney
    const Value level = var::level.of(opp);
    global::AddToFunds += level;
    Call(kvl_Script_scrCompleteAchievement, "BattleMoney");
    Flyers(var::level.of(opp), objCoin);
  }
  if (IsPlayer() && Has(part, 19)) {  // GetExpFromDay
    global::AddToEXP += 5 * Value(global::Time_Day);
    Flyers(global::Time_Day, objEXP);
  }
  if (Has(part, 15) && OpponentIntact(opp)) {  // DamageMoney
    if (IsPlayer()) {
      if (Value(oppSpin()) > 0) oppSpin() -= round(global::Funds / 5);
    } else if (IsComputer()) {
      if (Value(oppSpin()) > 0) oppSpin() -= round(var::level / 2);
    }
  }
  if (Has(part, 16)) {  // SpinUpMoney
    if (IsPlayer()) {
      if (var::spinSpeed > 0) var::spinSpeed += round(global::Funds / 5);
    } else if (IsComputer()) {
      if (var::spinSpeed > 0) var::spinSpeed += round(var::level / 2);
    }
  }
  if (Has(part, 48)) {  // BuySpin
    if (IsPlayer()) {
      BuySpin();
    } else if (IsComputer()) {
      if (var::spinSpeed > 0) var::spinSpeed = Value(var::topSpin);
    }
  }
  if (Has(part, 63) && IsPlayer() && global::Funds >= 1) {  // BuyLevel
    global::Funds = 0;
    global::PlayerLevel += 1;
  }
  if (Has(part, 17))
    var::timer_powerupSpawn.of(objFightControl) = var::timer_powerupSpawn.of(objFightControl) * 1.5;
  if (Has(part, 18))
    var::timer_powerupSpawn.of(objFightControl) = var::timer_powerupSpawn.of(objFightControl) * 0.5;
  if (Has(part, 20)) with(objBlade, [] { var::spinSpeed = var::topSpin / 2; });
  if (Has(part, 21)) {  // ShrinkArena
    global::ArenaSize -= global::ArenaSize / 100 * 12;
    global::ArenaSlope += global::ArenaSlope / 100 * 12;
  }
  if (Has(part, 23)) var::weightGrams += 10;
  if (Has(part, 24)) {  // Grow
    var::image_xscaleTar += 1;
    var::image_yscaleTar += 1;
    var::weightGrams += 5;
  }
  if (Has(part, 29)) instance_destroy(objBladeAura);
  if (Has(part, 30)) {  // DestroyOppAuras
    with(objBladeAura, [&] {
      if (Value(var::target) == opp) instance_destroy();
    });
  }
  if (Has(part, 28)) {  // Nuke
    with(objBladeAura, [] {
      if (var::sprite_index == sprAura_Target) var::nuke = 1;
    });
  }
  if (Has(part, 31)) var::spinSpeed += 10 * AuraCount();
  if (Has(part, 32) && OpponentIntact(opp)) oppSpin() -= 25 * AuraCount();
  if (Has(part, 33)) {  // StealAllAuras
    const Value me = var::id;
    with(objBladeAura, [&] { var::target = me; });
  }
  if (Has(part, 34)) with(objBladeAura, [] { var::timer_destroy = var::timer_destroy * 2; });
  if (Has(part, 35) && instance_number(objBlade) > 1 && OpponentIntact(opp) && Value(oppSpin()) > 0)
    oppSpin() -= var::weightGrams / 4;
  if (Has(part, 36)) {  // DelevelSpinUp
    if (global::PlayerLevel >= 2) global::PlayerLevel -= 1;
    if (var::spinSpeed > 0) var::spinSpeed = Value(var::topSpin);
    if (OpponentIntact(opp)) oppSpin() = Value(oppSpin()) / 10;
  }
  if (Has(part, 39)) {  // DoubleBet
    global::Funds = global::Funds / 2;
    global::NextPayout = global::NextPayout * 2;
    global::NextPenalty = global::NextPenalty * 2;
  }
  if (Has(part, 40)) {  // InvertTimer
    const Value control = objFightControl;
    var::matchTime.of(control) = var::matchTimeMax.of(control) - var::matchTime.of(control) + 1;
  }
  if (Has(part, 41)) var::spinSpeed += Value(var::matchTime.of(objFightControl));
  if (Has(part, 49) && global::Time_Period == 2 && OpponentIntact(opp)) oppSpin() = Value(oppSpin()) / 2;
  if (Has(part, 50) && OpponentIntact(opp)) oppSpin() = Value(var::spinSpeed);
  if (Has(part, 51)) {  // SpinUpExpBar
    if (IsPlayer()) {
      const Value amount = var::topSpin * BarFraction();
      if (var::spinSpeed > 0) var::spinSpeed = amount;
    } else if (IsComputer()) {
      var::spinSpeed += round(var::level / 2);
    }
  }
  if (Has(part, 52) && OpponentIntact(opp)) {  // OppSpinUpExpBar
    if (IsPlayer()) {
      const Value amount = var::topSpin.of(opp) * BarFraction();
      if (Value(oppSpin()) > 0) oppSpin() = amount;
    } else if (IsComputer()) {
      // A remainder by a full spin of 0 (within the epsilon) has no value: the
      // opponent's spin is left as it is.
      const Value full = var::topSpin.of(opp);
      if (full != 0) oppSpin() = (var::level * 100) % full;
    }
  }
  if (Has(part, 58) && global::Time_Period == 0 && var::reactivateAbilities == 0) var::reactivateAbilities = 1;
  if (Has(part, 59)) global::ArenaSlope = 1;
  if (Has(part, 53)) CreateBomb();
  if (Has(part, 54)) CreateBarrier();
  if (Has(part, 65)) WebBomb();
  if (Has(part, 56) && OpponentIntact(opp)) var::spinSpeed += 2 * Value(var::level.of(opp));

  struct AuraRow {
    int tag;
    int preset;
  };
  static constexpr AuraRow kAuraRows[] = {
      {25, parts::kAuraDamage},         {26, parts::kAuraSlowmo},          {27, parts::kAuraTarget},
      {22, parts::kAuraBoostSpeed},     {37, parts::kAuraAntiPCube},       {38, parts::kAuraShield},
      {42, parts::kAuraAccelHitUp},     {43, parts::kAuraOppWeightHitDown}, {44, parts::kAuraWeightHitUp},
      {46, parts::kAuraTimerDamage},    {45, parts::kAuraSpinUpOpp},       {47, parts::kAuraGhostDamage},
      {57, parts::kAuraPoison},         {55, parts::kAuraSpinFromPCube},
  };
  for (const AuraRow& row : kAuraRows)
    if (Has(part, row.tag)) CreateAura(row.preset);
  if (Has(part, 64)) {
    CreateAura(parts::kAuraDoubleTargetOpp);
    CreateAura(parts::kAuraDoubleTargetOwn);
  }
}

}  // namespace

namespace parts {

void ActivationPass() {
  for (int i = 2; i >= 0; --i) {
    const Value part = var::bladePart[i];
    Call(kvl_Script_AbilityParticle, part[var::abilitySprite], i);
    if (var::isPlayer == 1) with(objHUD_Blade1Abilities, [] { var::activate = 1; });
    if (var::isPlayer == 0) with(objHUD_Blade2Abilities, [] { var::activate = 1; });
    ApplyPart(part);
  }
}

}  // namespace parts
}  // namespace kvl

KVL_SCRIPT(kvl_Script_scrActivateAbilities) {
  parts::ActivationPass();
  return {};
}

KVL_SCRIPT(kvl_GlobalScript_scrActivateAbilities) {
  BindGlobalScript(kvlv_scrActivateAbilities, kvl_Script_scrActivateAbilities);
  return {};
}
