// The modifiers that change how a run begins or how long it lasts, applied at
// every room start: the starting part sets and the random parts only on the hub
// in the run's first period, the finals day and the last day always.
#include "game/link/Kvl.h"
#include "game/progression/Bound.h"

namespace kvl {

namespace {

using progression::Bound;

bool RunJustBegan() { return global::room == rmMap && global::Time_Total_Period == 1; }

// Owns and equips a starting set (attack ring, weight ring, spin tip) while the
// part table holds it.
void EquipSet(const char* attackRing, const char* weightRing, const char* spinTip) {
  const Value a = Value(attackRing), w = Value(weightRing), s = Value(spinTip);
  if (!Bound(a) || !Bound(w) || !Bound(s)) return;
  Value attack = variable_global_get(a), weight = variable_global_get(w), tip = variable_global_get(s);
  attack.Set(var::inventoryNum, 1);
  weight.Set(var::inventoryNum, 1);
  tip.Set(var::inventoryNum, 1);
  global::ActivePart[2] = attack;
  global::ActivePart[1] = weight;
  global::ActivePart[0] = tip;
}

}  // namespace

}  // namespace kvl

KVL_SCRIPT(kvl_Script_scrUnlocksActivate) {
  if (global::Unlock[2] == 1 && RunJustBegan()) EquipSet("ARing_8", "WRing_24", "SpinTip_6");
  if (global::Unlock[3] == 1 && RunJustBegan()) EquipSet("ARing_6", "WRing_17", "SpinTip_5");
  global::FinalsDay = global::Unlock[4] == 1 ? Value(1) : Value(global::BaseFinalsDay);
  global::EndGameDay = global::Unlock[13] == 1 ? Value(6) : Value(global::BaseEndGameDay);

  // One random part per slot, once a run; a draw may give back a standard part,
  // which then stays owned.
  const Value random = Value("GetRandomItemWithAllAttributes");
  if (RunJustBegan() && global::Unlock[29] == 1 && !global::PartsRandomized && Bound(random) &&
      Bound(Value("ARing_1")) && Bound(Value("WRing_1")) && Bound(Value("SpinTip_1"))) {
    variable_global_get(Value("ARing_1")).Set(var::inventoryNum, 0);
    variable_global_get(Value("WRing_1")).Set(var::inventoryNum, 0);
    variable_global_get(Value("SpinTip_1")).Set(var::inventoryNum, 0);
    global::ActivePart[2] = progression::CallBound(random, Array({Value(3)}));
    global::ActivePart[1] = progression::CallBound(random, Array({Value(4)}));
    global::ActivePart[0] = progression::CallBound(random, Array({Value(5)}));
    Value attack = global::ActivePart[2], weight = global::ActivePart[1], tip = global::ActivePart[0];
    attack.Set(var::inventoryNum, 1);
    weight.Set(var::inventoryNum, 1);
    tip.Set(var::inventoryNum, 1);
    global::PartsRandomized = true;
  }
  return {};
}

KVL_SCRIPT(kvl_GlobalScript_scrUnlocksActivate) {
  BindGlobalScript(kvlv_scrUnlocksActivate, kvl_Script_scrUnlocksActivate);
  return {};
}

