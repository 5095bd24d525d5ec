// The modifiers that change how a run begins or how long it lasts, applied at
// every room start: the starting part sets and the random parts only on the hub
// in the run's first period, the finals day and the last day always.
#include "game/link/Kvl.h"
#include "game/parts/Inventory.h"

namespace kvl {

namespace {

bool RunJustBegan() { return global::room == rmMap && global::Time_Total_Period == 1; }

// Owns and equips a starting set (attack ring, weight ring, spin tip).
void EquipSet(const Value& attack, const Value& weight, const Value& tip) {
  attack.Set(var::inventoryNum, 1);
  weight.Set(var::inventoryNum, 1);
  tip.Set(var::inventoryNum, 1);
  global::ActivePart[2] = attack;
  global::ActivePart[1] = weight;
  global::ActivePart[0] = tip;
}

// Any part of the slot (its attribute), owned or not; the slot's standard part
// when the catalogue holds none of that slot.
Value RandomOfSlot(int attribute, const Value& standard) {
  Value part = parts::RandomItemWithAllAttributesOrNone(Array({Value(attribute)}));
  return part.IsUndefined() ? standard : part;
}

}  // namespace

}  // namespace kvl

KVL_SCRIPT(kvl_Script_scrUnlocksActivate) {
  if (global::Unlock[2] == 1 && RunJustBegan()) EquipSet(global::ARing_8, global::WRing_24, global::SpinTip_6);
  if (global::Unlock[3] == 1 && RunJustBegan()) EquipSet(global::ARing_6, global::WRing_17, global::SpinTip_5);
  global::FinalsDay = global::Unlock[4] == 1 ? Value(1) : Value(global::BaseFinalsDay);
  global::EndGameDay = global::Unlock[13] == 1 ? Value(6) : Value(global::BaseEndGameDay);

  // One random part per slot, once a run; a draw may give back a standard part,
  // which then stays owned.
  if (RunJustBegan() && global::Unlock[29] == 1 && !global::PartsRandomized) {
    const Value attack = global::ARing_1, weight = global::WRing_1, tip = global::SpinTip_1;
    attack.Set(var::inventoryNum, 0);
    weight.Set(var::inventoryNum, 0);
    tip.Set(var::inventoryNum, 0);
    global::ActivePart[2] = RandomOfSlot(3, attack);
    global::ActivePart[1] = RandomOfSlot(4, weight);
    global::ActivePart[0] = RandomOfSlot(5, tip);
    Value(global::ActivePart[2]).Set(var::inventoryNum, 1);
    Value(global::ActivePart[1]).Set(var::inventoryNum, 1);
    Value(global::ActivePart[0]).Set(var::inventoryNum, 1);
    global::PartsRandomized = true;
  }
  return {};
}

KVL_SCRIPT(kvl_GlobalScript_scrUnlocksActivate) {
  BindGlobalScript(kvlv_scrUnlocksActivate, kvl_Script_scrUnlocksActivate);
  return {};
}
