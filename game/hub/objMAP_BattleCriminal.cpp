// objMAP_BattleCriminal: an occasional battle from the second day on (in every
// period with the crime-spree modifier) whose stake is all of the player's money.
#include "game/framework/MoneyText.h"
#include "game/hub/HubCommon.h"

using namespace kvl::hub;

KVL_EVENT(kvl_Object_objMAP_BattleCriminal_Create_0) {
  event_inherited();
  bool here = false;
  if ((round(global::RandNum_Day[75] / 20) + global::Time_Period) % 4 == 0 && global::Time_Day >= 2) here = true;
  if (global::Unlock[28] == 1) here = true;
  if (here)
    CreateCompanions();
  else
    instance_destroy();
}

KVL_EVENT(kvl_Object_objMAP_BattleCriminal_Other_10) {
  if (global::Unlock[28] == 0 && global::RunNumber <= 1) instance_destroy();
  const Value level = clamp(round(global::PlayerLevel * 4.33) + round(global::RandNum_Day[75] / 10), 5, 35);
  var::level = level;
  var::payout = level * 3;
  var::penalty = round(global::Funds);
  var::expPayout = level;
  DoubleBets();
  var::levelText = L("lv") + " " + string(level);
  var::text0 = U("node0CriminalBattle") + "!";
  var::text1 = L("reward") + ": $" + string(var::payout);
  // What is at risk is money the player would lose: written as every loss is,
  // the minus before the dollar ("-$44").
  var::text2 = L("risk") + ": " + MoneyText(-Value(var::penalty));
}

KVL_EVENT(kvl_Object_objMAP_BattleCriminal_Other_11) {
  event_inherited();
  CommitOpponent(67, 0);
  global::ActivityType = 0;
  global::BattlingCriminal = true;
  SetArena(0.01, 100, 1.5, 0.1, 480, 2, choose(0, 0, 0, 0, 5));
  room_goto(rmArena);
}

KVL_EVENT(kvl_Object_objMAP_BattleCriminal_Other_13) { event_user(0); }
